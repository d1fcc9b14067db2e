// The world's edge: an invisible wall 12 m inside the grid, and the way back after a fall
// out of the world.
#include <gtest/gtest.h>

#include <vector>

#include "support/foot_world.h"

namespace {

using test::FootWorld;
using test::kStandingHeight;

const std::string kEdge = "This is the edge of the world. Please return to the world. - Management";
const std::string kFell = "You fell out of reality. Reality has been restored.";

TEST(PlayerEdge, TheWalkableRectangleStandsTwelveMetresInsideTheGrid) {
    struct Case {
        std::size_t columns, rows;
        glm::vec2 high;
    };
    for (const Case& c : {Case{1025, 1025, {1012, 1012}}, Case{4097, 1025, {7156, 1012}}, Case{513, 257, {1012 - 1024, -524}}}) {
        worldgen::IslandLayout layout;
        layout.grid_width = c.columns;
        layout.grid_rows = c.rows;
        const player::Walkable area = player::walkable_area(layout);
        EXPECT_EQ(area.low, glm::vec2(-1012.0f));
        EXPECT_EQ(area.high, c.high);
    }
}

TEST(PlayerEdge, WalkingEastStopsAtTheEdgeWithANoticeEveryFiveSeconds) {
    struct Case {
        std::size_t columns;
        float edge;
    };
    for (const Case& c : {Case{1025, 1012.0f}, Case{4097, 7156.0f}}) {
        SCOPED_TRACE(c.columns);
        const float edge = c.edge;
        FootWorld app(c.columns);
        app.floor({edge, 0.0f}, 40.0f, 0.0f);
        app.spawn_player({edge - 4.0f, 0, 0});
        app.seconds(0.5f);
        app.state().move_input = {0.0f, 1.0f};
        // Pushing against the wall for 12 s from the first touch.
        std::vector<int> notice_frames;
        float farthest = 0.0f;
        int touched = -1;
        for (int frame = 0; frame < 64 * 14 && (touched < 0 || frame < touched + 64 * 12); ++frame) {
            app.update();
            farthest = std::max(farthest, app.body_position().x);
            if (touched < 0 && app.at().x >= edge) touched = frame;
            if (app.notices(kEdge, 2) > static_cast<int>(notice_frames.size())) notice_frames.push_back(frame);
            ASSERT_LE(app.at().x, edge);
        }
        ASSERT_GE(touched, 0) << "never reached the edge";
        // Between frames the physics moves it one step of a walk past it at most.
        EXPECT_LT(farthest, edge + 6.0f / 64.0f);
        EXPECT_NEAR(app.at().y, kStandingHeight, 0.05f);
        ASSERT_EQ(notice_frames.size(), 3u);
        EXPECT_EQ(notice_frames[0], touched);
        EXPECT_EQ(notice_frames[1] - notice_frames[0], 5 * 64);
        EXPECT_EQ(notice_frames[2] - notice_frames[1], 5 * 64);
    }
}

// The rules alone, on a body without physics, so that it stays exactly where it is put.
struct EdgeApp : test::HeadlessApp {
    eng::Entity body;
    EdgeApp() : HeadlessApp(eng::Duration{15'625'000}) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        insert_resource(player::PlayerState{});
        worldgen::IslandLayout layout;
        layout.spawn_point = {120.0f, 14.0f, -33.0f};
        insert_resource(std::move(layout));
        add_systems(eng::Update, eng::systems<player::keep_in_world>());
        collect<common::Notify>();
        body = world().spawn(eng::Position{}, eng::LinearVelocity{});
        world().resource_mut<player::PlayerState>()->body = body;
    }
    void put(glm::vec3 at) {
        world().get_mut<eng::Position>(body)->value = at;
        world().get_mut<eng::LinearVelocity>(body)->value = {1, -30, 2};
    }
    glm::vec3 at() { return world().get<eng::Position>(body)->value; }
    glm::vec3 velocity() { return world().get<eng::LinearVelocity>(body)->value; }
    int fell() {
        int n = 0;
        for (const common::Notify& m : collected<common::Notify>()) n += m.text == kFell && m.kind == 2 ? 1 : 0;
        return n;
    }
};

TEST(PlayerEdge, AFallOutOfTheWorldPutsTheBodyBackAboveTheSpawnButNotFromTheRooms) {
    struct Case {
        const char* name;
        glm::vec3 at;
        bool put_back;
    };
    const Case cases[] = {
        {"at the limit", {10, -60.0f, 10}, false},
        {"just below it", {10, -60.01f, 10}, true},
        {"deep in a room below the island", {5, -479.0f, -20}, false},
        {"as deep beside the rooms", {200, -479.0f, -20}, true},
        {"below the rooms", {5, -481.0f, -20}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgeApp app;
        app.put(c.at);
        app.update();
        EXPECT_EQ(app.at(), c.put_back ? glm::vec3(120, 17, -33) : c.at);
        EXPECT_EQ(app.velocity(), c.put_back ? glm::vec3(0) : glm::vec3(1, -30, 2));
        EXPECT_EQ(app.fell(), c.put_back ? 1 : 0);
    }
}

TEST(PlayerEdge, EveryFallIsAnnounced) {
    EdgeApp app;
    for (int i = 0; i < 3; ++i) {
        app.put({0, -100, 0});
        app.update();
    }
    EXPECT_EQ(app.fell(), 3);
}

TEST(PlayerEdge, NothingAppliesWhileDriving) {
    EdgeApp app;
    app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn(eng::Transform{});
    for (const glm::vec3 at : {glm::vec3(1500, 0, 0), glm::vec3(0, -100, 0)}) {
        app.put(at);
        app.update();
        EXPECT_EQ(app.at(), at);
    }
    EXPECT_TRUE(app.collected<common::Notify>().empty());
}

}  // namespace
