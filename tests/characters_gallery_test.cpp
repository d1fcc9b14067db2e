// People on the screen: a gallery of looks drawn through the app with the real asset set, and
// the wardrobe's figure seen only by the camera of its layer. QUILL_GALLERY_PNG=path saves the
// gallery's picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "characters/look.h"
#include "characters/spawn.h"
#include "characters/wardrobe_model.h"
#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "support/colour.h"
#include "support/gl.h"

namespace {

using characters::Look;
using eng::Entity;

// A dark blue nothing else in the gallery wears.
constexpr glm::vec4 kBackground{0.0f, 0.0f, 0.02f, 1.0f};

// The real plugin's asset set on the renderer's stores, one sun and ambient light, and cameras
// into images.
struct GalleryApp {
    eng::App app;

    GalleryApp() {
        eng::Window window;
        window.title = "characters gallery";
        window.resolution = {64, 64};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{},
                        characters::CharactersPlugin{});
        eng::DirectionalLight sun;
        sun.illuminance = 6000.0f;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.7f, 1.0f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 400.0f});
        app.update();  // start-up builds the asset set; the window opens at the end of the frame
    }
    eng::World& world() { return app.world(); }
    const characters::CharacterAssets& assets() { return *world().resource<characters::CharacterAssets>(); }

    // `spawn(commands, assets)` queues, then the commands are applied.
    template <typename F>
    void spawn(F&& queue_them) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        queue_them(commands, assets());
        queue.apply(world());
    }

    // A camera at `from` looking at `at` into an image of its own, seeing `layers`.
    Entity camera(glm::vec3 from, glm::vec3 at, float fov_y, glm::uvec2 size, eng::RenderLayers layers) {
        const eng::Handle<eng::Image> image =
            world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
        images.push_back(image);
        eng::Camera camera;
        camera.target = eng::RenderTarget::to_image(image.id());
        camera.clear_color = {eng::ClearKind::Custom, kBackground};
        camera.order = static_cast<int>(images.size());
        eng::Perspective lens;
        lens.fov_y = fov_y;
        lens.near = 1.0f;
        lens.far = 200.0f;
        return world().spawn(camera, eng::Camera3d{}, lens, eng::Tonemapping::None, layers,
                             eng::Transform::from_translation(from).looking_at(at));
    }

    // What the camera's image shows now, a few frames after asking.
    std::optional<eng::Screenshot> picture(Entity camera) { return test::capture_camera(app, camera); }

    // Where a world point lands in the camera's image.
    std::optional<glm::ivec2> pixel_of(Entity camera, glm::vec3 point) {
        const auto at = eng::world_to_viewport(*world().get<eng::Camera>(camera),
                                               *world().get<eng::GlobalTransform>(camera),
                                               *world().get<eng::Perspective>(camera), point);
        if (!at) return std::nullopt;
        return glm::ivec2(static_cast<int>(at->x), static_cast<int>(at->y));
    }

    std::vector<eng::Handle<eng::Image>> images;
};

glm::vec3 pixel(const eng::Screenshot& shot, glm::ivec2 at) {
    const std::size_t i = (std::size_t(at.y) * shot.width + std::size_t(at.x)) * 4;
    return glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
}

bool is_background(glm::vec3 c) {
    const glm::vec3 clear(eng::linear_to_srgb(kBackground.r), eng::linear_to_srgb(kBackground.g),
                          eng::linear_to_srgb(kBackground.b));
    return glm::all(glm::lessThanEqual(glm::abs(c - clear), glm::vec3(2.5f / 255.0f)));
}

// Hue in degrees, or nothing for greys and near-black.
std::optional<float> hue(glm::vec3 c) { return test::hue(c, 0.12f); }

// The hue of the person's skin material as the screen shows it: under a white light and no
// tone curve a lit surface keeps its hue.
float skin_hue(GalleryApp& g, std::uint64_t skin) {
    const auto& palette = g.assets().skin_materials;
    const glm::vec4 linear =
        g.world().resource<eng::Assets<eng::StandardMaterial>>()->get(palette[skin % palette.size()])->base_color;
    return *hue(glm::vec3(eng::linear_to_srgb(linear.r), eng::linear_to_srgb(linear.g), eng::linear_to_srgb(linear.b)));
}

