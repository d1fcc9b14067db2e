// The day's challenge on a clock the test sets: choosing the row, the streak and its pay,
// the announcement, progress from the counters, and the chip and the double-money badge.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "daily/daily.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "support/app.h"
#include "ui_kit/ui_kit.h"

namespace {

constexpr std::uint64_t kDay = 20000;  // a Tuesday in 2024
constexpr std::uint32_t kTasks = 3;    // "Finish {} tasks", count 4
constexpr std::uint32_t kTravel = 6;   // "Travel {} km", count 5

// One frame of the challenge on `today`, with the run's announcement flag.
struct Day {
    economy::Stats stats;
    bool announced = false;
    daily::DailyOutput out;

    daily::DailyOutput& on(std::uint64_t today, bool halloween = false) {
        out.clear();
        daily::step_daily(stats, today, halloween, announced, out);
        return out;
    }
    // As if the challenge of `today` had been set to `row` with the counters as they are.
    void set(std::uint64_t today, std::uint32_t row) {
        stats.daily.day = today;
        stats.daily.row = row;
        stats.daily.baseline = daily::challenge_value(row, stats);
        stats.daily.done = false;
    }
};

TEST(DailyClock, DaysAreWholeUtcDaysAndNothingBefore1970) {
    struct Case {
        std::int64_t seconds;
        std::uint64_t day;
    };
    for (const Case& c :
         {Case{-86400 * 3, 0}, Case{-1, 0}, Case{0, 0}, Case{86399, 0}, Case{86400, 1}, Case{1728000000, 20000}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(daily::day_number_at(c.seconds), c.day);
    }
}

TEST(DailyChallenge, TheTextFillsInTheCountWithoutDecimals) {
    struct Case {
        std::uint32_t row;
        const char* text;
    };
    for (const Case& c : {Case{0, "Launch 5 cows"}, Case{2, "Destroy 400 blocks of building"},
                          Case{22, "Explore 3% more of the island"}, Case{54 + 1, "Fell 25 trees"},
                          Case{40, "Get 300 likes on Zerorivazi (P takes a photo)"}}) {
        economy::DailyChallenge d;
        d.row = c.row;
        EXPECT_EQ(daily::challenge_text(d), c.text);
    }
}

TEST(DailyChallenge, CountersAreReadAsTheTableSays) {
    economy::Stats s;
    s.distance = 2500.0f;
    s.gnomes = 0b1011;
    s.jobtaxi = 2;
    s.jobroad = 5;
    s.personal_records.bounties = 7;
    s.postcards = 0b110;
    struct Case {
        std::uint32_t row;
        double value;
    };
    for (const Case& c : {Case{kTravel, 2.5}, Case{7, 3.0}, Case{27, 7.0}, Case{32, 5.0}, Case{13, 7.0}, Case{14, 2.0},
                          Case{54, 0.0}, Case{1000, 0.0}}) {
        SCOPED_TRACE(c.row);
        EXPECT_DOUBLE_EQ(daily::challenge_value(c.row, s), c.value);
    }
}

TEST(DailyChallenge, TheFirstFrameOfADaySetsItAndEarlierGrowthIsIgnored) {
    Day d;
    d.stats.cows = 40;
    d.stats.tasks = 9;
    d.stats.distance = 12345.0f;
    const daily::DailyOutput& out = d.on(kDay);
    const std::uint32_t row = d.stats.daily.row;
    EXPECT_EQ(d.stats.daily.day, kDay);
    EXPECT_EQ(row, daily::pick_row(daily::day_hash(kDay), d.stats, false));
    EXPECT_DOUBLE_EQ(d.stats.daily.baseline, daily::challenge_value(row, d.stats));
    EXPECT_FALSE(d.stats.daily.done);
    EXPECT_FALSE(out.earn) << "what was done before the challenge was set is not progress";
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text, "Today's absurd challenge: " + daily::challenge_text(d.stats.daily) + ".");
    EXPECT_EQ(out.notices[0].kind, 2);
    EXPECT_TRUE(d.on(kDay).notices.empty()) << "announced once a run";
}

TEST(DailyChallenge, StreaksGrowDayByDayAndASkippedDayStartsOver) {
    Day d;
    struct Case {
        std::uint64_t day;
        std::uint32_t streak;
        std::int64_t pay;
        const char* notice;  // the morning's announcement
    };
    for (const Case& c :
         {Case{kDay, 1, 310, "Today's absurd challenge: Finish 4 tasks."},
          Case{kDay + 1, 2, 370, "Today's absurd challenge: Finish 4 tasks. (Streak: 1 days. Don't break it.)"},
          Case{kDay + 3, 1, 310, "Today's absurd challenge: Finish 4 tasks."}}) {
        SCOPED_TRACE(c.day);
        d.announced = false;  // a new run each morning
        d.set(c.day, kTasks);
        const daily::DailyOutput& morning = d.on(c.day);
        ASSERT_EQ(morning.notices.size(), 1u);
        EXPECT_EQ(morning.notices[0].text, c.notice);
        d.stats.tasks += 4;
        const daily::DailyOutput& out = d.on(c.day);
        ASSERT_TRUE(out.earn);
        EXPECT_EQ(out.earn->amount, c.pay);
        EXPECT_EQ(out.earn->reason, "DAILY CHALLENGE (STREAK x" + std::to_string(c.streak) + ")");
        EXPECT_FALSE(out.earn->at);
        EXPECT_FALSE(out.earn->chaos);
        ASSERT_TRUE(out.stamp);
        EXPECT_EQ(out.stamp->text, "DAILY DONE!  STREAK x" + std::to_string(c.streak));
        EXPECT_EQ(out.stamp->color, glm::vec4(1.0f, 0.83f, 0.26f, 1.0f));
        EXPECT_TRUE(out.fanfare);
        ASSERT_EQ(out.notices.size(), 1u);
        EXPECT_EQ(out.notices[0].text,
                  "Daily challenge done! Come back tomorrow for a new one (and a bigger streak bonus).");
        EXPECT_EQ(d.stats.daily.streak, c.streak);
        EXPECT_EQ(d.stats.daily.last_done, c.day);
        d.stats.tasks += 10;
        EXPECT_FALSE(d.on(c.day).earn) << "a finished challenge stays finished";
    }
}

TEST(DailyChallenge, PayGrowsBySixtyADayUpToTwentyDays) {
    struct Case {
        std::uint32_t streak;
        std::int64_t pay;
    };
    for (const Case& c : {Case{1, 310}, Case{2, 370}, Case{19, 1390}, Case{20, 1450}, Case{21, 1450},
                          Case{std::numeric_limits<std::uint32_t>::max(), 1450}}) {
        SCOPED_TRACE(c.streak);
        EXPECT_EQ(daily::streak_pay(c.streak), c.pay);
    }
    Day d;
    d.stats.daily.streak = 25;
    d.stats.daily.last_done = kDay - 1;
    d.set(kDay, kTasks);
    d.on(kDay);
    d.stats.tasks += 4;
    ASSERT_TRUE(d.on(kDay).earn);
    EXPECT_EQ(d.out.earn->amount, 1450);
    EXPECT_EQ(d.stats.daily.streak, 26u);
}

TEST(DailyChallenge, ADroppedCounterIsNoProgressAndFiveKilometresFinishTheDrive) {
    Day d;
    d.stats.distance = 10000.0f;
    d.stats.tasks = 10;
    d.set(kDay, kTasks);
    d.stats.tasks = 0;  // a counter reset from elsewhere
    EXPECT_EQ(daily::chip_view(d.stats).fill, 0.0f);
    EXPECT_FALSE(d.on(kDay).earn);

    d.set(kDay, kTravel);
    d.stats.distance += 4999.0f;
    EXPECT_FALSE(d.on(kDay).earn);
    d.stats.distance += 1.0f;
    EXPECT_TRUE(d.on(kDay).earn);
}

TEST(DailyChallenge, RefusedRowsPassTheDayToTheNextRowAllowed) {
    struct Case {
        const char* what;
        std::uint32_t h;
        void (*counters)(economy::Stats&);
        bool halloween;
        std::uint32_t row;
    };
    const auto none = [](economy::Stats&) {};
    const auto flyer = [](economy::Stats& s) { s.glider = 1, s.kite = 1; };
    for (const Case& c : {
             Case{"an allowed row stays", 3, none, false, 3},
             Case{"the hash wraps round the table", 54 + 5, none, false, 5},
             Case{"all gnomes found", 7, [](economy::Stats& s) { s.gnomes = (std::uint64_t(1) << 50) - 1; }, false, 8},
             Case{"49 gnomes found", 7, [](economy::Stats& s) { s.gnomes = (std::uint64_t(1) << 49) - 1; }, false, 7},
             Case{"17 postcards", 14, [](economy::Stats& s) { s.postcards = (1u << 17) - 1; }, false, 15},
             Case{"every secret, and the map nearly full", 21,
                  [](economy::Stats& s) { s.secretsfound = 30, s.explored = 96; }, false, 23},
             Case{"the map at 95 % still counts", 22, [](economy::Stats& s) { s.explored = 95; }, false, 22},
             Case{"pumpkins outside Halloween", 36, none, false, 39},
             Case{"treats outside Halloween", 37, none, false, 39},
             Case{"pumpkins at Halloween", 36, none, true, 36},
             Case{"the arcade, which the island has none of", 38, none, false, 39},
             Case{"the arcade at Halloween too", 38, none, true, 39},
             Case{"no glider and no kite", 43, none, false, 45},
             Case{"a glider but no kite", 43, [](economy::Stats& s) { s.glider = 1; }, false, 43},
             Case{"a kite but no glider", 43, [](economy::Stats& s) { s.kite = 1; }, false, 44},
             Case{"both", 44, flyer, false, 44},
         }) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        c.counters(s);
        EXPECT_EQ(daily::pick_row(c.h, s, c.halloween), c.row);
    }
}

