// Near misses: a vehicle driven past the player's, who drives along -Z from the origin, and
// what each pass pays.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "thrills/thrills.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr float kKmh = 1.0f / 3.6f;
// Both cars 1.75 m wide and 4.4 m long: the side clearance is |x| - 1.75.
constexpr glm::vec3 kHalf{0.875f, 0.7f, 2.2f};

struct PassWorld : test::HeadlessApp {
    PassWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<economy::Earn>();
        init_resource<economy::Stats>();
        add_plugins(thrills::ThrillsPlugin{});
        collect<economy::Earn>();
        collect<common::PlaySfx>();
        mine = car(VehicleKind::BeigeSedan, glm::vec3(0.0f));
        other = car(VehicleKind::Hatchback, glm::vec3(0.0f, 0.0f, -30.0f));
        player::PlayerState state;
        state.vehicle = mine;
        insert_resource(state);
    }
    Entity car(VehicleKind kind, glm::vec3 at) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.half_extents = kHalf;
        return world().spawn(v, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}, eng::LinearVelocity{});
    }
    void place(Entity e, glm::vec3 at) { world().get_mut<eng::GlobalTransform>(e)->m = glm::translate(glm::mat4(1.0f), at); }
    void speed(float v) { world().get_mut<eng::LinearVelocity>(mine)->value = glm::vec3(0.0f, 0.0f, -v); }
    // The other car from 12 m ahead to 12 m behind, where `where` puts it at each z, a frame
    // every half metre; `during` runs once it is alongside.
    template <typename Where, typename During>
    void pass_by(Where where, During during) {
        for (float z = -12.0f; z <= 12.0f; z += 0.5f) {
            place(other, where(z));
            if (z == 0.0f) during();
            frames(1);
        }
    }
    // Straight past, `x` to the side and `y` above.
    template <typename During>
    void pass(float x, float y, During during) {
        pass_by([=](float z) { return glm::vec3(x, y, z); }, during);
    }
    void pass(float x, float y = 0.0f) {
        pass(x, y, [] {});
    }
    std::vector<economy::Earn>& earned() { return collected<economy::Earn>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }

    Entity mine, other;
};

TEST(Thrills, APassPaysByClosenessAndSpeed) {
    const struct {
        float kmh;
        float x;
        std::int64_t amount;
        const char* text;
    } cases[] = {
        {60.0f, 2.25f, 21, "NEAR MISS"},              // 0.5 m: round(18 + 2.5), half away from zero
        {150.0f, 1.75f, 58, "NEAR MISS (TOO NEAR)"},  // touching sides: 33 + 25
        {59.4f, 2.84f, 5, "NEAR MISS"},               // 1.09 m: round(0.3 + 2.35) = 3, the least is 5
        {60.0f, 1.0f, 36, "NEAR MISS (TOO NEAR)"},    // overlapping boxes count as no gap: 35.5
        {70.0f, -2.05f, 29, "NEAR MISS (TOO NEAR)"},  // on the left, 0.3 m: 24 + 5
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + std::string(" at ") + std::to_string(c.x));
        PassWorld app;
        app.speed(c.kmh * kKmh);
        app.pass(c.x);
        ASSERT_EQ(app.earned().size(), 1u);
        const economy::Earn& pay = app.earned()[0];
        EXPECT_EQ(pay.amount, c.amount);
        EXPECT_EQ(pay.reason, c.text);
        EXPECT_TRUE(pay.chaos);
        ASSERT_TRUE(pay.at);
        EXPECT_NEAR(pay.at->y, 1.5f, 1e-5f) << "over the car passed";
        EXPECT_NEAR(pay.at->x, c.x, 1e-5f);
        ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
        const common::PlaySfx& sound = app.collected<common::PlaySfx>()[0];
        EXPECT_EQ(sound.sound, common::Sfx::Whoosh);
        EXPECT_FLOAT_EQ(sound.volume, 0.55f);
        EXPECT_NEAR(sound.pitch, std::min(c.kmh / 400.0f, 0.5f) + 0.9f, 1e-4f);
        EXPECT_EQ(app.stats().nearmisses, 1u);
    }
}