// Pixels of the skin's hue in a box round the face (head centre ± 0.13 m across, 0.12 m down
// to 0.03 m up: below most hat brims, over the cheeks and nose).
int skin_pixels(GalleryApp& g, Entity camera, const eng::Screenshot& shot, glm::vec3 head, std::uint64_t skin) {
    const auto a = g.pixel_of(camera, head + glm::vec3(-0.13f, 0.03f, -0.2f));
    const auto b = g.pixel_of(camera, head + glm::vec3(0.13f, -0.12f, -0.2f));
    if (!a || !b) return 0;
    const float want = skin_hue(g, skin);
    int count = 0;
    for (int y = std::min(a->y, b->y); y <= std::max(a->y, b->y); ++y)
        for (int x = std::min(a->x, b->x); x <= std::max(a->x, b->x); ++x) {
            if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
            const auto h = hue(pixel(shot, {x, y}));
            if (!h) continue;
            const float off = std::abs(*h - want);
            count += std::min(off, 360.0f - off) < 10.0f;
        }
    return count;
}

struct Person {
    Entity root;
    glm::vec3 feet;
    Look look;
    bool facing;  // toward the camera
};

// Three rows: a crowd drawn from one seed; every hat with every glasses, face and back piece
// among them; the same people turned round to show their backs.
TEST(CharactersGalleryGl, EveryPersonStandsInTheirColumnOverTheBackground) {
    ASSERT_TRUE(test::has_gl());
    GalleryApp g;
    ASSERT_FALSE(g.app.exit_requested()) << "no display: run the tests under xvfb-run";
    ASSERT_TRUE(g.world().has_resource<characters::CharacterAssets>());

    constexpr float kSpacing = 1.3f, kRowPitch = 2.8f;
    std::vector<Look> worn;
    for (std::uint8_t style = 0; style <= characters::hat::kTyroleanHat; ++style) {
        if (style == characters::hat::kNone) continue;
        const std::uint8_t i = static_cast<std::uint8_t>(worn.size());
        worn.push_back({.skin = i, .shirt = i, .trousers = i, .hat_colour = i,
                        .glasses = static_cast<std::uint8_t>(i % 5 + 1),
                        .face_piece = static_cast<std::uint8_t>(i % 4 + 1),
                        .back_piece = static_cast<std::uint8_t>(i % 8 + 1), .hat = style, .vest = i % 3 == 0});
    }
    std::vector<Look> crowd;
    std::uint64_t seed = 2024;
    for (int i = 0; i < 9; ++i) crowd.push_back(characters::random_look(seed));

    std::vector<Person> people;
    const auto row = [&](const std::vector<Look>& looks, float feet_y, bool facing) {
        const float left = -0.5f * kSpacing * static_cast<float>(looks.size() - 1);
        g.spawn([&](eng::Commands& commands, const characters::CharacterAssets& assets) {
            for (std::size_t i = 0; i < looks.size(); ++i) {
                const glm::vec3 feet{left + kSpacing * static_cast<float>(i), feet_y, 0.0f};
                const float yaw = facing ? 0.0f : std::numbers::pi_v<float>;
                const Entity root =
                    characters::spawn_character(commands, assets, feet + glm::vec3(0.0f, 0.83f, 0.0f), yaw, looks[i]);
                people.push_back({root, feet, looks[i], facing});
            }
        });
    };
    row(worn, 0.0f, true);
    row(worn, kRowPitch, false);
    row(crowd, 2.0f * kRowPitch, true);

    // From in front (people face -Z), far enough that the rows look nearly flat.
    const glm::vec3 middle{0.0f, 1.5f * kRowPitch - 0.2f, 0.0f};
    const Entity camera = g.camera(middle + glm::vec3(0.0f, 0.0f, -36.0f), middle, 0.27f, {1700, 820},
                                   eng::RenderLayers::layer(0));
    const auto shot = g.picture(camera);
    ASSERT_TRUE(shot.has_value());
    if (const char* path = std::getenv("QUILL_GALLERY_PNG")) {
        EXPECT_TRUE(eng::save_screenshot(*shot, path).ok()) << path;
    }

    for (std::size_t i = 0; i < people.size(); ++i) {
        const Person& p = people[i];
        SCOPED_TRACE(testing::Message() << "person " << i << " at " << p.feet.x << ", " << p.feet.y);
        const auto torso = g.pixel_of(camera, p.feet + glm::vec3(0.0f, 1.1f, -0.2f));
        ASSERT_TRUE(torso.has_value());
        EXPECT_FALSE(is_background(pixel(*shot, *torso)));
        if (p.facing) {
            EXPECT_GE(skin_pixels(g, camera, *shot, p.feet + glm::vec3(0.0f, 1.62f, 0.0f), p.look.skin), 15);
        }
        // Between this person and the next, at the knees, nothing is drawn.
        const auto gap = g.pixel_of(camera, p.feet + glm::vec3(0.5f * kSpacing, 0.35f, 0.0f));
        ASSERT_TRUE(gap.has_value());
        EXPECT_TRUE(is_background(pixel(*shot, *gap)));
    }
    // Beyond the ends of the widest row, and above the top one.
    for (const glm::vec3 empty : {glm::vec3(-9.0f, 1.0f, 0.0f), glm::vec3(9.0f, 4.0f, 0.0f),
                                  glm::vec3(0.0f, 3.0f * kRowPitch - 0.1f, 0.0f)}) {
        const auto at = g.pixel_of(camera, empty);
        ASSERT_TRUE(at.has_value());
        EXPECT_TRUE(is_background(pixel(*shot, *at))) << empty.x << ", " << empty.y;
    }
}

