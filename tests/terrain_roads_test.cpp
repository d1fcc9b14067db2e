// Road carriageways and their markings on small hand-made layouts: the strip and its
// skirts and aprons, the width profile, the line painter, crossing spots, town street
// markings per culture and country road markings per road class.
#include "engine/render.h"
#include "support/hash.h"
#include "terrain/roads.h"
#include "worldgen/generator.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace terrain;

namespace {

worldgen::Road road(std::vector<glm::vec3> points, float half_width, bool street = false,
                    std::int64_t from = worldgen::no_town, std::int64_t to = worldgen::no_town) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = street ? 1 : 0;
    r.from = from;
    r.to = to;
    return r;
}

// Points every `step` metres from a to b.
std::vector<glm::vec3> line(glm::vec3 a, glm::vec3 b, float step) {
    const int n = std::max(1, static_cast<int>(std::round(glm::length(b - a) / step)));
    std::vector<glm::vec3> out;
    for (int k = 0; k <= n; ++k) out.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(n)));
    return out;
}

worldgen::Town town(glm::vec2 centre, float radius, std::uint8_t culture) {
    worldgen::Town t;
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// No ground grid (the ground reads 0 everywhere) and the runway far away, so that no
// test road ends at the airport.
worldgen::IslandLayout layout_of(std::vector<worldgen::Road> roads, std::vector<worldgen::Town> towns = {}) {
    worldgen::IslandLayout l;
    l.roads = std::move(roads);
    l.towns = std::move(towns);
    l.grid_width = 0;
    l.grid_rows = 0;
    l.runway.centre = {-90000.0f, -90000.0f};
    return l;
}

meshgen::MeshBuilder build(const worldgen::IslandLayout& l, std::size_t i = 0) {
    const RoadSegmentIndex index = road_segment_index(l.roads);
    meshgen::MeshBuilder m;
    add_road_and_markings(m, l.roads[i], i, l, index);
    return m;
}

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

const glm::vec4 kAsphalt = srgb(0.19f, 0.19f, 0.20f);
const glm::vec4 kSnowy{0.5071f, 0.5542f, 0.6739f, 1.0f};
const glm::vec4 kWhite = srgb(0.85f, 0.85f, 0.82f);
const glm::vec4 kYellow = srgb(0.95f, 0.75f, 0.15f);
const glm::vec4 kBlueGrey = srgb(0.52f, 0.56f, 0.64f);
const glm::vec4 kRed = srgb(0.42f, 0.12f, 0.09f);
const glm::vec4 kPatch = srgb(0.145f, 0.145f, 0.155f);
const glm::vec4 kTar = srgb(0.075f, 0.075f, 0.08f);
const glm::vec4 kTownWhite = srgb(0.88f, 0.88f, 0.85f);
const glm::vec4 kCover = srgb(0.11f, 0.11f, 0.115f);
const glm::vec4 kBlueCover = srgb(0.1f, 0.3f, 0.42f);

bool same(glm::vec4 a, glm::vec4 b) { return glm::length(a - b) < 1e-5f; }

std::size_t count(const meshgen::MeshBuilder& m, glm::vec4 colour,
                  const std::function<bool(glm::vec3)>& where = [](glm::vec3) { return true; }) {
    std::size_t n = 0;
    for (std::size_t v = 0; v < m.positions.size(); ++v) n += same(m.colours[v], colour) && where(m.positions[v]);
    return n;
}

// Every triangle seen from above is counter-clockwise; with `flat_only`, of those whose
// normal is straight up (the sides and bottoms of raised letters face elsewhere).
bool all_face_up(const meshgen::MeshBuilder& m, std::size_t first_triangle, std::size_t end_triangle,
                 bool flat_only = false) {
    for (std::size_t t = first_triangle; t < end_triangle; ++t) {
        if (flat_only && m.normals[m.indices[3 * t]] != glm::vec3(0, 1, 0)) continue;
        const glm::vec3 a = m.positions[m.indices[3 * t]];
        const glm::vec3 b = m.positions[m.indices[3 * t + 1]];
        const glm::vec3 c = m.positions[m.indices[3 * t + 2]];
        if (!(glm::cross(b - a, c - a).y > 0.0f)) return false;
    }
    return true;
}

// x ranges of the quads a painter appended, in order.
std::vector<std::pair<float, float>> quad_spans(const meshgen::MeshBuilder& m) {
    std::vector<std::pair<float, float>> out;
    for (std::size_t q = 0; q + 4 <= m.positions.size(); q += 4) {
        float lo = 1e9f, hi = -1e9f;
        for (std::size_t v = q; v < q + 4; ++v) {
            lo = std::min(lo, m.positions[v].x);
            hi = std::max(hi, m.positions[v].x);
        }
        out.push_back({lo, hi});
    }
    return out;
}

}  // namespace

