#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <functional>
#include <string>
#include <utility>

#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/log.h"
#include "meshgen/meshgen.h"
#include "meshgen/stamp.h"
#include "meshgen/taken.h"
#include "support/allocations.h"
#include "support/hash.h"
#include "support/near.h"

namespace {

using meshgen::MeshBuilder;

const glm::vec4 kRed(0.8f, 0.2f, 0.1f, 0.6f);
const glm::vec4 kBlue(0.1f, 0.3f, 0.9f, 0.25f);
const glm::quat kNoTurn(1.0f, 0.0f, 0.0f, 0.0f);
const glm::vec3 kNoTaper(0.0f);

// An arbitrary unit rotation, so that no test passes only because axes line up.
glm::quat tilted() { return glm::normalize(glm::quat(0.9f, 0.2f, -0.35f, 0.1f)); }

glm::vec3 triangle_cross(const MeshBuilder& m, std::size_t t) {
    const glm::vec3 a = m.positions[m.indices[3 * t]];
    const glm::vec3 b = m.positions[m.indices[3 * t + 1]];
    const glm::vec3 c = m.positions[m.indices[3 * t + 2]];
    return glm::cross(b - a, c - a);
}

glm::vec3 triangle_centroid(const MeshBuilder& m, std::size_t t) {
    return (m.positions[m.indices[3 * t]] + m.positions[m.indices[3 * t + 1]] + m.positions[m.indices[3 * t + 2]]) /
           3.0f;
}

std::size_t triangles(const MeshBuilder& m) { return m.indices.size() / 3; }

using test::expect_near;

void expect_same_lists(const MeshBuilder& a, const MeshBuilder& b, const std::string& what) {
    EXPECT_EQ(a.positions, b.positions) << what;
    EXPECT_EQ(a.normals, b.normals) << what;
    EXPECT_EQ(a.colours, b.colours) << what;
    EXPECT_EQ(a.indices, b.indices) << what;
}

// Blends land on their end colours only up to rounding.
void expect_near(glm::vec4 a, glm::vec4 b, const std::string& what) {
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(a[ch], b[ch], 1e-6f) << what << " channel " << ch;
}

glm::vec4 scaled(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

}  // namespace

TEST(Meshgen, EveryAdderKeepsTheListsConsistentAndWindsOutward) {
    struct Case {
        std::string name;
        std::function<void(MeshBuilder&)> add;
        std::size_t vertices, tris;
        glm::vec3 inside;  // a point strictly inside the closed shape
        bool convex;
    };
    const glm::vec3 c(1.5f, -2.0f, 0.75f);
    const glm::quat q = tilted();
    const glm::vec3 wedge_inside = c + glm::mat3_cast(q) * glm::vec3(0.0f, -0.2f, 0.3f);
    const std::vector<Case> cases = {
        {"box", [&](MeshBuilder& m) { meshgen::add_box(m, c, {1, 2, 3}, q, kRed, 0.7f); }, 24, 12, c, true},
        {"wedge", [&](MeshBuilder& m) { meshgen::add_wedge(m, c, {1, 0.5f, 1}, q, kRed); }, 18, 8, wedge_inside,
         true},
        {"rounded box",
         [&](MeshBuilder& m) { meshgen::add_rounded_box(m, c, {1, 0.5f, 2}, q, 0.3f, 4, kRed, 0.75f, kNoTaper); },
         6 * 25, 12 * 16, c, true},
        {"finely divided rounded box",
         [&](MeshBuilder& m) { meshgen::add_rounded_box(m, c, {1, 0.5f, 2}, q, 0.4f, 33, kRed, 1.0f, kNoTaper); },
         6 * 34 * 34, 12 * 33 * 33, c, true},
        {"tapered rounded box",
         [&](MeshBuilder& m) {
             meshgen::add_rounded_box(m, c, {1, 0.5f, 2}, q, 0.2f, 3, kRed, 0.7f, {0.3f, 0, 0.3f});
         },
         6 * 16, 12 * 9, c, true},
        {"cylinder", [&](MeshBuilder& m) { meshgen::add_cylinder(m, c, q, 1, 1, 2, 12, kRed, kBlue, true); },
         26 + 2 * 14, 24 + 2 * 12, c, true},
        {"frustum", [&](MeshBuilder& m) { meshgen::add_cylinder(m, c, q, 1.5f, 0.5f, 1, 7, kRed, kBlue, true); },
         16 + 2 * 9, 14 + 2 * 7, c, true},
        {"cone", [&](MeshBuilder& m) { meshgen::add_cone(m, c, q, 1, 3, 9, kRed, kBlue); }, 20 + 11, 9 + 9,
         c + glm::mat3_cast(q) * glm::vec3(0, 1, 0), true},
        {"ellipsoid",
         [&](MeshBuilder& m) { meshgen::add_ellipsoid(m, c, {1, 2, 0.5f}, 6, 10, kRed, kBlue, 0.0f, 0); }, 7 * 11,
         2 * 6 * 10, c, true},
        {"bumpy ellipsoid",
         [&](MeshBuilder& m) { meshgen::add_ellipsoid(m, c, {1, 1, 1}, 8, 12, kRed, kBlue, 0.2f, 42); }, 9 * 13,
         2 * 8 * 12, c, false},
        {"ellipsoid along",
         [&](MeshBuilder& m) { meshgen::add_ellipsoid_along(m, c, {1, 2, -0.5f}, 2.0f, 0.4f, kRed, kBlue); },
         6 * 9, 2 * 5 * 8, c + glm::normalize(glm::vec3(1, 2, -0.5f)), true},
    };
    for (const Case& k : cases) {
        // A vertex already in the builder: every index must be offset by it.
        MeshBuilder m;
        meshgen::add_triangle(m, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kBlue);
        k.add(m);
        ASSERT_EQ(m.positions.size(), 3 + k.vertices) << k.name;
        ASSERT_EQ(m.normals.size(), m.positions.size()) << k.name;
        ASSERT_EQ(m.colours.size(), m.positions.size()) << k.name;
        ASSERT_EQ(m.indices.size(), 3 * (1 + k.tris)) << k.name;
        for (std::size_t i = 3; i < m.indices.size(); ++i) {
            EXPECT_GE(m.indices[i], 3u) << k.name;
            EXPECT_LT(m.indices[i], m.positions.size()) << k.name;
        }
        MeshBuilder alone;
        k.add(alone);
        for (std::size_t i = 0; i < alone.indices.size(); ++i) {
            EXPECT_EQ(m.indices[3 + i], alone.indices[i] + 3) << k.name;
        }

        float sum = 0.0f;
        for (std::size_t t = 1; t < triangles(m); ++t) {
            const glm::vec3 n = triangle_cross(m, t);
            const float facing = glm::dot(n, triangle_centroid(m, t) - k.inside);
            sum += facing;
            if (k.convex && glm::length(n) > 1e-5f) {
                EXPECT_GT(facing, 0.0f) << k.name << " triangle " << t;
            }
        }
        EXPECT_GT(sum, 0.0f) << k.name;
        for (std::size_t v = 3; v < m.normals.size(); ++v) {
            EXPECT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-5f) << k.name << " vertex " << v;
        }
    }
}

