#pragma once
// The crosshair and the line under it that names what it is on and what can be
// done with it, or what the player carries. It reads only what the player's
// systems decided.
#include <string>

#include "common/common.h"
#include "engine/app.h"
#include "props/props.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"

namespace aim_hint {

// Farther than this (m) from the aimed point, a hint adds that it is out of
// reach.
inline constexpr float kHintReach = 3.6f;

// What the aimed-at entity carries, as the hint asks in turn.
struct Aimed {
    eng::Entity entity{};
    const vehicles::Vehicle* vehicle = nullptr;
    const props::Tree* tree = nullptr;
    const voxel::VoxelBody* body = nullptr;
    bool cow = false;
    const common::Hint* hint = nullptr;
    bool pedestrian = false;
    const props::Placed* placed = nullptr;
    const common::Grabbable* grabbable = nullptr;
    bool ground = false;
};

// The hint for an aimed-at entity whose point lies `distance` m away; empty
// when it has nothing to say.
std::string aimed_hint(const Aimed& aimed, float distance);
// The line while the player carries something (its grab name, if any).
std::string holding_hint(const common::Grabbable* held);

struct AimHintPlugin {
    void build(eng::App& app) const;
};

}  // namespace aim_hint
