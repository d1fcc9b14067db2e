// Hide and seek as a state machine over stub trees: which trees hide a child, the count, the
// seeking, the giggles, winning and losing, and the chip.
#include "hideseek/hideseek.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using hideseek::HideSeek;
using hideseek::TreeSpot;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    return l;
}

// A game with children at `spots`, already seeking, the play centre at the origin.
HideSeek seeking(std::vector<glm::vec3> spots, float time_left = 90.0f) {
    HideSeek h;
    h.sign = glm::vec3(-13.0f, 0.0f, 0.0f);
    hideseek::Game g;
    g.count_left = 0.0f;
    g.time_left = time_left;
    for (std::uint32_t i = 0; i < spots.size(); ++i) g.kids.push_back({eng::Entity{i, 0}, spots[i], false});
    h.game = g;
    h.giggle_in = 100.0f;
    return h;
}

TEST(HideSeekTrees, OnlyStandingRootedTreesInTheRing) {
    const glm::vec3 centre{100.0f, 0.0f, 100.0f};
    struct Case { const char* what; TreeSpot tree; bool usable; };
    const auto at = [&](float d) { return centre + glm::vec3(d, 3.0f, 0.0f); };
    for (const Case& c : {Case{"11.9 m", {at(11.9f)}, false}, Case{"12 m", {at(12.0f)}, true},
                          Case{"74.9 m", {at(74.9f)}, true}, Case{"75 m", {at(75.0f)}, false},
                          Case{"felled", {at(30.0f), true, true}, false},
                          Case{"knocked loose", {at(30.0f), false, false}, false},
                          Case{"high above, 30 m out", {centre + glm::vec3(0.0f, 80.0f, 30.0f)}, true}}) {
        std::size_t cursor = 0;
        const std::vector<TreeSpot> trees{c.tree};
        EXPECT_EQ(hideseek::next_standing_tree(trees, cursor, centre).has_value(), c.usable) << c.what;
        EXPECT_EQ(cursor, 1u);
    }
    // The walk goes on past unusable trees and stops after the one it gives.
    const std::vector<TreeSpot> trees{{at(5.0f)}, {at(20.0f)}, {at(30.0f)}};
    std::size_t cursor = 0;
    EXPECT_EQ(hideseek::next_standing_tree(trees, cursor, centre), std::optional<glm::vec3>(at(20.0f)));
    EXPECT_EQ(cursor, 2u);
}

TEST(HideSeekTrees, ChildrenHideBehindTreesEightMetresApart) {
    const worldgen::IslandLayout l = flat_island(2.0f);
    const glm::vec3 sign{0.0f, 2.0f, 0.0f}, centre{13.0f, 2.0f, 0.0f};
    // Two trees 5 m apart make one child; a third far off makes another; seven more still stop at five.
    std::vector<TreeSpot> trees{{{40.0f, 2.0f, 0.0f}}, {{40.0f, 2.0f, 5.0f}}, {{13.0f, 2.0f, 40.0f}}};
    std::vector<hideseek::Hide> hides = hideseek::plan_hiding(l, sign, centre, trees, 0);
    ASSERT_EQ(hides.size(), 2u);
    for (const hideseek::Hide& h : hides) {
        EXPECT_EQ(h.spot.y, 2.0f);
        // Behind the tree as the sign sees it: 1.1 m further out along the line from the sign.
        const bool behind = std::any_of(trees.begin(), trees.end(), [&](const TreeSpot& t) {
            const glm::vec2 d = glm::normalize(glm::vec2(t.at.x, t.at.z));
            return glm::length(glm::vec2(h.spot.x, h.spot.z) - glm::vec2(t.at.x, t.at.z) - 1.1f * d) < 1e-4f;
        });
        EXPECT_TRUE(behind);
    }
    EXPECT_GE(glm::length(hides[0].spot - hides[1].spot), 8.0f);
    for (int k = 0; k < 7; ++k)
        trees.push_back({{13.0f + 50.0f * std::cos(0.6f * static_cast<float>(k)), 2.0f,
                          50.0f * std::sin(0.6f * static_cast<float>(k))}});
    hides = hideseek::plan_hiding(l, sign, centre, trees, 0);
    EXPECT_EQ(hides.size(), 5u);
    // The games played seed the draws: another game hides them elsewhere.
    const std::vector<hideseek::Hide> next = hideseek::plan_hiding(l, sign, centre, trees, 1);
    ASSERT_EQ(next.size(), 5u);
    bool moved = false;
    for (std::size_t i = 0; i < 5; ++i) moved = moved || next[i].spot != hides[i].spot;
    EXPECT_TRUE(moved);
    EXPECT_TRUE(hideseek::plan_hiding(l, sign, centre, {}, 0).empty());
}

