#include "audio/sfx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

namespace {

using common::Sfx;

TEST(AudioSfx, TableAddsUpToTheBank) {
    std::size_t variants = 0, first_issue = 0;
    std::uint64_t shortest = 0, longest = 0;
    for (Sfx id : audio::all_sfx()) {
        const audio::SfxShape& s = audio::sfx_shape(id);
        const auto n = static_cast<std::uint8_t>(id);
        EXPECT_GE(s.variants, 1) << int(n);
        EXPECT_LE(s.shortest, s.longest) << int(n);
        EXPECT_GT(s.shortest, 0u) << int(n);
        variants += s.variants;
        // The one-shots and loops that exist before the long music loops: ids 0-37 and the babble.
        if (n <= 37 || id == Sfx::Babble) {
            first_issue += s.variants;
            shortest += std::uint64_t(s.variants) * s.shortest;
            longest += std::uint64_t(s.variants) * s.longest;
        }
    }
    EXPECT_EQ(variants, 73u);
    EXPECT_EQ(first_issue, 69u);
    // About 3.14 M samples, 71 s at 44.1 kHz.
    EXPECT_LE(shortest, 3'140'000u);
    EXPECT_GE(longest, 3'140'000u);
}

TEST(AudioSfx, LoopsAreTheHeldSounds) {
    const std::set<Sfx> held{Sfx::Alarm,        Sfx::HeliRotor, Sfx::Siren,     Sfx::JetEngine, Sfx::Fountain,
                             Sfx::BuskerGuitar, Sfx::CarouselWaltz, Sfx::PianoTune, Sfx::CongaLoop, Sfx::BrassBand};
    for (Sfx id : audio::all_sfx()) {
        EXPECT_EQ(audio::sfx_shape(id).loop, held.contains(id)) << int(id);
    }
}

}  // namespace
