#include "characters/spawn.h"

#include <glm/gtc/quaternion.hpp>

#include <array>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"

namespace characters {
namespace {

using Material = eng::MeshMaterial3d<eng::StandardMaterial>;

constexpr float kCapsuleRadius = 0.33f;
constexpr float kCapsuleLength = 1.0f;  // the straight part between the caps
constexpr float kCentreAboveFeet = 0.5f * kCapsuleLength + kCapsuleRadius;
constexpr std::uint32_t kCharacterLayer = 4;
constexpr float kMass = 80.0f;
constexpr float kGravityScale = 1.5f;
constexpr glm::vec3 kNeckScale{1.0f, 0.16f, 1.0f};

// Styles 2 to 13; style 3 (none) never gets here.
constexpr std::array<float, 12> kHatHeights{0.19f, 0.14f, 0.16f, 0.15f, 0.14f, 0.15f,
                                            0.15f, 0.14f, 0.12f, 0.15f, 0.14f, 0.13f};
constexpr std::uint8_t kFirstHeightStyle = 2;
constexpr float kUsualHatHeight = 0.14f;
// Past this a person's body is drawn with the far meshes.
constexpr float kFarBodyFrom = 30.0f;
constexpr float kFarBodyMargin = 4.0f;

// A body mesh's far twin; a set put together without them draws the near mesh there too.
eng::FarMesh far_of(const CharacterAssets& assets, const eng::Handle<eng::Mesh>& near,
                    const eng::Handle<eng::Mesh>& far) {
    return {assets.far.head ? far : near, kFarBodyFrom, kFarBodyMargin};
}

// One mesh of the body: drawn, placed under its parent, plus whatever marks it.
template <typename... Extra>
eng::Entity spawn_part(eng::Commands& commands, eng::Entity parent, const eng::Handle<eng::Mesh>& mesh,
                       const eng::Handle<eng::StandardMaterial>& material, const eng::Transform& at, Extra&&... extra) {
    return commands
        .spawn(eng::Mesh3d{mesh}, Material{material}, at, eng::Visibility{}, eng::ChildOf{parent},
               std::forward<Extra>(extra)...)
        .id();
}

void spawn_accessory(eng::Commands& commands, const CharacterAssets& assets,
                     const std::vector<eng::Handle<eng::Mesh>>& meshes, std::uint8_t number, eng::Entity parent,
                     const std::optional<eng::RenderLayers>& layers) {
    if (number == 0 || number > meshes.size()) return;
    const eng::Handle<eng::Mesh>& mesh = meshes[number - 1];
    if (layers) {
        spawn_part(commands, parent, mesh, assets.accessory_material, eng::Transform{}, AccessorySlot{}, *layers);
    } else {
        spawn_part(commands, parent, mesh, assets.accessory_material, eng::Transform{}, AccessorySlot{});
    }
}

void spawn_hat(eng::Commands& commands, const CharacterAssets& assets, const Look& look, eng::Entity head) {
    const eng::Handle<eng::Mesh>* mesh = hat_mesh(assets, look.hat);
    if (!mesh) return;
    spawn_part(commands, head, *mesh, palette_entry(assets.hat_materials, look.hat_colour),
               eng::Transform::from_xyz(0.0f, hat_height(look.hat), 0.0f), HatSlot{});
}

void spawn_eye(eng::Commands& commands, const CharacterAssets& assets, eng::Entity root, eng::Entity head,
               glm::vec3 white, glm::vec3 pupil) {
    // Too small to see past the switch: no far twin.
    spawn_part(commands, head, assets.eye_mesh, assets.eye_material, eng::Transform::from_translation(white),
               far_of(assets, assets.eye_mesh, {}));
    spawn_part(commands, head, assets.pupil_mesh, assets.pupil_material, eng::Transform::from_translation(pupil),
               Pupil{.owner = root, .home = pupil}, far_of(assets, assets.pupil_mesh, {}));
}

}  // namespace

const eng::Handle<eng::StandardMaterial>& palette_entry(const std::vector<eng::Handle<eng::StandardMaterial>>& palette,
                                                        std::uint64_t colour) {
    return palette[colour % palette.size()];
}

const eng::Handle<eng::Mesh>* hat_mesh(const CharacterAssets& assets, std::uint8_t style) {
    if (style == hat::kNone) return nullptr;
    const auto found = assets.hat_meshes.find(style);
    return found == assets.hat_meshes.end() ? nullptr : &found->second;
}

float hat_height(std::uint8_t style) {
    const std::size_t row = std::size_t{style} - kFirstHeightStyle;
    return style >= kFirstHeightStyle && row < kHatHeights.size() ? kHatHeights[row] : kUsualHatHeight;
}

eng::Entity spawn_character(eng::Commands& commands, const CharacterAssets& assets, glm::vec3 position, float yaw,
                            const Look& look) {
    const eng::Handle<eng::StandardMaterial>& skin = palette_entry(assets.skin_materials, look.skin);
    const eng::Handle<eng::StandardMaterial>& shirt = palette_entry(assets.shirt_materials, look.shirt);
    const eng::Handle<eng::StandardMaterial>& trousers = palette_entry(assets.trouser_materials, look.trousers);
    const auto at = [](glm::vec3 translation) { return eng::Transform::from_translation(translation); };

    // The body stays upright and unturned; friction 0 lets it slide along walls.
    const eng::Entity root =
        commands
            .spawn(eng::Name{"Character"}, eng::RigidBody::Dynamic, eng::Collider::capsule(kCapsuleRadius, kCapsuleLength),
                   eng::LockedAxes::rotation_locked(), eng::Friction{0.0f, eng::CombineRule::Min},
                   eng::Restitution{0.0f, eng::CombineRule::Average}, eng::Mass{kMass}, eng::GravityScale{kGravityScale},
                   eng::CollisionLayers{kCharacterLayer, 0xFFFFFFFFu}, eng::Transform::from_translation(position),
                   eng::Visibility{})
            .id();
    const eng::Entity visual =
        commands
            .spawn(CharacterVisual{},
                   eng::Transform{{0.0f, -kCentreAboveFeet, 0.0f}, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))},
                   eng::Visibility{}, eng::ChildOf{root})
            .id();

    const CharacterAssets::FarBody& far = assets.far;
    spawn_part(commands, visual, assets.torso_mesh, shirt, at(layout::kTorso), far_of(assets, assets.torso_mesh, far.torso));
    if (look.vest)
        spawn_part(commands, visual, assets.vest_mesh, assets.vest_material, at(layout::kTorso),
                   far_of(assets, assets.vest_mesh, far.vest));
    const eng::Entity head =
        spawn_part(commands, visual, assets.head_mesh, skin, at(layout::kHead), far_of(assets, assets.head_mesh, far.head));
    const eng::Entity neck = spawn_part(commands, visual, assets.neck_mesh, skin, at(layout::kNeck).with_scale(kNeckScale),
                                        far_of(assets, assets.neck_mesh, far.neck));
    spawn_eye(commands, assets, root, head, layout::kLeftEye, layout::kLeftPupil);
    spawn_eye(commands, assets, root, head, layout::kRightEye, layout::kRightPupil);
    spawn_hat(commands, assets, look, head);
    spawn_accessories(commands, assets, look, head, visual, std::nullopt);
    const eng::FarMesh far_leg = far_of(assets, assets.leg_mesh, far.leg);
    const eng::FarMesh far_arm = far_of(assets, assets.arm_mesh, far.arm);
    const eng::FarMesh far_hand = far_of(assets, assets.hand_mesh, far.hand);
    spawn_part(commands, visual, assets.leg_mesh, trousers, at(layout::kLeftLeg), Limb{0}, far_leg);
    spawn_part(commands, visual, assets.leg_mesh, trousers, at(layout::kRightLeg), Limb{1}, far_leg);
    const eng::Entity left_arm =
        spawn_part(commands, visual, assets.arm_mesh, shirt, at(layout::kLeftArm), Limb{2}, far_arm);
    spawn_part(commands, left_arm, assets.hand_mesh, skin, at(layout::kHand), far_hand);
    const eng::Entity right_arm =
        spawn_part(commands, visual, assets.arm_mesh, shirt, at(layout::kRightArm), Limb{3}, far_arm);
    spawn_part(commands, right_arm, assets.hand_mesh, skin, at(layout::kHand), far_hand);

    Character person;
    person.visual = visual;
    person.head = head;
    person.neck = neck;
    person.yaw = yaw;
    person.target_yaw = yaw;
    commands.entity(root).insert(person, common::PersonBody{});
    return root;
}

void spawn_accessories(eng::Commands& commands, const CharacterAssets& assets, const Look& look, eng::Entity head,
                       eng::Entity body, std::optional<eng::RenderLayers> layers) {
    spawn_accessory(commands, assets, assets.glasses, look.glasses, head, layers);
    spawn_accessory(commands, assets, assets.face_pieces, look.face_piece, head, layers);
    spawn_accessory(commands, assets, assets.back_pieces, look.back_piece, body, layers);
}

}  // namespace characters
