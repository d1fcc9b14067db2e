#pragma once
// Pictures in main memory (8-bit RGBA, rows top to bottom) and PNG in and out.
// The renderer's GPU images are a separate type.
#include "engine/expected.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace eng {

struct PixelRect {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4 bytes

    static Picture filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba);

    bool empty() const { return width == 0 || height == 0; }
    std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) { return &pixels[(std::size_t(y) * width + x) * 4]; }
    const std::uint8_t* pixel(std::uint32_t x, std::uint32_t y) const {
        return &pixels[(std::size_t(y) * width + x) * 4];
    }

    // A copy of the part of `rect` that lies inside the picture.
    Picture sub_rect(PixelRect rect) const;
};

// Decodes a PNG (any bit depth and colour type) to RGBA8. Malformed data and
// pictures larger than the decoder's limits come back as errors.
Expected<Picture> decode_png(std::span<const std::uint8_t> bytes);

enum class PngChannels { Rgb, Rgba };
// Encodes to PNG; with Rgb the alpha channel is dropped.
Expected<std::vector<std::uint8_t>> encode_png(const Picture& image, PngChannels channels = PngChannels::Rgba);

// Keeps the aspect ratio and fits inside max_width x max_height by averaging
// boxes of source pixels; a picture that fits already is returned unchanged.
Picture scale_down(const Picture& image, std::uint32_t max_width, std::uint32_t max_height);

// Tightly packed 8-bit RGB, alpha dropped.
std::vector<std::uint8_t> to_rgb8(const Picture& image);

// The picture as a renderer image (sRGB, linear filtering), ready for the image
// assets that image nodes and materials show.
// A screenshot's or a render target's RGBA8 rows as a picture.
Picture picture_from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);

}  // namespace eng
