// Dents: how deep and wide a hit dents, the per-vertex jitter, one mesh dented by hand, the
// vehicle's deformables picked out of a world, and a real sedan dented and sent to its mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/dents.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::Deformable;
using vehicles::DentSize;
using vehicles::VehicleKind;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(VehicleDents, DepthAndRadiusGrowWithTheStrengthUpToTheirLimits) {
    struct Case { float strength, depth, radius; };
    for (const Case& c : {
             Case{-4.0f, 0.0f, 0.21f}, Case{0.0f, 0.0f, 0.45f}, Case{2.5f, 0.0f, 0.6f},
             Case{10.0f, 0.315f, 1.05f},
             // The depth is full from 20.357 on, the radius from 29.167 on.
             Case{20.3f, 0.7476f, 1.668f}, Case{20.4f, 0.75f, 1.674f},
             Case{29.1f, 0.75f, 2.196f}, Case{29.2f, 0.75f, 2.2f}, Case{1e30f, 0.75f, 2.2f},
         }) {
        const DentSize s = vehicles::dent_size(c.strength);
        EXPECT_NEAR(s.depth, c.depth, 1e-4f) << c.strength;
        EXPECT_NEAR(s.radius, c.radius, 1e-4f) << c.strength;
    }
    EXPECT_FALSE(vehicles::dent_size(kNaN).depth > 0.0f);
}

TEST(VehicleDents, JitterStaysInItsRangeForAnyPositionAndVaries) {
    // All three coordinates at 0 hash to 0, which mixes to 0: the smallest factor.
    EXPECT_EQ(vehicles::dent_jitter(glm::vec3(0.0f)), 0.75f);
    // Not a number counts as 0; beyond the integer range as its end.
    EXPECT_EQ(vehicles::dent_jitter({kNaN, kNaN, kNaN}), 0.75f);
    EXPECT_EQ(vehicles::dent_jitter({1e30f, -1e30f, 1e25f}), vehicles::dent_jitter({kInf, -kInf, 1e38f}));
    float low = 2.0f, high = 0.0f;
    for (int x = -10; x <= 10; ++x)
        for (int z = -10; z <= 10; ++z) {
            const float j = vehicles::dent_jitter({0.05f * x, 0.3f, 0.07f * z});
            ASSERT_GE(j, 0.75f);
            ASSERT_LT(j, 1.25f);
            low = std::min(low, j);
            high = std::max(high, j);
        }
    EXPECT_LT(low, 0.8f);
    EXPECT_GT(high, 1.2f);
    for (const glm::vec3 p : {glm::vec3(kInf, 0, 0), glm::vec3(-1e9f, kNaN, 3e9f), glm::vec3(1e-40f, 0, -1e-40f)}) {
        const float j = vehicles::dent_jitter(p);
        EXPECT_GE(j, 0.75f);
        EXPECT_LT(j, 1.25f);
    }
}

// A flat 4 m square panel in the x-z plane, a vertex every 10 cm.
Deformable panel(float max_dent) {
    Deformable d;
    constexpr int kSide = 41;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x) d.rest.push_back({-2.0f + 0.1f * x, 0.0f, -2.0f + 0.1f * z});
    for (std::uint32_t z = 0; z + 1 < kSide; ++z)
        for (std::uint32_t x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t a = z * kSide + x;
            d.indices.insert(d.indices.end(), {a, a + kSide, a + 1, a + 1, a + kSide, a + kSide + 1});
        }
    d.current = d.rest;
    d.max_dent = max_dent;
    return d;
}

float moved(const Deformable& d, std::size_t i) { return glm::length(d.current[i] - d.rest[i]); }
constexpr std::size_t kMiddle = 20 * 41 + 20;  // the vertex at the origin

TEST(VehicleDents, TheVertexAtTheHitMovesByDepthTimesJitterUpToTheLimitAndTheFarOnesStay) {
    struct Case { float max_dent, strength, expected; };
    // The middle vertex's jitter is 0.75.
    for (const Case& c : {Case{1.0f, 30.0f, 0.5625f}, Case{0.3f, 30.0f, 0.3f}, Case{1.0f, 10.0f, 0.23625f},
                          Case{0.0f, 30.0f, 0.0f}}) {
        Deformable d = panel(c.max_dent);
        const DentSize s = vehicles::dent_size(c.strength);
        vehicles::dent_mesh(d, glm::vec3(0.0f), glm::vec3(0.0f, -s.depth, 0.0f), s.radius);
        EXPECT_TRUE(d.dirty);
        EXPECT_NEAR(d.current[kMiddle].y, -c.expected, 1e-5f) << c.max_dent << " " << c.strength;
        EXPECT_EQ(d.current[kMiddle].x, 0.0f);
        for (std::size_t i = 0; i < d.rest.size(); ++i) {
            if (glm::length(d.rest[i]) >= s.radius) {
                EXPECT_EQ(d.current[i], d.rest[i]) << "beyond the radius at " << i;
            }
            EXPECT_LE(moved(d, i), c.max_dent + 1e-6f);
        }
    }
}

