// More radio songs. Two are closed formulas of the time since the bar, beat or note began,
// summed per sample; the others mix pre-rendered notes into a buffer already at its final
// length, so whatever rings past the end is cut there. Every product is single precision
// and written in the order the song was designed in: the checksums pin them bit for bit.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <utility>

#include "audio/blocks.h"
#include "audio/songs.h"
#include "audio/voices.h"

namespace audio {
namespace {

// The unit index of a time: truncated and saturating, like a sample count.
std::size_t songs_more_index_of(float x) { return static_cast<std::size_t>(samples(x)); }

// A round bass note of `length` seconds with a soft octave, damped over its last 30 ms.
std::vector<float> moo_bass(float freq, float length) {
    std::vector<float> out(samples(length * kSongRate));
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float t = static_cast<float>(k) / kSongRate;
        out[k] = std::min(std::max((length - t) / 0.03f, 0.0f), 1.0f) *
                 (std::sin(kTwoPi * freq * t) + 0.15f * std::sin(2.0f * kTwoPi * freq * t)) *
                 attack_decay(t, 0.008f, 0.6f);
    }
    return out;
}

// Four chord notes over a bass note.
struct PopChord {
    std::array<float, 4> notes;
    float bass;
};

// A pattern's note: where it starts in the bar or the melody, its pitch, how long it lasts.
struct Beat {
    float beat;
    float midi;
    float beats;
};

// Each song's own kick, snare and hats, rendered once and mixed whole at every hit.
struct Kit {
    std::vector<float> kick;
    std::vector<float> snare;
    std::vector<float> closed;
    std::vector<float> open;
};

Kit pop_kit(std::uint32_t snare_seed, float snare_length, std::uint32_t closed_seed, std::uint32_t open_seed) {
    Kit kit;
    kit.kick = kick();
    Rng32 snare_noise{snare_seed};
    float snare_filter = 0.0f;
    kit.snare = voice_snare(snare_noise, snare_filter, snare_length, 0, 5512);
    Rng32 closed_noise{closed_seed};
    float closed_filter = 0.0f;
    kit.closed = hihat(closed_noise, closed_filter, false, 0, 1323);
    Rng32 open_noise{open_seed};
    float open_filter = 0.0f;
    kit.open = hihat(open_noise, open_filter, true, 0, 6615);
    return kit;
}

// The song's room: its bars and 2.5 s after them for the last tails to ring out.
std::vector<float> pop_buffer(int bars, float beat) {
    return std::vector<float>(samples((static_cast<float>(bars) * 4.0f * beat + 2.5f) * kSongRate));
}

// The harmony a diatonic third under a melody: every voice fresh, exactly the note's length.
void mix_harmony(std::vector<float>& song, std::span<const Beat> melody, std::span<const std::int32_t> scale,
                 float from, float beat, std::uint32_t seed, float gain) {
    for (const Beat& n : melody) {
        float phase = 0.0f;
        Rng32 breath{seed};
        float filter = 0.0f;
        mix_at(song,
               voice_soft_lead(kSongRate, phase, note_hz(third_below(n.midi, scale)), breath, filter, n.beats * beat),
               from + n.beat * beat, gain);
    }
}

// The songs repeat their chords bar after bar: a note already rendered with the same
// arguments is the same buffer, so it is rendered once and mixed again.
template <typename Key, typename Render>
const std::vector<float>& songs_more_once(std::map<Key, std::vector<float>>& rendered, const Key& key, Render&& render) {
    auto it = rendered.find(key);
    if (it == rendered.end()) it = rendered.emplace(key, render()).first;
    return it->second;
}

}  // namespace

