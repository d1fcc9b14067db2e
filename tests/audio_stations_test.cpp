// The radio's stations from songs made up here: levels, repeats, fades, the overlap of one
// song into the next, the seam of the loop and the song table; and a station build that gives
// the same streams on one worker as on many.
#include "audio/stations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "audio/blocks.h"

namespace {

constexpr std::size_t kO = audio::kSongFadeIn;
constexpr float kRate = 22050.0f;

// A sine of `seconds` at `level`, whole periods of 441 samples (50 Hz).
std::vector<float> tone(float seconds, float level) {
    std::vector<float> out(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = level * std::sin(audio::kTwoPi * static_cast<float>(i % 441) / 441.0f);
    return out;
}

// Samples that differ from one index to the next, so a shifted copy shows.
std::vector<float> ramp(std::size_t n, float scale) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = scale * static_cast<float>(i % 1000 + 1) / 1000.0f;
    return out;
}

float rms_between(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += double(x[i]) * double(x[i]);
    return static_cast<float>(std::sqrt(sum / double(to - from)));
}

TEST(AudioStations, TwoSongsOverlapByTheFadeInAndTheEndFoldsOntoTheStart) {
    const std::size_t a_len = 3 * kO + 17, b_len = 2 * kO + 5;
    const std::vector<float> a = ramp(a_len, 0.4f), b = ramp(b_len, -0.3f);
    const std::vector<std::vector<float>> songs{a, b};
    const audio::StationLoop loop = audio::join_station(songs);

    ASSERT_EQ(loop.samples.size(), a_len + b_len - 2 * kO);
    ASSERT_EQ(loop.info.song_starts.size(), 2u);
    EXPECT_EQ(loop.info.song_starts[0], 0.0f);
    EXPECT_FLOAT_EQ(loop.info.song_starts[1], static_cast<float>(a_len - 2 * kO) / kRate);
    EXPECT_FLOAT_EQ(loop.info.length, static_cast<float>(a_len + b_len - 2 * kO) / kRate);

    // Before the seam: a, with b added from a_len − O on; then the first O samples dropped and
    // a's first O samples added onto the last O.
    std::vector<float> laid(a_len + b_len - kO, 0.0f);
    for (std::size_t i = 0; i < a_len; ++i) laid[i] += a[i];
    for (std::size_t i = 0; i < b_len; ++i) laid[a_len - kO + i] += b[i];
    const std::size_t n = laid.size();
    std::size_t wrong = 0;
    for (std::size_t i = 0; i + kO < n; ++i) {
        float expect = laid[i + kO];
        if (i + kO >= n - kO) expect += a[i + kO - (n - kO)];
        wrong += loop.samples[i] != expect;
    }
    EXPECT_EQ(wrong, 0u);
    // The loop's last sample runs on into its first: both carry a's sample O − 1 and O.
    EXPECT_EQ(loop.samples.back(), laid[n - 1] + a[kO - 1]);
    EXPECT_EQ(loop.samples.front(), laid[kO]);
}

TEST(AudioStations, ASongShorterThanTheOverlapStillJoinsAndTheTableStartsAtZero) {
    struct Case {
        std::vector<std::size_t> lengths;
        std::size_t loop;
        std::vector<float> starts;  // in samples
    };
    const Case cases[] = {
        {{3 * kO}, 2 * kO, {0}},
        // Three songs, each starting O before the one before it ends; the seam takes O off
        // every start.
        {{2 * kO, 2 * kO, 2 * kO}, 3 * kO, {0, 0, kO}},
        // A first song of 100 samples folds only 100 samples onto the end.
        {{100, 2 * kO}, 2 * kO - 100, {0, 0}},
        {{}, 0, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<float>> songs;
        for (std::size_t n : c.lengths) songs.push_back(ramp(n, 0.2f));
        const audio::StationLoop loop = audio::join_station(songs);
        EXPECT_EQ(loop.samples.size(), c.loop) << c.lengths.size() << " songs";
        ASSERT_EQ(loop.info.song_starts.size(), c.starts.size());
        for (std::size_t k = 0; k < c.starts.size(); ++k)
            EXPECT_FLOAT_EQ(loop.info.song_starts[k], c.starts[k] / kRate) << "song " << k;
    }
}

TEST(AudioStations, ShortSongsRepeatUpToFourTimesToLastSeventySeconds) {
    struct Case {
        float seconds;
        std::size_t repeats;
    };
    // 17.5 s is the shortest song that reaches 70 s in four; 82.5 s and 85.26 s play once.
    for (const Case& c : {Case{10.0f, 4}, Case{17.5f, 4}, Case{20.0f, 4}, Case{30.0f, 3}, Case{35.0f, 2},
                          Case{36.92f, 2}, Case{70.0f, 1}, Case{82.5f, 1}, Case{85.26f, 1}, Case{0.05f, 4}}) {
        const std::vector<float> song = ramp(static_cast<std::size_t>(c.seconds * kRate), 0.5f);
        const std::vector<float> y = audio::condition_song(0, song, 0.1f, audio::kSongFadeOut, audio::kSongFadeIn);
        ASSERT_EQ(y.size(), song.size() * c.repeats) << c.seconds << " s";
        // The copies are the same song, away from the fades.
        if (c.repeats > 2 && song.size() > audio::kSongFadeOut) {
            EXPECT_EQ(y[song.size() + song.size() / 2], y[2 * song.size() + song.size() / 2]) << c.seconds << " s";
        }
    }
    EXPECT_TRUE(audio::condition_song(1, {}, 0.1f, audio::kSongFadeOut, audio::kSongFadeIn).empty());
}

TEST(AudioStations, TheFirstSongKeepsItsLevelAndLaterOnesMatchItUnlessTheirPeakWouldPass095) {
    const std::vector<float> loud = tone(80.0f, 0.9f);
    // Away from the ramps and fades.
    const std::size_t from = 3 * kO, to = loud.size() - 2 * audio::kSongFadeOut;

    // The first song sets the level and is not touched, however quiet the target.
    const std::vector<float> first = audio::condition_song(0, loud, 0.01f, audio::kSongFadeOut, audio::kSongFadeIn);
    std::size_t changed = 0;
    for (std::size_t i = from; i < to; ++i) changed += first[i] != loud[i];
    EXPECT_EQ(changed, 0u);

    struct Case {
        float level, target;
        bool by_peak;
    };
    for (const Case& c : {Case{0.05f, 0.3f, false}, Case{2.0f, 0.3f, false}, Case{0.05f, 0.9f, true}}) {
        const std::vector<float> y =
            audio::condition_song(1, tone(80.0f, c.level), c.target, audio::kSongFadeOut, audio::kSongFadeIn);
        if (c.by_peak) {
            EXPECT_NEAR(audio::peak_of(y), 0.95f, 1e-5f) << c.level;
            EXPECT_LT(rms_between(y, from, to), c.target) << c.level;
        } else {
            EXPECT_NEAR(rms_between(y, from, to), c.target, 2e-3f) << c.level;
            EXPECT_LT(audio::peak_of(y), 0.95f) << c.level;
        }
    }

    // A silent later song stays silent: no gain can lift nothing, and none turns it to NaN.
    const std::vector<float> silent =
        audio::condition_song(1, std::vector<float>(22050 * 71, 0.0f), 0.3f, audio::kSongFadeOut, audio::kSongFadeIn);
    std::size_t loud_samples = 0;
    for (float x : silent) loud_samples += !(x == 0.0f);
    EXPECT_EQ(loud_samples, 0u);
}

TEST(AudioStations, EndsAreDeclickedAndFadedWithTheFullFadeInCurveEvenWhenShort) {
    // 1000 samples of 1.0, four times: 4000 samples, shorter than either fade.
    const std::vector<float> y = audio::condition_song(0, std::vector<float>(1000, 1.0f), 0.2f,
                                                       audio::kSongFadeOut, audio::kSongFadeIn);
    ASSERT_EQ(y.size(), 4000u);
    const float half_pi = 1.5707964f;
    auto expect_at = [&](std::size_t j) {
        return std::cos(static_cast<float>(j) / 4000.0f * half_pi) *
               std::sin(static_cast<float>(j) / static_cast<float>(audio::kSongFadeIn) * half_pi);
    };
    for (std::size_t j : {500u, 1500u, 2500u, 3500u}) EXPECT_FLOAT_EQ(y[j], expect_at(j)) << j;
    // Each copy starts and ends on its ramp's zero; the ramp reaches 109/110 after 109 samples.
    EXPECT_EQ(y[0], 0.0f);
    EXPECT_EQ(y[1000], 0.0f);
    EXPECT_EQ(y[1999], 0.0f);
    EXPECT_FLOAT_EQ(y[1109], 109.0f / 110.0f * expect_at(1109));
    EXPECT_FLOAT_EQ(y[1110], expect_at(1110));
}

TEST(AudioStations, AssemblingAStationGivesTheJoinOfItsConditionedSongs) {
    // The assembly sums each sample where it ends up instead of writing the repeats out:
    // it must give the very samples of conditioning every song and joining them.
    struct Case {
        const char* what;
        std::vector<std::vector<float>> songs;
    };
    std::vector<float> with_nan = ramp(2 * kO, 0.5f);
    with_nan[kO + 3] = std::nanf("");
    const Case cases[] = {
        {"one song", {tone(3.0f, 0.4f)}},
        {"long songs that cross many pieces", {tone(75.0f, 0.3f), ramp(1600000, -0.6f), tone(20.0f, 0.8f)}},
        {"a short first song", {ramp(100, 0.2f), tone(3.0f, 0.4f), ramp(50000, 0.7f)}},
        {"songs shorter than the overlap", {ramp(1000, 0.5f), ramp(20, 0.9f), ramp(1, 0.3f)}},
        {"an empty later song", {tone(2.0f, 0.3f), {}, tone(2.5f, 0.1f)}},
        {"a silent later song and one with NaN", {tone(2.0f, 0.3f), std::vector<float>(40000, 0.0f), with_nan}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        const float target = c.songs.empty() ? 0.0f : audio::song_level(c.songs.front());
        std::vector<std::vector<float>> conditioned;
        for (std::size_t k = 0; k < c.songs.size(); ++k)
            conditioned.push_back(
                audio::condition_song(k, c.songs[k], target, audio::kSongFadeOut, audio::kSongFadeIn));
        const audio::StationLoop joined = audio::join_station(conditioned);
        const audio::StationLoop assembled = audio::assemble_station(c.songs);
        ASSERT_EQ(assembled.samples.size(), joined.samples.size()) << c.what;
        std::size_t differ = 0;
        for (std::size_t i = 0; i < joined.samples.size(); ++i) {
            const float a = assembled.samples[i], b = joined.samples[i];
            differ += !(a == b || (std::isnan(a) && std::isnan(b)));
        }
        EXPECT_EQ(differ, 0u) << c.what;
        EXPECT_EQ(assembled.info.song_starts, joined.info.song_starts) << c.what;
        EXPECT_EQ(assembled.info.length, joined.info.length) << c.what;
    }
}

// Made-up songs for a two-station table: short, so each repeats four times.
std::vector<float> song_low() { return tone(3.0f, 0.4f); }
std::vector<float> song_high() { return ramp(50000, 0.7f); }
std::vector<float> song_quiet() { return tone(2.0f, 0.02f); }

constexpr audio::StationSong kFirst[] = {{"Low", song_low}, {"High", song_high}};
constexpr audio::StationSong kSecond[] = {{"Quiet", song_quiet}, {"Low", song_low}, {"High", song_high}};
constexpr audio::StationDef kTable[] = {{"ONE", kFirst}, {"TWO", kSecond}};

TEST(AudioStations, StationsComeOutTheSameOnOneWorkerAsOnManyAndAsAssembledInOrder) {
    const audio::EncodedStations alone = audio::render_stations(kTable, 1);
    const audio::EncodedStations many = audio::render_stations(kTable, 8);
    ASSERT_EQ(alone.streams.size(), 2u);
    ASSERT_EQ(many.streams.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        ASSERT_NE(alone.streams[s].sound, nullptr);
        ASSERT_NE(many.streams[s].sound, nullptr);
        EXPECT_EQ(many.streams[s].sound->pcm16, alone.streams[s].sound->pcm16) << s;
        EXPECT_EQ(many.streams[s].sound->sample_rate, 22050u);
        EXPECT_EQ(many.streams[s].name, kTable[s].name);
        EXPECT_EQ(many.station_songs[s].song_starts, alone.station_songs[s].song_starts);
        EXPECT_EQ(many.station_songs[s].length, alone.station_songs[s].length);

        std::vector<std::vector<float>> songs;
        for (const audio::StationSong& song : kTable[s].songs) songs.push_back(song.render());
        const audio::StationLoop loop = audio::assemble_station(std::move(songs));
        EXPECT_EQ(many.streams[s].sound->frames(), loop.samples.size());
        EXPECT_EQ(many.station_songs[s].song_starts, loop.info.song_starts);
    }
}

}  // namespace
