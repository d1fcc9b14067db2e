// The reflection map's painter. It repaints every second and a half, so the costly parts (the
// square roots and the gradient's power, which only depend on where a texel sits on its face,
// and the sRGB encoding) come from tables built once; the bytes stay those of the plain rule.
#include "sky/reflection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/render.h"
#include "sky/colours.h"

namespace sky {
namespace {

constexpr std::uint32_t kSide = reflection_side;
constexpr std::uint32_t kTop = 2;  // the +Y face

// Of the ground seen below the horizon, lit by day.
constexpr glm::vec3 kGroundAlbedo{0.3f, 0.29f, 0.22f};

// Texel k's centre in [-1, 1] across its face; k/64-ths with an odd k, so squares and their sums
// are exact.
float texel_centre(std::uint32_t k) { return (float(k) + 0.5f) * (2.0f / float(kSide)) - 1.0f; }

using RowOf = std::array<float, kSide>;

// Every face's direction through texel (i, j) is (u, v, 1) reordered with signs, and its squared
// length 1 + u² + v² is exact in any order: the scale that normalises it is one per texel for all
// six faces, and so is the height above the horizon on the four side faces (-v times the scale)
// and on the top (the scale), which the gradient's costly power goes by.
struct GeometryRow {
    RowOf scale{};        // 1 / |(u, v, 1)|, as normalising the direction gives it
    RowOf side_weight{};  // the gradient's zenith weight there on a side face; 0 below the horizon
    RowOf top_weight{};   // and on the top face
};
using FaceGeometry = std::array<GeometryRow, kSide>;

const FaceGeometry& face_geometry() {
    static const FaceGeometry geometry = [] {
        FaceGeometry g;
        for (std::uint32_t j = 0; j < kSide; ++j)
            for (std::uint32_t i = 0; i < kSide; ++i) {
                const float u = texel_centre(i), v = texel_centre(j);
                GeometryRow& row = g[j];
                row.scale[i] = 1.0f / std::sqrt(u * u + v * v + 1.0f);
                const float side_height = -v * row.scale[i];
                row.side_weight[i] = side_height >= 0.0f ? zenith_weight(side_height) : 0.0f;
                row.top_weight[i] = zenith_weight(row.scale[i]);
            }
        return g;
    }();
    return geometry;
}

// Which of (u, v, 1) each axis of a face's direction is, and with which sign, in the cube map's
// own convention (v grows down the face): +X is (1, -v, -u), +Y (u, 1, v), +Z (u, -v, 1).
enum Part : std::uint8_t { kU, kV, kOne };
struct FaceAxes {
    std::array<Part, 3> part;
    glm::vec3 sign;
};
constexpr std::array<FaceAxes, 6> kFaceAxes{{
    {{kOne, kV, kU}, {1.0f, -1.0f, -1.0f}},    // +X
    {{kOne, kV, kU}, {-1.0f, -1.0f, 1.0f}},    // -X
    {{kU, kOne, kV}, {1.0f, 1.0f, 1.0f}},      // +Y
    {{kU, kOne, kV}, {1.0f, -1.0f, -1.0f}},    // -Y
    {{kU, kV, kOne}, {1.0f, -1.0f, 1.0f}},     // +Z
    {{kU, kV, kOne}, {-1.0f, -1.0f, -1.0f}},   // -Z
}};

// The 8-bit sRGB byte of a linear value, exactly as truncating 255 x eng::linear_to_srgb gives
// it but without a power per channel: that byte rises with the value, so it is the number of
// bytes whose least value lies at or below it, counted on from where a coarse table over [0, 1]
// starts. Where the curve is steepest a bucket still holds only a step or so, and a fixed count
// of branch-free steps costs less than the mispredicted branches of a search.
class SrgbBytes {
public:
    SrgbBytes() {
        least_.fill(std::numeric_limits<float>::infinity());
        least_[0] = 0.0f;
        for (std::uint32_t k = 1; k < 256; ++k) least_[k] = least_linear_reaching(k);
        std::uint32_t k = 0;
        for (std::uint32_t b = 0; b <= kBuckets; ++b) {
            const float start = float(b) / float(kBuckets), end = float(b + 1) / float(kBuckets);
            while (least_[k + 1] <= start) ++k;
            bucket_start_[b] = std::uint8_t(k);
            std::uint32_t inside = 0;
            while (least_[k + 1 + inside] < end) ++inside;
            steps_ = std::max(steps_, inside);
        }
    }

