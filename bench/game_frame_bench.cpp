// A frame of the whole game: built as main() builds it, on seed 1337, in play with its
// traffic, walkers, parked cars, landmarks and HUD, the player at the wheel of a car held at
// 20 m/s along a road, 600 frames of a fixed 1/60 s. The renderer extracts, culls, batches
// and submits every frame but issues no draw call and swaps no buffer (RenderOptions), so the
// figures are our CPU's and not a software GL's rasterising. Frame times are the process's CPU
// time (all its threads: the jobs' and the mixer's too) and, beside them, the wall clock's; the
// profiler's table of the costliest systems is printed after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "entry/entry.h"
#include "game_drive.h"
#include "gl_window.h"
#include "npc/traffic.h"
#include "parked/parked.h"
#include "worldgen/worldgen.h"

namespace {

constexpr int kSettleFrames = 120;      // on its wheels and up to speed, the streets filled
constexpr int kFrames = 600;
constexpr eng::Duration kFrame{16'666'667};  // 1/60 s
constexpr float kSpeed = 20.0f;              // m/s
constexpr float kRoadNeeded = kSpeed * float(kSettleFrames + kFrames) / 60.0f + 60.0f;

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
        if (!game_drive::load_until_playing(*app)) {
            state.SkipWithError("the game never reached play");
            return;
        }
        game_drive::leave_title(*app);
        if (!eng::app_renderer(app->world())) {
            state.SkipWithError("no window with OpenGL 3.3: extraction and submission would not run");
            return;
        }
        eng::World& w = app->world();
        w.insert_resource(eng::RenderOptions{false});
        w.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));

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
            const double c0 = game_drive::process_cpu_ms(), w0 = game_drive::wall_ms();
            app->update();
            cpu.push_back(game_drive::process_cpu_ms() - c0);
            wall.push_back(game_drive::wall_ms() - w0);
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
    state.counters["mean_ms"] = game_drive::mean(cpu);
    state.counters["p99_ms"] = game_drive::percentile(cpu, 0.99);
    state.counters["wall_mean_ms"] = game_drive::mean(wall);
    state.counters["wall_p99_ms"] = game_drive::percentile(wall, 0.99);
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
