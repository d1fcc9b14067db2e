#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "moonager/moonager.h"

namespace {

using moonager::Mentor;
using moonager::Situation;

// A mentor whose next card is due now.
Mentor due(std::uint32_t cards = 0) {
    Mentor m;
    m.countdown = 0.0f;
    m.cards = cards;
    return m;
}

std::size_t index_of(std::string_view tip) {
    return std::size_t(std::find(moonager::kTips.begin(), moonager::kTips.end(), tip) - moonager::kTips.begin());
}

}  // namespace

TEST(Moonager, TheSameCardCountAndWholeSecondPickTheSameTip) {
    EXPECT_EQ(moonager::tip_hash(3, 100.2f), moonager::tip_hash(3, 100.9f));
    EXPECT_NE(moonager::tip_hash(3, 100.2f), moonager::tip_hash(3, 101.0f));
    EXPECT_NE(moonager::tip_hash(3, 100.2f), moonager::tip_hash(4, 100.2f));
    // Play time turns into whole seconds saturating, with no number read as 0.
    EXPECT_EQ(moonager::tip_hash(0, std::numeric_limits<float>::quiet_NaN()), moonager::tip_hash(0, 0.0f));
    EXPECT_EQ(moonager::tip_hash(0, -5.0f), moonager::tip_hash(0, 0.0f));
    EXPECT_EQ(moonager::tip_hash(0, 1e12f), moonager::tip_hash(0, 5e9f));
    // The list is walked in 64 bits: from the largest hash the next index is 2^32 mod 36.
    EXPECT_EQ(moonager::tip_index(0xFFFFFFFFu, 0), 0xFFFFFFFFull % 36);
    EXPECT_EQ(moonager::tip_index(0xFFFFFFFFu, 1), (1ull << 32) % 36);

    Situation now;
    now.playtime = 250.4f;
    Mentor a = due(2), b = due(2);
    now.gnome_found = true;
    EXPECT_EQ(moonager::next_tip(a, 0.016f, now), moonager::next_tip(b, 0.016f, now));
}

TEST(Moonager, TheGnomeRadarTipComesSecondAndOnlyWhileNoGnomeIsFound) {
    Situation now;
    Mentor m = due();
    const std::optional<std::string_view> first = moonager::next_tip(m, 0.016f, now);
    ASSERT_TRUE(first);
    EXPECT_NE(*first, moonager::kRadarTip) << "it needs an earlier card";
    EXPECT_EQ(m.countdown, moonager::kNextWait);
    m.countdown = 0.0f;
    EXPECT_EQ(moonager::next_tip(m, 0.016f, now), moonager::kRadarTip);
    m.countdown = 0.0f;
    EXPECT_NE(moonager::next_tip(m, 0.016f, now), moonager::kRadarTip) << "once a run";

    Mentor found = due(5);
    now.gnome_found = true;
    EXPECT_NE(moonager::next_tip(found, 0.016f, now), moonager::kRadarTip);
}

TEST(Moonager, TheRingTipNeedsAnUndoneRingNearAndNoJumpLanded) {
    struct Case {
        bool ring_near, landed, expect_ring;
    };
    for (const Case& c : {Case{true, false, true}, Case{false, false, false}, Case{true, true, false}}) {
        Situation now;
        now.ring_near = c.ring_near;
        now.stunt_landed = c.landed;
        Mentor m = due();
        const std::optional<std::string_view> tip = moonager::next_tip(m, 0.016f, now);
        ASSERT_TRUE(tip);
        EXPECT_EQ(*tip == moonager::kRingTip, c.expect_ring) << c.ring_near << c.landed;
        if (c.expect_ring) {
            EXPECT_EQ(m.shown, 1ull << moonager::kRingBit) << "the list tip it stood in for stays unmarked";
        }
    }
}

// Tips that need a car never show on foot and the other way round; they wait, unmarked, for
// their moment. Once every list tip is shown the mentor falls quiet for 600 s at a time.
TEST(Moonager, TipsThatDoNotFitWaitUnmarkedForTheirMoment) {
    const std::set<std::size_t> car_only{index_of("Hold Shift in a car. Trust me. I'm a cow."),
                                         index_of("Cars pull over for sirens. Even yours. Especially yours. Wee-oo.")};
    const std::set<std::size_t> foot_only{
        index_of("R on foot makes you fall over. It's scored. Don't ask me why."),
        index_of("Punch somebody and they might punch back. Two knockdowns and they pay up. Moo."),
        index_of("When they hop, they're about to swing. Step back. Classic cow wisdom."),
        index_of("Stand at the water's edge, press G, wait for the dip. Fish don't fish themselves. Moo.")};
    const std::size_t rings = index_of("Moo. The rings over the ramps? Fly through them. For science.");
    Situation now;
    now.gnome_found = true;
    Mentor m = due();
    std::set<std::size_t> seen;
    for (int i = 0; i < 40; ++i) {
        now.playtime = 70.0f + 250.0f * float(i);
        m.countdown = 0.0f;
        const std::optional<std::string_view> tip = moonager::next_tip(m, 0.016f, now);
        if (!tip) break;
        seen.insert(index_of(*tip));
    }
    EXPECT_EQ(seen.size(), moonager::kTipCount - car_only.size() - 1) << "all but the car tips and the ring tip";
    for (std::size_t i : car_only) EXPECT_FALSE(seen.count(i)) << i;
    EXPECT_FALSE(seen.count(rings));
    EXPECT_EQ(m.countdown, moonager::kDoneWait) << "nothing fits: quiet for 600 s";

    now.in_vehicle = true;
    for (int i = 0; i < 2; ++i) {
        m.countdown = 0.0f;
        const std::optional<std::string_view> tip = moonager::next_tip(m, 0.016f, now);
        ASSERT_TRUE(tip);
        EXPECT_TRUE(car_only.count(index_of(*tip))) << *tip;
        EXPECT_FALSE(foot_only.count(index_of(*tip)));
    }
}

TEST(Moonager, AFastDriveOrARunningComboPutsTheCardOffByEightSeconds) {
    struct Case {
        float speed;
        std::uint32_t combo;
        bool waits;
    };
    for (const Case& c : {Case{14.0f, 0, false}, Case{14.1f, 0, true}, Case{-15.0f, 0, true}, Case{0.0f, 2, true},
                          Case{0.0f, 1, false}}) {
        Situation now;
        now.in_vehicle = true;
        now.speed = c.speed;
        now.combo = c.combo;
        Mentor m = due();
        const bool shown = moonager::next_tip(m, 0.016f, now).has_value();
        EXPECT_EQ(!shown, c.waits) << c.speed << " " << c.combo;
        if (c.waits) {
            EXPECT_EQ(m.countdown, moonager::kBusyWait);
        }
    }
}

TEST(Moonager, TheCardRisesInSwaysAndDropsOut) {
    struct Case {
        float age, offset;
    };
    for (const Case& c : {Case{0.0f, 160.0f}, Case{0.5f, 2.0f * std::sin(1.0f)}, Case{7.0f, 0.0f}, Case{7.4f, 160.0f},
                          Case{7.5f, 160.0f}})
        EXPECT_NEAR(moonager::card_offset(c.age), c.offset, 1e-3f) << c.age;
    // It overshoots a little on the way up.
    float lowest = 1e9f;
    for (float a = 0.0f; a < 0.5f; a += 0.01f) lowest = std::min(lowest, moonager::card_offset(a));
    EXPECT_LT(lowest, 0.0f);
}
