// A frame of the whole game: built as main() builds it, on seed 1337, in play with its
// traffic, walkers, parked cars, landmarks and HUD, the player at the wheel of a car held at
// 20 m/s along a road, 600 frames of a fixed 1/60 s. The renderer extracts, culls, batches
// and submits every frame but issues no draw call and swaps no buffer (RenderOptions), so the
// figures are our CPU's and not a software GL's rasterising. Frame times are the process's CPU
// time (all its threads: the jobs' and the mixer's too) and, beside them, the wall clock's; the
// profiler's table of the costliest systems is printed after the run.
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "gl_window.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "parked/parked.h"
#include "player/boarding.h"
#include "player_state/player_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"
#include "worldgen/worldgen.h"

namespace {

constexpr int kLoadFrameLimit = 20000;  // the loading screen, then the sound bank
constexpr int kSettleFrames = 120;      // on its wheels and up to speed, the streets filled
constexpr int kFrames = 600;
constexpr eng::Duration kFrame{16'666'667};  // 1/60 s
constexpr float kSpeed = 20.0f;              // m/s
constexpr float kLookAhead = 10.0f;          // m along the road the car heads for
constexpr float kRoadNeeded = kSpeed * float(kSettleFrames + kFrames) / 60.0f + 60.0f;

double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size()))) - 1);
    return v[i];
}

double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / double(v.size());
}

// A stretch of road: its centre line from where the car starts, far enough for the whole run.
struct Route {
    std::vector<glm::vec3> points;
    float length = 0.0f;
};

// The road nearest the player's spawn with room ahead for the whole run, from its nearest point
// on, in whichever direction leaves the longer stretch.
std::optional<Route> pick_route(const worldgen::IslandLayout& layout, glm::vec3 near) {
    std::optional<Route> best;
    float best_d = std::numeric_limits<float>::max();
    for (const worldgen::Road& road : layout.roads) {
        if (road.points.size() < 2 || road.lengths.size() != road.points.size()) continue;
        std::size_t nearest = 0;
        float d = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < road.points.size(); ++i) {
            const glm::vec2 o(road.points[i].x - near.x, road.points[i].z - near.z);
            if (glm::length(o) < d) {
                d = glm::length(o);
                nearest = i;
            }
        }
        const float ahead = road.lengths.back() - road.lengths[nearest];
        const float behind = road.lengths[nearest];
        if (std::max(ahead, behind) < kRoadNeeded || d >= best_d) continue;
        Route r;
        if (ahead >= behind)
            r.points.assign(road.points.begin() + std::ptrdiff_t(nearest), road.points.end());
        else
            r.points.assign(road.points.rbegin() + std::ptrdiff_t(road.points.size() - 1 - nearest), road.points.rend());
        r.length = std::max(ahead, behind);
        best = std::move(r);
        best_d = d;
    }
    return best;
}

