#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "hud/panels.h"
#include "player_state/player_state.h"
#include "support/app.h"

namespace {

namespace ui = eng::ui;

// Notices to send early in the next frame, as other modules would.
struct Pending {
    std::vector<common::Notify> notices;
};

void send_pending(eng::ResMut<Pending> pending, eng::MessageWriter<common::Notify> out) {
    for (common::Notify& n : pending->notices) out.write(std::move(n));
    pending->notices.clear();
}

struct HudApp : test::HeadlessApp {
    eng::Entity layer;

    HudApp() {
        with_shared_messages().in_state(common::AppState::Playing);
        init_resource<Pending>();
        add_systems(eng::First, eng::systems<send_pending>());
        // The reader alone: the notice display and the rising popups would count down and
        // move what these tests look at.
        init_resource<hud::HudState>();
        add_systems(eng::Update, eng::systems<hud::read_notices>());
        layer = world().spawn(ui::Node{}, hud::PopupLayer{});
    }
    void say(std::string text, std::uint8_t kind) {
        world().resource_mut<Pending>()->notices.push_back({std::move(text), kind});
    }
    hud::HudState& state() { return *world().resource_mut<hud::HudState>(); }

    struct Shown {
        eng::Entity e;
        std::string text;
        float left, top, age;
    };
    // The popups up now, in the order they were spawned.
    std::vector<Shown> popups() {
        std::vector<Shown> out;
        if (const eng::Children* kids = world().get<eng::Children>(layer))
            for (eng::Entity e : *kids) {
                const ui::Node& n = *world().get<ui::Node>(e);
                out.push_back({e, world().get<ui::Text>(e)->text, n.left.value, n.top.value,
                               world().get<hud::Popup>(e)->age});
            }
        return out;
    }
    // What the rising popups would do meanwhile.
    void age_popups(float by) {
        for (const Shown& p : popups()) world().get_mut<hud::Popup>(p.e)->age += by;
    }
};

}  // namespace

TEST(HudNotices, EachKindGoesToItsPlace) {
    struct Case {
        std::uint8_t kind;
        bool banner, popup, log, warning;
    };
    for (const Case& c : {Case{0, true, false, false, false}, Case{1, false, true, false, false},
                          Case{2, false, false, true, false}, Case{3, false, false, false, true},
                          Case{255, false, false, false, true}}) {
        HudApp app;
        app.say("Hello, island", c.kind);
        app.update();
        const hud::HudState& s = app.state();
        EXPECT_EQ(s.banner.has_value(), c.banner) << int(c.kind);
        EXPECT_EQ(app.popups().size(), c.popup ? 1u : 0u) << int(c.kind);
        EXPECT_EQ(s.popup_count, c.popup ? 1u : 0u) << int(c.kind);
        EXPECT_EQ(s.log.size(), c.log ? 1u : 0u) << int(c.kind);
        EXPECT_EQ(s.warning.has_value(), c.warning) << int(c.kind);
        if (c.banner) {
            EXPECT_FLOAT_EQ(s.banner->seconds_left, 4.0f);
        }
        if (c.log) {
            EXPECT_FLOAT_EQ(s.log[0].seconds_left, 9.0f);
        }
        if (c.warning) {
            EXPECT_FLOAT_EQ(s.warning->seconds_left, 3.0f);
        }
    }
}

TEST(HudNotices, TheLogKeepsSixAndANewBannerReplacesTheOld) {
    HudApp app;
    for (int i = 1; i <= 7; ++i) app.say("line " + std::to_string(i), 2);
    app.say("first", 0);
    app.update();
    app.state().banner->seconds_left = 1.0f;  // most of its time gone
    app.say("second", 0);
    app.update();
    const hud::HudState& s = app.state();
    ASSERT_EQ(s.log.size(), 6u);
    EXPECT_EQ(s.log.front().text, "line 2");
    EXPECT_EQ(s.log.back().text, "line 7");
    ASSERT_TRUE(s.banner);
    EXPECT_EQ(s.banner->text, "second");
    EXPECT_FLOAT_EQ(s.banner->seconds_left, 4.0f);
}

