#include "audio/stations.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "audio/blocks.h"
#include "audio/sequencer.h"
#include "audio/songs.h"
#include "engine/jobs.h"
#include "engine/numeric.h"

namespace audio {
namespace {

constexpr float kHalfPi = 1.5707964f;
constexpr std::size_t kDeclick = 110;
// A short song repeats until it lasts this long, but never more than four times.
constexpr float kMinSongSeconds = 70.0f;
constexpr std::size_t kMaxRepeats = 4;

constexpr StationSong kDorvelFm[] = {{"Doing Something Useful", render_song_92},
                                     {"Sunday Drive", song_sunday_drive},
                                     {"Scenic Route", song_scenic_route},
                                     {"Nothing Much Happening", song_nothing_much_happening}};
constexpr StationSong kSmoothMooJazz[] = {{"Take the Moo Train", song_take_the_moo_train},
                                          {"Moo-ssa Nova", render_song_132}};
constexpr StationSong kChiptuneChaos[] = {{"Eight Bits, Zero Chill", song_eight_bits_zero_chill},
                                          {"Any% Speedrun", song_any_speedrun}};
constexpr StationSong kRadioDushi[] = {{"Tumba Dushi", render_song_124}, {"Wals pa Punda", song_wals_pa_punda}};
constexpr StationSong kRadioGezellig[] = {{"Vader Jacob (draaiorgel)", render_song_112},
                                          {"Altijd is Kortjakje ziek (draaiorgel)", song_altijd_is_kortjakje_ziek}};

std::size_t repeats_for(std::size_t n) {
    const float seconds = static_cast<float>(n) / static_cast<float>(kStationRate);
    const auto c = eng::saturating_cast<std::size_t>(std::ceil(kMinSongSeconds / seconds));
    return std::clamp<std::size_t>(c, 1, kMaxRepeats);
}

}  // namespace

const std::array<StationDef, kStationCount> STATION_SONGS = {{{"DORVEL FM", kDorvelFm},
                                                              {"SMOOTH MOO JAZZ", kSmoothMooJazz},
                                                              {"CHIPTUNE CHAOS", kChiptuneChaos},
                                                              {"RADIO DUSHI", kRadioDushi},
                                                              {"RADIO GEZELLIG", kRadioGezellig}}};

float song_level(std::span<const float> song) {
    float sum = 0.0f;
    for (float x : song) sum += x * x;
    return std::sqrt(sum / static_cast<float>(std::max<std::size_t>(song.size(), 1)));
}

namespace {

// Songs run to millions of samples: the per-sample passes go to the pooled workers in
// pieces this long. Each piece writes only its own samples, so the result is the same.
constexpr std::size_t kPiece = std::size_t(1) << 17;

template <typename F>
void by_pieces(std::size_t n, F&& fn) {
    const std::size_t pieces = (n + kPiece - 1) / kPiece;
    eng::for_each_pooled("a station", pieces, [&](std::size_t p) {
        const std::size_t first = p * kPiece;
        fn(first, std::min(n, first + kPiece));
    });
}

// Everything of condition_song before the repeats: the soft clip and gain of a later song
// and the de-click ramps, in place.
void level_song(std::size_t k, std::vector<float>& x, float target) {
    const std::size_t n = x.size();
    if (k != 0 && n > 0) {
        // soft_clip spread over the workers, each piece keeping its own peak: the tanh is
        // most of a station's cost. The level's sum stays in index order on this thread.
        const float peak = std::max(peak_of(x), 1e-6f);
        std::vector<float> peaks((n + kPiece - 1) / kPiece, 0.0f);
        by_pieces(n, [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) x[i] = std::tanh(x[i] / peak * 0.8f);
            peaks[a / kPiece] = peak_of(std::span<const float>(x).subspan(a, b - a));
        });
        const float rms = song_level(x);
        // fmin takes the other operand when one is NaN.
        const float gain =
            std::fmin(target / std::max(rms, 1e-6f), 0.95f / std::max(peak_of(peaks), 1e-6f));
        by_pieces(n, [&](std::size_t a, std::size_t b) {
            for (std::size_t i = a; i < b; ++i) x[i] *= gain;
        });
    }
    if (n > 1) {
        for (std::size_t j = 0; j < std::min(n / 2, kDeclick); ++j) {
            const float ramp = static_cast<float>(j) / static_cast<float>(kDeclick);
            x[j] *= ramp;
            x[n - 1 - j] *= ramp;
        }
    }
}

// A levelled song as condition_song hands it on, read sample by sample without the
// repeats being written out: sample j is x[j mod n] under the fade-out, then the fade-in.
struct Conditioned {
    const std::vector<float>* x = nullptr;
    std::size_t total = 0, fade_out_from = 0, fade_out = 0, fade_in_to = 0, fade_in = 0;

