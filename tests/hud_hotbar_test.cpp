#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "economy/economy.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hotbar.h"
#include "hud/hud.h"
#include "sky/sky.h"
#include "support/allocations.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

constexpr eng::Duration kSixtieth{16'666'667};

// The HUD over a freshly built tree, at 60 frames a second.
struct HotbarApp : test::HeadlessApp {
    HotbarApp() : HeadlessApp(kSixtieth) {
        in_state(common::AppState::Playing).with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<sky::TimeOfDay>();
        init_resource<common::CoinsInFlight>();
        init_resource<player::PlayerState>();
        add_plugins(hud::HudPlugin{});
        const eng::Entity root = world().spawn(ui::Node{}, hud::HudRoot{});
        eng::CommandQueue queue;
        eng::Commands commands{world(), queue};
        hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
        queue.apply(world());
    }

    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    eng::Entity slot(std::size_t index) {
        std::optional<eng::Entity> found;
        world().query<eng::Entity, const hud::HotbarSlot&>().each([&](eng::Entity e, const hud::HotbarSlot& s) {
            if (s.index == index) found = e;
        });
        return found.value();
    }
    void press(std::size_t index) {
        *world().get_mut<ui::Interaction>(slot(index)) = ui::Interaction::Pressed;
        frames(1);
        *world().get_mut<ui::Interaction>(slot(index)) = ui::Interaction::None;
        frames(1);
    }
    std::string info() {
        std::string text;
        world().query<const ui::Text&, eng::With<hud::HotbarInfo>>().each([&](const ui::Text& t) { text = t.text; });
        return text;
    }
    float scale(std::size_t index) { return world().get<ui::UiTransform>(slot(index))->scale.x; }
    bool bar_hidden() {
        bool hidden = false;
        world().query<const eng::Visibility&, eng::With<hud::Hotbar>>().each(
            [&](const eng::Visibility& v) { hidden = v.mode == eng::Visibility::Hidden; });
        return hidden;
    }
};

}  // namespace

TEST(HudHotbar, SlotRules) {
    EXPECT_EQ(hud::held_slot(8), 8u);
    EXPECT_EQ(hud::held_slot(9), std::nullopt) << "past the last slot: empty hands";
    EXPECT_EQ(hud::click_slot(std::nullopt, 2), 2u);
    EXPECT_EQ(hud::click_slot(2, 2), std::nullopt);
    EXPECT_EQ(hud::click_slot(2, 4), 4u);
    const float swell[] = {1.16f, 1.10f, 1.04f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    for (std::size_t s = 0; s < hud::kHotbarSlots; ++s) {
        EXPECT_NEAR(hud::slot_swell(s, 0), swell[s], 1e-6f) << s;
        EXPECT_EQ(hud::slot_swell(s, std::nullopt), 1.0f);
    }
    EXPECT_NEAR(hud::slot_swell(8, 7), 1.10f, 1e-6f);
    EXPECT_EQ(hud::hotbar_info(std::nullopt), "Empty hands. 1-9 to pick something up.");
    EXPECT_EQ(hud::hotbar_info(8).rfind("Balloon  ($60)  -  ", 0), 0u);
    // The Block's joke is on block games in general, not on one that somebody owns.
    EXPECT_EQ(hud::hotbar_info(0).rfind("Block  (1 any material)  -  A cube. Stack them. Somewhere, a block game is proud.", 0),
              0u);
}

TEST(HudHotbarApp, ClicksHoldSwitchAndPutAway) {
    HotbarApp app;
    app.frames(1);
    EXPECT_EQ(app.info(), "Empty hands. 1-9 to pick something up.");
    app.press(2);
    EXPECT_EQ(app.player().hotbar, 2u);
    EXPECT_EQ(app.info(),
              "Booster Pad  (2 Iron)  -  A speed bump, but in the good direction.   [RMB place, 3 again to put away]");
    app.press(4);
    EXPECT_EQ(app.player().hotbar, 4u) << "another slot switches at once";
    app.press(4);
    EXPECT_EQ(app.player().hotbar, std::nullopt);

}

TEST(HudHotbarApp, SlotsSwellLikeADock) {
    HotbarApp app;
    app.player().hotbar = 0;
    app.frames(10);
    EXPECT_NEAR(app.scale(0), 1.0f + 0.16f * (1.0f - std::pow(1.0f - 14.0f / 60.0f, 10.0f)), 2e-3f);
    EXPECT_LT(app.scale(1), app.scale(0));
    EXPECT_NEAR(app.scale(5), 1.0f, 1e-6f);
    const ui::Val rise = app.world().get<ui::UiTransform>(app.slot(0))->y;
    EXPECT_NEAR(rise.value, (app.scale(0) - 1.0f) * -22.0f, 1e-4f);
}

TEST(HudHotbarApp, HiddenAndDeafWhileDriving) {
    HotbarApp app;
    app.player().hotbar = 3;
    app.player().vehicle = app.world().spawn(eng::Name{"Truck"});
    app.frames(1);
    EXPECT_TRUE(app.bar_hidden());
    app.press(6);
    EXPECT_EQ(app.player().hotbar, 3u) << "kept, and the click ignored";
    app.player().vehicle.reset();
    app.frames(1);
    EXPECT_FALSE(app.bar_hidden());
    EXPECT_EQ(app.player().hotbar, 3u) << "the click is not remembered for later";
}

// With an item in hand and lines in the log, the HUD's frames write no text anew: the info
// line waits for another slot, the log is joined into the room it had.
TEST(HudHotbarApp, AFrameWithAnItemInHandAndALogTakesNoNewRoom) {
    HotbarApp app;
    app.player().hotbar = 4;
    app.frames(30);
    EXPECT_EQ(app.info(), hud::hotbar_info(4));
    hud::HudState& hud = *app.world().resource_mut<hud::HudState>();
    hud.log.push_back({"The cow is now a certified pilot", 9.0f});
    hud.log.push_back({"Somebody has stolen the lighthouse again", 9.0f});
    app.frames(2);
    const std::uint64_t before = test::heap_allocations();
    app.frames(20);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    app.press(4);
    EXPECT_EQ(app.info(), "Empty hands. 1-9 to pick something up.");
}
