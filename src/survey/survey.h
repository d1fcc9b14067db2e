#pragma once
// A plugin with nothing to register; it keeps its place in the game's plugin order.
#include "engine/app.h"

namespace survey {

struct SurveyPlugin {
    void build(eng::App& app) const;
};

}  // namespace survey
