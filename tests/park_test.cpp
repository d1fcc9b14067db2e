// The City's park as laid out: its frame, the path shading, the draws of one seed, trees
// when a kind is missing, bins, the fountain's meshes and collider, the pigeons' start and
// the small rules of the park's systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/log.h"
#include "engine/numeric.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "noise/yaw.h"
#include "park/park.h"
#include "props/props.h"
#include "support/layout.h"

namespace {

worldgen::IslandLayout city(glm::vec2 centre = {40.0f, -30.0f}, float angle = 0.0f, std::uint64_t seed = 1337,
                            worldgen::TownKind kind = worldgen::TownKind::Capital) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 2.0f);
    worldgen::Town t;
    t.name = "Quillmoor City";
    t.centre = centre;
    t.radius = 165.0f;
    t.angle = angle;
    t.kind = kind;
    l.towns.push_back(t);
    l.seed = seed;
    return l;
}

// Kinds as the props catalogue numbers them; some tests leave one out.
std::vector<std::uint8_t> all_kinds() { return {0, 1, 1, 2, 5, 5, 3}; }

props::PropAssets prop_assets(const std::vector<std::uint8_t>& kinds) {
    props::PropAssets a;
    for (const std::uint8_t k : kinds) a.tree_variants.push_back({{}, 0.3f, k, 2.5f, {}});
    return a;
}

// The layout run once on a fixture, its commands applied.
struct Laid {
    eng::World world;
    eng::CommandQueue queue;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    bool built = false;

    explicit Laid(const worldgen::IslandLayout& layout, const std::vector<std::uint8_t>& kinds = all_kinds()) {
        eng::Commands commands(world, queue);
        built = park::lay_out(commands, layout, prop_assets(kinds), meshes, materials);
        queue.apply(world);
    }
    std::vector<eng::Entity> named(std::string_view name) {
        std::vector<eng::Entity> out;
        for (auto [e, n] : world.query<eng::Entity, const eng::Name&>())
            if (n.text == name) out.push_back(e);
        return out;
    }
    const eng::Transform& at(eng::Entity e) { return *world.get<eng::Transform>(e); }
};

void expect_near2(glm::vec3 got, glm::vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3f) << what;
    EXPECT_NEAR(got.z, want.y, 1e-3f) << what;
}

}  // namespace

TEST(ParkLayout, AtAngleZeroThePartsStandWhereThePlanPutsThem) {
    eng::LogCapture log;
    const glm::vec2 town{40.0f, -30.0f};
    Laid park(city(town));
    ASSERT_TRUE(park.built);
    const glm::vec2 c = town + glm::vec2(22.0f, 22.0f);

    const std::vector<eng::Entity> fountain = park.named("Fountain");
    ASSERT_EQ(fountain.size(), 1u);
    expect_near2(park.at(fountain[0]).translation, c, "fountain");
    EXPECT_NEAR(park.at(fountain[0]).translation.y, 2.02f, 1e-4f);
    EXPECT_NEAR(yaw_of(park.at(fountain[0]).rotation), 0.0f, 1e-6f);
    ASSERT_NE(park.world.get<park::ParkFountain>(fountain[0]), nullptr);

    const std::vector<eng::Entity> plaque = park.named("Plaque");
    ASSERT_EQ(plaque.size(), 1u);
    expect_near2(park.at(plaque[0]).translation, c + glm::vec2(2.3f, -7.6f), "plaque");
    EXPECT_EQ(park.world.get<props::StreetProp>(plaque[0])->kind, 4);

    const std::vector<eng::Entity> stand = park.named("Ice cream stand");
    ASSERT_EQ(stand.size(), 1u);
    expect_near2(park.at(stand[0]).translation, c + glm::vec2(-8.0f, -11.6f), "stand");
    EXPECT_EQ(park.world.get<common::Hint>(stand[0])->text, "Ice cream stand (G: an ice cream, $2)");
    EXPECT_NE(park.world.get<park::IceCreamStand>(stand[0]), nullptr);

    EXPECT_EQ(park.named("Tree").size(), 12u);
    EXPECT_EQ(park.named("Pigeon").size(), 12u);
    EXPECT_EQ(park.named("Park paths").size(), 1u);
    std::size_t benches = 0, bins = 0, lamps = 0;
    for (const props::StreetProp& p : park.world.query<const props::StreetProp&>()) {
        benches += p.kind == 3;
        bins += p.kind == 4;
        lamps += p.kind == 0;
    }
    EXPECT_EQ(benches, 8u);
    EXPECT_EQ(bins, 3u + 2u);  // the plaque and the stand count as bins to the smashing
    EXPECT_EQ(lamps, 8u);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                             "The City's park: a fountain, 12 trees, 8 benches and 12 pigeons at [62, 2, -8]"));
}

