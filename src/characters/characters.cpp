#include "characters/characters.h"

#include "characters/animation.h"
#include "characters/held.h"
#include "characters/assets.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/transform.h"

namespace characters {
namespace {

void show_held_items(eng::Query<const Character&> holders,
                     eng::Query<eng::Transform&, const eng::ChildOf&, eng::With<HeldItem>> items,
                     eng::Query<const eng::Transform&, eng::With<CharacterVisual>, eng::Without<HeldItem>> visuals) {
    items.each([&](eng::Transform& item, const eng::ChildOf& link) {
        const Character* holder = holders.get(link.parent);
        if (!holder) return;
        if (const eng::Transform* visual = visuals.get(holder->visual)) {
            item.translation = visual->translation;
            item.rotation = visual->rotation;
        }
        item.scale = glm::vec3(held_item_scale(holder->pose_weight));
    });
}

}  // namespace

void CharactersPlugin::build(eng::App& app) const {
    app.init_resource<CharacterMods>().add_message<eng::Removal<Ragdoll>>();
    app.add_systems(eng::Startup, eng::systems<build_character_assets>());
    app.add_systems(eng::Update, eng::systems<animate_characters, jiggle_pupils, recover_ragdolls, show_held_items>().chain().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace characters
