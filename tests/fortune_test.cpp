// Madame Dorvela: where her tent goes and what refuses a spot, its facing, the prophecy she
// picks, selling one and judging it, and the clock the chip shows.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <string>

#include "economy/economy.h"
#include "fair/fair.h"
#include "fortune/fortune.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

worldgen::IslandLayout one_town(float height = 5.0f) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, height);
    l.seed = 1337;
    l.occupancy.assign(l.heights.size(), 0);
    worldgen::Town t;
    t.name = "Kermisdorp";
    l.towns.push_back(t);
    return l;
}

// The cells round a point lifted by `rise`, so that the ground there stands exactly that high.
void raise_around(worldgen::IslandLayout& l, glm::vec2 p, float rise) {
    const std::size_t c = worldgen::nearest_cell(p.x, l.grid_width), r = worldgen::nearest_cell(p.y, l.grid_rows);
    for (std::size_t dr = r - 1; dr <= r + 1; ++dr)
        for (std::size_t dc = c - 1; dc <= c + 1; ++dc) l.heights[dr * l.grid_width + dc] += rise;
}

bool same_spot(glm::vec3 a, glm::vec3 b) { return a.x == b.x && a.z == b.z; }

TEST(FortuneTent, TheFirstSpotsLieInTheNarrowRingAndFaceTheBase) {
    const worldgen::IslandLayout l = one_town();
    const glm::vec2 base{40.0f, -20.0f};
    const std::optional<fortune::TentPick> pick = fortune::find_tent_site(l, base, std::nullopt, {});
    ASSERT_TRUE(pick);
    const glm::vec2 tent{pick->tent.x, pick->tent.z};
    const float r = glm::length(tent - base);
    EXPECT_GE(r, 9.0f);
    EXPECT_LE(r, 26.0f);  // attempt 0 reaches 26 m
    EXPECT_EQ(pick->tent.y, 5.0f);
    const glm::vec2 d = glm::normalize(base - tent);
    EXPECT_NEAR(glm::length(glm::vec2(pick->teller_spot.x, pick->teller_spot.z) - (tent + 3.4f * d)), 0.0f, 1e-4f);
    // The door (+Z), the table at (0, 0, 2.9) and the teller's spot all face the base.
    const glm::vec3 door = pick->rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(door.x, d.x, 1e-5f);
    EXPECT_NEAR(door.z, d.y, 1e-5f);
    EXPECT_NEAR(door.y, 0.0f, 1e-6f);
    EXPECT_NEAR(glm::length(pick->rotation), 1.0f, 1e-5f);
    // A proper rotation: the right-handed frame (d.z, 0, -d.x), +Y, (d.x, 0, d.z).
    const glm::quat q = fortune::facing_rotation({0.0f, 0.0f, -1.0f}, {1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(glm::determinant(glm::mat3_cast(q)), 1.0f, 1e-5f);
    const glm::vec3 x = q * glm::vec3(1.0f, 0.0f, 0.0f), y = q * glm::vec3(0.0f, 1.0f, 0.0f);
    EXPECT_NEAR(x.z, -1.0f, 1e-5f);
    EXPECT_NEAR(y.y, 1.0f, 1e-5f);
}

TEST(FortuneTent, TheCarouselTheGroundAndTheShapeTestRefuseSpots) {
    const worldgen::IslandLayout l = one_town();
    const glm::vec2 base{0.0f, 0.0f};
    const fortune::TentPick first = *fortune::find_tent_site(l, base, std::nullopt, {});
    // 12.9 m from the carousel refuses the first spot, 13 m keeps it.
    for (const float gap : {12.9f, 13.0f}) {
        const glm::vec3 carousel = first.tent + glm::vec3(gap, 0.0f, 0.0f);
        const fortune::TentPick got = *fortune::find_tent_site(l, base, carousel, {});
        EXPECT_EQ(same_spot(got.tent, first.tent), gap >= 13.0f) << gap;
    }
    // The lowest of the nine samples must be at least 1 m up.
    EXPECT_FALSE(fortune::find_tent_site(one_town(0.99f), base, std::nullopt, {}));
    EXPECT_TRUE(fortune::find_tent_site(one_town(1.0f), base, std::nullopt, {}));
    // Spread: one ring sample 0.61 m higher refuses the spot, 0.6 m does not.
    for (const float rise : {0.6f, 0.61f}) {
        worldgen::IslandLayout bumpy = one_town();
        raise_around(bumpy, {first.tent.x + 3.4f, first.tent.z}, rise);
        const fortune::TentPick got = *fortune::find_tent_site(bumpy, base, std::nullopt, {});
        EXPECT_EQ(same_spot(got.tent, first.tent), rise <= 0.6f) << rise;
    }
    // Every attempt taken: the ring widens by half a metre an attempt, up to 225.5 m.
    float farthest = 0.0f;
    int asked = 0;
    const auto never = [&](float radius, float half, glm::vec3 c) {
        EXPECT_EQ(radius, 3.6f);
        EXPECT_EQ(half, 2.2f);
        EXPECT_EQ(c.y, 5.0f + 2.4f);
        farthest = std::max(farthest, glm::length(glm::vec2(c.x, c.z) - base));
        ++asked;
        return false;
    };
    EXPECT_FALSE(fortune::find_tent_site(l, base, std::nullopt, never));
    EXPECT_EQ(asked, 400);
    EXPECT_LE(farthest, 26.0f + 0.5f * 399.0f);
    EXPECT_GT(farthest, 150.0f);
}

TEST(FortuneProphecy, PicksAreGoldenAndUseTheMoneyAfterPaying) {
    // SplitMix64 of the seed by hand, so a change of the recipe shows.
    const auto by_hand = [](std::uint32_t told, std::int64_t money, float x) {
        std::uint64_t z = (std::uint64_t{told} << 17) ^ static_cast<std::uint64_t>(money) ^
                          std::uint64_t{std::bit_cast<std::uint32_t>(x)} ^ 0x9E3779B97F4A7C15ull;
        z += 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        const auto row = static_cast<std::uint32_t>((z ^ (z >> 31)) % 18);
        return row == 17 ? 0u : row;  // there is no arcade: the pick passes to the next row
    };
    struct Case {
        std::uint32_t told;
        std::int64_t money;
        float x;
    };
    for (const Case& c : {Case{0, 247, 12.5f}, Case{1, 244, -300.25f}, Case{7, -5, -0.0f}, Case{0, 0, 0.0f}})
        EXPECT_EQ(fortune::pick_prophecy(c.told, c.money, c.x), by_hand(c.told, c.money, c.x));
    // A negative x keeps its sign bit in the low 32 bits only (zero-extended).
    EXPECT_EQ(fortune::pick_prophecy(0, 0, -1.0f), by_hand(0, 0, -1.0f));
    EXPECT_EQ(fortune::pick_prophecy(0, 0, 0.0f), 0x0u + by_hand(0, 0, 0.0f));

    fortune::Fortune f;
    economy::Stats s;
    s.money = 250;
    fortune::FortuneOutput out;
    fortune::consult(f, s, 12.5f, out);
    ASSERT_TRUE(f.prophecy);
    EXPECT_EQ(s.money, 247);
    EXPECT_EQ(f.told, 1u);
    EXPECT_EQ(f.prophecy->index, fortune::pick_prophecy(0, 247, 12.5f));
    EXPECT_EQ(f.prophecy->time_left, 480.0f);
    EXPECT_EQ(out.stamps.at(0).text, "MADAME DORVELA SEES...");
    EXPECT_EQ(out.notices.at(1).text,
              "THE PROPHECY: " + std::string(fortune::PROPHECIES[f.prophecy->index].goal) + ". EIGHT MINUTES.");
    // One at a time; nothing charged.
    out.clear();
    f.prophecy->time_left = 61.9f;
    fortune::consult(f, s, 12.5f, out);
    EXPECT_EQ(s.money, 247);
    EXPECT_NE(out.notices.at(0).text.find("1:01 LEFT)"), std::string::npos);
    // Too poor: nothing charged either.
    fortune::Fortune poor_f;
    economy::Stats poor;
    poor.money = 2;
    out.clear();
    fortune::consult(poor_f, poor, 0.0f, out);
    EXPECT_EQ(poor.money, 2);
    EXPECT_FALSE(poor_f.prophecy);
    EXPECT_EQ(out.notices.at(0).text, "$3. MADAME DORVELA SEES... THAT YOU CAN'T AFFORD IT.");
}

// The island has no arcade, so Madame Dorvela never foretells a game there; she foretells
// every other deed of her table.
TEST(FortuneProphecy, NoProphecyNamesTheArcade) {
    std::array<std::size_t, 18> told{};
    for (std::uint32_t n = 0; n < 4000; ++n) {
        const std::uint32_t i = fortune::pick_prophecy(n % 7, 250 - std::int64_t(n), 0.5f * float(n) - 300.0f);
        ASSERT_LT(i, told.size());
        ++told[i];
        EXPECT_EQ(std::string(fortune::PROPHECIES[i].goal).find("arcade"), std::string::npos) << n;
    }
    for (std::size_t i = 0; i + 1 < told.size(); ++i) EXPECT_GT(told[i], 0u) << i;
}

TEST(FortuneProphecy, ARiseFulfilsEvenInTheLastFrameAndAnEqualCounterDoesNot) {
    economy::Stats s;
    fortune::FortuneOutput out;
    fortune::Fortune f;
    f.prophecy = fortune::Prophecy{0, s.cows, 0.01f};  // launch a cow
    fortune::judge_prophecy(f, s, 0.005f, out);
    ASSERT_TRUE(f.prophecy);  // still equal, time left
    s.cows += 1;
    fortune::judge_prophecy(f, s, 0.05f, out);  // the frame the time would run out
    EXPECT_FALSE(f.prophecy);
    EXPECT_EQ(s.fortunes_true, 1u);
    EXPECT_EQ(out.notices.back().text, "It came true! Madame Dorvela nods, slowly, as if she knew. She did. Probably.");
    EXPECT_EQ(out.earnings.at(0).amount, 25);
    // Equal at the end: failed.
    out.clear();
    f.prophecy = fortune::Prophecy{0, s.cows, 0.01f};
    fortune::judge_prophecy(f, s, 0.05f, out);
    EXPECT_FALSE(f.prophecy);
    EXPECT_EQ(s.fortunes_false, 1u);
    EXPECT_TRUE(out.earnings.empty());
    // The stars count found constellations, not sightings: the same bit again is no rise.
    s.constellations = 0b101;
    ASSERT_EQ(fortune::PROPHECIES[13].counter(s), 2u);
    f.prophecy = fortune::Prophecy{13, 2, 100.0f};
    s.constellations |= 0b001;
    fortune::judge_prophecy(f, s, 0.1f, out);
    EXPECT_TRUE(f.prophecy);
    s.constellations |= 0b010;
    fortune::judge_prophecy(f, s, 0.1f, out);
    EXPECT_FALSE(f.prophecy);
    // Photo posts are the feed's count.
    s.dg_posts = 4;
    EXPECT_EQ(fortune::PROPHECIES[9].counter(s), 4u);
}

TEST(FortuneProphecy, TheClockShowsMinutesAndSecondsNeverBelowZero) {
    struct Case {
        float t;
        std::string text;
    };
    for (const Case& c : {Case{61.9f, "1:01"}, Case{-1.0f, "0:00"}, Case{480.0f, "8:00"}, Case{9.99f, "0:09"}})
        EXPECT_EQ(fortune::clock_text(c.t), c.text) << c.t;
    std::string line;
    fortune::write_chip_text(line, fortune::Prophecy{10, 0, 125.5f});
    EXPECT_EQ(line, "THE PROPHECY  catch a fish  2:05");
}

TEST(FortuneTent, TheMeshLeavesTheDoorOpen) {
    const meshgen::MeshBuilder m = fortune::build_tent_mesh();
    EXPECT_EQ(m.positions.size(), m.colours.size());
    // No wall quad crosses the door's gap: nothing between y 0 and 2 on the rim facing +Z.
    for (const glm::vec3& p : m.positions) {
        const bool on_rim = std::fabs(std::hypot(p.x, p.z) - 2.4f) < 1e-3f;
        if (on_rim && p.y > -0.2f && p.y < 2.1f) {
            EXPECT_FALSE(p.z > 2.38f) << p.x << ", " << p.y << ", " << p.z;
        }
    }
}

// The plugin: the tent waits 8.5 s once there are towns, and is sought round the fair's
// centre (the midpoint of the striker and the gallery) when there is one, else the first town.
TEST(FortuneTent, TheTentGoesUpOnceByTheFairOrTheFirstTown) {
    struct Case {
        bool fair;
        glm::vec2 base;
    };
    for (const Case& c : {Case{false, {40.0f, -20.0f}}, Case{true, {-100.0f, 60.0f}}}) {
        test::HeadlessApp app;
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<economy::Stats>().init_resource<eng::Assets<eng::Mesh>>();
        app.add_message<feedback::Stamp>().add_message<economy::Earn>();
        app.insert_resource(player::PlayerState{});
        app.insert_resource(props::PropAssets{});
        worldgen::IslandLayout l = one_town();
        l.towns[0].centre = {40.0f, -20.0f};
        const std::vector<worldgen::Town> towns = l.towns;
        l.towns.clear();
        app.insert_resource(std::move(l));
        if (c.fair) {
            fair::Fair f;
            f.striker_position = glm::vec3(-110.0f, 5.0f, 60.0f);
            f.gallery_position = glm::vec3(-90.0f, 5.0f, 60.0f);
            app.insert_resource(std::move(f));
        }
        app.add_plugins(fortune::FortunePlugin{});
        app.frames(100);
        const fortune::Fortune& f = *app.world().resource<fortune::Fortune>();
        EXPECT_EQ(f.wait, 0.0f);  // no town, no counting
        app.world().resource_mut<worldgen::IslandLayout>()->towns = towns;
        app.frames(530);  // 8.48 s
        EXPECT_FALSE(app.world().resource<fortune::Fortune>()->placed);
        app.frames(3);
        const fortune::Fortune& now = *app.world().resource<fortune::Fortune>();
        ASSERT_TRUE(now.placed);
        ASSERT_TRUE(now.tent);
        const float r = glm::length(glm::vec2(now.tent->x, now.tent->z) - c.base);
        EXPECT_GE(r, 9.0f) << c.fair;
        EXPECT_LE(r, 26.0f) << c.fair;
        EXPECT_EQ(app.world().query<const eng::Name&>().count(), 1u);
    }
}

}  // namespace
