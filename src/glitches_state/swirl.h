#pragma once
// What the levels below the island put on their portals for the glitch layer to spin.

namespace glitches {

// On every portal disc; the developer room spins them.
struct DevSwirl {};

}  // namespace glitches