TEST(ParkLayout, TheFrameTurnsWithTheTown) {
    const worldgen::IslandLayout l = city({0.0f, 0.0f}, 0.5f);
    const auto plan = park::plan_park(l, all_kinds());
    ASSERT_TRUE(plan);
    const glm::vec2 x{std::cos(0.5f), std::sin(0.5f)}, z{-std::sin(0.5f), std::cos(0.5f)};
    const glm::vec2 c = 22.0f * x + 22.0f * z;
    EXPECT_NEAR(plan->frame.centre.x, c.x, 1e-4f);
    EXPECT_NEAR(plan->frame.centre.y, c.y, 1e-4f);
    expect_near2(plan->plaque.at, c + 2.3f * x - 7.6f * z, "plaque");
    // An entity with the park yaw has its own x axis along the park's.
    const glm::vec3 own_x = glm::angleAxis(plan->frame.yaw, glm::vec3(0, 1, 0)) * glm::vec3(1, 0, 0);
    EXPECT_NEAR(own_x.x, x.x, 1e-5f);
    EXPECT_NEAR(own_x.z, x.y, 1e-5f);
}

TEST(ParkLayout, NoParkWithoutACityFirst) {
    const worldgen::IslandLayout none = test::flat_layout(4, 4, 0.0f);
    const worldgen::IslandLayout town = city({0, 0}, 0.0f, 1, worldgen::TownKind::Town);
    for (const worldgen::IslandLayout* l : {&none, &town}) {
        eng::LogCapture log;
        Laid park(*l);
        EXPECT_FALSE(park.built);
        EXPECT_EQ(park.world.query<eng::Entity>().count(), 0u);
        EXPECT_FALSE(log.contains(eng::LogLevel::Info, "The City's park"));
    }
}

TEST(ParkLayout, ArmShadingDependsOnArmAndSegmentOnly) {
    EXPECT_EQ(mix32(0u * 131u + 0x57b16cecu), 0xa37fdad7u);
    const struct {
        std::uint32_t k, h;
        float f;
    } cases[] = {{0, 0x5aeba853u, 0.9913f}, {1, 0xbfbf0ec6u, 1.0149f}, {2, 0x2a40ee0fu, 0.9799f}};
    for (const auto& c : cases) {
        EXPECT_EQ(mix32((c.k * 97u * 0x27d4eb2du) ^ 0xa37fdad7u), c.h) << c.k;
        EXPECT_NEAR(park::arm_brightness(0, c.k), c.f, 1e-4f) << c.k;
    }
    for (std::uint32_t a = 0; a < 4; ++a)
        for (std::uint32_t k = 0; k < 12; ++k) {
            const float f = park::arm_brightness(a, k);
            EXPECT_GE(f, 0.97f);
            EXPECT_LE(f, 1.03f);
        }
}