    Conditioned(const std::vector<float>& levelled, std::size_t out_len, std::size_t in_len)
        : x(&levelled), total(levelled.size() * repeats_for(levelled.size())), fade_in(in_len) {
        fade_out = std::min(total, out_len);
        fade_out_from = total - fade_out;
        fade_in_to = std::min(total, in_len);
    }
    float at(std::size_t j) const {
        float v = (*x)[j % x->size()];
        if (j >= fade_out_from)
            v *= std::cos(static_cast<float>(j - fade_out_from) / static_cast<float>(fade_out) * kHalfPi);
        if (j < fade_in_to) v *= std::sin(static_cast<float>(j) / static_cast<float>(fade_in) * kHalfPi);
        return v;
    }
};

}  // namespace

std::vector<float> condition_song(std::size_t k, std::vector<float> x, float target, std::size_t fade_out,
                                  std::size_t fade_in) {
    level_song(k, x, target);
    const std::size_t n = x.size();
    const std::size_t total = n * repeats_for(n);
    std::vector<float> y;
    y.reserve(total);
    while (y.size() < total) y.insert(y.end(), x.begin(), x.end());
    std::vector<float>().swap(x);

    const std::size_t out = std::min(total, fade_out);
    for (std::size_t j = 0; j < out; ++j)
        y[total - out + j] *= std::cos(static_cast<float>(j) / static_cast<float>(out) * kHalfPi);
    // The fade-in keeps its full length's curve even on a song shorter than it.
    const std::size_t in = std::min(total, fade_in);
    for (std::size_t j = 0; j < in; ++j)
        y[j] *= std::sin(static_cast<float>(j) / static_cast<float>(fade_in) * kHalfPi);
    return y;
}

StationLoop join_station(std::span<const std::vector<float>> conditioned) {
    StationLoop loop;
    std::vector<float>& output = loop.samples;
    std::size_t total = 0;
    for (const std::vector<float>& song : conditioned) total += song.size();
    output.reserve(total);
    std::vector<std::size_t> starts;
    for (const std::vector<float>& song : conditioned) {
        const std::size_t cursor = output.size();
        const std::size_t s = cursor > kSongFadeIn ? cursor - kSongFadeIn : 0;
        starts.push_back(s);
        if (s + song.size() > output.size()) output.resize(s + song.size(), 0.0f);
        for (std::size_t j = 0; j < song.size(); ++j) output[s + j] += song[j];
    }
    // The seam: the first song's fade-in moves under the end, so the loop runs on into it.
    const std::size_t first = conditioned.empty() ? 0 : conditioned.front().size();
    const std::size_t w = std::min({output.size(), first, kSongFadeIn});
    const std::size_t len = output.size();
    for (std::size_t j = 0; j < w; ++j) output[len - w + j] += conditioned.front()[j];
    output.erase(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(w));

    const float rate = static_cast<float>(kStationRate);
    for (std::size_t s : starts) loop.info.song_starts.push_back(static_cast<float>(s > w ? s - w : 0) / rate);
    loop.info.length = static_cast<float>(output.size()) / rate;
    return loop;
}

