// Pixel tests: small known scenes drawn into an image target under Xvfb (Mesa's software GL).
#include "engine/log.h"
#include "engine/render.h"
#include "engine/render/renderer_impl.h"
#include "engine/render/sampling.h"
#include "engine/render/window_pass.h"
#include "engine/window.h"

#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "engine/image.h"
#include "engine/os.h"
#include "support/allocations.h"
#include "support/gl.h"
#include "support/scratch.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <glm/gtc/matrix_transform.hpp>

namespace {

constexpr std::uint32_t kViewSize = 128;
constexpr eng::MeshId kCube = 1, kGround = 2;

struct Rgba {
    int r, g, b, a;
    int sum() const { return r + g + b; }
};

class RenderGl : public test::RendererFixture {
protected:
    RenderGl() : RendererFixture(kViewSize) {}
    void SetUp() override {
        RendererFixture::SetUp();
        if (HasFatalFailure()) return;
        renderer->set_mesh(kCube, eng::Mesh::cuboid(glm::vec3(1)));
        renderer->set_mesh(kGround, eng::Mesh::plane(glm::vec2(40)));
    }

    eng::MaterialId material(glm::vec4 color, eng::AlphaMode alpha = eng::AlphaMode::Opaque, bool unlit = false) {
        eng::Material m;
        m.standard.base_color = color;
        m.standard.alpha_mode = alpha;
        m.standard.unlit = unlit;
        m.standard.perceptual_roughness = 1.0f;
        m.standard.reflectance = 0.0f;
        renderer->set_material(next_material, m);
        return next_material++;
    }

    // A camera at `eye` looking at `at`, drawing into the test image without tone mapping.
    static eng::CameraView camera(glm::vec3 eye, glm::vec3 at) {
        eng::CameraView c;
        c.target = eng::RenderTarget::to_image(kTarget);
        c.world_from_view = glm::inverse(glm::lookAt(eye, at, glm::vec3(0, 1, 0)));
        c.projection.fov_y = glm::radians(50.0f);
        c.tonemapping = eng::Tonemapping::None;
        c.clear = {eng::ClearKind::Custom, glm::vec4(0, 0, 0, 1)};
        return c;
    }

    static Rgba at(const std::vector<std::uint8_t>& px, int x, int y) {
        std::size_t i = (std::size_t(y) * kViewSize + std::size_t(x)) * 4;
        return {px[i], px[i + 1], px[i + 2], px[i + 3]};
    }

    // A dim sun so that lit colours stay below 1 without tone mapping.
    static eng::DirectionalLight sun(glm::vec3 dir) {
        eng::DirectionalLight s;
        s.direction = dir;
        s.illuminance = 1500;
        return s;
    }
    // The same sun casting shadows in two cascades to 40 m.
    static eng::DirectionalLight shadowing_sun(glm::vec3 dir) {
        eng::DirectionalLight s = sun(dir);
        s.shadows = true;
        s.cascades.num_cascades = 2;
        s.cascades.maximum_distance = 40;
        s.cascades.first_cascade_far_bound = 12;
        return s;
    }

    eng::MaterialId next_material = 1;
};

TEST_F(RenderGl, LitBoxIsBrighterOnItsSunlitFace) {
    eng::FrameData f;
    f.cameras.push_back(camera({4, 3, 4}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(0.6f, 0.6f, 0.6f, 1)), {0, 0, 0}));
    f.directional_lights = {sun(glm::normalize(glm::vec3(-1, -0.3f, -0.2f)))};  // from +X
    f.ambient.brightness = 50;
    auto px = draw(f);
    glm::vec2 right_face = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {0.5f, 0, 0.15f});
    glm::vec2 front_face = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {0.15f, 0, 0.5f});
    Rgba lit = at(px, int(right_face.x), int(right_face.y));
    Rgba dark = at(px, int(front_face.x), int(front_face.y));
    EXPECT_GT(lit.sum(), dark.sum() + 60) << "lit " << lit.sum() << " dark " << dark.sum();
    EXPECT_GT(dark.sum(), 0) << "the ambient term lights the shaded face a little";
    EXPECT_EQ(at(px, 2, 2).sum(), 0) << "the clear colour shows around the box";
}

TEST_F(RenderGl, FogPullsAFarObjectToTheFogColour) {
    eng::MaterialId red = material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Opaque, true);
    eng::FrameData f;
    eng::CameraView cam = camera({0, 0, 0}, {0, 0, -1});
    eng::DistanceFog fog;
    fog.color = glm::vec4(0, 0, 1, 1);
    fog.falloff = eng::FogFalloffKind::Linear;
    fog.start = 5;
    fog.end = 50;
    cam.fog = fog;
    f.cameras.push_back(cam);
    f.items.push_back(test::draw_item(kCube, red, {-1.5f, 0, -4}));  // near: before the fog starts
    eng::DrawItem far = test::draw_item(kCube, red, {30, 0, -80});
    far.model = glm::scale(far.model, glm::vec3(20));
    f.items.push_back(far);
    auto px = draw(f);
    glm::vec2 pn = *eng::world_to_viewport(cam, {kViewSize, kViewSize}, {-1.5f, 0, -3.5f});
    glm::vec2 pf = *eng::world_to_viewport(cam, {kViewSize, kViewSize}, {30, 0, -70});
    Rgba near_px = at(px, int(pn.x), int(pn.y)), far_px = at(px, int(pf.x), int(pf.y));
    EXPECT_GT(near_px.r, 240);
    EXPECT_LT(near_px.b, 10);
    EXPECT_LT(far_px.r, 10);
    EXPECT_GT(far_px.b, 240);
    f.items[1].material = material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Add, true);
    px = draw(f);
    EXPECT_LT(at(px, int(pf.x), int(pf.y)).sum(), 10) << "added light fades out in fog, adding no fog colour";
}

TEST_F(RenderGl, CamerasSeeOnlyTheirRenderLayers) {
    eng::MaterialId white = material(glm::vec4(1), eng::AlphaMode::Opaque, true);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    eng::DrawItem on_other = test::draw_item(kCube, white, {0, 0, 0});
    on_other.layers = eng::RenderLayers::layer(3);
    f.items.push_back(on_other);
    auto px = draw(f);
    EXPECT_EQ(at(px, 64, 64).sum(), 0) << "the item on layer 3 is hidden from a layer-0 camera";
    f.cameras[0].layers = eng::RenderLayers::layer(3);
    px = draw(f);
    EXPECT_EQ(at(px, 64, 64).sum(), 765) << "a camera on layer 3 sees it";
}

TEST_F(RenderGl, AlphaBlendingMixesWithWhatIsBehind) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Opaque, true), {0, 0, -3}));
    f.items.back().model = glm::rotate(f.items.back().model, glm::radians(90.0f), glm::vec3(1, 0, 0));
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(0, 0, 1, 0.5f), eng::AlphaMode::Blend, true), {0, 0, 0}));
    auto px = draw(f);
    Rgba c = at(px, 64, 64);
    // Half of linear red and blue, encoded: about 188 each.
    EXPECT_NEAR(c.r, 188, 6);
    EXPECT_NEAR(c.b, 188, 6);
    EXPECT_LT(c.g, 5);
}

// Over a clear of linear 0.2 red; every additive face adds 0.6 red x alpha 0.5. Boxes with
// the same centre sort alike, so they draw in list order: the enclosing one first.
TEST_F(RenderGl, AdditiveBlendingAddsToWhatIsBehindAndWritesNoDepth) {
    const eng::MaterialId add = material(glm::vec4(0.6f, 0, 0, 0.5f), eng::AlphaMode::Add, true);
    const eng::MaterialId blue = material(glm::vec4(0, 0, 1, 0.5f), eng::AlphaMode::Blend, true);
    const eng::MaterialId green = material(glm::vec4(0, 1, 0, 1), eng::AlphaMode::Opaque, true);
    struct Box {
        eng::MaterialId material;
        float z, scale = 1;
    };
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        glm::ivec3 expect;  // sRGB-encoded
    };
    const Case cases[] = {
        {"alone: 0.2 + 0.3", {{add, 0}}, {188, 0, 0}},
        {"inside another additive box: 0.2 + 0.3 + 0.3", {{add, 0, 2}, {add, 0}}, {231, 0, 0}},
        {"a blended box inside it still shows: r 0.5 / 2, b 0.5", {{add, 0, 2}, {blue, 0}}, {137, 0, 188}},
        {"behind a blended box, added before it blends", {{blue, 0}, {add, -2}}, {137, 0, 188}},
        {"behind an opaque box: hidden", {{green, 0}, {add, -2, 2}}, {0, 255, 0}},
    };
    for (const Case& c : cases) {
        eng::FrameData f;
        f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
        f.cameras[0].clear = {eng::ClearKind::Custom, glm::vec4(0.2f, 0, 0, 1)};
        for (const Box& b : c.boxes) {
            f.items.push_back(test::draw_item(kCube, b.material, {0, 0, b.z}));
            f.items.back().model = glm::scale(f.items.back().model, glm::vec3(b.scale));
        }
        Rgba px = at(draw(f), 64, 64);
        EXPECT_NEAR(px.r, c.expect.r, 6) << c.what;
        EXPECT_NEAR(px.g, c.expect.g, 6) << c.what;
        EXPECT_NEAR(px.b, c.expect.b, 6) << c.what;
    }
}

TEST_F(RenderGl, AShadowDarkensTheGroundUnderABox) {
    eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 10, 10}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, grey, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, grey, {0, 2, 0}));
    f.items.back().model = glm::scale(f.items.back().model, glm::vec3(2));
    f.directional_lights = {shadowing_sun(glm::vec3(0, -1, 0))};
    f.ambient.brightness = 40;
    f.shadow_map_size = 512;
    // Under the box, and 4 m beside it, both on the ground.
    glm::vec2 under = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {0.5f, 0, 0.5f});
    glm::vec2 beside = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {4, 0, 0.5f});
    auto px = draw(f);
    Rgba shaded = at(px, int(under.x), int(under.y)), open = at(px, int(beside.x), int(beside.y));
    EXPECT_LT(shaded.sum() + 100, open.sum()) << "shaded " << shaded.sum() << " open " << open.sum();
    f.items[1].cast_shadows = false;
    px = draw(f);
    EXPECT_NEAR(at(px, int(under.x), int(under.y)).sum(), open.sum(), 12) << "a box that casts no shadow leaves none";
    f.items[1].cast_shadows = true;
    f.items[1].material = material(glm::vec4(0.5f, 0.5f, 0.5f, 1), eng::AlphaMode::Add);
    px = draw(f);
    EXPECT_NEAR(at(px, int(under.x), int(under.y)).sum(), open.sum(), 12) << "added light throws no shadow";
}

