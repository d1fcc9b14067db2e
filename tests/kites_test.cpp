#include "kites/kites.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>

#include "kites/systems.h"
#include "support/app.h"
#include "support/layout.h"
#include "worldgen/queries.h"

namespace {

using kites::FlyInput;
using kites::FlyOutput;
using kites::Kite;

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;

// ---- the stall ---------------------------------------------------------------------------

worldgen::IslandLayout with_first_town(worldgen::TownKind kind) {
    worldgen::IslandLayout l = test::flat_layout(64, 64, 3.0f);
    worldgen::Town first;
    first.centre = {40.0f, -30.0f};
    first.angle = 0.4f;
    first.kind = kind;
    l.towns.push_back(first);
    worldgen::Town capital;
    capital.kind = worldgen::TownKind::Capital;
    l.towns.push_back(capital);
    return l;
}

TEST(KiteStall, StandsThirteenMetresPastTheFirstTownsParkFacingIt) {
    const worldgen::IslandLayout l = with_first_town(worldgen::TownKind::Capital);
    const auto pick = kites::stall_place(l);
    ASSERT_TRUE(pick);
    const glm::vec2 park = worldgen::park_frame(l.towns[0]).centre;
    const glm::vec2 at{pick->origin.x, pick->origin.z};
    EXPECT_NEAR(glm::distance(at, park), 13.0f * std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(glm::distance(at, l.towns[0].centre), (22.0f + 13.0f) * std::sqrt(2.0f), 1e-3f);
    EXPECT_FLOAT_EQ(pick->origin.y, 3.0f);
    const glm::vec3 front = glm::angleAxis(pick->yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(glm::dot(glm::vec2(front.x, front.z), glm::normalize(park - at)), 1.0f, 1e-5f);
    EXPECT_GE(pick->yaw, 0.0f);
    EXPECT_LT(pick->yaw, kTau);
    // A first town of another kind has no park, and no stall, whatever comes after it.
    EXPECT_FALSE(kites::stall_place(with_first_town(worldgen::TownKind::Village)));
    EXPECT_FALSE(kites::stall_place(worldgen::IslandLayout{}));
    EXPECT_EQ(kites::stall_hint(), "Kites: G to buy one ($40)");
}

TEST(KiteStall, PlacedOnceOnTheFirstFrame) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(Kite{});
    app.insert_resource(with_first_town(worldgen::TownKind::Capital));
    app.add_systems(eng::Update, eng::systems<kites::place_stall>());
    app.frames(1);
    const Kite& k = *app.world().resource<Kite>();
    EXPECT_TRUE(k.stall_tried);
    ASSERT_TRUE(k.stall);
    int stalls = 0;
    for (auto [e, name] : app.world().query<eng::Entity, const eng::Name&>()) stalls += name.text == "Kite stall";
    app.frames(3);
    for (auto [e, name] : app.world().query<eng::Entity, const eng::Name&>()) stalls += name.text == "Kite stall";
    EXPECT_EQ(stalls, 2);  // the same one, counted twice
}

struct Shop {
    Kite kite;
    economy::Stats stats;
    kites::KiteOutput out;
    Shop() { kite.stall = glm::vec3(10.0f, 2.0f, 10.0f); }
    bool buy(glm::vec3 at, bool ui_open = false, bool driving = false) {
        out.clear();
        return kites::sell_kite(kite, stats, true, ui_open, driving, at, out);
    }
};

TEST(KiteStall, FortyDollarsBuysOneAndThirtyNineDoesNot) {
    Shop s;
    s.stats.money = 39;
    EXPECT_TRUE(s.buy(*s.kite.stall));
    EXPECT_EQ(s.stats.money, 39);
    EXPECT_EQ(s.stats.kite, 0u);
    ASSERT_EQ(s.out.notices.size(), 1u);
    EXPECT_EQ(s.out.notices[0].text, "$40. THE KITE MAN SAYS NO. THE KITE MAN ALWAYS SAYS NO.");
    EXPECT_EQ(s.out.sounds[0].sound, common::Sfx::NoticeChime);
    s.stats.money = 40;
    EXPECT_TRUE(s.buy(*s.kite.stall));
    EXPECT_EQ(s.stats.money, 0);
    EXPECT_EQ(s.stats.kite, 1u);
    EXPECT_EQ(s.out.stamps[0].text, "A KITE!");
    EXPECT_EQ(s.out.sounds[0].sound, common::Sfx::Coin);
    // A second go reminds, and takes nothing.
    s.stats.money = 100;
    EXPECT_TRUE(s.buy(*s.kite.stall));
    EXPECT_EQ(s.stats.money, 100);
    ASSERT_EQ(s.out.notices.size(), 1u);
    EXPECT_EQ(s.out.notices[0].text, "YOU'VE GOT ONE. K TO FLY IT.");
    EXPECT_TRUE(s.out.sounds.empty());
}

TEST(KiteStall, ThreeMetresCountsTheHeightToo) {
    Shop s;
    s.stats.money = 100;
    const glm::vec3 stall = *s.kite.stall;
    EXPECT_FALSE(s.buy(stall + glm::vec3(0.0f, 3.01f, 0.0f)));
    EXPECT_FALSE(s.buy(stall + glm::vec3(2.5f, 1.7f, 0.0f)));  // 3.02 m away
    EXPECT_FALSE(s.buy(stall, true));
    EXPECT_FALSE(s.buy(stall, false, true));
    EXPECT_EQ(s.stats.kite, 0u);
    EXPECT_TRUE(s.buy(stall + glm::vec3(0.0f, 3.0f, 0.0f)));
    EXPECT_EQ(s.stats.kite, 1u);
}

// ---- flying ------------------------------------------------------------------------------

// A moment of the calmest wind: S held at its floor.
float calm_moment() {
    for (float t = 0.0f; t < 2000.0f; t += 0.5f)
        if (kites::wind_at(t, 0.0f).strength == 0.05f) return t;
    return -1.0f;
}

struct Flight {
    Kite kite;
    economy::Stats stats;
    FlyOutput out;
    FlyInput in;
    Flight() {
        stats.kite = 1;
        in.dt = 1.0f / 60.0f;
        in.player = glm::vec3(0.0f, 0.0f, 0.0f);
        kite.flying = std::make_pair(eng::Entity{}, eng::Entity{});
        kite.line = 4.0f;
        kite.lift = 0.6f;
    }
    void step() {
        out.clear();
        kites::step_flight(kite, stats, in, out);
        in.t += in.dt;
    }
};

TEST(KiteFlight, TheWindTurnsGustsAndGrowsWithTheStorm) {
    const kites::Wind w = kites::wind_at(100.0f, 0.0f);
    EXPECT_NEAR(w.direction, 1.3f * std::sin(0.13f) + 0.4f, 1e-5f);
    EXPECT_NEAR(w.strength, 0.45f + 0.35f * std::sin(2.1f) + 0.2f * std::sin(11.0f), 1e-5f);
    EXPECT_NEAR(glm::length(w.velocity), 9.0f * w.strength, 1e-4f);
    EXPECT_NEAR(kites::wind_at(100.0f, 0.5f).strength, w.strength + 0.2f, 1e-5f);
    EXPECT_EQ(kites::wind_at(100.0f, 10.0f).strength, 1.0f);
    EXPECT_STREQ(kites::wind_word(0.8f), "blustery");
    EXPECT_STREQ(kites::wind_word(0.6f), "breezy");
    EXPECT_STREQ(kites::wind_word(0.4f), "light");
    EXPECT_STREQ(kites::wind_word(0.3f), "calm (run!)");
}

TEST(KiteFlight, StandingInTheCalmTheLineStaysAndTheLiftSinksToItsFloor) {
    Flight f;
    f.in.t = calm_moment();
    ASSERT_GE(f.in.t, 0.0f);
    for (int i = 0; i < 30; ++i) {
        f.step();
        f.in.t -= f.in.dt;  // hold the same moment
    }
    EXPECT_FLOAT_EQ(f.kite.line, 4.0f);
    for (int i = 0; i < 1200; ++i) {
        f.step();
        f.in.t -= f.in.dt;
    }
    EXPECT_NEAR(f.kite.lift, 0.295f, 1e-3f);
    EXPECT_TRUE(f.kite.flying);  // 4 m of line never crashes
}

TEST(KiteFlight, RunningIntoTheWindAddsOneToTheFeltWind) {
    Flight f;
    f.in.t = calm_moment();
    const kites::Wind w = kites::wind_at(f.in.t, 0.0f);
    const glm::vec2 against = -glm::normalize(w.velocity) * 9.0f;  // 9 m/s towards where it comes from
    f.kite.last_player_pos = glm::vec3(0.0f);
    f.in.player = glm::vec3(against.x * f.in.dt, 0.0f, against.y * f.in.dt);
    f.step();
    EXPECT_NEAR(f.kite.line, 4.0f + 4.0f * f.in.dt * (0.05f + 1.0f), 1e-4f);
    EXPECT_GT(f.kite.lift, 0.6f);
}

TEST(KiteFlight, CrashesOnlyWithMoreThanEightMetresOfLine) {
    worldgen::IslandLayout hill = test::flat_layout(4, 4, 200.0f);  // the kite is under the ground
    for (const auto& [line, crashed] : {std::pair{8.0f, false}, std::pair{8.01f, true}}) {
        Flight f;
        f.in.t = calm_moment();
        f.in.layout = &hill;
        f.kite.line = line;
        f.stats.kite_flights = 2;
        f.step();
        EXPECT_EQ(!f.kite.flying, crashed) << line;
        EXPECT_EQ(f.out.take_down.has_value(), crashed);
        if (crashed) {
            ASSERT_EQ(f.out.messages.notices.size(), 1u);
            EXPECT_EQ(f.out.messages.notices[0].text, "THE KITE'S DOWN. SOMEBODY'S WEARING IT NOW.");
            EXPECT_FALSE(f.kite.kite_pos);
        }
    }
    EXPECT_EQ(kites::crash_line(1), "THE KITE'S DOWN. IN A TREE. AS IS TRADITION.");
}

TEST(KiteFlight, ALoopNeedsTenMetresOfLineAndTakesAQuarterOfTwoPiSeconds) {
    for (const auto& [line, loops] : {std::pair{10.0f, false}, std::pair{10.01f, true}}) {
        Flight f;
        f.in.t = calm_moment();  // no line let out this frame
        f.kite.line = line;
        f.in.space_pressed = true;
        f.step();
        EXPECT_EQ(f.kite.loop_angle.has_value(), loops) << line;
    }
    Flight f;
    f.in.t = 50.0f;
    f.kite.line = 30.0f;
    f.in.space_pressed = true;
    f.step();
    f.in.space_pressed = false;
    int frames = 1;
    while (f.kite.loop_angle && frames < 1000) {
        f.in.space_pressed = frames == 10;  // Space again mid-loop does nothing
        f.step();
        ++frames;
    }
    EXPECT_NEAR(static_cast<float>(frames) * f.in.dt, kTau / 4.0f, 1.5f * f.in.dt);
    EXPECT_EQ(f.stats.kite_tricks, 1u);
    ASSERT_EQ(f.out.messages.sounds.size(), 1u);
    EXPECT_FLOAT_EQ(f.out.messages.sounds[0].pitch, 1.6f);
    EXPECT_FLOAT_EQ(f.out.messages.sounds[0].volume, 0.6f);
}

TEST(KiteFlight, SecondsAreCountedWholeAndTheRestCarried) {
    Flight f;
    f.in.t = 50.0f;
    f.in.dt = 0.5f;
    for (int i = 0; i < 5; ++i) f.step();
    EXPECT_EQ(f.stats.kite_secs, 2u);
    EXPECT_FLOAT_EQ(f.kite.second_carry, 0.5f);
}

TEST(KiteFlight, FiftyMetresUpStampsOnceInALifetime) {
    Flight dry;
    dry.in.t = 80.0f;
    dry.kite.line = 70.0f;
    dry.kite.lift = 1.1f;
    const Flight start = dry;
    dry.step();
    const float up = dry.kite.height;  // over flat ground at 0
    ASSERT_GT(up, 51.0f);
    worldgen::IslandLayout ground = test::flat_layout(4, 4, up - 50.05f);
    Flight f = start;
    f.in.layout = &ground;
    f.step();
    EXPECT_NEAR(f.kite.height, 50.05f, 1e-3f);
    EXPECT_EQ(f.stats.kite_best, 50u);
    ASSERT_EQ(f.out.messages.stamps.size(), 1u);
    EXPECT_EQ(f.out.messages.stamps[0].text, "KITE: 50 M UP!");
    // The best already past 50: the next flight up there says nothing.
    Flight again = start;
    again.stats.kite_best = 50;
    again.in.layout = &ground;
    again.step();
    EXPECT_TRUE(again.out.messages.stamps.empty());
}

TEST(KiteFlight, KLaunchesReelsInAndNeedsAKiteAndNoMenu) {
    Flight f;
    f.kite.flying.reset();
    f.stats.kite = 0;
    f.in.k_pressed = true;
    f.step();
    EXPECT_FALSE(f.out.launch);
    ASSERT_EQ(f.out.messages.notices.size(), 1u);
    EXPECT_EQ(f.out.messages.notices[0].text, "NO KITE. THE STALL BY THE PARK HAS THEM.");
    f.stats.kite = 1;
    f.in.ui_open = true;
    f.step();
    EXPECT_FALSE(f.out.launch);
    f.in.ui_open = false;
    f.step();
    EXPECT_TRUE(f.out.launch);
    EXPECT_EQ(f.stats.kite_flights, 1u);
    EXPECT_FLOAT_EQ(f.kite.line, 4.0f);
    EXPECT_FLOAT_EQ(f.out.messages.sounds[0].pitch, 1.4f);
    f.kite.flying = std::make_pair(eng::Entity{}, eng::Entity{});
    f.in.ui_open = true;  // K with a menu open: the kite flies on
    f.step();
    EXPECT_TRUE(f.kite.flying);
    EXPECT_TRUE(f.out.kite);
    f.in.ui_open = false;
    f.step();
    EXPECT_FALSE(f.kite.flying);
    EXPECT_TRUE(f.out.take_down);
    EXPECT_FLOAT_EQ(f.out.messages.sounds[0].pitch, 0.8f);
    // In a car the kite just goes.
    f.kite.flying = std::make_pair(eng::Entity{}, eng::Entity{});
    f.in.k_pressed = false;
    f.in.player.reset();
    f.step();
    EXPECT_FALSE(f.kite.flying);
    EXPECT_TRUE(f.out.take_down);
    EXPECT_TRUE(f.out.messages.sounds.empty());
}

TEST(KiteFlight, TheStringReachesFromTheHandToTheKite) {
    Flight f;
    f.in.t = 80.0f;
    f.kite.line = 30.0f;
    f.step();
    ASSERT_TRUE(f.out.kite && f.out.string);
    const glm::vec3 hand = *f.in.player + glm::vec3(0.0f, 0.6f, 0.0f);
    EXPECT_EQ(f.out.string->translation, hand);
    const glm::vec3 tip = f.out.string->translation + f.out.string->rotation * glm::vec3(0.0f, f.out.string->scale.y, 0.0f);
    EXPECT_LT(glm::distance(tip, f.out.kite->translation), 1e-3f);
    EXPECT_EQ(f.out.kite->scale, glm::vec3(2.2f));
    // The kite's face, local +z, turns along the wind, towards the player.
    const kites::Wind w = kites::wind_at(80.0f, 0.0f);
    const glm::vec3 yaw_only = glm::angleAxis(std::atan2(std::cos(w.direction), std::sin(w.direction)),
                                              glm::vec3(0.0f, 1.0f, 0.0f)) * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(glm::dot(glm::vec2(yaw_only.x, yaw_only.z), glm::normalize(w.velocity)), 1.0f, 1e-4f);
}

TEST(KiteChip, ReadsTheHeightTheWindAndTheBestAndShowsZeroUnderground) {
    Kite k;
    economy::Stats s;
    s.kite_best = 37;
    std::string line;
    EXPECT_FALSE(kites::chip_line(k, s, 0.0f, 0.0f, line));
    k.flying = std::make_pair(eng::Entity{}, eng::Entity{});
    k.height = -3.0f;
    const float t = calm_moment();
    ASSERT_TRUE(kites::chip_line(k, s, t, 0.0f, line));
    EXPECT_EQ(line, "KITE  0 m up   wind: calm (run!)   best 37 m   (Space: loop, K: reel in)");
    k.height = 12.6f;
    ASSERT_TRUE(kites::chip_line(k, s, t, 2.5f, line));
    EXPECT_EQ(line, "KITE  13 m up   wind: blustery   best 37 m   (Space: loop, K: reel in)");
}

}  // namespace
