#include "terrain/ground_colours.h"

#include "engine/jobs.h"
#include "engine/numeric.h"
#include "noise/noise.h"
#include "terrain/terrain.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <latch>
#include <limits>
#include <memory>
#include <string_view>

namespace terrain {
namespace {

using Rgb = glm::vec3;
using worldgen::GroundKind;

constexpr float island_edge = 1024.0f;
constexpr float mainland_edge = 3072.0f;
constexpr float north_edge = 5120.0f;
constexpr std::size_t texel_bytes = 4;
constexpr std::size_t row_bytes = std::size_t{ground_texture_width} * texel_bytes;
constexpr std::uint32_t chunk_texels = 128;
constexpr std::size_t repaint_workers = 4;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float ss(float t) { return t * t * (3.0f - 2.0f * t); }
float smoothstep(float e0, float e1, float v) { return ss(clamp01((v - e0) / (e1 - e0))); }
Rgb mix(Rgb a, Rgb b, float t) { return a + (b - a) * t; }
glm::vec4 opaque(Rgb c) { return {c, 1.0f}; }

Rgb decode(float r, float g, float b) {
    return {eng::srgb_to_linear(r), eng::srgb_to_linear(g), eng::srgb_to_linear(b)};
}

// Every colour of the ground, decoded from sRGB once.
struct Palette {
    Rgb grass_low = decode(0.3f, 0.5f, 0.16f);
    Rgb grass_dry = decode(0.55f, 0.58f, 0.24f);
    Rgb grass_forest = decode(0.2f, 0.33f, 0.12f);
    Rgb grass_high = decode(0.48f, 0.5f, 0.33f);
    Rgb sand_light = decode(0.86f, 0.78f, 0.55f);
    Rgb sand_dark = decode(0.76f, 0.66f, 0.45f);
    Rgb rock_light = decode(0.46f, 0.43f, 0.4f);
    Rgb rock_dark = decode(0.33f, 0.3f, 0.29f);
    Rgb snow_light = decode(0.93f, 0.95f, 0.99f);
    Rgb snow_shade = decode(0.82f, 0.86f, 0.93f);
    Rgb dirt_light = decode(0.5f, 0.37f, 0.24f);
    Rgb dirt_dark = decode(0.38f, 0.27f, 0.18f);
    std::array<Rgb, 3> crops{decode(0.8f, 0.68f, 0.3f), decode(0.45f, 0.33f, 0.2f), decode(0.42f, 0.6f, 0.2f)};
    Rgb tarmac = decode(0.17f, 0.17f, 0.18f);
    Rgb paving_light = decode(0.62f, 0.61f, 0.58f);
    Rgb paving_dark = decode(0.55f, 0.54f, 0.52f);
    // The desert of the mainland.
    Rgb dry_light = decode(0.72f, 0.5f, 0.27f);
    Rgb dry_bright = decode(0.84f, 0.63f, 0.34f);
    Rgb dry_red = decode(0.64f, 0.38f, 0.2f);
    Rgb dry_scrub = decode(0.5f, 0.46f, 0.27f);
    Rgb mesa_low = decode(0.66f, 0.4f, 0.22f);
    Rgb mesa_high = decode(0.84f, 0.62f, 0.4f);
    Rgb mesa_band = decode(0.5f, 0.26f, 0.15f);
    Rgb dune_light = decode(0.9f, 0.7f, 0.4f);
    Rgb dune_dark = decode(0.8f, 0.59f, 0.32f);
    // The woods.
    Rgb moss = decode(0.23f, 0.32f, 0.1f);
    Rgb moss_dry = decode(0.5f, 0.44f, 0.16f);
    Rgb moss_rust = decode(0.5f, 0.32f, 0.12f);
    Rgb woods_rock_light = decode(0.58f, 0.56f, 0.53f);
    Rgb woods_rock_dark = decode(0.4f, 0.39f, 0.38f);
    Rgb litter_dark = decode(0.08f, 0.14f, 0.04f);
    Rgb litter_brown = decode(0.2f, 0.11f, 0.05f);
    Rgb litter_leaf = decode(0.42f, 0.2f, 0.05f);
    // The grid's own road and pavement, and the sea floor.
    Rgb road = decode(0.2f, 0.2f, 0.21f);
    Rgb pavement_light = decode(0.6f, 0.59f, 0.56f);
    Rgb pavement_dark = decode(0.52f, 0.51f, 0.49f);
    Rgb sea_floor = decode(0.12f, 0.22f, 0.25f);
};

const Palette& palette() {
    static const Palette p;
    return p;
}

// The texel rule for one channel: sRGB-encoded, clamped, times 255, truncated.
std::uint8_t encode_channel(float v) {
    v = std::max(v, 0.0f);
    const float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(clamp01(e) * 255.0f);
}

// The rule rises with its input (checked over every float below 2), so each byte
// starts at one threshold: the smallest float that reaches it, found by bisecting the
// float bit patterns, which sort like the non-negative values. A table over the top
// bits of the float gives the byte at the start of each bucket of inputs; a bucket is
// narrower than a byte's step (under half of one at the steepest), so at most one
// threshold falls inside it. Bit for bit the rule, without a pow per channel.
struct EncodeTable {
    static constexpr unsigned bucket_shift = 16;
    static constexpr std::uint32_t limit = 0x40000000u;  // 2.0f: everything past it is 255
    std::array<float, 257> first{};  // first[k]: the smallest input giving byte k or more
    std::vector<std::uint8_t> base;  // the byte at each bucket's first input