TEST(Meshgen, TriangleAndQuadTakeTheirNormalFromTheFirstThreeCorners) {
    MeshBuilder m;
    meshgen::add_quad(m, {0, 0, 0}, {0, 0, 2}, {2, 0, 2}, {2, 5, 0}, kRed);  // d is off the plane
    meshgen::add_triangle(m, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}, kBlue);      // collinear
    EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    for (int v = 0; v < 4; ++v) EXPECT_EQ(m.normals[v], glm::vec3(0, 1, 0));
    for (int v = 4; v < 7; ++v) EXPECT_EQ(m.normals[v], glm::vec3(0.0f));
    EXPECT_EQ(m.positions[3], glm::vec3(2, 5, 0));
    EXPECT_EQ(m.colours[0], kRed);
    EXPECT_EQ(m.colours[6], kBlue);
}

TEST(Meshgen, RotationsTurnTheWayTheQuaternionSays) {
    // A quarter turn about +y takes +x to −z in a right-handed frame.
    const float h = std::sqrt(0.5f);
    MeshBuilder m;
    meshgen::add_box(m, {10, 0, 0}, {1, 2, 3}, glm::quat(h, 0, h, 0), kRed, 1.0f);
    expect_near(m.normals[0], {0, 0, -1}, 1e-6f, "face +x");
    expect_near(m.normals[8], {0, 1, 0}, 1e-6f, "face +y");
    // Corner (1, −1, 1) of half extents (1, 2, 3) is (1, −2, 3), turned to (3, −2, −1).
    expect_near(m.positions[0], {13, -2, -1}, 1e-5f, "corner");
}

TEST(Meshgen, BoxShadesItsBottomFaceAndTheLowerEdgeOfItsSides) {
    MeshBuilder m;
    meshgen::add_box(m, {0, 0, 0}, {1, 1, 1}, kNoTurn, kRed, 0.5f);
    const glm::vec4 half = scaled(kRed, 0.5f);
    for (int face = 0; face < 6; ++face) {
        for (int corner = 0; corner < 4; ++corner) {
            const int v = face * 4 + corner;
            const bool low = m.positions[v].y < 0.0f;
            EXPECT_EQ(m.colours[v], low ? half : kRed) << "face " << face << " corner " << corner;
            if (face == 2 || face == 3) {
                EXPECT_EQ(low, face == 3);
            }
        }
        EXPECT_EQ(m.normals[face * 4], m.normals[face * 4 + 3]);
    }
    EXPECT_EQ(m.normals[12], glm::vec3(0, -1, 0));
}

TEST(Meshgen, WedgeColoursItsFacesAndRisesTowardsPlusZ) {
    MeshBuilder m;
    meshgen::add_wedge(m, {0, 0, 0}, {1, 1, 1}, kNoTurn, kRed);
    const glm::vec4 expected[] = {kRed, scaled(kRed, 0.8f), scaled(kRed, 0.55f), scaled(kRed, 0.75f)};
    for (int v = 0; v < 18; ++v) {
        const int face = std::min(v / 4, 3);
        EXPECT_EQ(m.colours[v], expected[face]) << v;
    }
    expect_near(m.normals[0], glm::normalize(glm::vec3(0, 1, -1)), 1e-6f, "slope");
    EXPECT_EQ(m.normals[4], glm::vec3(0, 0, 1));
    EXPECT_EQ(m.normals[8], glm::vec3(0, -1, 0));
    EXPECT_EQ(m.normals[12], glm::vec3(1, 0, 0));
    EXPECT_EQ(m.normals[15], glm::vec3(-1, 0, 0));
}

TEST(Meshgen, CountsBelowTheMinimumAreRaised) {
    for (std::uint32_t low : {0u, 1u, 2u}) {
        const std::string what = "count " + std::to_string(low);
        MeshBuilder a, b;
        meshgen::add_cylinder(a, {0, 1, 0}, tilted(), 1, 0.5f, 1, low, kRed, kBlue, true);
        meshgen::add_cylinder(b, {0, 1, 0}, tilted(), 1, 0.5f, 1, 3, kRed, kBlue, true);
        expect_same_lists(a, b, "cylinder " + what);
        a = {}, b = {};
        meshgen::add_cone(a, {0, 1, 0}, tilted(), 1, 2, low, kRed, kBlue);
        meshgen::add_cone(b, {0, 1, 0}, tilted(), 1, 2, 3, kRed, kBlue);
        expect_same_lists(a, b, "cone " + what);
        a = {}, b = {};
        meshgen::add_ellipsoid(a, {0, 1, 0}, {1, 2, 3}, low, low, kRed, kBlue, 0.1f, 5);
        meshgen::add_ellipsoid(b, {0, 1, 0}, {1, 2, 3}, 3, 3, kRed, kBlue, 0.1f, 5);
        expect_same_lists(a, b, "ellipsoid " + what);
    }
    MeshBuilder a, b;
    meshgen::add_rounded_box(a, {0, 0, 0}, {1, 1, 1}, kNoTurn, 0.2f, 0, kRed, 1.0f, kNoTaper);
    meshgen::add_rounded_box(b, {0, 0, 0}, {1, 1, 1}, kNoTurn, 0.2f, 1, kRed, 1.0f, kNoTaper);
    expect_same_lists(a, b, "rounded box");
    EXPECT_EQ(a.positions.size(), 24u);
    EXPECT_EQ(a.indices.size(), 36u);
}

TEST(Meshgen, CylinderDuplicatesItsSeamColumn) {
    const std::uint32_t n = 10;
    MeshBuilder m;
    meshgen::add_cylinder(m, {1, 2, 3}, tilted(), 1.0f, 0.6f, 0.8f, n, kRed, kBlue, false);
    ASSERT_EQ(m.positions.size(), 2 * (n + 1));
    EXPECT_EQ(m.indices.size(), 3 * 2 * n);
    for (std::uint32_t k = 0; k < 2; ++k) {
        expect_near(m.positions[2 * n + k], m.positions[k], 1e-5f, "seam position");
        expect_near(m.normals[2 * n + k], m.normals[k], 1e-5f, "seam normal");
    }
    EXPECT_EQ(m.colours[0], kRed);
    EXPECT_EQ(m.colours[1], kBlue);
    // A frustum narrowing upwards leans its side normals up.
    MeshBuilder f;
    meshgen::add_cylinder(f, {0, 0, 0}, kNoTurn, 1.0f, 0.0f, 0.5f, 4, kRed, kBlue, false);
    expect_near(f.normals[0], glm::normalize(glm::vec3(1, 1, 0)), 1e-6f, "frustum normal");
}

