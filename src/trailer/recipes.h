#pragma once
// Each shot's camera work, one function a shot, called every frame of the shot with its time t
// in seconds (negative while it warms up).
#include <cstdint>

#include "trailer/trailer.h"

namespace trailer::recipes {

}  // namespace trailer::recipes
