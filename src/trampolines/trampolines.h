#pragma once
// Five free trampolines at a town's edge: the site, the striped rims, bounces that climb with
// Space held, flips on Q, splats, combos and height records. Read by the map and the phone.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "attractions/attractions.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "worldgen/layout.h"

namespace trampolines {

struct TrampolinePad {
    eng::Entity mat;
    glm::vec3 centre{0.0f};  // the mat's top at rest
    float radius = 0.0f;
    float dip = 0.0f;
    float dip_speed = 0.0f;
};

struct Trampolines {
    std::vector<TrampolinePad> pads;  // in row order
    std::optional<glm::vec3> site;    // the row's centre at the base height
    float spawn_timer = 0.0f;
    float peak = 0.0f;  // the feet's highest above the mats this jump
    std::uint32_t flips = 0;
    float spin = 0.0f;
    std::uint32_t combo = 0;
    float last_jump_press = 0.0f;
    bool spawned = false;
    bool marker_posted = false;
    bool bouncing = false;  // the phone leaves Q alone while this is set
    bool flipping = false;
};

// ---- rings -------------------------------------------------------------------------------

// Stripe k of ring i of n: 12 stripes round the ring, in whole numbers so no ring lands a
// stripe short of its neighbour.
inline std::uint32_t stripe(std::uint32_t ring, std::uint32_t rings) {
    return static_cast<std::uint32_t>(12ull * ring / (rings == 0 ? 1u : rings));
}
// A torus in off-white.
void add_white_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                    float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments);
// A torus in twelve stripes, `colour` (linear) on the even ones and off-white on the odd.
void add_striped_ring(meshgen::MeshBuilder& b, glm::vec3 centre, glm::quat rotation, float ring_radius,
                      float tube_radius, std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour);

// ---- the site ----------------------------------------------------------------------------

inline constexpr std::uint64_t kSeedSalt = 0x9e3779b97f4acc09ull;
inline constexpr float kSpawnDelay = 8.0f;
inline constexpr std::array<float, 5> kRowX{-9.0f, -4.6f, 0.0f, 4.6f, 9.0f};
inline constexpr std::array<float, 5> kRadius{1.4f, 1.4f, 2.2f, 1.4f, 1.4f};
inline constexpr float kMatHeight = 0.55f;

struct SitePick {
    glm::vec2 base{0.0f};  // the row's centre (x, z)
    float height = 0.0f;   // the highest ground sampled
    glm::vec2 facing{1.0f, 0.0f};  // towards the town
};

// Fifteen good samples, none below 1 m, spanning no more than 0.6 m.
bool ground_fits(const attractions::GroundSpan& ground);
// The site's turn: local x along the row, local z towards the town.
glm::quat site_rotation(glm::vec2 facing);
// The first good spot round the first three towns, or none; `box_free` answers the clearance.
std::optional<SitePick> find_site(const worldgen::IslandLayout& layout, std::optional<glm::vec2> garden,
                                  const attractions::BoxFree& box_free);

meshgen::MeshBuilder frame_mesh(std::size_t pad);
meshgen::MeshBuilder mat_mesh(float radius);
meshgen::MeshBuilder sign_mesh();

// ---- play --------------------------------------------------------------------------------

// What one landing test sees of the player.
struct BounceInput {
    float now = 0.0f;  // the game clock's elapsed seconds
    bool has_body = false;
    bool in_vehicle = false;
    std::optional<glm::vec3> position;  // the body's physics position
    std::optional<glm::vec3> velocity;
    float air_time = 0.0f;
    bool jump_held = false;
};

struct BounceOutput {
    std::optional<float> launch;  // the new vertical speed
    std::vector<feedback::Stamp> stamps;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::Notify> notices;
    std::vector<economy::Earn> earnings;
    std::vector<common::SpawnFx> effects;
    void clear();
};

std::string trick_name(std::uint32_t flips);
// The launch speed off a pad of `radius` after falling at `impact`.
float launch_speed(float impact, bool boost, float radius);
// Whether a jump ending with `spin` is landed on the feet.
bool clean_landing(float spin);
// One landing test: the landing, the launch, the score of the jump it ends.
void step_bounce(Trampolines& t, economy::Stats& stats, const BounceInput& in, BounceOutput& out);
// One frame of turning; true when a flip started this frame (for its sound).
bool step_flip(Trampolines& t, bool q_held, float dt);
void step_springs(Trampolines& t, float dt);

struct TrampolinesPlugin {
    void build(eng::App& app) const;
};

}  // namespace trampolines
