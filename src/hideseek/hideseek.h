#pragma once
// Hide and seek with the City's children: a sign by the park, up to five kids behind standing
// trees, a hurried count, 90 seconds to find them by their giggles, and the chip.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs/entity.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace hideseek {

struct HiddenKid {
    eng::Entity entity;
    glm::vec3 spot{0.0f};  // on the ground
    bool found = false;
};

struct Game {
    std::vector<HiddenKid> kids;
    float count_left = 4.0f;
    float time_left = 90.0f;
};

struct HideSeek {
    std::optional<Game> game;
    std::optional<glm::vec3> sign;
    glm::vec3 centre{0.0f};
    float giggle_in = 0.0f;
    bool placed = false;
};

struct Kid {};
struct SeekChip {};
struct SeekText {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr float kSignReach = 3.0f;
// The sign is a place to use G at, within its reach.
inline constexpr common::UsePlace kSignUse{kSignReach, "hide-and-seek sign"};
inline constexpr float kFindReach = 2.6f;
inline constexpr float kGiggleReach = 16.0f;
inline constexpr float kPlayArea = 160.0f;

// Where the sign stands for a town: the play centre, the sign's foot and its yaw.
struct SignPlace {
    glm::vec2 centre{0.0f};
    glm::vec2 sign{0.0f};
    float yaw = 0.0f;
};
SignPlace sign_place(const worldgen::Town& town);
meshgen::MeshBuilder sign_mesh();

// A tree as the game sees it: where it stands, felled or not, and whether its body is still static.
struct TreeSpot {
    glm::vec3 at{0.0f};
    bool fallen = false;
    bool rooted = true;
};
// The next usable tree from `cursor` on (which it moves past it): standing, rooted, 12 to 75 m
// from the centre in the ground plane.
std::optional<glm::vec3> next_standing_tree(std::span<const TreeSpot> trees, std::size_t& cursor, glm::vec3 centre);

struct Hide {
    glm::vec3 spot{0.0f};  // on the ground
    float heading = 0.0f;
    characters::Look look;
};
// Where this game's children hide, the draws seeded by the games played so far.
std::vector<Hide> plan_hiding(const worldgen::IslandLayout& layout, glm::vec3 sign, glm::vec3 centre,
                              std::span<const TreeSpot> trees, std::uint32_t games_played);

struct SeekOutput {
    std::vector<common::Notify> notices;
    std::vector<common::PlaySfx> sounds;
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<eng::Entity> found;  // children found this frame, who say so
    struct Linger {
        eng::Entity kid;
        float secs = 0.0f;
    };
    std::vector<Linger> ended;  // every child's lifetime when the game ends
    void clear();
};
// One frame of a running game with the seeker at `seeker` (none without one).
void step_game(HideSeek& h, economy::Stats& stats, std::optional<glm::vec3> seeker, float dt, SeekOutput& out);

// The chip's line for a running game.
std::string seek_line(const Game& g);
void write_seek_line(std::string& out, const Game& g);

struct HideSeekPlugin {
    void build(eng::App& app) const;
};

}  // namespace hideseek
