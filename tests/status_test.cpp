// Fame and standing: deeds from counters and messages, fading, titles and their announcements,
// the chip's key, fans and what they shout, vendors' prices and the photographer.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <string>

#include "engine/log.h"
#include "hud/hud.h"
#include "status/systems.h"
#include "support/status_world.h"

namespace {

using status::Deed;
using test::StatusWorld;

constexpr auto kQuarter = std::chrono::milliseconds(250);

economy::Stats with(float fame, float standing) {
    economy::Stats s;
    s.fame = fame;
    s.standing = standing;
    return s;
}

// The fame `n` applications of `kind` bring from `fame`, by the rule itself.
float fame_after(float fame, Deed kind, int n) {
    economy::Stats s = with(fame, 0.0f);
    std::vector<status::RememberedDeed> deeds;
    for (int i = 0; i < n; ++i) status::apply_deed(s, deeds, std::uint8_t(kind), 1.0f);
    return s.fame;
}

TEST(StatusDeeds, ACounterJumpAppliesItsDeedOnceWithTheWholeIncrease) {
    StatusWorld app(kQuarter);
    app.stats().fame = 10.0f;
    app.frames(2);  // the first reading is stored
    app.stats().copswrecked += 3;
    const float before = app.stats().fame;
    app.frames(2);
    EXPECT_NEAR(app.stats().fame, before + 7.5f * (1.0f - before / 110.0f), 2e-3f);
    ASSERT_EQ(app.status().deeds.size(), 1u);
    EXPECT_EQ(app.status().deeds[0].kind, std::uint8_t(Deed::PoliceCarWrecked));
}

TEST(StatusDeeds, FameAndStandingStayWithinTheirEnds) {
    struct Case {
        Deed kind;
        float fame, standing, n;
        float expect_fame, expect_standing;
    };
    for (const Case& c : {Case{Deed::ThiefCaught, 100.0f, 100.0f, 5.0f, 100.0f, 100.0f},
                          Case{Deed::WeddingCrashed, 99.0f, -100.0f, 50.0f, 100.0f, -100.0f},
                          Case{Deed::RanOver, 0.0f, -99.0f, 100.0f, 100.0f, -100.0f}}) {
        SCOPED_TRACE(int(c.kind));
        economy::Stats s = with(c.fame, c.standing);
        std::vector<status::RememberedDeed> deeds;
        status::apply_deed(s, deeds, std::uint8_t(c.kind), c.n);
        EXPECT_FLOAT_EQ(s.fame, c.expect_fame);
        EXPECT_FLOAT_EQ(s.standing, c.expect_standing);
    }
}

TEST(StatusDeeds, ARepeatedDeedKeepsOneEntryAndTheListHoldsEight) {
    economy::Stats s;
    std::vector<status::RememberedDeed> deeds;
    for (std::uint8_t k = 0; k < 10; ++k) status::apply_deed(s, deeds, k, 1.0f);
    ASSERT_EQ(deeds.size(), 8u);
    EXPECT_EQ(deeds.front().kind, 2) << "the two oldest were pushed out";
    deeds.back().age = 30.0f;
    status::apply_deed(s, deeds, 5, 1.0f);
    EXPECT_EQ(deeds.size(), 8u);
    EXPECT_EQ(deeds.back().kind, 5);
    EXPECT_EQ(std::count_if(deeds.begin(), deeds.end(), [](const auto& d) { return d.kind == 5; }), 1);
}

TEST(StatusDeeds, FameHalvesInAboutEightyThreeMinutes) {
    StatusWorld app(std::chrono::seconds(10));
    app.stats().fame = 50.0f;
    app.stats().standing = 50.0f;
    app.seconds(4990.0f);
    EXPECT_NEAR(app.stats().fame, 25.0f, 0.05f);
    EXPECT_NEAR(app.stats().standing, 50.0f * std::exp(-4990.0f / 5400.0f), 0.05f);
}

TEST(StatusDeeds, TheCountersALoadedSaveBringsAreNoNews) {
    StatusWorld app(kQuarter);
    app.stats().crooks = 40;
    app.stats().voxels = 90000;
    app.stats().copswrecked = 12;
    app.seconds(3.0f);
    EXPECT_FLOAT_EQ(app.stats().fame, 0.0f);
    EXPECT_FLOAT_EQ(app.stats().standing, 0.0f);
    EXPECT_TRUE(app.status().deeds.empty());
    app.stats().voxels += 250;  // two and a half buildings' worth
    app.frames(2);
    EXPECT_NEAR(app.stats().fame, 2.5f, 1e-3f);
}

TEST(StatusDeeds, RunningPeopleOverCountsOncePerPersonInFourSeconds) {
    StatusWorld app;
    const eng::Entity car = app.drive(glm::vec3(0.0f));
    const eng::Entity a = app.pedestrian(glm::vec3(3.0f, 0.0f, 0.0f));
    const eng::Entity b = app.pedestrian(glm::vec3(-3.0f, 0.0f, 0.0f));
    const auto run_over = [&](eng::Entity who, float strength = 6.0f) {
        app.world().write_message(common::Hit{who, car, glm::vec3(0.0f), glm::vec3(0.0f), strength});
    };
    run_over(a);
    run_over(b);
    app.frames(1);
    EXPECT_NEAR(app.stats().fame, fame_after(0.0f, Deed::RanOver, 2), 1e-4f) << "two people in one frame: twice";
    const float after_two = app.stats().fame;
    app.seconds(2.0f);
    run_over(a);
    app.frames(1);
    EXPECT_NEAR(app.stats().fame, after_two, 1e-3f) << "the same person again within 4 s: nothing";
    run_over(app.pedestrian(glm::vec3(0.0f, 0.0f, 3.0f)), 4.0f);
    app.frames(1);
    EXPECT_NEAR(app.stats().fame, after_two, 1e-3f) << "a nudge of strength 4 runs nobody over";
    app.seconds(2.5f);
    run_over(a);
    app.frames(1);
    EXPECT_GT(app.stats().fame, after_two + 1.0f) << "the cooldown ran out";
}

TEST(StatusDeeds, OnlyAPunchWithinThreeMetresOnFootCounts) {
    struct Case {
        const char* what;
        float reach;
        bool in_car;
        bool counts;
    };
    for (const Case& c : {Case{"close", 2.9f, false, true}, Case{"too far", 3.2f, false, false},
                          Case{"from a car", 1.0f, true, false}}) {
        SCOPED_TRACE(c.what);
        StatusWorld app;
        if (c.in_car)
            app.drive(glm::vec3(0.0f));
        else
            app.walk(glm::vec3(0.0f));
        const eng::Entity victim = app.pedestrian(glm::vec3(c.reach, 0.0f, 0.0f));
        app.world().write_message(common::Punch{victim, glm::vec3(c.reach, 0.0f, 0.0f)});
        app.frames(1);
        EXPECT_EQ(app.stats().fame > 0.1f, c.counts);
        EXPECT_EQ(app.status().pending_deed, status::kNoDeed) << "punches never reach the feed";
    }
}

TEST(StatusDeeds, EveryWholeWantedStarGainedIsAChase) {
    struct Case {
        std::vector<float> levels;
        int chases;
        std::uint8_t stars;
    };
    for (const Case& c : {Case{{1.0f, 2.0f, 1.0f, 2.0f}, 3, 2}, Case{{2.9f}, 2, 2}, Case{{7.0f}, 5, 5},
                          Case{{-1.0f}, 0, 0}}) {
        SCOPED_TRACE(c.levels.size());
        StatusWorld app(std::chrono::microseconds(1));
        for (float level : c.levels) {
            app.world().resource_mut<chase::Wanted>()->stars = level;
            app.frames(1);
        }
        EXPECT_NEAR(app.stats().fame, fame_after(0.0f, Deed::PoliceChase, c.chases), 1e-4f);
        EXPECT_EQ(app.status().wanted_stars, c.stars);
    }
}

TEST(StatusDeeds, ARunOverAtFameNineteenReachesTheFeedTheNextFrame) {
    StatusWorld app;
    app.stats().fame = 19.0f;
    const eng::Entity car = app.drive(glm::vec3(0.0f));
    app.world().write_message(common::Hit{app.pedestrian(glm::vec3(2.0f, 0.0f, 0.0f)), car, {}, {}, 9.0f});
    app.frames(1);
    EXPECT_NEAR(app.stats().fame, 20.2f, 0.05f);
    EXPECT_TRUE(app.collected<feed::Post>().empty());
    app.frames(1);
    const auto& posts = app.collected<feed::Post>();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_TRUE(posts[0].text.starts_with("the local celebrity just ran somebody over")) << posts[0].text;
    const std::set<std::string> suffixes{"the local celebrity just ran somebody over!! wow",
                                         "the local celebrity just ran somebody over. as you do",
                                         "the local celebrity just ran somebody over?? (yes)"};
    EXPECT_TRUE(suffixes.contains(posts[0].text)) << posts[0].text;

    // Below 20 the same deed is never posted.
    StatusWorld quiet;
    quiet.stats().fame = 10.0f;
    const eng::Entity van = quiet.drive(glm::vec3(0.0f));
    quiet.world().write_message(common::Hit{quiet.pedestrian(glm::vec3(2.0f, 0.0f, 0.0f)), van, {}, {}, 9.0f});
    quiet.frames(3);
    EXPECT_TRUE(quiet.collected<feed::Post>().empty());
}

TEST(StatusTitles, TitlesFollowTheThresholds) {
    struct Case {
        float fame, standing;
        std::string_view title;
        std::optional<std::string> paper;
    };
    for (const Case& c : {Case{6.0f, 20.0f, "FAMILIAR FACE", std::nullopt},
                          Case{6.0f, 20.01f, "NICE NEIGHBOUR", std::nullopt},
                          Case{19.99f, 0.0f, "FAMILIAR FACE", std::nullopt},
                          Case{20.0f, 0.0f, "LOCAL CELEBRITY", "THE LOCAL CELEBRITY"},
                          Case{5.99f, -90.0f, "NOBODY IN PARTICULAR", std::nullopt},
                          Case{75.0f, -21.0f, "PUBLIC ENEMY OF THE COWS", "THE PUBLIC ENEMY OF THE COWS"},
                          Case{std::nanf(""), 50.0f, "NOBODY IN PARTICULAR", std::nullopt}}) {
        SCOPED_TRACE(c.title);
        const economy::Stats s = with(c.fame, c.standing);
        EXPECT_EQ(status::title_of(s).text, c.title);
        EXPECT_EQ(status::fame_title(s), c.paper);
    }
    EXPECT_EQ(status::title_with_article("LOCAL HERO"), "the local hero");
    EXPECT_EQ(status::title_with_article("FAMILIAR FACE"), "a familiar face");
    EXPECT_EQ(status::title_with_article("THAT DRIVER"), "that driver");
    EXPECT_EQ(status::title_with_article("NOBODY IN PARTICULAR"), "nobody in particular");
}

TEST(StatusTitles, AHeadlineNeedsANewTitle) {
    struct Case {
        float was_fame, was_standing, fame, standing;
        std::optional<float> weight;
        std::string text;
    };
    for (const Case& c : {
             Case{10.0f, 0.0f, 12.0f, 0.0f, std::nullopt, ""},
             Case{10.0f, 0.0f, 25.0f, -30.0f, 3.0f, "THE LOCAL MENACE STRIKES AGAIN. COWS ADVISED TO STAY INDOORS"},
             Case{25.0f, 30.0f, 4.0f, 30.0f, std::nullopt, ""},
             Case{0.0f, 0.0f, 10.0f, -30.0f, 3.0f, "THAT DRIVER STRIKES AGAIN. COWS ADVISED TO STAY INDOORS"},
             Case{10.0f, 0.0f, 50.0f, 40.0f, 3.0f,
                  "THE ISLAND HAS A NEW ISLAND HERO. RESIDENTS 'DELIGHTED', COWS 'CAUTIOUSLY OPTIMISTIC'"},
             Case{0.0f, 0.0f, 80.0f, 0.0f, 2.0f, "A NEW LIVING LEGEND IN TOWN. EVERYBODY ASKING WHO"},
         }) {
        SCOPED_TRACE(c.text);
        const std::optional<status::Headline> h = status::fame_headline(c.was_fame, c.was_standing, with(c.fame, c.standing));
        ASSERT_EQ(h.has_value(), c.weight.has_value());
        if (!h) continue;
        EXPECT_FLOAT_EQ(h->weight, *c.weight);
        EXPECT_EQ(h->text, c.text);
    }
}

TEST(StatusTitles, ANewTitleIsStampedToldAndPostedButNeverOnTheFirstFrame) {
    StatusWorld app;
    app.stats().fame = 30.0f;
    app.stats().standing = 40.0f;
    app.frames(3);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty()) << "starting the game is no news";
    EXPECT_TRUE(app.collected<common::Notify>().empty());