TEST(Meshgen, CylinderCapsAreSkippedWhenTinyAndFaceAwayFromTheMiddle) {
    const std::uint32_t n = 6, side = 2 * (n + 1), cap = n + 2;
    struct Case {
        float r0, r1, h;
        std::size_t vertices;
        float top_cap_facing;  // sign of the first cap's triangle normal along y
        glm::vec4 first_cap_colour;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, side + 2 * cap, 1.0f, kBlue},
        {1.0f, 0.0001f, 1.0f, side + cap, -1.0f, kRed},  // only the bottom cap
        {0.00005f, 1.0f, 1.0f, side + cap, 1.0f, kBlue},  // only the top cap
        {1.0f, 1.0f, 0.0f, side + 2 * cap, -1.0f, kBlue},  // flat: the "top" cap faces down
        {1.0f, 1.0f, -0.5f, side + 2 * cap, -1.0f, kBlue},
    };
    for (const Case& c : cases) {
        MeshBuilder m;
        meshgen::add_cylinder(m, {0, 0, 0}, kNoTurn, c.r0, c.r1, c.h, n, kRed, kBlue, true);
        ASSERT_EQ(m.positions.size(), c.vertices) << c.r0 << " " << c.r1 << " " << c.h;
        const std::size_t first_cap_triangle = 2 * n;
        EXPECT_EQ(std::copysign(1.0f, triangle_cross(m, first_cap_triangle).y), c.top_cap_facing);
        EXPECT_EQ(m.colours[side], c.first_cap_colour);
        EXPECT_EQ(m.positions[side], glm::vec3(0, c.first_cap_colour == kBlue ? c.h : -c.h, 0));
        // A cap's vertices all carry its normal, whatever way its triangles turn.
        EXPECT_EQ(m.normals[side + 1], glm::vec3(0, c.first_cap_colour == kBlue ? 1 : -1, 0));
    }
}

TEST(Meshgen, ConeHasAnApexPerSideTriangleAndADarkerBase) {
    const std::uint32_t n = 8;
    const float radius = 1.0f, height = 2.0f;
    MeshBuilder m;
    meshgen::add_cone(m, {0, 1, 0}, kNoTurn, radius, height, n, kRed, kBlue);
    ASSERT_EQ(m.positions.size(), 2 * (n + 1) + n + 2);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t apex = m.indices[3 * i + 1];
        EXPECT_EQ(apex, 2 * i + 1);
        EXPECT_EQ(m.positions[apex], glm::vec3(0, 3, 0));
        EXPECT_EQ(m.colours[apex], kBlue);
        const float half = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 6.2831855f;
        const glm::vec3 expected =
            glm::normalize(glm::vec3(std::cos(half), radius / height, std::sin(half)));
        expect_near(m.normals[apex], expected, 1e-6f, "apex normal " + std::to_string(i));
        // The apex normal lies between the two rim normals of its triangle.
        EXPECT_GT(glm::dot(m.normals[apex], m.normals[2 * i]), glm::dot(m.normals[2 * i + 2], m.normals[2 * i]));
    }
    const std::size_t disc = 2 * (n + 1);
    EXPECT_EQ(m.positions[disc], glm::vec3(0, 1, 0));
    for (std::size_t v = disc; v < m.positions.size(); ++v) {
        EXPECT_EQ(m.colours[v], scaled(kRed, 0.6f));
        EXPECT_EQ(m.colours[v].a, kRed.a);
        EXPECT_EQ(m.normals[v], glm::vec3(0, -1, 0));
    }
    for (std::size_t t = n; t < triangles(m); ++t) EXPECT_LT(triangle_cross(m, t).y, 0.0f);
}

TEST(Meshgen, AFlatConeHasFiniteNormals) {
    struct Case {
        float radius, height;
        glm::vec3 side;
    };
    const Case cases[] = {
        {1.0f, 0.0f, {0, 1, 0}},
        {1.0f, -0.0f, {0, -1, 0}},
        {0.0f, 0.0f, {0, 0, 0}},  // a point: no direction at all
    };
    for (const Case& c : cases) {
        MeshBuilder m;
        meshgen::add_cone(m, {0, 0, 0}, kNoTurn, c.radius, c.height, 4, kRed, kBlue);
        for (std::size_t v = 0; v < 10; ++v) EXPECT_EQ(m.normals[v], c.side) << c.radius << " " << c.height;
        for (std::size_t v = 10; v < m.normals.size(); ++v) EXPECT_EQ(m.normals[v], glm::vec3(0, -1, 0));
    }
    // A barely raised cone still follows the formula and leans towards that limit.
    MeshBuilder low;
    meshgen::add_cone(low, {0, 0, 0}, kNoTurn, 1.0f, 0.01f, 4, kRed, kBlue);
    EXPECT_GT(low.normals[0].y, 0.999f);
    EXPECT_LT(low.normals[0].y, 1.0f);
}

TEST(Meshgen, EllipsoidNormalsAreAnalyticUnlessBumpy) {
    const glm::vec3 centre(2, 0, -1), radii(1, 2, 0.5f);
    const std::uint32_t rings = 6, segments = 8;
    MeshBuilder smooth;
    meshgen::add_ellipsoid(smooth, centre, radii, rings, segments, kRed, kBlue, 0.0f, 7);
    for (std::size_t v = 0; v < smooth.positions.size(); ++v) {
        const glm::vec3 d = (smooth.positions[v] - centre) / radii;
        const glm::vec3 analytic = glm::normalize(d / radii);
        expect_near(smooth.normals[v], analytic, 1e-5f, "vertex " + std::to_string(v));
    }
    // Poles and colours: top colour at +y, bottom colour at −y, a blend on the equator.
    expect_near(smooth.positions.front(), centre + glm::vec3(0, 2, 0), 1e-6f, "top pole");
    expect_near(smooth.positions.back(), centre + glm::vec3(0, -2, 0), 1e-5f, "bottom pole");
    expect_near(smooth.colours.front(), kRed, "top colour");
    expect_near(smooth.colours.back(), kBlue, "bottom colour");
    const glm::vec4 equator = smooth.colours[3 * (segments + 1)];
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(equator[ch], 0.5f * (kRed[ch] + kBlue[ch]), 1e-6f);

    MeshBuilder bumpy;
    meshgen::add_ellipsoid(bumpy, centre, radii, rings, segments, kRed, kBlue, 0.3f, 7);
    MeshBuilder again = bumpy;
    meshgen::recompute_normals(again, 0);
    EXPECT_EQ(bumpy.normals, again.normals);
    EXPECT_NE(bumpy.positions, smooth.positions);
    // The seam column only sees triangles on one side, so it disagrees with column 0.
    const std::size_t row = 2 * (segments + 1);
    expect_near(bumpy.positions[row + segments], bumpy.positions[row], 1e-5f, "seam position");
    EXPECT_GT(glm::distance(bumpy.normals[row + segments], bumpy.normals[row]), 1e-3f);
    // Same seed, same bumps; another seed, other bumps.
    MeshBuilder same, other;
    meshgen::add_ellipsoid(same, centre, radii, rings, segments, kRed, kBlue, 0.3f, 7);
    meshgen::add_ellipsoid(other, centre, radii, rings, segments, kRed, kBlue, 0.3f, 8);
    expect_same_lists(same, bumpy, "same seed");
    EXPECT_NE(other.positions, bumpy.positions);
}

