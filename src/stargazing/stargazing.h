#pragma once
// The telescope in the City's park: at night the player looks through it, sweeps the sky with
// the mouse and finds the island's eight constellations; the eyepiece overlay draws them.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace stargazing {

inline constexpr std::size_t kConstellations = 8;

struct Telescope {
    std::optional<std::size_t> locked;
    float held_for = 0.0f;  // real seconds
    std::optional<glm::vec3> site;
    std::optional<float> saved_fov;
    bool looking = false;
    float yaw = 0.0f;    // degrees, 0 looks towards -z, 90 towards +x
    float pitch = 0.0f;  // degrees above the horizon
    bool spawned = false;
};

struct Constellation {
    std::string_view name;
    std::vector<glm::vec2> stars;  // (heading, elevation) offsets in degrees
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    float heading = 0.0f;
    float elevation = 0.0f;
};
extern const std::array<Constellation, kConstellations> CONSTELLATIONS;

// The system that looks through the telescope; the pause key is read before it.
inline constexpr eng::SystemSet TelescopeSet{"Telescope"};

struct SkyOverlay {};
struct SkyDot {};

// ---- the rules, without an app -------------------------------------------------------------

inline constexpr float kViewFov = 0.4886922f;  // 28 degrees
inline constexpr float kReach = 2.4f;
inline constexpr float kLeave = 3.0f;
inline constexpr float kFinder = 6.0f;  // degrees
inline constexpr float kHold = 1.2f;

glm::vec3 sky_direction(float heading, float elevation);
glm::vec3 star_direction(const Constellation& c, std::size_t star);
// Night for the telescope: the sun at least a little under the horizon.
bool dark_enough(float sun_y);

// The constellation nearest a view direction and its angle in degrees; the lower index on a tie.
std::pair<std::size_t, float> nearest_constellation(glm::vec3 view);

// One looking frame of the finder; the constellation found, if any.
std::optional<std::size_t> step_finder(Telescope& t, std::uint32_t& found_bits, float real_dt);

struct LookInput {
    bool toggle = false;  // G this frame, no screen holding the keys
    bool escape = false;
    bool present = false;  // on foot with a body whose place is known
    glm::vec3 at{0.0f};
    float sun_y = 1.0f;
    glm::vec2 mouse{0.0f};
    float real_dt = 0.0f;
    float fov = 0.0f;  // the main camera's now
};
struct LookOutput {
    bool took_g = false;       // the press was the telescope's
    std::optional<float> fov;  // write this to the main camera
    bool release_view = false;
    std::optional<std::pair<glm::vec3, glm::vec3>> pose;
    bool hold_punch = false;
    std::vector<common::Notify> notices;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    std::vector<economy::Earn> earnings;
    void clear();
};
void step_telescope(Telescope& t, std::uint32_t& found_bits, const LookInput& in, LookOutput& out);

// Where a star lands on screen, from the camera's position and unit forward; none off screen.
using Projector = std::function<std::optional<glm::vec2>(glm::vec3 world)>;
void project_stars(const Constellation& c, glm::vec3 camera, glm::vec3 forward, const Projector& project,
                   std::vector<std::optional<glm::vec2>>& out);

// The figure's line nodes: (left, top, length, angle) between drawn stars.
struct LinePiece {
    glm::vec2 left_top{0.0f};
    float length = 0.0f;
    float angle = 0.0f;
};
void figure_lines(const Constellation& c, std::span<const std::optional<glm::vec2>> points,
                  std::vector<LinePiece>& out);

meshgen::MeshBuilder telescope_mesh();
// The telescope's foot in a town's park corner.
glm::vec3 telescope_site(const worldgen::IslandLayout& layout, const worldgen::Town& town);

struct StargazingPlugin {
    void build(eng::App& app) const;
};

}  // namespace stargazing
