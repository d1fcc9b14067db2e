#pragma once
// What the mending crews put on the vehicles they send out, for others to tell them apart.

namespace mending {

// A tow truck: the police never take it.
struct TowTruck {};

}  // namespace mending