    app.stats().standing = -40.0f;
    app.frames(1);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "YOU'RE THE LOCAL MENACE");
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].color, glm::vec4(1.0f, 0.40f, 0.32f, 1.0f));
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text,
              "People are talking about you. Not nicely. You're the local menace now.");
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 2);
    ASSERT_EQ(app.collected<feed::Post>().size(), 1u);
    EXPECT_EQ(app.collected<feed::Post>()[0].text, "the local menace spotted again. hide your cows");

    // Forgotten: only the notice.
    app.collected<feedback::Stamp>().clear();
    app.collected<common::Notify>().clear();
    app.collected<feed::Post>().clear();
    app.stats().fame = 5.0f;
    app.frames(1);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty());
    EXPECT_TRUE(app.collected<feed::Post>().empty());
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "People have forgotten who you are. Bliss.");
}

TEST(StatusTitles, TheChipKeyMovesWithTheTitleFameByFivesAndStandingByTens) {
    struct Case {
        const char* what;
        float fame, standing;
        bool same;
    };
    const std::uint64_t base = status::chip_key("THE LOCAL HERO", 25.0f, 30.0f);
    for (const Case& c : {Case{"fame within a five", 29.9f, 30.0f, true}, Case{"fame past a five", 30.0f, 30.0f, false},
                          Case{"standing within a ten", 25.0f, 39.9f, true},
                          Case{"standing past a ten", 25.0f, 40.0f, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(status::chip_key("THE LOCAL HERO", c.fame, c.standing) == base, c.same);
    }
    EXPECT_NE(status::chip_key("THE ISLAND HERO", 25.0f, 30.0f), base);
    EXPECT_NE(status::chip_key("THE LOCAL HERO", std::nanf(""), 30.0f), base);
}

TEST(StatusTitles, TheChipReadsTheTitleInItsColourAndWakesOnChange) {
    StatusWorld app;
    app.world().spawn(hud::HudColumn{});
    app.stats().fame = 25.0f;
    app.stats().standing = 30.0f;
    app.frames(2);
    std::string text;
    glm::vec4 colour{0.0f};
    app.world().query<const eng::ui::Text&, const eng::ui::TextColor&, eng::With<status::StatusTitle>>().each(
        [&](const eng::ui::Text& t, const eng::ui::TextColor& c) { text = t.text, colour = c.color; });
    EXPECT_EQ(text, "THE LOCAL HERO");
    EXPECT_EQ(colour, glm::vec4(0.32f, 0.93f, 0.64f, 1.0f));
    std::optional<std::uint64_t> key;
    app.world().query<const ui_kit::Calm&, eng::With<status::StatusChip>>().each(
        [&](const ui_kit::Calm& calm) { key = calm.key; });
    ASSERT_TRUE(key);
    EXPECT_EQ(*key, status::chip_key("THE LOCAL HERO", app.stats().fame, app.stats().standing));
    EXPECT_EQ((app.world().query<eng::Entity, eng::With<status::StatusDot>>().count()), 1u);
}

// ---- fans --------------------------------------------------------------------------------

TEST(StatusFans, VendorsChargeTheFamousByTheirStanding) {
    struct Case {
        float fame, standing, roll;
        std::uint64_t price;
        std::optional<std::string> line;
    };
    for (const Case& c : {
             Case{5.9f, -90.0f, 0.1f, 7, std::nullopt},
             Case{25.0f, -30.0f, 0.9f, 14, "\"For you? Double.\" (They know who you are: the local menace.)"},
             Case{10.0f, -30.0f, 0.1f, 14, "\"For you? Double.\" (They know who you are: that driver.)"},
             Case{25.0f, 30.0f, 0.2f, 0, "\"On the house. For our local hero.\""},
             Case{25.0f, 30.0f, 0.5f, 7, std::nullopt},
             Case{25.0f, 0.0f, 0.1f, 7, std::nullopt},
         }) {
        SCOPED_TRACE(c.price);
        const status::VendorAnswer a = status::vendor_fame_reaction(7, with(c.fame, c.standing), c.roll);
        EXPECT_EQ(a.price, c.price);
        EXPECT_EQ(a.line, c.line);
    }
}

TEST(StatusFans, PickDeedPrefersRecentDeedsThenTheLifesBiggest) {
    SplitMix64 rng{42};
    economy::Stats s;
    EXPECT_EQ(status::pick_deed({}, s, true, rng), status::kNoDeed);
    EXPECT_EQ(status::pick_deed({}, s, false, rng), status::kNoDeed);
    s.fights = 1;  // 1.5: not enough to be known for
    EXPECT_EQ(status::pick_deed({}, s, false, rng), status::kNoDeed);
    s.escapes = 3;  // 3.0, a tie with two fights, which come later in the list
    s.fights = 2;
    EXPECT_EQ(status::pick_deed({}, s, false, rng), std::uint8_t(Deed::Fights));
    s.crooks = 1;
    EXPECT_EQ(status::pick_deed({}, s, true, rng), std::uint8_t(Deed::ThiefCaught));
    // A recent deed of the wanted side speaks before any counter; the other side's do not.
    const std::vector<status::RememberedDeed> recent{{std::uint8_t(Deed::Lift), 3.0f}, {std::uint8_t(Deed::RanOver), 1.0f}};
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(status::pick_deed(recent, s, true, rng), std::uint8_t(Deed::Lift));
        EXPECT_EQ(status::pick_deed(recent, s, false, rng), std::uint8_t(Deed::RanOver));
    }
}

TEST(StatusFans, AShoutFitsTheStandingAndTheTownAndSeldomRepeats) {
    struct Case {
        float standing;
        std::uint8_t culture;
        std::string_view one_of;  // a line that must turn up among many shouts
    };
    for (const Case& c : {Case{30.0f, 3, "Kijk! Die van de krant! Topper!"}, Case{-30.0f, 5, "Get outta here!"},
                          Case{-70.0f, 0, "Run! It's them!"}, Case{0.0f, 3, "Selfie? No? Okay. Bye."}}) {
        SCOPED_TRACE(c.one_of);
        economy::Stats s = with(25.0f, c.standing);
        status::Status st;
        std::set<std::string> heard;
        int repeats = 0;
        for (std::uint64_t seed = 0; seed < 400; ++seed) {
            SplitMix64 rng{seed};
            const std::string shout = status::fan_shout(st, s, c.culture, rng);
            if (shout == st.last_shout) {
                // Only when five compositions in a row all came out the same.
                ++repeats;
                SplitMix64 again{seed};
                for (int i = 0; i < 5; ++i) EXPECT_EQ(status::compose_shout(st.deeds, s, c.culture, again), shout);
            }
            st.last_shout = shout;
            heard.insert(shout);
        }
        EXPECT_TRUE(heard.contains(std::string(c.one_of)));
        EXPECT_LT(repeats, 4);
        if (c.standing == 0.0f) {
            for (const std::string& h : heard) EXPECT_FALSE(h.starts_with("Kijk")) << "a neutral fan speaks plainly";
        }
    }
    // The deed sentences name the deed.
    economy::Stats liked = with(25.0f, 30.0f);
    const std::vector<status::RememberedDeed> fire{{std::uint8_t(Deed::FireOut), 1.0f}};
    std::set<std::string> heard;
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        SplitMix64 rng{seed};
        heard.insert(status::compose_shout(fire, liked, 0, rng));
    }
    EXPECT_TRUE(heard.contains("It's you! Thank you for putting out that fire!"));
    EXPECT_TRUE(heard.contains("Hey! The local hero! Thank you for putting out that fire!"));
}