    EncodeTable() : base(limit >> bucket_shift) {
        for (unsigned k = 1; k < 256; ++k) {
            std::uint32_t lo = 0, hi = limit;
            while (lo < hi) {
                const std::uint32_t m = lo + (hi - lo) / 2;
                if (encode_channel(std::bit_cast<float>(m)) >= k) {
                    hi = m;
                } else {
                    lo = m + 1;
                }
            }
            first[k] = std::bit_cast<float>(lo);
        }
        first[256] = std::numeric_limits<float>::infinity();
        for (std::size_t i = 0; i < base.size(); ++i)
            base[i] = encode_channel(std::bit_cast<float>(static_cast<std::uint32_t>(i << bucket_shift)));
    }
    std::uint8_t byte(float v) const {
        if (!(v > 0.0f)) return 0;  // negatives, zero and NaN
        const auto bits = std::bit_cast<std::uint32_t>(v);
        if (bits >= limit) return 255;
        const unsigned k = base[bits >> bucket_shift];
        return static_cast<std::uint8_t>(k + (v >= first[k + 1] ? 1u : 0u));
    }
};

const EncodeTable& encode_table() {
    static const EncodeTable table;
    return table;
}

std::uint32_t seed32(const worldgen::IslandLayout& layout) { return static_cast<std::uint32_t>(layout.seed); }

// The lattice hash of the noise, over 14 m x 40 m field cells.
std::uint32_t crop_index(std::uint32_t seed, float x, float z) {
    const auto ix = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(std::floor(x / 14.0f)));
    const auto iz = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(std::floor(z / 40.0f)));
    return mix32((ix * 0x27D4EB2Du) ^ mix32(seed * 0x9E3779B9u + iz)) % 3u;
}

Rgb grass_colour(const Palette& p, const SampleContext& c) {
    Rgb g = mix(p.grass_low, p.grass_dry, 0.8f * ss(clamp01((c.broad + 0.4f) / 1.1f)));
    g = mix(g, p.grass_forest, std::min(std::max(0.15f * c.mid + 0.8f * c.forest, 0.0f), 0.85f));
    return mix(g, p.grass_high, 0.6f * ss(clamp01((c.h - 60.0f) / 60.0f)));
}

Rgb rock_colour(const Palette& p, const SampleContext& c) {
    return mix(p.rock_light, p.rock_dark,
               0.1f * c.fine + 0.25f * (0.5f + 0.5f * std::sin(2.0f * c.broad + 0.35f * c.h)) + 0.2f);
}

Rgb sand_colour(const Palette& p, float u) { return mix(p.sand_light, p.sand_dark, 0.6f * u); }
Rgb snow_colour(const Palette& p, float u) { return mix(p.snow_light, p.snow_shade, 0.4f * u); }
Rgb dirt_colour(const Palette& p, float u) { return mix(p.dirt_light, p.dirt_dark, u); }

std::optional<Rgb> woods_colour(const Palette& p, GroundKind kind, float h, float broad, float mid, float fine) {
    switch (kind) {
    case GroundKind::Grass: {
        const Rgb c = mix(p.moss, p.moss_dry, 0.75f * ss(clamp01((broad + 0.45f) / 1.05f)));
        return mix(c, p.moss_rust, 0.35f * ss(clamp01((mid - 0.3f) / 0.45f)) + 0.03f * fine);
    }
    case GroundKind::Rock:
        return mix(p.woods_rock_light, p.woods_rock_dark,
                   0.08f * fine + 0.25f * (0.5f + 0.5f * std::sin(1.7f * broad + 0.3f * h)) + 0.1f);
    case GroundKind::Dirt: {
        const Rgb c = mix(p.litter_dark, p.litter_brown, 0.6f * ss(clamp01((broad + 0.3f) / 0.8f)));
        return mix(c, p.litter_leaf, 0.4f * ss(clamp01((fine - 0.55f) / 0.4f)));
    }
    default:
        return std::nullopt;
    }
}

Rgb palette_colour(const Palette& p, GroundKind kind, const SampleContext& c, float x, float z) {
    if (c.mainland) {
        switch (kind) {
        case GroundKind::Dirt: {
            Rgb d = mix(p.dry_light, p.dry_bright, 0.8f * ss(clamp01((c.broad + 0.5f) / 1.1f)));
            d = mix(d, p.dry_red, 0.35f * ss(clamp01((-0.35f - c.broad) / 0.45f)));
            return mix(d, p.dry_scrub, 0.03f * c.fine + 0.3f * ss(clamp01((c.mid - 0.3f) / 0.3f)));
        }
        case GroundKind::Rock: {
            const Rgb r = mix(p.mesa_low, p.mesa_high, 0.8f * (0.5f + 0.5f * std::sin(1.6f * c.broad + 0.55f * c.h)));
            return mix(r, p.mesa_band, 0.08f * c.fine + 0.22f * (0.5f + 0.5f * std::sin(c.mid + 2.3f * c.h)));
        }
        case GroundKind::Sand:
            return mix(p.dune_light, p.dune_dark, 0.6f * (0.5f + 0.5f * c.mid));
        default:
            break;
        }
    }
    if (c.region == Region::North) {
        if (const std::optional<glm::vec4> n = north::ground_colour(kind, c.h, c.broad, c.mid, c.fine)) return Rgb(*n);
    }
    if (c.region == Region::Woods) {
        if (const std::optional<Rgb> w = woods_colour(p, kind, c.h, c.broad, c.mid, c.fine)) return *w;
    }
    const float u = 0.5f + 0.5f * c.mid;
    switch (kind) {
    case GroundKind::Grass:
        return grass_colour(p, c);
    case GroundKind::Sand:
        return sand_colour(p, u);
    case GroundKind::Rock:
        return rock_colour(p, c);
    case GroundKind::Snow:
        return snow_colour(p, u);
    case GroundKind::Dirt:
        return dirt_colour(p, u);
    case GroundKind::Field: {
        // Furrows across the strip.
        const float furrow = 0.9f + 0.1f * (0.5f + 0.5f * std::sin(2.2f * x));
        return p.crops[crop_index(c.seed, x, z)] * furrow;
    }
    case GroundKind::Runway:
        return p.tarmac;
    default:
        return mix(p.paving_light, p.paving_dark, u);
    }
}

// Hollows darker, ridges lighter.
float shade(float h, float m8, float fine) {
    return std::clamp(1.0f - 0.06f * (m8 - h), 0.62f, 1.12f) * (0.96f + 0.04f * fine);
}