std::vector<float> render_song_92() {
    constexpr float kBar = 2.6086957f;
    constexpr float kHalfBar = 1.3043479f;
    constexpr float kBeat = 0.65217394f;
    constexpr float kEighth = 0.32608697f;
    constexpr std::array<std::array<float, 4>, 4> kChords{
        {{60, 64, 67, 71}, {57, 60, 64, 67}, {53, 57, 60, 64}, {55, 59, 62, 65}}};
    constexpr std::array<float, 4> kBass{36, 33, 29, 31};
    constexpr std::array<float, 16> kMelody{72, 74, 76, 79, 76, 74, 72, 71, 69, 71, 72, 67, 69, 72, 74, 71};

    // Angular frequencies: the pad's chord notes, the arpeggio an octave up, bass and melody.
    std::array<std::array<float, 4>, 4> pad{}, arp{};
    std::array<float, 4> bass{};
    std::array<float, 16> melody{};
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t j = 0; j < 4; ++j) {
            pad[c][j] = kTwoPi * note_hz(kChords[c][j]);
            arp[c][j] = kTwoPi * note_hz(kChords[c][j] + 12.0f);
        }
        bass[c] = kTwoPi * note_hz(kBass[c]);
    }
    for (std::size_t n = 0; n < melody.size(); ++n) melody[n] = kTwoPi * note_hz(kMelody[n]);

    std::vector<float> song(samples(8.0f * kBar * kSongRate));
    Rng32 noise{777};
    float hat_filter = 0.0f;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const std::size_t bar = songs_more_index_of(t / kBar);
        const float m = std::fmod(t, kBar);
        const std::size_t c = bar % 4;

        const float q = m / kBar;
        const float q2 = q * q;
        const float env = (1.0f - 0.5f * (q2 * q2)) * std::min(m / 0.6f, 1.0f);
        float pads = 0.0f;
        for (const float w : pad[c])
            pads += (std::sin(w * t) + 0.7f * std::sin(1.003f * w * t) + 0.15f * std::sin(2.0f * w * t)) * env * 0.05f;

        // The bass restarts every half bar.
        const float b = std::fmod(m, kHalfBar);
        const float wb = bass[c];
        const float low = (std::sin(wb * t) + 0.3f * std::sin(2.0f * wb * t)) * attack_decay(b, 0.01f, 0.5f) * 0.22f;

        // Bars 0-3 arpeggiate the chord; bars 4-7 play the melody over it, louder.
        const float e = std::fmod(m, kEighth);
        const std::size_t j = songs_more_index_of(m / kEighth);
        const std::size_t s = bar % 8;
        const float w = s < 4 ? arp[c][j % 4] : melody[(j + 8 * s) % 16];
        const float gain = s < 4 ? 0.05f : 0.09f;
        const float lead = (std::sin(w * t) + 0.2f * std::sin(3.0f * w * t)) * attack_decay(e, 0.004f, 0.18f) * gain;

        // The kick falls on beats 0 and 2 only.
        const float k = std::fmod(m, kBeat);
        const std::size_t beat = songs_more_index_of(m / kBeat);
        float kick = 0.0f;
        if (beat == 0 || beat == 2)
            kick =
                std::sin((90.0f * std::exp(-30.0f * k) + 50.0f) * kTwoPi * k) * attack_decay(k, 0.001f, 0.12f) * 0.35f;

        const float v = noise.noise();
        hat_filter = hat_filter + (v - hat_filter) * 0.5095242f;
        const float hat = (v - hat_filter) * attack_decay(e, 0.001f, 0.03f) * 0.12f;

        song[i] = pads + low + lead + kick + hat;
    }
    soft_clip(song);
    return song;
}

