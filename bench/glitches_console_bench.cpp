// The developer console: its two systems' frame while it is open and a key comes every frame,
// and while it is closed (with the heap allocations of that frame); the commands cows with 20
// cows about and tpose with 40 pedestrians, each a frame of its own; and the noclip trial's exit
// search, 23 capsule tests beside a voxel tower too thick to pass.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "allocations.h"
#include "seed_world.h"
#include "characters/animation.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "events_state/events_state.h"
#include "glitches/glitches.h"
#include "glitches/systems.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "voxel/voxel.h"

namespace {

using bench::placed;

// The console's systems alone in a playing app, with its panel, the player and the world it
// answers to.
struct ConsoleApp {
    eng::App app;
    ConsoleApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<eng::KeyboardInput>()
            .add_message<glitches::FeatureSeen>()
            .add_message<glitches::StartHotfix>()
            .add_message<glitches::EnterDevRoom>()
            .add_message<events::TriggerEvent>();
        app.insert_resource(glitches::Glitches{});
        app.init_resource<economy::Stats>();
        app.init_resource<player::PlayerState>();
        app.init_resource<menu::MenuState>();
        app.init_resource<props::PropAssets>();
        app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<glitches::spawn_glitch_ui>());
        app.add_systems(eng::Update, eng::systems<glitches::console_input, glitches::draw_console>().chain());
        eng::World& w = app.world();
        const eng::Entity me = w.spawn(placed({0.0f, 0.0f, 0.0f}), player::Player{}, characters::Character{});
        w.resource_mut<player::PlayerState>()->body = me;
        app.update();
    }
    eng::World& world() { return app.world(); }
    void key(eng::KeyboardInput k) { world().resource_mut<eng::Messages<eng::KeyboardInput>>()->write(std::move(k)); }
    void open() {
        world().resource_mut<menu::MenuState>()->open(menu::MenuState::Console);
        app.update();
    }
    // Opened, the line set and Enter sent: the next frame runs it.
    void queue(std::string_view line) {
        open();
        world().resource_mut<glitches::Glitches>()->console_input = std::string(line);
        eng::KeyboardInput enter;
        enter.key_code = eng::KeyCode::Enter;
        enter.logical_key = eng::LogicalKey{eng::NamedKey::Enter, {}};
        key(enter);
    }
};

void BM_ConsoleFrame(benchmark::State& state) {
    const bool open = state.range(0) != 0;
    ConsoleApp c;
    if (open) c.open();
    eng::KeyboardInput letter;
    letter.key_code = eng::KeyCode::KeyA;
    letter.logical_key = eng::LogicalKey{eng::NamedKey::None, "a"};
    letter.text = "a";
    eng::KeyboardInput back;
    back.key_code = eng::KeyCode::Backspace;
    back.logical_key = eng::LogicalKey{eng::NamedKey::Backspace, {}};
    for (int i = 0; i < 10; ++i) c.app.update();
    c.app.set_profiling(true);
    std::uint64_t allocations = 0;
    std::int64_t i = 0;
    for (auto _ : state) {
        // One key a frame: a letter, then Backspace, so the line never fills.
        if (open) c.key(++i % 2 ? letter : back);
        const std::uint64_t before = heap_allocations();
        c.app.update();
        allocations += heap_allocations() - before;
    }
    c.app.set_profiling(false);
    double systems_ms = 0.0;
    for (const eng::ProfileRow& row : c.app.profiler().rows())
        if (row.name.find("console_input") != std::string::npos || row.name.find("draw_console") != std::string::npos)
            systems_ms += row.mean_ms();
    state.counters["console_ms"] = systems_ms;
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ConsoleFrame)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ConsoleCommand(benchmark::State& state) {
    const bool cows = state.range(0) == 0;
    ConsoleApp c;
    eng::World& w = c.world();
    std::vector<eng::Entity> people;
    if (cows) {
        for (int i = 0; i < 20; ++i) w.spawn(props::Cow{}, eng::Transform::from_xyz(float(i % 5) * 4.0f, 0.0f, 10.0f + float(i / 5) * 4.0f));
    } else {
        for (int i = 0; i < 40; ++i)
            people.push_back(w.spawn(placed({float(i % 8) * 3.0f, 0.0f, 20.0f + float(i / 8) * 3.0f}), npc::Pedestrian{},
                                     characters::Character{}));
    }
    double command_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        c.queue(cows ? "cows" : "tpose");
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        c.app.update();
        command_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.PauseTiming();
        // Back as it was: the new cows gone, the poses off.
        std::vector<eng::Entity> made;
        w.query<eng::Entity, eng::With<common::Lifetime>>().each([&](eng::Entity e) { made.push_back(e); });
        for (const eng::Entity e : made) w.despawn(e);
        for (const eng::Entity e : people) w.remove<characters::TPose>(e);
        w.resource_mut<glitches::Glitches>()->console_log.clear();
        state.ResumeTiming();
    }
    state.counters["frame_ms"] = command_ms / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_ConsoleCommand)->ArgName("tpose")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_NoclipExit(benchmark::State& state) {
    eng::PhysicsWorld physics;
    // A solid tower of 1 m voxels, 16 m deep, its face 0.5 m ahead of the player; and the ground.
    voxel::VoxelGrid grid = voxel::VoxelGrid::sized(12, 30, 16);
    std::fill(grid.cells.begin(), grid.cells.end(), std::uint8_t{1});
    std::optional<eng::Collider> tower = voxel::body_collider(grid, 1.0f, glm::vec3(0.0f));
    if (!tower) {
        state.SkipWithError("no tower collider");
        return;
    }
    eng::BodyDesc d;
    d.kind = eng::RigidBody::Static;
    d.collider = std::move(*tower);
    d.position = {-6.0f, 0.0f, -16.5f};
    physics.add_body(eng::Entity{1, 0}, d);
    eng::BodyDesc ground;
    ground.kind = eng::RigidBody::Static;
    ground.collider = eng::Collider::cuboid(200.0f, 1.0f, 200.0f);
    ground.position = {0.0f, -0.5f, 0.0f};
    physics.add_body(eng::Entity{2, 0}, ground);
    eng::QueryFilter filter;
    filter.excluded.push_back(eng::Entity{3, 0});
    std::vector<eng::OverlapHit> hits;
    std::size_t found = 0;
    for (auto _ : state) {
        const std::optional<glm::vec3> exit =
            glitches::noclip_exit(physics, {0.0f, 0.95f, 0.0f}, {0.0f, 0.0f, -1.0f}, filter, hits);
        found += exit.has_value();
        benchmark::DoNotOptimize(exit);
    }
    if (found) state.SkipWithError("the tower let the player through");
}
BENCHMARK(BM_NoclipExit)->Unit(benchmark::kMicrosecond);

}  // namespace