TEST_F(RenderGl, AStudioOnItsOwnLayerLeavesTheWorldsPictureAsItWas) {
    const eng::RenderLayers studio = eng::RenderLayers::layer(7);
    eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 10, 10}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, grey, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, grey, {0, 2, 0}));
    f.items.back().model = glm::scale(f.items.back().model, glm::vec3(2));
    f.directional_lights = {shadowing_sun(glm::vec3(0, -1, 0))};
    eng::PointLight lamp;  // a red lamp beside the box
    lamp.color = {1, 0, 0};
    lamp.position = {4, 1, 0.5f};
    lamp.intensity = 20000;
    f.point_lights.push_back(lamp);
    f.ambient.brightness = 40;
    f.shadow_map_size = 512;
    const std::vector<std::uint8_t> alone = draw(f);

    // The studio far below: listed first and drawn first, with a brighter sun from the side
    // and more fills than the world has slots.
    constexpr eng::ImageId kStudioImage = 2;
    renderer->set_image(kStudioImage, eng::Image::target(64, 32));
    eng::CameraView cam = camera({0, -895, 8}, {0, -900, 0});
    cam.target = eng::RenderTarget::to_image(kStudioImage);
    cam.order = -3;
    cam.layers = studio;
    cam.clear = {eng::ClearKind::Custom, glm::vec4(0)};
    f.cameras.insert(f.cameras.begin(), cam);
    eng::DirectionalLight key = sun(glm::normalize(glm::vec3(-1, -0.2f, 0)));
    key.illuminance = 16000;
    key.layers = studio;
    f.directional_lights.insert(f.directional_lights.begin(), key);
    for (int i = 0; i < 20; ++i) {
        eng::PointLight fill;
        fill.position = {float(i % 5) - 2, -897, float(i / 5)};
        fill.color = {0, 0, 1};
        fill.range = 40;
        fill.intensity = 5e6f;
        fill.layers = studio;
        f.point_lights.insert(f.point_lights.begin(), fill);
    }
    f.items.push_back(test::draw_item(kCube, grey, {0, -899.5f, 0}));
    f.items.back().layers = studio;
    const std::vector<std::uint8_t> with_studio = draw(f);
    int worst = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) worst = std::max(worst, std::abs(int(alone[i]) - int(with_studio[i])));
    EXPECT_LE(worst, 1) << "the world's light, lamp and shadow are its own";
    // And the studio sees its subject in its own light, on a clear background.
    const std::vector<std::uint8_t> picture = renderer->read_image(kStudioImage);
    ASSERT_EQ(picture.size(), std::size_t(64 * 32 * 4));
    EXPECT_EQ(picture[3], 0) << "a corner stays clear";
    const std::size_t middle = (16 * 64 + 32) * 4;
    EXPECT_EQ(picture[middle + 3], 255);
    EXPECT_GT(picture[middle + 2], 40) << "lit by the studio's blue fills";
}

TEST_F(RenderGl, ScreenshotsArriveAFewFramesLaterTopRowFirst) {
    eng::FrameData f;
    eng::CameraView cam = camera({0, 0, 5}, {0, 0, 0});
    cam.draws_world = false;
    // Top half red, bottom half green, drawn as quads.
    cam.quads.push_back({{0, 0}, {128, 64}, 0, {0, 0, 1, 1}, {1, 0, 0, 1}});
    cam.quads.push_back({{0, 64}, {128, 128}, 0, {0, 0, 1, 1}, {0, 1, 0, 1}});
    f.cameras.push_back(cam);
    std::uint64_t id = renderer->request_screenshot(eng::RenderTarget::to_image(kTarget));
    std::vector<eng::Screenshot> got;
    int frames = 0;
    while (got.empty() && frames < 10) {
        renderer->render(f);
        got = renderer->take_screenshots();
        ++frames;
    }
    ASSERT_EQ(got.size(), 1u);
    EXPECT_GT(frames, 1) << "delivered later, not in the frame it was taken";
    EXPECT_EQ(got[0].id, id);
    EXPECT_EQ(got[0].width, kViewSize);
    ASSERT_EQ(got[0].rgba.size(), std::size_t(kViewSize * kViewSize * 4));
    EXPECT_EQ(got[0].rgba[0], 255);                          // top left: red
    EXPECT_EQ(got[0].rgba[(127 * kViewSize) * 4 + 1], 255);     // bottom left: green
    EXPECT_EQ(got[0].rgba[(127 * kViewSize) * 4 + 0], 0);
    renderer->render(f);
    EXPECT_TRUE(renderer->take_screenshots().empty()) << "one request, one capture";

    // Written as PNG, it reads back pixel for pixel; an unknown format is refused.
    const std::filesystem::path file = test::scratch_dir() / "quill_shot_test" / "shot.png";
    ASSERT_TRUE(eng::save_screenshot(got[0], file));
    auto bytes = eng::os::read_file(file);
    ASSERT_TRUE(bytes);
    auto back = eng::decode_png(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width, kViewSize);
    EXPECT_EQ(back->pixels, got[0].rgba);
    EXPECT_FALSE(eng::save_screenshot(got[0], file.parent_path() / "shot.bmp"));
    std::filesystem::remove_all(file.parent_path());
}

TEST_F(RenderGl, ABrokenShaderLogsAndFallsBackToTheStandardMaterial) {
    eng::LogCapture cap;
    eng::ShaderId bad = renderer->register_shader({"test/broken.glsl", "", "void material_fragment(inout Surface s) { s.base_color = nope; }"});
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "test/broken.glsl"));
    eng::Material m;
    m.standard.base_color = glm::vec4(0, 1, 0, 1);
    m.standard.unlit = true;
    m.shader = bad;
    renderer->set_material(50, m);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, 50, {0, 0, 0}));
    auto px = draw(f);
    EXPECT_EQ(at(px, 64, 64).g, 255) << "drawn with the standard shader";
}

TEST_F(RenderGl, ExtendedMaterialReadsItsUniformBlockAndMovesVertices) {
    const char* vertex = R"(
layout(std140) uniform Material { vec4 tint; vec4 offset; } ext;
void material_vertex(inout Vertex v) { v.world_position += ext.offset.xyz; }
)";
    const char* fragment = R"(
layout(std140) uniform Material { vec4 tint; vec4 offset; } ext;
void material_fragment(inout Surface s) { s.base_color = ext.tint; s.unlit = true; }
)";
    eng::LogCapture cap;
    eng::ShaderId sh = renderer->register_shader({"test/ext.glsl", vertex, fragment});
    EXPECT_FALSE(cap.contains(eng::LogLevel::Warn, "test/ext.glsl"));
    eng::Material m;
    m.shader = sh;
    m.uniforms = eng::Std140Writer().vec4({1, 1, 0, 1}).vec4({2.5f, 0, 0, 0}).finish();
    renderer->set_material(60, m);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, 60, {0, 0, 0}));
    auto px = draw(f);
    glm::vec2 moved = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {2.5f, 0, 0.5f});
    Rgba c = at(px, int(moved.x), int(moved.y));
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 255);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(at(px, 64, 64).sum(), 0) << "nothing is left at the original place";
}

// A material whose uniform block changes every frame (the sea's colours) is set again in the
// memory it has, alone in its group or out of the one it shared, and draws as it is now.
TEST_F(RenderGl, AMaterialWhoseUniformsChangeEveryFrameDrawsAsItIsNowWithoutHeapAllocations) {
    const char* fragment = R"(
layout(std140) uniform Material { vec4 tint; } ext;
void material_fragment(inout Surface s) { s.base_color = ext.tint; s.unlit = true; }
)";
    const eng::ShaderId sh = renderer->register_shader({"test/tint.glsl", "", fragment});
    eng::Std140Writer block;
    const auto tinted = [&](eng::Material& m, glm::vec4 tint) {
        m.shader = sh;
        block.clear();
        block.vec4(tint);
        block.finish_into(m.uniforms);
    };
    constexpr eng::MaterialId kChanging = 70, kSteady = 71;
    eng::Material changing, steady;
    tinted(steady, {1, 0, 0, 1});
    renderer->set_material(kSteady, steady);
    tinted(changing, {0, 1, 0, 1});
    renderer->set_material(kChanging, changing);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, kSteady, {-1.5f, 0, 0}));
    f.items.push_back(test::draw_item(kCube, kChanging, {1.5f, 0, 0}));
    const auto shown = [&](const std::vector<std::uint8_t>& px, glm::vec3 where) {
        const glm::vec2 p = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, where);
        return at(px, int(p.x), int(p.y));
    };
    (void)draw(f);

    // A frame each time, as the game sets it once a frame; the first change gives the
    // renderer's lists their room.
    std::uint64_t made = 0;
    for (int i = 0; i < 30; ++i) {
        tinted(changing, {0, float(i) / 30.0f, 1, 1});
        const std::uint64_t before = test::heap_allocations();
        renderer->set_material(kChanging, changing);
        if (i > 0) made += test::heap_allocations() - before;
        renderer->render(f);
    }
    EXPECT_EQ(made, 0u) << "set again in place";

    struct Case {
        const char* what;
        glm::vec4 tint;
        Rgba changing;
    };
    // Into the steady one's group (the same bytes), then out of it again.
    for (const Case& c : {Case{"as the steady one", {1, 0, 0, 1}, {255, 0, 0, 255}},
                          Case{"away from it", {0, 0, 1, 1}, {0, 0, 255, 255}},
                          Case{"once more", {1, 1, 0, 1}, {255, 255, 0, 255}}}) {
        tinted(changing, c.tint);
        renderer->set_material(kChanging, changing);
        const std::vector<std::uint8_t> px = draw(f);
        const Rgba a = shown(px, {-1.5f, 0, 0.5f}), b = shown(px, {1.5f, 0, 0.5f});
        const auto rgb = [](const Rgba& v) { return std::array<int, 3>{v.r, v.g, v.b}; };
        EXPECT_EQ(rgb(a), (std::array<int, 3>{255, 0, 0})) << c.what << ": the steady one keeps its tint";
        EXPECT_EQ(rgb(b), rgb(c.changing)) << c.what;
    }
}

