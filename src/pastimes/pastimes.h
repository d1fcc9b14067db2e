#pragma once
// Pastimes that need no venue: fishing from any shore or through the frozen lake's ice, and the
// metal detector with the forty finds the world seed buries.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "feedback/feedback.h"
#include "say/say.h"
#include "worldgen/layout.h"

namespace pastimes {

struct Tackle {
    eng::Entity bobber, line, rod;
};

struct Pastimes {
    std::vector<glm::vec3> spots;  // the dig spots, in placement order
    std::optional<Tackle> fishing;
    glm::vec3 bobber{0.0f};
    glm::vec3 cast_from{0.0f};
    float bite_in = 0.0f;
    float bite_window = 0.0f;  // left to strike while a fish bites; 0 while waiting
    float fished_for = 0.0f;
    float beep_in = 0.0f;
    float signal = 0.0f;  // the detector's, 0..1
    bool detector_on = false;
    bool spots_placed = false;
};

struct FishKind {
    std::string_view name;
    std::uint64_t reward = 0;
    float weight = 0.0f;
    bool night_only = false;
    std::string_view blurb;
};
extern const std::array<FishKind, 16> FISH;
inline constexpr float kDayWeights = 113.4f;
inline constexpr float kNightWeights = 124.4f;

extern const std::array<std::string_view, 8> BONES;
extern const std::array<std::string_view, 8> JUNK;

struct DetectorChip {};
struct DetectorText {};
struct DetectorFill {};

// ---- the rules, without an app -------------------------------------------------------------

// The row a roll of u in [0, 1) lands, by day or night.
std::size_t roll_fish(float u, bool night);

// Where a cast from `p` facing (-sin yaw, -cos yaw) puts the bobber, and whether through ice.
struct Cast {
    glm::vec3 bobber{0.0f};
    bool ice = false;
};
std::optional<Cast> find_cast(const worldgen::IslandLayout& layout, glm::vec3 p, float yaw);

// What happened to the line this frame.
struct FishOutput {
    std::vector<economy::Earn> earnings;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    bool bite_said = false;  // "! (G)" over the player
    bool reel_in = false;
    void clear();
};
// One frame with a line out, the player at `p`, G pressed or not. `elapsed` and `night` are
// for the roll of a catch.
void step_line(Pastimes& p, economy::Stats& stats, glm::vec3 player, bool strike, float dt, double elapsed, bool night,
               FishOutput& out);
// A catch with the draws of this moment, added to `stats` and announced in `out`.
void land_fish(economy::Stats& stats, glm::vec3 bobber, double elapsed, bool night, FishOutput& out);
// The first wait of a cast made at `elapsed`.
float bite_wait(double elapsed);

// Forty spots 60 m apart on the island as generated (towns are needed first); none when the
// draws run out, with the spots found so far.
std::vector<glm::vec3> place_dig_spots(const worldgen::IslandLayout& layout, std::uint64_t* tries_used = nullptr);
inline constexpr std::uint64_t kDigTries = 200000;

// A punch into the ground at `at`: the spot dug, if any, and what it gave.
struct DigOutput {
    std::vector<economy::Earn> earnings;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::Notify> notices;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};
std::optional<std::size_t> dig_at(const std::vector<glm::vec3>& spots, economy::Stats& stats, glm::vec3 at,
                                  DigOutput& out);
// The detector's signal for the player at `p` (0 in a vehicle is the caller's).
float detector_signal(const std::vector<glm::vec3>& spots, std::uint64_t dug, glm::vec3 p);
std::string_view warmth_word(float signal);
std::string detector_line(float signal, std::uint64_t dug, std::uint32_t fossils);
void write_detector_line(std::string& out, float signal, std::uint64_t dug, std::uint32_t fossils);
inline constexpr std::string_view kNoDetector = "NO METAL DETECTOR. THE GARAGE SELLS THEM ($1200).";

struct PastimesPlugin {
    void build(eng::App& app) const;
};

}  // namespace pastimes
