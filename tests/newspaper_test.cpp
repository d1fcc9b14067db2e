// The newspaper: the lines it may quote (long enough to say something, short enough to
// print, and not all shouting), the morning edition's headlines and when it prints, the
// front page's text and motion, and the radio newsflash.
#include "newspaper/newspaper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_settings.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/chatter_rows.h"

namespace {

// `n` characters: one lower-case letter and the rest capitals, or all capitals.
std::string line_of(std::size_t n, bool with_lower) {
    std::string s(n, 'M');
    if (with_lower && n > 0) s[n / 2] = 'o';
    return s;
}

std::string repeated(const std::string& piece, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += piece;
    return s;
}

}  // namespace

TEST(NewspaperQuotes, LengthInCharactersAndALowerCaseLetter) {
    struct Case {
        const char* what;
        std::string line;
        bool quoted;
    };
    const Case cases[] = {
        {"capitals only", "KABOOM! THE COW HAS LANDED ON THE ROOF", false},
        {"23 characters", line_of(23, true), false},
        {"24 characters", line_of(24, true), true},
        {"110 characters", line_of(110, true), true},
        {"111 characters", line_of(111, true), false},
        {"110 two-byte characters", repeated("\xC3\xB6", 110), true},  // ö
        {"111 two-byte characters", repeated("\xC3\xB6", 111), false},
        {"lower case beyond ASCII", "\xC3\x89" + line_of(24, false) + "\xC3\xA9", true},  // É ... é
        {"capitals beyond ASCII", repeated("\xC3\x89", 30), false},                      // É
        {"Greek lower case", repeated("\xCE\xB1", 30), true},                             // α
        {"digits and marks", "1234567890 !?! 1234567890 ...", false},
        {"broken bytes count one each", "\xFF" + line_of(23, true), true},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> out = newspaper::quotable_lines({c.line});
        EXPECT_EQ(out.size() == 1, c.quoted) << c.what;
    }
}

TEST(NewspaperQuotes, KeepsTheOrderOfThePassingLines) {
    const std::vector<std::string> lines{"The mayor's hat was found in the duck pond again.", "NO.",
                                         "Local cow declines to comment on the bridge.", "WHEEEEEEEEEEEEEEEEEEEEEEEEE!"};
    EXPECT_EQ(newspaper::quotable_lines(lines), (std::vector<std::string>{lines[0], lines[2]}));
    EXPECT_TRUE(newspaper::quotable_lines({}).empty());
}

// ---- the edition ----

namespace {

using newspaper::HeadlineCandidate;
using newspaper::Snapshot;
namespace ev = common::event;

// The counters a day of play left: a blank snapshot and one with these stats.
std::vector<HeadlineCandidate> day_of(const std::function<void(economy::Stats&)>& play,
                                      std::optional<std::string> subject = std::nullopt,
                                      std::optional<HeadlineCandidate> fame = std::nullopt) {
    economy::Stats stats;
    const Snapshot before = newspaper::snapshot_of(stats);
    play(stats);
    return newspaper::headline_candidates(before, newspaper::snapshot_of(stats), subject, fame);
}

std::vector<std::string> texts(const std::vector<HeadlineCandidate>& list) {
    std::vector<std::string> out;
    for (const HeadlineCandidate& c : list) out.push_back(c.text);
    return out;
}

}  // namespace

