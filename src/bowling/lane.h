#pragma once
// The rack, its marks and the rules of a bowl, apart from the systems that run them.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bowling/bowling.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace bowling {

inline constexpr float kNear = 90.0f;
inline constexpr float kCountWindow = 6.0f;

// Where the lane head lies for a cow field at `field` (x, z): 62 m towards the island's middle.
void frame_lane(Bowling& b, const worldgen::IslandLayout& layout, glm::vec2 field);
// The ten spots of the rack at the lane head, row by row, 5 cm above the ground.
std::vector<glm::vec3> rack_spots(const worldgen::IslandLayout& layout, glm::vec3 head, glm::vec3 dir);
// The foul line and the seven approach marks, in world coordinates.
meshgen::MeshBuilder lane_marks(const worldgen::IslandLayout& layout, glm::vec3 head, glm::vec3 dir);

// A cow is down when tipped past about 56.6 degrees (its own up axis in the world, any length)
// or shoved more than 2 m off its spot.
bool cow_down(glm::vec3 up_axis, glm::vec3 at, glm::vec3 home);

struct BowlResult {
    std::string text;
    glm::vec3 colour{0.0f};  // sRGB
    std::int64_t money = 0;
    bool new_best = false;
};
BowlResult score_bowl(std::uint32_t cows, std::uint32_t best);

struct BowlOutput {
    bool reset = false;  // despawn the cows and put fresh ones on the spots
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    void clear();
};

// One frame of the bowl with `down` cows counted this frame and the player at `player`.
void step_bowling(Bowling& b, economy::Stats& stats, std::optional<glm::vec3> player, std::uint32_t down, float dt,
                  BowlOutput& out);
// The chip's line; false when there is none.
bool bowling_line(const Bowling& b, const economy::Stats& stats, std::string& out);

struct BowlingPlugin {
    void build(eng::App& app) const;
};

}  // namespace bowling
