#pragma once
// What the player's wheels leave and throw: skid marks where they slide, tracks pressed into
// the snow, and dust, leaves and snow spray.
#include <array>
#include <cstddef>
#include <deque>
#include <optional>

#include <glm/glm.hpp>

#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "player_state/player_state.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace effects {

inline constexpr std::size_t kTrailWheels = 8;  // wheels past these leave nothing

using TrailQuad = std::array<glm::vec3, 4>;

// The quads of one trail mesh, oldest first, and where each wheel last left or began one.
struct TrailBuffer {
    std::deque<TrailQuad> quads;
    std::array<std::optional<glm::vec3>, kTrailWheels> prev;
    eng::Handle<eng::Mesh> mesh;
    bool dirty = false;
    // How many quads the mesh's colours and indices were laid for: while that holds, a rebuild
    // only moves vertices.
    std::size_t meshed = 0;
};
struct SkidMarkBuffer : TrailBuffer {};
struct SnowTrackBuffer : TrailBuffer {};

// How one kind of trail is laid: steps it waits for and breaks at, its width and its length.
struct TrailRules {
    float min_step = 0.0f;  // m; a step this short or shorter adds nothing
    float max_step = 0.0f;  // m; a step this long or longer only moves the trail point
    float width_per_radius = 0.0f;
    float min_half_width = 0.0f;
    float max_half_width = 0.0f;
    std::size_t max_quads = 0;
    float alpha_floor = 0.0f;  // of the oldest quad; the newest is nearly opaque
};
inline constexpr TrailRules kSkidRules{0.35f, 3.5f, 0.35f, 0.08f, 0.3f, 1400, 0.25f};
inline constexpr TrailRules kSnowRules{0.45f, 4.0f, 0.42f, 0.12f, 0.34f, 2600, 0.2f};

// Moves wheel `wheel`'s trail on to `point` on ground facing `normal`, adding a quad when the
// step is long enough; true when it added one.
bool extend_trail(TrailBuffer& trail, std::size_t wheel, glm::vec3 point, glm::vec3 normal, float wheel_radius,
                  const TrailRules& rules);
// Breaks the trails of the first `wheels` wheels.
void break_trails(TrailBuffer& trail, std::size_t wheels = kTrailWheels);
// Writes the quads into `mesh`, reusing its buffers; a full trail only moves its vertices.
void build_trail_mesh(const TrailBuffer& trail, float alpha_floor, eng::Mesh& mesh);
// The invisible quad far under the island that keeps a trail's mesh from being empty.
eng::Mesh placeholder_trail_mesh();

// Whether a wheel leaves a skid mark on the vehicle going at `speed` m/s.
bool wheel_skids(const vehicles::WheelState& wheel, float speed);

// The fractions of particles the wheel effects carry from frame to frame.
struct WheelFxCarry {
    float dust = 0.0f;
    float kick_up = 0.0f;
    float spray = 0.0f;
};

// One frame of what the player's vehicle does to the ground: tracks into `tracks`, the dust,
// kick-up and spray asked for into `out`. `velocity` is the vehicle's, m/s.
void wheel_ground_fx(const vehicles::Vehicle& vehicle, glm::vec3 velocity, const worldgen::IslandLayout& ground,
                     float dt, WheelFxCarry& carry, TrailBuffer& tracks, std::vector<common::SpawnFx>& out);

void setup_skid_marks(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
void setup_snow_tracks(eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);
void update_skid_marks(std::optional<eng::Res<player::PlayerState>> state,
                       eng::Query<const vehicles::Vehicle&> vehicles, std::optional<eng::ResMut<SkidMarkBuffer>> marks,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes);
void update_wheel_ground_fx(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> state,
                            eng::Query<const vehicles::Vehicle&, const eng::LinearVelocity*> vehicles,
                            std::optional<eng::Res<worldgen::IslandLayout>> island,
                            std::optional<eng::ResMut<SnowTrackBuffer>> tracks,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<WheelFxCarry> carry,
                            eng::Local<std::vector<common::SpawnFx>> asked, eng::MessageWriter<common::SpawnFx> fx);

}  // namespace effects
