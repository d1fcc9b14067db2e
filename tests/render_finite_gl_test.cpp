// Colours that are not numbers: a surface seen head-on must light as any other, and a pixel that
// does come out NaN or infinite must not take the picture around it with it through the effects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render.h"
#include "support/gl.h"

namespace {

constexpr std::uint32_t kFiniteView = 128;
constexpr eng::MeshId kFiniteGround = 1, kFiniteSpeck = 2;
constexpr eng::ImageId kFiniteSky = 10;

class RenderFiniteGl : public test::RendererFixture {
protected:
    RenderFiniteGl() : RendererFixture(kFiniteView) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        renderer->set_mesh(kFiniteGround, eng::Mesh::plane(glm::vec2(40)));
        renderer->set_mesh(kFiniteSpeck, eng::Mesh::cuboid(glm::vec3(0.1f)));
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

    // Channels off by more than a trace, 16 pixels or more from the middle.
    static int changed_away_from_middle(const std::vector<std::uint8_t>& px, const std::vector<std::uint8_t>& was) {
        int changed = 0;
        for (std::uint32_t y = 0; y < kFiniteView; ++y)
            for (std::uint32_t x = 0; x < kFiniteView; ++x) {
                const int dx = int(x) - int(kFiniteView / 2), dy = int(y) - int(kFiniteView / 2);
                if (dx * dx + dy * dy < 16 * 16) continue;
                const std::size_t i = (std::size_t{y} * kFiniteView + x) * 4;
                for (int ch = 0; ch < 3; ++ch) changed += std::abs(int(px[i + ch]) - int(was[i + ch])) > 6 ? 1 : 0;
            }
        return changed;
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

TEST_F(RenderFiniteGl, OneBadPixelLeavesThePictureAroundItThroughTheEffects) {
    // The speck's colour is 0/0 or ±1/0, worked out where the compiler cannot fold it away.
    const eng::ShaderId broken = renderer->register_shader(
        {"test/broken_colour.glsl", "",
         "layout(std140) uniform Material { vec4 v; } ext;\n"
         "void material_fragment(inout Surface s) { s.emissive = vec3(ext.v.x / ext.v.y); s.unlit = true; }\n"});
    eng::Material lawn;
    lawn.standard.base_color = glm::vec4(0.3f, 0.5f, 0.2f, 1.0f);
    lawn.standard.unlit = true;
    renderer->set_material(30, lawn);

    eng::DepthOfField dof;
    dof.focal_distance = 2.0f;
    dof.aperture_f_stops = 1.0f / 8.0f;
    dof.sensor_height = 0.024f;
    eng::Bloom bloom;
    bloom.intensity = 0.3f;
    struct Effects {
        const char* name;
        bool bloom, taa, motion_blur, dof;
    };
    const Effects effects[] = {{"bloom", true, false, false, false},
                               {"anti-aliasing over time", false, true, false, false},
                               {"motion blur", false, false, true, false},
                               {"depth of field", false, false, false, true},
                               {"all of them", true, true, true, true}};
    struct Colour {
        const char* name;
        glm::vec4 v;
    };
    const Colour colours[] = {{"NaN", {0, 0, 0, 0}}, {"+inf", {1, 0, 0, 0}}, {"-inf", {-1, 0, 0, 0}}};
    for (const Effects& e : effects) {
        eng::FrameData f;
        f.cameras.push_back(overhead());
        eng::CameraView& cam = f.cameras[0];
        // Each film with a history of its own.
        const std::uint64_t first_id = 100 + 10 * static_cast<std::uint64_t>(&e - effects);
        if (e.bloom) cam.bloom = bloom;
        if (e.taa) cam.taa = eng::TemporalAntiAliasing{};
        if (e.motion_blur) cam.motion_blur = eng::MotionBlur{1.0f, 4};
        if (e.dof) cam.depth_of_field = dof;
        f.items.push_back(test::draw_item(kFiniteGround, 30, glm::vec3(0)));
        // A few frames, the camera drifting a little, so the history and the blur have something.
        const auto film = [&](bool speck, std::uint64_t id) {
            f.items.resize(1);
            if (speck) f.items.push_back(test::draw_item(kFiniteSpeck, 31, glm::vec3(0, 1, 0)));
            cam.id = id;
            std::vector<std::uint8_t> px;
            for (int frame = 0; frame < 4; ++frame) {
                cam.world_from_view = glm::translate(glm::mat4(1), glm::vec3(0.01f * float(frame), 0, 0)) *
                                      overhead().world_from_view;
                px = draw(f);
            }
            return px;
        };
        const std::vector<std::uint8_t> plain = film(false, first_id);
        ASSERT_EQ(plain.size(), std::size_t{kFiniteView} * kFiniteView * 4);
        for (const Colour& c : colours) {
            eng::Material bad;
            bad.shader = broken;
            bad.uniforms = eng::Std140Writer().vec4(c.v).finish();
            renderer->set_material(31, bad);
            const std::vector<std::uint8_t> px = film(true, first_id + 1 + static_cast<std::uint64_t>(&c - colours));
            // Away from the speck (a few pixels across, in the middle) the picture is as without it.
            EXPECT_EQ(changed_away_from_middle(px, plain), 0) << c.name << " with " << e.name;
        }
    }
}

}  // namespace
