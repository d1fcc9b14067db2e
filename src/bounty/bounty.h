#pragma once
// The bounty: now and then a pedestrian near the player is wanted for something petty, a red
// "!" bobs over their head, the HUD names them, and knocking them over pays the reward.
#include <glm/vec4.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "bounty_state/bounty_state.h"
#include "engine/app.h"

namespace bounty {

// The "!" over the target.
struct Marker {
    float age = 0.0f;
};

// The HUD chip, its text and the map dot.
struct BountyChip {};
struct BountyText {};
struct BountyDot {};

inline constexpr std::uint64_t kTitles = 12;
std::string_view bounty_title(std::uint64_t index);
// What the target shouts when knocked over, by the bounty count.
std::string_view caught_line(std::uint32_t count);

// What a new bounty draws from the game clock.
struct Draw {
    std::uint64_t candidate = 0;  // into the candidates
    std::uint64_t title = 0;
    std::uint64_t reward = 0;
};
Draw draw_bounty(float elapsed_secs, std::uint64_t candidates, std::uint32_t count, std::uint64_t previous_title);

// Seconds until the next bounty after one was collected at `elapsed_secs`: 300 to 540.
float next_after_collection(float elapsed_secs);

// The marker's height, spin and pop-in scale at `age`.
float marker_height(float age);
float marker_spin(float age);
float marker_scale(float age);

// "WANTED: <title>   $<reward>   <d> m".
void chip_text(std::string& out, std::uint64_t title, std::uint64_t reward, float distance);
// What wakes the chip: a new title or reward.
std::uint64_t chip_key(std::uint64_t title, std::uint64_t reward);

struct BountyPlugin {
    void build(eng::App& app) const;
};

}  // namespace bounty
