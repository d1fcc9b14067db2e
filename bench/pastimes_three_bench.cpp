// The derby's and the rig's placements on seed 1337, one frame of the telescope's overlay with
// its layout, and one frame of the derby, hide and seek, the stacking pad and the pet together.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "attractions/attractions.h"
#include "bowling/bowling.h"
#include "camera/camera.h"
#include "characters/characters.h"
#include "cowstack/cowstack.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "hideseek/hideseek.h"
#include "pets/pets.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "snails/snails.h"
#include "stargazing/stargazing.h"
#include "steps.h"

namespace {

using bench::kFrameStep;

// Every try of the derby's search (no box is ever free) and every candidate of the rig's, each
// refused only by its last test.
void BM_PastimesIIIPlacement(benchmark::State& state) {
    const worldgen::IslandLayout& island = bench::world_1337().first;
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, island);
    physics.step(1.0f / 60.0f, 1);
    glm::vec2 field{0.0f};
    for (const worldgen::Place& p : island.places)
        if (p.kind == worldgen::PlaceKind::CowField) field = p.position;
    // Level open ground all of road paint: every spot test passes, every candidate is refused by its kind.
    static const worldgen::IslandLayout level = [&] {
        worldgen::IslandLayout l;
        l.heights.assign(island.heights.size(), 5.0f);
        l.ground_kinds.assign(island.ground_kinds.size(), worldgen::GroundKind::Road);
        l.occupancy.assign(island.occupancy.size(), 0);
        l.grid_width = island.grid_width;
        l.grid_rows = island.grid_rows;
        return l;
    }();
    const glm::vec3 lane{field.x + 2000.0f, 0.0f, field.y};
    site_search::Clearance room;
    room.physics = &physics;
    const attractions::BoxFree never = [&](glm::vec3 half, glm::vec3 centre, glm::quat rotation) {
        benchmark::DoNotOptimize(room.blocked(half, centre, rotation));
        return false;
    };
    int tries = 0, candidates = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(snails::find_site(island, never, &tries));
        benchmark::DoNotOptimize(cowstack::find_rig(level, field, lane, &candidates));
    }
    state.counters["derby_tries"] = double(tries);
    state.counters["rig_candidates"] = double(candidates);
}
BENCHMARK(BM_PastimesIIIPlacement)->Unit(benchmark::kMillisecond);

void set_up(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<
        pets::WhistleForPet>();
    app.add_message<eng::MouseMotion>();
    app.init_resource<economy::Stats>()
        .init_resource<eng::ButtonInput<eng::KeyCode>>()
        .init_resource<common::UiFocus>()
        .init_resource<camera::CamRig>()
        .init_resource<sky::TimeOfDay>()
        .init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(worldgen::IslandLayout(bench::world_1337().first));
}

// Looking through the telescope at night: every frame despawns the last overlay's dots and
// lays out the new ones.
void BM_TelescopeView(benchmark::State& state) {
    eng::App app;
    set_up(app);
    app.add_plugins(eng::ui::UiPlugin{});
    app.insert_resource(eng::ui::UiTarget{glm::vec2(1920.0f, 1080.0f)});
    app.add_plugins(stargazing::StargazingPlugin{});
    eng::World& w = app.world();
    w.resource_mut<sky::TimeOfDay>()->time = 0.95f;
    w.resource_mut<economy::Stats>()->constellations = 0x55u;
    stargazing::Telescope& t = *w.resource_mut<stargazing::Telescope>();
    t.spawned = true;
    t.site = glm::vec3(0.0f, 5.0f, 0.0f);
    t.looking = true;
    t.yaw = 60.0f;
    t.pitch = 45.0f;
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed({1.0f, 5.0f, 0.0f}));
    w.insert_resource(ps);
    const glm::vec3 eye{0.0f, 6.7f, 0.0f};
    const glm::vec3 view = stargazing::sky_direction(60.0f, 45.0f);
    eng::Camera camera;
    camera.target_size = glm::uvec2(1920, 1080);
    eng::Perspective lens;
    lens.fov_y = stargazing::kViewFov;
    w.spawn(common::MainCamera{}, camera, lens,
            eng::GlobalTransform{glm::inverse(glm::lookAt(eye, eye + view, glm::vec3(0.0f, 1.0f, 0.0f)))});
    bench::play_frames(state, app, 5);
    std::size_t nodes = 0;
    w.query<eng::Entity, eng::With<stargazing::SkyDot>>().each([&](eng::Entity) { ++nodes; });
    state.counters["nodes"] = double(nodes);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TelescopeView)->Unit(benchmark::kMicrosecond);

// A race running, a game of hide and seek seeking, forty cows by the pad and the pet following.
void BM_PastimesIIIFrame(benchmark::State& state) {
    eng::App app;
    set_up(app);
    app.add_plugins(snails::SnailsPlugin{}, hideseek::HideSeekPlugin{}, cowstack::CowStackPlugin{},
                    pets::PetsPlugin{});
    eng::World& w = app.world();
    const glm::vec3 at{0.0f, 5.0f, 0.0f};
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(at), eng::LinearVelocity{});
    w.insert_resource(ps);
    // The derby at the player's feet, mid-race with a stake on every snail and no finish in sight.
    snails::Derby& d = *w.resource_mut<snails::Derby>();
    d.placed = true;
    d.table = at;
    for (std::uint32_t i = 0; i < snails::kRacers; ++i)
        d.snails.push_back({w.spawn(eng::Transform{}), w.spawn(eng::Transform{}, common::Hint{})});
    snails::reset_race(d);
    d.bets.fill(5);
    d.race_clock = 3.0f;
    // Five children far beyond the seeker's reach and ninety seconds that never run out.
    hideseek::HideSeek& h = *w.resource_mut<hideseek::HideSeek>();
    h.placed = true;
    h.sign = at;
    h.centre = at;
    hideseek::Game g;
    g.count_left = 0.0f;
    g.time_left = 1e9f;
    for (int i = 0; i < 5; ++i) g.kids.push_back({w.spawn(eng::Transform{}), {60.0f + 10.0f * float(i), 5.0f, 0.0f}, false});
    h.game = g;
    // Forty cows round the pad, ten of them standing on it.
    cowstack::CowStack& s = *w.resource_mut<cowstack::CowStack>();
    s.placed = true;
    s.pad = {30.0f, 5.3f, 0.0f};
    s.axis = {1.0f, 0.0f, 0.0f};
    for (int i = 0; i < 40; ++i) {
        const glm::vec3 p = s.pad + glm::vec3(float(i % 8) * 1.2f - 4.2f, i < 10 ? 0.0f : 0.5f, float(i / 8) * 2.0f - 4.0f);
        w.spawn(props::Cow{}, bench::placed(p), eng::LinearVelocity{});
    }
    // The pet 12 m off, running to catch up.
    w.resource_mut<economy::Stats>()->pet = true;
    w.spawn(pets::Pet{1e9f, 1e9f, 3}, bench::placed({12.0f, 5.0f, 0.0f}), eng::LinearVelocity{}, eng::AngularVelocity{});
    w.resource_mut<economy::Stats>()->hat = 1;
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PastimesIIIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
