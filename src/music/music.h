#pragma once
// Street music: a draaiorgel with its grinder in the first Dutch village and a steel pan with
// its player in the first Caribbean village. They play while the camera is near, walk back to
// their spots, call out now and then, and take a tip with G.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace music {

// On the musician's character.
struct Musician {
    std::span<const std::string_view> lines;
    glm::vec3 home{0.0f};     // the spot it walks back to
    glm::vec3 look_at{0.0f};  // 4 m toward the road
    float line_timer = 0.0f;  // s to its next line
    std::uint8_t pose = 0;    // 1 street organ, 2 steel pan
    std::uint8_t sound = 0;   // the held sound while it plays
};

// On what the player tips: the organ itself, or the pan's tin.
struct TipJar {
    eng::Entity speaker;  // who says thanks
    std::span<const std::string_view> thanks;
    float cooldown = 0.0f;  // takes a tip only at 0 or less
};
// A tip jar is a place to use G at, within its reach.
inline constexpr common::UsePlace kJarUse{2.8f, "tip jar"};

std::span<const std::string_view> organ_lines();
std::span<const std::string_view> organ_thanks();
std::span<const std::string_view> pan_lines();
std::span<const std::string_view> pan_thanks();

// A spot beside a street and the unit ground direction from it back to the road.
struct Spot {
    glm::vec3 position{0.0f};
    glm::vec3 direction{0.0f};
};
// Beside road `road` near (x, z), the search starting `shift` metres further along.
std::optional<Spot> street_spot_on_road(const worldgen::IslandLayout& layout, std::size_t road, glm::vec2 point,
                                        float shift);
// Beside one of the town's four streets nearest its centre.
std::optional<Spot> street_spot_in_town(const worldgen::IslandLayout& layout, std::size_t town, float shift);

// "Street music: a draaiorgel in Bloemendaal at [x, y, z], facing [x, y, z]".
std::string spot_log_line(std::string_view instrument, std::string_view town, const Spot& spot);

// How loud a musician at distance d is heard: 1 within 12 m, 0 from 50 m.
float street_music_level(float d);
// Which of n lines a musician says at `elapsed` seconds.
std::size_t line_index(float elapsed, std::uint32_t entity_low_bits, std::size_t n);

meshgen::MeshBuilder build_organ_mesh();
meshgen::MeshBuilder build_steel_pan_mesh();
meshgen::MeshBuilder build_tip_tin_mesh();

struct MusicPlugin {
    void build(eng::App& app) const;
};

}  // namespace music