TEST(Meshgen, RoundedBoxClampsItsRadius) {
    const glm::vec3 half(1.0f, 0.4f, 2.0f);
    MeshBuilder big, clamped;
    meshgen::add_rounded_box(big, {0, 0, 0}, half, tilted(), 5.0f, 3, kRed, 1.0f, kNoTaper);
    meshgen::add_rounded_box(clamped, {0, 0, 0}, half, tilted(), 0.4f, 3, kRed, 1.0f, kNoTaper);
    expect_same_lists(big, clamped, "radius above the smallest half extent");

    MeshBuilder plain;
    meshgen::add_rounded_box(plain, {0, 0, 0}, half, kNoTurn, 0.0f, 3, kRed, 1.0f, kNoTaper);
    const glm::vec3 face_normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (std::size_t v = 0; v < plain.positions.size(); ++v) {
        const glm::vec3 n = face_normals[v / 16];
        EXPECT_EQ(plain.normals[v], n) << v;
        // Every vertex lies on its face of the plain box.
        EXPECT_FLOAT_EQ(glm::dot(plain.positions[v], n), glm::dot(half, glm::abs(n))) << v;
    }
    // A cube with full rounding is a sphere.
    MeshBuilder ball;
    meshgen::add_rounded_box(ball, {0, 0, 0}, glm::vec3(0.5f), kNoTurn, 1.0f, 4, kRed, 1.0f, kNoTaper);
    for (std::size_t v = 0; v < ball.positions.size(); ++v) {
        EXPECT_NEAR(glm::length(ball.positions[v]), 0.5f, 1e-6f);
        expect_near(ball.normals[v], ball.positions[v] * 2.0f, 1e-5f, "sphere normal");
    }
}

TEST(Meshgen, RoundedBoxShadesTowardsItsBottom) {
    MeshBuilder m;
    meshgen::add_rounded_box(m, {0, 0, 0}, {1, 1, 1}, kNoTurn, 0.25f, 4, kRed, 0.7f, kNoTaper);
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        const float y = m.positions[v].y;
        const float k = y < 0.0f ? 1.0f + y * 0.3f : 1.0f;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(m.colours[v][ch], kRed[ch] * k, 1e-6f) << v;
        EXPECT_EQ(m.colours[v].a, kRed.a);
    }
    // The bottom face's middle vertex (row 2, column 2 of face 4) carries the full shade.
    EXPECT_EQ(m.positions[3 * 25 + 12], glm::vec3(0, -1, 0));
    EXPECT_NEAR(m.colours[3 * 25 + 12].r, kRed.r * 0.7f, 1e-6f);
}

TEST(Meshgen, RoundedBoxTaperNarrowsTheTopAndRecomputesNormals) {
    const glm::vec3 half(1.0f, 1.0f, 0.5f);
    const auto extent_at = [](const MeshBuilder& m, float y, int axis) {
        float most = 0.0f;
        for (const glm::vec3& p : m.positions) {
            if (std::fabs(p.y - y) < 1e-6f) most = std::max(most, std::fabs(p[axis]));
        }
        return most;
    };
    MeshBuilder tapered, straight;
    meshgen::add_rounded_box(tapered, {0, 0, 0}, half, kNoTurn, 0.0f, 2, kRed, 1.0f, {0.3f, 0.0f, 0.3f});
    meshgen::add_rounded_box(straight, {0, 0, 0}, half, kNoTurn, 0.0f, 2, kRed, 1.0f, kNoTaper);
    EXPECT_FLOAT_EQ(extent_at(tapered, 1.0f, 0), 0.7f * extent_at(tapered, -1.0f, 0));
    EXPECT_FLOAT_EQ(extent_at(tapered, 1.0f, 2), 0.7f * extent_at(tapered, -1.0f, 2));
    EXPECT_FLOAT_EQ(extent_at(tapered, -1.0f, 0), 1.0f);
    MeshBuilder check = tapered;
    meshgen::recompute_normals(check, 0);
    EXPECT_EQ(tapered.normals, check.normals);
    EXPECT_NE(tapered.normals, straight.normals);

    // A y taper leaves the shape alone but still smooths the normals.
    MeshBuilder upright, rounded, prefixed;
    meshgen::add_rounded_box(upright, {0, 0, 0}, half, kNoTurn, 0.3f, 2, kRed, 1.0f, {0.0f, 1.0f, 0.0f});
    meshgen::add_rounded_box(rounded, {0, 0, 0}, half, kNoTurn, 0.3f, 2, kRed, 1.0f, kNoTaper);
    EXPECT_EQ(upright.positions, rounded.positions);
    EXPECT_NE(upright.normals, rounded.normals);
    check = upright;
    meshgen::recompute_normals(check, 0);
    EXPECT_EQ(upright.normals, check.normals);
    // Only the box's own vertices are smoothed.
    meshgen::add_triangle(prefixed, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, kBlue);
    prefixed.normals[0] = glm::vec3(0, 0, 7);
    meshgen::add_rounded_box(prefixed, {0, 0, 0}, half, kNoTurn, 0.0f, 2, kRed, 1.0f, {0.0f, 1.0f, 0.0f});
    EXPECT_EQ(prefixed.normals[0], glm::vec3(0, 0, 7));
}

TEST(Meshgen, EllipsoidAlongRunsFromItsBaseToItsTip) {
    struct Case {
        glm::vec3 direction, unit;
    };
    const Case cases[] = {
        {{0, 1, 0}, {0, 1, 0}},
        {{0, -1, 0}, {0, -1, 0}},
        {{0, 0, 0}, {0, 1, 0}},  // falls back to up
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{1, -1, 1}, glm::normalize(glm::vec3(1, -1, 1))},
    };
    const glm::vec3 start(1, 2, 3);
    const float length = 2.0f, width = 0.5f;
    for (const Case& c : cases) {
        MeshBuilder m;
        meshgen::add_ellipsoid_along(m, start, c.direction, length, width, kRed, kBlue);
        ASSERT_EQ(m.positions.size(), 54u);
        // Ring 0 is the tip, ring 5 the base.
        expect_near(m.positions.front(), start + c.unit * length, 1e-5f, "tip");
        expect_near(m.positions.back(), start, 1e-5f, "base");
        expect_near(m.colours.front(), kBlue, "tip colour");
        expect_near(m.colours.back(), kRed, "base colour");
    }
    // Straight up is the scratch ellipsoid moved; straight down is it turned half about z.
    MeshBuilder scratch;
    meshgen::add_ellipsoid(scratch, {0, 0, 0}, {width, length / 2, 0.3f * width}, 5, 8, kBlue, kRed, 0.0f, 0);
    MeshBuilder up, down;
    meshgen::add_ellipsoid_along(up, start, {0, 1, 0}, length, width, kRed, kBlue);
    meshgen::add_ellipsoid_along(down, start, {0, -1, 0}, length, width, kRed, kBlue);
    for (std::size_t v = 0; v < scratch.positions.size(); ++v) {
        EXPECT_EQ(up.positions[v], scratch.positions[v] + (start + glm::vec3(0, 1, 0)));
        const glm::vec3 p = scratch.positions[v];
        expect_near(down.positions[v], glm::vec3(-p.x, -p.y, p.z) + start - glm::vec3(0, 1, 0), 1e-6f, "down");
    }
}

