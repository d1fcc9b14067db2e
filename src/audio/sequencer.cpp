// The barrel-organ sequencer. One noise generator runs through the whole song, so the
// order in which voices and hats are rendered decides every sample after them.
#include "audio/sequencer.h"

#include <cmath>
#include <utility>

#include "audio/blocks.h"
#include "audio/voices.h"

namespace audio {
namespace {

// 0.22 s: a low thump whose pitch drops from 125 Hz to 55 Hz.
std::vector<float> song_kick() {
    std::vector<float> out(4851);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float t = static_cast<float>(k) / kSongRate;
        out[k] = std::sin(kTwoPi * (70.0f * std::exp(-t / 0.03f) + 55.0f) * t) * std::exp(-t / 0.09f) * 0.5f;
    }
    return out;
}

// 0.12 s of differenced noise: a tick with no body.
std::vector<float> song_hat(Rng32& noise) {
    std::vector<float> out(2646);
    float prev = 0.0f;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float t = static_cast<float>(k) / kSongRate;
        const float v = noise.noise();
        out[k] = std::exp(-t / 0.045f) * (v - prev) * 0.1f;
        prev = v;
    }
    return out;
}

// 0.6 s of a bell an octave above `midi`, with an inharmonic partial that dies first.
std::vector<float> song_bell(float midi) {
    const float omega = kTwoPi * note_hz(midi + 12.0f);
    std::vector<float> out(13230);
    for (std::size_t k = 0; k < out.size(); ++k) {
        const float t = static_cast<float>(k) / kSongRate;
        const float w = omega * t;
        out[k] = (std::sin(w) + 0.3f * std::sin(2.76f * w) * std::exp(-t / 0.05f)) * std::exp(-t / 0.22f) * 0.15f;
    }
    return out;
}

}  // namespace

std::vector<float> render_song(float bpm, std::uint64_t beats_per_bar, std::span<const SongNote> melody,
                               std::span<const SongChord> chords, std::uint32_t seed) {
    const float spb = 60.0f / bpm;
    const float beats = static_cast<float>(beats_per_bar);
    const float bars = static_cast<float>(chords.size());
    std::vector<float> out(samples(spb * beats * bars * 2.0f * kSongRate));
    Rng32 noise{seed | 1u};
    const std::vector<float> kick = song_kick();

    for (int pass = 0; pass < 2; ++pass) {
        const float offset = static_cast<float>(pass) * bars * beats * spb;
        for (const SongNote& note : melody) {
            const float at = note.start_beat * spb + offset;
            mix_at(out, voice_organ(note.beats * spb * 0.95f, note_hz(note.midi), noise, 0.3f), at, 1.0f);
            if (pass == 1) mix_at(out, song_bell(note.midi), at, 1.0f);
        }
        for (std::size_t c = 0; c < chords.size(); ++c) {
            const SongChord& chord = chords[c];
            const float bar = static_cast<float>(c * beats_per_bar) * spb + offset;
            mix_at(out, voice_organ(0.8f * spb, note_hz(chord.bass), noise, 0.4f), bar, 1.0f);
            for (std::uint64_t j = 1; j < beats_per_bar; ++j) {
                const float at = bar + static_cast<float>(j) * spb;
                if (beats_per_bar == 4 && j == 2) {
                    mix_at(out, voice_organ(0.7f * spb, note_hz(chord.bass + 7.0f), noise, 0.3f), at, 1.0f);
                } else {
                    mix_at(out, voice_organ(0.45f * spb, note_hz(chord.upper1), noise, 0.14f), at, 1.0f);
                    mix_at(out, voice_organ(0.45f * spb, note_hz(chord.upper2), noise, 0.14f), at, 1.0f);
                }
            }
            mix_at(out, kick, bar, 1.0f);
            for (std::uint64_t j = 1; j < beats_per_bar; ++j)
                mix_at(out, song_hat(noise), bar + static_cast<float>(j) * spb, 1.0f);
        }
    }
    soft_clip(out);
    fit_loudness(out);
    return out;
}

std::vector<float> render_song_112() {
    using Phrase = std::vector<std::pair<float, float>>;  // (note, beats)
    const Phrase a{{65, 1}, {67, 1}, {69, 1}, {65, 1}};
    const Phrase b{{69, 1}, {70, 1}, {72, 2}};
    const Phrase c{{72, 0.5f}, {74, 0.5f}, {72, 0.5f}, {70, 0.5f}, {69, 1}, {65, 1}};
    const Phrase d{{65, 1}, {60, 1}, {65, 2}};
    std::vector<SongNote> melody;
    float bar = 0.0f;
    // A round sung once through: every phrase twice, a bar each.
    for (const Phrase* phrase : {&a, &a, &b, &b, &c, &c, &d, &d}) {
        float beat = bar;
        for (const auto& [midi, length] : *phrase) {
            melody.push_back({beat, midi, length});
            beat += length;
        }
        bar += 4.0f;
    }
    const std::vector<SongChord> chords(8, SongChord{41, 65, 69});
    return render_song(112.0f, 4, melody, chords, 1702);
}

}  // namespace audio
