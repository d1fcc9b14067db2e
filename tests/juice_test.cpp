#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/ui.h"
#include "juice/juice.h"
#include "hud/hud.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;
using juice::Stamp;
using juice::StampUi;

// The stamps in a headless app that is playing, with their sounds and shakes collected.
struct StampApp : test::HeadlessApp {
    explicit StampApp(eng::Duration frame = 16ms) : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>();
        init_resource<common::UiFocus>();
        add_plugins(juice::JuicePlugin{});
        collect<common::PlaySfx>().collect<common::Shake>();
        update();
    }
    void stamp(std::string text) { world().write_message(Stamp{std::move(text), juice::kGold}); }
    // The text of the stamp on screen, found down its tree, or none.
    std::optional<std::string> on_screen() {
        std::optional<std::string> out;
        world().query<eng::Entity, const StampUi&>().each([&](eng::Entity root, const StampUi&) {
            const eng::Children* cards = world().get<eng::Children>(root);
            if (!cards || cards->empty()) return;
            const eng::Children* texts = world().get<eng::Children>(cards->list[0]);
            if (!texts || texts->empty()) return;
            if (const eng::ui::Text* t = world().get<eng::ui::Text>(texts->list[0])) out = t->text;
        });
        return out;
    }
    std::size_t roots() { return world().query<const StampUi&>().count(); }
    // Steps until nothing is on screen or `limit` frames pass, noting each new text in turn.
    std::vector<std::string> watch(int limit) {
        std::vector<std::string> seen;
        std::optional<std::string> last = on_screen();
        if (last) seen.push_back(*last);
        for (int i = 0; i < limit; ++i) {
            update();
            const std::optional<std::string> now = on_screen();
            if (now && now != last) seen.push_back(*now);
            last = now;
        }
        return seen;
    }
};

}  // namespace

