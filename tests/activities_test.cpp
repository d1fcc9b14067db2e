// The waypoint's purple dot on every map picture, and its notices when it is set and when
// the player gets there.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "activities/activities.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/placed.h"

namespace {

namespace ui = eng::ui;

TEST(ActivitiesWaypointDot, EachNewMapPictureGetsOneHiddenDotThatFollowsTheTarget) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(activities::ActivitiesPlugin{});
    const eng::Entity map = app.world().spawn(ui::Node{}, hud::Minimap{});
    app.frames(2);
    std::vector<eng::Entity> dots;
    app.world().query<eng::Entity, const eng::ChildOf&, eng::With<activities::WaypointDot>>().each(
        [&](eng::Entity e, const eng::ChildOf& parent) {
            EXPECT_EQ(parent.parent, map);
            dots.push_back(e);
        });
    ASSERT_EQ(dots.size(), 1u);
    const ui::Node* dot = app.world().get<ui::Node>(dots[0]);
    EXPECT_EQ(dot->display, ui::Display::None);
    EXPECT_EQ(dot->width, ui::Val::px(14.0f));

    app.world().resource_mut<activities::Waypoint>()->target = glm::vec3(512.0f, 3.0f, -512.0f);
    app.frames(1);
    dot = app.world().get<ui::Node>(dots[0]);
    EXPECT_EQ(dot->display, ui::Display::Flex);
    EXPECT_FLOAT_EQ(dot->left.value, 75.0f);
    EXPECT_FLOAT_EQ(dot->top.value, 25.0f);

    app.world().resource_mut<activities::Waypoint>()->target.reset();
    app.frames(1);
    EXPECT_EQ(app.world().get<ui::Node>(dots[0])->display, ui::Display::None);
}

TEST(ActivitiesWaypointDot, TheSpotIsWithinTheShownRegionsSquareAndNotClamped) {
    struct Case {
        glm::vec3 target;
        std::uint32_t region;
        glm::vec2 percent;
    };
    for (const Case& c : {Case{{-1024, 0, -1024}, 0, {0, 0}}, Case{{2048, 0, 0}, 1, {50, 50}},
                          Case{{6144, 0, 1024}, 3, {50, 100}}, Case{{3072, 0, 0}, 0, {200, 50}}}) {
        const std::optional<glm::vec2> spot = activities::waypoint_dot_spot({"x", c.target}, c.region);
        ASSERT_TRUE(spot);
        EXPECT_NEAR(spot->x, c.percent.x, 1e-3f) << c.target.x;
        EXPECT_NEAR(spot->y, c.percent.y, 1e-3f) << c.target.x;
    }
    EXPECT_FALSE(activities::waypoint_dot_spot({"old", std::nullopt}, 0));
}

}  // namespace

namespace {

using test::placed_at;

// The plugin with the player's body (and, when asked, a vehicle), collecting the notices and
// sounds.
struct WaypointGame {
    test::HeadlessApp app;
    eng::Entity body;

    explicit WaypointGame(glm::vec3 at) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.collect<common::Notify>().collect<common::PlaySfx>();
        app.add_plugins(activities::ActivitiesPlugin{});
        body = app.world().spawn(placed_at(at));
        player::PlayerState state;
        state.body = body;
        app.insert_resource(state);
    }
    void set(std::string name, std::optional<glm::vec3> target) {
        activities::Waypoint& w = *app.world().resource_mut<activities::Waypoint>();
        w.name = std::move(name);
        w.target = target;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) {
            EXPECT_EQ(n.kind, 1);
            out.push_back(n.text);
        }
        return out;
    }
};

