#pragma once
// Auto-Miners at work: a unit of Stone, Iron or Gold on real ore (Stone or Stuff elsewhere) every
// few seconds into the player's stock, or, with the Logistics Network, onto drones that fly it to
// the factory district and sell it every 45 s.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "industry_state/industry_state.h"

namespace industry {

inline constexpr std::size_t kMaterials = 6;
inline constexpr std::array<std::string_view, kMaterials> kMaterialNames{"Wood",      "Stone", "Iron",
                                                                       "Gold",      "Alien Goo", "Stuff"};
inline constexpr std::array<std::uint32_t, kMaterials> kMaterialPrices{2, 1, 6, 25, 60, 3};
inline constexpr std::uint8_t kStone = 1, kIron = 2, kGold = 3, kStuff = 5;
inline constexpr std::uint32_t kMaxDrones = 24;
inline constexpr float kReportSecs = 45.0f;

// A drone carrying one unit from a miner to the hub.
struct Drone {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float progress = 0.0f;  // 0..1
    float duration = 6.0f;  // s
};

struct DroneAssets {
    eng::Handle<eng::Mesh> mesh;
    eng::Handle<eng::StandardMaterial> material;
};

// Seconds between two units of one miner at this Miner Efficiency level.
float miner_period(std::uint32_t efficiency);
// The pace factor: 2 after dark with the Night Shift, else 1.
float pace(bool night_shift, float day_fraction);
// The material of a miner's n-th unit (n counted over all miners).
std::uint8_t roll_material(std::uint32_t seed, std::uint64_t n, bool on_ore);

struct Sale {
    std::int64_t total = 0;
    std::string text;  // "Your drones sold 3 Gold, 1 Stone for $113."; empty for no sale
};
// Sells every pending unit at the drones' rate and empties `pending`.
Sale sell_pending(std::array<std::uint32_t, kMaterials>& pending);
std::string report_text(std::uint32_t miners, std::uint32_t on_ore);

// Where a drone flies and how long it takes from a miner at `miner` to the hub `hub`.
Drone drone_for(glm::vec3 miner, glm::vec3 hub);
// A drone's pose `progress` of the way along, `elapsed` seconds into the game.
eng::Transform drone_pose(const Drone& drone, float elapsed);

struct IndustryPlugin {
    void build(eng::App& app) const;
};

}  // namespace industry