Rgb sea_darkened(const Palette& p, Rgb colour, float h) {
    if (h < 0.3f) return mix(colour, p.sea_floor, smoothstep(0.3f, -12.0f, h));
    return colour;
}

GroundKind stored_kind(const worldgen::IslandLayout& l, std::size_t col, std::size_t row) {
    const std::size_t i = row * l.grid_width + col;
    return i < l.ground_kinds.size() ? l.ground_kinds[i] : GroundKind::Grass;
}

GroundKind kind_nearest(const worldgen::IslandLayout& l, float x, float z) {
    return stored_kind(l, worldgen::nearest_cell(x, l.grid_width), worldgen::nearest_cell(z, l.grid_rows));
}

float distance_2d(float x, float z, glm::vec2 c) {
    const float dx = x - c.x;
    const float dz = z - c.y;
    return std::sqrt(dx * dx + dz * dz);
}

bool in_footprint(const worldgen::Footprint& f, float x, float z) {
    const float px = x - f.centre.x;
    const float pz = z - f.centre.y;
    return std::abs(f.axis.x * px + f.axis.y * pz) < 0.5f * f.length &&
           std::abs(f.axis.x * pz - f.axis.y * px) < 0.5f * f.width;
}

// The towns and place records a texel may be near; the whole lists for one texel,
// or those a row of texels can reach. Order is the layout's.
struct Nearby {
    std::span<const std::size_t> towns;
    std::span<const std::size_t> islets;
};

// The ground under a town's core.
GroundKind core_ground(worldgen::GroundStyle style) {
    switch (style) {
    case worldgen::GroundStyle::Snow:
        return GroundKind::Snow;
    case worldgen::GroundStyle::Dirt:
        return GroundKind::Dirt;
    default:
        return GroundKind::Grass;
    }
}

// Street weight of a town core: 1 on a street, fading out 7 to 8 m from its centre line.
float street_weight(const worldgen::Town& t, std::size_t index, float x, float z, float dist) {
    const float cs = std::cos(t.angle);
    const float sn = std::sin(t.angle);
    if (t.kind == worldgen::TownKind::Factory) return 1.0f;
    if (t.kind == worldgen::TownKind::Capital && dist < t.radius / 4.0f) {
        if (index != 0) return 1.0f;
        // The capital's square plaza beside its centre.
        const glm::vec2 park = worldgen::park_frame(t).centre;
        const float px = x - park.x;
        const float pz = z - park.y;
        if (std::abs(px * cs + pz * sn) < 14.5f && std::abs(px * -sn + pz * cs) < 14.5f) return 1.0f;
    }
    const float block = worldgen::street_spacing(t.kind);
    const float dx = x - t.centre.x;
    const float dz = z - t.centre.y;
    const float u = cs * dx + sn * dz;
    const float v = cs * dz - sn * dx;
    const float e = std::min(std::abs(u - block * std::round(u / block)), std::abs(v - block * std::round(v / block)));
    return clamp01(8.0f - e);
}

// The noises of one texel, asked of noise2 directly.
struct PointNoise {
    float x, z;
    std::uint32_t seed;
    float broad() const { return noise2(0.013f * x, 0.013f * z, seed + 11u); }
    float mid() const { return noise2(0.09f * x, 0.09f * z, seed + 12u); }
    float fine() const { return noise2(0.45f * x, 0.45f * z, seed + 13u); }
    float woods() const { return noise2(0.03f * x, 0.03f * z, seed ^ 0xA070BCu); }
    float north() const { return noise2(0.03f * x, 0.03f * z, (seed ^ 0x5A04F12u) + 77u); }
    float mainland() const { return noise2(0.02f * x, 0.02f * z, (seed ^ 0x3A17D05u) + 77u); }
    float desert() const {
        return fbm2(0.006f * x - 7.0f, 0.006f * z + 3.0f, 3, 2.0f, 0.5f, (seed ^ 0x3A17D05u) + 78u);
    }
    float island() const { return noise2(0.02f * x, 0.02f * z, (seed ^ 0xA5A51234u) + 77u); }
    float forest() const { return worldgen::forest_mask_at(seed, x, z); }
    float jitter_x() const { return noise2(0.21f * x, 0.21f * z, seed + 21u); }
    float jitter_z() const { return noise2(0.21f * x + 17.3f, 0.21f * z - 5.1f, seed + 22u); }
};

// The same noises for texels swept along a row of constant z: each lattice row is
// hashed once and kept, which leaves the results as they were.
struct RowNoise {
    RowNoise(float z, std::uint32_t seed)
        : broad_(0.013f * z, seed + 11u),
          mid_(0.09f * z, seed + 12u),
          fine_(0.45f * z, seed + 13u),
          woods_(0.03f * z, seed ^ 0xA070BCu),
          north_(0.03f * z, (seed ^ 0x5A04F12u) + 77u),
          mainland_(0.02f * z, (seed ^ 0x3A17D05u) + 77u),
          desert_{NoiseRow((0.006f * z + 3.0f) * 1.0f, (seed ^ 0x3A17D05u) + 78u),
                  NoiseRow((0.006f * z + 3.0f) * 2.0f, (seed ^ 0x3A17D05u) + 78u + 1013u),
                  NoiseRow((0.006f * z + 3.0f) * 4.0f, (seed ^ 0x3A17D05u) + 78u + 2026u)},
          island_(0.02f * z, (seed ^ 0xA5A51234u) + 77u),
          forest_{NoiseRow(z * 0.0045f, seed + 400u), NoiseRow(2.0f * (z * 0.0045f), seed + 1413u),
                  NoiseRow(4.0f * (z * 0.0045f), seed + 2426u)},
          jitter_x_(0.21f * z, seed + 21u),
          jitter_z_(0.21f * z - 5.1f, seed + 22u) {}

