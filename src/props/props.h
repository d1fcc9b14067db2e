#pragma once
// Props: the shared meshes and materials every prop of the island is drawn with, built
// once at start-up, and the components of the props themselves.
#include <cstdint>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "wind/wind.h"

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

// One per tree entity. Ids are stable across runs: the save keeps the felled ones.
struct Tree {
    std::uint32_t id = 0;
    float wood = 0.0f;  // punching left before it falls
    float scale = 1.0f;
    std::uint32_t hits = 0;  // wood pieces still in it as a log
    std::uint8_t species = 0;
    bool fallen = false;
};

// On every cow; the herd's walking reads and writes it.
struct Cow {
    float wander = 0.0f;   // s to the next change of heading
    float heading = 0.0f;  // the yaw the cow wants to face
    float moo = 0.0f;      // s to the next moo
};

// On a lasting item the player placed: its hotbar kind, 0 Block … 8 Balloon.
struct Placed {
    std::uint8_t kind = 0;
};

// Smashable street furniture; the kind picks its mesh (0 lamp post, 1 hydrant, 2 traffic
// cone, 3 bench, 4 bin, 5 gas pump, 6 mailbox).
struct StreetProp {
    std::uint8_t kind = 0;
};

// Drop me onto the ground below once, then forget me.
struct Settle {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

// I may have landed inside something: check me once and move me or lose me.
struct Declutter {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

void build_prop_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                       eng::ResMut<eng::Assets<wind::WindMaterial>> tree_materials);

struct PropsPlugin {
    void build(eng::App& app) const;
};

}  // namespace props
