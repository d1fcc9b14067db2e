#pragma once
// The island's non-player people and traffic.
#include "engine/app.h"

namespace npc {

struct NpcPlugin {
    void build(eng::App& app) const;
};

}  // namespace npc
