#pragma once
// What every module may know about the player: the one `PlayerState` resource, the markers on
// the player's body and placed blocks, and the set the player's per-frame systems run in.
// The systems that write it live in module `player`.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string_view>

#include "engine/ecs.h"

namespace player {

// The log line of the first swim; the HUD takes it down once the player is at a wheel.
inline constexpr std::string_view kSwimHint =
    "You're swimming! WASD to swim, Shift to swim faster, Ctrl to dive, Space to leap out.";

// What the crosshair ray hits while on foot.
struct Aim {
    eng::Entity entity;
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

struct PlayerState {
    std::optional<std::size_t> hotbar;  // slot 0..8; none: hands empty
    std::optional<eng::Entity> body;    // the character on foot; none while driving
    std::optional<eng::Entity> vehicle;  // the vehicle driven; none on foot
    std::optional<eng::Entity> last_vehicle;  // driven before, or last left or given: the player's car
    std::optional<eng::Entity> held;   // the object carried
    glm::vec2 move_input{0.0f};        // (right, forward): D - A, W - S
    std::optional<Aim> aim;
    float punch_cooldown = 0.0f;
    float jump_timer = -1.0f;  // -1 idle; from 0 up after a jump or a step-up
    float air_time = 0.0f;     // since the body last touched ground or water
    float horn_cooldown = 0.0f;
    float last_vertical_speed = 0.0f;  // the body's, at the previous fixed step
    float vehicle_key_cooldown = 0.0f;
    bool sprint = false;
    bool jump_pressed = false;  // Space went down since the movement step last looked
    bool jump_held = false;
    bool swim_hint_shown = false;
    bool swimming = false;  // in the water at the last fixed step
    bool dive = false;
};

// Where the player is: the vehicle driven, else the body; none without either or its transform.
template <typename Transforms>
std::optional<glm::vec3> driven_or_body_position(const PlayerState& player, Transforms& transforms) {
    const std::optional<eng::Entity> seen = player.vehicle ? player.vehicle : player.body;
    if (!seen) return std::nullopt;
    const auto* at = transforms.get(*seen);
    if (!at) return std::nullopt;
    return at->translation();
}

// On the player's on-foot character root.
struct Player {};

// Where in the source the body was made, for the driver check's warnings.
struct BodyOrigin {
    std::source_location where;
};

// On a block the player placed; another block aimed at it stacks onto it.
struct PlacedBlock {};

// The player's per-frame systems; readers of this frame's player state run after it.
inline constexpr eng::SystemSet PlayerSet{"Player"};

}  // namespace player

namespace items {

// Build a placeable item at `position`; the player's hands send it once they charged the price.
struct PlaceItem {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    std::uint8_t kind = 0;  // 0 Block … 8 Balloon, the hotbar's slots
    bool lit = false;
    bool quiet = false;  // no sound, effect or notice: the save putting items back
};

}  // namespace items
