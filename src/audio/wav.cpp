#include "audio/wav.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// NaN is replaced before the clamps, which would keep it (and NaN to an integer is undefined).
std::int16_t to_pcm(float x) {
    const float v = x == x ? x : 0.0f;
    const float c = std::min(std::max(v, -1.0f), 1.0f) * 32000.0f;
    return static_cast<std::int16_t>(static_cast<std::int32_t>(std::min(std::max(c, -32768.0f), 32767.0f)));
}

// The samples as little-endian 16-bit values at `out`, eight at a time where the
// processor has SSE2: the compiler will not vectorise the scalar form's NaN-safe clamps.
// maxps and minps hand back their second operand when either is NaN, so NaN passes both
// clamps and is zeroed by its own unordered mask, exactly as the scalar form does it.
void convert(std::span<const float> buf, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f), scale = _mm_set1_ps(32000.0f);
        for (; i + 8 <= buf.size(); i += 8) {
            __m128 a = _mm_loadu_ps(buf.data() + i), b = _mm_loadu_ps(buf.data() + i + 4);
            a = _mm_and_ps(_mm_min_ps(hi, _mm_max_ps(lo, a)), _mm_cmpord_ps(a, a));
            b = _mm_and_ps(_mm_min_ps(hi, _mm_max_ps(lo, b)), _mm_cmpord_ps(b, b));
            const __m128i pcm = _mm_packs_epi32(_mm_cvttps_epi32(_mm_mul_ps(a, scale)),
                                                _mm_cvttps_epi32(_mm_mul_ps(b, scale)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), pcm);
        }
    }
#endif
    for (; i < buf.size(); ++i) {
        const auto v = static_cast<std::uint16_t>(to_pcm(buf[i]));
        out[2 * i] = static_cast<std::uint8_t>(v);
        out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
}

}  // namespace

std::vector<std::uint8_t> encode_wav(std::span<const float> buf, std::uint32_t rate) {
    // The sizes are 32-bit fields and wrap for buffers no game sound comes near.
    const auto data = static_cast<std::uint32_t>(2 * buf.size());
    std::uint8_t h[44];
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

    std::vector<std::uint8_t> out(sizeof h + 2 * buf.size());
    std::memcpy(out.data(), h, sizeof h);
    convert(buf, out.data() + sizeof h);
    return out;
}

}  // namespace audio
