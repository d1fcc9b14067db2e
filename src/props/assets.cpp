// The shared prop meshes and materials, built once at start-up in a fixed order.
#include <cmath>

#include "props/helpers.h"
#include "props/pieces.h"
#include "props/props.h"

namespace props {
namespace {

glm::vec4 linear(float r, float g, float b) { return {r, g, b, 1.0f}; }

void box(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 half, glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_box(m, c, half, turn, colour, 1.0f);
}

void rounded(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 half, float corner, std::uint32_t segments,
             glm::vec4 colour, glm::quat turn = kNoTurn) {
    meshgen::add_rounded_box(m, c, half, turn, corner, segments, colour, 1.0f, glm::vec3(0.0f));
}

void cylinder(meshgen::MeshBuilder& m, glm::vec3 c, float r0, float r1, float half, std::uint32_t segments,
              glm::vec4 colour, bool caps, glm::quat turn = kNoTurn) {
    meshgen::add_cylinder(m, c, turn, r0, r1, half, segments, colour, colour, caps);
}

void ball(meshgen::MeshBuilder& m, glm::vec3 c, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
          glm::vec4 colour) {
    meshgen::add_ellipsoid(m, c, radii, rings, segments, colour, colour, 0.0f, 0);
}

eng::Handle<eng::Mesh> store(eng::Assets<eng::Mesh>& meshes, const meshgen::MeshBuilder& m) {
    return meshes.add(meshgen::finish_mesh(m));
}

}  // namespace

meshgen::MeshBuilder build_cow_mesh(meshgen::Detail detail) {
    meshgen::MeshBuilder m = meshgen::builder_of(detail);
    const glm::vec4 white = srgb(0.95f, 0.95f, 0.93f), black = srgb(0.08f, 0.08f, 0.08f);
    const glm::vec4 pink = srgb(0.95f, 0.65f, 0.7f), horn = srgb(0.9f, 0.85f, 0.7f);
    rounded(m, {0.0f, 1.05f, 0.0f}, {0.45f, 0.42f, 0.85f}, 0.25f, 4, white);
    // Every cow wears the same coat.
    SplitMix64 rng = seeded(44);
    for (int i = 0; i < 7; ++i) {
        const float u1 = rng.next_unit();
        const float z = -0.6f + 1.2f * rng.next_unit();
        const float y = 0.85f + 0.45f * rng.next_unit();
        const float ry = 0.14f + 0.1f * rng.next_unit();
        const float rz = 0.14f + 0.12f * rng.next_unit();
        ball(m, {u1 < 0.5f ? 0.43f : -0.43f, y, z}, {0.06f, ry, rz}, 4, 7, black);
    }
    const float zb = -0.3f + 0.6f * rng.next_unit();
    ball(m, {0.0f, 1.46f, zb}, {0.25f, 0.05f, 0.22f}, 4, 7, black);
    rounded(m, {0.0f, 1.35f, -1.0f}, {0.26f, 0.26f, 0.3f}, 0.12f, 3, white, about_x(0.3f));
    rounded(m, {0.0f, 1.22f, -1.28f}, {0.2f, 0.14f, 0.1f}, 0.06f, 2, pink);
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_cone(m, {0.2f * s, 1.6f, -0.95f}, about_z(-0.5f * s), 0.05f, 0.22f, 6, horn, horn);
        box(m, {0.33f * s, 1.48f, -0.92f}, {0.12f, 0.05f, 0.07f}, black, about_z(0.3f * s));
        ball(m, {0.14f * s, 1.47f, -1.26f}, glm::vec3(0.07f), 4, 6, linear(1.0f, 1.0f, 1.0f));
        ball(m, {0.14f * s, 1.47f, -1.32f}, glm::vec3(0.035f), 3, 5, black);
    }
    for (const glm::vec2 leg : {glm::vec2(-0.3f, -0.6f), glm::vec2(0.3f, -0.6f), glm::vec2(-0.3f, 0.6f),
                                glm::vec2(0.3f, 0.6f)}) {
        rounded(m, {leg.x, 0.4f, leg.y}, {0.1f, 0.4f, 0.1f}, 0.05f, 2, white);
        box(m, {leg.x, 0.05f, leg.y}, {0.11f, 0.06f, 0.11f}, black);
    }
    ball(m, {0.0f, 0.66f, 0.35f}, {0.18f, 0.12f, 0.2f}, 4, 6, pink);
    cylinder(m, {0.0f, 1.1f, 0.95f}, 0.03f, 0.03f, 0.35f, 5, white, false, about_x(0.4f));
    return m;
}

