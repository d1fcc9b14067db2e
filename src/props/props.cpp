#include "props/props.h"

namespace props {

void build_prop_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::ResMut<eng::Assets<wind::WindMaterial>> tree_materials) {
    wind::WindMaterial tree;
    tree.base.perceptual_roughness = 0.92f;
    tree.base.reflectance = 0.2f;
    tree.extension.params = glm::vec4(0.35f, 1.6f, 1.0f, 0.0f);

    eng::StandardMaterial prop;
    prop.perceptual_roughness = 0.7f;
    prop.reflectance = 0.5f;

    eng::StandardMaterial glow;
    glow.emissive = glm::vec4(0.4f, 0.4f, 0.4f, 1.0f);
    glow.perceptual_roughness = 0.6f;
    glow.reflectance = 0.5f;

    PropAssets assets;
    assets.tree_material = tree_materials->add(tree);
    assets.prop_material = materials->add(prop);
    assets.glow_material = materials->add(glow);
    commands.insert_resource(std::move(assets));
}

void PropsPlugin::build(eng::App& app) const { app.add_systems(eng::Startup, eng::systems<build_prop_assets>()); }

}  // namespace props
