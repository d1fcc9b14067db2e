// The golden gnome: who catches it, when it runs, the shore, its schedule and its colours.
#include <gtest/gtest.h>

#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "gnomes/gnomes.h"
#include "golden/golden.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

worldgen::IslandLayout land(float height = 5.0f) {
    return test::flat_layout(worldgen::island_cells, worldgen::island_cells, height);
}

TEST(GoldenGnome, CaughtWithinTheRadiusAndLessThanThreeMetresApartInHeight) {
    const glm::vec3 g{10.0f, 2.0f, 10.0f};
    struct Case {
        const char* what;
        glm::vec3 player;
        float radius;
        bool caught;
    };
    const float foot = golden::catch_radius(std::nullopt);
    const float car = golden::catch_radius(glm::vec2(1.0f, 2.2f));
    EXPECT_FLOAT_EQ(foot, 1.6f);
    EXPECT_FLOAT_EQ(car, 3.1f);
    for (const Case& c : {Case{"1.5 m away", g + glm::vec3(1.5f, 0.0f, 0.0f), foot, true},
                          Case{"2.9 m above", g + glm::vec3(1.5f, 2.9f, 0.0f), foot, true},
                          Case{"3 m above", g + glm::vec3(1.5f, 3.0f, 0.0f), foot, false},
                          Case{"1.6 m away", g + glm::vec3(0.0f, 0.0f, 1.6f), foot, false},
                          Case{"in the car at 3 m", g + glm::vec3(3.0f, 0.0f, 0.0f), car, true},
                          Case{"in the car at 3.1 m", g + glm::vec3(3.1f, 0.0f, 0.0f), car, false}})
        EXPECT_EQ(golden::caught(g, c.player, c.radius), c.caught) << c.what;
}

TEST(GoldenGnome, FleesHoppingInsideThirtyTwoMetresAndWandersAtThem) {
    const worldgen::IslandLayout l = land();
    struct Case {
        float away;
        float speed;
    };
    for (const Case& c : {Case{31.9f, 8.5f}, Case{32.0f, 1.2f}}) {
        golden::Golden g;
        g.clock = 0.1f;  // |sin(13 t)| is not 0: a fleeing gnome is off the ground
        const glm::vec3 at{0.0f, 5.0f, 0.0f};
        const golden::Moved m = golden::run_gnome(g, at, glm::vec3(-c.away, 5.0f, 0.0f), 0.05f, l);
        EXPECT_FLOAT_EQ(m.speed, c.speed) << c.away;
        EXPECT_EQ(m.at.y > 5.0f, c.speed > 2.0f) << c.away;
        EXPECT_NEAR(glm::length(glm::vec2(m.at.x, m.at.z)), c.speed * 0.05f, 1e-4f) << c.away;
    }
}

TEST(GoldenGnome, TurnsAwayFromTheShoreAndStaysOnLand) {
    // Land west of x = 0, sea east of it.
    const worldgen::IslandLayout l = test::grid_layout(worldgen::island_cells, worldgen::island_cells,
                                                       [](std::size_t c, std::size_t r) {
                                                           return test::cell_position(c, r).x < 0.0f ? 2.0f : -3.0f;
                                                       });
    golden::Golden g;
    const glm::vec3 at{-1.0f, worldgen::height_at(l, -1.0f, 0.0f), 0.0f};
    // Fleeing east from a player just west of it.
    const golden::Moved m = golden::run_gnome(g, at, glm::vec3(-5.0f, 2.0f, 0.0f), 0.05f, l);
    EXPECT_EQ(m.at.x, at.x);
    EXPECT_EQ(m.at.z, at.z);
    // The blended heading was still along +x, so the turn leaves it 1.6 rad round: +x towards -z.
    EXPECT_NEAR(std::atan2(-g.heading.z, g.heading.x), 1.6f, 0.05f);
}

