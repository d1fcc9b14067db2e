// The studio's picture under Xvfb: the pickup on its deck, the monster truck in chrome over a
// pink glow, clear corners for the menu's page behind, and the world's own camera drawing
// what it drew before the studio switched on. In the whole game, the pickup asked for by a
// test shows on its deck; the game itself asks for nothing until a page wants it. Then, with
// money given, Tab opens the garage with the pickup turning in the card's picture over its stat
// bars; buying the Hatchback and an engine level shows at once; in the wardrobe the Baseball Cap
// bought is worn in the square picture; in the paint shop Pool Blue turns the pickup blue.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "economy/economy.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "menu_state/menu_state.h"
#include "menu_widgets/menu_widgets.h"
#include "showroom/showroom.h"
#include "support/colour.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/picture.h"
#include "support/saves.h"
#include "support/wardrobe_world.h"
#include "ui_kit/ui_kit.h"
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

namespace ui = eng::ui;
using menu::MenuAction;
using K = MenuAction::Kind;

std::optional<Entity> button_of(eng::World& w, MenuAction action) {
    std::optional<Entity> found;
    w.query<Entity, const MenuAction&, const ui::Interaction&>().each(
        [&](Entity e, const MenuAction& a, const ui::Interaction&) {
            if (a == action) found = e;
        });
    return found;
}

// Presses the page's button as the keyboard does (focused, then Enter), wherever the page has
// scrolled it, and lets the page rebuild.
void press(test::Game& game, MenuAction action) {
    const std::optional<Entity> b = button_of(game.world(), action);
    ASSERT_TRUE(b) << "no button of kind " << int(action.kind) << " (" << int(action.first) << ", "
                   << int(action.second) << ")";
    game.world().resource_mut<menu::MenuCursor>()->focused = *b;
    game.tap(eng::KeyCode::Enter);
    game.frames(3);
}

bool shows(eng::World& w, std::string_view text) {
    bool found = false;
    w.query<const ui::Text&>().each([&](const ui::Text& t) { found = found || t.text == text; });
    return found;
}

// Where the page shows the studio's picture.
std::optional<ui::Rect> picture_rect(eng::World& w) {
    std::optional<ui::Rect> found;
    const eng::Handle<eng::Image> image = w.resource<showroom::Showroom>()->image;
    w.query<const ui::ImageNode&, const ui::ComputedNode&>().each([&](const ui::ImageNode& n, const ui::ComputedNode& c) {
        if (n.image == image.id() && c.layout.displayed) found = c.layout.rect();
    });
    return found;
}

Counts count_in(const eng::Screenshot& shot, const ui::Rect& r, float lo, float hi) {
    return count(shot, glm::ivec2(r.min), glm::ivec2(r.max), lo, hi);
}

