// The feed: which account signs a card and in what colour, how cards come, stay and go on
// real time, and which happenings the bystanders post about on game time.
#include "feed/feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/ui.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;
namespace ev = common::event;
using namespace std::chrono_literals;

struct Column : test::HeadlessApp {
    Column() : test::HeadlessApp(250ms) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(feed::FeedPlugin{});
        collect<feed::Post>();
        frames(1);  // the column stands
    }
    void post(std::string text) { world().resource_mut<eng::Messages<feed::Post>>()->write({std::move(text)}); }
    void happen(common::GameEvent e) { world().resource_mut<eng::Messages<common::GameEvent>>()->write(std::move(e)); }
    // The cards' post texts, top to bottom.
    std::vector<std::string> cards() {
        std::vector<std::string> texts;
        world().query<const feed::FeedCard&, const eng::Children&>().each(
            [&](const feed::FeedCard&, const eng::Children& kids) {
                const eng::Children* lines = world().get<eng::Children>(kids.list.back());
                texts.push_back(world().get<ui::Text>(lines->list.back())->text);
            });
        return texts;
    }
    std::vector<feed::Post>& posted() { return collected<feed::Post>(); }
};

TEST(FeedAccounts, LengthAndRunningCountChooseTheAccountAndItsColour) {
    // Equal lengths one card apart: seven rows on, round the table.
    for (std::uint64_t n = 1; n < 40; ++n)
        for (std::size_t bytes : {0u, 5u, 31u, 200u})
            EXPECT_EQ(feed::account_for(n + 1, bytes), (feed::account_for(n, bytes) + 7) % 16) << n << " " << bytes;
    EXPECT_EQ(feed::account_for(1, 9), 0u);   // 7 + 9 = 16
    EXPECT_EQ(feed::account_for(2, 0), 14u);  // the news account
    EXPECT_EQ(feed::kAccounts[14], "@dorvel_news_247");

    // One colour per account, always the same, full and of the set saturation and lightness.
    std::set<std::pair<int, int>> hues;
    for (std::string_view account : feed::kAccounts) {
        const glm::vec4 c = feed::avatar_colour(account);
        EXPECT_EQ(c, feed::avatar_colour(std::string(account)));
        EXPECT_FLOAT_EQ(c.a, 1.0f);
        const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
        EXPECT_NEAR((hi + lo) * 0.5f, 0.6f, 0.01f) << account;
        hues.insert({int(c.r * 100.0f), int(c.g * 100.0f)});
    }
    // Accounts of one length and first letter share a colour; the others mostly differ.
    EXPECT_EQ(feed::avatar_colour("@dorvel_nancy"), feed::avatar_colour("@dushi_dennis"));
    EXPECT_GT(hues.size(), 10u);
}

TEST(FeedCards, FivePostsInOneFrameMakeFiveAndTheNextPostRemovesOnlyTheOldest) {
    Column app;
    for (const char* text : {"one", "two", "three", "four", "five"}) app.post(text);
    app.frames(1);
    EXPECT_EQ(app.cards(), (std::vector<std::string>{"one", "two", "three", "four", "five"}));
    EXPECT_EQ(app.world().resource<feed::Feed>()->posts_shown, 5u);
    app.post("six");
    app.frames(1);
    std::vector<std::string> shown = app.cards();
    EXPECT_EQ(shown.size(), 5u) << "one of the five went";
    EXPECT_EQ(shown.back(), "six") << "new cards come at the bottom";
    // Two posts in a frame name the same oldest card, which goes once; the youngest stays.
    app.post("seven");
    app.post("eight");
    app.frames(1);
    shown = app.cards();
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "six"), 1);
    EXPECT_EQ(shown.back(), "eight");
}

TEST(FeedCards, ACardAtRestInTheColumnIsNotMarkedChanged) {
    Column app;
    app.post("the cows are organising");
    app.frames(3);  // in place, not fading yet
    const eng::Tick before = app.world().change_tick();
    app.frames(1);
    eng::World& w = app.world();
    // Marks would send the UI's layout and painter through the card every frame.
    const auto marked = [&](auto query) { return query.count(); };
    EXPECT_EQ(marked(w.query<eng::Entity, eng::Changed<ui::Node>, eng::With<feed::FeedCard>>(before)), 0u);
    EXPECT_EQ(marked(w.query<eng::Entity, eng::Changed<ui::BackgroundColor>, eng::With<feed::FeedCard>>(before)), 0u);
    EXPECT_EQ(marked(w.query<eng::Entity, eng::Changed<ui::TextColor>>(before)), 0u);
    EXPECT_EQ(w.query<const feed::FeedCard&>().count(), 1u);
}

