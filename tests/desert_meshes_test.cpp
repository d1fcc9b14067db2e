// The desert's seeded shapes: rocks, saguaros, the small plants' draws and the roadrunner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "desert/desert.h"
#include "meshgen/meshgen.h"

namespace {

bool same_mesh(const meshgen::MeshBuilder& a, const meshgen::MeshBuilder& b) {
    return a.positions == b.positions && a.normals == b.normals && a.colours == b.colours && a.indices == b.indices;
}

bool all_still(const meshgen::MeshBuilder& b) {
    return std::all_of(b.colours.begin(), b.colours.end(), [](const glm::vec4& c) { return c.a == 0.0f; });
}

std::size_t ellipsoid_vertices(std::uint32_t rings, std::uint32_t segments) {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3{0.0f}, glm::vec3{1.0f}, rings, segments, glm::vec4{1.0f}, glm::vec4{1.0f}, 0.0f,
                           0);
    return b.positions.size();
}

// How many draws a stream took, from its state before and after.
std::uint64_t draws_between(SplitMix64 before, const SplitMix64& after) {
    std::uint64_t n = 0;
    while (before.state != after.state && n < 1000) {
        before.next_u64();
        ++n;
    }
    return n;
}

TEST(DesertMeshes, RocksAreTheSameForASeedStillAndCarryTheirOwnHullPoints) {
    const std::size_t slab = ellipsoid_vertices(3, 7);
    for (std::uint32_t seed = 920; seed < 924; ++seed) {
        const desert::ShapeMesh ledge = desert::build_ledge_mesh(seed);
        EXPECT_TRUE(same_mesh(ledge.builder, desert::build_ledge_mesh(seed).builder)) << seed;
        EXPECT_EQ(ledge.hull_points, ledge.builder.positions) << seed;
        EXPECT_TRUE(all_still(ledge.builder)) << seed;
        ASSERT_EQ(ledge.builder.positions.size() % slab, 0u);
        const std::size_t slabs = ledge.builder.positions.size() / slab;
        EXPECT_TRUE(slabs == 2 || slabs == 3) << seed << ": " << slabs << " slabs";
    }
    for (std::uint32_t seed = 900; seed < 906; ++seed) {
        const desert::ShapeMesh boulder = desert::build_boulder_mesh(seed);
        EXPECT_TRUE(same_mesh(boulder.builder, desert::build_boulder_mesh(seed).builder)) << seed;
        EXPECT_EQ(boulder.hull_points, boulder.builder.positions) << seed;
        EXPECT_TRUE(all_still(boulder.builder)) << seed;
        EXPECT_EQ(boulder.builder.positions.size(), ellipsoid_vertices(4, 6));
    }
    EXPECT_FALSE(same_mesh(desert::build_boulder_mesh(900).builder, desert::build_boulder_mesh(901).builder));
}

TEST(DesertMeshes, SaguarosStandFourAndAHalfToSevenMetresWithOneToFourArms) {
    meshgen::MeshBuilder trunk;
    meshgen::add_cylinder(trunk, glm::vec3{0.0f}, glm::quat{1, 0, 0, 0}, 1.0f, 1.0f, 1.0f, 8, glm::vec4{1.0f},
                          glm::vec4{1.0f}, false);
    meshgen::MeshBuilder arm;
    meshgen::add_cylinder(arm, glm::vec3{0.0f}, glm::quat{1, 0, 0, 0}, 1.0f, 1.0f, 1.0f, 7, glm::vec4{1.0f},
                          glm::vec4{1.0f}, false);
    const std::size_t stem = trunk.positions.size() + ellipsoid_vertices(3, 8);
    const std::size_t per_arm = 2 * arm.positions.size() + 2 * ellipsoid_vertices(3, 7);
    for (std::uint32_t seed = 940; seed < 960; ++seed) {
        const meshgen::MeshBuilder s = desert::build_saguaro_mesh(seed);
        EXPECT_TRUE(same_mesh(s, desert::build_saguaro_mesh(seed))) << seed;
        EXPECT_TRUE(all_still(s)) << seed;
        float top = 0.0f;
        for (std::size_t i = 0; i < trunk.positions.size(); ++i) top = std::max(top, s.positions[i].y);
        EXPECT_GE(top, 4.5f) << seed;
        EXPECT_LE(top, 7.0f) << seed;
        ASSERT_EQ((s.positions.size() - stem) % per_arm, 0u) << seed;
        const std::size_t arms = (s.positions.size() - stem) / per_arm;
        EXPECT_GE(arms, 1u) << seed;
        EXPECT_LE(arms, 4u) << seed;
        // Each arm's elbow, past its horizontal limb, lies 0.6 to 1.0 m out from the trunk's axis.
        for (std::size_t k = 0; k < arms; ++k) {
            const std::size_t elbow = stem + k * per_arm + arm.positions.size();
            glm::vec3 centre{0.0f};
            const std::size_t n = ellipsoid_vertices(3, 7);
            for (std::size_t i = 0; i < n; ++i) centre += s.positions[elbow + i];
            centre /= static_cast<float>(n);
            const float out = std::hypot(centre.x, centre.z);
            EXPECT_GT(out, 0.59f) << seed;
            EXPECT_LT(out, 1.01f) << seed;
        }
    }
}

