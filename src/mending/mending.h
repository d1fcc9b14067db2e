#pragma once
// What the mending crews put on the vehicles they send out, for others to tell them apart,
// and what they read off the things they mend.
#include "planted/planted.h"

namespace mending {

// A tow truck: the police never take it.
struct TowTruck {};

using Planted = planted::Planted;

}  // namespace mending
