// People: looks drawn from a seed, a person put together from a look, and the wardrobe's figure.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <ostream>

#include "characters/characters.h"
#include "characters/look.h"

namespace characters {
void PrintTo(const Look& l, std::ostream* os) {
    *os << "{skin " << l.skin << ", shirt " << l.shirt << ", trousers " << l.trousers << ", hat colour "
        << l.hat_colour << ", glasses " << int(l.glasses) << ", face " << int(l.face_piece) << ", back "
        << int(l.back_piece) << ", hat " << int(l.hat) << ", vest " << l.vest << "}";
}
}  // namespace characters

namespace {

using characters::Look;
namespace hat = characters::hat;

// ---------------------------------------------------------------- looks

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Every step adds the same constant to the state, so the distance counts the steps (-1: too far).
int steps_between(std::uint64_t from, std::uint64_t to) {
    for (std::uint64_t n = 0; n < 64; ++n)
        if (from + n * kGolden == to) return static_cast<int>(n);
    return -1;
}

TEST(CharacterLooks, FixedStatesGiveTheirPinnedLooks) {
    struct Case {
        std::uint64_t state;
        Look look;
        int steps;
    };
    const Case cases[] = {
        {0, {.skin = 1, .shirt = 0, .trousers = 4, .hat_colour = 1, .glasses = 1, .hat = hat::kHardHat}, 10},
        {1, {.skin = 5, .shirt = 9, .trousers = 0, .hat_colour = 3, .hat = hat::kBaseballCap}, 9},
        {42, {.skin = 1, .shirt = 1, .trousers = 3, .hat_colour = 4, .hat = hat::kNone}, 9},
        {1337, {.skin = 1, .shirt = 3, .trousers = 0, .hat_colour = 0, .face_piece = 3, .hat = hat::kNone}, 10},
        {0xDEADBEEF, {.skin = 1, .shirt = 4, .trousers = 4, .back_piece = 1, .hat = hat::kTrafficCone}, 10},
        {331,
         {.skin = 5, .shirt = 5, .hat_colour = 4, .glasses = 4, .face_piece = 3, .back_piece = 1, .hat = hat::kBaseballCap},
         12},
        {0x0123456789ABCDEF, {.skin = 3, .shirt = 3, .trousers = 1, .hat_colour = 2, .hat = hat::kHardHat, .vest = true}, 9},
        {~std::uint64_t{0}, {.skin = 2, .shirt = 9, .trousers = 1, .hat = hat::kBaseballCap}, 9},
    };
    for (const Case& c : cases) {
        std::uint64_t state = c.state;
        EXPECT_EQ(characters::random_look(state), c.look) << "from " << c.state;
        EXPECT_EQ(steps_between(c.state, state), c.steps) << "from " << c.state;
        std::uint64_t again = c.state;
        characters::random_look(again);
        EXPECT_EQ(again, state) << "from " << c.state;
    }
}

// The published generator written out once more, to follow state 0's draws by hand.
std::uint64_t step_by_hand(std::uint64_t& state) {
    state += kGolden;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
float chance_by_hand(std::uint64_t output) { return std::ldexp(static_cast<float>(output >> 40), -24); }

TEST(CharacterLooks, StateZeroFollowsTheGeneratorStepByStep) {
    std::uint64_t state = 0;
    std::array<std::uint64_t, 10> out{};
    for (std::uint64_t& o : out) o = step_by_hand(state);
    ASSERT_EQ(out[0], 0xE220A8397B1DCDAFull);  // the generator's well-known first output from 0

    Look by_hand;
    by_hand.skin = out[0] % 6;
    by_hand.shirt = out[1] % 10;
    by_hand.trousers = out[2] % 5;
    by_hand.hat = std::array<std::uint8_t, 7>{1, 3, 3, 2, 0, 4, 1}[out[3] % 7];
    by_hand.hat_colour = out[4] % 6;
    by_hand.vest = chance_by_hand(out[5]) < 0.12f;
    ASSERT_LT(chance_by_hand(out[6]), 0.18f);  // glasses: one more draw picks them
    by_hand.glasses = std::array<std::uint8_t, 5>{1, 2, 2, 3, 4}[out[7] % 5];
    ASSERT_GE(chance_by_hand(out[8]), 0.14f);  // no face piece
    ASSERT_GE(chance_by_hand(out[9]), 0.10f);  // no back piece

    std::uint64_t drawn = 0;
    EXPECT_EQ(characters::random_look(drawn), by_hand);
    EXPECT_EQ(drawn, state);
}

TEST(CharacterLooks, ACrowdDrawnInARowKeepsToTheEverydayChoices) {
    constexpr int kDraws = 20000;
    std::uint64_t state = 7;
    int vests = 0, bare_heads = 0, fancy_hats = 0, special_pieces = 0, miscounted_steps = 0, wrong_colours = 0;
    for (int i = 0; i < kDraws; ++i) {
        const std::uint64_t before = state;
        const Look look = characters::random_look(state);
        const int accessories = (look.glasses != 0) + (look.face_piece != 0) + (look.back_piece != 0);
        miscounted_steps += steps_between(before, state) != 9 + accessories;
        fancy_hats += look.hat > hat::kTrafficCone;
        // No star glasses, clown nose, cape, jetpack, wings or feathers for passers-by.
        special_pieces += look.glasses > 4 || look.face_piece > 3 || look.back_piece == 2 || look.back_piece == 3 ||
                          look.back_piece > 4;
        wrong_colours += look.skin >= 6 || look.shirt >= 10 || look.trousers >= 5 || look.hat_colour >= 6;
        vests += look.vest;
        bare_heads += look.hat == hat::kNone;
    }
    EXPECT_EQ(miscounted_steps, 0);
    EXPECT_EQ(fancy_hats, 0);
    EXPECT_EQ(special_pieces, 0);
    EXPECT_EQ(wrong_colours, 0);
    EXPECT_NEAR(vests / double(kDraws), 0.12, 0.01);
    EXPECT_NEAR(bare_heads / double(kDraws), 2.0 / 7.0, 0.015);
}

}  // namespace