TEST(CharactersGalleryGl, TheWardrobeModelIsSeenOnlyByTheCameraOfItsLayer) {
    ASSERT_TRUE(test::has_gl());
    GalleryApp g;
    ASSERT_FALSE(g.app.exit_requested()) << "no display: run the tests under xvfb-run";
    const eng::RenderLayers showroom = eng::RenderLayers::layer(5);
    const Look look{.skin = 2, .shirt = 1, .hat = characters::hat::kCrown, .vest = true};
    g.spawn([&](eng::Commands& commands, const characters::CharacterAssets& assets) {
        characters::spawn_wardrobe_model(commands, assets, look, showroom, glm::vec3(0.0f));
    });
    const glm::vec3 chest{0.0f, 1.1f, 0.0f};
    const Entity showroom_camera = g.camera(chest + glm::vec3(0.0f, 0.0f, -6.0f), chest, 0.45f, {200, 200}, showroom);
    const Entity world_camera =
        g.camera(chest + glm::vec3(0.0f, 0.0f, -6.0f), chest, 0.45f, {200, 200}, eng::RenderLayers::layer(0));

    const auto seen = g.picture(showroom_camera);
    const auto unseen = g.picture(world_camera);
    ASSERT_TRUE(seen.has_value());
    ASSERT_TRUE(unseen.has_value());

    const auto torso = g.pixel_of(showroom_camera, chest + glm::vec3(0.0f, 0.0f, -0.2f));
    ASSERT_TRUE(torso.has_value());
    EXPECT_FALSE(is_background(pixel(*seen, *torso)));
    EXPECT_GE(skin_pixels(g, showroom_camera, *seen, glm::vec3(0.0f, 1.62f, 0.0f), look.skin), 30);

    int drawn = 0;
    for (std::uint32_t y = 0; y < unseen->height; ++y)
        for (std::uint32_t x = 0; x < unseen->width; ++x) drawn += !is_background(pixel(*unseen, glm::ivec2(x, y)));
    EXPECT_EQ(drawn, 0);
}

}  // namespace
