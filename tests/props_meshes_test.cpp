// The prop meshes: fixed shape hashes per tree kind and seed, the colour rows of the autumn tree,
// the star layers, the sway weights, the far oaks, the ramps' hulls and the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "props/props.h"
#include "support/hash.h"

namespace {

struct MeshHash {
    std::uint8_t species;
    std::uint32_t seed;
    std::uint64_t hash;
};

// One hash per tree kind and seed: a change of draw order,
// shape or colour shows up here.
const MeshHash kTrees[] = {
    {0, 0, 0x8db179b4510f917dull},  {1, 10, 0xe98a259db1e5a408ull}, {2, 20, 0xb2554d13a8fccfbaull},
    {3, 30, 0x5861131b08890aacull}, {4, 40, 0xb3a913e24a31f32bull}, {5, 50, 0x49a5df26af242706ull},
    {6, 60, 0x9b4b8844c1bcdcf7ull}, {7, 70, 0x9832d5754f417eb5ull}, {8, 80, 0x07d54ddfbcb75846ull},
    {9, 90, 0xc7bc857f13d8b096ull}, {9, 92, 0xb4ff415c2480139full},
};

TEST(PropsMeshes, EachSpeciesAndSeedKeepsItsShape) {
    for (const MeshHash& g : kTrees) {
        const props::TreeMesh a = props::build_tree_mesh(g.species, g.seed);
        const props::TreeMesh b = props::build_tree_mesh(g.species, g.seed);
        EXPECT_EQ(test::mesh_hash(a.builder), test::mesh_hash(b.builder)) << "species " << int(g.species);
        EXPECT_EQ(test::mesh_hash(a.builder), g.hash)
            << "species " << int(g.species) << " seed " << g.seed << std::hex << " got 0x"
            << test::mesh_hash(a.builder);
        EXPECT_FALSE(a.builder.positions.empty());
        EXPECT_GT(a.trunk_radius, 0.0f);
        EXPECT_GT(a.trunk_height, 0.0f);
    }
}

TEST(PropsMeshes, CowMooseAndBouldersKeepTheirShapes) {
    const struct {
        const char* name;
        meshgen::MeshBuilder mesh;
        std::uint64_t hash;
    } cases[] = {
        {"cow", props::build_cow_mesh(), 0x7b34f8af8032da1full},
        {"moose", props::build_moose_mesh(), 0x8990b90d70d1a0c0ull},
        {"boulder 0", props::build_boulder_mesh(0), 0xa1f36495d3934f3cull},
        {"boulder 1", props::build_boulder_mesh(1), 0x2ff6e90c72a00ea4ull},
        {"boulder 2", props::build_boulder_mesh(2), 0x4ad5025137ff8b0bull},
        {"boulder 3", props::build_boulder_mesh(3), 0xc1c62fcc132e5097ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(test::mesh_hash(c.mesh), c.hash) << c.name << std::hex << " got 0x" << test::mesh_hash(c.mesh);
    EXPECT_EQ(test::mesh_hash(props::build_cow_mesh()), test::mesh_hash(cases[0].mesh)) << "every cow wears one coat";
}

// The crown's bottom colour is the row's leaf bottom exactly, so the rows show in it.
TEST(PropsMeshes, AutumnSeedsEightyToEightyFiveTakeTheSixColourRowsInOrder) {
    const glm::vec3 bottoms[6] = {{0.16f, 0.23f, 0.07f}, {0.22f, 0.27f, 0.08f}, {0.14f, 0.26f, 0.08f},
                                  {0.5f, 0.34f, 0.07f},  {0.52f, 0.27f, 0.05f}, {0.42f, 0.17f, 0.05f}};
    for (std::uint32_t v = 0; v < 6; ++v) {
        const props::TreeMesh t = props::build_tree_mesh(8, 80 + v);
        const glm::vec4 want = eng::srgb_to_linear(glm::vec4(bottoms[v], 1.0f));
        const bool found = std::any_of(t.builder.colours.begin(), t.builder.colours.end(), [&](glm::vec4 c) {
            return glm::length(glm::vec3(c) - glm::vec3(want)) < 1e-6f;
        });
        EXPECT_TRUE(found) << "seed " << 80 + v;
    }
}

TEST(PropsMeshes, StarRimAlternatesDroopingTipsAndNotches) {
    std::vector<glm::vec3> rim;
    const glm::vec3 centre{1.0f, 5.0f, -2.0f};
    props::star_rim_points(7, 0.3f, 2.0f, 0.32f, 1.5f, centre, rim);
    ASSERT_EQ(rim.size(), 14u);
    for (std::size_t i = 0; i < rim.size(); ++i) {
        const glm::vec2 flat{rim[i].x - centre.x, rim[i].z - centre.z};
        const bool tip = i % 2 == 0;
        EXPECT_NEAR(glm::length(flat), tip ? 2.0f : 2.0f * 0.68f, 1e-5f) << i;
        EXPECT_NEAR(rim[i].y - centre.y, tip ? -0.08f * 1.5f : 0.0f, 1e-6f) << i;
        const float angle = static_cast<float>(i) / 14.0f * 6.2831855f + 0.3f;
        EXPECT_NEAR(std::atan2(flat.y, flat.x), std::atan2(std::sin(angle), std::cos(angle)), 1e-5f) << i;
    }
    meshgen::MeshBuilder layer;
    const glm::vec4 white{1.0f}, black{0.0f, 0.0f, 0.0f, 1.0f};
    props::add_star_layer(layer, centre, 2.0f, 1.5f, 7, 0.32f, 0.3f, white, black);
    EXPECT_EQ(layer.indices.size() / 3, 28u);
}

TEST(PropsMeshes, SwayIsZeroAtOrBelowTheThresholdAndFullAtTheTop) {
    meshgen::MeshBuilder m;
    for (const float y : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        m.positions.push_back({0.0f, y, 0.0f});
        m.normals.push_back({0.0f, 1.0f, 0.0f});
        m.colours.push_back(glm::vec4(0.5f));
    }
    props::set_sway_weights(m, 2.0f);
    EXPECT_EQ(m.colours[0].a, 0.0f);
    EXPECT_EQ(m.colours[2].a, 0.0f) << "at the threshold";
    EXPECT_NEAR(m.colours[3].a, std::pow(0.5f, 1.5f), 1e-6f) << "smoothstep 0.5, to the power 1.5";
    EXPECT_FLOAT_EQ(m.colours[4].a, 1.0f);
    EXPECT_EQ(m.colours[4].r, 0.5f) << "only the alpha is written";

    // Everything below the threshold: the span stays 0.01 m, nothing divides by zero.
    meshgen::MeshBuilder low = m;
    props::set_sway_weights(low, 10.0f);
    for (const glm::vec4& c : low.colours) EXPECT_EQ(c.a, 0.0f);
    meshgen::MeshBuilder flat;
    flat.positions = {{0.0f, 1.0f, 0.0f}, {1.0f, 1.005f, 0.0f}};
    flat.normals.assign(2, glm::vec3(0.0f, 1.0f, 0.0f));
    flat.colours.assign(2, glm::vec4(1.0f));
    props::set_sway_weights(flat, 1.0f);
    EXPECT_TRUE(std::isfinite(flat.colours[1].a));
    EXPECT_GT(flat.colours[1].a, 0.0f);
    EXPECT_LT(flat.colours[1].a, 1.0f) << "the top is lifted to W + 0.01";
}

TEST(PropsMeshes, FarOaksDoNotSwayAndOnlyTheThirdHasARedLobe) {
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.32f, 0.12f, 0.13f, 1.0f));
    for (std::uint32_t v = 0; v < 3; ++v) {
        const meshgen::MeshBuilder m = props::build_big_tree_builder(v);
        EXPECT_EQ(test::mesh_hash(m), test::mesh_hash(props::build_big_tree_builder(v)));
        bool any_red = false;
        for (const glm::vec4& c : m.colours) {
            EXPECT_EQ(c.a, 0.0f);
            any_red = any_red || (std::fabs(c.r - red.r) < 1e-6f && std::fabs(c.g - red.g) < 1e-6f);
        }
        EXPECT_EQ(any_red, v == 2) << "variant " << v;
    }
}

TEST(PropsMeshes, PaletteCodesBecomeMatteSrgbColours) {
    const eng::StandardMaterial amber = props::palette_material(0xFFB300);
    const glm::vec4 want = eng::srgb_to_linear(glm::vec4(1.0f, 179.0f / 255.0f, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(amber.base_color.r, want.r);
    EXPECT_FLOAT_EQ(amber.base_color.g, want.g);
    EXPECT_NEAR(179.0f / 255.0f, 0.702f, 1e-3f);
    EXPECT_EQ(amber.base_color.b, 0.0f);
    EXPECT_EQ(amber.base_color.a, 1.0f);
    EXPECT_FLOAT_EQ(amber.perceptual_roughness, 0.85f);
    EXPECT_EQ(amber.metallic, 0.0f);
    EXPECT_FLOAT_EQ(amber.reflectance, 0.5f);
}

TEST(PropsMeshes, StartUpBuildsTheWholeCatalogueInOrder) {
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    eng::Assets<wind::WindMaterial> trees;
    const props::PropAssets a = props::make_prop_assets(meshes, materials, trees);
    EXPECT_EQ(materials.len() + trees.len(), 10u);
    ASSERT_EQ(a.tree_variants.size(), 33u);
    // Each tree variant, boulder variant and the herds' two beasts have a coarse twin of their
    // own besides.
    std::set<eng::AssetId> twins{a.far_cow.id(), a.far_moose.id()};
    for (const props::TreeVariant& v : a.tree_variants) {
        ASSERT_TRUE(meshes.get(v.far_mesh)) << v.species;
        EXPECT_NE(v.far_mesh.id(), v.mesh.id()) << v.species;
        twins.insert(v.far_mesh.id());
    }
    for (const props::BoulderVariant& v : a.boulder_variants) {
        ASSERT_TRUE(meshes.get(v.far_mesh));
        EXPECT_NE(v.far_mesh.id(), v.mesh.id());
        twins.insert(v.far_mesh.id());
    }
    EXPECT_EQ(twins.size(), 39u);
    EXPECT_EQ(meshes.len(), 54u + twins.size());
    std::size_t i = 0;
    for (std::uint8_t k = 0; k < 10; ++k)
        for (std::uint32_t j = 0; j < (k == 8 ? 6u : 3u); ++j, ++i) {
            EXPECT_EQ(a.tree_variants[i].species, k) << i;
            const props::TreeMesh t = props::build_tree_mesh(k, 10u * k + j);
            EXPECT_EQ(a.tree_variants[i].trunk_height, t.trunk_height) << i;
        }
    ASSERT_EQ(a.boulder_variants.size(), 4u);
    EXPECT_EQ(a.boulder_variants[2].points, props::build_boulder_mesh(2).positions);
    ASSERT_EQ(a.block_materials.size(), 6u);

    // The hulls are the wedges' bottom rectangle and top edge.
    const std::vector<glm::vec3> ramp{{-2, -0.9f, -3}, {2, -0.9f, -3}, {-2, -0.9f, 3},
                                      {2, -0.9f, 3},   {-2, 0.9f, 3},  {2, 0.9f, 3}};
    EXPECT_EQ(a.ramp_hull, ramp);
    const eng::Mesh* wedge = meshes.get(a.stunt_ramp);
    ASSERT_TRUE(wedge);
    for (const glm::vec3& p : a.stunt_ramp_hull) {
        const bool corner = std::any_of(wedge->positions.begin(), wedge->positions.end(),
                                        [&](glm::vec3 q) { return glm::length(q - p) < 1e-5f; });
        EXPECT_TRUE(corner) << p.x << " " << p.y << " " << p.z;
    }

    // Glowing colours stay above 1.
    const eng::Mesh* pad = meshes.get(a.booster_pad);
    ASSERT_TRUE(pad);
    EXPECT_TRUE(std::any_of(pad->colors.begin(), pad->colors.end(), [](glm::vec4 c) { return c.r == 3.0f; }));

    // Trees sway only above their threshold.
    const props::TreeVariant& giant = a.tree_variants.back();
    const eng::Mesh* m = meshes.get(giant.mesh);
    ASSERT_TRUE(m);
    float top_alpha = 0.0f;
    for (std::size_t v = 0; v < m->positions.size(); ++v) {
        if (m->positions[v].y <= 1.3f * giant.trunk_height) {
            EXPECT_EQ(m->colors[v].a, 0.0f);
        }
        top_alpha = std::max(top_alpha, m->colors[v].a);
    }
    EXPECT_FLOAT_EQ(top_alpha, 1.0f);
}

}  // namespace
