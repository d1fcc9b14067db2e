// The clear coat: a varnish over the standard material, drawn under Xvfb (Mesa's software GL).
#include "engine/render.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <vector>

#include "support/gl.h"

namespace {

constexpr std::uint32_t kCoatSize = 128;
constexpr eng::MeshId kSphere = 1;

// How a lit sphere's highlight looks: its brightest pixel and how many pixels reach half of it.
struct Highlight {
    int peak = 0;
    int spread = 0;
};

class RenderClearCoatGl : public test::RendererFixture {
protected:
    RenderClearCoatGl() : RendererFixture(kCoatSize) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        renderer->set_mesh(kSphere, eng::Mesh::sphere(1.0f, 96, 64));
    }

    // A dark red, fairly rough paint: its own highlight is broad and dim.
    static eng::StandardMaterial paint() {
        eng::StandardMaterial m;
        m.base_color = {0.3f, 0.02f, 0.02f, 1.0f};
        m.perceptual_roughness = 0.6f;
        return m;
    }

    // The sphere lit by a sun from above the camera's left shoulder, read back as RGBA8.
    std::vector<std::uint8_t> draw_sphere(const eng::StandardMaterial& m) {
        eng::Material material;
        material.standard = m;
        renderer->set_material(1, material);
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 0, 4), glm::vec3(0), glm::vec3(0, 1, 0)));
        c.projection.fov_y = glm::radians(40.0f);
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        eng::FrameData f;
        f.cameras.push_back(c);
        f.items.push_back(test::draw_item(kSphere, 1, {0, 0, 0}));
        eng::DirectionalLight sun;
        sun.direction = glm::normalize(glm::vec3(0.4f, -0.5f, -1.0f));
        sun.illuminance = 600;
        f.directional_lights = {sun};
        f.ambient.brightness = 20;
        return draw(f);
    }

    // The light above what the same paint shows without any highlight of its own.
    static Highlight highlight(const std::vector<std::uint8_t>& px, const std::vector<std::uint8_t>& matte) {
        std::vector<int> excess(px.size() / 4);
        for (std::size_t i = 0; i < excess.size(); ++i) {
            int sum = 0;
            for (std::size_t k = 0; k < 3; ++k) sum += int(px[4 * i + k]) - int(matte[4 * i + k]);
            excess[i] = std::max(sum, 0);
        }
        Highlight h;
        h.peak = *std::max_element(excess.begin(), excess.end());
        h.spread = int(std::count_if(excess.begin(), excess.end(), [&](int e) { return 2 * e >= h.peak; }));
        return h;
    }
};

TEST_F(RenderClearCoatGl, AVarnishedSphereShowsABrighterTighterHighlight) {
    eng::StandardMaterial matte = paint();
    matte.reflectance = 0.0f;
    const std::vector<std::uint8_t> none = draw_sphere(matte);

    const Highlight bare = highlight(draw_sphere(paint()), none);
    eng::StandardMaterial coated = paint();
    coated.clear_coat = 0.9f;
    coated.clear_coat_perceptual_roughness = 0.12f;
    const Highlight varnished = highlight(draw_sphere(coated), none);

    EXPECT_GT(bare.peak, 0) << "the paint has a highlight of its own";
    EXPECT_GT(varnished.peak, 2 * bare.peak) << "bare " << bare.peak << " varnished " << varnished.peak;
    EXPECT_GT(varnished.spread, 0);
    EXPECT_LT(4 * varnished.spread, bare.spread) << "bare " << bare.spread << " varnished " << varnished.spread;
}

TEST_F(RenderClearCoatGl, WithoutStrengthTheCoatChangesNoPixel) {
    const std::vector<std::uint8_t> plain = draw_sphere(paint());
    eng::StandardMaterial unvarnished = paint();
    unvarnished.clear_coat = 0.0f;
    unvarnished.clear_coat_perceptual_roughness = 0.05f;  // a coat's roughness alone does nothing
    EXPECT_EQ(draw_sphere(unvarnished), plain);

    // And a faint coat does show: the comparison above sees the coat when it is there.
    unvarnished.clear_coat = 0.2f;
    EXPECT_NE(draw_sphere(unvarnished), plain);
}

}  // namespace