    // A row of one channel into every fourth byte of `out`: clamping and finding the buckets
    // first, which runs on several values at once, then counting.
    void encode(const RowOf& linear, std::uint8_t* out) const {
        RowOf x;
        std::array<std::int32_t, kSide> bucket;
        // Not std::clamp: a NaN must not pick a bucket.
        for (std::uint32_t i = 0; i < kSide; ++i) x[i] = linear[i] > 0.0f ? std::min(linear[i], 1.0f) : 0.0f;
        for (std::uint32_t i = 0; i < kSide; ++i) bucket[i] = std::int32_t(x[i] * float(kBuckets));
        const std::uint32_t steps = steps_;  // kept out of memory the bytes written might alias
        for (std::uint32_t i = 0; i < kSide; ++i) {
            std::uint32_t k = bucket_start_[bucket[i]];
            for (std::uint32_t s = 0; s < steps; ++s) k += least_[k + 1] <= x[i] ? 1 : 0;
            out[i * 4] = std::uint8_t(k);
        }
    }

private:
    static constexpr std::uint32_t kBuckets = 4096;

    static std::uint32_t byte_of(float linear) { return std::uint32_t(eng::linear_to_srgb(linear) * 255.0f); }

    // The least float in [0, 1] whose byte is `k` or more (infinity when none is: the curve
    // stops a hair short of 1, so 255 is never reached); positive floats order as their bits do.
    static float least_linear_reaching(std::uint32_t k) {
        if (byte_of(1.0f) < k) return std::numeric_limits<float>::infinity();
        std::uint32_t lo = 0, hi = std::bit_cast<std::uint32_t>(1.0f);
        while (lo < hi) {
            const std::uint32_t mid = lo + (hi - lo) / 2;
            if (byte_of(std::bit_cast<float>(mid)) >= k)
                hi = mid;
            else
                lo = mid + 1;
        }
        return std::bit_cast<float>(lo);
    }

    // least_[k]: the least linear value of byte k; least_[256] is infinite, so that no count
    // runs past 255.
    std::array<float, 257> least_{};
    std::array<std::uint8_t, kBuckets + 1> bucket_start_{};  // the last for 1 itself
    std::uint32_t steps_ = 0;
};

const SrgbBytes& srgb_bytes() {
    static const SrgbBytes bytes;
    return bytes;
}

// One row of a face in linear colour, channel by channel, so that the arithmetic runs on
// several texels at once.
struct RowColours {
    RowOf r{}, g{}, b{};
    void set(std::uint32_t i, glm::vec3 c) {
        r[i] = c.r;
        g[i] = c.g;
        b[i] = c.b;
    }
};

// One call's sky, with what is the same for every texel worked out once.
class Painter {
public:
    Painter(glm::vec3 sun, const SkyColours& colours)
        : sun_dir_(sun),
          palette_(colours.palette()),
          haze_(0.8f * colours.horizon),
          ground_(0.15f * colours.horizon + (0.9f * colours.day + 0.1f) * kGroundAlbedo) {}

