// What every level shares: where they lie, the root they hang from, the portal home, the
// voxel signs, the glowing floor grid and the sky box.
#include <cmath>
#include <limits>

#include "engine/numeric.h"
#include "realities/helpers.h"
#include "realities/realities.h"
#include "glitches_state/swirl.h"
#include "voxel/voxel.h"
#include "worldgen/rooms.h"

namespace realities {
namespace {

// The voxel bodies' kind for things of the other realities, which are never saved.
constexpr std::uint8_t kOtherRealityBody = 3;

}  // namespace

std::uint8_t room_index_at(glm::vec3 p) {
    const std::optional<std::size_t> room = worldgen::room_index_at(p);
    return room ? static_cast<std::uint8_t>(*room) : kNoRoom;
}

void build_level(eng::Commands& commands, LevelKit& kit, std::uint8_t level, std::uint8_t& built) {
    if (level < 8 && ((built >> level) & 1u)) return;
    if (level < 8) built = static_cast<std::uint8_t>(built | (1u << level));
    switch (level) {
        case 1: build_backrooms(commands, kit); break;
        case 2: build_pool_rooms(commands, kit); break;
        case 3: build_void(commands, kit); break;
        case 4: build_synthwave(commands, kit); break;
        default: return;
    }
    spawn_portal(commands, kit, kPortals[level]);
}

eng::Entity spawn_level_root(eng::Commands& commands, std::string_view name, glm::vec3 at,
                             std::vector<eng::ColliderPart> parts) {
    return commands
        .spawn(eng::Name{std::string(name)}, eng::Transform::from_translation(at), eng::Visibility{},
               eng::RigidBody::Static, eng::Collider::compound(std::move(parts)),
               eng::CollisionLayers{1u, 0xFFFFFFFFu})
        .id();
}

void spawn_level_part(eng::Commands& commands, LevelKit& kit, eng::Entity root, const meshgen::MeshBuilder& mesh,
                      const eng::Handle<eng::StandardMaterial>& material, bool shadows) {
    eng::EntityCommands e =
        commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(mesh))},
                       eng::MeshMaterial3d<eng::StandardMaterial>{material}, eng::ChildOf{root});
    if (!shadows) e.insert(eng::NotShadowCaster{});
}

void spawn_voxel_sign(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const voxel::VoxelMaterials* voxels,
                      std::string_view text, std::uint8_t letter_material, glm::vec3 at, float yaw, float voxel_size,
                      std::uint32_t sign_id) {
    if (!voxels) return;
    voxel::VoxelGrid grid = voxel::voxel_text_sign(text, letter_material, 25);
    const float w = static_cast<float>(grid.sx);
    const glm::vec3 offset(-w * voxel_size / 2.0f, 0.0f, -2.0f * voxel_size);
    const eng::Transform place{at, glm::quat(std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f), glm::vec3(1.0f)};
    voxel::spawn_voxel_body(commands, meshes, *voxels, std::move(grid), voxel_size, offset, place,
                            kOtherRealityBody, true, eng::saturating_cast<std::int32_t>(double(sign_id)),
                            std::string(text), glm::vec3(0.0f), {});
}

void spawn_portal(eng::Commands& commands, const LevelKit& kit, PortalPlace place) {
    const float s = place.scale;
    const eng::Entity root = commands
                                 .spawn(eng::Name{"Exit portal"},
                                        eng::Transform{place.centre, kNone, glm::vec3(s)}, eng::Visibility{})
                                 .id();
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.portal_ring},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.glow}, eng::NotShadowCaster{}, eng::ChildOf{root});
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.portal_disc},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.portal}, eng::NotShadowCaster{},
                   glitches::DevSwirl{}, eng::ChildOf{root});
    commands.spawn(eng::Transform::from_xyz(0.0f, 0.0f, 2.5f), eng::Visibility{},
                   eng::PointLight{glm::vec3(srgb(0.4f, 0.9f, 1.0f)), 20'000'000.0f * s, 30.0f * s, 0.0f},
                   eng::ChildOf{root});
}

void spawn_prize(eng::Commands& commands, eng::Handle<eng::Mesh> mesh, eng::Handle<eng::StandardMaterial> material,
                 glm::vec3 at, std::string_view label, std::uint64_t amount) {
    const eng::Entity prize =
        commands
            .spawn(eng::Name{std::string(label)}, Prize{label, amount}, eng::Mesh3d{std::move(mesh)},
                   eng::MeshMaterial3d<eng::StandardMaterial>{std::move(material)}, eng::Transform::from_translation(at),
                   eng::Visibility{}, Floaty{at, 0.15f, at.x, glm::vec3(0.0f, 1.5f, 0.0f)})
            .id();
    commands.spawn(eng::Transform::from_xyz(0.0f, 0.8f, 0.0f), eng::Visibility{},
                   eng::PointLight{glm::vec3(srgb(1.0f, 0.9f, 0.6f)), 1'500'000.0f, 6.0f, 0.0f}, eng::ChildOf{prize});
}