TEST(TerrainRoads, StripFollowsTheRoadOnItsRightAtItsWidth) {
    // An L: east along +x, then south along +z; the right of travel is +z, then -x.
    const worldgen::IslandLayout l = layout_of({road({{0, 2, 500}, {30, 2, 500}, {30, 2, 530}}, 3.0f)});
    const meshgen::MeshBuilder m = build(l);
    const std::vector<RoadStripSample> samples = road_strip_samples(l.roads[0].points, 3.0f);
    ASSERT_GE(m.positions.size(), 2 * samples.size());
    for (std::size_t q = 0; q < samples.size(); ++q) {
        const glm::vec3 right = m.positions[2 * q];
        const glm::vec3 left = m.positions[2 * q + 1];
        const glm::vec3 p = samples[q].position;
        EXPECT_NEAR(glm::length(glm::vec2{right.x - left.x, right.z - left.z}), 6.0f, 1e-4f) << q;
        EXPECT_GE(right.y - p.y, 0.042f - 1e-6f);
        EXPECT_LT(right.y - p.y, 0.043f);
        EXPECT_TRUE(same(m.colours[2 * q], kAsphalt));
        EXPECT_EQ(m.normals[2 * q], glm::vec3(0, 1, 0));
    }
    // First sample: travel +x, right is +z. Last: travel +z, right is -x.
    EXPECT_NEAR(m.positions[0].z, 503.0f, 1e-4f);
    EXPECT_NEAR(m.positions[2 * samples.size() - 2].x, 27.0f, 1e-4f);
    EXPECT_TRUE(all_face_up(m, 0, 2 * (samples.size() - 1)));
}

TEST(TerrainRoads, SkirtsHangOutwardFromBothEdges) {
    const worldgen::IslandLayout l = layout_of({road(line({0, 2, 500}, {40, 2, 500}, 10), 3.0f)});
    const meshgen::MeshBuilder m = build(l);
    // Skirt bottoms: 0.18 m under the centre line, 3 % wider than the top.
    std::size_t bottoms = 0;
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        if (std::fabs(m.positions[v].y - 1.82f) > 1e-4f) continue;
        ++bottoms;
        const float side = m.positions[v].z - 500.0f;
        EXPECT_NEAR(std::fabs(side), 3.09f, 1e-4f);
        EXPECT_GT(m.normals[v].z * side, 0.0f) << "a skirt faces away from the road";
    }
    EXPECT_EQ(bottoms, 2u * 2u * 4u);  // two sides, four segments, two bottom corners each
}

TEST(TerrainRoads, ApronsOnlyAtRaisedFreeDeadEnds) {
    const std::vector<glm::vec3> pts = line({0, 2, 500}, {40, 2, 500}, 10);
    struct Case {
        const char* what;
        float ground;  // NaN: no grid (ground at 0)
        bool round_place_at_end;
        bool road_beyond_end;
        bool airport_at_end;
        std::size_t aprons;
    };
    for (const Case& c : {Case{"raised on both ends", NAN, false, false, false, 2},
                          Case{"flush with the ground", 1.95f, false, false, false, 0},
                          Case{"a round place at the far end", NAN, true, false, false, 1},
                          Case{"another road just beyond the far end", NAN, false, true, false, 1},
                          Case{"a turning circle at the far end", NAN, false, false, true, 1}}) {
        std::vector<worldgen::Road> roads = {road(pts, 3.0f)};
        if (c.road_beyond_end) roads.push_back(road({{43, 2, 480}, {43, 2, 520}}, 3.0f));
        worldgen::IslandLayout l = layout_of(roads);
        if (!std::isnan(c.ground)) {
            l.grid_width = l.grid_rows = 2;
            l.heights.assign(4, c.ground);
        }
        if (c.round_place_at_end) l.round_places.push_back({0, 1, {40, 2, 500}, {1, 0, 0}, 8.0f});
        if (c.airport_at_end) l.runway.centre = {60.0f, 500.0f};
        const meshgen::MeshBuilder m = build(l);
        std::size_t bottoms = 0;
        for (std::size_t v = 0; v < m.positions.size(); ++v) {
            const glm::vec3 p = m.positions[v];
            if (std::fabs(p.y - 1.7f) > 1e-4f) continue;
            ++bottoms;
            EXPECT_TRUE(std::fabs(p.x + 1.4f) < 1e-4f || std::fabs(p.x - 41.4f) < 1e-4f) << c.what;
            EXPECT_NEAR(std::fabs(p.z - 500.0f), 3.09f, 1e-4f) << c.what;
            // Outward and up.
            const float out = p.x < 20.0f ? -1.0f : 1.0f;
            EXPECT_GE(m.normals[v].x * out + m.normals[v].y, 0.0f) << c.what;
            EXPECT_GT(m.normals[v].y, 0.0f) << c.what;
        }
        EXPECT_EQ(bottoms, 2 * c.aprons) << c.what;
    }
}

TEST(TerrainRoads, LiftJitterAndSnowyStretches) {
    const worldgen::Road country = road({{0, 0, 0}, {1, 0, 0}}, 3.0f);
    const worldgen::Road street = road({{0, 0, 0}, {1, 0, 0}}, 3.0f, true);
    EXPECT_FLOAT_EQ(road_lift(street, 3), 0.036f);
    EXPECT_FLOAT_EQ(road_lift(country, 0), road_lift(country, 5));
    EXPECT_NEAR(road_lift(country, 1) - road_lift(country, 0), 0.0025f, 1e-6f);
    EXPECT_NEAR(road_lift(country, 4), 0.052f, 1e-6f);
    for (std::size_t k = 0; k < 50; ++k) {
        const float j = road_jitter(0.042f, k, 7);
        EXPECT_GE(j, 0.042f);
        EXPECT_LT(j, 0.043f);
    }
    EXPECT_NE(road_hash(0, 0xA02E9F3Eu, 1), road_hash(1, 0xA02E9F3Eu, 1));
    EXPECT_NE(road_hash(0, 0xA02E9F3Eu, 1), road_hash(0, 0xA02E9F3Eu, 2));

    worldgen::IslandLayout l = layout_of({});
    EXPECT_TRUE(on_snowy_stretch(l, {5120, 0, 0}));
    EXPECT_FALSE(on_snowy_stretch(l, {3072, 0, 0}));
    EXPECT_FALSE(on_snowy_stretch(l, {5120.5f, 0, 0}));
    EXPECT_TRUE(on_snowy_stretch(l, {4000, 10, 0}));
    l.tunnels.push_back({{3900, 10, 0}, {4100, 10, 0}, 6.0f, 7.0f});
    EXPECT_FALSE(on_snowy_stretch(l, {4000, 10, 0}));
}

