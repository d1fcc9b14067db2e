#include "engine/image.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fmt/format.h>
#include <limits>

namespace eng {
namespace {

// A photo of the trailer is 2560 x 1440; anything far beyond is a broken file
// that would only cost memory.
constexpr std::uint64_t max_decoded_pixels = 64ull * 1024 * 1024;

template <typename Sum>
void sum_rows_then_boxes(const Picture& image, Picture& out, const std::vector<std::uint32_t>& col0,
                         const std::vector<std::uint32_t>& col1) {
    const std::uint32_t w = out.width, h = out.height;
    const std::size_t row_bytes = std::size_t(image.width) * 4;
    std::vector<Sum> rows(row_bytes);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t sy0 = std::uint32_t(std::uint64_t(y) * image.height / h);
        const std::uint32_t sy1 = std::max(sy0 + 1, std::uint32_t(std::uint64_t(y + 1) * image.height / h));
        std::fill(rows.begin(), rows.end(), Sum{0});
        for (std::uint32_t sy = sy0; sy < sy1; ++sy) {
            const std::uint8_t* row = image.pixel(0, sy);
            Sum* acc = rows.data();
            for (std::size_t i = 0; i < row_bytes; ++i) acc[i] = Sum(acc[i] + row[i]);
        }
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint64_t s[4] = {0, 0, 0, 0};
            for (std::uint32_t sx = col0[x]; sx < col1[x]; ++sx)
                for (int c = 0; c < 4; ++c) s[c] += rows[std::size_t(sx) * 4 + c];
            const std::uint64_t n = std::uint64_t(sy1 - sy0) * (col1[x] - col0[x]);
            std::uint8_t* d = out.pixel(x, y);
            for (int c = 0; c < 4; ++c) d[c] = std::uint8_t((s[c] + n / 2) / n);
        }
    }
}

}  // namespace

Picture Picture::filled(std::uint32_t width, std::uint32_t height, std::array<std::uint8_t, 4> rgba) {
    Picture img{width, height, {}};
    img.pixels.resize(std::size_t(width) * height * 4);
    for (std::size_t i = 0; i < img.pixels.size(); i += 4) std::memcpy(&img.pixels[i], rgba.data(), 4);
    return img;
}

Picture Picture::sub_rect(PixelRect rect) const {
    const std::uint32_t x0 = std::min(rect.x, width), y0 = std::min(rect.y, height);
    const std::uint32_t w = std::min<std::uint64_t>(rect.width, width - x0);
    const std::uint32_t h = std::min<std::uint64_t>(rect.height, height - y0);
    Picture out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (std::uint32_t row = 0; row < h; ++row)
        if (w > 0) std::memcpy(out.pixel(0, row), pixel(x0, y0 + row), std::size_t(w) * 4);
    return out;
}

Expected<Picture> decode_png(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > std::size_t(std::numeric_limits<int>::max()))
        return make_error("PNG data too large");
    const int len = static_cast<int>(bytes.size());
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &comp))
        return make_error(fmt::format("not a readable PNG: {}", stbi_failure_reason()));
    if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) > max_decoded_pixels)
        return make_error(fmt::format("PNG of {} x {} pixels is too large", w, h));
    stbi_uc* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &comp, 4);
    if (!data) return make_error(fmt::format("not a readable PNG: {}", stbi_failure_reason()));
    Picture img{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), {}};
    img.pixels.assign(data, data + std::size_t(w) * h * 4);
    stbi_image_free(data);
    return img;
}

Expected<std::vector<std::uint8_t>> encode_png(const Picture& image, PngChannels channels) {
    if (image.empty()) return make_error("cannot encode an empty picture as PNG");
    if (image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return make_error("picture data does not match its size");
    if (image.width > 1u << 24 || image.height > 1u << 24) return make_error("picture too large for PNG");
    std::vector<std::uint8_t> rgb;
    const std::uint8_t* src = image.pixels.data();
    int comp = 4;
    if (channels == PngChannels::Rgb) {
        rgb = to_rgb8(image);
        src = rgb.data();
        comp = 3;
    }
    std::vector<std::uint8_t> out;
    auto sink = [](void* ctx, void* data, int size) {
        auto* v = static_cast<std::vector<std::uint8_t>*>(ctx);
        const auto* p = static_cast<const std::uint8_t*>(data);
        v->insert(v->end(), p, p + size);
    };
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    if (!stbi_write_png_to_func(sink, &out, w, h, comp, src, w * comp))
        return make_error("PNG encoding failed");
    return out;
}

Picture scale_down(const Picture& image, std::uint32_t max_width, std::uint32_t max_height) {
    if (image.empty() || (image.width <= max_width && image.height <= max_height)) return image;
    if (max_width == 0 || max_height == 0) return Picture{};
    const double f = std::min(double(max_width) / image.width, double(max_height) / image.height);
    // Nearest pixel, so that 1366 x 768 into 256 x 144 loses no row to a factor a hair short.
    const auto side = [f](std::uint32_t v, std::uint32_t most) {
        return std::clamp<std::uint32_t>(std::uint32_t(std::lround(v * f)), 1, most);
    };
    const std::uint32_t w = side(image.width, max_width);
    const std::uint32_t h = side(image.height, max_height);
    Picture out{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    // Each output column's box of source columns, found once. Each output row first adds up its
    // source rows whole (a straight run the compiler vectorises), then the boxes along that sum.
    std::vector<std::uint32_t> col0(w), col1(w);
    for (std::uint32_t x = 0; x < w; ++x) {
        col0[x] = std::uint32_t(std::uint64_t(x) * image.width / w);
        col1[x] = std::max(col0[x] + 1, std::uint32_t(std::uint64_t(x + 1) * image.width / w));
    }
    // A row sum stays in 32 bits while a box is under 2^32 / 255 rows tall; only a picture a few
    // pixels wide and millions tall could pass that, and it takes 64.
    const std::uint32_t tallest = image.height / h + 1;
    if (tallest < 16'000'000u)
        sum_rows_then_boxes<std::uint32_t>(image, out, col0, col1);
    else
        sum_rows_then_boxes<std::uint64_t>(image, out, col0, col1);
    return out;
}

std::vector<std::uint8_t> to_rgb8(const Picture& image) {
    const std::size_t n = std::size_t(image.width) * image.height;
    std::vector<std::uint8_t> out(n * 3);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(&out[i * 3], &image.pixels[i * 4], 3);
    return out;
}

Picture picture_from_rgba(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    // A short buffer is padded with transparent black rather than read past.
    rgba.resize(std::size_t(width) * height * 4, 0);
    return Picture{width, height, std::move(rgba)};
}

}  // namespace eng
