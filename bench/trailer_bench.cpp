// The trailer's and the debug tools' costs: one whole frame into a running ffmpeg, the road
// search of a shot on seed 1337, the debug systems idling with no plan, the meteor shot's stand
// among the island's trees, and each shot directed for a frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "camera/camera.h"
#include "common/common.h"
#include "debug/tools.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/jobs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "events/events.h"
#include "fireworks/fireworks.h"
#include "happenings_state/happenings_state.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "prop_assets.h"
#include "props/items.h"
#include "props/planting.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "stunts_state/stunts_state.h"
#include "trailer/recipes.h"
#include "trailer/trailer.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"
#include "worldgen/power_routes.h"
#include "worldgen/queries.h"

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

// One filmed frame of a spectacle's direction (t = 1.5 s) on seed 1337's island, with what it
// films in the world: the hero, six cows, the player's body, three floats, the show, the snow.
void direct_spectacle(benchmark::State& state) {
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
// ---- the road, vehicle and meteor shots ----

namespace shots {

// Seed 1337's layout with every planted tree, the lots' buildings in the physics for the sight
// lines, the camera rig and a game camera: made once, shared by the shot cases.
eng::World& world_1337() {
    static eng::World* world = [] {
        auto* w = new eng::World;
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        w->insert_resource(layout);
        w->init_resource<camera::CamRig>();
        w->add_message<common::SpawnFx>();
        w->add_message<common::Explosion>();
        w->spawn(common::MainCamera{}, eng::Perspective{});
        const landmarks::LandmarkSites sites;
        const props::SpanGrid spans(roadside::roadside_spots(layout, [](float, float) { return false; }));
        const props::PlantInputs in{&layout, &sites, &bench::prop_assets().tree_variants, &spans, std::nullopt,
                                    std::nullopt};
        const props::TreePlan plan = props::plan_trees(in, eng::machine_worker_count());
        for (const auto* region : {&plan.island, &plan.north, &plan.woods})
            for (const props::TreePlant& t : *region) w->spawn(props::Tree{t.id}, bench::placed(t.at));
        eng::PhysicsWorld& physics = w->insert_resource(eng::PhysicsWorld{});
        bench::add_lot_buildings(physics, layout);
        return w;
    }();
    return *world;
}

std::size_t tree_count(eng::World& w) {
    std::size_t n = 0;
    w.query<eng::Entity, eng::With<props::Tree>>().each([&](eng::Entity) { ++n; });
    return n;
}

glm::vec3 cow_field(const worldgen::IslandLayout& layout) {
    glm::vec2 at{0.0f};
    for (const worldgen::Place& p : layout.places)
        if (p.kind == worldgen::PlaceKind::CowField) {
            at = p.position;
            break;
        }
    return {at.x, worldgen::height_at(layout, at.x, at.y), at.y};
}

// The road with the most points: the slowest for the driver's nearest-point search.
std::size_t longest_road(const worldgen::IslandLayout& layout) {
    std::size_t best = 0;
    for (std::size_t j = 0; j < layout.roads.size(); ++j)
        if (layout.roads[j].points.size() > layout.roads[best].points.size()) best = j;
    return best;
}

eng::Entity car_at(eng::World& w, glm::vec3 at) {
    return w.spawn(bench::placed(at), eng::LinearVelocity{glm::vec3(0.0f, 0.0f, 20.0f)}, vehicles::VehicleInput{});
}

}  // namespace shots

// The meteor shot's search for a stand among the island's trees: over the cow field (0), where
// the shot aims, and in the middle of the woods (1), where every stand may have to be tried.
void BM_MeteorStand(benchmark::State& state) {
    eng::World& w = shots::world_1337();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    glm::vec3 impact = shots::cow_field(layout);
    if (state.range(0) == 1) {
        if (!layout.woods_area) {
            state.SkipWithError("no woods on this island");
            return;
        }
        const glm::vec2 c = layout.woods_area->centre;
        impact = {c.x, worldgen::height_at(layout, c.x, c.y), c.y};
    }
    glm::vec3 stand{0.0f};
    for (auto _ : state) {
        stand = trailer::recipes::meteor_stand(w, impact, glm::vec2(1.0f, 0.3f));
        benchmark::DoNotOptimize(stand);
    }
    state.counters["trees"] = static_cast<double>(shots::tree_count(w));
    state.counters["stand_m"] = glm::distance(glm::vec2(stand.x, stand.z), glm::vec2(impact.x, impact.z));
}
BENCHMARK(BM_MeteorStand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One directed frame of a road, vehicle or meteor shot with its actors in place, walking the
// shot's filmed frames.
void direct_on_the_road(benchmark::State& state) {
    const auto shot = static_cast<std::uint8_t>(state.range(0));
    eng::World& w = shots::world_1337();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    trailer::Director d;
    d.road = shots::longest_road(layout);
    const worldgen::Road& road = layout.roads[d.road];
    const float s = 0.3f * worldgen::total_length(road);
    d.road_s = s;
    const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
    d.spot = p.point + glm::vec3(0.0f, 1.0f, 0.0f);
    d.heading = glm::normalize(glm::vec3(p.direction.x, 0.0f, p.direction.z));
    std::vector<eng::Entity> actors;
    const auto actor = [&](glm::vec3 at) {
        actors.push_back(shots::car_at(w, at));
        return actors.back();
    };
    eng::Entity meteor{};
    switch (shot) {
        case 1: case 9: d.hero = actor(d.spot); break;
        case 5: d.hero = actor(d.spot); d.cast.push_back({*d.hero, d.spot.x, d.spot.z}); break;
        case 6:
            d.hero = actor(d.spot);
            for (const float back : {12.0f, 21.0f, 30.0f, 40.0f, 51.0f})
                d.cast.push_back({actor(d.spot - back * d.heading), back, 5.0f});
            break;
        case 7:
            d.hero = actor(d.spot);
            d.cast.push_back({actor(d.spot + 21.0f * d.heading), 0.0f, 0.0f});
            break;
        case 8: {
            const glm::vec3 impact = shots::cow_field(layout);
            d.spot = trailer::recipes::meteor_stand(w, impact, glm::vec2(1.0f, 0.3f));
            d.spot2 = impact;
            d.road_s = 1.0f;
            meteor = w.spawn(events::Meteor{}, bench::placed(impact + glm::vec3(0.0f, 8.0f, 0.0f)));
            break;
        }
        case 10: d.hero = actor(d.spot + glm::vec3(0.0f, 9.0f, 0.0f)); break;
        default: break;
    }
    const std::int32_t frames = trailer::filmed_frames(trailer::shot_table()[shot]);
    std::int32_t f = 0;
    for (auto _ : state) {
        if (f == 0) {
            // A new take: the jet back at its start, the queues emptied. The meteor's hit, with
            // its log line, comes in the first take only.
            d.spot2.x = shot == 10 ? 109.7857f : d.spot2.x;
            w.resource_mut<eng::Messages<common::SpawnFx>>()->clear();
            w.resource_mut<eng::Messages<common::Explosion>>()->clear();
        }
        d.frame = f;
        trailer::direct_shot(w, d, shot, static_cast<float>(f) / 30.0f);
        f = (f + 1) % frames;
    }
    for (const eng::Entity e : actors) w.despawn(e);
    if (shot == 8) w.despawn(meteor);
    state.SetLabel(std::string(trailer::shot_name(shot)));
}
// Any shot's directed frame, its queries included.
void BM_ShotDirect(benchmark::State& state) {
    switch (state.range(0)) {
        case 1: case 2: case 5: case 6: case 7: case 8: case 9: case 10: direct_on_the_road(state); break;
        default: direct_spectacle(state); break;
    }
}
BENCHMARK(BM_ShotDirect)->ArgName("shot")->DenseRange(0, 19)->Unit(benchmark::kMicrosecond);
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
