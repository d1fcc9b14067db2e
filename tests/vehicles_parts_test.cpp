// Bent, hanging and lost parts, runaway wheels, and repair: the part rules alone, then spawned
// vehicles fed impacts and repair requests by hand (no physics steps: the loose bodies are
// checked as they are spawned).
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/parts.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicle_models::MaterialSlot;
using vehicle_models::PartId;
using vehicles::Vehicle;
using vehicles::VehicleImpact;
using vehicles::VehicleKind;
using vehicles::VehiclePart;

VehiclePart part_of(PartId id, float hp, glm::vec3 centre = {0.0f, 0.0f, 0.0f}, glm::vec3 half = {0.1f, 0.5f, 1.0f}) {
    VehiclePart p;
    p.id = id;
    p.hp = hp;
    p.centre = centre;
    p.half_extents = half;
    return p;
}

float angle_of(const eng::Transform& t) { return glm::angle(t.rotation); }

// ---- the rules alone ------------------------------------------------------------------

TEST(VehicleParts, DamageFallsWithDistanceAndNeedsMoreThanTwoAndAHalf) {
    struct Case { float distance, strength, damage; };
    const Case cases[] = {
        {0.25f, 6.0f, 26.25f},  // the door example
        {0.0f, 10.0f, 75.0f},   // a direct hit on the blade
        {0.5f, 10.0f, 37.5f},
        {0.0f, 2.5f, 0.0f},
        {0.0f, 1.0f, 0.0f},
        {0.0f, -5.0f, 0.0f},
        {0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(vehicles::part_damage(c.distance, c.strength), c.damage, 1e-4f) << c.distance;
}

TEST(VehicleParts, DistanceIsZeroInsideTheBoxAndMeasuredFromItsFaces) {
    const glm::vec3 c(1.0f, 0.0f, -2.0f), h(0.5f, 0.25f, 1.0f);
    struct Case { glm::vec3 point; float distance; };
    const Case cases[] = {
        {c, 0.0f},
        {c + glm::vec3(0.5f, -0.25f, 1.0f), 0.0f},      // a corner
        {c + glm::vec3(1.5f, 0.0f, 0.0f), 1.0f},        // beyond +x
        {c + glm::vec3(0.0f, 0.0f, -1.6f), 0.6f},       // beyond -z
        {c + glm::vec3(0.8f, 0.65f, 0.0f), 0.5f},       // off an edge: (0.3, 0.4) out
    };
    for (const Case& k : cases) EXPECT_NEAR(vehicles::part_distance(k.point, c, h), k.distance, 1e-5f);
}

TEST(VehicleParts, ADoorHangsOnlyOnceBelowSixtyFivePerCentAndSwingsFullyJustBeforeItFalls) {
    const glm::vec3 centre(-0.9f, 0.1f, -0.2f), half(0.05f, 0.4f, 0.6f);
    const glm::vec3 hinge(centre.x, centre.y, centre.z - half.z);  // the door's front edge
    // One hit of the example leaves it exactly at the threshold: still straight.
    EXPECT_FALSE(vehicles::hinge_pose(part_of(PartId::LeftDoor, 75.0f - 26.25f, centre, half), 75.0f));
    EXPECT_FALSE(vehicles::hinge_pose(part_of(PartId::LeftDoor, 75.0f, centre, half), 75.0f));
    for (const auto& [id, sign] : {std::pair{PartId::LeftDoor, 1.0f}, std::pair{PartId::RightDoor, -1.0f}}) {
        const auto nearly_off = vehicles::hinge_pose(part_of(id, 1e-4f, centre, half), 75.0f);
        ASSERT_TRUE(nearly_off);
        EXPECT_NEAR(angle_of(*nearly_off), 0.9f, 1e-3f);
        // About +Y, the two doors mirrored: the left one's back edge goes to +x.
        const glm::vec3 back_edge = nearly_off->transform_point(centre + glm::vec3(0.0f, 0.0f, half.z));
        EXPECT_GT(sign * (back_edge.x - centre.x), 0.0f) << int(id);
        // It turns about its hinge, which stays put.
        const glm::vec3 moved = nearly_off->transform_point(hinge);
        EXPECT_NEAR(glm::length(moved - hinge), 0.0f, 1e-5f);
        EXPECT_EQ(nearly_off->scale, glm::vec3(1.0f));
    }
    const auto halfway = vehicles::hinge_pose(part_of(PartId::LeftDoor, 75.0f * (1.0f - 0.675f), centre, half), 75.0f);
    ASSERT_TRUE(halfway);
    EXPECT_NEAR(angle_of(*halfway), 0.45f, 1e-3f);
}

TEST(VehicleParts, EveryHingeTurnsAboutItsOwnEdge) {
    const glm::vec3 c(0.3f, -0.2f, 1.7f), h(0.9f, 0.1f, 0.2f);
    struct Case { PartId id; glm::vec3 pivot; glm::vec3 axis; float swing; };
    const Case cases[] = {
        {PartId::FrontBumper, {c.x + h.x, c.y, c.z}, {0, 0, 1}, -0.55f},
        {PartId::Bonnet, {c.x, c.y, c.z + h.z}, {1, 0, 0}, -0.6f},
        {PartId::Tailgate, {c.x, c.y - h.y, c.z}, {1, 0, 0}, 0.8f},
        {PartId::RearPlate, {c.x + h.x, c.y, c.z}, {0, 0, 1}, -0.7f},
        {PartId::ExhaustPipe, {c.x, c.y, c.z - h.z}, {1, 0, 0}, 0.4f},
        {PartId::LeftWing, c, {1, 0, 0}, 0.15f},
    };
    for (const Case& k : cases) {
        const auto pose = vehicles::hinge_pose(part_of(k.id, 0.0f, c, h), 100.0f);
        ASSERT_TRUE(pose) << int(k.id);
        EXPECT_NEAR(glm::length(pose->transform_point(k.pivot) - k.pivot), 0.0f, 1e-5f) << int(k.id);
        const glm::quat expected = glm::angleAxis(k.swing, k.axis);
        EXPECT_NEAR(std::abs(glm::dot(pose->rotation, expected)), 1.0f, 1e-5f) << int(k.id);
    }
}

TEST(VehicleParts, ALoosePartIsThrownAwayFromTheHitAndWeighsByItsBox) {
    EXPECT_NEAR(vehicles::loose_part_mass({0.5f, 0.25f, 0.1f}), 800.0f * 0.0125f + 25.0f, 1e-4f);
    EXPECT_NEAR(vehicles::loose_part_mass({0.0f, 0.0f, 0.0f}), 25.0f, 1e-6f);
    const VehiclePart bumper = part_of(PartId::FrontBumper, 0.0f, {0.0f, -0.3f, -2.2f}, {0.9f, 0.1f, 0.1f});
    const glm::quat turned = glm::angleAxis(glm::half_pi<float>(), glm::vec3(0, 1, 0));
    const glm::vec3 v(0.0f, 0.0f, -10.0f);
    struct Case { glm::vec3 point; glm::quat rotation; glm::vec3 expected; };
    const Case cases[] = {
        // Hit from behind the bumper: thrown forward, along the body's -z.
        {{0.0f, -0.3f, -1.2f}, glm::quat(1, 0, 0, 0), {0.0f, 3.0f, -7.0f - 3.0f}},
        // The same hit on a vehicle turned a quarter left: -z of the body is -x of the world.
        {{0.0f, -0.3f, -1.2f}, turned, glm::vec3(-3.0f, 3.0f, -7.0f)},
        // Right on its centre there is no "away": only the vehicle's share and the hop.
        {bumper.centre, glm::quat(1, 0, 0, 0), {0.0f, 3.0f, -7.0f}},
    };
    for (const Case& k : cases) {
        const glm::vec3 got = vehicles::loose_part_velocity(bumper, k.point, k.rotation, v);
        EXPECT_NEAR(glm::length(got - k.expected), 0.0f, 1e-4f) << got.x << " " << got.y << " " << got.z;
    }
}

TEST(VehicleParts, DisplayNames) {
    struct Case { PartId id; std::string_view name; };
    const Case cases[] = {{PartId::FrontBumper, "front bumper"}, {PartId::Bonnet, "hood"},
                          {PartId::RightDoor, "door"},          {PartId::Blade, "bulldozer blade"},
                          {PartId::LeftWing, "WING"},           {PartId::Tailplane, "tail"},
                          {PartId::RearPlate, "number plate"},  {PartId::ExhaustPipe, "exhaust"}};
    for (const Case& c : cases) EXPECT_EQ(vehicles::part_name(c.id), c.name);
    EXPECT_FALSE(vehicles::part_name(static_cast<PartId>(200)).empty());
}

// ---- spawned vehicles, impacts and repairs by hand ---------------------------------------

struct Garage : test::HeadlessApp {
    Garage() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<common::Shake>();
        add_plugins(eng::TransformPlugin{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        collect<common::Notify>();
        collect<common::GameEvent>();
        frames(1);
    }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }
    Entity spawn(VehicleKind kind, std::uint8_t controller = vehicles::kPlayer, glm::vec3 velocity = {0, 0, -10},
                 float yaw = 0.0f) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, cache(), *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                    {5, 1, 0}, yaw, std::nullopt, controller, 7);
        queue.apply(world());
        world().insert(root, eng::LinearVelocity{velocity});
        frames(1);
        return root;
    }
    void impact(Entity vehicle, glm::vec3 at, float strength) {
        world().resource_mut<eng::Messages<VehicleImpact>>()->write(VehicleImpact{vehicle, at, {0, 0, 1}, strength});
    }
    void repair(Entity vehicle) {
        world().resource_mut<eng::Messages<vehicles::RepairVehicle>>()->write(vehicles::RepairVehicle{vehicle});
        frames(1);
    }
    Vehicle& vehicle(Entity e) { return *world().get_mut<Vehicle>(e); }
    std::optional<Entity> part(Entity vehicle, PartId id) {
        std::optional<Entity> out;
        world().query<Entity, const VehiclePart&>().each([&](Entity e, const VehiclePart& p) {
            if (p.vehicle == vehicle && p.id == id) out = e;
        });
        return out;
    }
    std::vector<Entity> loose(std::string_view named = {}) {
        std::vector<Entity> out;
        world().query<Entity, const vehicles::DetachedPart&>().each([&](Entity e, const vehicles::DetachedPart& d) {
            if (named.empty() || d.name == named) out.push_back(e);
        });
        return out;
    }
    bool told(std::string_view text) {
        const std::vector<std::string> all = notices();
        return std::find(all.begin(), all.end(), text) != all.end();
    }
    bool shown(Entity e) { return world().get<eng::Visibility>(e)->mode != eng::Visibility::Hidden; }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    int parts_lost_events() {
        int n = 0;
        for (const common::GameEvent& e : collected<common::GameEvent>())
            n += std::holds_alternative<common::event::PartLost>(e) ? 1 : 0;
        return n;
    }
};