TEST(Meshgen, AppendTransformedKeepsNormalsOutwardAndIndicesInOrder) {
    MeshBuilder box;
    meshgen::add_box(box, {0, 0, 0}, {1, 2, 0.5f}, tilted(), kRed, 0.5f);
    const glm::vec3 t(4, -1, 2);

    MeshBuilder scaled_up;
    meshgen::add_triangle(scaled_up, {0, 0, 0}, {1, 0, 0}, {0, 0, -1}, kBlue);
    meshgen::append_transformed(scaled_up, box, glm::mat3(2.0f), t);
    ASSERT_EQ(scaled_up.positions.size(), 27u);
    for (std::size_t v = 0; v < box.positions.size(); ++v) {
        expect_near(scaled_up.positions[v + 3], box.positions[v] * 2.0f + t, 1e-6f, "scaled position");
        expect_near(scaled_up.normals[v + 3], box.normals[v], 1e-6f, "scaled normal");
        EXPECT_EQ(scaled_up.colours[v + 3], box.colours[v]);
    }
    for (std::size_t i = 0; i < box.indices.size(); ++i) EXPECT_EQ(scaled_up.indices[i + 3], box.indices[i] + 3);

    // A squashing matrix still gives unit normals perpendicular to the squashed faces.
    MeshBuilder squashed;
    meshgen::append_transformed(squashed, box, glm::mat3(glm::vec3(3, 0, 0), glm::vec3(1, 1, 0), glm::vec3(0, 0, 0.5f)),
                                t);
    for (std::size_t f = 0; f < 6; ++f) {
        const glm::vec3 edge = squashed.positions[4 * f + 1] - squashed.positions[4 * f];
        EXPECT_NEAR(glm::dot(edge, squashed.normals[4 * f]), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::length(squashed.normals[4 * f]), 1.0f, 1e-6f);
    }

    // A mirror: normals still point out, but the kept index order now winds clockwise.
    MeshBuilder mirrored;
    meshgen::append_transformed(mirrored, box, glm::mat3(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)),
                                t);
    EXPECT_EQ(mirrored.indices, box.indices);
    for (std::size_t tri = 0; tri < triangles(mirrored); ++tri) {
        const glm::vec3 out = triangle_centroid(mirrored, tri) - t;
        EXPECT_GT(glm::dot(mirrored.normals[mirrored.indices[3 * tri]], out), 0.0f);
        EXPECT_LT(glm::dot(triangle_cross(mirrored, tri), out), 0.0f);
    }

    // A singular matrix flattens the shape and leaves no usable normal.
    MeshBuilder flat;
    meshgen::append_transformed(flat, box, glm::mat3(glm::vec3(1, 0, 0), glm::vec3(0, 0, 0), glm::vec3(0, 0, 1)), t);
    for (const glm::vec3& n : flat.normals) EXPECT_EQ(n, glm::vec3(0.0f));
}

TEST(Meshgen, AppendingABuilderToItselfDoublesIt) {
    MeshBuilder m;
    meshgen::add_cone(m, {0, 0, 0}, kNoTurn, 1.0f, 2.0f, 12, kRed, kBlue);
    const MeshBuilder before = m;
    meshgen::append_transformed(m, m, glm::mat3(1.0f), {0, 5, 0});
    ASSERT_EQ(m.positions.size(), 2 * before.positions.size());
    ASSERT_EQ(m.indices.size(), 2 * before.indices.size());
    const auto n = static_cast<std::uint32_t>(before.positions.size());
    for (std::size_t v = 0; v < n; ++v) EXPECT_EQ(m.positions[n + v], before.positions[v] + glm::vec3(0, 5, 0));
    for (std::size_t i = 0; i < before.indices.size(); ++i) {
        EXPECT_EQ(m.indices[before.indices.size() + i], before.indices[i] + n);
    }
}

TEST(Meshgen, RecomputeNormalsWeighsByAreaAndSparesWhatItMayNotTouch) {
    MeshBuilder m;
    // Vertex 0 is shared by a large triangle facing +z and a small one facing +x.
    m.positions = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 1, 0}, {0, 0, -1}, {5, 5, 5}, {6, 6, 6}, {7, 7, 7}};
    m.normals.assign(m.positions.size(), glm::vec3(0, 0, -1));
    m.colours.assign(m.positions.size(), kRed);
    m.indices = {0, 1, 2, 0, 4, 3, 5, 6, 7, 1, 2};  // a collinear triple, then a trailing pair
    meshgen::recompute_normals(m, 0);
    expect_near(m.normals[0], glm::normalize(glm::vec3(1, 0, 4)), 1e-6f, "shared vertex");
    EXPECT_EQ(m.normals[1], glm::vec3(0, 0, 1));
    EXPECT_EQ(m.normals[3], glm::vec3(1, 0, 0));
    for (int v = 5; v < 8; ++v) EXPECT_EQ(m.normals[v], glm::vec3(0, 0, -1)) << "zero-area triangle";

    // From vertex 3 on: vertices before it keep theirs even where their triangles count.
    m.normals.assign(m.positions.size(), glm::vec3(0, 0, -1));
    meshgen::recompute_normals(m, 3);
    EXPECT_EQ(m.normals[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(m.normals[1], glm::vec3(0, 0, -1));
    EXPECT_EQ(m.normals[3], glm::vec3(1, 0, 0));
    EXPECT_EQ(m.normals[4], glm::vec3(1, 0, 0));
}

TEST(Meshgen, Noise3IsBoundedContinuousAndSeeded) {
    EXPECT_TRUE(std::isnan(meshgen::noise3({0.3f, 0.2f, 0.1f}, 0, 1)));
    float lo = 1.0f, hi = -1.0f;
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 p(i * 0.137f - 50.0f, std::sin(i * 0.7f) * 9.0f, i * -0.061f);
        const float v = meshgen::noise3(p, 3, 11);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        EXPECT_EQ(v, meshgen::noise3(p, 3, 11));
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.3f);
    EXPECT_GT(hi, 0.3f);
    // No jump across a lattice border, on either side of zero.
    for (float edge : {1.0f, -3.0f, 0.0f}) {
        const float below = meshgen::noise3({edge - 1e-4f, 0.5f, 0.25f}, 3, 4);
        const float above = meshgen::noise3({edge + 1e-4f, 0.5f, 0.25f}, 3, 4);
        EXPECT_NEAR(below, above, 1e-2f) << edge;
    }
    int differ = 0;
    for (int i = 0; i < 20; ++i) {
        const glm::vec3 p(i * 0.31f, 0.7f, -i * 0.13f);
        differ += meshgen::noise3(p, 3, 1) != meshgen::noise3(p, 3, 2);
    }
    EXPECT_GE(differ, 18);
    // Octave two samples twice the frequency at half the weight, with the lattice key moved on
    // by the step a seed change would give: find that seed through the inverse of the seed factor.
    const std::uint32_t factor = 0x9E3779B9u;
    std::uint32_t inverse = factor;
    for (int i = 0; i < 5; ++i) inverse *= 2u - factor * inverse;
    const std::uint32_t seed = 21, next = (seed * factor + 683130215u) * inverse;
    for (const glm::vec3 p : {glm::vec3(0.3f, -1.7f, 2.2f), glm::vec3(-8.1f, 0.4f, 0.05f)}) {
        const float one = meshgen::noise3(p, 1, seed), two = meshgen::noise3(p * 2.0f, 1, next);
        EXPECT_EQ(meshgen::noise3(p, 2, seed), (one + 0.5f * two) / 1.5f);
    }
    // Beyond the range of a 32-bit lattice the coordinates saturate rather than misbehave.
    EXPECT_TRUE(std::isfinite(meshgen::noise3({3e10f, -3e10f, 1e30f}, 3, 9)));
}