meshgen::MeshBuilder build_moose_mesh(meshgen::Detail detail) {
    meshgen::MeshBuilder m = meshgen::builder_of(detail);
    const glm::vec4 coat = srgb(0.24f, 0.15f, 0.09f), dark = srgb(0.14f, 0.09f, 0.06f);
    const glm::vec4 leg = srgb(0.55f, 0.5f, 0.42f), antler = srgb(0.78f, 0.7f, 0.55f);
    const glm::vec4 black = srgb(0.06f, 0.06f, 0.06f);
    rounded(m, {0.0f, 1.55f, 0.05f}, {0.5f, 0.5f, 1.05f}, 0.28f, 4, coat, about_x(0.08f));
    rounded(m, {0.0f, 2.05f, -0.55f}, {0.34f, 0.25f, 0.38f}, 0.18f, 3, dark);
    rounded(m, {0.0f, 1.95f, -1.05f}, {0.24f, 0.26f, 0.35f}, 0.12f, 3, dark, about_x(-0.6f));
    rounded(m, {0.0f, 2.02f, -1.52f}, {0.2f, 0.22f, 0.42f}, 0.12f, 3, coat, about_x(0.55f));
    ball(m, {0.0f, 1.72f, -1.84f}, {0.2f, 0.17f, 0.2f}, 4, 7, dark);
    box(m, {0.0f, 1.5f, -1.45f}, {0.05f, 0.2f, 0.07f}, dark);
    for (const float s : {-1.0f, 1.0f}) {
        cylinder(m, {0.32f * s, 2.34f, -1.35f}, 0.05f, 0.05f, 0.14f, 5, antler, false, about_z(1.2f * s));
        box(m, {0.7f * s, 2.5f, -1.3f}, {0.34f, 0.035f, 0.24f}, antler, about_z(0.35f * s) * about_x(-0.2f));
        for (int j = 0; j < 4; ++j) {
            const float fj = static_cast<float>(j);
            meshgen::add_cone(m, {s * (0.82f + 0.08f * fj), 2.58f + 0.02f * fj, -1.48f + 0.12f * fj}, kNoTurn, 0.04f,
                              0.22f, 4, antler, antler);
        }
        box(m, {0.3f * s, 2.2f, -1.2f}, {0.14f, 0.05f, 0.07f}, dark, about_z(0.4f * s));
        ball(m, {0.17f * s, 2.18f, -1.6f}, glm::vec3(0.075f), 4, 6, linear(1.0f, 1.0f, 1.0f));
        ball(m, {0.2f * s, 2.18f, -1.66f}, glm::vec3(0.035f), 3, 5, black);
    }
    for (const glm::vec2 p : {glm::vec2(-0.3f, -0.7f), glm::vec2(0.3f, -0.7f), glm::vec2(-0.3f, 0.75f),
                              glm::vec2(0.3f, 0.75f)}) {
        rounded(m, {p.x, 0.62f, p.y}, {0.09f, 0.6f, 0.09f}, 0.04f, 2, leg);
        ball(m, {p.x, 0.62f, p.y}, glm::vec3(0.11f), 3, 5, leg);
        box(m, {p.x, 0.05f, p.y - 0.02f}, {0.1f, 0.06f, 0.12f}, black);
    }
    box(m, {0.0f, 1.7f, 1.12f}, {0.06f, 0.1f, 0.06f}, dark, about_x(0.4f));
    return m;
}

meshgen::MeshBuilder build_boulder_mesh(std::uint32_t variant, meshgen::Detail detail) {
    static const glm::vec3 kBase[4] = {
        {0.5f, 0.49f, 0.47f}, {0.56f, 0.52f, 0.45f}, {0.43f, 0.45f, 0.48f}, {0.6f, 0.59f, 0.56f}};
    const glm::vec4 base = srgb(kBase[variant % 4]);
    meshgen::MeshBuilder m = meshgen::builder_of(detail);
    meshgen::add_ellipsoid(m, glm::vec3(0.0f), {1.0f, 0.75f, 0.9f}, 7, 9, scaled(base, 1.12f), scaled(base, 0.6f),
                           0.35f, 500 + variant);
    SplitMix64 rng = seeded(static_cast<std::uint64_t>(variant) + 22286u);
    for (glm::vec4& c : m.colours) {
        const float k = 0.86f + 0.24f * rng.next_unit();
        c = scaled(c, k);
    }
    return m;
}