TEST(VehiclePartsWorld, TheBladeFallsOnTheEleventhDirectHitAsALooseBody) {
    Garage g;
    const Entity dozer = g.spawn(VehicleKind::Bulldozer);
    const Entity blade = *g.part(dozer, PartId::Blade);
    const VehiclePart start = *g.world().get<VehiclePart>(blade);
    for (int hit = 1; hit <= 11; ++hit) {
        g.impact(dozer, start.centre, 10.0f);
        g.frames(1);
        const VehiclePart& now = *g.world().get<VehiclePart>(blade);
        ASSERT_EQ(now.detached, hit == 11) << hit;
        ASSERT_EQ(g.loose("bulldozer blade").size(), hit == 11 ? 1u : 0u) << hit;
        if (hit < 11) {
            EXPECT_NEAR(now.hp, 800.0f - 75.0f * hit, 1e-3f);
        }
    }
    EXPECT_FALSE(g.shown(blade));
    const Entity copy = g.loose("bulldozer blade").front();
    const eng::World& w = g.world();
    EXPECT_EQ(w.get<eng::Name>(copy)->text, "Detached part");
    EXPECT_EQ(w.get<vehicles::DetachedPart>(copy)->name, "bulldozer blade");
    EXPECT_EQ(w.get<common::Grabbable>(copy)->name, "bulldozer blade");
    EXPECT_EQ(*w.get<eng::RigidBody>(copy), eng::RigidBody::Dynamic);
    const glm::vec3 h = start.half_extents;
    EXPECT_NEAR(w.get<eng::Mass>(copy)->value, 800.0f * h.x * h.y * h.z + 25.0f, 1e-3f);
    EXPECT_EQ(w.get<eng::CollisionLayers>(copy)->memberships, 8u);
    EXPECT_EQ(w.get<eng::CollisionLayers>(copy)->filters, 0xFFFFFFFFu);
    const common::Lifetime& life = *w.get<common::Lifetime>(copy);
    EXPECT_EQ(life.secs, 300.0f);
    EXPECT_EQ(life.shrink, 2.0f);
    EXPECT_EQ(life.base_scale, glm::vec3(1.0f));
    EXPECT_TRUE(life.scale_captured);
    // The same mesh and material as the part, placed where the vehicle stands.
    EXPECT_EQ(w.get<eng::Mesh3d>(copy)->mesh, w.get<eng::Mesh3d>(blade)->mesh);
    EXPECT_EQ(w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(copy)->material,
              w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(blade)->material);
    EXPECT_NEAR(glm::length(w.get<eng::Transform>(copy)->translation - glm::vec3(5, 1, 0)), 0.0f, 1e-4f);
    // A hit on its centre: only 0.7 of the vehicle's speed and the hop upwards.
    EXPECT_NEAR(glm::length(w.get<eng::LinearVelocity>(copy)->value - glm::vec3(0, 3, -7)), 0.0f, 1e-4f);
    const glm::vec3 spin = w.get<eng::AngularVelocity>(copy)->value;
    for (int i = 0; i < 3; ++i) EXPECT_LE(std::abs(spin[i]), 6.0f);
    EXPECT_TRUE(g.told("-1 BULLDOZER BLADE"));
    EXPECT_EQ(g.parts_lost_events(), static_cast<int>(g.loose().size()));
    // Gone is gone: more hits find nothing left to knock off.
    g.impact(dozer, start.centre, 10.0f);
    g.frames(1);
    EXPECT_EQ(g.loose("bulldozer blade").size(), 1u);
}

