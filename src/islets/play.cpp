// The islets in play: their bridges and sights when play begins, and the speedway's racers,
// topped up to three once a second while the player is near and gone once the player is far.
#include <array>
#include <cmath>

#include "characters/look.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "islets/systems.h"
#include "npc/traffic.h"
#include "worldgen/queries.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"

namespace islets {
namespace {

constexpr float kNearSpeedway = 420.0f;
constexpr float kFarSpeedway = 650.0f;
constexpr float kClearOfPlayer = 40.0f;
constexpr std::uint32_t kRacers = 3;
constexpr std::uint64_t kRacerSeed = 24301;

struct Slot {
    vehicles::VehicleKind kind;
    glm::vec3 paint;  // sRGB
    float cruise;
};
constexpr std::array<Slot, kRacers> kSlots{{
    {vehicles::VehicleKind::Supercar, {0.95f, 0.2f, 0.15f}, 30.0f},
    {vehicles::VehicleKind::Hatchback, {0.15f, 0.45f, 1.0f}, 26.0f},
    {vehicles::VehicleKind::GoKart, {1.0f, 0.8f, 0.1f}, 22.0f},
}};

eng::Handle<eng::StandardMaterial> ice_material(eng::Assets<eng::StandardMaterial>& materials) {
    eng::StandardMaterial ice;
    ice.base_color = eng::srgb_to_linear(glm::vec4{0.72f, 0.88f, 1.0f, 1.0f});
    ice.base_color.a = 0.82f;
    ice.alpha_mode = eng::AlphaMode::Blend;
    ice.perceptual_roughness = 0.06f;
    ice.reflectance = 0.7f;
    return materials.add(ice);
}

void spawn_sight(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                 const eng::Handle<eng::StandardMaterial>& material, Sight& sight, const char* name,
                 const char* solid_name) {
    commands.spawn(eng::Name{name}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(sight.mesh))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::Transform{});
    if (sight.parts.empty()) return;
    commands.spawn(eng::Name{solid_name}, eng::RigidBody::Static, eng::Collider::compound(std::move(sight.parts)),
                   eng::CollisionLayers{1, 0xFFFFFFFFu}, eng::Transform{});
}

}  // namespace

eng::Handle<eng::StandardMaterial> lamp_material(eng::Assets<eng::StandardMaterial>& materials) {
    eng::StandardMaterial lamp;
    lamp.base_color = eng::srgb_to_linear(glm::vec4{1.0f, 0.92f, 0.7f, 1.0f});
    lamp.emissive = glm::vec4{6.0f, 4.6f, 2.4f, 1.0f};
    return materials.add(lamp);
}

std::size_t spawn_islet_sights(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                               eng::Assets<eng::StandardMaterial>& materials, const props::PropAssets& assets,
                               const worldgen::IslandLayout& layout) {
    const eng::Handle<eng::StandardMaterial> lamps = lamp_material(materials);
    const eng::Handle<eng::StandardMaterial> ice = ice_material(materials);
    const eng::Handle<eng::StandardMaterial>& plain = assets.prop_material;
    for (const worldgen::Islet& islet : layout.islets) {
        // An islet whose link road the layout does not know gets neither bridge nor sight.
        if (islet.bridge_road >= layout.roads.size()) continue;
        build_bridges(commands, meshes, plain, lamps, layout, layout.roads[islet.bridge_road],
                      std::string(islet_name(islet.kind)));
        switch (islet.kind) {
            case worldgen::IsletKind::Chilly: {
                ChillyIsle isle = build_chilly_isle(layout, islet);
                commands.spawn(eng::Name{"Frozen Pond"},
                               eng::Mesh3d{meshes.add(meshgen::finish_mesh(build_pond_mesh()))},
                               eng::MeshMaterial3d<eng::StandardMaterial>{ice},
                               eng::Transform::from_translation(isle.pond + glm::vec3{0.0f, 0.04f, 0.0f}));
                spawn_sight(commands, meshes, plain, isle.sight, "Chilly Isle", "Chilly Isle (solid)");
                break;
            }
            case worldgen::IsletKind::Dunes: {
                Dunes dunes = build_dunes(layout, islet);
                spawn_sight(commands, meshes, plain, dunes.sight, "Totally Dorvel Pyramid", "Pyramid (solid)");
                break;
            }
            case worldgen::IsletKind::Speedway:
                if (std::optional<Sight> track = build_speedway(layout, islet))
                    spawn_sight(commands, meshes, plain, *track, "Dorvel Speedway", "Speedway walls");
                break;
        }
    }
    eng::log_info("{} islets", layout.islets.size());
    return layout.islets.size();
}

