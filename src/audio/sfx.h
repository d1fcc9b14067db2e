#pragma once
// What the bank holds under each sound id: how many variants, how long each is as made, and
// whether it is held as a loop (no fades, repeats without a seam) rather than played once.
#include <array>
#include <cstdint>
#include <string_view>

#include "common/common.h"

namespace audio {

constexpr std::size_t kSfxCount = 43;

struct SfxShape {
    std::uint8_t variants = 1;
    // Samples at 44100 Hz of each variant before finishing (which keeps the length). The two
    // differ only where variants differ: the two honks, and babble, whose phrase sets it.
    std::uint32_t shortest = 0;
    std::uint32_t longest = 0;
    bool loop = false;
};

const SfxShape& sfx_shape(common::Sfx id);

// Every id in number order, for walking the table.
const std::array<common::Sfx, kSfxCount>& all_sfx();

// The id's name as the code spells it; "?" past the last id.
std::string_view sfx_name(common::Sfx id);

}  // namespace audio
