// The snail derby without the world: where the table may stand, the odds, the bets, the race,
// the payouts and the texts of the prompts and the chip.
#include "snails/snails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "support/app.h"

namespace {

using snails::Derby;

worldgen::IslandLayout flat_island(float height) {
    worldgen::IslandLayout l;
    l.heights.assign(worldgen::island_cells * worldgen::island_cells, height);
    l.ground_kinds.assign(worldgen::island_cells * worldgen::island_cells, worldgen::GroundKind::Grass);
    l.seed = 1337;
    return l;
}

std::size_t cell_at(float x, float z) {
    return worldgen::nearest_cell(z, worldgen::island_cells) * worldgen::island_cells +
           worldgen::nearest_cell(x, worldgen::island_cells);
}

worldgen::Town town_at(glm::vec2 centre, float radius, std::uint8_t culture) {
    worldgen::Town t;
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

Derby placed_derby(std::uint64_t rng = 42) {
    Derby d;
    d.table = glm::vec3(10.0f, 2.0f, 20.0f);
    d.rng = rng;
    for (std::uint32_t i = 0; i < snails::kRacers; ++i) d.snails.push_back({eng::Entity{2 * i, 0}, eng::Entity{2 * i + 1, 0}});
    snails::reset_race(d);
    return d;
}

// The derby in a race with every snail at `progress`, awake.
Derby racing(const std::array<float, 5>& progress) {
    Derby d = placed_derby();
    d.race_clock = 30.0f;
    for (std::size_t i = 0; i < 5; ++i) d.snails[i].progress = progress[i];
    return d;
}

TEST(SnailsSite, TriesGoToDutchVillagesFirstThenTheLastTown) {
    worldgen::IslandLayout l = flat_island(5.0f);
    l.towns = {town_at({-300.0f, 0.0f}, 60.0f, 0), town_at({0.0f, 300.0f}, 60.0f, 1), town_at({300.0f, 0.0f}, 60.0f, 3)};
    std::vector<glm::vec3> boxes;
    const attractions::BoxFree never = [&](glm::vec3, glm::vec3 centre, glm::quat) {
        boxes.push_back(centre);
        return false;
    };
    int tries = 0;
    EXPECT_FALSE(snails::find_site(l, never, &tries));
    EXPECT_EQ(tries, 900);
    ASSERT_EQ(boxes.size(), 900u);
    const auto near = [](glm::vec3 p, glm::vec2 c) { return glm::length(glm::vec2(p.x, p.z) - c) < 60.0f * 1.15f + 1.0f; };
    for (std::size_t t = 0; t < 900; ++t) {
        const glm::vec2 want = t < 300 ? glm::vec2(300.0f, 0.0f) : t < 600 ? glm::vec2(-300.0f, 0.0f) : glm::vec2(0.0f, 300.0f);
        ASSERT_TRUE(near(boxes[t], want)) << "try " << t;
    }
    // One town takes every try.
    l.towns.resize(1);
    boxes.clear();
    EXPECT_FALSE(snails::find_site(l, never, &tries));
    for (const glm::vec3& b : boxes) ASSERT_TRUE(near(b, {-300.0f, 0.0f}));
    EXPECT_EQ(boxes.size(), 900u);
}

TEST(SnailsSite, GroundUnderTheNineSamples) {
    // The candidate at the origin faces +z, so the samples lie at x -3.5, 0, 3.5 and z -1.6, 0, 2.8.
    const snails::Frame f = snails::frame_towards({0.0f, 0.0f}, {0.0f, 100.0f});
    ASSERT_NEAR(f.track.x, 1.0f, 1e-6f);
    struct Case { const char* what; float east_height; std::optional<worldgen::GroundKind> kind; bool ok; };
    for (const Case& c : {Case{"flat", 5.0f, std::nullopt, true}, Case{"0.45 m of slope", 5.45f, std::nullopt, true},
                          Case{"0.46 m of slope", 5.46f, std::nullopt, false},
                          Case{"a shore sample below 1 m", 0.95f, std::nullopt, false},
                          Case{"sand", 5.0f, worldgen::GroundKind::Sand, false},
                          Case{"a road", 5.0f, worldgen::GroundKind::Road, false},
                          Case{"a runway", 5.0f, worldgen::GroundKind::Runway, false},
                          Case{"rock", 5.0f, worldgen::GroundKind::Rock, true},
                          Case{"a field", 5.0f, worldgen::GroundKind::Field, true}}) {
        worldgen::IslandLayout l = flat_island(5.0f);
        // Cells from x = 2 m east carry the east height; the sample at x 3.5 m reads only them.
        for (std::size_t r = 0; r < worldgen::island_cells; ++r)
            for (std::size_t col = 513; col < worldgen::island_cells; ++col)
                l.heights[r * worldgen::island_cells + col] = c.east_height;
        if (c.kind) l.ground_kinds[cell_at(0.0f, 2.8f)] = *c.kind;
        const std::optional<float> top = snails::table_ground(l, {0.0f, 0.0f}, f);
        EXPECT_EQ(top.has_value(), c.ok) << c.what;
        if (top && c.east_height > 5.0f) {
            EXPECT_FLOAT_EQ(*top, c.east_height) << c.what;
        }
    }
    // A built cell refuses whatever the heights.
    worldgen::IslandLayout l = flat_island(5.0f);
    l.occupancy.assign(worldgen::island_cells * worldgen::island_cells, 0);
    l.occupancy[cell_at(-3.5f, -1.6f)] = 1;
    EXPECT_FALSE(snails::table_ground(l, {0.0f, 0.0f}, f));
}

TEST(SnailsSite, ARadiusZeroTownFacesEast) {
    worldgen::IslandLayout l = flat_island(5.0f);
    l.towns = {town_at({100.0f, 200.0f}, 0.0f, 3)};
    const attractions::BoxFree always = [](glm::vec3, glm::vec3, glm::quat) { return true; };
    int tries = 0;
    const std::optional<snails::Site> site = snails::find_site(l, always, &tries);
    ASSERT_TRUE(site);
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(site->base, glm::vec3(100.0f, 5.0f, 200.0f));
    EXPECT_EQ(site->frame.front, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(site->frame.track, glm::vec3(0.0f, 0.0f, -1.0f));
    // The table's rotation carries its own axes onto the frame.
    const glm::quat q = snails::table_rotation(site->frame);
    EXPECT_NEAR(glm::length(q * glm::vec3(1, 0, 0) - site->frame.track), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::length(q * glm::vec3(0, 0, 1) - site->frame.front), 0.0f, 1e-5f);
}

TEST(SnailsOdds, QuotedByRankWithTheMirrorSwaps) {
    const std::array<float, 5> paces{1.0f, 1.2f, 0.8f, 1.1f, 0.9f};
    using Odds = std::array<std::int64_t, 5>;
    EXPECT_EQ(snails::quote_odds(paces, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}), (Odds{4, 2, 10, 3, 6}));
    EXPECT_EQ(snails::quote_odds(paces, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}), (Odds{4, 10, 2, 6, 3}));
    // 0.15 itself keeps the usual quote; equal paces keep racer order.
    EXPECT_EQ(snails::quote_odds({1, 1, 1, 1, 1}, {0.15f, 0.5f, 0.0f, 0.5f, 0.5f}), (Odds{2, 3, 4, 6, 10}));
}

TEST(SnailsRace, TheSameRngRunsTheSameRace) {
    const auto run = [] {
        Derby d = placed_derby(7);
        economy::Stats stats;
        snails::DerbyOutput out;
        snails::place_bet(d, stats, 2, out);
        std::vector<std::string> said;
        for (int frame = 0; frame < 60 * 120 && !d.last_winner; ++frame) {
            out.clear();
            snails::run_derby(d, stats, 1.0f / 60.0f, out);
            for (const common::Notify& n : out.notices) said.push_back(n.text);
        }
        std::array<std::int64_t, 5> odds{};
        for (std::size_t i = 0; i < 5; ++i) odds[i] = d.snails[i].odds;
        return std::tuple{d.last_winner, odds, said};
    };
    const auto first = run(), second = run();
    ASSERT_TRUE(std::get<0>(first));
    EXPECT_EQ(first, second);
    EXPECT_FALSE(std::get<2>(first).empty()) << "a 36-second race with no commentary and no winner's line";
}

TEST(SnailsBets, StakesCountdownAndRefusals) {
    Derby d = placed_derby();
    d.snails[1].odds = 6;
    economy::Stats stats;
    stats.money = 100;
    snails::DerbyOutput out;
    snails::place_bet(d, stats, 1, out);
    ASSERT_TRUE(d.countdown);
    snails::run_derby(d, stats, 0.05f, out);
    const float left = *d.countdown;
    out.clear();
    snails::place_bet(d, stats, 1, out);
    EXPECT_EQ(d.bets[1], 10);
    EXPECT_EQ(stats.money, 90);
    EXPECT_EQ(stats.snail_bets, 2u);
    EXPECT_FLOAT_EQ(*d.countdown, left) << "a second bet restarted the countdown";
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "$10 ON Turbo Gerrit (6 TO 1)");

