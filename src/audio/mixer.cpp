#include "audio/mixer.h"

#include <algorithm>
#include <cmath>


namespace audio {
namespace {

using eng::audio::PlaybackSettings;
using eng::audio::PlayMode;
using vehicles::VehicleKind;

constexpr std::size_t at(LoopKind k) { return static_cast<std::size_t>(k); }

// Below this much water the engine still runs.
constexpr float kDrownedAt = 0.7f;
constexpr float kRadioLevel = 0.3f;
// A screen over the game keeps the vehicle loops and the chase music down to these shares.
constexpr float kFocusVehicleShare = 0.2f;
constexpr float kFocusChaseShare = 0.3f;
constexpr float kEaseRate = 6.0f;

bool jet_powered(VehicleKind k) {
    return k == VehicleKind::ShoppingCart || k == VehicleKind::WashingMachine || k == VehicleKind::PrivateJet;
}

// How high each kind's engine sits over the common one.
float engine_pitch_factor(VehicleKind k) {
    switch (k) {
        case VehicleKind::Supercar: return 1.15f;
        case VehicleKind::SchoolBus: return 0.7f;
        case VehicleKind::MonsterTruck: return 0.8f;
        case VehicleKind::ShoppingCart: return 1.4f;
        case VehicleKind::Sofa: return 1.4f;
        case VehicleKind::Bulldozer: return 0.7f;
        default: return 1.0f;
    }
}

void mix_vehicle(const VehicleSound& v, AmbientMix& m) {
    const float s = std::abs(v.speed);
    const bool running = !v.wrecked && v.submersion < kDrownedAt;
    const bool winged = v.kind == VehicleKind::WashingMachine;
    auto& T = m.level;
    auto& P = m.pitch;
    if (running && jet_powered(v.kind)) {
        const float thrust = winged ? v.flight_throttle : std::max(v.throttle, 0.0f) + (v.boost_held ? 0.5f : 0.0f);
        T[at(LoopKind::Jet)] = 0.5f * thrust + 0.25f;
        P[at(LoopKind::Jet)] = 0.7f + 0.6f * thrust + s / 150.0f;
    }
    if (running) {
        if (winged) {
            T[at(LoopKind::Engine)] = 0.12f;
            P[at(LoopKind::Engine)] = 1.6f + 1.2f * v.flight_throttle;
        } else {
            T[at(LoopKind::Engine)] = 0.22f + 0.18f * std::abs(v.throttle);
            P[at(LoopKind::Engine)] = (0.55f + 1.5f * v.engine_level) * engine_pitch_factor(v.kind);
        }
    }
    // The wind follows the speed whatever state the vehicle is in. No vehicle reports how
    // rough its ground is yet, so the rumble loop stays silent.
    T[at(LoopKind::Wind)] = 0.5f * std::min(s / 50.0f, 1.0f);
    P[at(LoopKind::Wind)] = 0.8f + 0.6f * std::min(s / 80.0f, 1.0f);
    if (running && !jet_powered(v.kind) && v.boost_held && v.boost_charge > 0.0f) {
        T[at(LoopKind::Jet)] = 0.32f;
        P[at(LoopKind::Jet)] = 1.5f + std::min(s / 120.0f, 0.8f);
    }
}

// Whole stars, 0 to 5.
std::size_t chase_layers(float stars) {
    const float whole = std::floor(stars);
    if (!(whole > 0.0f)) return 0;
    return std::min<std::size_t>(std::size_t(std::min(whole, 255.0f)), 5);
}

float clean(float v) { return std::isnan(v) ? 0.0f : v; }
float loop_speed(float pitch) { return std::isnan(pitch) ? 1.0f : std::clamp(pitch, 0.2f, 4.0f); }

bool is_music(std::size_t k) { return k == at(LoopKind::Radio) || k >= at(LoopKind::Chase1); }

}  // namespace

std::size_t loop_slot(LoopKind kind) {
    switch (kind) {
        case LoopKind::Engine: return 0;
        case LoopKind::Jet: return 1;
        case LoopKind::Wind: return 2;
        case LoopKind::Rumble: return 3;
        case LoopKind::Rain: return 4;
        case LoopKind::Otherworld: return 5;
        case LoopKind::Radio: return 6;
        default: return at(kind);  // the stems, A to E, close the list as the chase layers do
    }
}

AmbientMix ambient_targets(const AmbientInputs& in) {
    AmbientMix m;
    m.pitch.fill(1.0f);
    auto& T = m.level;
    auto& P = m.pitch;
    if (in.vehicle) mix_vehicle(*in.vehicle, m);

    T[at(LoopKind::Radio)] = in.radio_on ? kRadioLevel * (1.0f - 0.85f * in.duck) : 0.0f;

    if (const std::size_t n = chase_layers(in.wanted_stars); n > 0) {
        const float layer = std::min(0.2f + 0.03f * float(n), 0.4f);
        for (std::size_t i = 0; i < n; ++i) T[at(LoopKind::Chase1) + i] = layer;
        T[at(LoopKind::Radio)] *= 0.3f;  // the radio drops under the chase music
    }

    // Where it is cold the weather falls as snow, and the rain gives way to the snow wind.
    T[at(LoopKind::Rain)] = in.in_other_reality ? 0.0f : 0.45f * in.rain * (1.0f - in.cold);
    if (const float w = (0.1f + 0.4f * in.snowfall) * (1.0f - in.damping) * in.cold; w > T[at(LoopKind::Wind)]) {
        T[at(LoopKind::Wind)] = w;
        P[at(LoopKind::Wind)] = 0.55f + 0.35f * in.snowfall;
    }
    if (const float g = 0.55f * in.sandstorm; g > T[at(LoopKind::Wind)]) {
        T[at(LoopKind::Wind)] = g;
        P[at(LoopKind::Wind)] = 0.75f + 0.3f * in.sandstorm;
    }
    T[at(LoopKind::Otherworld)] = in.otherworld_level;
    P[at(LoopKind::Otherworld)] = in.otherworld_pitch;

    if (in.focus) {
        for (std::size_t k = at(LoopKind::Engine); k <= at(LoopKind::Rumble); ++k) T[k] *= kFocusVehicleShare;
        for (std::size_t k = at(LoopKind::Chase1); k <= at(LoopKind::Chase5); ++k) T[k] *= kFocusChaseShare;
    }
    return m;
}

void start_ambient_loops(std::optional<eng::Res<SfxBank>> bank, eng::Commands commands) {
    if (!bank) return;
    for (std::size_t k = 0; k < kAmbientCount; ++k) {
        const auto kind = static_cast<LoopKind>(k);
        commands.spawn(kind, eng::audio::AudioPlayer{(*bank)->loops[loop_slot(kind)]},
                       PlaybackSettings{PlayMode::Loop, 0.0f, 1.0f});
    }
}

void mix_ambient_loops(eng::Res<eng::Time> time, eng::Res<AudioSettings> settings,
                       std::optional<eng::ResMut<common::StreetMusic>> duck,
                       std::optional<eng::Res<player::PlayerState>> player,
                       eng::Query<const vehicles::Vehicle&, const vehicles::VehicleInput&> vehicles,
                       std::optional<eng::Res<sky::Weather>> weather, std::optional<eng::Res<sky::SkyTint>> tint,
                       std::optional<eng::Res<common::UiFocus>> focus,
                       std::optional<eng::Res<chase::Wanted>> wanted,
                       std::optional<eng::Res<snow::Snowfall>> snowfall,
                       std::optional<eng::Res<realities::Ambience>> ambience,
                       eng::Query<const LoopKind&, PlaybackSettings&, const eng::audio::AudioSink*> loops,
                       eng::Local<std::array<float, kAmbientCount>> levels) {
    AmbientInputs in;
    if (player && (*player)->vehicle) {
        if (auto driven = vehicles.get(*(*player)->vehicle)) {
            const auto& [v, input] = *driven;
            in.vehicle = VehicleSound{v.forward_speed, v.engine_level, v.boost_charge, v.throttle, v.submersion,
                                      v.wrecked,       v.kind,         input.throttle, input.boost};
        }
    }
    in.radio_on = settings->radio_on;
    if (duck) {
        in.duck = (*duck).read().level;
        if (in.duck != 0.0f) (*duck)->level = 0.0f;
    }
    if (ambience) {
        in.otherworld_level = (*ambience)->volume;
        in.otherworld_pitch = (*ambience)->speed;
        in.in_other_reality = (*ambience)->room != realities::kNoRoom;
    }
    if (wanted) in.wanted_stars = (*wanted)->stars;
    if (weather) in.rain = (*weather)->rain;
    if (tint) {
        in.cold = (*tint)->north;
        in.damping = (*tint)->tunnel;
        in.sandstorm = (*tint)->sandstorm;
    }
    if (snowfall) in.snowfall = (*snowfall)->amount;
    in.focus = focus && (*focus)->ui_open;

    const AmbientMix target = ambient_targets(in);
    const float c = std::min(kEaseRate * time->delta_secs(), 1.0f);
    std::array<float, kAmbientCount>& level = *levels;
    for (std::size_t k = 0; k < kAmbientCount; ++k) level[k] += c * (clean(target.level[k]) - level[k]);

    const float music = settings->master_volume * settings->music_volume;
    const float effects = settings->master_volume * settings->effects_volume;
    for (auto [kind, playback, sink] : loops) {
        const std::size_t k = at(kind);
        if (k >= kAmbientCount) continue;
        playback.volume = clean(level[k] * (is_music(k) ? music : effects));
        if (!is_music(k)) playback.speed = loop_speed(target.pitch[k]);
        if (sink) {
            sink->set_volume(playback.volume);
            sink->set_speed(playback.speed);
        }
    }
}

}  // namespace audio
