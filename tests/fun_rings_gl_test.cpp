// The splash rings over a sunlit sea, drawn through a game camera's tone mapping: each fade lets
// the sea show through by its alpha, so the rings read as foam thinning out, not as white discs.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <vector>

#include "engine/render.h"
#include "fun/systems.h"
#include "support/gl.h"

namespace {

class FunRingsGl : public test::RendererFixture {
protected:
    FunRingsGl() : RendererFixture(64) {}

    // The centre pixel's brightness with the sea behind and, when given, a ring material before it.
    float centre(const eng::StandardMaterial* ring) {
        eng::Material sea;
        sea.standard.base_color = glm::vec4(0.004f, 0.03f, 0.07f, 1.0f);
        // Flat, as the rings lie on the sea, seen from above.
        renderer->set_mesh(1, eng::Mesh::plane(glm::vec2(40.0f)));
        renderer->set_mesh(2, eng::Mesh::plane(glm::vec2(2.0f)));
        renderer->set_material(1, sea);
        eng::FrameData f;
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 4, 0), glm::vec3(0), glm::vec3(0, 0, -1)));
        c.projection.fov_y = glm::radians(40.0f);
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        f.cameras.push_back(c);
        eng::DirectionalLight sun;
        sun.direction = glm::normalize(glm::vec3(0.3f, -1.0f, -0.6f));
        sun.illuminance = 13000.0f;
        f.directional_lights.push_back(sun);
        f.items.push_back(test::draw_item(1, 1, glm::vec3(0.0f, -1.0f, 0.0f)));
        if (ring) {
            eng::Material m;
            m.standard = *ring;
            renderer->set_material(2, m);
            f.items.push_back(test::draw_item(2, 2, glm::vec3(0.0f)));
        }
        const std::vector<std::uint8_t> px = draw(f);
        const std::size_t i = (32u * 64u + 32u) * 4u;
        // Linear light, where blending happens; sRGB bytes would read any blend as more of the bright one.
        const auto linear = [](std::uint8_t b) { return eng::srgb_to_linear(glm::vec4(float(b) / 255.0f)).r; };
        return (linear(px[i]) + linear(px[i + 1]) + linear(px[i + 2])) / 3.0f;
    }
};

TEST_F(FunRingsGl, EachFadeLetsTheSeaShowThroughByItsAlpha) {
    const float sea = centre(nullptr);
    eng::StandardMaterial solid = fun::ring_fade(0);
    solid.base_color.a = 1.0f;
    const float foam = centre(&solid);
    ASSERT_GT(foam - sea, 0.25f) << "foam stands out from the sea";
    for (int fade = 0; fade < fun::kRingFades; ++fade) {
        SCOPED_TRACE(fade);
        const eng::StandardMaterial ring = fun::ring_fade(fade);
        const float shown = (centre(&ring) - sea) / (foam - sea);
        // Blended before the tone curve a ring shows more than its alpha, but never near solid: a sunlit
        // white ring read 0.92 at alpha 0.55 and still 0.46 at its faintest.
        EXPECT_GT(shown, ring.base_color.a * 0.5f);
        EXPECT_LT(shown, 2.2f * ring.base_color.a + 0.05f) << "alpha " << ring.base_color.a;
        EXPECT_LT(shown, 0.85f) << "alpha " << ring.base_color.a;
    }
}

}  // namespace
