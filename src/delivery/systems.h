#pragma once
// The delivery's systems, for its plugin; the topic files define them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chatter/say.h"
#include "common/common.h"
#include "delivery/delivery.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace delivery {

using Placed = eng::Query<const eng::GlobalTransform&>;
using Layout = std::optional<eng::Res<worldgen::IslandLayout>>;
using Physics = std::optional<eng::Res<eng::PhysicsWorld>>;
using Meshes = eng::ResMut<eng::Assets<eng::Mesh>>;
using Materials = eng::ResMut<eng::Assets<eng::StandardMaterial>>;
using Deliveries = eng::Query<eng::Entity, Delivering&, eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput&,
                              const eng::GlobalTransform&, const eng::LinearVelocity&>;
using Highlighted = eng::Query<eng::Entity, Highlight&, const eng::GlobalTransform&>;
using Labels = eng::Query<eng::Mut<eng::ui::Node>, const eng::ui::ComputedNode&, eng::Mut<eng::Visibility>,
                          eng::With<HighlightLabel>>;
using Lenses =
    eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&, eng::With<common::MainCamera>>;

// Where the player is: the vehicle sat in, else the body; none while that has no transform.
std::optional<glm::vec3> player_position(const player::PlayerState& state, Placed& placed);

using GameCameras = eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>;
const eng::GlobalTransform* game_camera(GameCameras& cameras);

void place_ordered_vehicles(eng::Commands commands, eng::MessageReader<OrderVehicle> orders,
                            eng::Res<player::PlayerState> state, Placed placed, GameCameras cameras, Layout layout,
                            Physics physics, std::optional<eng::Res<vehicles::VehicleModelCache>> cache, Meshes meshes,
                            Materials materials, eng::MessageWriter<common::Notify> notices,
                            eng::Local<std::vector<vehicles::VehicleKind>> waiting);

void drive_deliveries(eng::Commands commands, Deliveries deliveries, eng::ResMut<player::PlayerState> state,
                      Placed placed, GameCameras cameras, Layout layout, eng::Res<eng::Time> time, Physics physics,
                      std::optional<eng::Res<BeamAssets>> beams,
                      std::optional<eng::Res<characters::CharacterAssets>> people, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds);

void build_beam_assets(eng::Commands commands, Meshes meshes, Materials materials);

void animate_highlights(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                        Highlighted highlighted, eng::Query<eng::Mut<eng::Transform>> beams, Labels labels,
                        Lenses cameras);

// The chip's last line, and the kind whose name `Inbound` holds.
struct InboundCache {
    std::string line;
    std::optional<vehicles::VehicleKind> kind;
};

void add_inbound_chips(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);

void update_inbound(eng::ResMut<Inbound> inbound, eng::Res<player::PlayerState> state, Placed placed,
                    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, eng::With<Delivering>> deliveries,
                    eng::Query<eng::Mut<eng::ui::Node>, eng::With<InboundChip>> chips,
                    eng::Query<eng::Mut<eng::ui::Text>, eng::With<InboundText>> texts, eng::Local<InboundCache> cache);

}  // namespace delivery
