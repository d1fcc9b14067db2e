// A car driven into somebody on real physics at the game's 64 Hz: the vehicles' impacts
// reach the knock-down, and the person tumbles with a cry, a thud and a puff.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "npc/npc.h"
#include "npc/reactions.h"
#include "npc/traffic.h"
#include "support/app.h"
#include "support/person.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr eng::Duration kFrameStep{15'625'000};  // one fixed step a frame
constexpr int kHz = 64;
constexpr float kFloorY = 10.0f;

struct StreetWorld : test::HeadlessApp {
    StreetWorld() : HeadlessApp(kFrameStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        add_systems(eng::Update, eng::systems<npc::knock_down_struck>());
        collect<npc::Say>();
        collect<common::PlaySfx>();
        collect<common::SpawnFx>();
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kFloorY, 0));
        frames(1);
    }
    Entity sedan(glm::vec3 at) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                                    VehicleKind::BeigeSedan, at, 0.0f, std::nullopt,
                                                    vehicles::kNonPlayer, 1);
        queue.apply(world());
        return root;
    }
};

TEST(NpcKnockDownScene, ACarDrivenIntoAPedestrianLeavesARagdollWithCryThudAndPuff) {
    StreetWorld app;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::BeigeSedan);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    const float ride = kFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f;
    const Entity car = app.sedan({0, ride, 0});
    const test::Person person = test::spawn_person(app.world(), {0, kFloorY + 0.9f, -spec.half_extents.z - 6.0f});
    app.world().insert(person.root, npc::Pedestrian{});
    app.frames(kHz);  // everything settles
    app.world().get_mut<eng::LinearVelocity>(car)->value = {0, 0, -14};
    bool down = false;
    for (int i = 0; i < kHz && !down; ++i) {
        app.frames(1);
        down = app.world().get<characters::Ragdoll>(person.root) != nullptr;
    }
    ASSERT_TRUE(down) << "the car went through without a knock";
    EXPECT_GT(app.world().get<characters::Ragdoll>(person.root)->timer, 2.5f);
    EXPECT_GT(app.world().get<eng::LinearVelocity>(person.root)->value.y, 3.0f) << "thrown up";

    const std::string cry = chatter::line_ref_text(chatter::code(npc::personality_kind(person.root)),
                                                   chatter::code(chatter::Topic::Hurt));
    int cries = 0, thuds = 0, puffs = 0;
    for (const npc::Say& s : app.collected<npc::Say>()) cries += s.speaker == person.root && s.text == cry ? 1 : 0;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>()) thuds += s.sound == common::Sfx::Boing ? 1 : 0;
    for (const common::SpawnFx& f : app.collected<common::SpawnFx>()) puffs += f.kind == common::FxKind::Glitter ? 1 : 0;
    EXPECT_EQ(cries, 1);
    EXPECT_EQ(thuds, 1);
    EXPECT_EQ(puffs, 1);
}

}  // namespace
