#pragma once
// Dunk the Mayor by the fair: a glass tank, the Mayor in his top hat on the plank, a target on
// an arm, and three balls for $2 thrown from the white line. The fairground reads `Dunk`.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace dunk {

struct DunkBall {
    eng::Entity entity;
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float t = 0.0f;  // 0 at the hand, 1 on landing
    bool hit = false;
};

struct Dunk {
    std::optional<glm::vec3> pos;  // the footprint's centre on the ground; none until it stands
    std::optional<std::uint32_t> balls;  // a game is on while some
    std::optional<float> splash;         // seconds since the Mayor went in; none while he sits
    std::optional<DunkBall> ball;
    std::optional<eng::Entity> target;
    std::optional<eng::Entity> mayor;
    float timer = 0.0f;
    glm::vec3 facing{0.0f};  // level, from the tank towards the white line
    glm::vec3 target_pos{0.0f};
    glm::vec3 line{0.0f};  // where the player throws from
    std::uint32_t hits = 0;
    bool spawned = false;
};

struct DunkChip {};
struct DunkText {};

inline constexpr std::int64_t kPrice = 2;
inline constexpr std::uint32_t kBalls = 3;
inline constexpr float kSpawnDelay = 9.5f;
inline constexpr std::uint64_t kSeedSalt = 0x9E3779B97F4AACD1ull;

// ---- the tank ----------------------------------------------------------------------------

struct TankPick {
    glm::vec3 origin{0.0f};
    glm::vec2 facing{1.0f, 0.0f};
};

// Turns the tank's +z onto `facing` (x, z).
glm::quat tank_rotation(glm::vec2 facing);
// Whether a candidate keeps 14 m from the carousel and 10 m from the teller (when they stand).
bool keeps_clear(glm::vec2 p, std::optional<glm::vec2> carousel, std::optional<glm::vec2> teller);
// Six good samples, none below 1 m, spanning no more than 0.7 m.
bool ground_fits(const attractions::GroundSpan& ground);
// The first good spot round `centre`, or none; `box_free` answers the clearance.
std::optional<TankPick> find_tank(const worldgen::IslandLayout& layout, glm::vec2 centre,
                                  std::optional<glm::vec2> carousel, std::optional<glm::vec2> teller,
                                  const attractions::BoxFree& box_free);
std::string hint_text();
meshgen::MeshBuilder tank_mesh();
meshgen::MeshBuilder target_mesh();
meshgen::MeshBuilder mayor_mesh();
// Fills the tank's places in `dunk` from a pick: origin, facing, target and line.
void stand_tank(Dunk& dunk, const TankPick& pick);

// ---- the game ----------------------------------------------------------------------------

struct DunkOutput {
    std::vector<common::Notify> notices;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    void clear();
};

// Whether G at `player` is answered at the white line (balls given, or refused for the fee).
bool line_starts(const Dunk& dunk, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player);
// G at the white line: the budget, the balls, the notice. False when nothing happened.
bool try_start(Dunk& dunk, economy::Stats& stats, bool g_pressed, bool ui_open, bool in_vehicle,
                std::optional<glm::vec3> player, DunkOutput& out);

struct Aim {
    glm::vec3 view{0.0f, 0.0f, -1.0f};  // unit
    float distance = 0.0f;              // from the eye to the target
    bool hit = false;
};
Aim aim(glm::vec3 eye, glm::vec3 look, float yaw, glm::vec3 target);

// A click: the ball's flight from the player at `hand` along the aim, or none when no ball
// may go (no game, no ball left, one in flight, a menu open).
std::optional<DunkBall> make_throw(Dunk& dunk, economy::Stats& stats, bool clicked, bool ui_open,
                                   std::optional<glm::vec3> hand, glm::vec3 eye, glm::vec3 look, float yaw,
                                   DunkOutput& out);
// Where a ball is at flight progress `e` (0 to 1).
glm::vec3 ball_point(const DunkBall& ball, float e);
// One frame of the flight: true when the ball landed this frame (its entity goes).
bool advance_ball(Dunk& dunk, economy::Stats& stats, float dt, DunkOutput& out);

struct MayorPose {
    float drop = 0.0f;   // below his seat
    float swing = 0.0f;  // how far the target tips back, 0 to 1
};
// The Mayor's cycle: in at 0, bobbing, climbing back from 3 s, seated after 4 s.
MayorPose mayor_pose(std::optional<float> splash);
// The line the dunk chip shows, written into `out` (its room kept); false while no game is on.
bool chip_line(const Dunk& dunk, const economy::Stats& stats, std::string& out);
std::string dunk_line(std::uint32_t dunks);

struct DunkPlugin {
    void build(eng::App& app) const;
};

}  // namespace dunk