    struct Case { const char* what; std::optional<float> race, carry; std::int64_t money; const char* notice; };
    for (const Case& c : {Case{"racing", 3.0f, std::nullopt, 100, "THEY'RE OFF. NO MORE BETS. (THEY'RE VERY SLOWLY OFF.)"},
                          Case{"carrying back", std::nullopt, 2.0f, 100,
                               "THE SNAILS ARE BEING CARRIED BACK TO THE START. GENTLY."},
                          Case{"skint", std::nullopt, std::nullopt, 4, "$5 A BET. THE SNAILS CAN TELL WHEN YOU'RE SKINT."}}) {
        Derby r = placed_derby();
        r.race_clock = c.race;
        r.carry_back = c.carry;
        r.last_winner = 3;
        economy::Stats s;
        s.money = c.money;
        out.clear();
        snails::place_bet(r, s, 0, out);
        EXPECT_EQ(s.money, c.money) << c.what;
        EXPECT_EQ(r.bets[0], 0) << c.what;
        EXPECT_EQ(s.snail_bets, 0u) << c.what;
        EXPECT_FALSE(r.countdown) << c.what;
        ASSERT_EQ(out.notices.size(), 1u) << c.what;
        EXPECT_EQ(out.notices[0].text, c.notice);
        // Only a refusal for want of money comes after the winner is forgotten.
        EXPECT_EQ(r.last_winner.has_value(), c.money == 100) << c.what;
    }
}

