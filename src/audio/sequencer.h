#pragma once
// Songs written as data: a tempo, a bar length, a melody and one chord per bar, played on
// the street organ by a small step sequencer.
#include <cstdint>
#include <span>
#include <vector>

namespace audio {

// One melody note; beats count from the start of the song.
struct SongNote {
    float start_beat = 0.0f;
    float midi = 0.0f;
    float beats = 0.0f;
};

// The chord of one bar, as note numbers.
struct SongChord {
    float bass = 0.0f;
    float upper1 = 0.0f;
    float upper2 = 0.0f;
};

// The chord list played twice at 22050 Hz, the second time with a bell doubling the
// melody an octave up. Every bar gets a bass note and a kick on its first beat, two chord
// notes and a hat on each further beat, except that a bar of four beats plays the bass's
// fifth on its third. Soft-clipped and brought to the radio's loudness. Needs at least one
// chord and two beats a bar.
std::vector<float> render_song(float bpm, std::uint64_t beats_per_bar, std::span<const SongNote> melody,
                               std::span<const SongChord> chords, std::uint32_t seed);

// "Vader Jacob (draaiorgel)": 8 bars at 112 beats a minute, played twice; 756000 samples.
std::vector<float> render_song_112();

}  // namespace audio
