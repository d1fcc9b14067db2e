#pragma once
// Playing the bank's sounds on request: one-shots from `PlaySfx`, held loops kept alive by
// their owners' `HoldSfx`. Loudness is the request's level times the player's volumes, and
// for a placed sound its distance fall-off from the game camera.
#include <cstdint>
#include <vector>

#include "audio/audio_settings.h"
#include "audio/bank.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "engine/transform.h"

namespace audio {

// A playing one-shot; its entity goes when the sound ends.
struct SfxInstance {
    Sfx kind = Sfx::Crash;
};

// A loop an owner holds. `level` is the smoothed loudness before the player's volumes.
struct HeldLoop {
    eng::Entity owner;
    float volume = 0.0f;  // as last requested
    float pitch = 1.0f;   // as last requested
    float age = 0.0f;     // seconds since the last request
    float level = 0.0f;
    Sfx kind = Sfx::Crash;
};

// update_held_loops' working lists, kept between frames.
struct HeldLoopLists {
    std::vector<HeldLoop*> held;
    std::vector<HeldLoop> started;  // this frame's new loops, before their commands run
    // A street's engines, tyres and wind at once, before play.
    HeldLoopLists() {
        held.reserve(64);
        started.reserve(16);
    }
};

// How much of a placed sound is heard `metres` from the listener: 1 at the listener, a half at 18 m.
float distance_gain(float metres);

// How many one-shots of a kind may play at once.
std::uint32_t one_shot_cap(Sfx kind);

void play_one_shots(eng::MessageReader<common::PlaySfx> requests, eng::Res<eng::Time> time,
                    eng::Res<AudioSettings> settings, std::optional<eng::Res<SfxBank>> bank,
                    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                    eng::Query<const SfxInstance&> playing, eng::Commands commands);

void update_held_loops(eng::MessageReader<common::HoldSfx> requests, eng::Res<eng::RealTime> real,
                       eng::Res<AudioSettings> settings, std::optional<eng::Res<SfxBank>> bank,
                       std::optional<eng::Res<common::UiFocus>> focus,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const eng::GlobalTransform&> placed,
                       eng::Query<eng::Entity, HeldLoop&, eng::audio::PlaybackSettings&,
                                  const eng::audio::AudioSink*> loops,
                       eng::Commands commands, eng::Local<HeldLoopLists> lists);

}  // namespace audio
