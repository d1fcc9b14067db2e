#pragma once
// The props' systems beyond the planting: street furniture, herds, upkeep, punches and hits,
// pads and the reactions that play out after them. Declared for the plugin, the tests and the
// benchmarks.
#include <optional>
#include <vector>

#include "say/say.h"
#include "common/common.h"
#include "congaline_state/congaline_state.h"
#include "cowstack_state/cowstack_state.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/planting.h"
#include "props/props.h"
#include "sky/sky.h"
#include "terrain_parts/terrain_parts.h"

namespace props {

inline constexpr std::uint32_t kGroundLayer = 1;   // terrain, trees, static world props
inline constexpr std::uint32_t kLooseLayer = 8;    // thrown and loose bodies
inline constexpr std::uint32_t kStreetLayer = 16;  // street furniture, cows, charges
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
inline constexpr std::uint8_t kBoosterPad = 2;
inline constexpr std::uint8_t kWood = 0;          // the materials' first
inline constexpr std::uint8_t kPlayNotice = 1;    // the short notice line
// The vehicles' impact set, by the name they give it: the props sit below the vehicles, whose
// hits of a step they answer in that same step.
inline constexpr eng::SystemSet kVehicleImpacts{"VehicleImpacts"};

// The writers the punch and hit handlers share.
struct PropOut {
    eng::MessageWriter<common::SpawnFx>& fx;
    eng::MessageWriter<common::GameEvent>& events;
    eng::MessageWriter<common::Notify>& notices;
    eng::MessageWriter<common::PlaySfx>& sounds;
    eng::MessageWriter<common::Explosion>& explosions;
};

// The cows the herd behaviour drives: those in flight are the launch's, a conga's dancers
// follow its steps and a piled cow stays on the pile.
using FreeCows = eng::Query<eng::Entity, Cow&, const eng::Transform&, eng::LinearVelocity&, eng::AngularVelocity&,
                            Spooked*, eng::Without<Launched>, eng::Without<congaline::Conger>,
                            eng::Without<cowstack::Stacked>>;

using DeclutterSubjects = eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::Collider*, const TrunkBody*,
                                     const eng::Name*, eng::With<Declutter>>;

using SleepCandidates =
    eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::LinearVelocity&, const eng::RigidBody&,
               eng::Without<common::PersonBody>, eng::Without<common::VehicleBody>, eng::Without<eng::Sleeping>>;

using StreetBodies = eng::Query<eng::Entity, const StreetBody&, const eng::Transform&, const eng::Collider*,
                                const eng::Sleeping*, eng::Without<Settle>, eng::Without<Declutter>>;

// ---- on entering play
void place_street_props(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                        eng::Res<PropAssets> assets);
void spawn_cows(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Res<PropAssets> assets);

// ---- upkeep
void settle_props(eng::Local<std::uint32_t> runs, eng::Res<eng::PhysicsWorld> physics, eng::Commands commands,
                  eng::Query<eng::Entity, eng::Mut<eng::Transform>, eng::With<Settle>> marked);
void declutter_props(eng::Local<std::uint32_t> runs, eng::Res<eng::PhysicsWorld> physics, eng::Commands commands,
                     DeclutterSubjects subjects, eng::Query<eng::Entity> living,
                     eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> terrain,
                     eng::Query<eng::Entity, eng::With<terrain::RoadSurface>> roads,
                     eng::Query<const eng::RigidBody&> bodies, eng::Query<eng::Entity, eng::With<Declutter>> marked);
void apply_tree_removals(eng::ResMut<TreeEdits> edits, eng::Commands commands,
                         eng::Query<eng::Entity, const Tree&> trees);
void sleep_far_bodies(eng::Res<eng::RealTime> clock, eng::Local<float> countdown, eng::Commands commands,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      SleepCandidates bodies);

// Where the bodies stand round: the player's vehicle or body, else the camera.
std::optional<glm::vec3> wake_focus(const std::optional<eng::Res<player::PlayerState>>& player,
                                    eng::Query<const eng::GlobalTransform&>& places,
                                    eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras);
void wake_street_props_near(eng::Commands& commands, glm::vec3 focus, StreetBodies& props);
void wake_near_street_props(eng::Res<eng::Time> time, eng::Local<float> timer, eng::Commands commands,
                            std::optional<eng::Res<player::PlayerState>> player,
                            eng::Query<const eng::GlobalTransform&> places,
                            eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                            StreetBodies props);

// ---- per frame
void punch_props(eng::Res<eng::Time> time, eng::MessageReader<common::Punch> punches, eng::ResMut<TreeEdits> edits,
                 eng::Commands commands, eng::Query<Tree&, const eng::GlobalTransform&, const eng::Transform&, const TrunkBody*, const eng::Collider*> trees,
                 eng::Query<eng::Entity, eng::With<Cow>> cows, eng::Query<const eng::GlobalTransform&, eng::With<Tnt>> tnts,
                 eng::Query<eng::LinearVelocity&> velocities, eng::MessageWriter<common::SpawnFx> fx,
                 eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Explosion> explosions);
void drive_cows(eng::Res<eng::Time> time, eng::Local<std::uint64_t> runs, eng::Commands commands,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras, FreeCows cows,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events);
void burn_tnt_fuses(eng::Res<eng::Time> time, eng::Local<float> tick, eng::Commands commands,
                    eng::Query<eng::Entity, Tnt&, const eng::GlobalTransform&, eng::Transform&> charges,
                    eng::MessageWriter<common::Explosion> explosions, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds);
void land_launched(eng::Res<eng::Time> time, eng::Commands commands,
                   eng::Query<eng::Entity, Launched&, const eng::Transform&, const eng::LinearVelocity*> flying,
                   eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::PlaySfx> sounds);
void wobble_trees(eng::Res<eng::Time> time, eng::Commands commands,
                  eng::Query<eng::Entity, const Tree&, Wobble&, eng::Transform&> trees);
void run_fountains(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                   eng::Local<std::vector<eng::OverlapHit>> found, eng::Local<std::vector<eng::Entity>> seen,
                   std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::ResMut<economy::Stats>> stats,
                   eng::Commands commands, eng::Query<eng::Entity, Fountain&, const eng::Transform&> fountains,
                   eng::Query<const eng::RigidBody&> kinds, eng::Query<eng::LinearVelocity&> velocities,
                   eng::Query<eng::Entity, eng::With<common::VehicleBody>> vehicles,
                   eng::Query<eng::Entity, eng::With<common::PersonBody>> people,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                   eng::MessageWriter<economy::Earn> earnings);
void light_street_lamps(eng::Res<sky::TimeOfDay> clock, eng::Res<PropAssets> assets,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<float> last);

// ---- fixed step
void smash_props(eng::MessageReader<common::Hit> hits, eng::Local<std::vector<eng::Entity>> handled,
                 eng::ResMut<TreeEdits> edits, std::optional<eng::Res<player::PlayerState>> player,
                 std::optional<eng::ResMut<economy::Stats>> stats, eng::Commands commands,
                 eng::Query<Tree&, const eng::GlobalTransform&, const TrunkBody*, const eng::Collider*> trees,
                 eng::Query<const StreetProp&, const eng::GlobalTransform&, const common::Breakable*, const Spilled*> street,
                 eng::Query<const eng::GlobalTransform&, eng::With<player::PlacedBlock>> blocks,
                 eng::Query<const eng::GlobalTransform&, eng::With<Tnt>> tnts, eng::Query<eng::Entity, eng::With<Cow>> cows,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                 eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Explosion> explosions);
void bounce_pads(eng::Res<eng::PhysicsWorld> physics, eng::Local<std::vector<eng::OverlapHit>> found,
                 std::optional<eng::Res<player::PlayerState>> player, eng::Query<Pad&, const eng::GlobalTransform&> pads,
                 eng::Query<eng::LinearVelocity&> velocities, eng::Query<eng::Entity, eng::With<common::PersonBody>> people,
                 eng::Query<eng::Entity, eng::With<common::VehicleBody>> vehicles, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Notify> notices);

}  // namespace props