TEST(ParkLayout, OneSeedGivesOneParkAndTheArmsNeverChange) {
    const auto a = park::plan_park(city({0, 0}, 0.0f, 7), all_kinds());
    const auto b = park::plan_park(city({0, 0}, 0.0f, 7), all_kinds());
    const auto other = park::plan_park(city({0, 0}, 0.0f, 8), all_kinds());
    ASSERT_TRUE(a && b && other);
    EXPECT_EQ(a->paths.colours, b->paths.colours);
    EXPECT_EQ(a->paths.positions, b->paths.positions);
    ASSERT_EQ(a->trees.size(), b->trees.size());
    for (std::size_t i = 0; i < a->trees.size(); ++i) {
        EXPECT_EQ(a->trees[i].variant, b->trees[i].variant);
        EXPECT_EQ(a->trees[i].scale, b->trees[i].scale);
        EXPECT_EQ(a->trees[i].yaw, b->trees[i].yaw);
    }
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(a->pigeons[i].at, b->pigeons[i].at);
    EXPECT_NE(a->paths.colours, other->paths.colours);  // the flowers differ
    // The arms come first: 4 x 12 quads of 4 vertices, shaded alike in both worlds.
    const std::vector<glm::vec4> arms_a(a->paths.colours.begin(), a->paths.colours.begin() + 192);
    const std::vector<glm::vec4> arms_o(other->paths.colours.begin(), other->paths.colours.begin() + 192);
    EXPECT_EQ(arms_a, arms_o);
    // Every quad of the arms and the paving faces up.
    for (std::size_t i = 0; i < 192 + 320; ++i) ASSERT_GT(a->paths.normals[i].y, 0.99f) << i;
}

TEST(ParkLayout, AMissingTreeKindKeepsTheIdsInARowAndTheLogLine) {
    eng::LogCapture log;
    Laid park(city(), {0, 1, 2, 3});  // no blossom trees (kind 5)
    std::vector<std::uint32_t> ids;
    for (const props::Tree& t : park.world.query<const props::Tree&>()) {
        ids.push_back(t.id);
        EXPECT_EQ(t.species, 1);
    }
    std::sort(ids.begin(), ids.end());
    ASSERT_EQ(ids.size(), 8u);
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], 2'900'001u + i);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "12 trees, 8 benches"));
    // The pigeons take the same draws after the trees whether or not a kind is there to skip.
    const auto full = park::plan_park(city(), all_kinds());
    const auto missing = park::plan_park(city(), {0, 1, 2, 3});
    EXPECT_NE(full->pigeons[0].at, missing->pigeons[0].at);
}

TEST(ParkLayout, BinsStandBesideBenchesZeroThreeAndSix) {
    const auto plan = park::plan_park(city({0, 0}), all_kinds());
    ASSERT_TRUE(plan);
    const glm::vec2 c = plan->frame.centre;
    ASSERT_EQ(plan->benches.size(), 8u);
    ASSERT_EQ(plan->bins.size(), 3u);
    const glm::vec2 bins[3] = {{10.9f, 2.5f}, {-10.9f, -2.5f}, {2.5f, -10.9f}};
    const std::size_t beside[3] = {0, 3, 6};
    for (int i = 0; i < 3; ++i) {
        expect_near2(plan->bins[i].at, c + bins[i], "bin");
        EXPECT_EQ(plan->bins[i].yaw, plan->benches[beside[i]].yaw);
    }
    // Bench 0 at (9.4, 2.5) looks toward -v, bench 4 at (2.5, 9.4) toward -u.
    EXPECT_NEAR(plan->benches[0].yaw, std::atan2(0.0f, 1.0f), 1e-5f);
    EXPECT_NEAR(plan->benches[4].yaw, std::atan2(1.0f, 0.0f), 1e-5f);
}

