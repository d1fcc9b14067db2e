#pragma once
// Looks for the crowd: one seeded draw per person, so the same seed dresses the same people.
#include <cstdint>

#include "characters/characters.h"

namespace characters {

// Draws a look from the SplitMix64 generator at `state` and leaves the advanced state there,
// so several people can be drawn in a row from one seed. Takes 9 to 12 steps: one more for
// each accessory that turns up. Random people only wear the plain colours, the first five
// hats and the everyday accessories; the rest come from the wardrobe.
Look random_look(std::uint64_t& state);

}  // namespace characters
