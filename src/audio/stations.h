#pragma once
// The radio's stations: each one endless stream of its songs, the later songs levelled to the
// first, every song faded into the one before and the end faded into the start, with the
// table of where each song begins for the NOW PLAYING card.
#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "audio/bank.h"
#include "engine/audio.h"

namespace audio {

inline constexpr std::uint32_t kStationRate = 22050;
// Songs overlap by their fade-in, and the loop's end runs into its start the same way.
inline constexpr std::size_t kSongFadeIn = 55125;  // 2.5 s
inline constexpr std::size_t kSongFadeOut = 88200;  // 4 s

using SongRender = std::vector<float> (*)();
struct StationSong {
    std::string_view title;
    SongRender render;
};
struct StationDef {
    std::string_view name;
    std::span<const StationSong> songs;
};
// The five stations in dial order, each song list in the order the stream plays it.
extern const std::array<StationDef, kStationCount> STATION_SONGS;

// A station's target level: the RMS of its first song as rendered, summed in index order.
float song_level(std::span<const float> song);

// Readies song `k` of a station for the stream: a later song is soft-clipped and brought to
// `target` RMS (its peak kept to 0.95); every song gets 5 ms de-click ramps, is repeated up to
// four times to last 70 s, and fades out over `fade_out` and in over `fade_in` samples.
std::vector<float> condition_song(std::size_t k, std::vector<float> song, float target, std::size_t fade_out,
                                  std::size_t fade_in);

struct StationLoop {
    std::vector<float> samples;  // 22050 Hz, its end running on into its start
    StationInfo info;
};
// Lays conditioned songs one after another, each starting `kSongFadeIn` before the previous
// one ends, then folds the first song's fade-in over the end so the loop has no seam.
StationLoop join_station(std::span<const std::vector<float>> conditioned);
// Levels, conditions and joins one station's songs as rendered, playlist order.
StationLoop assemble_station(std::vector<std::vector<float>> songs);

// The stations encoded, in the order of their table.
struct EncodedStations {
    std::vector<eng::audio::AudioSource> streams;  // named by the station
    std::vector<StationInfo> station_songs;
};

// The songs of a station table as independent tasks: render_song(j) renders the j-th song
// (stations in order, songs in order), and whichever task brings a station's last song
// assembles and encodes that station. Tasks may run on any threads at once; the result does
// not depend on their order.
class StationBuild {
public:
    // `on_song` sees every song as rendered, before its station takes it.
    using SongHook = std::function<void(std::size_t station, std::size_t song, std::span<const float> samples)>;

    explicit StationBuild(std::span<const StationDef> table, SongHook on_song = {});

    std::size_t song_count() const { return songs_.size(); }
    void render_song(std::size_t j);
    // Once every song has been rendered.
    EncodedStations take();

private:
    struct Slot {
        std::size_t station = 0;
        std::size_t song = 0;
        std::vector<float> samples;
    };
    void finish_station(std::size_t station);

    std::span<const StationDef> table_;
    SongHook on_song_;
    std::vector<Slot> songs_;
    std::vector<std::size_t> first_song_;               // per station, its first slot
    std::vector<std::atomic<std::size_t>> remaining_;   // per station, songs still to come
    EncodedStations done_;
};

// Every song of `table` as a task on `workers` threads, then the encoded stations.
EncodedStations render_stations(std::span<const StationDef> table, std::size_t workers);

}  // namespace audio