std::vector<float> render_song_124() {
    constexpr float kBar = 1.9354838f;
    constexpr float kHalfBar = 0.9677419f;
    constexpr float kBeat = 0.48387095f;
    constexpr float kSixteenth = 0.12096774f;
    constexpr std::array<std::array<float, 3>, 4> kChords{{{55, 59, 62}, {60, 64, 67}, {62, 66, 69}, {55, 59, 62}}};
    constexpr std::array<float, 4> kRoots{43, 48, 50, 43};
    constexpr std::array<bool, 8> kKicks{true, false, true, true, false, true, true, false};
    struct Bell {
        float beat;
        float midi;
    };
    // Beats 16-23 rest: the bells sit out bars 4 and 5.
    constexpr std::array<Bell, 24> kMelody{
        {{0, 74},     {0.75f, 76}, {1.5f, 79}, {2.5f, 78},  {3, 76},     {4, 76},     {4.75f, 79}, {5.5f, 81},
         {6.5f, 79},  {7, 76},     {8, 78},    {8.75f, 79}, {9.5f, 81},  {10.5f, 83}, {11, 81},    {12, 79},
         {13.5f, 78}, {14, 76},    {15, 74},   {24, 74},    {25.5f, 79}, {26.5f, 83}, {28, 81},    {30, 79}}};
    // Where the bass plucks in the bar, and whether it plays the fifth.
    constexpr std::array<std::pair<float, float>, 3> kPlucks{{{0.0f, 0.0f}, {kHalfBar, 0.0f}, {1.6935483f, 7.0f}}};
    constexpr std::array<float, 2> kStabs{0.7258064f, 1.6935483f};

    std::array<std::array<float, 3>, 4> plucks{}, stabs{};
    for (std::size_t c = 0; c < 4; ++c) {
        for (std::size_t p = 0; p < 3; ++p) plucks[c][p] = kTwoPi * note_hz(kRoots[c] + kPlucks[p].second);
        for (std::size_t j = 0; j < 3; ++j) stabs[c][j] = note_hz(kChords[c][j]);
    }
    std::array<float, 24> bells{};
    for (std::size_t n = 0; n < bells.size(); ++n) bells[n] = kTwoPi * note_hz(kMelody[n].midi);

    std::vector<float> song(samples(8.0f * kBar * kSongRate));
    Rng32 noise{28852};
    float hat_filter = 0.0f;
    for (std::size_t i = 0; i < song.size(); ++i) {
        const float t = static_cast<float>(i) / kSongRate;
        const std::size_t section = (songs_more_index_of(t / kBar) / 2) % 4;
        const float T = std::fmod(t, kBar);

        float bass = 0.0f;
        for (std::size_t p = 0; p < 3; ++p) {
            const float u = T - kPlucks[p].first;
            if (u < 0.0f || u >= 0.45f) continue;
            const float w = plucks[section][p];
            bass += (std::sin(w * u) + 0.3f * std::sin(2.0f * w * u)) * attack_decay(u, 0.005f, 0.22f) * 0.34f;
        }

        const float h = std::fmod(T, kHalfBar);
        const std::size_t step = songs_more_index_of(h / kSixteenth);
        const float s = std::fmod(h, kSixteenth);
        float kick = 0.0f;
        if (step < 8 && s < 0.2f && kKicks[step])
            kick = std::sin((60.0f * std::exp(-30.0f * s) + 95.0f) * kTwoPi * s) * attack_decay(s, 0.002f, 0.09f) *
                   (step == 0 ? 0.4f : 0.26f);

        // On the beat the hat is louder and rings longer.
        const float e = std::fmod(t, kSixteenth);
        const std::size_t q = songs_more_index_of(t / kSixteenth);
        const float v = noise.noise();
        hat_filter = hat_filter + (v - hat_filter) * 0.3478154f;
        const float hat = q % 4 == 0 ? (v - hat_filter) * attack_decay(e, 0.004f, 0.07f) * 0.1f
                                     : (v - hat_filter) * attack_decay(e, 0.004f, 0.03f) * 0.06f;

        float chords = 0.0f;
        for (const float at : kStabs) {
            const float u = T - at;
            if (u < 0.0f || u >= 0.2f) continue;
            const float env = attack_decay(u, 0.01f, 0.07f);
            float saws = 0.0f;
            for (const float f : stabs[section]) saws += 2.0f * (f * u - std::trunc(f * u)) - 1.0f;
            chords += saws * env * 0.035f;
        }

        const float p = std::fmod(t / kBeat, 32.0f);
        float melody = 0.0f;
        for (std::size_t n = 0; n < kMelody.size(); ++n) {
            const float L = p - kMelody[n].beat;
            if (L < 0.0f || L >= 1.2f) continue;
            const float sec = L * kBeat;
            const float a = bells[n] * sec;
            melody += (std::sin(a) * std::exp(-2.0f * sec) + 0.4f * std::sin(2.0f * a) * std::exp(-sec / 0.22f) +
                       0.2f * std::sin(3.0f * a) * std::exp(-sec / 0.1f)) *
                      std::min(sec / 0.003f, 1.0f) * 0.17f;
        }
        song[i] = bass + kick + hat + chords + melody;
    }
    soft_clip(song);
    return song;
}

