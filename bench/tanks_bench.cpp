// A frame of the tanks' per-frame systems: two army tanks after the player, the player's own
// tank firing every frame, and a dozen shells in flight with their rays.
#include <benchmark/benchmark.h>

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "camera/camera.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "frame_timing.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "seed_world.h"
#include "steps.h"
#include "tanks/tanks.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using bench::kPhysicsStep;
constexpr int kShells = 12;

void BM_TanksFrame(benchmark::State& state) {
    eng::App app;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.add_message<common::Shake>();
    app.add_message<feed::Post>();
    eng::World& w = app.world();
    chase::Wanted wanted;
    wanted.stars = 5.5f;
    w.insert_resource(wanted);
    w.init_resource<economy::Stats>();
    w.init_resource<tanks::Army>();
    w.init_resource<common::UiFocus>();
    w.init_resource<camera::CamRig>();
    w.init_resource<eng::ButtonInput<eng::MouseButton>>();
    w.insert_resource(worldgen::IslandLayout{});
    w.insert_resource(tanks::TankAssets{});
    eng::PhysicsWorld physics;
    eng::BodyDesc ground;
    ground.kind = eng::RigidBody::Static;
    ground.collider = eng::Collider::cuboid(2000.0f, 1.0f, 2000.0f);
    ground.position = {0.0f, -0.5f, 0.0f};
    physics.add_body(w.spawn(eng::Transform{}), ground);

    player::PlayerState player;
    std::vector<eng::Entity> turrets;
    for (int i = 0; i < 3; ++i) {
        const glm::vec3 at{float(i) * 40.0f, 1.0f, -float(i) * 30.0f};
        vehicles::Vehicle v;
        v.kind = vehicles::VehicleKind::Tank;
        v.controller = i == 0 ? vehicles::kPlayer : vehicles::kNonPlayer;
        const eng::Entity barrel = w.spawn(tanks::Barrel{}, eng::Transform{}, bench::placed(at + glm::vec3(0.0f, 0.8f, -1.0f)));
        const eng::Entity turret = w.spawn(tanks::Turret{barrel}, eng::Transform{});
        const eng::Entity tank = w.spawn(v, bench::placed(at), eng::LinearVelocity{}, tanks::HasTurret{turret});
        eng::BodyDesc hull;
        hull.kind = eng::RigidBody::Kinematic;
        hull.collider = eng::Collider::cuboid(3.4f, 1.6f, 7.0f);
        hull.position = at;
        physics.add_body(tank, hull);
        if (i == 0) player.vehicle = tank;
        else w.insert(tank, tanks::ArmyTank{});
        turrets.push_back(turret);
    }
    w.insert_resource(player);
    w.insert_resource(std::move(physics));

    eng::Schedule pass("tanks");
    pass.add(eng::systems<tanks::fire_tank_guns, tanks::fit_turrets, tanks::aim_turrets, tanks::fly_shells,
                          tanks::dispatch_army>(),
             w);
    pass.build();
    const auto prepare = [&] {
        w.resource_mut<eng::Time>()->advance(kPhysicsStep);
        bench::turn_messages<common::Explosion, common::Notify, common::SpawnFx, common::PlaySfx, common::Shake,
                             npc::Say, feed::Post>(w);
        auto& mouse = *w.resource_mut<eng::ButtonInput<eng::MouseButton>>();
        mouse.clear();
        mouse.release(eng::MouseButton::Left);
        mouse.press(eng::MouseButton::Left);
        for (const eng::Entity t : turrets) w.get_mut<tanks::Turret>(t)->reload = 0.0f;
        // A dozen shells high up and far apart, none to burst this frame.
        std::vector<eng::Entity> shells;
        w.query<eng::Entity, const tanks::ShellMarker&>().each(
            [&](eng::Entity e, const tanks::ShellMarker&) { shells.push_back(e); });
        for (std::size_t i = 0; i < shells.size(); ++i) {
            if (i >= std::size_t(kShells)) {
                w.despawn(shells[i]);
                continue;
            }
            tanks::Shell& s = *w.get_mut<tanks::Shell>(shells[i]);
            s.time_left = 4.0f;
            s.velocity = {0.0f, 0.0f, -95.0f};
            w.get_mut<eng::Transform>(shells[i])->translation = {float(i) * 20.0f, 60.0f, 0.0f};
        }
    };
    bench::time_frames(state, w, pass, prepare);
    state.counters["shells"] = double(w.query<const tanks::ShellMarker&>().count());
    state.SetLabel("2 army tanks, the player's firing, 12 shells in flight");
}
BENCHMARK(BM_TanksFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