eng::StandardMaterial palette_material(std::uint32_t code) {
    eng::StandardMaterial m;
    const float r = static_cast<float>((code >> 16) & 0xFFu) / 255.0f;
    const float g = static_cast<float>((code >> 8) & 0xFFu) / 255.0f;
    const float b = static_cast<float>(code & 0xFFu) / 255.0f;
    m.base_color = srgb(r, g, b);
    m.perceptual_roughness = 0.85f;
    return m;
}

void make_palette_materials(const std::vector<std::uint32_t>& codes, eng::Assets<eng::StandardMaterial>& materials,
                            std::vector<eng::Handle<eng::StandardMaterial>>& out) {
    for (const std::uint32_t code : codes) out.push_back(materials.add(palette_material(code)));
}

PropAssets make_prop_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials,
                            eng::Assets<wind::WindMaterial>& tree_materials) {
    PropAssets a;
    for (std::uint8_t k = 0; k < 10; ++k) {
        const std::uint32_t variants = k == 8 ? 6 : 3;
        for (std::uint32_t j = 0; j < variants; ++j) {
            TreeMesh tree = build_tree_mesh(k, 10u * k + j);
            TreeMesh far = build_tree_mesh(k, 10u * k + j, meshgen::Detail::Far);
            const float rigid_below = (k == 9 ? 1.3f : 0.45f) * tree.trunk_height;
            set_sway_weights(tree.builder, rigid_below);
            set_sway_weights(far.builder, rigid_below);
            a.tree_variants.push_back(
                {store(meshes, tree.builder), tree.trunk_radius, k, tree.trunk_height, store(meshes, far.builder)});
        }
    }

    wind::WindMaterial tree;
    tree.base.perceptual_roughness = 0.92f;
    tree.base.reflectance = 0.2f;
    tree.extension.params = glm::vec4(0.35f, 1.6f, 1.0f, 0.0f);
    a.tree_material = tree_materials.add(tree);
    eng::StandardMaterial prop;
    prop.perceptual_roughness = 0.7f;
    prop.reflectance = 0.5f;
    a.prop_material = materials.add(prop);

    for (std::uint32_t v = 0; v < 4; ++v) {
        meshgen::MeshBuilder rock = build_boulder_mesh(v);
        a.boulder_variants.push_back(
            {store(meshes, rock), rock.positions, store(meshes, build_boulder_mesh(v, meshgen::Detail::Far))});
    }

    // The street lamp.
    const glm::vec4 pole = srgb(0.25f, 0.27f, 0.30f);
    meshgen::MeshBuilder m;
    cylinder(m, {0.0f, 2.8f, 0.0f}, 0.08f, 0.08f, 2.8f, 8, pole, true);
    box(m, {0.0f, 5.55f, -0.6f}, {0.06f, 0.06f, 0.65f}, pole);
    a.lamp_pole = store(meshes, m);
    m = {};
    box(m, {0.0f, 5.45f, -1.15f}, {0.22f, 0.08f, 0.35f}, linear(1.0f, 1.0f, 1.0f));
    a.lamp_head = store(meshes, m);
    eng::StandardMaterial lamp_light;
    lamp_light.base_color = srgb(1.0f, 0.95f, 0.8f);
    lamp_light.perceptual_roughness = 0.5f;
    a.lamp_light_material = materials.add(lamp_light);

    // Street furniture.
    const glm::vec4 red = srgb(0.85f, 0.10f, 0.08f);
    m = {};
    cylinder(m, {0.0f, 0.4f, 0.0f}, 0.16f, 0.16f, 0.4f, 10, red, true);
    ball(m, {0.0f, 0.82f, 0.0f}, glm::vec3(0.17f), 5, 8, red);
    cylinder(m, {0.0f, 0.55f, 0.0f}, 0.07f, 0.07f, 0.25f, 8, srgb(0.8f, 0.8f, 0.8f), true, about_z(kPi / 2.0f));
    a.hydrant = store(meshes, m);

    const glm::vec4 orange = srgb(1.0f, 0.4f, 0.05f);
    m = {};
    box(m, {0.0f, 0.02f, 0.0f}, {0.25f, 0.02f, 0.25f}, orange);
    meshgen::add_cone(m, {0.0f, 0.04f, 0.0f}, kNoTurn, 0.2f, 0.7f, 10, orange, orange);
    cylinder(m, {0.0f, 0.38f, 0.0f}, 0.115f, 0.115f, 0.05f, 10, srgb(0.95f, 0.95f, 0.95f), false);
    a.traffic_cone = store(meshes, m);

    const glm::vec4 wood = srgb(0.55f, 0.36f, 0.20f);
    m = {};
    box(m, {0.0f, 0.45f, 0.0f}, {0.9f, 0.04f, 0.22f}, wood);
    box(m, {0.0f, 0.75f, 0.2f}, {0.9f, 0.12f, 0.03f}, wood, about_x(-0.15f));
    for (const float x : {-0.8f, 0.8f}) box(m, {x, 0.22f, 0.0f}, {0.04f, 0.22f, 0.2f}, srgb(0.15f, 0.15f, 0.16f));
    a.bench = store(meshes, m);

    m = {};
    cylinder(m, {0.0f, 0.45f, 0.0f}, 0.28f, 0.28f, 0.45f, 12, srgb(0.2f, 0.4f, 0.25f), true);
    cylinder(m, {0.0f, 0.92f, 0.0f}, 0.3f, 0.3f, 0.03f, 12, srgb(0.15f, 0.3f, 0.2f), true);
    a.bin = store(meshes, m);

    m = {};
    rounded(m, {0.0f, 0.9f, 0.0f}, {0.4f, 0.9f, 0.3f}, 0.08f, 3, srgb(0.9f, 0.9f, 0.88f));
    box(m, {0.0f, 1.4f, -0.31f}, {0.3f, 0.2f, 0.01f}, srgb(0.1f, 0.1f, 0.12f));
    box(m, {0.0f, 0.5f, -0.31f}, {0.35f, 0.12f, 0.01f}, srgb(0.9f, 0.1f, 0.1f));
    cylinder(m, {0.42f, 0.9f, 0.0f}, 0.04f, 0.04f, 0.4f, 6, srgb(0.1f, 0.1f, 0.1f), true);
    a.gas_pump = store(meshes, m);

    m = {};
    cylinder(m, {0.0f, 0.5f, 0.0f}, 0.05f, 0.05f, 0.5f, 6, srgb(0.3f, 0.3f, 0.3f), true);
    rounded(m, {0.0f, 1.1f, 0.0f}, {0.18f, 0.15f, 0.3f}, 0.1f, 3, srgb(0.15f, 0.3f, 0.8f));
    a.mailbox = store(meshes, m);

    // Placeable items and ramps.
    m = {};
    box(m, glm::vec3(0.0f), glm::vec3(0.5f), linear(1.0f, 1.0f, 1.0f));
    box(m, glm::vec3(0.0f), {0.505f, 0.06f, 0.505f}, linear(0.8f, 0.8f, 0.8f));
    a.block = store(meshes, m);

    const glm::vec4 stripe = srgb(0.95f, 0.75f, 0.1f);
    m = {};
    meshgen::add_wedge(m, glm::vec3(0.0f), {2.0f, 0.9f, 3.0f}, kNoTurn, srgb(0.6f, 0.42f, 0.25f));
    for (int i = 0; i < 4; ++i) {
        const float z = -2.25f + 1.5f * static_cast<float>(i);
        const float y = (z + 3.0f) / 6.0f * 1.8f - 0.9f + 0.02f;
        box(m, {0.0f, y, z}, {1.95f, 0.02f, 0.12f}, stripe, about_x(-std::atan(1.8f / 6.0f)));
    }
    a.ramp = store(meshes, m);
    a.ramp_hull = {{-2, -0.9f, -3}, {2, -0.9f, -3}, {-2, -0.9f, 3}, {2, -0.9f, 3}, {-2, 0.9f, 3}, {2, 0.9f, 3}};

    m = {};
    meshgen::add_wedge(m, glm::vec3(0.0f), {5.0f, 4.0f, 11.0f}, kNoTurn, srgb(0.55f, 0.4f, 0.25f));
    for (int i = 0; i < 8; ++i) {
        const float z = -10.0f + 2.6f * static_cast<float>(i);
        const float y = (z + 11.0f) / 22.0f * 8.0f - 4.0f + 0.03f;
        box(m, {0.0f, y, z}, {4.95f, 0.03f, 0.25f}, i % 2 == 0 ? stripe : srgb(0.1f, 0.1f, 0.1f),
            about_x(-std::atan(8.0f / 22.0f)));
    }
    a.stunt_ramp = store(meshes, m);
    a.stunt_ramp_hull = {{-5, -4, -11}, {5, -4, -11}, {-5, -4, 11}, {5, -4, 11}, {-5, 4, 11}, {5, 4, 11}};
    if (eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(a.ramp_hull)) a.ramp_collider = *hull;
    if (eng::Expected<eng::Collider> hull = eng::Collider::convex_hull(a.stunt_ramp_hull)) a.stunt_ramp_collider = *hull;

    m = {};
    box(m, glm::vec3(0.0f), {1.6f, 0.08f, 1.6f}, srgb(0.15f, 0.15f, 0.17f));
    const glm::vec4 chevron = linear(3.0f, 1.6f, 0.1f);  // glows: above 1 on purpose
    for (int i = 0; i < 3; ++i) {
        const float z = 0.9f - 0.8f * static_cast<float>(i);
        box(m, {-0.45f, 0.09f, z}, {0.55f, 0.01f, 0.1f}, chevron, about_y(-0.7f));
        box(m, {0.45f, 0.094f, z}, {0.55f, 0.01f, 0.1f}, chevron, about_y(0.7f));
    }
    a.booster_pad = store(meshes, m);

    m = {};
    cylinder(m, {0.0f, 0.25f, 0.0f}, 1.3f, 1.3f, 0.06f, 20, srgb(0.1f, 0.1f, 0.12f), true);
    cylinder(m, {0.0f, 0.3f, 0.0f}, 1.45f, 1.45f, 0.05f, 20, srgb(0.1f, 0.4f, 0.95f), false);
    for (int i = 0; i < 6; ++i) {
        const float angle = static_cast<float>(i) / 6.0f * 2.0f * kPi;
        cylinder(m, {1.3f * std::cos(angle), 0.12f, 1.3f * std::sin(angle)}, 0.04f, 0.04f, 0.14f, 5,
                 srgb(0.6f, 0.6f, 0.6f), false);
    }
    a.trampoline = store(meshes, m);

    m = {};
    for (const float x : {-0.2f, 0.0f, 0.2f})
        cylinder(m, {x, 0.0f, 0.0f}, 0.1f, 0.1f, 0.35f, 10, srgb(0.85f, 0.12f, 0.1f), true);
    box(m, glm::vec3(0.0f), {0.34f, 0.08f, 0.12f}, srgb(0.1f, 0.1f, 0.1f));
    cylinder(m, {0.0f, 0.45f, 0.0f}, 0.015f, 0.015f, 0.12f, 5, srgb(0.8f, 0.75f, 0.6f), false);
    a.tnt = store(meshes, m);

    m = {};
    rounded(m, {0.0f, 0.9f, 0.0f}, {1.2f, 0.9f, 1.2f}, 0.12f, 3, srgb(0.95f, 0.72f, 0.1f));
    box(m, {0.0f, 1.85f, 0.0f}, {0.9f, 0.08f, 0.9f}, srgb(0.15f, 0.15f, 0.15f));
    cylinder(m, {0.0f, 2.3f, 0.0f}, 0.18f, 0.18f, 0.5f, 8, srgb(0.6f, 0.6f, 0.62f), true);
    meshgen::add_cone(m, {0.0f, 0.0f, -1.3f}, about_x(kPi), 0.35f, 0.8f, 8, srgb(0.7f, 0.7f, 0.75f),
                      srgb(0.9f, 0.9f, 0.95f));
    for (const float x : {-1.21f, 1.21f}) box(m, {x, 0.9f, 0.0f}, {0.01f, 0.2f, 1.0f}, srgb(0.1f, 0.1f, 0.1f));
    box(m, {0.0f, 1.3f, -1.21f}, {0.3f, 0.15f, 0.01f}, linear(2.0f, 3.0f, 0.5f));
    a.auto_miner = store(meshes, m);

    a.cow = store(meshes, build_cow_mesh());
    a.moose = store(meshes, build_moose_mesh());
    a.far_cow = store(meshes, build_cow_mesh(meshgen::Detail::Far));
    a.far_moose = store(meshes, build_moose_mesh(meshgen::Detail::Far));

    make_palette_materials({0x9E9E9E, 0x8D6E63, 0x78909C, 0xA1887F, 0xFFB300, 0x6D4C41}, materials,
                           a.block_materials);
    eng::StandardMaterial glow;
    glow.emissive = glm::vec4(0.4f, 0.4f, 0.4f, 1.0f);
    glow.perceptual_roughness = 0.6f;
    glow.reflectance = 0.5f;
    a.glow_material = materials.add(glow);
    return a;
}

void build_prop_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::ResMut<eng::Assets<wind::WindMaterial>> tree_materials) {
    commands.insert_resource(make_prop_assets(*meshes, *materials, *tree_materials));
}

}  // namespace props
