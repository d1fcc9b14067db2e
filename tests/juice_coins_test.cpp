#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "juice/juice.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;
using juice::Coin;
namespace ui = eng::ui;

// Coins in a playing app with a 1600 × 900 window and no HUD tree: its money is set by hand.
struct CoinApp : test::HeadlessApp {
    CoinApp() : HeadlessApp(500ms) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>();
        add_message<economy::Earn>();
        init_resource<common::UiFocus>();
        init_resource<economy::Stats>();
        add_plugins(juice::JuicePlugin{});
        collect<common::PlaySfx>();
        eng::Window win;
        win.physical_size = {1600, 900};
        world().spawn(win, eng::PrimaryWindow{});
    }
    // Past the quiet start, then at a frame's usual pace.
    CoinApp& warmed() {
        frames(8);
        frame_time(16ms);
        return *this;
    }
    void frame_time(eng::Duration d) {
        world().resource_mut<eng::TimeUpdateStrategy>()->manual = d;
        world().resource_mut<eng::VirtualTime>()->max_delta = d;
    }
    void earn(std::int64_t gain, std::optional<glm::vec3> at = std::nullopt) {
        world().resource_mut<economy::Stats>()->money += gain;
        world().write_message(economy::Earn{"test", at, gain, false});
    }
    std::vector<Coin> coins() {
        std::vector<Coin> out;
        world().query<const Coin&>().each([&](const Coin& c) { out.push_back(c); });
        return out;
    }
    std::int64_t flying() { return world().resource<common::CoinsInFlight>()->dollars; }
    std::vector<float> chimes() {
        std::vector<float> out;
        for (const common::PlaySfx& s : collected<common::PlaySfx>())
            if (s.sound == common::Sfx::Coin) out.push_back(s.pitch);
        return out;
    }
};

}  // namespace

TEST(JuiceCoins, AGainIsSplitBetweenUpToTenCoins) {
    struct Case {
        std::int64_t gain;
        std::vector<std::int64_t> values;  // the first coin first
    };
    const std::vector<Case> cases{
        {1, {1}},
        {15, {15}},
        {16, {8, 8}},
        {401, {41, 40, 40, 40, 40, 40, 40, 40, 40, 40}},
        {1'000'001, {}},
        {-300, {}},
    };
    for (const Case& c : cases) {
        CoinApp app;
        app.warmed();
        app.earn(c.gain);
        app.update();
        std::vector<Coin> coins = app.coins();
        std::sort(coins.begin(), coins.end(), [](const Coin& a, const Coin& b) { return a.delay < b.delay; });
        std::vector<std::int64_t> values;
        for (const Coin& coin : coins) values.push_back(coin.value);
        EXPECT_EQ(values, c.values) << c.gain;
        EXPECT_EQ(app.flying(), c.values.empty() ? 0 : c.gain) << c.gain;
    }
}

TEST(JuiceCoins, NoneInTheFirstThreeSeconds) {
    CoinApp app;
    app.frames(4);
    app.earn(100);
    app.update();  // 2.5 s in
    EXPECT_TRUE(app.coins().empty());
    EXPECT_EQ(app.flying(), 0);
    app.frames(2);
    app.frame_time(16ms);
    app.earn(100);
    app.update();
    EXPECT_EQ(app.coins().size(), 5u);
}

TEST(JuiceCoins, TwoBurstsAreHeldBackUntilTheirLastCoinLands) {
    CoinApp app;
    app.warmed();
    app.earn(100);  // five coins of 20
    app.update();
    app.earn(50);  // 18, 16, 16
    app.update();
    EXPECT_EQ(app.coins().size(), 8u);
    EXPECT_EQ(app.flying(), 150);
    std::int64_t last = app.flying();
    for (int frame = 0; frame < 200 && !app.coins().empty(); ++frame) {
        app.update();
        std::int64_t still = 0;
        for (const Coin& c : app.coins()) still += c.value;
        EXPECT_EQ(app.flying(), still);
        EXPECT_LE(app.flying(), last);
        last = app.flying();
    }
    EXPECT_TRUE(app.coins().empty());
    EXPECT_EQ(app.flying(), 0);
    EXPECT_EQ(app.chimes().size(), 8u);
}

TEST(JuiceCoins, ALandedCoinRestsHiddenAndFliesAgainInTheNextBurst) {
    CoinApp app;
    app.warmed();
    app.earn(15);
    app.update();
    const auto flying = [&] {
        std::vector<eng::Entity> out;
        app.world().query<eng::Entity, eng::With<Coin>>().each([&](eng::Entity e) { out.push_back(e); });
        return out;
    };
    const std::vector<eng::Entity> first = flying();
    ASSERT_EQ(first.size(), 1u);
    for (int i = 0; i < 200 && !app.coins().empty(); ++i) app.update();
    ASSERT_TRUE(app.coins().empty());
    ASSERT_TRUE(app.world().alive(first[0]));
    EXPECT_EQ(app.world().get<ui::Node>(first[0])->display, ui::Display::None);
    const std::size_t nodes = app.world().query<const ui::Node&>().count();
    app.earn(15);
    app.update();
    EXPECT_EQ(flying(), first) << "the resting coin took the burst";
    EXPECT_EQ(app.world().get<ui::Node>(first[0])->display, ui::Display::Flex);
    EXPECT_EQ(app.world().query<const ui::Node&>().count(), nodes) << "no node spawned";
    EXPECT_LT(app.coins()[0].t, 0.1f) << "it starts its flight afresh";
    app.earn(16);  // two coins: one more than rests
    app.update();
    EXPECT_EQ(flying().size(), 3u);
}