TEST_F(RenderGl, VertexHooksKnowWhetherTheMeshHasColours) {
    const char* vertex = "void material_vertex(inout Vertex v) { if (!v.has_color) v.world_position.x += 3.0; }\n";
    const char* fragment = "void material_fragment(inout Surface s) { s.base_color = vec4(1.0); s.unlit = true; }\n";
    eng::ShaderId sh = renderer->register_shader({"test/has_color.glsl", vertex, fragment});
    eng::Material m;
    m.shader = sh;
    renderer->set_material(70, m);
    eng::Mesh coloured = eng::Mesh::cuboid(glm::vec3(1));
    coloured.colors.assign(coloured.positions.size(), glm::vec4(1));
    renderer->set_mesh(10, coloured);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(10, 70, {0, 0, 0}));
    glm::vec2 moved = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {3, 0, 0.5f});
    auto px = draw(f);
    EXPECT_EQ(at(px, 64, 64).sum(), 765) << "white vertex colours of its own: stays";
    EXPECT_EQ(at(px, int(moved.x), int(moved.y)).sum(), 0);
    f.items[0].mesh = kCube;  // no colours
    px = draw(f);
    EXPECT_EQ(at(px, 64, 64).sum(), 0);
    EXPECT_EQ(at(px, int(moved.x), int(moved.y)).sum(), 765);
}

TEST_F(RenderGl, AMeshWithoutColoursOrUvsReadsWhiteAndZeroBesideOnesThatHaveThem) {
    // The shader shows the vertex colour less the uv: white only where the colour is white and
    // the uv zero, as a mesh without either must read.
    const char* fragment =
        "void material_fragment(inout Surface s) {\n"
        "    s.base_color = vec4(v_color.rgb - vec3(s.uv, 0.0), 1.0);\n"
        "    s.unlit = true;\n"
        "}\n";
    eng::Material m;
    m.shader = renderer->register_shader({"test/colour_less_uv.glsl", "", fragment});
    renderer->set_material(71, m);
    eng::Mesh bare = eng::Mesh::cuboid(glm::vec3(1));
    bare.colors.clear();
    bare.uv0.clear();
    eng::Mesh painted = bare;
    painted.colors.assign(painted.positions.size(), glm::vec4(0.25f, 0.5f, 1.0f, 1.0f));
    painted.uv0.assign(painted.positions.size(), glm::vec2(0.25f, 0.5f));
    renderer->set_mesh(30, painted);
    renderer->set_mesh(31, bare);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(30, 71, {-1.5f, 0, 0}));
    f.items.push_back(test::draw_item(31, 71, {1.5f, 0, 0}));
    const glm::vec2 left = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-1.5f, 0, 0.5f});
    const glm::vec2 right = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {1.5f, 0, 0.5f});
    const auto px = draw(f);
    const Rgba bare_px = at(px, int(right.x), int(right.y));
    EXPECT_EQ(bare_px.sum(), 765) << bare_px.r << " " << bare_px.g << " " << bare_px.b;
    const Rgba painted_px = at(px, int(left.x), int(left.y));
    EXPECT_EQ(painted_px.r, 0) << "0.25 less 0.25";
    EXPECT_EQ(painted_px.g, 0) << "0.5 less 0.5";
    EXPECT_EQ(painted_px.b, 255);
}

TEST_F(RenderGl, MeshesSharingBuffersDrawTheirOwnVerticesWhileOthersGoAndChange) {
    // Boxes of every size have one index list (and the same white colours), which the
    // renderer holds once.
    constexpr eng::MeshId kLarge = 20;
    renderer->set_mesh(kLarge, eng::Mesh::cuboid(glm::vec3(4)));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(1), eng::AlphaMode::Opaque, true), {0, 0, 0}));
    const glm::vec2 edge = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {1.5f, 0, 2});
    const auto shows = [&](eng::MeshId mesh) {
        f.items[0].mesh = mesh;
        const auto px = draw(f);
        return std::pair{at(px, kViewSize / 2, kViewSize / 2).sum() == 765, at(px, int(edge.x), int(edge.y)).sum() == 765};
    };
    EXPECT_EQ(shows(kCube), std::pair(true, false));
    EXPECT_EQ(shows(kLarge), std::pair(true, true));
    renderer->remove_mesh(kCube);
    EXPECT_EQ(shows(kLarge), std::pair(true, true)) << "the list outlives one of its users";
    renderer->set_mesh(kLarge, eng::Mesh::cuboid(glm::vec3(4)));
    EXPECT_EQ(shows(kLarge), std::pair(true, true)) << "set again with the list it alone holds";
    renderer->set_mesh(kLarge, eng::Mesh::sphere(0.5f));
    renderer->set_mesh(kCube, eng::Mesh::cuboid(glm::vec3(1)));
    EXPECT_EQ(shows(kLarge), std::pair(true, false)) << "new triangles of its own";
    EXPECT_EQ(shows(kCube), std::pair(true, false));

    eng::Mesh red = eng::Mesh::cuboid(glm::vec3(1));
    red.colors.assign(red.positions.size(), glm::vec4(1, 0, 0, 1));
    renderer->set_mesh(kLarge, red);
    f.items[0].mesh = kLarge;
    auto px = draw(f);
    EXPECT_EQ(at(px, kViewSize / 2, kViewSize / 2).r, 255);
    EXPECT_EQ(at(px, kViewSize / 2, kViewSize / 2).g, 0) << "colours of its own beside the white box's";
    f.items[0].mesh = kCube;
    px = draw(f);
    EXPECT_EQ(at(px, kViewSize / 2, kViewSize / 2).sum(), 765);
}

// Index lists go in 16 bits up to 65,536 vertices, in a pool or buffers of a mesh's own, and
// in 32 past that, where a square made of the last four vertices still draws.
TEST_F(RenderGl, IndicesTakeSixteenBitsUpToSixtyFiveThousandVerticesAndThirtyTwoPast) {
    constexpr eng::MeshId kSmall = 70, kMiddle = 71, kLarge = 72;
    renderer->set_mesh(kSmall, eng::Mesh::sphere(1.0f, 40, 30));
    renderer->set_mesh(kMiddle, eng::Mesh::sphere(1.0f, 200, 130));
    eng::Mesh large;
    large.positions.assign(70000, glm::vec3(0, 0, -50));  // all but the square at one far point
    const std::uint32_t last = std::uint32_t(large.positions.size()) - 4;
    large.positions[last] = {-1, -1, 0};
    large.positions[last + 1] = {1, -1, 0};
    large.positions[last + 2] = {1, 1, 0};
    large.positions[last + 3] = {-1, 1, 0};
    large.normals.assign(large.positions.size(), glm::vec3(0, 0, 1));
    large.indices = {last, last + 1, last + 2, last, last + 2, last + 3};
    renderer->set_mesh(kLarge, large);

    eng::Renderer::Impl& gpu = renderer->internals();
    const auto bytes = [](GLuint buffer) {
        GLint size = 0;
        glBindBuffer(GL_COPY_READ_BUFFER, buffer);
        glGetBufferParameteriv(GL_COPY_READ_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return std::size_t(size);
    };
    const eng::gpu::GpuMesh& small = gpu.meshes.at(kSmall);
    ASSERT_GE(small.pool, 0);
    const eng::gpu::MeshPool& pool = gpu.pools[std::size_t(small.pool)];
    EXPECT_EQ(bytes(pool.ebo), std::size_t(pool.indices.capacity()) * 2);
    const eng::gpu::GpuMesh& middle = gpu.meshes.at(kMiddle);
    ASSERT_LT(middle.pool, 0);
    EXPECT_EQ(bytes(middle.indices.id), std::size_t(middle.index_count) * 2);
    const eng::gpu::GpuMesh& big = gpu.meshes.at(kLarge);
    EXPECT_EQ(bytes(big.indices.id), std::size_t(big.index_count) * 4);

    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 6}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kLarge, material(glm::vec4(1), eng::AlphaMode::Opaque, true), {0, 0, 0}));
    const auto px = draw(f);
    EXPECT_EQ(at(px, kViewSize / 2, kViewSize / 2).sum(), 765) << "the square from vertices past 65,535";
    f.items[0].mesh = kMiddle;
    EXPECT_EQ(at(draw(f), kViewSize / 2, kViewSize / 2).sum(), 765);
}

TEST_F(RenderGl, APassOfMoreTrianglesThanASoftwareGlHoldsAtOnceDrawsThemAll) {
    // Four fine spheres of some 50,000 triangles each: a software GL's pass waits between
    // them for what it sent before, and every one must still land, each in its own colour.
    constexpr eng::MeshId kFine = 60;
    renderer->set_mesh(kFine, eng::Mesh::sphere(1.0f, 200, 130));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 9}, {0, 0, 0}));
    const std::array<std::pair<glm::vec3, glm::vec4>, 4> spheres{{
        {{-1.2f, 1.2f, 0}, {1, 0, 0, 1}},
        {{1.2f, 1.2f, 0}, {0, 1, 0, 1}},
        {{-1.2f, -1.2f, 0}, {0, 0, 1, 1}},
        {{1.2f, -1.2f, 0}, {1, 1, 1, 1}},
    }};
    for (const auto& [place, colour] : spheres)
        f.items.push_back(test::draw_item(kFine, material(colour, eng::AlphaMode::Opaque, true), place));
    for (int frame = 0; frame < 2; ++frame) {
        const auto px = draw(f);
        for (const auto& [place, colour] : spheres) {
            const glm::vec2 p = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, place);
            const Rgba c = at(px, int(p.x), int(p.y));
            EXPECT_EQ(glm::ivec3(c.r, c.g, c.b), glm::ivec3(colour) * 255)
                << "frame " << frame << " sphere at " << place.x << ", " << place.y;
        }
    }
}

