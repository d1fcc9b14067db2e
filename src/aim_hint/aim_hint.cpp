#include "aim_hint.h"

#include <array>
#include <string_view>

#include "camera/camera.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "talk/talk.h"
#include "terrain/terrain.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace aim_hint {
namespace {

constexpr std::array<std::string_view, 9> kPlacedNames{"Block",     "Ramp", "Booster Pad", "Trampoline", "TNT",
                                                       "Fuel Pump", "Cow",  "Auto-Miner",  "Balloon"};

void update_aim_hint(
    std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::Res<camera::CamRig>> rig,
    eng::Query<const eng::GlobalTransform&> places, eng::Query<const vehicles::Vehicle&> vehicles,
    eng::Query<const props::Tree&> trees, eng::Query<const voxel::VoxelBody&> bodies,
    eng::Query<eng::Entity, eng::With<props::Cow>> cows, eng::Query<const common::Hint&> hints,
    eng::Query<eng::Entity, eng::With<npc::Pedestrian>> pedestrians, eng::Query<const props::Placed&> placed,
    eng::Query<const common::Grabbable&> grabbables,
    eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
    eng::Query<eng::Mut<eng::Visibility>, eng::With<hud::Crosshair>, eng::Without<hud::AimHint>> crosshairs,
    eng::Query<eng::Mut<eng::Visibility>, eng::With<hud::AimHint>, eng::Without<hud::Crosshair>> panels,
    eng::Query<eng::Mut<eng::ui::Text>, eng::With<hud::AimHintText>> texts) {
    const bool active = player && !(*player)->vehicle && !(rig && (*rig)->override_pose);
    for (eng::Mut<eng::Visibility> v : crosshairs)
        v.write().mode = active ? eng::Visibility::Inherited : eng::Visibility::Hidden;

    std::string hint;
    if (active) {
        const player::PlayerState& p = **player;
        if (p.held) {
            hint = holding_hint(grabbables.get(*p.held));
        } else if (p.aim) {
            const eng::Entity e = p.aim->entity;
            Aimed a{.entity = e,
                    .vehicle = vehicles.get(e),
                    .tree = trees.get(e),
                    .body = bodies.get(e),
                    .cow = cows.contains(e),
                    .hint = hints.get(e),
                    .pedestrian = pedestrians.contains(e),
                    .placed = placed.get(e),
                    .grabbable = grabbables.get(e),
                    .ground = ground.contains(e)};
            const eng::GlobalTransform* body = p.body ? places.get(*p.body) : nullptr;
            const float distance = body ? glm::distance(body->translation(), p.aim->point) : 0.0f;
            hint = aimed_hint(a, distance);
        }
    }

    for (eng::Mut<eng::Visibility> v : panels)
        v.write().mode = hint.empty() ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    for (eng::Mut<eng::ui::Text> t : texts)
        if (t->text != hint) t.write().text = hint;
}

std::string what_it_is(const Aimed& a) {
    if (a.vehicle) {
        if (a.vehicle->wrecked) return "A former vehicle";
        return "F: drive " + std::string(vehicles::vehicle_spec(a.vehicle->kind).name);
    }
    if (a.tree) return a.tree->fallen ? "Log (punch for Wood)" : "Tree (punch for Wood)";
    if (a.body) {
        if (a.body->kind == 1) return "METEOR (punch for Alien Goo)";
        if (a.body->kind == 2) return "Ore deposit (punch to mine)";
        return a.body->name + " (punch to demolish)";
    }
    if (a.cow) return "Cow (punch to launch, E to carry)";
    if (a.hint) return a.hint->text;
    if (a.pedestrian) return talk::npc_name(a.entity.bits()) + " (G: talk)";
    // A kind no item has says nothing; the grab test below may still name it.
    if (a.placed && static_cast<std::size_t>(a.placed->kind) < kPlacedNames.size()) {
        const std::string_view n = kPlacedNames[static_cast<std::size_t>(a.placed->kind)];
        if (a.grabbable) return "E: grab " + std::string(n) + "   C: pick up";
        return std::string(n) + "  C: pick it up again";
    }
    if (a.grabbable) return "E: grab " + std::string(a.grabbable->name);
    if (a.ground) return "Ground (punch to dig, RMB to place)";
    return {};
}

}  // namespace

std::string aimed_hint(const Aimed& aimed, float distance) {
    std::string h = what_it_is(aimed);
    // Vehicles are named from any distance; everything else says when it is out
    // of reach.
    if (!(distance < kHintReach) && !h.empty() && !h.starts_with("F:")) h += "\n(too far)";
    return h;
}

std::string holding_hint(const common::Grabbable* held) {
    const std::string name = held ? std::string(held->name) : std::string("thing");
    return "Holding: " + name + "\nLMB throw  E drop";
}

void AimHintPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update, eng::systems<update_aim_hint>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace aim_hint
