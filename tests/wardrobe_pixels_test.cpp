// The wardrobe on screen: a truck in chrome, matte and glowing paint with a disco underglow at
// night, and the player in every hat.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "characters/assets.h"
#include "characters/spawn.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "support/colour.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/wardrobe_world.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"

namespace {

using eng::Entity;

constexpr glm::vec4 kSky{0.01f, 0.01f, 0.015f, 1.0f};
constexpr glm::uvec2 kSize{320, 200};

struct Showroom : test::WardrobeWorld {
    eng::Handle<eng::Image> image;
    Entity sun;

    Showroom() : WardrobeWorld({}, [](test::HeadlessApp& app) {
        eng::Window window;
        window.title = "wardrobe pictures";
        window.resolution = {64, 64};
        app.add_plugins(eng::WindowPlugin{window}, eng::RenderPlugin{});
        app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
    }) {
        eng::DirectionalLight light;
        light.illuminance = 8000.0f;
        sun = world().spawn(light, eng::Transform{}.looking_at(glm::vec3(0.5f, -0.7f, 0.3f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 300.0f});
    }
    Entity camera(glm::vec3 from, glm::vec3 at) {
        return test::spawn_picture_camera(world(), kSize, kSky, image, eng::Transform::from_translation(from).looking_at(at));
    }
    std::optional<eng::Screenshot> picture(Entity cam) {
        world().get_mut<eng::Camera>(cam)->is_active = true;
        std::optional<eng::Screenshot> shot = test::capture_camera(*this, cam);
        world().get_mut<eng::Camera>(cam)->is_active = false;
        return shot;
    }
    glm::vec2 on_screen(Entity cam, glm::vec3 p) {
        const auto at = eng::world_to_viewport(*world().get<eng::Camera>(cam), *world().get<eng::GlobalTransform>(cam),
                                               *world().get<eng::Perspective>(cam), p);
        return at ? *at : glm::vec2(-1.0f);
    }
    // The mean colour of a 7 x 7 patch, sRGB 0..1.
    static glm::vec3 patch(const eng::Screenshot& shot, glm::vec2 c) {
        const test::Picture pic{shot};
        glm::vec3 sum(0.0f);
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) sum += pic.at(int(c.x) + dx, int(c.y) + dy);
        return sum / 49.0f;
    }
};

float luminance(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

}  // namespace

TEST(WardrobePixelsGl, TheTruckWearsChromeMatteAndAGlowWithDiscoUnderneathAtNight) {
    ASSERT_TRUE(test::has_gl());
    economy::Stats s;
    s.paint = 8;
    Showroom app;
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    app.stats() = s;
    const Entity truck = app.with_commands([&](eng::Commands& c) {
        return vehicles::spawn_vehicle(c, *app.world().resource<vehicles::VehicleModelCache>(),
                                       *app.world().resource_mut<eng::Assets<eng::Mesh>>(), app.materials(),
                                       vehicles::VehicleKind::PickupTruck, glm::vec3(0.0f), 0.0f,
                                       eng::srgb_to_linear(glm::vec4(0.8f, 0.2f, 0.1f, 1.0f)), vehicles::kNobody, 3);
    });
    app.state().vehicle = truck;
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    const glm::vec3 half = app.world().get<vehicles::Vehicle>(truck)->half_extents;
    const Entity cam = app.camera({-9.0f, 0.2f, 1.5f}, {0.0f, -0.2f, 0.0f});
    app.frames(3);
    const glm::vec2 door = app.on_screen(cam, {-half.x, 0.0f, 0.4f});
    const auto chrome = app.picture(cam);
    ASSERT_TRUE(chrome);
    app.stats().paint = 7;
    app.frames(2);
    const auto matte = app.picture(cam);
    ASSERT_TRUE(matte);
    const glm::vec3 shiny = Showroom::patch(*chrome, door), flat = Showroom::patch(*matte, door);
    EXPECT_FALSE(test::hue(shiny, 0.35f)) << "chrome is no colour";
    EXPECT_GT(luminance(shiny), luminance(flat) + 0.05f) << "chrome outshines midnight matte";

    // Night: the glow paint lights itself and the disco bars shine under the body.
    app.stats().paint = wardrobe::kGlowInTheDark;
    app.stats().underglow = wardrobe::kDisco;
    app.world().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    app.world().get_mut<eng::DirectionalLight>(app.sun)->illuminance = 5.0f;
    app.frames(3);
    const auto night = app.picture(cam);
    ASSERT_TRUE(night);
    const glm::vec3 glow = Showroom::patch(*night, door);
    const std::optional<float> glow_hue = test::hue(glow, 0.2f);
    ASSERT_TRUE(glow_hue) << glow.r << " " << glow.g << " " << glow.b;
    EXPECT_GT(*glow_hue, 80.0f);
    EXPECT_LT(*glow_hue, 150.0f);
    EXPECT_GT(luminance(glow), 0.2f);
    const wardrobe::UnderglowFootprint f = wardrobe::underglow_footprint(
        app.world().resource<vehicles::VehicleModelCache>()->model(vehicles::VehicleKind::PickupTruck).body, 0);
    const glm::vec2 bar = app.on_screen(cam, {-f.half_width, f.bottom - 0.03f, 0.5f * (f.z_min + f.z_max)});
    const test::Picture pic{*night};
    int lit = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -30; dx <= 30; ++dx) {
            const glm::vec3 c = pic.at(int(bar.x) + dx, int(bar.y) + dy);
            lit += luminance(c) > 0.4f && test::hue(c, 0.3f).has_value();
        }
    EXPECT_GT(lit, 20) << "the neon bar under the flank";
    EXPECT_FALSE(app.exit_requested());
}

TEST(WardrobePixelsGl, ThePlayerWearsEveryHat) {
    ASSERT_TRUE(test::has_gl());
    Showroom app;
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    app.stats().owned_hats = ~0u;
    app.stats().rank = 20;
    app.stats().gnomes = ~0ull;
    app.stats().trophies[0] = ~static_cast<unsigned __int128>(0);
    app.stats().hat = wardrobe::kNoHat;
    app.spawn_player({0.0f, 0.83f, 0.0f}, 0.0f);
    app.send(wardrobe::request(wardrobe::RequestKind::ChooseHat, wardrobe::kNoHat));
    app.frames(3);
    const glm::vec3 head{0.0f, 1.62f, 0.0f};
    const Entity cam = app.camera(head + glm::vec3(0.0f, 0.25f, -2.6f), head + glm::vec3(0.0f, 0.12f, 0.0f));
    const auto bare = app.picture(cam);
    ASSERT_TRUE(bare);
    const glm::vec2 crown = app.on_screen(cam, head + glm::vec3(0.0f, 0.3f, 0.0f));
    for (std::uint8_t row = 0; row < wardrobe::HATS.size(); ++row) {
        app.send(wardrobe::request(wardrobe::RequestKind::ChooseHat, row));
        app.frames(2);
        const auto worn = app.picture(cam);
        ASSERT_TRUE(worn);
        const std::size_t changed = test::changed_near(test::Picture{*worn}, test::Picture{*bare}, crown, 40);
        if (row == wardrobe::kNoHat)
            EXPECT_EQ(changed, 0u) << wardrobe::HATS[row].name;
        else
            EXPECT_GT(changed, 60u) << wardrobe::HATS[row].name;
    }
}
