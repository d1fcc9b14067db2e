// 1986 for ever: a neon grid under a striped sun, wireframe mountains, palm silhouettes along
// a straight road and a mixtape lying on it.
#include <cmath>

#include "realities/helpers.h"
#include "realities/realities.h"

namespace realities {
namespace {

constexpr glm::vec3 kSynthwaveRoot{0.0f, -420.0f, -350.0f};

// The shortest turn of the unit `axis` onto the unit `to`; none when they agree.
glm::quat turn_axis_onto(glm::vec3 axis, glm::vec3 to) {
    const float d = glm::dot(axis, to);
    if (d >= 1.0f - 0x1p-22f) return kNone;
    if (d <= -1.0f + 0x1p-22f) {
        const glm::vec3 side = std::abs(axis.x) < 0.9f ? glm::vec3(1.0f, 0.0f, 0.0f) : glm::vec3(0.0f, 0.0f, 1.0f);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(glm::cross(axis, side)));
    }
    const glm::vec3 c = glm::cross(axis, to);
    return glm::normalize(glm::quat(1.0f + d, c.x, c.y, c.z));
}

void add_beam(meshgen::MeshBuilder& m, glm::vec3 a, glm::vec3 b) {
    const glm::vec3 along = b - a;
    const float length = glm::length(along);
    if (!(length > 0.0f)) return;
    const glm::vec3 mid = (a + b) * 0.5f + glm::vec3(0.0f, 0.0f, 0.2f);
    meshgen::add_box(m, mid, {0.18f, length / 2.0f, 0.18f}, turn_axis_onto({0.0f, 1.0f, 0.0f}, along / length),
                     {0.25f, 2.2f, 2.8f, 1.0f}, 1.0f);
}

}  // namespace

bool sun_strip_drawn(int k) {
    const float t = (static_cast<float>(k) + 0.5f) / 64.0f;
    if (!(t < 0.48f)) return true;
    const int n = static_cast<int>(std::ceil((0.48f - t) / 0.48f * 3.2f));
    return k % 6 >= n;
}

Enclosure synthwave_enclosure() {
    Enclosure e;
    e.half_width = 180.0f;
    e.height_scale = 200.0f;
    e.stops = {glm::vec3(1.6f, 0.3f, 0.8f), glm::vec3(1.1f, 0.18f, 0.75f), glm::vec3(0.45f, 0.06f, 0.55f),
               glm::vec3(0.12f, 0.02f, 0.26f), glm::vec3(0.02f, 0.0f, 0.06f)};
    e.cubes = 260;
    e.seed = 0x9E3779B97F4A266Bull;
    e.cube_low = 60.0f;
    e.cube_range = 118.0f;
    return e;
}