    float x = 0.0f;
    float broad() { return broad_.at(0.013f * x); }
    float mid() { return mid_.at(0.09f * x); }
    float fine() { return fine_.at(0.45f * x); }
    float woods() { return woods_.at(0.03f * x); }
    float north() { return north_.at(0.03f * x); }
    float mainland() { return mainland_.at(0.02f * x); }
    // fbm2's sum, octave by octave in its order.
    float desert() {
        const float px = 0.006f * x - 7.0f;
        float sum = 0.0f, total = 0.0f, amplitude = 1.0f, frequency = 1.0f;
        for (NoiseRow& octave : desert_) {
            sum += amplitude * octave.at(px * frequency);
            total += amplitude;
            amplitude *= 0.5f;
            frequency *= 2.0f;
        }
        return sum / total;
    }
    float island() { return island_.at(0.02f * x); }
    // worldgen::forest_mask_at, term for term.
    float forest() {
        const float u = x * 0.0045f;
        const float n = (forest_[0].at(u) + 0.5f * forest_[1].at(2.0f * u) + 0.25f * forest_[2].at(4.0f * u)) / 1.75f +
                        0.05f;
        const float m = std::clamp(n / 0.4f, 0.0f, 1.0f);
        return m * m * (3.0f - 2.0f * m);
    }
    float jitter_x() { return jitter_x_.at(0.21f * x); }
    float jitter_z() { return jitter_z_.at(0.21f * x + 17.3f); }

private:
    NoiseRow broad_, mid_, fine_, woods_, north_, mainland_;
    std::array<NoiseRow, 3> desert_;
    NoiseRow island_;
    std::array<NoiseRow, 3> forest_;
    NoiseRow jitter_x_, jitter_z_;
};

// The texture's colour, with every height H(x + dx, z + dz) taken from `height`.
template <typename Noise, typename Height>
glm::vec4 texel_from(const worldgen::IslandLayout& l, const Palette& p, const Nearby& nearby, float x, float z,
                     Noise& noise, Height&& height) {
    const std::uint32_t seed = seed32(l);
    SampleContext c;
    c.seed = seed;
    c.h = height(0, 0);
    c.broad = noise.broad();
    c.mid = noise.mid();
    c.fine = noise.fine();
    const float sx = height(2, 0) - height(-2, 0);
    const float sz = height(0, 2) - height(0, -2);
    const float k = 0.25f * std::sqrt(sx * sx + sz * sz);
    const float h = c.h;

    GroundKind kind = GroundKind::Grass;
    c.region = region_at(x);
    c.mainland = c.region == Region::Mainland;
    if (c.region == Region::Woods) {
        const float L = noise.woods();
        const float base = 200.0f + (l.woods_area ? l.woods_area->level : 0.0f);
        if (k > 0.2f * L + 0.85f) {
            kind = GroundKind::Rock;
        } else if (k > 0.45f && h > base + 30.0f * L) {
            kind = GroundKind::Rock;
        } else if (l.woods_area) {
            const glm::vec2 q = (glm::vec2{x, z} - l.woods_area->centre) / l.woods_area->radii;
            const float e = std::sqrt(q.x * q.x + q.y * q.y);
            kind = smoothstep(1.06f, 0.9f, e) > 0.5f ? GroundKind::Dirt : GroundKind::Grass;
        }
    } else if (c.region == Region::North) {
        const float L = noise.north();
        kind = k > 0.25f * L + 1.1f ? GroundKind::Rock : GroundKind::Snow;
    } else if (c.region == Region::Mainland) {
        const float M = noise.mainland();
        if (h > 12.0f * M + 135.0f && k < 0.9f) {
            kind = GroundKind::Snow;
        } else if (k > 0.1f * M + 0.7f) {
            kind = GroundKind::Rock;
        } else if (h < 0.8f * M + 2.2f) {
            kind = GroundKind::Sand;
        } else {
            const float F = noise.desert();
            kind = F > 0.28f && k < 0.35f && h < 30.0f ? GroundKind::Sand : GroundKind::Dirt;
        }
    } else {
        const float L = noise.island();
        if (k > 0.1f * L + 0.75f) {
            kind = GroundKind::Rock;
        } else {
            kind = h < 0.8f * L + 2.2f ? GroundKind::Sand : GroundKind::Grass;
            if (h > 40.0f && k > 0.5f) kind = GroundKind::Rock;
        }
        if (k < 0.9f && h > 12.0f * L + 125.0f) kind = GroundKind::Snow;
    }

    // The stored grid speaks near place records (jittered so their edges fray) and in craters.
    const worldgen::Islet* place = nullptr;
    for (std::size_t i : nearby.islets) {
        if (distance_2d(x, z, l.islets[i].centre) < 1.3f * l.islets[i].radius) {
            place = &l.islets[i];
            break;
        }
    }
    if (place) {
        const float jx = 1.4f * noise.jitter_x();
        const float jz = 1.4f * noise.jitter_z();
        // Roads, paint, fields and runways come from the rules below, not from the grid.
        const GroundKind g = kind_nearest(l, x + jx, z + jz);
        if (!worldgen::is_paved(g) && g != GroundKind::Field) kind = g;
    } else if (kind_nearest(l, x, z) == GroundKind::Dirt) {
        kind = GroundKind::Dirt;
    }

    if (in_footprint(l.runway, x, z)) kind = GroundKind::Runway;
    for (const worldgen::Footprint& f : l.footprints)
        if (in_footprint(f, x, z)) kind = GroundKind::Runway;

    float pave = 0.0f;
    const worldgen::Town* farm = nullptr;
    for (std::size_t i : nearby.towns) {
        const worldgen::Town& t = l.towns[i];
        const float dist = distance_2d(x, z, t.centre);
        const float a = clamp01(t.radius - 1.5f - dist);
        if (a > 0.0f) {
            pave = std::max(pave, a * street_weight(t, i, x, z, dist));
            if (a >= 0.5f && kind != GroundKind::Runway) kind = core_ground(t.ground_style);
        } else if (t.kind == worldgen::TownKind::Village && dist < t.radius + 80.0f && kind == GroundKind::Grass) {
            farm = &t;
        }
    }

    // Only grass reads the forest, and only on the island.
    if (c.region == Region::Island && (farm || kind == GroundKind::Grass)) c.forest = noise.forest();

    Rgb colour;
    if (farm) {
        // Strips across the village's axis: two of field for every one of grass.
        const float cs = std::cos(farm->angle);
        const float sn = std::sin(farm->angle);
        const std::array<glm::vec2, 4> points{
            glm::vec2{x - 0.25f, z - 0.25f}, {x + 0.25f, z - 0.25f}, {x - 0.25f, z + 0.25f}, {x + 0.25f, z + 0.25f}};
        Rgb sum{0.0f};
        for (const glm::vec2 q : points) {
            const std::int32_t n = eng::saturating_cast<std::int32_t>(std::floor((cs * q.x + sn * q.y) / 14.0f));
            sum += palette_colour(p, n % 3 == 0 ? GroundKind::Grass : GroundKind::Field, c, q.x, q.y);
        }
        colour = sum * 0.25f;
    } else {
        colour = palette_colour(p, kind, c, x, z);
    }
    if (pave > 0.0f) colour = mix(colour, palette_colour(p, GroundKind::TownPaint, c, x, z), pave);
    colour = sea_darkened(p, colour, h);
    const float m8 = (height(6, 0) + height(-6, 0) + height(0, 6) + height(0, -6) + height(-4, -4) + height(4, 4) +
                      height(-4, 4) + height(4, -4)) /
                     8.0f;
    return opaque(colour * shade(h, m8, c.fine));
}

