#include "characters/characters.h"

#include "characters/assets.h"

namespace characters {

void CharactersPlugin::build(eng::App& app) const {
    app.add_systems(eng::Startup, eng::systems<build_character_assets>());
}

}  // namespace characters
