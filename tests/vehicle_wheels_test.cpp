#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <string>

#include "support/mesh_probe.h"
#include "vehicle_models/wheels.h"
#include "support/near.h"

namespace {

using vehicles::VehicleKind;

using test::expect_near;

// Distance from the axle, which runs along X.
float off_axle(glm::vec3 p) { return std::hypot(p.y, p.z); }

// Without caps a cylinder of n sides has 2(n + 1) vertices: the tread and its two rings.
constexpr std::size_t kRingVertices(std::size_t sides) { return 2 * (sides + 1); }

// The sedan's wheel: radius 0.36, width 0.26.
TEST(VehicleWheels, TheSedansWheelHasItsTreadRingsRimSpokesAndHubCap) {
    const vehicle_models::WheelMeshes wheel = vehicle_models::build_wheel_meshes(0.36f, 0.26f, VehicleKind::BeigeSedan);
    const meshgen::MeshBuilder& tyre = wheel.tyre;
    ASSERT_EQ(tyre.positions.size(), 3 * kRingVertices(18));
    EXPECT_EQ(test::triangles(tyre), 3u * 2u * 18u);

    // The tread spans the width at the full radius.
    for (std::size_t i = 0; i < kRingVertices(18); ++i) {
        EXPECT_NEAR(std::abs(tyre.positions[i].x), 0.13f, 1e-5f) << i;
        EXPECT_NEAR(off_axle(tyre.positions[i]), 0.36f, 1e-5f) << i;
    }
    // Each ring closes a face from 0.2376 out to the tread, the outer one on +X.
    for (const auto& [first, face] : {std::pair{kRingVertices(18), 1.0f}, std::pair{2 * kRingVertices(18), -1.0f}}) {
        const test::Bounds ring = test::bounds_of(tyre, first, first + kRingVertices(18));
        float inner = 1.0f, outer = 0.0f;
        for (std::size_t i = first; i < first + kRingVertices(18); ++i) {
            inner = std::min(inner, off_axle(tyre.positions[i]));
            outer = std::max(outer, off_axle(tyre.positions[i]));
            EXPECT_NEAR(tyre.positions[i].x, face * 0.13f, 1.01e-3f) << i;
        }
        EXPECT_NEAR(inner, 0.2376f, 1e-5f);
        EXPECT_NEAR(outer, 0.36f, 1e-5f);
        EXPECT_NEAR(ring.centre().x, face * 0.13f, 1e-5f);
    }

    const meshgen::MeshBuilder& rim = wheel.rim;
    // A capped 12-sided rim, five spokes, a capped 10-sided hub.
    constexpr std::size_t kRimVertices = 2 * 13 + 2 * 14, kSpokes = 5 * 24, kHubVertices = 2 * 11 + 2 * 12;
    ASSERT_EQ(rim.positions.size(), kRimVertices + kSpokes + kHubVertices);
    const test::Bounds drum = test::bounds_of(rim, 0, kRimVertices);
    EXPECT_NEAR(drum.max.x, 0.1092f, 1e-5f);
    EXPECT_NEAR(drum.max.y, 0.2232f, 1e-5f);

    const test::BoxProbe spoke = test::box_at(rim, kRimVertices);
    expect_near(spoke.centre, {0.1144f, 0.144f, 0.0f}, 1e-5f, "first spoke");
    expect_near(spoke.half_extents, {0.02f, 0.0648f, 0.04f}, 1e-5f, "first spoke");
    EXPECT_EQ(rim.colours[kRimVertices], glm::vec4(0.6f, 0.6f, 0.62f, 1.0f));

    const test::Bounds hub = test::bounds_of(rim, kRimVertices + kSpokes);
    expect_near(hub.centre(), {0.1194f, 0.0f, 0.0f}, 1e-5f, "hub cap");
    EXPECT_NEAR(hub.half_extents().y, 0.072f, 1e-5f);
    EXPECT_NEAR(hub.half_extents().x, 0.025f, 1e-5f);
    EXPECT_EQ(rim.colours.back(), glm::vec4(0.75f, 0.75f, 0.78f, 1.0f));
    EXPECT_EQ(rim.colours.front(), glm::vec4(1.0f));
    for (const glm::vec4& c : tyre.colours) EXPECT_EQ(c, glm::vec4(1.0f));
}

TEST(VehicleWheels, BigWheelsGetTwentyFourSidesFromAboveSixtyCentimetres) {
    struct Case {
        float radius;
        std::size_t sides;
    };
    for (const Case c : {Case{0.36f, 18}, Case{0.6f, 18}, Case{0.6001f, 24}, Case{0.7f, 24}}) {
        const auto wheel = vehicle_models::build_wheel_meshes(c.radius, 0.3f, VehicleKind::PickupTruck);
        EXPECT_EQ(wheel.tyre.positions.size(), 3 * kRingVertices(c.sides)) << c.radius;
        // The rim keeps its own counts whatever the size.
        EXPECT_EQ(wheel.rim.positions.size(), 54u + 120u + 46u) << c.radius;
    }
}

TEST(VehicleWheels, OnlyTheMonsterTrucksTyresCarryTreadBlocks) {
    const auto monster = vehicle_models::build_wheel_meshes(1.0f, 0.75f, VehicleKind::MonsterTruck);
    const std::size_t blocks_from = 3 * kRingVertices(24);
    ASSERT_EQ(monster.tyre.positions.size(), blocks_from + 16 * 24);

    const test::BoxProbe first = test::box_at(monster.tyre, blocks_from);
    expect_near(first.centre, {0.0f, 1.0f, 0.0f}, 1e-5f, "first block");
    expect_near(first.half_extents, {0.36f, 0.05f, 0.08f}, 1e-5f, "first block");
    expect_near(first.axis_y, {0.0f, 1.0f, 0.0f}, 1e-6f, "first block unturned");
    const test::BoxProbe fifth = test::box_at(monster.tyre, blocks_from + 4 * 24);
    expect_near(fifth.centre, {0.0f, 0.0f, 1.0f}, 1e-5f, "fifth block");
    expect_near(fifth.axis_y, {0.0f, 0.0f, 1.0f}, 1e-5f, "fifth block a quarter turn about X");

    for (const VehicleKind kind : vehicles::all_kinds) {
        if (kind == VehicleKind::MonsterTruck) continue;
        EXPECT_EQ(vehicle_models::build_wheel_meshes(1.0f, 0.75f, kind).tyre.positions.size(), blocks_from)
            << static_cast<int>(kind);
    }
}

}  // namespace
