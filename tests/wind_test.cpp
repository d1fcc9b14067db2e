// The wind sway material: the sway rule on the CPU, the plugin's shader registration,
// and the shaders themselves drawing under Xvfb.
#include "wind/wind.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/log.h"
#include "engine/render.h"
#include "engine/window.h"
#include "support/gl.h"

namespace {

constexpr glm::vec4 kGrassParams{0.16f, 3.5f, 0.0f, 0.0f};
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

// Where gust and flutter both peak at time 0: 0.045 x + 0.025 z = 0.8 x + 0.6 z = π/2.
glm::vec3 peak_point() {
    const float h = std::numbers::pi_v<float> / 2.0f;
    const float det = 0.045f * 0.6f - 0.025f * 0.8f;
    return {h * (0.6f - 0.025f) / det, 0.0f, h * (0.045f - 0.8f) / det};
}

TEST(Wind, SwayMovesAlongTheWindBySquaredGustsAndFlutter) {
    const glm::vec3 p = peak_point();
    const glm::vec3 moved = wind::sway(p, 1.0f, kUp, 0.0f, kGrassParams);
    // 0.16 × (0.25 + 0.75 + 0.18) = 0.1888 m along (0.94, 0.34), and 0.15 of it down.
    EXPECT_NEAR(moved.x - p.x, 0.177472f, 1e-4f);
    EXPECT_NEAR(moved.z - p.z, 0.064192f, 1e-4f);
    EXPECT_NEAR(moved.y - p.y, -0.02832f, 1e-4f);
    EXPECT_EQ(wind::sway(p, 0.0f, kUp, 0.0f, kGrassParams), p) << "a root never moves";

    // The calmest moment still moves a full-weight vertex by (0.25 - 0.18) × amplitude.
    float least = 1.0f;
    for (float t = 0.0f; t < 30.0f; t += 0.37f)
        for (float x = -50.0f; x < 50.0f; x += 3.1f) {
            const glm::vec3 q{x, 2.0f, 0.7f * x};
            least = std::min(least, (wind::sway(q, 1.0f, kUp, t, kGrassParams).x - q.x) / 0.94f);
        }
    EXPECT_GE(least, 0.07f * 0.16f - 1e-6f);
    EXPECT_LT(least, 0.02f) << "the sampling reaches the calm end";
}

TEST(Wind, ThingsOnTheirSideDoNotSwayAndTiltedOnesSwayLess) {
    const glm::vec3 p = peak_point();
    const float upright = wind::sway(p, 1.0f, kUp, 0.0f, kGrassParams).x - p.x;
    struct Case {
        glm::vec3 up;
        float share;
    };
    const float tilt = glm::radians(60.0f);
    for (const Case& c : {Case{{1, 0, 0}, 0.0f}, Case{{0, -1, 0}, 0.0f}, Case{{0, 0.5f, -0.8f}, 0.53f},
                          Case{{std::sin(tilt), std::cos(tilt), 0}, 0.5f}, Case{{0, 3, 0}, 1.0f}}) {
        const float moved = wind::sway(p, 1.0f, c.up, 0.0f, kGrassParams).x - p.x;
        EXPECT_NEAR(moved, upright * c.share, 2e-3f) << "up " << c.up.x << "," << c.up.y << "," << c.up.z;
    }
}

TEST(Wind, PluginRegistersBothShadersBeforeStartUp) {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, eng::RenderPlugin{}, wind::WindPlugin{});
    app.update();
    const auto& shaders = *app.world().resource<eng::Assets<eng::Shader>>();
    const eng::Shader* vs = shaders.get(wind::kWindVertexShader);
    const eng::Shader* fs = shaders.get(wind::kWindFragmentShader);
    ASSERT_NE(vs, nullptr);
    ASSERT_NE(fs, nullptr);
    EXPECT_EQ(vs->path, "quillmoor/wind.glsl");
    EXPECT_EQ(fs->path, "quillmoor/wind_frag.glsl");
    EXPECT_NE(vs->source.find("material_vertex"), std::string::npos);
    EXPECT_NE(fs->source.find("material_fragment"), std::string::npos);
    EXPECT_TRUE(app.world().has_resource<eng::Assets<wind::WindMaterial>>());
    // The extension's uniform block is its four parameters.
    eng::Std140Writer w;
    wind::Wind{{0.16f, 3.5f, 1.0f, 0.0f}}.write_uniforms(w);
    EXPECT_EQ(w.finish().size(), 16u);
}

