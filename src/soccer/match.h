#pragma once
// The pitch, the goals and the ball, and the rules of a match.
#include <glm/glm.hpp>

#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "soccer/soccer.h"
#include "worldgen/layout.h"

namespace soccer {

inline constexpr float kHalfLength = 55.0f;  // centre spot to each goal line
inline constexpr float kMatchLength = 90.0f;

// The centre spot 25 m inside the footprint's far end, the axis along it.
void frame_pitch(Soccer& soccer, const worldgen::Footprint& site);
bool in_goal(const Soccer& soccer, glm::vec3 ball);

meshgen::MeshBuilder lines_mesh(const Soccer& soccer);
meshgen::MeshBuilder goal_mesh();
meshgen::MeshBuilder ball_mesh();

struct MatchOutput {
    std::optional<glm::vec3> put_ball;  // there, still
    bool goal = false;                  // for the log
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::Notify> notices;
    std::optional<float> shake;
    void clear();
};

// One frame of the rules, for the ball at `ball` and the player at `player` (in a vehicle or not).
void step_match(Soccer& soccer, economy::Stats& stats, glm::vec3 ball, std::optional<glm::vec3> player,
                bool in_vehicle, float dt, MatchOutput& out);
// The chip's line: the match, or the hint near the pitch; false without either.
bool soccer_line(const Soccer& soccer, const economy::Stats& stats, std::string& out);

struct SoccerPlugin {
    void build(eng::App& app) const;
};

}  // namespace soccer
