// The songs held as loops: the carousel's waltz and the piano tune are written straight into
// their loop at 44100 Hz, tails that ring past the end landing at its start; the brass band
// marches at 22050 Hz, ends on a short breath of silence and is doubled to the bank's rate.
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

#include "audio/blocks.h"
#include "audio/loops.h"
#include "audio/voices.h"

namespace audio {
namespace {

float song_loops_time_at(std::size_t j) { return static_cast<float>(j) / kSfxRate; }

// Adds `count` samples of `voice(t)` from `start`, wrapping past the end to index 0.
template <typename Voice>
void add_wrapped(std::vector<float>& out, std::size_t start, std::size_t count, Voice&& voice) {
    const std::size_t n = out.size();
    std::size_t at = start % n;
    for (std::size_t j = 0; j < count; ++j) {
        out[at] += voice(song_loops_time_at(j));
        at = at + 1 == n ? 0 : at + 1;
    }
}

// A differenced-noise hat: each hit starts its previous-sample term at 0, the stream runs on.
template <typename Shape>
void add_hat(std::vector<float>& out, std::size_t start, std::size_t count, Rng32& rng, Shape&& shape) {
    float prev = 0.0f;
    add_wrapped(out, start, count, [&](float t) {
        const float w = rng.noise();
        const float v = shape(t, w - prev);
        prev = w;
        return v;
    });
}

// ---- Waltz ---------------------------------------------------------------------------------

constexpr std::size_t kWaltzSamples = 804384;
constexpr std::array<std::uint8_t, 48> kWaltzMelody{
    72, 76, 79, 79, 0,  76, 74, 77, 81, 81, 0,  77, 76, 79, 84, 84, 83, 81, 79, 0,  0,  79, 77, 76,
    72, 76, 79, 79, 0,  76, 77, 81, 84, 84, 0,  81, 79, 77, 76, 74, 76, 74, 72, 0,  0,  72, 0,  0};
constexpr std::array<std::array<std::uint8_t, 3>, 4> kWaltzChords{{
    {48, 64, 67}, {53, 65, 69}, {55, 62, 67}, {48, 64, 67}}};

// A reed-organ note with a 6 Hz tremolo and a breath of noise, sounding for `d` seconds.
void add_reed(std::vector<float>& out, std::size_t start, float d, float gain, std::uint8_t midi, Rng32& rng) {
    const float omega = kTwoPi * note_hz(midi);
    add_wrapped(out, start, samples(d * kSfxRate), [&](float t) {
        const float phi = omega * t;
        const float tremolo = 1.0f + 0.12f * std::sin(37.699112f * t);
        const float env = std::min(1.0f, t / 0.02f) * std::min(1.0f, std::max(0.0f, (d - t) / 0.05f));
        const float tone = std::sin(phi) + 0.5f * std::sin(2.0f * phi) + 0.28f * std::sin(3.0f * phi) +
                           0.14f * std::sin(4.0f * phi) + 0.04f * rng.noise();
        return gain * tremolo * env * tone;
    });
}

// ---- Piano song ----------------------------------------------------------------------------

constexpr std::size_t kPianoSamples = 776160;
constexpr std::size_t kPianoNote = 48510;  // every note rings 1.1 s, whatever follows it
constexpr std::array<std::uint8_t, 64> kPianoMelody{
    67, 0, 71, 74, 0, 74, 72, 71, 69, 0, 72, 76, 0, 76, 74, 72, 71, 0, 74, 79, 0, 79, 78, 76,
    74, 0, 0,  71, 72, 74, 0, 0,  67, 0, 71, 74, 0, 74, 72, 71, 69, 0, 72, 76, 0, 76, 78, 79,
    81, 0, 79, 76, 0, 74, 72, 71, 67, 0, 0,  0,  67, 0, 0, 0};
constexpr std::array<std::array<std::uint8_t, 3>, 4> kPianoChords{{
    {55, 59, 62}, {57, 60, 64}, {55, 59, 62}, {50, 54, 57}}};

// The piano's envelopes hang on the time since the strike alone, so every note shares one
// table of them; the products stay the same, and the song renders in half the time.
struct PianoEnvelopes {
    std::vector<float> attack, bend, body, second, third;
};

PianoEnvelopes piano_envelopes() {
    PianoEnvelopes e;
    for (auto* v : {&e.attack, &e.bend, &e.body, &e.second, &e.third}) v->resize(kPianoNote);
    for (std::size_t j = 0; j < kPianoNote; ++j) {
        const float t = song_loops_time_at(j);
        e.attack[j] = std::min(1.0f, t / 0.003f);
        // The pitch starts 1.2 % sharp and settles within tens of milliseconds.
        e.bend[j] = 1.0f + 0.012f * std::exp(-t / 0.02f);
        e.body[j] = std::exp(-t / 0.55f);
        e.second[j] = 0.45f * std::exp(-4.0f * t);
        e.third[j] = 0.25f * std::exp(-t / 0.12f);
    }
    return e;
}

// A struck note whose upper partials die first, as its samples from the strike.
std::vector<float> piano_note(const PianoEnvelopes& e, float midi, float gain) {
    const float omega = kTwoPi * note_hz(midi);
    std::vector<float> note(kPianoNote);
    for (std::size_t j = 0; j < kPianoNote; ++j) {
        const float phi = omega * song_loops_time_at(j) * e.bend[j];
        note[j] = gain * e.attack[j] *
                  (e.body[j] * std::sin(phi) + e.second[j] * std::sin(2.0f * phi) + e.third[j] * std::sin(3.0f * phi));
    }
    return note;
}

// The tune strikes a few keys at a few strengths over and over: each pair rings the same
// samples every time, so it is rendered once and added again.
class PianoNotes {
public:
    explicit PianoNotes(const PianoEnvelopes& e) : e_(e) {}
    void add(std::vector<float>& out, std::size_t start, float midi, float gain) {
        const std::pair<float, float> key{midi, gain};
        auto it = notes_.find(key);
        if (it == notes_.end()) it = notes_.emplace(key, piano_note(e_, midi, gain)).first;
        const std::size_t n = out.size();
        std::size_t at = start % n;
        for (float x : it->second) {
            out[at] += x;
            at = at + 1 == n ? 0 : at + 1;
        }
    }

private:
    const PianoEnvelopes& e_;
    std::map<std::pair<float, float>, std::vector<float>> notes_;
};

// ---- Brass band ----------------------------------------------------------------------------

constexpr float kBeat = 0.5769231f;  // 104 beats a minute
constexpr float kSecondPass = 36.923077f;

struct MarchEvent {
    float beat;  // from the song's start
    float midi;
    float beats;
};
// Bar 0 opens on a pickup: nothing on its first beat.
constexpr std::array<MarchEvent, 32> kMarchMelody{{
    {1, 72, 1},  {2, 76, 1},  {3, 77, 1},  {4, 79, 4},  {9, 72, 1},  {10, 76, 1}, {11, 77, 1}, {12, 79, 4},
    {17, 72, 1}, {18, 76, 1}, {19, 77, 1}, {20, 79, 2}, {22, 76, 2}, {24, 72, 2}, {26, 76, 2}, {28, 74, 4},
    {33, 76, 1}, {34, 76, 1}, {35, 74, 1}, {36, 72, 3}, {39, 72, 1}, {40, 76, 2}, {42, 79, 2}, {44, 79, 2},
    {46, 77, 2}, {49, 76, 1}, {50, 77, 1}, {51, 79, 1}, {52, 76, 2}, {54, 72, 2}, {56, 74, 4}, {60, 72, 4}}};

struct MarchChord {
    float bass, note1, note2;
};
constexpr MarchChord kC{36, 64, 67};
constexpr MarchChord kG{43, 65, 71};
constexpr MarchChord kF{41, 65, 69};
constexpr std::array<MarchChord, 16> kMarchChords{kC, kC, kC, kC, kC, kC, kC, kG, kC, kC, kF, kF, kC, kC, kG, kC};

constexpr float kBassSeconds = 0.4038461f;   // 0.7 beat
constexpr float kChordSeconds = 0.1846154f;  // 0.32 beat
constexpr std::size_t kMarchKick = 5512;
constexpr std::size_t kMarchSnare = 3087;

std::size_t song_position(float seconds) { return samples(seconds * kSongRate); }

std::vector<float> band_voice(const BandNote& n) {
    switch (n.part) {
        case BandPart::Melody: return voice_brass(n.seconds, note_hz(n.midi), 0.62f, 0.22f);
        case BandPart::Harmony: return voice_brass(n.seconds, note_hz(n.midi), 0.5f, 0.15f);
        case BandPart::Bass: return voice_brass(n.seconds, note_hz(n.midi), 0.42f, 0.3f);
        case BandPart::Chord: return voice_brass(n.seconds, note_hz(n.midi), 0.55f, 0.07f);
        case BandPart::Kick:
        case BandPart::Snare: break;
    }
    return {};
}

// Adds `count` samples of `hit(t)` from `start`, dropping what falls past the end.
template <typename Hit>
void add_drum(std::vector<float>& song, std::size_t start, std::size_t count, Hit&& hit) {
    for (std::size_t j = 0; j < count && start + j < song.size(); ++j)
        song[start + j] += hit(static_cast<float>(j) / kSongRate);
}

}  // namespace

std::size_t waltz_step_start(int i) { return samples(static_cast<float>(i) * 0.38f * kSfxRate); }
std::size_t piano_step_start(int i) { return samples(static_cast<float>(i) * (0.55f * 0.5f) * kSfxRate); }

std::vector<float> render_waltz() {
    std::vector<float> out(kWaltzSamples, 0.0f);
    Rng32 rng{18961u};
    // A note followed by a rest is held through it.
    for (int i = 0; i < 48; ++i) {
        const std::uint8_t m = kWaltzMelody[static_cast<std::size_t>(i)];
        if (m == 0) continue;
        const bool held = i < 47 && kWaltzMelody[static_cast<std::size_t>(i) + 1] == 0;
        add_reed(out, waltz_step_start(i), held ? 0.722f : 0.361f, 0.32f, m, rng);
    }
    for (int bar = 0; bar < 16; ++bar) {
        // Each chord lasts two bars; the progression runs through twice.
        const auto& chord = kWaltzChords[static_cast<std::size_t>((bar / 2) % 4)];
        const std::size_t one = waltz_step_start(3 * bar), two = waltz_step_start(3 * bar + 1),
                          three = waltz_step_start(3 * bar + 2);
        add_reed(out, one, 0.304f, 0.42f, chord[0], rng);
        for (const std::size_t at : {two, three}) {
            add_reed(out, at, 0.171f, 0.16f, chord[1], rng);
            add_reed(out, at, 0.171f, 0.16f, chord[2], rng);
        }
        // The swept frequency multiplies t directly, no phase accumulator.
        add_wrapped(out, one, 9702, [](float t) {
            return 0.55f * std::sin(kTwoPi * t * (55.0f + 70.0f * std::exp(-t / 0.03f))) * std::exp(-t / 0.09f);
        });
        for (const std::size_t at : {two, three})
            add_hat(out, at, 5292, rng, [](float t, float dw) { return 0.12f * dw * std::exp(-t / 0.045f); });
    }
    // Bells an octave up over the second half.
    for (int i = 24; i < 48; ++i) {
        const std::uint8_t m = kWaltzMelody[static_cast<std::size_t>(i)];
        if (m == 0) continue;
        const float omega = kTwoPi * note_hz(static_cast<float>(m + 12));
        add_wrapped(out, waltz_step_start(i), 26460, [&](float t) {
            const float phi = omega * t;
            return 0.16f * (std::sin(phi) + 0.3f * std::sin(2.76f * phi) * std::exp(-t / 0.05f)) *
                   std::exp(-t / 0.22f);
        });
    }
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<float> render_piano_song() {
    std::vector<float> out(kPianoSamples, 0.0f);
    Rng32 rng{39441u};
    const PianoEnvelopes env = piano_envelopes();
    PianoNotes piano(env);
    for (int i = 0; i < 64; ++i) {
        const std::uint8_t m = kPianoMelody[static_cast<std::size_t>(i)];
        if (m != 0) piano.add(out, piano_step_start(i), m, 0.4f);
    }
    // The hat's envelope and the woodblock hang on the time since the hit alone.
    std::array<float, 2646> hat_rise{}, hat_decay{};
    for (std::size_t j = 0; j < hat_rise.size(); ++j) {
        const float t = song_loops_time_at(j);
        hat_rise[j] = std::min(1.0f, t / 0.01f);
        hat_decay[j] = std::exp(-t / 0.02f);
    }
    std::vector<float> woodblock(6615);
    for (std::size_t j = 0; j < woodblock.size(); ++j) {
        // 2380, 930 and 1410 Hz.
        const float t = song_loops_time_at(j);
        woodblock[j] = 0.07f * std::exp(-t / 0.035f) *
                       (0.5f * std::sin(14953.981f * t) + std::sin(5843.3623f * t) + 0.7f * std::sin(8859.292f * t));
    }
    for (int bar = 0; bar < 8; ++bar) {
        const auto& chord = kPianoChords[static_cast<std::size_t>(bar % 4)];
        for (const int offset : {1, 5, 6})
            for (const std::uint8_t m : chord) piano.add(out, piano_step_start(8 * bar + offset), m, 0.13f);
        const float bass = static_cast<float>(chord[0]) - 12.0f;
        piano.add(out, piano_step_start(8 * bar), bass, 0.3f);
        piano.add(out, piano_step_start(8 * bar + 4), bass, 0.3f);
        for (int k = 0; k < 8; ++k) {
            const std::size_t at = piano_step_start(8 * bar + k);
            const float g = k % 2 == 0 ? 0.05f : 0.09f;
            std::size_t j = 0;
            add_hat(out, at, hat_rise.size(), rng, [&](float, float dw) {
                const float v = g * dw * hat_rise[j] * hat_decay[j];
                ++j;
                return v;
            });
            if (k % 2 == 0) continue;
            // The woodblock on the off-steps.
            std::size_t w = 0;
            add_wrapped(out, at, woodblock.size(), [&](float) { return woodblock[w++]; });
        }
    }
    scale_to_peak(out, 0.6f);
    return out;
}

std::vector<BandNote> brass_band_score() {
    std::vector<BandNote> score;
    for (std::uint8_t pass = 0; pass < 2; ++pass) {
        const float offset = pass == 0 ? 0.0f : kSecondPass;
        for (const MarchEvent& e : kMarchMelody) {
            const float at = offset + e.beat * kBeat;
            const float d = 0.92f * (e.beats * kBeat);
            score.push_back({BandPart::Melody, song_position(at), e.midi, d, pass});
            // A major third and an octave down, a hair behind the tune.
            if (pass == 1) score.push_back({BandPart::Harmony, song_position(at + 0.012f), e.midi - 16.0f, d, pass});
        }
        for (int bar = 0; bar < 16; ++bar) {
            const MarchChord& chord = kMarchChords[static_cast<std::size_t>(bar)];
            const float bar_at = static_cast<float>(4 * bar) * kBeat + offset;
            for (int k = 0; k < 4; ++k) {
                const std::size_t at = song_position(bar_at + static_cast<float>(k) * kBeat);
                if (k % 2 == 0) {
                    // Root on the first beat, fifth on the third.
                    const float bass = k == 0 ? chord.bass : chord.bass + 7.0f;
                    score.push_back({BandPart::Bass, at, bass, kBassSeconds, pass});
                    score.push_back({BandPart::Kick, at, 0.0f, 0.25f, pass});
                } else {
                    score.push_back({BandPart::Chord, at, chord.note1, kChordSeconds, pass});
                    score.push_back({BandPart::Chord, at, chord.note2, kChordSeconds, pass});
                    score.push_back({BandPart::Snare, at, 0.0f, 0.14f, pass});
                }
            }
        }
    }
    return score;
}

std::vector<float> render_brass_band() {
    std::vector<float> song(kMarchSamples, 0.0f);
    // The snares draw from one stream, on from hit to hit and pass to pass.
    Rng32 rng{739925u};
    // A part plays the same few notes for the same lengths again and again, and the drums hang
    // on the time since the hit: each is rendered once and added again.
    std::map<std::tuple<BandPart, float, float>, std::vector<float>> voices;
    std::vector<float> kick(kMarchKick), snare_decay(kMarchSnare), snare_tone(kMarchSnare);
    for (std::size_t j = 0; j < kick.size(); ++j) {
        const float t = static_cast<float>(j) / kSongRate;
        kick[j] = 0.45f * std::sin(kTwoPi * t * (50.0f + 60.0f * std::exp(-t / 0.03f))) * std::exp(-t / 0.1f);
    }
    for (std::size_t j = 0; j < kMarchSnare; ++j) {
        const float t = static_cast<float>(j) / kSongRate;
        snare_decay[j] = 0.16f * std::exp(-t / 0.05f);
        snare_tone[j] = 0.3f * std::sin(1193.8053f * t);
    }
    for (const BandNote& n : brass_band_score()) {
        if (n.part == BandPart::Kick) {
            std::size_t j = 0;
            add_drum(song, n.start, kMarchKick, [&](float) { return kick[j++]; });
        } else if (n.part == BandPart::Snare) {
            float prev = 0.0f;
            std::size_t j = 0;
            add_drum(song, n.start, kMarchSnare, [&](float) {
                const float w = rng.noise();
                const float v = snare_decay[j] * (0.7f * (w - prev) + snare_tone[j]);
                prev = w;
                ++j;
                return v;
            });
        } else {
            const std::tuple<BandPart, float, float> key{n.part, n.midi, n.seconds};
            auto it = voices.find(key);
            if (it == voices.end()) it = voices.emplace(key, band_voice(n)).first;
            const std::vector<float>& voice = it->second;
            for (std::size_t j = 0; j < voice.size() && n.start + j < song.size(); ++j) song[n.start + j] += voice[j];
        }
    }
    soft_clip(song);
    fit_loudness(song);
    return upsample2(song);
}

}  // namespace audio
