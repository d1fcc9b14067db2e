// The journal page's rows of the board: their order, lines and places from the counters
// and the attractions' views, BESSIE's mood by the minute, and the two journal screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "activities/journal.h"

namespace {

using activities::BoardEntry;
using activities::JournalViews;

constexpr std::uint64_t kToday = 20000;
constexpr std::uint64_t kNow = kToday * 1440 + 600;  // ten in the morning
constexpr glm::vec3 kHeliPark{300.0f, 5.0f, 40.0f};

const BoardEntry& row(const std::vector<BoardEntry>& rows, std::string_view title) {
    for (const BoardEntry& r : rows)
        if (r.title == title) return r;
    ADD_FAILURE() << "no row " << title;
    return rows.front();
}

TEST(ActivitiesJournal, ANewGameReadsZerosAndPointsAtTheHelicopter) {
    const economy::Stats s;
    JournalViews v;
    v.helicopter = kHeliPark;
    const std::vector<activities::Helipad> pads{{0, {10.0f, 0.0f, 0.0f}}};
    v.pads = pads;
    const std::vector<BoardEntry> rows = activities::journal_rows({}, v, s, kToday, kNow);
    ASSERT_EQ(rows.size(), activities::kJournalRowCount);
    EXPECT_EQ(rows.front().title, "THE ISLAND PASSPORT");
    EXPECT_EQ(rows.back().title, "STORMS");
    EXPECT_EQ(row(rows, "THE ISLAND PASSPORT").line, "0/16 stamped");
    const BoardEntry& heli = row(rows, "THE HELICOPTER");
    EXPECT_EQ(heli.line, "0 flights, 0/8 pads");
    ASSERT_TRUE(heli.target);
    EXPECT_EQ(heli.target->name, "the helicopter") << "no pads before the first flight";
    EXPECT_EQ(row(rows, "THE FAIR").line, "bell rung not yet, best ducks not yet");
    EXPECT_EQ(row(rows, "MINI GOLF").line, "not played yet");
    EXPECT_EQ(row(rows, "THE ZOREREDUDA").line, "not ridden yet");
    EXPECT_EQ(row(rows, "TRAMPOLINES").line, "not bounced yet");
    EXPECT_EQ(row(rows, "BESSIE").line, "waiting to meet you");
    EXPECT_EQ(row(rows, "ISLAND RECORDS").line, "0/12 yours");
    EXPECT_EQ(row(rows, "TODAY'S MOODLE").line, "today's word is waiting");
    EXPECT_EQ(row(rows, "HET RAD").line, "today's spin is waiting");
    for (const BoardEntry& r : rows) {
        EXPECT_EQ(r.colour.a, 1.0f) << r.title;
        EXPECT_FALSE(r.help.empty()) << r.title;
    }
}

TEST(ActivitiesJournal, OnlyThePassportAndTheRecordsOpenTheJournal) {
    const std::vector<BoardEntry> rows = activities::journal_rows({}, {}, economy::Stats{}, kToday, kNow);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].title);
        EXPECT_EQ(rows[i].screen, i == 0 || i == 22 ? activities::kJournalScreen : BoardEntry::kNoScreen);
    }
}

TEST(ActivitiesJournal, TheHelicopterRowFindsTheNearestPadNotYetLandedOn) {
    const std::vector<activities::Helipad> pads{
        {0, {5.0f, 0.0f, 0.0f}}, {1, {20.0f, 0.0f, 0.0f}}, {2, {30.0f, 0.0f, 0.0f}}, {7, {-20.0f, 0.0f, 0.0f}}};
    JournalViews v;
    v.pads = pads;
    v.helicopter = kHeliPark;
    struct Case {
        std::uint32_t landed;
        const char* line;
        const char* target;
    };
    for (const Case& c :
         {Case{0b1, "3 flights, 1/8 pads", "landing pad 2"}, Case{0b11, "3 flights, 2/8 pads", "landing pad 8"},
          Case{0xFF, "3 flights, 8/8 pads", "the helicopter"}}) {
        SCOPED_TRACE(c.landed);
        economy::Stats s;
        s.heli_flights = 3;
        s.heli_pads = c.landed;
        const BoardEntry heli = activities::journal_rows({}, v, s, kToday, kNow)[1];
        EXPECT_EQ(heli.line, c.line);
        ASSERT_TRUE(heli.target);
        EXPECT_EQ(heli.target->name, c.target);
    }
    // No helicopter resource and every pad done: nowhere to go.
    v.helicopter.reset();
    economy::Stats s;
    s.heli_flights = 3;
    s.heli_pads = 0xFF;
    EXPECT_FALSE(activities::journal_rows({}, v, s, kToday, kNow)[1].target);
}