TEST(StatusFans, FastDriversAreNeverRecognisedAndSlowOnesOnlyClose) {
    struct Case {
        const char* what;
        glm::vec3 velocity;
        float distance;
        bool reacts;
    };
    for (const Case& c : {Case{"8 m/s", {8.0f, 0.0f, 0.0f}, 3.0f, false}, Case{"6 m/s near", {6.0f, 0.0f, 0.0f}, 9.0f, true},
                          Case{"6 m/s far", {6.0f, 0.0f, 0.0f}, 11.0f, false}}) {
        SCOPED_TRACE(c.what);
        StatusWorld app(kQuarter);
        app.stats().fame = 80.0f;
        app.stats().standing = 30.0f;
        app.drive(glm::vec3(0.0f), c.velocity);
        app.pedestrian(glm::vec3(0.0f, 0.0f, c.distance));
        app.seconds(240.0f);
        EXPECT_EQ(!app.collected<npc::Say>().empty(), c.reacts);
    }
}

TEST(StatusFans, AFanTurnsShoutsAndIsLeftAloneForOneHundredFiftySeconds) {
    StatusWorld app(kQuarter);
    app.stats().fame = 80.0f;
    app.stats().standing = 30.0f;
    app.walk(glm::vec3(0.0f));
    app.status().photographer_timer = 1e9f;  // famous enough for one: not today
    const eng::Entity fan = app.pedestrian(glm::vec3(0.0f, 0.0f, -5.0f));
    for (int i = 0; i < 4000 && app.collected<npc::Say>().empty(); ++i) app.frames(1);
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    const npc::Say said = app.collected<npc::Say>()[0];
    EXPECT_EQ(said.speaker, fan);
    EXPECT_FLOAT_EQ(said.height, 2.2f);
    EXPECT_EQ(app.status().last_shout, said.text);
    EXPECT_GE(app.world().get<npc::Pedestrian>(fan)->remark_cooldown, 10.0f - 0.25f);
    const characters::Character& person = *app.world().get<characters::Character>(fan);
    ASSERT_TRUE(person.look_at);
    EXPECT_NEAR(person.look_at->y, 1.2f, 1e-4f);
    EXPECT_NEAR(std::abs(person.target_yaw), 3.14159265f, 1e-4f) << "turned from -z to face +z, toward the player";
    EXPECT_GT(app.status().fan_cooldown, 2.0f);
    EXPECT_LE(app.status().fan_cooldown, 4.5f);
    app.seconds(148.0f);
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u) << "the same fan waits 150 s";
    app.seconds(100.0f);
    EXPECT_GE(app.collected<npc::Say>().size(), 2u) << "and then may cheer again";
}

