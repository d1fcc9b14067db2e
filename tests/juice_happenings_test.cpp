// The happening stamps, the landing thump and chaos mode: which happenings and records earn
// which stamp, and what a chaos start sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/transform.h"
#include "juice/juice.h"
#include "player_state/player_state.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;
namespace event = common::event;

eng::GlobalTransform placed(glm::vec3 p) {
    eng::GlobalTransform g;
    g.m[3] = glm::vec4(p, 1.0f);
    return g;
}

// The juice in a playing headless app with the economy's records and buffs and the player;
// `saved` sets the records before the first frame, as a loaded save would.
struct HappeningApp : test::HeadlessApp {
    explicit HappeningApp(const std::function<void(economy::Stats&)>& saved = {}, eng::Duration frame = 16ms)
        : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>();
        init_resource<player::PlayerState>();
        init_resource<economy::Stats>();
        init_resource<economy::Buffs>();
        if (saved) saved(*world().resource_mut<economy::Stats>());
        add_plugins(juice::JuicePlugin{});
        collect<juice::Stamp>().collect<common::Notify>().collect<common::SpawnFx>().collect<common::PlaySfx>();
        collect<common::Shake>();
        update();
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    economy::Buffs& buffs() { return *world().resource_mut<economy::Buffs>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    void happen(common::GameEvent e) { world().write_message(std::move(e)); }
    // The stamp texts asked for in the next frame.
    std::vector<std::string> stamps_of_frame() {
        collected<juice::Stamp>().clear();
        update();
        std::vector<std::string> out;
        for (const juice::Stamp& s : collected<juice::Stamp>()) out.push_back(s.text);
        return out;
    }
    using Texts = std::vector<std::string>;
};

using Texts = HappeningApp::Texts;

}  // namespace

TEST(JuiceHappenings, JumpsAfterASavedBestOf3Seconds) {
    struct Case {
        float secs;
        Texts stamps;
    };
    const Case cases[] = {
        {3.2f, {"BIG AIR"}},               // not more than 0.3 s better
        {3.4f, {"NEW RECORD  3.4s AIR"}},  // the record
        {1.9f, {}},                        // too short for anything
        {5.0f, {"NEW RECORD  5.0s AIR"}},  // a record beats its size stamp
    };
    for (const Case& c : cases) {
        HappeningApp app([](economy::Stats& s) { s.airtime = 3.0f; });
        app.happen(event::Airtime{c.secs, {}});
        EXPECT_EQ(app.stamps_of_frame(), c.stamps) << c.secs;
    }
    EXPECT_EQ(juice::air_record_text(3.42f), "NEW RECORD  3.4s AIR");
}

TEST(JuiceHappenings, EveryJumpRaisesTheBestItIsMeasuredAgainst) {
    HappeningApp app([](economy::Stats& s) { s.airtime = 1.0f; });
    struct Step {
        float secs;
        Texts stamps;
    };
    const Step steps[] = {
        {1.9f, {}},
        {2.1f, {}},  // no record over 1.9 s
        {2.5f, {"NEW RECORD  2.5s AIR"}},
        {2.7f, {"BIG AIR"}},  // 2.5 is the best now
        {4.1f, {"NEW RECORD  4.1s AIR"}},
        {4.3f, {"LOW ORBIT"}},
    };
    for (const Step& s : steps) {
        app.happen(event::Airtime{s.secs, {}});
        EXPECT_EQ(app.stamps_of_frame(), s.stamps) << s.secs;
    }
}

TEST(JuiceHappenings, CrashesFlipsAndFlopsEarnTheirStamps) {
    struct Case {
        common::GameEvent happening;
        Texts stamps;
    };
    const std::vector<Case> cases{
        {event::Crash{99.9f, {}}, {}},
        {event::Crash{100.0f, {}}, {"KA-BLAM!"}},
        {event::Crash{149.9f, {}}, {"KA-BLAM!"}},
        {event::Crash{150.0f, {}}, {"SPECTACULAR"}},
        {event::Crash{std::numeric_limits<float>::quiet_NaN(), {}}, {}},
        {event::Flip{{}}, {"SICK FLIP"}},
        {event::Flop{25.0f, 1.0f}, {}},
        {event::Flop{25.5f, 0.0f}, {"FLOPTACULAR"}},
        {event::Splash{{}}, {}},
    };
    for (const Case& c : cases) {
        HappeningApp app;
        app.happen(c.happening);
        EXPECT_EQ(app.stamps_of_frame(), c.stamps) << c.happening.index();
    }
    HappeningApp app;
    app.happen(event::Crash{120.0f, {}});
    app.update();
    ASSERT_EQ(app.collected<juice::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<juice::Stamp>()[0].color, juice::kCoral);
}

