// The landmarks in the whole game: a big wheel and a lighthouse, spawned by the game's own
// spawner on a deck raised over the spawn so that no hill hides them. By day both stand and
// the wheel turns; at night the lamp shines, the beam shows and the bulbs chase. With
// QUILL_SHOT_DIR set the pictures are kept there: landmarks_day.png, landmarks_day_later.png,
// landmarks_night.png, landmarks_night_later.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"

namespace {

constexpr float kDeckLift = 30.0f;

struct Scene {
    test::TempSaves saves;
    test::Game game;
    glm::vec3 wheel{0.0f}, lighthouse{0.0f}, eye{0.0f};

    Scene() {
        if (!game.playing()) return;
        const glm::vec3 spawn = game.player_position();
        const float deck_y = game.ground(spawn.x, spawn.z) + kDeckLift;
        const glm::vec3 deck{spawn.x + 80.0f, deck_y, spawn.z};
        game.box(deck - glm::vec3(0.0f, 0.5f, 0.0f), {70.0f, 1.0f, 90.0f}, {0.45f, 0.47f, 0.45f});
        wheel = deck + glm::vec3(0.0f, 0.0f, -14.0f);
        lighthouse = deck + glm::vec3(6.0f, 0.0f, 22.0f);
        eye = deck + glm::vec3(-52.0f, 14.0f, 4.0f);

        eng::World& w = game.world();
        auto& clock = *w.resource_mut<sky::TimeOfDay>();
        clock.speed = 0.0f;
        clock.time = 0.5f;
        landmarks::LandmarkSite a;
        a.kind = landmarks::LandmarkKind::FerrisWheel;
        a.position = wheel;
        a.yaw = -1.5707964f;  // its front toward the camera
        a.radius = 18.0f;
        landmarks::LandmarkSite b;
        b.kind = landmarks::LandmarkKind::Lighthouse;
        b.position = lighthouse;
        b.radius = 12.0f;
        w.resource_mut<landmarks::LandmarkSites>()->sites = {a, b};
        // The island's own wheel goes: with two wheels on the island neither turns.
        while (const auto planned = eng::find_by_name(w, "The Wheel of Mild Fun")) w.despawn(*planned);

        // The game's own spawner, run once more for the listed sites.
        const eng::ScheduleLabel fixture{0x4C414E44ull, "LandmarksFixture"};
        game.app.add_systems(fixture, eng::systems<landmarks::spawn_landmarks>());
        game.app.schedules().run(fixture, w);
        game.look(eye, deck + glm::vec3(0.0f, 13.0f, 2.0f));
        game.frames(3);
    }

    std::optional<glm::vec2> pixel(glm::vec3 p) { return game.pixel_of(p); }
};

// The mean linear colour of a square of half size `half` about a pixel.
glm::vec3 around(const eng::Screenshot& shot, glm::vec2 at, int half) {
    const glm::ivec2 c{int(at.x), int(at.y)};
    return test::mean_colour(shot, c - half, c + half);
}

// The mean change per pixel and channel (0 to 1, sRGB-encoded) in a square about a pixel.
float difference(const eng::Screenshot& a, const eng::Screenshot& b, glm::vec2 at, int half) {
    double sum = 0.0;
    std::size_t n = 0;
    for (int y = int(at.y) - half; y <= int(at.y) + half; ++y)
        for (int x = int(at.x) - half; x <= int(at.x) + half; ++x) {
            if (x < 0 || y < 0 || x >= int(a.width) || y >= int(a.height)) continue;
            const std::size_t i = (std::size_t(y) * a.width + std::size_t(x)) * 4;
            for (std::size_t c = 0; c < 3; ++c) sum += std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) / 255.0;
            n += 3;
        }
    return n ? float(sum / double(n)) : 0.0f;
}

float brightness(glm::vec3 c) { return c.r + c.g + c.b; }

class LandmarksPlayGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::has_gl()); }
};

}  // namespace

TEST_F(LandmarksPlayGl, TheWheelTurnsByDayAndTheLightsComeOnAtNight) {
    Scene s;
    ASSERT_TRUE(s.game.playing());
    eng::World& w = s.game.world();
    ASSERT_NE(eng::find_by_name(w, "The Wheel of Mild Fun"), std::nullopt);
    ASSERT_NE(eng::find_by_name(w, "The Lighthouse"), std::nullopt);

    const auto hub = s.pixel(s.wheel + glm::vec3(0.0f, 14.5f, 0.0f));
    const auto rim = s.pixel(s.wheel + glm::vec3(0.0f, 25.0f, 0.0f));
    const auto tower = s.pixel(s.lighthouse + glm::vec3(0.0f, 9.0f, 0.0f));
    const auto lamp = s.pixel(s.lighthouse + glm::vec3(0.0f, 18.4f, 0.0f));
    ASSERT_TRUE(hub && rim && tower && lamp);

    // By day: both stand against the sky, and two seconds later the wheel has turned.
    s.game.draw_world(false);
    const auto day = s.game.shot("landmarks_day");
    ASSERT_TRUE(day);
    const glm::vec3 sky = around(*day, {float(day->width) / 2.0f, 8.0f}, 6);
    EXPECT_GT(brightness(glm::abs(around(*day, *tower, 4) - sky)), 0.05f) << "the tower stands out from the sky";
    s.game.seconds(2.0f);
    const auto later = s.game.shot("landmarks_day_later");
    ASSERT_TRUE(later);
    EXPECT_GT(difference(*day, *later, *hub, std::max(8, int(std::abs(rim->y - hub->y)))), 0.004f)
        << "spokes and gondolas have moved";
    EXPECT_LT(difference(*day, *later, *tower, 4), 0.02f) << "the tower stands still";

    // At night: the lamp glows and the bulbs chase each other half a second apart.
    w.resource_mut<sky::TimeOfDay>()->time = 0.95f;
    s.game.frames(4);
    const auto night = s.game.shot("landmarks_night");
    ASSERT_TRUE(night);
    const glm::vec3 glow = around(*night, *lamp, 3);
    EXPECT_GT(brightness(glow), 1.2f) << "the lamp room is lit";
    EXPECT_GT(brightness(glow), 3.0f * brightness(around(*night, *tower, 3))) << "brighter than the tower below it";
    bool shown = false;
    w.query<const eng::InheritedVisibility&, eng::With<landmarks::Beam>>().each(
        [&](const eng::InheritedVisibility& v) { shown = v.visible; });
    EXPECT_TRUE(shown) << "the beam shows in the dark";
    const auto& glows = *w.resource<landmarks::LandmarkMaterials>();
    const auto& materials = *w.resource<eng::Assets<eng::StandardMaterial>>();
    const float first_a = materials.get(glows.wheel_lights_a)->emissive.r;
    s.game.seconds(0.5f);
    EXPECT_NE(materials.get(glows.wheel_lights_a)->emissive.r, first_a) << "the first set has swapped";
    const auto night_later = s.game.shot("landmarks_night_later");
    ASSERT_TRUE(night_later);
    EXPECT_GT(difference(*night, *night_later, *hub, std::max(8, int(std::abs(rim->y - hub->y)))), 0.004f)
        << "the bulbs have swapped";
}