std::vector<std::size_t> all_indices(std::size_t n) {
    std::vector<std::size_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = i;
    return v;
}

float texel_x(std::int64_t i) { return static_cast<float>(i) + 0.5f - 1024.0f; }

// Paints texels [col0, col0 + cols) of texture rows [row0, row0 + rows) into `out`
// (rows `stride` bytes apart). Heights are taken once per texel centre of a padded
// window and shared by the 13 lookups of its neighbours; the texel centres are
// half-integers, so x + 2 lands exactly on another centre and nothing changes.
void paint_block(const worldgen::IslandLayout& l, std::size_t row0, std::size_t rows, std::size_t col0,
                 std::size_t cols, std::uint8_t* out, std::size_t stride) {
    constexpr std::int64_t pad = 6;
    const Palette& p = palette();
    const std::size_t width = cols + 2 * pad;
    constexpr std::size_t window = 2 * pad + 1;
    std::vector<float> ring(window * width);
    const auto fill_row = [&](std::int64_t j) {
        float* dst = &ring[static_cast<std::size_t>((j % std::int64_t{window} + window) % window) * width];
        const float z = texel_x(j);
        for (std::size_t k = 0; k < width; ++k)
            dst[k] = worldgen::height_at(l, texel_x(static_cast<std::int64_t>(col0 + k) - pad), z);
    };
    const auto row_of = [&](std::int64_t j) {
        return &ring[static_cast<std::size_t>((j % std::int64_t{window} + window) % window) * width];
    };
    const auto first = static_cast<std::int64_t>(row0);
    for (std::int64_t j = first - pad; j < first + pad; ++j) fill_row(j);

    std::vector<std::size_t> towns;
    std::vector<std::size_t> islets;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::int64_t j = first + static_cast<std::int64_t>(r);
        fill_row(j + pad);
        const float z = texel_x(j);
        // A town or place record farther than its reach across the whole row cannot
        // touch it; the margin of a metre covers the rounding of the distance.
        towns.clear();
        for (std::size_t i = 0; i < l.towns.size(); ++i)
            if (std::abs(z - l.towns[i].centre.y) < l.towns[i].radius + 81.0f) towns.push_back(i);
        islets.clear();
        for (std::size_t i = 0; i < l.islets.size(); ++i)
            if (std::abs(z - l.islets[i].centre.y) < 1.3f * l.islets[i].radius + 1.0f) islets.push_back(i);
        const Nearby nearby{towns, islets};
        RowNoise noise(z, seed32(l));
        std::array<const float*, window> lines{};
        for (std::int64_t d = -pad; d <= pad; ++d) lines[static_cast<std::size_t>(d + pad)] = row_of(j + d) + pad;
        std::uint8_t* dst = out + r * stride;
        for (std::size_t k = 0; k < cols; ++k) {
            const auto i = static_cast<std::int64_t>(col0 + k);
            const auto height = [&](int dx, int dz) {
                return lines[static_cast<std::size_t>(dz + pad)][static_cast<std::int64_t>(k) + dx];
            };
            noise.x = texel_x(i);
            const glm::u8vec4 t = encode_texel(texel_from(l, p, nearby, noise.x, z, noise, height));
            dst[4 * k + 0] = t.r;
            dst[4 * k + 1] = t.g;
            dst[4 * k + 2] = t.b;
            dst[4 * k + 3] = t.a;
        }
    }
}

// Runs `work(first_row, row_count, dst)` for each chunk of rows on its own thread, each
// into a buffer of its own, while this thread sizes `out` to `total` entries: zeroing that
// much memory takes tens of milliseconds on one core, and this way it overlaps the
// work. Each chunk is then copied into place, rows of `row_len` entries from the start.
template <typename T, typename Work>
void fill_in_pieces(std::string_view job_name, std::vector<T>& out, std::size_t total, std::size_t rows,
                    std::size_t row_len, std::size_t workers, Work&& work) {
    std::latch sized(1);
    bool failed = false;  // written before the count-down, read after the wait
    const auto release = [&](bool fail) {
        failed = fail;
        sized.count_down();
    };
    eng::for_each_chunk(
        job_name, rows, eng::rows_per_chunk(rows, workers),
        [&](std::size_t first, std::size_t count) {
            const std::size_t n = count * row_len;
                const std::unique_ptr<T[]> own(new T[n]);
            work(first, count, own.get());
                sized.wait();
            if (!failed) std::copy_n(own.get(), n, out.data() + first * row_len);
        },
        [&] {
            try {
        out.resize(total);
    } catch (...) {
        release(true);
        throw;
    }
    release(false);
        });
}

