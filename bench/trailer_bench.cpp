// The trailer's and the debug tools' costs: one whole frame into a running ffmpeg, the road
// search of a shot on seed 1337, the debug systems idling with no plan, and a shot directed
// for one frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "camera/camera.h"
#include "common/common.h"
#include "debug/tools.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "events/events.h"
#include "fireworks/fireworks.h"
#include "happenings_state/happenings_state.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "prop_assets.h"
#include "seed_world.h"
#include "snow/snow.h"
#include "trailer/trailer.h"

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

// One filmed frame of a shot's direction (t = 1.5 s) on seed 1337's island, with what it
// films in the world: the hero, six cows, the player's body, three floats, the show, the snow.
void BM_ShotDirect(benchmark::State& state) {
    const auto shot = static_cast<std::uint8_t>(state.range(0));
    state.SetLabel(std::string(trailer::shot_name(shot)));
    eng::World w;
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    w.insert_resource(layout);
    w.init_resource<camera::CamRig>();
    w.init_resource<fireworks::Show>();
    w.init_resource<snow::Snowfall>();
    w.insert_resource(events::EventMeshes{});
    w.insert_resource(bench::prop_assets());
    landmarks::LandmarkSites sites;
    sites.sites.push_back({{}, {200.0f, 3.0f, -150.0f}, 0.0f, 20.0f, landmarks::LandmarkKind::Windmill});
    sites.sites.push_back({{}, {420.0f, 6.0f, 310.0f}, 0.0f, 20.0f, landmarks::LandmarkKind::Lighthouse});
    w.insert_resource(std::move(sites));
    w.spawn(common::MainCamera{}, eng::Perspective{});
    const glm::vec3 at = layout.places.empty() ? glm::vec3(0.0f)
                                               : glm::vec3(layout.places.front().position.x, 20.0f,
                                                           layout.places.front().position.y);
    trailer::Director d;
    d.spot = at;
    d.spot2 = at + glm::vec3(30.0f, 2.0f, -20.0f);
    d.heading = {0.6f, 0.0f, 0.8f};
    d.road_s = 4.0f;
    d.beat = 20;
    d.hero = w.spawn(bench::placed(at + glm::vec3(0.0f, 1.0f, 5.0f)), eng::LinearVelocity{}, eng::AngularVelocity{});
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 p = at + glm::vec3(2.0f * static_cast<float>(i), -20.0f, 1.0f);
        d.cast.push_back({w.spawn(bench::placed(p), eng::LinearVelocity{}, eng::AngularVelocity{}), p.x, p.z});
    }
    player::PlayerState player;
    player.body = w.spawn(bench::placed(at + glm::vec3(3.0f, 8.0f, 3.0f)), eng::LinearVelocity{{0.0f, 20.0f, 0.0f}});
    w.insert_resource(std::move(player));
    for (const float offset : {38.0f, 0.0f, 19.0f})
        w.spawn(carnaval::Float{offset}, bench::placed(at + glm::vec3(offset, 0.0f, 0.0f)));
    for (auto _ : state) {
        d.frame = 45;
        trailer::direct_shot(w, d, shot, 1.5f);
        benchmark::DoNotOptimize(d.eye_smooth);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShotDirect)->ArgName("shot")->Arg(0)->Arg(3)->Arg(4)->Arg(11)->Arg(12)->Arg(13)->Arg(14)->Arg(15)
    ->Arg(16)->Arg(17)->Arg(18)->Arg(19)->Unit(benchmark::kMicrosecond);

}  // namespace
