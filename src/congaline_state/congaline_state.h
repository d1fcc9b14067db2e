#pragma once
// The conga's member mark. It stands apart so that the walkers and the herds, which the conga
// builds on, can leave its dancers alone.
#include "engine/ecs.h"

namespace congaline {

// On every person or cow in the conga line while it dances there; joins and leaves are
// frequent, so it lives in a sparse set.
struct Conger {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    bool cow = false;
    bool spare = false;  // always false: nothing sets or reads it
};

}  // namespace congaline
