// The road segment index, the other-road and crossing questions, strip
// samples, face-up clean-up and the turning circles at road ends.
#include "terrain/road_index.h"
#include "worldgen/generator.h"
#include "worldgen/road_crossings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace terrain;

namespace {

worldgen::Road road(std::vector<glm::vec3> points, float half_width, bool street = false) {
    worldgen::Road r;
    r.points = std::move(points);
    r.lengths = worldgen::running_lengths(r.points);
    r.half_width = half_width;
    r.has_pavement = street ? 1 : 0;
    return r;
}

std::size_t entries_of(const RoadSegmentIndex& index, SegmentRef ref) {
    std::size_t n = 0;
    for (const auto& [cell, list] : index.cells)
        for (const SegmentRef& r : list) n += r == ref;
    return n;
}

}  // namespace

TEST(TerrainRoadIndex, SegmentsGoInTheCellsAroundTheirSamples) {
    const std::vector<worldgen::Road> roads = {road({{4, 0, 4}, {4, 0, 4}}, 4.0f), road({{0, 0, 0}, {40, 0, 0}}, 4.0f)};
    const RoadSegmentIndex index = road_segment_index(roads);
    // A point has one sample: the nine cells around it, each once.
    EXPECT_EQ(entries_of(index, {0, 0}), 9u);
    // 40 m along x: cells -1..6 in x, -1..1 in z.
    EXPECT_EQ(entries_of(index, {1, 0}), 24u);
    EXPECT_EQ(segment_cell(std::numeric_limits<float>::quiet_NaN(), -1e30f).x, 0);
    EXPECT_EQ(segment_cell(0.0f, -1e30f).z, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(segment_cell(-0.5f, 8.0f).x, -1);
    EXPECT_EQ(segment_cell(-0.5f, 8.0f).z, 1);
}

TEST(TerrainRoadIndex, OtherRoadNearIsStrictAndSkipsTheExcludedRoad) {
    const std::vector<worldgen::Road> roads = {road({{0, 0, 0}, {40, 0, 0}}, 4.0f), road({{20, 0, -20}, {20, 0, 20}}, 5.0f)};
    const RoadSegmentIndex index = road_segment_index(roads);
    EXPECT_FALSE(other_road_near(index, roads, 0, {5, 0, 1}, 0.0f));  // only road 0 here
    EXPECT_TRUE(other_road_near(index, roads, 1, {5, 0, 1}, 0.0f));
    EXPECT_FALSE(other_road_near(index, roads, 1, {5, 0, 4}, 0.0f));   // exactly at the half width
    EXPECT_TRUE(other_road_near(index, roads, 1, {5, 0, 4}, -0.6f));   // a negative margin widens it
    EXPECT_FALSE(other_road_near(index, roads, 1, {5, 3.5f, 1}, 0.0f));  // a different level
    EXPECT_FALSE(other_road_near(index, roads, 1, {500, 0, 500}, 0.0f));  // no cell
    EXPECT_FALSE(other_road_near(RoadSegmentIndex{}, roads, 1, {5, 0, 1}, 0.0f));
}

TEST(TerrainRoadIndex, CrossingStretchesAlongAStreet) {
    std::vector<glm::vec3> pts;
    for (float x = 0; x <= 100; x += 10) pts.push_back({x, 0, 0});
    const std::vector<worldgen::Road> roads = {
        road(pts, 4.0f, true),
        road({{46, 0, -30}, {46, 0, 30}}, 6.1f),
        road({{0, 0, 1}, {100, 0, 2}}, 5.0f),  // runs alongside: no crossing
        road({{80, 0, -30}, {80, 0, 30}}, 3.0f),
    };
    const RoadSegmentIndex index = road_segment_index(roads);
    const std::vector<worldgen::CrossingStretch> stretches = worldgen::road_crossings(roads[0], 0, roads, index);
    ASSERT_EQ(stretches.size(), 2u);
    EXPECT_EQ(stretches[0], worldgen::CrossingStretch(40.0f, 52.0f));
    EXPECT_EQ(stretches[1], worldgen::CrossingStretch(77.25f, 82.75f));
    EXPECT_EQ(worldgen::crossing_flags(roads[0], 0, roads, index, 400).size(), 401u);
    // A road without points samples its start alone.
    EXPECT_LE(worldgen::road_crossings(road({}, 4.0f), 9, roads, index).size(), 1u);
}

TEST(TerrainRoadIndex, StripSamplesCutTurningClimbsFiner) {
    EXPECT_TRUE(road_strip_samples({{0, 0, 0}}, 4.0f).empty());
    // Straight and level: one piece and the end sample.
    const auto straight = road_strip_samples({{0, 0, 0}, {10, 0, 0}}, 4.0f);
    ASSERT_EQ(straight.size(), 2u);
    EXPECT_EQ(straight[1].t, 1.0f);
    EXPECT_EQ(straight[1].segment, 0u);
    EXPECT_EQ(straight[1].position, glm::vec3(10, 0, 0));
    EXPECT_NEAR(straight[0].side.z, 1.0f, 1e-6f);  // right of travel along +x is +z
    // Turning while it climbs: more pieces, at most 24.
    const auto bend = road_strip_samples({{0, 0, 0}, {10, 2, 0}, {10, 4, 10}}, 4.0f);
    EXPECT_GT(bend.size(), 3u);
    EXPECT_LE(bend.size(), 24u * 2 + 1);
    for (const RoadStripSample& s : bend) EXPECT_NEAR(glm::length(s.side), 1.0f, 1e-5f);
    // A zero-length road falls back to a fixed side.
    const auto still = road_strip_samples({{3, 0, 3}, {3, 0, 3}}, 4.0f);
    ASSERT_EQ(still.size(), 2u);
    EXPECT_EQ(still[1].side, glm::vec3(-1, 0, 0));
}

TEST(TerrainRoadIndex, FaceUpTurnsDownwardPiecesOnly) {
    meshgen::MeshBuilder b;
    meshgen::add_quad(b, {0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, glm::vec4(1));
    const auto before = b.indices;
    const auto normals = b.normals;
    face_up(b, 4);  // nothing added since vertex 4
    EXPECT_EQ(b.indices, before);
    EXPECT_EQ(b.normals, normals);
    face_up(b, 0);
    // (0,0,0), (1,0,0), (1,0,1) faces down: flipped.
    EXPECT_EQ(b.indices[1], before[2]);
    EXPECT_EQ(b.indices[2], before[1]);
    for (const glm::vec3& n : b.normals) EXPECT_EQ(n, glm::vec3(0, 1, 0));
    const auto flipped = b.indices;
    face_up(b, 0);
    EXPECT_EQ(b.indices, flipped);  // already up
}

TEST(TerrainRoadIndex, TurningCircleAtTheAirportAndTheOuterIslets) {
    worldgen::IslandLayout l;
    l.runway.centre = {0, 0};
    l.runway.width = 34.0f;
    worldgen::Road airport = road({{0, 5, -150}, {0, 5, -60}}, 5.0f);
    airport.from = 0;
    airport.to = worldgen::no_town;
    const auto circle = road_end_circle(airport, l);
    ASSERT_TRUE(circle);
    EXPECT_EQ(circle->centre, glm::vec3(0, 5, -50));
    EXPECT_EQ(circle->radius, 10.0f);
    airport.points.back().z = -63.0f;  // 63 m out: beyond 34 / 2 + 45
    EXPECT_FALSE(road_end_circle(airport, l));

    worldgen::Islet dunes;
    dunes.kind = worldgen::IsletKind::Dunes;
    dunes.bridge_start = {300, 0};
    l.islets = {dunes};
    worldgen::Road bridge = road({{301, 3, 0}, {301, 3, 100}}, 5.0f);
    bridge.from = worldgen::islet_end;
    const auto pad = road_end_circle(bridge, l);
    ASSERT_TRUE(pad);
    EXPECT_EQ(pad->centre, glm::vec3(301, 3, -10));
    l.islets[0].kind = worldgen::IsletKind::Speedway;  // it has its track
    EXPECT_FALSE(road_end_circle(bridge, l));
    bridge.points.resize(1);
    EXPECT_FALSE(road_end_circle(bridge, l));
}
