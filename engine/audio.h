#pragma once
// Sound: WAV bytes decoded to float samples, our own mixer, and the SDL2 device
// that pulls from it. Without a device the mixer still runs, silently.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/expected.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace eng::audio {

// Decoded samples, interleaved when stereo, nominally -1 … 1. Exactly one of the
// two stores is filled: 16-bit files stay 16-bit, half the memory of floats, and
// the mixer converts as it plays.
struct Sound {
    Sound() = default;
    Sound(std::uint32_t rate, std::uint16_t channel_count, std::vector<float> floats)
        : sample_rate(rate), channels(channel_count), samples(std::move(floats)) {}
    Sound(std::uint32_t rate, std::uint16_t channel_count, std::vector<std::int16_t> pcm)
        : sample_rate(rate), channels(channel_count), pcm16(std::move(pcm)) {}

    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;  // 1 or 2
    std::vector<float> samples;
    std::vector<std::int16_t> pcm16;  // x / 32768 is the sample

    std::size_t sample_count() const { return samples.size() + pcm16.size(); }
    std::size_t frames() const { return channels ? sample_count() / channels : 0; }
    float sample(std::size_t i) const { return pcm16.empty() ? samples[i] : float(pcm16[i]) * (1.0f / 32768.0f); }
    std::vector<float> to_floats() const;
};

// RIFF/WAVE with integer PCM of 16 bits (kept as 16 bits) or IEEE floats of 32
// bits, one or two channels, any rate. Anything else, or a broken header, is an error.
Expected<Sound> decode_wav(std::span<const std::uint8_t> bytes);

enum class PlayMode { Once, Loop };

struct PlaybackSettings {
    PlayMode mode = PlayMode::Once;
    float volume = 1.0f;  // linear gain
    float speed = 1.0f;   // changes pitch and tempo together
    bool paused = false;
};

using PlayerId = std::uint64_t;

// Sums every playing sound into the device's buffer, resampling each to the
// device rate by linear interpolation. Safe to call from the game thread and
// the audio thread at once.
class Mixer {
public:
    Mixer(std::uint32_t sample_rate, std::uint16_t channels);

    std::uint32_t sample_rate() const { return rate_; }
    std::uint16_t channels() const { return channels_; }

    PlayerId play(std::shared_ptr<const Sound> sound, PlaybackSettings settings);
    void set_volume(PlayerId id, float volume);
    void set_speed(PlayerId id, float speed);
    void set_paused(PlayerId id, bool paused);
    // Ends at once, without a fade.
    void stop(PlayerId id);
    // True until a one-shot has played to its end or the player was stopped.
    bool is_playing(PlayerId id) const;
    std::size_t playing_count() const;
    // The one-shots that reached their end since the last call.
    std::vector<PlayerId> take_finished();
    // The same into `out`, which trades its room with the mixer's list: neither is made anew.
    void take_finished(std::vector<PlayerId>& out);

    // Fills `out` (frames × channels, interleaved), clipped to -1 … 1.
    void mix(std::span<float> out);
    // Moves every player on by `frames` device frames without producing sound.
    void advance(std::size_t frames);

private:
    struct Player {
        PlayerId id;
        std::shared_ptr<const Sound> sound;
        PlaybackSettings settings;
        double position = 0;  // in source frames
        bool ended = false;
    };
    Player* find(PlayerId id);
    const Player* find(PlayerId id) const;
    void run(Player& p, float* out, std::size_t frames);
    template <typename Sample>
    void run_samples(Player& p, const Sample* src, float* out, std::size_t frames);
    void sweep_ended();

    std::uint32_t rate_;
    std::uint16_t channels_;
    mutable std::mutex mutex_;
    std::vector<Player> players_;
    std::vector<PlayerId> finished_;
    PlayerId next_id_ = 1;
};

// A player's start as a capture output saw it.
struct PlayerStart {
    double at_seconds = 0;  // of captured sound before it
    PlayerId id = 0;
    std::string asset;
};

// The audio device. Opening never fails: with no device, or SDL's dummy driver,
// the game runs silent, says so in one log line, and `tick` keeps time instead.
// A capture output has no device either: `tick` mixes into memory, so what the
// game played can be checked afterwards, and it can write that as a WAV when it
// closes.
class AudioOutput {
public:
    static std::unique_ptr<AudioOutput> open();
    // `wav_at_exit` empty: kept in memory only.
    static std::unique_ptr<AudioOutput> capture(std::filesystem::path wav_at_exit = {},
                                                std::uint32_t sample_rate = 48000);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Mixer& mixer() { return *mixer_; }
    const std::shared_ptr<Mixer>& shared_mixer() const { return mixer_; }
    bool silent() const { return device_ == 0 && !capturing_; }
    bool capturing() const { return capturing_; }

    // Once a frame with the real frame length: a silent output advances the
    // players so one-shots still end, a capture mixes that much sound; a real
    // device keeps its own time.
    void tick(double seconds);

    // Told by whoever starts a player; a capture logs and keeps it.
    void note_start(PlayerId id, std::string_view asset);
    const std::vector<PlayerStart>& starts() const { return starts_; }
    // Interleaved stereo at the mixer's rate.
    const std::vector<float>& captured() const { return captured_; }
    // As 16-bit PCM.
    Expected<void> write_wav(const std::filesystem::path& path) const;

private:
    AudioOutput() = default;
    std::shared_ptr<Mixer> mixer_;
    std::uint32_t device_ = 0;
    double pending_frames_ = 0;
    bool capturing_ = false;
    std::filesystem::path wav_at_exit_;
    std::vector<float> captured_;
    std::vector<PlayerStart> starts_;
};

// ---- On entities -------------------------------------------------------------

// A sound asset (in Assets<AudioSource>): decoded samples, shared with the
// mixer for as long as they play, even after the asset is gone.
struct AudioSource {
    std::shared_ptr<const Sound> sound;
    std::string name;  // for logs; may be empty

    static Expected<AudioSource> from_wav(std::span<const std::uint8_t> bytes);
};

// A sound for an entity to play, with `PlaybackSettings` beside it (or the
// defaults). A one-shot's entity is despawned when the sound ends (at once
// when the handle names no asset).
struct AudioPlayer {
    Handle<AudioSource> source;
};

// Put on the entity when its sound starts: the way to change it while it plays.
// Removing it (or despawning the entity) stops the sound at once.
class AudioSink {
public:
    AudioSink(std::shared_ptr<Mixer> mixer, PlayerId id) : mixer_(std::move(mixer)), id_(id) {}
    void set_volume(float volume) const { mixer_->set_volume(id_, volume); }
    void set_speed(float speed) const { mixer_->set_speed(id_, speed); }
    void set_paused(bool paused) const { mixer_->set_paused(id_, paused); }
    bool is_playing() const { return mixer_->is_playing(id_); }
    PlayerId id() const { return id_; }

    static void on_remove(World& w, Entity e);

private:
    std::shared_ptr<Mixer> mixer_;
    PlayerId id_;
};

// The output device, as a resource.
struct Audio {
    // The device is opened, fed and closed from the main thread only.
    using main_thread_only = void;
    std::unique_ptr<AudioOutput> output;
};

// Opens the output (silent without a device, or a capture), keeps
// Assets<AudioSource> and runs the players: started in PostUpdate, one-shots
// despawned when done, silent time kept and unused sounds dropped in Last.
struct AudioPlugin {
    bool capture = false;
    std::filesystem::path capture_wav{};  // written when the output closes; empty: none
    void build(App& app) const;
};

}  // namespace eng::audio