// A coin flies by its transform: its node stays where the flight began, so a frame of flight
// lays nothing out again, while where it is drawn moves on every frame, far from its start.
TEST(JuiceCoins, AFlyingCoinMovesByItsTransformAndItsNodeStaysPut) {
    CoinApp app;
    app.warmed();
    app.earn(15);
    app.update();
    const std::optional<eng::Entity> coin = app.world().query<eng::Entity, eng::With<Coin>>().single();
    ASSERT_TRUE(coin);
    const ui::Node laid = *app.world().get<ui::Node>(*coin);
    const glm::vec2 start = app.world().get<Coin>(*coin)->start;
    glm::vec2 drawn = start, farthest = start;
    int frames = 0;
    for (; frames < 200 && app.world().get<Coin>(*coin); ++frames) {
        const ui::UiTransform tf = *app.world().get<ui::UiTransform>(*coin);
        const ui::Node& node = *app.world().get<ui::Node>(*coin);
        ASSERT_EQ(node.left, laid.left) << "frame " << frames;
        ASSERT_EQ(node.top, laid.top) << "frame " << frames;
        ASSERT_EQ(tf.x.unit, ui::Unit::Px);
        const glm::vec2 now = start + glm::vec2(tf.x.value, tf.y.value);
        if (app.world().get<Coin>(*coin)->t > 0.0f) {
            EXPECT_NE(now, drawn) << "frame " << frames;
        }
        drawn = now;
        if (glm::distance(now, start) > glm::distance(farthest, start)) farthest = now;
        app.update();
    }
    EXPECT_LT(frames, 200) << "it landed";
    EXPECT_GT(glm::distance(farthest, start), 100.0f);
    EXPECT_EQ(app.world().get<ui::Node>(*coin)->display, ui::Display::None);
}

TEST(JuiceCoins, BurstsStartAtTheEarningOrBelowTheMiddle) {
    CoinApp app;
    eng::Camera cam;
    cam.target_size = {1600, 900};
    app.world().spawn(cam, eng::GlobalTransform{}, eng::Perspective{}, common::MainCamera{});
    app.warmed();
    struct Case {
        std::optional<glm::vec3> at;
        glm::vec2 origin;
    };
    for (const Case& c : {Case{glm::vec3(0.0f, 0.0f, -10.0f), {800.0f, 450.0f}},
                          Case{glm::vec3(0.0f, 0.0f, 10.0f), {800.0f, 540.0f}},     // behind the camera
                          Case{glm::vec3(500.0f, 0.0f, -10.0f), {800.0f, 540.0f}},  // off to the side
                          Case{std::nullopt, {800.0f, 540.0f}}}) {
        for (int i = 0; i < 120 && !app.coins().empty(); ++i) app.update();
        app.earn(15, c.at);
        app.update();
        const std::vector<Coin> coins = app.coins();
        ASSERT_EQ(coins.size(), 1u);
        EXPECT_LE(std::abs(coins[0].start.x - c.origin.x), 40.0f);
        EXPECT_LE(std::abs(coins[0].start.y - c.origin.y), 30.0f);
    }
}

TEST(JuiceCoins, TheChimeClimbsToOnePointEightFour) {
    EXPECT_FLOAT_EQ(juice::coin_pitch(1), 1.035f);
    CoinApp app;
    app.warmed();
    for (int burst = 0; burst < 3; ++burst) {
        app.earn(400);
        app.update();
    }
    for (int i = 0; i < 200 && !app.coins().empty(); ++i) app.update();
    const std::vector<float> pitches = app.chimes();
    ASSERT_EQ(pitches.size(), 30u);
    for (std::size_t i = 0; i < pitches.size(); ++i) {
        const float expect = i + 1 >= 24 ? 1.84f : 1.0f + 0.035f * float(i + 1);
        EXPECT_NEAR(pitches[i], expect, 1e-5f) << "arrival " << i + 1;
    }
}

TEST(JuiceCoins, EachCoinHasItsOwnDrawsInRange) {
    std::vector<float> seen;
    for (std::uint32_t serial = 1; serial <= 200; ++serial)
        for (std::uint32_t k = 1; k <= 5; ++k) {
            const float r = juice::coin_random(serial, k);
            EXPECT_GE(r, 0.0f);
            EXPECT_LT(r, 1.0f);
            seen.push_back(r);
        }
    std::sort(seen.begin(), seen.end());
    EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 990);
    EXPECT_LT(seen.front(), 0.01f);
    EXPECT_GT(seen.back(), 0.99f);
}
