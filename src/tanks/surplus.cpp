// Army surplus: a parked tank by the hangar, free to take, beside a sign that asks nicely.
#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "engine/log.h"
#include "landmarks/landmarks.h"
#include "tanks/tanks.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace tanks {
namespace {

constexpr float kBack = 92.0f;
constexpr float kOut = 24.0f;
constexpr float kSignAlong = 6.0f;
constexpr float kSignOut = 3.5f;
constexpr std::uint64_t kSurplusSeed = 31308;

glm::vec4 srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

}  // namespace

std::optional<SurplusSite> surplus_site(const worldgen::IslandLayout& layout) {
    bool hangar = false;
    for (const worldgen::Lot& lot : layout.lots) hangar = hangar || lot.kind == worldgen::BuildingKind::Hangar;
    if (!hangar) return std::nullopt;
    const worldgen::Footprint& f = layout.runway;
    const glm::vec2 a = f.axis;
    const glm::vec2 n{-a.y, a.x};
    SurplusSite site;
    site.tank = f.centre - kBack * a + (0.5f * f.width + kOut) * n;
    site.sign = site.tank + kSignAlong * a + kSignOut * n;
    site.tank_yaw = std::atan2(-a.x, -a.y);
    site.sign_yaw = std::atan2(-a.y, a.x);
    return site;
}

meshgen::MeshBuilder build_surplus_sign() {
    meshgen::MeshBuilder b;
    const glm::quat level{1.0f, 0.0f, 0.0f, 0.0f};
    meshgen::add_box(b, {0.0f, 0.8f, 0.0f}, {0.06f, 0.8f, 0.06f}, level, srgb(0.5f, 0.36f, 0.2f), 1.0f);
    meshgen::add_box(b, {0.0f, 1.65f, 0.0f}, {1.1f, 0.4f, 0.04f}, level, srgb(0.35f, 0.42f, 0.22f), 1.0f);
    const auto lines = landmarks::layout_sign_lines({"ARMY SURPLUS", "PLEASE DO NOT", "TAKE THE TANK"}, 2.0f, 0.66f, 0.05f);
    landmarks::add_block_text(b, lines, {0.0f, 1.65f, -0.045f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, 0.015f,
                              {srgb(0.95f, 0.9f, 0.75f)});
    return b;
}

void place_surplus_tank(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                        std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                        std::optional<eng::Res<props::PropAssets>> props, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!layout || !cache) return;
    const worldgen::IslandLayout& world = **layout;
    const std::optional<SurplusSite> site = surplus_site(world);
    if (!site) return;
    const glm::vec3 tank_at{site->tank.x, worldgen::height_at(world, site->tank.x, site->tank.y) + 1.3f, site->tank.y};
    vehicles::spawn_vehicle(commands, **cache, *meshes, *materials, vehicles::VehicleKind::Tank, tank_at,
                            site->tank_yaw, std::nullopt, vehicles::kNobody, kSurplusSeed);
    if (props) {
        const glm::vec3 sign_at{site->sign.x, worldgen::height_at(world, site->sign.x, site->sign.y), site->sign.y};
        eng::Transform placed = eng::Transform::from_translation(sign_at);
        placed.rotation = glm::quat(std::cos(0.5f * site->sign_yaw), 0.0f, std::sin(0.5f * site->sign_yaw), 0.0f);
        commands.spawn(eng::Name{"Army surplus sign"}, eng::Mesh3d{meshes->add(meshgen::finish_mesh(build_surplus_sign()))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material}, placed,
                       eng::Collider::compound({{{0.0f, 1.2f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                 eng::Collider::cuboid(2.2f, 2.4f, 0.2f)}}));
    }
    eng::log_info("A tank stands by the hangar at [{:.0f}, {:.0f}, {:.0f}]", tank_at.x, tank_at.y, tank_at.z);
}

}  // namespace tanks