// A year of days: those that fell on the pumpkins, the treats or the arcade get mini golf, an
// activity the island has; every other day keeps the row its hash gives.
TEST(DailyChallenge, NoDayIsSpentAtAnArcadeTheIslandLacks) {
    economy::Stats flyer;
    flyer.glider = 1, flyer.kite = 1;
    std::size_t moved = 0;
    for (std::uint64_t day = kDay; day < kDay + 366; ++day) {
        const std::uint32_t h = daily::day_hash(day);
        const std::uint32_t row = daily::pick_row(h, flyer, false);
        const std::uint32_t hashed = h % daily::kChallengeCount;
        SCOPED_TRACE(hashed);
        EXPECT_EQ(row, hashed >= 36 && hashed <= 38 ? 39u : hashed);
        EXPECT_EQ(std::string(daily::CHALLENGES[row].text).find("arcade"), std::string::npos);
        moved += hashed == 38;
    }
    EXPECT_GT(moved, 0u) << "some days of the year hash to the arcade";

    // A world saved today on the arcade gets today's challenge anew, announced, streak kept.
    Day d;
    d.stats.daily = economy::DailyChallenge{kDay, 38, 0.0, false, 3, kDay - 1};
    d.stats.arcade_plays = 7;
    const daily::DailyOutput& out = d.on(kDay);
    EXPECT_EQ(d.stats.daily.row, daily::pick_row(daily::day_hash(kDay), d.stats, false));
    EXPECT_NE(d.stats.daily.row, 38u);
    EXPECT_EQ(d.stats.daily.streak, 3u);
    ASSERT_EQ(out.notices.size(), 1u);
    EXPECT_EQ(out.notices[0].text.find("arcade"), std::string::npos);
}