TEST(HudNotices, TheSameLineDoesNotStackWithinItsWindow) {
    HudApp app;
    app.say("+$50 for style", 1);
    app.say("+$50 for style", 1);
    app.update();
    ASSERT_EQ(app.popups().size(), 1u);
    app.age_popups(1.0f);
    app.say("+$50 for style", 1);
    app.update();
    EXPECT_EQ(app.popups().size(), 1u);
    app.age_popups(0.3f);  // 1.3 s after the first
    app.say("+$50 for style", 1);
    app.update();
    ASSERT_EQ(app.popups().size(), 2u);
    EXPECT_EQ(app.state().popup_count, 2u);
    EXPECT_NEAR(app.popups()[1].top, 60.0f, 1e-4f);  // the first has long risen away
}

TEST(HudNotices, SixPopupsInOneFrameAllComeUpStackedDownFromSixtyPercent) {
    HudApp app;
    for (int i = 0; i < 6; ++i) app.say("Popup " + std::to_string(i), 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 6u);
    const float tops[] = {60.0f, 63.6f, 67.2f, 70.8f, 74.4f, 78.0f};
    const float lefts[] = {49.0f, 51.0f, 53.0f, 48.0f, 50.0f, 52.0f};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shown[i].text, "Popup " + std::to_string(i));
        EXPECT_NEAR(shown[i].top, tops[i], 1e-4f) << i;
        EXPECT_FLOAT_EQ(shown[i].left, lefts[i]) << i;
        EXPECT_FLOAT_EQ(app.world().get<hud::Popup>(shown[i].e)->start_top, shown[i].top);
    }
    EXPECT_EQ(app.state().popup_count, 6u);
    // A frame later they all stand: none of this burst made room for another of it.
    app.update();
    EXPECT_EQ(app.popups().size(), 6u);
    EXPECT_FLOAT_EQ(hud::popup_left(7), 47.0f);  // the seventh spot, then the cycle again
    EXPECT_FLOAT_EQ(hud::popup_left(8), 49.0f);
}

TEST(HudNotices, ABurstPushesOutOneOlderPopupPerNoticeAndOnlyOlderOnes) {
    // Four up from earlier frames: the first four of six new ones each push out one of them,
    // oldest first, and the last two push out nothing.
    HudApp app;
    for (int i = 0; i < 4; ++i) {
        app.say("Old " + std::to_string(i), 1);
        app.update();
        app.age_popups(0.7f);  // older than the stacking window
    }
    for (int i = 0; i < 6; ++i) app.say("New " + std::to_string(i), 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(shown[i].text, "New " + std::to_string(i));
        EXPECT_NEAR(shown[i].top, 60.0f + 3.6f * float(i), 1e-4f) << i;
    }
}