void spawn_islets(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done) {
    if (*done || !layout) return;
    *done = true;
    spawn_islet_sights(commands, *meshes, *materials, *assets, **layout);
}

const worldgen::Islet* speedway_of(const worldgen::IslandLayout& layout) {
    for (const worldgen::Islet& islet : layout.islets) {
        if (islet.kind != worldgen::IsletKind::Speedway) continue;
        if (!islet.ring_road || *islet.ring_road >= layout.roads.size()) return nullptr;
        return &islet;
    }
    return nullptr;
}

RacerStart racer_start(const worldgen::Road& track, std::uint32_t slot) {
    const float length = track.lengths.empty() ? 0.0f : track.lengths.back();
    RacerStart start;
    start.along = (0.35f + 0.13f * static_cast<float>(slot)) * length;
    const worldgen::RoadPoint rp = worldgen::road_point_at(track, start.along);
    const float dx = rp.direction.x;
    const float dz = rp.direction.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    const glm::vec2 side = len > 0.0f ? glm::vec2{-dz, dx} / len * 2.3f : glm::vec2{0.0f};
    start.position = {rp.point.x + side.x, rp.point.y + 1.2f, rp.point.z + side.y};
    start.yaw = std::atan2(-dx, -dz);
    return start;
}

RacerCall racer_call(const worldgen::IslandLayout& layout, const worldgen::Islet& speedway, glm::vec3 player,
                     std::size_t racers) {
    RacerCall call;
    const float d = glm::distance(glm::vec2{player.x, player.z}, speedway.centre);
    if (d > kFarSpeedway) {
        call.clear = true;
        return call;
    }
    if (d > kNearSpeedway || racers >= kRacers || !speedway.ring_road) return call;
    const worldgen::Road& track = layout.roads[*speedway.ring_road];
    for (auto slot = static_cast<std::uint32_t>(racers); slot < kRacers; ++slot) {
        const float length = track.lengths.empty() ? 0.0f : track.lengths.back();
        const worldgen::RoadPoint q =
            worldgen::road_point_at(track, (0.35f + 0.13f * static_cast<float>(slot)) * length);
        if (glm::distance(q.point, player) < kClearOfPlayer) continue;
        call.slots.push_back(slot);
    }
    return call;
}

void speedway_racers(eng::Commands commands, eng::Res<eng::Time> clock,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> transforms,
                     eng::Query<eng::Entity, eng::With<SpeedwayRacer>> racers,
                     std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<float> timer) {
    *timer -= clock->delta_secs();
    if (*timer > 0.0f) return;
    *timer = 1.0f;
    if (!layout) return;
    const worldgen::IslandLayout& world = **layout;
    const worldgen::Islet* speedway = speedway_of(world);
    if (!speedway) return;
    const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body;
    if (!seen) return;
    const eng::GlobalTransform* at = transforms.get(*seen);
    if (!at) return;
    const RacerCall call = racer_call(world, *speedway, at->translation(), racers.count());
    if (call.clear) {
        racers.each([&](eng::Entity e) { commands.entity(e).despawn(); });
        return;
    }
    if (call.slots.empty() || !cars) return;
    const std::size_t road = *speedway->ring_road;
    for (const std::uint32_t slot : call.slots) {
        const RacerStart start = racer_start(world.roads[road], slot);
        const Slot& s = kSlots[slot];
        const std::uint64_t seed = slot + kRacerSeed;
        const eng::Entity car =
            vehicles::spawn_vehicle(commands, **cars, *meshes, *materials, s.kind, start.position, start.yaw,
                                    eng::srgb_to_linear(glm::vec4{s.paint, 1.0f}), vehicles::kNonPlayer, seed);
        std::uint64_t look_state = seed ^ 0x9e3779b97f4a7c15ull;
        npc::TrafficAi ai;
        ai.road = road;
        ai.driver_look = characters::random_look(look_state);
        ai.along = start.along;
        ai.direction = 1.0f;
        ai.cruise_speed = s.cruise;
        ai.wait_time = 0.0f;
        ai.honk_cooldown = 3.0f;
        commands.entity(car).insert(SpeedwayRacer{}, eng::Name{"Speedway racer"}, ai);
    }
}

void IsletsPlugin::build(eng::App& app) const {
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_islets>());
    app.add_systems(eng::Update, eng::systems<speedway_racers>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace islets
