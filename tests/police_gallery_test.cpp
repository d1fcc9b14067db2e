// The police's meshes on the screen: a spike strip from above, and the police and news
// helicopters side by side, each in its livery. QUILL_GALLERY_PNG=path saves the helicopters'
// picture (and path.strip.png the strip's).
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "meshgen/meshgen.h"
#include "police_state/helicopter.h"
#include "police_state/spike_strip.h"
#include "support/colour.h"
#include "support/gl.h"

namespace {

using eng::Entity;

constexpr glm::vec4 kBackground{0.0f, 0.02f, 0.0f, 1.0f};

glm::vec4 linear(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4{r, g, b, 1.0f}); }

struct PoliceGallery {
    eng::App app;
    eng::Handle<eng::StandardMaterial> flat;
    std::vector<eng::Handle<eng::Image>> images;  // a camera's target lives while its handle does

    PoliceGallery() {
        eng::Window window;
        window.title = "police gallery";
        window.resolution = {64, 64};
        app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        // Unlit, so that every pixel shows its vertex colour as it is.
        eng::StandardMaterial m;
        m.unlit = true;
        flat = world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(m);
        app.update();
    }
    eng::World& world() { return app.world(); }
    eng::Assets<eng::Mesh>& meshes() { return *world().resource_mut<eng::Assets<eng::Mesh>>(); }

    void show(const meshgen::MeshBuilder& m, const eng::Transform& at) {
        world().spawn(eng::Mesh3d{meshes().add(meshgen::finish_mesh(m))},
                      eng::MeshMaterial3d<eng::StandardMaterial>{flat}, at, eng::Visibility{});
    }
    Entity camera(glm::vec3 from, glm::vec3 at, float fov_y, glm::uvec2 size, int order) {
        const eng::Handle<eng::Image> image =
            world().resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(size.x, size.y));
        images.push_back(image);
        eng::Camera camera;
        camera.target = eng::RenderTarget::to_image(image.id());
        camera.clear_color = {eng::ClearKind::Custom, kBackground};
        camera.order = order;
        eng::Perspective lens;
        lens.fov_y = fov_y;
        lens.near = 0.5f;
        lens.far = 200.0f;
        return world().spawn(camera, eng::Camera3d{}, lens, eng::Tonemapping::None,
                             eng::Transform::from_translation(from).looking_at(at));
    }
    std::optional<glm::ivec2> pixel_of(Entity camera, glm::vec3 point) {
        const auto at = eng::world_to_viewport(*world().get<eng::Camera>(camera),
                                               *world().get<eng::GlobalTransform>(camera),
                                               *world().get<eng::Perspective>(camera), point);
        if (!at) return std::nullopt;
        return glm::ivec2(static_cast<int>(at->x), static_cast<int>(at->y));
    }
};

glm::vec3 pixel(const eng::Screenshot& shot, glm::ivec2 at) {
    const std::size_t i = (std::size_t(at.y) * shot.width + std::size_t(at.x)) * 4;
    return glm::vec3(shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2]) / 255.0f;
}

// The sRGB colour a linear vertex colour shows as.
glm::vec3 shown(glm::vec4 c) {
    return {eng::linear_to_srgb(c.r), eng::linear_to_srgb(c.g), eng::linear_to_srgb(c.b)};
}

// Pixels within 0.06 of `colour` in the box spanned by two world points.
int pixels_like(PoliceGallery& g, Entity camera, const eng::Screenshot& shot, glm::vec3 a, glm::vec3 b,
                glm::vec3 colour) {
    const auto pa = g.pixel_of(camera, a), pb = g.pixel_of(camera, b);
    if (!pa || !pb) return 0;
    int n = 0;
    for (int y = std::min(pa->y, pb->y); y <= std::max(pa->y, pb->y); ++y)
        for (int x = std::min(pa->x, pb->x); x <= std::max(pa->x, pb->x); ++x) {
            if (x < 0 || y < 0 || x >= int(shot.width) || y >= int(shot.height)) continue;
            n += glm::all(glm::lessThanEqual(glm::abs(pixel(shot, {x, y}) - colour), glm::vec3(0.06f)));
        }
    return n;
}

void expect_colour(PoliceGallery& g, Entity camera, const eng::Screenshot& shot, glm::vec3 point, glm::vec3 colour,
                   const char* what) {
    const auto at = g.pixel_of(camera, point);
    ASSERT_TRUE(at) << what;
    const glm::vec3 c = pixel(shot, *at);
    EXPECT_LT(glm::length(c - colour), 0.05f) << what << ": " << c.r << ", " << c.g << ", " << c.b;
}

struct Livery {
    const char* text;
    glm::vec4 body, accent, lettering;
};