TEST(ActivitiesJournal, BessieIsHungryPastTwentyOneHoursAndGrowsWithGoodDays) {
    struct Case {
        const char* what;
        std::uint64_t fed_ago, patted_ago;
        std::uint32_t good_day;  // pet_day, a day number
        std::uint32_t days;
        const char* line;
    };
    const std::uint32_t yesterday = kToday - 1;
    for (const Case& c : {
             Case{"21 hours is exactly 30: not hungry", 1260, 0, yesterday, 1, "doing fine (1 good day, a CALF)"},
             Case{"a minute more is", 1261, 0, yesterday, 0, "hungry! (0 good days, a CALF)"},
             Case{"a pat is due", 0, 841, yesterday, 3, "would like a pat (3 good days, a COW)"},
             Case{"fed and patted today", 0, 0, std::uint32_t(kToday), 10, "had a good day (10 good days, a BIG COW)"},
             Case{"a legend", 0, 0, yesterday, 30, "doing fine (30 good days, a LEGENDARY COW)"},
         }) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        s.pet_born = 1;
        s.pet_fed = std::uint32_t(kNow - c.fed_ago);
        s.pet_patted = std::uint32_t(kNow - c.patted_ago);
        s.pet_day = c.good_day;
        s.pet_days = c.days;
        EXPECT_EQ(activities::pet_line(s, kNow), c.line);
    }
    economy::Stats future;
    future.pet_born = 1;
    future.pet_fed = future.pet_patted = std::uint32_t(kNow + 5000);  // a clock set back
    EXPECT_EQ(activities::pet_line(future, kNow), "doing fine (0 good days, a CALF)");
}

TEST(ActivitiesJournal, BottlesComeBeforeTheMapsXAndTheBeaches) {
    activities::TreasureView t;
    t.beaches = {{50.0f, 0.0f, 0.0f}, {5.0f, 0.0f, 0.0f}};
    t.map_chest = glm::vec3(-90.0f, 1.0f, 4.0f);
    t.bottles = {{70.0f, 0.0f, 0.0f}};
    JournalViews v;
    v.treasure = &t;
    const auto bottle_row = [&] { return activities::journal_rows({}, v, economy::Stats{}, kToday, kNow)[18]; };
    EXPECT_EQ(bottle_row().target->name, "a bottle") << "a bottle on the beach beats the map";
    t.bottles.clear();
    EXPECT_EQ(bottle_row().target->name, "the X on your treasure map");
    EXPECT_EQ(bottle_row().target->position, *t.map_chest);
    t.map_chest.reset();
    EXPECT_EQ(bottle_row().target->name, "a beach (bottles wash up here)");
    EXPECT_EQ(bottle_row().target->position, glm::vec3(5.0f, 0.0f, 0.0f));
    v.treasure = nullptr;
    EXPECT_FALSE(bottle_row().target);
}

