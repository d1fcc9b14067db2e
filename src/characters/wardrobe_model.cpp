#include "characters/wardrobe_model.h"

#include "characters/spawn.h"
#include "engine/transform.h"

namespace characters {
namespace {

// One mesh of the figure, on the showroom's layers.
eng::Entity wardrobe_model_spawn_part(eng::Commands& commands, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh,
                       const eng::Handle<eng::StandardMaterial>& material, glm::vec3 at, eng::RenderLayers layers) {
    return commands
        .spawn(eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
               eng::Transform::from_translation(at), eng::Visibility{}, layers, eng::ChildOf{parent})
        .id();
}

}  // namespace

eng::Entity spawn_wardrobe_model(eng::Commands& commands, const CharacterAssets& assets, const Look& look,
                                 eng::RenderLayers layers, glm::vec3 position) {
    const eng::Handle<eng::StandardMaterial>& skin = palette_entry(assets.skin_materials, look.skin);
    const eng::Handle<eng::StandardMaterial>& shirt = palette_entry(assets.shirt_materials, look.shirt);
    const eng::Handle<eng::StandardMaterial>& trousers = palette_entry(assets.trouser_materials, look.trousers);

    // The feet are the origin: no capsule to centre on, and no visual between.
    const eng::Entity root =
        commands
            .spawn(eng::Name{"Wardrobe model"}, eng::Transform::from_translation(position), eng::Visibility{}, layers)
            .id();
    wardrobe_model_spawn_part(commands, root, assets.torso_mesh, shirt, layout::kTorso, layers);
    if (look.vest) wardrobe_model_spawn_part(commands, root, assets.vest_mesh, assets.vest_material, layout::kTorso, layers);
    const eng::Entity head = wardrobe_model_spawn_part(commands, root, assets.head_mesh, skin, layout::kHead, layers);
    wardrobe_model_spawn_part(commands, head, assets.eye_mesh, assets.eye_material, layout::kLeftEye, layers);
    wardrobe_model_spawn_part(commands, head, assets.pupil_mesh, assets.pupil_material, layout::kLeftPupil, layers);
    wardrobe_model_spawn_part(commands, head, assets.eye_mesh, assets.eye_material, layout::kRightEye, layers);
    wardrobe_model_spawn_part(commands, head, assets.pupil_mesh, assets.pupil_material, layout::kRightPupil, layers);
    if (const eng::Handle<eng::Mesh>* hat = hat_mesh(assets, look.hat)) {
        wardrobe_model_spawn_part(commands, head, *hat, palette_entry(assets.hat_materials, look.hat_colour),
                   {0.0f, hat_height(look.hat), 0.0f}, layers);
    }
    spawn_accessories(commands, assets, look, head, root, layers);
    wardrobe_model_spawn_part(commands, root, assets.leg_mesh, trousers, layout::kLeftLeg, layers);
    wardrobe_model_spawn_part(commands, root, assets.leg_mesh, trousers, layout::kRightLeg, layers);
    const eng::Entity left_arm = wardrobe_model_spawn_part(commands, root, assets.arm_mesh, shirt, layout::kLeftArm, layers);
    wardrobe_model_spawn_part(commands, left_arm, assets.hand_mesh, skin, layout::kHand, layers);
    const eng::Entity right_arm = wardrobe_model_spawn_part(commands, root, assets.arm_mesh, shirt, layout::kRightArm, layers);
    wardrobe_model_spawn_part(commands, right_arm, assets.hand_mesh, skin, layout::kHand, layers);
    return root;
}

}  // namespace characters
