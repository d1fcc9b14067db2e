// One great tiled hall of warm still water, pillars and doorways, and a rubber duck that is
// far too calm about all of it.
#include <cmath>

#include "realities/helpers.h"
#include "realities/realities.h"

namespace realities {
namespace {

constexpr glm::vec3 kPoolRoomsRoot{-300.0f, -420.0f, 0.0f};

glm::vec4 tile(::SplitMix64& rng, float j) {
    return rng.next_unit() < 0.5f ? srgb(0.93f + j, 0.96f + j, 0.98f + j) : srgb(0.86f + j, 0.93f + j, 0.96f + j);
}
float jitter(::SplitMix64& rng) { return rng.next_unit() * 0.045f - 0.025f; }

eng::ColliderPart box_part(glm::vec3 at, glm::vec3 half) {
    return {at, kNone, eng::Collider::cuboid(2.0f * half.x, 2.0f * half.y, 2.0f * half.z)};
}

}  // namespace

bool in_pool(float x, float z) {
    return (std::abs(x) < 10.0f && std::abs(z + 8.0f) < 14.0f) ||
           (std::abs(x - 26.0f) < 7.0f && std::abs(z - 22.0f) < 8.0f) ||
           (std::abs(x + 25.0f) < 8.0f && std::abs(z + 26.0f) < 6.0f);
}

glm::quat noodle_turn() {
    // A quarter turn about z lays it down, half a radian about +y turns it across the pool.
    return glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f)) *
           glm::angleAxis(glm::half_pi<float>(), glm::vec3(0.0f, 0.0f, 1.0f));
}

PoolRoomsMeshes pool_rooms_meshes() {
    PoolRoomsMeshes out;
    ::SplitMix64 rng{0x9E3779B97F4AEC14ull};
    for (int i = 0; i < 80; ++i)
        for (int k = 0; k < 80; ++k) {
            const float x0 = static_cast<float>(i) - 40.0f, z0 = static_cast<float>(k) - 40.0f;
            const float j = jitter(rng);
            const glm::vec4 c = in_pool(x0 + 0.5f, z0 + 0.5f) ? srgb(0.42f + j, 0.72f + j, 0.86f + j) : tile(rng, j);
            meshgen::add_quad(out.floor, {x0, 0.0f, z0}, {x0, 0.0f, z0 + 1.0f}, {x0 + 1.0f, 0.0f, z0 + 1.0f},
                              {x0 + 1.0f, 0.0f, z0}, c);
        }
    for (int i = 0; i < 80; ++i) {
        const float x0 = static_cast<float>(i) - 40.0f, x1 = x0 + 1.0f;
        for (int r = 0; r < 9; ++r) {
            const float k = static_cast<float>(r), k1 = k + 1.0f;
            auto next = [&] {
                const float j = jitter(rng);
                return tile(rng, j);
            };
            glm::vec4 c = next();
            meshgen::add_quad(out.walls, {x0, k, -40.0f}, {x1, k, -40.0f}, {x1, k1, -40.0f}, {x0, k1, -40.0f}, c);
            c = next();
            meshgen::add_quad(out.walls, {x1, k, 40.0f}, {x0, k, 40.0f}, {x0, k1, 40.0f}, {x1, k1, 40.0f}, c);
            c = next();
            meshgen::add_quad(out.walls, {-40.0f, k, x1}, {-40.0f, k, x0}, {-40.0f, k1, x0}, {-40.0f, k1, x1}, c);
            c = next();
            meshgen::add_quad(out.walls, {40.0f, k, x0}, {40.0f, k, x1}, {40.0f, k1, x1}, {40.0f, k1, x0}, c);
        }
    }
    const glm::vec4 ceiling = srgb(0.9f, 0.94f, 0.95f);
    for (int k = 0; k < 40; ++k)
        for (int l = 0; l < 40; ++l) {
            const float x0 = 2.0f * static_cast<float>(k) - 40.0f, z0 = 2.0f * static_cast<float>(l) - 40.0f;
            meshgen::add_quad(out.walls, {x0, 9.0f, z0}, {x0 + 2.0f, 9.0f, z0}, {x0 + 2.0f, 9.0f, z0 + 2.0f},
                              {x0, 9.0f, z0 + 2.0f}, ceiling);
        }
    const glm::vec4 light{2.2f, 2.3f, 2.4f, 1.0f};
    for (int k = 0; k < 4; ++k)
        for (int l = 0; l < 4; ++l) {
            const float x0 = 20.0f * static_cast<float>(k) - 34.0f, z0 = 20.0f * static_cast<float>(l) - 34.0f;
            meshgen::add_quad(out.panels, {x0, 8.98f, z0}, {x0 + 8.0f, 8.98f, z0}, {x0 + 8.0f, 8.98f, z0 + 8.0f},
                              {x0, 8.98f, z0 + 8.0f}, light);
        }

    out.parts.push_back(box_part({0.0f, -0.5f, 0.0f}, {41.0f, 0.5f, 41.0f}));
    out.parts.push_back(box_part({0.0f, 9.5f, 0.0f}, {41.0f, 0.5f, 41.0f}));
    out.parts.push_back(box_part({-40.5f, 4.5f, 0.0f}, {0.5f, 4.5f, 40.0f}));
    out.parts.push_back(box_part({40.5f, 4.5f, 0.0f}, {0.5f, 4.5f, 40.0f}));
    out.parts.push_back(box_part({0.0f, 4.5f, -40.5f}, {40.0f, 4.5f, 0.5f}));
    out.parts.push_back(box_part({0.0f, 4.5f, 40.5f}, {40.0f, 4.5f, 0.5f}));

    const glm::vec4 pillar = srgb(0.92f, 0.95f, 0.97f);
    for (int a = -3; a <= 3; ++a)
        for (int b = -3; b <= 3; ++b) {
            const float x = 11.0f * static_cast<float>(a), z = 11.0f * static_cast<float>(b) + 5.5f;
            if (in_pool(x, z) || z < -28.0f || std::abs(x) < 3.0f) continue;
            meshgen::add_box(out.props, {x, 4.5f, z}, {0.6f, 4.5f, 0.6f}, kNone, pillar, 1.0f);
            out.parts.push_back(box_part({x, 4.5f, z}, {0.6f, 4.5f, 0.6f}));
        }
    const glm::vec4 partition = srgb(0.9f, 0.94f, 0.96f);
    for (const auto& [z, door] : {std::pair{-8.0f, 12.0f}, std::pair{14.0f, 0.0f}}) {
        for (const auto& [a, b] : {std::pair{-26.0f, door - 2.5f}, std::pair{door + 2.5f, 26.0f}}) {
            if (!(a < b)) continue;
            const glm::vec3 at((a + b) / 2.0f, 2.2f, z), half((b - a) / 2.0f, 2.2f, 0.3f);
            meshgen::add_box(out.props, at, half, kNone, partition, 1.0f);
            out.parts.push_back(box_part(at, half));
        }
    }
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.95f), red = srgb(0.9f, 0.15f, 0.12f);
    for (const auto& [dx, dz] : {std::pair{-0.5f, -0.4f}, std::pair{0.5f, -0.4f}, std::pair{-0.5f, 0.4f},
                                std::pair{0.5f, 0.4f}})
        meshgen::add_box(out.props, {14.0f + dx, 1.3f, -10.0f + dz}, {0.05f, 1.3f, 0.05f}, kNone, white, 1.0f);
    meshgen::add_box(out.props, {14.0f, 2.6f, -10.0f}, {0.55f, 0.06f, 0.45f}, kNone, red, 1.0f);
    meshgen::add_box(out.props, {14.0f, 3.1f, -9.58f}, {0.55f, 0.5f, 0.04f}, kNone, red, 1.0f);
    const glm::vec4 pink = srgb(1.0f, 0.35f, 0.7f);
    meshgen::add_cylinder(out.props, {-6.0f, 0.33f, -12.0f}, noodle_turn(), 0.07f, 0.07f, 0.8f, 10, pink, pink, true);
    return out;
}

