#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "noise/noise.h"
#include "sky/sky.h"
#include "snow/snow.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Draws {
    float d1, d2, d3;
};
Draws draws_at(float elapsed, std::uint64_t salt) {
    SplitMix64 rng{snow::roll_state(elapsed, salt)};
    const float d1 = rng.next_unit(), d2 = rng.next_unit(), d3 = rng.next_unit();
    return {d1, d2, d3};
}

// The first whole millisecond from `from` whose snow roll gives a level above or below 0.9.
float first_roll(bool blizzard, float from = 1.0f) {
    for (int ms = 0; ms < 1'000'000; ++ms) {
        const float elapsed = from + float(ms) / 1000.0f;
        const Draws d = draws_at(elapsed, snow::kSnowSalt);
        if ((snow::spell_level(d.d2, d.d3) > 0.9f) == blizzard) return elapsed;
    }
    ADD_FAILURE() << "no roll found";
    return from;
}

// One frame whose snow timer runs out at `elapsed`, the sandstorm's timer far off.
snow::SnowNotices roll_snow(snow::Snowfall& s, sky::SkyTint& tint, float elapsed) {
    s.snow_timer = 0.01f;
    s.sand_timer = 1000.0f;
    snow::SnowNotices notices;
    snow::advance_snowfall(s, 0.016f, elapsed, 0.0f, tint, notices);
    return notices;
}