// The point `ahead` metres past the car's place along the route (x, z); `segment` follows the car.
glm::vec2 steer_point(const Route& r, glm::vec2 at, std::size_t& segment) {
    const auto xz = [&](std::size_t i) { return glm::vec2(r.points[i].x, r.points[i].z); };
    while (segment + 2 < r.points.size()) {
        const glm::vec2 a = xz(segment), b = xz(segment + 1);
        if (glm::dot(at - a, b - a) < glm::dot(b - a, b - a)) break;
        ++segment;
    }
    const glm::vec2 a = xz(segment), b = xz(segment + 1);
    const glm::vec2 ab = b - a;
    const float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(at - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
    glm::vec2 p = a + ab * t;
    float left = kLookAhead;
    for (std::size_t i = segment + 1; i < r.points.size(); ++i) {
        const float step = glm::length(xz(i) - p);
        if (step >= left) return p + (xz(i) - p) * (left / step);
        left -= step;
        p = xz(i);
    }
    return p;
}

float yaw_towards(glm::vec2 d) { return std::atan2(-d.x, -d.y); }

template <typename F>
void with_commands(eng::World& w, F&& write) {
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    write(commands);
    queue.apply(w);
}

// Play begins on the title (and what's new after an update): Space leaves them, as it does
// for a player, so the frames measured are of play.
void leave_title(eng::App& app) {
    const auto open = [&] {
        const auto* menu = app.world().resource<menu::MenuState>();
        return menu && menu->current() != menu::MenuState::Closed;
    };
    for (int i = 0; i < 4 && open(); ++i) {
        for (const eng::ButtonState s : {eng::ButtonState::Pressed, eng::ButtonState::Released}) {
            eng::KeyboardInput k;
            k.key_code = eng::KeyCode::Space;
            k.state = s;
            app.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
            app.update();
        }
    }
}

void BM_GameFrame(benchmark::State& state) {
    std::vector<double> cpu, wall;
    std::string table;
    int traffic = 0, walkers = 0, parked_cars = 0;
    float driven = 0.0f, mean_speed = 0.0f;
    double draw_calls = 0.0;  // a frame's mean: one frame's count swings with what it looks at
    // Kept open between repetitions, so closing the game's window leaves the driver loaded.
    if (!bench_gl_window(state)) return;
    for (auto _ : state) {
        auto app = std::make_unique<eng::App>();
        entry::build_game(*app);
        const auto playing = [&] {
            const auto* s = app->world().resource<eng::State<common::AppState>>();
            return s && s->get() == common::AppState::Playing;
        };
        for (int i = 0; i < kLoadFrameLimit && !playing() && !app->exit_requested(); ++i) app->update();
        if (!playing()) {
            state.SkipWithError("the game never reached play");
            return;
        }
        leave_title(*app);
        if (!eng::app_renderer(app->world())) {
            state.SkipWithError("no window with OpenGL 3.3: extraction and submission would not run");
            return;
        }
        eng::World& w = app->world();
        w.insert_resource(eng::RenderOptions{false});
        w.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));

        const player::PlayerState& player = *w.resource<player::PlayerState>();
        const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
        const glm::vec3 spawn = who && w.get<eng::GlobalTransform>(*who) ? w.get<eng::GlobalTransform>(*who)->translation()
                                                                           : w.resource<worldgen::IslandLayout>()->spawn_point;
        const std::optional<Route> route = pick_route(*w.resource<worldgen::IslandLayout>(), spawn);
        if (!route) {
            state.SkipWithError("no road long enough for the run");
            return;
        }
        const glm::vec2 heading(route->points[1].x - route->points[0].x, route->points[1].z - route->points[0].z);
        const vehicles::VehicleKind kind = vehicles::VehicleKind::BeigeSedan;
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        float lowest = 0.0f;
        for (const vehicles::WheelSpec& wheel : spec.wheels) lowest = std::min(lowest, wheel.mount.y);
        glm::vec3 at = route->points[0];
        at.y = worldgen::height_at(*w.resource<worldgen::IslandLayout>(), at.x, at.z) + spec.handling.suspension_length +
               spec.wheel_radius - lowest + 0.05f;
        eng::Entity car;
        with_commands(w, [&](eng::Commands& commands) {
            car = vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                          *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                          *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), kind, at,
                                          yaw_towards(heading), std::nullopt, vehicles::kNobody, 7);
        });
        app->update();
        with_commands(w, [&](eng::Commands& commands) {
            player::enter_vehicle(commands, *w.resource_mut<player::PlayerState>(), *w.resource_mut<camera::CamRig>(),
                                  car, *w.get_mut<vehicles::Vehicle>(car));
        });

        // Held at speed along the road, turned towards the point ahead.
        std::size_t segment = 0;
        const auto drive = [&] {
            const eng::Position* p = w.get<eng::Position>(car);
            const eng::Rotation* r = w.get<eng::Rotation>(car);
            eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(car);
            eng::AngularVelocity* spin = w.get_mut<eng::AngularVelocity>(car);
            if (!p || !r || !v || !spin) return;
            const glm::vec2 here(p->value.x, p->value.z);
            const glm::vec2 to = steer_point(*route, here, segment) - here;
            if (glm::dot(to, to) < 1e-4f) return;
            const glm::vec2 dir = glm::normalize(to);
            v->value = {dir.x * kSpeed, v->value.y, dir.y * kSpeed};
            const glm::vec3 f = r->value * glm::vec3(0.0f, 0.0f, -1.0f);
            float turn = yaw_towards(dir) - yaw_towards(glm::vec2(f.x, f.z));
            turn = std::remainder(turn, 2.0f * 3.14159265f);
            spin->value.y = std::clamp(4.0f * turn, -3.0f, 3.0f);
        };
        for (int i = 0; i < kSettleFrames; ++i) {
            drive();
            app->update();
        }

        const glm::vec3 start = w.get<eng::Position>(car)->value;
        app->profiler().clear();
        app->set_profiling(true);
        cpu.clear();
        wall.clear();
        std::uint64_t draws = 0;
        for (int i = 0; i < kFrames; ++i) {
            drive();
            const double c0 = process_cpu_ms(), w0 = wall_ms();
            app->update();
            cpu.push_back(process_cpu_ms() - c0);
            wall.push_back(wall_ms() - w0);
            draws += eng::app_renderer(w)->last_frame_stats().draw_calls;
        }
        app->set_profiling(false);
        const glm::vec3 end = w.get<eng::Position>(car)->value;
        driven = glm::length(glm::vec2(end.x - start.x, end.z - start.z));
        mean_speed = driven / (float(kFrames) / 60.0f);
        traffic = int(w.query<const npc::TrafficAi&>().count());
        walkers = int(w.query<const npc::Pedestrian&>().count());
        parked_cars = int(w.query<const parked::Parked&>().count());
        draw_calls = double(draws) / kFrames;
        table = app->profile_report(10);
    }
    state.counters["mean_ms"] = mean(cpu);
    state.counters["p99_ms"] = percentile(cpu, 0.99);
    state.counters["wall_mean_ms"] = mean(wall);
    state.counters["wall_p99_ms"] = percentile(wall, 0.99);
    state.counters["traffic"] = traffic;
    state.counters["walkers"] = walkers;
    state.counters["parked"] = parked_cars;
    state.counters["draw_calls"] = draw_calls;
    state.counters["speed_mps"] = mean_speed;
    std::printf("BM_GameFrame: %d frames of 1/60 s, %.0f m driven; the profiler's costliest systems:\n%s", kFrames,
                double(driven), table.c_str());
    std::fflush(stdout);
}
BENCHMARK(BM_GameFrame)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
