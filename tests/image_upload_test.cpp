// Partial uploads: an image that names its changed blocks sends only those (and the
// texels of each mip level above them) to a GPU copy of the same shape.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include "engine/render.h"
#include "engine/window.h"
#include "support/app.h"
#include "support/gl.h"

namespace {

using eng::ImageRegion;

TEST(ImageRegions, MipLevelsRoundOutwardsAndStayInside) {
    struct Case {
        ImageRegion r;
        std::uint32_t level, w, h;
        ImageRegion expect;
    };
    const Case cases[] = {
        {{128, 256, 128, 128}, 0, 8192, 2048, {128, 256, 128, 128}},
        {{128, 256, 128, 128}, 3, 8192, 2048, {16, 32, 16, 16}},
        {{3, 5, 2, 2}, 1, 16, 16, {1, 2, 2, 2}},       // 3..4 and 5..6 span two texels each
        {{3, 5, 2, 2}, 2, 16, 16, {0, 1, 2, 1}},       // 3..4 crosses the 4 boundary
        {{8064, 1920, 128, 128}, 13, 8192, 2048, {0, 0, 1, 1}},  // the 1 x 1 tail
        {{8064, 1920, 128, 128}, 11, 8192, 2048, {3, 0, 1, 1}},  // 4 x 1
        {{4, 0, 1, 1}, 1, 5, 1, {1, 0, 1, 1}},         // halving drops column 4: the last texel stands for it
        {{10, 10, 50, 50}, 0, 16, 16, {10, 10, 6, 6}}, // cut at the image's edge
        {{20, 0, 4, 4}, 0, 16, 16, {}},                // wholly outside
        {{2, 2, 0, 5}, 0, 16, 16, {}},                 // no area
    };
    for (const Case& c : cases)
        EXPECT_EQ(eng::mip_region(c.r, c.level, c.w, c.h), c.expect)
            << "region " << c.r.x << "," << c.r.y << " " << c.r.width << "x" << c.r.height << " level " << c.level;
}

// An 8 x 8 image with its full chain (8, 4, 2, 1), every texel (level, x, y, 255).
eng::Image chain_image() {
    eng::Image img;
    img.width = 8;
    img.height = 8;
    img.format = eng::ImageFormat::Rgba8Unorm;
    img.mip_levels = 4;
    img.sampler.linear = false;
    img.data.resize(img.level_offset(4));
    for (std::uint32_t l = 0; l < 4; ++l) {
        const std::uint32_t lw = std::max(1u, 8u >> l);
        for (std::uint32_t y = 0; y < lw; ++y)
            for (std::uint32_t x = 0; x < lw; ++x) {
                std::uint8_t* p = img.data.data() + img.level_offset(l) + (y * lw + x) * 4;
                p[0] = std::uint8_t(l);
                p[1] = std::uint8_t(x);
                p[2] = std::uint8_t(y);
                p[3] = 255;
            }
    }
    return img;
}

void paint(eng::Image& img, std::uint32_t level, std::uint32_t x, std::uint32_t y, std::uint8_t red) {
    const std::uint32_t lw = std::max(1u, img.width >> level);
    img.data[img.level_offset(level) + (y * lw + x) * 4] = red;
}

// The red byte of a texel as the GPU holds it.
std::uint8_t gpu_red(unsigned texture, std::uint32_t level, std::uint32_t x, std::uint32_t y) {
    const std::uint32_t lw = std::max(1u, 8u >> level);
    std::vector<std::uint8_t> px(std::size_t(lw) * lw * 4);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, GLint(level), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return px[(std::size_t(y) * lw + x) * 4];
}

// The real render plugin on a small window, for the tests that drive it.
void add_small_renderer(test::HeadlessApp& app) {
    eng::Window win;
    win.resolution = {32, 32};
    app.add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{win}, eng::RenderPlugin{});
}

