// The human cannon as a plain step over cannons and a fake body: who is loaded, the count of
// three, the shot and every way a load is abandoned.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "cannon/cannon.h"

namespace {

using cannon::Cannon;
using cannon::Loaded;
using cannon::Outcome;
using cannon::Passenger;
using cannon::Slot;

const eng::Entity kBody = eng::Entity{7, 1};
const eng::Entity kOther = eng::Entity{8, 1};

Cannon at_mat(glm::vec3 mat) {
    Cannon c;
    c.mat = mat;
    c.hold = mat + glm::vec3(0.0f, 1.0f, -3.5f);
    c.muzzle = c.hold + 2.1f * glm::vec3(0.0f, 0.64422f, -0.76484f);
    c.aim = {0.0f, 0.64422f, -0.76484f};
    return c;
}

Passenger standing(glm::vec3 at, bool knocked_over = false) {
    return Passenger{kBody, at, eng::CollisionLayers{4u, 0xFFu}, knocked_over};
}

// Two cannons with their entities, as a query would give them.
struct Range {
    std::array<Cannon, 2> cannons{at_mat({0.0f, 1.0f, 0.0f}), at_mat({0.5f, 1.0f, 0.0f})};
    std::array<eng::Entity, 2> ids{eng::Entity{1, 1}, eng::Entity{2, 1}};
    std::vector<Slot> slots(std::size_t n = 2) {
        std::vector<Slot> out;
        for (std::size_t i = 0; i < n; ++i) out.push_back({ids[i], &cannons[i]});
        return out;
    }
};

}  // namespace

TEST(CannonLoading, LoadsWithinReachOfAReadyMatOnly) {
    struct Case {
        const char* what;
        float off;  // metres from the first mat along x, away from the second
        float cooldown;
        bool knocked_over;
        bool loads;
    };
    for (const Case& c : {Case{"1.69 m", 1.69f, 0.0f, false, true}, Case{"exactly 1.7 m", 1.7f, 0.0f, false, false},
                          Case{"on the mat, cooling down", 0.0f, 0.01f, false, false},
                          Case{"knocked over on the mat", 0.0f, 0.0f, true, false}}) {
        SCOPED_TRACE(c.what);
        Range r;
        r.cannons[0].cooldown = c.cooldown;
        Loaded loaded;
        auto slots = r.slots(1);
        const cannon::Step s = cannon::step_cannons(loaded, slots, standing({-c.off, 1.0f, 0.0f}, c.knocked_over), 0.0f);
        EXPECT_EQ(s.outcome, c.loads ? Outcome::Boarded : Outcome::Nothing);
        EXPECT_EQ(loaded.loaded_cannon.has_value(), c.loads);
        if (c.loads) {
            EXPECT_EQ(loaded.body, kBody);
            EXPECT_EQ(loaded.saved_layers.memberships, 4u);
            EXPECT_EQ(loaded.saved_layers.filters, 0xFFu);
            EXPECT_EQ(loaded.shown, 0u);
        }
    }
    // A body without its parts (no world position, say) is never loaded.
    Range r;
    Loaded loaded;
    auto slots = r.slots();
    EXPECT_EQ(cannon::step_cannons(loaded, slots, Passenger{kBody, std::nullopt, {}, false}, 0.016f).outcome, Outcome::Nothing);
    EXPECT_EQ(cannon::step_cannons(loaded, slots, std::nullopt, 0.016f).outcome, Outcome::Nothing) << "driving";
}

TEST(CannonLoading, TheFirstCannonInReachTakesThePlayerAndAKnockedOverOneWaitsToStand) {
    Range r;
    Loaded loaded;
    auto slots = r.slots();
    const glm::vec3 between{0.25f, 1.0f, 0.0f};
    EXPECT_EQ(cannon::step_cannons(loaded, slots, standing(between, true), 0.016f).outcome, Outcome::Nothing);
    const cannon::Step s = cannon::step_cannons(loaded, slots, standing(between), 0.016f);
    EXPECT_EQ(s.outcome, Outcome::Boarded) << "the frame after getting up";
    EXPECT_EQ(*loaded.loaded_cannon, r.ids[0]);
    // While one holds the player, the other loads nobody.
    EXPECT_EQ(cannon::step_cannons(loaded, slots, standing(between), 0.016f).outcome, Outcome::Holding);
    EXPECT_EQ(*loaded.loaded_cannon, r.ids[0]);
    EXPECT_EQ(r.cannons[1].cooldown, 0.0f);
}

