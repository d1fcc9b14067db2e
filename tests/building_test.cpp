// Build mode's pieces: the designs on the panel, the meshes per design, the
// ground under a footprint, the ignore set and the builder crew.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <numbers>
#include <string>
#include <unordered_set>
#include <vector>

#include "building/building.h"
#include "characters/characters.h"
#include "engine/ecs.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/traffic.h"
#include "support/character_assets.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

struct PanelWorld {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands{world, queue};
    Entity panel;

    PanelWorld() {
        ui::Node hidden;
        hidden.display = ui::Display::None;
        panel = world.spawn(hidden, building::BuildPanel{});
        building::fill_build_panel(commands, panel);
        queue.apply(world);
    }

    bool under_panel(Entity e) const {
        for (const eng::ChildOf* up = world.get<eng::ChildOf>(e); up; up = world.get<eng::ChildOf>(up->parent))
            if (up->parent == panel) return true;
        return false;
    }
    std::vector<std::string> texts_in_order() {
        std::vector<std::string> out;
        std::vector<Entity> stack{panel};
        while (!stack.empty()) {
            const Entity e = stack.back();
            stack.pop_back();
            if (const ui::Text* t = world.get<ui::Text>(e)) out.push_back(t->text);
            if (const eng::Children* kids = world.get<eng::Children>(e))
                for (auto it = kids->end(); it != kids->begin();) stack.push_back(*--it);
        }
        return out;
    }
};

}  // namespace

TEST(BuildingPanel, CostLinesReadAsTheDesignTableSays) {
    struct Case {
        std::size_t design;
        const char* price;
        const char* wood;
        const char* stone;
    };
    const Case cases[] = {{0, "$250", "15 wood", "no stone"},
                          {1, "$600", "20 wood", "15 stone"},
                          {2, "$1400", "25 wood", "45 stone"},
                          {3, "$1000", "30 wood", "30 stone"},
                          {4, "$3500", "50 wood", "80 stone"}};
    PanelWorld p;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        std::vector<std::string> lines(3);
        p.world.query<const building::CardCost&, const ui::Text&>().each(
            [&](const building::CardCost& cost, const ui::Text& text) {
                if (cost.design == c.design) lines.at(cost.line) = text.text;
            });
        EXPECT_EQ(lines, (std::vector<std::string>{c.price, c.wood, c.stone}));
    }
}

TEST(BuildingPanel, HoldsOneStatusLineFiveCardsFifteenCostsAndThreeButtonsAndStaysHidden) {
    PanelWorld p;
    std::vector<Entity> status;
    p.world.query<Entity, eng::With<building::BuildText>>().each([&](Entity e) { status.push_back(e); });
    ASSERT_EQ(status.size(), 1u);
    EXPECT_TRUE(p.under_panel(status[0]));
    EXPECT_EQ(p.world.get<ui::Text>(status[0])->text, "");

    std::vector<std::uint64_t> cards;
    p.world.query<Entity, const building::BuildCard&>().each([&](Entity e, const building::BuildCard& c) {
        EXPECT_TRUE(p.under_panel(e));
        EXPECT_TRUE(p.world.has<ui::Button>(e));
        cards.push_back(c.design);
    });
    std::sort(cards.begin(), cards.end());
    EXPECT_EQ(cards, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));

    std::vector<int> per_line(15, 0);
    p.world.query<Entity, const building::CardCost&>().each([&](Entity e, const building::CardCost& c) {
        EXPECT_TRUE(p.under_panel(e));
        ++per_line.at(c.design * 3 + c.line);
    });
    EXPECT_EQ(per_line, std::vector<int>(15, 1));

    std::vector<std::uint8_t> actions;
    p.world.query<Entity, const building::BuildButton&>().each([&](Entity e, const building::BuildButton& b) {
        EXPECT_TRUE(p.under_panel(e));
        EXPECT_TRUE(p.world.has<ui::Button>(e));
        actions.push_back(b.action);
    });
    std::sort(actions.begin(), actions.end());
    EXPECT_EQ(actions, (std::vector<std::uint8_t>{0, 1, 2}));

    EXPECT_EQ(p.world.get<ui::Node>(p.panel)->display, ui::Display::None);
}

