// The shared asset set people are built from: what start-up puts in the stores, the
// palettes' colours and the shapes the spawners and the look rely on.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "characters/accessories.h"
#include "characters/assets.h"
#include "noise/noise.h"
#include "characters/characters.h"
#include "characters/hats.h"
#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "support/app.h"

namespace {

using characters::CharacterAssets;
using MeshHandle = eng::Handle<eng::Mesh>;
using MaterialHandle = eng::Handle<eng::StandardMaterial>;

// The game's plugin on the stores the renderer would own, after its first frame.
struct AssetsApp : test::HeadlessApp {
    AssetsApp() {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(characters::CharactersPlugin{});
        update();
    }
    const CharacterAssets& assets() { return *world().resource<CharacterAssets>(); }
    const eng::Assets<eng::Mesh>& meshes() { return *world().resource<eng::Assets<eng::Mesh>>(); }
    const eng::Assets<eng::StandardMaterial>& materials() {
        return *world().resource<eng::Assets<eng::StandardMaterial>>();
    }
    const eng::Mesh& mesh(const MeshHandle& h) {
        const eng::Mesh* m = meshes().get(h);
        EXPECT_NE(m, nullptr);
        return *m;
    }
    const eng::StandardMaterial& material(const MaterialHandle& h) {
        const eng::StandardMaterial* m = materials().get(h);
        EXPECT_NE(m, nullptr);
        return *m;
    }
};

void expect_near(glm::vec4 got, glm::vec4 want, float tolerance = 2e-5f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

float max_channel(const eng::Mesh& m) {
    float top = 0.0f;
    for (const glm::vec4& c : m.colors) top = std::max({top, c.r, c.g, c.b});
    return top;
}

// ---- what start-up builds --------------------------------------------------------------

TEST(CharacterAssets, StartUpBuildsEveryMeshAndMaterialOnce) {
    AssetsApp app;
    const CharacterAssets& a = app.assets();
    EXPECT_EQ(a.glasses.size(), 5u);
    EXPECT_EQ(a.face_pieces.size(), 4u);
    EXPECT_EQ(a.back_pieces.size(), 8u);
    EXPECT_EQ(a.skin_materials.size(), 8u);
    EXPECT_EQ(a.shirt_materials.size(), 14u);
    EXPECT_EQ(a.trouser_materials.size(), 8u);
    EXPECT_EQ(a.hat_materials.size(), 6u);

    // Every handle names its own asset, and the stores hold nothing else.
    std::set<eng::AssetId> meshes, materials;
    for (const auto* list : {&a.glasses, &a.face_pieces, &a.back_pieces})
        for (const MeshHandle& h : *list) meshes.insert(h.id());
    for (const auto& [style, h] : a.hat_meshes) meshes.insert(h.id());
    for (const MeshHandle* h : {&a.torso_mesh, &a.vest_mesh, &a.head_mesh, &a.neck_mesh, &a.leg_mesh, &a.arm_mesh,
                                &a.hand_mesh, &a.eye_mesh, &a.pupil_mesh})
        meshes.insert(h->id());
    // The far body's coarse twins, one each; the eyes have none.
    for (const MeshHandle* h : {&a.far.torso, &a.far.vest, &a.far.head, &a.far.neck, &a.far.leg, &a.far.arm,
                                &a.far.hand})
        meshes.insert(h->id());
    for (const auto* list : {&a.skin_materials, &a.shirt_materials, &a.trouser_materials, &a.hat_materials})
        for (const MaterialHandle& h : *list) materials.insert(h.id());
    for (const MaterialHandle* h : {&a.accessory_material, &a.eye_material, &a.pupil_material, &a.vest_material})
        materials.insert(h->id());
    EXPECT_EQ(meshes.size(), 39u + 7u);
    EXPECT_EQ(materials.size(), 40u);
    EXPECT_EQ(app.meshes().len(), 39u + 7u);
    EXPECT_EQ(app.materials().len(), 40u);
    for (eng::AssetId id : meshes) EXPECT_FALSE(app.meshes().get(id)->indices.empty()) << id;
}

TEST(CharacterAssets, EveryHatStyleButNoneHasAMesh) {
    AssetsApp app;
    std::vector<std::uint8_t> keys;
    for (const auto& [style, h] : app.assets().hat_meshes) keys.push_back(style);
    EXPECT_EQ(keys, (std::vector<std::uint8_t>{0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_FALSE(app.assets().hat_meshes.contains(characters::hat::kNone));
    EXPECT_FALSE(app.assets().hat_meshes.contains(14));
}

// ---- colours ---------------------------------------------------------------------------

TEST(CharacterAssets, ThePlayerStartsInTheHardHatAndVestInAYellowShirt) {
    AssetsApp app;
    const CharacterAssets& a = app.assets();
    const characters::Look want{.skin = 0, .shirt = 3, .trousers = 0, .hat_colour = 0, .glasses = 0,
                                .face_piece = 0, .back_piece = 0, .hat = characters::hat::kHardHat, .vest = true};
    EXPECT_EQ(a.player_look, want);

    // sRGB 0xf1c27d, 0xf9a825, 0x263238 and 0xffc400, worked out by hand from the transfer curve.
    struct Case {
        const MaterialHandle& material;
        glm::vec4 linear;
        float roughness;
    };
    for (const Case& c : {Case{a.skin_materials[0], {0.879622f, 0.539479f, 0.205079f, 1.0f}, 0.7f},
                          Case{a.shirt_materials[3], {0.947307f, 0.391572f, 0.0185f, 1.0f}, 0.9f},
                          Case{a.trouser_materials[0], {0.019382f, 0.031896f, 0.039546f, 1.0f}, 0.9f},
                          Case{a.hat_materials[0], {1.0f, 0.552011f, 0.0f, 1.0f}, 0.5f}}) {
        expect_near(app.material(c.material).base_color, c.linear);
        EXPECT_FLOAT_EQ(app.material(c.material).perceptual_roughness, c.roughness);
    }
}

TEST(CharacterAssets, HexColoursGoThroughBothLimbsOfTheSrgbCurve) {
    // 0x0a is under the curve's linear toe (10/255 < 0.04045), 0xbf above it.
    expect_near(color_from_hex(0x0a0a0a), {0.003035f, 0.003035f, 0.003035f, 1.0f});
    expect_near(color_from_hex(0x7fbf7f), {0.212231f, 0.520996f, 0.212231f, 1.0f});
    expect_near(color_from_hex(0x000000), {0.0f, 0.0f, 0.0f, 1.0f});
    expect_near(color_from_hex(0xffffff), {1.0f, 1.0f, 1.0f, 1.0f});
}

TEST(CharacterAssets, PaletteMaterialsKeepTheirOrderAndAskNothingElse) {
    eng::Assets<eng::StandardMaterial> store;
    const std::vector<std::uint32_t> colours{0xff0000, 0x00ff00, 0xff0000};
    const auto handles = characters::palette_materials(store, colours, 0.3f);
    ASSERT_EQ(handles.size(), 3u);
    EXPECT_EQ(store.len(), 3u);  // equal colours still get materials of their own
    expect_near(store.get(handles[0])->base_color, {1.0f, 0.0f, 0.0f, 1.0f});
    expect_near(store.get(handles[1])->base_color, {0.0f, 1.0f, 0.0f, 1.0f});
    for (const auto& h : handles) {
        const eng::StandardMaterial& m = *store.get(h);
        EXPECT_FLOAT_EQ(m.perceptual_roughness, 0.3f);
        EXPECT_FALSE(m.double_sided);
        EXPECT_EQ(m.emissive, eng::StandardMaterial{}.emissive);
        EXPECT_EQ(m.metallic, 0.0f);
    }
    EXPECT_TRUE(characters::palette_materials(store, {}, 0.5f).empty());
}

TEST(CharacterAssets, AccessoriesAreDrawnDoubleSidedAndTheVestGlows) {
    AssetsApp app;
    const CharacterAssets& a = app.assets();
    EXPECT_TRUE(app.material(a.accessory_material).double_sided);
    expect_near(app.material(a.accessory_material).base_color, glm::vec4(1.0f));
    for (const MaterialHandle* h : {&a.eye_material, &a.pupil_material, &a.vest_material})
        EXPECT_FALSE(app.material(*h).double_sided);
    EXPECT_GT(app.material(a.vest_material).emissive.r, 0.0f);
    EXPECT_LT(app.material(a.pupil_material).base_color.r, 0.01f);
}

// Stripes, the cone's band and the crown's gems outshine the material they are drawn with.
TEST(CharacterAssets, BrightPartsCarryVertexColoursAboveOne) {
    AssetsApp app;
    const CharacterAssets& a = app.assets();
    EXPECT_GT(max_channel(app.mesh(a.vest_mesh)), 1.5f);
    EXPECT_GT(max_channel(app.mesh(a.hat_meshes.at(characters::hat::kTrafficCone))), 1.5f);
    EXPECT_GT(max_channel(app.mesh(a.hat_meshes.at(characters::hat::kCrown))), 1.5f);
    // The rest of the body is plain white, so one mesh serves every palette colour.
    for (const MeshHandle* h : {&a.torso_mesh, &a.arm_mesh, &a.hand_mesh, &a.neck_mesh, &a.eye_mesh, &a.pupil_mesh})
        EXPECT_FLOAT_EQ(max_channel(app.mesh(*h)), 1.0f);
}

// ---- body shapes -----------------------------------------------------------------------

TEST(CharacterAssets, LimbsHangFromTheirJointsAndTheShoeIsDark) {
    AssetsApp app;
    const CharacterAssets& a = app.assets();
    const eng::Aabb leg = *app.mesh(a.leg_mesh).aabb(), arm = *app.mesh(a.arm_mesh).aabb(),
                    neck = *app.mesh(a.neck_mesh).aabb(), head = *app.mesh(a.head_mesh).aabb();
    EXPECT_NEAR(leg.max.y, 0.02f, 1e-4f);
    EXPECT_NEAR(leg.min.y, -0.82f, 1e-4f);
    EXPECT_LT(leg.min.z, -0.19f);  // the toe points forward
    EXPECT_NEAR(arm.max.y, 0.0f, 1e-4f);
    EXPECT_NEAR(arm.min.y, -0.6f, 1e-4f);
    EXPECT_NEAR(neck.min.y, 0.0f, 1e-5f);
    EXPECT_NEAR(neck.max.y, 1.0f, 1e-5f);
    EXPECT_LT(head.min.z, -0.22f);  // the nose stands out in front, past the head's 0.2
    EXPECT_LE(head.max.z, 0.2f);

    // The sole is the shoe's colour, which darkens even the white trousers to a grey.
    const eng::Mesh& m = app.mesh(a.leg_mesh);
    for (std::size_t i = 0; i < m.positions.size(); ++i)
        if (m.positions[i].y < -0.8f) expect_near(m.colors[i], {0.25f, 0.2f, 0.18f, 1.0f});
}

// ---- hats ------------------------------------------------------------------------------

// A triangle with its centroid at `c`: one builder of three vertices round it.
meshgen::MeshBuilder triangle_round(glm::vec3 c) {
    meshgen::MeshBuilder b;
    const glm::vec3 off(0.01f, 0.0f, 0.0f);
    meshgen::add_triangle(b, c - off, c + off, c, glm::vec4(1.0f));
    return b;
}

TEST(HatMeshes, KeepUpperSectorTakesAQuarterTurnFromItsStartAndWrapsRound) {
    const float deg = glm::pi<float>() / 180.0f;
    struct Case {
        float angle_deg, y, start;
        bool kept;
    };
    const float quarter = glm::half_pi<float>();
    for (const Case& c : {Case{10, 0.05f, 0, true}, Case{89, 0.05f, 0, true}, Case{91, 0.05f, 0, false},
                          Case{350, 0.05f, 0, false}, Case{350, 0.05f, 3 * quarter, true},
                          Case{10, 0.05f, 3 * quarter, false}, Case{-30, 0.05f, 3 * quarter, true},
                          Case{200, 0.05f, 2 * quarter, true}, Case{10, -0.0005f, 0, true},
                          Case{10, -0.002f, 0, false}}) {
        const float a = c.angle_deg * deg;
        const meshgen::MeshBuilder b = triangle_round(glm::vec3(0.2f * std::cos(a), c.y, 0.2f * std::sin(a)));
        const auto kept = characters::keep_upper_sector(b, c.start);
        EXPECT_EQ(kept.size(), c.kept ? 3u : 0u) << c.angle_deg << "° at y " << c.y << " from " << c.start;
    }
}

TEST(HatMeshes, KeepUpperSectorKeepsTheOrderOfTheTrianglesItKeeps) {
    meshgen::MeshBuilder b;
    meshgen::add_quad(b, {0.1f, 0.0f, 0.1f}, {0.2f, 0.0f, 0.1f}, {0.2f, 0.1f, 0.2f}, {0.1f, 0.1f, 0.2f},
                      glm::vec4(1.0f));
    EXPECT_EQ(characters::keep_upper_sector(b, 0.0f), (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(characters::keep_upper_sector(meshgen::MeshBuilder{}, 0.0f).empty());
}

// Red over the quarter from +X toward +Z, then yellow, blue and green going round, each the
// top half only: three columns of four rings each, seven triangles with area to a column.
// (The pole's zero-area slivers sit on the columns' edges and go either way.)
TEST(HatMeshes, ThePropellerBeaniesQuartersGoRoundFromXTowardZ) {
    const std::map<std::uint8_t, eng::Mesh> hats = characters::build_hat_meshes();
    const eng::Mesh& m = hats.at(characters::hat::kPropellerBeanie);
    const std::array<glm::vec4, 4> colours{characters::from_srgb(0.95f, 0.2f, 0.2f),
                                           characters::from_srgb(1.0f, 0.85f, 0.1f),
                                           characters::from_srgb(0.2f, 0.5f, 1.0f),
                                           characters::from_srgb(0.2f, 0.8f, 0.3f)};
    const auto on_dome = [](glm::vec3 p) {
        const glm::vec3 q = p / glm::vec3(0.215f, 0.13f, 0.215f);
        return std::abs(glm::dot(q, q) - 1.0f) < 1e-3f;
    };
    std::array<int, 4> per_quarter{};
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const std::uint32_t i0 = m.indices[t], i1 = m.indices[t + 1], i2 = m.indices[t + 2];
        if (!on_dome(m.positions[i0]) || !on_dome(m.positions[i1]) || !on_dome(m.positions[i2])) continue;
        const glm::vec3 c = (m.positions[i0] + m.positions[i1] + m.positions[i2]) / 3.0f;
        EXPECT_GE(c.y, 0.0f);
        if (glm::length(glm::cross(m.positions[i1] - m.positions[i0], m.positions[i2] - m.positions[i0])) < 1e-9f)
            continue;
        float angle = std::atan2(c.z, c.x);
        if (angle < 0.0f) angle += glm::two_pi<float>();
        const int quarter = static_cast<int>(angle / glm::half_pi<float>());
        ASSERT_LT(quarter, 4);
        ++per_quarter[quarter];
        expect_near(m.colors[i0], colours[quarter], 1e-6f);
    }
    EXPECT_EQ(per_quarter, (std::array<int, 4>{21, 21, 21, 21}));
}

TEST(HatMeshes, ThePartyHatEndsInATinyFlatTipUnderItsPompom) {
    const std::map<std::uint8_t, eng::Mesh> hats = characters::build_hat_meshes();
    const eng::Mesh& m = hats.at(characters::hat::kPartyHat);
    // The top frustum's upper ring: 0.05 + 3 × 0.08 + 0.04 up.
    int ring = 0;
    for (const glm::vec3& p : m.positions) {
        if (std::abs(p.y - 0.33f) > 1e-4f) continue;
        ++ring;
        EXPECT_NEAR(std::hypot(p.x, p.z), 0.004f, 1e-6f);
    }
    EXPECT_EQ(ring, 13);
    EXPECT_NEAR(m.aabb()->max.y, 0.435f, 1e-4f);
}

// ---- accessories ------------------------------------------------------------------------

TEST(AccessoryMeshes, TheMonocleSitsOverTheRightEyeOnly) {
    const std::vector<eng::Mesh> glasses = characters::build_glasses_meshes();
    const eng::Mesh& monocle = glasses[3];
    EXPECT_GT(monocle.aabb()->min.x, 0.0f);
    EXPECT_LT(monocle.aabb()->max.z, -0.15f);  // in front of the face
    // Every other pair spans both eyes evenly.
    for (std::size_t i : {0u, 1u, 2u, 4u}) {
        const eng::Aabb box = *glasses[i].aabb();
        EXPECT_NEAR(box.min.x, -box.max.x, 1e-4f) << i;
    }
}

TEST(AccessoryMeshes, TheCapesLiningFacesTheWearerAndItsOutsideFacesBack) {
    const std::vector<eng::Mesh> pieces = characters::build_back_piece_meshes();
    const eng::Mesh& cape = pieces[1];
    ASSERT_EQ(cape.normals.size(), 8u);
    for (int i = 0; i < 4; ++i) EXPECT_LT(cape.normals[i].z, -0.9f);
    for (int i = 4; i < 8; ++i) EXPECT_GT(cape.normals[i].z, 0.9f);
}

TEST(AccessoryMeshes, TheThreeFeatherFansDifferOnlyInColour) {
    const std::vector<eng::Mesh> pieces = characters::build_back_piece_meshes();
    ASSERT_EQ(pieces.size(), 8u);
    for (std::size_t i : {6u, 7u}) {
        EXPECT_EQ(pieces[i].positions, pieces[5].positions) << i;
        EXPECT_EQ(pieces[i].normals, pieces[5].normals) << i;
        EXPECT_EQ(pieces[i].indices, pieces[5].indices) << i;
    }
    EXPECT_NE(pieces[5].colors, pieces[6].colors);
    EXPECT_NE(pieces[6].colors, pieces[7].colors);
    EXPECT_NE(pieces[5].colors, pieces[7].colors);

    // The middle long feather is the tallest: 1.4 long from the shoulders (0, 1.22, 0.25)
    // along (0, 1, 0.28), so its tip is 1.4 / 1.0385 up and 0.28 times that back.
    const auto top = std::max_element(pieces[5].positions.begin(), pieces[5].positions.end(),
                                      [](glm::vec3 a, glm::vec3 b) { return a.y < b.y; });
    EXPECT_NEAR(top->x, 0.0f, 1e-4f);
    EXPECT_NEAR(top->y, 2.56815f, 1e-4f);
    EXPECT_NEAR(top->z, 0.62748f, 1e-4f);
}

}  // namespace