TEST(DailyChallenge, TheDaysHashIsTheTablesOwn) {
    // Worked by hand from the mixing steps: each day picks its row the same on every machine.
    std::uint32_t h = 0;
    h = (h ^ (h >> 16) ^ 0xDA11u) * 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    EXPECT_EQ(daily::day_hash(0), h);
    EXPECT_EQ(daily::day_hash(kDay), daily::day_hash(kDay + (std::uint64_t(1) << 32))) << "the day as 32 bits";
    EXPECT_NE(daily::day_hash(kDay), daily::day_hash(kDay + 1));
}

TEST(DailyChallenge, AnOlderSavesChallengeIsReplacedAndItsStreakDropsWhenStale) {
    struct Case {
        const char* what;
        std::uint64_t last_done;
        std::uint32_t streak;
    };
    for (const Case& c : {Case{"finished yesterday", kDay - 1, 4}, Case{"finished two days ago", kDay - 2, 0},
                          Case{"never finished", 0, 0}}) {
        SCOPED_TRACE(c.what);
        Day d;
        d.stats.daily = economy::DailyChallenge{kDay - 1, kTasks, 0.0, false, 4, c.last_done};
        d.on(kDay);
        EXPECT_EQ(d.stats.daily.day, kDay);
        EXPECT_EQ(d.stats.daily.row, daily::pick_row(daily::day_hash(kDay), d.stats, false));
        EXPECT_EQ(d.stats.daily.streak, c.streak);
        EXPECT_EQ(d.stats.daily.last_done, c.last_done);
    }
}