TEST(HideSeekGame, FourSecondsOfCountingThenSeeking) {
    HideSeek h = seeking({{30.0f, 0.0f, 0.0f}});
    h.game->count_left = 4.0f;
    economy::Stats stats;
    hideseek::SeekOutput out;
    std::vector<std::string> said;
    for (int i = 0; i < 1000; ++i) {
        out.clear();
        hideseek::step_game(h, stats, glm::vec3(0.0f), 0.01f, out);
        for (const common::Notify& n : out.notices) said.push_back(n.text);
        if (h.game->count_left <= 0.0f) break;
    }
    EXPECT_EQ(said, (std::vector<std::string>{"8...", "5...", "3...", "READY OR NOT, HERE I COME!"}));
    EXPECT_EQ(h.game->time_left, 90.0f) << "the seeking clock ran while counting";
    out.clear();
    hideseek::step_game(h, stats, glm::vec3(0.0f), 0.5f, out);
    EXPECT_FLOAT_EQ(h.game->time_left, 89.5f);
    EXPECT_EQ(hideseek::seek_line(*h.game), "HIDE AND SEEK: 0 of 1 found   90 s   (listen for giggling)");
}

TEST(HideSeekGame, WinsAndTheQuickLine) {
    struct Case { const char* what; float time_left, dt; std::int64_t reward; std::uint32_t quick; const char* stamp; };
    for (const Case& c : {Case{"45.0 s of seeking", 45.0f, 0.0f, 100, 0, "FOUND THEM ALL! (45 s)"},
                          Case{"44.9 s", 45.1f, 0.0f, 200, 1, "FOUND THEM ALL! (45 s)"},
                          Case{"found as time runs out", 0.01f, 0.05f, 100, 0, "FOUND THEM ALL! (90 s)"}}) {
        HideSeek h = seeking({{5.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}}, c.time_left);
        h.game->kids[1].found = true;
        economy::Stats stats;
        hideseek::SeekOutput out;
        hideseek::step_game(h, stats, glm::vec3(5.0f, 1.0f, 2.0f), c.dt, out);
        EXPECT_FALSE(h.game) << c.what;
        EXPECT_EQ(stats.hide_wins, 1u) << c.what;
        EXPECT_EQ(stats.hide_quick, c.quick) << c.what;
        EXPECT_EQ(stats.hide_games, 1u) << c.what;
        EXPECT_EQ(stats.kids_found, 1u) << c.what;
        ASSERT_EQ(out.earnings.size(), 2u) << c.what;
        EXPECT_EQ(out.earnings[0].amount, 20);
        EXPECT_EQ(out.earnings[1].amount, c.reward) << c.what;
        ASSERT_EQ(out.stamps.size(), 1u);
        EXPECT_EQ(out.stamps[0].text, c.stamp);
        ASSERT_EQ(out.found.size(), 1u);
        ASSERT_EQ(out.ended.size(), 2u);
        EXPECT_EQ(out.ended[0].secs, 6.0f);
    }
}

