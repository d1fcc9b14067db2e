#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "birds/birds.h"

namespace {

using birds::Placement;

std::vector<Placement> place(std::uint64_t seed, const birds::HeightAt& height) {
    SplitMix64 draws{birds::flock_seed(seed)};
    return birds::place_flocks(draws, height);
}

std::size_t of_kind(const std::vector<Placement>& p, std::uint8_t kind) {
    std::size_t n = 0;
    for (const Placement& f : p) n += f.kind == kind;
    return n;
}

}  // namespace

// Where flocks settle: gulls need the sea within 60 m of dry land, inland birds ground above
// 8 m; a world with neither has none, and no two homes are closer than 260 m.
TEST(Birds, FlocksSettleByTheCoastOrOverHighGround) {
    struct Case {
        const char* world;
        birds::HeightAt height;
        std::size_t gulls, inland;
    };
    const std::vector<Case> cases{
        {"all sea", [](float, float) { return -10.0f; }, 0, 0},
        {"flat, low and no coast", [](float, float) { return 5.0f; }, 0, 0},
        {"a high plateau, no coast", [](float, float) { return 20.0f; }, 0, 4},
        {"low land in strips of sea",
         [](float x, float) { return std::fmod(std::abs(x), 200.0f) < 150.0f ? 3.0f : -5.0f; }, 4, 0},
    };
    for (const Case& c : cases) {
        const std::vector<Placement> p = place(1337, c.height);
        EXPECT_EQ(of_kind(p, birds::kSeagulls), c.gulls) << c.world;
        EXPECT_EQ(of_kind(p, birds::kInland), c.inland) << c.world;
        for (std::size_t i = 0; i < p.size(); ++i)
            for (std::size_t j = i + 1; j < p.size(); ++j)
                EXPECT_GE(std::hypot(p[i].x - p[j].x, p[i].z - p[j].z), birds::kFlockSpacing) << c.world;
    }
}

TEST(Birds, TheSameSeedGivesTheSameFlocks) {
    const birds::HeightAt hills = [](float x, float z) { return 12.0f * std::sin(x * 0.01f) + 6.0f * std::cos(z * 0.013f); };
    const std::vector<Placement> a = place(1337, hills), b = place(1337, hills), c = place(1338, hills);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].x, b[i].x);
        EXPECT_EQ(a[i].z, b[i].z);
        EXPECT_EQ(a[i].kind, b[i].kind);
    }
    EXPECT_TRUE(c.empty() || c[0].x != a[0].x);
}

// Only speed scares a flock: faster than 9 m/s within 40 m of its centre, and only once the
// last fright has worn below 0.3.
TEST(Birds, SomethingFastPassingUnderAFlockScaresIt) {
    struct Case {
        const char* what;
        float distance;
        bool fast;
        float scare_before;
        bool scared;
    };
    const std::vector<Case> cases{
        {"fast and near", 30.0f, true, 0.0f, true},   {"slow and near", 30.0f, false, 0.0f, false},
        {"fast and far", 41.0f, true, 0.0f, false},   {"still a little scared", 30.0f, true, 0.29f, true},
        {"still scared", 30.0f, true, 0.3f, false},
    };
    struct Speed {
        float speed;
        bool fast;
    };
    for (const Speed& c : {Speed{9.0f, false}, Speed{9.01f, true}, Speed{10.0f, true}, Speed{0.0f, false}})
        EXPECT_EQ(birds::scary_speed(c.speed), c.fast) << c.speed;
    const birds::HeightAt flat = [](float, float) { return 0.0f; };
    for (const Case& c : cases) {
        birds::Flock f;
        f.centre = {0.0f, 26.0f, 0.0f};
        f.scare = c.scare_before;
        f.cry_timer = 5.0f;
        (void)birds::step_flock(f, 0.1f, 0.0f, glm::vec3(c.distance, 26.0f, 0.0f), c.fast, flat);
        EXPECT_EQ(f.scare > 0.9f, c.scared) << c.what;
        if (!c.scared) {
            EXPECT_NEAR(f.scare, std::max(c.scare_before - 0.008f, 0.0f), 1e-6f) << c.what;
        }
    }
}

TEST(Birds, FlocksKeepOverTheSeaAndOnlyGullsCry) {
    const birds::HeightAt sea = [](float, float) { return -30.0f; };
    for (std::uint8_t kind : {birds::kInland, birds::kSeagulls}) {
        birds::Flock f;
        f.kind = kind;
        f.cry_timer = 0.01f;
        const std::optional<common::PlaySfx> cry = birds::step_flock(f, 0.05f, 3.0f, std::nullopt, false, sea);
        EXPECT_EQ(f.centre.y, birds::kFlockHeight) << "the sea counts as 0";
        EXPECT_EQ(cry.has_value(), kind == birds::kSeagulls);
        if (cry) {
            EXPECT_EQ(cry->sound, common::Sfx::GullCry);
            EXPECT_GE(f.cry_timer, 4.0f);
            EXPECT_LE(f.cry_timer, 10.0f);
        }
    }
    // Scared birds climb 30 m.
    birds::Flock f;
    f.scare = 1.0f;
    f.cry_timer = 9.0f;
    (void)birds::step_flock(f, 0.0f, 0.0f, std::nullopt, false, sea);
    EXPECT_EQ(f.centre.y, birds::kFlockHeight + 30.0f);
}

TEST(Birds, BirdsRoostAtNightAndFlyAlongTheirCircle) {
    struct Case {
        float time;
        bool night;
    };
    for (const Case& c : {Case{0.0f, true}, Case{0.5f, false}, Case{0.1f, true}, Case{0.3f, false}, Case{0.9f, true}})
        EXPECT_EQ(birds::night(c.time), c.night) << c.time;

    birds::Bird b;
    b.radius = 10.0f;
    b.speed = 0.4f;
    b.angle = 0.0f;
    const birds::BirdPose now = birds::bird_pose(b, glm::vec3(0.0f), 0.0f, 0.0f);
    const birds::BirdPose soon = birds::bird_pose(b, glm::vec3(0.0f), 0.0f, 0.1f);
    EXPECT_NEAR(glm::length(glm::vec2(now.at.x, now.at.z)), 10.0f, 1e-4f);
    // It looks (along -Z of its own) the way it flies.
    const glm::vec3 look = now.rotation * glm::vec3(0.0f, 0.0f, -1.0f);
    const glm::vec3 moved = soon.at - now.at;
    EXPECT_GT(glm::dot(glm::normalize(glm::vec2(look.x, look.z)), glm::normalize(glm::vec2(moved.x, moved.z))), 0.95f);
    // Fully scared, the circle is 2.2 times as wide.
    const glm::vec3 wide = birds::bird_pose(b, glm::vec3(0.0f), 1.0f, 0.0f).at;
    EXPECT_NEAR(glm::length(glm::vec2(wide.x, wide.z)), 22.0f, 1e-3f);
}