TEST(TerrainRoads, CarriagewayNarrowsWhereACountryRoadMeetsAStreet) {
    // A country road ending on a north-south street at x = 100.
    for (const float hw : {6.0f, 8.0f}) {
        const worldgen::IslandLayout l = layout_of(
            {road(line({0, 0, 500}, {100, 0, 500}, 2), hw), road({{100, 0, 450}, {100, 0, 550}}, 5.0f, true)});
        const RoadSegmentIndex index = road_segment_index(l.roads);
        const std::vector<std::uint8_t> flags = town_street_flags(l.roads[0], 0, l.roads, index);
        ASSERT_EQ(flags.size(), 50u);
        for (std::size_t k = 0; k < 50; ++k) EXPECT_EQ(flags[k], k >= 48 ? 1 : 0) << k;
        const RoadPaintContext ctx = road_paint_context(l.roads[0], 0, l, index, flags);
        ASSERT_EQ(ctx.profile.toggles, std::vector<float>{96.0f});
        const float taper = hw > 6.0f ? 45.0f : 20.0f;
        EXPECT_FLOAT_EQ(ctx.profile.taper, taper);
        EXPECT_FLOAT_EQ(local_half_width(ctx.profile, 96.0f), 4.0f);
        EXPECT_FLOAT_EQ(local_half_width(ctx.profile, 96.0f - taper * 0.5f), 4.0f + (hw - 4.0f) * 0.5f);
        EXPECT_FLOAT_EQ(local_half_width(ctx.profile, 96.0f - taper), hw);
        EXPECT_FLOAT_EQ(local_half_width(ctx.profile, 0.0f), hw);
        const std::vector<float> w = tapered_half_widths(ctx.cumulative, ctx.profile);
        EXPECT_FLOAT_EQ(w[48], 4.0f);
        EXPECT_FLOAT_EQ(w[0], hw);
    }
    // A street keeps its width; a small road never widens toward 4 m.
    RoadWidthProfile p{nullptr, 3.0f, {10.0f}, 20.0f};
    EXPECT_FLOAT_EQ(local_half_width(p, 10.0f), 3.0f);
    const worldgen::Road street = road({{0, 0, 0}, {1, 0, 0}}, 6.0f, true);
    p = {&street, 6.0f, {10.0f}, 20.0f};
    EXPECT_FLOAT_EQ(local_half_width(p, 10.0f), 6.0f);
    EXPECT_EQ(flag_toggle_positions({0, 0, 1, 1, 0}, {0, 1, 2, 3, 4, 5}), (std::vector<float>{2.0f, 4.0f}));
    EXPECT_EQ(segment_lengths(road({{0, 0, 0}, {3, 9, 4}, {3, 0, 4}}, 1.0f), 0, 2), (std::vector<float>{5.0f, 0.0f}));
    EXPECT_TRUE(segment_lengths(road({{0, 0, 0}, {3, 9, 4}}, 1.0f), 1, 1).empty());
}

TEST(TerrainRoads, TownStreetNearIgnoresPointsPastAStreetsEnds) {
    const std::vector<worldgen::Road> roads = {road({{100, 0, 450}, {100, 0, 550}}, 5.0f, true),
                                               road({{0, 0, 0}, {20, 0, 0}}, 5.0f)};
    const RoadSegmentIndex index = road_segment_index(roads);
    EXPECT_TRUE(town_street_near(index, roads, 1, {100, 0, 451}, 0.3f));
    EXPECT_TRUE(town_street_near(index, roads, 1, {104.6f, 0, 500}, 0.3f));
    EXPECT_FALSE(town_street_near(index, roads, 1, {104.8f, 0, 500}, 0.3f));
    EXPECT_FALSE(town_street_near(index, roads, 1, {100, 0, 449}, 0.3f));  // before its first point
    EXPECT_FALSE(town_street_near(index, roads, 1, {100, 0, 551}, 0.3f));  // after its last
    EXPECT_FALSE(town_street_near(index, roads, 0, {100, 0, 500}, 0.3f));  // the excluded road
    EXPECT_FALSE(town_street_near(index, roads, 0, {10, 0, 0}, 0.3f));     // a country road is no street
}

TEST(TerrainRoads, ACountryRoadLyingOnAStreetDrawsNothing) {
    const std::vector<glm::vec3> pts = line({0, 0, 500}, {60, 0, 500}, 10);
    const worldgen::IslandLayout l = layout_of({road(pts, 3.0f), road(pts, 5.0f, true)});
    const meshgen::MeshBuilder m = build(l);
    EXPECT_EQ(m.positions.size(), 2 * road_strip_samples(pts, 3.0f).size());
    EXPECT_TRUE(m.indices.empty());
}

TEST(TerrainRoads, FewerThanTwoPointsAddNothing) {
    const worldgen::IslandLayout l = layout_of({road({{0, 0, 0}}, 3.0f), road({}, 3.0f)});
    EXPECT_TRUE(build(l, 0).positions.empty());
    EXPECT_TRUE(build(l, 1).positions.empty());
}