TEST(DesertMeshes, AgavesAndBushesTakeTheirDrawsFromTheSharedStreamAndLeavesShowBothSides) {
    for (std::uint64_t seed : {1u, 2u, 77u, 1337u}) {
        meshgen::MeshBuilder b;
        SplitMix64 stream{seed};
        const SplitMix64 before = stream;
        desert::add_agave(b, {3.0f, 1.0f, -2.0f}, stream);
        // Per leaf two quads and two triangles.
        ASSERT_EQ(b.positions.size() % 14, 0u);
        const std::size_t leaves = b.positions.size() / 14;
        EXPECT_GE(leaves, 10u);
        EXPECT_LE(leaves, 15u);
        EXPECT_EQ(draws_between(before, stream), 2 + 3 * leaves);
        for (std::size_t leaf = 0; leaf < leaves; ++leaf) {
            const std::size_t v = leaf * 14;
            EXPECT_LT(glm::dot(b.normals[v], b.normals[v + 4]), -0.99f) << "blade base, both faces";
            EXPECT_LT(glm::dot(b.normals[v + 8], b.normals[v + 11]), -0.99f) << "blade tip, both faces";
        }

        meshgen::MeshBuilder bush;
        const SplitMix64 again = stream;
        desert::add_dry_bush(bush, {0.0f, 0.0f, 0.0f}, stream);
        ASSERT_EQ(bush.positions.size() % 48, 0u);  // a stick and its twig, two boxes
        const std::size_t sticks = bush.positions.size() / 48;
        EXPECT_GE(sticks, 12u);
        EXPECT_LE(sticks, 19u);
        EXPECT_EQ(draws_between(again, stream), 2 + 6 * sticks);
    }
}

TEST(DesertMeshes, TheRoadrunnerIsBuiltOnceAndStandsJustAboveItsGround) {
    const meshgen::MeshBuilder leg = desert::build_roadrunner_leg();
    float foot = 1.0f;
    for (const glm::vec3& p : leg.positions) foot = std::min(foot, p.y);
    EXPECT_NEAR(foot, -0.35f, 1e-5f);
    const meshgen::MeshBuilder body = desert::build_roadrunner_body();
    EXPECT_TRUE(std::all_of(body.colours.begin(), body.colours.end(), [](const glm::vec4& c) { return c.a == 1.0f; }));
    float beak = 0.0f;
    for (const glm::vec3& p : body.positions) beak = std::min(beak, p.z);
    EXPECT_NEAR(beak, -0.51f, 1e-3f) << "the beak points along -Z";

    eng::Assets<eng::Mesh> meshes;
    desert::RoadrunnerMeshes cache;
    const auto first = desert::build_roadrunner_meshes(cache, meshes);
    EXPECT_EQ(meshes.len(), 2u);
    const auto second = desert::build_roadrunner_meshes(cache, meshes);
    EXPECT_EQ(meshes.len(), 2u) << "a second bird builds nothing";
    EXPECT_EQ(first.first.id(), second.first.id());
    EXPECT_EQ(first.second.id(), second.second.id());
}

}  // namespace
