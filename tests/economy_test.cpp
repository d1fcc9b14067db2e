#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/common.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

// The economy in a headless app that is already playing, with every notice collected.
struct EconomyApp : test::HeadlessApp {
    explicit EconomyApp(eng::Duration frame = 100ms) : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_plugins(economy::EconomyPlugin{});
        collect<common::Notify>().collect<common::PlaySfx>();
        update();
    }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
    std::vector<common::PlaySfx>& sounds() { return collected<common::PlaySfx>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    void earn(std::int64_t amount, bool chaos, std::string reason = "TEST") {
        world().write_message(economy::Earn{std::move(reason), std::nullopt, amount, chaos});
    }
    void event(common::GameEvent e) { world().write_message(std::move(e)); }
    std::vector<std::string> texts(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const auto& n : notices())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
};

}  // namespace

TEST(Economy, PlainPayoutsFollowDifficultyAndDoublePay) {
    struct Case {
        std::uint8_t difficulty;
        bool double_pay;
        std::int64_t amount, money_delta, xp;
        const char* notice;
    };
    const Case cases[] = {
        {0, false, 100, 150, 150, "+$150 TEST"},
        {2, false, 100, 85, 85, "+$85 TEST"},
        {1, true, 100, 200, 200, "+$200 TEST (x2!)"},
        {1, false, -50, -50, 0, nullptr},
        {1, false, 1234, 1234, 1234, "+$1,234 TEST"},
    };
    for (const Case& c : cases) {
        difficulty::set_level(c.difficulty);
        EconomyApp app;
        app.stats().rank = economy::kMaxRank;  // no promotion sound in the way
        app.world().resource_mut<economy::Buffs>()->double_pay = c.double_pay ? 10.0f : 0.0f;
        app.earn(c.amount, false);
        app.update();
        EXPECT_EQ(app.stats().money, 250 + c.money_delta) << c.amount;
        EXPECT_EQ(app.stats().xp, c.xp);
        if (c.notice) {
            EXPECT_EQ(app.texts(1), std::vector<std::string>{c.notice});
            ASSERT_EQ(app.sounds().size(), 1u);
            EXPECT_EQ(app.sounds()[0].sound, common::Sfx::Coin);
        } else {
            EXPECT_TRUE(app.notices().empty());
            EXPECT_TRUE(app.sounds().empty());
        }
    }
    difficulty::set_level(1);
}

TEST(Economy, ChaosEarningsClimbTheComboAndTireOfRepeats) {
    difficulty::set_level(1);
    EconomyApp app;
    for (int i = 0; i < 3; ++i) app.earn(80, true, "KABOOM");
    app.earn(1, true, "PEBBLE");
    app.update();
    // 28 = round(80 × 0.35); 23 = round(80 × 1.1 / 1.35 × 0.35); the third is "again"; rounding to 0 still pays 1.
    EXPECT_EQ(app.texts(1), (std::vector<std::string>{"+$28 KABOOM", "+$23 KABOOM x1.10", "+$20 KABOOM x1.20 (again)",
                                                      "+$1 PEBBLE x1.30"}));
    EXPECT_EQ(app.stats().combo, 4u);
    EXPECT_EQ(app.stats().combo_bank, 28 + 23 + 20 + 1);
    EXPECT_TRUE(app.sounds().empty());  // chaos plays no coin sound
    // 3.2 s later the combo is banked with one notice.
    for (int i = 0; i < 33; ++i) app.update();
    EXPECT_EQ(app.texts(2), std::vector<std::string>{"Chaos combo x4 banked: $72"});
    EXPECT_EQ(app.stats().combo, 0u);
    EXPECT_EQ(app.stats().bestcombo, 4u);
}

TEST(Economy, TwoChaosEarningsBankWithoutANotice) {
    EconomyApp app;
    app.earn(10, true, "A");
    app.earn(10, true, "B");
    app.update();
    for (int i = 0; i < 40; ++i) app.update();
    EXPECT_TRUE(app.texts(2).empty());
}

TEST(Economy, AnIdlePlayerGetsNoChaosPayButStillPlainPay) {
    EconomyApp app;
    app.world().resource_mut<economy::Idle>()->still_secs = 31.0f;
    app.earn(80, true, "KABOOM");
    app.earn(10, false, "WAGES");
    app.update();
    EXPECT_EQ(app.stats().money, 260);
    EXPECT_EQ(app.stats().combo, 0u);
}