TEST(TerrainRoads, PainterCutsDashesPerPiece) {
    struct Case {
        const char* what;
        std::vector<float> xs;
        DashPattern pattern;
        std::vector<std::pair<float, float>> spans;
    };
    const DashPattern dash11{1, 1.0f, 1.0f};
    for (const Case& c : {
             // The second piece starts 1.5 m into a period: dash k + 1 only, not the start of k + 2.
             Case{"one period in", {0.0f, 1.5f, 4.4f}, dash11, {{0.0f, 1.0f}, {2.0f, 3.0f}}},
             // 0.03 m of dash 0 inside the second piece is dropped.
             Case{"a sliver", {0.0f, 0.97f, 3.0f}, dash11, {{0.0f, 0.97f}, {2.0f, 3.0f}}},
             Case{"solid in thirds", {0.0f, 7.0f}, DashPattern{}, {{0.0f, 7.0f / 3}, {7.0f / 3, 14.0f / 3},
                                                                   {14.0f / 3, 7.0f}}},
             Case{"a point-like segment", {0.0f, 0.005f, 3.0f}, DashPattern{}, {{0.005f, 3.0f}}},
         }) {
        std::vector<glm::vec3> pts;
        for (const float x : c.xs) pts.push_back({x, 0, 500});
        const worldgen::IslandLayout l = layout_of({road(pts, 3.0f)});
        const RoadSegmentIndex index = road_segment_index(l.roads);
        const RoadPaintContext ctx =
            road_paint_context(l.roads[0], 0, l, index, town_street_flags(l.roads[0], 0, l.roads, index));
        meshgen::MeshBuilder m;
        paint_road_line(ctx, m, [](float) { return 0.0f; }, 0.1f, kWhite, c.pattern, false,
                        [](float, bool) { return true; }, 0.0f);
        const auto spans = quad_spans(m);
        ASSERT_EQ(spans.size(), c.spans.size()) << c.what;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            EXPECT_NEAR(spans[k].first, c.spans[k].first, 1e-4f) << c.what;
            EXPECT_NEAR(spans[k].second, c.spans[k].second, 1e-4f) << c.what;
        }
        EXPECT_TRUE(all_face_up(m, 0, m.indices.size() / 3)) << c.what;
    }
}

TEST(TerrainRoads, PainterBreaksAtSideRoadsAndSnow) {
    // A side road joins on the right (+z) at x = 30.
    const worldgen::IslandLayout l =
        layout_of({road(line({0, 0, 500}, {60, 0, 500}, 10), 3.0f), road({{30, 0, 503}, {30, 0, 540}}, 3.0f)});
    const RoadSegmentIndex index = road_segment_index(l.roads);
    const RoadPaintContext ctx = road_paint_context(l.roads[0], 0, l, index, {0, 0, 0, 0, 0, 0});
    const auto paint = [&](const RoadPaintContext& c, float offset, bool snowy_only) {
        meshgen::MeshBuilder m;
        paint_road_line(c, m, [offset](float) { return offset; }, 0.12f, kWhite, DashPattern{}, snowy_only,
                        [](float, bool) { return true; }, 0.012f);
        return m;
    };
    const auto near_join = [](glm::vec3 p) { return p.x > 27.0f && p.x < 33.0f; };
    const meshgen::MeshBuilder right = paint(ctx, 2.55f, false);
    const meshgen::MeshBuilder left = paint(ctx, -2.55f, false);
    EXPECT_EQ(count(right, kWhite, near_join), 0u);
    EXPECT_GT(count(left, kWhite, near_join), 0u);
    EXPECT_GT(count(right, kWhite), 0u);
    // Height: the road's jitter plus the extra lift.
    for (const glm::vec3& p : left.positions) {
        EXPECT_GE(p.y, 0.042f + 0.012f - 1e-6f);
        EXPECT_LT(p.y, 0.043f + 0.012f + 1e-6f);
    }

    // Across x = 3072 into the north, with a tunnel from 3100 to 3150.
    worldgen::IslandLayout north = layout_of({road(line({3000, 0, 0}, {3200, 0, 0}, 10), 3.0f)});
    north.tunnels.push_back({{3100, 0, 0}, {3150, 0, 0}, 6.0f, 7.0f});
    const RoadSegmentIndex ni = road_segment_index(north.roads);
    const RoadPaintContext nc = road_paint_context(north.roads[0], 0, north, ni, std::vector<std::uint8_t>(20, 0));
    const meshgen::MeshBuilder tracks = paint(nc, 0.0f, true);
    const meshgen::MeshBuilder lines = paint(nc, 0.0f, false);
    const auto in = [](float lo, float hi) { return [lo, hi](glm::vec3 p) { return p.x > lo && p.x < hi; }; };
    EXPECT_EQ(count(tracks, kWhite, in(3000, 3071)), 0u);
    EXPECT_GT(count(tracks, kWhite, in(3075, 3098)), 0u);
    EXPECT_EQ(count(tracks, kWhite, in(3103, 3147)), 0u);
    EXPECT_GT(count(lines, kWhite, in(3000, 3071)), 0u);
    EXPECT_EQ(count(lines, kWhite, in(3075, 3098)), 0u);
    EXPECT_GT(count(lines, kWhite, in(3103, 3147)), 0u);
}

TEST(TerrainRoads, RectanglesClampToTheRoad) {
    const worldgen::Road r = road({{0, 1, 500}, {20, 1, 500}}, 3.0f);
    meshgen::MeshBuilder m;
    paint_road_rect({&r, 20.0f, 0.05f}, m, 30.0f, 40.0f, -1.0f, 1.0f, kWhite);
    ASSERT_EQ(m.positions.size(), 4u);
    for (const glm::vec3& p : m.positions) {
        EXPECT_FLOAT_EQ(p.x, 20.0f);
        EXPECT_FLOAT_EQ(p.y, 1.05f);
        EXPECT_NEAR(std::fabs(p.z - 500.0f), 1.0f, 1e-5f);
    }
    meshgen::MeshBuilder n;
    paint_road_rect({&r, 20.0f, 0.05f}, n, 8.0f, 5.0f, 0.5f, 1.5f, kWhite);  // either order faces up
    EXPECT_TRUE(all_face_up(n, 0, 2));
    EXPECT_NEAR(n.positions[0].z, 500.5f, 1e-5f);  // positive laterals lie right of travel
}