TEST(VehicleDents, RepeatedHitsNeverPushAVertexPastItsLimit) {
    Deformable d = panel(0.4f);
    const DentSize s = vehicles::dent_size(40.0f);
    for (int hit = 0; hit < 30; ++hit) {
        // Hits walking across the panel, from changing sides, come back to the same spots.
        const glm::vec3 at{0.1f * float(hit % 5), 0.0f, -0.1f * float(hit % 3)};
        const glm::vec3 push = (hit % 2 ? 1.0f : -1.0f) * glm::normalize(glm::vec3(0.3f, 1.0f, 0.1f)) * s.depth;
        vehicles::dent_mesh(d, at, push, s.radius);
    }
    float deepest = 0.0f;
    for (std::size_t i = 0; i < d.rest.size(); ++i) {
        EXPECT_LE(moved(d, i), 0.4f + 1e-5f) << i;
        deepest = std::max(deepest, moved(d, i));
    }
    EXPECT_GT(deepest, 0.39f) << "the hits did push the panel to its limit";
}

TEST(VehicleDents, BadPointsMoveNothingAndBadVerticesStayPut) {
    Deformable d = panel(0.5f);
    d.current[3] = d.rest[3] = glm::vec3(kNaN);
    d.current[4] = d.rest[4] = glm::vec3(1e30f, 0.0f, -1e30f);
    const Deformable before = d;
    const auto same = [&](std::size_t i) {
        return i == 3 ? std::isnan(d.current[3].x) : d.current[i] == before.current[i];
    };
    for (const glm::vec3 at : {glm::vec3(kNaN), glm::vec3(kInf, 0, 0), glm::vec3(0, -kInf, kInf)}) {
        vehicles::dent_mesh(d, at, glm::vec3(0.0f, -0.5f, 0.0f), 2.2f);
        for (std::size_t i = 0; i < d.rest.size(); ++i) ASSERT_TRUE(same(i)) << i;
    }
    vehicles::dent_mesh(d, glm::vec3(0.0f), glm::vec3(0.0f, -0.5f, 0.0f), 2.2f);
    EXPECT_LT(d.current[kMiddle].y, -0.3f);
    EXPECT_TRUE(same(3));
    EXPECT_TRUE(same(4));
}

// ---- a vehicle's deformables in a world -------------------------------------------------

struct DentWorld : test::HeadlessApp {
    DentWorld() {
        add_systems(eng::Update, eng::system("dent", [this](eng::Query<const eng::Children&> children,
                                                            eng::Query<eng::Mut<Deformable>, vehicles::VehiclePart*> q) {
                        if (const eng::Children* kids = children.get(hit_vehicle))
                            vehicles::dent_deformables(kids->list, q, hit_point, hit_direction, hit_strength);
                    }));
    }
    Entity child(Entity parent, Deformable d) { return world().spawn(std::move(d), eng::ChildOf{parent}); }
    void hit(Entity vehicle, glm::vec3 at, glm::vec3 direction, float strength) {
        hit_vehicle = vehicle;
        hit_point = at;
        hit_direction = direction;
        hit_strength = strength;
        frames(1);
    }
    const Deformable& of(Entity e) { return *world().get<Deformable>(e); }
    bool dented(Entity e) { return of(e).current != of(e).rest; }

    Entity hit_vehicle;
    glm::vec3 hit_point{0.0f}, hit_direction{0.0f};
    float hit_strength = 0.0f;
};