// Texels [x0, x1] x [y0, y1] of mip `level` from their four children in the level
// before, each child coordinate clamped to that level's last column and row.
void downsample(eng::Image& image, std::uint32_t level, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                std::uint32_t y1) {
    const std::uint32_t sw = std::max(1u, image.width >> (level - 1));
    const std::uint32_t sh = std::max(1u, image.height >> (level - 1));
    const std::uint32_t dw = std::max(1u, image.width >> level);
    const std::uint8_t* src = image.data.data() + image.level_offset(level - 1);
    std::uint8_t* dst = image.data.data() + image.level_offset(level);
    for (std::uint32_t y = y0; y <= y1; ++y) {
        const std::uint8_t* top = src + std::size_t{std::min(2 * y, sh - 1)} * sw * 4;
        const std::uint8_t* bottom = src + std::size_t{std::min(2 * y + 1, sh - 1)} * sw * 4;
        std::uint8_t* line = dst + std::size_t{y} * dw * 4;
        for (std::uint32_t x = x0; x <= x1; ++x) {
            const std::size_t a = std::size_t{std::min(2 * x, sw - 1)} * 4;
            const std::size_t b = std::size_t{std::min(2 * x + 1, sw - 1)} * 4;
            for (std::size_t ch = 0; ch < 4; ++ch)
                line[4 * x + ch] = static_cast<std::uint8_t>(
                    (unsigned{top[a + ch]} + unsigned{top[b + ch]} + unsigned{bottom[a + ch]} +
                     unsigned{bottom[b + ch]}) >> 2);
        }
    }
}

float cell_centre(std::size_t i) { return static_cast<float>(2 * i) - 1024.0f; }

// A grid vertex's colour, with the stored heights from `height(col, row)`, which caps
// its indices at the far edges.
template <typename Noise, typename Height>
glm::vec4 cell_from(const worldgen::IslandLayout& layout, const Palette& p, std::size_t col, std::size_t row,
                    Noise& noise, Height&& height) {
    const std::uint32_t seed = seed32(layout);
    const float x = cell_centre(col);
    const float z = cell_centre(row);
    SampleContext c;
    c.seed = seed;
    c.h = height(col, row);
    c.broad = noise.broad();
    c.mid = noise.mid();
    c.fine = noise.fine();
    const float u = 0.5f + 0.5f * c.mid;

    Rgb colour;
    switch (stored_kind(layout, col, row)) {
    case GroundKind::Sand:
        colour = sand_colour(p, u);
        break;
    case GroundKind::Rock:
        colour = rock_colour(p, c);
        break;
    case GroundKind::Snow:
        colour = snow_colour(p, u);
        break;
    case GroundKind::Road:
        colour = p.road;
        break;
    case GroundKind::TownPaint:
        colour = mix(p.pavement_light, p.pavement_dark, u);
        break;
    case GroundKind::Dirt:
        colour = dirt_colour(p, u);
        break;
    case GroundKind::Field:
        colour = p.crops[crop_index(seed, x, z)];
        break;
    case GroundKind::Runway:
        colour = p.tarmac;
        break;
    default:
        c.forest = noise.forest();  // only grass reads it
        colour = grass_colour(p, c);
        break;
    }
    colour = sea_darkened(p, colour, c.h);
    // Indices below 0 are taken as 0.
    const auto back = [](std::size_t v, std::size_t d) { return v < d ? 0 : v - d; };
    const auto H = [&](std::size_t cc, std::size_t rr) { return height(cc, rr); };
    const float m8 = (H(col + 3, row) + H(back(col, 3), row) + H(col, row + 3) + H(col, back(row, 3)) +
                      H(back(col, 2), back(row, 2)) + H(col + 2, row + 2) + H(back(col, 2), row + 2) +
                      H(col + 2, back(row, 2))) /
                     8.0f;
    return opaque(colour * shade(c.h, m8, c.fine));
}

// Vertices [col0, col0 + count) of one grid row, swept along the row.
void fill_cells(const worldgen::IslandLayout& layout, std::size_t row, std::size_t col0, std::size_t count,
                glm::u8vec4* out) {
    const std::size_t cols = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    const bool whole = cols > 0 && rows > 0 && layout.heights.size() >= cols * rows;
    const float* heights = layout.heights.data();
    // cell_height's answers, without its checks on every read.
    const auto height = [&](std::size_t c, std::size_t r) {
        return whole ? heights[std::min(r, rows - 1) * cols + std::min(c, cols - 1)] : 0.0f;
    };
    const Palette& p = palette();
    RowNoise noise(cell_centre(row), seed32(layout));
    for (std::size_t k = 0; k < count; ++k) {
        noise.x = cell_centre(col0 + k);
        out[k] = encode_texel(cell_from(layout, p, col0 + k, row, noise, height));
    }
}

}  // namespace

Region region_at(float x) {
    if (x > north_edge) return Region::Woods;
    if (x > mainland_edge) return Region::North;
    if (x > island_edge) return Region::Mainland;
    return Region::Island;
}

glm::vec4 kind_colour(GroundKind kind, const SampleContext& context, float x, float z) {
    return opaque(palette_colour(palette(), kind, context, x, z));
}

std::optional<glm::vec4> woods_ground_colour(GroundKind kind, float h, float broad, float mid, float fine) {
    if (const std::optional<Rgb> c = woods_colour(palette(), kind, h, broad, mid, fine)) return opaque(*c);
    return std::nullopt;
}

glm::vec4 texel_colour(const worldgen::IslandLayout& layout, float x, float z) {
    const std::vector<std::size_t> towns = all_indices(layout.towns.size());
    const std::vector<std::size_t> islets = all_indices(layout.islets.size());
    const Nearby nearby{towns, islets};
    PointNoise noise{x, z, seed32(layout)};
    return texel_from(layout, palette(), nearby, x, z, noise, [&](int dx, int dz) {
        return worldgen::height_at(layout, x + static_cast<float>(dx), z + static_cast<float>(dz));
    });
}

