// A frame of the whole game: built as main() builds it, on seed 1337, in play with its
// traffic, walkers, parked cars, landmarks and HUD, the player at the wheel of a car held at
// 20 m/s along a road, 600 frames of a fixed 1/60 s. The renderer extracts, culls, batches
// and submits every frame but issues no draw call and swaps no buffer (RenderOptions), so the
// figures are our CPU's and not a software GL's rasterising. Frame times are the process's CPU
// time (all its threads: the jobs' and the mixer's too) and, beside them, the wall clock's; the
// profiler's table of the costliest systems is printed after the run.
//
// Beside it, two busier scenes of the same game: the same drive through the biggest town with
// its streets filled to a crowd (BM_GameFrameCrowd), and the player walking through that
// town's square on foot, W held (BM_GameFrameOnFoot).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "entry/entry.h"
#include "allocations.h"
#include "game_drive.h"
#include "gl_window.h"
#include "camera/camera.h"
#include "npc/traffic.h"
#include "parked/parked.h"
#include "player_state/player_state.h"
#include "worldgen/worldgen.h"

namespace {

// The sanitizers' build only checks that the runs run: a handful of frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kSettleFrames = 8;
constexpr int kFrames = 8;
constexpr int kFillFrameLimit = 16;
#else
constexpr int kSettleFrames = 120;      // on its wheels and up to speed, the streets filled
constexpr int kFrames = 600;
constexpr int kFillFrameLimit = 1800;  // the streets fill at one newcomer a frame at most
#endif
constexpr eng::Duration kFrame{16'666'667};  // 1/60 s
constexpr float kSpeed = 20.0f;              // m/s
constexpr float kRoadNeeded = kSpeed * float(kSettleFrames + kFrames) / 60.0f + 60.0f;

// Each pass's wall time in a frame, from the schedules' own clocks while profiled.
std::string pass_walls(eng::App& app, int frames) {
    std::string out;
    for (const eng::ScheduleLabel& label : entry::side_by_side_passes()) {
        eng::Schedule* s = app.schedules().find(label);
        if (!s || s->timing().runs == 0) continue;
        std::size_t turns = 0, shared = 0;
        for (const auto& turn : s->batch_names()) {
            ++turns;
            if (turn.size() > 1) shared += turn.size();
        }
        out += fmt::format("  {:<16} {:8.3f} ms a frame, {}: {} systems in {} turns, {} of them sharing one\n",
                           label.name, double(s->timing().wall_ns) * 1e-6 / frames,
                           s->parallel() ? "side by side" : "in order", s->size(), turns, shared);
    }
    return out;
}

void clear_pass_walls(eng::App& app) {
    for (const eng::ScheduleLabel& label : entry::side_by_side_passes())
        if (eng::Schedule* s = app.schedules().find(label)) s->clear_timing();
}

// What the measured frames gave. A frame that brought something new into the world (a car or
// walker stepping out, a placed home, a UI node, a collider coming into reach; anything given a
// transform, a node or a physics body, or more entities than before) spent memory on that
// thing, so such arrival frames are counted apart from the settled ones, which should allocate
// nothing. Excepted are the messages that carry a text, whose writing a frame may allocate:
// common::Notify, economy::Earn, say::Say, feed::Post, feedback::Stamp, save::SaveOutcome,
// save::SwitchWorld, and the engine's KeyboardInput and GamepadConnection.
struct FrameFigures {
    std::vector<double> cpu, wall;
    double draw_calls = 0.0;  // a frame's mean: one frame's count swings with what it looks at
    // Heap allocations a frame, on every thread: over the settled frames, over the arrivals,
    // and the worst frame of all.
    double allocs = 0.0, allocs_max = 0.0, settled_max = 0.0, arrival_allocs = 0.0;
    int settled = 0;
    int resting = 0;  // systems passed over with nothing to do in every measured frame
    std::string table, alloc_sites;
};

// Whether something with a transform or a UI node came into the world since `since`, or a
// body into the physics world (colliders near the player come and go).
bool arrived(eng::World& w, eng::Tick since) {
    return !w.query<eng::Entity, eng::Added<eng::Transform>>(since).empty() ||
           !w.query<eng::Entity, eng::Added<eng::ui::Node>>(since).empty() ||
           !w.query<eng::Entity, eng::Added<eng::Rotation>>(since).empty();
}

// The profiler starts afresh one settling frame before the measured ones: the systems learn
// their rows in the first frame after a clear, and that frame's memory is the profiler's.
void start_profiling(eng::App& app) {
    app.profiler().clear();
    app.set_profiling(true);
}

template <typename Step>
FrameFigures measure_frames(eng::App& app, int frames, Step&& step) {
    FrameFigures f;
    f.cpu.reserve(std::size_t(frames));
    f.wall.reserve(std::size_t(frames));
    std::uint64_t draws = 0, settled_allocs = 0, arrivals = 0, most = 0, settled_most = 0;
    clear_alloc_sites();
    for (int i = 0; i < frames; ++i) {
        step();
        const double c0 = game_drive::process_cpu_ms(), w0 = game_drive::wall_ms();
        eng::World& w = app.world();
        const eng::Tick t0 = w.change_tick();
        const std::size_t entities = w.entity_count();
        const std::uint64_t a0 = heap_allocations();
        trace_alloc_sites(true);
        app.update();
        trace_alloc_sites(false);
        const std::uint64_t a = heap_allocations() - a0;
        const bool arrival = w.entity_count() > entities || arrived(w, t0);
        end_alloc_sites_frame(!arrival);  // only the settled frames' stacks are kept
        f.cpu.push_back(game_drive::process_cpu_ms() - c0);
        f.wall.push_back(game_drive::wall_ms() - w0);
        draws += eng::app_renderer(app.world())->last_frame_stats().draw_calls;
        most = std::max(most, a);
        if (arrival) {
            arrivals += a;
        } else {
            settled_allocs += a;
            settled_most = std::max(settled_most, a);
            ++f.settled;
        }
    }
    app.set_profiling(false);
    f.draw_calls = double(draws) / frames;
    f.allocs = f.settled ? double(settled_allocs) / f.settled : 0.0;
    f.arrival_allocs = f.settled < frames ? double(arrivals) / (frames - f.settled) : 0.0;
    f.allocs_max = double(most);
    f.settled_max = double(settled_most);
    f.table = app.profile_report(30);
    for (const eng::ProfileRow& r : app.profiler().rows())
        if (r.calls > 0 && r.total_ns == 0 && !r.schedule.empty()) ++f.resting;
    f.alloc_sites = alloc_sites_report();
    return f;
}

// With QUILL_ALLOC_SITES=N, the measured frames' N most frequent allocating call stacks.
void print_alloc_sites(const char* name, const FrameFigures& f) {
    if (f.alloc_sites.empty()) return;
    std::printf("%s: allocations in the measured frames by call stack:\n%s", name, f.alloc_sites.c_str());
}

void report_figures(benchmark::State& state, const FrameFigures& f) {
    state.counters["mean_ms"] = game_drive::mean(f.cpu);
    state.counters["p99_ms"] = game_drive::percentile(f.cpu, 0.99);
    state.counters["wall_mean_ms"] = game_drive::mean(f.wall);
    state.counters["wall_p99_ms"] = game_drive::percentile(f.wall, 0.99);
    state.counters["draw_calls"] = f.draw_calls;
    state.counters["allocs_per_frame"] = f.allocs;
    state.counters["allocs_settled_max"] = f.settled_max;
    state.counters["settled_frames"] = f.settled;
    state.counters["systems_resting"] = f.resting;
    state.counters["allocs_per_arrival"] = f.arrival_allocs;
    state.counters["allocs_max"] = f.allocs_max;
}

// `side_by_side`: as the game runs its passes; off, every system one after another.
void game_frame(benchmark::State& state, bool side_by_side) {
    FrameFigures figures;
    std::string passes;
    int traffic = 0, walkers = 0, parked_cars = 0;
    float driven = 0.0f, mean_speed = 0.0f;
    // Kept open between repetitions, so closing the game's window leaves the driver loaded.
    if (!bench_gl_window(state)) return;
    for (auto _ : state) {
        std::unique_ptr<eng::App> app = game_drive::start_game(state, kFrame);
        if (!app) return;
        eng::World& w = app->world();
        entry::run_side_by_side(*app, side_by_side);

        const std::optional<game_drive::Route> route =
            game_drive::pick_route(*w.resource<worldgen::IslandLayout>(), game_drive::player_place(w), kRoadNeeded);
        if (!route) {
            state.SkipWithError("no road long enough for the run");
            return;
        }
        const eng::Entity car = game_drive::seat_player_in_car(*app, *route);

        // Held at speed along the road, turned towards the point ahead.
        std::size_t segment = 0;
        const auto drive = [&] { game_drive::hold_on_route(w, car, *route, segment, kSpeed); };
        for (int i = 0; i < kSettleFrames; ++i) {
            if (i == kSettleFrames - 1) start_profiling(*app);
            drive();
            app->update();
        }

        const glm::vec3 start = w.get<eng::Position>(car)->value;
        clear_pass_walls(*app);
        figures = measure_frames(*app, kFrames, drive);
        const glm::vec3 end = w.get<eng::Position>(car)->value;
        driven = glm::length(glm::vec2(end.x - start.x, end.z - start.z));
        mean_speed = driven / (float(kFrames) / 60.0f);
        traffic = int(w.query<const npc::TrafficAi&>().count());
        walkers = int(w.query<const npc::Pedestrian&>().count());
        parked_cars = int(w.query<const parked::Parked&>().count());
        passes = pass_walls(*app, kFrames);
    }
    report_figures(state, figures);
    state.counters["traffic"] = traffic;
    state.counters["walkers"] = walkers;
    state.counters["parked"] = parked_cars;
    state.counters["speed_mps"] = mean_speed;
    const char* name = side_by_side ? "BM_GameFrame" : "BM_GameFrameInOrder";
    std::printf("%s: %d frames of 1/60 s, %.0f m driven; the profiler's costliest systems:\n%s", name, kFrames,
                double(driven), figures.table.c_str());
    std::printf("the passes' wall time:\n%s", passes.c_str());
    print_alloc_sites(name, figures);
    std::fflush(stdout);
}

void BM_GameFrame(benchmark::State& state) { game_frame(state, true); }
BENCHMARK(BM_GameFrame)->Iterations(1)->Unit(benchmark::kSecond);

// The same drive with every pass in plain order: what running side by side saves.
void BM_GameFrameInOrder(benchmark::State& state) { game_frame(state, false); }
BENCHMARK(BM_GameFrameInOrder)->Iterations(1)->Unit(benchmark::kSecond);

// The crowd: the most walkers and traffic cars the director is asked for near the player.
constexpr std::uint64_t kCrowdWalkers = 200;
constexpr std::uint64_t kCrowdTraffic = 40;
constexpr float kCrowdReach = 300.0f;   // m round the player the crowd is counted in
constexpr float kBeforeCentre = 120.0f;  // m of road before the town's centre where the drive starts
constexpr float kWalkBefore = 25.0f;     // m before the square's centre where the walk starts
constexpr float kWalkRoad = 120.0f;      // m of street the walk may follow

// The biggest town: the mainland's city where there is one, else the island's capital.
const worldgen::Town* biggest_town(const worldgen::IslandLayout& layout) {
    const worldgen::Town* best = nullptr;
    for (const worldgen::Town& t : layout.towns)
        if (!best || t.radius > best->radius) best = &t;
    return best;
}

// The road passing nearest `centre` with `before` metres of it before its nearest point and
// `needed` metres in all, either way along it.
std::optional<game_drive::Route> route_through(const worldgen::IslandLayout& layout, glm::vec2 centre, float before,
                                               float needed) {
    std::optional<game_drive::Route> best;
    float best_d = std::numeric_limits<float>::max();
    for (const worldgen::Road& road : layout.roads) {
        if (road.points.size() < 2 || road.lengths.size() != road.points.size()) continue;
        std::size_t nearest = 0;
        float d = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < road.points.size(); ++i) {
            const float di = glm::length(glm::vec2(road.points[i].x, road.points[i].z) - centre);
            if (di < d) {
                d = di;
                nearest = i;
            }
        }
        if (d >= best_d) continue;
        const float s = road.lengths[nearest], total = road.lengths.back();
        const bool forward = s >= before && total - s + before >= needed;
        const bool backward = total - s >= before && s + before >= needed;
        if (!forward && !backward) continue;
        game_drive::Route r;
        for (std::size_t i = 0; i < road.points.size(); ++i) {
            const std::size_t k = forward ? i : road.points.size() - 1 - i;
            const float along = forward ? road.lengths[k] : total - road.lengths[k];
            if (along >= (forward ? s : total - s) - before) r.points.push_back(road.points[k]);
        }
        if (r.points.size() < 2) continue;
        for (std::size_t i = 1; i < r.points.size(); ++i) r.length += glm::distance(r.points[i - 1], r.points[i]);
        best = std::move(r);
        best_d = d;
    }
    return best;
}

