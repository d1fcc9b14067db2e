#pragma once
// The generators of the one-shot and held sounds: pure functions of their arguments that
// return a new mono buffer at 44100 Hz, already scaled to their own peak. The bank finishes
// and encodes what they make.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "audio/blocks.h"

namespace audio {

// One note of a jingle table: `decay` is the time constant of its fall; it sounds for
// three of them from `start`.
struct Note {
    float start = 0.0f;
    float freq = 0.0f;
    float decay = 0.0f;
};

// ---- Seeded recipes ------------------------------------------------------------------

// Breaking: six modal partials, a falling thump, noise and crackle (0.55 s, or 1.3 s long).
std::vector<float> synth_smash(std::uint32_t seed, bool long_form);
// Forty high tinkles over a short noise burst, 1 s.
std::vector<float> synth_glass(std::uint32_t seed);
// Darkening rumble, a falling boom and crackle, 2.6 s.
std::vector<float> synth_explosion(std::uint32_t seed);
// Two buzzy tones together for `seconds` (the car horns).
std::vector<float> synth_dyad(float low_hz, float high_hz, float seconds);
// A formant-filtered sawtooth that rises and falls, 1.4 s.
std::vector<float> synth_moo(std::uint32_t seed);
// The notes on a bell-like sine voice, `overtones` weighting the second and third harmonics;
// scaled to 0.7, then faded at both ends.
std::vector<float> synth_notes(std::span<const Note> notes, float seconds, float overtones);
// A pitched thud whose pitch falls onto `base_hz`, with a click of noise.
std::vector<float> synth_thump(float base_hz, float seconds, float noise_gain, std::uint32_t seed);
// A struck metal ting with an inharmonic partial, 0.25 s.
std::vector<float> synth_ting(std::uint32_t seed);
// Filtered noise layers, 28 rising bubbles and 40 droplets, 1.1 s.
std::vector<float> synth_splash(std::uint32_t seed);
// Random digital fragments, 0.5 s.
std::vector<float> synth_glitch(std::uint32_t seed);
// Two chirps for an even seed, three for an odd one, in 0.9 s (the gull).
std::vector<float> synth_chirps(std::uint32_t seed);
// A seamless jet-engine loop of 42100 samples.
std::vector<float> synth_noise_loop();
// Five to eight nonsense syllables through two vowel formants.
std::vector<float> synth_babble(std::uint32_t seed);

// ---- Tones ------------------------------------------------------------------------------

std::vector<float> render_train_horn();
std::vector<float> render_la_cucaracha();
// One rise and fall of the wail: a whole period, so it loops without a jump.
std::vector<float> render_siren();
std::vector<float> render_ice_cream_jingle();
std::vector<float> render_clown_horn();

// One partial of a struck tone: frequency ratio, amplitude, decay rate in 1/s.
struct Partial {
    float ratio = 1.0f;
    float amp = 0.0f;
    float rate = 0.0f;
};
// Adds a tone struck at `onset_s` with base `base_hz` and a linear rise of `attack_s`.
void add_struck_tone(std::span<float> buffer, float base_hz, float onset_s, float attack_s,
                     std::span<const Partial> partials);
std::vector<float> render_bell();
std::vector<float> render_piano_chord();

std::vector<float> render_phone_ring();
std::vector<float> render_cluck();

// A rising tone of `seconds`: from `start_hz` up by `rise_hz` along a square root, with a
// vibrato of `vibrato_hz` that dies out.
std::vector<float> render_chirp(float seconds, float start_hz, float rise_hz, float vibrato_hz);
// 880 and 660 Hz by turns, a quarter second each.
std::vector<float> render_two_tone();

// ---- Held loops -------------------------------------------------------------------------

// Four rotor beats; the seam lies in the silent half of the last one.
std::vector<float> render_rotor_loop();

// A droplet of the fountain: its first sample and its base pitch.
struct Droplet {
    std::size_t start = 0;
    float freq = 0.0f;
};
// The droplets over `length` samples, drawn from `rng` where the water bed left it.
std::vector<Droplet> fountain_droplets(Rng32& rng, std::size_t length);
std::vector<float> render_fountain_loop();

// Where pluck `step` of `chord` begins in the busker's loop.
std::size_t busker_pluck_start(int chord, int step);
std::vector<float> render_busker_loop();

}  // namespace audio
