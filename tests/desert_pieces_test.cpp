// The placement pieces the regions share: variant meshes, the empty-builder skip, the
// nearest-road scans, the solid pieces and the post sign.
#include <gtest/gtest.h>

#include <cmath>

#include "desert/desert.h"
#include "solids/solids.h"
#include "worldgen/layout.h"

namespace {

worldgen::Road straight(glm::vec3 a, glm::vec3 b, float half_width, bool pavement = false) {
    worldgen::Road r;
    r.points = {a, b};
    r.lengths = {0.0f, glm::distance(a, b)};
    r.half_width = half_width;
    r.has_pavement = pavement ? 1 : 0;
    return r;
}

// An island road, then region roads along z at x = 2000: two the same distance either side of
// x = 2000, a town street on the line itself and one far off.
std::vector<worldgen::Road> roads() {
    return {straight({2000, 0, -100}, {2000, 0, 100}, 5.0f),
            straight({1997, 0, -100}, {1997, 0, 100}, 4.0f),
            straight({2003, 0, -100}, {2003, 0, 100}, 4.0f),
            straight({2000, 0, -100}, {2000, 0, 100}, 4.0f, true),
            straight({2400, 0, -100}, {2400, 0, 100}, 4.0f)};
}

std::optional<desert::RoadHit> nearest(const std::vector<worldgen::Road>& rs, glm::vec3 p,
                                       const desert::RoadBoxes* boxes = nullptr) {
    const std::optional<desert::RoadHit> first = desert::first_mainland_road(rs, 1, p, boxes);
    if (!first) return std::nullopt;
    return desert::nearest_mainland_road_rest(rs, *first, p, boxes);
}

TEST(DesertPieces, TheNearestMainlandRoadKeepsToTheBandAndTheEarlierRoadOnTies) {
    std::vector<worldgen::Road> rs = roads();
    // Roads across the band's edges, to ask exactly at x = 1024 and 3072.
    rs.push_back(straight({1024, 0, 500}, {3072.01f, 0, 500}, 4.0f));
    const desert::RoadBoxes boxes = desert::road_boxes(rs);
    struct Case {
        glm::vec3 at;
        std::optional<std::size_t> road;
    };
    for (const Case& c : {Case{{2000, 0, 0}, 1}, Case{{2002, 0, 0}, 2}, Case{{1998.5f, 0, 0}, 1},
                          Case{{2400, 0, 50}, 4}, Case{{2200, 0, 0}, std::nullopt}, Case{{1024, 0, 500}, std::nullopt},
                          Case{{3072, 0, 500}, 5}, Case{{3072.01f, 0, 500}, std::nullopt}}) {
        for (const desert::RoadBoxes* b : {static_cast<const desert::RoadBoxes*>(nullptr), &boxes}) {
            const std::optional<desert::RoadHit> hit = nearest(rs, c.at, b);
            ASSERT_EQ(hit.has_value(), c.road.has_value()) << c.at.x << ", " << c.at.z;
            if (hit) {
                EXPECT_EQ(hit->road, *c.road) << c.at.x << ", " << c.at.z;
            }
        }
    }
    // The island's own road and the town street are never taken, however near.
    const std::optional<desert::RoadHit> hit = nearest(rs, {2000, 0, 0});
    ASSERT_TRUE(hit);
    EXPECT_FLOAT_EQ(hit->distance, 3.0f);
    EXPECT_FLOAT_EQ(hit->along, 100.0f);
}

TEST(DesertPieces, TheNearestListedRoadTakesOnlyTheListAndPassesOverIndicesItDoesNotHave) {
    const std::vector<worldgen::Road> rs = roads();
    const std::vector<std::uint64_t> listed{3, 2, 99, 1};
    // The town street lies on the point: listed roads take no pavement test.
    std::optional<desert::RoadHit> hit = desert::nearest_listed_road(listed, rs, {2000, 0, 0}, std::nullopt);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->road, 3u);
    // Within half width + 1 m only: 3 m from roads 1 and 2 (half width 4) but not from 4.
    hit = desert::nearest_listed_road(std::vector<std::uint64_t>{4, 2, 1}, rs, {2000, 0, 0}, std::nullopt);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->road, 2u) << "the earlier of two at the same distance";
    EXPECT_FALSE(desert::nearest_listed_road(std::vector<std::uint64_t>{4}, rs, {2000, 0, 0}, std::nullopt));
}

TEST(DesertPieces, SkippingEmptyBuildersYieldsOnlyThoseWithPositions) {
    meshgen::MeshBuilder one, two;
    meshgen::add_triangle(one, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, glm::vec4{1.0f});
    meshgen::add_quad(two, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, glm::vec4{1.0f});
    std::vector<meshgen::MeshBuilder> list{{}, one, {}, two};
    std::size_t next = 0;
    std::optional<meshgen::MeshBuilder> b = desert::skip_empty_builders(list, next);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->positions.size(), 3u);
    b = desert::skip_empty_builders(list, next);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->positions.size(), 4u);
    EXPECT_FALSE(desert::skip_empty_builders(list, next));
    EXPECT_FALSE(desert::skip_empty_builders(list, next));
}

