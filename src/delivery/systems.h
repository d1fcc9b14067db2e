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

// Where the player is: the vehicle sat in, else the body; none while that has no transform.
std::optional<glm::vec3> player_position(const player::PlayerState& state,
                                         eng::Query<const eng::GlobalTransform&>& placed);

using GameCameras = eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>;
const eng::GlobalTransform* game_camera(GameCameras& cameras);

void place_ordered_vehicles(eng::Commands commands, eng::MessageReader<OrderVehicle> orders,
                            eng::Res<player::PlayerState> state, eng::Query<const eng::GlobalTransform&> placed,
                            GameCameras cameras, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                            std::optional<eng::Res<eng::PhysicsWorld>> physics,
                            std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                            eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                            eng::MessageWriter<common::Notify> notices, eng::Local<std::vector<vehicles::VehicleKind>> waiting);

void drive_deliveries(eng::Commands commands,
                      eng::Query<eng::Entity, Delivering&, eng::Mut<vehicles::Vehicle>, vehicles::VehicleInput&,
                                 const eng::GlobalTransform&, const eng::LinearVelocity&>
                          deliveries,
                      eng::ResMut<player::PlayerState> state, eng::Query<const eng::GlobalTransform&> placed,
                      GameCameras cameras, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Res<eng::Time> time, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                      std::optional<eng::Res<BeamAssets>> beams,
                      std::optional<eng::Res<characters::CharacterAssets>> people,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::PlaySfx> sounds);

void build_beam_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void animate_highlights(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                        eng::Query<eng::Entity, Highlight&, const eng::GlobalTransform&> highlighted,
                        eng::Query<eng::Mut<eng::Transform>> beams,
                        eng::Query<eng::Mut<eng::ui::Node>, const eng::ui::ComputedNode&, eng::Mut<eng::Visibility>,
                                   eng::With<HighlightLabel>>
                            labels,
                        eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&,
                                   eng::With<common::MainCamera>>
                            cameras);

// The chip's last line, and the kind whose name `Inbound` holds.
struct InboundCache {
    std::string line;
    std::optional<vehicles::VehicleKind> kind;
};

void add_inbound_chips(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);

void update_inbound(eng::ResMut<Inbound> inbound, eng::Res<player::PlayerState> state,
                    eng::Query<const eng::GlobalTransform&> placed,
                    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, eng::With<Delivering>> deliveries,
                    eng::Query<eng::Mut<eng::ui::Node>, eng::With<InboundChip>> chips,
                    eng::Query<eng::Mut<eng::ui::Text>, eng::With<InboundText>> texts, eng::Local<InboundCache> cache);

}  // namespace delivery