TEST(SnailsRace, TheBellAfterEightSecondsThenTheSnailsMove) {
    Derby d = placed_derby();
    economy::Stats stats;
    snails::DerbyOutput out;
    snails::place_bet(d, stats, 0, out);
    int frames = 0;
    while (d.countdown && frames < 1000) {
        out.clear();
        snails::run_derby(d, stats, 0.1f, out);  // capped at 0.05 s a frame
        ++frames;
    }
    EXPECT_EQ(frames, 160);
    ASSERT_EQ(out.stamps.size(), 1u);
    EXPECT_EQ(out.stamps[0].text, "AND THEY'RE OFF!");
    EXPECT_EQ(d.snails[0].progress, 0.0f) << "the snails moved on the bell's frame";
    out.clear();
    snails::run_derby(d, stats, 0.05f, out);
    for (const snails::DerbySnail& s : d.snails) EXPECT_GT(s.progress, 0.0f);
}

TEST(SnailsPayouts, OnlyTheWinnersStakeAtItsOdds) {
    struct Case { std::int64_t odds; std::array<std::int64_t, 5> bets; std::uint32_t best_before;
                  std::int64_t paid; std::uint32_t longshots, best; const char* stamp; };
    for (const Case& c : {Case{10, {5, 0, 10, 0, 0}, 0, 100, 1, 100, "Poko Poko WINS! YOU WIN $100!"},
                          Case{6, {0, 0, 5, 0, 0}, 0, 30, 0, 30, "Poko Poko WINS! YOU WIN $30!"},
                          Case{6, {0, 0, 5, 0, 0}, 500, 30, 0, 500, "Poko Poko WINS! YOU WIN $30!"},
                          Case{4, {5, 5, 0, 5, 5}, 0, 0, 0, 0, "Poko Poko WINS. (NOT YOURS.)"},
                          Case{4, {0, 0, 0, 0, 0}, 0, 0, 0, 0, nullptr}}) {
        Derby d = racing({0.0f, 0.0f, 4.9999f, 0.0f, 0.0f});
        d.snails[2].odds = c.odds;
        d.bets = c.bets;
        economy::Stats stats;
        stats.snail_best = c.best_before;
        snails::DerbyOutput out;
        snails::run_derby(d, stats, 0.05f, out);
        ASSERT_EQ(d.last_winner, std::optional<std::size_t>(2));
        EXPECT_TRUE(d.carry_back);
        std::int64_t paid = 0;
        for (const economy::Earn& e : out.earnings) paid += e.amount;
        EXPECT_EQ(paid, c.paid);
        EXPECT_EQ(stats.snail_wins, c.paid > 0 ? 1u : 0u);
        EXPECT_EQ(stats.snail_longshots, c.longshots);
        EXPECT_EQ(stats.snail_best, c.best);
        if (c.stamp) {
            ASSERT_EQ(out.stamps.size(), 1u);
            EXPECT_EQ(out.stamps[0].text, c.stamp);
        } else {
            EXPECT_TRUE(out.stamps.empty());
        }
        ASSERT_FALSE(out.notices.empty());
        EXPECT_EQ(out.notices.back().text, "Poko Poko wins! Poko poko, step by step: the oldest plan there is.");
    }
}

