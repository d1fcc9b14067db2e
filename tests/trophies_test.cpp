// Trophies: the catalogue, the shapes of their conditions, paying in id order and the cards
// that slide in one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <string>

#include "economy/economy.h"
#include "engine/ui.h"
#include "industry_state/industry_state.h"
#include "support/app.h"
#include "trophies/trophies.h"

namespace {

using Prepare = std::function<void(economy::Stats&)>;

TEST(Trophies, TheCatalogueHasANameAndASentenceForEveryId) {
    const auto table = trophies::trophy_table();
    ASSERT_EQ(table.size(), trophies::kTrophyCount);
    EXPECT_EQ(table[0].name, "Hello, World");
    EXPECT_EQ(table[0].description, "Play for a whole minute.");
    EXPECT_EQ(table[31].name, "Completionist");
    EXPECT_EQ(table[196].name, "The Whole Town");
    std::set<std::string_view> names;
    for (const trophies::Trophy& t : table) {
        SCOPED_TRACE(t.name);
        EXPECT_TRUE(names.insert(t.name).second) << "names are unique";
        EXPECT_FALSE(t.description.empty());
        EXPECT_TRUE(t.description.ends_with('.') || t.description.ends_with('?') || t.description.ends_with('!') ||
                    t.description.ends_with(')'));
    }
}

TEST(Trophies, EachShapeOfConditionHoldsExactlyAtItsThreshold) {
    struct Case {
        const char* what;
        std::uint64_t id;
        Prepare setup;
        std::uint32_t miners;
        bool earned;
    };
    const Case cases[] = {
        {"a counter at its mark", 2, [](economy::Stats& s) { s.trees = 100; }, 0, true},
        {"a counter short of it", 2, [](economy::Stats& s) { s.trees = 99; }, 0, false},
        {"a real counter", 0, [](economy::Stats& s) { s.playtime = 60.0f; }, 0, true},
        {"a real counter short", 0, [](economy::Stats& s) { s.playtime = 59.9f; }, 0, false},
        {"money in debt", 20, [](economy::Stats& s) { s.money = -5000; }, 0, false},
        {"money exactly 1000", 20, [](economy::Stats& s) { s.money = 1000; }, 0, true},
        {"money short of a tycoon", 21, [](economy::Stats& s) { s.money = 24999; }, 0, false},
        {"miners running", 22, [](economy::Stats&) {}, 5, true},
        {"too few miners", 22, [](economy::Stats&) {}, 4, false},
        {"members of a set", 25, [](economy::Stats& s) { s.gnomes = (1ull << 25) - 1; }, 0, true},
        {"too few members", 25, [](economy::Stats& s) { s.gnomes = (1ull << 24) - 1; }, 0, false},
        {"north bits 1 and 4", 82, [](economy::Stats& s) { s.north = 0b10010; }, 0, true},
        {"north bit 1 alone", 82, [](economy::Stats& s) { s.north = 0b10; }, 0, false},
        {"woods bits 1 and 2", 86, [](economy::Stats& s) { s.woods = 0b110; }, 0, true},
        {"woods bit 2 alone", 86, [](economy::Stats& s) { s.woods = 0b100; }, 0, false},
        {"golf never finished", 142, [](economy::Stats& s) { s.golf_best = 0; }, 0, false},
        {"golf in 15", 142, [](economy::Stats& s) { s.golf_best = 15; }, 0, true},
        {"golf in 16", 142, [](economy::Stats& s) { s.golf_best = 16; }, 0, false},
        {"the records marker alone", 184, [](economy::Stats& s) { s.records = 1u << 31; }, 0, false},
        {"one record held", 184, [](economy::Stats& s) { s.records = (1u << 31) | 1u; }, 0, true},
        {"every job but one", 68, [](economy::Stats& s) { s.jobmedic = s.jobicecream = s.jobtaxi = s.jobfire = s.jobcop =
                                                               s.jobbus = s.jobpizza = s.jobfarm = s.jobwreck = s.jobpilot = 1; },
         0, false},
        {"a friend at three hearts", 76, [](economy::Stats& s) { s.friend7 = 90; }, 0, true},
        {"the cannon's first shot", 37, [](economy::Stats& s) { s.personal_records.cannon_shots = 1; }, 0, true},
        {"a long flop", 39, [](economy::Stats& s) { s.personal_records.flop_height = 150.0f; }, 0, true},
        {"every Known Issue", 27, [](economy::Stats& s) { s.features[0] = 0x7FF; }, 0, true},
        {"all but one Known Issue", 27, [](economy::Stats& s) { s.features[0] = 0x3FF; }, 0, false},
        {"a towed wreck without a tree", 115, [](economy::Stats& s) { s.towed = 3; }, 0, false},
        {"twenty catchphrases", 120, [](economy::Stats& s) { s.catchphrases.assign(20, 1u); }, 0, true},
        {"a full passport", 162, [](economy::Stats& s) {
             s.heli_flights = s.arcade_plays = s.golf_rounds = s.dg_posts = s.chests = s.storms = s.pots_of_gold =
                 s.hide_wins = s.glides = s.kite_flights = s.coaster_rides = s.bowling = s.soccer = s.fishcaught =
                     s.streetraces = 1;
             s.personal_records.cannon_shots = 1;
         }, 0, true},
        {"the rank of QUILLMOOR", 30, [](economy::Stats& s) { s.rank = 9; }, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        economy::Stats s;
        c.setup(s);
        EXPECT_EQ(trophies::trophy_earned(c.id, s, c.miners), c.earned);
    }
}

TEST(Trophies, TheCompletionistNeedsEveryOtherButTheHalloweenFive) {
    economy::Stats s;
    for (std::uint64_t id = 0; id < trophies::kTrophyCount; ++id)
        if (id != trophies::kCompletionist && (id < 127 || id > 131)) trophies::set_earned(s.trophies, id);
    EXPECT_TRUE(trophies::trophy_earned(trophies::kCompletionist, s, 0));
    s.trophies[1] &= ~(static_cast<unsigned __int128>(1) << (196 - 128));
    EXPECT_FALSE(trophies::trophy_earned(trophies::kCompletionist, s, 0));
    trophies::IdRange range{0, trophies::kTrophyCount};
    EXPECT_TRUE(trophies::next_missing_trophy(range, s.trophies));
    EXPECT_EQ(range.next, 197u) << "one past the missing id";
    EXPECT_FALSE(trophies::next_missing_trophy(range, s.trophies));
    EXPECT_EQ(range.next, range.end);
}

struct TrophyWorld : test::HeadlessApp {
    TrophyWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        add_plugins(trophies::TrophiesPlugin{});
        collect<economy::Earn>();
        collect<common::PlaySfx>();
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::vector<eng::Entity> cards() {
        std::vector<eng::Entity> out;
        world().query<eng::Entity, eng::With<trophies::TrophyToast>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    }
    std::vector<std::string> card_texts() {
        std::vector<std::string> out;
        world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) { out.push_back(t.text); });
        return out;
    }
    float age() { return world().get<trophies::TrophyToast>(cards().at(0))->age; }
};

