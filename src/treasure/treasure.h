#pragma once
// Message bottles on the beaches, the pirate's clue they hold, the site it points at and the
// chest a punch into the ground there raises; the clue's chip and the X on the map.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "landmark_sites/landmark_sites.h"
#include "noise/noise.h"
#include "worldgen/layout.h"

namespace treasure {

struct TreasureSite {
    std::string message;
    glm::vec2 mark{0.0f};  // the X on the map: the site moved 5 to 22 m
    glm::vec3 position{0.0f};
    float base_distance = 0.0f;  // from the bottle; far sites pay more
};

struct WashedUp {
    eng::Entity bottle;
    glm::vec3 at{0.0f};
};

struct Treasure {
    SplitMix64 rng;
    bool rng_seeded = false;
    std::vector<glm::vec3> spots;      // beaches, at most 60
    std::vector<WashedUp> washed_up;   // oldest first, at most three
    std::optional<TreasureSite> current;
    std::optional<eng::Entity> pin;
    bool pin_shown = false;
    glm::vec2 pin_mark{0.0f};
    float bottle_timer = 0.0f;  // to the survey, then between bottles
    bool surveyed = false;
};

struct Bottle {
    float phase = 0.0f;
    glm::vec3 rest{0.0f};
};

struct Chest {
    float age = 0.0f;
    glm::vec3 rest{0.0f};
};

struct TreasureChip {};
struct TreasureText {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr std::size_t kMaxBottles = 3;
inline constexpr float kBottleEvery = 150.0f;

std::vector<glm::vec3> survey_beaches(const worldgen::IslandLayout& layout);

struct NamedSpot {
    glm::vec2 at{0.0f};
    std::string name;
};
// The places a clue can name: the landmarks, then the middle of every town.
std::vector<NamedSpot> clue_places(const worldgen::IslandLayout& layout, const std::vector<landmarks::LandmarkSite>& sites);
// The nearest of `places` to `p` closer than 260 m; the first listed of equally near ones.
const NamedSpot* nearest_place(const std::vector<NamedSpot>& places, glm::vec2 p);

std::optional<TreasureSite> plan_treasure(const worldgen::IslandLayout& layout,
                                          const std::vector<landmarks::LandmarkSite>& landmarks, float x, float z,
                                          SplitMix64& rng);
std::string paces_words(float d);
std::string_view compass_word(float dx, float dz);
// The chip's word for the player `d` metres from the true site.
std::string_view warmth_word(float d);

// The first bottle within reach of the player at `p`, oldest first.
std::optional<std::size_t> bottle_in_reach(const std::vector<WashedUp>& washed_up, glm::vec3 p);

struct ChestLoot {
    std::int64_t amount = 0;
    bool jackpot = false;
    std::uint32_t gold = 0;
    bool parrot = false;
};
// What chest number `count` (counting this one) of a site at x, `base_distance` from its bottle holds.
ChestLoot open_chest(std::uint32_t count, float site_x, float base_distance);
inline constexpr float kDigReach = 3.0f;

struct TreasurePlugin {
    void build(eng::App& app) const;
};

}  // namespace treasure
