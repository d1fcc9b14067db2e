#pragma once
// Six holes of mini golf beside one of the big towns: the course, rounds of putts, prizes and
// the score chip.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace golf {

inline constexpr std::size_t kHoles = 6;
inline constexpr std::array<std::string_view, kHoles> kNames{"A GENTLE START", "THE WINDMILL", "MIND THE COW",
                                                              "BUMPERS",        "THE RAMP",     "ZIGZAG"};
inline constexpr std::array<std::uint32_t, kHoles> kPars{2, 3, 3, 2, 3, 3};
inline constexpr std::array<float, kHoles> kLengths{9.0f, 12.0f, 11.0f, 10.0f, 12.0f, 11.0f};
inline constexpr std::uint32_t kTotalPar = 16;
// The sign is a place to use G at, within the reach that starts a round.
inline constexpr common::UsePlace kSignUse{3.0f, "mini golf"};
inline constexpr std::int64_t kPrice = 3;
inline constexpr float kBallRadius = 0.14f;
// Course-local: the deck's front left corner, where the sign stands.
inline constexpr glm::vec3 kSignBase{-12.5f, 0.0f, -8.0f};

inline float lane_x(std::size_t hole) { return (static_cast<float>(hole) - 2.5f) * 4.2f; }

struct GolfCourse {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // about +y only
    glm::vec3 origin{0.0f};                       // the deck's top centre
    glm::vec3 sign{0.0f};                         // the sign's base point
};

struct GolfRound {
    std::vector<std::uint32_t> strokes;  // of each finished hole
    std::optional<float> holed_for;      // seconds since the ball dropped (or was picked up)
    std::uint64_t hole = 0;
    std::uint32_t strokes_this_hole = 0;
    glm::vec3 rest{0.0f};  // where the ball last lay still; out of bounds comes back here
    bool moving = false;
};

struct Golf {
    std::optional<GolfCourse> course;
    std::optional<GolfRound> round;
    std::optional<float> charge;  // seconds the left button has been held
    std::optional<eng::Entity> ball;
    std::optional<eng::Entity> aim_line;
    float spawn_timer = 0.0f;
    bool spawned = false;
    bool marker_posted = false;
    bool aiming = false;  // the player may putt this frame
};

struct GolfChip {};
struct GolfText {};
struct AimLine {};
struct Sails {};

// ---- the course frame --------------------------------------------------------------------

glm::vec3 to_world(const GolfCourse& course, glm::vec3 local);
glm::vec3 cup_position(const GolfCourse& course, std::size_t hole);
glm::vec3 tee_position(const GolfCourse& course, std::size_t hole);
// Inside the felt of the hole's lane, widened by 0.3 m and reaching 0.6 m below the deck.
bool ball_on_lane(const GolfCourse& course, std::size_t hole, glm::vec3 point);

// ---- placement ---------------------------------------------------------------------------

struct CourseSite {
    GolfCourse course;
    float lowest = 0.0f;  // the lowest ground sampled, for the skirt
};

inline constexpr std::uint64_t kSeedSalt = 0x9e3779b97f4a1c0aull;

// A candidate's ground: every sample good, and a spread of heights no more than 2.5 m.
bool ground_fits(const attractions::GroundSpan& ground);

// The first good spot beside the four largest towns, or none; `box_free` answers the clearance.
std::optional<CourseSite> find_course(const worldgen::IslandLayout& layout, const attractions::BoxFree& box_free);

struct ColliderBox {
    glm::vec3 centre{0.0f};
    glm::vec3 half{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    bool cylinder = false;  // upright: half.x the radius, half.y the half height
};

// Course-local: the deck, rails, obstacles and sign in one mesh, and its colliders.
meshgen::MeshBuilder course_mesh(float skirt_height);
std::vector<ColliderBox> course_colliders(float skirt_height);
meshgen::MeshBuilder sails_mesh();
inline float skirt_height(const CourseSite& site) { return std::max(site.course.origin.y - site.lowest + 1.0f, 0.6f); }

// ---- play --------------------------------------------------------------------------------

struct BallState {
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
};

// What one frame of the round sees.
struct RoundInput {
    float dt = 0.0f;
    bool g_pressed = false;
    bool ui_open = false;
    bool left_held = false;
    float yaw = 0.0f;
    std::optional<glm::vec3> player;
    bool in_vehicle = false;
    std::optional<BallState> ball;  // none while the ball entity is missing
};

// What one frame of the round asks of the world; the system applies it.
struct RoundOutput {
    std::optional<glm::vec3> spawn_ball;  // a new ball there
    bool despawn_ball = false;
    std::optional<glm::vec3> move_ball;      // put there, still
    std::optional<glm::vec3> ball_velocity;  // a putt
    bool stop_ball = false;                  // both velocities to zero
    std::optional<glm::vec3> move_player;    // put there, still
    bool hold_punch = false;
    bool took_g = false;  // the press started a round
    std::vector<common::Notify> notices;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;

    void clear();
};

// The swing of a held putt: 0 to 1 in 1.1 s, back to 0 in the next 1.1 s, again and again.
float power(float held);
std::string hole_stamp(std::size_t hole);
// The stamp when the ball drops with `strokes` on a hole of `par`.
feedback::Stamp result_stamp(std::uint32_t strokes, std::uint32_t par);
// Whether G at `player` starts a round at the sign (or is refused for the fee).
bool sign_starts(const Golf& golf, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player);
// One frame of the round (or of waiting for one at the sign).
void step_round(Golf& golf, economy::Stats& stats, const RoundInput& in, RoundOutput& out);
// After the sixth hole: the total, the best, the stamp, the prize, the sound.
void finish_round(Golf& golf, const GolfRound& round, economy::Stats& stats, RoundOutput& out);
// The chip's line while a round is on; false (and `out` untouched) without one.
bool panel_line(const Golf& golf, std::uint32_t best, std::string& out);

struct GolfPlugin {
    void build(eng::App& app) const;
};

}  // namespace golf
