// The props' start-up catalogue, the tree planting and the rock of seed 1337, and what the
// planted forest costs a frame: the render extraction with its range cull, and the physics
// step among the static trunks.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/jobs.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "allocations.h"
#include "props/planting.h"
#include "props/play.h"
#include "seed_world.h"
#include "voxel/voxel.h"
#include "worldgen/power_routes.h"
#include "prop_assets.h"

namespace {

props::PlantInputs inputs_1337(const landmarks::LandmarkSites& sites, const props::SpanGrid& spans) {
    const auto& [world, island] = bench::world_1337();
    return {&world, &sites, &bench::prop_assets().tree_variants, &spans, std::nullopt, std::nullopt};
}

void BM_PropAssets(benchmark::State& state) {
    for (auto _ : state) {
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Assets<wind::WindMaterial> trees;
        benchmark::DoNotOptimize(props::make_prop_assets(meshes, materials, trees));
    }
}
BENCHMARK(BM_PropAssets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The candidate passes on 1 and 8 workers; with arg 1 set, the spawns applied and every
// trunk put into a physics world too.
void BM_PlantTrees(benchmark::State& state) {
    const std::size_t workers = static_cast<std::size_t>(state.range(0));
    const bool spawned = state.range(1) != 0;
    const landmarks::LandmarkSites sites;
    const props::SpanGrid spans(roadside::roadside_spots(bench::world_1337().first, [](float, float) { return false; }));
    const props::PlantInputs in = inputs_1337(sites, spans);
    props::TreePlan plan;
    double bytes_per_tree = 0.0;
    for (auto _ : state) {
        plan = props::plan_trees(in, workers);
        if (spawned) {
            const std::uint64_t before = heap_bytes();
            eng::App app;
            app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
            eng::World& w = app.world();
            eng::CommandQueue queue;
            eng::Assets<eng::Mesh> meshes;
            props::TreeEdits edits;
            {
                eng::Commands commands(w, queue);
                props::spawn_planted_trees(commands, plan, bench::prop_assets(), edits, meshes);
            }
            queue.apply(w);
            app.update();  // the bodies enter the physics world
            benchmark::DoNotOptimize(w);
            // Bytes asked for while spawning and entering the physics world, frees not taken off.
            const std::size_t trees = plan.island.size() + plan.north.size() + plan.woods.size();
            if (trees > 0) bytes_per_tree = static_cast<double>(heap_bytes() - before) / static_cast<double>(trees);
        }
    }
    if (spawned) state.counters["heap_bytes_per_tree"] = bytes_per_tree;
    state.counters["island"] = static_cast<double>(plan.island.size());
    state.counters["north"] = static_cast<double>(plan.north.size());
    state.counters["woods"] = static_cast<double>(plan.woods.size());
    state.counters["plan_bytes_per_tree"] = static_cast<double>(sizeof(props::TreePlant));
}
BENCHMARK(BM_PlantTrees)->Args({1, 0})->Args({8, 0})->Args({8, 1})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlaceBoulders(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    const landmarks::LandmarkSites sites;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const voxel::VoxelMaterials voxel_assets = voxel::make_voxel_materials(meshes, materials);
    std::size_t boulders = 0, deposits = 0;
    for (auto _ : state) {
        std::vector<std::optional<eng::Collider>> hulls;
        for (const props::BoulderVariant& v : bench::prop_assets().boulder_variants) {
            eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(v.points);
            hulls.push_back(hull ? std::optional<eng::Collider>(*hull) : std::nullopt);
        }
        auto hull_ok = [&](std::uint32_t v) { return hulls[v].has_value(); };
        props::RockPlan plan = props::plan_rocks(world, sites, hulls.size(), hull_ok);
        eng::World w;
        eng::CommandQueue queue;
        {
            eng::Commands commands(w, queue);
            for (props::DepositPlant& d : plan.deposits) {
                voxel::VoxelGrid grid = voxel::VoxelGrid::sized(d.nx, d.ny, d.nz);
                grid.cells = std::move(d.cells);
                const glm::vec3 origin{-0.3f * float(d.nx), -0.6f, -0.3f * float(d.nz)};
                voxel::spawn_voxel_body(commands, meshes, voxel_assets, std::move(grid), 0.6f, origin,
                                        eng::Transform{d.at}, 2, true, d.structure_key, "Ore Deposit",
                                        glm::vec3(0.0f), {});
            }
        }
        queue.apply(w);
        boulders = plan.boulders.size();
        deposits = plan.deposits.size();
        benchmark::DoNotOptimize(w);
    }
    state.counters["boulders"] = static_cast<double>(boulders);
    state.counters["deposits"] = static_cast<double>(deposits);
}
BENCHMARK(BM_PlaceBoulders)->Unit(benchmark::kMillisecond)->UseRealTime();

// A world holding every planted tree (arg 1) or none (arg 0).
struct Forest {
    eng::App app;
    explicit Forest(bool trees) {
        app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        if (!trees) return;
        const landmarks::LandmarkSites sites;
        const props::SpanGrid spans({});
        const props::TreePlan plan = props::plan_trees(inputs_1337(sites, spans), eng::machine_worker_count());
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        props::TreeEdits edits;
        {
            eng::Commands commands(app.world(), queue);
            props::spawn_planted_trees(commands, plan, bench::prop_assets(), edits, meshes);
        }
        queue.apply(app.world());
        // The player stands among the island's first trees; only the trunks round them wake.
        if (!plan.island.empty()) {
            const glm::vec3 at = plan.island.front().at;
            player::PlayerState player;
            player.body = app.world().spawn(eng::Transform::from_translation(at),
                                            eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
            app.world().insert_resource(player);
        }
        app.init_resource<props::TrunkWake>();
        app.add_systems(eng::Update, eng::systems<props::wake_near_trunks>());
        app.update();
    }
    std::size_t awake() {
        std::size_t n = 0;
        for (auto [trunk, body] : app.world().query<const props::TrunkBody&, const eng::Collider*>()) n += body != nullptr;
        return n;
    }
};

// What the tree material's extraction does each frame: list every tree the camera's
// visibility range lets through, then cull and batch the list for the camera.
void BM_TreesFrame(benchmark::State& state) {
    Forest forest(state.range(0) != 0);
    eng::World& w = forest.app.world();
    eng::CameraView cam;
    const glm::vec3 eye{0.0f, 90.0f, 200.0f};
    cam.world_from_view = glm::inverse(glm::lookAt(eye, glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    cam.projection = {1.2217305f, 1, 0.1f, 20000};
    eng::FrameData frame;
    frame.cameras.push_back(cam);
    eng::SceneLookup look{[](eng::MeshId) {
                              return eng::PreparedMesh{{glm::vec3(-3, 0, -3), glm::vec3(3, 14, 3)}, true};
                          },
                          [](eng::MaterialId) { return eng::MaterialInfo{0, eng::AlphaMode::Opaque, true}; }};
    eng::DrawLists lists;
    for (auto _ : state) {
        frame.items.clear();
        auto q = w.query<const eng::Mesh3d&, const eng::GlobalTransform&, const eng::VisibilityRange*>();
        q.each([&](const eng::Mesh3d& mesh, const eng::GlobalTransform& gt, const eng::VisibilityRange* range) {
            if (range && range->fade(glm::length(glm::vec3(gt.m[3]) - eye)) <= 0.0f) return;
            eng::DrawItem d;
            d.mesh = mesh.mesh.id();
            d.model = gt.m;
            if (range) d.range = *range;
            frame.items.push_back(d);
        });
        eng::build_draw_lists(frame, frame.cameras[0], 16.0f / 9.0f, look, lists);
        benchmark::DoNotOptimize(lists.instances.data());
    }
    state.counters["listed"] = static_cast<double>(frame.items.size());
    state.counters["visible"] = static_cast<double>(lists.instances.size());
}
BENCHMARK(BM_TreesFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A 64 Hz physics frame with a few bodies moving among the static trunks round the player.
void BM_TreesFramePhysics(benchmark::State& state) {
    Forest forest(state.range(0) != 0);
    eng::App& app = forest.app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(eng::Duration(15'625'000)));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = eng::Duration(15'625'000);
    for (int i = 0; i < 40; ++i)
        app.world().spawn(eng::Collider::cuboid(1.8f, 1.4f, 4.2f), eng::RigidBody::Dynamic,
                          eng::Transform::from_xyz(float(i % 8) * 30.0f - 120.0f, 40.0f, float(i / 8) * 30.0f - 60.0f),
                          eng::LinearVelocity{{3.0f, 0.0f, 0.0f}});
    for (int i = 0; i < 8; ++i) app.update();
    for (auto _ : state) app.update();
    state.counters["trunks_awake"] = static_cast<double>(forest.awake());
}
BENCHMARK(BM_TreesFramePhysics)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---- props in play ------------------------------------------------------------------------

// Seed 1337's street furniture planned and spawned, the commands applied.
void BM_PlaceStreetProps(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::vector<props::StreetSpot> spots;
    for (auto _ : state) {
        spots = props::plan_street_props(world);
        eng::World w;
        eng::CommandQueue queue;
        {
            eng::Commands commands(w, queue);
            for (const props::StreetSpot& s : spots) {
                if (s.kind == props::StreetKind::Lamp) {
                    props::spawn_street_lamp(commands, bench::prop_assets(), s.at, s.yaw);
                } else {
                    props::spawn_street_prop(commands, bench::prop_assets(), s.kind, s.at, s.yaw);
                }
            }
        }
        queue.apply(w);
        benchmark::DoNotOptimize(w);
    }
    const char* names[] = {"lamps", "hydrants", "cones", "benches", "bins", "pumps", "mailboxes"};
    std::size_t by_kind[7] = {};
    for (const props::StreetSpot& s : spots) ++by_kind[static_cast<std::size_t>(s.kind)];
    for (std::size_t k = 0; k < 7; ++k) state.counters[names[k]] = static_cast<double>(by_kind[k]);
    state.counters["total"] = static_cast<double>(spots.size());
}
BENCHMARK(BM_PlaceStreetProps)->Unit(benchmark::kMillisecond)->UseRealTime();

// Seed 1337's trees and street furniture with the static furniture in a physics world of its
// own (no ground: the terrain set-up is a benchmark of its own), the upkeep passes run by an app
// that has nothing else to do.
struct Upkept {
    eng::App app;
    std::vector<eng::Entity> decluttered;
    std::vector<eng::Entity> settled;

    Upkept() {
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        props::TreeEdits edits;
        const landmarks::LandmarkSites sites;
        const props::SpanGrid spans({});
        {
            eng::Commands commands(w, queue);
            props::spawn_planted_trees(commands, props::plan_trees(inputs_1337(sites, spans), eng::machine_worker_count()),
                                       bench::prop_assets(), edits, meshes);
            for (const props::StreetSpot& s : props::plan_street_props(bench::world_1337().first)) {
                if (s.kind == props::StreetKind::Lamp) {
                    props::spawn_street_lamp(commands, bench::prop_assets(), s.at, s.yaw);
                } else {
                    props::spawn_street_prop(commands, bench::prop_assets(), s.kind, s.at, s.yaw);
                }
            }
        }
        queue.apply(w);
        eng::PhysicsWorld physics;
        std::vector<std::pair<eng::Entity, eng::GlobalTransform>> placed;
        for (auto [e, t] : w.query<eng::Entity, const eng::Transform&>()) placed.emplace_back(e, eng::GlobalTransform{t.matrix()});
        for (const auto& [e, g] : placed) w.insert(e, g);
        for (auto [e, t, c, kind, layers] :
             w.query<eng::Entity, const eng::Transform&, const eng::Collider&, const eng::RigidBody&, const eng::CollisionLayers&>()) {
            eng::BodyDesc d;
            d.kind = kind;
            d.collider = c;
            d.position = t.translation;
            d.rotation = t.rotation;
            d.layers = layers;
            physics.add_body(e, d);
        }
        w.insert_resource(std::move(physics));
        for (auto [e, marker] : w.query<eng::Entity, const props::Declutter&>()) decluttered.push_back(e);
        for (auto [e, marker] : w.query<eng::Entity, const props::Settle&>()) settled.push_back(e);
    }
    // Puts the markers back on what is left, for the next pass.
    void mark() {
        eng::World& w = app.world();
        for (const eng::Entity e : decluttered)
            if (w.alive(e)) w.insert(e, props::Declutter{});
        for (const eng::Entity e : settled)
            if (w.alive(e)) w.insert(e, props::Settle{});
    }
};

// The fifth frame's declutter pass (arg 0) or the settling pass (arg 1) over seed 1337.
void BM_Declutter(benchmark::State& state) {
    Upkept world;
    const bool settling = state.range(0) != 0;
    if (settling) {
        world.app.add_systems(eng::Update, eng::systems<props::settle_props>());
    } else {
        world.app.add_systems(eng::Update, eng::systems<props::declutter_props>());
    }
    eng::LogCapture quiet;
    // The warm-up frames, and the first pass, which removes what the plan put inside something.
    world.mark();
    for (int i = 0; i < 5; ++i) world.app.update();
    for (auto _ : state) {
        state.PauseTiming();
        world.mark();
        state.ResumeTiming();
        world.app.update();
    }
    state.counters["marked"] = static_cast<double>(settling ? world.settled.size() : world.decluttered.size());
}
BENCHMARK(BM_Declutter)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A playing frame's props systems round 40 cows before the camera, two burning fuses and a
// fountain, every body in a physics world of its own.
struct Pasture {
    eng::App app;
    explicit Pasture(bool fixed) {
        eng::World& w = app.world();
        common::add_shared_messages(app);
        app.add_message<npc::Say>().add_message<economy::Earn>();
        app.init_resource<props::TreeEdits>();
        app.init_resource<economy::Stats>();
        app.init_resource<player::PlayerState>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        w.insert_resource(sky::TimeOfDay{});
        props::PropAssets assets;
        assets.lamp_light_material = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
        w.insert_resource(std::move(assets));
        eng::PhysicsWorld physics;
        auto body = [&](eng::Entity e, glm::vec3 at, eng::RigidBody kind) {
            eng::BodyDesc d;
            d.kind = kind;
            d.collider = eng::Collider::cuboid(0.9f, 1.3f, 2.1f);
            d.position = at;
            physics.add_body(e, d);
        };
        w.spawn(common::MainCamera{}, eng::GlobalTransform{});
        for (int i = 0; i < 40; ++i) {
            const glm::vec3 at{float(i % 8) * 4.0f - 16.0f, 0.0f, float(i / 8) * 5.0f + 10.0f};
            const eng::Entity cow = w.spawn(props::new_cow(at, 0.1f * float(i)), eng::Transform::from_translation(at),
                                            eng::LinearVelocity{}, eng::AngularVelocity{}, eng::RigidBody::Dynamic);
            if (i % 10 == 0) w.insert(cow, props::Spooked{{1.0f, 0.0f, 0.0f}, 1e9f});
        }
        for (int i = 0; i < 2; ++i) {
            const glm::vec3 at{float(i) * 3.0f, 0.0f, -6.0f};
            w.spawn(props::Tnt{1e9f}, eng::Transform::from_translation(at), eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        }
        w.spawn(props::Fountain{{}, 1e9f}, eng::Transform::from_xyz(0.0f, 0.0f, 30.0f));
        for (int i = 0; i < 3; ++i) {
            const glm::vec3 at{0.0f, 1.0f + 2.0f * float(i), 30.0f};
            const eng::Entity e = w.spawn(eng::Transform::from_translation(at), eng::LinearVelocity{}, eng::RigidBody::Dynamic);
            body(e, at, eng::RigidBody::Dynamic);
        }
        if (fixed) {
            // Four pads with a body on each, and ten hits a step on props that each hit changes
            // (see `restock`).
            for (int i = 0; i < 4; ++i) {
                const glm::vec3 at{40.0f + 6.0f * float(i), 0.0f, 0.0f};
                w.spawn(props::Pad{{}, {0.0f, 0.0f, -1.0f}, static_cast<std::uint8_t>(2 + i % 2)},
                        eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
                const eng::Entity rider = w.spawn(eng::LinearVelocity{}, eng::RigidBody::Dynamic);
                body(rider, at + glm::vec3(0.0f, 0.5f, 0.0f), eng::RigidBody::Dynamic);
            }
            app.add_systems(eng::Update, eng::systems<props::smash_props, props::bounce_pads>());
        } else {
            app.add_systems(eng::Update, eng::systems<props::settle_props, props::declutter_props, props::apply_tree_removals>());
            app.add_systems(eng::Update, eng::systems<props::punch_props, props::burn_tnt_fuses, props::drive_cows,
                                                      props::land_launched, props::wobble_trees, props::run_fountains,
                                                      props::light_street_lamps, props::sleep_far_bodies>());
        }
        w.insert_resource(std::move(physics));
    }
    std::vector<eng::Entity> targets;
    // Ten props as a punch meets them in play, standing: two trees to fell, lamps and cones to
    // knock over, bins and a mailbox to spill and knock over. A hit leaves each changed, so they
    // are put back before every hit.
    void restock() {
        eng::World& w = app.world();
        for (const eng::Entity e : targets)
            if (w.alive(e)) w.despawn(e);
        targets.clear();
        using K = props::StreetKind;
        static constexpr K kKinds[8] = {K::Lamp, K::Lamp, K::Lamp, K::Cone, K::Cone, K::Bin, K::Bin, K::Mailbox};
        for (int i = 0; i < 10; ++i) {
            const eng::Transform at = eng::Transform::from_xyz(-40.0f + 3.0f * float(i), 0.0f, -20.0f);
            const eng::GlobalTransform g{at.matrix()};
            if (i < 2) {
                const eng::Collider trunk = eng::Collider::compound(
                    {eng::ColliderPart{{0.0f, 1.5f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), eng::Collider::cylinder(0.3f, 3.0f)}});
                targets.push_back(w.spawn(props::Tree{std::uint32_t(100 + i), 30.0f, 1.0f, 4, 1, false}, at, g,
                                          props::TrunkBody{trunk}, common::Breakable{4.5f, 0.8f}));
                continue;
            }
            targets.push_back(w.spawn(props::StreetProp{static_cast<std::uint8_t>(kKinds[i - 2])}, at, g,
                                      props::StreetBody{eng::Collider::cuboid(0.4f, 1.0f, 0.4f)},
                                      common::Breakable{3.5f, 0.9f}));
        }
    }
    // Of the last ten, those the hits changed: a figure over none would measure nothing.
    std::size_t changed() {
        eng::World& w = app.world();
        std::size_t n = 0;
        for (const eng::Entity e : targets)
            if (w.alive(e) && !w.get<common::Breakable>(e)) ++n;
        return n;
    }
    void hit() {
        auto* hits = app.world().resource_mut<eng::Messages<common::Hit>>();
        for (const eng::Entity e : targets) hits->write(common::Hit{e, std::nullopt, {}, {1.0f, 0.0f, 0.0f}, 9.0f});
    }
};

void BM_PropsFrame(benchmark::State& state) {
    Pasture pasture(false);
    for (int i = 0; i < 30; ++i) pasture.app.update();
    const std::uint64_t before = heap_allocations();
    std::uint64_t frames = 0;
    for (auto _ : state) {
        pasture.app.update();
        ++frames;
    }
    state.counters["allocs_per_frame"] =
        frames ? static_cast<double>(heap_allocations() - before) / static_cast<double>(frames) : 0.0;
}
BENCHMARK(BM_PropsFrame)->Unit(benchmark::kMicrosecond);

void BM_PropsFixedStep(benchmark::State& state) {
    Pasture pasture(true);
    for (int i = 0; i < 30; ++i) {
        pasture.restock();
        pasture.hit();
        pasture.app.update();
    }
    for (auto _ : state) {
        state.PauseTiming();
        pasture.restock();
        pasture.hit();
        state.ResumeTiming();
        pasture.app.update();
    }
    state.counters["props_changed"] = double(pasture.changed());
    state.SetLabel("ten hits that fell, knock over and spill, four pads");
}
BENCHMARK(BM_PropsFixedStep)->Unit(benchmark::kMicrosecond);

}  // namespace
