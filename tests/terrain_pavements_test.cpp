// Pavements beside town streets, rounded street corners and round places.
#include "engine/log.h"
#include "engine/render.h"
#include "terrain/pavements.h"
#include "worldgen/generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace terrain;

namespace {

worldgen::Road street(std::vector<glm::vec3> points, float half_width, std::int64_t town = 0) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = 1;
    r.from = town;
    return r;
}

worldgen::Town town(std::uint8_t culture) {
    worldgen::Town t;
    t.centre = {0.0f, 0.0f};
    t.radius = 300.0f;
    t.culture = culture;
    return t;
}

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }
bool same_colour(glm::vec4 a, glm::vec4 b) { return glm::length(a - b) < 1e-5f; }

std::size_t vertices_of(const meshgen::MeshBuilder& m, glm::vec4 colour) {
    return static_cast<std::size_t>(std::count_if(m.colours.begin(), m.colours.end(),
                                                  [&](glm::vec4 c) { return same_colour(c, colour); }));
}

const glm::vec4 kPaveA = srgb(0.74f, 0.74f, 0.72f);
const glm::vec4 kPaveB = srgb(0.69f, 0.69f, 0.67f);
const glm::vec4 kKerb = srgb(0.60f, 0.60f, 0.59f);
const glm::vec4 kAsphalt = srgb(0.19f, 0.19f, 0.20f);
const glm::vec4 kRedA = srgb(0.62f, 0.27f, 0.22f);
const glm::vec4 kRedB = srgb(0.57f, 0.25f, 0.20f);
const glm::vec4 kStripe = srgb(0.95f, 0.75f, 0.05f);
const glm::vec4 kBicycle = srgb(0.92f, 0.92f, 0.90f);
const glm::vec4 kGrate = srgb(0.07f, 0.07f, 0.08f);
const glm::vec4 kKerbWhite = srgb(0.94f, 0.94f, 0.91f);
const glm::vec4 kKerbBlack = srgb(0.06f, 0.06f, 0.07f);
const glm::vec4 kSnowRoad{0.5071f, 0.5542f, 0.6739f, 1.0f};

// Two paved streets of town 0 crossing at right angles at (x0, 0).
worldgen::IslandLayout crossing(float x0, std::uint8_t culture) {
    worldgen::IslandLayout layout;
    layout.towns.push_back(town(culture));
    layout.towns[0].centre = {x0, 0.0f};
    layout.roads.push_back(street({{x0 - 60, 0, 0}, {x0 + 60, 0, 0}}, 4.0f));
    layout.roads.push_back(street({{x0, 0, -60}, {x0, 0, 60}}, 4.0f));
    return layout;
}

}  // namespace

