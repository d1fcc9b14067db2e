#pragma once
// The six systems of the plugin, for the plugin's table of contents.
#include <optional>
#include <unordered_map>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "fun/fun.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace fun {

// Built the first time stars are wanted, kept for every later fall.
struct StarAssets {
    std::optional<eng::Handle<eng::Mesh>> mesh;
    eng::Handle<eng::StandardMaterial> material;
};
void dizzy_stars(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const characters::Character&, const characters::Ragdoll*> bodies,
                 eng::Query<const eng::GlobalTransform&> placed,
                 eng::Query<eng::Entity, DizzyStars&, eng::Transform&> rings,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<StarAssets> assets,
                 eng::Commands commands);

// One mesh and six ever fainter materials for every ring.
inline constexpr int kRingFades = 6;
eng::StandardMaterial ring_fade(int fade);
struct RingAssets {
    std::optional<eng::Handle<eng::Mesh>> mesh;
    std::vector<eng::Handle<eng::StandardMaterial>> fades;
};
void splash_rings(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                  eng::Query<eng::Entity, Ring&, eng::Transform&, eng::Mut<eng::MeshMaterial3d<eng::StandardMaterial>>>
                      rings,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<RingAssets> assets,
                  eng::Commands commands);

void startle_bystanders(
    eng::MessageReader<common::GameEvent> events,
    eng::Query<eng::Entity, eng::Mut<characters::Character>, const eng::GlobalTransform&, eng::With<npc::Pedestrian>>
        people,
    eng::MessageWriter<npc::Say> says);
void gasp_bystanders(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                     eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> people,
                     eng::Local<float> rest, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::SpawnFx> fx);

void running_dust(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                  eng::Query<const characters::Character&, const eng::LinearVelocity&, const eng::GlobalTransform&,
                             const characters::Ragdoll*>
                      bodies,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Local<float> wait,
                  eng::MessageWriter<common::SpawnFx> fx);

// What the exhaust remembers of each vehicle the player has driven.
struct Backfire {
    float last_throttle = 0.0f;
    float rest = 0.0f;
};
using Backfires = std::unordered_map<eng::Entity, Backfire>;
void exhaust_backfire(eng::Res<eng::Time> time,
                      eng::Query<eng::Entity, const vehicles::Vehicle&, const vehicles::VehicleInput&,
                                 const eng::LinearVelocity&, const eng::GlobalTransform&>
                          vehicles,
                      eng::Local<Backfires> records, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<common::PlaySfx> sounds);

}  // namespace fun