// ---- on the GPU ----------------------------------------------------------------------

constexpr std::uint32_t kWindSize = 128;

class WindGl : public test::RendererFixture {
protected:
    WindGl() : RendererFixture(kWindSize) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        eng::LogCapture cap;
        shader = renderer->register_shader({"quillmoor/wind.glsl + quillmoor/wind_frag.glsl", wind::vertex_source(),
                                            wind::fragment_source()});
        EXPECT_FALSE(cap.contains(eng::LogLevel::Warn, "wind")) << "the wind shaders compile and link";
    }
    eng::MaterialId material(glm::vec4 params, bool unlit) {
        eng::Material m;
        m.standard.unlit = unlit;
        m.standard.double_sided = true;
        m.standard.perceptual_roughness = 1.0f;
        m.standard.reflectance = 0.0f;
        m.shader = shader;
        eng::Std140Writer w;
        wind::Wind{params}.write_uniforms(w);
        m.uniforms = w.finish();
        renderer->set_material(next, m);
        return next++;
    }

    static eng::CameraView camera() {
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(glm::vec3(0, 1, 6), glm::vec3(0, 1, 0), glm::vec3(0, 1, 0)));
        c.projection.fov_y = glm::radians(50.0f);
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        return c;
    }

    std::vector<std::uint8_t> draw(eng::MeshId mesh, eng::MaterialId mat, float time,
                                   std::optional<eng::DirectionalLight> sun = std::nullopt) {
        eng::FrameData f;
        f.cameras.push_back(camera());
        eng::DrawItem d;
        d.mesh = mesh;
        d.material = mat;
        f.items.push_back(d);
        f.time = time;
        if (sun) f.directional_lights.push_back(*sun);
        f.ambient.brightness = 0;
        return RendererFixture::draw(f);
    }

    static int brightness(const std::vector<std::uint8_t>& px, glm::vec3 world) {
        const glm::vec2 p = *eng::world_to_viewport(camera(), {kWindSize, kWindSize}, world);
        const std::size_t i = (std::size_t(p.y) * kWindSize + std::size_t(p.x)) * 4;
        return px[i] + px[i + 1] + px[i + 2];
    }

    eng::ShaderId shader = 0;
    eng::MaterialId next = 1;
};

