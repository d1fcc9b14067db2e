#pragma once
// The steps the benchmarks' apps advance by: a frame at a little over 60 Hz, or one fixed
// physics step of 1/64 s.
#include "engine/app.h"

namespace bench {

inline constexpr eng::Duration kFrameStep{16'000'000};
inline constexpr eng::Duration kPhysicsStep{15'625'000};

}  // namespace bench