TEST(Meshgen, OutputIsPinnedForThisToolchain) {
    // Callers and their tests rely on these exact lists; any change to the order of a sum shows here.
    MeshBuilder m;
    const glm::quat q = tilted();
    meshgen::add_box(m, {1, 2, 3}, {0.5f, 1, 2}, q, kRed, 0.7f);
    meshgen::add_wedge(m, {0, 1, 0}, {1, 0.5f, 1}, q, kBlue);
    meshgen::add_rounded_box(m, {-1, 0, 2}, {1, 0.5f, 2}, q, 0.3f, 3, kRed, 0.75f, {0.2f, 0, 0.1f});
    meshgen::add_cylinder(m, {0, 0, 0}, q, 0.5f, 0.3f, 1, 7, kRed, kBlue, true);
    meshgen::add_cone(m, {2, 0, 0}, q, 0.5f, 1.5f, 5, kRed, kBlue);
    meshgen::add_ellipsoid(m, {0, 3, 0}, {1, 1.5f, 0.8f}, 5, 7, kRed, kBlue, 0.25f, 1337);
    meshgen::add_ellipsoid_along(m, {0, 0, 1}, {0.3f, 1, -0.2f}, 0.6f, 0.2f, kRed, kBlue);
    meshgen::append_transformed(m, MeshBuilder(m), glm::mat3(glm::vec3(0, 0, -2), glm::vec3(0, 1, 0), glm::vec3(1, 0, 0)),
                                {5, 0, -1});
    const std::uint64_t h = test::mesh_hash(m);
    EXPECT_EQ(h, 18373588297422629339ull) << h;
}

// A fair's bulbs are one ellipsoid built once and copied to each bulb: the copies are, bit for
// bit and zero signs too, what the adder writes at each centre, after what the builder holds.
TEST(MeshgenStamp, CopiesOfAnEllipsoidAreWhatTheAdderWritesAtEachCentre) {
    const glm::vec3 centres[] = {{0.0f, 0.0f, 0.0f},       {-0.0f, 0.0f, -0.0f}, {3.7f, -2.1f, 1000.3f},
                                 {-123.456f, 7.0f, -0.0f}, {1e-7f, -1e-7f, 0.1f}};
    const auto add = [](MeshBuilder& m, glm::vec3 at) {
        meshgen::add_ellipsoid(m, at, {0.06f, 0.08f, 0.06f}, 3, 6, kRed, kBlue, 0.0f, 0);
        meshgen::add_ellipsoid(m, at, glm::vec3(0.24f), 4, 8, kBlue, kBlue, 0.0f, 0);
    };
    MeshBuilder unit;
    add(unit, meshgen::kStampOrigin);
    MeshBuilder direct, stamped;
    meshgen::add_box(direct, {1, 2, 3}, {0.5f, 1, 2}, tilted(), kRed, 0.7f);
    stamped = direct;
    meshgen::make_room_for_stamps(stamped, unit, std::size(centres));
    const std::size_t room = stamped.positions.capacity();
    for (const glm::vec3 at : centres) {
        add(direct, at);
        meshgen::stamp(stamped, unit, at);
    }
    EXPECT_EQ(stamped.positions.capacity(), room) << "the room made was enough";
    const auto same_bits = [](const auto& a, const auto& b) {
        return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
    };
    EXPECT_TRUE(same_bits(stamped.positions, direct.positions));
    EXPECT_TRUE(same_bits(stamped.normals, direct.normals));
    EXPECT_TRUE(same_bits(stamped.colours, direct.colours));
    EXPECT_EQ(stamped.indices, direct.indices);
}

// ---- finishing ------------------------------------------------------------------------

TEST(MeshgenFinish, CopiesTheListsAndLeavesTheBuilderAlone) {
    MeshBuilder m;
    meshgen::add_box(m, {1, 2, 3}, {0.5f, 1, 2}, tilted(), kRed, 0.7f);
    const MeshBuilder before = m;
    const eng::Mesh mesh = meshgen::finish_mesh(m);
    EXPECT_EQ(mesh.positions, m.positions);
    EXPECT_EQ(mesh.normals, m.normals);
    EXPECT_EQ(mesh.colors, m.colours);
    EXPECT_EQ(mesh.indices, m.indices);
    EXPECT_TRUE(mesh.uv0.empty());
    expect_same_lists(m, before, "builder after finishing");

    const eng::Mesh empty = meshgen::finish_mesh(MeshBuilder{});
    EXPECT_TRUE(empty.positions.empty() && empty.normals.empty() && empty.colors.empty() && empty.indices.empty());

    const eng::Mesh direct = meshgen::into_mesh(m.positions, m.normals, m.colours, m.indices);
    EXPECT_EQ(direct.positions, m.positions);
    EXPECT_EQ(direct.indices, m.indices);
}