// The same stream as join_station over the conditioned songs, without writing the repeats
// out nor moving the whole stream for the seam: every sample of the loop is summed where it
// ends up, the songs in order and the folded fade-in last, as the join adds them.
StationLoop assemble_station(std::vector<std::vector<float>> songs) {
    const float target = songs.empty() ? 0.0f : song_level(songs.front());
    std::vector<Conditioned> conditioned;
    conditioned.reserve(songs.size());
    for (std::size_t k = 0; k < songs.size(); ++k) {
        level_song(k, songs[k], target);
        conditioned.emplace_back(songs[k], kSongFadeOut, kSongFadeIn);
    }
    // Where each song starts in the joined stream before the fold, as join_station lays them.
    std::vector<std::size_t> starts;
    std::size_t len = 0;
    for (const Conditioned& song : conditioned) {
        const std::size_t s = len > kSongFadeIn ? len - kSongFadeIn : 0;
        starts.push_back(s);
        len = std::max(len, s + song.total);
    }
    const std::size_t first = conditioned.empty() ? 0 : conditioned.front().total;
    const std::size_t w = std::min({len, first, kSongFadeIn});

    StationLoop loop;
    std::vector<float>& output = loop.samples;
    output.assign(len - w, 0.0f);
    // Output sample i is the joined stream's sample i + w.
    by_pieces(output.size(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < conditioned.size(); ++k) {
            const Conditioned& song = conditioned[k];
            const std::size_t from = std::max(a + w, starts[k]), to = std::min(b + w, starts[k] + song.total);
            for (std::size_t p = from; p < to; ++p) output[p - w] += song.at(p - starts[k]);
        }
        // The fold: the first song's fade-in over the stream's last w samples.
        const std::size_t from = std::max(a + w, len - w), to = b + w;
        for (std::size_t p = from; p < to; ++p) output[p - w] += conditioned.front().at(p - (len - w));
    });

    const float rate = static_cast<float>(kStationRate);
    for (std::size_t s : starts) loop.info.song_starts.push_back(static_cast<float>(s > w ? s - w : 0) / rate);
    loop.info.length = static_cast<float>(output.size()) / rate;
    return loop;
}

StationBuild::StationBuild(std::span<const StationDef> table, SongHook on_song)
    : table_(table), on_song_(std::move(on_song)), remaining_(table.size()) {
    done_.streams.resize(table.size());
    done_.station_songs.resize(table.size());
    for (std::size_t s = 0; s < table.size(); ++s) {
        first_song_.push_back(songs_.size());
        remaining_[s].store(table[s].songs.size(), std::memory_order_relaxed);
        for (std::size_t k = 0; k < table[s].songs.size(); ++k) songs_.push_back({s, k, {}});
    }
}

void StationBuild::render_song(std::size_t j) {
    Slot& slot = songs_[j];
    slot.samples = table_[slot.station].songs[slot.song].render();
    if (on_song_) on_song_(slot.station, slot.song, slot.samples);
    // The last of a station's songs to arrive sees every other one's samples.
    if (remaining_[slot.station].fetch_sub(1, std::memory_order_acq_rel) == 1) finish_station(slot.station);
}

void StationBuild::finish_station(std::size_t station) {
    std::vector<std::vector<float>> songs;
    for (std::size_t k = 0; k < table_[station].songs.size(); ++k)
        songs.push_back(std::move(songs_[first_song_[station] + k].samples));
    StationLoop loop = assemble_station(std::move(songs));
    done_.streams[station] = encode_source(std::move(loop.samples), kStationRate, std::string(table_[station].name));
    done_.station_songs[station] = std::move(loop.info);
}

EncodedStations StationBuild::take() { return std::move(done_); }

EncodedStations render_stations(std::span<const StationDef> table, std::size_t workers) {
    StationBuild build(table);
    eng::for_each_task("a song", build.song_count(), workers, [&](std::size_t j) { build.render_song(j); });
    return build.take();
}

}  // namespace audio