TEST(TerrainPavements, StripsBesideAStreetHaveTheirWidthHeightAndFacing) {
    worldgen::IslandLayout layout;
    layout.towns.push_back(town(0));
    layout.roads.push_back(street({{0, 0, 0}, {40, 0, 0}}, 4.0f));
    const RoadSegmentIndex index = road_segment_index(layout.roads);
    meshgen::MeshBuilder roads;
    eng::LogCapture log;
    const PavementOutput out = build_pavements(layout, index, roads);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Street corners: 0 rounded"));
    EXPECT_TRUE(roads.positions.empty());
    ASSERT_EQ(out.colliders.size(), 1u);
    EXPECT_EQ(out.colliders[0].kind(), eng::ColliderKind::TriMesh);
    // Per side: two end caps, the top, the kerb face and the skirt.
    const meshgen::MeshBuilder& m = out.pavement;
    ASSERT_EQ(m.positions.size(), 2u * 5 * 4);
    std::size_t tops = 0, kerbs = 0, skirts = 0, caps = 0;
    for (std::size_t v = 0; v < m.positions.size(); v += 4) {
        const glm::vec3 n = m.normals[v];
        float lo = 1e9f, hi = -1e9f, zmin = 1e9f, zmax = -1e9f;
        for (std::size_t k = v; k < v + 4; ++k) {
            lo = std::min(lo, m.positions[k].y);
            hi = std::max(hi, m.positions[k].y);
            zmin = std::min(zmin, m.positions[k].z);
            zmax = std::max(zmax, m.positions[k].z);
        }
        const float side = zmin > 0.0f ? 1.0f : -1.0f;  // side +1 of a road along +x lies at +z
        if (n.y > 0.99f) {
            ++tops;
            EXPECT_FLOAT_EQ(lo, 0.19f);
            EXPECT_FLOAT_EQ(hi, 0.19f);
            EXPECT_FLOAT_EQ(std::fabs(side > 0 ? zmin : zmax), 4.02f);
            EXPECT_FLOAT_EQ(std::fabs(side > 0 ? zmax : zmin), 7.2f);
            EXPECT_TRUE(same_colour(m.colours[v], kPaveA));
        } else if (std::fabs(n.z) > 0.99f && zmax - zmin < 1e-4f) {
            if (std::fabs(zmin) < 5.0f) {
                ++kerbs;  // looks at the carriageway, from the base to the top
                EXPECT_LT(n.z * side, 0.0f);
                EXPECT_FLOAT_EQ(lo, 0.04f);
            } else {
                ++skirts;  // looks away from it, down to 0.4 below the base
                EXPECT_GT(n.z * side, 0.0f);
                EXPECT_FLOAT_EQ(lo, 0.04f - 0.4f);
            }
            EXPECT_FLOAT_EQ(hi, 0.19f);
        } else if (std::fabs(n.x) > 0.99f) {
            ++caps;  // each faces away from its strip
            EXPECT_GT(n.x * (m.positions[v].x - 20.0f), 0.0f);
            EXPECT_FLOAT_EQ(lo, 0.04f - 0.4f);
        }
    }
    EXPECT_EQ(tops, 2u);
    EXPECT_EQ(kerbs, 2u);
    EXPECT_EQ(skirts, 2u);
    EXPECT_EQ(caps, 4u);
}

TEST(TerrainPavements, EdgesMeetAtTheCommonPointOfTwoSegments) {
    const worldgen::Road r = street({{0, 1, 0}, {10, 1, 0}, {20, 2, 10}}, 3.0f);
    for (const float s : {1.0f, -1.0f}) {
        const PavementEdge a = pavement_edge(r, 0, 1.0f, s), b = pavement_edge(r, 1, 0.0f, s);
        EXPECT_EQ(a.inner, b.inner);
        EXPECT_EQ(a.outer, b.outer);
        EXPECT_FLOAT_EQ(a.base, 1.04f);
        EXPECT_NEAR(glm::length(a.outer - a.inner), 3.18f, 1e-5f);
    }
    // A road that stands still has no direction: its edges fall back to (-1, 0, 0).
    const worldgen::Road still = street({{5, 0, 5}, {5, 0, 5}}, 3.0f);
    const PavementEdge e = pavement_edge(still, 0, 0.5f, 1.0f);
    EXPECT_FLOAT_EQ(e.inner.x, 5.0f - 3.02f);
}

TEST(TerrainPavements, OtherRoadsClaimTheirGround) {
    worldgen::IslandLayout layout;
    layout.towns.push_back(town(0));
    const glm::vec3 d1{std::cos(0.8727f), 0.0f, std::sin(0.8727f)};  // 50 degrees from street 0
    const glm::vec3 n1{-d1.z, 0.0f, d1.x};
    layout.roads.push_back(street({{-60, 0, 0}, {60, 0, 0}}, 4.0f));
    layout.roads.push_back(street({-60.0f * d1, 60.0f * d1}, 3.0f));
    worldgen::Road lane;
    lane.points = {{40, 0, -20}, {40, 0, 20}};
    lane.lengths = worldgen::running_lengths(lane.points);
    lane.half_width = 3.0f;
    layout.roads.push_back(lane);
    const RoadSegmentIndex index = road_segment_index(layout.roads);
    const glm::vec3 by_1 = 30.0f * d1;
    struct Case {
        const char* name;
        std::size_t own;
        glm::vec3 point;
        bool corner;
        bool blocked;
    };
    const Case cases[] = {
        {"the lower index runs up to the carriageway", 0, by_1 + 3.04f * n1, false, true},
        {"... and no further", 0, by_1 + 3.1f * n1, false, false},
        {"the higher index stops 3.25 m outside", 1, {-30, 0, 7.2f}, false, true},
        {"... and beyond that it is clear", 1, {-30, 0, 7.3f}, false, false},
        {"a rounded corner claims the other's pavement", 0, by_1 + 3.1f * n1, true, true},
        {"a road without pavement within 0.6 m of its edge", 0, {43.5f, 0, 10}, false, true},
        {"... not further", 0, {43.7f, 0, 10}, false, false},
        {"another level", 0, {43.5f, 3.5f, 10}, false, false},
        {"its own road never", 2, {43.5f, 0, 10}, false, false},
    };
    for (const Case& c : cases) {
        std::vector<StreetCorner> corners;
        if (c.corner) corners.push_back({0, 1, c.point, c.point, c.point, c.point});
        EXPECT_EQ(blocked_by_road(layout, index, c.point, c.own, corners), c.blocked) << c.name;
    }
    layout.marked_segments.insert({2, 0});
    EXPECT_FALSE(blocked_by_road(layout, index, {43.5f, 0, 10}, 0, {})) << "a marked segment does not count";
    // Streets crossing at 50 degrees are not rounded.
    EXPECT_TRUE(find_street_corners(layout, index).empty());
}