// Read top to bottom the panel says what build mode shows: title, cards in
// design order, the buttons, the help line last.
TEST(BuildingPanel, ReadsInTheOrderOfItsParts) {
    PanelWorld p;
    const std::vector<std::string> texts = p.texts_in_order();
    const std::vector<std::string> want{"BUILD A HOUSE",
                                        "",
                                        "1",
                                        "Tiny Cabin",
                                        "$250",
                                        "15 wood",
                                        "no stone",
                                        "2",
                                        "Kunuku House",
                                        "$600",
                                        "20 wood",
                                        "15 stone",
                                        "3",
                                        "Dutch Canal House",
                                        "$1400",
                                        "25 wood",
                                        "45 stone",
                                        "4",
                                        "Dorvel Bungalow",
                                        "$1000",
                                        "30 wood",
                                        "30 stone",
                                        "5",
                                        "Villa Dorvele (with Pool)",
                                        "$3500",
                                        "50 wood",
                                        "80 stone",
                                        "TURN IT (R)",
                                        "BUILD HERE (CLICK)",
                                        "DONE (U)",
                                        "Alt frees the mouse to click. You aim with the camera."};
    EXPECT_EQ(texts, want);
}

// A fixture model that tells the designs apart by their vertex count.
TEST(BuildingMeshes, OneMeshPerDesignInDesignOrder) {
    const auto model = [](std::size_t design) {
        meshgen::MeshBuilder b;
        for (std::size_t i = 0; i <= design; ++i)
            meshgen::add_triangle(b, {0, 0, 0}, {1, 0, 0}, {0, 1, float(i)}, glm::vec4(1.0f));
        return b;
    };
    const std::vector<std::size_t> all{0, 1, 2, 3, 4};
    eng::Assets<eng::Mesh> meshes;
    std::vector<eng::Handle<eng::Mesh>> houses, scaffolds;
    houses.reserve(5);
    building::make_house_meshes(all, model, meshes, houses);
    building::make_scaffold_meshes(all, model, meshes, scaffolds);
    for (const auto* list : {&houses, &scaffolds}) {
        ASSERT_EQ(list->size(), 5u);
        for (std::size_t i = 0; i < 5; ++i) {
            const eng::Mesh* mesh = meshes.get(list->at(i));
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(mesh->positions.size(), 3 * (i + 1)) << i;
        }
    }
    EXPECT_NE(houses[0], scaffolds[0]);
}

TEST(BuildingGround, HeightsFollowThePointsInOrder) {
    // A 3 by 3 grid in the island's corner with a bump in the middle cell.
    worldgen::IslandLayout layout;
    layout.grid_width = layout.grid_rows = 3;
    layout.heights = {0, 0, 0, 0, 4, 0, 0, 0, 0};
    EXPECT_TRUE(building::ground_heights({}, layout).empty());
    const std::vector<glm::vec3> points{{-1022, 99, -1022}, {-1022, -5, -1022}, {-1024, 0, -1024}};
    EXPECT_EQ(building::ground_heights(points, layout), (std::vector<float>{4.0f, 4.0f, 0.0f}));
}

TEST(BuildingGround, TheIgnoreSetHoldsEachEntityOnce) {
    eng::World w;
    const Entity a = w.spawn(building::BuildText{});
    const Entity b = w.spawn(building::BuildText{});
    std::unordered_set<Entity> set{a};
    auto query = w.query<Entity, eng::With<building::BuildText>>();
    building::collect_entities(query, set);
    building::collect_entities(query, set);
    EXPECT_EQ(set, (std::unordered_set<Entity>{a, b}));
}