TEST(NewspaperEdition, CountersThatRoseEnoughBecomeHeadlinesBestFirst) {
    struct Case {
        const char* what;
        std::function<void(economy::Stats&)> play;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        {"2 cows score 0.5", [](economy::Stats& s) { s.cows = 2; }, {}},
        {"4 cows score exactly 1", [](economy::Stats& s) { s.cows = 4; },
         {"4 COWS LAUNCHED. FARMERS: 'WE'VE STOPPED ASKING'"}},
        {"3 bounties beat 3 crashes",
         [](economy::Stats& s) {
             s.personal_records.bounties = 3;
             s.crashes = 3;
         },
         {"3 VILLAINS BONKED. CRIME DOWN, BONKING UP"}},
        {"one bounty, no plural", [](economy::Stats& s) { s.personal_records.bounties = 1; },
         {"1 VILLAIN BONKED. CRIME DOWN, BONKING UP"}},
        {"equal scores keep the table's order",
         [](economy::Stats& s) {
             s.golf_aces = 1;
             s.helisdowned = 1;
         },
         {"POLICE HELICOPTER BROUGHT DOWN. PILOT: 'I HAD PLANS FOR THAT HELICOPTER'",
          "HOLE IN ONE AT THE MINI GOLF. LOCAL GOLFER 'NOT EVEN AIMING'. WINDMILL DECLINES TO COMMENT"}},
        {"flips with the default subject", [](economy::Stats& s) { s.flips = 3; },
         {"LOCAL DRIVER DOES 3 FLIPS. PHYSICS 'DISAPPOINTED'"}},
        {"a tie of kilometres rounds to even", [](economy::Stats& s) { s.distance = 6500.0f; },
         {"SOMEONE DROVE 6 KM. FOR NO REASON AT ALL"}},
        {"and upwards from the other side", [](economy::Stats& s) { s.distance = 7500.0f; },
         {"SOMEONE DROVE 8 KM. FOR NO REASON AT ALL"}},
        {"claws in times, wrecks with plural and subject",
         [](economy::Stats& s) {
             s.claw_wins = 2;
             s.towed = 2;
         },
         {"CLAW MACHINE ACTUALLY GIVES SOMETHING OUT (2 TIMES). OWNER DEMANDS INQUIRY",
          "2 WRECKS TOWED AWAY. SCRAPYARD SENDS MYSTERY SUPPLIER A THANK-YOU CARD"}},
        {"5000 blocks", [](economy::Stats& s) { s.voxels = 5000; },
         {"5000 BLOCKS OF BUILDING DEMOLISHED. ARCHITECTS WEEP"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(texts(day_of(c.play)), c.expect);
    }
}

TEST(NewspaperEdition, TheFameTitleIsTheSubjectAndItsHeadlineJoinsAfterEqualScores) {
    const auto flips = [](economy::Stats& s) {
        s.flips = 3;
        s.helisdowned = 1;
    };
    EXPECT_EQ(texts(day_of(flips, std::string("THE LOCAL HERO")))[1], "THE LOCAL HERO DOES 3 FLIPS. PHYSICS 'DISAPPOINTED'");
    // Below the cut it still goes in, and ties go to the table.
    const std::vector<HeadlineCandidate> list = day_of(flips, std::nullopt, HeadlineCandidate{3.0f, "A NEW HERO"});
    EXPECT_EQ(texts(list)[0], "POLICE HELICOPTER BROUGHT DOWN. PILOT: 'I HAD PLANS FOR THAT HELICOPTER'");
    EXPECT_EQ(texts(list)[1], "A NEW HERO");
    EXPECT_EQ(texts(day_of([](economy::Stats&) {}, std::nullopt, HeadlineCandidate{0.5f, "SMALL NEWS"})),
              std::vector<std::string>{"SMALL NEWS"});
}

TEST(NewspaperEdition, FallenCountersMakeNoNews) {
    economy::Stats stats;
    stats.cows = 40;
    stats.distance = 90000.0f;
    const Snapshot before = newspaper::snapshot_of(stats);
    stats.cows = 4;
    stats.distance = 0.0f;
    EXPECT_TRUE(newspaper::headline_candidates(before, newspaper::snapshot_of(stats), {}, {}).empty());
    EXPECT_EQ(newspaper::headline_of({}, 0), "NOTHING HAPPENED. ISLAND BORED.");
    EXPECT_EQ(newspaper::headline_of({}, 5), "LOCAL PERSON BEHAVES. EXPERTS BAFFLED.");
}

TEST(NewspaperEdition, OnlyAnOrdinaryPassOfSixPrints) {
    struct Case {
        float before, now;
        bool prints;
    };
    for (const Case& c : {Case{0.24f, 0.26f, true}, Case{0.249f, 0.25f, true}, Case{0.1f, 0.3f, false},
                          Case{0.06f, 0.4f, false}, Case{0.25f, 0.26f, false}, Case{0.9f, 0.1f, false}})
        EXPECT_EQ(newspaper::morning_passed(c.before, c.now), c.prints) << c.before << " to " << c.now;
}

TEST(NewspaperPage, TheMixingValuePicksWeatherAdAndOverheardLine) {
    const chatter::Overheard empty;
    struct Case {
        std::uint32_t h;
        newspaper::PageWeather weather;
        const char* forecast;
        const char* ad_start;
    };
    const Case cases[] = {
        {9, {}, "UP NORTH: SNOW. IT'S ALWAYS SNOW. THE NORTHERN LIGHTS MAY APPEAR IF YOU ASK NICELY.", "BALLOONS!"},
        {10, {}, "DORVEL. SUSPICIOUSLY DORVEL.", "MISSING: the sun"},
        {8, {}, "SUNNY, WITH A CHANCE OF METEORS.", "LESSONS"},
        {8, {0.5f, 0.5f}, "FOG. ALLEGEDLY THERE'S AN ISLAND OUT THERE.", "LESSONS"},
        {9, {0.5f, 0.1f}, "WET. THEN WETTER. (UP NORTH: SNOW. THEN SNOWIER.)", "BALLOONS!"},
    };
    for (const Case& c : cases) {
        const newspaper::PageText page = newspaper::page_text("HEAD", {}, 3, c.weather, empty, c.h);
        EXPECT_EQ(page.weather, std::string("WEATHER: ") + c.forecast) << c.h;
        EXPECT_EQ(page.classified.rfind(std::string("CLASSIFIEDS: ") + c.ad_start, 0), 0u) << page.classified;
        EXPECT_EQ(page.issue, "ISSUE No. 3");
        EXPECT_FALSE(page.overheard) << "an empty log ends the page with the ad";
    }

    // Newest first in the log; counted from the oldest among the lines fit to print.
    chatter::Overheard log;
    log.lines = {{"the newest line, and long enough to print", "Gull"},
                 {"KABOOM!", "Teen"},
                 {"the oldest line that is long enough for print", "Nan"}};
    EXPECT_EQ(newspaper::page_text("H", {}, 1, {}, log, 8).overheard,
              "OVERHEARD: \"the oldest line that is long enough for print\" (Nan)");
    EXPECT_EQ(newspaper::page_text("H", {}, 1, {}, log, 9).overheard,
              "OVERHEARD: \"the newest line, and long enough to print\" (Gull)");
    chatter::Overheard shouting;
    shouting.lines = {{"KABOOM!", "Teen"}};
    EXPECT_FALSE(newspaper::page_text("H", {}, 1, {}, shouting, 9).overheard) << "nothing fit to quote";

    // The second and third stories go under the headline.
    const std::vector<HeadlineCandidate> four{{4, "A"}, {3, "B"}, {2, "C"}, {1, "D"}};
    for (std::size_t n = 0; n <= 4; ++n) {
        const std::vector<HeadlineCandidate> list(four.begin(), four.begin() + long(n));
        const std::vector<std::string> also = newspaper::page_text("A", list, 1, {}, empty, 0).also;
        EXPECT_EQ(also.size(), n < 2 ? 0 : std::min<std::size_t>(n - 1, 2)) << n;
        if (n >= 3) {
            EXPECT_EQ(also[1], "ALSO: C");
        }
    }
}

TEST(NewspaperPage, SpinsInWobblesAndDropsAway) {
    // The arrival overshoots and settles at -2 degrees after two turns; reduced motion never turns.
    const newspaper::PagePose start = newspaper::page_pose(0.0f, false, 1.0f);
    EXPECT_FLOAT_EQ(start.scale, 0.05f);
    EXPECT_NEAR(start.degrees, 718.0f, 1e-3f);
    float biggest = 0.0f;
    for (float age = 0.0f; age < 0.9f; age += 0.05f) {
        biggest = std::max(biggest, newspaper::page_pose(age, false, 1.0f).scale);
        EXPECT_FLOAT_EQ(newspaper::page_pose(age, true, 1.0f).degrees, -2.0f) << age;
    }
    EXPECT_GT(biggest, 1.02f) << "an overshoot";
    const newspaper::PagePose read = newspaper::page_pose(5.0f, true, 1.0f);
    EXPECT_FLOAT_EQ(read.scale, 1.0f);
    EXPECT_NEAR(read.degrees, 0.4f * std::sin(6.5f) - 2.0f, 1e-5f);
    const newspaper::PagePose rising = newspaper::page_pose(10.2f, false, 1.0f);
    EXPECT_LT(rising.drop_px, 0.0f) << "it rises a little first";
    const newspaper::PagePose gone = newspaper::page_pose(10.6f, false, 1.0f);
    EXPECT_NEAR(gone.drop_px, 700.0f, 1e-3f);
    EXPECT_NEAR(gone.degrees, 23.0f, 1e-3f);
    EXPECT_TRUE(gone.gone);
    EXPECT_FALSE(newspaper::page_pose(10.5f, false, 1.0f).gone);
}

namespace {

struct Newsroom : test::HeadlessApp {
    Newsroom() : test::HeadlessApp(std::chrono::milliseconds(50)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        init_resource<sky::TimeOfDay>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<audio::AudioSettings>();
        insert_resource(chatter::build_chatter_state(
            {test::line_row(static_cast<chatter::SpeakerKind>(0), chatter::Topic::NewsFlash,
                            {"We are live at the scene and it is very much a scene."})},
            7));
        add_plugins(newspaper::NewspaperPlugin{});
        collect<common::PlaySfx>();
        collect<common::Notify>();
        clock().speed = 0.0f;
    }
    sky::TimeOfDay& clock() { return *world().resource_mut<sky::TimeOfDay>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    newspaper::Paper& paper() { return *world().resource_mut<newspaper::Paper>(); }
    std::size_t pages() { return world().query<const newspaper::PaperCard&>().count(); }
    void happen(common::GameEvent e) { world().resource_mut<eng::Messages<common::GameEvent>>()->write(std::move(e)); }
    std::vector<std::string> flashes() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    // The player on foot, standing here.
    void stand_at(glm::vec3 at) {
        const eng::Entity body = world().spawn(eng::Transform::from_translation(at),
                                               eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
        world().resource_mut<player::PlayerState>()->body = body;
    }
};

}  // namespace

TEST(NewspaperPrinting, TheFirstFrameSnapshotsAndTheMorningPrintsWhatCameSince) {
    Newsroom app;
    app.stats().cows = 8;  // before play: never in print
    app.clock().time = 0.24f;
    app.frames(1);
    EXPECT_TRUE(app.paper().snapshot);
    EXPECT_EQ(app.paper().edition, 0u);
    app.stats().cows = 12;
    app.clock().time = 0.26f;
    app.frames(2);
    EXPECT_EQ(app.paper().edition, 1u);
    ASSERT_EQ(app.pages(), 1u);
    bool headline = false;
    app.world().query<const eng::ui::Text&>().each(
        [&](const eng::ui::Text& t) { headline |= t.text == "4 COWS LAUNCHED. FARMERS: 'WE'VE STOPPED ASKING'"; });
    EXPECT_TRUE(headline);
    const auto& sounds = app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::Whoosh);
    EXPECT_FLOAT_EQ(sounds[0].pitch, 1.3f);

    // A request replaces the page at once with the next edition.
    app.paper().requested = true;
    app.frames(2);
    EXPECT_EQ(app.paper().edition, 2u);
    EXPECT_EQ(app.pages(), 1u);
    EXPECT_FALSE(app.paper().requested);

    // Sleeping through six prints nothing; the page runs on real time with the clock paused.
    app.clock().time = 0.1f;
    app.frames(1);
    app.clock().time = 0.35f;
    app.world().resource_mut<eng::VirtualTime>()->pause();
    app.frames(1);
    EXPECT_EQ(app.paper().edition, 2u);
    app.frames(220);  // 11 s of real time
    EXPECT_EQ(app.pages(), 0u) << "dropped away after 10.6 s";
}

TEST(NewspaperNewsflash, WhatBreaksIntoTheRadioAndWhatIsLost) {
    Newsroom app;
    app.stand_at({0.0f, 0.0f, 0.0f});
    app.frames(1);  // the counters' snapshot
    app.stats().personal_records.cannon_shots = 1;
    app.stats().personal_records.bounties = 1;
    app.happen(ev::Stampede{{500.0f, 0.0f, 0.0f}, 20});
    app.frames(1);
    EXPECT_EQ(app.flashes(), std::vector<std::string>{
                                 "DORVEL FM NEWSFLASH: A person has been seen flying over the island. Authorities say: neat."});
    // Within 40 s the next one is lost, not queued.
    app.happen(ev::Stampede{{500.0f, 0.0f, 0.0f}, 20});
    app.frames(400);  // 20 s
    app.happen(ev::Busted{1, {}});
    app.frames(420);  // 41 s in all
    EXPECT_EQ(app.flashes().size(), 1u);

    // Radio off: nothing shown and the timer untouched, so nothing replays when it is back on.
    app.world().resource_mut<audio::AudioSettings>()->radio_on = false;
    app.happen(ev::ForestFire{{200.0f, 0.0f, 0.0f}});
    app.frames(1);
    app.world().resource_mut<audio::AudioSettings>()->radio_on = true;
    app.frames(1);
    EXPECT_EQ(app.flashes().size(), 1u);

    // A fire 200 m off is the newsroom's line, on the station's name.
    app.world().resource_mut<audio::AudioSettings>()->radio_station = 4;
    app.happen(ev::ForestFire{{200.0f, 0.0f, 0.0f}});
    app.frames(1);
    ASSERT_EQ(app.flashes().size(), 2u);
    EXPECT_EQ(app.flashes()[1],
              "RADIO GEZELLIG NEWSFLASH: A forest fire has been reported. Firefighters describe it as 'very orange'.");
    // One 50 m off is seen: the host describes it in their own words.
    app.frames(801);
    app.happen(ev::ForestFire{{30.0f, 0.0f, 40.0f}});
    app.frames(1);
    ASSERT_EQ(app.flashes().size(), 3u);
    EXPECT_EQ(app.flashes()[2], "RADIO GEZELLIG NEWSFLASH: We are live at the scene and it is very much a scene.");
}

TEST(NewspaperNewsflash, FixedLinesStationsAndWitnessedDeeds) {
    const glm::vec3 o{0.0f};
    EXPECT_FALSE(newspaper::fixed_news(ev::Crash{120.0f, o})) << "120 km/h exactly";
    EXPECT_TRUE(newspaper::fixed_news(ev::Crash{120.5f, o}));
    EXPECT_FALSE(newspaper::fixed_news(ev::TrafficJam{4, o}));
    EXPECT_TRUE(newspaper::fixed_news(ev::TrafficJam{5, o}));
    EXPECT_FALSE(newspaper::fixed_news(ev::WantedUp{2, o}));
    EXPECT_TRUE(newspaper::fixed_news(ev::WantedUp{3, o}));
    EXPECT_FALSE(newspaper::fixed_news(ev::Flop{60.0f, 0.0f, o}));
    EXPECT_FALSE(newspaper::fixed_news(ev::Exploded{o})) << "only seen ones make the news";
    struct Case {
        std::uint64_t number;
        const char* name;
        std::uint8_t culture;
    };
    for (const Case& c : {Case{0, "DORVEL FM", 0}, Case{1, "SMOOTH MOO JAZZ", 0}, Case{2, "CHIPTUNE CHAOS", 0},
                          Case{3, "RADIO DUSHI", 4}, Case{4, "RADIO GEZELLIG", 3}, Case{5, "DORVEL FM", 0},
                          Case{99, "DORVEL FM", 0}}) {
        EXPECT_EQ(newspaper::station_of(c.number).name, c.name);
        EXPECT_EQ(newspaper::station_of(c.number).culture, c.culture) << c.number;
    }
    // The postcards' line comes last of the four counters.
    EXPECT_EQ(newspaper::counter_news({0, 0, 0, 0}, {0, 0, 1, 1}), "Tourism is up one hundred percent. It was one person.");
    EXPECT_FALSE(newspaper::counter_news({2, 2, 2, 2}, {1, 1, 1, 1}));
    EXPECT_TRUE(newspaper::witnessable(chatter::Deed::Blast));
    EXPECT_FALSE(newspaper::witnessable(chatter::Deed::TreeDown));
    EXPECT_FALSE(newspaper::witnessable(chatter::Deed::BigCrash));
}
