#pragma once
// Material shaders drawn the way the render plugin draws them, straight into an image
// target of the renderer, for pixel tests under Xvfb.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/render.h"
#include "engine/window.h"
#include "support/gl.h"

namespace test {

// The shader source that `setup` (adding a plugin or a system) registers under `id`.
inline std::string shader_source(const std::function<void(eng::App&)>& setup, eng::AssetId id) {
    eng::App app;
    app.init_resource<eng::Assets<eng::Shader>>();
    setup(app);
    app.update();
    const eng::Shader* s = app.world().resource<eng::Assets<eng::Shader>>()->get(id);
    return s ? s->source : std::string();
}

struct Rgba {
    int r, g, b, a;
};

// Draws material shaders the way the render plugin does, straight into an image target.
class ShaderScene {
public:
    static constexpr std::uint32_t kSize = 96;
    static constexpr eng::ImageId kTarget = 1;

    ShaderScene() {
        const ::testing::AssertionResult gl = has_gl();
        window_ok = gl;
        if (!gl) {
            ADD_FAILURE() << gl.message();
            return;
        }
        gl_window()->make_current();
        renderer = eng::Renderer::create();
        if (!renderer) return;
        renderer->set_image(kTarget, eng::Image::target(kSize, kSize));
    }

    template <typename M>
    eng::MaterialId material(const M& m, const std::string& fragment) {
        eng::Material out;
        out.standard = m.base;
        out.shader = renderer->register_shader({"test", "", fragment});
        eng::Std140Writer w;
        m.extension.write_uniforms(w);
        out.uniforms = w.finish();
        if constexpr (requires { m.extension.textures(); }) out.textures = m.extension.textures();
        renderer->set_material(next, out);
        return next++;
    }
    eng::MaterialId plain(glm::vec4 colour) {
        eng::Material out;
        out.standard.base_color = colour;
        out.standard.unlit = true;
        renderer->set_material(next, out);
        return next++;
    }

    eng::CameraView camera(glm::vec3 eye, glm::vec3 at) const {
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(eye, at, glm::vec3(0, 0, -1)));
        c.projection.fov_y = glm::radians(60.0f);
        c.projection.far = 5000.0f;
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        c.msaa_samples = 1;
        return c;
    }

    // The pixel under a world point.
    Rgba at(const eng::FrameData& f, const std::vector<std::uint8_t>& px, glm::vec3 world) const {
        const std::optional<glm::vec2> p = eng::world_to_viewport(f.cameras[0], {kSize, kSize}, world);
        EXPECT_TRUE(p);
        if (!p) return {};
        const std::size_t i = (std::size_t(p->y) * kSize + std::size_t(p->x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    std::vector<std::uint8_t> draw(const eng::FrameData& f) {
        renderer->render(f);
        return renderer->read_image(kTarget);
    }

    bool window_ok = false;
    std::unique_ptr<eng::Renderer> renderer;
    eng::MaterialId next = 1;
};

}  // namespace test
