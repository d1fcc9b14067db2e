#pragma once
// The pet cow: bought in the garage, it turns up beside the player, follows them about, comes
// when whistled for, says a moo line now and then and wears the player's hat; and the horn
// that makes cows moo and people answer.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "worldgen/layout.h"

namespace pets {

// The adopted cow is to come trotting to the player.
struct WhistleForPet {};

struct Pet {
    float moo_timer = 6.0f;
    float hop_timer = 3.0f;
    std::uint8_t hat = 255;  // the hat kind worn; 255 before the first is put on
};
struct PetHat {};

inline constexpr std::array<std::string_view, 10> PET_NAMES{
    "Moozart", "Cowrtney", "Sir Moo-a-lot", "Dairy Potter", "Beefany",
    "Moo-na Lisa", "Udder Chaos", "Clarabelle", "Milkshake", "Captain Moo"};
// The name the garage shows when selling the cow, and the one it answers to.
std::string_view pet_name(std::uint64_t seed);

extern const std::array<std::string_view, 12> MOO_LINES;
extern const std::array<std::string_view, 8> HORN_REPLIES;

struct HatRow {
    std::string_view name;
    std::uint8_t material = 0;
    std::uint8_t kind = 0;
    std::optional<float> height;  // none: nothing is worn
};
extern const std::array<HatRow, 14> HAT_TABLE;
// The row for the player's hat choice; past the table reads as its last row.
const HatRow& hat_for(std::uint8_t choice);

// ---- the rules, without an app -------------------------------------------------------------

std::uint32_t moo_mix(std::uint32_t n);
std::uint32_t horn_mix(std::uint32_t m);

// Seconds to the next moo line and the line, from the moo counter (which it advances).
struct Moo {
    float wait = 0.0f;
    std::string_view line;
};
Moo next_moo(std::uint32_t& counter);

// Where the pet turns up: the first free one of twelve spots round `p` (x, z), else 4 m east.
using SpotFree = std::function<bool(glm::vec3 centre)>;
glm::vec3 arrival_spot(const worldgen::IslandLayout& layout, glm::vec2 p, const SpotFree& free);

// The pace it wants at `d` metres from the leader.
float wanted_speed(float d);

struct Leader {
    glm::vec3 at{0.0f};
    bool slow = true;
    bool driving = false;
};
struct PetBody {
    glm::vec3 at{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 velocity{0.0f};
    glm::vec3 spin{0.0f};
};
// One frame of following: the body's new velocities, or a place to jump to (`caught_up`).
struct FollowResult {
    std::optional<glm::vec3> caught_up;
};
FollowResult follow_step(PetBody& body, Pet& pet, const Leader& leader, const worldgen::IslandLayout* layout, float dt);

// The first horn the player sounded among a frame's, and who answers it.
struct Answer {
    eng::Entity who;
    float pitch = 1.0f;                // cows
    std::optional<std::string_view> line;  // people
};
struct HornAnswers {
    std::vector<Answer> cows, people;
};
void answer_horn(glm::vec3 horn, std::span<const std::pair<eng::Entity, glm::vec3>> cows,
                 std::span<const std::pair<eng::Entity, glm::vec3>> people, std::uint32_t& counter, HornAnswers& out);

struct PetsPlugin {
    void build(eng::App& app) const;
};

}  // namespace pets