std::uint32_t glow_grid_half_lines(float half_extent, float spacing) {
    return eng::saturating_cast<std::uint32_t>(half_extent / spacing);
}

void add_glow_grid(meshgen::MeshBuilder& mesh, float half_extent, float spacing, float line_width, glm::vec3 colour,
                   bool fade) {
    const float a = half_extent, c = line_width;
    const std::int64_t n = glow_grid_half_lines(half_extent, spacing);
    for (std::int64_t i = -n; i <= n; ++i) {
        const float p = static_cast<float>(i) * spacing;
        const float o = p - c / 2.0f;
        for (int k = 0; k < 16; ++k) {
            const float x0 = 2.0f * a * static_cast<float>(k) / 16.0f - a;
            const float x1 = 2.0f * a * static_cast<float>(k + 1) / 16.0f - a;
            float t = 1.0f;
            if (fade) {
                const float mx = (x0 + x1) / 2.0f;
                const float d = std::sqrt(mx * mx + p * p);
                t = std::max(0.0f, 1.0f - std::pow(std::min(d, a) / a, 1.5f));
            }
            const glm::vec4 col(t * colour, 1.0f);
            meshgen::add_quad(mesh, {x0, 0.01f, o}, {x0, 0.01f, o + c}, {x1, 0.01f, o + c}, {x1, 0.01f, o}, col);
            meshgen::add_quad(mesh, {o, 0.012f, x0}, {o, 0.012f, x1}, {o + c, 0.012f, x1}, {o + c, 0.012f, x0}, col);
        }
    }
}

meshgen::MeshBuilder build_enclosure(const Enclosure& e) {
    meshgen::MeshBuilder m;
    const float W = e.half_width, H = e.height_scale;
    static constexpr std::array<float, 5> kStops{0.0f, 0.04f, 0.14f, 0.35f, 1.0f};
    for (int q = 0; q < 4; ++q) {
        const float a = glm::half_pi<float>() * static_cast<float>(q);
        const float ca = std::cos(a), sa = std::sin(a);
        // Turned about +y: (x, z) -> (x cos + z sin, -x sin + z cos).
        auto turn = [&](float x, float y, float z) { return glm::vec3(x * ca + z * sa, y, -x * sa + z * ca); };
        for (std::size_t b = 0; b + 1 < kStops.size(); ++b) {
            const float y0 = kStops[b] * H - 20.0f, y1 = kStops[b + 1] * H - 20.0f;
            const auto base = static_cast<std::uint32_t>(m.positions.size());
            const glm::vec3 corners[4] = {turn(-W, y0, -W), turn(W, y0, -W), turn(W, y1, -W), turn(-W, y1, -W)};
            const glm::vec3 colours[4] = {e.stops[b], e.stops[b], e.stops[b + 1], e.stops[b + 1]};
            for (int k = 0; k < 4; ++k) {
                m.positions.push_back(corners[k]);
                m.normals.push_back({0.0f, 0.0f, 1.0f});
                m.colours.push_back(glm::vec4(colours[k], 1.0f));
            }
            for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + k);
        }
    }
    const float top = H - 20.0f;
    meshgen::add_quad(m, {-W, top, -W}, {W, top, -W}, {W, top, W}, {-W, top, W}, glm::vec4(e.stops[4], 1.0f));
    ::SplitMix64 rng{e.seed};
    for (std::uint32_t i = 0; i < e.cubes; ++i) {
        const std::uint64_t side = rng.next_u64() % 5;
        const float along = rng.next_unit() * 2.0f * W - W;
        const float height = rng.next_unit() * e.cube_range + e.cube_low;
        const float half = rng.next_unit() * 0.45f + 0.25f;
        const float s = rng.next_unit() * 1.5f + 1.5f;
        glm::vec3 at(0.0f);
        switch (side) {
            case 0: at = {along, height, -(W - 0.5f)}; break;
            case 1: at = {along, height, W - 0.5f}; break;
            case 2: at = {-(W - 0.5f), height, along}; break;
            case 3: at = {W - 0.5f, height, along}; break;
            default: at = {along, top - 0.5f, rng.next_unit() * 2.0f * W - W}; break;
        }
        meshgen::add_box(m, at, glm::vec3(half), kNone, {s, s, 1.1f * s, 1.0f}, 1.0f);
    }
    return m;
}

eng::StandardMaterial enclosure_look() {
    eng::StandardMaterial look;
    look.base_color = glm::vec4(1.0f);
    look.unlit = true;
    look.fog_enabled = false;
    return look;
}

}  // namespace realities
