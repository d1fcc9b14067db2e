#pragma once
// The cow pile's member mark. It stands apart so that the props' cow driver and the conga line,
// which the stacking builds on, can leave a piled cow alone.
#include "engine/ecs.h"

namespace cowstack {

// On every cow counted in the pile; the conga line and the props' cow driver leave these alone.
struct Stacked {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};

}  // namespace cowstack
