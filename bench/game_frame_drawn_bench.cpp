// Frames of the whole game as a player sees them: the drive of BM_GameFrame (seed 1337, the car
// held at 20 m/s along a road) in the game's own window, every frame drawn and swapped, at the
// graphics level given (0 FAST, 1 BALANCED). On a software GL the figures are mostly its
// rasterising: run under xvfb-run with LP_NUM_THREADS=8 for llvmpipe's. The figures: frames a
// second and the wall clock's milliseconds a frame; the process's CPU time a frame (every
// thread: the rasteriser's too) and the main thread's alone; the draw calls and the triangles
// sent a frame, shadows apart; and the profiler's table of the measured frames.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "game_drive.h"
#include "gl_window.h"
#include "settings_values/settings_values.h"

namespace {

// The sanitizers' build only checks that the run runs: a handful of frames.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDrawnSettle = 8;
constexpr int kDrawnWarm = 2;
constexpr int kDrawnFrames = 4;
#else
// Undrawn: on its wheels and up to speed, the streets filled, and past the first 4 s of play,
// when the snow's field is drawn whatever the weather (its shader is built while loading hides it).
constexpr int kDrawnSettle = 240;
constexpr int kDrawnWarm = 8;      // drawn, unmeasured: shaders linked and targets made
constexpr int kDrawnFrames = 120;
#endif
constexpr eng::Duration kDrawnStep{16'666'667};  // 1/60 s
constexpr float kDrawnSpeed = 20.0f;             // m/s
constexpr float kDrawnRoad = kDrawnSpeed * float(kDrawnSettle + kDrawnWarm + kDrawnFrames) / 60.0f + 60.0f;

double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void BM_GameFrameDrawn(benchmark::State& state) {
    const auto graphics = static_cast<std::uint8_t>(state.range(0));
    std::vector<double> cpu, main_cpu, wall;
    double draw_calls = 0.0, shadow_draw_calls = 0.0, triangles = 0.0;
    std::string table;
    if (!bench_gl_window(state)) return;
    for (auto _ : state) {
        // The settling frames are not drawn: a software GL would take minutes over them.
        std::unique_ptr<eng::App> app = game_drive::start_game(state, kDrawnStep);
        if (!app) break;
        eng::World& w = app->world();
        w.resource_mut<settings::Settings>()->graphics = graphics;
        const std::optional<game_drive::Route> route =
            game_drive::pick_route(*w.resource<worldgen::IslandLayout>(), game_drive::player_place(w), kDrawnRoad);
        if (!route) {
            state.SkipWithError("no road long enough for the run");
            break;
        }
        const eng::Entity car = game_drive::seat_player_in_car(*app, *route);
        std::size_t segment = 0;
        const auto drive = [&] { game_drive::hold_on_route(w, car, *route, segment, kDrawnSpeed); };
        for (int i = 0; i < kDrawnSettle; ++i) {
            drive();
            app->update();
        }
        w.insert_resource(eng::RenderOptions{});
        for (int i = 0; i < kDrawnWarm; ++i) {
            drive();
            app->update();
        }
        cpu.clear();
        main_cpu.clear();
        wall.clear();
        std::uint64_t draws = 0, shadow_draws = 0, sent = 0;
        app->profiler().clear();
        app->set_profiling(true);
        for (int i = 0; i < kDrawnFrames; ++i) {
            drive();
            const double c0 = game_drive::process_cpu_ms(), m0 = thread_cpu_ms(), w0 = game_drive::wall_ms();
            app->update();
            wall.push_back(game_drive::wall_ms() - w0);
            main_cpu.push_back(thread_cpu_ms() - m0);
            cpu.push_back(game_drive::process_cpu_ms() - c0);
            const eng::Renderer::Stats stats = eng::app_renderer(w)->last_frame_stats();
            draws += stats.draw_calls;
            shadow_draws += stats.shadow_draw_calls;
            sent += stats.triangles;
        }
        app->set_profiling(false);
        table = app->profile_report(20);
        draw_calls = double(draws) / kDrawnFrames;
        shadow_draw_calls = double(shadow_draws) / kDrawnFrames;
        triangles = double(sent) / kDrawnFrames;
    }
    std::printf("BM_GameFrameDrawn at graphics %d: %d frames drawn; the profiler's costliest systems (wall time):\n%s",
                graphics, kDrawnFrames, table.c_str());
    const double wall_mean = game_drive::mean(wall);
    state.counters["fps"] = wall_mean > 0.0 ? 1000.0 / wall_mean : 0.0;
    state.counters["wall_mean_ms"] = wall_mean;
    state.counters["wall_p99_ms"] = game_drive::percentile(wall, 0.99);
    state.counters["cpu_ms"] = game_drive::mean(cpu);
    state.counters["main_cpu_ms"] = game_drive::mean(main_cpu);
    state.counters["draw_calls"] = draw_calls;
    state.counters["shadow_draw_calls"] = shadow_draw_calls;
    state.counters["triangles"] = triangles;
}
#if defined(__SANITIZE_ADDRESS__)
BENCHMARK(BM_GameFrameDrawn)->ArgName("graphics")->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);
#else
BENCHMARK(BM_GameFrameDrawn)->ArgName("graphics")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
#endif

}  // namespace