    // Row j of a face into `out`, which holds up to a row's bytes: the whole texels that fit.
    void paint_row(std::uint32_t face, std::uint32_t j, std::span<std::uint8_t> out) const {
        const GeometryRow& geometry = geometry_[j];
        const float v = texel_centre(j);
        std::array<RowOf, 3> parts;  // (u, v, 1) times the scale
        for (std::uint32_t i = 0; i < kSide; ++i) {
            parts[kU][i] = texel_centre(i) * geometry.scale[i];
            parts[kV][i] = v * geometry.scale[i];
            parts[kOne][i] = geometry.scale[i];
        }
        const FaceAxes& axes = kFaceAxes[face];
        // A row lies wholly above or below the horizon.
        const RowOf& height = parts[axes.part[1]];
        RowColours colours;
        if (axes.sign.y * height[0] >= 0.0f)
            sky_row(axes, parts, face == kTop ? geometry.top_weight : geometry.side_weight, colours);
        else
            ground_row(axes.sign.y, height, colours);
        store(colours, out);
    }

private:
    // Above the horizon: the gradient and the sun's glow. The face's signs fold into the sun's
    // direction, which leaves each product as it was. (The clamps have loops of their own: one
    // branch in the arithmetic keeps the compiler from working on several texels at once.)
    void sky_row(const FaceAxes& axes, const std::array<RowOf, 3>& parts, const RowOf& weight,
                 RowColours& out) const {
        const glm::vec3 sun = axes.sign * sun_dir_;
        const RowOf &x = parts[axes.part[0]], &y = parts[axes.part[1]], &z = parts[axes.part[2]];
        RowOf cosine;
        for (std::uint32_t i = 0; i < kSide; ++i)
            cosine[i] = std::max(x[i] * sun.x + y[i] * sun.y + z[i] * sun.z, 0.0f);
        for (std::uint32_t i = 0; i < kSide; ++i) out.set(i, sky_above(weight[i], cosine[i], palette_));
    }

    // Below it the haze gives way to the ground; the glow stays in the sky.
    void ground_row(float sign, const RowOf& height, RowColours& out) const {
        RowOf t;
        for (std::uint32_t i = 0; i < kSide; ++i)
            t[i] = std::clamp(5.0f * (sign * height[i]) + 1.0f, 0.0f, 1.0f);
        for (std::uint32_t i = 0; i < kSide; ++i) out.set(i, haze_ * t[i] + ground_ * (1.0f - t[i]));
    }

    // A reflection at full saturation makes chrome look painted.
    void store(RowColours& c, std::span<std::uint8_t> out) const {
        for (std::uint32_t i = 0; i < kSide; ++i) {
            const float l = 0.2126f * c.r[i] + 0.7152f * c.g[i] + 0.0722f * c.b[i];
            c.r[i] = 0.4f * l + 0.6f * c.r[i];
            c.g[i] = 0.4f * l + 0.6f * c.g[i];
            c.b[i] = 0.4f * l + 0.6f * c.b[i];
        }
        std::array<std::uint8_t, kSide * 4> bytes;
        srgb_.encode(c.r, &bytes[0]);
        srgb_.encode(c.g, &bytes[1]);
        srgb_.encode(c.b, &bytes[2]);
        for (std::uint32_t i = 0; i < kSide; ++i) bytes[i * 4 + 3] = 255;
        std::memcpy(out.data(), bytes.data(), out.size() / 4 * 4);
    }

    glm::vec3 sun_dir_;
    SkyPalette palette_;
    glm::vec3 haze_;    // 0.8 of the horizon, fading into the ground below it
    glm::vec3 ground_;  // the ground's own colour
    const FaceGeometry& geometry_ = face_geometry();
    const SrgbBytes& srgb_ = srgb_bytes();
};

}  // namespace

void paint_reflection(std::span<std::uint8_t> texels, glm::vec3 sun_dir, const SkyColours& colours) {
    const Painter painter(sun_dir, colours);
    constexpr std::size_t row_bytes = kSide * 4;
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t j = 0; j < kSide; ++j) {
            const std::size_t at = (face * kSide + j) * row_bytes;
            if (at >= texels.size()) return;
            painter.paint_row(face, j, texels.subspan(at, std::min(row_bytes, texels.size() - at)));
        }
}

}  // namespace sky