TEST(DailyChallenge, ADayFinishedBeforeARestartIsNotAnnouncedAgain) {
    Day d;
    d.stats.daily = economy::DailyChallenge{kDay, kTasks, 0.0, true, 1, kDay};
    d.stats.tasks = 10;
    const daily::DailyOutput& out = d.on(kDay);
    EXPECT_TRUE(out.notices.empty());
    EXPECT_FALSE(out.earn);
}

TEST(DailyChallenge, ABaselineThatIsNoNumberStartsOverWithoutPay) {
    for (const double bad :
         {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(bad);
        Day d;
        d.stats.tasks = 50;
        d.stats.daily = economy::DailyChallenge{kDay, kTasks, bad, false, 0, 0};
        EXPECT_FALSE(d.on(kDay).earn);
        EXPECT_DOUBLE_EQ(d.stats.daily.baseline, 50.0);
        d.stats.tasks += 4;
        EXPECT_TRUE(d.on(kDay).earn) << "the day goes on from the new baseline";
    }
}

TEST(DailyChallenge, TheLastDayAtItsEndNeverWrapsToYesterday) {
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(daily::streak_alive(kLast, kDay));
    EXPECT_TRUE(daily::streak_alive(kDay - 1, kDay));
    EXPECT_FALSE(daily::streak_alive(kDay - 2, kDay));
    Day d;
    d.stats.daily = economy::DailyChallenge{kDay, kTasks, 0.0, false, 5, kLast};
    d.stats.tasks = 4;
    d.on(kDay);
    EXPECT_EQ(d.stats.daily.streak, 1u) << "a finish on a day past the end is no yesterday";
}

// ---- the chip and the badge ---------------------------------------------------------------

TEST(DailyChip, TheLineShowsTheCountTheProgressAndALiveStreak) {
    struct Case {
        const char* what;
        economy::DailyChallenge daily;
        float distance;
        const char* line;
        float fill;
    };
    for (const Case& c : {
             Case{"a count of one has no fraction",
                  {kDay, 21, 0.0, false, 3, kDay - 1},
                  0.0f,
                  "DAILY  Find 1 secret   streak x3",
                  0.0f},
             Case{
                 "a dead streak is not shown", {kDay, 21, 0.0, false, 3, kDay - 2}, 0.0f, "DAILY  Find 1 secret", 0.0f},
             Case{"kilometres driven", {kDay, kTravel, 1.0, false, 0, 0}, 3345.0f, "DAILY  Travel 5 km  2/5", 46.9f},
             Case{"done on the first day",
                  {kDay, kTravel, 0.0, true, 1, kDay},
                  9000.0f,
                  "DAILY DONE!   streak x1  (new one tomorrow)",
                  100.0f},
         }) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        s.daily = c.daily;
        s.distance = c.distance;
        std::string line;
        daily::chip_text(s, kDay, line);
        EXPECT_EQ(line, c.line);
        EXPECT_NEAR(daily::chip_view(s).fill, c.fill, 1e-3f);
    }
}