// A card 1 m wide and 2 m tall facing the camera, roots at alpha 0, top at alpha 1.
eng::Mesh card(bool coloured) {
    eng::Mesh m;
    m.positions = {{-0.5f, 0, 0}, {0.5f, 0, 0}, {0.5f, 2, 0}, {-0.5f, 2, 0}};
    m.normals = std::vector<glm::vec3>(4, glm::vec3(0, 0, 1));
    if (coloured) m.colors = {{1, 1, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    m.indices = {0, 1, 2, 0, 2, 3};
    return m;
}

TEST_F(WindGl, TheCardSwaysAtItsTipAsTheRuleSaysAndStaysOpaque) {
    renderer->set_mesh(1, card(true));
    renderer->set_mesh(2, card(false));
    const glm::vec4 params{1.0f, 3.5f, 0.0f, 0.0f};
    const eng::MaterialId mat = material(params, true);
    // A moment of strong wind at both top corners.
    const glm::vec3 right{0.5f, 2.0f, 0.0f}, left{-0.5f, 2.0f, 0.0f};
    float time = 0.0f, best = 0.0f;
    for (float t = 0.0f; t < 20.0f; t += 0.01f) {
        const float shift = std::min(wind::sway(right, 1.0f, kUp, t, params).x - right.x,
                                     wind::sway(left, 1.0f, kUp, t, params).x - left.x);
        if (shift > best) best = shift, time = t;
    }
    ASSERT_GT(best, 0.9f);
    const glm::vec3 swayed = wind::sway(right, 1.0f, kUp, time, params);
    // Beside the card's upper part, inside its swayed right edge; just inside its foot.
    const glm::vec3 high{0.5f + 0.45f * (swayed.x - 0.5f), 0.85f * swayed.y, 0.0f};
    const glm::vec3 foot{0.42f, 0.05f, 0.0f};
    const glm::vec3 top_left{-0.4f, 1.9f, 0.0f};

    auto px = draw(1, mat, time);
    EXPECT_GT(brightness(px, high), 600) << "the top leans out along +x";
    EXPECT_GT(brightness(px, foot), 600) << "the roots stay";
    EXPECT_EQ(brightness(px, top_left), 0) << "the top left corner left its place";

    px = draw(2, mat, time);
    EXPECT_EQ(brightness(px, high), 0) << "a mesh without colours does not sway";
    EXPECT_GT(brightness(px, top_left), 600);
}

TEST_F(WindGl, FlatShadingMixesTheFaceNormalIn) {
    // Vertex normals tilted far from the face, which looks straight at the light.
    const glm::vec3 tilted = glm::normalize(glm::vec3(1, 0, 0.3f));
    eng::Mesh m = card(true);
    m.normals = std::vector<glm::vec3>(4, tilted);
    m.colors = std::vector<glm::vec4>(4, glm::vec4(0.8f, 0.8f, 0.8f, 0.0f));
    renderer->set_mesh(3, m);
    eng::DirectionalLight sun;
    sun.direction = glm::vec3(0, 0, -1);
    sun.illuminance = 1500;
    auto lit = [&](float mix) {
        auto px = draw(3, material({0.0f, 3.5f, mix, 0.0f}, false), 0.0f, sun);
        const glm::vec2 p = *eng::world_to_viewport(camera(), {kWindSize, kWindSize}, {0.0f, 1.0f, 0.0f});
        return eng::srgb_to_linear(float(px[(std::size_t(p.y) * kWindSize + std::size_t(p.x)) * 4]) / 255.0f);
    };
    const float face = lit(1.0f);
    ASSERT_GT(face, 0.05f);
    // Lambert's cosine of each normal against the light.
    EXPECT_NEAR(lit(0.0f) / face, tilted.z, 0.03f) << "smooth: the interpolated normal";
    const glm::vec3 half = glm::normalize(tilted + glm::vec3(0, 0, 1));
    EXPECT_NEAR(lit(0.5f) / face, half.z, 0.03f) << "halfway between the two";
}

}  // namespace

namespace {

// The plugin's registered shaders reach the renderer: a swaying card drawn by an app.
TEST(WindAppGl, TheMaterialCompilesAndDrawsInAnApp) {
    ASSERT_TRUE(test::has_gl());
    eng::App app;
    eng::Window win;
    win.title = "wind test";
    win.resolution = {64, 64};
    eng::LogCapture cap;
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::InputPlugin{}, eng::RenderPlugin{},
                    wind::WindPlugin{});
    eng::World& w = app.world();
    eng::Handle<eng::Image> target = w.resource_mut<eng::Assets<eng::Image>>()->add(eng::Image::target(kWindSize, kWindSize));
    wind::WindMaterial mat;
    mat.base.unlit = true;
    mat.base.double_sided = true;
    mat.extension.params = {0.16f, 3.5f, 0.0f, 0.0f};
    eng::Handle<wind::WindMaterial> handle = w.resource_mut<eng::Assets<wind::WindMaterial>>()->add(mat);
    eng::Handle<eng::Mesh> mesh = w.resource_mut<eng::Assets<eng::Mesh>>()->add(card(true));
    eng::Camera cam;
    cam.target = eng::RenderTarget::to_image(target.id());
    cam.clear_color = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
    w.spawn(cam, eng::Camera3d{}, eng::Perspective{}, eng::Tonemapping::None,
            eng::Transform::from_xyz(0, 1, 4).looking_at(glm::vec3(0, 1, 0)));
    w.spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<wind::WindMaterial>{handle}, eng::Transform{});
    app.update();
    ASSERT_FALSE(app.exit_requested()) << "no display: run the tests under xvfb-run";

    std::vector<std::uint8_t> pixels;
    eng::Entity req = w.spawn(eng::ScreenshotRequest{eng::RenderTarget::to_image(target.id())});
    w.observe<eng::ScreenshotCaptured>(req, "keep_pixels", [&pixels](eng::Trigger<eng::ScreenshotCaptured>& t,
                                                                     eng::World&) { pixels = t.event.shot.rgba; });
    for (int i = 0; i < 8 && pixels.empty(); ++i) app.update();
    ASSERT_EQ(pixels.size(), std::size_t(kWindSize * kWindSize * 4));
    const std::size_t centre = (std::size_t(kWindSize / 2) * kWindSize + kWindSize / 2) * 4;
    EXPECT_EQ(pixels[centre] + pixels[centre + 1] + pixels[centre + 2], 765) << "the card is drawn, opaque white";
    EXPECT_FALSE(cap.contains(eng::LogLevel::Warn, "wind")) << "registered, compiled and linked";
    EXPECT_FALSE(cap.contains(eng::LogLevel::Warn, "not registered"));
}

}  // namespace