TEST(TerrainPavements, FourRoundedCornersWhereTwoStreetsCross) {
    const worldgen::IslandLayout layout = crossing(0.0f, 0);
    const RoadSegmentIndex index = road_segment_index(layout.roads);
    const std::vector<StreetCorner> corners = find_street_corners(layout, index);
    ASSERT_EQ(corners.size(), 4u);
    for (const StreetCorner& c : corners) {
        EXPECT_EQ(c.street_a, 0u);
        EXPECT_EQ(c.street_b, 1u);
        EXPECT_NEAR(std::fabs(c.c.x), 7.2f, 1e-5f);
        EXPECT_NEAR(std::fabs(c.c.z), 7.2f, 1e-5f);
        EXPECT_NEAR(glm::length(c.p1 - c.c), 3.2f, 1e-5f);
        EXPECT_NEAR(glm::length(c.p2 - c.c), 3.2f, 1e-5f);
        EXPECT_NEAR(std::fabs(c.p1.z), 4.0f, 1e-5f);  // on street 0's kerb line
        EXPECT_NEAR(std::fabs(c.p2.x), 4.0f, 1e-5f);  // on street 1's
        EXPECT_NEAR(std::fabs(c.k.x), 4.0f, 1e-5f);
        EXPECT_NEAR(std::fabs(c.k.z), 4.0f, 1e-5f);
    }
    meshgen::MeshBuilder roads;
    eng::LogCapture log;
    const PavementOutput out = build_pavements(layout, index, roads);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Street corners: 4 rounded"));
    ASSERT_EQ(out.colliders.size(), 3u);  // two streets, then the corners

    // Each side of each street is cut in two at the crossing; the strips come
    // first and only their far ends are capped.
    const meshgen::MeshBuilder& m = out.pavement;
    const std::size_t strips = 2 * 2 * 2 * 12 + 8 * 4;
    ASSERT_GT(m.positions.size(), strips);
    EXPECT_FLOAT_EQ(m.positions[strips].y, 0.192f);  // the first fan triangle
    std::size_t caps = 0;
    for (std::size_t v = 0; v < strips; v += 4) {
        // No strip comes closer than the other street's outer pavement edge.
        float extent = 0.0f;
        for (std::size_t k = v; k < v + 4; ++k) {
            const glm::vec3 q = m.positions[k];
            EXPECT_GE(std::max(std::fabs(q.x), std::fabs(q.z)), 7.2f - 1e-3f);
            extent = std::max(extent, glm::length(glm::vec2(q.x - m.positions[v].x, q.z - m.positions[v].z)));
        }
        // An end cap is upright and spans the pavement's width.
        if (std::fabs(m.normals[v].y) < 0.01f && std::fabs(extent - 3.18f) < 0.01f) {
            ++caps;
            EXPECT_GT(std::max(std::fabs(m.positions[v].x), std::fabs(m.positions[v].z)), 59.9f);
        }
    }
    EXPECT_EQ(caps, 8u);
    // Ten fan triangles, ten kerb quads and ten patches per corner.
    std::size_t fan_vertices = 0;
    for (std::size_t v = strips; v < m.positions.size(); ++v) fan_vertices += std::fabs(m.positions[v].y - 0.192f) < 1e-6f;
    EXPECT_EQ(fan_vertices, 4u * 10 * 3);
    EXPECT_EQ(m.positions.size(), strips + 4u * 10 * (3 + 4));
    EXPECT_EQ(vertices_of(roads, kAsphalt), 4u * 10 * 3);
    for (std::size_t t = 0; t < roads.indices.size(); t += 3) {
        const glm::vec3 a = roads.positions[roads.indices[t]], b = roads.positions[roads.indices[t + 1]],
                        c = roads.positions[roads.indices[t + 2]];
        EXPECT_GE(glm::cross(b - a, c - a).y, 0.0f);
    }
}

