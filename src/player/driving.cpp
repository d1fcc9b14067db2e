#include "player/driving.h"

#include <array>
#include <cstdint>

#include "wardrobe/wardrobe.h"

namespace player {
namespace {

using eng::KeyCode;
using vehicles::VehicleKind;

struct Horn {
    common::Sfx sound = common::Sfx::Horn;
    float cooldown = 0.0f;
    float volume = 1.0f;
};

// How long each of the wardrobe's horns sounds before it can honk again, by its row.
constexpr std::array<float, wardrobe::HORNS.size()> kHornCooldowns{0.45f, 0.8f, 1.4f, 1.5f, 2.5f};
// The ice-cream van plays its own tune whatever horn the wardrobe fitted.
constexpr Horn kVanHorn{common::Sfx::IceCreamJingle, 3.0f, 1.3f};
constexpr common::Sfx kSirenSound = common::Sfx::Click;

// A row the wardrobe does not know falls back to the standard horn.
Horn horn_for(std::uint8_t row) {
    const std::size_t r = row < wardrobe::HORNS.size() ? row : 0;
    return Horn{wardrobe::HORNS[r].sound, kHornCooldowns[r]};
}

bool driving_flies(VehicleKind kind) {
    return kind == VehicleKind::WashingMachine || kind == VehicleKind::PrivateJet || kind == VehicleKind::Helicopter;
}

bool has_siren(VehicleKind kind) { return kind == VehicleKind::PoliceCruiser || kind == VehicleKind::FireTruck; }

float axis(const eng::ButtonInput<KeyCode>& keys, KeyCode plus, KeyCode minus) {
    return (keys.pressed(plus) ? 1.0f : 0.0f) - (keys.pressed(minus) ? 1.0f : 0.0f);
}

void steer_aircraft(const eng::ButtonInput<KeyCode>& keys, vehicles::VehicleInput& in) {
    in.pitch = axis(keys, KeyCode::KeyW, KeyCode::KeyS);
    in.roll = axis(keys, KeyCode::KeyD, KeyCode::KeyA);
    in.steer = in.roll;
    in.yaw = axis(keys, KeyCode::KeyE, KeyCode::KeyQ);
    in.power = axis(keys, KeyCode::ShiftLeft, KeyCode::ControlLeft);
    in.handbrake = keys.pressed(KeyCode::Space);
    in.throttle = 0.0f;
    in.boost = false;
}

// Pitch, yaw and power stay as they are: only the flight models read them.
void steer_ground(const eng::ButtonInput<KeyCode>& keys, vehicles::VehicleInput& in) {
    in.throttle = axis(keys, KeyCode::KeyW, KeyCode::KeyS);
    in.steer = axis(keys, KeyCode::KeyD, KeyCode::KeyA);
    in.roll = axis(keys, KeyCode::KeyE, KeyCode::KeyQ);
    in.handbrake = keys.pressed(KeyCode::Space);
    in.boost = keys.pressed(KeyCode::ShiftLeft);
}

}  // namespace

void drive_vehicle(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                   eng::Res<economy::Stats> stats, eng::ResMut<PlayerState> state,
                   eng::Query<eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput&, const eng::GlobalTransform&>
                       vehicles,
                   eng::MessageWriter<vehicles::ResetVehicle> resets, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::GameEvent> events) {
    if (!state->vehicle) return;
    auto found = vehicles.get(*state->vehicle);
    if (!found) return;
    auto& [car, input, transform] = *found;

    // A menu over the game lets go of everything and holds the car where it is.
    if (focus->ui_open) {
        input = vehicles::VehicleInput{};
        input.handbrake = true;
        return;
    }
    if (driving_flies(car->kind))
        steer_aircraft(*keys, input);
    else
        steer_ground(*keys, input);

    if (keys->just_pressed(KeyCode::KeyR)) resets.write(vehicles::ResetVehicle{*state->vehicle, std::nullopt});

    const glm::vec3 at = transform.translation();
    const auto honk = [&] { events.write(common::GameEvent{common::event::Honk{at, true}}); };
    if (has_siren(car->kind)) {
        if (!keys->just_pressed(KeyCode::KeyH)) return;
        const bool on = !car->siren_on;
        car.write().siren_on = on;
        sounds.write(common::PlaySfx{std::nullopt, 1.0f, on ? 1.4f : 0.8f, kSirenSound});
        if (on) honk();
        return;
    }
    if (!keys->pressed(KeyCode::KeyH) || state->horn_cooldown > 0.0f) return;
    const Horn horn = car->kind == VehicleKind::IceCreamVan ? kVanHorn : horn_for(stats->horn);
    state->horn_cooldown = horn.cooldown;
    sounds.write(common::PlaySfx{at, horn.volume, 1.0f, horn.sound});
    honk();
}

}  // namespace player
