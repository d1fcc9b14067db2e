#include "characters/characters.h"

namespace characters {

void CharactersPlugin::build(eng::App&) const {}

}  // namespace characters
