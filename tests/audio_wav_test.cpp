#include "audio/wav.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/audio.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return std::uint16_t(b[at] | b[at + 1] << 8); }
std::string tag_at(const Bytes& b, std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); }

TEST(AudioEncodeWav, HeaderDescribesSixteenBitMono) {
    struct Case {
        std::size_t n;
        std::uint32_t rate;
    };
    for (const Case& c : {Case{0, 44100}, Case{1, 22050}, Case{44100, 44100}, Case{3, 8000}}) {
        const Bytes b = audio::encode_wav(std::vector<float>(c.n, 0.25f), c.rate);
        ASSERT_EQ(b.size(), 44 + 2 * c.n);
        EXPECT_EQ(b.capacity(), b.size()) << "reserved once, nothing spare";
        EXPECT_EQ(tag_at(b, 0), "RIFF");
        EXPECT_EQ(u32_at(b, 4), 36 + 2 * c.n);
        EXPECT_EQ(tag_at(b, 8), "WAVE");
        EXPECT_EQ(tag_at(b, 12), "fmt ");
        EXPECT_EQ(u32_at(b, 16), 16u);
        EXPECT_EQ(u16_at(b, 20), 1);  // integer PCM
        EXPECT_EQ(u16_at(b, 22), 1);  // one channel
        EXPECT_EQ(u32_at(b, 24), c.rate);
        EXPECT_EQ(u32_at(b, 28), 2 * c.rate);
        EXPECT_EQ(u16_at(b, 32), 2);
        EXPECT_EQ(u16_at(b, 34), 16);
        EXPECT_EQ(tag_at(b, 36), "data");
        EXPECT_EQ(u32_at(b, 40), 2 * c.n);
    }
    // The case the bank meets most: a second at 44.1 kHz.
    const Bytes second = audio::encode_wav(std::vector<float>(44100), 44100);
    EXPECT_EQ(second.size(), 88244u);
    EXPECT_EQ(u32_at(second, 4), 88236u);
    EXPECT_EQ(u32_at(second, 28), 88200u);
}

TEST(AudioEncodeWav, SamplesAreClampedScaledBy32000AndTruncated) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Case {
        float x;
        std::int16_t want;
    };
    const std::vector<Case> cases{
        {1.0f, 32000},     {-1.0f, -32000}, {2.0f, 32000},    {-7.5f, -32000}, {kInf, 32000},
        {-kInf, -32000},   {0.5f, 16000},   {-0.5f, -16000},  {0.0f, 0},       {-0.0f, 0},
        {0.000031f, 0},    // 0.992 truncated
        {0.99999f, 31999}, {-0.00001f, 0},  {-0.99999f, -31999}, {kNan, 0},    {-kNan, 0},
    };
    std::vector<float> in;
    for (const Case& c : cases) in.push_back(c.x);
    const Bytes b = audio::encode_wav(in, 44100);
    ASSERT_EQ(b.size(), 44 + 2 * cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(static_cast<std::int16_t>(u16_at(b, 44 + 2 * i)), cases[i].want) << "input " << cases[i].x;
        // Alone, each sample takes the path a buffer's short tail takes.
        const Bytes one = audio::encode_wav(std::vector<float>{cases[i].x}, 44100);
        EXPECT_EQ(static_cast<std::int16_t>(u16_at(one, 44)), cases[i].want) << "alone: " << cases[i].x;
    }
    // Little-endian on the wire: 32000 is 00 7D, -32000 is 00 83.
    EXPECT_EQ(b[44], 0x00);
    EXPECT_EQ(b[45], 0x7D);
    EXPECT_EQ(b[46], 0x00);
    EXPECT_EQ(b[47], 0x83);
}

TEST(AudioEncodeWav, DecodesBackThroughTheEngine) {
    struct Case {
        std::size_t n;
        std::uint32_t rate;
    };
    for (const Case& c : {Case{0, 44100}, Case{1000, 44100}, Case{777, 22050}}) {
        std::vector<float> in(c.n);
        for (std::size_t i = 0; i < c.n; ++i) in[i] = std::sin(static_cast<float>(i) * 0.1f) * 1.2f;
        const auto sound = eng::audio::decode_wav(audio::encode_wav(in, c.rate));
        ASSERT_TRUE(sound.ok()) << sound.error();
        EXPECT_EQ(sound->sample_rate, c.rate);
        EXPECT_EQ(sound->channels, 1);
        ASSERT_EQ(sound->frames(), c.n);
        for (std::size_t i = 0; i < c.n; ++i) {
            // What comes back is the written integer over 32768: full scale reads as 0.977.
            const float clamped = std::fmin(std::fmax(in[i], -1.0f), 1.0f);
            EXPECT_NEAR(sound->sample(i), clamped * 32000.0f / 32768.0f, 1.0f / 32768.0f) << i;
        }
    }
}

}  // namespace