TEST(FeedCards, SlideInFadeAndGoOnRealTimeWhileTheGameClockStands) {
    Column app;
    app.world().resource_mut<eng::VirtualTime>()->pause();
    app.post("the cows are organising");
    app.frames(1);
    const auto card = [&] {
        std::optional<std::pair<float, ui::Val>> seen;
        app.world().query<const feed::FeedCard&, const ui::Node&>().each(
            [&](const feed::FeedCard& c, const ui::Node& n) { seen = {c.age, n.left}; });
        return seen;
    };
    ASSERT_TRUE(card());
    app.frames(1);
    EXPECT_FLOAT_EQ(card()->first, 0.25f) << "a frame of real time, game clock paused";
    EXPECT_NEAR(card()->second.value, -320.0f * std::pow(1.0f - 0.25f / 0.35f, 3.0f), 1e-3f);
    app.frames(1);
    EXPECT_FLOAT_EQ(card()->second.value, 0.0f) << "in place after 0.35 s";

    EXPECT_FLOAT_EQ(feed::card_fade(11.5f), 1.0f);
    EXPECT_FLOAT_EQ(feed::card_fade(12.25f), 0.5f);
    EXPECT_FLOAT_EQ(feed::card_fade(13.0f), 0.0f);
    app.frames(47);  // 12.25 s old: half faded, its texts too
    float text_alpha = -1.0f, back_alpha = -1.0f;
    app.world().query<const feed::FeedCard&, const ui::BackgroundColor&>().each(
        [&](const feed::FeedCard&, const ui::BackgroundColor& b) { back_alpha = b.color.a; });
    app.world().query<const ui::Text&, const ui::TextColor&>().each(
        [&](const ui::Text& t, const ui::TextColor& c) {
            if (t.text == "the cows are organising") text_alpha = c.color.a;
        });
    EXPECT_NEAR(back_alpha, 0.62f * 0.5f, 1e-4f);
    EXPECT_NEAR(text_alpha, 0.5f, 1e-4f);
    app.frames(4);  // 13.25 s
    EXPECT_FALSE(card());
    EXPECT_TRUE(app.world().query<const ui::Text&>().count() == 0) << "its children went with it";
}

TEST(FeedBystanders, EachKindWaitsOutItsCooldownOnGameTime) {
    Column app;  // 0.25 s frames
    const auto explode = [&] { app.happen(ev::Exploded{{0.0f, 0.0f, 0.0f}}); };
    explode();
    app.frames(1);
    app.frames(119);  // 30 s
    explode();
    app.frames(1);
    EXPECT_EQ(app.posted().size(), 1u) << "the second explosion within 40 s";
    // A paused clock freezes the cooldown: 20 real seconds change nothing.
    app.world().resource_mut<eng::VirtualTime>()->pause();
    app.frames(80);
    explode();
    app.frames(1);
    EXPECT_EQ(app.posted().size(), 1u);
    app.world().resource_mut<eng::VirtualTime>()->unpause();
    app.frames(43);  // 41 s of game time since the first
    explode();
    app.frames(1);
    ASSERT_EQ(app.posted().size(), 2u);
    const auto lines = feed::bystander_for(ev::Exploded{}).value().lines;
    for (const feed::Post& p : app.posted())
        EXPECT_NE(std::find(lines.begin(), lines.end(), p.text), lines.end()) << p.text;
    // Another kind is not held up by the explosions.
    app.happen(ev::Flip{{0.0f, 0.0f, 0.0f}});
    app.frames(1);
    EXPECT_EQ(app.posted().size(), 3u);
}

TEST(FeedBystanders, WhichHappeningsPostAndUnderWhichKind) {
    struct Case {
        const char* what;
        common::GameEvent event;
        int kind;  // 0: posts nothing
    };
    const glm::vec3 o{0.0f};
    const Case cases[] = {
        {"a cow", ev::Launched{"cow", 10.0f, o}, 11},
        {"a capital Cow", ev::Launched{"Cow", 10.0f, o}, 0},
        {"cows", ev::Launched{"cows", 10.0f, o}, 0},
        {"wanted 0", ev::WantedUp{0, o}, 0},
        {"wanted 1", ev::WantedUp{1, o}, 3},
        {"wanted 2", ev::WantedUp{2, o}, 0},
        {"wanted 3", ev::WantedUp{3, o}, 0},
        {"wanted 4", ev::WantedUp{4, o}, 4},
        {"escape at 3", ev::GotAway{3, o}, 6},
        {"escape at 5", ev::GotAway{5, o}, 6},
        {"a jam of 5", ev::TrafficJam{5, o}, 0},
        {"a jam of 6", ev::TrafficJam{6, o}, 14},
        {"a wreck", ev::TotalLoss{o}, 2},
        {"the sea", ev::Splash{o}, 12},
        {"road rage", ev::RoadRageOver{o}, 16},
        {"a crash", ev::Crash{200.0f, o}, 0},
        {"a lost fight", ev::FightLost{o}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<feed::Bystander> row = feed::bystander_for(c.event);
        EXPECT_EQ(row ? row->kind : 0, c.kind);
    }
    // The two escapes speak differently but share one cooldown.
    EXPECT_EQ(feed::bystander_for(ev::GotAway{5, o})->lines[0], "they got away?? the police had a helicopter");
    Column app;
    app.happen(ev::GotAway{2, o});
    app.happen(ev::GotAway{5, o});
    app.frames(1);
    ASSERT_EQ(app.posted().size(), 1u);
    // Line (kind + trunc(elapsed x 7.3)) of the lower escape's row.
    const auto t = static_cast<std::uint64_t>(app.world().resource<eng::Time>()->elapsed_secs_f64() * 7.3);
    EXPECT_EQ(app.posted()[0].text, feed::bystander_for(ev::GotAway{2, o})->lines[(6 + t) % 3]);
}

}  // namespace