TEST(VehiclePartsWorld, AHitOfTwoAndAHalfOrFarFromAPartLeavesItAlone) {
    Garage g;
    const Entity car = g.spawn(VehicleKind::BeigeSedan);
    const Entity door = *g.part(car, PartId::LeftDoor);
    const VehiclePart start = *g.world().get<VehiclePart>(door);
    g.impact(car, start.centre, 2.5f);
    g.impact(car, start.centre - glm::vec3(start.half_extents.x + 1.0f, 0, 0), 60.0f);  // a metre off its face
    g.frames(1);
    EXPECT_EQ(g.world().get<VehiclePart>(door)->hp, 75.0f);
}

TEST(VehiclePartsWorld, AHurtDoorHangsFromItsHingeThenFallsOff) {
    Garage g;
    const Entity car = g.spawn(VehicleKind::BeigeSedan);
    const Entity door = *g.part(car, PartId::LeftDoor);
    const VehiclePart start = *g.world().get<VehiclePart>(door);
    // A quarter metre out from its face: 26.25 a hit at strength 6.
    const glm::vec3 at = start.centre - glm::vec3(start.half_extents.x + 0.25f, 0, 0);
    g.impact(car, at, 6.0f);
    g.frames(1);
    EXPECT_NEAR(g.world().get<VehiclePart>(door)->hp, 48.75f, 1e-3f);
    EXPECT_EQ(g.world().get<eng::Transform>(door)->rotation, glm::quat(1, 0, 0, 0));
    g.impact(car, at, 6.0f);
    g.frames(1);
    const float swing = angle_of(*g.world().get<eng::Transform>(door));
    EXPECT_NEAR(swing, (1.0f - 22.5f / 75.0f - 0.35f) / 0.65f * 0.9f, 1e-3f);
    EXPECT_TRUE(g.shown(door));
    g.impact(car, at, 6.0f);
    g.frames(1);
    EXPECT_TRUE(g.world().get<VehiclePart>(door)->detached);
    EXPECT_EQ(g.loose("door").size(), 1u);
    EXPECT_TRUE(g.told("-1 DOOR"));
}

