// The part of the map that never loaded: a dark floor in a black box, bits of the world
// drifting about, a spinner that spins for ever and a cow that has not noticed.
#include <cmath>

#include "props/props.h"
#include "realities/helpers.h"
#include "realities/realities.h"

namespace realities {
namespace {

constexpr glm::vec3 kVoidRoot{0.0f, -420.0f, 330.0f};

struct PieceSpot {
    std::uint8_t shape;
    glm::vec3 local;
};
constexpr std::array<PieceSpot, 8> kSpots{{{0, {-22.0f, 11.0f, -8.0f}},
                                           {0, {30.0f, 18.0f, -30.0f}},
                                           {1, {16.0f, 7.0f, 10.0f}},
                                           {1, {-35.0f, 22.0f, -40.0f}},
                                           {2, {8.0f, 12.0f, -18.0f}},
                                           {2, {-12.0f, 5.0f, 24.0f}},
                                           {3, {-6.0f, 26.0f, -34.0f}},
                                           {3, {40.0f, 9.0f, 16.0f}}}};

std::array<meshgen::MeshBuilder, 4> shape_meshes() {
    std::array<meshgen::MeshBuilder, 4> m;
    meshgen::add_box(m[0], {0.0f, -1.2f, 0.0f}, {4.0f, 1.0f, 4.0f}, kNone, srgb(0.42f, 0.3f, 0.18f), 1.0f);
    meshgen::add_box(m[0], {0.0f, -0.1f, 0.0f}, {4.02f, 0.12f, 4.02f}, kNone, srgb(0.32f, 0.62f, 0.24f), 1.0f);
    const glm::vec4 bark = srgb(0.4f, 0.26f, 0.14f);
    meshgen::add_cylinder(m[0], {1.0f, 1.4f, 0.5f}, kNone, 0.25f, 0.25f, 1.4f, 8, bark, bark, true);
    meshgen::add_ellipsoid(m[0], {1.0f, 3.6f, 0.5f}, {1.6f, 1.4f, 1.6f}, 5, 8, srgb(0.25f, 0.55f, 0.2f),
                           srgb(0.18f, 0.42f, 0.15f), 0.0f, 0);
    meshgen::add_box(m[1], glm::vec3(0.0f), {3.2f, 0.2f, 7.0f}, kNone, srgb(0.18f, 0.18f, 0.2f), 1.0f);
    for (int j = -2; j <= 2; ++j)
        meshgen::add_box(m[1], {0.0f, 0.21f, 2.6f * static_cast<float>(j)}, {0.08f, 0.005f, 0.6f}, kNone,
                         srgb(0.95f, 0.95f, 0.9f), 1.0f);
    const glm::vec4 steel = srgb(0.3f, 0.3f, 0.32f);
    meshgen::add_cylinder(m[2], {0.0f, 3.0f, 0.0f}, kNone, 0.08f, 0.08f, 3.0f, 8, steel, steel, true);
    meshgen::add_box(m[2], {0.0f, 6.0f, -0.5f}, {0.2f, 0.08f, 0.6f}, kNone, steel, 1.0f);
    meshgen::add_box(m[2], {0.0f, 5.9f, -0.9f}, {0.16f, 0.03f, 0.2f}, kNone, {3.0f, 2.6f, 1.8f, 1.0f}, 1.0f);
    meshgen::add_box(m[3], glm::vec3(0.0f), {2.5f, 2.0f, 2.5f}, kNone, glm::vec4(1.0f), 1.0f);
    return m;
}

}  // namespace

Enclosure void_enclosure() {
    Enclosure e;
    e.half_width = 170.0f;
    e.height_scale = 190.0f;
    e.stops.fill(glm::vec3(0.0f));
    e.cubes = 700;
    e.seed = 0x9E3779B97F4A0C08ull;
    e.cube_low = 57.0f;
    e.cube_range = 111.0f;
    return e;
}

std::array<DriftPiece, 8> drift_pieces() {
    std::array<DriftPiece, 8> out;
    ::SplitMix64 rng{0x9E3779B97F4A0C57ull};
    for (std::size_t i = 0; i < out.size(); ++i) {
        DriftPiece& p = out[i];
        p.shape = kSpots[i].shape;
        p.local = kSpots[i].local;
        const float yaw = rng.next_unit() * kTwoPi;
        const float pitch = rng.next_unit() * 0.6f - 0.3f;
        const float roll = rng.next_unit() * 0.6f - 0.3f;
        p.amplitude = rng.next_unit() * 0.8f + 0.4f;
        p.phase = rng.next_unit() * kTwoPi;
        const float sx = rng.next_unit() * 0.3f - 0.15f;
        const float sy = rng.next_unit() * 0.5f - 0.25f;
        const float sz = rng.next_unit() * 0.3f - 0.15f;
        p.spin = {sx, sy, sz};
        p.turn = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) * glm::angleAxis(pitch, glm::vec3(1.0f, 0.0f, 0.0f)) *
                 glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
    }
    return out;
}

