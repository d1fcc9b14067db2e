#pragma once
// Sound: WAV bytes decoded to float samples, our own mixer, and the SDL2 device
// that pulls from it. Without a device the mixer still runs, silently.
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/expected.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace eng::audio {

// Decoded samples, interleaved when stereo, nominally -1 … 1.
struct Sound {
    std::uint32_t sample_rate = 0;
    std::uint16_t channels = 0;  // 1 or 2
    std::vector<float> samples;

    std::size_t frames() const { return channels ? samples.size() / channels : 0; }
};

// RIFF/WAVE with integer PCM of 16 bits or IEEE floats of 32 bits, one or two
// channels, any rate. Anything else, or a broken header, is an error.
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
    void sweep_ended();

    std::uint32_t rate_;
    std::uint16_t channels_;
    mutable std::mutex mutex_;
    std::vector<Player> players_;
    std::vector<PlayerId> finished_;
    PlayerId next_id_ = 1;
};

// The audio device. Opening never fails: with no device, or SDL's dummy driver,
// the game runs silent, says so in one log line, and `tick` keeps time instead.
class AudioOutput {
public:
    static std::unique_ptr<AudioOutput> open();
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Mixer& mixer() { return *mixer_; }
    const std::shared_ptr<Mixer>& shared_mixer() const { return mixer_; }
    bool silent() const { return device_ == 0; }

    // Once a frame with the real frame length: a silent output advances the
    // players so one-shots still end; a real device keeps its own time.
    void tick(double seconds);

private:
    AudioOutput() = default;
    std::shared_ptr<Mixer> mixer_;
    std::uint32_t device_ = 0;
    double pending_frames_ = 0;
};

// ---- On entities -------------------------------------------------------------

// A sound asset (in Assets<AudioSource>): decoded samples, shared with the
// mixer for as long as they play, even after the asset is gone.
struct AudioSource {
    std::shared_ptr<const Sound> sound;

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
    std::unique_ptr<AudioOutput> output;
};

// Opens the output (silent without a device), keeps Assets<AudioSource> and runs
// the players: started in PostUpdate, one-shots despawned when done, silent time
// kept and unused sounds dropped in Last.
struct AudioPlugin {
    void build(App& app) const;
};

}  // namespace eng::audio