TEST(DesertPieces, VariantRangesAddTheirMeshesAndCactiFollowTheWorldSeed) {
    eng::Assets<eng::Mesh> meshes;
    std::vector<desert::ShapeVariant> shapes;
    std::vector<eng::Handle<eng::Mesh>> handles;
    desert::shape_variants_a(meshes, 3, 3, shapes);
    desert::saguaro_variants(meshes, 2, 2, handles);
    mainland::cactus_variants(meshes, 1337, 0, 0, handles);
    EXPECT_EQ(meshes.len(), 0u) << "an empty range adds nothing";
    EXPECT_TRUE(shapes.empty() && handles.empty());

    desert::shape_variants_a(meshes, 0, 2, shapes);
    desert::shape_variants_b(meshes, 1, 2, shapes);
    ASSERT_EQ(shapes.size(), 3u);
    EXPECT_EQ(shapes[2].points, desert::build_ledge_mesh(921).hull_points);
    EXPECT_EQ(shapes[1].points, desert::build_boulder_mesh(901).hull_points);

    auto cactus = [&](std::uint64_t world_seed) {
        std::vector<eng::Handle<eng::Mesh>> out;
        mainland::cactus_variants(meshes, world_seed, 1, 2, out);
        return meshes.get(out.at(0))->positions;
    };
    EXPECT_EQ(cactus(1337), cactus(1337));
    EXPECT_NE(cactus(1337), cactus(1338));
}

TEST(DesertPieces, ChunksSaturateAtTheBandsEdges) {
    struct Case {
        float x, z;
        std::size_t chunk;
    };
    for (const Case& c : {Case{1025, -1023, 0}, Case{1000, -2000, 0}, Case{1280, -1024, 1}, Case{3072, 1024, 63},
                          Case{5000, 0, 4 * 8 + 7}, Case{2000, 100, 4 * 8 + 3}, Case{NAN, 0, 4 * 8}}) {
        EXPECT_EQ(desert::chunk_of(c.x, c.z), c.chunk) << c.x << ", " << c.z;
    }
}

TEST(DesertPieces, SolidPiecesTakeHalvesAndAnEmptyListGivesNoCompound) {
    EXPECT_FALSE(solids::compound_of({}));
    const solids::SolidPiece box{{1, 2, 3}, glm::quat{1, 0, 0, 0}, false, {0.5f, 1.0f, 2.0f}};
    const solids::SolidPiece post{{0, 0, 0}, glm::quat{1, 0, 0, 0}, true, {0.3f, 2.0f, 0.0f}};
    EXPECT_NEAR(solids::collider_of(box).volume(), 1.0f * 2.0f * 4.0f, 1e-4f);
    EXPECT_NEAR(solids::collider_of(post).volume(), 3.14159265f * 0.09f * 4.0f, 1e-3f);
    const std::optional<eng::Collider> both = solids::compound_of({box, post});
    ASSERT_TRUE(both);
    EXPECT_EQ(both->kind(), eng::ColliderKind::Compound);
}

TEST(DesertPieces, APostSignStandsOnTwoPostsWithItsTextFacingTheReader) {
    struct Case {
        glm::vec3 facing;
        glm::vec3 right;  // along which the posts stand and the text reads
    };
    for (const Case& c : {Case{{0, 0, 0}, {0, 0, 1}}, Case{{1, 0, 0}, {0, 0, 1}}, Case{{0, 5, -2}, {1, 0, 0}}}) {
        meshgen::MeshBuilder b;
        std::vector<solids::SolidPiece> pieces;
        const glm::vec3 ground{10.0f, 2.0f, -4.0f};
        woods::add_post_sign(b, pieces, ground, c.facing, {"HELLO", "SLOW DOWN"}, 3.2f, 1.4f, glm::vec4{1.0f},
                             glm::vec4{0.0f, 0.0f, 0.0f, 1.0f});
        ASSERT_EQ(pieces.size(), 2u) << "the two posts, none for the board";
        const float u = 1.4f * 0.5f + 0.9f;
        EXPECT_NEAR(glm::distance(pieces[0].position, ground - 1.4f * c.right + glm::vec3{0, u, 0}), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(pieces[1].position, ground + 1.4f * c.right + glm::vec3{0, u, 0}), 0.0f, 1e-4f);
        EXPECT_EQ(pieces[0].half_extents, glm::vec3(0.07f, u, 0.07f));
        EXPECT_FALSE(pieces[0].cylinder);
        // Letters stand out on the reader's side, the side the facing comes from.
        const glm::vec3 n = glm::cross(c.right, glm::vec3{0, 1, 0});  // -facing
        float front = -1e9f, top = -1e9f;
        for (std::size_t i = 3 * 24; i < b.positions.size(); ++i)
            front = std::max(front, glm::dot(b.positions[i] - ground, n));
        for (const glm::vec3& p : b.positions) top = std::max(top, p.y - ground.y);
        EXPECT_GT(front, 0.06f) << "lettering in front of the board";
        EXPECT_NEAR(top, 1.4f + 1.8f, 1e-4f) << "the posts' tops";
    }
}

}  // namespace
