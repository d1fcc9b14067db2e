// The bridge builder: what stands where along a fixture road over a channel, the loft
// and quad helpers, and the entities spawned for a road with and without a bridge.
#include "engine/physics.h"
#include "engine/render.h"
#include "islets/islets.h"
#include "support/channel.h"
#include "worldgen/bridges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace {

using solids::SolidPiece;

// Every triangle's normal points away from `inside`.
bool faces_out(const meshgen::MeshBuilder& m, glm::vec3 inside) {
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const glm::vec3 a = m.positions[m.indices[t]];
        const glm::vec3 b = m.positions[m.indices[t + 1]];
        const glm::vec3 c = m.positions[m.indices[t + 2]];
        if (glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f - inside) <= 0.0f) return false;
    }
    return true;
}

std::vector<glm::vec3> square(float y) { return {{-1, y, -1}, {1, y, -1}, {1, y, 1}, {-1, y, 1}}; }

}  // namespace

TEST(IsletsBridgeCounters, PiersEveryFourthLampsEverySixthOnAlternateSides) {
    std::vector<int> piers;
    std::map<int, float> lamps;
    for (int k = 0; k < 28; ++k) {
        if (islets::pier_on_segment(k)) piers.push_back(k);
        if (const std::optional<float> side = islets::lamp_side(k)) lamps[k] = *side;
    }
    EXPECT_EQ(piers, (std::vector<int>{0, 4, 8, 12, 16, 20, 24}));
    EXPECT_EQ(lamps, (std::map<int, float>{{3, 1.0f}, {9, -1.0f}, {15, 1.0f}, {21, -1.0f}, {27, 1.0f}}));
}

TEST(IsletsBridgeHelpers, QuadOnALine) {
    const std::vector<islets::BridgeLine> lines{{{0, 0, 0}, {0, 0, 1}}, {{1, 2, 3}, {1, 0, 0}}};
    const std::array<glm::vec3, 4> q = islets::quad_on_line(lines, 1, 5.0f, 2.0f, 0.5f, 3.0f);
    EXPECT_EQ(q, (std::array<glm::vec3, 4>{glm::vec3{8, 5, 3}, glm::vec3{4, 5, 3}, glm::vec3{4, 2.5f, 3},
                                           glm::vec3{8, 2.5f, 3}}));
}

TEST(IsletsBridgeHelpers, LoftsClosedTubesFacingOut) {
    struct Case {
        const char* what;
        std::vector<std::vector<glm::vec3>> sections;
        std::size_t triangles;
    };
    const Case cases[] = {
        {"one section", {square(0)}, 0},
        {"two squares", {square(0), square(2)}, 4 * 2 + 2 * 2},
        {"three squares", {square(0), square(1), square(2)}, 8 * 2 + 2 * 2},
        // Corners listed the other way round still face out.
        {"reversed", {{{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}}, {{-1, 2, 1}, {1, 2, 1}, {1, 2, -1}, {-1, 2, -1}}},
         12},
        {"a ribbon of two points has no caps", {{{-1, 0, 0}, {1, 0, 0}}, {{-1, 2, 0}, {1, 2, 0}}}, 2 * 2},
    };
    for (const Case& c : cases) {
        meshgen::MeshBuilder m;
        islets::loft_sections(m, c.sections, glm::vec4{1});
        EXPECT_EQ(m.indices.size() / 3, c.triangles) << c.what;
        if (c.triangles > 4) {
            EXPECT_TRUE(faces_out(m, {0, 1, 0})) << c.what;
        }
    }
}

TEST(IsletsBridgeParts, AChannelGetsDeckPiersAndLamps) {
    const worldgen::IslandLayout layout = test::channel_layout();
    const worldgen::Road road = test::channel_road();
    std::vector<bool> flags;
    islets::bridge_segment_flags(layout, road, 0, road.points.size() - 1, flags);
    const auto bridge_segments = static_cast<std::int32_t>(std::count(flags.begin(), flags.end(), true));
    ASSERT_GT(bridge_segments, 40);

    const islets::BridgeParts parts = islets::bridge_parts(layout, road);
    EXPECT_EQ(parts.segments, bridge_segments);
    EXPECT_FALSE(parts.deck.positions.empty());
    // A lamp head is one box of 24 vertices; lamps on 3, 9, 15, ... of the counter.
    EXPECT_EQ(parts.lamps.positions.size() / 24, static_cast<std::size_t>((bridge_segments + 2) / 6));

    std::size_t pier_columns = 0;
    std::size_t boxes = 0;
    for (const SolidPiece& s : parts.solids) {
        if (!s.cylinder) {
            ++boxes;
            EXPECT_GT(s.half_extents.x, 0.0f);
            EXPECT_GT(s.half_extents.y, 0.0f);
            EXPECT_GT(s.half_extents.z, 0.0f);
            continue;
        }
        ++pier_columns;
        // Columns stand on the channel floor (or the bank) and reach to 1 m under the deck.
        const float bottom = s.position.y - s.half_extents.y;
        const float ground = worldgen::height_at(layout, s.position.x, s.position.z);
        EXPECT_NEAR(bottom, std::max(ground, -30.0f), 0.05f);
        EXPECT_FLOAT_EQ(s.half_extents.x, 0.75f);
        EXPECT_GT(s.half_extents.y, 0.5f) << "only where the deck stands more than 2 m up";
    }
    // Two columns a pier, a pier every fourth segment where the deck is high enough:
    // over the whole channel it always is.
    EXPECT_EQ(pier_columns % 2, 0u);
    EXPECT_GE(pier_columns / 2, static_cast<std::size_t>(160 / 4 / 4));
    EXPECT_LE(pier_columns / 2, static_cast<std::size_t>((bridge_segments + 3) / 4));
    // Rails along both sides, two abutments with two wing walls each.
    EXPECT_GT(boxes, 2u * static_cast<std::size_t>(bridge_segments));
    EXPECT_TRUE(std::isfinite(parts.deck.positions.back().x));
}