TEST(JuiceHappenings, OnlyThePlayersOwnWreckIsATotalLoss) {
    struct Case {
        const char* name;
        bool driving;  // else on foot beside the car last left
        glm::vec3 wreck;
        Texts stamps;
    };
    const glm::vec3 car{100.0f, 5.0f, -40.0f};
    const Case cases[] = {
        {"7.9 m from the car driven", true, car + glm::vec3(0.0f, 7.9f, 0.0f), {"TOTAL LOSS"}},
        {"8.0 m from the car driven", true, car + glm::vec3(0.0f, 0.0f, 8.0f), {}},
        {"the car left behind", false, car + glm::vec3(3.0f, 0.0f, 4.0f), {"TOTAL LOSS"}},
        {"a car across town", true, {-600.0f, 5.0f, 300.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HappeningApp app;
        const eng::Entity e = app.world().spawn(placed(car));
        (c.driving ? app.player().vehicle : app.player().last_vehicle) = e;
        app.happen(event::TotalLoss{c.wreck});
        EXPECT_EQ(app.stamps_of_frame(), c.stamps);
    }
    // No car to measure from, or one without a place: nothing.
    HappeningApp app;
    app.happen(event::TotalLoss{car});
    EXPECT_EQ(app.stamps_of_frame(), Texts{});
    app.player().vehicle = app.world().spawn(eng::Transform{});
    app.happen(event::TotalLoss{car});
    EXPECT_EQ(app.stamps_of_frame(), Texts{});
}

TEST(JuiceHappenings, TheComboStampsTheTierItLandsIn) {
    struct Case {
        std::uint32_t from, to;
        Texts stamps;
    };
    for (const Case& c : {Case{5, 6, {}}, Case{6, 7, {"ABSURD!"}}, Case{7, 10, {}}, Case{6, 11, {"OUTRAGEOUS!"}},
                          Case{10, 15, {"OUTRAGEOUS!"}}, Case{12, 3, {}}}) {
        HappeningApp app;
        app.stats().combo = c.from;
        app.update();
        app.stats().combo = c.to;
        EXPECT_EQ(app.stamps_of_frame(), c.stamps) << c.from << " to " << c.to;
    }
}

TEST(JuiceHappenings, TheTopTierStartsChaosModeOnceInFiveMinutes) {
    HappeningApp app;
    const glm::vec3 car{10.0f, 2.0f, 30.0f};
    app.player().vehicle = app.world().spawn(placed(car));
    app.buffs().double_pay = 25.0f;
    app.stats().combo = 6;
    app.update();
    app.collected<common::PlaySfx>().clear();
    app.stats().combo = 16;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"CHAOS MODE!!"}) << "straight from 6: no stamps of the tiers between";
    EXPECT_EQ(app.buffs().double_pay, 25.0f) << "more already left is kept";
    EXPECT_EQ(app.buffs().chaos_cooldown, 300.0f);

    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "CHAOS MODE: EVERYTHING PAYS DOUBLE FOR 20 SECONDS");
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 0) << "the banner";
    std::vector<common::SpawnFx> confetti;
    for (const common::SpawnFx& f : app.collected<common::SpawnFx>())
        if (f.kind == common::FxKind::Confetti) confetti.push_back(f);
    ASSERT_EQ(confetti.size(), 1u);
    EXPECT_EQ(confetti[0].at, car + glm::vec3(0.0f, 3.0f, 0.0f));
    EXPECT_EQ(confetti[0].velocity, glm::vec3(0.0f, 8.0f, 0.0f));
    EXPECT_EQ(confetti[0].count, 120u);
    EXPECT_EQ(confetti[0].size, 1.0f);
    std::vector<common::PlaySfx> fanfares;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>())
        if (s.sound == common::Sfx::Fanfare) fanfares.push_back(s);
    ASSERT_EQ(fanfares.size(), 1u);
    EXPECT_FALSE(fanfares[0].at);
    EXPECT_EQ(fanfares[0].volume, 1.0f);
    EXPECT_EQ(fanfares[0].pitch, 1.2f);

    // The chain breaks and climbs again before the cooldown is over.
    app.stats().combo = 0;
    app.update();
    app.buffs().double_pay = 0.0f;
    app.buffs().chaos_cooldown = 120.0f;
    app.collected<common::Notify>().clear();
    app.stats().combo = 16;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"QUILLMOOR!"});
    EXPECT_EQ(app.buffs().double_pay, 0.0f) << "no chaos";
    EXPECT_TRUE(app.collected<common::Notify>().empty());
    EXPECT_EQ(app.stamps_of_frame(), Texts{}) << "once per climb";
}

