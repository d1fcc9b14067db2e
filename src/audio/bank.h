#pragma once
// The sound bank: every variant of the one-shot and held sounds, finished, encoded as an
// in-memory WAV and kept as an audio asset, made once at start-up on worker threads.
#include <array>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <vector>

#include "common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/audio.h"

namespace audio {

using common::Sfx;
using SoundHandle = eng::Handle<eng::audio::AudioSource>;
using SoundAssets = eng::Assets<eng::audio::AudioSource>;

// Each id's variants, in the order they were made; no list is empty.
using SfxMap = std::unordered_map<Sfx, std::vector<SoundHandle>>;

// Where each song of a station's loop begins, and the loop's length, in seconds.
struct StationInfo {
    std::vector<float> song_starts;
    float length = 0.0f;
};

inline constexpr std::size_t kLoopCount = 12;
inline constexpr std::size_t kStationCount = 5;

// The finished sounds the players pick from. Inserted once the build is done, read-only after.
struct SfxBank {
    SfxMap sfx;
    // The long loops in building order: engine, jet, low noise, band noise, hiss, hum, the
    // first station's stream, then the five music stems A..E.
    std::array<SoundHandle, kLoopCount> loops;
    std::vector<SoundHandle> stations;        // one endless stream per station, in station order
    std::vector<StationInfo> station_songs;   // the songs' start times per station
};

// How the variants of an id are finished: held loops keep no fades and are filtered across
// their seam.
struct Finishing {
    float cutoff_hz = 6000.0f;
    float peak = 0.62f;
    bool loop = false;
};
Finishing finishing_for(Sfx id);

// The per-variant step: finishes the buffer and wraps its 44100 Hz WAV image as a sound,
// releasing the floats. Pure, so variants can be finished on any thread.
eng::audio::AudioSource finish_variant(std::vector<float> buffer, const Finishing& finishing);

// Adds the finished variants of `id` to the store and files their handles under `id`,
// replacing (and so releasing) any list it had.
void register_sfx(SoundAssets& assets, SfxMap& map, Sfx id, std::vector<eng::audio::AudioSource> variants);

// One variant of the bank: its id and the generator call that makes it.
struct SfxRecipe {
    Sfx id;
    std::function<std::vector<float>()> render;
};
// Every variant, ids in the bank's building order and each id's variants in their order.
std::vector<SfxRecipe> sfx_recipes();

// Renders and finishes every variant on `workers` threads, then adds them to the store and
// the map here, in the building order: the same store and map on any thread count.
SfxMap build_sfx_map(SoundAssets& assets, std::size_t workers);

// The start-up system: builds the map on every processor, logs the time and inserts the bank.
void build_sfx_bank(eng::Commands commands, eng::ResMut<SoundAssets> assets);

}  // namespace audio