std::vector<float> render_song_132() {
    constexpr float kBeat = 0.45454547f;
    constexpr float kEighth = 0.22727273f;
    constexpr int kBars = 16;
    constexpr std::array<std::array<float, 4>, 8> kChords{{{57, 60, 64, 67},
                                                           {54, 57, 60, 64},
                                                           {55, 59, 62, 66},
                                                           {55, 59, 60, 64},
                                                           {54, 57, 60, 64},
                                                           {54, 57, 59, 63},
                                                           {55, 59, 62, 64},
                                                           {56, 59, 62, 64}}};
    constexpr std::array<float, 8> kRoots{45, 38, 43, 48, 42, 47, 40, 40};
    struct Riff {
        float beat;
        float interval;
        float beats;
    };
    constexpr std::array<Riff, 4> kRiff{{{0, 0, 1.4f}, {1.5f, 7, 0.45f}, {2, 7, 1.4f}, {3.5f, 0, 0.45f}}};
    // The bar's parity in bit 3, the eighth below it: even bars on 0, 3 and 6, odd on 2 and 5.
    constexpr std::array<std::uint32_t, 5> kStabs{0, 3, 6, 10, 13};
    constexpr std::array<float, 8> kHats{0.04f, 0.07f, 0.04f, 0.07f, 0.04f, 0.07f, 0.04f, 0.07f};
    struct Note {
        float beat;
        float midi;
        float beats;
    };
    constexpr std::array<Note, 20> kLead{
        {{0, 76, 3},  {3, 72, 1},  {4, 74, 2},  {6, 76, 1},     {7, 78, 1},         {8, 79, 3},         {11, 78, 1},
         {12, 76, 4}, {16, 81, 2}, {18, 79, 1}, {19, 78, 1},    {20, 78, 2},        {22, 75, 1},        {23, 71, 1},
         {24, 76, 3}, {27, 79, 1}, {28, 80, 2}, {30, 76, 1.5f}, {31.5f, 71, 0.25f}, {31.75f, 72, 0.25f}}};

    std::vector<float> song(samples(static_cast<float>(kBars) * 4.0f * kBeat * kSongRate));
    Rng32 snare_noise{33};
    float snare_filter = 0.0f;
    const std::vector<float> snare = voice_snare(snare_noise, snare_filter, 0.3f, 0, 5512);
    Rng32 hat_noise{51};
    float hat_filter = 0.0f;
    const std::vector<float> hat = hihat(hat_noise, hat_filter, false, 0, 1323);
    const std::vector<float> kick_hit = kick();

    for (int b = 0; b < kBars; ++b) {
        const float B = static_cast<float>(b) * 4.0f * kBeat;
        const auto& chord = kChords[b % 8];
        const float root = kRoots[b % 8];
        for (const Riff& r : kRiff) {
            const float at = B + r.beat * kBeat;
            mix_at(song, moo_bass(note_hz(root + r.interval), r.beats * kBeat), at, 0.42f);
            // The kick doubles the riff on beats 0, 2 and 3.5.
            if (r.beat == 2.0f || r.interval == 0.0f) mix_at(song, kick_hit, at, 0.2f);
        }
        const auto bu = static_cast<std::uint32_t>(b);
        for (const std::uint32_t e : kStabs) {
            if (e >> 3 != bu % 2) continue;
            const float S = static_cast<float>(e % 8) * 0.5f * kBeat + B;
            // A strum, 8 ms a string.
            for (std::uint32_t n = 0; n < 4; ++n)
                mix_at(song, pluck(note_hz(chord[n]), 0.9f, 0.3f, n + 5 * e + 17 * bu + 101),
                       S + static_cast<float>(n) * 0.008f, 0.15f);
            mix_at(song, snare, S, 0.1f);
        }
        for (std::size_t j = 0; j < kHats.size(); ++j) mix_at(song, hat, B + static_cast<float>(j) * kEighth, kHats[j]);
    }

    // The lead enters at bar 8 and plays once.
    for (std::size_t n = 0; n < kLead.size(); ++n) {
        const Note& note = kLead[n];
        const float d = note.beats * kBeat * 0.92f;
        float phase = 0.0f;
        Rng32 breath{(static_cast<std::uint32_t>(n) | 1u) + 300u};
        float filter = 0.0f;
        mix_at(song, voice_sax(kSongRate, phase, note_hz(note.midi), breath, filter, d), note.beat * kBeat + 14.545455f,
               0.14f);
    }
    return song;
}

