#pragma once
// Radio songs: each composes and renders one whole piece, mono at 22050 Hz, from fixed
// tables and seeds, so every call gives the same samples. They share nothing and may run
// on any thread at once.
#include <vector>

namespace audio {

// "Sunday Drive": G major, strummed, 16 bars at 104 beats a minute; 814153 samples.
std::vector<float> song_sunday_drive();
// "Take the Moo Train": a swing in F, 8 bars at 84; 504000 samples, soft-clipped.
std::vector<float> song_take_the_moo_train();
// "Eight Bits, Zero Chill": chiptune in C, 8 bars at 144; 294000 samples, soft-clipped.
std::vector<float> song_eight_bits_zero_chill();
// "Any% Speedrun": chiptune in D minor, 16 bars at 168; 504000 samples.
std::vector<float> song_any_speedrun();
// "Wals pa Punda": a piano waltz in G, 24 bars at 144 and half a second to ring out;
// 672525 samples.
std::vector<float> song_wals_pa_punda();
// "Doing Something Useful": C major, pad, bass and arpeggio, the melody in bars 4-7; 8 bars
// at 92, soft-clipped; 460173 samples.
std::vector<float> render_song_92();
// "Tumba Dushi": G major, plucked bass, kicks on a tumba rhythm, stabs and bells; 8 bars at
// 124, soft-clipped; 341419 samples. Also the bank's held loop.
std::vector<float> render_song_124();
// "Moo-ssa Nova": A minor, a bass riff, strummed stabs and snares on the off-beats, and a
// breathy lead in bars 8-15; 16 bars at 132, mixed as played with no level stage; 641454
// samples.
std::vector<float> render_song_132();
// "Nothing Much Happening": F major, strummed, with mallet leads and a bridge; 40 bars at
// 116 and 2.5 s to ring out, soft-clipped; 1879952 samples.
std::vector<float> song_nothing_much_happening();
// "Scenic Route": D major on an electric piano and pad, with a walking bass; 32 bars at 96
// and 2.5 s to ring out, soft-clipped; 1819125 samples.
std::vector<float> song_scenic_route();
// "Altijd is Kortjakje ziek (draaiorgel)": on the sequencer's street organ at 150, three
// beats a chord; 952560 samples.
std::vector<float> song_altijd_is_kortjakje_ziek();

}  // namespace audio