TEST(TerrainPavements, CornerDressingByCultureAndRegion) {
    struct Case {
        float x;
        std::uint8_t culture;
        std::size_t drains;
        bool snow;
        bool chequered;
        bool red;
    };
    for (const Case c : {Case{0.0f, 0, 8, false, false, false}, Case{0.0f, 4, 8, false, true, false},
                         Case{0.0f, 3, 8, false, false, true}, Case{4000.0f, 0, 0, true, false, false}}) {
        const worldgen::IslandLayout layout = crossing(c.x, c.culture);
        meshgen::MeshBuilder roads;
        const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
        EXPECT_EQ(vertices_of(roads, kGrate), c.drains * 4) << "x " << c.x << " culture " << int(c.culture);
        EXPECT_EQ(vertices_of(roads, kSnowRoad), c.snow ? 4u * 10 * 3 : 0u);
        EXPECT_EQ(vertices_of(out.pavement, kKerbBlack), c.chequered ? 4u * 5 * 4 : 0u);
        EXPECT_EQ(vertices_of(out.pavement, kKerbWhite), c.chequered ? 4u * 5 * 4 : 0u);
        // The fans take the red paving's even colour.
        std::size_t red_fans = 0;
        for (std::size_t v = 0; v < out.pavement.positions.size(); ++v)
            red_fans += std::fabs(out.pavement.positions[v].y - 0.192f) < 1e-6f && same_colour(out.pavement.colours[v], kRedA);
        EXPECT_EQ(red_fans, c.red ? 4u * 10 * 3 : 0u);
    }
}

TEST(TerrainPavements, NoRoundingAtAStreetsEnd) {
    worldgen::IslandLayout layout = crossing(0.0f, 0);
    // Street 1 now stops at street 0's centre line: the far corners would round its end.
    layout.roads[1] = street({{0, 0, -60}, {0, 0, 0}}, 4.0f);
    const std::vector<StreetCorner> corners = find_street_corners(layout, road_segment_index(layout.roads));
    ASSERT_EQ(corners.size(), 2u);
    for (const StreetCorner& c : corners) EXPECT_LT(c.c.z, 0.0f);
    // Streets of different towns are never rounded.
    layout = crossing(0.0f, 0);
    layout.roads[1].from = 1;
    EXPECT_TRUE(find_street_corners(layout, road_segment_index(layout.roads)).empty());
}