TEST(HideSeekGame, LosingWithTheCount) {
    struct Case { const char* what; std::optional<glm::vec3> seeker; float time_left; };
    for (const Case& c : {Case{"160.1 m out", glm::vec3(160.1f, 0.0f, 0.0f), 50.0f},
                          Case{"time up", glm::vec3(20.0f, 0.0f, 0.0f), 0.01f},
                          Case{"no seeker", std::nullopt, 50.0f}}) {
        HideSeek h = seeking({{5.0f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}}, c.time_left);
        h.game->kids[0].found = true;
        economy::Stats stats;
        hideseek::SeekOutput out;
        hideseek::step_game(h, stats, c.seeker, 0.05f, out);
        EXPECT_FALSE(h.game) << c.what;
        EXPECT_EQ(stats.hide_games, 1u);
        EXPECT_EQ(stats.hide_wins, 0u);
        ASSERT_EQ(out.stamps.size(), 1u);
        EXPECT_EQ(out.stamps[0].text, "1 OF 2 FOUND. THE REST ARE STILL OUT THERE. PROBABLY.");
        ASSERT_EQ(out.ended.size(), 2u);
        EXPECT_EQ(out.ended[0].secs, 6.0f);
        EXPECT_EQ(out.ended[1].secs, 0.5f);
    }
    // At 160 m the game goes on; without a seeker the count still runs out first.
    HideSeek h = seeking({{5.0f, 0.0f, 0.0f}});
    economy::Stats stats;
    hideseek::SeekOutput out;
    hideseek::step_game(h, stats, glm::vec3(160.0f, 0.0f, 0.0f), 0.05f, out);
    EXPECT_TRUE(h.game);
    h.game->count_left = 1.0f;
    hideseek::step_game(h, stats, std::nullopt, 0.05f, out);
    EXPECT_TRUE(h.game);
    EXPECT_EQ(hideseek::seek_line(*h.game), "HIDE AND SEEK: counting... (no peeking)");
}

TEST(HideSeekGame, GigglesComeFasterNearer) {
    HideSeek h = seeking({{10.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}});
    h.giggle_in = 0.0f;
    economy::Stats stats;
    hideseek::SeekOutput out;
    hideseek::step_game(h, stats, glm::vec3(0.0f), 0.01f, out);
    ASSERT_EQ(out.sounds.size(), 1u);
    EXPECT_EQ(out.sounds[0].sound, common::Sfx::Babble);
    EXPECT_EQ(out.sounds[0].at, std::optional<glm::vec3>(glm::vec3(10.0f, 1.0f, 0.0f)));
    EXPECT_FLOAT_EQ(h.giggle_in, 4.5f);
    int frames = 0;
    for (out.clear(); out.sounds.empty() && frames < 1000; ++frames)
        hideseek::step_game(h, stats, glm::vec3(0.0f), 0.5f, out);
    EXPECT_EQ(frames, 9) << "the next giggle 4.5 s later";
    // Nobody within 16 m: no giggle however long the wait.
    HideSeek far = seeking({{16.0f, 0.0f, 0.0f}});
    far.giggle_in = 0.0f;
    out.clear();
    hideseek::step_game(far, stats, glm::vec3(0.0f), 0.01f, out);
    EXPECT_TRUE(out.sounds.empty());
    // 2.6 m away is not found; just inside is.
    HideSeek near = seeking({{2.6f, 0.0f, 0.0f}, {40.0f, 0.0f, 0.0f}});
    hideseek::step_game(near, stats, glm::vec3(0.0f), 0.01f, out);
    EXPECT_FALSE(near.game->kids[0].found);
    hideseek::step_game(near, stats, glm::vec3(0.01f, 0.0f, 0.0f), 0.01f, out);
    EXPECT_TRUE(near.game->kids[0].found);
}

TEST(HideSeekSign, FacesThePlayCentre) {
    worldgen::Town t;
    t.centre = {100.0f, 50.0f};
    t.angle = 0.3f;
    const hideseek::SignPlace p = hideseek::sign_place(t);
    EXPECT_NEAR(glm::length(p.centre - p.sign), 13.0f * std::sqrt(2.0f), 1e-3f);
    // The sign's front (+z turned by its yaw) points at the centre.
    const glm::vec2 front{std::sin(p.yaw), std::cos(p.yaw)};
    EXPECT_NEAR(glm::dot(front, glm::normalize(p.centre - p.sign)), 1.0f, 1e-5f);
}

}  // namespace
