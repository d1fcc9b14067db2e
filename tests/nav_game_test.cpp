// The satnav in the whole game on the default seed: the player at the wheel of the starter
// truck with a waypoint a few hundred metres off by road. The chip shows the way, purple
// chevrons lie on the road ahead of it, the compass marks the waypoint, and once out of the truck
// a number key puts an item in hand that the hotbar names. With QUILL_SHOT_DIR set the
// picture is kept there as nav_truck_chevrons.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "activities/activities.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "guide/guide.h"
#include "hud/hud.h"
#include "nav/nav.h"
#include "player_state/player_state.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"

namespace {

namespace ui = eng::ui;

template <typename Marker>
std::string marked_text(test::Game& game) {
    std::string shown;
    game.world().query<const ui::Text&, eng::With<Marker>>().each([&](const ui::Text& t) { shown = t.text; });
    return shown;
}

float distance_to_route(const std::vector<glm::vec3>& route, glm::vec3 p) {
    float best = std::numeric_limits<float>::infinity();
    for (std::size_t i = 1; i < route.size(); ++i) {
        const glm::vec2 a(route[i - 1].x, route[i - 1].z), b(route[i].x, route[i].z), q(p.x, p.z);
        const glm::vec2 ab = b - a;
        const float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(q - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
        best = std::min(best, glm::length(q - (a + ab * t)));
    }
    return best;
}

// Lavender to violet, as the chevrons glow with a waypoint set.
int purple_pixels(const eng::Screenshot& shot, glm::vec2 centre, int half) {
    int n = 0;
    for (int y = std::max(int(centre.y) - half, 0); y < std::min(int(centre.y) + half, int(shot.height)); ++y)
        for (int x = std::max(int(centre.x) - half, 0); x < std::min(int(centre.x) + half, int(shot.width)); ++x) {
            const std::size_t i = (std::size_t(y) * shot.width + std::size_t(x)) * 4;
            const int r = shot.rgba[i], g = shot.rgba[i + 1], b = shot.rgba[i + 2];
            n += b > 140 && b > g + 40 && r > g + 10;
        }
    return n;
}

}  // namespace

TEST(NavGameGl, TheTruckIsLedToAWaypointByChipChevronsAndCompass) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // a fresh island: no save from another run moves the player
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& world = game.world();
    const std::optional<eng::Entity> truck = world.resource<player::PlayerState>()->last_vehicle;
    ASSERT_TRUE(truck) << "the starter truck";
    game.drive(*truck);
    game.draw_world(false);
    game.seconds(1.5f);

    const nav::RoadGraph* graph = world.resource<nav::RoadGraph>();
    ASSERT_TRUE(graph);
    EXPECT_GT(graph->nodes.size(), 1000u);
    EXPECT_GT(graph->roads, 10u);

    // A road point 250 to 450 m off that the roads reach.
    const glm::vec3 at = game.player_position();
    const std::optional<std::uint32_t> start = nav::nearest_node(*graph, at, 160.0f);
    ASSERT_TRUE(start);
    std::optional<glm::vec3> goal;
    for (std::uint32_t n = 0; n < graph->nodes.size() && !goal; n += 7) {
        const float d = glm::length(graph->nodes[n] - at);
        if (d < 250.0f || d > 450.0f) continue;
        if (const auto path = nav::shortest_path(*graph, *start, n); path && path->size() > 8) goal = graph->nodes[n];
    }
    ASSERT_TRUE(goal);
    world.insert_resource(activities::Waypoint{"Test Pin", goal});
    // The chip keeps out of the way of the opening banner.
    for (int i = 0; i < 320 && world.resource<hud::HudState>()->banner; ++i) game.frames(1);
    ASSERT_FALSE(world.resource<hud::HudState>()->banner);
    game.seconds(1.0f);

    const nav::Route& route = *world.resource<nav::Route>();
    ASSERT_GE(route.points.size(), 2u);
    EXPECT_EQ(route.points.back(), *goal);
    const std::string chip = marked_text<nav::DirText>(game);
    const bool advice = chip.rfind("TURN ", 0) == 0 || chip.rfind("SHARP ", 0) == 0 ||
                        chip.rfind("FOLLOW THE ROAD, ", 0) == 0 || chip.rfind("YOU'RE THERE IN ", 0) == 0;
    EXPECT_TRUE(advice) << chip;
    world.query<const ui::Node&, eng::With<nav::DirChip>>().each(
        [](const ui::Node& n) { EXPECT_EQ(n.display, ui::Display::Flex); });

    const guide::ChevronMaterials* looks = world.resource<guide::ChevronMaterials>();
    ASSERT_TRUE(looks);
    EXPECT_TRUE(looks->waypoint_mode);
    std::vector<glm::vec3> bright;
    world.query<const guide::Chevron&, const eng::Transform&>().each(
        [&](const guide::Chevron& c, const eng::Transform& t) {
            if (c.index >= guide::kBright) return;
            EXPECT_GT(c.fade, 0.9f) << c.index;
            EXPECT_LT(distance_to_route(route.points, t.translation), 0.5f) << "on the route: " << c.index;
            EXPECT_GT(t.scale.x, 0.9f);
            bright.push_back(t.translation);
        });
    ASSERT_EQ(bright.size(), guide::kBright);

    // The camera from above the truck, looking down the road the chevrons lie on.
    glm::vec3 centre(0.0f);
    for (const glm::vec3& p : bright) centre += p / float(bright.size());
    const glm::vec3 truck_at = game.player_position();
    const glm::vec3 back = glm::normalize(glm::vec3(truck_at.x - centre.x, 0.0f, truck_at.z - centre.z));
    game.look(truck_at + back * 8.0f + glm::vec3(0.0f, 9.0f, 0.0f), centre);
    game.frames(2);
    const std::optional<eng::Screenshot> shot = game.shot("nav_truck_chevrons");
    ASSERT_TRUE(shot);
    int purple = 0;
    for (const glm::vec3& p : bright)
        if (const std::optional<glm::vec2> px = game.pixel_of(p)) purple += purple_pixels(*shot, *px, 40);
    EXPECT_GT(purple, 30) << "purple chevrons ahead of the truck";

    std::string mark;
    world.query<const hud::CompassMarkText&, const ui::Text&>().each(
        [&](const hud::CompassMarkText& m, const ui::Text& t) {
            if (m.index == 3) mark = t.text;
        });
    // Named when on the strip, an arrow and the distance when off to a side.
    EXPECT_TRUE(mark.rfind("Test Pin  ", 0) == 0 || mark.rfind("< ", 0) == 0 ||
                (mark.size() > 2 && mark.compare(mark.size() - 2, 2, " >") == 0))
        << mark;
    world.query<const hud::CompassMark&, const ui::Node&>().each([](const hud::CompassMark& m, const ui::Node& n) {
        if (m.index == 3) {
            EXPECT_EQ(n.display, ui::Display::Flex);
        }
    });

    // Out of the truck, 3 takes up the booster pad and the hotbar names it.
    game.tap(eng::KeyCode::KeyF);
    game.seconds(1.5f);
    ASSERT_FALSE(world.resource<player::PlayerState>()->vehicle) << "out of the truck";
    game.tap(eng::KeyCode::Digit3);
    game.frames(2);
    EXPECT_EQ(world.resource<player::PlayerState>()->hotbar, 2u);
    EXPECT_EQ(marked_text<hud::HotbarInfo>(game).rfind("Booster Pad  (2 Iron)  -  ", 0), 0u)
        << marked_text<hud::HotbarInfo>(game);
}