TEST(SnailsRace, TheFurthestAcrossWinsAndTiesGoToTheLaterRacer) {
    EXPECT_EQ(snails::race_winner(racing({0.0f, 5.2f, 0.0f, 5.2f, 4.99f})), std::optional<std::size_t>(3));
    EXPECT_EQ(snails::race_winner(racing({0.0f, 5.3f, 0.0f, 5.2f, 0.0f})), std::optional<std::size_t>(1));
    EXPECT_EQ(snails::race_winner(racing({0.0f, 4.99f, 0.0f, 0.0f, 0.0f})), std::nullopt);
}

TEST(SnailsRace, NoNapNearEitherEnd) {
    struct Case { float e, progress; bool naps; };
    for (const Case& c : {Case{0.0f, 0.6f, false}, Case{0.0f, 0.61f, true}, Case{0.0f, 4.39f, true},
                          Case{0.0f, 4.4f, false}, Case{0.0074f, 2.0f, true}, Case{0.0076f, 2.0f, false}})
        EXPECT_EQ(snails::dozes_off(c.e, 0.05f, c.progress), c.naps) << c.e << " at " << c.progress;
    // A napping snail stays put and wakes on the race clock.
    Derby d = racing({1.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    d.snails[0].nap = 0.1f;
    economy::Stats stats;
    snails::DerbyOutput out;
    snails::run_derby(d, stats, 0.05f, out);
    EXPECT_EQ(d.snails[0].progress, 1.0f);
    EXPECT_NEAR(d.snails[0].nap, 0.05f, 1e-6f);
}

TEST(SnailsTexts, PromptsAndChip) {
    Derby d = placed_derby();
    d.snails[1].odds = 3;
    d.bets[1] = 15;
    EXPECT_EQ(snails::post_hint(d, 1), "Turbo Gerrit: 3 to 1. G to back it ($5)  (you: $15)");
    EXPECT_EQ(snails::post_hint(d, 0), "Snelle Henk: " + std::to_string(d.snails[0].odds) + " to 1. G to back it ($5)");
    EXPECT_FALSE(snails::chip_line(d)) << "idle with a stake";
    d.countdown = 7.01f;
    EXPECT_EQ(snails::chip_line(d), std::optional<std::string>("SLAKKENRACE  the bell in 8..."));
    d.countdown.reset();
    d.race_clock = 4.0f;
    EXPECT_EQ(snails::post_hint(d, 1), "Turbo Gerrit: racing  (you: $15)");
    d.bets = {0, 0, 5, 0, 0};
    for (std::size_t i = 0; i < 5; ++i) d.snails[i].progress = std::array<float, 5>{2.0f, 1.0f, 3.0f, 1.5f, 2.0f}[i];
    EXPECT_EQ(snails::chip_line(d),
              std::optional<std::string>("SLAKKENRACE  1. Poko Poko*   2. Snelle Henk   3. Oma's Pride"));
    d.bets = {};
    EXPECT_FALSE(snails::chip_line(d)) << "racing with no stake";
}

TEST(SnailsTable, SnailsSitOnTheStartLineInTheirLanes) {
    Derby d = placed_derby();
    d.track_dir = {0.0f, 0.0f, -1.0f};
    d.front_dir = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(snails::snail_position(d, 0), glm::vec3(10.0f - 0.8f, 2.915f, 22.5f));
    EXPECT_EQ(snails::snail_position(d, 4), glm::vec3(10.8f, 2.915f, 22.5f));
}

// The derby's plugin with the table already standing at (10, 2, 20) and the player on foot beside it.
struct DerbyApp {
    test::HeadlessApp app;
    eng::Entity body, table_entity;
    std::vector<eng::Entity> posts;

    DerbyApp() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.collect<common::Notify>();
        app.init_resource<economy::Stats>().init_resource<common::UiFocus>();
        app.add_plugins(snails::SnailsPlugin{});
        eng::World& w = app.world();
        Derby& d = *w.resource_mut<Derby>();
        d = placed_derby();
        d.placed = true;
        for (snails::DerbySnail& s : d.snails) {
            s.snail = w.spawn(eng::Transform{});
            s.post = w.spawn(common::Hint{});
            posts.push_back(s.post);
        }
        table_entity = w.spawn(common::Hint{});
        body = w.spawn(eng::GlobalTransform{});
        stand_at({12.0f, 2.0f, 21.0f});
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
    }
    void stand_at(glm::vec3 at) { app.world().insert(body, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}); }
    void aim(eng::Entity e) { app.world().resource_mut<player::PlayerState>()->aim = player::Aim{e}; }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear();
    }
    std::int64_t stake(std::size_t i) { return app.world().resource<Derby>()->bets[i]; }
};