TEST(ParkFountain, DiscsWallAndStatue) {
    meshgen::MeshBuilder none;
    park::add_disc(none, glm::vec3(0.0f), 2.0f, 0, glm::vec4(1.0f));
    EXPECT_TRUE(none.positions.empty());
    meshgen::MeshBuilder disc;
    park::add_disc(disc, {1.0f, 0.5f, 0.0f}, 2.0f, 7, glm::vec4(1.0f));
    EXPECT_EQ(disc.indices.size(), 21u);
    for (const glm::vec3 n : disc.normals) EXPECT_NEAR(n.y, 1.0f, 1e-5f);

    const eng::ColliderPart wall = park::fountain_wall_part(4);
    EXPECT_NEAR(wall.position.x, 0.0f, 1e-5f);
    EXPECT_NEAR(wall.position.y, 0.35f, 1e-6f);
    EXPECT_NEAR(wall.position.z, 3.4f, 1e-5f);
    // Its long side runs along the wall, across the radius.
    const glm::vec3 along = wall.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    EXPECT_NEAR(std::abs(along.x), 1.0f, 1e-5f);

    // The feet (boxes 2 and 4, 24 vertices each) stand on the column cap's top.
    const meshgen::MeshBuilder statue = park::build_statue_mesh();
    for (const std::size_t foot : {1u, 3u}) {
        float lowest = 1e9f;
        for (std::size_t i = 24 * foot; i < 24 * foot + 24; ++i) lowest = std::min(lowest, statue.positions[i].y);
        EXPECT_NEAR(lowest, 3.11f, 1e-5f) << foot;
    }

    const meshgen::MeshBuilder water = park::build_water_mesh();
    for (const glm::vec3 p : water.positions) {
        const float r = std::hypot(p.x, p.z);
        if (p.y < 1.0f) {
            EXPECT_LT(r, 3.15f);
            EXPECT_LT(p.y, 0.7f);
        }
    }
}

TEST(ParkPigeons, TheyStartOnThePavingWithTheirOwnNumbers) {
    Laid park(city());
    const auto plan = park::plan_park(city(), all_kinds());
    const glm::vec2 c = plan->frame.centre;
    std::vector<park::Pigeon> pigeons;
    for (const park::Pigeon& p : park.world.query<const park::Pigeon&>()) pigeons.push_back(p);
    ASSERT_EQ(pigeons.size(), 12u);
    for (const park::Pigeon& p : pigeons) {
        const float d = glm::distance(glm::vec2(p.home.x, p.home.z), c);
        EXPECT_GE(d, 3.8f - 1e-4f);
        EXPECT_LE(d, 6.2f + 1e-4f);
        EXPECT_NEAR(p.home.y, 2.05f, 1e-5f);
        EXPECT_EQ(p.target, p.home);
        EXPECT_EQ(p.flight, 0.0f);
        EXPECT_EQ(p.crumb_time, 0.0f);
        EXPECT_GE(p.wander, 0.0f);
        EXPECT_LT(p.wander, 3.0f);
    }
    EXPECT_TRUE(std::any_of(pigeons.begin(), pigeons.end(), [](const park::Pigeon& p) { return p.seed == 1.7f * 5.0f; }));
    std::size_t wings = 0;
    for (const park::Wing& w : park.world.query<const park::Wing&>()) wings += std::abs(w.side) == 1.0f;
    EXPECT_EQ(wings, 24u);
}

TEST(ParkPigeons, TheyTakeOffFromThePlayerOrACrowd) {
    const worldgen::IslandLayout l = city();
    const struct {
        float distance;
        bool driving, crowded, flies;
    } cases[] = {{3.1f, false, false, true},  {3.3f, false, false, false}, {8.9f, true, false, true},
                 {9.1f, true, false, false},  {20.0f, false, true, true}};
    for (const auto& c : cases) {
        park::Pigeon p{{0, 2.05f, 0}, {0, 2.05f, 0}, 0.0f, glm::vec3(0.0f), 2.0f, 3.4f, 0.0f};
        eng::Transform t{p.home};
        park::PigeonWorld w{{c.distance, 2.05f, 0.0f}, c.driving, c.crowded, 0.016f, 10.0f};
        park::step_pigeon(p, t, w, l);
        EXPECT_EQ(p.flight > 0.0f, c.flies) << c.distance;
        if (c.flies) {
            EXPECT_GE(p.flight, 5.0f - 0.016f);
            EXPECT_LE(p.flight, 10.0f);
            // Away from the player (or along +x from a crowd), turned by at most 0.6 rad.
            const glm::vec2 away = c.crowded ? glm::vec2(1.0f, 0.0f) : glm::vec2(-1.0f, 0.0f);
            const float turned = std::acos(std::clamp(glm::dot(glm::normalize(glm::vec2(p.velocity.x, p.velocity.z)), away), -1.0f, 1.0f));
            EXPECT_LE(turned, 0.6f + 0.02f) << c.distance;
        }
    }
}