TEST_F(RenderGl, ALongRunOfSmallMeshesGoesInStretchesAndDrawsAsEachOnItsOwn) {
    // Thirty-six small balls of 3,600 triangles each, in materials that differ only in colour:
    // one run of the pool, which a software GL takes in more than one call (a stretch each),
    // and the picture is the one drawn with every ball in a run of its own.
    constexpr int kSide = 6;
    constexpr eng::MeshId kFirstBall = 200;
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 9}, {0, 0, 0}));
    std::vector<glm::vec4> colours;
    for (int i = 0; i < kSide * kSide; ++i) {
        const auto ball = eng::MeshId(kFirstBall + eng::MeshId(i));
        renderer->set_mesh(ball, eng::Mesh::sphere(0.4f, 60, 30));
        colours.push_back({float(i % kSide) / 5.0f, float(i / kSide) / 5.0f, 0.5f + 0.5f * float(i % 2), 1});
        const glm::vec3 place(float(i % kSide) * 1.2f - 3.0f, float(i / kSide) * 1.2f - 3.0f, 0);
        f.items.push_back(test::draw_item(ball, material(colours.back(), eng::AlphaMode::Opaque, true), place));
    }
    const auto together = draw(f);
    const eng::Renderer::Stats stats = renderer->last_frame_stats();
    EXPECT_EQ(stats.instances, std::uint32_t(kSide * kSide));
    const bool multi_draw = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect");
    if (multi_draw && renderer->software()) {
        EXPECT_GT(stats.draw_calls, 1u);
        EXPECT_LT(stats.draw_calls, std::uint32_t(kSide * kSide));
    }
    // Each ball a group of its own (unlit, the roughness changes nothing seen): a run each.
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        eng::Material m;
        m.standard.base_color = colours[i];
        m.standard.unlit = true;
        m.standard.perceptual_roughness = 0.2f + 0.02f * float(i);
        m.standard.reflectance = 0.0f;
        renderer->set_material(next_material, m);
        f.items[i].material = next_material++;
    }
    const auto apart = draw(f);
    ASSERT_EQ(renderer->last_frame_stats().draw_calls, std::uint32_t(kSide * kSide));
    int differing = 0, covered = 0;
    for (std::size_t k = 0; k < apart.size(); k += 4) {
        covered += apart[k] + apart[k + 1] + apart[k + 2] > 0;
        differing += std::memcmp(&apart[k], &together[k], 4) != 0;
    }
    EXPECT_GT(covered, 36 * 40);
    EXPECT_EQ(differing, 0);
}

TEST_F(RenderGl, TheBatchesOfOneMultiDrawGoNearestFirstSoWhatIsHiddenIsNotShaded) {
    // A small box behind a big one, both in the pool and one material: one multi-draw, and the
    // far box, listed first by its mesh, passes no fragment once the near one fills the depth.
    const bool multi_draw = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect");
    if (!multi_draw) GTEST_SKIP() << "each batch is a call of its own without multi-draw";
    constexpr eng::MeshId kBehind = 60, kInFront = 61;
    renderer->set_mesh(kBehind, eng::Mesh::cuboid(glm::vec3(1)));
    renderer->set_mesh(kInFront, eng::Mesh::cuboid(glm::vec3(4)));
    const eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1), eng::AlphaMode::Opaque, true);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kInFront, grey, {0, 0, 0}));
    GLuint query = 0;
    glGenQueries(1, &query);
    const auto samples = [&] {
        glBeginQuery(GL_SAMPLES_PASSED, query);
        renderer->render(f);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint passed = 0;
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &passed);
        return passed;
    };
    const GLuint in_front_alone = samples();
    f.items.insert(f.items.begin(), test::draw_item(kBehind, grey, {0, 0, -8}));
    const GLuint both = samples();
    EXPECT_EQ(renderer->last_frame_stats().draw_calls, 1u);
    EXPECT_EQ(both, in_front_alone);
    // The order is made in the lists the renderer keeps: once every frame in flight has had
    // its turn, the same frame again takes no heap.
    for (int i = 0; i < 4; ++i) renderer->render(f);
    const std::uint64_t before = test::heap_allocations();
    renderer->render(f);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    glDeleteQueries(1, &query);
}

TEST_F(RenderGl, ItemsDrawWhatTheirMeshesAndMaterialsAreNowAsTheyComeAndGo) {
    // The renderer keeps what each id led to between frames; every change of the stores must
    // still show in the next frame.
    constexpr eng::MeshId kLater = 40;
    constexpr eng::MaterialId kPaint = 90;
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kLater, kPaint, {0, 0, 0}));
    const auto middle = [&] { return at(draw(f), kViewSize / 2, kViewSize / 2); };
    eng::Material paint;
    paint.standard.unlit = true;
    paint.standard.base_color = glm::vec4(1, 0, 0, 1);
    EXPECT_EQ(middle().sum(), 0) << "neither is there yet";
    renderer->set_mesh(kLater, eng::Mesh::cuboid(glm::vec3(1)));
    EXPECT_EQ(middle().sum(), 0) << "no material yet";
    renderer->set_material(kPaint, paint);
    EXPECT_EQ(middle().r, 255) << "both came";
    renderer->remove_material(kPaint);
    EXPECT_EQ(middle().sum(), 0) << "the material went";
    paint.standard.base_color = glm::vec4(0, 1, 0, 1);
    renderer->set_material(kPaint, paint);
    EXPECT_EQ(middle().g, 255) << "and came back green";
    paint.standard.base_color = glm::vec4(0, 0, 1, 1);
    renderer->set_material(kPaint, paint);
    EXPECT_EQ(middle().b, 255) << "set again in place";
    renderer->set_mesh(kLater, eng::Mesh{});
    EXPECT_EQ(middle().sum(), 0) << "a mesh emptied in place";
    renderer->set_mesh(kLater, eng::Mesh::cuboid(glm::vec3(1)));
    EXPECT_EQ(middle().b, 255);
    renderer->remove_mesh(kLater);
    EXPECT_EQ(middle().sum(), 0) << "the mesh went";
    // Spawns shift the items along the list; each keeps its own mesh and material.
    renderer->set_mesh(kLater, eng::Mesh::cuboid(glm::vec3(1)));
    const eng::MaterialId red = material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Opaque, true);
    f.items.insert(f.items.begin(), test::draw_item(kCube, red, {-30, 0, 0}));
    EXPECT_EQ(middle().b, 255);
    f.items.insert(f.items.begin() + 1, test::draw_item(kCube, red, {0, 0, 0.6f}));
    EXPECT_EQ(middle().r, 255) << "the nearer box, a new item before the old";
}

TEST_F(RenderGl, VerticesUpdatedInPlaceDrawWhereTheyMovedTo) {
    // Moved off to the side, out of the camera's view, then its vertices brought back: drawn
    // only when the bounds followed them.
    constexpr eng::MeshId kMoving = 30, kUnknown = 31;
    const eng::Mesh box = eng::Mesh::cuboid(glm::vec3(1));
    renderer->set_mesh(kMoving, box);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 8}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kMoving, material(glm::vec4(1), eng::AlphaMode::Opaque, true), {-6, 0, 0}));
    const glm::vec2 edge = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {1.2f, 0, 1.5f});
    const auto shows = [&](eng::MeshId mesh) {
        f.items[0].mesh = mesh;
        const auto px = draw(f);
        return std::pair{at(px, kViewSize / 2, kViewSize / 2).sum() == 765, at(px, int(edge.x), int(edge.y)).sum() == 765};
    };
    ASSERT_EQ(shows(kMoving), std::pair(false, false));

    const auto shifted = [](eng::Mesh m) {
        for (glm::vec3& p : m.positions) p.x += 6.0f;
        return m;
    };
    renderer->update_mesh_vertices(kMoving, shifted(box));
    EXPECT_EQ(shows(kMoving), std::pair(true, false));
    EXPECT_EQ(shows(kCube), std::pair(false, false)) << "the box it shares indices with stays where it was";

    // Another vertex count, and a mesh the renderer never had: both are sent whole.
    renderer->update_mesh_vertices(kMoving, shifted(eng::Mesh::sphere(2.0f)));
    EXPECT_EQ(shows(kMoving), std::pair(true, true));
    renderer->update_mesh_vertices(kUnknown, shifted(box));
    EXPECT_EQ(shows(kUnknown), std::pair(true, false));
}

TEST_F(RenderGl, TheShadowPassSeesThisFramesTime) {
    // The caster jumps 6 m aside once the time passes 5 s.
    const char* vertex = "void material_vertex(inout Vertex v) { if (view.camera_position.w > 5.0) v.world_position.x += 6.0; }\n";
    eng::ShaderId sh = renderer->register_shader({"test/timed.glsl", vertex, ""});
    eng::Material m;
    m.shader = sh;
    m.standard.base_color = glm::vec4(0.5f, 0.5f, 0.5f, 1);
    renderer->set_material(71, m);
    eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 10, 10}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, grey, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, 71, {0, 2, 0}));
    f.items.back().model = glm::scale(f.items.back().model, glm::vec3(2));
    f.directional_lights = {shadowing_sun(glm::vec3(0, -1, 0))};
    f.ambient.brightness = 40;
    f.shadow_map_size = 512;
    glm::vec2 under = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-0.5f, 0, 0.5f});
    glm::vec2 beside = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-4, 0, 0.5f});
    auto px = draw(f);
    Rgba shaded = at(px, int(under.x), int(under.y)), open = at(px, int(beside.x), int(beside.y));
    ASSERT_LT(shaded.sum() + 100, open.sum()) << "the box shades the ground below it at first";
    f.time = 6.0f;
    px = draw(f);
    EXPECT_NEAR(at(px, int(under.x), int(under.y)).sum(), open.sum(), 12) << "the shadow moved with the box at once";
}

// The demo: the world with shadows and fog drawn offscreen, then a UI camera
// showing that image full-window with a panel over it.
TEST_F(RenderGl, UiCameraDrawsOverTheOffscreenWorldImage) {
    constexpr eng::ImageId kScene = 2, kUi = 3;
    renderer->set_image(kScene, eng::Image::target(kViewSize, kViewSize));
    renderer->set_image(kUi, eng::Image::target(kViewSize, kViewSize));
    eng::FrameData f;
    eng::CameraView world = camera({0, 8, 12}, {0, 0, 0});
    world.target = eng::RenderTarget::to_image(kScene);
    world.order = -1;
    eng::DistanceFog fog;
    fog.color = glm::vec4(0.5f, 0.6f, 0.8f, 1);
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    fog.density = 0.02f;
    world.fog = fog;
    world.bloom = eng::Bloom{};
    world.tonemapping = eng::Tonemapping::AcesFitted;
    world.msaa_samples = 4;
    eng::CameraView ui;
    ui.order = 1;
    ui.draws_world = false;
    ui.target = eng::RenderTarget::to_image(kUi);
    ui.quads.push_back({{0, 0}, {128, 128}, kScene, {0, 0, 1, 1}, glm::vec4(1)});
    ui.quads.push_back({{8, 8}, {40, 24}, 0, {0, 0, 1, 1}, glm::vec4(1, 1, 1, 0.5f)});
    f.cameras = {ui, world};  // drawn by order, not by list position
    eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1));
    f.items.push_back(test::draw_item(kGround, grey, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(0.8f, 0.2f, 0.1f, 1)), {0, 1, 0}));
    f.directional_lights = {sun(glm::normalize(glm::vec3(-0.3f, -1, -0.2f)))};
    f.directional_lights[0].illuminance = 3000;
    f.directional_lights[0].shadows = true;
    f.shadow_map_size = 512;
    renderer->render(f);
    auto scene = renderer->read_image(kScene);
    auto shown = renderer->read_image(kUi);
    // Away from the panel the UI image is the world image.
    Rgba s = at(scene, 64, 90), u = at(shown, 64, 90);
    EXPECT_NEAR(s.r, u.r, 2);
    EXPECT_NEAR(s.g, u.g, 2);
    EXPECT_GT(s.sum(), 30) << "the world image holds the lit scene";
    // Inside the panel: half white over the world.
    Rgba under = at(scene, 20, 16), panel = at(shown, 20, 16);
    EXPECT_GT(panel.sum(), under.sum() + 60);
    EXPECT_GT(renderer->last_frame_stats().shadow_draw_calls, 0u);
}