TEST(TerrainRoads, CrossingSpotsStandBeforeEachApproach) {
    // A street along x crossed by one along z at x = 100; a country road crosses at x = 4.
    const worldgen::IslandLayout l =
        layout_of({road(line({0, 0, 200}, {200, 0, 200}, 10), 4.0f, true, 2),
                   road({{100, 0, 150}, {100, 0, 250}}, 4.0f, true, 3), road({{4, 0, 150}, {4, 0, 250}}, 3.0f)});
    const std::vector<worldgen::CrossingSpot> spots = worldgen::crossing_spots(l);
    std::vector<worldgen::CrossingSpot> first;
    for (const worldgen::CrossingSpot& s : spots)
        if (s.town == 2) first.push_back(s);
    // The crossing at x = 4 has no lower approach; the one at x = 100 has both.
    ASSERT_EQ(first.size(), 3u);
    EXPECT_NEAR(first[0].position.x, 6.75f + 5.0f, 1e-3f);  // above the stretch 1.25 .. 6.75
    EXPECT_NEAR(first[0].position.z, 200.0f - 4.7f, 1e-3f);
    EXPECT_EQ(first[0].facing, glm::vec3(-1, 0, 0));
    EXPECT_NEAR(first[1].position.x, 96.25f - 5.0f, 1e-3f);
    EXPECT_NEAR(first[1].position.z, 204.7f, 1e-3f);  // right of eastbound traffic
    EXPECT_EQ(first[1].facing, glm::vec3(1, 0, 0));
    EXPECT_NEAR(first[2].position.x, 103.75f + 5.0f, 1e-3f);
    EXPECT_NEAR(first[2].position.z, 195.3f, 1e-3f);
    EXPECT_EQ(first[2].facing, glm::vec3(-1, 0, 0));
    // The north-south street gets its two; the country road none.
    EXPECT_EQ(spots.size(), 5u);
    for (const worldgen::CrossingSpot& s : spots) EXPECT_TRUE(s.town == 2 || s.town == 3);
}

TEST(TerrainRoads, TownStreetMarkingsFollowTheCulture) {
    struct Case {
        std::uint8_t culture;
        bool yellow, word, arrow, teeth, blue;
    };
    for (const Case& c : {Case{0, true, true, false, false, false}, Case{1, false, false, false, false, true},
                          Case{2, false, true, false, false, false}, Case{3, false, false, false, true, false},
                          Case{4, false, false, true, false, false}, Case{5, true, true, true, false, false},
                          Case{6, true, true, false, false, false}, Case{7, false, false, false, false, false},
                          Case{8, false, false, false, false, false}}) {
        const worldgen::IslandLayout l =
            layout_of({road(line({0, 0, 200}, {200, 0, 200}, 10), 4.0f, true, 0),
                       road({{100, 0, 150}, {100, 0, 250}}, 4.0f, true, 0)},
                      {town({0, -3000}, 50, c.culture)});
        const meshgen::MeshBuilder m = build(l);
        SCOPED_TRACE(static_cast<int>(c.culture));
        // The crossing stretch is 96.25 .. 103.75; the lower approach stops at 91.55.
        const float stop = 91.55f;
        const auto lane = [](float lo, float hi) {
            return [lo, hi](glm::vec3 p) { return p.z > 200.11f && p.x > lo && p.x < hi; };
        };
        const auto at_x = [](float x) { return [x](glm::vec3 p) { return std::fabs(p.x - x) < 0.01f; }; };
        EXPECT_EQ(count(m, kTownWhite, at_x(stop - 0.45f)), c.teeth ? 0u : 2u) << "stop line";
        EXPECT_EQ(count(m, kTownWhite, at_x(stop - 0.6f)), c.teeth ? 6u : 0u) << "teeth";
        const auto raised = [](glm::vec3 p) { return p.y > 0.0485f + 0.003f; };
        EXPECT_EQ(count(m, kTownWhite, raised) > 0, c.word) << "STOP";
        EXPECT_EQ(count(m, kTownWhite, lane(stop - 9.0f, stop - 4.8f)) > 0, c.arrow) << "arrow";
        EXPECT_EQ(count(m, kTownWhite, lane(stop + 0.99f, stop + 4.01f)), 3u * 4u) << "zebra, right half";
        EXPECT_EQ(count(m, kTownWhite, [&](glm::vec3 p) { return at_x(stop + 1.0f)(p); }), 14u) << "zebra";
        // Centre dashes: every 9 m in yellow, else every 12 m in town white.
        const glm::vec4 dash = c.yellow ? kYellow : kTownWhite;
        EXPECT_EQ(count(m, dash, at_x(c.yellow ? 20.5f : 26.5f)), 2u) << "centre dash";
        EXPECT_EQ(count(m, dash, at_x(c.yellow ? 26.5f : 20.5f)), 0u) << "centre dash";
        EXPECT_EQ(count(m, kYellow) > 0, c.yellow);
        EXPECT_EQ(count(m, kBlueCover) > 0, c.blue) << "covers";
        EXPECT_EQ(count(m, kCover) > 0, !c.blue) << "covers";
        EXPECT_TRUE(all_face_up(m, 0, m.indices.size() / 3, true));
    }
}

