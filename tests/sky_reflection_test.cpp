#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/render.h"
#include "sky/reflection.h"
#include "sky/sky.h"

namespace {

using Texels = std::vector<std::uint8_t>;
constexpr std::uint32_t kSide = sky::reflection_side;
// The four texels round a face's centre, (column, row).
constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 4> kAroundCentre{{{31, 31}, {32, 31}, {31, 32}, {32, 32}}};

struct Moment {
    glm::vec3 sun;
    sky::SkyColours colours;
};

// The sky at a time of day, with the light direction the painter is given.
Moment moment_at(float time, float rain = 0.0f) {
    Moment m{sky::sun_direction(time), {}};
    m.colours = sky::compute_sky_colours(m.sun, sky::SkyTint{}, rain);
    return m;
}

Texels painted(const Moment& m) {
    Texels t(sky::reflection_bytes, 0);
    sky::paint_reflection(t, m.sun, m.colours);
    return t;
}

glm::ivec3 texel(const Texels& t, std::uint32_t face, std::uint32_t i, std::uint32_t j) {
    const std::size_t at = ((std::size_t{face} * kSide + j) * kSide + i) * 4;
    EXPECT_EQ(t[at + 3], 255);
    return {t[at], t[at + 1], t[at + 2]};
}

// What a linear colour becomes once the reflection has greyed it and stored it.
glm::ivec3 stored(glm::vec3 c) {
    const float l = 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
    c = 0.4f * l + 0.6f * c;
    auto byte = [](float x) { return int(eng::linear_to_srgb(x) * 255.0f); };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

void expect_close(glm::ivec3 got, glm::ivec3 want, const char* what) {
    // One step of slack for the rounding of a formula written in another order.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1) << what << " channel " << k;
}

// The ground seen straight down: the horizon's haze and the ground lit by the day.
glm::vec3 ground_of(const sky::SkyColours& c) {
    return 0.15f * c.horizon + (0.9f * c.day + 0.1f) * glm::vec3(0.3f, 0.29f, 0.22f);
}

float glow_toward(glm::vec3 n, glm::vec3 sun) {
    const float c = std::max(glm::dot(n, sun), 0.0f);
    return 0.55f * std::pow(c, 6.0f) + 1.2f * std::pow(c, 64.0f);
}

// Straight up there is no centre texel; the four round it look a hair off the zenith, where the
// gradient is already all zenith but the sun's glow still adds in.
TEST(SkyReflection, AroundStraightUpIsTheZenithPlusTheGlow) {
    for (float time : {0.5f, 0.3f, 0.0f}) {
        const Moment m = moment_at(time);
        const Texels t = painted(m);
        for (auto [i, j] : kAroundCentre) {
            // +Y: u runs along +x and v along +z.
            const float u = (float(i) + 0.5f) / 32.0f - 1.0f, v = (float(j) + 0.5f) / 32.0f - 1.0f;
            const glm::vec3 n = glm::normalize(glm::vec3(u, 1.0f, v));
            expect_close(texel(t, 2, i, j), stored(m.colours.zenith + glow_toward(n, m.sun) * m.colours.glow),
                         "up");
        }
    }
    // At noon the glow is what tells the texels apart from the bare zenith.
    const Moment noon = moment_at(0.5f);
    EXPECT_NE(texel(painted(noon), 2, 32, 32), stored(noon.colours.zenith));
}

TEST(SkyReflection, AroundStraightDownIsTheGround) {
    for (float time : {0.5f, 0.25f, 0.0f}) {
        const Moment m = moment_at(time);
        const Texels t = painted(m);
        for (auto [i, j] : kAroundCentre) expect_close(texel(t, 3, i, j), stored(ground_of(m.colours)), "down");
    }
}

// Along the horizon of the side faces: just below it the haze is mostly horizon, with no glow
// even when the sun sets right there; just above, a sky with the glow.
TEST(SkyReflection, TheHorizonIsHazeBelowAndSkyAbove) {
    for (float time : {0.5f, 0.79f}) {
        const Moment m = moment_at(time);
        const Texels t = painted(m);
        for (std::uint32_t face : {0u, 1u, 4u, 5u}) {
            // Rows 31 and 32 look 1/64 above and below the horizon; the column is the face's middle.
            const float y = 1.0f / std::sqrt(1.0f + 2.0f / 4096.0f) / 64.0f;
            const float tb = 5.0f * -y + 1.0f;
            const glm::vec3 below = 0.8f * m.colours.horizon * tb + ground_of(m.colours) * (1.0f - tb);
            expect_close(texel(t, face, 32, 32), stored(below), "below");
            const glm::ivec3 above = texel(t, face, 32, 31);
            EXPECT_NE(above, texel(t, face, 32, 32)) << face;
        }
    }
}

// The sun's glow peaks on the face the sun stands in front of, at the texel looking at it, in the
// usual cube map layout (rows down, +X/-X/+Y/-Y/+Z/-Z).
TEST(SkyReflection, TheGlowPeaksWhereTheSunIs) {
    struct Case {
        glm::vec3 sun;
        std::uint32_t face;
        int i, j;
    };
    // Face texel of a unit direction: i from u, j from v, with u, v of the face's convention.
    auto at = [](float u, float v) { return glm::ivec2(int((u + 1.0f) * 32.0f), int((v + 1.0f) * 32.0f)); };
    const glm::vec3 s0 = glm::normalize(glm::vec3(1.0f, 0.3f, 0.2f));
    const glm::vec3 s1 = glm::normalize(glm::vec3(-1.0f, 0.4f, -0.3f));
    const glm::vec3 s4 = glm::normalize(glm::vec3(0.25f, 0.35f, 1.0f));
    const glm::vec3 s5 = glm::normalize(glm::vec3(-0.3f, 0.2f, -1.0f));
    const glm::vec3 s2 = glm::normalize(glm::vec3(0.2f, 1.0f, -0.4f));
    const glm::ivec2 p0 = at(-0.2f, -0.3f), p1 = at(-0.3f, -0.4f), p4 = at(0.25f, -0.35f), p5 = at(0.3f, -0.2f),
                     p2 = at(0.2f, -0.4f);
    for (const Case& c : {Case{s0, 0, p0.x, p0.y}, Case{s1, 1, p1.x, p1.y}, Case{s4, 4, p4.x, p4.y},
                          Case{s5, 5, p5.x, p5.y}, Case{s2, 2, p2.x, p2.y}}) {
        // An even, dim sky, so that nothing but the glow sets the brightest texel and it never clips.
        Moment m{c.sun, {}};
        m.colours.zenith = m.colours.horizon = glm::vec3(0.02f);
        m.colours.glow = glm::vec3(0.2f);
        const Texels t = painted(m);
        std::size_t best = 0;
        int best_sum = -1;
        for (std::size_t k = 0; k < t.size(); k += 4) {
            const int sum = t[k] + t[k + 1] + t[k + 2];
            if (sum > best_sum) best_sum = sum, best = k / 4;
        }
        const std::uint32_t face = std::uint32_t(best / (kSide * kSide));
        const int j = int(best / kSide % kSide), i = int(best % kSide);
        EXPECT_EQ(face, c.face);
        EXPECT_LE(std::abs(i - c.i), 1) << c.face;
        EXPECT_LE(std::abs(j - c.j), 1) << c.face;
    }
}

// The painting rule written out texel by texel, the slow way: face directions, the gradient and
// glow above the horizon, the haze fading into the ground below it.
Texels painted_slowly(const Moment& m) {
    const sky::SkyColours& c = m.colours;
    Texels t(sky::reflection_bytes);
    std::size_t at = 0;
    for (std::uint32_t face = 0; face < 6; ++face)
        for (std::uint32_t j = 0; j < kSide; ++j)
            for (std::uint32_t i = 0; i < kSide; ++i, at += 4) {
                const float u = (float(i) + 0.5f) / float(kSide) * 2.0f - 1.0f;
                const float v = (float(j) + 0.5f) / float(kSide) * 2.0f - 1.0f;
                const std::array<glm::vec3, 6> through{{{1, -v, -u}, {-1, -v, u}, {u, 1, v}, {u, -1, -v}, {u, -v, 1},
                                                        {-u, -v, -1}}};
                const glm::vec3 n = glm::normalize(through[face]);
                glm::vec3 colour;
                if (n.y >= 0.0f) {
                    const float x = std::clamp((n.y + 0.02f) / 0.57f, 0.0f, 1.0f);
                    const float b = std::pow(x * x * (3.0f - 2.0f * x), 0.7f);
                    colour = c.zenith * b + c.horizon * (1.0f - b) + glow_toward(n, m.sun) * c.glow;
                } else {
                    const float f = std::clamp(5.0f * n.y + 1.0f, 0.0f, 1.0f);
                    colour = 0.8f * c.horizon * f + ground_of(c) * (1.0f - f);
                }
                const glm::ivec3 bytes = stored(colour);
                for (int k = 0; k < 3; ++k) t[at + k] = std::uint8_t(bytes[k]);
                t[at + 3] = 255;
            }
    return t;
}

// The painter takes its shortcuts (tables, rows at a time); every byte still follows the rule,
// by day and night, in the regions' tints and in a sky bright enough to clip.
TEST(SkyReflection, EveryTexelFollowsTheRule) {
    std::vector<std::pair<const char*, Moment>> skies{
        {"noon", moment_at(0.5f)}, {"sunrise", moment_at(0.22f)}, {"rainy dusk", moment_at(0.79f, 0.6f)},
        {"midnight", moment_at(0.0f)}};
    {
        sky::SkyTint north;
        north.north = 0.8f;
        north.woods = 0.4f;
        Moment m{sky::sun_direction(0.35f), {}};
        m.colours = sky::compute_sky_colours(m.sun, north, 0.0f);
        skies.emplace_back("north woods", m);
    }
    {
        // The sun straight up over a sky past white, and one from below that lights no glow.
        Moment bright{glm::vec3(0.0f, 1.0f, 0.0f), {}};
        bright.colours.zenith = glm::vec3(1.4f, 0.9f, 0.3f);
        bright.colours.horizon = glm::vec3(2.0f, 1.1f, 0.05f);
        bright.colours.glow = glm::vec3(3.0f);
        bright.colours.day = 1.0f;
        skies.emplace_back("past white", bright);
        Moment under = bright;
        under.sun = glm::normalize(glm::vec3(0.3f, -1.0f, 0.2f));
        under.colours.day = 0.3f;
        skies.emplace_back("sun below", under);
    }
    for (const auto& [name, m] : skies) {
        const Texels got = painted(m), want = painted_slowly(m);
        int worst = 0;
        std::size_t worst_at = 0, off = 0;
        for (std::size_t k = 0; k < got.size(); ++k)
            if (const int d = std::abs(int(got[k]) - int(want[k])); d > 0) {
                ++off;
                if (d > worst) worst = d, worst_at = k;
            }
        // One step of slack where the float rounding of a formula written in another order
        // differs, which only happens right at a step between two bytes: rarely.
        EXPECT_LE(worst, 1) << name << ": byte " << worst_at << " (face " << worst_at / 4 / (kSide * kSide)
                            << ", texel " << worst_at / 4 % (kSide * kSide) << ", channel " << worst_at % 4 << ")";
        EXPECT_LE(off, got.size() / 1000) << name;
    }
}

TEST(SkyReflection, SameSkySameBytesWhateverWasThere) {
    const Moment m = moment_at(0.27f, 0.4f);
    Texels a(sky::reflection_bytes, 0), b(sky::reflection_bytes, 0xAB);
    sky::paint_reflection(a, m.sun, m.colours);
    sky::paint_reflection(b, m.sun, m.colours);
    EXPECT_EQ(a, b);
}

// A short buffer gets the whole texels that fit, in the same bytes as the full map, and nothing
// past them.
TEST(SkyReflection, AShortBufferGetsTheTexelsThatFit) {
    const Moment m = moment_at(0.6f);
    const Texels full = painted(m);
    for (std::size_t size : {std::size_t{0}, std::size_t{3}, std::size_t{10}, sky::reflection_bytes - 2}) {
        Texels t(size, 0x5A);
        sky::paint_reflection(t, m.sun, m.colours);
        const std::size_t whole = size / 4 * 4;
        EXPECT_TRUE(std::equal(t.begin(), t.begin() + whole, full.begin())) << size;
        EXPECT_TRUE(std::all_of(t.begin() + whole, t.end(), [](std::uint8_t x) { return x == 0x5A; })) << size;
    }
}

}  // namespace