TEST_F(RenderGl, PointAndSpotLightsLightWhatIsNearAndInTheirCone) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 12, 0.01f}, {0, 0, 0}));  // looking straight down
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(0.8f, 0.8f, 0.8f, 1)), {0, 0, 0}));
    f.ambient.brightness = 0;
    eng::PointLight p;
    p.position = {-3, 1, 0};
    p.intensity = 40000;
    p.range = 4;
    f.point_lights.push_back(p);
    eng::SpotLight s;
    s.position = {3, 2, 0};
    s.direction = {0, -1, 0};
    s.intensity = 400000;
    s.range = 10;
    s.outer_angle = glm::radians(20.0f);
    s.inner_angle = glm::radians(10.0f);
    f.spot_lights.push_back(s);
    auto px = draw(f);
    auto sample = [&](glm::vec3 p) {
        glm::vec2 v = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, p);
        return at(px, int(v.x), int(v.y)).sum();
    };
    EXPECT_GT(sample({-3, 0, 0}), 60) << "under the point light";
    EXPECT_EQ(sample({-3, 0, 4.5f}), 0) << "beyond its range";
    EXPECT_GT(sample({3, 0, 0}), 60) << "inside the spot's cone";
    EXPECT_EQ(sample({3, 0, 3}), 0) << "outside the cone";
}

// On a software GL a view without shadows and lamps is drawn by programs that leave out their
// lookups and loops, and a material without a clear coat by ones that leave out the coat: the
// picture is the one the whole program draws where the lamps it counts lie out of reach and
// the coats are too thin to tell.
TEST_F(RenderGl, AViewLitByTheSunAloneDrawsAsOneWhoseLampsLieOutOfReach) {
    eng::Material coat;
    coat.standard.base_color = glm::vec4(0.7f, 0.2f, 0.1f, 1);
    coat.standard.perceptual_roughness = 0.3f;
    coat.standard.clear_coat = 0.8f;
    renderer->set_material(next_material, coat);
    const eng::MaterialId coated = next_material++;
    eng::FrameData f;
    eng::CameraView cam = camera({4, 3, 4}, {0, 0, 0});
    eng::DistanceFog fog;
    fog.color = glm::vec4(0.3f, 0.4f, 0.5f, 1);
    fog.falloff = eng::FogFalloffKind::Linear;
    fog.start = 2;
    fog.end = 30;
    cam.fog = fog;
    f.cameras.push_back(cam);
    struct Plain {
        eng::MaterialId id;
        eng::Material m;
    };
    std::array<Plain, 2> plain{};
    for (std::size_t i = 0; i < plain.size(); ++i) {
        plain[i].m.standard.base_color = i == 0 ? glm::vec4(0.5f, 0.6f, 0.4f, 1) : glm::vec4(0.2f, 0.3f, 0.9f, 1);
        plain[i].m.standard.perceptual_roughness = 0.6f;
        plain[i].id = next_material++;
        renderer->set_material(plain[i].id, plain[i].m);
    }
    const eng::MaterialId ground = plain[0].id, blue = plain[1].id;
    f.items.push_back(test::draw_item(kGround, ground, {0, -0.5f, 0}));
    f.items.push_back(test::draw_item(kCube, coated, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, blue, {-1.5f, 0, -1}));
    f.directional_lights = {sun(glm::normalize(glm::vec3(-1, -0.6f, -0.3f)))};
    f.ambient.brightness = 60;
    const std::vector<std::uint8_t> alone = draw(f);
    eng::PointLight lamp;
    lamp.position = {300, 1, 0};
    lamp.range = 5;
    f.point_lights.push_back(lamp);
    eng::SpotLight spot;
    spot.position = {0, 2, -300};
    spot.range = 5;
    f.spot_lights.push_back(spot);
    const std::vector<std::uint8_t> lamps = draw(f);
    ASSERT_EQ(alone.size(), lamps.size());
    int differing = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) differing += alone[i] != lamps[i];
    EXPECT_EQ(differing, 0) << "lamps out of reach";
    // A coat a billionth thick changes no colour a float holds, but takes the whole program.
    for (Plain& p : plain) {
        p.m.standard.clear_coat = 1e-9f;
        renderer->set_material(p.id, p.m);
    }
    const std::vector<std::uint8_t> coats = draw(f);
    ASSERT_EQ(alone.size(), coats.size());
    int off = 0;
    for (std::size_t i = 0; i < alone.size(); ++i) off = std::max(off, std::abs(int(alone[i]) - int(coats[i])));
    EXPECT_LE(off, 1) << "thin coats";
    const glm::vec2 box = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {0.5f, 0, 0.15f});
    EXPECT_GT(at(alone, int(box.x), int(box.y)).sum(), 60) << "the sun lights the coated box";
}

// A program keeps what it was last told of a material's surface: materials of one shader that
// differ in it take turns, in one frame and from frame to frame, and each draws as its own.
TEST_F(RenderGl, MaterialsOfOneShaderTakingTurnsEachDrawWithTheirOwnSurface) {
    const eng::MaterialId unlit = material(glm::vec4(1), eng::AlphaMode::Opaque, true);
    const eng::MaterialId lit = material(glm::vec4(1));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 6}, {0, 0, 0}));
    f.ambient.brightness = 0;  // no light: a lit surface is black, an unlit one white
    const auto sample = [&](const std::vector<std::uint8_t>& px, glm::vec3 p) {
        const glm::vec2 v = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, p);
        return at(px, int(v.x), int(v.y)).sum();
    };
    struct Case {
        eng::MaterialId left, right;
    };
    for (const Case& c : {Case{unlit, lit}, Case{lit, unlit}, Case{lit, lit}, Case{unlit, unlit}, Case{lit, unlit}}) {
        f.items = {test::draw_item(kCube, c.left, {-1.5f, 0, 0}), test::draw_item(kCube, c.right, {1.5f, 0, 0})};
        const auto px = draw(f);
        SCOPED_TRACE(testing::Message() << "left " << (c.left == unlit ? "unlit" : "lit") << ", right "
                                        << (c.right == unlit ? "unlit" : "lit"));
        EXPECT_EQ(sample(px, {-1.5f, 0, 0.5f}) > 600, c.left == unlit);
        EXPECT_EQ(sample(px, {1.5f, 0, 0.5f}) > 600, c.right == unlit);
    }
}

// The view draws eight spot lights: the lit ones nearest the camera, wherever the list puts them.
TEST_F(RenderGl, SpotLightsPastTheFirstEightStillLightWhatIsNear) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 12, 0.01f}, {0, 0, 0}));  // looking straight down
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(0.8f, 0.8f, 0.8f, 1)), {0, 0, 0}));
    f.ambient.brightness = 0;
    eng::SpotLight near;
    near.position = {3, 2, 0};
    near.direction = {0, -1, 0};
    near.intensity = 400000;
    near.range = 10;
    near.outer_angle = glm::radians(20.0f);
    near.inner_angle = glm::radians(10.0f);
    const auto sample = [&](const std::vector<std::uint8_t>& px) {
        const glm::vec2 v = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {3, 0, 0});
        return at(px, int(v.x), int(v.y)).sum();
    };

    eng::SpotLight dark = near;  // eight unlit lamps listed first, right there
    dark.intensity = 0;
    f.spot_lights.assign(8, dark);
    f.spot_lights.push_back(near);
    EXPECT_GT(sample(draw(f)), 60) << "behind eight unlit ones";

    eng::SpotLight far = near;  // eight lit lamps far off, shining away
    far.position = {0, 300, 0};
    far.direction = {0, 1, 0};
    f.spot_lights.assign(8, far);
    f.spot_lights.push_back(near);
    EXPECT_GT(sample(draw(f)), 60) << "behind eight far ones";
}

TEST_F(RenderGl, BloomSpreadsBrightLightAndGradingDesaturates) {
    eng::Material bright;
    bright.standard.base_color = glm::vec4(0, 0, 0, 1);
    bright.standard.unlit = true;
    bright.standard.emissive = glm::vec4(8, 2, 2, 1);
    renderer->set_material(70, bright);
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 12}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, 70, {0, 0, 0}));
    glm::vec2 beside = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {1.3f, 0, 0});
    auto px = draw(f);
    EXPECT_EQ(at(px, int(beside.x), int(beside.y)).sum(), 0);
    eng::Bloom bloom;
    bloom.intensity = 0.3f;
    f.cameras[0].bloom = bloom;
    px = draw(f);
    EXPECT_GT(at(px, int(beside.x), int(beside.y)).r, 20) << "the glow reaches past the box's edge";
    f.cameras[0].bloom.reset();
    f.cameras[0].grading.post_saturation = 0;
    px = draw(f);
    Rgba c = at(px, 64, 64);
    EXPECT_EQ(c.r, c.g);
    EXPECT_EQ(c.g, c.b);
}

TEST_F(RenderGl, AnEnvironmentMapLightsFromItsColours) {
    // A sky that is blue above and dark brown below.
    eng::Image cube;
    cube.width = cube.height = 16;
    cube.cube = true;
    cube.data.resize(16 * 16 * 4 * 6);
    for (int face = 0; face < 6; ++face) {
        glm::u8vec4 c = face == 2 ? glm::u8vec4(60, 120, 255, 255)
                                  : (face == 3 ? glm::u8vec4(40, 20, 0, 255) : glm::u8vec4(90, 110, 140, 255));
        for (int i = 0; i < 16 * 16; ++i) std::memcpy(&cube.data[(face * 256 + i) * 4], &c, 4);
    }
    renderer->set_image(10, cube);
    eng::FrameData f;
    f.ambient.brightness = 0;
    f.cameras.push_back(camera({0, 6, 0.01f}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(0.8f, 0.8f, 0.8f, 1)), {0, 0, 0}));
    auto px = draw(f);
    EXPECT_EQ(at(px, 64, 64).sum(), 0) << "no light at all";
    f.cameras[0].environment_map = 10;
    f.cameras[0].environment_intensity = 800;
    px = draw(f);
    Rgba c = at(px, 64, 64);
    EXPECT_GT(c.b, c.r) << "the upward face takes the sky's blue";
    EXPECT_GT(c.sum(), 60);
}

