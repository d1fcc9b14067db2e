// The mending and the fires: a frame with two road crews at work and one with the crater scans
// over 200 craters falling due, filling and healing; one scorch or patch on a 10 m crater; the
// fires' frame among seed 1337's trees with 60 of them burning, and its first frame that makes
// the tree grid; two fire trucks driving with their rays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <glm/gtc/quaternion.hpp>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "feedback/feedback.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "fires/systems.h"
#include "landmarks/landmarks.h"
#include "mending/mending.h"
#include "mending/systems.h"
#include "props/planting.h"
#include "worldgen/power_routes.h"
#include "seed_world.h"
#include "sky/clock.h"
#include "sky/sky.h"
#include "vehicle_toys/vehicle_toys.h"
#include "prop_assets.h"

namespace {

using namespace std::chrono_literals;

worldgen::Road straight_road(float z) {
    worldgen::Road r;
    r.points = {{-600.0f, 0.0f, z}, {600.0f, 0.0f, z}};
    r.lengths = {0.0f, 1200.0f};
    r.half_width = 4.0f;
    return r;
}

worldgen::IslandLayout road_ground() {
    worldgen::IslandLayout l;
    l.grid_width = 1024;
    l.grid_rows = 1024;
    l.heights.assign(1024 * 1024, 0.0f);
    l.ground_kinds.assign(1024 * 1024, worldgen::GroundKind::Grass);
    l.occupancy.assign(1024 * 1024, 1);
    l.roads.push_back(straight_road(0.0f));
    return l;
}

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{eng::Transform::from_translation(p).matrix()}; }

void playing(eng::App& app, eng::Duration frame) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<feed::Post>().add_message<npc::Say>().add_message<feedback::Stamp>();
    app.init_resource<props::TreeEdits>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<wind::WindMaterial>>();
    app.init_resource<economy::Stats>().init_resource<sky::Weather>();
}

// The mending systems on the flat road ground, the player on foot at (0, 0, 120), on day 10.
std::unique_ptr<eng::App> mending_world(eng::Duration frame, float clock_speed) {
    auto app = std::make_unique<eng::App>();
    playing(*app, frame);
    app->insert_resource(road_ground());
    app->init_resource<terrain::TerrainEdits>();
    sky::TimeOfDay clock;
    clock.day = 10;
    clock.time = 0.2f;
    clock.speed = clock_speed;
    app->insert_resource(clock);
    settings::Settings settings;
    settings.island_memory = mending::kShort;
    app->insert_resource(settings);
    eng::World& w = app->world();
    const eng::Entity body = w.spawn(at({0, 0, 120}));
    player::PlayerState player;
    player.body = body;
    app->insert_resource(player);
    return app;
}

// Arg 0: two crews digging, every frame.
void crews_frame(benchmark::State& state) {
    const std::unique_ptr<eng::App> app = mending_world(16ms, 0.0f);
    eng::World& w = app->world();
    app->add_plugins(mending::MendingPlugin{});
    terrain::TerrainEdits& edits = *w.resource_mut<terrain::TerrainEdits>();
    mending::Mending& m = *w.resource_mut<mending::Mending>();
    for (int c = 0; c < 2; ++c) {
        const mending::Crater crater{{-40.0f + 80.0f * static_cast<float>(c), 0.0f, 0.0f}, 3.0f, 1.2f};
        edits.craters.push_back(crater);
        mending::CrewJob job;
        job.crater = crater;
        job.truck = w.spawn(at(crater.centre));
        for (int k = 0; k < 2; ++k) job.workers.push_back(w.spawn(characters::Character{}, mending::Worker{}));
        for (int k = 0; k < 14; ++k) job.props.push_back(w.spawn(at(crater.centre)));
        job.elapsed = -1e9f;  // digging and talking, never a step
        m.crews.push_back(job);
    }
    m.dispatch_timer = 1e9f;
    app->update();
    for (auto _ : state) app->update();
    state.SetItemsProcessed(state.iterations());
}

