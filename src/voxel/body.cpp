// Spawning voxel bodies, their mesh children and the render assets they share.
#include <algorithm>

#include "engine/ecs.h"
#include "voxel/helpers.h"
#include "voxel/voxel.h"

namespace voxel {
namespace {

constexpr float kFriction = 0.7f;
constexpr std::uint32_t kAnchoredLayer = 1;
constexpr float kAngularDamping = 0.4f;

float loose_mass(std::size_t cells, std::uint8_t kind, float voxel_size) {
    const float density = kind == 1 ? 120.0f : 90.0f;
    return std::max(20.0f, float(cells) * density * voxel_size * voxel_size * voxel_size);
}

eng::StandardMaterial plain(glm::vec4 base, float roughness, float metallic, float reflectance) {
    eng::StandardMaterial m;
    m.base_color = base;
    m.perceptual_roughness = roughness;
    m.metallic = metallic;
    m.reflectance = reflectance;
    return m;
}

}  // namespace

const eng::Handle<eng::StandardMaterial>& VoxelMaterials::of(Group g) const {
    switch (g) {
        case Group::Glass: return glass;
        case Group::NightGlass: return night_glass;
        case Group::Bright: return bright;
        case Group::Main: break;
    }
    return base;
}

void build_palette_materials(eng::Assets<eng::StandardMaterial>& store, std::uint8_t first, std::uint8_t end,
                             std::vector<eng::Handle<eng::StandardMaterial>>& out) {
    for (unsigned n = first; n < end; ++n) {
        const auto m = std::uint8_t(n);
        eng::StandardMaterial mat;
        mat.base_color = palette_colour(m);
        const bool bright = m >= 1 && m <= kMaterials && group_of(m) == Group::Bright;
        mat.emissive = bright ? glm::vec4(3.0f * glm::vec3(mat.base_color), 1.0f) : glm::vec4(0.0f, 0.0f, 0.0f, 1.0f);
        mat.perceptual_roughness = is_glass(m) ? 0.1f : 0.85f;
        out.push_back(store.add(mat));
    }
}

VoxelMaterials make_voxel_materials(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    VoxelMaterials v;
    v.base = materials.add(plain(glm::vec4(1.0f), 0.85f, 0.0f, 0.3f));
    v.glass = materials.add(plain(glm::vec4(1.0f), 0.06f, 0.3f, 0.9f));
    v.night_glass = materials.add(plain(glm::vec4(1.0f), 0.06f, 0.3f, 0.9f));
    eng::StandardMaterial bright = plain(glm::vec4(3.5f, 3.5f, 3.5f, 1.0f), 0.5f, 0.0f, 0.5f);
    bright.unlit = true;
    v.bright = materials.add(bright);
    meshgen::MeshBuilder cube;
    meshgen::add_box(cube, glm::vec3(0.0f), glm::vec3(0.5f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(1.0f), 1.0f);
    v.cube = meshes.add(meshgen::finish_mesh(cube));
    build_palette_materials(materials, 0, kMaterials + 1, v.palette);
    return v;
}

void load_voxel_assets(eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::Commands commands) {
    commands.insert_resource(make_voxel_materials(*meshes, *materials));
}

std::optional<eng::Entity> spawn_voxel_body(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                                            const VoxelMaterials& materials, VoxelGrid grid, float voxel_size,
                                            glm::vec3 offset, const eng::Transform& transform, std::uint8_t kind,
                                            bool anchored, std::int32_t structure_id, std::string name,
                                            glm::vec3 velocity, std::vector<std::uint32_t> removed,
                                            std::optional<Prebuilt> prebuilt) {
    std::optional<eng::Collider> collider =
        prebuilt && prebuilt->collider ? prebuilt->collider : body_collider(grid, voxel_size, offset);
    if (!collider) return std::nullopt;
    const std::size_t solid = grid.solid_count();

    const eng::Entity e =
        commands
            .spawn(eng::Name{name}, transform, eng::Visibility{}, std::move(*collider),
                   anchored ? eng::RigidBody::Static : eng::RigidBody::Dynamic,
                   eng::CollisionLayers{anchored ? kAnchoredLayer : kLooseLayer, 0xFFFFFFFFu},
                   eng::Friction{kFriction, eng::CombineRule::Average}, common::Breakable{5.0f, 0.45f})
            .id();
    if (!anchored) {
        commands.entity(e).insert(eng::Mass{loose_mass(solid, kind, voxel_size)}, eng::LinearVelocity{velocity},
                                  eng::AngularDamping{kAngularDamping},
                                  common::Lifetime{solid >= 31 ? 240.0f : 90.0f, 1.5f, glm::vec3(1.0f), false});
    }

    VoxelBody body;
    body.grid = std::move(grid);
    body.removed = std::move(removed);
    body.name = std::move(name);
    body.structure_id = structure_id;
    body.voxel_size = voxel_size;
    body.offset = offset;
    body.anchored = anchored;
    body.kind = kind;
    if (prebuilt) refresh_body_meshes(commands, meshes, materials, e, body, std::move(prebuilt->meshes));
    else refresh_body_meshes(commands, meshes, materials, e, body);
    commands.entity(e).insert(std::move(body));
    return e;
}

void refresh_body_meshes(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                         eng::Entity body_entity, VoxelBody& body) {
    refresh_body_meshes(commands, meshes, materials, body_entity, body,
                        mesh_voxel_body(body.grid, body.voxel_size, body.offset));
}

void refresh_body_meshes(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const VoxelMaterials& materials,
                         eng::Entity body_entity, VoxelBody& body, BodyMeshes built) {
    // Edits re-mesh from the grid, so the renderer's copy is the only one needed.
    const auto finished = [](meshgen::MeshBuilder& b) {
        eng::Mesh mesh = meshgen::finish_mesh(b);
        mesh.cpu_copy = eng::CpuCopy::DropAfterUpload;
        return mesh;
    };
    for (std::size_t k = 0; k < built.size(); ++k) {
        const bool has = !built[k].indices.empty();
        std::optional<eng::Entity>& slot = body.meshes[k];
        if (slot && has) {
            commands.entity(*slot).insert(eng::Mesh3d{meshes.add(finished(built[k]))});
        } else if (slot) {
            commands.entity(*slot).despawn();
            slot.reset();
        } else if (has) {
            const auto group = Group(k);
            eng::EntityCommands child = commands.spawn(
                eng::Mesh3d{meshes.add(finished(built[k]))},
                eng::MeshMaterial3d<eng::StandardMaterial>{materials.of(group)}, eng::Transform{}, eng::Visibility{},
                eng::ChildOf{body_entity});
            // Panes let light through, so they throw no shadow.
            if (group == Group::Glass || group == Group::NightGlass) child.insert(eng::NotShadowCaster{});
            slot = child.id();
        }
    }
    body.dirty = false;
}

}  // namespace voxel