TEST(BuildingCrew, StandsAtOppositeCornersFacingTheSite) {
    const std::vector<glm::vec2> corners{{-1, -1}, {1, 1}};
    struct Case {
        float yaw;  // of the house
        glm::vec3 site;
    };
    for (const Case& c : {Case{0.0f, {0, 0, 0}}, Case{0.0f, {100, 7, -40}}, Case{1.1f, {-30, 2, 5}}}) {
        SCOPED_TRACE(c.yaw);
        const glm::quat turn = glm::angleAxis(c.yaw, glm::vec3(0, 1, 0));
        for (const glm::vec2 corner : corners) {
            const building::BuilderSpot spot = building::builder_spot(corner, c.site, turn, 3.0f, 2.5f);
            const glm::vec3 local = glm::inverse(turn) * (spot.position - c.site);
            EXPECT_NEAR(local.x, 4.8f * corner.x, 1e-4f);
            EXPECT_NEAR(local.y, 1.0f, 1e-4f);
            EXPECT_NEAR(local.z, 4.3f * corner.y, 1e-4f);
            // Facing: forward (-z) turned by the yaw points at the site.
            const glm::vec3 forward = glm::angleAxis(spot.yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -1);
            const glm::vec2 to_site = glm::normalize(glm::vec2(c.site.x - spot.position.x, c.site.z - spot.position.z));
            EXPECT_NEAR(forward.x, to_site.x, 1e-4f);
            EXPECT_NEAR(forward.z, to_site.y, 1e-4f);
        }
    }
    // A footprint of nothing at all leaves no way to face: the fixed yaw, not
    // NaN.
    const building::BuilderSpot lost = building::builder_spot({0, 0}, {1, 0, 1}, glm::quat(1, 0, 0, 0), 3.0f, 2.5f);
    EXPECT_FLOAT_EQ(lost.yaw, -std::numbers::pi_v<float>);
}

TEST(BuildingCrew, EachBuilderTakesTwoDrawsAndStandsAsAPedestrian) {
    test::TestCharacterAssets assets;
    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    const std::vector<glm::vec2> corners{{-1, -1}, {1, 1}};
    std::uint64_t first = 1234, second = 1234;
    std::vector<Entity> crew, again;
    building::spawn_builders(corners, {10, 0, 20}, glm::quat(1, 0, 0, 0), 3.0f, 2.5f, commands, assets.set, first,
                             crew);
    building::spawn_builders(corners, {10, 0, 20}, glm::quat(1, 0, 0, 0), 3.0f, 2.5f, commands, assets.set, second,
                             again);
    queue.apply(w);
    EXPECT_EQ(first, 1234 + 4 * 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(first, second);
    ASSERT_EQ(crew.size(), 2u);
    ASSERT_EQ(again.size(), 2u);

    std::uint64_t rng = 1234;
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const characters::Look look = building::builder_look(rng);
        EXPECT_LT(look.skin, 5u);
        EXPECT_LT(look.face_piece, 3u);
        EXPECT_EQ(look, (characters::Look{look.skin, 3, 2, 1, 0, look.face_piece, 0, 0, true}));
        const npc::Pedestrian* walker = w.get<npc::Pedestrian>(crew[i]);
        ASSERT_NE(walker, nullptr);
        const glm::vec2 corner = corners[i];
        const glm::vec2 home{10.0f + 4.8f * corner.x, 20.0f + 4.3f * corner.y};
        EXPECT_NEAR(walker->home.x, home.x, 1e-4f);
        EXPECT_NEAR(walker->home.y, home.y, 1e-4f);
        EXPECT_EQ(walker->target, walker->home);
        EXPECT_EQ(walker->roam_radius, 30.0f);
        EXPECT_EQ(walker->wander_timer, 60.0f);
        EXPECT_EQ(walker->dodge_timer, 0.0f);
        EXPECT_EQ(walker->remark_cooldown, 6.0f);
        EXPECT_TRUE(w.has<characters::Character>(crew[i]));
    }
}