TEST(TerrainPavements, CultureChangesTheStrips) {
    struct Case {
        std::uint8_t culture;
        std::int64_t town;
        glm::vec4 even, odd;
        std::size_t stripes;
        bool bicycles;
    };
    for (const Case c : {Case{0, 0, kPaveA, kPaveB, 0, false}, Case{1, 0, kPaveA, kPaveB, 10, false},
                         Case{3, 0, kRedA, kRedB, 0, true}, Case{4, 0, kPaveA, kPaveB, 0, false},
                         Case{3, 7, kPaveA, kPaveB, 0, false}}) {
        worldgen::IslandLayout layout;
        layout.towns.push_back(town(c.culture));
        std::vector<glm::vec3> pts;
        for (int i = 0; i <= 5; ++i) pts.push_back({8.0f * static_cast<float>(i), 0.0f, 0.0f});
        layout.roads.push_back(street(pts, 4.0f, c.town));
        meshgen::MeshBuilder roads;
        const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
        const meshgen::MeshBuilder& m = out.pavement;
        EXPECT_EQ(vertices_of(m, kStripe), c.stripes * 4) << "culture " << int(c.culture);
        EXPECT_EQ(vertices_of(m, kBicycle) > 0, c.bicycles) << "culture " << int(c.culture);
        // Segments alternate A, B, A, ...: three even and two odd per side; odd ones 1 mm higher.
        EXPECT_EQ(vertices_of(m, c.even), 2u * 3 * 4);
        EXPECT_EQ(vertices_of(m, c.odd), 2u * 2 * 4);
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            if (same_colour(m.colours[v], c.odd)) {
                EXPECT_FLOAT_EQ(m.positions[v].y, 0.191f);
            }
            if (same_colour(m.colours[v], c.even)) {
                EXPECT_FLOAT_EQ(m.positions[v].y, 0.19f);
            }
        }
    }
}

TEST(TerrainPavements, BicyclesEveryThirtyMetresOfRuns) {
    worldgen::IslandLayout layout;
    layout.towns.push_back(town(3));
    std::vector<glm::vec3> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back({8.0f * static_cast<float>(i), 0.0f, 0.0f});
    layout.roads.push_back(street(pts, 4.0f));
    meshgen::MeshBuilder roads;
    const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
    // 20 + 8 + 8 >= 30 in the second run, then every fourth run: segments 1, 5 and 9 on each side.
    const meshgen::MeshBuilder& m = out.pavement;
    const std::size_t per_symbol = (24 + 6 + 2) * 4;
    ASSERT_EQ(vertices_of(m, kBicycle), 6 * per_symbol);
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        if (!same_colour(m.colours[v], kBicycle)) continue;
        const glm::vec3 p = m.positions[v];
        const float nearest = std::min({std::fabs(p.x - 12.0f), std::fabs(p.x - 44.0f), std::fabs(p.x - 76.0f)});
        EXPECT_LT(nearest, 0.8f);
        EXPECT_GT(std::fabs(p.z), 4.02f);  // on the pavement
        EXPECT_LT(std::fabs(p.z), 7.2f);
        EXPECT_FLOAT_EQ(p.y, 0.194f);
        EXPECT_GT(m.normals[v].y, 0.99f);
    }
    // A stroke of no length is a quad of no width.
    meshgen::MeshBuilder dot;
    const PavementFrame frame{layout.roads[0], 0, 0.5f, 1.0f, {4, 0.19f, 5.6f}, {0, 0, 1}, {1, 0, 0}, 8.0f, kBicycle};
    paint_pavement_stroke(dot, frame, 0.1f, 0.1f, 0.1f, 0.1f, 0.02f);
    ASSERT_EQ(dot.positions.size(), 4u);
    for (const glm::vec3& p : dot.positions) EXPECT_EQ(glm::vec2(p.x, p.z), glm::vec2(dot.positions[0].x, dot.positions[0].z));
}

TEST(TerrainPavements, NoPavementWhereTheGroundDoesNotFit) {
    worldgen::IslandLayout layout;
    layout.towns.push_back(town(0));
    layout.heights.assign(worldgen::island_cells * worldgen::island_cells, 0.0f);
    // A bank 3 m high from x = 2, z = 2 on: beside the right-hand pavement's outer edge.
    for (std::size_t r = 513; r < worldgen::island_cells; ++r)
        for (std::size_t c = 513; c < worldgen::island_cells; ++c) layout.heights[r * worldgen::island_cells + c] = 3.0f;
    layout.roads.push_back(street({{-40, 0, 0}, {40, 0, 0}}, 4.0f));
    meshgen::MeshBuilder roads;
    const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
    // The ground climbs 1.5 m per metre from x = 0: the top + 0.9 is passed at x = 0.727.
    float right_end = -1e9f, left_end = -1e9f;
    const meshgen::MeshBuilder& m = out.pavement;
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        if (!(m.normals[v].y > 0.99f)) continue;
        (m.positions[v].z > 0.0f ? right_end : left_end) = std::max(m.positions[v].z > 0.0f ? right_end : left_end, m.positions[v].x);
    }
    EXPECT_LE(right_end, 0.7267f);
    EXPECT_GT(right_end, 0.7267f - 80.0f / 512.0f);
    EXPECT_FLOAT_EQ(left_end, 40.0f);
}