// A placed sign's or track's builder is done with once finished: its lists become the mesh's,
// without a copy (and so without memory), unless they hold much spare room, which a kept mesh
// would carry for good; then they are copied to their size. Either way the mesh is the copy's.
TEST(MeshgenFinish, AMovedBuilderHandsOverItsListsUnlessTheyHoldMuchSpareRoom) {
    MeshBuilder m;
    for (int i = 0; i < 40; ++i) meshgen::add_box(m, {float(i), 2, 3}, {0.5f, 1, 2}, tilted(), kRed, 0.7f);
    const auto trimmed = [](MeshBuilder b) {
        b.positions.shrink_to_fit(), b.normals.shrink_to_fit(), b.colours.shrink_to_fit(), b.indices.shrink_to_fit();
        return b;
    };
    const eng::Mesh copied = meshgen::finish_mesh(m);
    MeshBuilder tight = trimmed(m);
    const glm::vec3* const first = tight.positions.data();
    const std::uint64_t before = test::heap_allocations();
    const eng::Mesh moved = meshgen::finish_mesh_moved(std::move(tight));
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(moved.positions.data(), first) << "the very list, not a copy";

    MeshBuilder roomy = trimmed(m);
    roomy.positions.reserve(4 * roomy.positions.size());
    roomy.indices.reserve(4 * roomy.indices.size());
    const eng::Mesh copied_down = meshgen::finish_mesh_moved(std::move(roomy));
    EXPECT_EQ(copied_down.positions.capacity(), copied_down.positions.size());
    EXPECT_EQ(copied_down.indices.capacity(), copied_down.indices.size());
    for (const eng::Mesh* mesh : {&moved, &copied_down}) {
        EXPECT_EQ(mesh->positions, copied.positions);
        EXPECT_EQ(mesh->normals, copied.normals);
        EXPECT_EQ(mesh->colors, copied.colors);
        EXPECT_EQ(mesh->indices, copied.indices);
        EXPECT_TRUE(mesh->uv0.empty());
    }
}

TEST(MeshgenFinish, TheDiagnosticIsOffAndLabelsNameTheCallSite) {
    EXPECT_FALSE(meshgen::clip_check_enabled());
    const std::source_location here = std::source_location::current();
    const std::string label = meshgen::clip_check_label(here);
    EXPECT_TRUE(label.starts_with(here.file_name()));
    EXPECT_TRUE(label.ends_with(fmt::format(":{}:{}", here.line(), here.column()))) << label;
    // Off, finishing overlapping faces writes nothing.
    eng::LogCapture cap;
    MeshBuilder m;
    meshgen::add_quad(m, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, kRed);
    meshgen::add_quad(m, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, kBlue);
    (void)meshgen::finish_mesh(m);
    EXPECT_TRUE(cap.records().empty());
}

TEST(MeshgenWeld, CubeCornersStayHardAndSeamsVanish) {
    MeshBuilder cube;
    meshgen::add_box(cube, {0, 0, 0}, {1, 1, 1}, kNoTurn, kRed, 1.0f);
    const std::vector<glm::vec3> n = meshgen::smooth_normals_welded(cube.positions, cube.indices);
    ASSERT_EQ(n.size(), cube.positions.size());
    for (std::size_t i = 0; i < n.size(); ++i) expect_near(n[i], cube.normals[i], 1e-6f, "cube vertex");

    // An open cylinder's seam column is duplicated: welded, both copies share one normal.
    MeshBuilder tube;
    meshgen::add_cylinder(tube, {0, 0, 0}, kNoTurn, 1.0f, 1.0f, 1.0f, 12, kRed, kRed, false);
    const std::vector<glm::vec3> w = meshgen::smooth_normals_welded(tube.positions, tube.indices);
    std::size_t twins = 0;
    for (std::size_t i = 0; i < tube.positions.size(); ++i) {
        for (std::size_t j = i + 1; j < tube.positions.size(); ++j) {
            if (glm::distance(tube.positions[i], tube.positions[j]) > 1e-6f) continue;
            ++twins;
            expect_near(w[i], w[j], 1e-6f, "seam twins");
            EXPECT_NEAR(w[i].y, 0.0f, 1e-5f);
        }
    }
    EXPECT_GT(twins, 0u);
}

TEST(MeshgenWeld, CellsAreTwoMillimetresAndOwnNormalsCountTheirArea) {
    // Two triangles meeting at a near-shared corner, 30° apart: welded when the corners
    // share a 2 mm cell, kept apart when they straddle a boundary.
    const auto fold = [](float xa, float xb) {
        const float c = std::cos(0.5236f), s = std::sin(0.5236f);
        std::vector<glm::vec3> p{{xa, 0, 0}, {xa - 1, 0, -1}, {xa - 1, 0, 1}, {xb, 0, 0}, {xb + c, s, 1}, {xb + c, s, -1}};
        return p;
    };
    const std::vector<std::uint32_t> idx{0, 1, 2, 3, 4, 5, 0, 1};  // a trailing pair is ignored
    {
        const auto p = fold(0.0019f, 0.0021f);
        const auto n = meshgen::smooth_normals_welded(p, idx);
        expect_near(n[0], {0, 1, 0}, 1e-6f, "left corner, own cell");
        EXPECT_LT(n[3].x, -0.4f) << "right corner keeps its tilt";
    }
    {
        const auto p = fold(0.0021f, 0.0023f);
        const auto n = meshgen::smooth_normals_welded(p, idx);
        expect_near(n[0], n[3], 1e-6f, "shared cell");
        EXPECT_GT(n[0].y, 0.9f);
        EXPECT_LT(n[0].x, -0.1f);
    }
    // A vertex no triangle touches gets a zero normal.
    const std::vector<glm::vec3> lone{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {5, 5, 5}};
    const auto n = meshgen::smooth_normals_welded(lone, std::vector<std::uint32_t>{0, 2, 1});
    expect_near(n[3], glm::vec3(0.0f), 0.0f, "untouched vertex");
    expect_near(n[0], {0, 1, 0}, 1e-6f, "touched vertex");
}

TEST(MeshgenClipCheck, ReportsOverlappingCoplanarFaces) {
    const auto two_quads = [](float lift) {
        MeshBuilder m;
        meshgen::add_quad(m, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, kRed);
        meshgen::add_quad(m, {0, lift, 0}, {0, lift, 1}, {1, lift, 1}, {1, lift, 0}, kBlue);
        return m;
    };
    const std::string first = "(0.33, 0.00, 0.67) (0.500 m², 0.0 mm apart, 0.80,0.20,0.10 on 0.10,0.30,0.90)";
    const std::string second = "(0.67, 0.00, 0.33) (0.500 m², 0.0 mm apart, 0.80,0.20,0.10 on 0.10,0.30,0.90)";
    {
        eng::LogCapture cap;
        meshgen::clip_check(two_quads(0.0f), "here.cpp:412:17");
        const auto rec = cap.records();
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_EQ(rec[0].level, eng::LogLevel::Warn);
        EXPECT_EQ(rec[0].text, "CLIPCHECK here.cpp:412:17: 2 overlapping coplanar face pairs, 1.000 m² total; "
                                  "seen 2 (1.000 m²), e.g. " +
                                      first + ", " + second + ", " + first + ", " + second);
    }
    {
        // 1 mm apart still share a plane key, but no one sees it flicker.
        eng::LogCapture cap;
        meshgen::clip_check(two_quads(0.001f), "lifted");
        const auto rec = cap.records();
        ASSERT_EQ(rec.size(), 1u);
        EXPECT_NE(rec[0].text.find("2 overlapping coplanar face pairs"), std::string::npos) << rec[0].text;
        EXPECT_NE(rec[0].text.find("seen 0 (0.000 m²)"), std::string::npos) << rec[0].text;
        EXPECT_NE(rec[0].text.find("1.0 mm apart"), std::string::npos) << rec[0].text;
    }
    {
        // 2 mm apart: different planes, nothing to say. One quad alone: its halves only share an edge.
        eng::LogCapture cap;
        meshgen::clip_check(two_quads(0.002f), "apart");
        MeshBuilder one;
        meshgen::add_quad(one, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, kRed);
        meshgen::clip_check(one, "one");
        // Opposite faces of a thin box do not share a plane key either.
        MeshBuilder box;
        meshgen::add_box(box, {0, 0, 0}, {1, 0.0001f, 1}, kNoTurn, kRed, 1.0f);
        meshgen::clip_check(box, "box");
        EXPECT_TRUE(cap.records().empty());
    }
}