TEST(StatusFans, DislikingFansWalkAwayFurtherTheWorseTheStanding) {
    struct Case {
        float standing;
        float away;
        float hurry;
    };
    for (const Case& c : {Case{-50.0f, 9.0f, 1.4f}, Case{-70.0f, 22.0f, 3.0f}}) {
        SCOPED_TRACE(c.standing);
        StatusWorld app(kQuarter);
        app.stats().fame = 80.0f;
        app.stats().standing = c.standing;
        app.walk(glm::vec3(0.0f));
        app.status().photographer_timer = 1e9f;
        const eng::Entity fan = app.pedestrian(glm::vec3(4.0f, 0.0f, 0.0f));
        for (int i = 0; i < 4000 && app.collected<npc::Say>().empty(); ++i) app.frames(1);
        ASSERT_FALSE(app.collected<npc::Say>().empty());
        const npc::Pedestrian& p = *app.world().get<npc::Pedestrian>(fan);
        EXPECT_NEAR(p.target.x, 4.0f + c.away, 1e-3f);
        EXPECT_NEAR(p.target.y, 0.0f, 1e-3f);
        EXPECT_NEAR(p.dodge_timer, c.hurry, 1e-4f);
    }
}

// ---- the photographer --------------------------------------------------------------------

std::size_t photographers(StatusWorld& app) { return app.world().query<eng::Entity, eng::With<status::Paparazzo>>().count(); }