TEST(ShowroomGameGl, ARideAskedForInTheGameShowsThePickupOnItsDeck) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;
    test::Game game;
    ASSERT_TRUE(game.playing());
    game.frames(2);
    const eng::Entity camera = game.world().resource<showroom::Showroom>()->camera;
    EXPECT_FALSE(game.world().get<eng::Camera>(camera)->is_active) << "no page asks for anything yet";
    EXPECT_FALSE(game.world().resource<showroom::Showroom>()->shown);
    EXPECT_TRUE(game.world().resource<showroom::Showroom>()->environment_added) << "the sky's reflection lights it";
    // Tab opens the garage, which asks for the kind selected: the pickup when none is.
    game.world().resource_mut<economy::Stats>()->money = 100000;
    game.tap(eng::KeyCode::Tab);
    game.frames(3);
    ASSERT_EQ(game.world().resource<menu::MenuState>()->screen, menu::MenuState::Garage);
    EXPECT_EQ(game.world().resource<showroom::Subject>()->wanted, showroom::Showcase(Ride{VehicleKind::PickupTruck}));
    ASSERT_TRUE(game.world().get<eng::Camera>(camera)->is_active);
    const std::optional<eng::Screenshot> shot = test::capture_camera(game.app, camera);
    ASSERT_TRUE(shot);
    keep(*shot, "showroom_game_pickup");
    expect_clear_corners(*shot);
    const Counts middle = count(*shot, {280, 120}, {480, 280}, 340.0f, 15.0f);
    EXPECT_GT(middle.opaque, 180 * 140);
    EXPECT_GT(middle.hued, 3000) << "the pickup's red";

    // ---- the garage page around it ----
    eng::World& w = game.world();
    game.frames(21);  // the panels slide in
    const std::optional<eng::Screenshot> garage = game.shot("showroom_game_garage");
    ASSERT_TRUE(garage);
    const std::optional<ui::Rect> card = picture_rect(w);
    ASSERT_TRUE(card) << "the card shows the turntable";
    EXPECT_GT(count_in(*garage, *card, 340.0f, 15.0f).hued, 2000) << "the pickup's red on the card";
    // The stat bars: sky-blue fills on their tracks under the picture.
    int sky_bars = 0;
    w.query<const ui::BackgroundColor&, const ui::ComputedNode&, const eng::ChildOf&>().each(
        [&](const ui::BackgroundColor& bg, const ui::ComputedNode& c, const eng::ChildOf& up) {
            if (bg.color != menu::palette::kSky || !c.layout.displayed || c.layout.size.x < 4.0f) return;
            const ui::ComputedNode* track = w.get<ui::ComputedNode>(up.parent);
            const float s = w.resource<ui::UiTarget>()->scale_factor;
            if (!track || std::abs(track->layout.size.x - 300.0f * s) > 2.0f * s) return;
            const ui::Rect r = c.layout.rect();
            const glm::vec3 mid = test::Picture{*garage}.at(int((r.min.x + r.max.x) / 2), int((r.min.y + r.max.y) / 2));
            const std::optional<float> h = test::hue(mid, 0.3f);
            sky_bars += h && *h > 180.0f && *h < 215.0f && r.min.y > card->max.y;
        });
    EXPECT_EQ(sky_bars, 6) << "six stat bars drawn sky blue";

    press(game, {K::SelectVehicle, 2, 0});
    press(game, {K::BuyVehicle, 2, 0});
    EXPECT_TRUE(shows(w, "Purchased: Hatchback of Mild Regret. Press SPAWN to have it delivered (somehow)."));
    const std::optional<Entity> deliver = button_of(w, {K::OrderDelivery, 2, 0});
    ASSERT_TRUE(deliver) << "DELIVER IT in place of BUY";
    const ui_kit::Anim* wobble = w.get<ui_kit::Anim>(*deliver);
    EXPECT_TRUE(wobble && wobble->kind == ui_kit::AnimKind::Wobble) << "the new button wobbles";
    const std::optional<Entity> tile = button_of(w, {K::SelectVehicle, 2, 0});
    ASSERT_TRUE(tile);
    const std::vector<Entity> tile_texts = w.get<eng::Children>(*tile)->list;
    ASSERT_EQ(tile_texts.size(), 2u);
    EXPECT_EQ(w.get<ui::Text>(tile_texts[1])->text, "OWNED");
    press(game, {K::TuneVehicle, 0, 2});
    EXPECT_TRUE(shows(w, "ENGINE  #--"));

    // ---- the wardrobe: the cap bought is worn in the square picture ----
    w.resource_mut<menu::MenuState>()->open(menu::MenuState::Wardrobe);
    game.frames(24);
    const std::optional<eng::Screenshot> bare = game.shot("showroom_game_wardrobe_before");
    press(game, {K::ChangeLook, 0, 3});
    EXPECT_EQ(w.resource<economy::Stats>()->hat, 3) << "bought and worn";
    EXPECT_TRUE(shows(w, "WEARING"));
    game.frames(12);
    const std::optional<eng::Screenshot> capped = game.shot("showroom_game_wardrobe");
    const std::optional<ui::Rect> square = picture_rect(w);
    ASSERT_TRUE(bare && capped && square);
    EXPECT_NEAR(square->size().x, square->size().y, 1.0f) << "the middle square";
    // The hard hat's yellow gives way to the cap's red.
    const Counts red_before = count_in(*bare, *square, 345.0f, 10.0f);
    const Counts red_after = count_in(*capped, *square, 345.0f, 10.0f);
    EXPECT_GT(red_after.hued, red_before.hued + 150) << "the red cap on the figure";

    // ---- the paint shop: Pool Blue on the player's pickup ----
    w.resource_mut<menu::MenuState>()->open(menu::MenuState::PaintShop);
    game.frames(24);
    press(game, {K::ChangeLook, 2, 2});
    EXPECT_EQ(w.resource<economy::Stats>()->paint, 2);
    EXPECT_TRUE(shows(w, "Pool Blue"));
    game.frames(12);
    const std::optional<eng::Screenshot> paint = game.shot("showroom_game_paint_shop");
    const std::optional<ui::Rect> wide = picture_rect(w);
    ASSERT_TRUE(paint && wide);
    EXPECT_GT(count_in(*paint, *wide, 195.0f, 225.0f).hued, 2000) << "the pickup in Pool Blue";
}

}  // namespace
