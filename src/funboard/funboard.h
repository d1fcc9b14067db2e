#pragma once
// The funboard: a board with nothing on it yet, standing in line before the menu.
#include "engine/app.h"

namespace funboard {

struct FunboardPlugin {
    void build(eng::App& app) const;
};

}  // namespace funboard