TEST(TerrainRoads, StreetWithoutCrossingsAndCrossingNearItsStart) {
    // No crossing: dashes from 2.5 m to L - 2.5 m, covers only within [6, L - 6], sides alternating.
    const worldgen::IslandLayout plain =
        layout_of({road(line({0, 0, 200}, {100, 0, 200}, 10), 4.0f, true, 0)}, {town({0, -3000}, 50, 7)});
    const meshgen::MeshBuilder m = build(plain);
    EXPECT_EQ(count(m, kTownWhite, [](glm::vec3 p) { return std::fabs(p.x - 2.5f) < 1e-3f; }), 2u);
    EXPECT_EQ(count(m, kTownWhite, [](glm::vec3 p) { return p.x > 97.5f + 1e-3f; }), 0u);
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        if (!same(m.colours[v], kCover)) continue;
        EXPECT_GT(m.positions[v].x, 6.0f - 0.37f);
        EXPECT_LT(m.positions[v].x, 94.0f + 0.37f);
    }
    // Two covers in the one free stretch, one on each side (1.8 m off the centre).
    EXPECT_GT(count(m, kCover, [](glm::vec3 p) { return p.z < 198.0f; }), 0u);
    EXPECT_GT(count(m, kCover, [](glm::vec3 p) { return p.z > 202.0f; }), 0u);
    EXPECT_EQ(count(m, kTownWhite, [](glm::vec3 p) { return p.z > 200.1f; }), 0u) << "no crossing marks";

    // A crossing 4 m from the start: nothing on its lower approach, all on its upper one.
    const worldgen::IslandLayout near = layout_of(
        {road(line({0, 0, 200}, {100, 0, 200}, 10), 4.0f, true, 0), road({{4, 0, 150}, {4, 0, 250}}, 3.0f, true, 0)},
        {town({0, -3000}, 50, 5)});
    const meshgen::MeshBuilder n = build(near);
    EXPECT_EQ(count(n, kTownWhite, [](glm::vec3 p) { return p.x < 1.2f; }), 0u);
    const float stop = 6.75f + 4.7f;
    EXPECT_EQ(count(n, kTownWhite, [&](glm::vec3 p) { return std::fabs(p.x - (stop + 0.45f)) < 0.01f; }), 2u);
    EXPECT_GT(count(n, kTownWhite, [](glm::vec3 p) { return p.y > 0.0485f + 0.003f; }), 0u);
}

TEST(TerrainRoads, CloseCrossingsBlockTheArrowButNotTheWord) {
    // Crossings 96.25 .. 103.75 and 113.75 .. 121.25: ten metres apart, culture 5.
    const worldgen::IslandLayout l = layout_of({road(line({0, 0, 200}, {200, 0, 200}, 10), 4.0f, true, 0),
                                                road({{100, 0, 150}, {100, 0, 250}}, 4.0f, true, 0),
                                                road({{117.5f, 0, 150}, {117.5f, 0, 250}}, 4.0f, true, 0)},
                                               {town({0, -3000}, 50, 5)});
    const meshgen::MeshBuilder m = build(l);
    const float stop = 103.75f + 4.7f;  // the first crossing's upper approach, westbound lane (z < 200)
    const auto lane = [](float lo, float hi) {
        return [lo, hi](glm::vec3 p) { return p.z < 199.9f && p.x > lo && p.x < hi; };
    };
    EXPECT_EQ(count(m, kTownWhite, lane(stop + 5.9f, stop + 9.0f)), 0u) << "no arrow";
    EXPECT_GT(count(m, kTownWhite, [&](glm::vec3 p) {
                  return lane(stop + 1.0f, stop + 4.2f)(p) && p.y > 0.0485f + 0.003f;
              }),
              0u)
        << "the word";
    EXPECT_EQ(count(m, kTownWhite, [&](glm::vec3 p) { return std::fabs(p.x - (stop + 0.45f)) < 0.01f; }), 2u);
}

