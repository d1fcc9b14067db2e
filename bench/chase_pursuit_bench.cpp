// The chase's cars on seed 1337's first town: a frame of pursuit steering (with and without a
// route query), a frame of both road-rage systems under a hail of hits, and the sirens' scan.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "allocations.h"
#include "chase/pursuit.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "nav/nav.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "steps.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

using bench::kPhysicsStep;

struct TownApp {
    eng::App app;
    glm::vec3 centre{0.0f};
    eng::Entity player_car{};

    TownApp() {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<npc::Say>();
        app.add_message<economy::Earn>();
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        const worldgen::IslandLayout& layout = bench::world_1337().first;
        const worldgen::Town& town = layout.towns.front();
        centre = {town.centre.x, worldgen::height_at(layout, town.centre.x, town.centre.y), town.centre.y};
        app.insert_resource(worldgen::IslandLayout(layout));
        app.init_resource<chase::Wanted>();
        app.init_resource<chase::RoadRageState>();
        app.init_resource<economy::Stats>();
        eng::World& w = app.world();
        vehicles::Vehicle mine;
        mine.half_extents = {0.9f, 0.7f, 2.3f};
        mine.controller = vehicles::kPlayer;
        player_car = w.spawn(eng::Transform::from_translation(centre + glm::vec3(0, 1, 0)),
                             eng::LinearVelocity{glm::vec3(0, 0, -12)}, mine, eng::Collider::cuboid(1.8f, 1.4f, 4.6f));
        player::PlayerState ps;
        ps.vehicle = player_car;
        w.insert_resource(ps);
        w.resource_mut<chase::Wanted>()->stars = 3.5f;
    }
    eng::Entity car(glm::vec3 at, float speed) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, 2.3f};
        v.controller = vehicles::kNonPlayer;
        const glm::vec3 to = centre - at;
        const glm::vec3 forward = glm::length(glm::vec2(to.x, to.z)) > 1.0f ? glm::normalize(glm::vec3(to.x, 0, to.z))
                                                                              : glm::vec3(0, 0, -1);
        return app.world().spawn(eng::Transform::from_translation(at).looking_at(at + forward),
                                 eng::LinearVelocity{speed * forward}, v, vehicles::VehicleInput{},
                                 eng::Collider::cuboid(1.8f, 1.4f, 4.6f));
    }
};

// A point on the roads about `distance` from `centre`, so that a route can start there.
glm::vec3 road_point_near(const worldgen::IslandLayout& layout, glm::vec3 centre, float distance) {
    glm::vec3 best = centre;
    float error = std::numeric_limits<float>::infinity();
    for (const worldgen::Road& road : layout.roads)
        for (const glm::vec3& p : road.points) {
            const float e = std::abs(glm::distance(p, centre) - distance);
            if (!road.has_pavement && e < error) {
                error = e;
                best = p;
            }
        }
    return best + glm::vec3(0, 1, 0);
}