void build_pool_rooms(eng::Commands& commands, LevelKit& kit) {
    PoolRoomsMeshes built = pool_rooms_meshes();
    const eng::Entity root = spawn_level_root(commands, "The Pool Rooms", kPoolRoomsRoot, std::move(built.parts));
    spawn_level_part(commands, kit, root, built.floor, kit.surface, true);
    spawn_level_part(commands, kit, root, built.walls, kit.surface, false);
    spawn_level_part(commands, kit, root, built.props, kit.surface, true);
    spawn_level_part(commands, kit, root, built.panels, kit.glow, false);

    eng::StandardMaterial water;
    water.base_color = eng::srgb_to_linear(glm::vec4(0.55f, 0.85f, 0.95f, 0.32f));
    water.alpha_mode = eng::AlphaMode::Blend;
    water.perceptual_roughness = 0.04f;
    water.metallic = 0.0f;
    water.reflectance = 0.7f;
    meshgen::MeshBuilder sheet;
    meshgen::add_quad(sheet, {-40.0f, 0.0f, -40.0f}, {-40.0f, 0.0f, 40.0f}, {40.0f, 0.0f, 40.0f}, {40.0f, 0.0f, -40.0f},
                      glm::vec4(1.0f));
    commands.spawn(eng::Name{"Water"}, eng::Transform::from_xyz(0.0f, 0.3f, 0.0f), eng::Visibility{},
                   eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(sheet))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.materials.add(water)}, eng::NotShadowCaster{},
                   eng::ChildOf{root});

    const glm::vec3 cool(srgb(0.92f, 0.97f, 1.0f));
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 2; ++b)
            commands.spawn(eng::Transform::from_xyz((static_cast<float>(a) + 0.5f) * 80.0f / 3.0f - 40.0f, 8.0f,
                                                    (static_cast<float>(b) + 0.5f) * 40.0f - 40.0f),
                           eng::Visibility{}, eng::PointLight{cool, 6'000'000.0f, 42.0f, 0.0f}, eng::ChildOf{root});

    spawn_voxel_sign(commands, kit.meshes, kit.voxels, "NO RUNNING", 30, {-300.0f, -414.5f, 39.75f}, 0.0f, 0.14f,
                     910101);

    meshgen::MeshBuilder duck;
    meshgen::add_ellipsoid(duck, {0.0f, 0.14f, 0.0f}, {0.2f, 0.15f, 0.24f}, 6, 10, srgb(1.0f, 0.85f, 0.1f),
                           srgb(1.0f, 0.75f, 0.05f), 0.0f, 0);
    meshgen::add_ellipsoid(duck, {0.0f, 0.34f, -0.14f}, glm::vec3(0.11f), 6, 10, srgb(1.0f, 0.85f, 0.1f),
                           srgb(1.0f, 0.8f, 0.1f), 0.0f, 0);
    meshgen::add_box(duck, {0.0f, 0.33f, -0.26f}, {0.05f, 0.02f, 0.04f}, kNone, srgb(1.0f, 0.45f, 0.05f), 1.0f);
    spawn_prize(commands, kit.meshes.add(meshgen::finish_mesh(duck)), kit.surface, {-274.0f, -419.75f, 22.0f},
                "A SUSPICIOUSLY CALM RUBBER DUCK", 200);
}

}  // namespace realities
