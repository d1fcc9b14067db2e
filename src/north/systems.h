#pragma once
// The north's systems, for the tests and benchmarks that run them in an app of their own.
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "north/north.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "vehicles/vehicles.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace north {

// What one population built.
struct PopulateCounts {
    std::size_t solid_pieces = 0;   // parts of "The North (solid)"; 0: not spawned
    std::size_t ice_triangles = 0;  // of the ice's collider; 0: no lake
    std::size_t huts = 0;
    bool ski_jump = false;
    bool horse = false;
};

// The whole north, spawned through `commands`.
PopulateCounts populate(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                        eng::Assets<eng::StandardMaterial>& materials,
                        const eng::Handle<eng::StandardMaterial>& shared, const worldgen::IslandLayout& layout);

void populate_north(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done);
void spawn_tunnel_lights(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Query<eng::Entity, eng::With<TunnelLight>> pool);

void tunnel_gloom(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::ResMut<sky::SkyTint> tint, eng::MessageWriter<common::Notify> notices,
                  eng::Local<GloomMemory> memory);
void place_tunnel_lights(std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                         eng::Query<const eng::GlobalTransform&> transforms,
                         eng::Query<const TunnelLight&, eng::Transform&, eng::Mut<eng::Visibility>, eng::PointLight&>
                             lights);

struct SmokeClock {
    float timer = 0.0f;
    std::uint32_t index = 0;
};
void chimney_smoke(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&> transforms, std::optional<eng::Res<voxel::Chimneys>> chimneys,
                   std::optional<eng::Res<snow::Snowfall>> snowfall, eng::MessageWriter<common::SpawnFx> puffs,
                   eng::Local<SmokeClock> smoke);
// Gives each sauna and café its place to use G at, as its body arrives.
void mark_treat_places(eng::Commands commands,
                       eng::Query<eng::Entity, const voxel::VoxelBody&, eng::Added<voxel::VoxelBody>> bodies);
// Where G would buy a sauna or a fika at this press (in `common::UseOffer`).
void offer_treat(std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&> transforms,
                 eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> bodies,
                 common::OfferedPlaces offered);
void sauna_and_fika(std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> transforms,
                    eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&> bodies, common::UsePlaces uses,
                    eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::uint32_t> visits);
void snowman_hits(eng::Commands commands, eng::MessageReader<common::Hit> hits,
                  eng::Query<const eng::GlobalTransform&, eng::With<Snowman>> snowmen,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<eng::Entity>> handled);
void note_north_firsts(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> transforms,
                       eng::Query<const vehicles::Vehicle&> vehicles, eng::ResMut<economy::Stats> stats,
                       eng::Local<float> slope_timer);

struct SnowballAssets {
    std::optional<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>>> pair;
};
std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>> snowball_assets(
    SnowballAssets& state, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);
struct SnowballHands {
    bool was_holding = false;
    SnowballAssets assets;
};
void make_snowball(eng::Commands commands, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                   std::optional<eng::Res<common::UiFocus>> focus,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<SnowballHands> hands);
void snowball_hits(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                   eng::Query<eng::Entity, Snowball&, const eng::CollidingEntities&, const eng::GlobalTransform&> balls,
                   eng::Query<eng::Entity, eng::With<npc::Pedestrian>> pedestrians,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                   eng::MessageWriter<economy::Earn> earnings);

// Where the player is: the vehicle driven, else the body.
template <typename Transforms>
std::optional<glm::vec3> player_position(const player::PlayerState& player, Transforms& transforms) {
    return player::driven_or_body_position(player, transforms);
}

}  // namespace north