std::size_t count_near(eng::World& w, glm::vec3 at, float reach, bool traffic) {
    std::size_t n = 0;
    const auto near = [&](const eng::GlobalTransform& t) {
        if (glm::distance(t.translation(), at) <= reach) ++n;
    };
    if (traffic)
        w.query<const eng::GlobalTransform&, eng::With<npc::TrafficAi>>().each(near);
    else
        w.query<const eng::GlobalTransform&, eng::With<npc::Pedestrian>>().each(near);
    return n;
}

// Asks the game's NPC director for a crowd and lets it step out: its spawn timers run out
// every frame, so newcomers come a frame apart instead of their usual fraction of a second.
// Stops once `walkers` and `traffic` stand within reach of the player, or when the director
// adds no more; `hold` runs before every frame.
template <typename Hold>
void fill_streets(eng::App& app, std::size_t walkers, std::size_t traffic, Hold&& hold) {
    eng::World& w = app.world();
    std::size_t last = 0;
    int idle = 0;
    for (int i = 0; i < kFillFrameLimit; ++i) {
        npc::NpcDirector& dir = *w.resource_mut<npc::NpcDirector>();
        dir.ped_spawn_timer = 0.0f;
        dir.traffic_spawn_timer = 0.0f;
        hold();
        app.update();
        const glm::vec3 at = game_drive::player_place(w);
        const std::size_t people = count_near(w, at, kCrowdReach, false), cars = count_near(w, at, kCrowdReach, true);
        if (people >= walkers && cars >= traffic) return;
        // A crowd that stopped growing is all the director gives.
        idle = people + cars > last ? 0 : idle + 1;
        last = std::max(last, people + cars);
        if (idle > 300) return;
    }
}