TEST(Thrills, PassesThatPayNothing) {
    enum class Miss { Wide, Touched, TouchedBack, Slowed, Bridge, Sideways, Jet, WashingMachine, Wrecked, OnFoot };
    const struct {
        Miss miss;
        const char* name;
    } cases[] = {
        {Miss::Wide, "1.2 m is no near miss"},
        {Miss::Touched, "the player's car hit it"},
        {Miss::TouchedBack, "it hit the player's car"},
        {Miss::Slowed, "the player slowed below 16.5 m/s"},
        {Miss::Bridge, "it passed 3.5 m below"},
        {Miss::Sideways, "it left the 20 m circle sideways before dropping behind"},
        {Miss::Jet, "the private jet"},
        {Miss::WashingMachine, "the flying washing machine"},
        {Miss::Wrecked, "a wreck"},
        {Miss::OnFoot, "no vehicle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PassWorld app;
        app.speed(100.0f * kKmh);
        vehicles::Vehicle& mine = *app.world().get_mut<vehicles::Vehicle>(app.mine);
        if (c.miss == Miss::Jet) mine.kind = VehicleKind::PrivateJet;
        if (c.miss == Miss::WashingMachine) mine.kind = VehicleKind::WashingMachine;
        if (c.miss == Miss::Wrecked) mine.wrecked = true;
        if (c.miss == Miss::OnFoot) app.world().resource_mut<player::PlayerState>()->vehicle.reset();
        const float x = c.miss == Miss::Wide ? 2.95f : 2.25f;
        const float y = c.miss == Miss::Bridge ? -3.5f : 0.0f;
        // Sideways it swerves out of reach once alongside, and comes back only behind.
        const bool swerves = c.miss == Miss::Sideways;
        app.pass_by([=](float z) { return glm::vec3(swerves && z > 0.0f ? 21.0f : x, y, z); },
                    [&] {
                        switch (c.miss) {
                            case Miss::Touched: app.world().write_message(common::Hit{app.other, app.mine}); break;
                            case Miss::TouchedBack: app.world().write_message(common::Hit{app.mine, app.other}); break;
                            case Miss::Slowed: app.speed(16.0f); break;
                            default: break;
                        }
                    });
        app.place(app.other, {x, y, 12.0f});
        app.frames(1);
        EXPECT_TRUE(app.earned().empty());
        EXPECT_EQ(app.stats().nearmisses, 0u);
    }
    // Within 3 m up or down it still counts.
    PassWorld low;
    low.speed(100.0f * kKmh);
    low.pass(2.25f, 2.9f);
    EXPECT_EQ(low.earned().size(), 1u);
}

// Hits among other vehicles do not spoil the player's pass, and each car pays once.
TEST(Thrills, OtherHitsLeaveThePassAndEachCarPaysOnce) {
    PassWorld app;
    app.speed(100.0f * kKmh);
    const Entity third = app.car(VehicleKind::DeliveryVan, {50.0f, 0.0f, 0.0f});
    app.pass(2.25f, 0.0f, [&] { app.world().write_message(common::Hit{app.other, third}); });
    // Still behind, within reach, for a while more.
    app.frames(10);
    EXPECT_EQ(app.earned().size(), 1u);
}

TEST(Thrills, TheCounterStopsAtItsTop) {
    PassWorld app;
    app.stats().nearmisses = std::numeric_limits<std::uint32_t>::max();
    app.speed(100.0f * kKmh);
    app.pass(2.25f);
    EXPECT_EQ(app.earned().size(), 1u);
    EXPECT_EQ(app.stats().nearmisses, std::numeric_limits<std::uint32_t>::max());
}

TEST(Thrills, TheAmountNeverFallsBelowFiveAndSaturates) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1e30f;
    const struct {
        float closest, kmh;
        std::int64_t amount;
    } cases[] = {
        {0.5f, 60.0f, 21},  {0.0f, 150.0f, 58}, {-3.0f, 150.0f, 58}, {1.09f, 59.4f, 5},
        {nan, 60.0f, 5},    {0.0f, nan, 5},     {0.0f, huge, std::numeric_limits<std::int64_t>::max()},
        {0.0f, -huge, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.closest << " at " << c.kmh);
        EXPECT_EQ(thrills::near_miss_amount(c.closest, c.kmh), c.amount);
    }
}

}  // namespace