TEST(Economy, GameEventsPayAsTheTableSays) {
    namespace ev = common::event;
    struct Case {
        const char* name;
        std::vector<common::GameEvent> events;
        std::vector<std::string> notices;  // the chaos earnings' reasons, as paid
    };
    const std::vector<Case> cases{
        {"slow crash", {ev::Crash{70.0f, {}}}, {}},
        {"fast crash", {ev::Crash{75.0f, {}}}, {"+$4 CRASH TEST 75 KM/H"}},  // Earn 12 → round(12 × 0.35)
        {"kaboom once in ten seconds", {ev::Exploded{}, ev::Exploded{}}, {"+$28 KABOOM"}},
        {"tree", {ev::TreeFelled{{}, false}}, {"+$2 TREE PUNCHED (BLOCK GAME MOMENT)"}},
        {"cow", {ev::Launched{"cow", 45.0f, {}}}, {"+$35 cow LAUNCHED 45m"}},
        {"jam", {ev::TrafficJam{3, {}}}, {"+$11 TRAFFIC JAM x3"}},  // 30 × 0.35 = 10.5, halves away from zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EconomyApp app;
        for (const auto& e : c.events) app.event(e);
        app.update();
        app.update();
        EXPECT_EQ(app.texts(1), c.notices);
    }
    EconomyApp app;
    app.event(ev::Launched{"cow", 1.0f, {}});
    app.event(ev::Mined{3, {}, 5});
    app.event(ev::Mined{1, {}, 200});  // an unknown resource kind is only counted
    app.update();
    EXPECT_EQ(app.stats().cows, 1u);
    EXPECT_EQ(app.stats().mined, 4u);
    EXPECT_EQ(app.stats().resources[5], 8u);
}

TEST(Economy, DemolitionsArePaidInBatches) {
    struct Case {
        std::uint32_t blocks;
        std::int64_t earn;
    };
    for (const Case& c : {Case{200, 100}, Case{1, 1}, Case{1000, 300}}) {
        EconomyApp app;
        std::vector<std::int64_t> earns;
        app.add_systems(eng::Last, eng::system("earns", [&](eng::MessageReader<economy::Earn> r) {
                            for (const auto& e : r.read())
                                if (e.reason == "URBAN RENEWAL") earns.push_back(e.amount);
                        }));
        app.event(common::event::Demolished{c.blocks, {}, 0, false});
        app.event(common::event::Demolished{5, {}, 0, true});  // never batched
        for (int i = 0; i < 10; ++i) app.update();
        EXPECT_EQ(earns, std::vector<std::int64_t>{c.earn}) << c.blocks;
        EXPECT_EQ(app.stats().voxels, c.blocks + 5u);
    }
}

TEST(Economy, KaboomPaysAgainAfterTenSeconds) {
    EconomyApp app(1000ms);
    app.event(common::event::Exploded{});
    app.update();
    for (int i = 0; i < 5; ++i) app.update();
    app.event(common::event::Exploded{});  // 5 s later: unpaid
    app.update();
    for (int i = 0; i < 5; ++i) app.update();
    app.event(common::event::Exploded{});  // 11 s after the first: paid
    app.update();
    app.update();
    std::size_t kabooms = 0;
    for (const auto& t : app.texts(1)) kabooms += t.find("KABOOM") != std::string::npos;
    EXPECT_EQ(kabooms, 2u);
    EXPECT_EQ(app.stats().explosions, 3u);
}

TEST(Economy, PlayTimeIsTheWallClocksWhileTheGameRuns) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        eng::Duration frame;
        bool paused;
        float after_ten_frames;
    };
    const Case cases[] = {
        {"half-second frames, whose game time is capped at 50 ms", 500ms, false, 5.0f},
        {"on a menu the clock stands and no play is counted", 500ms, true, 0.0f},
        {"a stall counts as two seconds", 30s, false, 20.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EconomyApp app(c.frame);
        app.world().resource_mut<eng::VirtualTime>()->max_delta = 50ms;
        if (c.paused) app.world().resource_mut<eng::VirtualTime>()->pause();
        const float before = app.stats().playtime;
        app.frames(10);
        EXPECT_NEAR(app.stats().playtime - before, c.after_ten_frames, 1e-3f);
    }
}