SynthwaveMeshes synthwave_meshes() {
    SynthwaveMeshes out;
    for (int k = 0; k < 64; ++k) {
        if (!sun_strip_drawn(k)) continue;
        const float t = (static_cast<float>(k) + 0.5f) / 64.0f;
        const float y0 = 1.25f * static_cast<float>(k) - 40.0f, y1 = y0 + 1.25f;
        const float mid = (y0 + y1) / 2.0f;
        const float hw = std::sqrt(std::max(0.0f, 1600.0f - mid * mid));
        const glm::vec3 c = t * glm::vec3(2.8f, 2.1f, 0.35f) + (1.0f - t) * glm::vec3(2.6f, 0.35f, 0.9f);
        meshgen::add_quad(out.sun, {-hw, y0, 0.0f}, {hw, y0, 0.0f}, {hw, y1, 0.0f}, {-hw, y1, 0.0f}, glm::vec4(c, 1.0f));
    }
    meshgen::add_quad(out.floor, {-90.0f, 0.0f, -90.0f}, {-90.0f, 0.0f, 90.0f}, {90.0f, 0.0f, 90.0f},
                      {90.0f, 0.0f, -90.0f}, srgb(0.02f, 0.0f, 0.04f));

    add_glow_grid(out.glow, 90.0f, 6.0f, 0.12f, {2.4f, 0.25f, 1.9f}, false);
    meshgen::add_quad(out.glow, {-6.0f, 0.015f, -90.0f}, {-6.0f, 0.015f, 90.0f}, {6.0f, 0.015f, 90.0f},
                      {6.0f, 0.015f, -90.0f}, srgb(0.03f, 0.0f, 0.06f));
    for (const float s : {-1.0f, 1.0f}) {
        const float x0 = 6.0f * s - 0.15f;
        meshgen::add_quad(out.glow, {x0, 0.02f, -90.0f}, {x0, 0.02f, 90.0f}, {x0 + 0.3f, 0.02f, 90.0f},
                          {x0 + 0.3f, 0.02f, -90.0f}, {0.25f, 2.0f, 2.6f, 1.0f});
    }
    for (float z = -90.0f; z < 90.0f; z += 7.0f)
        meshgen::add_quad(out.glow, {-0.12f, 0.02f, z}, {-0.12f, 0.02f, z + 3.0f}, {0.12f, 0.02f, z + 3.0f},
                          {0.12f, 0.02f, z}, {2.6f, 2.2f, 0.5f, 1.0f});

    ::SplitMix64 rng{0x9E3779B97F4A6593ull};
    constexpr float kLine = -115.0f;
    float x = -175.0f;
    while (true) {
        const float w = rng.next_unit() * 16.0f + 18.0f;
        const float h = rng.next_unit() * 28.0f + 14.0f;
        if (std::abs(x) + w < 30.0f) {
            x += w;
            if (x >= 160.0f) break;
            continue;
        }
        const float az = kLine + rng.next_unit() * 16.0f - 8.0f;
        const glm::vec3 apex(x + w, h, az), left(x, 0.0f, kLine), right(x + 2.0f * w, 0.0f, kLine);
        meshgen::add_triangle(out.mountains, left, right, apex, srgb(0.04f, 0.0f, 0.09f));
        add_beam(out.mountains, left, apex);
        add_beam(out.mountains, apex, right);
        for (const float a : {0.25f, 0.5f, 0.75f}) {
            const float b = 1.0f - a;
            add_beam(out.mountains, apex, {x + 2.0f * w * a, 0.0f, kLine});
            const float lz = a * az + b * kLine;
            add_beam(out.mountains, {b * x + a * (x + w), a * h, lz}, {b * (x + 2.0f * w) + a * (x + w), a * h, lz});
        }
        const float step = rng.next_unit() * 0.5f + 1.1f;
        x += w * step;
        if (x >= 160.0f) break;
    }

    const glm::vec4 silhouette = srgb(0.03f, 0.0f, 0.05f);
    const float m = 1.0f / std::sqrt(0.18f * 0.18f + 1.0f);
    for (const float z : {-80.0f, -54.0f, -28.0f, -2.0f, 24.0f, 50.0f, 76.0f})
        for (const float s : {-1.0f, 1.0f}) {
            glm::vec3 at(12.0f * s, 0.0f, z);
            for (int k = 0; k < 6; ++k) {
                const float kf = static_cast<float>(k);
                const glm::vec3 d = glm::normalize(glm::vec3(-0.18f * s * m - 0.06f * s * kf, m, 0.0f));
                const float t = 0.18f - 0.015f * kf;
                meshgen::add_box(out.palms, at + 0.65f * d, {t, 0.68f, t}, turn_axis_onto({0.0f, 1.0f, 0.0f}, d),
                                 silhouette, 1.0f);
                at += 1.3f * d;
            }
            for (int l = 0; l < 7; ++l) {
                const float a = kTwoPi * static_cast<float>(l) / 7.0f;
                const glm::vec3 f = glm::normalize(glm::vec3(std::cos(a), -0.35f, std::sin(a)));
                meshgen::add_box(out.palms, at + 1.6f * f, {0.35f, 0.04f, 1.7f},
                                 turn_axis_onto({0.0f, 0.0f, 1.0f}, f), silhouette, 1.0f);
            }
        }

    meshgen::add_box(out.mixtape, glm::vec3(0.0f), {0.35f, 0.05f, 0.22f}, kNone, srgb(0.06f, 0.06f, 0.07f), 1.0f);
    meshgen::add_box(out.mixtape, {0.0f, 0.052f, -0.02f}, {0.3f, 0.002f, 0.12f}, kNone, srgb(1.0f, 0.3f, 0.7f), 1.0f);
    const glm::vec4 reel = srgb(0.9f, 0.9f, 0.9f);
    for (const float rx : {-0.12f, 0.12f})
        meshgen::add_cylinder(out.mixtape, {rx, 0.055f, 0.0f}, kNone, 0.05f, 0.05f, 0.003f, 10, reel, reel, true);
    return out;
}

void build_synthwave(eng::Commands& commands, LevelKit& kit) {
    commands.spawn(eng::Name{"Enclosure"}, eng::Transform::from_translation(kSynthwaveRoot), eng::Visibility{},
                   eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(build_enclosure(synthwave_enclosure())))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{kit.materials.add(enclosure_look())},
                   eng::NotShadowCaster{});
    SynthwaveMeshes built = synthwave_meshes();
    const eng::Handle<eng::StandardMaterial> neon = kit.materials.add(enclosure_look());
    commands.spawn(eng::Name{"The Sun (1986)"}, eng::Transform::from_xyz(0.0f, -386.0f, -527.0f), eng::Visibility{},
                   eng::Mesh3d{kit.meshes.add(meshgen::finish_mesh(built.sun))},
                   eng::MeshMaterial3d<eng::StandardMaterial>{neon}, eng::NotShadowCaster{});
    const eng::Entity root = spawn_level_root(
        commands, "The Synthwave Zone", kSynthwaveRoot,
        {{{0.0f, -0.5f, 0.0f}, kNone, eng::Collider::cuboid(180.0f, 1.0f, 180.0f)}});
    spawn_level_part(commands, kit, root, built.floor, kit.surface, true);
    spawn_level_part(commands, kit, root, built.glow, kit.glow, false);
    spawn_level_part(commands, kit, root, built.mountains, neon, false);
    spawn_level_part(commands, kit, root, built.palms, kit.surface, true);
    commands.spawn(eng::Transform::from_xyz(0.0f, -380.0f, -440.0f), eng::Visibility{},
                   eng::PointLight{glm::vec3(srgb(1.0f, 0.45f, 0.8f)), 150'000'000.0f, 240.0f, 0.0f});
    commands.spawn(eng::Transform::from_xyz(0.0f, -390.0f, -305.0f), eng::Visibility{},
                   eng::PointLight{glm::vec3(srgb(0.4f, 0.8f, 1.0f)), 60'000'000.0f, 200.0f, 0.0f});
    spawn_voxel_sign(commands, kit.meshes, kit.voxels, "1986", 15, {-24.0f, -412.0f, -435.0f}, glm::pi<float>(), 0.35f,
                     910301);
    spawn_prize(commands, kit.meshes.add(meshgen::finish_mesh(built.mixtape)), kit.surface, {0.0f, -419.0f, -370.0f},
                "AN AWESOME MIXTAPE (VOL. 2)", 250);
}

}  // namespace realities