TEST(VehicleDents, AHitDentsTheVehiclesBodyAndAttachedPartsOnly) {
    DentWorld app;
    const Entity car = app.world().spawn(eng::Transform{});
    const Entity other = app.world().spawn(eng::Transform{});
    const Entity body = app.child(car, panel(0.5f));
    const Entity door = app.child(car, panel(0.2f));
    app.world().insert(door, vehicles::VehiclePart{car});
    const Entity gone = app.child(car, panel(0.2f));
    vehicles::VehiclePart off{car};
    off.detached = true;
    app.world().insert(gone, off);
    const Entity elsewhere = app.child(other, panel(0.5f));
    app.frames(1);

    app.hit(car, {0.2f, 0.0f, 0.1f}, {0.0f, -3.0f, 0.0f}, 25.0f);
    EXPECT_TRUE(app.dented(body));
    EXPECT_TRUE(app.dented(door));
    EXPECT_TRUE(app.of(door).dirty);
    EXPECT_FALSE(app.dented(gone));
    EXPECT_FALSE(app.of(gone).dirty) << "a part that came off is not touched";
    EXPECT_FALSE(app.dented(elsewhere));
    EXPECT_FALSE(app.of(elsewhere).dirty);
    // Into the vehicle: along the direction given.
    EXPECT_LT(app.of(body).current[kMiddle].y, -0.1f);
}

TEST(VehicleDents, WeakHitsAndBadDirectionsMoveNothing) {
    struct Case { float strength; glm::vec3 direction; bool dirty; float middle_y; };
    for (const Case& c : {Case{2.5f, {0, -1, 0}, false, 0.0f}, Case{-10.0f, {0, -1, 0}, false, 0.0f},
                          Case{kNaN, {0, -1, 0}, false, 0.0f}, Case{30.0f, {0, 0, 0}, true, 0.0f},
                          Case{30.0f, {kNaN, 1, 0}, true, 0.0f}, Case{30.0f, {kInf, 0, 0}, true, 0.0f},
                          // Tiny and huge directions are directions all the same.
                          Case{30.0f, {0, -1e-30f, 0}, true, -0.5f}, Case{30.0f, {0, -1e-42f, 0}, true, -0.5f},
                          Case{30.0f, {0, -3e38f, 0}, true, -0.5f}}) {
        DentWorld app;
        const Entity car = app.world().spawn(eng::Transform{});
        const Entity body = app.child(car, panel(0.5f));
        app.frames(1);
        app.hit(car, glm::vec3(0.0f), c.direction, c.strength);
        EXPECT_EQ(app.dented(body), c.middle_y != 0.0f) << c.strength << " " << c.direction.y;
        EXPECT_NEAR(app.of(body).current[kMiddle].y, c.middle_y, 1e-5f) << c.strength << " " << c.direction.y;
        EXPECT_EQ(app.of(body).dirty, c.dirty) << c.strength << " " << c.direction.y;
    }
}

// ---- a real vehicle ---------------------------------------------------------------------

struct SedanWorld : test::HeadlessApp {
    SedanWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        frames(1);
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        car = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(), meshes(),
                                      *world().resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                      VehicleKind::BeigeSedan, glm::vec3(0.0f), 0.0f, std::nullopt, vehicles::kNobody, 3);
        queue.apply(world());
        frames(1);
    }
    eng::Assets<eng::Mesh>& meshes() { return *world().resource_mut<eng::Assets<eng::Mesh>>(); }
    std::vector<Entity> deformables() {
        std::vector<Entity> out;
        for (const Entity c : world().get<eng::Children>(car)->list)
            if (world().get<Deformable>(c)) out.push_back(c);
        return out;
    }
    Entity car;
};

TEST(VehicleDents, ACrashDentsASedansNoseAndItsMeshFollowsWithFreshShading) {
    SedanWorld app;
    const std::vector<Entity> meshes = app.deformables();
    ASSERT_FALSE(meshes.empty());
    const Entity body = meshes.front();
    ASSERT_EQ(app.world().get<vehicles::VehiclePart>(body), nullptr) << "the body comes first";
    const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(app.car);
    // Straight into the nose (forward is -z), pushing backwards.
    const glm::vec3 nose{0.0f, v.half_extents.y * 0.5f, -v.half_extents.z};
    app.world().write_message(vehicles::VehicleImpact{app.car, nose, {0.0f, 0.0f, 1.0f}, 20.0f});
    app.frames(2);

    const Deformable& d = *app.world().get<Deformable>(body);
    EXPECT_FALSE(d.dirty);
    int pushed = 0;
    for (std::size_t i = 0; i < d.rest.size(); ++i) {
        const glm::vec3 by = d.current[i] - d.rest[i];
        ASSERT_LE(glm::length(by), d.max_dent + 1e-5f);
        if (glm::length(by) > 0.0f) {
            ++pushed;
            EXPECT_GT(by.z, 0.0f) << "pushed back, into the car";
            EXPECT_LT(glm::length(d.rest[i] - nose), vehicles::dent_size(20.0f).radius);
        }
    }
    EXPECT_GT(pushed, 0);
    const eng::Mesh& shown = *app.meshes().get(app.world().get<eng::Mesh3d>(body)->mesh);
    EXPECT_EQ(shown.positions, d.current);
    ASSERT_EQ(shown.normals.size(), d.current.size());
    for (const glm::vec3 n : shown.normals) {
        if (n != glm::vec3(0.0f)) {
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        }
    }
    EXPECT_TRUE(shown.only_vertices_changed) << "no renderer here has taken it yet";
}