TEST_F(RenderGl, OverlayHooksRunAfterTheCameraWithTheirTarget) {
    std::vector<eng::OverlayContext> seen;
    eng::FrameData f;
    eng::CameraView cam = camera({0, 0, 5}, {0, 0, 0});
    cam.overlay = [&](const eng::OverlayContext& ctx) { seen.push_back(ctx); };
    f.cameras.push_back(cam);
    renderer->render(f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target_size, glm::uvec2(kViewSize, kViewSize));
    EXPECT_TRUE(seen[0].top_down) << "image targets keep their top row first";
    EXPECT_FALSE(seen[0].encode_srgb) << "an sRGB image encodes linear writes itself";
    f.cameras[0].active = false;
    renderer->render(f);
    EXPECT_EQ(seen.size(), 1u) << "inactive cameras draw nothing";
}

// The step a frame owes before it draws into the window (a software GL's last swap) runs once,
// after the cameras that draw into pictures and before the window's; a frame that draws nothing
// into the window leaves it to its owner.
TEST_F(RenderGl, TheStepOwedBeforeTheWindowRunsOnceJustBeforeTheWindowsCamera) {
    std::vector<std::string> order;
    eng::FrameData f;
    f.window_size = {64, 64};
    eng::CameraView world = camera({0, 0, 5}, {0, 0, 0});
    world.order = -1;
    world.overlay = [&](const eng::OverlayContext&) { order.push_back("picture"); };
    eng::CameraView ui;
    ui.order = 1;
    ui.draws_world = false;
    ui.target = eng::RenderTarget::window();
    ui.overlay = [&](const eng::OverlayContext&) { order.push_back("window"); };
    f.cameras = {ui, world};
    const auto owed = [](void* at) { static_cast<std::vector<std::string>*>(at)->push_back("owed"); };
    {
        eng::detail::BeforeWindowPass step(owed, &order);
        renderer->render(f);
        step.run_now();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"picture", "owed", "window"}));

    order.clear();
    f.cameras = {world};
    {
        eng::detail::BeforeWindowPass step(owed, &order);
        renderer->render(f);
        EXPECT_EQ(order, std::vector<std::string>{"picture"});
        step.run_now();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"picture", "owed"}));
    // Gone with its scope: a later frame owes nothing.
    order.clear();
    f.cameras = {ui};
    renderer->render(f);
    EXPECT_EQ(order, std::vector<std::string>{"window"});
}

TEST_F(RenderGl, AmbientOcclusionDarkensTheGroundWhereItMeetsABox) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 5, 6}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(0.7f, 0.7f, 0.7f, 1)), {0, 0, 0}));
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(0.7f, 0.7f, 0.7f, 1)), {0, 0.5f, 0}));
    f.ambient.brightness = 600;
    glm::vec2 foot = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {0, 0, 0.53f});
    glm::vec2 open = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {2.5f, 0, 1.5f});
    auto px = draw(f);
    int foot_plain = at(px, int(foot.x), int(foot.y)).sum(), open_plain = at(px, int(open.x), int(open.y)).sum();
    EXPECT_NEAR(foot_plain, open_plain, 6) << "flat ambient light alone";
    f.cameras[0].ssao = eng::ScreenSpaceAmbientOcclusion{};
    px = draw(f);
    EXPECT_LT(at(px, int(foot.x), int(foot.y)).sum() + 30, foot_plain) << "the crease darkens";
    EXPECT_NEAR(at(px, int(open.x), int(open.y)).sum(), open_plain, 15) << "open ground stays";
    f.cameras[0].msaa_samples = 4;
    px = draw(f);
    EXPECT_LT(at(px, int(foot.x), int(foot.y)).sum() + 30, foot_plain) << "also with multisampling";
}

TEST_F(RenderGl, DepthOfFieldBlursOnlyWhatIsOutOfFocus) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 0}, {0, 0, -1}));
    eng::DrawItem near = test::draw_item(kCube, material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Opaque, true), {-1.2f, 0, -5});
    eng::DrawItem far = test::draw_item(kCube, material(glm::vec4(0, 1, 0, 1), eng::AlphaMode::Opaque, true), {9.6f, 0, -40});
    far.model = glm::scale(far.model, glm::vec3(8));
    f.items = {near, far};
    // Just outside the right edge of each box.
    glm::vec2 beside_near = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-1.2f - 0.62f, 0, -4.5f});
    glm::vec2 beside_far = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {9.6f + 4.4f, 0, -36});
    auto px = draw(f);
    ASSERT_EQ(at(px, int(beside_near.x), int(beside_near.y)).r, 0);
    ASSERT_EQ(at(px, int(beside_far.x), int(beside_far.y)).g, 0);
    eng::DepthOfField dof;
    dof.focal_distance = 5;
    dof.aperture_f_stops = 1.0f / 16.0f;
    dof.sensor_height = 0.024f;
    f.cameras[0].depth_of_field = dof;
    px = draw(f);
    int near_bleed = at(px, int(beside_near.x), int(beside_near.y)).r;
    int far_spread = at(px, int(beside_far.x), int(beside_far.y)).g;
    EXPECT_LT(near_bleed, 30) << "in focus: (nearly) sharp";
    EXPECT_GT(far_spread, 60) << "out of focus: spread";
}

TEST_F(RenderGl, MotionBlurFollowsTheCameraBetweenFrames) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    f.cameras[0].id = 42;
    f.cameras[0].motion_blur = eng::MotionBlur{1.0f, 4};
    f.items.push_back(test::draw_item(kCube, material(glm::vec4(1, 1, 1, 1), eng::AlphaMode::Opaque, true), {0, 0, 0}));
    // Just inside the box's left edge.
    glm::vec2 edge = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-0.45f, 0, 0.5f});
    draw(f);
    auto px = draw(f);
    EXPECT_EQ(at(px, int(edge.x), int(edge.y)).sum(), 765) << "a still camera blurs nothing";
    // Half a metre to the right since the last frame; the box's picture moves with it.
    f.cameras[0].world_from_view = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0)) * f.cameras[0].world_from_view;
    f.items[0].model = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0));
    px = draw(f);
    EXPECT_LT(at(px, int(edge.x), int(edge.y)).sum(), 700) << "the box smears along the camera's path";
}

// A camera gone from the frame is forgotten: one that comes back under its id starts afresh,
// as a new camera does, instead of smearing from where it drew before it went. One merely
// switched off for a frame is still there and blurs from its last view.
TEST_F(RenderGl, MotionBlurForgetsACameraGoneFromTheFrame) {
    const eng::MaterialId white = material(glm::vec4(1, 1, 1, 1), eng::AlphaMode::Opaque, true);
    for (const bool gone : {true, false}) {
        eng::FrameData f;
        f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
        f.cameras[0].id = 42;
        f.cameras[0].motion_blur = eng::MotionBlur{1.0f, 4};
        f.items.push_back(test::draw_item(kCube, white, {0, 0, 0}));
        const glm::vec2 edge = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-0.45f, 0, 0.5f});
        draw(f);
        eng::FrameData away = f;
        if (gone)
            away.cameras[0].id = 43;  // another camera in its place
        else
            away.cameras[0].active = false;
        draw(away);
        f.cameras[0].world_from_view = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0)) * f.cameras[0].world_from_view;
        f.items[0].model = glm::translate(glm::mat4(1), glm::vec3(0.5f, 0, 0));
        const int sum = at(draw(f), int(edge.x), int(edge.y)).sum();
        if (gone)
            EXPECT_EQ(sum, 765) << "a camera back under a gone one's id has nothing to blur from";
        else
            EXPECT_LT(sum, 700) << "a camera switched off for a frame still blurs from its last view";
    }
}

TEST_F(RenderGl, AWorldDrawnInFewerPixelsIsStretchedOverTheWholeTarget) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 0}, {0, 0, -1}));
    f.items = {test::draw_item(kCube, material(glm::vec4(1, 0, 0, 1), eng::AlphaMode::Opaque, true), {1.5f, 1.0f, -6})};
    const glm::vec2 centre = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {1.5f, 1.0f, -5.5f});
    const auto red = [](const std::vector<std::uint8_t>& px) {
        int n = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] > 128;
        return n;
    };
    const std::vector<std::uint8_t> full = draw(f);
    ASSERT_GT(at(full, int(centre.x), int(centre.y)).r, 200);
    for (const float scale : {0.5f, 0.75f}) {
        f.cameras[0].render_scale = scale;
        const std::vector<std::uint8_t> px = draw(f);
        // Where the full picture has the box, and about as much of it, not a corner's worth.
        EXPECT_GT(at(px, int(centre.x), int(centre.y)).r, 200) << scale;
        EXPECT_EQ(at(px, 2, 2).sum(), 0) << scale;
        // Stretched, the box's edges are soft over a pixel of the smaller picture.
        EXPECT_NEAR(red(px), red(full), red(full) / 4) << scale;
    }
}

TEST(RenderSampling, AScaledWorldKeepsAtLeastAPixelAndNeverGrows) {
    struct Case {
        glm::uvec2 size;
        float scale;
        glm::uvec2 world;
    };
    for (const Case& c : {Case{{1600, 900}, 0.5f, {800, 450}}, Case{{1600, 900}, 1.0f, {1600, 900}},
                          Case{{1600, 900}, 2.0f, {1600, 900}}, Case{{1600, 900}, 0.1f, {400, 225}},
                          Case{{1600, 900}, std::numeric_limits<float>::quiet_NaN(), {1600, 900}},
                          Case{{1, 3}, 0.25f, {1, 1}}, Case{{1601, 901}, 0.5f, {801, 451}}}) {
        EXPECT_EQ(eng::scaled_size(c.size, c.scale), c.world) << c.size.x << "x" << c.size.y << " at " << c.scale;
    }
}

