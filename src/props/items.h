#pragma once
// The items the player places and takes back, digging by hand, and the jumps that stand ready
// when play begins. Declared for the plugin, the tests and the benchmarks.
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "stunts_state/stunts_state.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"
#include "worldgen/north.h"
#include "worldgen/pristine.h"

namespace props {

// Builds each requested item, records the lasting ones and, unless asked to keep quiet, says so.
void place_items(eng::MessageReader<items::PlaceItem> requests, eng::ResMut<PlacedItems> placed,
                 eng::Res<PropAssets> assets, eng::Commands commands, eng::MessageWriter<common::GameEvent> events,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::Notify> notices);

// C takes back the placed item under the crosshair, within reach.
void pick_up_placed(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<player::PlayerState>> player,
                    eng::ResMut<PlacedItems> placed, eng::ResMut<economy::Stats> stats,
                    eng::Query<const Placed&, const eng::GlobalTransform&> items,
                    eng::Query<const eng::GlobalTransform&> places, eng::Commands commands,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds);

// Punches on the bare ground dent it; every third one brings up a piece of material.
void dig_ground(eng::MessageReader<common::Punch> punches, eng::Local<std::uint32_t> count,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                eng::MessageWriter<terrain::DeformTerrain> dents, eng::MessageWriter<common::GameEvent> events,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> fx);

// ---- jumps ------------------------------------------------------------------------------

struct PlannedRamp {
    glm::vec3 pos{0.0f};
    float yaw = 0.0f;
};

// Where the seed puts the island's jumps, and the sites they announce, in order.
struct StuntPlan {
    std::vector<PlannedRamp> big;   // "Stunt Ramp of Regret"s
    std::vector<PlannedRamp> road;  // placed-style ramps on country and woods roads
    std::optional<meshgen::MeshBuilder> kicker;  // the hill kicker, in world coordinates
    std::vector<stunts::StuntSite> sites;
    std::size_t country = 0;  // of `road`, those on country roads
};

// `pristine`: the cells a save's craters changed, as generated; the sites are chosen as if
// undug, so the saved jumps keep their numbers, and stand on the ground as it is.
StuntPlan plan_stunt_ramps(const worldgen::IslandLayout& layout, const std::optional<north::SkiSlope>& slope,
                           const worldgen::PristineCells* pristine = nullptr);
// The kicker's wedge at the foot B of a slope running from A, on the ground heights at Q and B.
meshgen::MeshBuilder kicker_mesh(glm::vec2 a, glm::vec2 b, float h_q, float h_b);
// Spawns the plan's jumps and appends its sites; a kicker whose hull fails stays unbuilt.
void spawn_stunt_plan(eng::Commands& commands, const PropAssets& assets, eng::Assets<eng::Mesh>& meshes,
                      const StuntPlan& plan, stunts::StuntSites& sites);

void place_stunt_ramps(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<PropAssets> assets,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<stunts::StuntSites> sites);

}  // namespace props
