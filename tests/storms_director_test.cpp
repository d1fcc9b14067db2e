#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/common.h"
#include "economy/economy.h"
#include "sky/sky.h"
#include "storms/storms.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

// The director and the thunder in a playing app; `frame` is the game clock's step.
struct DirectorApp : test::HeadlessApp {
    explicit DirectorApp(eng::Duration frame = 500ms) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages().collect<common::Notify>().collect<common::PlaySfx>();
        init_resource<storms::Storm>().init_resource<sky::Weather>().init_resource<economy::Stats>();
        add_systems(eng::Update, eng::systems<storms::direct_storms, storms::roll_thunder>());
    }
    storms::Storm& storm() { return *world().resource_mut<storms::Storm>(); }
    sky::Weather& weather() { return *world().resource_mut<sky::Weather>(); }
    // Frames until the storm starts; none when it has not after `limit`.
    int frames_to_storm(int limit) {
        for (int i = 1; i <= limit; ++i) {
            frames(1);
            if (storm().active) return i;
        }
        return -1;
    }
};

TEST(StormsDirector, TheFirstStormComesAfterFifteenMinutesOrFiveInHardRain) {
    struct Case {
        const char* what;
        float rain;
        int frames;
    };
    for (const Case& c : {Case{"dry", 0.0f, 1800}, Case{"rain at 0.7", 0.7f, 1800}, Case{"hard rain", 0.8f, 600}}) {
        SCOPED_TRACE(c.what);
        DirectorApp app;
        app.weather().rain = c.rain;
        // Held there by someone else: the clock system is not in this app.
        EXPECT_EQ(app.frames_to_storm(2000), c.frames);
        EXPECT_FLOAT_EQ(*app.storm().active, 150.0f);
        EXPECT_FLOAT_EQ(app.storm().next_bolt_in, 3.0f);
        EXPECT_EQ(app.weather().rain_target, 0.0f) << "the weather is not touched as it starts";
        const auto& notices = app.collected<common::Notify>();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].text, "THUNDERSTORM! STAY OFF THE HILLS. AND MAYBE THE TREES.");
        EXPECT_EQ(notices[0].kind, 0);
    }
}

TEST(StormsDirector, AStormPushesTheRainUpAndEndsWithinItsFrame) {
    DirectorApp app;
    app.storm().active = 0.6f;
    app.storm().thunder.push_back({1000.0f, glm::vec3(0.0f), 1.0f});
    app.frames(1);
    EXPECT_FLOAT_EQ(*app.storm().active, 0.1f);
    EXPECT_FLOAT_EQ(app.weather().rain, 0.175f) << "0.35 a second on top of the clock's easing";
    EXPECT_EQ(app.weather().rain_target, 1.0f);
    app.weather().rain = 0.9f;
    const std::uint64_t before = app.storm().rng;
    app.frames(1);  // 0.1 left, a 0.5 s step: over in this frame, the rest not carried on
    EXPECT_FALSE(app.storm().active);
    EXPECT_FLOAT_EQ(app.weather().rain, 1.0f) << "never above 1";
    EXPECT_EQ(app.weather().rain_target, 0.0f);
    EXPECT_NE(app.storm().rng, before);
    EXPECT_GE(app.storm().next_storm_in, 900.0f);
    EXPECT_LT(app.storm().next_storm_in, 2400.0f);
    EXPECT_TRUE(app.storm().thunder.empty()) << "thunder not yet heard is dropped";
    ASSERT_TRUE(app.storm().rainbow);
    EXPECT_EQ(app.storm().rainbow->left, -1.0f);
    EXPECT_EQ(app.world().resource<economy::Stats>()->storms, 1u);
    const auto& notices = app.collected<common::Notify>();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "The storm's moved on. Look the other way from the sun.");
    EXPECT_EQ(notices[0].kind, 2);
    const float countdown = app.storm().next_storm_in;
    app.frames(1);
    EXPECT_FLOAT_EQ(app.storm().next_storm_in, countdown - 1.5f) << "calm again, in hard rain";
}

TEST(StormsDirector, ThunderIsPlayedOnceWhenItsSoundArrives) {
    DirectorApp app(100ms);
    const glm::vec3 far(300.0f, 0.0f, 0.0f), near(10.0f, 0.0f, 0.0f), later(0.0f, 0.0f, 50.0f);
    app.storm().thunder = {{0.05f, far, 0.6f}, {0.1f, near, 1.5f}, {0.25f, later, 1.0f}};
    app.frames(1);  // clock 0.1
    auto& sounds = app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 4u) << "both that are due, in the same frame";
    ASSERT_EQ(app.storm().thunder.size(), 1u);
    EXPECT_EQ(app.storm().thunder[0].at, later);
    for (std::size_t i = 0; i < 4; i += 2) {
        EXPECT_EQ(sounds[i].sound, common::Sfx::Explosion);
        EXPECT_FLOAT_EQ(sounds[i].pitch, 0.35f);
        EXPECT_EQ(sounds[i + 1].sound, common::Sfx::Thud);
        EXPECT_FLOAT_EQ(sounds[i + 1].pitch, 0.3f);
        EXPECT_FLOAT_EQ(sounds[i + 1].volume, 0.8f * sounds[i].volume);
        EXPECT_EQ(sounds[i].at, sounds[i + 1].at);
    }
    EXPECT_EQ(sounds[0].at, far);
    EXPECT_FLOAT_EQ(sounds[0].volume, 0.6f);
    app.frames(1);  // clock 0.2: nothing new
    EXPECT_EQ(sounds.size(), 4u);
    app.frames(1);
    ASSERT_EQ(sounds.size(), 6u);
    EXPECT_EQ(sounds[4].at, later);
    EXPECT_TRUE(app.storm().thunder.empty());
    app.frames(3);
    EXPECT_EQ(sounds.size(), 6u) << "never played twice";
}

}  // namespace