void BM_GameFrameCrowd(benchmark::State& state) {
    FrameFigures figures;
    std::size_t traffic = 0, walkers = 0, traffic_all = 0, walkers_all = 0;
    float driven = 0.0f;
    if (!bench_gl_window(state)) return;
    for (auto _ : state) {
        std::unique_ptr<eng::App> app = game_drive::start_game(state, kFrame);
        if (!app) return;
        eng::World& w = app->world();
        const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
        const worldgen::Town* town = biggest_town(layout);
        const std::optional<game_drive::Route> route =
            town ? route_through(layout, town->centre, kBeforeCentre, kRoadNeeded) : std::nullopt;
        if (!route) {
            state.SkipWithError("no road through the biggest town long enough for the run");
            return;
        }
        const eng::Entity car = game_drive::seat_player_in_car(*app, *route);
        // The director's own numbers: its walkers' cap, and traffic wanted at level 1.0 high
        // enough that the traffic module's own cap rules.
        npc::NpcDirector& dir = *w.resource_mut<npc::NpcDirector>();
        dir.ped_cap = kCrowdWalkers;
        dir.traffic_target = 1000;
        // Parked at the start while the streets fill.
        const auto park = [&] {
            if (auto* v = w.get_mut<eng::LinearVelocity>(car)) v->value = {0.0f, v->value.y, 0.0f};
        };
        fill_streets(*app, kCrowdWalkers, kCrowdTraffic, park);

        std::size_t segment = 0;
        const auto drive = [&] { game_drive::hold_on_route(w, car, *route, segment, kSpeed); };
        for (int i = 0; i < kSettleFrames; ++i) {
            if (i == kSettleFrames - 1) start_profiling(*app);
            drive();
            app->update();
        }
        const glm::vec3 start = w.get<eng::Position>(car)->value;
        figures = measure_frames(*app, kFrames, drive);
        const glm::vec3 end = w.get<eng::Position>(car)->value;
        driven = glm::length(glm::vec2(end.x - start.x, end.z - start.z));
        traffic = count_near(w, end, kCrowdReach, true);
        walkers = count_near(w, end, kCrowdReach, false);
        traffic_all = w.query<const npc::TrafficAi&>().count();
        walkers_all = w.query<const npc::Pedestrian&>().count();
    }
    report_figures(state, figures);
    state.counters["traffic_300m"] = double(traffic);
    state.counters["walkers_300m"] = double(walkers);
    state.counters["traffic"] = double(traffic_all);
    state.counters["walkers"] = double(walkers_all);
    state.counters["speed_mps"] = driven / (float(kFrames) / 60.0f);
    std::printf("BM_GameFrameCrowd: %d frames of 1/60 s, %.0f m driven; the profiler's costliest systems:\n%s", kFrames,
                double(driven), figures.table.c_str());
    print_alloc_sites("BM_GameFrameCrowd", figures);
    std::fflush(stdout);
}
BENCHMARK(BM_GameFrameCrowd)->Iterations(1)->Unit(benchmark::kSecond);

