#include "audio/stations.h"

#include <algorithm>
#include <cmath>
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

std::vector<float> condition_song(std::size_t k, std::vector<float> x, float target, std::size_t fade_out,
                                  std::size_t fade_in) {
    const std::size_t n = x.size();
    if (k != 0 && n > 0) {
        soft_clip(x);
        const float rms = song_level(x);
        // fmin takes the other operand when one is NaN.
        const float gain = std::fmin(target / std::max(rms, 1e-6f), 0.95f / std::max(peak_of(x), 1e-6f));
        for (float& v : x) v *= gain;
    }
    if (n > 1) {
        for (std::size_t j = 0; j < std::min(n / 2, kDeclick); ++j) {
            const float ramp = static_cast<float>(j) / static_cast<float>(kDeclick);
            x[j] *= ramp;
            x[n - 1 - j] *= ramp;
        }
    }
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

StationLoop assemble_station(std::vector<std::vector<float>> songs) {
    const float target = songs.empty() ? 0.0f : song_level(songs.front());
    std::vector<std::vector<float>> conditioned;
    conditioned.reserve(songs.size());
    for (std::size_t k = 0; k < songs.size(); ++k)
        conditioned.push_back(condition_song(k, std::move(songs[k]), target, kSongFadeOut, kSongFadeIn));
    return join_station(conditioned);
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
