// The venues, the volkstuin and the fortune teller: their placements on seed 1337 against the
// lots' buildings, and one frame of the three plugins with members mingling, beds growing and
// a prophecy running.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "characters/characters.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "feedback/feedback.h"
#include "fortune/fortune.h"
#include "garden/garden.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "steps.h"
#include "venues/venues.h"

namespace {

using bench::kFrameStep;

// range(0): 0 the venues with their box and path queries, 1 the garden and the tent.
void BM_PastimesIIPlacement(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    physics.step(1.0f / 60.0f, 1);
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    venues::PlacementQueries queries;
    queries.box_taken = [&](glm::vec3 c, glm::vec3 half) { return !physics.overlap_box(2.0f * half, c, level).empty(); };
    queries.path_blocked = [&](glm::vec3 from, glm::vec3 dir, float d) {
        return physics.sphere_cast(0.6f, from, dir, d).has_value();
    };
    site_search::Clearance room;
    room.physics = &physics;
    const attractions::BoxFree box_free = [&](glm::vec3 half, glm::vec3 c, glm::quat turn) {
        return !room.blocked(half, c, turn);
    };
    const fortune::CylinderFree cylinder_free = [&](float r, float half, glm::vec3 c) {
        return physics.overlap_cylinder(r, 2.0f * half, c, level).empty();
    };
    std::size_t placed = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            const landmarks::RoadGrid roads(world, 10.0f);
            placed = venues::plan_venues(world, roads, {}, queries).venues.size();
        } else {
            const std::optional<garden::SitePick> site = garden::find_site(world, box_free);
            const std::optional<fortune::TentPick> tent =
                fortune::find_tent_site(world, world.towns.front().centre, std::nullopt, cylinder_free);
            placed = std::size_t{site.has_value()} + std::size_t{tent.has_value()};
        }
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = double(placed);
}
BENCHMARK(BM_PastimesIIPlacement)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PastimesIIFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>()
        .init_resource<economy::Buffs>()
        .init_resource<eng::ButtonInput<eng::KeyCode>>()
        .init_resource<common::UiFocus>()
        .init_resource<sky::Weather>()
        .init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(props::PropAssets{});
    app.add_plugins(venues::VenuesPlugin{}, garden::GardenPlugin{}, fortune::FortunePlugin{});
    eng::World& w = app.world();
    const glm::vec3 at{0.0f, 5.0f, 0.0f};
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(at), eng::LinearVelocity{});
    w.insert_resource(ps);
    // Five venues placed with six people each, the player inside the first and standing still.
    venues::Venues& v = *w.resource_mut<venues::Venues>();
    v.placed = v.pins_made = true;
    for (std::uint32_t i = 0; i < 5; ++i) {
        venues::Venue site;
        site.centre = {30.0f * static_cast<float>(i), 5.0f, 0.0f};
        site.kind = static_cast<venues::VenueKind>(i);
        for (int k = 0; k < 6; ++k) {
            const glm::vec3 m = site.centre + glm::vec3(3.0f * static_cast<float>(k % 3) - 3.0f, 0.0f, 4.0f);
            w.spawn(venues::Member{i, m + glm::vec3(2.0f, 0.0f, 0.0f), 1e9f}, bench::placed(m), eng::LinearVelocity{},
                    characters::Character{});
        }
        v.list.push_back(site);
    }
    v.inside = 0;
    w.resource_mut<economy::Stats>()->hat = 0;
    // Six planted beds growing and a prophecy with time to run.
    garden::Garden& g = *w.resource_mut<garden::Garden>();
    g.placed = g.pinned = true;
    for (int i = 0; i < 6; ++i) {
        garden::Bed b{};
        b.entity = w.spawn(common::Hint{});
        b.position = {200.0f + 3.0f * static_cast<float>(i), 5.0f, 0.0f};
        b.plant = garden::Plant{static_cast<std::uint8_t>(i), 0.0f, 2, false, false};
        g.beds.push_back(b);
    }
    g.site = garden::GardenSite{{200.0f, 5.0f, 5.6f}, {0.0f, 0.0f, 1.0f}};
    fortune::Fortune& f = *w.resource_mut<fortune::Fortune>();
    f.placed = true;
    f.prophecy = fortune::Prophecy{0, 0, 1e9f};
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PastimesIIFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