TEST(ActivitiesWaypointNotices, EachTargetSetIsAnnouncedOnceWithItsDistanceFromTheBoard) {
    WaypointGame game({0.0f, 0.0f, 5000.0f});  // far from every target: nobody arrives
    game.app.world().resource_mut<activities::Board>()->origin = glm::vec3(100.0f, 10.0f, 200.0f);
    game.set("the pin on the map", glm::vec3(100.0f, 10.0f, 489.0f));
    game.app.frames(3);
    game.set("the pin on the map", glm::vec3(100.0f, 10.0f, 489.0f));  // the same place again
    game.app.frames(2);
    EXPECT_EQ(game.notices(), std::vector<std::string>{"OFF TO the pin on the map (289 m): FOLLOW THE PURPLE ARROWS"});
    // Cleared and set again: announced again.
    game.set("the pin on the map", std::nullopt);
    game.app.frames(1);
    game.set("a stunt jump", glm::vec3(100.0f, 10.0f, 489.0f));
    game.app.frames(1);
    // Another place straight away.
    game.set("Dorvelton", glm::vec3(1300.0f, 10.0f, 200.0f));
    game.app.frames(1);
    EXPECT_EQ(game.notices(), (std::vector<std::string>{
                                  "OFF TO the pin on the map (289 m): FOLLOW THE PURPLE ARROWS",
                                  "OFF TO a stunt jump (289 m): FOLLOW THE PURPLE ARROWS",
                                  "OFF TO Dorvelton (1.2 km): FOLLOW THE PURPLE ARROWS",
                              }));
}

TEST(ActivitiesWaypointNotices, DistancesReadInWholeMetresBelowAKilometre) {
    struct Case {
        float metres;
        const char* text;
    };
    for (const Case& c : {Case{0.0f, "0 m"}, Case{850.4f, "850 m"}, Case{999.6f, "1000 m"}, Case{1000.0f, "1.0 km"},
                          Case{1249.0f, "1.2 km"}, Case{15360.0f, "15.4 km"}})
        EXPECT_EQ(activities::distance_text(c.metres), c.text) << c.metres;
}

TEST(ActivitiesWaypointNotices, ArrivalCountsOnTheGroundPlaneFromWhateverThePlayerDrives) {
    struct Case {
        glm::vec3 body;
        std::optional<glm::vec3> vehicle;
        bool arrives;
    };
    const glm::vec3 target{50.0f, 40.0f, 50.0f};  // a bridge overhead
    for (const Case& c : {
             Case{{50.0f, 10.0f, 50.0f}, std::nullopt, true},  // 30 m under it
             Case{{69.9f, 40.0f, 50.0f}, std::nullopt, true},
             Case{{70.0f, 40.0f, 50.0f}, std::nullopt, false},  // 20 m is not yet there
             Case{{62.0f, 40.0f, 62.0f}, std::nullopt, true},
             Case{{500.0f, 0.0f, 0.0f}, glm::vec3(45.0f, 8.0f, 55.0f), true},     // the car is there
             Case{{50.0f, 10.0f, 50.0f}, glm::vec3(450.0f, 8.0f, 55.0f), false},  // the driver's seat counts
         }) {
        WaypointGame game(c.body);
        if (c.vehicle) {
            const eng::Entity car = game.app.world().spawn(placed_at(*c.vehicle));
            game.app.world().resource_mut<player::PlayerState>()->vehicle = car;
        }
        game.set("the pin on the map", target);
        game.app.frames(2);
        const activities::Waypoint& w = *game.app.world().resource<activities::Waypoint>();
        EXPECT_EQ(!w.target, c.arrives) << c.body.x << " " << c.body.z;
        EXPECT_EQ(w.name, "the pin on the map");
        const auto& sounds = game.app.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), c.arrives ? 1u : 0u);
        if (!c.arrives) continue;
        EXPECT_EQ(sounds[0].sound, common::Sfx::Coin);
        EXPECT_FLOAT_EQ(sounds[0].volume, 0.6f);
        EXPECT_FLOAT_EQ(sounds[0].pitch, 1.0f);
        EXPECT_FALSE(sounds[0].at);
        const std::vector<std::string> said = game.notices();
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), "YOU'RE HERE: the pin on the map");
        // Nothing more is said while the player stays.
        game.app.frames(3);
        EXPECT_EQ(game.notices().size(), said.size());
    }
}

TEST(ActivitiesWaypointNotices, WithoutAPlayerBodyTheWaypointStays) {
    WaypointGame game({0.0f, 0.0f, 0.0f});
    game.app.world().despawn(game.body);
    game.set("the pin on the map", glm::vec3(0.0f));
    game.app.frames(3);
    EXPECT_TRUE(game.app.world().resource<activities::Waypoint>()->target);
    EXPECT_TRUE(game.app.collected<common::PlaySfx>().empty());
}

}  // namespace