void BM_ChaseSteer(benchmark::State& state) {
    const bool routing = state.range(0) != 0;
    TownApp s;
    eng::World& w = s.app.world();
    std::vector<eng::Entity> pursuers;
    for (int i = 0; i < 10; ++i) {
        const float a = 0.63f * float(i);
        // With routing, one car is 250 m off and asks for a route every frame; the rest are close.
        const float r = 25.0f + 4.0f * float(i);
        glm::vec3 at = s.centre + glm::vec3(r * std::cos(a), 1.0f, r * std::sin(a));
        if (routing && i == 0) at = road_point_near(*w.resource<worldgen::IslandLayout>(), s.centre, 250.0f);
        const eng::Entity e = s.car(at, 10.0f);
        w.insert(e, chase::Chaser::police_car());
        pursuers.push_back(e);
    }
    if (routing) w.insert_resource(nav::build_graph(w.resource<worldgen::IslandLayout>()->roads));
    s.app.update();  // the bodies

    eng::Schedule pass("steer");
    pass.add(eng::systems<chase::steer_chasers>(), w);
    pass.build();
    for (int i = 0; i < 8; ++i) pass.run(w);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (eng::Entity e : pursuers) {
            chase::Chaser& c = *w.get_mut<chase::Chaser>(e);
            c.stuck_timer = 0.0f;
            c.reverse_timer = 0.0f;
            c.shout_timer = 10.0f;
        }
        if (routing) w.get_mut<chase::Chaser>(pursuers[0])->route_timer = 0.0f;
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        w.resource_mut<eng::Messages<common::PlaySfx>>()->update();
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    if (routing && w.get<chase::Chaser>(pursuers[0])->route.empty()) state.SkipWithError("no route was found");
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    if (routing)
        state.counters["route_m"] = double(glm::distance(w.get<eng::GlobalTransform>(pursuers[0])->translation(),
                                                         s.centre));
    state.SetLabel(routing ? "10 pursuers, one asking for a route every frame" : "10 pursuers within 70 m");
}
BENCHMARK(BM_ChaseSteer)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RoadRage(benchmark::State& state) {
    TownApp s;
    eng::World& w = s.app.world();
    std::vector<eng::Entity> traffic;
    for (int i = 0; i < 72; ++i) {
        const float a = 0.41f * float(i);
        const float r = 30.0f + 1.1f * float(i);
        const eng::Entity e = s.car(s.centre + glm::vec3(r * std::cos(a), 1.0f, r * std::sin(a)), 8.0f);
        w.insert(e, npc::TrafficAi{});
        traffic.push_back(e);
    }
    std::vector<eng::Entity> ragers{traffic[0], traffic[1]};
    for (eng::Entity e : ragers) w.insert(e, chase::road_rager(0.0f));
    s.app.update();

    eng::Schedule pass("rage");
    pass.add(eng::systems<chase::start_road_rage, chase::update_road_rage>().chain(), w);
    pass.build();
    pass.run(w);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (eng::Entity e : ragers) {
            chase::Chaser& c = *w.get_mut<chase::Chaser>(e);
            c.rage_timer = 30.0f;
            c.far_timer = 0.0f;
            c.close_timer = 0.0f;
        }
        w.resource_mut<eng::Messages<common::Hit>>()->update();
        for (int i = 0; i < 40; ++i)
            w.write_message(common::Hit{traffic[2 + i], s.player_car, {}, {}, 8.0f, 0.0f});
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    std::size_t still = 0;
    for (eng::Entity e : ragers) still += w.get<chase::Chaser>(e) ? 1 : 0;
    if (still != ragers.size()) state.SkipWithError("a rager's incident ended");
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.SetLabel("2 ragers, 70 eligible cars, 40 hits a frame");
}
BENCHMARK(BM_RoadRage)->Unit(benchmark::kMicrosecond);

void BM_YieldScan(benchmark::State& state) {
    const bool scan = state.range(0) != 0;
    TownApp s;
    eng::World& w = s.app.world();
    for (int i = 0; i < 100; ++i) {
        const float a = 0.37f * float(i);
        const float r = 20.0f + 3.0f * float(i);
        const eng::Entity e = s.car(s.centre + glm::vec3(r * std::cos(a), 1.0f, r * std::sin(a)), 8.0f);
        if (i % 10 == 0) w.get_mut<vehicles::Vehicle>(e)->siren_on = true;
        else w.insert(e, npc::TrafficAi{});
    }
    s.app.update();

    eng::Schedule pass("yield");
    pass.add(eng::systems<chase::yield_to_sirens>(), w);
    pass.build();
    // A scan every frame, or the quiet frames between scans.
    w.resource_mut<eng::Time>()->delta = scan ? std::chrono::milliseconds(250) : std::chrono::microseconds(10);
    pass.run(w);
    for (auto _ : state) {
        state.PauseTiming();
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        state.ResumeTiming();
        pass.run(w);
    }
    state.SetLabel(scan ? "a scan of 90 traffic cars and 10 sirens" : "a frame between scans");
}
BENCHMARK(BM_YieldScan)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
