#pragma once
// The instruments the songs play their notes on. Each call renders one note into a buffer
// of its own, floor(duration x rate) samples long (nothing for a duration of 0 or less),
// which the song then mixes in where the note starts. Voices that carry a phase, a noise
// generator or a noise filter take them from the caller and leave them where the note
// ended; a caller that wants a fresh voice passes fresh state.
#include <array>
#include <cstddef>
#include <vector>

#include "audio/blocks.h"

namespace audio {

// A piano note's six partial amplitudes, the fundamental first.
using PianoPartials = std::array<float, 6>;

// A brass-band lead: five harmonics that brighten over 40 ms and a vibrato fading in.
std::vector<float> voice_brass(float duration, float freq, float brightness, float gain);
// A street-organ pipe with a little breath noise and a 6 Hz tremolo.
std::vector<float> voice_organ(float duration, float freq, Rng32& noise, float gain);
// A struck string: six stretched partials, low notes ringing longer, and a hammer's thud.
std::vector<float> voice_piano(float rate, const PianoPartials& partials, float freq, Rng32& noise, float& filter,
                               float duration);
// A 185 Hz drum tone under high-passed noise whose tail the length factor stretches; one
// sample per index from `first` up to `end`.
std::vector<float> voice_snare(Rng32& noise, float& filter, float length_factor, std::size_t first, std::size_t end);
// A chiptune pulse of duty `duty` that sags over the note; vibrato after 0.15 s if asked.
std::vector<float> voice_pulse(float rate, bool vibrato, float& phase, float freq, float duty, float duration);
// A breathy saxophone that scoops up into the note and starts its vibrato late.
std::vector<float> voice_sax(float rate, float& phase, float freq, Rng32& noise, float& filter, float duration);
// An electric piano with a 5.5 Hz tremolo.
std::vector<float> voice_tremolo_piano(float rate, float freq, float duration);
// An FM electric piano whose brightness dies away faster than its body.
std::vector<float> voice_fm_piano(float rate, float freq, float decay, float duration);
// A tuned bar: partials at 1, 3.93 and 9.2 times the note.
std::vector<float> voice_mallet(float rate, float freq, float decay, float duration);
// A soft lead with a breath of low-passed noise.
std::vector<float> voice_soft_lead(float rate, float& phase, float freq, Rng32& noise, float& filter, float duration);
// A plucked bass.
std::vector<float> voice_bass_pluck(float rate, float freq, float duration);
// High-passed noise, open or closed; one sample per index from `first` up to `end`.
std::vector<float> hihat(Rng32& noise, float& filter, bool open, std::size_t first, std::size_t end);

// The kick drum's usual length: 0.3 s, its tail cut rather than faded.
inline constexpr std::size_t kKickSamples = 6615;
// A kick whose pitch falls from 138 Hz toward 48 Hz.
std::vector<float> kick(std::size_t count = kKickSamples);

}  // namespace audio
