#include "soccer/match.h"

#include <gtest/gtest.h>

#include <cmath>

#include "attractions/attractions.h"

namespace {

using soccer::Soccer;

Soccer pitch() {
    Soccer s;
    worldgen::Footprint site;
    site.centre = {100.0f, -50.0f};
    site.axis = {0.0f, 1.0f};
    site.length = 300.0f;
    site.level = 4.0f;
    soccer::frame_pitch(s, site);
    return s;
}

TEST(SoccerPitch, TheSpotSitsTwentyFiveMetresInsideTheFarEnd) {
    const Soccer s = pitch();
    EXPECT_EQ(s.centre, glm::vec3(100.0f, 4.0f, 20.0f));  // 70 m along the axis
    EXPECT_EQ(s.axis, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(s.side, glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(s.centre.z + soccer::kHalfLength * s.axis.z - (-50.0f), 125.0f);  // the far goal line
    EXPECT_EQ(s.arena, s.centre);
    // A zero axis falls back to +x and leaves the spot on the footprint's centre.
    Soccer flat;
    worldgen::Footprint none;
    none.centre = {5.0f, 6.0f};
    none.axis = {0.0f, 0.0f};
    none.length = 300.0f;
    soccer::frame_pitch(flat, none);
    EXPECT_EQ(flat.centre, glm::vec3(5.0f, 0.0f, 6.0f));
    EXPECT_EQ(flat.axis, glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST(SoccerGoals, BehindTheLineLowAndBetweenThePostsCountsAnywhere) {
    const Soccer s = pitch();
    struct Case {
        const char* what;
        float along, across, up;
        bool goal;
    };
    for (const Case& c : {Case{"in the net", 57.0f, 0.0f, 2.4f, true}, Case{"the other end", -57.0f, 3.0f, 2.4f, true},
                          Case{"far behind, outside the net", 90.0f, 7.4f, 2.4f, true},
                          Case{"on the line", 56.2f, 0.0f, 2.4f, false}, Case{"wide", 57.0f, 7.5f, 2.4f, false},
                          Case{"on the crossbar", 56.5f, 0.0f, 6.3f, false}}) {
        const glm::vec3 ball = s.centre + c.along * s.axis + c.across * s.side + glm::vec3(0.0f, c.up, 0.0f);
        EXPECT_EQ(soccer::in_goal(s, ball), c.goal) << c.what;
    }
}

struct Match {
    Soccer s = pitch();
    economy::Stats stats;
    soccer::MatchOutput out;
    glm::vec3 ball = pitch().centre + glm::vec3(0.0f, 2.4f, 0.0f);
    void frame(std::optional<glm::vec3> player, bool driving, float dt = 0.5f) {
        out.clear();
        soccer::step_match(s, stats, ball, player, driving, dt, out);
    }
    glm::vec3 goal_ball() const { return s.centre + 58.0f * s.axis + glm::vec3(0.0f, 2.4f, 0.0f); }
};

TEST(SoccerMatch, KickOffNeedsACarInTheRing) {
    Match on_foot;
    on_foot.frame(on_foot.s.centre + glm::vec3(1.0f, 1.0f, 0.0f), false);
    EXPECT_FALSE(on_foot.s.time_left);
    EXPECT_TRUE(on_foot.s.near);
    Match outside;
    outside.frame(outside.s.centre + glm::vec3(7.0f, 0.5f, 0.0f), true);
    EXPECT_FALSE(outside.s.time_left);
    Match kick;
    kick.frame(kick.s.centre + glm::vec3(6.9f, 0.5f, 0.0f), true);
    ASSERT_TRUE(kick.s.time_left);
    EXPECT_EQ(*kick.s.time_left, 90.0f);
    EXPECT_EQ(kick.out.stamps.at(0).text, "KICK OFF!");
    EXPECT_EQ(*kick.out.put_ball, kick.s.centre + 20.0f * kick.s.axis + glm::vec3(0.0f, 5.4f, 0.0f));
    std::string line;
    ASSERT_TRUE(soccer::soccer_line(kick.s, kick.stats, line));
    EXPECT_EQ(line, "CAR SOCCER  1:30   GOALS 0   best 0");
}

TEST(SoccerMatch, ThePauseFreezesTheClockAndDelaysFullTime) {
    Match m;
    const glm::vec3 car = m.s.centre + glm::vec3(0.0f, 0.5f, 0.0f);
    m.frame(car, true);
    m.ball = m.goal_ball();
    m.frame(car, true);
    EXPECT_EQ(m.s.goals, 1u);
    EXPECT_EQ(m.out.stamps.at(0).text, "GOAL!!!  1");
    EXPECT_EQ(m.out.earnings.at(0).amount, 250);
    EXPECT_FLOAT_EQ(m.s.reset_delay, 2.0f);
    // Out of the car during the pause: nothing until it is over.
    m.frame(std::nullopt, false, 1.0f);
    EXPECT_EQ(*m.s.time_left, 90.0f);
    m.frame(std::nullopt, false, 1.0f);
    EXPECT_EQ(*m.s.time_left, 90.0f);
    ASSERT_TRUE(m.out.put_ball);
    EXPECT_EQ(*m.out.put_ball, m.s.centre + glm::vec3(0.0f, 6.4f, 0.0f));
    m.ball = m.s.centre + glm::vec3(0.0f, 2.4f, 0.0f);
    m.frame(std::nullopt, false);
    EXPECT_FALSE(m.s.time_left);
    EXPECT_EQ(m.out.stamps.at(0).text, "FULL TIME: 1 GOAL  NEW BEST");
}

TEST(SoccerMatch, FullTimeStampsPayAndKeepTheBest) {
    struct Case {
        std::uint32_t goals, best;
        const char* stamp;
        std::int64_t pay;
        bool gold;
    };
    for (const Case& c : {Case{0, 0, "FULL TIME: 0 GOALS", 0, false}, Case{1, 0, "FULL TIME: 1 GOAL  NEW BEST", 750, false},
                          Case{3, 2, "FULL TIME: 3 GOALS  NEW BEST", 1250, true},
                          Case{2, 2, "FULL TIME: 2 GOALS", 160, false}, Case{4, 5, "FULL TIME: 4 GOALS", 320, true}}) {
        Match m;
        m.stats.soccer = c.best;
        m.s.time_left = 0.2f;
        m.s.goals = c.goals;
        const glm::vec3 car = m.s.centre + glm::vec3(0.0f, 0.5f, 0.0f);
        m.frame(car, true);  // the clock runs out with the car still on the spot
        EXPECT_FALSE(m.s.time_left) << c.stamp;
        EXPECT_EQ(m.out.stamps.size(), 1u) << "no kick-off in the same frame";
        EXPECT_EQ(m.out.stamps.at(0).text, c.stamp);
        EXPECT_EQ(m.out.stamps.at(0).color, glm::vec4(c.gold ? attractions::kGold : attractions::kBlue, 1.0f));
        EXPECT_EQ(m.out.earnings.empty() ? 0 : m.out.earnings[0].amount, c.pay) << c.stamp;
        EXPECT_EQ(m.stats.soccer, std::max(c.goals, c.best));
        m.frame(car, true);
        EXPECT_TRUE(m.s.time_left) << "the next frame kicks off";
    }
}

TEST(SoccerMatch, TheThirdGoalIsAHatTrickAndAFriendlyGoalPaysALittle) {
    Match m;
    m.s.time_left = 50.0f;
    m.s.goals = 2;
    m.ball = m.goal_ball();
    m.frame(m.s.centre, true);
    EXPECT_EQ(m.out.stamps.at(0).text, "HAT TRICK!!");
    m.s.reset_delay = 0.0f;
    m.frame(m.s.centre, true);
    EXPECT_EQ(m.out.stamps.at(0).text, "GOAL!!!  4");
    Match friendly;
    friendly.ball = friendly.goal_ball();
    friendly.frame(std::nullopt, false);
    EXPECT_EQ(friendly.out.stamps.at(0).text, "GOAL! (FRIENDLY)");
    EXPECT_EQ(friendly.out.earnings.at(0).amount, 80);
    EXPECT_EQ(friendly.out.earnings.at(0).reason, "FRIENDLY GOAL");
    // A ball that rolled far off comes back to the spot.
    Match lost;
    lost.ball = lost.s.centre + glm::vec3(161.0f, 2.4f, 0.0f);
    lost.frame(std::nullopt, false);
    EXPECT_EQ(*lost.out.put_ball, lost.s.centre + glm::vec3(0.0f, 6.4f, 0.0f));
}

TEST(SoccerPanel, TheClockDropsItsFractionAndTheHintShowsOnlyNear) {
    struct Case {
        float left;
        const char* line;
    };
    for (const Case& c : {Case{59.5f, "CAR SOCCER  0:59   GOALS 2   best 3"}, Case{61.0f, "CAR SOCCER  1:01   GOALS 2   best 3"},
                          Case{-1.0f, "CAR SOCCER  0:00   GOALS 2   best 3"}}) {
        Soccer s;
        s.time_left = c.left;
        s.goals = 2;
        economy::Stats stats;
        stats.soccer = 3;
        std::string line;
        ASSERT_TRUE(soccer::soccer_line(s, stats, line));
        EXPECT_EQ(line, c.line);
    }
    Soccer s;
    economy::Stats stats;
    std::string line;
    EXPECT_FALSE(soccer::soccer_line(s, stats, line));
    s.near = true;
    ASSERT_TRUE(soccer::soccer_line(s, stats, line));
    EXPECT_EQ(line, "CAR SOCCER: drive into the green circle to kick off   best 0");
}

}  // namespace