TEST(VehicleDents, ACrumpledSedanShowsItsDentsAtEveryDistanceUntilRepaired) {
    // Its kind's far twins are its pristine meshes, shared: past their switch a dented body and
    // door would look whole again. Dented, each draws its own mesh however far off; repaired,
    // the shared twin takes over again.
    SedanWorld app;
    const vehicles::Vehicle& v = *app.world().get<vehicles::Vehicle>(app.car);
    const glm::vec3 nose{0.0f, v.half_extents.y * 0.5f, -v.half_extents.z};
    std::vector<Entity> twinned;
    for (const Entity e : app.deformables())
        if (app.world().get<eng::FarMesh>(e)) twinned.push_back(e);
    ASSERT_FALSE(twinned.empty());
    ASSERT_EQ(twinned.front(), app.deformables().front()) << "the body has a far twin";
    const float past = vehicles::kFarModelFrom + vehicles::kFarModelMargin + 1.0f;
    // What a camera `distance` metres off draws of the deformable, near and far.
    const auto drawn = [&](Entity e, float distance) {
        return eng::drawn_meshes(*app.world().get<eng::Mesh3d>(e), app.world().get<eng::FarMesh>(e),
                                 app.world().get<eng::VisibilityRange>(e), distance);
    };
    for (const Entity e : twinned) {
        ASSERT_EQ(drawn(e, past).near, 0u) << "whole, the far twin stands in";
        ASSERT_NE(drawn(e, past).far, 0u);
    }

    app.world().write_message(vehicles::VehicleImpact{app.car, nose, {0.0f, 0.0f, 1.0f}, 30.0f});
    app.frames(2);
    std::size_t dented = 0;
    for (const Entity e : twinned) {
        const Deformable& d = *app.world().get<Deformable>(e);
        if (d.current == d.rest) {
            EXPECT_NE(drawn(e, past).far, 0u) << "a part the crash left whole keeps its twin";
            continue;
        }
        ++dented;
        for (const float distance : {10.0f, past, 150.0f, 900.0f}) {
            const eng::DrawnMeshes m = drawn(e, distance);
            EXPECT_EQ(m.near, d.mesh.id()) << "the dented mesh itself at " << distance << " m";
            EXPECT_EQ(m.far, 0u) << "and no pristine twin at " << distance << " m";
        }
        EXPECT_EQ(app.meshes().get(d.mesh)->positions, d.current);
    }
    ASSERT_NE(app.world().get<Deformable>(twinned.front())->current, app.world().get<Deformable>(twinned.front())->rest)
        << "the body is dented";
    ASSERT_GT(dented, 1u) << "and a part or more with it";

    app.world().write_message(vehicles::RepairVehicle{app.car});
    app.frames(2);
    for (const Entity e : twinned) {
        ASSERT_EQ(app.world().get<Deformable>(e)->current, app.world().get<Deformable>(e)->rest);
        EXPECT_EQ(drawn(e, past).near, 0u) << "repaired, the far twin stands in again";
        EXPECT_NE(drawn(e, past).far, 0u);
        EXPECT_NE(drawn(e, 10.0f).near, 0u);
    }
}

TEST(VehicleDents, AMissingMeshIsSkippedAndTheFlagStillCleared) {
    SedanWorld app;
    const Entity body = app.deformables().front();
    Deformable& d = *app.world().get_mut<Deformable>(body);
    d.mesh = eng::Handle<eng::Mesh>{};
    d.current[0] += glm::vec3(0.0f, 0.0f, 0.1f);
    d.dirty = true;
    app.frames(1);
    EXPECT_FALSE(app.world().get<Deformable>(body)->dirty);
}

}  // namespace
