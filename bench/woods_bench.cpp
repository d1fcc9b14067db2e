// The woods on the world of seed 1337: the population with its commands applied, the towns'
// sights and the campsite alone, what the woods' entities add to a frame's render extraction and
// draw lists with the camera in the woods, and a frame of the woods' systems in play.
#include <benchmark/benchmark.h>

#include <optional>

#include <glm/gtc/matrix_transform.hpp>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "woods/systems.h"
#include "woods/woods.h"

namespace {

void BM_WoodsPopulate(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::optional<woods::WoodsCounts> counts;
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Commands commands(w, queue);
        counts = woods::populate(commands, meshes, props::PropAssets{}, world);
        queue.apply(w);
        entities = w.query<eng::Entity>().count();
        benchmark::DoNotOptimize(w);
    }
    state.counters["entities"] = static_cast<double>(entities);
    if (counts) {
        state.counters["largest_bough_batch_vertices"] = static_cast<double>(counts->largest_bough_batch);
        state.counters["largest_edge_mesh_vertices"] = static_cast<double>(counts->largest_edge_mesh);
        state.counters["ferns"] = static_cast<double>(counts->ferns);
    }
}
BENCHMARK(BM_WoodsPopulate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The extraction (visibility ranges measured at the origin) and the camera's draw lists, with
// the woods (argument 1) or without (0), the camera over the gingerbread house looking in.
void BM_WoodsFrameCpu(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::World w;
    eng::Assets<eng::Mesh> meshes;
    if (state.range(0) != 0) {
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        woods::populate(commands, meshes, props::PropAssets{}, world);
        queue.apply(w);
    }
    const glm::vec3 spot = woods::clear_spot_in_woods(world).value_or(glm::vec3{6000.0f, 0.0f, 0.0f});
    const glm::vec2 centre = world.woods_area ? world.woods_area->centre : glm::vec2{spot.x, spot.z};
    const glm::vec3 eye = spot + glm::vec3{0.0f, 3.0f, 0.0f};
    eng::CameraView cam;
    cam.world_from_view =
        glm::inverse(glm::lookAt(eye, glm::vec3{centre.x, spot.y + 2.0f, centre.y}, glm::vec3(0, 1, 0)));
    cam.projection = {1.2217305f, 1, 0.1f, 20000};
    eng::FrameData frame;
    frame.cameras.push_back(cam);
    eng::SceneLookup look{[](eng::MeshId) { return eng::PreparedMesh{{glm::vec3(-2, 0, -2), glm::vec3(2, 2, 2)}, true}; },
                          [](eng::MaterialId) { return eng::MaterialInfo{0, eng::AlphaMode::Opaque, true}; }};
    eng::DrawLists lists;
    for (auto _ : state) {
        frame.items.clear();
        auto q = w.query<const eng::Mesh3d&, const eng::Transform&, const eng::VisibilityRange*,
                         const eng::NotShadowCaster*>();
        q.each([&](const eng::Mesh3d& mesh, const eng::Transform& t, const eng::VisibilityRange* range,
                   const eng::NotShadowCaster* no_shadow) {
            if (range && range->fade(glm::length(t.translation - eye)) <= 0.0f) return;
            eng::DrawItem d;
            d.mesh = mesh.mesh.id();
            d.model = t.matrix();
            d.cast_shadows = no_shadow == nullptr;
            if (range) d.range = *range;
            frame.items.push_back(d);
        });
        eng::build_draw_lists(frame, frame.cameras[0], 16.0f / 9.0f, look, lists);
        benchmark::DoNotOptimize(lists.instances.data());
    }
    state.counters["listed"] = static_cast<double>(frame.items.size());
    state.counters["visible"] = static_cast<double>(lists.instances.size());
}
BENCHMARK(BM_WoodsFrameCpu)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Steps 6 to 9 (the clock, the beer garden, the maypole and the campsite with its campers), their
// commands applied into a fresh world each time.
void BM_WoodsFeatures(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    const std::optional<woods::Campsite> site = woods::CAMPSITE.copy();
    eng::App people;
    people.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    people.add_plugins(characters::CharactersPlugin{});
    people.update();
    const characters::CharacterAssets& assets = *people.world().resource<characters::CharacterAssets>();
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Commands commands(w, queue);
        woods::Region region;
        woods::raise_woods_features(region, commands, meshes, {}, world, &assets, site);
        queue.apply(w);
        entities = w.query<eng::Entity>().count();
        benchmark::DoNotOptimize(region.builder.positions.data());
    }
    state.counters["entities"] = static_cast<double>(entities);
    state.counters["campsite"] = site ? 1.0 : 0.0;
}
BENCHMARK(BM_WoodsFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the nine systems in play with the clock, two wolves and every leaf pile of the
// woods, the camera and the player walking in the middle of them at night, G not pressed; the
// convoy's system runs without the vehicle cache, so it only looks.
void BM_WoodsFrame(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<npc::Say>();
    app.init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>()
        .init_resource<eng::ButtonInput<eng::KeyCode>>()
        .init_resource<common::UiFocus>()
        .init_resource<economy::Stats>()
        .insert_resource(sky::TimeOfDay{0.02f, 1200.0f, 0.0f});
    app.insert_resource(world);
    {
        eng::CommandQueue queue;
        eng::Commands commands(app.world(), queue);
        eng::Assets<eng::Mesh> meshes;
        woods::populate(commands, meshes, props::PropAssets{}, world, nullptr, woods::CAMPSITE.copy());
        queue.apply(app.world());
    }
    std::size_t piles = 0;
    app.world().query<const woods::LeafPile&>().each([&](const woods::LeafPile&) { ++piles; });
    const glm::vec3 at = world.woods_area ? glm::vec3{world.woods_area->centre.x, world.woods_area->level + 1.0f,
                                                      world.woods_area->centre.y}
                                          : glm::vec3{6000.0f, 0.0f, 0.0f};
    // The clock, its parts and the piles take their global transforms from their own.
    app.world().query<const eng::Transform&, eng::GlobalTransform&>().each(
        [](const eng::Transform& t, eng::GlobalTransform& g) { g = eng::GlobalTransform{t.matrix()}; });
    app.world().spawn(common::MainCamera{}, bench::placed(at + glm::vec3{0.0f, 2.0f, 6.0f}));
    const eng::Entity body = app.world().spawn(bench::placed(at), eng::LinearVelocity{{1.0f, 0.0f, 0.0f}});
    player::PlayerState player;
    player.body = body;
    app.insert_resource(player);
    for (const float dx : {-12.0f, 12.0f})
        app.world().spawn(woods::Wolf{{at.x + dx, at.z}, 0, 0.0f, 100.0f, false},
                          eng::Transform::from_translation(at + glm::vec3{dx, 0.0f, 0.0f}), eng::LinearVelocity{},
                          eng::AngularVelocity{});
    app.add_systems(eng::Update, eng::systems<woods::run_cuckoo_clock, woods::burst_leaf_piles,
                                              woods::serve_woods_vendors, woods::track_woods_firsts,
                                              woods::drift_falling_leaves, woods::ring_cowbells,
                                              woods::spawn_fireflies, woods::steer_wolves,
                                              woods::send_caravan_convoy>());
    for (int i = 0; i < 10; ++i) app.update();

    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        app.update();
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.counters["leaf_piles"] = static_cast<double>(piles);
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
}
BENCHMARK(BM_WoodsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