std::vector<float> song_nothing_much_happening() {
    constexpr float b = 0.51724136f;
    constexpr int kBars = 40;
    constexpr int kLast = kBars - 1;
    constexpr PopChord kF{{60, 65, 69, 72}, 41}, kAm{{60, 64, 69, 72}, 45}, kBb{{62, 65, 70, 74}, 46},
        kC{{60, 64, 67, 72}, 36}, kDm{{62, 65, 69, 74}, 38}, kG7{{62, 65, 67, 71}, 43}, kC7{{60, 64, 67, 70}, 36};
    // Each bar's two halves (beats 0-2 and 2-4) and its section.
    struct Bar {
        PopChord first;
        PopChord second;
        int section;
    };
    std::array<Bar, kBars> bars{};
    {
        const auto fill = [&](int from, int section, std::initializer_list<std::pair<PopChord, PopChord>> halves) {
            for (const auto& [first, second] : halves)
                bars[static_cast<std::size_t>(from++)] = {first, second, section};
        };
        const auto same = [](const PopChord& c) { return std::pair{c, c}; };
        const std::pair<PopChord, PopChord> kBbC{kBb, kC};
        const std::initializer_list<std::pair<PopChord, PopChord>> verse{same(kF), same(kAm), same(kBb), same(kC),
                                                                         same(kF), same(kAm), kBbC,      same(kF)};
        fill(0, 0, {same(kF), same(kAm), same(kBb), same(kC)});
        fill(4, 1, verse);
        fill(12, 2, verse);
        fill(20, 3, {same(kDm), same(kBb), same(kF), same(kC), same(kDm), same(kBb), same(kG7), same(kC7)});
        fill(28, 4, verse);
        fill(36, 5, {same(kF), same(kAm), kBbC, same(kF)});
    }
    struct Strum {
        float beat;
        bool up;
        float gain;
    };
    constexpr std::array<Strum, 6> kStrums{{{0, true, 0.075f},
                                            {1, true, 0.06f},
                                            {1.5f, false, 0.045f},
                                            {2.5f, false, 0.05f},
                                            {3, true, 0.06f},
                                            {3.5f, false, 0.045f}}};
    constexpr std::array<Strum, 1> kLastStrum{{{0, true, 0.09f}}};
    constexpr std::array<Beat, 6> kBass{
        {{0, 0, 0.45f}, {1, 12, 0.3f}, {1.5f, 0, 0.3f}, {2, 7, 0.45f}, {3, 12, 0.3f}, {3.5f, 7, 0.3f}}};
    constexpr std::array<Beat, 1> kLastBass{{{0, 0, 4}}};
    constexpr std::array<float, 7> kClosedGains{0.07f, 0.05f, 0.07f, 0.05f, 0.07f, 0.05f, 0.07f};

    std::vector<float> song = pop_buffer(kBars, b);
    const Kit kit = pop_kit(97, 1.3f, 99, 99);
    std::map<std::pair<float, float>, std::vector<float>> basses;
    Rng32 bridge_noise{101};
    float bridge_filter = 0.0f;
    const std::vector<float> bridge_hat = hihat(bridge_noise, bridge_filter, false, 0, 1323);

    for (int k = 0; k < kBars; ++k) {
        const float T = static_cast<float>(k) * 4.0f * b;
        const Bar& bar = bars[static_cast<std::size_t>(k)];
        const bool last = k == kLast;
        const auto ku = static_cast<std::uint32_t>(k);

        const std::span<const Strum> strums = last ? std::span<const Strum>(kLastStrum) : kStrums;
        for (std::uint32_t e = 0; e < strums.size(); ++e) {
            const Strum& st = strums[e];
            const PopChord& chord = st.beat < 2.0f ? bar.first : bar.second;
            const float spacing = st.up ? 0.011f : 0.008f;
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t p = st.up ? j : 3 - j;
                mix_at(song, pluck(note_hz(chord.notes[p]), last ? 2.5f : 0.8f, 0.75f, 41 * ku + 7 * e + p + 3),
                       T + st.beat * b + static_cast<float>(j) * spacing, st.gain);
            }
        }

        for (const Beat& n : last ? std::span<const Beat>(kLastBass) : kBass) {
            const float root = n.beat < 2.0f ? bar.first.bass : bar.second.bass;
            const float f = note_hz(root + n.midi), length = n.beats * b + 0.05f;
            mix_at(song, songs_more_once(basses, std::pair{f, length}, [&] { return voice_bass_pluck(kSongRate, f, length); }),
                   T + n.beat * b, 0.32f);
        }

        if (!last) {
            const float gain = bar.section == 0 ? 0.13f : 0.17f;
            mix_at(song, kit.snare, T + b, gain);
            mix_at(song, kit.snare, T + 3.0f * b, gain);
        }
        if (bar.section == 0 || last) {
            mix_at(song, kit.kick, T, 0.4f);
            if (!last) mix_at(song, kit.kick, T + 2.0f * b, 0.35f);
        } else {
            mix_at(song, kit.kick, T, 0.5f);
            mix_at(song, kit.kick, T + 2.0f * b, 0.45f);
            if (k % 2 == 1) mix_at(song, kit.kick, T + 2.5f * b, 0.3f);
            for (std::size_t h = 0; h < kClosedGains.size(); ++h)
                mix_at(song, kit.closed, T + 0.5f * static_cast<float>(h) * b, kClosedGains[h]);
            mix_at(song, kit.open, T + 3.5f * b, 0.05f);
            // The bridge drives on sixteenths.
            if (bar.section == 3)
                for (int i = 0; i < 16; ++i)
                    mix_at(song, bridge_hat, T + static_cast<float>(i) * 0.25f * b, i % 4 == 2 ? 0.05f : 0.03f);
        }
    }

    constexpr std::array<Beat, 37> kVerse{
        {{0, 72, 0.5f},  {0.5f, 72, 0.5f},  {1, 77, 1},    {2, 76, 0.5f},    {2.5f, 74, 0.5f},  {3, 72, 1},
         {4, 76, 0.5f},  {4.5f, 76, 0.5f},  {5, 81, 1},    {6, 79, 0.5f},    {6.5f, 77, 0.5f},  {7, 76, 1},
         {8, 74, 0.5f},  {8.5f, 74, 0.5f},  {9, 77, 0.5f}, {9.5f, 82, 1.5f}, {11, 81, 0.5f},    {11.5f, 79, 0.5f},
         {12, 79, 2},    {14, 76, 1},       {15, 72, 1},   {16, 72, 0.5f},   {16.5f, 72, 0.5f}, {17, 77, 1},
         {18, 81, 0.5f}, {18.5f, 79, 0.5f}, {19, 77, 1},   {20, 76, 0.5f},   {20.5f, 72, 0.5f}, {21, 69, 1},
         {22, 72, 1},    {23, 76, 1},       {24, 77, 1},   {25, 74, 1},      {26, 76, 1},       {27, 79, 1},
         {28, 77, 3}}};
    constexpr std::array<Beat, 26> kBridge{
        {{0, 81, 1.5f}, {1.5f, 77, 0.5f}, {2, 74, 1},  {3, 77, 1},  {4, 82, 1.5f}, {5.5f, 81, 0.5f}, {6, 77, 2},
         {8, 81, 1},    {9, 84, 1},       {10, 81, 1}, {11, 77, 1}, {12, 79, 3},   {15, 76, 1},      {16, 77, 1},
         {17, 81, 1},   {18, 86, 2},      {20, 86, 1}, {21, 82, 1}, {22, 77, 2},   {24, 79, 1},      {25, 83, 1},
         {26, 86, 1},   {27, 89, 1},      {28, 88, 2}, {30, 82, 1}, {31, 79, 1}}};
    // The ending closes on two notes at once.
    constexpr std::array<Beat, 15> kEnding{{{0, 72, 0.5f},
                                            {0.5f, 72, 0.5f},
                                            {1, 77, 1},
                                            {2, 76, 0.5f},
                                            {2.5f, 74, 0.5f},
                                            {3, 72, 1},
                                            {4, 76, 1},
                                            {5, 81, 1},
                                            {6, 79, 2},
                                            {8, 77, 1},
                                            {9, 74, 1},
                                            {10, 76, 1},
                                            {11, 79, 1},
                                            {12, 77, 4},
                                            {12, 72, 4}}};
    const auto bar_at = [&](int k) { return static_cast<float>(k) * 4.0f * b; };
    std::map<std::pair<float, float>, std::vector<float>> mallets;
    const auto mallet = [&](std::span<const Beat> melody, int at, float tail, float gain) {
        for (const Beat& n : melody) {
            const float f = note_hz(n.midi);
            const float length = n.beats * b + tail;
            const std::vector<float>& note = songs_more_once(mallets, std::pair{f, length}, [&] {
                return voice_mallet(kSongRate, f, std::clamp(440.0f / f, 0.5f, 1.5f) * 0.45f, length);
            });
            mix_at(song, note, bar_at(at) + n.beat * b, gain);
        }
    };
    mallet(kVerse, 4, 0.25f, 0.2f);
    mallet(kVerse, 12, 0.25f, 0.2f);
    std::map<std::pair<float, float>, std::vector<float>> high;
    for (const Beat& n : kVerse) {
        const float f = note_hz(n.midi + 12.0f), length = n.beats * b + 0.2f;
        mix_at(song, songs_more_once(high, std::pair{f, length}, [&] { return voice_tremolo_piano(kSongRate, f, length); }),
               bar_at(12) + n.beat * b, 0.05f);
    }
    mallet(kBridge, 20, 0.25f, 0.2f);
    mallet(kVerse, 28, 0.25f, 0.2f);
    constexpr std::array<std::int32_t, 7> kFMajor{5, 7, 9, 10, 0, 2, 4};
    mix_harmony(song, kVerse, kFMajor, bar_at(28), b, 8643, 0.06f);
    mallet(kEnding, 36, 0.5f, 0.18f);

    soft_clip(song);
    return song;
}