// Arg 1: 200 road and field craters, each frame 3 s long so that both scans run in every one,
// the clock running at 0.01 days a frame. Their ages are spread so that craters keep falling
// due: the three far road ones fill at once, the field ones heal a sixth a scan, three at a
// time, and the near road ones ask for a crew (none comes: there are no vehicles here). After
// kCycle frames the world starts again from its first state, outside the timing.
constexpr int kCycle = 48;

std::unique_ptr<eng::App> crater_world() {
    std::unique_ptr<eng::App> app = mending_world(3s, 0.01f * 1200.0f / 3.0f);
    eng::World& w = app->world();
    terrain::TerrainEdits& edits = *w.resource_mut<terrain::TerrainEdits>();
    mending::Mending m;
    const double now = 10.2;
    for (int i = 0; i < 200; ++i) {
        const bool road = i % 2 == 0;
        edits.craters.push_back({{-500.0f + 5.0f * static_cast<float>(i), 0.0f, road ? 0.0f : 200.0f}, 3.0f, 1.2f});
        // Due for a fill (0.08 days) or for healing (0.4) after (i / 2) % kCycle frames.
        const double due = road ? 0.08 : 0.4;
        m.crater_ages.push_back(now - due + 0.01 * static_cast<double>((i / 2) % kCycle));
    }
    app->insert_resource(std::move(m));
    app->add_systems(eng::Update, eng::systems<sky::advance_clock>());
    app->init_resource<sky::SkyTint>();
    app->add_plugins(mending::MendingPlugin{});
    return app;
}

void scans_frame(benchmark::State& state) {
    std::unique_ptr<eng::App> app;
    int frame = kCycle;
    std::int64_t healed = 0, filled = 0, cycles = 0;
    const auto tally = [&] {
        if (!app) return;
        const mending::Mending& m = *app->world().resource<mending::Mending>();
        healed += m.healed_count;
        filled += m.patched_count;
        ++cycles;
    };
    for (auto _ : state) {
        if (frame == kCycle) {
            state.PauseTiming();
            tally();
            app.reset();
            app = crater_world();
            app->update();  // the first sight of every crater and its scorch
            frame = 0;
            state.ResumeTiming();
        }
        app->update();
        ++frame;
    }
    tally();
    state.SetItemsProcessed(state.iterations());
    state.counters["healed_per_cycle"] = double(healed) / double(std::max<std::int64_t>(cycles, 1));
    state.counters["filled_per_cycle"] = double(filled) / double(std::max<std::int64_t>(cycles, 1));
}