glm::vec4 cell_colour(const worldgen::IslandLayout& layout, std::size_t col, std::size_t row) {
    PointNoise noise{cell_centre(col), cell_centre(row), seed32(layout)};
    return cell_from(layout, palette(), col, row, noise,
                     [&](std::size_t c, std::size_t r) { return worldgen::cell_height(layout, c, r); });
}

glm::u8vec4 encode_texel(glm::vec4 linear) {
    const EncodeTable& table = encode_table();
    return {table.byte(linear.r), table.byte(linear.g), table.byte(linear.b), 255};
}

void fill_ground_colours(const worldgen::IslandLayout& layout, std::span<glm::u8vec4> slice, std::size_t first_row) {
    const std::size_t cols = layout.grid_width;
    if (cols == 0) return;
    for (std::size_t e = 0; e < slice.size(); e += cols)
        fill_cells(layout, first_row + e / cols, 0, std::min(cols, slice.size() - e), &slice[e]);
}

void paint_ground_rows(const worldgen::IslandLayout& layout, std::span<std::uint8_t> bytes, std::size_t first_row) {
    paint_block(layout, first_row, bytes.size() / row_bytes, 0, ground_texture_width, bytes.data(), row_bytes);
}

std::vector<glm::u8vec4> compute_ground_colours(const worldgen::IslandLayout& layout) {
    return compute_ground_colours(layout, eng::machine_worker_count());
}

std::vector<glm::u8vec4> compute_ground_colours(const worldgen::IslandLayout& layout, std::size_t workers) {
    const std::size_t cols = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    std::vector<glm::u8vec4> colours;
    fill_in_pieces("ground colours", colours, cols * rows, rows, cols, workers,
                   [&](std::size_t first, std::size_t count, glm::u8vec4* dst) {
        fill_ground_colours(layout, std::span(dst, count * cols), first);
    });
    return colours;
}

eng::Image paint_ground_texture(const worldgen::IslandLayout& layout) {
    return paint_ground_texture(layout, eng::machine_worker_count());
}

namespace {

// The texture's size, format and sampler, without pixels yet.
eng::Image ground_texture_shell() {
    eng::Image image;
    image.width = ground_texture_width;
    image.height = ground_texture_height;
    image.format = eng::ImageFormat::Rgba8UnormSrgb;
    image.mip_levels = mip_level_count(image.width, image.height);
    image.sampler.linear = true;
    image.sampler.repeat = false;
    image.sampler.anisotropy = 8;
    return image;
}

}  // namespace

eng::Image blank_ground_texture() {
    eng::Image image = ground_texture_shell();
    image.data.resize(image.level_offset(image.mip_levels));
    return image;
}

eng::Image paint_ground_texture(const worldgen::IslandLayout& layout, std::size_t workers) {
    eng::Image image = ground_texture_shell();
    fill_in_pieces("ground texture", image.data, image.level_offset(image.mip_levels), image.height, row_bytes, workers,
                   [&](std::size_t first, std::size_t count, std::uint8_t* dst) {
                       paint_ground_rows(layout, std::span(dst, count * row_bytes), first);
                   });
    build_mip_chain(image, workers);
    return image;
}

std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height) {
    std::uint32_t levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1u);
        height = std::max(height / 2, 1u);
        ++levels;
    }
    return levels;
}

void build_mip_chain(eng::Image& image, std::size_t workers) {
    image.mip_levels = mip_level_count(image.width, image.height);
    image.data.resize(image.level_offset(image.mip_levels));
    for (std::uint32_t level = 1; level < image.mip_levels; ++level) {
        const std::uint32_t last_col = std::max(1u, image.width >> level) - 1;
        const std::uint32_t rows = std::max(1u, image.height >> level);
        // Small levels are not worth a thread.
        if (rows < 64 || workers <= 1) {
            downsample(image, level, 0, last_col, 0, rows - 1);
            continue;
        }
        eng::for_each_chunk("ground mips", rows, eng::rows_per_chunk(rows, workers),
                            [&](std::size_t first, std::size_t count) {
            downsample(image, level, 0, last_col, static_cast<std::uint32_t>(first),
                       static_cast<std::uint32_t>(first + count - 1));
        });
    }
}

void repaint_chunk_texels(const worldgen::IslandLayout& layout, eng::Image& image, std::uint64_t cx,
                          std::uint64_t cz) {
    if (image.data.size() < image.level_offset(image.mip_levels)) return;
    const std::uint64_t x0 = cx * chunk_texels;
    const std::uint64_t y0 = cz * chunk_texels;
    if (x0 >= image.width || y0 >= image.height) return;
    const auto x1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(x0 + chunk_texels, image.width));
    const auto y1 = static_cast<std::uint32_t>(std::min<std::uint64_t>(y0 + chunk_texels, image.height));
    const std::size_t stride = std::size_t{image.width} * texel_bytes;
    std::uint8_t* block = image.data.data() + y0 * stride + x0 * texel_bytes;
    // A few threads keep a dig's repaint inside its frame; more would cost more to start.
    const std::size_t block_rows = y1 - y0;
    const std::size_t per_chunk = eng::rows_per_chunk(block_rows, eng::machine_worker_count(repaint_workers));
    eng::for_each_chunk("ground repaint", block_rows, per_chunk, [&](std::size_t first, std::size_t count) {
        paint_block(layout, y0 + first, count, x0, x1 - x0, block + first * stride, stride);
    });

    // The mips above the block, each from its children as the full chain makes them.
    auto lx0 = static_cast<std::uint32_t>(x0), ly0 = static_cast<std::uint32_t>(y0);
    std::uint32_t lx1 = x1 - 1, ly1 = y1 - 1;  // inclusive
    for (std::uint32_t level = 1; level < image.mip_levels; ++level) {
        const std::uint32_t w = std::max(1u, image.width >> level);
        const std::uint32_t h = std::max(1u, image.height >> level);
        lx0 = std::min(lx0 / 2, w - 1);
        lx1 = std::min(lx1 / 2, w - 1);
        ly0 = std::min(ly0 / 2, h - 1);
        ly1 = std::min(ly1 / 2, h - 1);
        downsample(image, level, lx0, lx1, ly0, ly1);
    }
    image.changed_regions.push_back({static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                                     x1 - static_cast<std::uint32_t>(x0), y1 - static_cast<std::uint32_t>(y0)});
}

