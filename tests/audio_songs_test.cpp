#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "audio/blocks.h"
#include "audio/sequencer.h"
#include "audio/songs.h"
#include "support/hash.h"
#include "support/tone.h"

namespace {

using test::tone_level;

constexpr float kNoLimit = std::numeric_limits<float>::infinity();

float peak(std::span<const float> v) {
    float p = 0.0f;
    for (float x : v) p = std::max(p, std::fabs(x));
    return p;
}

double rms(std::span<const float> v) {
    double s = 0.0;
    for (float x : v) s += static_cast<double>(x) * x;
    return std::sqrt(s / static_cast<double>(v.size()));
}

struct Song {
    std::string name;
    std::vector<float> (*render)();
    std::size_t length;
    std::uint64_t checksum;  // FNV-1a of the samples' bits, for this toolchain
    float peak_limit;        // the soft clip's ceiling, where the song ends with one
    bool levelled;           // brought to the radio's loudness by the sequencer
    bool cut_ringing;        // a note still sounds at the end: cut there, not faded
    float silent_tail = 0;   // seconds at the end where every tail has already died away
};

void PrintTo(const Song& s, std::ostream* os) { *os << s.name; }

class AudioSongs : public testing::TestWithParam<Song> {};

// One render per song: length, checksum and level all read the same buffer.
TEST_P(AudioSongs, RendersItsLengthPinnedAndInBounds) {
    const Song& s = GetParam();
    const std::vector<float> song = s.render();
    ASSERT_EQ(song.size(), s.length);
    test::Fnv h;
    for (float x : song) h.f(x);
    EXPECT_EQ(h.h, s.checksum) << std::hex << h.h;
    for (float x : song) ASSERT_TRUE(std::isfinite(x));
    EXPECT_LE(peak(song), s.peak_limit);
    // The soft clip maps the loudest sample right onto its ceiling.
    if (std::isfinite(s.peak_limit)) {
        EXPECT_EQ(peak(song), s.peak_limit);
    }
    if (s.levelled) {
        // The RMS lands on 0.15 unless the 0.95 ceiling stops it first.
        EXPECT_LE(peak(song), 0.95f + 1e-6f);
        EXPECT_TRUE(std::fabs(rms(song) - 0.15) < 1e-3 || std::fabs(peak(song) - 0.95f) < 1e-5f) << rms(song);
    }
    if (s.cut_ringing) {
        EXPECT_GT(peak(std::span(song).last(2205)), 0.01f);
        EXPECT_NE(song.back(), 0.0f);
    }
    if (s.silent_tail > 0) {
        const auto tail = static_cast<std::size_t>(s.silent_tail * 22050.0f);
        EXPECT_EQ(peak(std::span(song).last(tail)), 0.0f);
        EXPECT_GT(peak(std::span(song).last(tail + 22050)), 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Radio, AudioSongs,
    // The last strum of "Sunday Drive" (bar 15, beat 2.5) rings 1.1 s, past the song's end.
    testing::Values(Song{"sunday_drive", audio::song_sunday_drive, 814153, 0x0dda89ee5cf97202, kNoLimit, false, true},
                    Song{"take_the_moo_train", audio::song_take_the_moo_train, 504000, 0x74cfa7b28a6b5d0c,
                         std::tanh(0.8f), false, false},
                    Song{"eight_bits_zero_chill", audio::song_eight_bits_zero_chill, 294000, 0xd53068319e0f6b6c,
                         std::tanh(0.75f), false, false},
                    Song{"any_speedrun", audio::song_any_speedrun, 504000, 0x48bd7ae383fe0eaf, kNoLimit, false, false},
                    Song{"wals_pa_punda", audio::song_wals_pa_punda, 672525, 0x1949b527b20ad14c, kNoLimit, false,
                         false},
                    Song{"altijd_is_kortjakje_ziek", audio::song_altijd_is_kortjakje_ziek, 952560, 0x23d53243cde45af9,
                         kNoLimit, true, false},
                    Song{"song_112", audio::render_song_112, 756000, 0xbe2729fefe99a052, kNoLimit, true, false},
                    Song{"song_92", audio::render_song_92, 460173, 0x756e1a23da61cd85, std::tanh(0.8f), false, false},
                    Song{"song_124", audio::render_song_124, 341419, 0x0e3fcccaf5f2539b, std::tanh(0.8f), false, false},
                    // The last bar's stab (eighth 5) plucks for 0.9 s, past the end.
                    Song{"song_132", audio::render_song_132, 641454, 0x22645a0263bcbf93, kNoLimit, false, true},
                    // The last bar's 2.5 s strum and 4-beat bass end inside the room after it.
                    Song{"nothing_much_happening", audio::song_nothing_much_happening, 1879952, 0x2540b478233aea6f,
                         std::tanh(0.8f), false, false, 1.5f},
                    // The last bar's 4.05 s chord and 4 s pad likewise.
                    Song{"scenic_route", audio::song_scenic_route, 1819125, 0xd7ba0160274203fd, std::tanh(0.8f), false,
                         false, 0.5f}),
    [](const testing::TestParamInfo<Song>& info) { return info.param.name; });

TEST(AudioSongArrangement, SpeedrunBreakdownDropsTheDrumsAndLiftsTheArpeggio) {
    const std::vector<float> song = audio::song_any_speedrun();
    const float b = 60.0f / 168.0f;
    constexpr std::array<float, 4> kRootsUp{74, 70, 72, 69};
    const auto at = [&](int bar, int beat) {
        return static_cast<std::size_t>((static_cast<float>(4 * bar + beat) * b) * 22050.0f) + 10;
    };
    // Bars 8 to 11 share their chords with bars 0 to 3 and, like them, have no melody.
    // Under D minor nothing else sounds near 185 Hz: the snare's body, and the kick sweeping
    // through it, are gone from beats 1 and 3.
    for (int beat : {1, 3})
        EXPECT_LT(tone_level(song, at(8, beat), 882, 185.0), 0.2 * tone_level(song, at(0, beat), 882, 185.0)) << beat;
    // Beat 1 opens on the chord's root an octave up: 0.07 against 0.05.
    for (int bar = 0; bar < 4; ++bar) {
        const double root_up = audio::note_hz(kRootsUp[bar]);
        EXPECT_GT(tone_level(song, at(bar + 8, 1), 882, root_up), 1.15 * tone_level(song, at(bar, 1), 882, root_up))
            << bar;
    }
}

TEST(AudioSongArrangement, ChiptuneLeadRestsInTheFirstFourBarsAndOnItsZeros) {
    const std::vector<float> song = audio::song_eight_bits_zero_chill();
    const auto eighth_rms = [&](int bar, int eighth) {
        const auto from = static_cast<std::size_t>((static_cast<float>(bar) * 1.6666666f +
                                                    static_cast<float>(eighth) * 0.20833333f) *
                                                   22050.0f) +
                          20;
        return rms(std::span(song).subspan(from, 4500));
    };
    // Bar 4 repeats bar 0's chord with the lead on top: 72, rest, 76, 79, rest, 76, 74, 72.
    for (int e = 1; e < 8; ++e) {
        const double ratio = eighth_rms(4, e) / eighth_rms(0, e);
        if (e == 1 || e == 4) {
            EXPECT_NEAR(ratio, 1.0, 0.03) << e;
        } else {
            EXPECT_GT(ratio, 1.15) << e;
        }
    }
}

// Sample index of a time in seconds, as a song places its notes.
std::size_t at_time(double seconds) { return static_cast<std::size_t>(seconds * 22050.0); }

// The RMS of the third difference: it keeps the hats' hiss and drops bass, kick and pads.
double hiss(std::span<const float> v, std::size_t from, std::size_t len) {
    double s = 0.0;
    for (std::size_t i = from; i < from + len; ++i) {
        const double d = v[i] - 3.0 * v[i - 1] + 3.0 * v[i - 2] - v[i - 3];
        s += d * d;
    }
    return std::sqrt(s / static_cast<double>(len));
}

TEST(AudioSongArrangement, Song92ArpeggiatesThenPlaysTheMelodyOverTheSameBand) {
    const std::vector<float> song = audio::render_song_92();
    const double bar = 2.6086957, eighth = 0.32608697;
    const auto level = [&](int b, int e, float midi, std::size_t len = 4096) {
        return tone_level(song, at_time(b * bar + e * eighth) + 100, len, audio::note_hz(midi));
    };
    // D5 is the melody's second note in bars 4 and 6; the arpeggio of the same chords in bars
    // 0 and 2 never plays it.
    EXPECT_GT(level(4, 1, 74), 100.0 * level(0, 1, 74));
    EXPECT_GT(level(6, 1, 74), 100.0 * level(2, 1, 74));
    // Both open on C5, the melody at 0.09 against the arpeggio's 0.05.
    EXPECT_GT(level(4, 0, 72), 1.5 * level(0, 0, 72));
    // The bass under them repeats every four bars.
    EXPECT_NEAR(level(4, 0, 36, 8192), level(0, 0, 36, 8192), 0.03 * level(0, 0, 36, 8192));
}

TEST(AudioSongArrangement, Song124BellsRestInBarsFourAndFiveAndHatsRingOnTheBeat) {
    const std::vector<float> song = audio::render_song_124();
    const double bar = 1.9354838, sixteenth = 0.12096774;
    // The loudest bell note in the stretch between a bar's bass pluck and its first stab.
    const auto bells = [&](int b) {
        double loudest = 0.0;
        for (float midi : {74, 76, 78, 79, 81, 83})
            loudest = std::max(loudest, tone_level(song, at_time(b * bar + 0.25), 8192, audio::note_hz(midi)));
        return loudest;
    };
    for (int b = 0; b < 8; ++b) {
        if (b == 4 || b == 5) {
            EXPECT_LT(bells(b), 0.002) << b;
        } else {
            EXPECT_GT(bells(b), 0.03) << b;
        }
    }
    // Beats against the sixteenth after them: louder, and longer still.
    for (int b : {1, 4}) {
        for (int q : {4, 8}) {
            const std::size_t on = at_time(b * bar + q * sixteenth), off = at_time(b * bar + (q + 1) * sixteenth);
            EXPECT_GT(hiss(song, on + 40, 1000), 1.5 * hiss(song, off + 40, 1000)) << b << " " << q;
            EXPECT_GT(hiss(song, on + 1300, 1000), 4.0 * hiss(song, off + 1300, 1000)) << b << " " << q;
        }
    }
}

TEST(AudioSongArrangement, Song132LeadPlaysOnlyInTheSecondHalf) {
    const std::vector<float> song = audio::render_song_132();
    const double beat = 0.45454547;
    // D5 is no chord tone of bar 1 or bar 9; the lead holds it over bar 9's first two beats.
    const double d5 = audio::note_hz(74);
    EXPECT_GT(tone_level(song, at_time(36 * beat + 0.1), 4096, d5),
              100.0 * tone_level(song, at_time(4 * beat + 0.1), 4096, d5));
}

TEST(AudioSongArrangement, ScenicRouteHarmonyAsusAndWalkingBass) {
    const std::vector<float> song = audio::song_scenic_route();
    const double b = 0.625;
    const auto level = [&](int bar, double beat, float midi) {
        return tone_level(song, at_time((4 * bar + beat) * b) + 20, 4096, audio::note_hz(midi));
    };
    // Bar 20 repeats bar 4's melody with a third under it: beat 2's 74 brings in 71.
    EXPECT_GT(level(20, 2, 71), 50.0 * level(4, 2, 71));
    // Asus holds D4 on beat 0; from beat 1.5 the chord is A7, C sharp in place of D.
    EXPECT_LT(level(7, 0.1, 61), 0.05 * level(7, 0.1, 62));
    EXPECT_GT(level(7, 1.6, 61), 20.0 * level(7, 0.1, 61));
    // Bar 3's pad stays on Asus an octave up: D5 sounds and no C sharp 5 joins the piano's.
    EXPECT_GT(level(3, 2.5, 74), 100.0 * level(7, 2.5, 74));
    EXPECT_LT(level(3, 2.5, 73), 2.0 * level(7, 2.5, 73));
    // The walk's last eighth leads a semitone under the next bar's bass: F sharp 2 into G,
    // C sharp 2 into D.
    EXPECT_GT(level(11, 3.5, 42), 100.0 * level(11, 3.5, 37));
    EXPECT_GT(level(27, 3.5, 37), 100.0 * level(27, 3.5, 42));
}

TEST(AudioSongArrangement, NothingMuchHappeningHarmonyAndBareLastBar) {
    const std::vector<float> song = audio::song_nothing_much_happening();
    const double b = 0.51724136;
    const auto start = [&](int bar, double beat) { return at_time((4 * bar + beat) * b); };
    // Bar 28 plays the verse over a third: beat 1's 77 brings in 74, which neither of the
    // verse's earlier playings has.
    const double d5 = audio::note_hz(74);
    for (int bar : {4, 12})
        EXPECT_GT(tone_level(song, start(28, 1) + 1100, 4096, d5),
                  50.0 * tone_level(song, start(bar, 1) + 1100, 4096, d5))
            << bar;
    // The last bar has no snare on beat 1 and no hats: only its chord and bass still ring.
    for (double beat : {1.0, 2.5})
        EXPECT_LT(hiss(song, start(39, beat) + 20, 800), 0.01 * hiss(song, start(38, beat) + 20, 800)) << beat;
}

TEST(AudioSequencer, FourBeatBarsPlayTheFifthOnBeatTwo) {
    // One chord, C bass under F and B-flat; the fifth is G3. None of the three chord notes is
    // a harmonic of another, so each beat's notes can be told apart.
    const audio::SongChord chord{48, 65, 70};
    const double upper = audio::note_hz(65), fifth = audio::note_hz(55);
    for (std::uint64_t beats : {3u, 4u, 5u}) {
        const std::vector<float> song = audio::render_song(60.0f, beats, {}, std::span(&chord, 1), 5);
        ASSERT_EQ(song.size(), static_cast<std::size_t>(2 * beats * 22050));
        // Both playings; a beat is a second, the window skips the 20 ms attack.
        for (std::uint64_t pass = 0; pass < 2; ++pass) {
            for (std::uint64_t j = 1; j < beats; ++j) {
                const std::size_t at = (pass * beats + j) * 22050 + 441;
                const double u = tone_level(song, at, 8192, upper), f = tone_level(song, at, 8192, fifth);
                if (beats == 4 && j == 2) {
                    EXPECT_GT(f, 20.0 * u) << beats << " beats, beat " << j;
                } else {
                    EXPECT_GT(u, 20.0 * f) << beats << " beats, beat " << j;
                }
            }
        }
    }
}

TEST(AudioSequencer, BellDoublesTheMelodyOnlyInTheSecondPlaying) {
    // A4 over a low chord; the bell is an octave up and its inharmonic partial at 2.76 x 880 Hz
    // is nothing the organ plays.
    const audio::SongChord chord{36, 40, 43};
    const audio::SongNote note{0.0f, 69.0f, 1.0f};
    const std::vector<float> song = audio::render_song(60.0f, 2, std::span(&note, 1), std::span(&chord, 1), 9);
    const double bell = 2.76 * 880.0;
    const double first = tone_level(song, 0, 2048, bell), second = tone_level(song, 2 * 22050, 2048, bell);
    EXPECT_GT(second, 20.0 * first);
    // Both playings hold the organ's note itself alike.
    EXPECT_NEAR(tone_level(song, 2205, 4096, 440.0), tone_level(song, 2 * 22050 + 2205, 4096, 440.0), 0.02);
}

TEST(AudioSequencer, EmptyMelodyStillPlaysTheBand) {
    const std::vector<audio::SongChord> chords{{41, 65, 69}, {43, 62, 67}};
    const std::vector<float> song = audio::render_song(112.0f, 4, {}, chords, 3);
    EXPECT_NEAR(rms(song), 0.15, 1e-3);
    EXPECT_LE(peak(song), 0.95f + 1e-6f);
}

}  // namespace