// Moves the player's body to `at` (its feet on the ground), standing still.
void put_player_at(eng::World& w, eng::Entity body, glm::vec3 at) {
    constexpr float kCentreAboveFeet = 0.83f + 0.05f;
    at.y = worldgen::height_at(*w.resource<worldgen::IslandLayout>(), at.x, at.z) + kCentreAboveFeet;
    if (auto* p = w.get_mut<eng::Position>(body)) p->value = at;
    if (auto* t = w.get_mut<eng::Transform>(body)) t->translation = at;
    if (auto* v = w.get_mut<eng::LinearVelocity>(body)) v->value = glm::vec3(0.0f);
}

void BM_GameFrameOnFoot(benchmark::State& state) {
    FrameFigures figures;
    std::size_t walkers = 0, traffic = 0;
    float walked = 0.0f;
    if (!bench_gl_window(state)) return;
    for (auto _ : state) {
        std::unique_ptr<eng::App> app = game_drive::start_game(state, kFrame);
        if (!app) return;
        eng::World& w = app->world();
        const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
        const worldgen::Town* town = biggest_town(layout);
        const std::optional<eng::Entity> body = w.resource<player::PlayerState>()->body;
        const std::optional<game_drive::Route> route =
            town ? route_through(layout, town->centre, kWalkBefore, kWalkRoad) : std::nullopt;
        if (!route || !body) {
            state.SkipWithError("no player on foot, or no street through the biggest town's square");
            return;
        }
        put_player_at(w, *body, route->points[0]);
        // The game's own crowd, there before the walk starts.
        const auto stand = [&] {};
        fill_streets(*app, w.resource<npc::NpcDirector>()->ped_cap, 0, stand);

        // W held from here on, as a player holds it; the mouse keeps the camera, and so the
        // walk, along the street.
        game_drive::press_key(*app, eng::KeyCode::KeyW, eng::ButtonState::Pressed);
        std::size_t segment = 0;
        const auto walk = [&] {
            const eng::Position* p = w.get<eng::Position>(*body);
            if (!p) return;
            const glm::vec2 here(p->value.x, p->value.z);
            const glm::vec2 to = game_drive::steer_point(*route, here, segment) - here;
            if (glm::dot(to, to) > 1e-4f) w.resource_mut<camera::CamRig>()->yaw = game_drive::yaw_towards(to);
        };
        for (int i = 0; i < kSettleFrames; ++i) {
            if (i == kSettleFrames - 1) start_profiling(*app);
            walk();
            app->update();
        }
        const glm::vec3 start = w.get<eng::Position>(*body)->value;
        figures = measure_frames(*app, kFrames, walk);
        const glm::vec3 end = w.get<eng::Position>(*body)->value;
        walked = glm::length(glm::vec2(end.x - start.x, end.z - start.z));
        walkers = w.query<const npc::Pedestrian&>().count();
        traffic = w.query<const npc::TrafficAi&>().count();
    }
    report_figures(state, figures);
    state.counters["walkers"] = double(walkers);
    state.counters["traffic"] = double(traffic);
    state.counters["speed_mps"] = walked / (float(kFrames) / 60.0f);
    std::printf("BM_GameFrameOnFoot: %d frames of 1/60 s, %.0f m walked; the profiler's costliest systems:\n%s", kFrames,
                double(walked), figures.table.c_str());
    print_alloc_sites("BM_GameFrameOnFoot", figures);
    std::fflush(stdout);
}
BENCHMARK(BM_GameFrameOnFoot)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