TEST(CannonCountdown, SaysEachNumberOnceAtItsTimeThenFires) {
    Range r;
    Loaded loaded;
    auto slots = r.slots(1);
    ASSERT_EQ(cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 0.0f).outcome, Outcome::Boarded);
    struct Said {
        float at;
        std::uint32_t number;
        float pitch;
    };
    std::vector<Said> said;
    float t = 0.0f;
    cannon::Step s;
    const float dt = 0.05f;
    for (int i = 0; i < 200; ++i) {
        s = cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), dt);
        t = loaded.timer;
        if (s.outcome != Outcome::Holding) break;
        EXPECT_EQ(s.cannon.hold, r.cannons[0].hold);
        if (s.say) said.push_back({t, *s.say, s.pitch});
    }
    ASSERT_EQ(said.size(), 3u);
    const std::array<Said, 3> expect{{{0.2f, 3, 1.05f}, {1.2f, 2, 1.3f}, {2.2f, 1, 1.55f}}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(said[i].at, expect[i].at, dt + 1e-4f) << i;
        EXPECT_GE(said[i].at, expect[i].at - 1e-4f) << i;
        EXPECT_EQ(said[i].number, expect[i].number);
        EXPECT_FLOAT_EQ(said[i].pitch, expect[i].pitch);
    }
    EXPECT_EQ(s.outcome, Outcome::Launched);
    EXPECT_GE(t, cannon::kFuseTime);
    EXPECT_FALSE(loaded.loaded_cannon.has_value());
    EXPECT_FLOAT_EQ(r.cannons[0].cooldown, 4.0f);
    EXPECT_FLOAT_EQ(s.cannon.cooldown, 4.0f);
    EXPECT_EQ(s.body, kBody);
    EXPECT_EQ(s.layers.memberships, 4u) << "the layers saved at loading go back";
    // The cooldown keeps the mat shut until it has run out.
    EXPECT_EQ(cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 3.9f).outcome, Outcome::Nothing);
    EXPECT_EQ(cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 0.1f).outcome, Outcome::Boarded);
}

TEST(CannonCountdown, ALongFrameFiresWithoutTheMissedNumbers) {
    Range r;
    Loaded loaded;
    auto slots = r.slots(1);
    ASSERT_EQ(cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 0.0f).outcome, Outcome::Boarded);
    const cannon::Step first = cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 0.5f);
    ASSERT_TRUE(first.say);
    EXPECT_EQ(*first.say, 3u);
    const cannon::Step late = cannon::step_cannons(loaded, slots, standing(r.cannons[0].mat), 3.0f);
    EXPECT_EQ(late.outcome, Outcome::Launched);
    EXPECT_FALSE(late.say) << "no 2 and no 1 in the frame of the shot";
    // Before its first number the count says nothing, whatever the sign arithmetic does.
    Loaded fresh;
    ASSERT_EQ(cannon::step_cannons(fresh, slots, standing(r.cannons[0].mat), 4.0f).outcome, Outcome::Boarded);
    EXPECT_FALSE(cannon::step_cannons(fresh, slots, standing(r.cannons[0].mat), 0.1f).say) << "at 0.1 s";
}

TEST(CannonAbandon, LosingTheBodyTheCannonOrToAVehicleGivesTheLayersBackSilently) {
    struct Case {
        const char* what;
        std::optional<Passenger> on_foot;
        bool cannon_gone;
    };
    const glm::vec3 mat{0.0f, 1.0f, 0.0f};
    for (const Case& c : {Case{"another body", Passenger{kOther, mat, {}, false}, false},
                          Case{"in a vehicle", std::nullopt, false},
                          Case{"the cannon gone", standing(mat), true}}) {
        SCOPED_TRACE(c.what);
        Range r;
        Loaded loaded;
        auto slots = r.slots(1);
        ASSERT_EQ(cannon::step_cannons(loaded, slots, standing(mat), 0.0f).outcome, Outcome::Boarded);
        ASSERT_EQ(cannon::step_cannons(loaded, slots, standing(mat), 1.0f).outcome, Outcome::Holding);
        std::vector<Slot> left = c.cannon_gone ? std::vector<Slot>{} : slots;
        const cannon::Step s = cannon::step_cannons(loaded, left, c.on_foot, 0.016f);
        EXPECT_EQ(s.outcome, Outcome::Abandoned);
        EXPECT_EQ(s.body, kBody);
        EXPECT_EQ(s.layers.memberships, 4u);
        EXPECT_EQ(s.layers.filters, 0xFFu);
        EXPECT_FALSE(s.say);
        EXPECT_FALSE(loaded.loaded_cannon.has_value());
        EXPECT_EQ(r.cannons[0].cooldown, 0.0f) << "no shot, no reload";
    }
}
