#pragma once
// Tree fires: the shared fire state that other modules ask for fires through, and the
// component on a burning tree. The burning and spreading come with the fires' own systems.
#include <glm/glm.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"

namespace fires {

struct FireMaterials {
    eng::Handle<eng::StandardMaterial> burning_material;
    eng::Handle<eng::StandardMaterial> charred_material;
};

// Not saved.
struct Fires {
    // Points anyone may append to ask for a fire there; taken and emptied every frame.
    std::vector<glm::vec3> ignite_at;
    std::optional<glm::vec3> started_at;
    std::optional<FireMaterials> materials;
    // 16 m cells (x cell, z cell) to the trees standing in them; filled once.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<eng::Entity>> tree_grid;
    std::uint64_t burning = 0;  // trees still burning at the last count
    float burn_time = 0.0f;
    float wildfire_cooldown = 0.0f;
    float dispatch_timer = 3.0f;
    bool hint_shown = false;
    bool player_on_duty = false;
};

// On a burning tree.
struct Burning {
    float intensity = 0.3f;
    float fuel = 0.0f;  // s of burning left
    float spread_timer = 0.0f;
    float fx_timer = 0.0f;
    float since_water = 99.0f;
};

}  // namespace fires