TEST(VehiclePartsWorld, OnlyThePlayerHearsOfLostPartsAndTwoCrashesInAFrameSpinTheirPartsApart) {
    for (const std::uint8_t controller : {vehicles::kPlayer, vehicles::kNonPlayer}) {
        Garage g;
        const Entity car = g.spawn(VehicleKind::BeigeSedan, controller);
        const VehiclePart front = *g.world().get<VehiclePart>(*g.part(car, PartId::FrontPlate));
        const VehiclePart rear = *g.world().get<VehiclePart>(*g.part(car, PartId::RearPlate));
        g.impact(car, front.centre, 10.0f);
        g.impact(car, rear.centre, 10.0f);
        g.frames(1);
        std::vector<glm::vec3> spins;
        for (const Entity e : g.loose()) spins.push_back(g.world().get<eng::AngularVelocity>(e)->value);
        ASSERT_GE(spins.size(), 2u);
        EXPECT_NE(spins[0], spins[1]);
        const bool player = controller == vehicles::kPlayer;
        EXPECT_EQ(g.parts_lost_events(), player ? static_cast<int>(spins.size()) : 0);
        EXPECT_EQ(g.notices().empty(), !player);
    }
}

TEST(VehiclePartsWorld, EachWingThatFallsCountsDownToNothing) {
    Garage g;
    const Entity machine = g.spawn(VehicleKind::WashingMachine);
    ASSERT_EQ(g.vehicle(machine).wings, 2);
    // A wing short counted at spawn must still not wrap below nothing.
    g.vehicle(machine).wings = 1;
    for (const PartId id : {PartId::LeftWing, PartId::RightWing}) {
        const VehiclePart wing = *g.world().get<VehiclePart>(*g.part(machine, id));
        for (int i = 0; i < 4; ++i) g.impact(machine, wing.centre, 30.0f);
        g.frames(1);
        EXPECT_TRUE(g.world().get<VehiclePart>(*g.part(machine, id))->detached);
    }
    EXPECT_EQ(g.vehicle(machine).wings, 0);
    int wing_notices = 0;
    for (const common::Notify& n : g.collected<common::Notify>())
        if (n.text == "A WING FELL OFF. THIS IS FINE.") wing_notices += n.kind == 3 ? 1 : 0;
    EXPECT_EQ(wing_notices, 2);
    g.repair(machine);
    EXPECT_EQ(g.vehicle(machine).wings, 2);
}

