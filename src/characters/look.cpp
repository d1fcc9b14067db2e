#include "characters/look.h"

#include <array>

#include "noise/noise.h"

namespace characters {
namespace {

// Baseball cap and no hat two times in seven each; top hat, hard hat and cone once each.
constexpr std::array<std::uint8_t, 7> kCrowdHats{hat::kBaseballCap, hat::kNone,     hat::kNone,       hat::kTopHat,
                                                 hat::kHardHat,     hat::kTrafficCone, hat::kBaseballCap};

// The glasses, face pieces and back pieces a passer-by may wear, one table read at three
// offsets: sunglasses, nerd glasses twice, 3D, monocle | moustache, beard, handlebar |
// backpack three times, guitar.
constexpr std::array<std::uint8_t, 12> kCrowdAccessories{1, 2, 2, 3, 4, 1, 2, 3, 1, 1, 1, 4};
constexpr std::size_t kGlassesAt = 0, kGlassesCount = 5;
constexpr std::size_t kFacePieceAt = 5, kFacePieceCount = 3;
constexpr std::size_t kBackPieceAt = 8, kBackPieceCount = 4;

// 0 unless the chance comes up; then one more draw picks from its stretch of the table.
std::uint8_t maybe_accessory(SplitMix64& rng, float chance, std::size_t at, std::size_t count) {
    if (!(rng.next_unit() < chance)) return 0;
    return kCrowdAccessories[at + rng.next_u64() % count];
}

}  // namespace

Look random_look(std::uint64_t& state) {
    SplitMix64 rng{state};
    Look look;
    look.skin = rng.next_u64() % 6;
    look.shirt = rng.next_u64() % 10;
    look.trousers = rng.next_u64() % 5;
    look.hat = kCrowdHats[rng.next_u64() % kCrowdHats.size()];
    look.hat_colour = rng.next_u64() % 6;
    look.vest = rng.next_unit() < 0.12f;
    look.glasses = maybe_accessory(rng, 0.18f, kGlassesAt, kGlassesCount);
    look.face_piece = maybe_accessory(rng, 0.14f, kFacePieceAt, kFacePieceCount);
    look.back_piece = maybe_accessory(rng, 0.10f, kBackPieceAt, kBackPieceCount);
    state = rng.state;
    return look;
}

}  // namespace characters
