// The studio's picture under Xvfb: the pickup on its deck, the monster truck in chrome over a
// pink glow, clear corners for the menu's page behind, and the world's own camera drawing
// what it drew before the studio switched on. In the whole game, the pickup asked for by a
// test shows on its deck; the game itself asks for nothing yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/render.h"
#include "engine/transform.h"
#include "showroom/showroom.h"
#include "support/colour.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "support/wardrobe_world.h"
#include "vehicles/cache.h"

namespace {

using eng::Entity;
using showroom::Ride;
using vehicles::VehicleKind;

// Keeps the picture as NAME.png in the folder QUILL_SHOT_DIR names, when it is set.
void keep(const eng::Screenshot& shot, const std::string& name) {
    if (const char* dir = std::getenv("QUILL_SHOT_DIR")) {
        EXPECT_TRUE(eng::save_screenshot(shot, std::string(dir) + "/" + name + ".png").ok());
    }
}

struct Counts {
    int opaque = 0, clear = 0, hued = 0;
};
// Over a rectangle of the picture: pixels fully drawn, fully clear, and of a hue in [lo, hi).
Counts count(const eng::Screenshot& shot, glm::ivec2 from, glm::ivec2 to, float lo, float hi) {
    Counts c;
    const test::Picture pic{shot};
    for (int y = from.y; y < to.y; ++y)
        for (int x = from.x; x < to.x; ++x) {
            const std::uint8_t a = shot.rgba[(std::size_t(y) * shot.width + std::size_t(x)) * 4 + 3];
            c.opaque += a == 255;
            c.clear += a == 0;
            const std::optional<float> h = test::hue(pic.at(x, y), 0.3f);
            c.hued += h && ((*h >= lo && *h < hi) || (lo > hi && (*h >= lo || *h < hi)));
        }
    return c;
}

// Above the deck the picture is clear, for the menu's page to show through; the deck, 7 m
// across the studio's floor, runs out of the frame at the bottom.
void expect_clear_corners(const eng::Screenshot& shot) {
    const int w = int(shot.width), h = int(shot.height);
    for (const glm::ivec2 corner : {glm::ivec2(0, 0), glm::ivec2(w - 24, 0)})
        EXPECT_EQ(count(shot, corner, corner + glm::ivec2(24), 0, 0).clear, 24 * 24)
            << "corner " << corner.x << ", " << corner.y;
    for (const glm::ivec2 corner : {glm::ivec2(0, h - 24), glm::ivec2(w - 24, h - 24)})
        EXPECT_EQ(count(shot, corner, corner + glm::ivec2(24), 0, 0).opaque, 24 * 24)
            << "corner " << corner.x << ", " << corner.y;
}

// The wardrobe's world with a window, the vehicle models and the studio.
struct StudioApp : test::WardrobeWorld {
    StudioApp() : WardrobeWorld({}, [](test::HeadlessApp& app) {
        eng::Window window;
        window.title = "studio pictures";
        window.resolution = {64, 64};
        app.add_plugins(eng::WindowPlugin{window}, eng::RenderPlugin{}, showroom::ShowroomPlugin{});
        app.add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
    }) {}
    showroom::Showroom& studio() { return *world().resource_mut<showroom::Showroom>(); }
    void ask(std::optional<showroom::Showcase> wanted) {
        world().resource_mut<showroom::Subject>()->wanted = std::move(wanted);
    }
    std::optional<eng::Screenshot> picture() {
        frames(2);
        return test::capture_camera(*this, studio().camera);
    }
};

TEST(ShowroomGl, ThePickupStandsOnItsDeckWithClearCorners) {
    ASSERT_TRUE(test::has_gl());
    StudioApp app;
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";
    app.ask(Ride{VehicleKind::PickupTruck});
    const std::optional<eng::Screenshot> shot = app.picture();
    ASSERT_TRUE(shot);
    ASSERT_EQ(shot->width, 760u);
    ASSERT_EQ(shot->height, 400u);
    keep(*shot, "showroom_pickup");
    expect_clear_corners(*shot);
    // The red truck fills the middle; the deck spreads out below it.
    const Counts middle = count(*shot, {280, 120}, {480, 280}, 340.0f, 15.0f);
    EXPECT_GT(middle.opaque, 180 * 140);
    EXPECT_GT(middle.hued, 3000) << "the pickup's red";
    EXPECT_GT(count(*shot, {40, 330}, {720, 360}, 0, 0).opaque, 500) << "the deck under it";
}

TEST(ShowroomGl, TheMonsterTruckWearsChromeOverAPinkGlow) {
    ASSERT_TRUE(test::has_gl());
    StudioApp app;
    ASSERT_FALSE(app.exit_requested());
    app.ask(Ride{VehicleKind::MonsterTruck, true, 0, 0});
    const std::optional<eng::Screenshot> factory = app.picture();
    app.ask(Ride{VehicleKind::MonsterTruck, true, 8, 1});  // "Chrome", "Hot Pink"
    const std::optional<eng::Screenshot> chrome = app.picture();
    ASSERT_TRUE(factory && chrome);
    keep(*chrome, "showroom_monster_truck_chrome");
    expect_clear_corners(*chrome);
    const glm::ivec2 from{0, 0}, to{760, 400};
    const int green_before = count(*factory, from, to, 90.0f, 160.0f).hued;
    const int green_after = count(*chrome, from, to, 90.0f, 160.0f).hued;
    EXPECT_GT(green_before, 4000) << "its own green";
    EXPECT_LT(green_after, green_before / 4) << "chrome over the green";
    EXPECT_GT(count(*chrome, from, to, 300.0f, 345.0f).hued, count(*factory, from, to, 300.0f, 345.0f).hued + 200)
        << "the pink glow under it";
}

TEST(ShowroomGl, TheWorldsCameraDrawsTheSameWithTheStudioOn) {
    ASSERT_TRUE(test::has_gl());
    StudioApp app;
    ASSERT_FALSE(app.exit_requested());
    eng::World& w = app.world();
    eng::DirectionalLight sun;
    sun.illuminance = 8000.0f;
    sun.shadows = true;
    w.spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -1.0f, 0.2f)), eng::Visibility{});
    eng::PointLight lamp;
    lamp.color = {1.0f, 0.2f, 0.1f};
    w.spawn(lamp, eng::Transform::from_xyz(2.0f, 1.0f, 1.0f), eng::Visibility{});
    w.insert_resource(eng::AmbientLight{glm::vec3(1.0f), 200.0f});
    eng::StandardMaterial grey;
    grey.base_color = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
    const auto material = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add(grey);
    auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
    w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::plane(glm::vec2(30.0f)))}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
            eng::Transform{}, eng::Visibility{});
    w.spawn(eng::Mesh3d{meshes.add(eng::Mesh::cuboid(glm::vec3(1.5f)))}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
            eng::Transform::from_xyz(0.0f, 1.0f, 0.0f), eng::Visibility{});
    eng::Handle<eng::Image> image;
    const Entity cam = test::spawn_picture_camera(w, {160, 100}, glm::vec4(0.2f, 0.3f, 0.5f, 1.0f), image,
                                                  eng::Transform::from_xyz(5.0f, 5.0f, 7.0f).looking_at(glm::vec3(0.0f)));
    w.get_mut<eng::Camera>(cam)->is_active = true;
    app.frames(2);
    const std::optional<eng::Screenshot> before = test::capture_camera(app, cam);
    app.ask(Ride{VehicleKind::PoliceCruiser, true, 10, 5});  // glowing paint, disco underglow
    app.frames(2);
    ASSERT_TRUE(w.get<eng::Camera>(app.studio().camera)->is_active);
    const std::optional<eng::Screenshot> after = test::capture_camera(app, cam);
    ASSERT_TRUE(before && after);
    ASSERT_EQ(before->rgba.size(), after->rgba.size());
    int worst = 0;
    for (std::size_t i = 0; i < before->rgba.size(); ++i)
        worst = std::max(worst, std::abs(int(before->rgba[i]) - int(after->rgba[i])));
    EXPECT_LE(worst, 1) << "the studio's lights and camera took nothing of the world's";
}

