#include "noise/noise.h"

#include "engine/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

TEST(Numeric, SaturatingCastClampsAndReadsNanAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(eng::saturating_cast<std::int32_t>(nan), 0);
    EXPECT_EQ(eng::saturating_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(eng::saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(eng::saturating_cast<std::int32_t>(3e9f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(eng::saturating_cast<std::int32_t>(-2.7f), -2);
    EXPECT_EQ(eng::saturating_cast<std::uint8_t>(-5.0f), 0);
    EXPECT_EQ(eng::saturating_cast<std::uint8_t>(300.0f), 255);
    EXPECT_EQ(eng::saturating_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(eng::round_to<std::int32_t>(2.5f), 3);
    EXPECT_EQ(eng::round_to<std::int32_t>(-2.5f), -3);
    EXPECT_EQ(eng::round_to<std::uint32_t>(-0.4f), 0u);
}

TEST(Numeric, SaturatingCastOfDoublesKeepsWhatFloatsWouldLose) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case { double v; std::uint32_t u32; std::uint64_t u64; std::int64_t s64; };
    for (const Case& c : {Case{nan, 0, 0, 0}, Case{-nan, 0, 0, 0}, Case{-3.0, 0, 0, -3},
                          Case{4294967295.9, 4294967295u, 4294967295u, 4294967295},
                          Case{4294967296.0, 4294967295u, 4294967296u, 4294967296},
                          // One more than a float could tell apart from 16777216.
                          Case{16777217.0, 16777217u, 16777217u, 16777217},
                          Case{1e12, 4294967295u, 1000000000000u, 1000000000000},
                          Case{18446744073709551616.0, 4294967295u, std::numeric_limits<std::uint64_t>::max(),
                               std::numeric_limits<std::int64_t>::max()},
                          Case{-1e300, 0, 0, std::numeric_limits<std::int64_t>::min()}}) {
        EXPECT_EQ(eng::saturating_cast<std::uint32_t>(c.v), c.u32) << c.v;
        EXPECT_EQ(eng::saturating_cast<std::uint64_t>(c.v), c.u64) << c.v;
        EXPECT_EQ(eng::saturating_cast<std::int64_t>(c.v), c.s64) << c.v;
    }
}

TEST(Noise, ZeroAtLatticePointsAndBounded) {
    for (int y = -3; y <= 3; ++y)
        for (int x = -3; x <= 3; ++x)
            EXPECT_EQ(noise2(static_cast<float>(x) * 17.0f, static_cast<float>(y) * 5.0f, 42u), 0.0f);
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float v = noise2(static_cast<float>(i) * 0.137f, static_cast<float>(i % 97) * 0.291f, 7u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(lo, -1.05f);
    EXPECT_LT(hi, 1.05f);
    EXPECT_LT(lo, -0.5f);
    EXPECT_GT(hi, 0.5f);
}

TEST(Noise, DeterministicSeededAndContinuous) {
    EXPECT_EQ(noise2(3.3f, -7.9f, 11u), noise2(3.3f, -7.9f, 11u));
    EXPECT_NE(noise2(3.3f, -7.9f, 11u), noise2(3.3f, -7.9f, 12u));
    // Across a cell border both sides agree.
    const float left = noise2(std::nextafter(5.0f, 0.0f), 0.37f, 3u);
    const float right = noise2(5.0f, 0.37f, 3u);
    EXPECT_NEAR(left, right, 1e-5f);
    // Far coordinates saturate instead of wrapping into undefined conversions.
    EXPECT_TRUE(std::isfinite(noise2(1e20f, -1e20f, 1u)));
    EXPECT_TRUE(std::isnan(noise2(std::numeric_limits<float>::quiet_NaN(), 0.5f, 1u)));
}

TEST(Noise, GoldenValues) {
    // Worked out by hand from the lattice hash, gradient table and fade, in 32-bit steps.
    struct Case {
        float x, y;
        std::uint32_t seed;
        std::uint32_t bits;
    };
    for (const Case& c : {Case{0.5f, 0.25f, 0u, 0x3dad88ebu}, Case{3.3f, -7.9f, 11u, 0xbea3e040u},
                          Case{-123.456f, 78.9f, 1337u, 0xbeffdd1eu}, Case{1000.1f, -2000.7f, 4294967295u, 0x3ec7f4bbu}})
        EXPECT_EQ(std::bit_cast<std::uint32_t>(noise2(c.x, c.y, c.seed)), c.bits) << c.x << "," << c.y;
}

TEST(Noise, GradientAlongAxisNearOrigin) {
    // Just off the lattice point noise is the gradient's dot product times 1.414,
    // so its size reads back the unit gradient.
    const float e = 1e-3f;
    const float gx = noise2(e, 0.0f, 9u) / (1.414f * e);
    const float gy = noise2(0.0f, e, 9u) / (1.414f * e);
    EXPECT_NEAR(gx * gx + gy * gy, 1.0f, 1e-2f);
}

TEST(Noise, FbmSumsOctaves) {
    const float x = 0.37f, y = -1.21f;
    EXPECT_EQ(fbm2(x, y, 1, 2.0f, 0.5f, 5u), noise2(x, y, 5u));
    // Without gain the finer octaves weigh nothing; with it they add detail.
    EXPECT_EQ(fbm2(x, y, 4, 2.0f, 0.0f, 5u), noise2(x, y, 5u));
    EXPECT_NE(fbm2(x, y, 3, 2.0f, 0.5f, 5u), noise2(x, y, 5u));
    // Whole lacunarities keep every octave's lattice on the first one's, where each is zero.
    EXPECT_EQ(fbm2(3.0f, -2.0f, 5, 2.0f, 0.5f, 5u), 0.0f);
    // The weights are normalised, so the sum stays in noise's own range.
    float lo = 0.0f, hi = 0.0f;
    for (int i = 0; i < 5000; ++i) {
        const float v = fbm2(static_cast<float>(i) * 0.173f, static_cast<float>(i % 89) * 0.311f, 6, 2.0f, 0.9f, 3u);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_GT(lo, -1.05f);
    EXPECT_LT(hi, 1.05f);
    EXPECT_TRUE(std::isnan(fbm2(x, y, 0, 2.0f, 0.5f, 5u)));
}

TEST(Noise, RowMatchesNoiseBitForBit) {
    // Sweeps in both directions, jumps across cells, lattice lines, negative and huge
    // coordinates: every value equals noise2's.
    std::size_t wrong = 0;
    for (float y : {0.0f, -3.75f, 12.3456f, -1e6f, 3e9f}) {
        for (std::uint32_t seed : {0u, 7u, 0xA5A51234u}) {
            NoiseRow row(y, seed);
            for (int i = -400; i <= 400; ++i) {
                const float x = 0.037f * static_cast<float>(i);
                wrong += row.at(x) != noise2(x, y, seed);
            }
            for (float x : {5.0f, -5.0f, 5.0f, 1e7f, -2e9f, 4e9f, 0.5f})
                wrong += row.at(x) != noise2(x, y, seed);
        }
    }
    EXPECT_EQ(wrong, 0u);
    NoiseRow row(1.5f, 3u);
    EXPECT_TRUE(std::isnan(row.at(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_EQ(row.at(2.25f), noise2(2.25f, 1.5f, 3u));
}

TEST(Noise, FbmRowIsFbm2BitForBit) {
    struct Case {
        std::uint32_t octaves;
        float lacunarity, gain;
    };
    std::size_t wrong = 0;
    for (const Case& k : {Case{1, 2.0f, 0.5f}, Case{2, 2.0f, 0.5f}, Case{3, 2.1f, 0.5f}, Case{5, 2.05f, 0.5f},
                          Case{8, 1.9f, 0.6f}}) {
        for (const float y : {0.0f, -3.75f, 12.3456f, -2.2f}) {
            FbmRow row(y, k.octaves, k.lacunarity, k.gain, 41u);
            for (int i = -300; i <= 300; ++i) {
                const float x = 0.061f * static_cast<float>(i) + 7.0f;
                wrong += row.at(x) != fbm2(x, y, k.octaves, k.lacunarity, k.gain, 41u);
            }
        }
    }
    // Four at a time, the four in one lattice cell or not, NaN among them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float step : {0.01f, 0.3f, 1.7f}) {
        NoiseRow row(-3.75f, 9u);
        FbmRow fbm(-3.75f, 3, 2.1f, 0.5f, 9u);
        for (int i = -200; i <= 200; ++i) {
            const float x0 = step * static_cast<float>(4 * i);
            const float x[4] = {x0, x0 + step, i == 7 ? nan : x0 + 2.0f * step, x0 + 3.0f * step};
            float n[4], f[4];
            row.at4(x, n);
            fbm.at4(x, f);
            for (int l = 0; l < 4; ++l) {
                const float want = noise2(x[l], -3.75f, 9u);
                const float want_fbm = fbm2(x[l], -3.75f, 3, 2.1f, 0.5f, 9u);
                wrong += std::isnan(want) ? !std::isnan(n[l]) : n[l] != want;
                wrong += std::isnan(want_fbm) ? !std::isnan(f[l]) : f[l] != want_fbm;
            }
        }
    }
    EXPECT_EQ(wrong, 0u);
    // No octaves is 0 / 0, as fbm2's is.
    EXPECT_TRUE(std::isnan(FbmRow(1.0f, 0, 2.0f, 0.5f, 3u).at(2.0f)));
}

TEST(Random, SplitMix64TakesItsStateAsGiven) {
    // The generator's published first outputs for state 0; the layout stream scrambles its
    // seed into the state first, so its first draw is the second of these.
    SplitMix64 s{0};
    EXPECT_EQ(s.next_u64(), 0xE220A8397B1DCDAFull);
    EXPECT_EQ(s.next_u64(), 0x6E789E6AA1B965F4ull);
    SplitMix64 u{0};
    EXPECT_EQ(u.next_unit(), static_cast<float>(0xE220A8u) / 16777216.0f);
}

TEST(Maths, ColourFromHex) {
    EXPECT_EQ(color_from_hex(0xFFFFFF), glm::vec4(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(color_from_hex(0x000000), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const glm::vec4 grey = color_from_hex(0xFF808080);  // the top byte is ignored
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(grey[i], 0.2158f, 1e-4f);
    EXPECT_EQ(grey.a, 1.0f);
    const glm::vec4 red = color_from_hex(0xFF0000);
    EXPECT_EQ(red, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
}

TEST(Maths, FormatThousands) {
    struct Case {
        std::int64_t n;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{100000, "100,000"},
                          Case{1234567, "1,234,567"}, Case{-5, "-5"}, Case{-1234, "-1,234"},
                          Case{std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
                          Case{std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"}})
        EXPECT_EQ(format_thousands(c.n), c.text) << c.n;
}

TEST(Maths, LookRotation) {
    const glm::quat id = look_rotation({0.0f, 0.0f, -1.0f});
    EXPECT_NEAR(id.w, 1.0f, 1e-6f);
    EXPECT_NEAR(glm::length(glm::vec3(id.x, id.y, id.z)), 0.0f, 1e-6f);
    const glm::quat zero = look_rotation({0.0f, 0.0f, 0.0f});
    EXPECT_NEAR(zero.w, 1.0f, 1e-6f);
    const glm::quat nan = look_rotation({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f});
    EXPECT_NEAR(nan.w, 1.0f, 1e-6f);

    for (const glm::vec3 dir : {glm::vec3{0.0f, 1.0f, 0.0f}, glm::vec3{0.0f, -3.0f, 0.0f}, glm::vec3{1.0f, 0.0f, 0.0f},
                                glm::vec3{0.3f, -0.2f, 0.9f}, glm::vec3{-2.0f, 1.0f, 0.5f}}) {
        const glm::quat q = look_rotation(dir);
        EXPECT_NEAR(glm::length(q), 1.0f, 1e-5f);
        const glm::vec3 forward = q * glm::vec3{0.0f, 0.0f, -1.0f};
        const glm::vec3 want = glm::normalize(dir);
        EXPECT_NEAR(glm::dot(forward, want), 1.0f, 1e-5f) << dir.x << "," << dir.y << "," << dir.z;
        if (std::fabs(want.y) < 0.99f) {
            const glm::vec3 up = q * glm::vec3{0.0f, 1.0f, 0.0f};
            EXPECT_GT(up.y, 0.0f);  // up stays on the sky side
            EXPECT_NEAR((q * glm::vec3{1.0f, 0.0f, 0.0f}).y, 0.0f, 1e-5f);  // no roll
        }
    }
}