TEST(RenderSampling, SoftwareRasterizersAreKnownByTheirRendererString) {
    struct Case {
        const char* renderer;
        bool software;
    };
    for (const Case& c : {Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true}, Case{"softpipe", true},
                          Case{"Software Rasterizer", true}, Case{"D3D12 (Microsoft Basic Render Driver)", true},
                          Case{"Mesa DRI Made-up Graphics (GT2)", false}, Case{"", false}}) {
        EXPECT_EQ(eng::software_rasterizer(c.renderer), c.software) << c.renderer;
        EXPECT_EQ(eng::sampled_anisotropy(8, c.software), c.software ? 1 : 8) << c.renderer;
    }
    EXPECT_EQ(eng::sampled_anisotropy(0, false), 1) << "no wish samples once";
}

// Mesa's software rasteriser spends minutes on a multisampled frame of the anisotropic ground.
TEST_F(RenderGl, ASoftwareRasterizerSamplesTexturesWithoutAnisotropy) {
    if (!epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic")) GTEST_SKIP() << "no anisotropic filtering here";
    eng::Image ground = eng::Image::filled(64, 64, glm::u8vec4(90, 160, 60, 255));
    ground.sampler.anisotropy = 8;
    renderer->set_image(40, ground);
    GLfloat sampled = 0;
    glBindTexture(GL_TEXTURE_2D, renderer->gl_texture(40));
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &sampled);
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const bool software = eng::software_rasterizer(name ? name : "");
    EXPECT_EQ(sampled, software ? 1.0f : 8.0f) << name;
}

TEST_F(RenderGl, TemporalAntiAliasingSoftensEdgesOverFrames) {
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    eng::DrawItem box = test::draw_item(kCube, material(glm::vec4(1), eng::AlphaMode::Opaque, true), {0, 0, 0});
    box.model = glm::rotate(box.model, glm::radians(30.0f), glm::vec3(0, 0, 1));
    f.items.push_back(box);
    auto partial = [](const std::vector<std::uint8_t>& px) {
        int n = 0;
        for (std::size_t i = 0; i < px.size(); i += 4) n += px[i] > 20 && px[i] < 235;
        return n;
    };
    EXPECT_EQ(partial(draw(f)), 0) << "without anti-aliasing an edge pixel is in or out";
    f.cameras[0].id = 7;
    f.cameras[0].taa = eng::TemporalAntiAliasing{};
    std::vector<std::uint8_t> px;
    for (int i = 0; i < 8; ++i) px = draw(f);
    EXPECT_GT(partial(px), 20) << "blended sub-pixel positions give the edges in-between values";
    Rgba centre = at(px, 64, 64);
    EXPECT_EQ(centre.sum(), 765) << "the inside stays as it is";
}

}  // namespace

// GORGEOUS and back to FAST: what the higher level drew with (the views' pictures at full
// size, its occlusion, history and bloom, a big shadow map of four cascades) is let go once
// nothing draws with it any more, so the process shrinks back to what FAST holds.
TEST_F(RenderGl, AHigherLevelsPicturesAndShadowMapAreLetGoOnceNothingDrawsWithThem) {
    eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1));
    eng::FrameData low;
    low.cameras.push_back(camera({0, 5, 6}, {0, 0, 0}));
    low.cameras[0].id = 7;
    low.cameras[0].render_scale = 0.5f;
    low.items.push_back(test::draw_item(kGround, grey, {0, 0, 0}));
    low.items.push_back(test::draw_item(kCube, grey, {0, 0.5f, 0}));
    low.directional_lights = {sun(glm::vec3(0, -1, 0))};
    low.shadow_map_size = 1024;
    for (int i = 0; i < 3; ++i) draw(low);
    const std::uint64_t held = renderer->target_bytes();
    EXPECT_GT(held, 0u);

    eng::FrameData high = low;
    high.cameras[0].render_scale = 1.0f;
    high.cameras[0].ssao = eng::ScreenSpaceAmbientOcclusion{};
    high.cameras[0].taa = eng::TemporalAntiAliasing{};
    high.cameras[0].bloom = eng::Bloom{};
    eng::DirectionalLight shadowing = shadowing_sun(glm::vec3(0, -1, 0));
    shadowing.cascades.num_cascades = 4;
    high.directional_lights = {shadowing};
    high.shadow_map_size = 2048;
    for (int i = 0; i < 3; ++i) draw(high);
    // Four 2048-texel layers of 16-bit depth alone.
    EXPECT_GT(renderer->target_bytes(), held + 4ull * 2048 * 2048 * 2);

    for (int i = 0; i < 3; ++i) draw(low);
    EXPECT_GT(renderer->target_bytes(), held) << "a moment's pause is not a level left";
    for (std::uint32_t i = 0; i < eng::Renderer::kIdleFrames; ++i) draw(low);
    EXPECT_EQ(renderer->target_bytes(), held);

    // The same size at the lower level keeps its pictures but lets the higher one's effects go.
    eng::FrameData same = high;
    same.directional_lights = low.directional_lights;
    same.cameras[0].ssao.reset();
    same.cameras[0].taa.reset();
    same.cameras[0].bloom.reset();
    for (std::uint32_t i = 0; i < eng::Renderer::kIdleFrames + 3; ++i) draw(same);
    const std::uint64_t plain = renderer->target_bytes();
    EXPECT_GT(plain, held) << "four times the pixels";
    for (int i = 0; i < 3; ++i) draw(high);
    for (std::uint32_t i = 0; i < eng::Renderer::kIdleFrames + 3; ++i) draw(same);
    EXPECT_EQ(renderer->target_bytes(), plain);
}

// A software GL holds some MiB for each mesh program, and a session meets ever other materials:
// the programs of one not drawn for a while are let go, and made again when it comes back.
TEST_F(RenderGl, AMaterialsProgramsRestingForAWhileAreLetGoAndMadeAgainWhenItComesBack) {
    if (!renderer->software()) GTEST_SKIP() << "kept on a graphics card";
    const eng::ShaderId shader =
        renderer->register_shader({"test/green.glsl", "", "void material_fragment(inout Surface s) { s.base_color = vec4(0.0, 1.0, 0.0, 1.0); }"});
    eng::Material m;
    m.standard.unlit = true;
    m.shader = shader;
    renderer->set_material(50, m);
    const eng::MaterialId grey = material(glm::vec4(0.5f, 0.5f, 0.5f, 1), eng::AlphaMode::Opaque, true);
    eng::FrameData with, without;
    with.cameras.push_back(camera({0, 0, 5}, {0, 0, 0}));
    without.cameras = with.cameras;
    with.items.push_back(test::draw_item(kCube, 50, {0, 0, 0}));
    without.items.push_back(test::draw_item(kCube, grey, {0, 0, 0}));
    const eng::gpu::ShaderEntry& entry = renderer->internals().shaders.at(shader - 1);
    const auto programs = [&] {
        std::size_t n = entry.main.id != 0;
        for (const eng::gpu::Program& p : entry.lean.programs) n += p.id != 0;
        return n;
    };
    const Rgba green = at(draw(with), 64, 64);
    EXPECT_EQ(green.g, 255);
    EXPECT_GT(programs(), 0u);

    const Rgba plain = at(draw(without), 64, 64);
    for (int i = 0; i < 3; ++i) renderer->render(without);
    EXPECT_GT(programs(), 0u) << "a moment's pause keeps them";
    for (std::uint32_t i = 0; i < eng::Renderer::Impl::kIdlePrograms + 64; ++i) renderer->render(without);
    EXPECT_EQ(programs(), 0u);
    EXPECT_EQ(at(draw(without), 64, 64).g, plain.g) << "the standard material's programs draw on";

    const Rgba again = at(draw(with), 64, 64);
    EXPECT_EQ(again.r, green.r);
    EXPECT_EQ(again.g, green.g);
    EXPECT_EQ(again.b, green.b);
    EXPECT_GT(programs(), 0u);
}

TEST_F(RenderGl, SmallMeshesAndMaterialsDifferingInColourDrawInOneCallEachAsItsOwn) {
    // Three meshes, each in a colour of its own: one material but for the colour, the meshes in
    // one pool, so one multi-draw on a GL that has it, and still every box and ball as it is.
    constexpr eng::MeshId kBall = 50, kPost = 51;
    renderer->set_mesh(kBall, eng::Mesh::sphere(0.6f));
    renderer->set_mesh(kPost, eng::Mesh::cylinder(0.5f, 1.0f));
    eng::FrameData f;
    f.cameras.push_back(camera({0, 0, 9}, {0, 0, 0}));
    const glm::vec4 colours[] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const eng::MeshId meshes[] = {kCube, kBall, kPost};
    const float xs[] = {-2.5f, 0.0f, 2.5f};
    for (int i = 0; i < 3; ++i)
        f.items.push_back(test::draw_item(meshes[i], material(colours[i], eng::AlphaMode::Opaque, true), {xs[i], 0, 0}));
    const std::vector<eng::DrawItem> unlit = f.items;
    const auto check = [&](const char* what) {
        const auto px = draw(f);
        for (int i = 0; i < 3; ++i) {
            const glm::vec2 p = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {xs[i], 0, 0});
            const Rgba c = at(px, int(p.x), int(p.y));
            EXPECT_EQ(glm::ivec3(c.r, c.g, c.b), glm::ivec3(colours[i] * 255.0f)) << what << ", item " << i;
        }
        return renderer->last_frame_stats();
    };
    const bool multi_draw = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_ARB_multi_draw_indirect");
    const eng::Renderer::Stats stats = check("first drawn");
    EXPECT_EQ(stats.instances, 3u);
    if (multi_draw) {
        EXPECT_EQ(stats.draw_calls, 1u);
    }
    // Lit, drawn together, each piece shows exactly the pixels it shows drawn alone.
    f.directional_lights = {sun(glm::normalize(glm::vec3(-0.4f, -1, -0.6f)))};
    for (std::size_t i = 0; i < 3; ++i) {
        eng::Material lit;
        lit.standard.base_color = colours[i];
        lit.standard.perceptual_roughness = 0.4f;
        renderer->set_material(100 + i, lit);
        f.items[i].material = 100 + i;
    }
    const auto together = draw(f);
    for (std::size_t i = 0; i < 3; ++i) {
        eng::FrameData alone = f;
        alone.items = {f.items[i]};
        const auto px = draw(alone);
        int differing = 0, covered = 0;
        for (std::size_t k = 0; k < px.size(); k += 4) {
            if (px[k] + px[k + 1] + px[k + 2] == 0) continue;
            ++covered;
            differing += std::memcmp(&px[k], &together[k], 4) != 0;
        }
        EXPECT_GT(covered, 100) << "item " << i;
        EXPECT_EQ(differing, 0) << "item " << i;
    }
    f.directional_lights.clear();
    f.items = unlit;

    // Meshes that go, come back bigger and crowd the pool past its first buffers: the rest stay
    // where they were put.
    renderer->remove_mesh(kBall);
    renderer->set_mesh(kBall, eng::Mesh::sphere(0.6f, 48, 32));
    check("a mesh put back in the pool");
    for (eng::MeshId m = 60; m < 80; ++m) renderer->set_mesh(m, eng::Mesh::sphere(0.6f, 60, 60));
    f.items[1].mesh = 79;
    check("after the pool grew");
    for (eng::MeshId m = 60; m < 79; ++m) renderer->remove_mesh(m);
    renderer->set_mesh(kPost, eng::Mesh::cuboid(glm::vec3(1)));
    check("into the freed room");
}

