#include "engine/audio.h"

#include <cmath>
#include <cstring>
#include <fmt/format.h>

namespace eng::audio {
namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

std::uint16_t u16_at(const std::uint8_t* p) { return std::uint16_t(p[0] | (p[1] << 8)); }
std::uint32_t u32_at(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
bool tag_is(const std::uint8_t* p, const char* tag) { return std::memcmp(p, tag, 4) == 0; }

}  // namespace

std::vector<float> Sound::to_floats() const {
    if (pcm16.empty()) return samples;
    std::vector<float> out(pcm16.size());
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = sample(i);
    return out;
}

Expected<Sound> decode_wav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !tag_is(bytes.data(), "RIFF") || !tag_is(bytes.data() + 8, "WAVE"))
        return make_error("not a WAV file: no RIFF/WAVE header");
    const std::uint8_t* base = bytes.data();
    const std::size_t end = bytes.size();

    bool have_fmt = false;
    std::uint16_t format = 0, channels = 0, block_align = 0, bits = 0;
    std::uint32_t rate = 0;
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::uint8_t* chunk = base + at;
        const std::uint32_t size = u32_at(chunk + 4);
        const std::size_t body = at + 8;
        if (size > end - body) return make_error(fmt::format("WAV chunk '{}' runs past the end",
                                                             std::string(reinterpret_cast<const char*>(chunk), 4)));
        if (tag_is(chunk, "fmt ")) {
            if (size < 16) return make_error("WAV format chunk too short");
            const std::uint8_t* f = base + body;
            format = u16_at(f);
            channels = u16_at(f + 2);
            rate = u32_at(f + 4);
            block_align = u16_at(f + 12);
            bits = u16_at(f + 14);
            if (format == format_extensible) {
                if (size < 40) return make_error("WAV extensible format chunk too short");
                format = u16_at(f + 24);  // the sub-format's leading code
            }
            have_fmt = true;
        } else if (tag_is(chunk, "data")) {
            if (!have_fmt) return make_error("WAV data before its format");
            if (channels != 1 && channels != 2)
                return make_error(fmt::format("WAV with {} channels (only mono and stereo play)", channels));
            if (rate == 0 || rate > 768000) return make_error(fmt::format("WAV sample rate {} is not usable", rate));
            const bool pcm16 = format == format_pcm && bits == 16;
            const bool f32 = format == format_float && bits == 32;
            if (!pcm16 && !f32)
                return make_error(fmt::format("WAV sample format {} with {} bits is not supported", format, bits));
            if (block_align != channels * (bits / 8)) return make_error("WAV block size does not match its format");
            if (size % block_align != 0) return make_error("WAV data ends inside a sample frame");

            Sound s;
            s.sample_rate = rate;
            s.channels = channels;
            const std::uint8_t* d = base + body;
            const std::size_t count = size / (bits / 8);
            if (pcm16) {
                s.pcm16.resize(count);
                for (std::size_t i = 0; i < count; ++i) s.pcm16[i] = std::int16_t(u16_at(d + i * 2));
            } else {
                s.samples.resize(count);
                for (std::size_t i = 0; i < count; ++i) {
                    float v;
                    const std::uint32_t raw = u32_at(d + i * 4);
                    std::memcpy(&v, &raw, 4);
                    s.samples[i] = std::isfinite(v) ? v : 0.0f;  // one bad sample must not poison the mix
                }
            }
            return s;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return make_error(have_fmt ? "WAV without a data chunk" : "WAV without a format chunk");
}

}  // namespace eng::audio
