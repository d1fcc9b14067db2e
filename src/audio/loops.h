#pragma once
// The long loops of the bank: the ambient beds the mixer keeps running, the five music stems
// of the chase piece, and the little songs that the carousel, the piano and the park's band
// hold. Each is a pure function: fixed tables and seeds, the same samples on every call, and
// written so that playing it again and again has no seam.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace audio {

// ---- Ambient beds, 44100 Hz --------------------------------------------------------------

// A 50 Hz buzz pulsing fifty times a second over dull noise; 1 s, peak 0.7.
std::vector<float> render_engine_loop();
// Mains hum: ten harmonics of 60 Hz, two stray tones and one slow swell; 2 s, peak 0.6.
std::vector<float> render_hum_loop();

// ---- Music stems, 22050 Hz ---------------------------------------------------------------

// Eight bars of 1.6 s in E minor, split so the mixer can bring parts in and out.
inline constexpr std::size_t kStemSamples = 282240;
inline constexpr std::size_t kStemCount = 5;
using MusicStems = std::array<std::vector<float>, kStemCount>;
// A bass and drums, B hats and stabs, C the low lead (first half only), D the counter line,
// E the sub bass and fills; scaled by one gain so A + B peaks at 0.8 and all five at 0.95
// at most.
MusicStems render_music_stems();

// ---- Song loops, 44100 Hz ----------------------------------------------------------------

// Where step `i` of the waltz (0.38 s a step) and of the piano song (0.275 s) begins.
std::size_t waltz_step_start(int i);
std::size_t piano_step_start(int i);
// The carousel's waltz in C: 48 beats on a reed organ with bells; 804384 samples, peak 0.6.
std::vector<float> render_waltz();
// A piano tune in G with chords, bass, hats and woodblock; 776160 samples, peak 0.6.
std::vector<float> render_piano_song();

// ---- The park's brass band, 22050 Hz before doubling -------------------------------------

enum class BandPart : std::uint8_t { Melody, Harmony, Bass, Chord, Kick, Snare };

// One note or drum hit of the march as it lands in the 22050 Hz buffer (a drum's pitch and
// length are its own).
struct BandNote {
    BandPart part = BandPart::Melody;
    std::size_t start = 0;    // first sample
    float midi = 0.0f;
    float seconds = 0.0f;     // sounding length
    std::uint8_t pass = 0;    // 0, or 1 for the repeat that carries the harmony
};
// Everything both passes play, in the order it is written: the sum's rounding follows it.
std::vector<BandNote> brass_band_score();
// Samples of one pass and of the whole march at 22050 Hz.
inline constexpr std::size_t kMarchPassStart = 814153;
inline constexpr std::size_t kMarchSamples = 1628307;
// The march played twice, the second time with a harmony a tenth below, levelled and
// doubled to 44100 Hz: 2 × 1628307 samples.
std::vector<float> render_brass_band();

}  // namespace audio
