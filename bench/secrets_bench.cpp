// Secret sites and rare sightings on the island of seed 1337: the sites' spawn pass (the summit
// scan, 9000 candidates, the placement and every row's scene), the scenes of all kinds, a frame of
// discovery over thirty sites, and a frame of the sightings with an apparition out and watched.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "explore/explore.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "secrets/secrets.h"
#include "seed_world.h"
#include "sightings/sightings.h"

namespace {

const worldgen::IslandLayout& island() { return bench::world_1337().first; }

// The spawn pass's work without the entities: the plan and every placed row's scene, finished.
// The landmarks are left out: their planner needs the whole game.
void BM_SecretSites(benchmark::State& state) {
    const landmarks::LandmarkSites none;
    const worldgen::IslandLayout& layout = island();  // generated once, outside the timing
    secrets::SitePlan plan;
    for (auto _ : state) {
        plan = secrets::plan_sites(layout, none, 6);
        for (std::size_t i = 0; i < secrets::kSiteCount; ++i) {
            if (plan.positions[i].x >= 90000.0f) continue;
            const eng::Mesh mesh = meshgen::finish_mesh(secrets::build_site_mesh(secrets::SITES[i].scenery));
            benchmark::DoNotOptimize(mesh);
        }
    }
    std::array<double, 6> per_class{};
    for (const secrets::Candidate& c : plan.candidates) per_class[std::size_t(c.placement)] += 1.0;
    state.counters["high_ground"] = per_class[1];
    state.counters["beach"] = per_class[2];
    state.counters["woods"] = per_class[3];
    state.counters["field"] = per_class[4];
    state.counters["sea_edge"] = per_class[5];
    state.counters["rows_placed"] = double(std::count_if(plan.positions.begin(), plan.positions.end(),
                                                          [](const glm::vec3& p) { return p.x < 90000.0f; }));
}
BENCHMARK(BM_SecretSites)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SiteMeshes(benchmark::State& state) {
    std::size_t vertices = 0;
    for (auto _ : state) {
        vertices = 0;
        for (std::uint8_t k = 0; k < secrets::kSceneryKinds; ++k) {
            const meshgen::MeshBuilder m = secrets::build_site_mesh(static_cast<secrets::SiteScenery>(k));
            vertices += m.positions.size();
            benchmark::DoNotOptimize(m);
        }
    }
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_SiteMeshes)->Unit(benchmark::kMicrosecond);

// One frame of discovery with every site unfound and none in reach; a sparkle every frame.
void BM_SiteDiscovery(benchmark::State& state) {
    secrets::SecretSites sites;
    sites.positions = secrets::plan_sites(island(), {}, 6).positions;
    const glm::vec3 player{0.0f, 20.0f, 0.0f};
    for (auto _ : state) {
        std::uint64_t mask = 0;
        sites.sparkle_timer = 0.0f;
        benchmark::DoNotOptimize(secrets::discover(sites, mask, player, false, 0.016f));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SiteDiscovery);

// Range(0): 0 a frame of the small app with Bigfoot out in view (its ray cast against a wall off
// to the side), 1 the first pass's five models built and finished.
void BM_SightingsFrame(benchmark::State& state) {
    if (state.range(0) == 1) {
        eng::Assets<eng::Mesh> meshes;
        for (auto _ : state)
            for (const meshgen::MeshBuilder& m : sightings::build_models()) benchmark::DoNotOptimize(meshes.add(meshgen::finish_mesh(m)));
        return;
    }
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<economy::Earn>().add_message<feedback::Stamp>().init_resource<economy::Stats>();
    app.init_resource<explore::Discoveries>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(static_cast<const worldgen::IslandLayout&>(island()));
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{}, sightings::SightingsPlugin{});
    eng::World& w = app.world();
    w.spawn(eng::Transform::from_xyz(0.0f, 60.0f, 0.0f), common::MainCamera{});
    w.spawn(eng::Collider::cuboid(10.0f, 10.0f, 10.0f), eng::RigidBody::Static, eng::Transform::from_xyz(60.0f, 60.0f, -60.0f));
    sightings::Apparition bigfoot;
    bigfoot.kind = sightings::kBigfoot;
    bigfoot.lifetime = 1.0e9f;
    w.spawn(bigfoot, eng::Transform::from_xyz(0.0f, 58.5f, -150.0f));
    app.update();
    w.resource_mut<sightings::SightingDirector>()->next_check = 1.0e9f;
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SightingsFrame)->ArgName("models")->Arg(0)->Arg(1);

}  // namespace
