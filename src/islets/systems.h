#pragma once
// The islets' systems, for the tests and benchmarks that run them in an app of their own.
#include <cstddef>
#include <optional>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "islets/islets.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicles/cache.h"
#include "worldgen/layout.h"

namespace islets {

// Every islet's bridge and sight through `commands`; answers the number of islets.
std::size_t spawn_islet_sights(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                               eng::Assets<eng::StandardMaterial>& materials, const props::PropAssets& assets,
                               const worldgen::IslandLayout& layout);

void spawn_islets(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done);

void speedway_racers(eng::Commands commands, eng::Res<eng::Time> clock,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> transforms,
                     eng::Query<eng::Entity, eng::With<SpeedwayRacer>> racers,
                     std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<float> timer);

}  // namespace islets