TEST(Meshgen, TorusLaysItsRingInXyWithDuplicatedSeamsAndOffsetIndices) {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, glm::vec3(5.0f), glm::vec3(1.0f), glm::quat(1, 0, 0, 0), glm::vec4(1.0f), 1.0f);
    const auto before = static_cast<std::uint32_t>(m.positions.size());
    const glm::vec4 teal{0.1f, 0.6f, 0.5f, 1.0f};
    meshgen::add_torus(m, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 1.0f, 0.25f, 4, 4, teal);
    ASSERT_EQ(m.positions.size() - before, 25u);
    ASSERT_EQ(m.indices.size(), 36u + 96u);
    auto at = [&](std::uint32_t i, std::uint32_t j) { return before + i * 5 + j; };
    struct Case { std::uint32_t i, j; glm::vec3 position, normal; };
    for (const Case& c : {Case{0, 0, {1.25f, 0.0f, 0.0f}, {1, 0, 0}}, Case{1, 0, {0.0f, 1.25f, 0.0f}, {0, 1, 0}},
                          Case{0, 1, {1.0f, 0.0f, 0.25f}, {0, 0, 1}}}) {
        EXPECT_NEAR(glm::distance(m.positions[at(c.i, c.j)], c.position), 0.0f, 1e-5f) << c.i << "," << c.j;
        EXPECT_NEAR(glm::distance(m.normals[at(c.i, c.j)], c.normal), 0.0f, 1e-5f) << c.i << "," << c.j;
    }
    for (std::uint32_t j = 0; j <= 4; ++j)
        EXPECT_NEAR(glm::distance(m.positions[at(4, j)], m.positions[at(0, j)]), 0.0f, 1e-5f) << "ring seam " << j;
    for (std::uint32_t i = 0; i <= 4; ++i)
        EXPECT_NEAR(glm::distance(m.positions[at(i, 4)], m.positions[at(i, 0)]), 0.0f, 1e-5f) << "tube seam " << i;
    for (std::size_t k = 36; k < m.indices.size(); ++k) EXPECT_GE(m.indices[k], before);
    for (std::uint32_t v = before; v < m.colours.size(); ++v) EXPECT_EQ(m.colours[v], teal);
    // The first triangle faces out of the tube, as its vertex normals do.
    const glm::vec3 a = m.positions[m.indices[36]], b = m.positions[m.indices[37]], c = m.positions[m.indices[38]];
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), m.normals[m.indices[36]]), 0.0f);
}

TEST(Meshgen, TorusTurnedAQuarterAboutXLiesFlat) {
    meshgen::MeshBuilder m;
    meshgen::add_torus(m, {0.0f, 2.0f, 0.0f}, glm::angleAxis(1.5707964f, glm::vec3(1, 0, 0)), 3.0f, 0.5f, 16, 6,
                       glm::vec4(1.0f));
    for (const glm::vec3& p : m.positions) EXPECT_NEAR(p.y, 2.0f, 0.5f + 1e-5f);
}

TEST(Meshgen, FarBuildersCutSmallCurvesCoarseKeepTheBoundsAndLeaveOutPoleSlivers) {
    // Each shape at Detail::Far: no more triangles than near and at most `most`, no zero-area
    // ones, and its bounds within `bounds` of the near ones: the far chord (5 cm) for a curve cut
    // by its size, what half the sides stray for a big one.
    struct Case {
        std::string name;
        std::function<void(MeshBuilder&)> add;
        std::size_t most;
        float bounds;
    };
    const glm::vec3 c(1.5f, -2.0f, 0.75f);
    const glm::quat q = tilted();
    const std::vector<Case> cases = {
        // A 8 cm tube: 3 sides.
        {"thin cylinder",
         [&](MeshBuilder& m) { meshgen::add_cylinder(m, c, q, 0.08f, 0.08f, 1, 12, kRed, kBlue, false); }, 6, 0.05f},
        // A crown's 2 m: half its 16 sides.
        {"wide cylinder", [&](MeshBuilder& m) { meshgen::add_cylinder(m, c, q, 2, 2, 1, 16, kRed, kBlue, false); },
         16, 0.16f},
        {"small cone", [&](MeshBuilder& m) { meshgen::add_cone(m, c, q, 0.12f, 0.4f, 14, kRed, kBlue); }, 8, 0.05f},
        // A bloom: 3 rings of 4 sides, without the poles' slivers.
        {"small ellipsoid",
         [&](MeshBuilder& m) { meshgen::add_ellipsoid(m, c, {0.08f, 0.11f, 0.08f}, 3, 5, kRed, kBlue, 0.0f, 0); },
         16, 0.05f},
        {"bumpy crown",
         [&](MeshBuilder& m) { meshgen::add_ellipsoid(m, c, glm::vec3(2.2f), 6, 8, kRed, kBlue, 0.2f, 7); }, 30,
         0.5f},
        // A bike's wheel: its thin tube in 3 sides.
        {"wheel torus", [&](MeshBuilder& m) { meshgen::add_torus(m, c, q, 0.33f, 0.035f, 14, 5, kRed); }, 36, 0.07f},
    };
    for (const Case& k : cases) {
        MeshBuilder near;
        k.add(near);
        MeshBuilder far = meshgen::builder_of(meshgen::Detail::Far);
        k.add(far);
        EXPECT_LE(triangles(far), k.most) << k.name << " from " << triangles(near);
        EXPECT_LE(triangles(far), triangles(near)) << k.name;
        for (std::size_t t = 0; t < triangles(far); ++t)
            EXPECT_GT(glm::length(triangle_cross(far, t)), 1e-7f) << k.name << " triangle " << t;
        glm::vec3 near_lo(1e9f), near_hi(-1e9f), far_lo(1e9f), far_hi(-1e9f);
        for (const glm::vec3 p : near.positions) near_lo = glm::min(near_lo, p), near_hi = glm::max(near_hi, p);
        for (const glm::vec3 p : far.positions) far_lo = glm::min(far_lo, p), far_hi = glm::max(far_hi, p);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(far_lo[a], near_lo[a], k.bounds) << k.name << " axis " << a;
            EXPECT_NEAR(far_hi[a], near_hi[a], k.bounds) << k.name << " axis " << a;
        }
    }
}
