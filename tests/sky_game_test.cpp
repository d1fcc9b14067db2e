// The whole game's sky on a real window: noon, dusk and night seen from over the sea.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/render.h"
#include "entry/entry.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"

namespace {

struct Shot {
    eng::Screenshot shot;
    glm::ivec3 at(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
        return {shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]};
    }
    // The mean colour of a band of rows, as fractions of the height.
    glm::vec3 band(float from, float to) const {
        glm::dvec3 sum(0.0);
        std::size_t n = 0;
        for (auto y = std::uint32_t(from * float(shot.height)); y < std::uint32_t(to * float(shot.height)); ++y)
            for (std::uint32_t x = 0; x < shot.width; x += 4, ++n) sum += glm::dvec3(at(x, y));
        return glm::vec3(sum / double(std::max<std::size_t>(n, 1)));
    }
};

std::string show(glm::vec3 c) { return fmt::format("({:.0f}, {:.0f}, {:.0f})", c.r, c.g, c.b); }

// The game from its own assembly, waited through loading, its camera held over the sea west
// of the island looking at the horizon, and the clock stopped.
class SkyGameGl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(test::has_gl());
        entry::build_game(app);
        // Four 4096² cascades are slow on a software GL; the picture needs no fine shadows.
        app.insert_resource(eng::DirectionalLightShadowMap{1024});
        // Loading waits for the sound bank too, which takes a while under the sanitizers.
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!playing() && std::chrono::steady_clock::now() < until) app.update();
        ASSERT_TRUE(playing());
        test::leave_title(app);
        app.world().resource_mut<camera::CamRig>()->override_pose =
            std::pair{glm::vec3(-1500.0f, 25.0f, 0.0f), glm::vec3(-3000.0f, 25.0f, 0.0f)};
        app.world().resource_mut<sky::TimeOfDay>()->speed = 0.0f;
    }

    bool playing() {
        const auto* state = app.world().resource<eng::State<common::AppState>>();
        return state && state->get() == common::AppState::Playing;
    }

    // The window at a time of day, once the dome and the reflection have caught up.
    std::optional<Shot> at_time(float time) {
        app.world().resource_mut<sky::TimeOfDay>()->time = time;
        // Let the last picture's message age out, so the one taken next is this one.
        for (int i = 0; i < 3; ++i) app.update();
        const std::optional<eng::ScreenshotCaptured> got = test::capture_window(app, 8, 40);
        if (!got) return std::nullopt;
        if (const char* dir = std::getenv("QUILL_SKY_SHOTS"))
            (void)eng::save_screenshot(got->shot, fmt::format("{}/sky_{:.2f}.png", dir, time));
        return Shot{got->shot};
    }

    eng::App app;
};

TEST_F(SkyGameGl, NoonDuskAndNightEachHaveTheirLook) {
    // Noon: a blue sky over a lit sea.
    const std::optional<Shot> noon = at_time(0.5f);
    ASSERT_TRUE(noon);
    const glm::vec3 noon_sky = noon->band(0.05f, 0.3f), noon_sea = noon->band(0.7f, 0.95f);
    EXPECT_GT(noon_sky.b, noon_sky.r + 30.0f) << show(noon_sky);
    EXPECT_GT(noon_sky.b, 120.0f) << show(noon_sky);
    EXPECT_GT(noon_sea.b + noon_sea.g, 80.0f) << "the sea is lit: " << show(noon_sea);
    EXPECT_GE(noon_sea.b, noon_sea.r) << show(noon_sea);

    // Dusk: the sun sets ahead, and the horizon glows orange.
    const std::optional<Shot> dusk = at_time(0.79f);
    ASSERT_TRUE(dusk);
    const glm::vec3 horizon = dusk->band(0.38f, 0.5f);
    EXPECT_GT(horizon.r, horizon.g) << show(horizon);
    EXPECT_GT(horizon.g, horizon.b) << show(horizon);
    EXPECT_GT(horizon.r, horizon.b + 40.0f) << show(horizon);

    // Night: a dark sky with stars in it.
    const std::optional<Shot> night = at_time(0.95f);
    ASSERT_TRUE(night);
    const glm::vec3 night_sky = night->band(0.05f, 0.4f);
    EXPECT_LT(night_sky.r + night_sky.g + night_sky.b, 0.25f * (noon_sky.r + noon_sky.g + noon_sky.b))
        << show(night_sky);
    const int dark = int(night_sky.r + night_sky.g + night_sky.b);
    std::size_t stars = 0;
    for (std::uint32_t y = night->shot.height / 20; y < night->shot.height * 2 / 5; ++y)
        for (std::uint32_t x = 0; x < night->shot.width; ++x) {
            const glm::ivec3 c = night->at(x, y);
            stars += c.r + c.g + c.b > dark + 120;
        }
    EXPECT_GT(stars, 20u) << "bright points in the night sky";
}

}  // namespace