TEST(Trophies, AMinuteOfPlayEarnsHelloWorldWithPayAndACard) {
    TrophyWorld app;
    app.stats().playtime = 59.0f;
    app.frames(3);
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
    app.stats().playtime = 60.0f;
    app.frames(2);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "TROPHY: Hello, World");
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 100);
    EXPECT_FALSE(app.collected<economy::Earn>()[0].chaos);
    ASSERT_EQ(app.cards().size(), 1u);
    const std::vector<std::string> texts = app.card_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "TROPHY UNLOCKED  1/197"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Hello, World"), texts.end());
    EXPECT_EQ(app.collected<common::PlaySfx>().back().sound, common::Sfx::Fanfare);
    app.frames(10);
    EXPECT_EQ(app.collected<economy::Earn>().size(), 1u) << "earned once";
}

TEST(Trophies, TwoInAFramePayInIdOrderAndShowOneAfterTheOther) {
    TrophyWorld app;
    app.stats().cows = 10;   // 11
    app.stats().trees = 1;   // 1
    app.frames(1);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 2u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "TROPHY: Lumberjack (Amateur)");
    EXPECT_EQ(app.collected<economy::Earn>()[1].reason, "TROPHY: Cow Tipping (Extreme)");
    ASSERT_EQ(app.cards().size(), 1u);
    EXPECT_EQ(app.world().resource<trophies::TrophyQueue>()->ids, std::vector<std::uint64_t>{11});
    // One waits, so the first card holds 4 s: 4.45 s of 16 ms frames, then the next.
    app.frames(275);
    ASSERT_EQ(app.cards().size(), 1u);
    const std::vector<std::string> first = app.card_texts();
    EXPECT_NE(std::find(first.begin(), first.end(), "Lumberjack (Amateur)"), first.end());
    app.frames(8);
    ASSERT_EQ(app.cards().size(), 1u);
    const std::vector<std::string> texts = app.card_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Cow Tipping (Extreme)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "TROPHY UNLOCKED  2/197"), texts.end());
}

