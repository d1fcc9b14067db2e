// The paint stations: once the town's buildings stand, every gas-station plot is recorded,
// and each one with its building gets a "PAINT" sign, canopy lights and an attendant.
#include <glm/geometric.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "spray/systems.h"
#include "worldgen/layout.h"

namespace spray {
namespace {

constexpr float kStationsRetry = 2.0f;
constexpr float kMatchWithin = 2.0f;
constexpr float kSignVoxel = 0.14f;
constexpr std::uint8_t kSignLetters = 16;
constexpr std::uint8_t kSignPlate = 15;
constexpr std::uint64_t kLookSalt = 0x9E3779B97F4ADB6Bull;

}  // namespace

std::int32_t station_width(float plot_width) { return std::clamp(eng::round_to<std::int32_t>(plot_width), 16, 26); }
std::int32_t station_depth(float plot_depth) { return std::clamp(eng::round_to<std::int32_t>(plot_depth), 12, 20); }

Station station_of(const worldgen::IslandLayout& layout, const worldgen::Lot& lot) {
    Station s;
    s.width = station_width(lot.size.x);
    s.depth = station_depth(lot.size.y);
    const float ground = worldgen::height_at(layout, lot.centre.x, lot.centre.y) + 0.3f;
    float y = ground;
    if (lot.town >= 0 && std::uint64_t(lot.town) < layout.towns.size()) {
        const worldgen::Town& town = layout.towns[std::size_t(lot.town)];
        y = ground < town.base_height ? ground : town.base_height;
        s.culture = town.culture;
    }
    s.transform.translation = {lot.centre.x, y, lot.centre.y};
    s.transform.rotation = glm::angleAxis(-lot.angle, glm::vec3{0.0f, 1.0f, 0.0f});
    s.front = s.transform.translation + s.transform.rotation * glm::vec3{0.0f, 0.0f, -3.0f};
    return s;
}

std::optional<eng::Entity> body_at(std::span<const GasBody> bodies, glm::vec2 centre) {
    for (const GasBody& b : bodies)
        if (std::hypot(b.position.x - centre.x, b.position.z - centre.y) < kMatchWithin) return b.entity;
    return std::nullopt;
}

AttendantSpot attendant_spot(const Station& station) {
    const glm::quat q = station.transform.rotation;
    const float w = float(station.width), d = float(station.depth);
    AttendantSpot spot;
    spot.home = station.transform.translation + q * glm::vec3{1.5f - 0.5f * w, 0.0f, 0.5f * d - 6.5f};
    spot.look_at = spot.home + 5.0f * (q * glm::vec3{0.3f, 0.0f, -1.0f});
    return spot;
}

meshgen::MeshBuilder canopy_lights_mesh(std::int32_t width) {
    meshgen::MeshBuilder m;
    const float quarter = 0.25f * float(width);
    const glm::vec4 white{0.9f, 0.95f, 1.0f, 1.0f};
    for (const float z : {-5.2f, -0.8f})
        for (const float x : {-quarter, 0.0f, quarter})
            meshgen::add_box(m, {x, 4.96f, z}, {1.0f, 0.03f, 0.25f}, glm::quat{1.0f, 0.0f, 0.0f, 0.0f}, white, 1.0f);
    return m;
}

void spawn_paint_shops(eng::Commands commands, eng::Res<eng::Time> time,
                       std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<Stations> stations,
                       GasBodies bodies, std::optional<eng::Res<voxel::VoxelMaterials>> materials,
                       std::optional<eng::Res<characters::CharacterAssets>> assets,
                       std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes, eng::Local<float> timer) {
    if (stations->built) return;
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = kStationsRetry;
    std::vector<GasBody> found;
    bodies.each([&](eng::Entity e, const voxel::VoxelBody& body, const eng::GlobalTransform& g) {
        if (body.name == "Gas Station") found.push_back({e, g.translation()});
    });
    if (found.empty() || !materials || !assets || !meshes || !layout) return;
    const worldgen::IslandLayout& world = **layout;
    const voxel::VoxelMaterials& looks = **materials;
    stations->built = true;

    const voxel::VoxelGrid sign = voxel::voxel_text_sign("PAINT", kSignLetters, kSignPlate);
    const voxel::BodyMeshes parts =
        voxel::mesh_voxel_body(sign, kSignVoxel, {-0.5f * kSignVoxel * float(sign.sx), 0.0f, -2.0f * kSignVoxel});
    std::vector<std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>>> sign_meshes;
    for (std::size_t g = 0; g < parts.size(); ++g)
        if (!parts[g].positions.empty())
            sign_meshes.emplace_back((*meshes)->add(meshgen::finish_mesh(parts[g])),
                                     looks.of(static_cast<voxel::Group>(g)));

    std::size_t attendants = 0;
    for (const worldgen::Lot& lot : world.lots) {
        if (lot.kind != worldgen::BuildingKind::GasStation) continue;
        Station station = station_of(world, lot);
        station.body = body_at(found, lot.centre);
        if (station.body) {
            const eng::Entity body = *station.body;
            const float half_depth = 0.5f * float(station.depth);
            for (const auto& [mesh, material] : sign_meshes)
                commands.spawn(eng::Name{"Paint sign"}, eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                               eng::Transform::from_translation({0.0f, 3.01f, half_depth - 6.02f}), eng::ChildOf{body});
            commands.spawn(eng::Name{"Canopy lights"},
                           eng::Mesh3d{(*meshes)->add(meshgen::finish_mesh(canopy_lights_mesh(station.width)))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{looks.bright}, eng::Transform{},
                           eng::ChildOf{body});
            const AttendantSpot spot = attendant_spot(station);
            std::uint64_t seed = std::uint64_t(std::bit_cast<std::uint32_t>(lot.centre.x)) ^ kLookSalt;
            const characters::Look look = characters::random_look(seed);
            const glm::vec3 facing = spot.look_at - spot.home;
            const eng::Entity person = characters::spawn_character(commands, **assets, spot.home + glm::vec3{0.0f, 1.0f, 0.0f},
                                                                   std::atan2(-facing.x, -facing.z), look);
            commands.entity(person).insert(Attendant{spot.home, spot.look_at, 2.0f, station.culture});
            station.attendant = person;
            ++attendants;
        }
        stations->list.push_back(station);
    }
    eng::log_info("Gas & Paint: {} gas stations do paint, {} attendants", stations->list.size(), attendants);
}

}  // namespace spray
