#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/image.h"
#include "engine/window.h"
#include "window_icon/window_icon.h"

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

TEST(WindowIcon, IsASingleImageRgbaPngOf128Pixels) {
    const auto& png = window_icon::window_icon_png();
    ASSERT_GT(png.size(), 33u);
    std::vector<std::string> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t len = be32(&png[at]);
        chunks.emplace_back(reinterpret_cast<const char*>(&png[at + 4]), 4);
        at += 12 + len;
    }
    EXPECT_EQ(chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    const std::uint8_t* ihdr = &png[16];
    EXPECT_EQ(be32(ihdr), 128u);
    EXPECT_EQ(be32(ihdr + 4), 128u);
    EXPECT_EQ(ihdr[8], 8);   // bits per channel
    EXPECT_EQ(ihdr[9], 6);   // RGBA
    EXPECT_EQ(ihdr[12], 0);  // not interlaced

    auto pic = eng::decode_png(png);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->pixels, window_icon::draw_icon().pixels);
}

TEST(WindowIcon, ShowsACowOnAYellowRoundedSquare) {
    const eng::Picture pic = window_icon::draw_icon();
    ASSERT_EQ(pic.width, 128u);
    ASSERT_EQ(pic.height, 128u);
    struct Case {
        std::uint32_t x, y;
        std::array<std::uint8_t, 4> rgba;
        const char* what;
    };
    const Case cases[] = {
        {0, 0, {0, 0, 0, 0}, "outside the square"},
        {6, 6, {0, 0, 0, 0}, "cut off by the rounded corner"},
        {10, 64, {250, 204, 40, 255}, "yellow ground"},
        {30, 60, {252, 250, 244, 255}, "white face"},
        {92, 36, {38, 30, 34, 255}, "black patch at the upper right"},
        {46, 58, {38, 30, 34, 255}, "left eye"},
        {82, 58, {38, 30, 34, 255}, "right eye"},
        {64, 106, {246, 160, 178, 255}, "pink muzzle"},
        {52, 94, {150, 62, 84, 255}, "left nostril"},
        {76, 94, {150, 62, 84, 255}, "right nostril"},
    };
    for (const Case& c : cases) {
        const std::uint8_t* p = pic.pixel(c.x, c.y);
        EXPECT_EQ((std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]}), c.rgba) << c.what;
    }
    // The right eye sits on the patch; its white ring keeps it visible.
    const std::uint8_t* ring = pic.pixel(82 + 9, 58);
    EXPECT_EQ(ring[0], 252);
}

TEST(WindowIcon, AnUnreadablePictureEndsTheAttemptsEvenWithoutAWindow) {
    std::vector<std::uint8_t> broken = window_icon::window_icon_png();
    broken.resize(broken.size() / 2);
    EXPECT_TRUE(window_icon::try_set_icon(broken, nullptr));
    EXPECT_TRUE(window_icon::try_set_icon({}, nullptr));
    // A good picture waits for the native window.
    EXPECT_FALSE(window_icon::try_set_icon(window_icon::window_icon_png(), nullptr));
}

TEST(WindowIconGl, IsSetOnTheNativeWindowOnceItExists) {
    std::string error;
    auto native = eng::open_hidden_gl_window({32, 32}, error);
    if (!native) GTEST_SKIP() << error;
    EXPECT_TRUE(window_icon::try_set_icon(window_icon::window_icon_png(), native.get()));

    // In an app: waits while there is no primary window, or two, or no native one yet.
    eng::App app;
    app.insert_resource(eng::NativeWindows{});
    app.add_plugins(window_icon::WindowIconPlugin{});
    app.update();
    eng::World& w = app.world();
    const eng::Entity a = w.spawn(eng::PrimaryWindow{});
    const eng::Entity b = w.spawn(eng::PrimaryWindow{});
    app.update();
    w.despawn(b);
    app.update();
    app.update();
    w.resource_mut<eng::NativeWindows>()->windows.emplace(a, std::move(native));
    app.update();
    app.update();
    EXPECT_NE(w.resource<eng::NativeWindows>()->get(a), nullptr);
}
