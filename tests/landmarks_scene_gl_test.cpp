// The six landmark sets side by side under Xvfb (Mesa's software GL): lighthouse, wind
// turbine, old windmill, big wheel with its gondolas, human cannon and zipline, each with
// its moving pieces at their pivots. With QUILL_SHOT_DIR set the picture is kept there as
// landmarks_sets.png.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/render.h"
#include "landmarks/landmarks.h"
#include "support/gl.h"

namespace {

constexpr std::uint32_t kSize = 768;
const glm::vec4 kSky{0.35f, 0.55f, 0.85f, 1.0f};

class LandmarksSceneGl : public test::RendererFixture {
protected:
    LandmarksSceneGl() : RendererFixture(kSize) {}
};

struct Piece {
    std::size_t mesh;  // index into the kind's set
    glm::mat4 model;
};

}  // namespace

TEST_F(LandmarksSceneGl, TheSixSetsStandSideBySide) {
    eng::Assets<eng::Mesh> meshes;
    landmarks::MeshSetCache cache;
    eng::Material paint;
    paint.standard.perceptual_roughness = 0.7f;
    eng::Material glow;
    glow.standard.emissive = glm::vec4(0.4f, 0.35f, 0.2f, 1.0f);
    renderer->set_material(1, paint);
    renderer->set_material(2, glow);

    struct Site {
        std::uint8_t kind;
        glm::vec3 at;
        std::vector<Piece> pieces;
    };
    auto place = [](glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); };
    std::vector<Piece> wheel{{0, glm::mat4(1.0f)}, {1, place({0, 14.5f, 0})}, {2, place({0, 14.5f, 0})},
                             {3, place({0, 14.5f, 0})}};
    for (int k = 0; k < 12; ++k) {
        const float a = 6.2831855f * float(k) / 12.0f;
        wheel.push_back({4 + std::size_t(k % 6), place({11.0f * std::cos(a), 14.5f + 11.0f * std::sin(a), 0.0f})});
    }
    const std::vector<Site> sites{
        {0, {-62.0f, 0.0f, 0.0f},
         {{0, glm::mat4(1.0f)}, {1, glm::mat4(1.0f)},
          {2, place({0, 18.4f, 0}) * glm::rotate(glm::mat4(1.0f), 1.2f, glm::vec3(0, 1, 0))}}},
        {1, {-38.0f, 0.0f, -10.0f}, {{0, glm::mat4(1.0f)}, {1, place({0, 30.6f, -1.7f})}, {2, place({0, 31.6f, 2.6f})}}},
        {2, {-18.0f, 0.0f, 0.0f}, {{0, glm::mat4(1.0f)}, {1, place({0, 10.2f, 3.45f})}}},
        {3, {8.0f, 0.8f, 0.0f}, wheel},
        {7, {30.0f, 0.0f, 10.0f}, {{0, glm::mat4(1.0f)}}},
        {8, {40.0f, 0.0f, 10.0f},
         {{0, glm::mat4(1.0f)}, {1, place({12.0f, 0.0f, 0.0f})},
          {2, glm::scale(place({6.0f, 6.7f, 0.0f}) * glm::rotate(glm::mat4(1.0f), -1.2f, glm::vec3(0, 0, 1)),
                         glm::vec3(1.0f, 14.6f, 1.0f))}}},
    };
    eng::FrameData f;
    eng::MeshId next_id = 1;
    for (const Site& s : sites) {
        const landmarks::MeshHandles set = landmarks::build_landmark_meshes(cache, s.kind, meshes);
        std::vector<eng::MeshId> ids;
        for (const auto& h : set) {
            renderer->set_mesh(next_id, *meshes.get(h));
            ids.push_back(next_id++);
        }
        for (const Piece& p : s.pieces) {
            ASSERT_LT(p.mesh, ids.size()) << int(s.kind);
            eng::DrawItem d = test::draw_item(ids[p.mesh], 1, glm::vec3(0.0f));
            d.model = place(s.at) * p.model;
            f.items.push_back(d);
        }
    }

    eng::CameraView cam;
    cam.target = eng::RenderTarget::to_image(kTarget);
    const glm::vec3 eye{-8.0f, 24.0f, 130.0f};
    cam.world_from_view = glm::inverse(glm::lookAt(eye, glm::vec3(-8.0f, 11.0f, 0.0f), glm::vec3(0, 1, 0)));
    cam.projection.fov_y = glm::radians(60.0f);
    cam.tonemapping = eng::Tonemapping::None;
    cam.clear = {eng::ClearKind::Custom, kSky};
    f.cameras.push_back(cam);
    eng::DirectionalLight sun;
    sun.direction = glm::normalize(glm::vec3(0.3f, -0.7f, -0.6f));
    sun.illuminance = 1500;
    f.directional_lights = {sun};
    f.ambient.brightness = 120;
    const std::vector<std::uint8_t> px = draw(f);
    ASSERT_EQ(px.size(), std::size_t{kSize} * kSize * 4);
    if (const char* dir = std::getenv("QUILL_SHOT_DIR")) {
        std::filesystem::create_directories(dir);
        const eng::Screenshot shot{0, cam.target, kSize, kSize, px};
        (void)eng::save_screenshot(shot, std::filesystem::path(dir) / "landmarks_sets.png");
    }

    // Each landmark covers the sky at its middle height.
    const glm::ivec3 sky{px[8 * 4], px[8 * 4 + 1], px[8 * 4 + 2]};
    struct Probe { const char* what; glm::vec3 at; };
    for (const Probe& p : {Probe{"lighthouse", {-62.0f, 9.0f, 2.0f}}, Probe{"turbine", {-38.0f, 15.0f, -9.0f}},
                           Probe{"windmill", {-18.0f, 6.0f, 3.0f}}, Probe{"wheel's hub", {8.0f, 15.3f, 1.8f}},
                           Probe{"cannon", {30.0f, 0.9f, 11.3f}}, Probe{"zipline tower", {40.0f, 10.35f, 10.2f}}}) {
        const std::optional<glm::vec2> v = eng::world_to_viewport(cam, {kSize, kSize}, p.at);
        ASSERT_TRUE(v) << p.what;
        const std::size_t i = (std::size_t(v->y) * kSize + std::size_t(v->x)) * 4;
        const glm::ivec3 c{px[i], px[i + 1], px[i + 2]};
        EXPECT_GT(std::abs(c.r - sky.r) + std::abs(c.g - sky.g) + std::abs(c.b - sky.b), 30)
            << p.what << " at " << c.r << " " << c.g << " " << c.b;
    }
}