TEST(HudNotices, AcrossFramesANewPopupPushesOutTheOldestOfFour) {
    HudApp app;
    for (int i = 0; i < 4; ++i) {
        app.say("Old " + std::to_string(i), 1);
        app.update();
        app.age_popups(0.7f);  // older than the stacking window
    }
    app.age_popups(0.5f);
    app.world().get_mut<hud::Popup>(app.popups()[2].e)->age = 9.0f;  // the oldest is not the first
    app.say("Young", 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_TRUE(std::none_of(shown.begin(), shown.end(), [](const auto& p) { return p.text == "Old 2"; }));
    EXPECT_EQ(shown.back().text, "Young");
    EXPECT_NEAR(shown.back().top, 60.0f, 1e-4f);  // nothing recent above it
}

TEST(HudNotices, RecentPopupsPushANewOneDown) {
    HudApp app;
    app.say("First", 1);
    app.update();
    app.age_popups(0.3f);
    app.say("Second", 1);
    app.update();
    ASSERT_EQ(app.popups().size(), 2u);
    EXPECT_NEAR(app.popups()[1].top, 63.6f, 1e-4f);
}

TEST(HudNotices, ANewPopupNeverLandsOnOneStillRisingThroughItsSpot) {
    // "TRAMPOLINE PLACED" under a refusal pushed down a moment before: that one rises through
    // the top spot later, and the new line goes below it rather than over it.
    HudApp app;
    app.say("+$10", 1);
    app.say("AIM AT THE GROUND TO PLACE", 1);
    app.update();
    app.age_popups(0.7f);  // the second stands at 59.4 % now, both past the stacking window
    app.say("TRAMPOLINE PLACED", 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_NEAR(shown[2].top, 63.6f, 1e-4f);
    // Once the spot is clear again it is the first taken.
    app.age_popups(1.2f);
    app.say("+1 cow", 1);
    app.update();
    EXPECT_NEAR(app.popups().back().top, 60.0f, 1e-4f);
}

TEST(HudNotices, AJumpAcrossTheIslandLeavesThePopupsOfTheOldPlaceBehind) {
    struct Case {
        const char* what;
        glm::vec3 to;
        bool kept;
    };
    for (const Case& c : {Case{"a frame of fast driving", {12, 0, 0}, true},
                          Case{"a shift that starts on the runway", {720, 4, 0}, false}}) {
        SCOPED_TRACE(c.what);
        HudApp app;
        app.add_systems(eng::Update, eng::systems<hud::leave_popups_behind>());
        player::PlayerState player;
        player.body = app.world().spawn(eng::GlobalTransform{});
        app.insert_resource(player);
        app.say("OFF TO St. Dorvel's Hospital (66 m): FOLLOW THE PURPLE ARROWS", 1);
        app.update();
        app.age_popups(0.5f);
        app.world().get_mut<eng::GlobalTransform>(*player.body)->m[3] = glm::vec4(c.to, 1.0f);
        app.update();
        EXPECT_EQ(app.popups().size(), c.kept ? 1u : 0u);
    }
}

TEST(HudNotices, GainsAreGreenAndEverythingElseWarm) {
    HudApp app;
    app.say("+1 cow", 1);
    app.say("Oops", 1);
    app.say("", 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 3u);
    const glm::vec4 green(0.55f, 1.0f, 0.62f, 1.0f), warm(1.0f, 0.86f, 0.32f, 1.0f);
    EXPECT_EQ(app.world().get<ui::TextColor>(shown[0].e)->color, green);
    EXPECT_EQ(app.world().get<ui::TextColor>(shown[1].e)->color, warm);
    EXPECT_EQ(app.world().get<ui::TextColor>(shown[2].e)->color, warm);
    EXPECT_FLOAT_EQ(app.world().get<ui::TextFont>(shown[0].e)->size, 19.0f);
}

TEST(HudNotices, WithoutExactlyOneLayerNoticesWaitForALaterFrame) {
    HudApp app;
    app.world().despawn(app.layer);
    app.say("Saved", 0);
    app.say("Pop", 1);
    app.update();
    EXPECT_FALSE(app.state().banner);
    EXPECT_EQ(app.state().popup_count, 0u);

    app.layer = app.world().spawn(ui::Node{}, hud::PopupLayer{});
    app.update();
    ASSERT_TRUE(app.state().banner);
    EXPECT_EQ(app.state().banner->text, "Saved");
    EXPECT_EQ(app.popups().size(), 1u);

    const eng::Entity second = app.world().spawn(ui::Node{}, hud::PopupLayer{});
    app.say("Later", 0);
    app.update();
    EXPECT_EQ(app.state().banner->text, "Saved");  // two layers: waiting again
    app.world().despawn(second);
    app.update();
    EXPECT_EQ(app.state().banner->text, "Later");
}

TEST(HudNotices, ALongPopupWrapsInItsLaneAndTheNextStandsBelowAllItsLines) {
    // A lane of 384 px holds 32 letters of the popups' font.
    struct Case {
        const char* text;
        float width;
        std::uint32_t lines;
    };
    for (const Case& c : {Case{"+$250 DELIVERED, MOSTLY", 384.0f, 1u},
                          Case{"OFF TO Sufficient Creek to Factory District 7 Dash (1.2 km): FOLLOW THE PURPLE ARROWS",
                               384.0f, 3u},
                          Case{"OFF TO Sufficient Creek to Factory District 7 Dash (1.2 km): FOLLOW THE PURPLE ARROWS",
                               288.0f, 4u},
                          Case{"", 384.0f, 1u}})
        EXPECT_EQ(hud::popup_lines(c.text, c.width), c.lines) << c.text << " in " << c.width;

    HudApp app;
    app.say("OFF TO Sufficient Creek to Factory District 7 Dash (1.2 km): FOLLOW THE PURPLE ARROWS", 1);
    app.say("+$100 TROPHY: Hello, World", 1);
    app.update();
    const std::vector<HudApp::Shown> shown = app.popups();
    ASSERT_EQ(shown.size(), 2u);
    const hud::Popup& first = *app.world().get<hud::Popup>(shown[0].e);
    EXPECT_GE(first.lines, 3u);
    EXPECT_NEAR(shown[1].top, 60.0f + float(first.lines) * 3.6f, 1e-4f) << "below the long one's last line";
    // It wraps before the lane's end.
    EXPECT_EQ(app.world().get<ui::Node>(shown[0].e)->max_width, ui::Val::percent(hud::kPopupLaneEnd - shown[0].left));
}
