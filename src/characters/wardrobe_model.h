#pragma once
// A look shown as a standing figure for the showroom's own camera: the parts of a person
// without body, animation or slots, so nothing but its owner ever moves it.
#include <glm/glm.hpp>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/render.h"

namespace characters {

// Queues the figure with its feet at `position`, upright and facing -Z, every entity drawn on
// `layers` only, and returns its root; the caller turns and despawns it.
eng::Entity spawn_wardrobe_model(eng::Commands& commands, const CharacterAssets& assets, const Look& look,
                                 eng::RenderLayers layers, glm::vec3 position);

}  // namespace characters