TEST(PoliceGalleryGl, TheStripAndBothHelicoptersShowTheirParts) {
    ASSERT_TRUE(test::has_gl());
    PoliceGallery g;
    ASSERT_FALSE(g.app.exit_requested()) << "no display: run the tests under xvfb-run";

    const Livery liveries[] = {
        {"POLICE", linear(0.93f, 0.94f, 0.96f), linear(0.1f, 0.25f, 0.7f), linear(0.1f, 0.25f, 0.7f)},
        {"NEWS 7", linear(0.98f, 0.6f, 0.12f), linear(0.95f, 0.95f, 0.97f), linear(0.08f, 0.12f, 0.35f)},
    };
    // Side by side, right flank to the camera: a quarter turn takes local +x to world +z.
    const glm::quat flank = glm::angleAxis(-glm::half_pi<float>(), glm::vec3(0, 1, 0));
    eng::Transform places[2];
    for (int i = 0; i < 2; ++i) {
        const police::HelicopterMeshes heli =
            police::build_helicopter_mesh(liveries[i].body, liveries[i].accent, liveries[i].lettering, liveries[i].text);
        places[i] = eng::Transform::from_xyz(-3.5f + 7.0f * static_cast<float>(i), 2.0f, 0.0f).with_rotation(flank);
        g.show(heli.body, places[i]);
        eng::Transform hub = places[i];
        hub.translation += glm::vec3(0, 1.6f, 0);
        g.show(heli.rotor, hub);
    }
    const float half_length = 1.5f;
    const glm::vec3 strip_at{0.0f, 0.0f, 30.0f};
    {
        eng::CommandQueue queue;
        eng::Commands commands(g.world(), queue);
        police::spawn_spike_strip(commands, g.meshes(), g.flat, strip_at, {0, 0, 1}, half_length);
        queue.apply(g.world());
    }

    const Entity side = g.camera({0, 2.5f, 22}, {0, 2.3f, 0}, 0.45f, {1400, 700}, 1);
    const Entity above = g.camera(strip_at + glm::vec3(0, 4.5f, 0.01f), strip_at, 0.7f, {800, 800}, 2);
    const auto heli_shot = test::capture_camera(g.app, side);
    const auto strip_shot = test::capture_camera(g.app, above);
    ASSERT_TRUE(heli_shot);
    ASSERT_TRUE(strip_shot);
    if (const char* path = std::getenv("QUILL_GALLERY_PNG")) {
        EXPECT_TRUE(eng::save_screenshot(*heli_shot, path).ok()) << path;
        EXPECT_TRUE(eng::save_screenshot(*strip_shot, std::string(path) + ".strip.png").ok());
    }

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(liveries[i].text);
        const eng::Transform& t = places[i];
        expect_colour(g, side, *heli_shot, t.transform_point({0.9f, 0.6f, 1.4f}), shown(liveries[i].body), "cabin");
        expect_colour(g, side, *heli_shot, t.transform_point({0.9f, -0.3f, 1.2f}), shown(liveries[i].accent),
                      "belly band");
        expect_colour(g, side, *heli_shot, t.transform_point({0.2f, 0.25f, 2.9f}), shown(liveries[i].body),
                      "tail boom");
        expect_colour(g, side, *heli_shot, t.transform_point({0.1f, 0.75f, 4.05f}), shown(liveries[i].accent),
                      "tail fin");
        // The letters stand out on the flank between the band and the cabin's top.
        const int letters = pixels_like(g, side, *heli_shot, t.transform_point({0.9f, 0.05f, -0.55f}),
                                        t.transform_point({0.9f, 0.4f, 1.35f}), shown(liveries[i].lettering));
        EXPECT_GT(letters, 150);
        const int bare = pixels_like(g, side, *heli_shot, t.transform_point({0.9f, 0.55f, -0.3f}),
                                     t.transform_point({0.9f, 0.7f, 1.2f}), shown(liveries[i].lettering));
        EXPECT_LT(bare, 10) << "above the lettering the cabin is bare";
    }

    // From above: the yellow caps at both ends, the dark plate between, and the steel spikes.
    const glm::vec3 cap = shown(linear(1.0f, 0.8f, 0.1f)), plate = shown(linear(0.08f, 0.08f, 0.09f)),
                    steel = shown(linear(0.72f, 0.74f, 0.78f));
    for (const float s : {-1.0f, 1.0f})
        expect_colour(g, above, *strip_shot, strip_at + glm::vec3(s * (half_length - 0.1f), 0.12f, 0.15f), cap,
                      "end cap");
    expect_colour(g, above, *strip_shot, strip_at + glm::vec3(0.0f, 0.04f, 0.14f), plate, "plate");
    const int spikes = pixels_like(g, above, *strip_shot, strip_at + glm::vec3(-1.2f, 0.12f, -0.12f),
                                   strip_at + glm::vec3(1.2f, 0.12f, 0.12f), steel);
    EXPECT_GT(spikes, 300);
}

}  // namespace