TEST(StatusPhotographer, ComesOnlyToTheWellKnownOnFootInTown) {
    struct Case {
        const char* what;
        float fame;
        glm::vec3 at;
        bool driving;
        bool comes;
    };
    for (const Case& c : {Case{"famous in town", 50.0f, {10.0f, 0.0f, 0.0f}, false, true},
                          Case{"below 45", 44.0f, {10.0f, 0.0f, 0.0f}, false, false},
                          Case{"outside the town", 80.0f, {130.0f, 0.0f, 0.0f}, false, false},
                          Case{"in a car", 80.0f, {10.0f, 0.0f, 0.0f}, true, false}}) {
        SCOPED_TRACE(c.what);
        StatusWorld app(kQuarter);
        app.stats().fame = c.fame;
        if (c.driving)
            app.drive(c.at);
        else
            app.walk(c.at);
        eng::LogCapture log;
        app.seconds(35.0f);  // the first look and one more, 30 s apart; a visit lasts 45 s
        EXPECT_EQ(photographers(app) > 0, c.comes);
        if (!c.comes) continue;
        const std::vector<eng::LogRecord> lines = log.records();
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const eng::LogRecord& r) {
            return r.text.find("[status] a photographer turns up") != std::string::npos;
        }));
        EXPECT_GE(app.status().photographer_timer, 200.0f - 36.0f);
        EXPECT_LE(app.status().photographer_timer, 320.0f);
        EXPECT_TRUE(app.collected<npc::Say>().front().text == "THERE they are! Over here!");
    }
}

