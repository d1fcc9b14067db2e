// The north dressed once as play begins: everything static goes into one mesh, one lamp
// mesh and one compound collider; the lake, the huts and the horse are bodies of their own.
#include "culture/culture.h"
#include "north/north.h"
#include "north/shared.h"
#include "north/systems.h"

namespace north {
namespace {

constexpr float kHorseScale = 7.0f;

void spawn_lake(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                const eng::Handle<eng::StandardMaterial>& shared, const worldgen::IslandLayout& layout,
                const worldgen::RoadCells& cells, float lx, PopulateCounts& counts) {
    meshgen::MeshBuilder ice = build_ice_cells(layout, cells, lx);
    face_up(ice);
    const std::vector<std::array<std::uint32_t, 3>> triangles = collect_triangles(ice.indices);
    if (!triangles.empty()) {
        std::vector<std::uint32_t> flat;
        flat.reserve(triangles.size() * 3);
        for (const auto& t : triangles) flat.insert(flat.end(), t.begin(), t.end());
        eng::Expected<eng::Collider> sheet = eng::Collider::trimesh(ice.positions, flat);
        if (sheet) {
            counts.ice_triangles = triangles.size();
            add_cracks(ice, layout, cells, lx);
            eng::StandardMaterial look;
            look.base_color = {1.0f, 1.0f, 1.0f, 1.0f};
            look.perceptual_roughness = 0.14f;
            look.reflectance = 0.55f;
            commands.spawn(eng::Name{"Frozen lake"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(ice))},
                           eng::MeshMaterial3d<eng::StandardMaterial>{materials.add(look)},
                           eng::Transform::from_translation({lx, kIceLevel, 250.0f}), eng::RigidBody::Static,
                           std::move(*sheet), eng::Friction{0.04f}, eng::CollisionLayers{kStaticLayer, kAllLayers});
        }
    }

    const eng::Handle<eng::Mesh> hut = meshes.add(meshgen::finish_mesh(build_hut_mesh()));
    const eng::Collider hut_box = eng::Collider::compound(
        {eng::ColliderPart{{0.0f, 1.05f, 0.0f}, kNoTurn, eng::Collider::cuboid(2.0f, 2.1f, 2.4f)}});
    for (const HutPlace& p : hut_places(layout.seed, lx)) {
        commands.spawn(eng::Name{"Ice fishing hut"}, eng::Mesh3d{hut}, eng::MeshMaterial3d<eng::StandardMaterial>{shared},
                       eng::Transform{p.at, about_y(p.yaw), glm::vec3{1.0f}}, eng::RigidBody::Dynamic, hut_box,
                       eng::Mass{140.0f}, eng::Friction{0.05f}, eng::CollisionLayers{kLooseLayer, kAllLayers});
        ++counts.huts;
    }
}

void spawn_horse(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                 const eng::Handle<eng::StandardMaterial>& shared, const worldgen::IslandLayout& layout,
                 const worldgen::Town& town) {
    meshgen::MeshBuilder horse = culture::build_dala_horse_mesh();
    for (glm::vec3& p : horse.positions) p *= kHorseScale;
    const HutPlace at = horse_place(layout, town);
    commands.spawn(eng::Name{"The Very Big Dala Horse"}, eng::Mesh3d{meshes.add(meshgen::finish_mesh(horse))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{shared},
                   eng::Transform{at.at, about_y(at.yaw), glm::vec3{1.0f}}, eng::RigidBody::Static,
                   eng::Collider::compound(
                       {eng::ColliderPart{{0.0f, 3.8f, 0.0f}, kNoTurn, eng::Collider::cuboid(1.5f, 7.6f, 6.0f)}}),
                   eng::CollisionLayers{kStaticLayer, kAllLayers});
}

}  // namespace

PopulateCounts populate(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                        eng::Assets<eng::StandardMaterial>& materials,
                        const eng::Handle<eng::StandardMaterial>& shared, const worldgen::IslandLayout& layout) {
    PopulateCounts counts;
    eng::StandardMaterial lamp_look;
    lamp_look.base_color = srgb(1.0f, 0.72f, 0.4f);
    lamp_look.emissive = {10.0f, 4.6f, 1.3f, 1.0f};
    const eng::Handle<eng::StandardMaterial> lamp_material = materials.add(lamp_look);

    Scenery scenery;
    for (std::size_t i = 0; i < layout.tunnels.size(); ++i) add_tunnel(scenery, layout.tunnels[i], i);
    const worldgen::RoadCells cells(layout.roads, kRoadReach);
    dress_north_roads(scenery, layout, cells);
    const float lx = lake_x(layout.seed);
    spawn_lake(commands, meshes, materials, shared, layout, cells, lx, counts);
    add_ice_sign(scenery, layout, lx);
    if (const std::optional<SkiSlope> slope = SKI_SLOPE.copy()) {
        add_ski_jump(scenery, layout, *slope);
        counts.ski_jump = true;
    }
    if (const worldgen::Town* lagom = first_town_named(layout, "Lagom")) {
        spawn_horse(commands, meshes, shared, layout, *lagom);
        counts.horse = true;
    }

    // Only drawn, never read back: the GPU's copies are all they need.
    eng::Mesh land = meshgen::finish_mesh(scenery.main), lamps = meshgen::finish_mesh(scenery.lamps);
    land.cpu_copy = lamps.cpu_copy = eng::CpuCopy::DropAfterUpload;
    commands.spawn(eng::Name{"The North"}, eng::Mesh3d{meshes.add(std::move(land))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{shared}, eng::Transform{});
    commands.spawn(eng::Name{"Tunnel lamps"}, eng::Mesh3d{meshes.add(std::move(lamps))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{lamp_material}, eng::Transform{});
    if (std::optional<eng::Collider> solid = solids::compound_of(scenery.solids)) {
        counts.solid_pieces = scenery.solids.size();
        commands.spawn(eng::Name{"The North (solid)"}, eng::RigidBody::Static, std::move(*solid),
                       eng::CollisionLayers{kStaticLayer, kAllLayers}, eng::Transform{});
    }
    return counts;
}

void populate_north(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<bool> done) {
    // A world without a tunnel has no north to fill; a later entry into play tries again.
    if (*done || layout->tunnels.empty()) return;
    *done = true;
    populate(commands, *meshes, *materials, assets->prop_material, *layout);
}

}  // namespace north
