#include "characters/characters.h"

#include "characters/animation.h"
#include "characters/assets.h"
#include "characters/ragdoll.h"
#include "common/common.h"

namespace characters {

void CharactersPlugin::build(eng::App& app) const {
    app.init_resource<CharacterMods>().add_message<eng::Removal<Ragdoll>>();
    app.add_systems(eng::Startup, eng::systems<build_character_assets>());
    app.add_systems(eng::Update, eng::systems<animate_characters, jiggle_pupils, recover_ragdolls>().chain().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace characters