TEST(DailyChip, TheKeyMovesWithEachWholeUnitAndTheFinish) {
    economy::Stats s;
    s.daily = economy::DailyChallenge{kDay, kTravel, 0.0, false, 0, 0};
    s.distance = 2100.0f;
    const std::uint64_t two = daily::chip_view(s).key;
    s.distance = 2900.0f;
    EXPECT_EQ(daily::chip_view(s).key, two);
    s.distance = 3000.0f;
    EXPECT_NE(daily::chip_view(s).key, two);
    s.daily.done = true;
    EXPECT_EQ(daily::chip_view(s).key, 3u * 2 + 1);
}

TEST(DailyChip, TheBadgeRoundsTheSecondsUp) {
    struct Case {
        float left;
        const char* line;
    };
    for (const Case& c :
         {Case{12.2f, "DOUBLE MONEY  13s"}, Case{13.0f, "DOUBLE MONEY  13s"}, Case{0.01f, "DOUBLE MONEY  1s"}}) {
        std::string line;
        daily::buff_text(c.left, line);
        EXPECT_EQ(line, c.line);
    }
}

struct ChipWorld : test::HeadlessApp {
    ChipWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(daily::DailyPlugin{});
        collect<common::Notify>();
        world().spawn(hud::HudColumn{});
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    template <typename Marker>
    std::string text() {
        std::string out;
        world().query<const eng::ui::Text&, eng::With<Marker>>().each([&](const eng::ui::Text& t) { out = t.text; });
        return out;
    }
    eng::ui::Display badge() {
        eng::ui::Display out = eng::ui::Display::Flex;
        world().query<const eng::ui::Node&, eng::With<daily::BuffChip>>().each(
            [&](const eng::ui::Node& n) { out = n.display; });
        return out;
    }
};

TEST(DailyChip, TheChipsFollowTheChallengeAndTheDoubleMoney) {
    ChipWorld app;
    app.frames(2);
    EXPECT_EQ(app.stats().daily.day, daily::day_number());
    EXPECT_EQ(app.text<daily::DailyText>().rfind("DAILY  ", 0), 0u) << app.text<daily::DailyText>();
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.badge(), eng::ui::Display::None);

    app.world().resource_mut<economy::Buffs>()->double_pay = 12.2f;
    app.frames(1);
    EXPECT_EQ(app.badge(), eng::ui::Display::Flex);
    EXPECT_EQ(app.text<daily::BuffText>(), "DOUBLE MONEY  13s");

    // The whole count done since the challenge was set: finished, green text and a full green bar.
    app.stats().daily.baseline -= daily::challenge_count(app.stats().daily.row);
    app.world().resource_mut<economy::Buffs>()->double_pay = 0.0f;
    app.frames(2);
    EXPECT_TRUE(app.stats().daily.done);
    EXPECT_EQ(app.badge(), eng::ui::Display::None);
    EXPECT_EQ(app.text<daily::DailyText>().rfind("DAILY DONE!", 0), 0u);
    app.world().query<const eng::ui::TextColor&, eng::With<daily::DailyText>>().each(
        [](const eng::ui::TextColor& c) { EXPECT_EQ(c.color, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f)); });
    app.world().query<const eng::ui::Node&, const eng::ui::BackgroundColor&, eng::With<daily::DailyFill>>().each(
        [](const eng::ui::Node& n, const eng::ui::BackgroundColor& c) {
            EXPECT_EQ(n.width, eng::ui::Val::percent(100.0f));
            EXPECT_EQ(c.color, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
        });
    app.world().query<const ui_kit::Calm&, eng::With<daily::DailyChip>>().each(
        [&](const ui_kit::Calm& calm) { EXPECT_EQ(calm.key, daily::chip_view(app.stats()).key); });
}

}  // namespace
