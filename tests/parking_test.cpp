// The parking academy's rules without the world: where the bays go, when a car is inside one,
// the score and grade, the second of stillness, each bay's cooldown and the chip's reach.
#include "parking/academy.h"

#include <gtest/gtest.h>

#include <cmath>

#include "attractions/attractions.h"

namespace {

using parking::ParkedCar;

worldgen::Footprint runway() {
    worldgen::Footprint r;
    r.centre = {0.0f, 0.0f};
    r.axis = {1.0f, 0.0f};
    r.length = 400.0f;
    r.width = 40.0f;
    r.level = 5.0f;
    return r;
}

// A 1 m by 3 m car in bay `k`, `off` metres to the side, its nose `degrees` off the bay's line
// (pointing into the bay, or out of it when reversed).
ParkedCar car_in(const parking::ParkingBay& bay, float off, float degrees, bool reversed = false, float speed = 0.0f) {
    const float a = degrees * 3.14159265f / 180.0f;
    glm::vec3 forward{std::cos(a), 0.0f, std::sin(a)};  // the bays run along +x here
    if (reversed) forward = -forward;
    ParkedCar c;
    c.position = bay.centre + glm::vec3(0.0f, 0.4f, off);
    c.forward = forward;
    c.right = {-forward.z, 0.0f, forward.x};
    c.half = {0.5f, 1.5f};
    c.speed = speed;
    return c;
}

TEST(ParkingBays, ThreeShrinkingBaysThirtyMetresIn) {
    const parking::AcademyFrame f = parking::frame_academy(runway());
    ASSERT_EQ(f.bays.size(), 3u);
    struct Case { std::size_t k; glm::vec3 centre; float half_width; };
    for (const Case& c : {Case{0, {-170.0f, 5.0f, -7.0f}, 1.75f}, Case{1, {-170.0f, 5.0f, 0.0f}, 1.45f},
                          Case{2, {-170.0f, 5.0f, 7.0f}, 1.2f}}) {
        EXPECT_EQ(f.bays[c.k].centre, c.centre) << c.k;
        EXPECT_EQ(f.bays[c.k].half_width, c.half_width) << c.k;
        EXPECT_EQ(f.bays[c.k].half_length, 3.2f) << c.k;
        EXPECT_EQ(f.bays[c.k].direction, glm::vec3(1.0f, 0.0f, 0.0f)) << c.k;
    }
    EXPECT_EQ(f.place, glm::vec3(-174.0f, 5.0f, 13.5f));
    ASSERT_EQ(f.cones.size(), 6u);
    EXPECT_EQ(f.cones[0], glm::vec3(-173.6f, 5.0f, -7.0f - 2.35f));
    // Six side lines and three end lines; the end line's inner edge is the bay's closed end.
    const meshgen::MeshBuilder lines = parking::bay_lines(f, 5.0f);
    ASSERT_EQ(lines.positions.size(), 9u * 4u);
    for (const glm::vec3& n : lines.normals) EXPECT_GT(n.y, 0.99f);
    EXPECT_NEAR(lines.positions[2 * 4].x, -170.0f + 3.2f, 1e-4f);
    // A runway without a direction still gets its academy, along +x.
    worldgen::Footprint none = runway();
    none.axis = {0.0f, 0.0f};
    EXPECT_EQ(parking::frame_academy(none).bays[1].direction, glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST(ParkingScore, StraightnessCentringBayAndReverse) {
    const parking::AcademyFrame f = parking::frame_academy(runway());
    struct Case { const char* what; std::size_t k; float off, degrees; bool reversed; std::uint32_t score; const char* grade; };
    for (const Case& c : {Case{"dead straight in the widest", 0, 0.0f, 0.0f, false, 100, "PERFECT PARKING"},
                          Case{"dead straight in the narrowest", 2, 0.0f, 0.0f, false, 100, "PERFECT PARKING"},
                          Case{"half a metre off, ten degrees, middle bay", 1, 0.5f, 10.0f, false, 68, "PARKED. ISH."},
                          Case{"the same, reversed in", 1, 0.5f, 10.0f, true, 78, "PARKED. ISH."},
                          Case{"sixty degrees askew", 0, 0.0f, 60.0f, false, 10, "LEGALLY PARKED"},
                          Case{"sixty degrees askew, reversed", 0, 0.0f, 60.0f, true, 10, "LEGALLY PARKED"},
                          Case{"a little off in the widest", 0, 0.1f, 0.0f, false, 95, "PERFECT PARKING"}}) {
        const ParkedCar car = car_in(f.bays[c.k], c.off, c.degrees, c.reversed);
        ASSERT_TRUE(parking::inside_bay(f.bays[c.k], car)) << c.what;
        const parking::BayScore s = parking::bay_score(f.bays[c.k], c.k, car);
        EXPECT_EQ(s.score, c.score) << c.what;
        EXPECT_EQ(s.reversed, c.reversed) << c.what;
        EXPECT_EQ(parking::grade_word(s.score), c.grade) << c.what;
    }
    // Over a line by a hair at any corner is outside.
    EXPECT_FALSE(parking::inside_bay(f.bays[2], car_in(f.bays[2], 0.71f, 0.0f)));
    ParkedCar nose_out = car_in(f.bays[0], 0.0f, 0.0f);
    nose_out.position.x += 1.75f;  // past the closed end by 5 cm
    EXPECT_FALSE(parking::inside_bay(f.bays[0], nose_out));
}

struct Yard {
    parking::Academy a;
    economy::Stats stats;
    parking::ParkOutput out;
    Yard() { a.bays = parking::frame_academy(runway()).bays; }
    void step(const std::optional<ParkedCar>& car, float dt) {
        out.clear();
        parking::step_parking(a, stats, car, dt, out);
    }
};

TEST(ParkingPlay, ASecondOfStillnessScoresAndPays) {
    struct Case { const char* what; std::size_t k; float off, degrees; bool reversed; const char* stamp; const char* reason;
                  std::int64_t money; std::uint32_t burst; glm::vec3 colour; };
    for (const Case& c : {Case{"perfect", 0, 0.0f, 0.0f, false, "PERFECT PARKING 100", "PARKED", 500, 80, attractions::kGreen},
                          Case{"reversed, middle", 1, 0.5f, 10.0f, true, "PARKED. ISH. 78", "REVERSE PARKED", 440, 25,
                               attractions::kBlue},
                          Case{"hopeless", 0, 0.0f, 60.0f, false, "LEGALLY PARKED 10", "PARKED", 50, 25, attractions::kBlue},
                          // The floor's 10 pays like any 10: five times it, and 50 for the reverse.
                          Case{"hopeless, reversed", 0, 0.0f, 60.0f, true, "LEGALLY PARKED 10", "REVERSE PARKED", 100, 25,
                               attractions::kBlue}}) {
        Yard y;
        const ParkedCar car = car_in(y.a.bays[c.k], c.off, c.degrees, c.reversed, 0.3f);
        for (int i = 0; i < 3; ++i) {
            y.step(car, 0.25f);
            ASSERT_TRUE(y.out.stamps.empty()) << c.what;
        }
        y.step(car, 0.25f);
        ASSERT_EQ(y.out.stamps.size(), 1u) << c.what;
        EXPECT_EQ(y.out.stamps[0].text, c.stamp) << c.what;
        EXPECT_EQ(y.out.stamps[0].color, attractions::opaque(c.colour)) << c.what;
        ASSERT_EQ(y.out.earnings.size(), 1u);
        EXPECT_EQ(y.out.earnings[0].reason, c.reason) << c.what;
        EXPECT_EQ(y.out.earnings[0].amount, c.money) << c.what;
        EXPECT_EQ(y.out.earnings[0].at, y.a.bays[c.k].centre) << c.what;
        ASSERT_EQ(y.out.effects.size(), 1u);
        EXPECT_EQ(y.out.effects[0].count, c.burst) << c.what;
        ASSERT_EQ(y.out.notices.size(), 1u) << "a first score is a record";
        EXPECT_EQ(y.out.notices[0].kind, 1u);
        ASSERT_EQ(y.out.sounds.size(), 1u);
        EXPECT_EQ(y.out.sounds[0].sound, common::Sfx::Success);
        EXPECT_EQ(y.a.last_score, y.stats.personal_records.fourth) << c.what;
    }
    // Rolling at 0.5 m/s, or a break in the second, starts the count again.
    Yard y;
    const ParkedCar rolling = car_in(y.a.bays[0], 0.0f, 0.0f, false, 0.5f);
    for (int i = 0; i < 10; ++i) y.step(rolling, 0.25f);
    EXPECT_FALSE(y.a.last_score);
    const ParkedCar still = car_in(y.a.bays[0], 0.0f, 0.0f);
    for (int i = 0; i < 3; ++i) y.step(still, 0.25f);
    y.step(rolling, 0.25f);
    for (int i = 0; i < 3; ++i) y.step(still, 0.25f);
    EXPECT_FALSE(y.a.last_score);
    y.step(still, 0.25f);
    EXPECT_EQ(y.a.last_score, 100u);
}

TEST(ParkingPlay, EachBayRestsThirtySecondsAfterAScore) {
    Yard y;
    y.stats.personal_records.fourth = 100;
    const ParkedCar first = car_in(y.a.bays[0], 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) y.step(first, 0.25f);
    ASSERT_EQ(y.out.stamps.size(), 1u);
    EXPECT_TRUE(y.out.notices.empty()) << "100 does not beat a best of 100";
    int scores = 0;
    for (int i = 0; i < 116; ++i) {  // 29 s more in the same bay
        y.step(first, 0.25f);
        scores += static_cast<int>(y.out.stamps.size());
    }
    EXPECT_EQ(scores, 0);
    // Another bay can score meanwhile.
    const ParkedCar second = car_in(y.a.bays[2], 0.0f, 0.0f);
    for (int i = 0; i < 4; ++i) y.step(second, 0.25f);
    EXPECT_EQ(y.out.stamps.size(), 1u);
    // Thirty seconds on the first bay is ready again.
    for (int i = 0; i < 4; ++i) y.step(first, 0.25f);
    EXPECT_EQ(y.out.stamps.size(), 1u);
}

TEST(ParkingPanel, WithinFortyFiveMetresAndOnlyAtTheWheel) {
    Yard y;
    const glm::vec3 at = y.a.bays[0].centre;
    ParkedCar car;
    car.speed = 20.0f;
    struct Case { const char* what; std::optional<glm::vec3> where; bool near; };
    for (const Case& c : {Case{"44 m out", at + glm::vec3(0.0f, 0.0f, -44.0f), true},
                          Case{"46 m out", at + glm::vec3(0.0f, 0.0f, -46.0f), false},
                          Case{"on foot", std::nullopt, false}}) {
        std::optional<ParkedCar> driving;
        if (c.where) {
            driving = car;
            driving->position = *c.where;
        }
        y.step(driving, 0.1f);
        EXPECT_EQ(y.a.near, c.near) << c.what;
        std::string line;
        EXPECT_EQ(parking::parking_line(y.a, y.stats, line), c.near) << c.what;
    }
    y.a.near = true;
    y.stats.personal_records.fourth = 84;
    y.a.last_score = 77;
    std::string line;
    ASSERT_TRUE(parking::parking_line(y.a, y.stats, line));
    EXPECT_EQ(line, "PARKING ACADEMY: stop inside a bay   best 84/100   last 77");
}

}  // namespace
