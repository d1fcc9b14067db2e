#pragma once
// The mainland's systems, for the tests and benchmarks that run them in an app of their own.
#include <optional>

#include "common/common.h"
#include "culture/culture.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "mainland/mainland.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "worldgen/layout.h"

namespace mainland {

// The counts of one scenery pass, as its log line gives them.
struct SceneryCounts {
    std::uint32_t bridges = 0;  // roads handed to the bridge builder
    std::uint32_t cacti = 0;
    std::uint32_t tumbleweeds = 0;
    std::uint32_t scrub_meshes = 0;
    std::uint32_t pumpjacks = 0;
    std::uint32_t towers = 0;
    std::uint32_t sign_boxes = 0;  // collider parts of "Mainland sign posts"
};

// Everything of the pass, spawned through `commands`.
SceneryCounts spawn_scenery(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                            eng::Assets<eng::StandardMaterial>& materials, const props::PropAssets& assets,
                            const worldgen::IslandLayout& layout);

void spawn_mainland_scenery(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                            eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done);

// Where the player is: the vehicle driven, else the body.
template <typename Transforms>
std::optional<glm::vec3> player_position(const player::PlayerState& player, Transforms& transforms) {
    return player::driven_or_body_position(player, transforms);
}

void track_region(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::ResMut<sky::SkyTint> tint, eng::MessageWriter<common::Notify> notices,
                  eng::Local<std::optional<Region>> region);
void roll_tumbleweeds(eng::Res<eng::Time> clock, std::optional<eng::Res<snow::Snowfall>> snowfall,
                      eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<eng::Entity, const eng::GlobalTransform&, eng::LinearVelocity&, eng::AngularVelocity&,
                                 eng::With<culture::Tumbleweed>>
                          tumbleweeds);
void rock_pumpjacks(eng::Res<eng::Time> clock, eng::Query<const Pumpjack&, eng::Transform&> pumpjacks);

}  // namespace mainland
