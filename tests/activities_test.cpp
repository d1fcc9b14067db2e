// The waypoint's purple dot on every map picture.
#include <gtest/gtest.h>

#include <vector>

#include "activities/activities.h"
#include "engine/ui.h"
#include "support/app.h"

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
