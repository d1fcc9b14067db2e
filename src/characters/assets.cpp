#include "characters/assets.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <utility>

#include "characters/accessories.h"
#include "characters/hats.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"

namespace characters {
namespace {

using meshgen::MeshBuilder;

constexpr std::array<std::uint32_t, 6> kHatColours{0xffc400, 0xd32f2f, 0x212121, 0xff6d00, 0x1976d2, 0xffffff};

void assets_add_pad(MeshBuilder& m, glm::vec3 centre, glm::vec3 half, float radius, std::uint32_t segments,
             glm::vec4 colour) {
    meshgen::add_rounded_box(m, centre, half, kUpright, radius, segments, colour, 1.0f, glm::vec3(0.0f));
}

void assets_add_ball(MeshBuilder& m, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
              glm::vec4 top, glm::vec4 bottom) {
    meshgen::add_ellipsoid(m, centre, radii, rings, segments, top, bottom, 0.0f, 0);
}

eng::Mesh torso(meshgen::Detail detail) {
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_pad(m, glm::vec3(0.0f), glm::vec3(0.27f, 0.3f, 0.17f), 0.12f, 3, kWhite);
    return meshgen::finish_mesh(m);
}

// A shade over the torso with a bright stripe front and back.
eng::Mesh vest(meshgen::Detail detail) {
    const glm::vec4 stripe(2.0f, 2.0f, 2.0f, 1.0f);
    const glm::vec3 stripe_half(0.26f, 0.025f, 0.005f);
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_pad(m, glm::vec3(0.0f, 0.02f, 0.0f), glm::vec3(0.285f, 0.26f, 0.18f), 0.12f, 3, kWhite);
    meshgen::add_box(m, glm::vec3(0.0f, -0.05f, -0.185f), stripe_half, kUpright, stripe, 1.0f);
    meshgen::add_box(m, glm::vec3(0.0f, -0.05f, 0.185f), stripe_half, kUpright, stripe, 1.0f);
    return meshgen::finish_mesh(m);
}

// A little darker under the chin; the nose points along -Z.
eng::Mesh head(meshgen::Detail detail) {
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_ball(m, glm::vec3(0.0f), glm::vec3(0.2f, 0.22f, 0.2f), 10, 14, kWhite, glm::vec4(0.85f, 0.85f, 0.85f, 1.0f));
    assets_add_ball(m, glm::vec3(0.0f, -0.02f, -0.2f), glm::vec3(0.045f), 5, 6, kWhite, kWhite);
    return meshgen::finish_mesh(m);
}

// An open tube from y = 0 to 1, scaled to the neck's length when spawned.
eng::Mesh neck(meshgen::Detail detail) {
    MeshBuilder m = meshgen::builder_of(detail);
    meshgen::add_cylinder(m, glm::vec3(0.0f, 0.5f, 0.0f), kUpright, 0.075f, 0.075f, 0.5f, 10, kWhite, kWhite, false);
    return meshgen::finish_mesh(m);
}

// Hangs from the hip at the origin; the shoe darkens whatever the trousers' colour is.
eng::Mesh leg(meshgen::Detail detail) {
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_pad(m, glm::vec3(0.0f, -0.38f, 0.0f), glm::vec3(0.1f, 0.4f, 0.11f), 0.08f, 2, kWhite);
    assets_add_pad(m, glm::vec3(0.0f, -0.77f, -0.05f), glm::vec3(0.1f, 0.05f, 0.15f), 0.04f, 2,
            glm::vec4(0.25f, 0.2f, 0.18f, 1.0f));
    return meshgen::finish_mesh(m);
}

// Hangs from the shoulder at the origin.
eng::Mesh arm(meshgen::Detail detail) {
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_pad(m, glm::vec3(0.0f, -0.3f, 0.0f), glm::vec3(0.075f, 0.3f, 0.08f), 0.06f, 2, kWhite);
    return meshgen::finish_mesh(m);
}

eng::Mesh ball(glm::vec3 radii, std::uint32_t rings, std::uint32_t segments,
               meshgen::Detail detail = meshgen::Detail::Near) {
    MeshBuilder m = meshgen::builder_of(detail);
    assets_add_ball(m, glm::vec3(0.0f), radii, rings, segments, kWhite, kWhite);
    return meshgen::finish_mesh(m);
}

eng::StandardMaterial material(glm::vec4 base_color, float roughness) {
    eng::StandardMaterial m;
    m.base_color = base_color;
    m.perceptual_roughness = roughness;
    return m;
}

template <typename T>
std::vector<eng::Handle<T>> add_all(eng::Assets<T>& store, std::vector<T> values) {
    std::vector<eng::Handle<T>> handles;
    handles.reserve(values.size());
    for (T& v : values) handles.push_back(store.add(std::move(v)));
    return handles;
}

}  // namespace

glm::vec4 from_srgb(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

std::vector<eng::Handle<eng::StandardMaterial>> palette_materials(eng::Assets<eng::StandardMaterial>& materials,
                                                                  std::span<const std::uint32_t> colours,
                                                                  float roughness) {
    std::vector<eng::Handle<eng::StandardMaterial>> handles;
    handles.reserve(colours.size());
    for (std::uint32_t c : colours) handles.push_back(materials.add(material(color_from_hex(c), roughness)));
    return handles;
}

void build_character_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    CharacterAssets a;
    a.glasses = add_all(*meshes, build_glasses_meshes());
    a.face_pieces = add_all(*meshes, build_face_piece_meshes());
    a.back_pieces = add_all(*meshes, build_back_piece_meshes());
    a.skin_materials = palette_materials(*materials, SKIN_COLOURS, 0.7f);
    a.shirt_materials = palette_materials(*materials, SHIRT_COLOURS, 0.9f);
    a.trouser_materials = palette_materials(*materials, TROUSER_COLOURS, 0.9f);
    a.hat_materials = palette_materials(*materials, kHatColours, 0.5f);
    constexpr meshgen::Detail kNear = meshgen::Detail::Near, kFar = meshgen::Detail::Far;
    a.torso_mesh = meshes->add(torso(kNear));
    a.vest_mesh = meshes->add(vest(kNear));
    a.head_mesh = meshes->add(head(kNear));
    a.neck_mesh = meshes->add(neck(kNear));
    a.leg_mesh = meshes->add(leg(kNear));
    a.arm_mesh = meshes->add(arm(kNear));
    a.hand_mesh = meshes->add(ball(glm::vec3(0.08f), 5, 7));
    a.far = {meshes->add(torso(kFar)), meshes->add(vest(kFar)),
             meshes->add(head(kFar)),  meshes->add(neck(kFar)),
             meshes->add(leg(kFar)),   meshes->add(arm(kFar)),
             meshes->add(ball(glm::vec3(0.08f), 5, 7, kFar))};
    a.eye_mesh = meshes->add(ball(glm::vec3(0.075f, 0.075f, 0.04f), 6, 10));
    a.pupil_mesh = meshes->add(ball(glm::vec3(0.035f, 0.035f, 0.02f), 5, 8));

    // Accessories carry all their colour in their vertices; the cape is seen from behind too.
    eng::StandardMaterial accessory = material(kWhite, 0.5f);
    accessory.double_sided = true;
    a.accessory_material = materials->add(accessory);
    eng::StandardMaterial vest = material(from_srgb(1.0f, 0.45f, 0.05f), 0.8f);
    vest.emissive = glm::vec4(0.25f, 0.08f, 0.0f, 1.0f);
    a.vest_material = materials->add(vest);
    a.eye_material = materials->add(material(kWhite, 0.25f));
    a.pupil_material = materials->add(material(from_srgb(0.02f, 0.02f, 0.02f), 0.2f));

    for (auto& [style, mesh] : build_hat_meshes()) a.hat_meshes.emplace(style, meshes->add(std::move(mesh)));
    commands.insert_resource(std::move(a));
}

}  // namespace characters