TEST(VehiclePartsWorld, ALostWheelRollsOnAtTheVehiclesSpeedAfterItsTyreBlew) {
    Garage g;
    const glm::vec3 v(0.0f, 0.0f, -12.0f);
    const Entity car = g.spawn(VehicleKind::BeigeSedan, vehicles::kPlayer, v);
    const vehicles::WheelState first = g.vehicle(car).wheels[0];
    const glm::vec3 spot = first.mount - glm::vec3(0, 0.3f, 0);
    for (int i = 0; i < 60 && !g.vehicle(car).wheels[0].detached; ++i) {
        g.impact(car, spot, 25.0f);
        g.frames(1);
    }
    ASSERT_TRUE(g.vehicle(car).wheels[0].detached);
    EXPECT_FALSE(g.shown(first.visual));
    std::optional<Entity> wheel;
    for (const Entity e : g.loose())
        if (g.world().get<vehicles::DetachedPart>(e)->name == "wheel") wheel = e;
    ASSERT_TRUE(wheel);
    const eng::World& w = g.world();
    EXPECT_EQ(w.get<eng::Name>(*wheel)->text, "Runaway wheel");
    EXPECT_EQ(w.get<eng::Mass>(*wheel)->value, 30.0f);
    EXPECT_EQ(w.get<eng::CollisionLayers>(*wheel)->memberships, 8u);
    EXPECT_EQ(w.get<eng::Mesh3d>(*wheel)->mesh, g.cache().wheels_of(VehicleKind::BeigeSedan).tyre);
    EXPECT_EQ(w.get<eng::MeshMaterial3d<eng::StandardMaterial>>(*wheel)->material,
              g.cache().material(MaterialSlot::Rubber));
    EXPECT_NEAR(glm::length(w.get<eng::LinearVelocity>(*wheel)->value - (1.05f * v + glm::vec3(0, 2, 0))), 0.0f, 1e-4f);
    // Rolling forward along -z spins it backwards about +x, at speed over radius.
    const glm::vec3 spin = w.get<eng::AngularVelocity>(*wheel)->value;
    EXPECT_NEAR(spin.x, -12.0f / first.radius, 1e-3f);
    EXPECT_NEAR(glm::length(w.get<eng::Transform>(*wheel)->translation -
                            w.get<eng::GlobalTransform>(first.visual)->translation()),
                0.0f, 1e-4f);
    // The blow-out is told before the loss.
    const std::vector<std::string> all = g.notices();
    const auto tyre = std::find(all.begin(), all.end(), "TYRE: DECEASED");
    const auto lost = std::find(all.begin(), all.end(), "A WHEEL HAS LEFT THE CHAT");
    ASSERT_NE(tyre, all.end());
    ASSERT_NE(lost, all.end());
    EXPECT_LT(tyre, lost);
}