std::vector<float> song_scenic_route() {
    constexpr float b = 0.625f;
    constexpr int kBars = 32;
    constexpr int kLast = kBars - 1;
    constexpr PopChord kD{{54, 57, 61, 64}, 38}, kBm{{57, 59, 62, 66}, 35}, kG{{55, 59, 62, 66}, 43},
        kAsus{{57, 62, 64, 67}, 45}, kEm{{55, 59, 62, 64}, 40}, kA7{{57, 61, 64, 67}, 45}, kA6{{57, 61, 64, 66}, 45},
        kFsm{{54, 57, 61, 64}, 42};
    constexpr std::array<PopChord, kBars> kChords{kD,  kBm,   kG,  kAsus, kD,  kBm, kG,  kAsus, kD,  kBm, kEm,
                                                  kA7, kG,    kA6, kFsm,  kBm, kG,  kA6, kD,    kA7, kD,  kBm,
                                                  kG,  kAsus, kD,  kBm,   kEm, kA7, kD,  kBm,   kG,  kD};
    const auto section = [](int k) { return k < 4 ? 0 : k < 12 ? 1 : k < 20 ? 2 : k < 28 ? 3 : 4; };
    struct Hit {
        float beat;
        float beats;
        float gain;
    };
    constexpr std::array<Hit, 3> kHits{{{0, 1.5f, 0.09f}, {1.5f, 1.2f, 0.06f}, {3, 1, 0.05f}}};
    constexpr std::array<Hit, 1> kLastHit{{{0, 6, 0.1f}}};
    constexpr std::array<Beat, 2> kIntroBass{{{0, 0, 2}, {2.5f, 0, 1.4f}}};
    constexpr std::array<Beat, 1> kLastBass{{{0, 0, 5}}};

    std::vector<float> song = pop_buffer(kBars, b);
    const Kit kit = pop_kit(93, 0.8f, 93, 95);
    std::map<std::pair<float, float>, std::vector<float>> keys, pads, basses;

    for (int k = 0; k < kBars; ++k) {
        const float T = static_cast<float>(k) * 4.0f * b;
        const PopChord& chord = kChords[static_cast<std::size_t>(k)];
        const bool last = k == kLast;
        const int sec = section(k);

        const std::span<const Hit> hits = last ? std::span<const Hit>(kLastHit) : kHits;
        for (std::size_t e = 0; e < hits.size(); ++e) {
            // Asus resolves to A7 after its first hit.
            const bool resolve = e > 0 && chord.notes == kAsus.notes;
            const std::array<float, 4>& notes = resolve ? kA7.notes : chord.notes;
            for (std::size_t j = 0; j < 4; ++j) {
                const float f = note_hz(notes[j]);
                const float length = hits[e].beats * b + 0.3f;
                const std::vector<float>& note = songs_more_once(keys, std::pair{f, length}, [&] {
                    return voice_fm_piano(kSongRate, f, std::clamp(262.0f / f, 0.5f, 1.6f) * 1.6f, length);
                });
                mix_at(song, note, T + hits[e].beat * b + static_cast<float>(j) * 0.008f, hits[e].gain);
            }
        }

        if (sec == 0 || sec == 2 || sec == 4) {
            const float L = last ? 4.0f : 2.9f;
            for (const float note : chord.notes) {
                const std::vector<float>& pad = songs_more_once(pads, std::pair{note, L}, [&] {
                    const float omega = kTwoPi * note_hz(note + 12.0f);
                    std::vector<float> out(samples(L * kSongRate));
                    for (std::size_t i = 0; i < out.size(); ++i) {
                        const float t = static_cast<float>(i) / kSongRate;
                        out[i] = (std::sin(omega * t) + 0.8f * std::sin(1.004f * omega * t) +
                                  0.12f * std::sin(2.0f * omega * t)) *
                                 std::min(2.0f * t, 1.0f) * std::min(1.0f, std::max(0.0f, (L - t) / 0.6f));
                    }
                    return out;
                });
                mix_at(song, pad, T, 0.022f);
            }
        }

        // The walking line's last eighth leads a semitone into the next bar's bass.
        const float next_bass = last ? chord.bass : kChords[static_cast<std::size_t>(k + 1)].bass;
        const std::array<Beat, 5> walk{{{0, 0, 1.4f},
                                        {1.5f, 0, 0.45f},
                                        {2, 7, 0.9f},
                                        {3, 12, 0.45f},
                                        {3.5f, (next_bass - 1.0f) - chord.bass, 0.45f}}};
        const std::span<const Beat> line = last       ? std::span<const Beat>(kLastBass)
                                           : sec == 0 ? std::span<const Beat>(kIntroBass)
                                                      : std::span<const Beat>(walk);
        for (const Beat& n : line) {
            const float f = note_hz(chord.bass + n.midi), length = n.beats * b;
            mix_at(song, songs_more_once(basses, std::pair{f, length}, [&] { return voice_bass_pluck(kSongRate, f, length); }),
                   T + n.beat * b, 0.3f);
        }

        if ((sec >= 1 && sec <= 3) || k == 28 || k == 29) {
            mix_at(song, kit.kick, T, 0.42f);
            mix_at(song, kit.kick, T + 2.5f * b, 0.42f);
            mix_at(song, kit.snare, T + b, 0.13f);
            mix_at(song, kit.snare, T + 3.0f * b, 0.13f);
            if (k % 2 == 1) mix_at(song, kit.open, T + 3.5f * b, 0.05f);
        }
        if (!last)
            for (int i = 0; i < 8; ++i)
                mix_at(song, kit.closed, T + static_cast<float>(i) * 0.5f * b, i % 2 ? 0.06f : 0.045f);
    }

    constexpr std::array<Beat, 27> kVerse{
        {{0, 78, 1.5f},  {1.5f, 76, 0.5f},  {2, 74, 1},     {3, 69, 1},        {4, 71, 1.5f},  {5.5f, 74, 0.5f},
         {6, 78, 1.5f},  {7.5f, 76, 0.5f},  {8, 74, 1},     {9, 71, 1},        {10, 79, 1.5f}, {11.5f, 78, 0.5f},
         {12, 76, 3},    {15, 73, 1},       {16, 78, 1.5f}, {17.5f, 76, 0.5f}, {18, 74, 1},    {19, 81, 1},
         {20, 83, 1.5f}, {21.5f, 81, 0.5f}, {22, 78, 2},    {24, 79, 1},       {25, 78, 1},    {26, 76, 1},
         {27, 71, 1},    {28, 73, 2},       {30, 76, 2}}};
    constexpr std::array<Beat, 27> kSecond{
        {{0, 83, 1},  {1, 81, 1},     {2, 79, 1},        {3, 78, 1},  {4, 76, 1.5f}, {5.5f, 78, 0.5f}, {6, 73, 2},
         {8, 81, 1},  {9, 78, 1},     {10, 76, 1},       {11, 73, 1}, {12, 74, 3},   {15, 71, 1},      {16, 74, 1},
         {17, 79, 1}, {18, 83, 1.5f}, {19.5f, 81, 0.5f}, {20, 81, 1}, {21, 76, 1},   {22, 73, 2},      {24, 74, 1},
         {25, 78, 1}, {26, 81, 1},    {27, 85, 1},       {28, 85, 2}, {30, 81, 1},   {31, 79, 1}}};
    constexpr std::array<Beat, 7> kEnding{
        {{0, 78, 2}, {2, 81, 2}, {4, 83, 2}, {6, 81, 2}, {8, 79, 2}, {10, 78, 2}, {12, 74, 4}}};
    const auto bar_at = [&](int k) { return static_cast<float>(k) * 4.0f * b; };
    std::map<std::pair<float, float>, std::vector<float>> leads;
    const auto piano = [&](std::span<const Beat> melody, int at, float tail, float gain) {
        for (const Beat& n : melody) {
            const float length = n.beats * b + tail;
            const std::vector<float>& note = songs_more_once(leads, std::pair{n.midi, length}, [&] {
                return voice_tremolo_piano(kSongRate, note_hz(n.midi), length);
            });
            mix_at(song, note, bar_at(at) + n.beat * b, gain);
        }
    };
    piano(kVerse, 4, 0.7f, 0.16f);
    piano(kSecond, 12, 0.7f, 0.16f);
    piano(kVerse, 20, 0.7f, 0.16f);
    constexpr std::array<std::int32_t, 7> kDMajor{2, 4, 6, 7, 9, 11, 1};
    mix_harmony(song, kVerse, kDMajor, bar_at(20), b, 4321, 0.05f);
    piano(kEnding, 28, 1.2f, 0.15f);

    soft_clip(song);
    return song;
}

}  // namespace audio