TEST(ParkPigeons, WingsFoldFlapAndGlide) {
    EXPECT_EQ(park::wing_angle(0.0f, 1.0f, 3.0f, 0.07f), -0.1f);
    EXPECT_EQ(park::wing_angle(0.0f, 1.0f, 3.0f, -0.07f), 0.1f);
    float top = 0.0f, glide = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float t = float(i) * 0.001f;
        top = std::max(top, park::wing_angle(1.0f, 0.0f, t, 0.07f));
        glide = std::max(glide, park::wing_angle(0.35f, 0.0f, t, 0.07f));
    }
    EXPECT_NEAR(top, 0.9f, 1e-3f);
    EXPECT_NEAR(glide, 0.315f, 1e-3f);
}

TEST(ParkPigeons, AHomeSpotIsFoundAgainAfterAFlight) {
    const worldgen::IslandLayout l = city();
    park::Pigeon p{{0, 2.05f, 0}, {0, 2.05f, 0}, 0.0f, glm::vec3(0.0f), 2.0f, 0.0f, 0.0f};
    eng::Transform t{p.home};
    park::PigeonWorld w{{1.0f, 2.0f, 0.0f}, false, false, 0.05f, 0.0f};
    park::step_pigeon(p, t, w, l);
    ASSERT_GT(p.flight, 0.0f);
    w.player = {500.0f, 2.0f, 0.0f};
    bool landed = false;
    for (int i = 0; i < 2000 && !landed; ++i) {
        w.t += 0.05f;
        park::step_pigeon(p, t, w, l);
        landed = p.flight == 0.0f;
    }
    EXPECT_TRUE(landed);
    EXPECT_LT(glm::distance(t.translation, p.home), 2.5f);
    EXPECT_NEAR(t.translation.y, 2.05f, 1e-5f);
}

TEST(ParkRules, TheTimeHashesSaturateAndReadNaNAsZero) {
    auto reference = [](std::int32_t whole, std::uint32_t salt) {
        std::uint32_t x = static_cast<std::uint32_t>(whole) * 0x27d4eb2du ^ salt;
        x ^= x >> 16;
        x *= 0x7feb352du;
        x ^= x >> 15;
        x *= 0x846ca68bu;
        return float((x >> 8) ^ (x >> 24)) / 16777216.0f;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float t;
        std::int32_t whole;
    } cases[] = {{nan, 0}, {0.0f, 0}, {1.0f, 97}, {1e30f, std::numeric_limits<std::int32_t>::max()},
                 {-1e30f, std::numeric_limits<std::int32_t>::min()}, {-0.5f, -48}};
    for (const auto& c : cases) EXPECT_EQ(park::band_draw(c.t, 0x75d85bffu), reference(c.whole, 0x75d85bffu)) << c.t;
}

