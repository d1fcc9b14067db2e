#pragma once
// The paraglider: bought at a stand on the mountain, opened with Space in mid-air, it carries
// the player toward where the camera looks, sinking slowly, lifted by the desert's thermals and
// by the heat of a wildfire. A long glide pays on landing.
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/common.h"
#include "engine/app.h"
#include "glider_state/glider_state.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace glider {

// The stand is a place to use G at, within its buying reach.
inline constexpr common::UsePlace kStandUse{3.2f, "paraglider stand"};

struct Glider {
    std::optional<glm::vec3> stand;  // where the stand stands, once placed
    float distance = 0.0f;           // m from the launch point, this glide or the last
    float air_time = 0.0f;           // s since this glide or the last opened
    bool placed = false;             // the stand placement has run
    bool active = false;             // a glide is under way
};

struct GlideChip {};
struct GlideText {};

inline constexpr std::int64_t kPrice = 250;
inline constexpr float kLandingHeight = 1.4f;
inline const glm::vec4 kAccentSrgb{0.38f, 0.82f, 1.0f, 1.0f};

// Above the ground or the sea, whichever is higher.
float height_above(const worldgen::IslandLayout& layout, glm::vec3 p);

// Whole metres for a counter: truncated, NaN and negatives 0, too large the u32 maximum.
std::uint32_t whole_metres(float v);
std::uint32_t add_saturating(std::uint32_t a, std::uint32_t b);

// What one fixed step of flight reads besides the glide itself.
struct FlightInput {
    float camera_yaw = 0.0f;
    bool dive = false;   // W held (the screen not in the way)
    bool slow = false;   // S held
    float desert = 0.0f;
    bool over_fire = false;
};
struct FlightStep {
    float heading = 0.0f;
    glm::vec3 velocity{0.0f};
};
FlightStep flight_step(float heading, glm::vec3 velocity, const FlightInput& in, float dt);

// The forward speed and the vertical target before lift.
struct Trim {
    float forward = 0.0f;
    float sink = 0.0f;
};
Trim trim_for(bool dive, bool slow);

meshgen::MeshBuilder build_canopy_mesh();
meshgen::MeshBuilder build_stand_mesh();

// The flattest spot near (x, z) for the stand, tried ring by ring from the inside.
glm::vec2 stand_spot(const worldgen::IslandLayout& layout, glm::vec2 around);
float flatness(const worldgen::IslandLayout& layout, float x, float z);

std::string stand_prompt();
// "GLIDING  <d> m  <t> s   best <b> m   (...)".
void chip_text(std::string& out, float distance, float air_time, std::uint32_t best);

struct GliderPlugin {
    void build(eng::App& app) const;
};

}  // namespace glider
