// The welcome back: what a return after a while pays and says, the card's pop and shrink,
// and the panel in play: its pay at 3.1 s, and the title screen holding it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "engine/ui.h"
#include "industry_state/industry_state.h"
#include "menu_state/menu_state.h"
#include "save/save.h"
#include "support/app.h"
#include "trophies/trophies.h"

namespace {

constexpr std::uint64_t kNow = 1800000000;

TEST(TrophiesWelcome, TheOfferFollowsTheTimeAwayAndTheMiners) {
    struct Case {
        const char* what;
        std::uint64_t away;
        trophies::MinerCrew crew;
        std::optional<std::int64_t> amount;  // none: no panel
        const char* duration;
        const char* body;
    };
    for (const Case& c : {
             Case{"two hours, one miner",
                  7200,
                  {1, 0, false},
                  2520,
                  "2h 00m",
                  "Your 1 Auto-Miner kept working while you were away (2h 00m).\nAt a third of the speed. They "
                  "missed you."},
             Case{"ten hours count eight", 36000, {1, 0, false}, 10080, "8h 00m", nullptr},
             Case{"an hour and a bit", 3600 + 7 * 60 + 59, {0, 0, false}, 50, "1h 07m", nullptr},
             Case{"45 minutes, no miners",
                  2700,
                  {},
                  50,
                  "45 minutes",
                  "You were away for 45 minutes. Nothing happened.\nSuspicious. Here's something for coming back."},
             Case{"100 seconds", 100, {}, 50, "1 minutes", nullptr},
             Case{"two miners, ten minutes, just under 420",
                  600,
                  {2, 0, false},
                  419,
                  "10 minutes",
                  "Your 2 Auto-Miners kept working while you were away (10 minutes).\nAt a third of the speed. They "
                  "missed you."},
             Case{"selling units pays 13 a unit", 7200, {1, 0, true}, 3640, "2h 00m", nullptr},
             Case{"faster miners", 3600, {1, 5, false}, 3780, "1h 00m", nullptr},
             Case{"80 seconds", 80, {}, std::nullopt, nullptr, nullptr},
             Case{"90 seconds exactly", 90, {}, std::nullopt, nullptr, nullptr},
         }) {
        SCOPED_TRACE(c.what);
        const std::optional<trophies::WelcomeOffer> offer = trophies::welcome_offer(kNow - c.away, kNow, c.crew);
        ASSERT_EQ(offer.has_value(), c.amount.has_value());
        if (!offer) continue;
        EXPECT_EQ(offer->amount, *c.amount);
        EXPECT_EQ(offer->duration, c.duration);
        if (c.body) {
            EXPECT_EQ(offer->body, c.body);
        }
    }
}

TEST(TrophiesWelcome, NoStampOrAStampFromTheFutureGivesNoPanel) {
    EXPECT_FALSE(trophies::welcome_offer(0, kNow, {}));
    EXPECT_FALSE(trophies::welcome_offer(kNow + 3600, kNow, {}));
    EXPECT_FALSE(trophies::welcome_offer(kNow, kNow, {}));
    // A crew whose sum is no number still pays a dollar.
    const auto huge = trophies::welcome_offer(kNow - 28800, kNow, {~0u, ~0u, true});
    ASSERT_TRUE(huge);
    EXPECT_GE(huge->amount, 1);
}

TEST(TrophiesWelcome, TheCardPopsInRestsAndShrinksAway) {
    struct Case {
        float age, scale;
    };
    for (const Case& c : {Case{0.0f, 0.001f}, Case{0.45f, 1.0f}, Case{2.0f, 1.0f}, Case{4.4f, 1.0f}, Case{4.7f, 0.001f},
                          Case{9.0f, 0.001f}}) {
        SCOPED_TRACE(c.age);
        EXPECT_NEAR(trophies::welcome_scale(c.age), c.scale, 1e-4f);
    }
    // The overshoot on the way in and the swell before leaving.
    float peak = 0.0f;
    for (float a = 0.0f; a < 0.45f; a += 0.01f) peak = std::max(peak, trophies::welcome_scale(a));
    EXPECT_GT(peak, 1.05f);
    EXPECT_GT(trophies::welcome_scale(4.5f), 1.0f);
}

struct WelcomeWorld : test::HeadlessApp {
    // 50 ms frames: the panel's clock steps by at most that.
    explicit WelcomeWorld(std::uint64_t saved_ago) : HeadlessApp(std::chrono::milliseconds(50)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        save::LoadedSave loaded;
        loaded.save.saved_at = save::unix_now() - saved_ago;
        insert_resource(std::move(loaded));
        add_plugins(trophies::TrophiesPlugin{});
        collect<economy::Earn>();
        collect<common::PlaySfx>();
    }
    std::size_t cards() { return world().query<eng::Entity, eng::With<trophies::WelcomeCard>>().count(); }
    bool says(std::string_view text) {
        bool found = false;
        world().query<const eng::ui::Text&>().each([&](const eng::ui::Text& t) { found |= t.text == text; });
        return found;
    }
    std::vector<economy::Earn> welcome_pay() {
        std::vector<economy::Earn> out;
        for (const economy::Earn& e : collected<economy::Earn>())
            if (e.reason == "WHILE YOU WERE AWAY") out.push_back(e);
        return out;
    }
};

TEST(TrophiesWelcome, TheComingBackPanelPaysAtThreePointOneSecondsAndLeaves) {
    WelcomeWorld app(7200);
    app.frames(58);  // 2.9 s
    EXPECT_EQ(app.cards(), 0u);
    app.frames(4);
    ASSERT_EQ(app.cards(), 1u);
    EXPECT_TRUE(app.says("WELCOME BACK!"));
    EXPECT_TRUE(app.says("+ $50"));
    EXPECT_EQ(app.collected<common::PlaySfx>().back().sound, common::Sfx::Pop);
    app.frames(59);  // under 3.1 s of card
    EXPECT_TRUE(app.welcome_pay().empty());
    app.frames(4);
    ASSERT_EQ(app.welcome_pay().size(), 1u);
    EXPECT_EQ(app.welcome_pay()[0].amount, 50);
    EXPECT_FALSE(app.welcome_pay()[0].chaos);
    EXPECT_EQ(app.collected<common::PlaySfx>().back().sound, common::Sfx::Success);
    app.world().query<const eng::ui::Node&, eng::With<trophies::WelcomeFill>>().each(
        [](const eng::ui::Node& n) { EXPECT_EQ(n.width, eng::ui::Val::percent(100.0f)); });
    app.frames(40);
    EXPECT_EQ(app.cards(), 0u);
    EXPECT_EQ(app.welcome_pay().size(), 1u) << "once a run";
}

TEST(TrophiesWelcome, TheTitleScreenHoldsThePanelBack) {
    WelcomeWorld app(7200);
    menu::MenuState menu;
    menu.screen = menu::MenuState::Title;
    app.insert_resource(menu);
    app.frames(200);  // ten seconds on the title screen
    EXPECT_EQ(app.cards(), 0u);
    app.world().resource_mut<menu::MenuState>()->screen = menu::MenuState::Closed;
    app.frames(58);
    EXPECT_EQ(app.cards(), 0u) << "three seconds of play first";
    app.frames(4);
    EXPECT_EQ(app.cards(), 1u);
}

TEST(TrophiesWelcome, ARecentSaveHasNoPanelAndAMinerCrewIsPaidForItsWork) {
    struct Case {
        const char* what;
        std::uint64_t ago;
        std::uint32_t miners;
        std::size_t cards;
    };
    for (const Case& c : {Case{"saved a minute ago", 60, 0, 0}, Case{"two hours, one miner", 7200, 1, 1}}) {
        SCOPED_TRACE(c.what);
        WelcomeWorld app(c.ago);
        industry::Industry industry;
        industry.miners = c.miners;
        app.insert_resource(industry);
        app.frames(64);
        EXPECT_EQ(app.cards(), c.cards);
        if (c.cards) {
            EXPECT_TRUE(app.says("+ $2,520"));
        }
    }
}

}  // namespace