TEST(SnailsBets, OnlyAGPressAtAPostFromNearbyOnFoot) {
    DerbyApp a;
    a.aim(a.posts[3]);
    a.press_g();
    EXPECT_EQ(a.stake(3), 5);
    EXPECT_EQ(a.app.world().get<common::Hint>(a.posts[3])->text.find("Kadushi Kid: "), 0u);
    EXPECT_NE(a.app.world().get<common::Hint>(a.posts[3])->text.find("  (you: $5)"), std::string::npos);
    struct Case { const char* what; std::function<void(DerbyApp&)> set; };
    for (const Case& c : {Case{"aiming at the table", [](DerbyApp& d) { d.aim(d.table_entity); }},
                          Case{"8 m from the table", [](DerbyApp& d) { d.stand_at({18.0f, 2.0f, 20.0f}); }},
                          Case{"in a vehicle", [](DerbyApp& d) {
                                   d.app.world().resource_mut<player::PlayerState>()->vehicle = d.body;
                               }},
                          Case{"with a menu open", [](DerbyApp& d) {
                                   d.app.world().resource_mut<common::UiFocus>()->ui_open = true;
                               }}}) {
        DerbyApp b;
        b.aim(b.posts[1]);
        c.set(b);
        b.press_g();
        EXPECT_EQ(b.stake(1), 0) << c.what;
        EXPECT_TRUE(b.app.collected<common::Notify>().empty()) << c.what;
        EXPECT_EQ(b.app.world().resource<economy::Stats>()->money, economy::Stats{}.money) << c.what;
    }
}

}  // namespace