TEST(TerrainPavements, RoundPlaceDiscAndRing) {
    struct Case {
        float x;
        std::uint8_t culture;
        glm::vec4 disc, top;
    };
    for (const Case c : {Case{0.0f, 0, kAsphalt, kPaveA}, Case{0.0f, 3, kAsphalt, kRedA}, Case{4000.0f, 0, kSnowRoad, kPaveA}}) {
        worldgen::IslandLayout layout;
        layout.towns.push_back(town(c.culture));
        layout.roads.push_back(street({{c.x, 0, 0}, {c.x + 50, 0, 0}}, 3.0f));
        const glm::vec3 centre{c.x + 62.0f, 0.0f, 0.0f};
        layout.round_places.push_back({0, 1, centre, {1, 0, 0}, 12.0f});
        meshgen::MeshBuilder roads;
        const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
        ASSERT_EQ(out.colliders.size(), 3u);  // the street, the discs, the rings
        // 48 disc triangles facing up, slightly beyond the radius.
        ASSERT_EQ(roads.positions.size(), 48u * 3);
        EXPECT_EQ(vertices_of(roads, c.disc), 48u * 3);
        for (std::size_t v = 0; v < roads.positions.size(); ++v) {
            EXPECT_LE(glm::length(roads.positions[v] - centre - glm::vec3(0, 0.038f, 0)), 12.05f + 1e-3f);
            EXPECT_GT(roads.normals[v].y, 0.99f);
        }
        // The ring ends at a chord 13.91 m back along the road and never covers the carriageway.
        const meshgen::MeshBuilder& m = out.pavement;
        float chord = 0.0f;
        std::size_t ring = 0;
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            const glm::vec3 p = m.positions[v] - centre;
            if (std::fabs(p.y - 0.192f) < 1e-6f && same_colour(m.colours[v], c.top)) {
                ++ring;
                chord = std::min(chord, p.x);
                if (p.x < -12.0f) {
                    EXPECT_GE(std::fabs(p.z), 3.0f - 1e-3f);
                }
                // Where the ring closes its triangles have no area and no normal.
                if (glm::length(m.normals[v]) > 0.5f) {
                    EXPECT_GT(m.normals[v].y, 0.99f);
                }
            }
            // The street's strips stop where the ring begins.
            if (std::fabs(p.y - 0.19f) < 1e-6f && m.normals[v].y > 0.99f) {
                EXPECT_LE(p.x, -13.878f + 1e-3f);
            }
        }
        EXPECT_GT(ring, 0u);
        EXPECT_NEAR(chord, -(0.03f + std::sqrt(15.2f * 15.2f - 6.2f * 6.2f)), 1e-3f);
    }
}

TEST(TerrainPavements, CollidersCarryThePavementTops) {
    const worldgen::IslandLayout layout = crossing(0.0f, 0);
    meshgen::MeshBuilder roads;
    const PavementOutput out = build_pavements(layout, road_segment_index(layout.roads), roads);
    eng::PhysicsWorld world;
    for (std::uint32_t i = 0; i < out.colliders.size(); ++i) {
        eng::BodyDesc body;
        body.kind = eng::RigidBody::Static;
        body.collider = out.colliders[i];
        world.add_body(eng::Entity{i + 1, 0}, body);
    }
    struct Case { glm::vec3 from; float expect; };
    for (const Case c : {Case{{30, 5, 5.6f}, 0.19f},     // a street's pavement
                         Case{{6.0f, 5, 6.0f}, 0.192f},  // a corner fan
                         Case{{4.3f, 5, 4.3f}, 0.037f}}) {  // the asphalt patch the rounding gives up
        const std::optional<eng::RayHit> hit = world.raycast(c.from, {0, -1, 0}, 20);
        ASSERT_TRUE(hit) << c.from.x;
        EXPECT_NEAR(hit->point.y, c.expect, 1e-3f) << c.from.x;
    }
}
