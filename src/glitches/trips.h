#pragma once
// Trips out of the game: digging straight down or landing too hard, the developer room with
// its dummy and its lunch, the levels below, and the portals home.
#include <array>
#include <string_view>

#include "glitches/systems.h"
#include "realities/realities.h"
#include "vehicles/cache.h"
#include "voxel/voxel.h"

namespace glitches {

// The developer's lunch, on its plate.
struct DevLunch {};
// The room's test dummy: where it drifts to and when it may speak again.
struct DevDummy {
    glm::vec2 target{-14.0f, -6.0f};
    float wander_timer = 2.0f;
    float talk_cooldown = 0.0f;
};

// Where a trip puts the player and what he is told on the way in.
struct Arrival {
    glm::vec3 on_foot{0.0f};
    float driving_y = 0.0f;
    std::string_view title;
    std::string_view text;
    glm::vec3 at(bool driving) const { return driving ? glm::vec3(on_foot.x, driving_y, on_foot.z) : on_foot; }
};
const Arrival& arrival(std::uint8_t destination);

// Nothing of the game lies deeper: a body below this after a trip has fallen out for good.
inline constexpr float kBottomless = -480.0f;

// A random destination other than `last`; `counter` already bumped.
std::uint8_t random_destination(std::uint64_t counter, std::uint8_t last);
// Where the player comes home to: the ground there (the sea counts as 0) plus a head start.
glm::vec3 return_point_at(const worldgen::IslandLayout* layout, glm::vec3 from);
// The room's wall and ceiling panels, all 814 of them, in drawing order.
meshgen::MeshBuilder dev_room_walls();
meshgen::MeshBuilder dev_room_floor();
// Whether `p` is in the portal round `centre` of scale `s`.
bool in_portal(glm::vec3 p, glm::vec3 centre, float s);
// The dummy's draws of one frame start here.
std::uint64_t dummy_seed(double elapsed_secs);
// The dummy's five lines.
extern const std::array<std::string_view, 5> kDummyLines;

using TripBodies =
    eng::Query<eng::Position*, eng::Transform*, eng::LinearVelocity*, eng::Without<DevSwirl>, eng::Without<DevLunch>>;

void dig_through_world(Opt<player::PlayerState> player, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                       eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> bodies,
                       eng::MessageReader<common::Punch> punches, eng::MessageWriter<EnterDevRoom> trips,
                       eng::MessageWriter<common::Notify> notices);
void enter_dev_room(eng::MessageReader<EnterDevRoom> trips, Opt<player::PlayerState> player,
                    Opt<worldgen::IslandLayout> layout, eng::Res<economy::Stats> stats,
                    eng::ResMut<Glitches> glitches, std::optional<eng::ResMut<camera::CamRig>> rig, TripBodies bodies,
                    std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                    std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials,
                    Opt<GlitchAssets> assets, Opt<voxel::VoxelMaterials> voxels, Opt<props::PropAssets> props,
                    Opt<characters::CharacterAssets> people, Opt<vehicles::VehicleModelCache> cars,
                    eng::Commands commands, eng::MessageWriter<FeatureSeen> seen,
                    eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds);
void run_dev_room(eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::ResMut<Glitches> glitches,
                  eng::ResMut<economy::Stats> stats, std::optional<eng::ResMut<camera::CamRig>> rig,
                  eng::Query<eng::Transform&, eng::With<DevSwirl>, eng::Without<DevLunch>> swirls,
                  eng::Query<eng::Entity, eng::Transform&, eng::With<DevLunch>, eng::Without<DevSwirl>> lunches,
                  TripBodies bodies, eng::Commands commands, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::GameEvent> events);
void move_dev_dummy(eng::Res<eng::Time> time, Opt<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> placed,
                    eng::Query<eng::Entity, DevDummy&, const eng::GlobalTransform&, eng::LinearVelocity&,
                               characters::Character&, eng::Without<characters::Ragdoll>>
                        dummies,
                    eng::MessageWriter<npc::Say> says);

}  // namespace glitches