TEST(ParkRules, MusicFadesAndOnlyEverRaisesTheLevel) {
    const struct {
        float d, near, span, want;
    } cases[] = {{12.0f, 12.0f, 33.0f, 1.0f}, {28.5f, 12.0f, 33.0f, 0.5f}, {45.0f, 12.0f, 33.0f, 0.0f},
                 {10.0f, 14.0f, 41.0f, 1.0f}, {34.5f, 14.0f, 41.0f, 0.5f}, {60.0f, 14.0f, 41.0f, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(park::music_loudness(c.d, c.near, c.span), c.want, 1e-5f) << c.d;
    EXPECT_EQ(park::raise_level(0.7f, 0.5f), 0.7f);
    EXPECT_EQ(park::raise_level(0.3f, 0.5f), 0.5f);
    EXPECT_EQ(park::raise_level(0.3f, std::numeric_limits<float>::quiet_NaN()), 0.3f);
}

TEST(ParkRules, TheBandKeepsItsHours) {
    const struct {
        float hour;
        std::uint32_t day;
        bool plays;
    } cases[] = {{13.99f, 0, false}, {14.0f, 0, true},  {16.99f, 1, true}, {17.0f, 0, false},
                 {10.0f, 6, true},   {9.99f, 6, false}, {17.5f, 13, true}, {18.0f, 6, false}, {10.0f, 5, false}};
    for (const auto& c : cases) EXPECT_EQ(park::band_plays(c.hour / 24.0f, c.day), c.plays) << c.hour << " " << c.day;
}

TEST(ParkRules, TheBandStandsAcrossTheDiagonal) {
    const float s = 1.8f / std::sqrt(2.0f);
    const glm::vec2 trumpet = park::band_place(-1.8f), trombone = park::band_place(1.8f);
    EXPECT_NEAR(trumpet.x, 7.6f - s, 1e-5f);
    EXPECT_NEAR(trumpet.y, 7.6f + s, 1e-5f);
    EXPECT_NEAR(trombone.x, 7.6f + s, 1e-5f);
    EXPECT_NEAR(trombone.y, 7.6f - s, 1e-5f);
    EXPECT_EQ(park::band_pose(6), 3);
    EXPECT_EQ(park::band_pose(4), 4);
    EXPECT_EQ(park::band_pose(5), 5);
}

TEST(ParkRules, SeatsAndLines) {
    EXPECT_EQ(park::sit_line(7.9f), "You take a seat. The island carries on without you for a bit.");
    EXPECT_EQ(park::sit_line(10.2f), "You sit down. Nothing happens. It's lovely.");
    EXPECT_EQ(park::sit_line(-3.0f), "You sit down. Nothing happens. It's lovely.");
    const std::vector<glm::vec3> seats = {{0.45f, 0, -0.58f}, {-0.45f, 0, -0.58f}};
    EXPECT_EQ(park::free_seat(seats, {{0.45f, 1, -0.58f}}), seats[1]);
    EXPECT_EQ(park::free_seat(seats, {{0.0f, 1, -0.58f}}), std::nullopt);  // in the middle: both
    EXPECT_EQ(park::free_seat(seats, {{1.3f, 1, -0.58f}}), seats[0]);
}

TEST(ParkRules, AJoggerRunsTheRingAndOthersWalkHome) {
    park::Parkgoer jogger{0, 1.0f, {}, {}, 0.0f};
    EXPECT_EQ(park::person_step(jogger, {0, 0, 0}, {0, 0}).wanted, glm::vec2(0.0f));
    const glm::vec2 on_ring = park::person_step(jogger, {5.9f, 0, 0}, {0, 0}).wanted;
    EXPECT_NEAR(on_ring.x, 0.0f, 1e-5f);
    EXPECT_NEAR(on_ring.y, 3.4f, 1e-5f);
    EXPECT_LE(glm::length(park::person_step(jogger, {40.0f, 0, 0}, {0, 0}).wanted), 4.0f + 1e-5f);
    park::Parkgoer sitter{4, 0.0f, {10.0f, 0, 0}, {}, 0.0f};
    EXPECT_NEAR(glm::length(park::person_step(sitter, {0, 0, 0}, {0, 0}).wanted), 1.4f, 1e-5f);
    EXPECT_EQ(park::person_step(sitter, {9.5f, 0, 0}, {0, 0}).wanted, glm::vec2(0.0f));
    const glm::vec2 eased = park::ease_velocity({0, 0}, {10, 0}, 0.1f);
    EXPECT_NEAR(eased.x, 1.4f, 1e-5f);
    EXPECT_EQ(park::random_speaker(12345u), park::random_speaker(12345u));
}