// Drives the real plugin: the image changes twice in one frame and names one block;
// texels changed outside that block on the CPU must not reach the GPU, and the
// list is spent afterwards.
TEST(ImageUploadGl, OnlyTheNamedBlocksAndTheirMipTexelsAreSent) {
    ASSERT_TRUE(test::has_gl());
    test::HeadlessApp app;
    add_small_renderer(app);
    eng::World& w = app.world();
    eng::Handle<eng::Image> h = w.resource_mut<eng::Assets<eng::Image>>()->add(chain_image());
    app.update();
    eng::Renderer* r = eng::app_renderer(w);
    ASSERT_TRUE(r);
    const unsigned tex = r->gl_texture(h.id());
    ASSERT_NE(tex, 0u);
    ASSERT_EQ(gpu_red(tex, 0, 2, 2), 0);

    {
        eng::Image* img = w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h);
        // The block (2, 2)-(3, 3) and the texels above it, as a repaint would write them.
        for (std::uint32_t y = 2; y < 4; ++y)
            for (std::uint32_t x = 2; x < 4; ++x) paint(*img, 0, x, y, 200);
        paint(*img, 1, 1, 1, 201);
        paint(*img, 2, 0, 0, 202);
        paint(*img, 3, 0, 0, 203);
        // Written but not named: stays as the GPU had it.
        paint(*img, 0, 7, 7, 99);
        paint(*img, 1, 3, 3, 99);
        img->changed_regions.push_back({2, 2, 2, 2});
    }
    w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h);  // a second change in the same frame
    app.update();

    ASSERT_EQ(r->gl_texture(h.id()), tex) << "the same texture object is updated in place";
    EXPECT_EQ(gpu_red(tex, 0, 2, 2), 200);
    EXPECT_EQ(gpu_red(tex, 0, 3, 3), 200);
    EXPECT_EQ(gpu_red(tex, 0, 4, 2), 0);
    EXPECT_EQ(gpu_red(tex, 1, 1, 1), 201);
    EXPECT_EQ(gpu_red(tex, 2, 0, 0), 202);
    EXPECT_EQ(gpu_red(tex, 3, 0, 0), 203);
    EXPECT_EQ(gpu_red(tex, 0, 7, 7), 0);
    EXPECT_EQ(gpu_red(tex, 1, 3, 3), 1);
    EXPECT_TRUE(w.resource<eng::Assets<eng::Image>>()->get(h)->changed_regions.empty());

    // With no list the whole image goes up again.
    w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h);
    app.update();
    EXPECT_EQ(gpu_red(tex, 0, 7, 7), 99);
    EXPECT_EQ(gpu_red(tex, 1, 3, 3), 99);

    // A new size cannot be patched: full upload, list spent as well.
    {
        eng::Image bigger = chain_image();
        bigger.width = 4;
        bigger.height = 4;
        bigger.mip_levels = 1;
        bigger.data.assign(4 * 4 * 4, 77);
        bigger.changed_regions.push_back({0, 0, 1, 1});
        *w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h) = bigger;
    }
    app.update();
    EXPECT_EQ(r->image_size(h.id()), glm::uvec2(4, 4));
    std::vector<std::uint8_t> px(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, r->gl_texture(h.id()));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(px[(3 * 4 + 3) * 4], 77);
    EXPECT_TRUE(w.resource<eng::Assets<eng::Image>>()->get(h)->changed_regions.empty());
}

// A dropped image lets its pixels go once the GPU has them and is changed after that by
// patches alone: each lands in its level, a touch with no patch leaves the GPU's copy as it
// was, and the patches are spent.
TEST(ImageUploadGl, ADroppedImageKeepsNoPixelsAndTakesPatches) {
    ASSERT_TRUE(test::has_gl());
    test::HeadlessApp app;
    add_small_renderer(app);
    eng::World& w = app.world();
    eng::Image dropped = chain_image();
    dropped.cpu_copy = eng::CpuCopy::DropAfterUpload;
    eng::Handle<eng::Image> h = w.resource_mut<eng::Assets<eng::Image>>()->add(std::move(dropped));
    app.update();
    eng::Renderer* r = eng::app_renderer(w);
    ASSERT_TRUE(r);
    const unsigned tex = r->gl_texture(h.id());
    ASSERT_NE(tex, 0u);
    const auto stored = [&] { return w.resource<eng::Assets<eng::Image>>()->get(h); };
    EXPECT_TRUE(stored()->data.empty());
    EXPECT_EQ(stored()->mip_levels, 4u);
    EXPECT_EQ(gpu_red(tex, 1, 3, 2), 1);

    w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h);
    app.update();
    EXPECT_EQ(r->gl_texture(h.id()), tex);
    EXPECT_EQ(gpu_red(tex, 0, 5, 5), 0) << "a touch without patches sends nothing";
    EXPECT_EQ(gpu_red(tex, 2, 1, 1), 2);

    {
        eng::Image* img = w.resource_mut<eng::Assets<eng::Image>>()->get_mut(h);
        img->patches.push_back({0, {4, 4, 2, 1}, {210, 0, 0, 255, 211, 0, 0, 255}});
        img->patches.push_back({2, {1, 0, 1, 1}, {212, 0, 0, 255}});
        img->patches.push_back({3, {0, 0, 1, 1}, {213, 0, 0, 255}});
        img->patches.push_back({3, {0, 0, 1, 1}, {214, 0, 0, 255}});  // later patches win
        img->patches.push_back({1, {3, 3, 2, 2}, std::vector<std::uint8_t>(16, 99)});  // past the level's edge
    }
    app.update();
    EXPECT_EQ(r->gl_texture(h.id()), tex);
    EXPECT_EQ(gpu_red(tex, 0, 4, 4), 210);
    EXPECT_EQ(gpu_red(tex, 0, 5, 4), 211);
    EXPECT_EQ(gpu_red(tex, 0, 4, 5), 0);
    EXPECT_EQ(gpu_red(tex, 2, 1, 0), 212);
    EXPECT_EQ(gpu_red(tex, 2, 0, 0), 2);
    EXPECT_EQ(gpu_red(tex, 3, 0, 0), 214);
    EXPECT_EQ(gpu_red(tex, 1, 3, 3), 1);
    EXPECT_TRUE(stored()->patches.empty());
    EXPECT_TRUE(stored()->data.empty());
}

}  // namespace
