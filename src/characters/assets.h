#pragma once
// The shared asset set every person is put together from, built once at start-up.
#include <glm/gtc/constants.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace characters {

// What the part builders share: parts stand upright unless turned, and white vertices take
// their material's colour unchanged.
inline constexpr glm::quat kUpright(1.0f, 0.0f, 0.0f, 0.0f);
inline constexpr glm::vec4 kWhite(1.0f);
inline constexpr float kTau = glm::two_pi<float>();

// A colour written in sRGB, as the linear RGBA that vertices and materials hold.
glm::vec4 from_srgb(float r, float g, float b);

// One material per 0xRRGGBB entry, in order; everything but colour and roughness default.
std::vector<eng::Handle<eng::StandardMaterial>> palette_materials(eng::Assets<eng::StandardMaterial>& materials,
                                                                  std::span<const std::uint32_t> colours,
                                                                  float roughness);

// Builds every body part, hat and accessory mesh and every material, and inserts the
// finished `CharacterAssets`.
void build_character_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

}  // namespace characters