TEST(TerrainRoads, RuralRulesForLanesOvertakingAndWear) {
    const std::vector<worldgen::Town> towns = {town({-100, 500}, 100, 3)};
    const worldgen::Road r = road(line({0, 0, 500}, {1200, 0, 500}, 20), 3.0f, false, 0);
    EXPECT_TRUE(in_cycle_lane_zone(r, 3.0f, towns, 0.0f));
    EXPECT_TRUE(in_cycle_lane_zone(r, 3.0f, towns, 699.0f));
    EXPECT_FALSE(in_cycle_lane_zone(r, 3.0f, towns, 701.0f));
    EXPECT_FALSE(in_cycle_lane_zone(r, 6.5f, towns, 10.0f));
    worldgen::Road street = r;
    street.has_pavement = 1;
    EXPECT_FALSE(in_cycle_lane_zone(street, 3.0f, towns, 10.0f));
    worldgen::Road other_culture = r;
    EXPECT_FALSE(in_cycle_lane_zone(other_culture, 3.0f, {town({-100, 500}, 100, 2)}, 10.0f));
    worldgen::Road linked = road(line({0, 0, 500}, {1200, 0, 500}, 20), 3.0f, false, 5, 0);  // town 5: none
    EXPECT_TRUE(in_cycle_lane_zone(linked, 3.0f, towns, 10.0f));

    EXPECT_FALSE(road_wear_allowed(r, 1200, towns, 800, 699));
    EXPECT_TRUE(road_wear_allowed(r, 1200, towns, 800, 820));
    EXPECT_FALSE(road_wear_allowed(r, 1200, {town({900, 500}, 50, 0)}, 800, 860));

    // Overtaking: junctions, towns, crests and bends.
    const worldgen::Road straight = road(line({0, 0, 500}, {1000, 0, 500}, 20), 3.0f);
    EXPECT_FALSE(no_overtaking_at(straight, 1000, {}, {}, 500));
    EXPECT_TRUE(no_overtaking_at(straight, 1000, {540}, {}, 500));
    EXPECT_FALSE(no_overtaking_at(straight, 1000, {546}, {}, 500));
    EXPECT_TRUE(no_overtaking_at(straight, 1000, {}, {town({500, 600}, 50, 0)}, 500));
    EXPECT_FALSE(no_overtaking_at(straight, 1000, {}, {town({500, 620}, 50, 0)}, 500));
    std::vector<glm::vec3> crest = line({0, 0, 500}, {1000, 0, 500}, 20);
    for (glm::vec3& p : crest) p.y = 2.0f * std::max(0.0f, 1.0f - std::fabs(p.x - 500.0f) / 60.0f);
    EXPECT_TRUE(no_overtaking_at(road(crest, 3.0f), 1000, {}, {}, 500));
    const std::vector<glm::vec3> bend = {{0, 0, 500}, {500, 0, 500}, {1000, 0, 500 + 500 * std::tan(0.3f)}};
    const worldgen::Road bent = road(bend, 3.0f);
    EXPECT_TRUE(no_overtaking_at(bent, worldgen::total_length(bent), {}, {}, 500));
    EXPECT_FALSE(no_overtaking_at(bent, worldgen::total_length(bent), {}, {}, 200));
}

TEST(TerrainRoads, CountryMarkingsPerRoadClass) {
    const auto z_near = [](float z, float tol = 0.2f) {
        return [z, tol](glm::vec3 p) { return std::fabs(p.z - z) < tol; };
    };
    const auto x_in = [](float lo, float hi) { return [lo, hi](glm::vec3 p) { return p.x > lo && p.x < hi; }; };
    const auto both = [](std::function<bool(glm::vec3)> a, std::function<bool(glm::vec3)> b) {
        return [a, b](glm::vec3 p) { return a(p) && b(p); };
    };
    const std::vector<worldgen::Town> far = {town({0, -3000}, 50, 0), town({0, -2000}, 50, 5),
                                             town({0, -4000}, 50, 1)};

    {
        SCOPED_TRACE("plain country road between cultures 0 and 5");
        const meshgen::MeshBuilder m =
            build(layout_of({road(line({0, 0, 500}, {1200, 0, 500}, 20), 3.0f, false, 0, 1)}, far));
        EXPECT_GT(count(m, kWhite, z_near(502.55f)), 0u) << "right edge";
        EXPECT_GT(count(m, kWhite, z_near(497.45f)), 0u) << "left edge";
        EXPECT_GT(count(m, kYellow, z_near(500.0f)), 0u) << "yellow centre dashes";
        EXPECT_EQ(count(m, kWhite, z_near(500.0f, 0.5f)), 0u);
        EXPECT_EQ(count(m, kRed), 0u);
        EXPECT_GT(count(m, kPatch), 0u);
        EXPECT_GT(count(m, kTar), 0u);
        EXPECT_EQ(count(m, kBlueGrey), 0u);
    }
    {
        SCOPED_TRACE("a culture-1 town at the far end makes the centre white");
        const meshgen::MeshBuilder m =
            build(layout_of({road(line({0, 0, 500}, {600, 0, 500}, 20), 3.0f, false, 0, 2)}, far));
        EXPECT_GT(count(m, kWhite, z_near(500.0f)), 0u);
        EXPECT_EQ(count(m, kYellow), 0u);
    }
    {
        SCOPED_TRACE("east of x = 5120 the centre is white");
        const meshgen::MeshBuilder m =
            build(layout_of({road(line({5200, 0, 500}, {5800, 0, 500}, 20), 3.0f, false, 0, 1)}, far));
        EXPECT_GT(count(m, kWhite, z_near(500.0f)), 0u);
        EXPECT_EQ(count(m, kYellow), 0u);
    }
    {
        SCOPED_TRACE("cycle lanes within 700 m of a culture-3 town");
        const meshgen::MeshBuilder m = build(layout_of({road(line({0, 0, 500}, {1200, 0, 500}, 20), 3.0f, false, 0)},
                                                       {town({-100, 500}, 100, 3)}));
        EXPECT_GT(count(m, kRed, x_in(0, 680)), 0u);
        EXPECT_EQ(count(m, kRed, x_in(720, 1200)), 0u);
        EXPECT_EQ(count(m, kWhite, both(x_in(0, 680), z_near(502.55f))), 0u) << "no edge line there";
        EXPECT_GT(count(m, kWhite, both(x_in(0, 680), z_near(500.0f + 3.0f - 1.82f, 0.1f))), 0u) << "lane line";
        EXPECT_GT(count(m, kWhite, both(x_in(720, 1200), z_near(502.55f))), 0u);
        EXPECT_EQ(count(m, kWhite, both(x_in(0, 680), z_near(500.0f))), 0u) << "no centre line in the zone";
        EXPECT_GT(count(m, kWhite, both(x_in(720, 1200), z_near(500.0f))), 0u) << "a white centre beyond";
    }
    {
        SCOPED_TRACE("a wide road never has cycle lanes");
        const meshgen::MeshBuilder m = build(layout_of({road(line({0, 0, 500}, {1200, 0, 500}, 20), 7.0f, false, 0)},
                                                       {town({-100, 500}, 100, 3)}));
        EXPECT_EQ(count(m, kRed), 0u);
        EXPECT_GT(count(m, kWhite, z_near(506.55f)), 0u) << "edge line";
        EXPECT_GT(count(m, kYellow, z_near(500.9f, 0.1f)), 0u) << "double yellow";
        EXPECT_GT(count(m, kYellow, z_near(499.1f, 0.1f)), 0u) << "double yellow";
        EXPECT_GT(count(m, kYellow, [](glm::vec3 p) {
                      return std::fabs(p.z - 500.0f) > 0.3f && std::fabs(p.z - 500.0f) < 0.7f;
                  }),
                  0u)
            << "hatching";
        EXPECT_GT(count(m, kWhite, z_near(500.0f + 0.46f * 7.0f, 0.11f)), 0u) << "lane line";
        EXPECT_EQ(count(m, kWhite, z_near(500.0f, 0.5f)), 0u) << "no single centre line";
    }
    {
        SCOPED_TRACE("a wide town street: the double yellow and lane lines, no edge lines or wear");
        const meshgen::MeshBuilder m =
            build(layout_of({road(line({0, 0, 500}, {300, 0, 500}, 20), 7.0f, true, 0)}, far));
        EXPECT_GT(count(m, kYellow, z_near(500.9f, 0.1f)), 0u);
        EXPECT_GT(count(m, kWhite, z_near(500.0f + 0.46f * 7.0f, 0.11f)), 0u);
        EXPECT_EQ(count(m, kWhite, z_near(506.55f)), 0u);
        EXPECT_EQ(count(m, kPatch), 0u);
        EXPECT_EQ(count(m, kTar), 0u);
    }
    {
        SCOPED_TRACE("a closed loop: edge lines only");
        const meshgen::MeshBuilder m = build(layout_of(
            {road({{0, 0, 500}, {300, 0, 500}, {300, 0, 800}, {0, 0, 800}, {0, 0, 500}}, 3.0f)}, far));
        EXPECT_GT(count(m, kWhite), 0u);
        EXPECT_EQ(count(m, kWhite, both(x_in(20, 280), z_near(500.0f, 0.5f))), 0u);
        EXPECT_EQ(count(m, kYellow), 0u);
        EXPECT_EQ(count(m, kPatch), 0u);
        EXPECT_EQ(count(m, kTar), 0u);
    }
    {
        SCOPED_TRACE("snow: wheel tracks instead of paint, paint again in a tunnel");
        worldgen::IslandLayout l = layout_of({road(line({4000, 0, 500}, {4600, 0, 500}, 20), 3.0f, false, 0, 1)}, far);
        l.tunnels.push_back({{4300, 0, 500}, {4500, 0, 500}, 6.0f, 7.0f});
        const meshgen::MeshBuilder m = build(l);
        EXPECT_GT(count(m, kSnowy), 0u);
        EXPECT_GT(count(m, kAsphalt, x_in(4320, 4480)), 0u);
        EXPECT_EQ(count(m, kWhite, x_in(4000, 4290)), 0u);
        EXPECT_EQ(count(m, kYellow, x_in(4000, 4290)), 0u);
        EXPECT_GT(count(m, kWhite, x_in(4310, 4490)), 0u);
        for (const float z : {500.0f - 3.32f, 500.0f - 1.68f, 500.0f + 1.68f, 500.0f + 3.32f})
            EXPECT_GT(count(m, kBlueGrey, both(x_in(4000, 4290), z_near(z, 0.25f))), 0u) << z;
        EXPECT_EQ(count(m, kBlueGrey, x_in(4310, 4490)), 0u);
    }
}

