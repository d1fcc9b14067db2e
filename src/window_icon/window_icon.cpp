#include "window_icon/window_icon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace window_icon {
namespace {

using Rgba = std::array<float, 4>;

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kYellow{250, 204, 40, 255};
constexpr Rgba kInk{38, 30, 34, 255};
constexpr Rgba kWhite{252, 250, 244, 255};
constexpr Rgba kPink{246, 160, 178, 255};
constexpr Rgba kNostril{150, 62, 84, 255};

constexpr int kSamples = 4;  // per axis, so edges come out smooth at this small size

bool in_ellipse(float x, float y, float cx, float cy, float rx, float ry) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

bool in_rounded_square(float x, float y, float lo, float hi, float radius) {
    if (x < lo || x > hi || y < lo || y > hi) return false;
    const float qx = std::max({lo + radius - x, x - (hi - radius), 0.0f});
    const float qy = std::max({lo + radius - y, y - (hi - radius), 0.0f});
    return qx * qx + qy * qy <= radius * radius;
}

// The colour at one point of the 128-unit canvas, shapes painted back to front.
Rgba colour_at(float x, float y) {
    if (!in_rounded_square(x, y, 4, 124, 26)) return kClear;
    Rgba c = kYellow;
    constexpr float fx = 64, fy = 66, frx = 42, fry = 46;
    if (in_ellipse(x, y, fx, fy, frx + 3, fry + 3)) c = kInk;
    if (in_ellipse(x, y, fx, fy, frx, fry)) c = in_ellipse(x, y, 94, 38, 30, 26) ? kInk : kWhite;
    for (float ex : {46.0f, 82.0f}) {
        // A white ring keeps the eye on the patch visible.
        if (in_ellipse(x, y, ex, 58, 11, 11)) c = kWhite;
        if (in_ellipse(x, y, ex, 58, 8, 8)) c = kInk;
        if (in_ellipse(x, y, ex - 2.5f, 55.5f, 2.5f, 2.5f)) c = kWhite;
    }
    constexpr float mx = 64, my = 94, mrx = 33, mry = 19;
    if (in_ellipse(x, y, mx, my, mrx + 2.5f, mry + 2.5f)) c = kInk;
    if (in_ellipse(x, y, mx, my, mrx, mry)) c = kPink;
    for (float nx : {52.0f, 76.0f})
        if (in_ellipse(x, y, nx, my, 5, 7)) c = kNostril;
    return c;
}

}  // namespace

eng::Picture draw_icon() {
    eng::Picture pic = eng::Picture::filled(kIconSize, kIconSize, {0, 0, 0, 0});
    for (std::uint32_t py = 0; py < kIconSize; ++py) {
        for (std::uint32_t px = 0; px < kIconSize; ++px) {
            // Colours weighted by their alpha, so transparent samples do not darken the edge.
            float r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const Rgba c = colour_at(float(px) + (float(sx) + 0.5f) / kSamples,
                                             float(py) + (float(sy) + 0.5f) / kSamples);
                    r += c[0] * c[3];
                    g += c[1] * c[3];
                    b += c[2] * c[3];
                    a += c[3];
                }
            }
            std::uint8_t* out = pic.pixel(px, py);
            if (a > 0) {
                out[0] = std::uint8_t(std::lround(r / a));
                out[1] = std::uint8_t(std::lround(g / a));
                out[2] = std::uint8_t(std::lround(b / a));
            }
            out[3] = std::uint8_t(std::lround(a / (kSamples * kSamples)));
        }
    }
    return pic;
}

const std::vector<std::uint8_t>& window_icon_png() {
    static const std::vector<std::uint8_t> png = [] {
        auto encoded = eng::encode_png(draw_icon(), eng::PngChannels::Rgba);
        return encoded ? std::move(*encoded) : std::vector<std::uint8_t>{};
    }();
    return png;
}

bool try_set_icon(std::span<const std::uint8_t> png, eng::NativeWindow* native) {
    auto picture = eng::decode_png(png);
    if (!picture || picture->empty()) return true;
    if (!native) return false;  // native windows open a frame late; the next frame tries again
    native->set_icon(picture->width, picture->height, picture->pixels);
    return true;
}

void set_window_icon(eng::Local<bool> done, eng::Query<eng::Entity, eng::With<eng::PrimaryWindow>> primaries,
                     std::optional<eng::Res<eng::NativeWindows>> natives) {
    if (*done) return;
    const auto primary = primaries.single();
    if (!primary) return;
    *done = try_set_icon(window_icon_png(), natives ? (*natives)->get(*primary) : nullptr);
}

void WindowIconPlugin::build(eng::App& app) const { app.add_systems(eng::Update, eng::systems<set_window_icon>()); }

}  // namespace window_icon