TEST(IsletsBridgeParts, RoadsOnLandAndTooShortBuildNothing) {
    const worldgen::IslandLayout layout = test::flat_layout(100, 60, 2.0f);
    worldgen::Road road = test::channel_road();
    for (glm::vec3& p : road.points) p.y = 2.5f;
    for (const worldgen::Road& r : {road, test::road({{-1000, 9, -960}}), test::road({})}) {
        const islets::BridgeParts parts = islets::bridge_parts(layout, r);
        EXPECT_EQ(parts.segments, 0);
        EXPECT_TRUE(parts.deck.positions.empty());
        EXPECT_TRUE(parts.lamps.positions.empty());
        EXPECT_TRUE(parts.solids.empty());
    }
}

TEST(IsletsBridgeParts, AnotherRoadAtTheEndStopsTheAbutment) {
    worldgen::IslandLayout layout = test::channel_layout();
    layout.roads = {test::channel_road()};
    const islets::BridgeParts plain = islets::bridge_parts(layout, layout.roads[0]);
    // A road across the bridge's west end, at the deck's height there.
    std::vector<bool> flags;
    islets::bridge_segment_flags(layout, layout.roads[0], 0, layout.roads[0].points.size() - 1, flags);
    const std::size_t first = static_cast<std::size_t>(std::find(flags.begin(), flags.end(), true) - flags.begin());
    const glm::vec3 west = layout.roads[0].points[first];
    // Its points 10 m apart: the other-road test skips roads by their points alone.
    std::vector<glm::vec3> across;
    for (int k = -6; k <= 6; ++k) across.push_back(west + glm::vec3{0.0f, 0.0f, 10.0f * static_cast<float>(k)});
    layout.roads.push_back(test::road(across, 4.0f));
    const islets::BridgeParts crossed = islets::bridge_parts(layout, layout.roads[0]);
    EXPECT_EQ(crossed.segments, plain.segments);
    EXPECT_LT(crossed.solids.size(), plain.solids.size()) << "no abutment, wing walls or rails there";
}

TEST(IsletsBridgeSpawn, DeckLampsAndRailingsEntities) {
    const worldgen::IslandLayout layout = test::channel_layout();
    for (const bool over_water : {true, false}) {
        worldgen::Road road = test::channel_road();
        const worldgen::IslandLayout land = test::flat_layout(200, 60, 2.0f);
        eng::World world;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        const eng::Handle<eng::StandardMaterial> deck = materials.add(eng::StandardMaterial{});
        const eng::Handle<eng::StandardMaterial> glow = materials.add(eng::StandardMaterial{});
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        if (!over_water)
            for (glm::vec3& p : road.points) p.y = 2.5f;
        islets::build_bridges(commands, meshes, deck, glow, over_water ? layout : land, road, "Chilly Isle");
        queue.apply(world);

        std::map<std::string, int> names;
        world.query<const eng::Name&>().each([&](const eng::Name& n) { ++names[n.text]; });
        if (!over_water) {
            EXPECT_TRUE(names.empty());
            continue;
        }
        EXPECT_EQ(names, (std::map<std::string, int>{{"Bridge to Chilly Isle", 1}, {"Bridge lamps", 1}, {"Bridge railings", 1}}));
        // The parts are sized by halves, the physics shapes by full sizes: the volumes agree.
        float volume = 0.0f;
        for (const SolidPiece& p : islets::bridge_parts(layout, road).solids) {
            const glm::vec3 e = p.half_extents;
            volume += p.cylinder ? 3.14159265f * e.x * e.x * 2.0f * e.y : 8.0f * e.x * e.y * e.z;
        }
        world.query<const eng::Name&, const eng::Collider&, const eng::RigidBody&>().each(
            [&](const eng::Name& n, const eng::Collider& c, const eng::RigidBody& kind) {
                EXPECT_EQ(n.text, "Bridge railings");
                EXPECT_EQ(c.kind(), eng::ColliderKind::Compound);
                EXPECT_TRUE(c.is_valid());
                EXPECT_NEAR(c.volume(), volume, volume * 1e-4f);
                EXPECT_EQ(kind, eng::RigidBody::Static);
            });
        world.query<const eng::Name&, const eng::MeshMaterial3d<eng::StandardMaterial>&>().each(
            [&](const eng::Name& n, const eng::MeshMaterial3d<eng::StandardMaterial>& m) {
                EXPECT_EQ(m.material.id(), (n.text == "Bridge lamps" ? glow : deck).id()) << n.text;
            });
    }
}
