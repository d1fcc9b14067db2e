#pragma once
// One kite for $40 at the stall by the first town's park, flown with K on a turning, gusting
// wind; Space loops it, and it comes down with a joke. The photo app and the board read `Kite`.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace kites {

// The stall is a place to use G at, within its selling reach.
inline constexpr common::UsePlace kStallUse{3.0f, "kite stall"};

struct Kite {
    std::optional<glm::vec3> stall;
    std::optional<float> loop_angle;  // a loop is being flown while some
    std::optional<glm::vec3> kite_pos;
    std::optional<std::pair<eng::Entity, eng::Entity>> flying;  // the kite and its string
    float line = 0.0f;
    float lift = 0.0f;    // the line's elevation, radians
    float height = 0.0f;  // above the ground under the kite; may be negative
    glm::vec3 last_player_pos{0.0f};
    float second_carry = 0.0f;
    bool stall_tried = false;
};

struct KiteChip {};
struct KiteText {};

inline constexpr std::int64_t kPrice = 40;

// ---- the stall ---------------------------------------------------------------------------

struct StallPick {
    glm::vec3 origin{0.0f};
    float yaw = 0.0f;  // turns local +z to the park's centre
};
// By the first town's park; none without towns or when the first town has no park.
std::optional<StallPick> stall_place(const worldgen::IslandLayout& layout);
meshgen::MeshBuilder stall_mesh();
std::string stall_hint();

struct KiteOutput {
    std::vector<common::Notify> notices;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    void clear();
};

// Whether G at `player` would be answered at the stall (sold, refused or a reminder).
bool stall_sells(const Kite& kite, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player);
// G at the stall: bought, refused, or a reminder. False when the press was not for the stall.
bool sell_kite(const Kite& kite, economy::Stats& stats, bool g_pressed, bool ui_open, bool in_vehicle,
               std::optional<glm::vec3> player, KiteOutput& out);

// ---- flying ------------------------------------------------------------------------------

struct Wind {
    float direction = 0.0f;  // theta, radians
    float strength = 0.0f;   // S, 0.05 to 1
    glm::vec2 velocity{0.0f};  // W on (x, z), m/s
};
Wind wind_at(float t, float storm);
const char* wind_word(float strength);

struct FlyInput {
    float dt = 0.0f;
    float t = 0.0f;  // elapsed game seconds
    float storm = 0.0f;
    bool k_pressed = false;
    bool space_pressed = false;
    bool ui_open = false;
    std::optional<glm::vec3> player;  // on foot only
    const worldgen::IslandLayout* layout = nullptr;  // none: flat ground at 0
};

struct Pose {
    glm::vec3 translation{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
};

struct FlyOutput {
    bool launch = false;  // spawn a kite and its string at `player`
    std::optional<std::pair<eng::Entity, eng::Entity>> take_down;  // despawn these
    std::optional<Pose> kite;
    std::optional<Pose> string;
    KiteOutput messages;
    void clear();
};

// One frame of flight: launch, reel in, drop, or fly with its wind, line, loop, best and crash.
// `flying` must be set by the caller after a launch.
void step_flight(Kite& kite, economy::Stats& stats, const FlyInput& in, FlyOutput& out);
// Empties `flying`, `kite_pos` and `loop_angle`; gives back the kite and string that were out.
std::optional<std::pair<eng::Entity, eng::Entity>> land(Kite& kite);
std::string crash_line(std::uint32_t flights);
// The kite chip's line into `out` (its room kept); false while no kite is out.
bool chip_line(const Kite& kite, const economy::Stats& stats, float t, float storm, std::string& out);
meshgen::MeshBuilder kite_mesh();
meshgen::MeshBuilder string_mesh();

struct KitesPlugin {
    void build(eng::App& app) const;
};

}  // namespace kites
