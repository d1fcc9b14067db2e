#include "audio/wav.h"

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

void put_u32(std::uint8_t* at, std::uint32_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
    at[2] = static_cast<std::uint8_t>(v >> 16);
    at[3] = static_cast<std::uint8_t>(v >> 24);
}

void put_u16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

// Branch-free so the loop vectorises: NaN is replaced before the clamps (which would keep
// it, and NaN to an integer is undefined).
std::int16_t to_pcm(float x) {
    const float v = x == x ? x : 0.0f;
    const float c = std::min(std::max(v, -1.0f), 1.0f) * 32000.0f;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(std::max(c, -32768.0f), 32767.0f)));
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const float> buf, std::uint32_t rate) {
    // The sizes are 32-bit fields and wrap for buffers no game sound comes near.
    const auto data = static_cast<std::uint32_t>(2 * buf.size());
    std::vector<std::uint8_t> out(44 + 2 * buf.size());
    std::uint8_t* h = out.data();
    std::memcpy(h, "RIFF", 4);
    put_u32(h + 4, 36 + data);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put_u32(h + 16, 16);
    put_u16(h + 20, 1);  // integer PCM
    put_u16(h + 22, 1);  // mono
    put_u32(h + 24, rate);
    put_u32(h + 28, 2 * rate);
    put_u16(h + 32, 2);
    put_u16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put_u32(h + 40, data);

    std::uint8_t* pcm = h + 44;
    for (std::size_t i = 0; i < buf.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(to_pcm(buf[i]));
        pcm[2 * i] = static_cast<std::uint8_t>(v);
        pcm[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    return out;
}

}  // namespace audio