void build_void(eng::Commands& commands, LevelKit& kit) {
    commands.spawn(eng::Name{"Enclosure"}, eng::Transform::from_translation(kVoidRoot), eng::Visibility{},
                   eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(build_enclosure(void_enclosure())))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.materials.add(enclosure_look())},
                   eng::NotShadowCaster{});
    meshgen::MeshBuilder floor, grid;
    meshgen::add_quad(floor, {-70.0f, 0.0f, -70.0f}, {-70.0f, 0.0f, 70.0f}, {70.0f, 0.0f, 70.0f}, {70.0f, 0.0f, -70.0f},
                      srgb(0.012f, 0.012f, 0.02f));
    add_glow_grid(grid, 70.0f, 5.0f, 0.07f, {0.55f, 0.65f, 1.1f}, true);
    const eng::Entity root = spawn_level_root(
        commands, "The Void", kVoidRoot, {{{0.0f, -0.5f, 0.0f}, kNone, eng::Collider::cuboid(140.0f, 1.0f, 140.0f)}});
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(floor))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.surface}, eng::ChildOf{root});
    commands.spawn(eng::Transform{}, eng::Visibility{}, eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(grid))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.glow}, eng::NotShadowCaster{}, eng::ChildOf{root});
    commands.spawn(eng::Transform::from_xyz(0.0f, -360.0f, 330.0f), eng::Visibility{},
                   eng::PointLight{glm::vec3(srgb(0.75f, 0.82f, 1.0f)), 120'000'000.0f, 230.0f, 0.0f});

    std::array<eng::Handle<eng::Mesh>, 4> shapes;
    std::array<meshgen::MeshBuilder, 4> built = shape_meshes();
    for (std::size_t i = 0; i < shapes.size(); ++i) shapes[i] = kit.meshes.add(meshgen::finish_mesh(built[i]));
    for (const DriftPiece& p : drift_pieces()) {
        const glm::vec3 at = kVoidRoot + p.local;
        commands.spawn(eng::Name{"Unloaded chunk"}, eng::Mesh3d{shapes[p.shape]},
                       eng::MeshMaterial3d<eng::StandardMaterial>{p.shape == 3 ? kit.placeholder : kit.surface},
                       eng::Transform{at, p.turn, glm::vec3(1.0f)}, eng::Visibility{},
                       Floaty{at, p.amplitude, p.phase, p.spin});
    }
    if (kit.props) props::spawn_cow(commands, *kit.props, {10.0f, -419.1f, 360.0f}, 2.5f);
    spawn_voxel_sign(commands, kit.meshes, kit.voxels, "LOADING...", 30, {0.0f, -406.0f, 263.0f}, glm::pi<float>(),
                     0.5f, 910201);

    meshgen::MeshBuilder cube;
    meshgen::add_box(cube, glm::vec3(0.0f), glm::vec3(0.4f), kNone, {2.2f, 2.4f, 3.0f, 1.0f}, 1.0f);
    const eng::Handle<eng::Mesh> cube_mesh = kit.meshes.add(meshgen::finish_mesh(cube));
    const glm::vec3 spinner_at(13.0f, -404.0f, 263.0f);
    const eng::Entity spinner = commands
                                    .spawn(eng::Name{"Spinner"}, eng::Transform::from_translation(spinner_at),
                                           eng::Visibility{},
                                           Floaty{spinner_at, 0.0f, 0.0f, glm::vec3(0.0f, 0.0f, -3.0f)})
                                    .id();
    for (int i = 0; i < 8; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / 8.0f;
        commands.spawn(eng::Transform{{2.0f * std::cos(a), 2.0f * std::sin(a), 0.0f}, kNone,
                                      glm::vec3(0.5f + 0.125f * static_cast<float>(i))},
                       eng::Visibility{}, eng::Mesh3d{cube_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{kit.glow},
                       eng::NotShadowCaster{}, eng::ChildOf{spinner});
    }

    meshgen::MeshBuilder chunk;
    meshgen::add_box(chunk, glm::vec3(0.0f), glm::vec3(0.35f), kNone, glm::vec4(1.0f), 1.0f);
    spawn_prize(commands, kit.meshes.add(meshgen::finish_mesh(chunk)), kit.placeholder, {-30.0f, -419.0f, 348.0f},
                "A MISSING CHUNK OF THE WORLD", 250);
}

}  // namespace realities