TEST(ActivitiesJournal, OfEquallyNearPlacesTheFirstListedWins) {
    const std::vector<glm::vec3> arcades{{0.0f, 0.0f, 10.0f}, {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 30.0f}};
    JournalViews v;
    v.arcades = arcades;
    const BoardEntry arcade = activities::journal_rows({}, v, economy::Stats{}, kToday, kNow)[6];
    ASSERT_TRUE(arcade.target);
    EXPECT_EQ(arcade.target->position, arcades[0]);
    EXPECT_EQ(arcade.target->name, "the arcade");
    const std::vector<activities::BoardTarget> tied{{{3.0f, 4.0f, 0.0f}, "first"}, {{0.0f, 0.0f, 5.0f}, "second"}};
    EXPECT_EQ(activities::nearest_place(tied, {})->name, "first");
    EXPECT_FALSE(activities::nearest_place({}, {}));
}

TEST(ActivitiesJournal, CountsNeverPassTheirCards) {
    economy::Stats s;
    // Every passport counter moved and every record beaten, and then some.
    s.heli_flights = s.arcade_plays = s.golf_rounds = s.dg_posts = s.chests = s.storms = s.pots_of_gold = 5;
    s.hide_wins = s.glides = s.kite_flights = s.coaster_rides = s.bowling = s.soccer = s.fishcaught = 5;
    s.streetraces = 5;
    s.personal_records.cannon_shots = 5;
    s.coaster_kmh = 99, s.tramp_best_height = 99, s.tramp_best_flips = 9, s.gallery_best = 99, s.striker_best = 99;
    s.cowtris_best = 9999, s.glide_best = 999, s.golf_best = 3, s.snail_best = 99, s.bestcombo = 99;
    s.dg_best = 9999, s.brass_rings = 99;
    s.records = ~0u;
    s.passport = ~0u;
    const std::vector<BoardEntry> rows = activities::journal_rows({}, {}, s, kToday, kNow);
    EXPECT_EQ(row(rows, "THE ISLAND PASSPORT").line, "16/16 stamped");
    EXPECT_EQ(row(rows, "ISLAND RECORDS").line, "12/12 yours");
}

TEST(ActivitiesJournal, LinesAndPlacesFollowTheirSources) {
    economy::Stats s;
    s.golf_best = 21, s.golf_aces = 2;
    s.moodle_day = kToday, s.moodle_streak = 4;
    s.wheel_day = kToday;
    s.garden_harvests = 3, s.garden_kinds = 0b101;
    s.constellations = 0b111;
    s.followers = 12, s.dg_posts = 3;
    JournalViews v;
    v.golf = activities::GolfCourse{glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)),
                                    {100.0f, 2.0f, 100.0f}};
    v.wheel = glm::vec3(7.0f, 0.0f, 7.0f);
    const std::vector<BoardEntry> rows = activities::journal_rows({}, v, s, kToday, kNow);
    EXPECT_EQ(row(rows, "MINI GOLF").line, "best round 21, 2 hole(s) in one");
    ASSERT_TRUE(row(rows, "MINI GOLF").target);
    // The course's tee at (-10.5, 0.14, -3.7) turned a quarter about y.
    const glm::vec3 tee = row(rows, "MINI GOLF").target->position;
    EXPECT_NEAR(tee.x, 100.0f - 3.7f, 1e-4f);
    EXPECT_NEAR(tee.y, 2.14f, 1e-4f);
    EXPECT_NEAR(tee.z, 100.0f + 10.5f, 1e-4f);
    EXPECT_EQ(row(rows, "TODAY'S MOODLE").line, "done for today (streak 4)");
    EXPECT_EQ(row(rows, "HET RAD").line, "spun today: come back tomorrow");
    EXPECT_EQ(row(rows, "HET RAD").target->name, "Het Rad");
    EXPECT_EQ(row(rows, "THE VOLKSTUIN").line, "3 harvested, 2/6 crops grown");
    EXPECT_FALSE(row(rows, "THE VOLKSTUIN").target) << "no garden yet";
    EXPECT_EQ(row(rows, "THE TELESCOPE").line, "3/8 constellations");
    EXPECT_EQ(row(rows, "ZERORIVAZI").line, "12 followers, 3 posts");
    EXPECT_EQ(activities::count_or_not_yet(0), "not yet");
    EXPECT_EQ(activities::count_or_not_yet(12), "12");
}

}  // namespace
