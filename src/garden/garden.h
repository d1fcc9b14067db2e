#pragma once
// The volkstuin: a fenced allotment at a town's edge with six raised beds, where mystery seeds
// grow through four stages, go thirsty, are watered by hand or by rain and sell at harvest.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs/entity.h"
#include "engine/render.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace garden {

struct CropKind {
    std::string_view name;
    std::string_view noun;
    float stage_secs = 0.0f;
    std::uint32_t price = 0;
};
inline constexpr std::array<CropKind, 6> CROPS{{
    {"Tomatoes", "tomatoes", 30.0f, 14},
    {"Tulips", "tulips", 25.0f, 12},
    {"A cabbage", "cabbage", 40.0f, 18},
    {"A sunflower", "sunflower", 45.0f, 22},
    {"A pumpkin", "pumpkin", 60.0f, 30},
    {"Kadushi", "kadushi", 70.0f, 36},
}};

struct Plant {
    std::uint8_t kind = 0;
    float progress = 0.0f;
    std::uint8_t stage = 1;  // 1 sown .. 4 ripe
    bool thirsty = false;
    bool giant = false;  // decided at planting; shows only once ripe
};

struct CropLook {
    std::uint8_t kind = 0;
    bool giant = false;
    std::uint8_t stage = 1;
    bool thirsty = false;
    auto operator<=>(const CropLook&) const = default;
};

struct Bed {
    std::optional<Plant> plant;
    std::optional<CropLook> shown;
    eng::Entity entity;
    std::optional<eng::Entity> crop;
    glm::vec3 position{0.0f};  // the soil's centre
};

struct GardenSite {
    glm::vec3 entrance{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};  // toward the town
};

struct Garden {
    std::vector<Bed> beds;
    std::map<CropLook, eng::Handle<eng::Mesh>> looks;
    std::optional<GardenSite> site;
    float spawn_timer = 0.0f;
    float reminder_timer = 0.0f;
    bool placed = false;
    bool pinned = false;
    bool news = false;
    bool was_raining = false;
};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr std::int64_t kSeedPrice = 5;
inline constexpr float kReach = 2.3f;
// A bed is a place to use G at, within the tending reach.
inline constexpr common::UsePlace kBedUse{kReach, "volkstuin"};

glm::vec3 entrance_of(glm::vec3 centre, glm::vec3 facing);

struct SitePick {
    glm::vec3 origin{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
};
// The first of 600 seeded spots round the towns that is flat, dry, free and unbuilt.
std::optional<SitePick> find_site(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free);
// The beds' local (x, z), in bed order.
inline constexpr std::array<glm::vec2, 6> BED_SPOTS{
    {{-3.0f, -1.4f}, {0.0f, -1.4f}, {3.0f, -1.4f}, {-3.0f, 1.6f}, {0.0f, 1.6f}, {3.0f, 1.6f}}};
glm::vec3 bed_position(const SitePick& site, std::size_t bed);

meshgen::MeshBuilder build_garden_mesh();
meshgen::MeshBuilder build_bed_mesh();
meshgen::MeshBuilder build_crop_mesh(const CropLook& look);
std::optional<CropLook> look_of(const std::optional<Plant>& plant);

std::optional<std::size_t> nearest_bed(std::span<const Bed> beds, glm::vec3 player);
std::vector<std::string_view> thirsty_nouns(std::span<const Bed> beds);

struct TendOutput {
    std::vector<common::Notify> notices;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::SpawnFx> effects;
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
};
// G at bed `b`: plant, water, harvest or say how long.
void tend_bed(Bed& bed, economy::Stats& stats, TendOutput& out);
std::uint8_t draw_kind(std::uint64_t seed_state, std::uint32_t kinds_harvested, bool* giant);
std::uint32_t pumpkin_kg(float x);
std::uint32_t seconds_to_ripe(const Plant& plant);
std::string harvest_line(const Plant& plant, float x);

// One frame of growth for every bed; true when rain watered a bed this frame.
struct GrowResult {
    bool rain_watered = false;
    bool news = false;
};
GrowResult grow(std::span<Bed> beds, float dt, bool raining);
// One frame of growth, the rain line and the reminder; `away` says whether the player is far.
void grow_crops(Garden& garden, float dt, bool raining, bool away, std::vector<common::Notify>& out);
std::optional<std::string> reminder_line(std::span<const Bed> beds);
std::string bed_hint(const std::optional<Plant>& plant);
// The same into `out`, which keeps its room: no allocation once it has grown.
void write_bed_hint(std::string& out, const std::optional<Plant>& plant);

struct GardenPlugin {
    void build(eng::App& app) const;
};

}  // namespace garden
