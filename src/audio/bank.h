#pragma once
// The sound bank: every variant of the one-shot and held sounds, the long loops and the radio
// stations, finished, encoded as in-memory WAVs and kept as audio assets. Made once, on worker
// threads beside the loading screen, and added to the store when all of it is done.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/audio.h"
#include "engine/jobs.h"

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
inline constexpr std::size_t kAmbientLoopCount = 6;  // slots 1-6, before the first station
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

// A buffer's WAV image at `rate` as a named sound, the floats released.
eng::audio::AudioSource encode_source(std::vector<float> buffer, std::uint32_t rate, std::string name = {});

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

struct StationDef;

// Everything the build makes, finished and encoded, not yet in any store.
struct BankParts {
    std::vector<std::pair<Sfx, std::vector<eng::audio::AudioSource>>> sfx;  // ids in building order
    std::array<eng::audio::AudioSource, kAmbientLoopCount> ambient;        // loop slots 1-6
    std::vector<eng::audio::AudioSource> stations;
    std::vector<StationInfo> station_songs;
    std::vector<eng::audio::AudioSource> stems;  // A..E
};

// Renders the variants of `recipes`, the ambient loops, the songs of `stations` and the stems
// as tasks on `workers` threads, costliest first, and finishes and encodes each; the parts do
// not depend on the thread count. A station that plays "Tumba Dushi" lends it to the conga
// loop, so that song is rendered once.
BankParts make_bank_parts(std::span<const SfxRecipe> recipes, std::span<const StationDef> stations,
                          std::size_t workers);
// The whole bank: every recipe and the five stations.
BankParts make_bank_parts(std::size_t workers);

// Adds the parts to the store in the building order (the ids, loops 1-6, the stations, the
// stems) and files their handles; loop slot 7 is a second handle to the first station.
SfxBank add_bank(SoundAssets& assets, BankParts parts);

// The build while it runs beside the frames; gone once the bank is inserted.
struct PendingBank {
    eng::BackgroundTask<BankParts> task;
    std::chrono::steady_clock::time_point started;
};

// The start-up system: starts the whole build on its own thread and returns at once.
void build_sfx_bank(eng::Commands commands);
// Every frame until the build is done: then adds its assets here, on the main thread, inserts
// the bank and logs how long the whole build took.
void collect_sfx_bank(eng::Commands commands, std::optional<eng::ResMut<PendingBank>> pending,
                      eng::ResMut<SoundAssets> assets);

}  // namespace audio