TEST(SnowSpells, RollStateIsTheMillisecondsXorTheSalt) {
    struct Case {
        float elapsed;
        std::uint64_t milliseconds;
    };
    for (const Case& c : {Case{0.0005f, 0}, Case{-3.0f, 0}, Case{kNaN, 0}, Case{60.0f, 60'000},
                          Case{1e30f, std::numeric_limits<std::uint64_t>::max()}}) {
        SCOPED_TRACE(c.elapsed);
        EXPECT_EQ(snow::roll_state(c.elapsed, snow::kSnowSalt), c.milliseconds ^ snow::kSnowSalt);
        EXPECT_EQ(snow::roll_state(c.elapsed, snow::kSandSalt), c.milliseconds ^ snow::kSandSalt);
    }
}

TEST(SnowSpells, SpellLevelsByTheSecondDraw) {
    struct Case {
        float d2, d3, level;
    };
    for (const Case& c : {Case{0.0f, 0.0f, 0.25f}, Case{0.5499f, 1.0f, 0.45f}, Case{0.55f, 0.0f, 0.5f},
                          Case{0.8799f, 0.5f, 0.61f}, Case{0.88f, 0.0f, 0.92f}, Case{0.99f, 1.0f, 1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.d2 << ", " << c.d3);
        EXPECT_NEAR(snow::spell_level(c.d2, c.d3), c.level, 1e-6f);
    }
}

TEST(SnowSpells, ARollTakesItsDrawsFromTheElapsedTime) {
    for (const float elapsed : {0.0005f, 60.016f, 333.25f}) {
        SCOPED_TRACE(elapsed);
        snow::Snowfall s;
        sky::SkyTint tint;
        roll_snow(s, tint, elapsed);
        const Draws d = draws_at(elapsed, snow::kSnowSalt);
        EXPECT_FLOAT_EQ(s.snow_timer, 90.0f + 150.0f * d.d1);
        EXPECT_GE(s.snow_timer, 90.0f);
        EXPECT_LT(s.snow_timer, 240.0f);
        EXPECT_FLOAT_EQ(s.snow_target, snow::spell_level(d.d2, d.d3));
    }
    // At 0.0005 s the state is the salt itself.
    SplitMix64 salt{snow::kSnowSalt};
    snow::Snowfall s;
    sky::SkyTint tint;
    roll_snow(s, tint, 0.0005f);
    EXPECT_FLOAT_EQ(s.snow_timer, 90.0f + 150.0f * salt.next_unit());
}

TEST(SnowSpells, TheBlizzardWarningComesOnlyIntoABlizzardInTheNorth) {
    const float into_blizzard = first_roll(true);
    struct Case {
        const char* what;
        float old_target, north;
        bool warned;
    };
    const Case cases[] = {
        {"0.4 to a blizzard in the north", 0.4f, 0.8f, true},
        {"0.95 to a blizzard: it was one already", 0.95f, 0.8f, false},
        {"0.4 to a blizzard in the south", 0.4f, 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        snow::Snowfall s;
        s.snow_target = c.old_target;
        sky::SkyTint tint;
        tint.north = c.north;
        const snow::SnowNotices notices = roll_snow(s, tint, into_blizzard);
        EXPECT_GT(s.snow_target, 0.9f);
        ASSERT_EQ(notices.count, c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_EQ(notices.lines[0].text, snow::kBlizzardWarning);
            EXPECT_EQ(notices.lines[0].kind, 2);
        }
    }
    // Out of a blizzard into light snow: no word.
    snow::Snowfall s;
    s.snow_target = 0.4f;
    sky::SkyTint tint;
    tint.north = 1.0f;
    EXPECT_EQ(roll_snow(s, tint, first_roll(false)).count, 0u);
}

TEST(SnowSpells, SnowShowsOnlyInTheNorthAndOutsideTunnels) {
    struct Case {
        float north, tunnel, amount;
    };
    // Intensity 1: full north gives 1; half-way up the ramp (0.575) a half.
    for (const Case& c : {Case{0.35f, 0.0f, 0.0f}, Case{0.2f, 0.0f, 0.0f}, Case{1.0f, 1.0f, 0.0f},
                          Case{0.8f, 0.0f, 1.0f}, Case{0.575f, 0.0f, 0.5f}, Case{1.0f, 0.5f, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << "north " << c.north << ", tunnel " << c.tunnel);
        snow::Snowfall s;
        s.intensity = s.snow_target = 1.0f;
        sky::SkyTint tint;
        tint.north = c.north;
        tint.tunnel = c.tunnel;
        snow::SnowNotices notices;
        snow::advance_snowfall(s, 0.016f, 10.0f, 0.0f, tint, notices);
        if (c.amount == 0.0f) {
            EXPECT_EQ(s.amount, 0.0f);
        } else {
            EXPECT_NEAR(s.amount, c.amount, 1e-5f);
        }
        EXPECT_EQ(tint.blizzard, s.amount);
    }
}

TEST(SnowSpells, RainInTheNorthFallsAsHeavySnowAndEasesBack) {
    snow::Snowfall s;  // light snow, 0.4
    sky::SkyTint tint;
    snow::SnowNotices notices;
    snow::advance_snowfall(s, 1.0f, 10.0f, 1.0f, tint, notices);
    EXPECT_NEAR(s.intensity, 0.44f, 1e-6f) << "0.04 a second toward 0.9";
    for (int i = 0; i < 20; ++i) snow::advance_snowfall(s, 1.0f, 11.0f + float(i), 1.0f, tint, notices);
    EXPECT_FLOAT_EQ(s.intensity, 0.9f) << "lands on the rain's level";
    snow::advance_snowfall(s, 1.0f, 40.0f, 0.0f, tint, notices);
    EXPECT_NEAR(s.intensity, 0.86f, 1e-6f);
}

TEST(SnowSpells, SandstormsStartWithWordOnlyOnTheMainlandAndAlwaysEnd) {
    // The first rolls that start a storm.
    float start = 0.0f;
    for (int ms = 0; ms < 100'000; ++ms) {
        const float elapsed = 150.0f + float(ms) / 1000.0f;
        if (draws_at(elapsed, snow::kSandSalt).d1 < 0.4f) {
            start = elapsed;
            break;
        }
    }
    ASSERT_GT(start, 0.0f);
    struct Case {
        const char* what;
        float mainland;
        std::size_t notices;
    };
    for (const Case& c : {Case{"on the island", 0.5f, 0}, Case{"on the mainland", 0.9f, 2}}) {
        SCOPED_TRACE(c.what);
        snow::Snowfall s;
        s.sand_timer = 0.01f;
        sky::SkyTint tint;
        tint.mainland = c.mainland;
        snow::SnowNotices notices;
        snow::advance_snowfall(s, 0.016f, start, 0.0f, tint, notices);
        EXPECT_EQ(s.sand_target, 1.0f);
        const Draws d = draws_at(start, snow::kSandSalt);
        EXPECT_FLOAT_EQ(s.sand_timer, 70.0f + 50.0f * d.d2);
        ASSERT_EQ(notices.count, c.notices);
        if (c.notices == 2) {
            EXPECT_EQ(notices.lines[0].text, snow::kSandstormHeadline);
            EXPECT_EQ(notices.lines[0].kind, 0);
            EXPECT_EQ(notices.lines[1].text, snow::kSandstormWarning);
            EXPECT_EQ(notices.lines[1].kind, 2);
        }
    }
    // Blowing when its timer runs out, it ends whatever the draw.
    for (const float elapsed : {start, start + 7.0f, 500.0f}) {
        snow::Snowfall s;
        s.sand_target = 1.0f;
        s.sand_timer = 0.01f;
        sky::SkyTint tint;
        tint.mainland = 1.0f;
        snow::SnowNotices notices;
        snow::advance_snowfall(s, 0.016f, elapsed, 0.0f, tint, notices);
        EXPECT_EQ(s.sand_target, 0.0f);
        EXPECT_GE(s.sand_timer, 240.0f);
        EXPECT_LT(s.sand_timer, 480.0f);
        EXPECT_EQ(notices.count, 0u);
    }
}

TEST(SnowSpells, TheSandstormShowsFromThirtyPercentIntoTheMainland) {
    struct Case {
        float mainland, tunnel, seen;
    };
    for (const Case& c : {Case{0.3f, 0.0f, 0.0f}, Case{0.8f, 0.0f, 1.0f}, Case{0.55f, 0.0f, 0.5f},
                          Case{1.0f, 1.0f, 0.0f}}) {
        SCOPED_TRACE(c.mainland);
        snow::Snowfall s;
        s.sand = s.sand_target = 1.0f;
        sky::SkyTint tint;
        tint.mainland = c.mainland;
        tint.tunnel = c.tunnel;
        snow::SnowNotices notices;
        const float seen = snow::advance_snowfall(s, 0.016f, 10.0f, 0.0f, tint, notices);
        EXPECT_NEAR(seen, c.seen, 1e-5f);
        EXPECT_EQ(tint.sandstorm, seen);
    }
}

}  // namespace
