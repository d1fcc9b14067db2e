#pragma once
// The twelve ambient loops: started silent when play begins, then levelled every frame from
// the state of the game (the player's vehicle, the radio, the weather, the chase).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "audio/audio_settings.h"
#include "audio/bank.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/audio.h"
#include "player_state/player_state.h"
#include "realities_state/realities_state.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "vehicles/vehicle.h"

namespace audio {

// Which ambient loop a player entity is. Radio and the chase layers are music; the rest effects.
enum class LoopKind : std::uint8_t {
    Engine = 0,
    Jet = 1,
    Wind = 2,
    Rumble = 3,
    Radio = 4,
    Rain = 5,
    Otherworld = 6,
    Chase1 = 7,
    Chase2 = 8,
    Chase3 = 9,
    Chase4 = 10,
    Chase5 = 11,
};

// The bank's loop slot that holds each kind's sound: the bank keeps its loops in building
// order, which is not the order of the kinds.
std::size_t loop_slot(LoopKind kind);

// The driven vehicle as its sounds hear it.
struct VehicleSound {
    float speed = 0.0f;            // forward, signed
    float engine_level = 0.0f;     // revs, 0 to 1
    float boost_charge = 0.0f;     // reserve, 0 to 1
    float flight_throttle = 0.0f;  // the lever of the washing machine with wings
    float submersion = 0.0f;
    bool wrecked = false;
    vehicles::VehicleKind kind = vehicles::VehicleKind::PickupTruck;
    float throttle = 0.0f;         // the driver's, -1 to 1
    bool boost_held = false;
};

// Everything the mix depends on in one frame.
struct AmbientInputs {
    std::optional<VehicleSound> vehicle;
    bool radio_on = true;
    float duck = 0.0f;          // live music near the player, 0 to 1
    float wanted_stars = 0.0f;
    float rain = 0.0f;
    float cold = 0.0f;          // how wintry the place is
    float damping = 0.0f;       // how shut in (a tunnel)
    float sandstorm = 0.0f;
    float snowfall = 0.0f;
    float otherworld_level = 0.0f;
    float otherworld_pitch = 1.0f;
    bool in_other_reality = false;
    bool focus = false;         // a screen holds the keyboard and mouse
};

inline constexpr std::size_t kAmbientCount = 12;

// Each loop's wanted level (before the player's volumes) and pitch, by `LoopKind` number.
struct AmbientMix {
    std::array<float, kAmbientCount> level{};
    std::array<float, kAmbientCount> pitch{};
};
AmbientMix ambient_targets(const AmbientInputs& in);

// Spawns the twelve loops, silent, from the bank's looping sounds.
void start_ambient_loops(std::optional<eng::Res<SfxBank>> bank, eng::Commands commands);

// Eases every loop towards its target on the game clock and sets its player.
void mix_ambient_loops(eng::Res<eng::Time> time, eng::Res<AudioSettings> settings,
                       std::optional<eng::ResMut<common::StreetMusic>> duck,
                       std::optional<eng::Res<player::PlayerState>> player,
                       eng::Query<const vehicles::Vehicle&, const vehicles::VehicleInput&> vehicles,
                       std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<sky::SkyTint>> tint,
                       std::optional<eng::Res<common::UiFocus>> focus,
                       std::optional<eng::Res<chase::Wanted>> wanted,
                       std::optional<eng::Res<snow::Snowfall>> snowfall,
                       std::optional<eng::Res<realities::Ambience>> ambience,
                       eng::Query<const LoopKind&, eng::audio::PlaybackSettings&, const eng::audio::AudioSink*> loops,
                       eng::Local<std::array<float, kAmbientCount>> levels);

}  // namespace audio
