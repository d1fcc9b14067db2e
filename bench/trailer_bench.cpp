// The trailer's and the debug tools' costs: one whole frame into a running ffmpeg, the road
// search of a shot on seed 1337, and the debug systems idling with no plan.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "camera/camera.h"
#include "common/common.h"
#include "debug/tools.h"
#include "engine/app.h"
#include "engine/input.h"
#include "player_state/player_state.h"
#include "prop_assets.h"
#include "props/items.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "stunts_state/stunts_state.h"
#include "trailer/trailer.h"
#include "vehicles/vehicles.h"

namespace {

// Frames of the scene image written into ffmpeg as the capture observer writes them; ffmpeg
// encodes them as it would a shot, so a frame costs what ffmpeg's pace lets it cost.
void BM_TrailerCapture(benchmark::State& state) {
    const std::filesystem::path dir = std::filesystem::path(QUILL_BENCH_SCRATCH) / "trailer";
    std::filesystem::create_directories(dir);
    // The shots' folder is made in the working folder: keep it under scratch.
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::vector<std::string> args;
    trailer::encoder_args(args, "bench.mp4");
    eng::Expected<eng::os::ChildProcess> started = eng::os::ChildProcess::spawn("ffmpeg", args);
    if (!started) {
        std::filesystem::current_path(old);
        state.SkipWithError("ffmpeg cannot start");
        return;
    }
    eng::World world;
    trailer::CaptureSource source;
    source.start_encoder = [&](const std::vector<std::string>&) { return std::move(started); };
    world.insert_resource(std::move(source));
    trailer::Director director;
    if (!trailer::start_encoder(world, director, 4)) {
        std::filesystem::current_path(old);
        state.SkipWithError("the encoder did not start");
        return;
    }
    // A picture with some texture, as the game's frames have; the same one every frame.
    eng::Screenshot frame{0, {}, trailer::kFrameWidth, trailer::kFrameHeight, std::vector<std::uint8_t>(trailer::kFrameBytes)};
    for (std::size_t i = 0; i < frame.rgba.size(); ++i) frame.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    for (auto _ : state) {
        trailer::deliver_frame(frame);
        ++director.filmed;
    }
    // After the timed loop: closing and waiting for ffmpeg is the shot's end, not a frame's cost.
    (void)trailer::finish_encoder(director, "bench");
    std::filesystem::current_path(old);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * trailer::kFrameBytes));
}
BENCHMARK(BM_TrailerCapture)->Iterations(90)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 200 m stretch on the island's own roads with the most sea beside it, as the road shot asks.
void BM_RoadStretch(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::optional<trailer::RoadSpot> spot;
    for (auto _ : state) {
        spot = trailer::find_road_stretch(world, {}, 200.0f, 30.0f, false, trailer::island_road,
                                          trailer::sea_view_score);
        benchmark::DoNotOptimize(spot);
    }
    state.counters["found"] = spot ? 1.0 : 0.0;
    state.counters["roads"] = static_cast<double>(world.roads.size());
}
BENCHMARK(BM_RoadStretch)->Unit(benchmark::kMillisecond);

// The three debug systems in play with no plan, no request and no key: what every frame pays.
void BM_DebugIdle(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    app.init_resource<camera::CamRig>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.add_plugins(debug::DebugPlugin{});
    app.update();
    eng::World& w = app.world();
    eng::Schedules& schedules = *w.resource_mut<eng::Schedules>();
    eng::Schedule* update = schedules.find(eng::Update);
    if (!update) {
        state.SkipWithError("no per-frame pass");
        return;
    }
    for (auto _ : state) update->run(w);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DebugIdle);

// One shot's set-up on seed 1337's island, as the director calls it at the shot's first frame:
// Arg 1 "road", 6 "chase" and 10 "jet", the three that search the roads for a stretch with
// its clearance samples, then spawn their vehicles. The vehicles are despawned between runs.
void BM_ShotSetup(benchmark::State& state) {
    const auto shot = static_cast<std::uint8_t>(state.range(0));
    eng::App app;
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(vehicles::VehiclePlugin{});
    app.update();
    eng::World& w = app.world();
    const worldgen::IslandLayout& island = bench::world_1337().first;
    w.insert_resource(island);
    w.insert_resource(bench::prop_assets());
    stunts::StuntSites sites;
    // The island's jumps keep their stretches clear, as in the game.
    sites.sites = props::plan_stunt_ramps(island, std::nullopt).sites;
    w.insert_resource(std::move(sites));
    sky::TimeOfDay clock;
    clock.time = trailer::shot_table()[shot].time_of_day;
    w.insert_resource(clock);
    player::PlayerState player;
    player.body = w.spawn(eng::Position{glm::vec3(0.0f)});
    w.insert_resource(player);
    std::size_t actors = 0;
    for (auto _ : state) {
        trailer::Director director;
        trailer::stage_shot(w, director, shot);
        state.PauseTiming();
        actors = director.spawned.size();
        for (const eng::Entity e : director.spawned) w.despawn(e);
        state.ResumeTiming();
    }
    state.SetLabel(std::string(trailer::shot_name(shot)));
    state.counters["actors"] = static_cast<double>(actors);
}
BENCHMARK(BM_ShotSetup)->Arg(1)->Arg(6)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