TEST(Trophies, TheCardSlidesInRestsAndLeaves) {
    EXPECT_FLOAT_EQ(trophies::toast_hold(0), 4.0f);
    EXPECT_FLOAT_EQ(trophies::toast_hold(1), 4.0f);
    EXPECT_FLOAT_EQ(trophies::toast_hold(2), 1.8f);
    EXPECT_NEAR(trophies::toast_offset(0.0f, 4.0f), 420.0f, 1e-3f);
    EXPECT_LT(trophies::toast_offset(0.4f, 4.0f), 0.0f) << "a small overshoot to the left";
    EXPECT_FLOAT_EQ(trophies::toast_offset(0.5f, 4.0f), 0.0f);
    EXPECT_FLOAT_EQ(trophies::toast_offset(3.9f, 4.0f), 0.0f);
    EXPECT_LT(trophies::toast_offset(4.1f, 4.0f), 0.0f) << "a dip before it leaves";
    EXPECT_NEAR(trophies::toast_offset(4.4f, 4.0f), 420.0f, 1e-3f);
}

TEST(Trophies, AQueueOfTwoSendsARestingCardAwayAtOnce) {
    TrophyWorld app;
    app.stats().trees = 1;
    app.frames(1);
    ASSERT_EQ(app.cards().size(), 1u);
    app.world().get_mut<trophies::TrophyToast>(app.cards()[0])->age = 2.5f;
    app.stats().cows = 50;  // two more at once: 11 and 12
    app.frames(1);
    EXPECT_TRUE(app.cards().empty()) << "gone in that very frame, past 1.8 + 0.45";
}

TEST(Trophies, ALongFrameMovesTheCardOnlyALittle) {
    test::HeadlessApp app(std::chrono::milliseconds(500));
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.init_resource<economy::Stats>();
    app.add_plugins(trophies::TrophiesPlugin{});
    app.world().resource_mut<economy::Stats>()->trees = 1;
    const auto age = [&] {
        std::vector<float> ages;
        app.world().query<const trophies::TrophyToast&>().each(
            [&](const trophies::TrophyToast& t) { ages.push_back(t.age); });
        EXPECT_EQ(ages.size(), 1u);
        return ages.empty() ? 0.0f : ages[0];
    };
    app.frames(1);
    const float before = age();
    app.frames(1);
    EXPECT_NEAR(age() - before, 0.05f, 1e-6f);
}

TEST(Trophies, AutoMinersCountWhenTheIndustryRuns) {
    TrophyWorld app;
    app.insert_resource(industry::Industry{});
    app.world().resource_mut<industry::Industry>()->miners = 5;
    app.frames(1);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "TROPHY: Industrialist");
}

}  // namespace
