#include "engine/image.h"
#include "engine/render.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

eng::Picture gradient(std::uint32_t w, std::uint32_t h) {
    eng::Picture img = eng::Picture::filled(w, h, {0, 0, 0, 0});
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = img.pixel(x, y);
            p[0] = std::uint8_t(x * 7);
            p[1] = std::uint8_t(y * 13);
            p[2] = std::uint8_t(x ^ y);
            p[3] = std::uint8_t(255 - x);
        }
    return img;
}

}  // namespace

TEST(Picture, PngRoundTripKeepsEveryPixel) {
    const eng::Picture img = gradient(37, 21);
    auto png = eng::encode_png(img);
    ASSERT_TRUE(png.ok()) << png.error();
    auto back = eng::decode_png(*png);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(back->width, 37u);
    EXPECT_EQ(back->height, 21u);
    EXPECT_EQ(back->pixels, img.pixels);

    // RGB files lose the alpha, which decodes as opaque.
    auto rgb = eng::encode_png(img, eng::PngChannels::Rgb);
    ASSERT_TRUE(rgb.ok());
    auto opaque = eng::decode_png(*rgb);
    ASSERT_TRUE(opaque.ok());
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) {
        ASSERT_EQ(opaque->pixels[i + 0], img.pixels[i + 0]);
        ASSERT_EQ(opaque->pixels[i + 2], img.pixels[i + 2]);
        ASSERT_EQ(opaque->pixels[i + 3], 255);
    }
}

TEST(Picture, MalformedPngIsAnErrorNotACrash) {
    auto good = eng::encode_png(gradient(16, 16));
    ASSERT_TRUE(good.ok());
    std::vector<std::uint8_t> truncated(good->begin(), good->begin() + good->size() / 2);
    std::vector<std::uint8_t> garbage(300, 0xAB);
    std::vector<std::uint8_t> empty;
    std::vector<std::uint8_t> corrupt = *good;
    for (std::size_t i = 40; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
    for (const auto* bytes : {&truncated, &garbage, &empty, &corrupt}) {
        auto r = eng::decode_png(*bytes);
        EXPECT_FALSE(r.ok());
        if (!r.ok()) {
            EXPECT_FALSE(r.error().empty());
        }
    }
    EXPECT_FALSE(eng::encode_png(eng::Picture{}).ok());
}

TEST(Picture, SubRectCopiesTheRectangleClippedToThePicture) {
    const eng::Picture img = gradient(10, 8);
    const eng::Picture part = img.sub_rect({3, 2, 4, 5});
    ASSERT_EQ(part.width, 4u);
    ASSERT_EQ(part.height, 5u);
    EXPECT_EQ(0, std::memcmp(part.pixel(0, 0), img.pixel(3, 2), 4));
    EXPECT_EQ(0, std::memcmp(part.pixel(3, 4), img.pixel(6, 6), 4));

    const eng::Picture edge = img.sub_rect({8, 6, 10, 10});
    EXPECT_EQ(edge.width, 2u);
    EXPECT_EQ(edge.height, 2u);
    EXPECT_TRUE(img.sub_rect({20, 0, 5, 5}).empty());
}

TEST(Picture, ScaleDownKeepsAspectAndAveragesAndRgbDropsAlpha) {
    eng::Picture img = eng::Picture::filled(1920, 1080, {200, 100, 0, 255});
    // Left half black: the averaged column at the seam stays between the two.
    for (std::uint32_t y = 0; y < 1080; ++y)
        for (std::uint32_t x = 0; x < 960; ++x) img.pixel(x, y)[0] = 0;
    const eng::Picture small = eng::scale_down(img, 256, 144);
    EXPECT_EQ(small.width, 256u);
    EXPECT_EQ(small.height, 144u);
    EXPECT_EQ(small.pixel(0, 0)[0], 0);
    EXPECT_EQ(small.pixel(255, 143)[0], 200);
    EXPECT_EQ(small.pixel(255, 143)[1], 100);

    const eng::Picture tall = eng::scale_down(eng::Picture::filled(100, 400, {1, 2, 3, 4}), 384, 216);
    EXPECT_EQ(tall.width, 54u);
    EXPECT_EQ(tall.height, 216u);
    EXPECT_EQ(eng::scale_down(small, 300, 300).pixels, small.pixels);  // fits already

    const auto rgb = eng::to_rgb8(eng::Picture::filled(2, 1, {9, 8, 7, 6}));
    EXPECT_EQ(rgb, (std::vector<std::uint8_t>{9, 8, 7, 9, 8, 7}));
}

TEST(Picture, BecomesARendererImageAndComesBackFromRgbaRows) {
    const eng::Picture pic = gradient(5, 3);
    const eng::Image img = eng::to_gpu_image(pic);
    EXPECT_EQ(img.width, 5u);
    EXPECT_EQ(img.height, 3u);
    EXPECT_EQ(img.format, eng::ImageFormat::Rgba8UnormSrgb);
    EXPECT_EQ(img.data, pic.pixels);

    const eng::Picture back = eng::picture_from_rgba(5, 3, img.data);
    EXPECT_EQ(back.pixels, pic.pixels);
    const eng::Picture padded = eng::picture_from_rgba(2, 2, {1, 2, 3, 4});
    EXPECT_EQ(padded.pixels.size(), 16u);
    EXPECT_EQ(padded.pixel(1, 1)[3], 0);
}