TEST(StatusPhotographer, CirclesSnapsCloseByAndLeavesWhenThePlayerGetsAway) {
    StatusWorld app;
    app.stats().fame = 60.0f;
    const eng::Entity me = app.walk(glm::vec3(0.0f));
    const eng::Entity snapper = app.pedestrian(glm::vec3(20.0f, 0.0f, 0.0f));
    app.world().insert(snapper, status::Paparazzo{});
    app.status().photographer_timer = 1000.0f;
    app.seconds(3.0f);
    EXPECT_TRUE(app.collected<common::SpawnFx>().empty()) << "20 m is too far for a photo";
    const npc::Pedestrian& walker = *app.world().get<npc::Pedestrian>(snapper);
    EXPECT_NEAR(glm::length(walker.target), 4.5f, 1e-3f) << "its target is on the ring round the player";
    EXPECT_FLOAT_EQ(walker.wander_timer, 99.0f);

    app.move(snapper, glm::vec3(6.0f, 0.0f, 0.0f));
    app.seconds(3.0f);
    const auto& flashes = app.collected<common::SpawnFx>();
    ASSERT_GE(flashes.size(), 2u) << "at 6 m it snaps away";
    EXPECT_EQ(flashes[0].kind, common::FxKind::Flash);
    EXPECT_NEAR(flashes[0].at.x, 5.6f, 1e-3f) << "flashed from in front of the face";
    EXPECT_NEAR(flashes[0].at.y, 1.8f, 1e-3f);

    // The player runs off: at 80 m it says goodbye and is a pedestrian again.
    app.move(me, glm::vec3(-80.0f, 0.0f, 0.0f));
    app.frames(1);
    EXPECT_EQ(photographers(app), 0u);
    EXPECT_EQ(app.collected<npc::Say>().back().text, "Got it! Thanks, legend!");
    EXPECT_FLOAT_EQ(app.world().get<npc::Pedestrian>(snapper)->wander_timer, 2.0f);
}