TEST(ShowroomGameGl, ARideAskedForInTheGameShowsThePickupOnItsDeck) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::Game game;
    ASSERT_TRUE(game.playing());
    game.frames(2);
    const eng::Entity camera = game.world().resource<showroom::Showroom>()->camera;
    EXPECT_FALSE(game.world().get<eng::Camera>(camera)->is_active) << "the game asks for nothing yet";
    EXPECT_FALSE(game.world().resource<showroom::Showroom>()->shown);
    EXPECT_TRUE(game.world().resource<showroom::Showroom>()->environment_added) << "the sky's reflection lights it";
    game.world().resource_mut<showroom::Subject>()->wanted = Ride{VehicleKind::PickupTruck};
    game.frames(3);
    ASSERT_TRUE(game.world().get<eng::Camera>(camera)->is_active);
    const std::optional<eng::Screenshot> shot = test::capture_camera(game.app, camera);
    ASSERT_TRUE(shot);
    keep(*shot, "showroom_game_pickup");
    expect_clear_corners(*shot);
    const Counts middle = count(*shot, {280, 120}, {480, 280}, 340.0f, 15.0f);
    EXPECT_GT(middle.opaque, 180 * 140);
    EXPECT_GT(middle.hued, 3000) << "the pickup's red";
}

}  // namespace