TEST(GoldenGnome, AppearsOnLevelLandFiftyFiveToAHundredAndTenMetresAway) {
    const std::optional<glm::vec3> at = golden::find_appearance(land(), 100.0f, -50.0f, 151.25f);
    ASSERT_TRUE(at);
    const float d = glm::length(glm::vec2(at->x - 100.0f, at->z + 50.0f));
    EXPECT_GE(d, 55.0f);
    EXPECT_LE(d, 110.0f);
    EXPECT_FLOAT_EQ(at->y, 5.0f);
    EXPECT_FALSE(golden::find_appearance(land(-1.0f), 100.0f, -50.0f, 151.25f));
    for (std::uint64_t id : {0ull, 7ull, 0xFFFFFFFF00000001ull}) {
        EXPECT_GE(golden::after_catch(id), 300.0f);
        EXPECT_LE(golden::after_catch(id), 520.0f);
    }
}

TEST(GoldenGnome, OnlyThePupilsBeltAndOtherDarkPartsStayDarkOnTheGoldFigure) {
    const meshgen::MeshBuilder plain = gnomes::build_gnome_mesh();
    const meshgen::MeshBuilder gold = golden::build_golden_mesh();
    ASSERT_EQ(plain.positions.size(), gold.positions.size());
    bool dark_pupil = false, dark_belt = false;
    for (std::size_t i = 0; i < gold.colours.size(); ++i) {
        const glm::vec4 c = gold.colours[i];
        const bool dark = c == glm::vec4(0.02f, 0.02f, 0.02f, 1.0f);
        EXPECT_TRUE(dark || c == glm::vec4(1.0f)) << i;
        const glm::vec3 p = gold.positions[i];
        if (i < 48) {
            EXPECT_FALSE(dark) << "the boots turn white, vertex " << i;
        }
        if (dark && p.z < -0.15f) dark_pupil = true;
        if (dark && p.y > 0.24f && p.y < 0.3f) dark_belt = true;
        if (p.y > 0.62f && p.z > -0.1f) {
            EXPECT_FALSE(dark) << "the hat, vertex " << i;
        }
    }
    EXPECT_TRUE(dark_pupil);
    EXPECT_TRUE(dark_belt);
}

struct Schedule {
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    Schedule(worldgen::IslandLayout l) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>()
            .init_resource<eng::Assets<eng::Mesh>>()
            .init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(std::move(l));
        app.add_plugins(golden::GoldenPlugin{});
        app.collect<common::Notify>();
        player::PlayerState p;
        p.body = app.world().spawn(eng::GlobalTransform{eng::Transform::from_xyz(0.0f, 5.0f, 0.0f).matrix()});
        app.insert_resource(p);
    }
    golden::GoldenSchedule& s() { return *app.world().resource_mut<golden::GoldenSchedule>(); }
};

TEST(GoldenGnome, FirstTriedAfter150SecondsAgainAfter20AndAfterWanderingOff240) {
    Schedule sea(land(-1.0f));
    EXPECT_FLOAT_EQ(sea.s().countdown, 150.0f);
    sea.s().countdown = 0.05f;
    sea.app.frames(1);
    EXPECT_FALSE(sea.s().active);
    EXPECT_FLOAT_EQ(sea.s().countdown, 20.0f);

    Schedule field(land());
    field.s().countdown = 0.05f;
    field.app.frames(2);
    ASSERT_TRUE(field.s().active);
    ASSERT_FALSE(field.app.collected<common::Notify>().empty());
    EXPECT_EQ(field.app.collected<common::Notify>()[0].text, "A GOLDEN GNOME HAS BEEN SPOTTED NEARBY! CATCH IT!");
    int frames = 0;
    while (field.s().active && frames < 800) {
        field.app.frames(1);
        ++frames;
    }
    EXPECT_NEAR(frames, 700, 2);  // 70 s of 100 ms frames, as long as it stays away from the player
    EXPECT_FALSE(field.s().active);
    EXPECT_FLOAT_EQ(field.s().countdown, 240.0f);
    EXPECT_EQ(field.app.collected<common::Notify>().back().text,
              "The Golden Gnome got bored and wandered off. Maybe next time.");
}

}  // namespace