void BM_MendingFrame(benchmark::State& state) {
    if (state.range(0) == 1) {
        scans_frame(state);
    } else {
        crews_frame(state);
    }
}
BENCHMARK(BM_MendingFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Arg 0 a scorch, arg 1 a patch: the mesh built and finished.
void BM_RoadMarks(benchmark::State& state) {
    const bool patch = state.range(0) == 1;
    const worldgen::Road road = straight_road(0.0f);
    for (auto _ : state) {
        auto mesh = mending::road_mark_mesh(road, {3.0f, 0.0f, 1.0f}, 10.0f, patch);
        benchmark::DoNotOptimize(meshgen::finish_mesh(*mesh));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RoadMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Seed 1337's island trees in a world with the six fire systems and a camera.
struct FireWorld {
    eng::App app;
    FireWorld() {
        playing(app, 16ms);
        app.insert_resource(bench::world_1337().first);
        app.init_resource<vehicle_toys::WaterJet>();
        app.insert_resource(bench::prop_assets());
        eng::World& w = app.world();
        const landmarks::LandmarkSites sites;
        const props::SpanGrid spans(
            roadside::roadside_spots(bench::world_1337().first, [](float, float) { return false; }));
        const props::PlantInputs in{&bench::world_1337().first, &sites, &bench::prop_assets().tree_variants, &spans,
                                    std::nullopt, std::nullopt};
        const props::TreePlan plan = props::plan_trees(in, 4);
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        props::TreeEdits edits;
        {
            eng::Commands commands(w, queue);
            props::spawn_planted_trees(commands, plan, bench::prop_assets(), edits, meshes);
        }
        queue.apply(w);
        // Transforms as the propagation would leave them.
        std::vector<std::pair<eng::Entity, glm::mat4>> placed;
        w.query<eng::Entity, const eng::Transform&, eng::With<props::Tree>>().each(
            [&](eng::Entity e, const eng::Transform& t) { placed.emplace_back(e, t.matrix()); });
        for (const auto& [e, m] : placed) w.insert(e, eng::GlobalTransform{m});
        const eng::Entity body = w.spawn(at(placed.front().second[3]));
        player::PlayerState player;
        player.body = body;
        app.insert_resource(player);
        w.spawn(common::MainCamera{}, at(placed.front().second[3]));
        // The 60 trees nearest the first burn without spreading (rain keeps the spread at 0).
        const glm::vec3 centre = placed.front().second[3];
        std::sort(placed.begin(), placed.end(), [&](const auto& a, const auto& b) {
            return glm::distance(glm::vec3(a.second[3]), centre) < glm::distance(glm::vec3(b.second[3]), centre);
        });
        for (std::size_t i = 0; i < 60 && i < placed.size(); ++i)
            w.insert(placed[i].first, fires::Burning{1.0f, 1e9f, 1.5f, 0.0f, 99.0f});
        w.resource_mut<sky::Weather>()->rain = 1.0f / 1.4f;
        app.add_plugins(fires::FiresPlugin{});
        w.resource_mut<fires::Fires>()->dispatch_timer = 1e9f;
    }
};

void BM_FiresFrame(benchmark::State& state) {
    const bool first = state.range(0) == 1;
    if (first) {
        for (auto _ : state) {
            state.PauseTiming();
            auto world = std::make_unique<FireWorld>();
            state.ResumeTiming();
            world->app.update();
            state.PauseTiming();
            world.reset();
            state.ResumeTiming();
        }
        return;
    }
    FireWorld world;
    for (int i = 0; i < 120; ++i) world.app.update();
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = heap_allocations();
        world.app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.counters["burning"] = double(world.app.world().resource<fires::Fires>()->burning);
}
BENCHMARK(BM_FiresFrame)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FiresFrame)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Two trucks on the road with a wall across it ahead of each, so that every frame casts the
// three rays.
void BM_FireCrews(benchmark::State& state) {
    eng::App app;
    playing(app, 16ms);
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    worldgen::IslandLayout layout;
    layout.roads.push_back(straight_road(0.0f));
    app.insert_resource(std::move(layout));
    eng::World& w = app.world();
    w.spawn(fires::Burning{1.0f, 1e9f, 1e9f, 1e9f, 99.0f}, at({400, 0, 0}));
    for (int t = 0; t < 2; ++t) {
        const float z = static_cast<float>(t) * 8.0f;
        fires::FireCrew crew;
        crew.fire = {400, 0, 0};
        crew.fire_s = 1000.0f;
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.2f, 1.4f, 4.0f};
        // Facing +x: yaw -pi/2 turns -z to +x.
        const eng::Transform pose{{0, 1, z}, glm::angleAxis(-1.5707964f, glm::vec3(0, 1, 0))};
        w.spawn(crew, npc::TrafficAi{}, vehicles::VehicleInput{}, v, eng::LinearVelocity{{5, 0, 0}}, pose,
                eng::GlobalTransform{pose.matrix()});
        w.spawn(eng::Collider::cuboid(1.0f, 4.0f, 6.0f), eng::RigidBody::Static, eng::Transform::from_xyz(12, 1, z));
    }
    app.add_systems(eng::Update, eng::systems<fires::run_fire_crews>());
    app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FireCrews)->Unit(benchmark::kMicrosecond);

}  // namespace