TEST(VehicleRepair, AWreckComesBackWholeWithEachMeshInItsOwnMaterial) {
    Garage g;
    const Entity car = g.spawn(VehicleKind::BeigeSedan);
    const Entity door = *g.part(car, PartId::LeftDoor);
    const Entity bumper = *g.part(car, PartId::FrontBumper);
    // Knock the door off, hang the bumper, then burn it all out.
    const VehiclePart door_part = *g.world().get<VehiclePart>(door);
    for (int i = 0; i < 3; ++i) g.impact(car, door_part.centre, 20.0f);
    const VehiclePart bumper_part = *g.world().get<VehiclePart>(bumper);
    g.impact(car, bumper_part.centre, 7.0f);
    g.frames(1);
    ASSERT_TRUE(g.world().get<VehiclePart>(door)->detached);
    ASSERT_NE(g.world().get<eng::Transform>(bumper)->rotation, glm::quat(1, 0, 0, 0));
    const eng::Handle<eng::StandardMaterial> charred = g.cache().charred;
    std::vector<Entity> bodywork;
    g.world().query<Entity, vehicles::Deformable&, const eng::ChildOf&,
                    eng::MeshMaterial3d<eng::StandardMaterial>&>()
        .each([&](Entity e, vehicles::Deformable& d, const eng::ChildOf& link,
                  eng::MeshMaterial3d<eng::StandardMaterial>& m) {
            if (link.parent != car) return;
            bodywork.push_back(e);
            m.material = charred;
            if (!d.current.empty()) d.current.front() += glm::vec3(0.0f, 0.0f, 0.3f);
        });
    Vehicle& wreck = g.vehicle(car);
    wreck.health = 0.0f;
    wreck.engine_health = 0.0f;
    wreck.fire_time = 7.5f;
    wreck.wrecked = true;
    wreck.glass_broken = true;
    wreck.wheels[1].tyre_burst = true;
    wreck.wheels[2].detached = true;
    g.world().get_mut<eng::Visibility>(wreck.wheels[2].visual)->mode = eng::Visibility::Hidden;
    const std::size_t loose_before = g.loose().size();
    ASSERT_GE(loose_before, 1u);

    g.repair(car);
    const Vehicle& v = g.vehicle(car);
    EXPECT_EQ(v.health, 100.0f);
    EXPECT_EQ(v.engine_health, 100.0f);
    EXPECT_EQ(v.fire_time, 0.0f);
    EXPECT_FALSE(v.wrecked || v.glass_broken);
    for (const vehicles::WheelState& w : v.wheels) {
        EXPECT_FALSE(w.tyre_burst || w.detached);
        EXPECT_TRUE(g.shown(w.visual));
    }
    const vehicle_models::VehicleModel& model = g.cache().model(VehicleKind::BeigeSedan);
    for (const Entity e : bodywork) {
        const vehicles::Deformable& d = *g.world().get<vehicles::Deformable>(e);
        EXPECT_EQ(d.current, d.rest);
        EXPECT_TRUE(g.shown(e));
        const auto material = g.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material;
        const VehiclePart* p = g.world().get<VehiclePart>(e);
        if (!p) {
            EXPECT_EQ(material, v.paint_material) << "body";
            continue;
        }
        EXPECT_EQ(p->hp, vehicles::part_max_hp(p->id));
        EXPECT_FALSE(p->detached);
        EXPECT_EQ(g.world().get<eng::Transform>(e)->rotation, glm::quat(1, 0, 0, 0));
        EXPECT_EQ(g.world().get<eng::Transform>(e)->translation, glm::vec3(0.0f));
        // Painted parts take the paint again; the bumpers, plates and exhaust their own trim.
        for (const vehicle_models::ModelPart& mp : model.parts)
            if (mp.id == p->id) {
                EXPECT_EQ(material, mp.slot == MaterialSlot::Paint ? v.paint_material : g.cache().material(mp.slot))
                    << int(p->id);
            }
    }
    EXPECT_NE(g.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(bumper)->material, v.paint_material);
    g.world().query<const vehicles::GlassPart&, const eng::Visibility&>().each(
        [&](const vehicles::GlassPart& glass, const eng::Visibility& shown) {
            if (glass.vehicle == car) {
                EXPECT_NE(shown.mode, eng::Visibility::Hidden);
            }
        });
    // The door lying on the road stays there.
    EXPECT_EQ(g.loose().size(), loose_before);
}

