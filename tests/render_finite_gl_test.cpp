// Colours that are not numbers: a surface seen head-on must light as any other.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.h"
#include "support/gl.h"

namespace {

constexpr std::uint32_t kFiniteView = 128;
constexpr eng::MeshId kFiniteGround = 1;
constexpr eng::ImageId kFiniteSky = 10;

class RenderFiniteGl : public test::RendererFixture {
protected:
    RenderFiniteGl() : RendererFixture(kFiniteView) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        renderer->set_mesh(kFiniteGround, eng::Mesh::plane(glm::vec2(40)));
        // A plain grey sky to reflect.
        eng::Image cube;
        cube.width = cube.height = 8;
        cube.cube = true;
        cube.data.assign(8 * 8 * 4 * 6, 160);
        renderer->set_image(kFiniteSky, cube);
    }

    // A camera 6 m up looking straight down at the ground, which fills its picture.
    static eng::CameraView overhead() {
        eng::CameraView c;
        c.id = 5;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 6, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
        c.projection.fov_y = glm::radians(50.0f);
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        return c;
    }

    static int black_pixels(const std::vector<std::uint8_t>& px) {
        int n = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] + px[i + 1] + px[i + 2] == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(RenderFiniteGl, ASurfaceFacingTheEyeHeadOnLightsLikeAnyOther) {
    // Every pixel's normal points straight at the eye: n·v rounds a hair above 1 in many of them,
    // where the Fresnel terms of the reflections and of a clear coat are taken.
    const eng::ShaderId facing = renderer->register_shader(
        {"test/facing.glsl", "", "void material_fragment(inout Surface s) { s.normal = s.view_direction; }\n"});
    struct Case {
        const char* name;
        bool sky;
        float clear_coat;
    };
    for (const Case& c : {Case{"reflecting the sky", true, 0.0f}, Case{"under a clear coat", false, 1.0f},
                          Case{"both", true, 1.0f}}) {
        eng::Material m;
        m.shader = facing;
        m.standard.base_color = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);
        m.standard.perceptual_roughness = 0.5f;
        m.standard.clear_coat = c.clear_coat;
        renderer->set_material(20, m);
        eng::FrameData f;
        f.ambient.brightness = 200;
        f.cameras.push_back(overhead());
        if (c.sky) {
            f.cameras[0].environment_map = kFiniteSky;
            f.cameras[0].environment_intensity = 300;
        }
        f.items.push_back(test::draw_item(kFiniteGround, 20, glm::vec3(0)));
        const std::vector<std::uint8_t> px = draw(f);
        EXPECT_EQ(black_pixels(px), 0) << c.name;
    }
}

}  // namespace
