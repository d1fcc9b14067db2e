// The twenty catalogue toys side by side on a grid, drawn from straight above: every model
// reaches the screen in its own cell, in its own colours. With QUILL_SHOT_DIR set the picture
// is kept there as toys_catalogue.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/common.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "support/gl.h"
#include "support/picture.h"
#include "toys/toys.h"

namespace {

constexpr glm::uvec2 kSize{320, 240};
constexpr glm::vec4 kGrey{0.45f, 0.45f, 0.45f, 1.0f};
constexpr float kHeight = 14.0f;   // m of the camera above the ground
constexpr float kSpacing = 3.0f;   // m between neighbouring toys
constexpr float kFov = 0.8f;       // the picture camera's, radians

glm::vec3 cell(std::size_t kind) {
    const float col = static_cast<float>(kind % 5) - 2.0f, row = static_cast<float>(kind / 5) - 1.5f;
    return glm::vec3(col * kSpacing, 0.0f, row * kSpacing);
}

// Where a ground point lands in the picture of the camera looking straight down, -z up.
glm::ivec2 pixel_of(glm::vec3 p) {
    const float f = 0.5f * static_cast<float>(kSize.y) / std::tan(0.5f * kFov);
    return {static_cast<int>(0.5f * static_cast<float>(kSize.x) + p.x * f / kHeight),
            static_cast<int>(0.5f * static_cast<float>(kSize.y) + p.z * f / kHeight)};
}

struct CatalogueScene : eng::App {
    CatalogueScene() {
        init_state(common::AppState::Playing);
        eng::Window window;
        window.title = "toys";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        eng::DirectionalLight sun;
        sun.illuminance = 10000.0f;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.8f, 0.4f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 500.0f});
        update();
        const toys::ToyAssets assets = toys::build_toy_assets(*world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                              *world().resource_mut<eng::Assets<eng::StandardMaterial>>());
        const eng::MeshMaterial3d<eng::StandardMaterial> paint{assets.toy_material};
        for (std::size_t kind = 0; kind < toys::kToyKinds; ++kind) {
            const glm::vec3 at = cell(kind);
            if (kind == 13) {
                // The pit shows as its balls.
                for (std::size_t l = 0; l < 10; ++l)
                    world().spawn(eng::Mesh3d{assets.ball_meshes[l % assets.ball_meshes.size()]}, paint,
                                  eng::Transform::from_translation(at + glm::vec3(0.3f * float(l % 4) - 0.45f, 0.15f,
                                                                                  0.3f * float(l / 4) - 0.3f)),
                                  eng::Visibility{});
                continue;
            }
            // The castle is shrunk to keep out of its neighbours' cells.
            const float scale = kind == 16 ? 0.6f : 1.0f;
            world().spawn(eng::Mesh3d{assets.meshes[kind]}, paint,
                          eng::Transform{at, glm::quat(1, 0, 0, 0), glm::vec3(scale)}, eng::Visibility{});
            if (kind == 17)
                world().spawn(eng::Mesh3d{assets.marble_mesh},
                              eng::MeshMaterial3d<eng::StandardMaterial>{assets.marble_material},
                              eng::Transform::from_translation(at), eng::Visibility{});
        }
        camera = test::spawn_picture_camera(world(), kSize, kGrey, image,
                                            eng::Transform::from_xyz(0.0f, kHeight, 0.0f)
                                                .looking_at(glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, -1.0f)));
    }
    eng::Entity camera;
    eng::Handle<eng::Image> image;
};

TEST(ToysSceneGl, EveryToyOfTheCatalogueShowsInItsCell) {
    ASSERT_TRUE(test::has_gl());
    CatalogueScene scene;
    scene.world().get_mut<eng::Camera>(scene.camera)->is_active = true;
    const std::optional<eng::Screenshot> shot = test::capture_camera(scene, scene.camera);
    ASSERT_TRUE(shot) << "the camera's picture arrives";
    test::keep_picture(*shot, "toys_catalogue");
    const test::Picture p{*shot};
    const int reach = static_cast<int>(0.4f * kSpacing * 0.5f * float(kSize.y) / std::tan(0.5f * kFov) / kHeight);
    for (std::size_t kind = 0; kind < toys::kToyKinds; ++kind) {
        const glm::ivec2 c = pixel_of(cell(kind));
        std::size_t drawn = 0, coloured = 0;
        for (int y = std::max(c.y - reach, 0); y <= std::min(c.y + reach, int(kSize.y) - 1); ++y)
            for (int x = std::max(c.x - reach, 0); x <= std::min(c.x + reach, int(kSize.x) - 1); ++x) {
                const glm::vec3 px = p.at(x, y);
                const glm::vec3 grey = p.at(0, 0);
                drawn += glm::length(px - grey) > 0.08f;
                coloured += std::max({px.r, px.g, px.b}) - std::min({px.r, px.g, px.b}) > 0.15f;
            }
        if (kind == 18) {
            // The cone party's cones are street furniture; its own model is a speck.
            EXPECT_LT(drawn, 4u) << toys::catalogue()[kind].name;
            continue;
        }
        EXPECT_GT(drawn, 15u) << toys::catalogue()[kind].name;
        // Each model carries colour of its own, but the white, black and glassy ones seen from above.
        const bool pale = kind == 9 || kind == 10 || kind == 11 || kind == 12 || kind == 14 || kind == 15 || kind == 17;
        if (!pale) {
            EXPECT_GT(coloured, 5u) << toys::catalogue()[kind].name;
        }
    }
}

}  // namespace
