// The roadside builders: sign boards and their lettering sizes, the spawner's frame, barrier
// layouts, junction sign colours, guardrail and power-line shapes.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "props/props.h"
#include "roadside/roadside.h"

namespace {

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

bool same_colour(glm::vec4 a, glm::vec4 b) { return glm::length(a - b) < 1e-4f; }

worldgen::Town town(std::string name, std::uint8_t culture) {
    worldgen::Town t;
    t.name = std::move(name);
    t.culture = culture;
    return t;
}

}  // namespace

TEST(RoadsideSigns, TwoDigitNumbersAndNothingPast99) {
    EXPECT_EQ(roadside::two_digits(0), "00");
    EXPECT_EQ(roadside::two_digits(5), "05");
    EXPECT_EQ(roadside::two_digits(50), "50");
    EXPECT_EQ(roadside::two_digits(99), "99");
    EXPECT_THROW((void)roadside::two_digits(100), std::out_of_range);
    EXPECT_THROW((void)roadside::speed_limit_panel_mesh(120), std::out_of_range);
}

TEST(RoadsideSigns, TownBoardsSizeByCharactersAndLineByCulture) {
    struct Case {
        const char* name;
        std::uint8_t culture;
        float width, height;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases{
        {"Plop", 7, 1.8f, 0.7f, {"PLOP"}},
        {"Grumblewick Upper", 3, 4.2f, 0.7f, {"GRUMBLEWICK UPPER"}},
        {"Much Snoring-on-the-Sea", 8, 4.2f, 0.7f, {"MUCH SNORING-ON-THE-SEA"}},
        {"Äppelbüll", 2, 2.7f, 0.7f, {"ÄPPELBÜLL"}},  // nine characters, eleven bytes
        {"Dullsville", 0, 2.9f, 1.1f, {"CITY LIMIT", "DULLSVILLE"}},
        {"Megalopolis", 5, 3.1f, 1.1f, {"CITY LIMIT", "MEGALOPOLIS"}},
        {"Dustbowl", 6, 2.5f, 1.1f, {"CITY LIMIT", "DUSTBOWL"}},
        {"Palmcove", 4, 2.5f, 0.7f, {"PALMCOVE"}},
    };
    for (const Case& c : cases) {
        const roadside::TownBoard b = roadside::town_board(town(c.name, c.culture));
        EXPECT_NEAR(b.width, c.width, 1e-5f) << c.name;
        EXPECT_FLOAT_EQ(b.height, c.height) << c.name;
        EXPECT_EQ(b.lines, c.lines) << c.name;
    }
    EXPECT_EQ(roadside::character_count("Äppelbüll"), 9u);
}

TEST(RoadsideSigns, TownSignColoursFollowTheCultureAndTheCrossedBarIsRed) {
    struct Case {
        std::uint8_t culture;
        glm::vec4 panel;
    };
    for (const Case& c : {Case{0, srgb(0.05f, 0.38f, 0.20f)}, Case{2, srgb(0.97f, 0.97f, 0.95f)},
                          Case{3, srgb(0.04f, 0.22f, 0.62f)}, Case{8, srgb(1.0f, 0.78f, 0.05f)}}) {
        const meshgen::MeshBuilder b = roadside::town_sign_builder(town("Plonk", c.culture), false);
        // Posts (2 boxes), back plate, border, then the panel: its first vertex is number 4 x 24.
        ASSERT_GT(b.colours.size(), 5u * 24u);
        EXPECT_TRUE(same_colour(b.colours[4 * 24], c.panel)) << int(c.culture);
    }
    const meshgen::MeshBuilder plain = roadside::town_sign_builder(town("Plonk", 3), false);
    const meshgen::MeshBuilder crossed = roadside::town_sign_builder(town("Plonk", 3), true);
    ASSERT_EQ(crossed.colours.size(), plain.colours.size() + 24u);
    EXPECT_TRUE(same_colour(crossed.colours.back(), srgb(0.85f, 0.08f, 0.06f)));
}

TEST(RoadsideSigns, PiecesFaceAlongTheirYawPairOnTheStreetPropLayer) {
    struct Case {
        float a, b;
        glm::vec3 face;
    };
    for (const Case& c : {Case{0, 1, {0, 0, 1}}, Case{1, 0, {1, 0, 0}}, Case{0, -1, {0, 0, -1}}, Case{-1, 0, {-1, 0, 0}}}) {
        const glm::vec3 face = roadside::facing_rotation(c.a, c.b) * glm::vec3{0, 0, 1};
        EXPECT_LT(glm::length(face - c.face), 1e-5f) << c.a << " " << c.b;
    }
    EXPECT_EQ(roadside::facing_rotation(0, 1), glm::quat(1, 0, 0, 0));

    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const auto white = materials.add(eng::StandardMaterial{});
    const eng::Entity e = roadside::spawn_roadside_piece(white, commands, meshes.add(eng::Mesh{}), {1, 2, 3}, 1, 0,
                                                         eng::Collider::cylinder(0.1f, 2.0f), "Speed limit");
    queue.apply(w);
    EXPECT_EQ(w.get<eng::Name>(e)->text, "Speed limit");
    EXPECT_EQ(w.get<eng::Transform>(e)->translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(*w.get<eng::RigidBody>(e), eng::RigidBody::Static);
    EXPECT_EQ(w.get<eng::CollisionLayers>(e)->memberships, 0x10u);
    EXPECT_EQ(w.get<eng::CollisionLayers>(e)->filters, 0xFFFFFFFFu);
    EXPECT_EQ(w.get<props::StreetProp>(e)->kind, 4);
    EXPECT_FLOAT_EQ(w.get<common::Breakable>(e)->break_speed, 3.0f);
    EXPECT_FLOAT_EQ(w.get<common::Breakable>(e)->carry_through, 0.9f);
    EXPECT_TRUE(w.get<props::Settle>(e));
}

TEST(RoadsideSigns, ChevronsPointTheWayTheyAreAsked) {
    const glm::vec4 black = srgb(0.05f, 0.05f, 0.06f);
    for (const bool left : {false, true}) {
        const meshgen::MeshBuilder b = roadside::chevron_board_mesh(left);
        // The black vertex furthest the pointing way is the tip, at the board's middle height.
        float best = -1e9f, best_y = 0.0f;
        for (std::size_t i = 0; i < b.positions.size(); ++i) {
            if (!same_colour(b.colours[i], black)) continue;
            const float along = left ? -b.positions[i].x : b.positions[i].x;
            if (along > best) best = along, best_y = b.positions[i].y;
        }
        EXPECT_NEAR(best_y, 1.95f, 0.08f) << left;
    }
}

TEST(RoadsideSigns, JunctionSignsStopOrGiveWayByCulture) {
    const glm::vec4 red = srgb(0.82f, 0.07f, 0.06f), white = srgb(0.97f, 0.97f, 0.95f);
    const glm::vec4 yellow = srgb(1.0f, 0.8f, 0.1f);
    struct Case {
        std::uint8_t culture;
        glm::vec4 border, field;
    };
    for (const Case& c : {Case{1, white, red}, Case{7, red, yellow}, Case{3, red, white}, Case{4, red, white},
                          Case{8, red, white}}) {
        const meshgen::MeshBuilder b = roadside::junction_sign_mesh(c.culture);
        // The three triangles close the mesh: border, field, back.
        ASSERT_GE(b.colours.size(), 9u);
        const std::size_t n = b.colours.size();
        EXPECT_TRUE(same_colour(b.colours[n - 9], c.border)) << int(c.culture);
        EXPECT_TRUE(same_colour(b.colours[n - 6], c.field)) << int(c.culture);
        EXPECT_GT(b.normals[n - 6].z, 0.9f) << "the field faces the traffic";
    }
    for (const std::uint8_t culture : {0, 2, 5, 6}) {
        const meshgen::MeshBuilder b = roadside::junction_sign_mesh(culture);
        bool has_red = false, has_yellow = false;
        for (const glm::vec4& c : b.colours) has_red |= same_colour(c, red), has_yellow |= same_colour(c, yellow);
        EXPECT_TRUE(has_red && !has_yellow) << "a stop sign for " << int(culture);
        EXPECT_GT(b.positions.size(), roadside::junction_sign_mesh(3).positions.size()) << int(culture);
    }
}

TEST(RoadsideSigns, BarrierRailsSplitIntoSegmentsAndNarrowStreetsGetNone) {
    struct Case {
        float half_width;
        std::optional<std::uint32_t> segments;
        float width, length;
    };
    for (const Case& c : {Case{3.0f, 9u, 5.7f, 5.5f / 9.0f}, Case{0.5f, 1u, 0.7f, 0.5f}, Case{0.26f, 1u, 0.22f, 0.02f},
                          Case{0.25f, std::nullopt, 0, 0}, Case{0.0f, std::nullopt, 0, 0}}) {
        const std::optional<roadside::BarrierLayout> b = roadside::barrier_layout(c.half_width);
        ASSERT_EQ(b.has_value(), c.segments.has_value()) << c.half_width;
        if (!b) continue;
        EXPECT_EQ(b->segments, *c.segments) << c.half_width;
        EXPECT_NEAR(b->width, c.width, 1e-5f) << c.half_width;
        EXPECT_NEAR(b->segment_length, c.length, 1e-5f) << c.half_width;
        // Legs, feet, two rails of n segments and the board, then the lettering.
        EXPECT_GT(roadside::barrier_mesh(*b).positions.size(), (5 + 2 * b->segments) * 24u);
    }
}

TEST(RoadsideSigns, SpansTurnFromZOntoTheirDirection) {
    for (const glm::vec3 d : {glm::vec3{0, 0, 1}, glm::vec3{0, 0, -1}, glm::vec3{1, 0, 0},
                              glm::normalize(glm::vec3{1, 2, -1}), glm::normalize(glm::vec3{1e-4f, 0, -1})}) {
        EXPECT_LT(glm::length(roadside::turn_onto(d) * glm::vec3{0, 0, 1} - d), 1e-3f) << d.x << " " << d.y << " " << d.z;
    }
    EXPECT_EQ(roadside::turn_onto({0, 0, 1}), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(roadside::turn_onto({0, 0, -1}), glm::quat(0, 0, 1, 0));
}

TEST(RoadsideGuardrails, ShapesHaveARailAndColliderBoxPerSpanAndAPostPerPoint) {
    const std::vector<glm::vec3> run{{0, 1, 0}, {4, 1, 0}, {8, 1, 0}};
    const roadside::GuardrailShape shape = roadside::guardrail_shape(run);
    EXPECT_EQ(shape.mesh.positions.size(), 5u * 24u);
    ASSERT_EQ(shape.parts.size(), 2u);
    EXPECT_NEAR(shape.parts[0].collider.volume(), 0.2f * 0.62f * 4.1f, 1e-4f);
    EXPECT_EQ(shape.parts[0].position, glm::vec3(2.0f, 1.62f, 0.0f));

    // A zero-length span falls back to +z: unturned and 0.1 m long.
    const roadside::GuardrailShape still = roadside::guardrail_shape({{5, 1, 5}, {5, 1, 5}});
    ASSERT_EQ(still.parts.size(), 1u);
    EXPECT_EQ(still.parts[0].rotation, glm::quat(1, 0, 0, 0));
    float zmin = 1e9f, zmax = -1e9f;
    for (std::size_t i = 0; i < 24; ++i) zmin = std::min(zmin, still.mesh.positions[i].z), zmax = std::max(zmax, still.mesh.positions[i].z);
    EXPECT_NEAR(zmax - zmin, 0.1f, 1e-5f);

    // A steep span tilts the rail along the slope.
    const roadside::GuardrailShape steep = roadside::guardrail_shape({{0, 0, 0}, {0, 3, 4}});
    const glm::vec3 along = steep.parts[0].rotation * glm::vec3{0, 0, 1};
    EXPECT_LT(glm::length(along - glm::vec3{0, 0.6f, 0.8f}), 1e-5f);
}

TEST(RoadsideGuardrails, BuildingNeedsThreePointsAndAlwaysEmptiesTheRun) {
    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    const auto white = materials.add(eng::StandardMaterial{});
    std::uint32_t built = 0;
    std::vector<glm::vec3> run{{0, 1, 0}, {4, 1, 0}};
    run.reserve(16);
    roadside::build_guardrail(white, commands, meshes, run, built);
    queue.apply(w);
    EXPECT_EQ(built, 0u);
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(w.entity_count(), 0u);

    run = {{0, 1, 0}, {4, 1, 0}, {8, 1.5f, 0}};
    run.reserve(16);
    const std::size_t capacity = run.capacity();
    roadside::build_guardrail(white, commands, meshes, run, built);
    queue.apply(w);
    EXPECT_EQ(built, 1u);
    EXPECT_TRUE(run.empty());
    EXPECT_EQ(run.capacity(), capacity);
    std::size_t rails = 0;
    for (auto [e, name, layers, t] : w.query<eng::Entity, const eng::Name&, const eng::CollisionLayers&, const eng::Transform&>()) {
        EXPECT_EQ(name.text, "Guardrail");
        EXPECT_EQ(layers.memberships, 0x1u);
        EXPECT_EQ(t.translation, glm::vec3(0.0f));
        EXPECT_EQ(w.get<eng::Collider>(e)->kind(), eng::ColliderKind::Compound);
        ++rails;
    }
    EXPECT_EQ(rails, 1u);
}

TEST(RoadsidePowerLines, WiresSagAndEndPolesFaceTheirOnlySpan) {
    EXPECT_NEAR(roadside::wire_sag(38.0f), 0.806f, 1e-5f);
    const glm::vec3 a{0, 7.55f, 0}, b{38, 7.55f, 0};
    EXPECT_NEAR(roadside::wire_point(a, b, 0.5f).y, 7.55f - 0.806f, 1e-5f);
    EXPECT_EQ(roadside::wire_point(a, b, 0.0f), a);
    EXPECT_EQ(roadside::wire_point(a, b, 1.0f), b);

    const roadside::PoleRoute route{{0, 2, 0}, {38, 2, 0}, {38, 2, 38}};
    struct Case {
        std::size_t pole;
        glm::vec2 across;
    };
    const glm::vec2 diagonal = glm::normalize(glm::vec2{-1, 1});
    for (const Case& c : {Case{0, {0, 1}}, Case{1, diagonal}, Case{2, {-1, 0}}})
        EXPECT_LT(glm::length(roadside::pole_across(route, c.pole) - c.across), 1e-5f) << c.pole;
    EXPECT_EQ(roadside::pole_across({{3, 2, 3}}, 0), glm::vec2(-1, 0)) << "a lone pole falls back to +z";

    const roadside::PowerLineShape shape = roadside::power_line_shape({route, {{0, 1, 100}, {38, 1, 100}, {76, 1, 100}, {114, 1, 100}}});
    EXPECT_EQ(shape.spans, 5u);
    ASSERT_EQ(shape.parts.size(), 7u);
    EXPECT_EQ(shape.parts[0].position, glm::vec3(0, 5.9f, 0));
    EXPECT_NEAR(shape.parts[0].collider.volume(), 3.14159265f * 0.15f * 0.15f * 8.2f, 1e-3f);
}