TEST(JuiceStamps, TheQueueHoldsThreeDifferentTextsInArrivalOrder) {
    struct Case {
        const char* name;
        std::vector<std::string> queued, incoming, expected;
    };
    const std::vector<Case> cases{
        {"four into an empty queue", {}, {"A", "B", "C", "D"}, {"A", "B", "C"}},
        {"the same text twice", {}, {"A", "A"}, {"A"}},
        {"a duplicate of one already waiting", {"A", "B"}, {"B", "C"}, {"A", "B", "C"}},
        {"texts differ by a byte", {}, {"NICE", "NICE!", "nice"}, {"NICE", "NICE!", "nice"}},
        {"a full queue drops even a new text", {"A", "B", "C"}, {"D"}, {"A", "B", "C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        juice::StampQueue q;
        for (const std::string& t : c.queued) q.pending.push_back(Stamp{t, juice::kMint});
        for (const std::string& t : c.incoming) juice::take_in(q, Stamp{t, juice::kCoral});
        std::vector<std::string> got;
        for (const Stamp& s : q.pending) got.push_back(s.text);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(JuiceStamps, ScaleSlamsFromLargeSettlesAndCollapses) {
    EXPECT_FLOAT_EQ(juice::stamp_scale(0.0f), 2.8f);
    EXPECT_FLOAT_EQ(juice::stamp_scale(0.14f), 1.0f);
    EXPECT_FLOAT_EQ(juice::stamp_scale(1.75f), 0.001f) << "the floor, never 0";
    EXPECT_FLOAT_EQ(juice::stamp_scale(3.0f), 0.001f);
    // Falling all through the slam, shivering after it and still by 0.49 s.
    EXPECT_GT(juice::stamp_scale(0.07f), juice::stamp_scale(0.1f));
    EXPECT_NE(juice::stamp_scale(0.2f), 1.0f);
    for (float a : {0.49f, 0.8f, 1.49f}) EXPECT_FLOAT_EQ(juice::stamp_scale(a), 1.0f) << a;
    // On the way out it swells a little before it collapses.
    float peak = 0.0f;
    for (float a = 1.5f; a < 1.75f; a += 0.01f) peak = std::max(peak, juice::stamp_scale(a));
    EXPECT_GT(peak, 1.05f);
    EXPECT_LT(peak, 1.15f);
}

TEST(JuiceStamps, FourInOneFrameShowThreeOneAfterAnother) {
    StampApp app;
    for (const char* t : {"SICK FLIP", "TOTAL LOSS", "NAILED IT", "ONE TOO MANY"}) app.stamp(t);
    app.update();
    EXPECT_EQ(app.on_screen(), "SICK FLIP") << "the first is shown in the frame it came";
    EXPECT_EQ(app.world().resource<juice::StampQueue>()->pending.size(), 2u);
    EXPECT_EQ(app.watch(400), (std::vector<std::string>{"SICK FLIP", "TOTAL LOSS", "NAILED IT"}));
    EXPECT_EQ(app.roots(), 0u);
}

TEST(JuiceStamps, TheNextAppearsTheFrameAfterThePreviousWasRemoved) {
    StampApp app;
    app.stamp("A");
    app.stamp("B");
    app.update();
    int frames_with_a = 0;
    while (app.on_screen() == "A") {
        ++frames_with_a;
        app.update();
    }
    EXPECT_EQ(app.roots(), 0u) << "a frame without a stamp";
    // 1.75 s at 16 ms a frame: removed on the first frame past it.
    EXPECT_EQ(frames_with_a, 110);
    app.update();
    EXPECT_EQ(app.on_screen(), "B");
}

TEST(JuiceStamps, TheTextOnScreenCanBeQueuedAgain) {
    StampApp app;
    app.stamp("AGAIN!");
    app.update();
    app.update();
    app.stamp("AGAIN!");
    app.stamp("AGAIN!");
    app.update();
    EXPECT_EQ(app.world().resource<juice::StampQueue>()->pending.size(), 1u);
    int shown = 0;
    bool was_on = true;
    for (int i = 0; i < 300; ++i) {
        app.update();
        const bool on = app.roots() > 0;
        shown += on && !was_on;
        was_on = on;
    }
    EXPECT_EQ(shown, 1) << "shown once more after the first";
}

TEST(JuiceStamps, UnderTheBigMapTheStampRunsOnUnseenAndTheQueueWaits) {
    StampApp app;
    app.insert_resource(hud::HudState{});
    app.stamp("TASK DONE");
    app.update();
    ASSERT_EQ(app.on_screen(), "TASK DONE");
    app.world().resource_mut<hud::HudState>()->map_open = true;
    app.stamp("NOW THIS");
    app.update();
    std::optional<eng::Entity> root;
    app.world().query<eng::Entity, const StampUi&>().each([&](eng::Entity e, const StampUi&) { root = e; });
    ASSERT_TRUE(root);
    EXPECT_LT(app.world().get<eng::ui::UiTransform>(*root)->scale.x, 0.01f) << "not drawn over the map";
    for (int i = 0; i < 200; ++i) app.update();
    EXPECT_EQ(app.roots(), 0u);
    EXPECT_EQ(app.world().resource<juice::StampQueue>()->pending.size(), 1u);
    app.world().resource_mut<hud::HudState>()->map_open = false;
    EXPECT_EQ(app.watch(150), (std::vector<std::string>{"NOW THIS"}));
}

TEST(JuiceStamps, AMenuHoldsTheQueueAndTheStampOnScreenFinishes) {
    StampApp app;
    app.stamp("FIRST");
    app.update();
    app.world().resource_mut<common::UiFocus>()->ui_open = true;
    app.stamp("SECOND");
    app.stamp("THIRD");
    for (int i = 0; i < 200; ++i) app.update();
    EXPECT_EQ(app.roots(), 0u) << "the first ran out, nothing new started";
    EXPECT_EQ(app.world().resource<juice::StampQueue>()->pending.size(), 2u);
    app.world().resource_mut<common::UiFocus>()->ui_open = false;
    app.update();
    EXPECT_EQ(app.watch(300), (std::vector<std::string>{"SECOND", "THIRD"}));
}

TEST(JuiceStamps, LongFramesMoveTheStampOnSlowlyAndItThumpsOnce) {
    StampApp app(500ms);
    app.stamp("BOOM");
    app.update();
    app.update();
    const juice::StampUi* ui = nullptr;
    app.world().query<const StampUi&>().each([&](const StampUi& s) { ui = &s; });
    ASSERT_NE(ui, nullptr);
    EXPECT_FLOAT_EQ(ui->age, 0.05f) << "a half-second frame counts as 0.05 s";
    for (int i = 0; i < 60; ++i) app.update();
    EXPECT_EQ(app.roots(), 0u);
    std::vector<common::PlaySfx> thumps;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>())
        if (s.sound == common::Sfx::Thud) thumps.push_back(s);
    ASSERT_EQ(thumps.size(), 1u);
    EXPECT_FALSE(thumps[0].at) << "heard without a place";
    EXPECT_FLOAT_EQ(thumps[0].volume, 0.8f);
    EXPECT_FLOAT_EQ(thumps[0].pitch, 0.8f);
    ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
    EXPECT_FLOAT_EQ(app.collected<common::Shake>()[0].strength, 0.22f);
}

TEST(JuiceStamps, TheCardWearsTheColourAndTheLettersADarkShadeOfIt) {
    StampApp app;
    app.world().write_message(Stamp{"PINK!", juice::kPink});
    app.update();
    std::optional<eng::Entity> root;
    app.world().query<eng::Entity, const StampUi&>().each([&](eng::Entity e, const StampUi&) { root = e; });
    ASSERT_TRUE(root);
    EXPECT_EQ(app.world().get<eng::ui::GlobalZIndex>(*root)->value, 55);
    EXPECT_EQ(app.world().get<eng::ui::UiTransform>(*root)->scale, glm::vec2(2.8f));
    const eng::Entity card = app.world().get<eng::Children>(*root)->list.at(0);
    EXPECT_EQ(app.world().get<eng::ui::BackgroundColor>(card)->color, juice::kPink);
    EXPECT_NEAR(app.world().get<eng::ui::UiTransform>(card)->rotation, -7.0f * 3.14159265f / 180.0f, 1e-5f);
    const eng::Entity text = app.world().get<eng::Children>(card)->list.at(0);
    const glm::vec4 ink = app.world().get<eng::ui::TextColor>(text)->color;
    EXPECT_LT(glm::length(glm::vec3(ink)), 0.3f) << "dark";
    EXPECT_GT(ink.r, ink.g) << "still pink-ish";
    EXPECT_FLOAT_EQ(ink.a, 1.0f);
    for (eng::Entity e : {*root, card, text})
        EXPECT_FALSE(app.world().get<eng::ui::Pickable>(e)->should_block_lower) << "never blocks a click";
}