TEST(StatusPhotographer, AFreshPhotographerWaitsASecondBeforeGivingUp) {
    StatusWorld app;
    app.stats().fame = 60.0f;
    app.walk(glm::vec3(0.0f));
    const eng::Entity snapper = app.pedestrian(glm::vec3(100.0f, 0.0f, 0.0f));
    app.world().insert(snapper, status::Paparazzo{});
    app.status().photographer_timer = 1000.0f;
    app.seconds(0.9f);
    EXPECT_EQ(photographers(app), 1u);
    EXPECT_TRUE(app.collected<npc::Say>().empty());
    app.seconds(0.2f);
    EXPECT_EQ(photographers(app), 0u);
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
}

TEST(StatusPhotographer, NoNewVisitWhileOneIsOn) {
    StatusWorld app(kQuarter);
    app.stats().fame = 60.0f;
    app.walk(glm::vec3(0.0f));
    const eng::Entity snapper = app.pedestrian(glm::vec3(5.0f, 0.0f, 0.0f));
    app.world().insert(snapper, status::Paparazzo{0.0f, 1.5f, 1.0f});
    app.seconds(40.0f);
    EXPECT_EQ(photographers(app), 1u);
    EXPECT_LE(app.status().photographer_timer, 0.0f) << "the visit timer waits for the one on duty";
}

}  // namespace
