#include "player/boarding.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "worldgen/queries.h"

namespace player {
namespace {

using vehicles::VehicleKind;

constexpr float kReach = 2.2f;           // m from the vehicle's box
constexpr float kKeyCooldown = 0.4f;     // s between two F presses that count
constexpr float kBoldExitSpeed = 9.0f;   // m/s; faster and the player tumbles
constexpr float kCapsuleAboveFeet = 0.83f;
constexpr float kFootDistance = 6.0f;
constexpr common::Sfx kEnterExitSound = common::Sfx::Thud;
constexpr std::uint8_t kEarnings = 1, kLongNotice = 2;  // notice styles
constexpr vehicles::VehicleInput kBraked{.handbrake = true};

bool flies(VehicleKind kind) {
    return kind == VehicleKind::WashingMachine || kind == VehicleKind::PrivateJet || kind == VehicleKind::Helicopter;
}

std::string_view name_of(VehicleKind kind) { return vehicles::vehicle_spec(kind).name; }

std::string named(std::optional<eng::Entity> e) { return e ? fmt::format("{}", *e) : std::string("none"); }

// The vehicle's own heading: its backward axis laid flat, as the yaw a person faces it with.
float heading_of(glm::quat q) {
    const glm::vec3 back = q * glm::vec3(0.0f, 0.0f, 1.0f);
    glm::vec2 flat(back.x, back.z);
    flat = glm::length(flat) > 1e-6f ? glm::normalize(flat) : glm::vec2(0.0f, 1.0f);
    return std::atan2(flat.x, flat.y);
}

// Distance from a point to a vehicle's body box; 0 inside it.
float box_distance(const eng::GlobalTransform& g, glm::vec3 half_extents, glm::vec3 point) {
    const glm::vec3 local = glm::vec3(glm::inverse(g.m) * glm::vec4(point, 1.0f));
    return glm::length(glm::max(glm::abs(local) - half_extents, glm::vec3(0.0f)));
}

void release(vehicles::Vehicle& car, vehicles::VehicleInput* input) {
    car.controller = vehicles::kNobody;
    if (input) *input = kBraked;
}

void follow_vehicle(camera::CamRig& rig, eng::Entity vehicle, const vehicles::Vehicle& car) {
    rig.mode = camera::Driving{vehicle, flies(car.kind), glm::length(car.half_extents)};
}

std::optional<eng::Entity> followed(const camera::CamRig& rig) {
    if (const auto* foot = std::get_if<camera::OnFoot>(&rig.mode)) return foot->target;
    if (const auto* drive = std::get_if<camera::Driving>(&rig.mode)) return drive->target;
    return std::nullopt;
}

// The vehicle went from under the player: stand where the camera looks, above the floor there.
void land_at_focus(eng::Commands& commands, PlayerState& state, camera::CamRig& rig,
                   const characters::CharacterAssets& assets, const worldgen::IslandLayout& layout) {
    const glm::vec3 focus = rig.look;
    const float floor = std::max(worldgen::floor_height_at(layout, focus), 0.0f);
    exit_to_foot(commands, state, rig, assets, {focus.x, floor + kCapsuleAboveFeet + 1.0f, focus.z}, rig.yaw,
                 glm::vec3(0.0f));
}

void get_in(eng::Entity vehicle, vehicles::Vehicle& car, const economy::Stats& stats, eng::Commands& commands,
            PlayerState& state, camera::CamRig& rig, eng::MessageWriter<common::CarJacked>& carjacks,
            eng::MessageWriter<common::Notify>& notices, eng::MessageWriter<common::PlaySfx>& sounds) {
    if (car.wrecked) {
        notices.write({"THIS VEHICLE IS A FORMER VEHICLE", kEarnings});
        return;
    }
    if (car.controller == vehicles::kNonPlayer) {
        carjacks.write({vehicle});
        notices.write({"You 'borrowed' a car. The owner seems fine with it. (They are not.)", kLongNotice});
    }
    car.alien_engine = economy::feature_active(stats, economy::Feature::AlienEngine);
    car.rocket_boost = economy::feature_active(stats, economy::Feature::RocketBoost);
    const std::uint32_t levels = economy::tuning_levels(stats, eng::code_of(car.kind));
    car.handling = vehicles::tuned_handling(car.kind, levels);
    car.nitro = 1.0f + 0.2f * static_cast<float>(levels >> 24);
    if (car.kind == VehicleKind::WashingMachine || car.kind == VehicleKind::PrivateJet)
        notices.write({"WASHING MACHINE: Shift/Ctrl throttle, W/S pitch, A/D roll, Q/E yaw, Space brake.", kLongNotice});
    if (car.kind == VehicleKind::Helicopter)
        notices.write({"HELICOPTER: Shift up, Ctrl down (let go: it hovers), W/S/A/D lean it that way, Q/E turn.",
                       kLongNotice});
    enter_vehicle(commands, state, rig, vehicle, car);
    sounds.write({std::nullopt, 0.6f, 1.0f, kEnterExitSound});
}

void get_out(vehicles::Vehicle& car, vehicles::VehicleInput* input, const eng::GlobalTransform& g, glm::vec3 velocity,
             const worldgen::IslandLayout& layout, const characters::CharacterAssets& assets, eng::Commands& commands,
             PlayerState& state, camera::CamRig& rig, eng::MessageWriter<common::Notify>& notices,
             eng::MessageWriter<common::PlaySfx>& sounds) {
    release(car, input);
    const glm::quat q = g.rotation();
    // Beside the driver's door, on the left at the seat; in a tunnel its floor is the ground.
    glm::vec3 exit = g.translation() + q * glm::vec3(-(car.half_extents.x + 1.1f), 0.3f, car.seat.z);
    const float floor = worldgen::floor_height_at(layout, exit);
    if (exit.y < floor + kCapsuleAboveFeet + 0.1f) exit.y = floor + kCapsuleAboveFeet + 0.2f;
    const eng::Entity body = exit_to_foot(commands, state, rig, assets, exit, heading_of(q), velocity);
    if (glm::length(velocity) > kBoldExitSpeed) {
        notices.write({"EXITED A MOVING VEHICLE. BOLD.", kEarnings});
        characters::push_ragdoll(commands, body, velocity + glm::vec3(0.0f, 3.0f, 0.0f), 2.5f);
    }
    sounds.write({std::nullopt, 0.5f, 1.0f, kEnterExitSound});
}

}  // namespace

void enter_vehicle(eng::Commands& commands, PlayerState& state, camera::CamRig& rig, eng::Entity vehicle,
                   vehicles::Vehicle& car) {
    if (state.body) {
        commands.entity(*state.body).despawn();
        state.body.reset();
    }
    if (state.vehicle && *state.vehicle != vehicle) {
        commands.entity(*state.vehicle).remove<eng::SweptCcd>();
        state.last_vehicle = state.vehicle;
    }
    car.controller = vehicles::kPlayer;
    state.vehicle = vehicle;
    state.held.reset();
    commands.entity(vehicle).insert(kDrivenSweep);
    state.aim.reset();
    follow_vehicle(rig, vehicle, car);
    // Swing behind the vehicle at once.
    rig.look_timer = 0.0f;
}

eng::Entity spawn_body(eng::Commands& commands, const characters::CharacterAssets& assets, glm::vec3 position,
                       float yaw, glm::vec3 velocity, std::source_location where) {
    const eng::Entity body = characters::spawn_character(commands, assets, position, yaw, assets.player_look);
    commands.entity(body).insert(Player{}, eng::Name{"Player"}, eng::LinearVelocity{velocity}, BodyOrigin{where});
    return body;
}

eng::Entity exit_to_foot(eng::Commands& commands, PlayerState& state, camera::CamRig& rig,
                         const characters::CharacterAssets& assets, glm::vec3 position, float yaw, glm::vec3 velocity,
                         std::source_location where) {
    if (state.body) commands.entity(*state.body).despawn();
    const eng::Entity body = spawn_body(commands, assets, position, yaw, velocity, where);
    state.body = body;
    if (state.vehicle) {
        commands.entity(*state.vehicle).remove<eng::SweptCcd>();
        state.last_vehicle = state.vehicle;
        state.vehicle.reset();
    }
    rig.mode = camera::OnFoot{body};
    rig.distance = kFootDistance;
    return body;
}

std::string spawned_at(const BodyOrigin* origin) {
    if (!origin) return "?";
    return fmt::format("{}:{}:{}", origin->where.file_name(), origin->where.line(), origin->where.column());
}

void use_vehicle_key(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                     eng::Res<economy::Stats> stats, eng::Res<worldgen::IslandLayout> layout,
                     eng::Res<characters::CharacterAssets> assets, eng::ResMut<PlayerState> state,
                     eng::ResMut<camera::CamRig> rig, VehicleQuery cars,
                     eng::Query<const eng::Transform&, eng::With<Player>> bodies, eng::Commands commands,
                     eng::MessageWriter<common::CarJacked> carjacks, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::PlaySfx> sounds) {
    if (focus->ui_open || !keys->just_pressed(eng::KeyCode::KeyF) || state.read().vehicle_key_cooldown > 0.0f) return;
    PlayerState& s = *state;
    s.vehicle_key_cooldown = kKeyCooldown;

    if (!s.vehicle) {
        if (!s.body) return;
        const eng::Transform* body = bodies.get(*s.body);
        if (!body) return;
        std::optional<eng::Entity> nearest;
        float best = kReach;
        for (auto [e, car, g, v, input] : cars) {
            const float d = box_distance(g, car->half_extents, body->translation);
            if (d < best) {
                best = d;
                nearest = e;
            }
        }
        if (!nearest) {
            notices.write({"No vehicle nearby. Walk up to one and press F.", kLongNotice});
            return;
        }
        auto found = cars.get(*nearest);
        if (!found) return;
        auto& [e, car, g, v, input] = *found;
        get_in(e, car.write(), *stats, commands, s, *rig, carjacks, notices, sounds);
        return;
    }

    auto found = cars.get(*s.vehicle);
    if (!found) {
        land_at_focus(commands, s, *rig, *assets, *layout);
        return;
    }
    auto& [e, car, g, v, input] = *found;
    get_out(car.write(), input, g, v ? v->value : glm::vec3(0.0f), *layout, *assets, commands, s, *rig, notices,
            sounds);
}

void eject_from_wreck(eng::ResMut<PlayerState> state, eng::ResMut<camera::CamRig> rig,
                      eng::Res<characters::CharacterAssets> assets, eng::Res<worldgen::IslandLayout> layout,
                      VehicleQuery cars, eng::Commands commands, eng::MessageWriter<common::Notify> notices) {
    if (!state.read().vehicle) return;
    auto found = cars.get(*state.read().vehicle);
    if (!found) {
        land_at_focus(commands, *state, *rig, *assets, *layout);
        return;
    }
    auto& [e, car, g, v, input] = *found;
    if (!car->wrecked) return;
    release(car.write(), input);
    const glm::quat q = g.rotation();
    const glm::vec3 velocity = v ? v->value : glm::vec3(0.0f);
    const eng::Entity body = exit_to_foot(commands, *state, *rig, *assets, g.translation() + glm::vec3(0.0f, 2.5f, 0.0f),
                                          heading_of(q), glm::vec3(0.0f));
    // Out of the driver's side and up, carried on by part of the car's speed.
    const glm::vec3 throw_velocity = 0.4f * velocity + glm::vec3(0.0f, 11.0f, 0.0f) - 4.0f * (q * glm::vec3(1, 0, 0));
    characters::push_ragdoll(commands, body, throw_velocity, 3.0f);
    notices.write({"You have been forcibly removed from the vehicle by the vehicle.", kLongNotice});
}

void check_driver(eng::ResMut<PlayerState> state, eng::ResMut<camera::CamRig> rig,
                  eng::Query<eng::Entity, const BodyOrigin*, eng::With<Player>> bodies,
                  eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput*, const eng::SweptCcd*>
                      cars,
                  eng::Commands commands) {
    PlayerState& s = *state;
    if (s.vehicle) {
        if (auto found = cars.get(*s.vehicle)) {
            auto& [e, car, input, sweep] = *found;
            if (car->controller != vehicles::kPlayer) {
                eng::log_warn("[player] in a {} that didn't know it: you're its driver again", name_of(car->kind));
                car.write().controller = vehicles::kPlayer;
            }
            if (s.body) {
                const auto origin = bodies.get(*s.body);
                eng::log_warn("[player] a body on foot ({}, made at {}) while driving the {} ({}): gone", *s.body,
                              spawned_at(origin ? std::get<1>(*origin) : nullptr), name_of(car->kind), e);
                commands.entity(*s.body).despawn();
                s.body.reset();
            }
            // Free flight is a choice, not a slip.
            if (!std::holds_alternative<camera::Free>(rig.read().mode) && followed(rig.read()) != e)
                follow_vehicle(*rig, e, *car);
        }
    }
    for (auto [e, origin] : bodies) {
        if (e == s.body) continue;
        eng::log_warn("[player] a second body of you ({}, made at {}; you're {}, driving {}): gone", e,
                      spawned_at(origin), named(s.body), named(s.vehicle));
        commands.entity(e).despawn();
    }
    for (auto [e, car, input, sweep] : cars) {
        if (e == s.vehicle) continue;
        if (car->controller == vehicles::kPlayer) {
            eng::log_warn("[player] a {} ({}) still thought you were driving it (you're in {})", name_of(car->kind), e,
                          named(s.vehicle));
            release(car.write(), input);
        }
        if (sweep) commands.entity(e).remove<eng::SweptCcd>();
    }
}

}  // namespace player
