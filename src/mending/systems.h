#pragma once
// The module's per-frame systems, for its plugin and its tests.
#include <optional>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "loading/loading.h"
#include "mending/mending.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save/save.h"
#include "say/say.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace mending {

void restore_crater_work(eng::ResMut<Mending> mending, std::optional<eng::Res<save::LoadedSave>> loaded,
                         eng::Res<worldgen::IslandLayout> layout, eng::Res<terrain::TerrainEdits> edits,
                         eng::Res<sky::TimeOfDay> clock, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);

void mark_new_road_craters(eng::Res<terrain::TerrainEdits> edits, eng::Res<worldgen::IslandLayout> layout,
                           eng::ResMut<Mending> mending, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);

void apply_fill_requests(eng::MessageReader<FillCrater> requests, eng::ResMut<Mending> mending,
                         eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                         std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                         eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                         eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds);

void run_road_crews(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits, eng::ResMut<Mending> mending,
                    eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                    eng::Query<characters::Character&, eng::With<Worker>> workers, eng::ResMut<economy::Stats> stats,
                    eng::Res<player::PlayerState> player, std::optional<eng::Res<settings::Settings>> settings,
                    eng::Res<sky::TimeOfDay> clock, eng::Query<const eng::GlobalTransform&> positions,
                    std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                    std::optional<eng::Res<props::PropAssets>> props,
                    std::optional<eng::Res<characters::CharacterAssets>> people,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<feed::Post> posts);

void heal_open_ground(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> positions,
                      std::optional<eng::Res<settings::Settings>> settings, eng::Res<sky::TimeOfDay> clock,
                      eng::ResMut<Mending> mending, eng::ResMut<terrain::TerrainEdits> edits,
                      eng::ResMut<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<loading::PristineGroundKinds>> pristine, eng::Local<float> timer);

void drive_off(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
               eng::Query<const eng::GlobalTransform&> positions,
               eng::Query<eng::Entity, DriveOff&, vehicles::Vehicle&, const eng::GlobalTransform&> leaving,
               eng::Commands commands);

void blink_beacons(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                   eng::Query<Beacon&, eng::PointLight&> beacons, eng::Query<eng::Visibility&> lamps);

// The player's position: the vehicle the player is in, else the character; none without.
std::optional<glm::vec3> player_position(const player::PlayerState& player,
                                         eng::Query<const eng::GlobalTransform&>& positions);

}  // namespace mending