TEST(Economy, RanksAndTitles) {
    for (auto [xp, rank] : {std::pair<std::int64_t, std::uint64_t>{399, 0}, {400, 1}, {300'000, 14}, {449'999, 14},
                            {450'000, 15}, {-5, 0}, {INT64_MAX, economy::kMaxRank}})
        EXPECT_EQ(economy::rank_for_xp(xp), rank) << xp;
    for (auto [rank, title] : {std::pair<std::uint64_t, std::string>{0, "Unemployed Tree Puncher"},
                               {14, "Dorvel (Final Form)"},
                               {22, "Dorvel (Director's Cut)"},
                               {23, "Cosmically Dorvel II"},
                               {94, "Dorvel (Director's Cut) X"},
                               {95, "Cosmically Dorvel +"}})
        EXPECT_EQ(economy::rank_title(rank), title) << rank;
}

TEST(Economy, PromotionAnnouncesTheHighestRankReached) {
    EconomyApp app;
    app.stats().xp = 1300;  // skips rank 1: one promotion, to rank 2
    app.update();
    EXPECT_EQ(app.stats().rank, 2u);
    EXPECT_EQ(app.texts(0), std::vector<std::string>{"PROMOTED: PROFESSIONAL INCONVENIENCE"});
    EXPECT_EQ(app.texts(2), std::vector<std::string>{"New things are available in the Garage (TAB)."});
    app.update();
    EXPECT_EQ(app.texts(0).size(), 1u);
}

TEST(Economy, IdleFollowsTheDrivenVehicleElseTheBody) {
    EconomyApp app;
    app.stats().rank = economy::kMaxRank;
    const auto place = [&](glm::vec3 at) {
        eng::GlobalTransform t;
        t.m[3] = glm::vec4(at, 1.0f);
        return app.world().spawn(t);
    };
    const eng::Entity body = place({10.0f, 0.0f, 0.0f});
    const eng::Entity car = place({50.0f, 0.0f, 0.0f});
    auto& state = app.world().insert_resource(player::PlayerState{});
    state.body = body;
    const auto idle = [&] { return *app.world().resource<economy::Idle>(); };
    app.update();
    EXPECT_EQ(idle().pos, glm::vec3(10.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(idle().still_secs, 0.0f);
    app.world().get_mut<eng::GlobalTransform>(body)->m[3].x = 13.0f;  // within 4 m: still idle
    app.update();
    EXPECT_NEAR(idle().still_secs, 0.1f, 1e-4f);
    app.world().resource_mut<player::PlayerState>()->vehicle = car;  // the vehicle counts while driving
    app.update();
    EXPECT_EQ(idle().pos, glm::vec3(50.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(idle().still_secs, 0.0f);
    app.world().resource_mut<player::PlayerState>()->vehicle = app.world().spawn_empty();  // no transform: unchanged
    app.update();
    EXPECT_EQ(idle().pos, glm::vec3(50.0f, 0.0f, 0.0f));
}

TEST(Economy, PromotionBurstGoesOffAboveThePlayer) {
    EconomyApp app;
    app.collect<common::SpawnFx>();
    eng::GlobalTransform t;
    t.m[3] = glm::vec4(5.0f, 1.0f, -7.0f, 1.0f);
    app.world().insert_resource(player::PlayerState{}).body = app.world().spawn(t);
    app.stats().xp = 400;
    app.update();
    ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
    EXPECT_EQ(app.collected<common::SpawnFx>()[0].at, glm::vec3(5.0f, 3.0f, -7.0f));
}

TEST(Economy, GarageFeaturesAndTuningLevels) {
    using economy::Feature;
    economy::Stats s;
    EXPECT_FALSE(economy::feature_active(s, Feature::SuperJump));
    s.upgrades[economy::upgrade::kSuperJump] = 1;
    s.upgrades[economy::upgrade::kAlienEngine] = 1;
    s.upgrades[economy::upgrade::kSwitchedOff] = 4;  // the alien engine switched off
    EXPECT_TRUE(economy::feature_active(s, Feature::SuperJump));
    EXPECT_FALSE(economy::feature_active(s, Feature::AlienEngine));
    EXPECT_FALSE(economy::feature_active(s, Feature::RocketBoost));
    EXPECT_EQ(economy::tuning_levels(s, 3), 0u);
    s.tuning[3] = {1, 2, 3, 4};
    EXPECT_EQ(economy::tuning_levels(s, 3), 0x04030201u);
}

TEST(Economy, EachFeatureReadsItsOwnedByteAndItsOwnSwitchBit) {
    using economy::Feature;
    namespace up = economy::upgrade;
    struct Case { Feature feature; std::size_t owned; std::uint8_t off; };
    const Case cases[] = {{Feature::SuperJump, up::kSuperJump, 1},
                          {Feature::RocketBoost, up::kRocketBoost, 2},
                          {Feature::AlienEngine, up::kAlienEngine, 4},
                          {Feature::AutoRepair, up::kAutoRepair, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.feature));
        economy::Stats s;
        // Every other perk owned and every other switch off: only this perk's pair decides.
        for (const Case& other : cases) {
            if (other.owned == c.owned) continue;
            s.upgrades[other.owned] = 1;
            s.upgrades[up::kSwitchedOff] |= other.off;
        }
        EXPECT_FALSE(economy::feature_active(s, c.feature)) << "not owned";
        s.upgrades[c.owned] = 1;
        EXPECT_TRUE(economy::feature_active(s, c.feature));
        s.upgrades[up::kSwitchedOff] |= c.off;
        EXPECT_FALSE(economy::feature_active(s, c.feature)) << "switched off";
    }
}

TEST(Economy, LedgerKeysAndMinuteReport) {
    EXPECT_EQ(economy::repeat_key("TRAFFIC JAM x3"), "TRAFFIC JAM x");
    EXPECT_EQ(economy::ledger_key("TRAFFIC JAM x3", true), "chaos: TRAFFIC JAM");
    EXPECT_EQ(economy::ledger_key("Delivery to Brekk (late!) 2", false), "Delivery to Brekk");
    eng::LogCapture cap;
    EconomyApp app(1000ms);
    app.world().insert_resource(economy::EarnLedger{});
    app.earn(100, false, "Pizza 3");
    app.earn(50, false, "Pizza 7");
    app.earn(-20, false, "Fine");
    for (int i = 0; i < 61; ++i) app.update();
    EXPECT_TRUE(cap.contains(eng::LogLevel::Info, "[ledger] $150 so far: Pizza $150 (2x)"));
}