TEST(VehicleRepair, MaterialsGivenOnPurposeStayAndHiddenWheelsStayHidden) {
    Garage g;
    const Entity heli = g.spawn(VehicleKind::Helicopter, vehicles::kNobody);
    const Entity car = g.spawn(VehicleKind::BeigeSedan, vehicles::kNobody);
    const Entity door = *g.part(car, PartId::LeftDoor);
    const eng::Handle<eng::StandardMaterial> gold =
        g.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(eng::StandardMaterial{});
    g.world().get_mut<eng::MeshMaterial3d<eng::StandardMaterial>>(door)->material = gold;
    g.repair(heli);
    g.repair(car);
    for (const vehicles::WheelState& w : g.vehicle(heli).wheels) EXPECT_FALSE(g.shown(w.visual));
    EXPECT_EQ(g.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(door)->material, gold);
}

TEST(VehicleRepair, RequestsForGoneVehiclesAreIgnored) {
    Garage g;
    const Entity car = g.spawn(VehicleKind::BeigeSedan);
    const Entity other = g.spawn(VehicleKind::BeigeSedan);
    g.vehicle(other).health = 10.0f;
    g.world().despawn(car);
    g.repair(car);
    EXPECT_EQ(g.vehicle(other).health, 10.0f);
}

}  // namespace
