// Officers on foot: eight of them among ninety vehicles, one frame of their errands. Arg 0
// chases the player on foot; arg 1 has the player drive off fast, so every officer searches
// all the vehicles for a car to take before it turns back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "frame_timing.h"
#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police/police.h"
#include "police_state/police_state.h"
#include "steps.h"
#include "vehicles/vehicle.h"

namespace {

using bench::kPhysicsStep;
constexpr int kOfficers = 8, kVehicles = 90;

void BM_OfficersOnFoot(benchmark::State& state) {
    const bool searching = state.range(0) == 1;
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<common::Shake>();
    eng::World& w = app.world();
    chase::Wanted wanted;
    wanted.stars = 3.0f;
    w.insert_resource(wanted);

    SplitMix64 rng{4271};
    const auto scatter = [&](float radius) {
        const float a = 6.2831853f * rng.next_unit(), r = radius * std::sqrt(rng.next_unit());
        return glm::vec3(r * std::cos(a), 0.0f, r * std::sin(a));
    };
    // Traffic spread over a town, all of it more than 40 m from the officers in the search.
    for (int i = 0; i < kVehicles; ++i) {
        vehicles::Vehicle v;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        v.controller = vehicles::kNonPlayer;
        v.kind = i % 9 == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::BeigeSedan;
        glm::vec3 at = scatter(300.0f);
        if (glm::length(at) < 80.0f) at *= 80.0f / std::max(glm::length(at), 1.0f);
        w.spawn(eng::Transform::from_translation(at), v, vehicles::VehicleInput{}, eng::LinearVelocity{},
                npc::TrafficAi{});
    }
    player::PlayerState player;
    if (searching) {
        vehicles::Vehicle mine;
        mine.controller = vehicles::kPlayer;
        player.vehicle = w.spawn(eng::Transform::from_xyz(20, 0, 0), mine, vehicles::VehicleInput{},
                                 eng::LinearVelocity{{15.0f, 0.0f, 0.0f}});
    } else {
        player.body = w.spawn(eng::Transform::from_xyz(0, 0, 0), player::Player{}, eng::LinearVelocity{{5, 0, 0}});
    }
    w.insert_resource(player);
    eng::Entity officers[kOfficers];
    for (int i = 0; i < kOfficers; ++i) {
        vehicles::Vehicle cruiser;
        cruiser.kind = vehicles::VehicleKind::PoliceCruiser;
        const glm::vec3 car_at = glm::vec3(-60.0f, 0.0f, 0.0f) + scatter(8.0f);
        npc::TrafficAi halted;
        halted.halted = true;
        const eng::Entity car = w.spawn(eng::Transform::from_translation(car_at), cruiser, vehicles::VehicleInput{},
                                        eng::LinearVelocity{}, halted, police::Parked{});
        police::Officer o;
        o.car = car;
        o.shout_timer = rng.next_unit();
        officers[i] = w.spawn(eng::Transform::from_translation(scatter(25.0f)), o, npc::Pedestrian{},
                              characters::Character{}, eng::LinearVelocity{});
    }

    eng::Schedule pass("officers");
    pass.add(eng::systems<police::run_officers_on_foot>(), w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        w.resource_mut<eng::Messages<common::PlaySfx>>()->update();
        if (searching)
            for (const eng::Entity e : officers) w.get_mut<police::Officer>(e)->returning = false;
    };
    bench::time_frames(state, w, pass, prepare);
    state.SetItemsProcessed(state.iterations() * kOfficers);
    state.SetLabel(searching ? "8 officers searching 90 vehicles for a car, then turning back"
                             : "8 officers after the player on foot, 90 vehicles about");
}
BENCHMARK(BM_OfficersOnFoot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