TEST(TerrainRoads, Seed1337RoadsAreWholeAndPinned) {
    const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    const RoadSegmentIndex index = road_segment_index(world.roads);
    meshgen::MeshBuilder m;
    for (std::size_t i = 0; i < world.roads.size(); ++i) add_road_and_markings(m, world.roads[i], i, world, index);
    ASSERT_EQ(m.normals.size(), m.positions.size());
    ASSERT_EQ(m.colours.size(), m.positions.size());
    ASSERT_EQ(m.indices.size() % 3, 0u);
    for (const std::uint32_t v : m.indices) ASSERT_LT(v, m.positions.size());
    for (std::size_t v = 0; v < m.positions.size(); ++v) {
        ASSERT_TRUE(std::isfinite(m.positions[v].x) && std::isfinite(m.positions[v].y) &&
                    std::isfinite(m.positions[v].z))
            << v;
        ASSERT_NEAR(glm::length(m.normals[v]), 1.0f, 1e-3f) << v;
    }
    // The island's towns include cultures 0 and 3: yellow paint and red cycle lanes.
    EXPECT_GT(count(m, kYellow), 0u);
    EXPECT_GT(count(m, kRed), 0u);
    EXPECT_GT(count(m, kTownWhite), 0u);

    // Spots stand beside a street of their town.
    const std::vector<worldgen::CrossingSpot> spots = worldgen::crossing_spots(world);
    EXPECT_FALSE(spots.empty());
    for (const worldgen::CrossingSpot& s : spots) {
        ASSERT_LT(s.town, world.towns.size());
        EXPECT_NEAR(glm::length(s.facing), 1.0f, 1e-4f);
    }

    // Pinned for this toolchain (g++ 12, x86-64, no contraction): any change to the
    // roads of seed 1337 or to how they are drawn moves it.
    const std::uint64_t h = test::mesh_hash(m);
    EXPECT_EQ(h, 0x8aa112a65b677fb1ull) << std::hex << h << " with " << std::dec << m.positions.size() << " vertices";
}