TEST(JuiceHappenings, ChaosOnFootThrowsConfettiAtThePlayerAndWithoutABodyNone) {
    for (bool body : {true, false}) {
        HappeningApp app;
        const glm::vec3 at{-4.0f, 1.0f, 2.0f};
        if (body) app.player().body = app.world().spawn(placed(at));
        app.stats().combo = 20;
        EXPECT_EQ(app.stamps_of_frame(), Texts{"CHAOS MODE!!"});
        EXPECT_EQ(app.buffs().double_pay, 20.0f);
        EXPECT_EQ(app.collected<common::SpawnFx>().size(), body ? 1u : 0u);
        if (body) {
            EXPECT_EQ(app.collected<common::SpawnFx>()[0].at, at + glm::vec3(0.0f, 3.0f, 0.0f));
        }
    }
}

TEST(JuiceHappenings, TopSpeedRecordsAfterTheSavedOneEvery20Seconds) {
    HappeningApp app([](economy::Stats& s) { s.topspeed = 125.0f; }, 100ms);
    EXPECT_TRUE(app.collected<juice::Stamp>().empty()) << "the saved record is no news";
    app.stats().topspeed = 136.0f;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"TOP SPEED  136 KM/H"});
    app.stats().topspeed = 150.0f;
    for (int i = 0; i < 195; ++i) EXPECT_EQ(app.stamps_of_frame(), Texts{}) << "cooling down, frame " << i;
    Texts later;
    for (int i = 0; i < 10; ++i)
        for (const std::string& t : app.stamps_of_frame()) later.push_back(t);
    EXPECT_EQ(later, Texts{"TOP SPEED  150 KM/H"}) << "20 s of game time later";
    // More than 10 km/h above the last one stamped, in whole km/h.
    for (int i = 0; i < 210; ++i) app.update();
    app.stats().topspeed = 160.0f;
    EXPECT_EQ(app.stamps_of_frame(), Texts{});
    app.stats().topspeed = 160.25f;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"TOP SPEED  160 KM/H"});
    EXPECT_EQ(juice::top_speed_text(123.4f), "TOP SPEED  123 KM/H");
    EXPECT_EQ(juice::top_speed_text(120.79221f), "TOP SPEED  121 KM/H");
}

TEST(JuiceHappenings, FinishedTasksStampOncePerFrame) {
    HappeningApp app([](economy::Stats& s) { s.tasks = 4; });
    EXPECT_EQ(app.stamps_of_frame(), Texts{}) << "the saved count";
    app.stats().tasks = 5;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"NAILED IT"});
    app.stats().tasks = 7;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"EMPLOYEE OF THE MONTH"});
    app.stats().tasks = 9;
    EXPECT_EQ(app.stamps_of_frame(), Texts{"SUSPICIOUSLY COMPETENT"});
}

TEST(JuiceHappenings, LandingsRaiseDustShakeAndThumpBySize) {
    struct Case {
        float secs;
        std::uint32_t dust;
        float size, shake, volume;
    };
    const Case cases[] = {
        {1.0f, 12, 1.25f, 0.18f, 0.65f},
        {5.0f, 30, 2.0f, 0.42f, 1.2f},
        {10.0f, 30, 2.0f, 0.45f, 1.2f},
        {0.0f, 6, 1.0f, 0.12f, 0.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secs);
        HappeningApp app;
        const glm::vec3 at{3.0f, 1.0f, -8.0f};
        app.happen(event::Airtime{c.secs, at});
        app.update();
        ASSERT_EQ(app.collected<common::SpawnFx>().size(), 1u);
        const common::SpawnFx& dust = app.collected<common::SpawnFx>()[0];
        EXPECT_EQ(dust.kind, common::FxKind::Dust);
        EXPECT_EQ(dust.at, at);
        EXPECT_EQ(dust.velocity, glm::vec3(0.0f));
        EXPECT_EQ(dust.count, c.dust);
        EXPECT_FLOAT_EQ(dust.size, c.size);
        ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
        EXPECT_FLOAT_EQ(app.collected<common::Shake>()[0].strength, c.shake);
        ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
        const common::PlaySfx& thump = app.collected<common::PlaySfx>()[0];
        EXPECT_EQ(thump.sound, common::Sfx::Thud);
        EXPECT_EQ(thump.at, at);
        EXPECT_FLOAT_EQ(thump.volume, c.volume);
        EXPECT_EQ(thump.pitch, 1.0f);
    }
    EXPECT_EQ(juice::landing_fx(std::numeric_limits<float>::quiet_NaN()).dust, 0u) << "nonsense makes no dust";
}
