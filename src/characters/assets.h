#pragma once
// The shared asset set every person is put together from, built once at start-up.
#include <glm/vec4.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"

namespace characters {

// A colour written in sRGB, as the linear RGBA that vertices and materials hold.
glm::vec4 from_srgb(float r, float g, float b);
// A palette entry 0xRRGGBB (sRGB), as linear RGBA.
glm::vec4 from_hex(std::uint32_t rgb);

// One material per 0xRRGGBB entry, in order; everything but colour and roughness default.
std::vector<eng::Handle<eng::StandardMaterial>> palette_materials(eng::Assets<eng::StandardMaterial>& materials,
                                                                  std::span<const std::uint32_t> colours,
                                                                  float roughness);

// Builds every body part, hat and accessory mesh and every material, and inserts the
// finished `CharacterAssets`.
void build_character_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                            eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

}  // namespace characters
