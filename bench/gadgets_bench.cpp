// The street gadgets: the frame that puts them all up on seed 1337's island, and a steady
// frame of the gadgets' twelve systems with forty cans lying about and one booth ringing.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <chrono>

#include "allocations.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "gadgets/gadgets.h"
#include "seed_world.h"

namespace {

// The placing frame: meshes and materials, every town's attempts with their box tests against
// a physics world holding a building on every lot, and the spawns applied.
void BM_PlaceStreetGadgets(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    const gadgets::BoxBlocked blocked = [&](glm::vec3 size, glm::vec3 centre, glm::quat turn) {
        return !physics.overlap_box(size, centre, turn).empty();
    };
    gadgets::GadgetPlan plan;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        gadgets::GadgetState gadget_state;
        eng::Commands commands(w, queue);
        plan = gadgets::put_up_street_gadgets(commands, world, gadget_state, blocked, meshes, materials);
        queue.apply(w);
        benchmark::DoNotOptimize(w);
    }
    state.counters["booths"] = static_cast<double>(plan.booths);
    state.counters["machines"] = static_cast<double>(plan.machines);
    state.counters["stops"] = static_cast<double>(plan.stops);
    state.counters["lots"] = static_cast<double>(world.lots.size());
}
BENCHMARK(BM_PlaceStreetGadgets)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame of the twelve systems in play: forty cans at rest, a booth ringing 60 m from the
// player, two label stacks with their chips shown, and nothing else in the app.
void BM_GadgetsFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(1)));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = std::chrono::milliseconds(1);
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<economy::Earn>();
    app.add_message<feedback::Stamp>();
    app.add_message<wardrobe::WardrobeRequest>();
    app.init_resource<economy::Stats>();
    app.init_resource<common::UiFocus>();
    app.init_resource<chase::Wanted>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_plugins(gadgets::GadgetsPlugin{});
    eng::World& w = app.world();
    gadgets::GadgetState& gs = *w.resource_mut<gadgets::GadgetState>();
    gs.placed = true;
    gs.ring_timer = 1e9f;
    gs.soda_mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{});
    gs.soda_material = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    player::PlayerState ps;
    ps.body = w.spawn(eng::Transform{}, bench::placed({0, 0, 0}));
    w.insert_resource(ps);
    const eng::Entity lamp = w.spawn(eng::Visibility{eng::Visibility::Hidden});
    w.spawn(gadgets::PhoneBooth{lamp, 1e9f, 0.0f}, common::Hint{std::string(gadgets::kBoothRinging)},
            common::Interactable{}, eng::Transform{}, bench::placed({0, 0, 60}));
    for (int i = 0; i < 40; ++i)
        w.spawn(gadgets::SodaCan{glm::vec3(0.0f), 1.0f}, eng::LinearVelocity{glm::vec3(0.0f)}, eng::Transform{},
                bench::placed({float(i), 0.1f, 5.0f}));
    for (int i = 0; i < 2; ++i) w.spawn(eng::ui::Node{}, hud::LabelStack{});
    for (int i = 0; i < 200; ++i) app.update();  // the chips built, the buffers grown

    const std::uint64_t before = heap_allocations();
    for (auto _ : state) app.update();
    state.counters["allocs/frame"] =
        benchmark::Counter(static_cast<double>(heap_allocations() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_GadgetsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
