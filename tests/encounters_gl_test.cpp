// A quest giver's "!" under Xvfb (Mesa's software GL): the mark's own mesh and glowing
// material at its bobbing pose over a giver's head, against the sky. With QUILL_SHOT_DIR set
// the picture is kept there as encounters_mark.png.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <optional>
#include <vector>

#include "encounters/encounters.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "support/gl.h"
#include "support/picture.h"

namespace {

constexpr std::uint32_t kSize = 256;
const glm::vec4 kSky{0.35f, 0.55f, 0.85f, 1.0f};

class EncountersGl : public test::RendererFixture {
protected:
    EncountersGl() : RendererFixture(kSize) {}
};

}  // namespace

TEST_F(EncountersGl, TheMarkGlowsYellowOverTheGiversHead) {
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    std::optional<encounters::EncounterAssets> cache;
    const encounters::EncounterAssets looks = encounters::encounter_assets(cache, meshes, materials);
    renderer->set_mesh(1, *meshes.get(looks.marker_mesh));
    eng::Material glow;
    glow.standard = *materials.get(looks.marker_material);
    renderer->set_material(1, glow);

    const glm::vec3 giver{0.0f, 0.0f, 0.0f};
    const eng::Transform pose = encounters::bang_pose(0.4);
    eng::DrawItem d = test::draw_item(1, 1, glm::vec3(0.0f));
    d.model = glm::translate(glm::mat4(1.0f), giver) * pose.matrix();
    eng::FrameData f;
    f.items.push_back(d);

    eng::CameraView cam;
    cam.target = eng::RenderTarget::to_image(kTarget);
    const glm::vec3 mark = giver + pose.translation;
    cam.world_from_view = glm::inverse(glm::lookAt(mark + glm::vec3(0.0f, 0.2f, 2.5f), mark, glm::vec3(0, 1, 0)));
    cam.projection.fov_y = glm::radians(40.0f);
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
    test::keep_picture(eng::Screenshot{0, cam.target, kSize, kSize, px}, "encounters_mark");

    const auto at = [&](glm::vec3 p) {
        const std::optional<glm::vec2> v = eng::world_to_viewport(cam, {kSize, kSize}, p);
        EXPECT_TRUE(v);
        const std::size_t i = (std::size_t(v->y) * kSize + std::size_t(v->x)) * 4;
        return glm::ivec3{px[i], px[i + 1], px[i + 2]};
    };
    // The bar of the "!" and its dot are warm yellow; beside them the sky shows.
    for (const glm::vec3 local : {glm::vec3(0.0f, 0.2f, 0.0f), glm::vec3(0.0f, -0.15f, 0.0f)}) {
        const glm::ivec3 c = at(glm::vec3(d.model * glm::vec4(local, 1.0f)));
        EXPECT_GT(c.r, 200) << local.y;
        EXPECT_GT(c.g, 150) << local.y;
        EXPECT_LT(c.b, c.g / 2) << local.y;
    }
    const glm::ivec3 beside = at(glm::vec3(d.model * glm::vec4(0.45f, 0.2f, 0.0f, 1.0f)));
    EXPECT_LT(beside.r, beside.b) << "sky beside the mark";
}