eng::Image top_levels_of(const eng::Image& texture) {
    if (texture.mip_levels <= top_level_first || texture.data.size() < texture.level_offset(texture.mip_levels))
        return {};
    eng::Image top;
    top.width = std::max(1u, texture.width >> top_level_first);
    top.height = std::max(1u, texture.height >> top_level_first);
    top.format = texture.format;
    top.mip_levels = texture.mip_levels - top_level_first;
    top.sampler = texture.sampler;
    const auto from = static_cast<std::ptrdiff_t>(texture.level_offset(top_level_first));
    const auto to = static_cast<std::ptrdiff_t>(texture.level_offset(texture.mip_levels));
    top.data.assign(texture.data.begin() + from, texture.data.begin() + to);
    return top;
}

void repaint_chunk_texels(const worldgen::IslandLayout& layout, eng::Image& image, eng::Image& top_levels,
                          std::uint64_t cx, std::uint64_t cz) {
    static_assert(chunk_texels == 1u << top_level_first);
    if (image.data.size() >= image.level_offset(image.mip_levels)) {
        repaint_chunk_texels(layout, image, cx, cz);
        top_levels = top_levels_of(image);
        return;
    }
    eng::Image& top = top_levels;
    if (image.mip_levels != top_level_first + top.mip_levels || top.data.size() < top.level_offset(top.mip_levels))
        return;
    const std::uint64_t x0 = cx * chunk_texels;
    const std::uint64_t y0 = cz * chunk_texels;
    // Whole blocks only: a mip's texels over a block then come from that block alone.
    if (x0 + chunk_texels > image.width || y0 + chunk_texels > image.height) return;
    eng::Image block;
    block.width = chunk_texels;
    block.height = chunk_texels;
    block.format = image.format;
    block.data.resize(block.level_size(0));
    const std::size_t stride = std::size_t{chunk_texels} * texel_bytes;
    const std::size_t per_chunk = eng::rows_per_chunk(chunk_texels, eng::machine_worker_count(repaint_workers));
    eng::for_each_chunk("ground repaint", chunk_texels, per_chunk, [&](std::size_t first, std::size_t count) {
        paint_block(layout, y0 + first, count, x0, chunk_texels, block.data.data() + first * stride, stride);
    });
    build_mip_chain(block);
    // A region's texels from rows `src_width` texels long, its first at `src`.
    const auto patch = [&](std::uint32_t level, eng::ImageRegion region, const std::uint8_t* src,
                           std::uint32_t src_width) {
        eng::ImagePatch p{level, region, {}};
        p.bytes.reserve(std::size_t{region.width} * region.height * texel_bytes);
        for (std::uint32_t y = 0; y < region.height; ++y) {
            const std::uint8_t* row = src + std::size_t{y} * src_width * texel_bytes;
            p.bytes.insert(p.bytes.end(), row, row + std::size_t{region.width} * texel_bytes);
        }
        image.patches.push_back(std::move(p));
    };
    for (std::uint32_t level = 0; level < block.mip_levels; ++level) {
        const std::uint32_t side = chunk_texels >> level;
        patch(level, {static_cast<std::uint32_t>(x0 >> level), static_cast<std::uint32_t>(y0 >> level), side, side},
              block.data.data() + block.level_offset(level), side);
    }
    // The block's last level is one texel of the top's first; the levels above it from theirs.
    auto tx = static_cast<std::uint32_t>(cx), ty = static_cast<std::uint32_t>(cz);
    std::copy_n(block.data.data() + block.level_offset(block.mip_levels - 1), texel_bytes,
                top.data.data() + (std::size_t{ty} * top.width + tx) * texel_bytes);
    for (std::uint32_t level = 1; level < top.mip_levels; ++level) {
        tx = std::min(tx / 2, std::max(1u, top.width >> level) - 1);
        ty = std::min(ty / 2, std::max(1u, top.height >> level) - 1);
        downsample(top, level, tx, tx, ty, ty);
        const std::uint32_t width = std::max(1u, top.width >> level);
        patch(top_level_first + level, {tx, ty, 1, 1},
              top.data.data() + top.level_offset(level) + (std::size_t{ty} * width + tx) * texel_bytes, width);
    }
}

void refill_chunk_colours(const worldgen::IslandLayout& layout, std::vector<glm::u8vec4>& colours, std::uint64_t cx,
                          std::uint64_t cz) {
    const std::size_t cols = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    if (cols == 0 || rows == 0 || colours.size() < cols * rows) return;
    const std::uint64_t c0 = cx * chunk_cells;
    const std::uint64_t r0 = cz * chunk_cells;
    const std::uint64_t c1 = std::min<std::uint64_t>(c0 + chunk_cells, cols - 1);
    const std::uint64_t r1 = std::min<std::uint64_t>(r0 + chunk_cells, rows - 1);
    if (c0 > c1 || r0 > r1) return;
    const std::size_t block_rows = r1 - r0 + 1;
    const std::size_t per_chunk = eng::rows_per_chunk(block_rows, eng::machine_worker_count(repaint_workers));
    eng::for_each_chunk("ground colour refill", block_rows, per_chunk, [&](std::size_t first, std::size_t count) {
        for (std::uint64_t r = r0 + first; r < r0 + first + count; ++r)
            fill_cells(layout, r, c0, c1 - c0 + 1, &colours[r * cols + c0]);
    });
}

}  // namespace terrain
