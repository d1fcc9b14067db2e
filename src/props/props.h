#pragma once
// Props: the shared meshes and materials every prop of the island is drawn with, built
// once at start-up, and the components of the props themselves.
#include <cstdint>
#include <vector>

#include "engine/asset.h"
#include "engine/render.h"
#include "wind.h"

namespace props {

// One tree mesh of the catalogue: species 0 to 9, its solid trunk for the collider and
// where the sway begins.
struct TreeVariant {
    eng::Handle<eng::Mesh> mesh;
    float trunk_radius = 0.0f;
    std::uint8_t species = 0;
    float trunk_height = 0.0f;
};

// Inserted once at start-up and never changed; spawners anywhere clone its handles.
struct PropAssets {
    std::vector<TreeVariant> tree_variants;
    eng::Handle<wind::WindMaterial> tree_material;
    eng::Handle<eng::StandardMaterial> prop_material;  // white: vertex colours carry the look
    eng::Handle<eng::StandardMaterial> glow_material;
};

}  // namespace props
