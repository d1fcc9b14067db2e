// The shared prop meshes and materials made at start-up.
#include <gtest/gtest.h>

#include "props/props.h"
#include "support/app.h"

TEST(Props, StartUpMakesTheSharedMaterialsAndTheTreeCatalogue) {
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<wind::WindMaterial>>();
    app.add_plugins(props::PropsPlugin{});
    app.update();
    const props::PropAssets* assets = app.world().resource<props::PropAssets>();
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->tree_variants.size(), 33u);
    EXPECT_TRUE(app.world().resource<props::TreeEdits>()) << "the felled trees' record exists from the start";
    const auto& standard = *app.world().resource<eng::Assets<eng::StandardMaterial>>();
    const eng::StandardMaterial* prop = standard.get(assets->prop_material);
    const eng::StandardMaterial* glow = standard.get(assets->glow_material);
    const wind::WindMaterial* tree = app.world().resource<eng::Assets<wind::WindMaterial>>()->get(assets->tree_material);
    ASSERT_TRUE(prop && glow && tree);
    EXPECT_EQ(prop->base_color, glm::vec4(1.0f)) << "vertex colours carry the look";
    EXPECT_EQ(glm::vec3(prop->emissive), glm::vec3(0.0f));
    EXPECT_FLOAT_EQ(prop->perceptual_roughness, 0.7f);
    EXPECT_EQ(glm::vec3(glow->emissive), glm::vec3(0.4f));
    EXPECT_FLOAT_EQ(glow->perceptual_roughness, 0.6f);
    EXPECT_EQ(tree->extension.params, glm::vec4(0.35f, 1.6f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(tree->base.perceptual_roughness, 0.92f);
    EXPECT_FLOAT_EQ(tree->base.reflectance, 0.2f);
}
