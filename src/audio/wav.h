#pragma once
// The game carries no sound files: every buffer it makes reaches the audio output as the
// bytes of a 16-bit mono WAV file built here in memory.
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

// 44 + 2·n bytes of RIFF/WAVE, integer PCM, one channel at `rate`. Samples are clamped to
// −1 … 1 and scaled by 32000 (not 32767), truncated toward zero; NaN is written as 0.
std::vector<std::uint8_t> encode_wav(std::span<const float> buf, std::uint32_t rate);

}  // namespace audio