TEST_F(RenderGl, CastersOfManyMaterialsShareTheShadowPassCalls) {
    // The shadow map needs only where things are: materials that differ in colour or in
    // surface cast in one call, and the shadow falls as it did.
    eng::FrameData f;
    f.cameras.push_back(camera({0, 9, 9}, {0, 0, 0}));
    f.items.push_back(test::draw_item(kGround, material(glm::vec4(0.8f, 0.8f, 0.8f, 1)), {0, 0, 0}));
    f.items.back().cast_shadows = false;
    for (int i = 0; i < 4; ++i) {
        const eng::MaterialId m = material(glm::vec4(0.2f * float(i), 0.5f, 0.5f, 1), eng::AlphaMode::Opaque, i % 2 == 0);
        f.items.push_back(test::draw_item(kCube, m, {float(i) * 2.0f - 3.0f, 1.0f, 0}));
    }
    f.directional_lights = {sun(glm::normalize(glm::vec3(0.6f, -1.0f, 0.0f)))};
    f.directional_lights[0].shadows = true;
    f.directional_lights[0].cascades.num_cascades = 1;
    f.shadow_map_size = 512;
    const auto px = draw(f);
    EXPECT_EQ(renderer->last_frame_stats().shadow_draw_calls, 1u);
    // The first box's shadow falls on its right; nearer the camera the ground is lit.
    const glm::vec2 dark = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-2.0f, 0, 0});
    const glm::vec2 lit = *eng::world_to_viewport(f.cameras[0], {kViewSize, kViewSize}, {-2.0f, 0, 2.0f});
    EXPECT_GT(at(px, int(lit.x), int(lit.y)).sum(), at(px, int(dark.x), int(dark.y)).sum() + 30);
}

TEST_F(RenderGl, ItemsChangedSinceTheLastFrameDrawAsAFreshRendererDrawsThem) {
    // The renderer keeps what it worked out for the items between frames (their lookups, their
    // order, their casters); whatever changed must show in the next frame exactly as a renderer
    // that never saw the earlier frames draws it.
    constexpr eng::MeshId kBall = 70;
    constexpr eng::MaterialId kGrey = 200, kRed = 201, kGreen = 202, kGlass = 203, kSpare = 204;
    const auto stock = [](eng::Renderer& r) {
        r.set_mesh(kCube, eng::Mesh::cuboid(glm::vec3(1)));
        r.set_mesh(kGround, eng::Mesh::plane(glm::vec2(40)));
        r.set_mesh(kBall, eng::Mesh::sphere(0.5f));
        const auto paint = [&r](eng::MaterialId id, glm::vec4 colour, eng::AlphaMode alpha) {
            eng::Material m;
            m.standard.base_color = colour;
            m.standard.alpha_mode = alpha;
            m.standard.perceptual_roughness = 0.8f;
            r.set_material(id, m);
        };
        paint(kGrey, glm::vec4(0.6f, 0.6f, 0.6f, 1), eng::AlphaMode::Opaque);
        paint(kRed, glm::vec4(0.8f, 0.1f, 0.1f, 1), eng::AlphaMode::Opaque);
        paint(kGreen, glm::vec4(0.1f, 0.7f, 0.2f, 1), eng::AlphaMode::Opaque);
        paint(kGlass, glm::vec4(0.2f, 0.3f, 0.9f, 0.5f), eng::AlphaMode::Blend);
        paint(kSpare, glm::vec4(0.9f, 0.8f, 0.1f, 1), eng::AlphaMode::Opaque);
    };
    stock(*renderer);

    // Runs of boxes and balls in rows, a pane of glass, all under a shadowing sun.
    eng::FrameData base;
    base.cameras.push_back(camera({0, 9, 12}, {0, 0, 0}));
    base.items.push_back(test::draw_item(kGround, kGrey, {0, 0, 0}));
    for (int row = 0; row < 3; ++row)
        for (int k = 0; k < 6; ++k) {
            const glm::vec3 at{float(k) * 1.8f - 4.5f, 0.5f + float(row % 2), float(row) * 2.5f - 3.0f};
            base.items.push_back(test::draw_item(row == 1 ? kBall : kCube, row == 2 ? kGreen : kRed, at));
        }
    base.items.push_back(test::draw_item(kCube, kGlass, {0, 1.5f, 3.5f}));
    base.directional_lights = {shadowing_sun(glm::normalize(glm::vec3(0.5f, -1.0f, -0.3f)))};
    base.ambient.brightness = 40;
    base.shadow_map_size = 512;

    struct Case {
        const char* what;
        std::function<void(eng::FrameData&)> items;
        std::function<void(eng::Renderer&)> store;  // done to both renderers
    };
    const auto nothing = [](eng::Renderer&) {};
    const Case cases[] = {
        {"nothing changed", [](eng::FrameData&) {}, nothing},
        {"a box moved", [](eng::FrameData& f) { f.items[3].model = glm::translate(glm::mat4(1), {0.3f, 2.5f, 1.0f}); }, nothing},
        {"a box turned and grown",
         [](eng::FrameData& f) { f.items[2].model = glm::scale(glm::rotate(f.items[2].model, 0.7f, {0, 1, 0}), glm::vec3(1.6f)); },
         nothing},
        {"a box added in the middle of a run",
         [](eng::FrameData& f) { f.items.insert(f.items.begin() + 4, test::draw_item(kCube, kRed, {0.9f, 2.2f, -1.0f})); },
         nothing},
        {"a new kind added before the rest",
         [](eng::FrameData& f) { f.items.insert(f.items.begin() + 1, test::draw_item(kBall, kSpare, {-2.0f, 2.6f, 0.5f})); },
         nothing},
        {"a box removed", [](eng::FrameData& f) { f.items.erase(f.items.begin() + 5); }, nothing},
        {"a whole run removed",
         [](eng::FrameData& f) { f.items.erase(f.items.begin() + 7, f.items.begin() + 13); }, nothing},
        {"a box hidden from the camera's layers",
         [](eng::FrameData& f) { f.items[9].layers = eng::RenderLayers::layer(5); }, nothing},
        {"a box that stops casting", [](eng::FrameData& f) { f.items[4].cast_shadows = false; }, nothing},
        {"a box given another material", [](eng::FrameData& f) { f.items[14].material = kSpare; }, nothing},
        {"a box turned to glass", [](eng::FrameData& f) { f.items[15].material = kGlass; }, nothing},
        {"a material repainted in place",
         [](eng::FrameData&) {},
         [](eng::Renderer& r) {
             eng::Material m;
             m.standard.base_color = glm::vec4(0.1f, 0.2f, 0.9f, 1);
             m.standard.perceptual_roughness = 0.3f;
             r.set_material(kGreen, m);
         }},
        {"a material gone", [](eng::FrameData&) {}, [](eng::Renderer& r) { r.remove_material(kRed); }},
        {"a material turned to glass in place", [](eng::FrameData&) {},
         [](eng::Renderer& r) {
             eng::Material m;
             m.standard.base_color = glm::vec4(0.8f, 0.1f, 0.1f, 0.4f);
             m.standard.alpha_mode = eng::AlphaMode::Blend;
             r.set_material(kRed, m);
         }},
        {"a mesh gone", [](eng::FrameData&) {}, [](eng::Renderer& r) { r.remove_mesh(kBall); }},
        {"a mesh gone and another set in its id", [](eng::FrameData&) {},
         [](eng::Renderer& r) {
             r.remove_mesh(kBall);
             r.set_mesh(kBall, eng::Mesh::cuboid(glm::vec3(1.2f, 0.3f, 1.2f)));
         }},
        {"a box hidden, another shown in its place in the list",
         [](eng::FrameData& f) { f.items[8] = test::draw_item(kBall, kGreen, {3.0f, 2.8f, 0.0f}); }, nothing},
        {"a mesh replaced in place", [](eng::FrameData&) {},
         [](eng::Renderer& r) { r.set_mesh(kBall, eng::Mesh::cuboid(glm::vec3(0.6f, 1.4f, 0.6f))); }},
        {"a box given the ball's mesh", [](eng::FrameData& f) { f.items[2].mesh = kBall; }, nothing},
    };
    for (const Case& c : cases) {
        // Two frames of the scene as it was, so that whatever is kept is kept from it.
        stock(*renderer);
        draw(base);
        const std::vector<std::uint8_t> before = draw(base);
        eng::FrameData changed = base;
        c.items(changed);
        c.store(*renderer);
        const std::vector<std::uint8_t> kept = draw(changed);

        std::unique_ptr<eng::Renderer> fresh = eng::Renderer::create();
        ASSERT_TRUE(fresh);
        fresh->set_image(kTarget, eng::Image::target(kViewSize, kViewSize));
        stock(*fresh);
        c.store(*fresh);
        fresh->render(changed);
        const std::vector<std::uint8_t> expected = fresh->read_image(kTarget);
        fresh.reset();

        ASSERT_EQ(kept.size(), expected.size()) << c.what;
        int differing = 0;
        for (std::size_t k = 0; k < kept.size(); k += 4) differing += std::memcmp(&kept[k], &expected[k], 4) != 0;
        EXPECT_EQ(differing, 0) << c.what;
        EXPECT_EQ(kept == before, c.what == cases[0].what) << c.what << ": the change shows, and only a change";
        // And back: the scene as it was draws as it did.
        stock(*renderer);
        const std::vector<std::uint8_t> again = draw(base);
        std::unique_ptr<eng::Renderer> plain = eng::Renderer::create();
        plain->set_image(kTarget, eng::Image::target(kViewSize, kViewSize));
        stock(*plain);
        plain->render(base);
        EXPECT_TRUE(again == plain->read_image(kTarget)) << "back from: " << c.what;
    }
}
