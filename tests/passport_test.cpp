// The island passport: stamps taken over quietly from an older save, new ones announced in
// table order, and the full card paid once.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "economy/economy.h"
#include "feedback/feedback.h"
#include "passport/passport.h"
#include "support/app.h"

namespace {

struct PassportWorld : test::HeadlessApp {
    PassportWorld() : HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        add_plugins(passport::PassportPlugin{});
        collect<feedback::Stamp>();
        collect<common::PlaySfx>();
        collect<common::Notify>();
        collect<economy::Earn>();
    }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::vector<std::string> stamps() {
        std::vector<std::string> out;
        for (const feedback::Stamp& s : collected<feedback::Stamp>()) out.push_back(s.text);
        return out;
    }
};

// Sets stamp i's counter to 1.
void visit(economy::Stats& s, std::size_t i) {
    switch (i) {
        case 0: s.heli_flights = 1; break;
        case 1: s.arcade_plays = 1; break;
        case 2: s.golf_rounds = 1; break;
        case 3: s.dg_posts = 1; break;
        case 4: s.chests = 1; break;
        case 5: s.storms = 1; break;
        case 6: s.pots_of_gold = 1; break;
        case 7: s.hide_wins = 1; break;
        case 8: s.glides = 1; break;
        case 9: s.kite_flights = 1; break;
        case 10: s.coaster_rides = 1; break;
        case 11: s.bowling = 1; break;
        case 12: s.soccer = 1; break;
        case 13: s.personal_records.cannon_shots = 1; break;
        case 14: s.fishcaught = 1; break;
        case 15: s.streetraces = 1; break;
    }
}

TEST(Passport, EveryStampFollowsItsOwnCounter) {
    for (std::size_t i = 0; i < passport::kStampCount; ++i) {
        SCOPED_TRACE(passport::kStamps[i].name);
        economy::Stats s;
        visit(s, i);
        EXPECT_EQ(passport::stamps_earned(s), 1u << i);
    }
}

TEST(Passport, AnOlderSavesStampsAreTakenOverSilentlyThenTheNextOneShowsSixOfSixteen) {
    PassportWorld app;
    for (std::size_t i : {0, 2, 4, 6, 8}) visit(app.stats(), i);
    app.frames(1);
    EXPECT_EQ(app.stats().passport, passport::kInitialised | 0b1'0101'0101u);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty());
    EXPECT_TRUE(app.collected<common::Notify>().empty());

    visit(app.stats(), 3);
    app.frames(6);
    EXPECT_EQ(app.stamps(), std::vector<std::string>{"PASSPORT: ZERORIVAZI  (6/16)"});
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].color, glm::vec4(0.7f, 0.48f, 1.0f, 1.0f));
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text,
              "A new stamp in your Island Passport (6 of 16). The Journal (J) has the card.");
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 2);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Blip);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].pitch, 0.8f);
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
}

TEST(Passport, ACardAlreadyLookedAtStampsTheFirstFlight) {
    PassportWorld app;
    app.stats().passport = passport::kInitialised;
    app.stats().heli_flights = 1;
    app.frames(1);
    EXPECT_EQ(app.stamps(), std::vector<std::string>{"PASSPORT: HELICOPTER  (1/16)"});
    EXPECT_EQ(app.stats().passport, passport::kInitialised | 1u);
    app.stats().heli_flights = 7;
    app.frames(10);
    EXPECT_EQ(app.stamps().size(), 1u) << "a stamp is given once";
}

TEST(Passport, ElevenAtOnceFillTheCardAndPayOnce) {
    PassportWorld app;
    for (std::size_t i = 0; i < 5; ++i) visit(app.stats(), i);
    app.frames(1);
    for (std::size_t i = 5; i < passport::kStampCount; ++i) visit(app.stats(), i);
    app.frames(20);
    std::vector<std::string> expect;
    for (std::size_t i = 5; i < passport::kStampCount; ++i)
        expect.push_back("PASSPORT: " + std::string(passport::kStamps[i].name) + "  (16/16)");
    EXPECT_EQ(app.stamps(), expect) << "in table order, all showing the full count";
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 11u);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 2000);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "A FULL PASSPORT");
    ASSERT_EQ(app.collected<common::Notify>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text,
              "YOUR ISLAND PASSPORT IS FULL. YOU'VE DONE EVERYTHING. (YOU HAVEN'T.)");
    EXPECT_EQ(app.collected<common::Notify>()[0].kind, 0);
}

TEST(Passport, AFullCardFromAnOlderSaveIsFilledInSilence) {
    PassportWorld app;
    for (std::size_t i = 0; i < passport::kStampCount; ++i) visit(app.stats(), i);
    app.frames(20);
    EXPECT_EQ(app.stats().passport, passport::kInitialised | 0xFFFFu);
    EXPECT_TRUE(app.collected<feedback::Stamp>().empty());
    EXPECT_TRUE(app.collected<economy::Earn>().empty());
    EXPECT_TRUE(app.collected<common::Notify>().empty());
}

}  // namespace
