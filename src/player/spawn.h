#pragma once
// The player's start on entering play: the body at the island's spawn point, a pickup truck
// parked beside it, the camera behind, and the opening notices.
#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "player_state/player_state.h"
#include "vehicles/cache.h"
#include "worldgen/layout.h"

namespace player {

void spawn_player(eng::Res<worldgen::IslandLayout> layout, eng::Res<characters::CharacterAssets> assets,
                  eng::Res<vehicles::VehicleModelCache> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<PlayerState> state,
                  eng::ResMut<camera::CamRig> rig, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices);

}  // namespace player
