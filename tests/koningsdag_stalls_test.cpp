// The free market's start: which road it takes, where its blankets fit and in which order the
// nudges are tried, what the generator draws, the bunting and balloons, and the start system on
// a fixture road: opening, cancelling and the ground that never blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "characters/characters.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "economy/economy.h"
#include "entry/entry.h"
#include "feedback/feedback.h"
#include "happenings/happenings.h"
#include "koningsdag/market.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/roads.h"
#include "terrain_parts/terrain_parts.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

// A straight road along +x at z = 0, `length` long, half width 4.
worldgen::Road straight(float length, float x0 = 0.0f) {
    return test::road({{x0, 0.0f, 0.0f}, {x0 + length, 0.0f, 0.0f}});
}

bool nothing_blocks(glm::vec3, glm::quat) { return false; }
std::optional<float> no_hit(glm::vec3) { return std::nullopt; }

}  // namespace

TEST(KoningsdagRoads, OnlyLongOpenRoadsNearerThan50mAndTheNearestWins) {
    worldgen::Road ring = test::road({{-40.0f, 0.0f, 5.0f}, {40.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 40.0f}, {-40.0f, 0.0f, 5.0f}});
    const auto line = [](float z, float length) { return test::road({{-length / 2, 0.0f, z}, {length / 2, 0.0f, z}}); };
    struct Case {
        const char* what;
        std::vector<worldgen::Road> roads;
        std::optional<std::size_t> expect;
    };
    for (const Case& c : std::vector<Case>{
             {"49.9 m away", {line(49.9f, 100.0f)}, 0},
             {"50 m away", {line(50.0f, 100.0f)}, std::nullopt},
             {"exactly 30 m long", {line(1.0f, 30.0f)}, std::nullopt},
             {"30.01 m long", {line(1.0f, 30.01f)}, 0},
             {"a closed ring, however near", {ring}, std::nullopt},
             {"the ring skipped for the next", {ring, line(20.0f, 100.0f)}, 1},
             {"ties keep the earlier", {line(10.0f, 100.0f), line(-10.0f, 100.0f)}, 0},
             {"a later, strictly nearer one", {line(10.0f, 100.0f), line(-9.0f, 100.0f), line(9.0f, 20.0f)}, 1},
             {"none at all", {}, std::nullopt},
         }) {
        const std::optional<koningsdag::MarketRoad> m = koningsdag::market_road(c.roads, 0.0f, 0.0f);
        EXPECT_EQ(m ? std::optional<std::size_t>(m->road) : std::nullopt, c.expect) << c.what;
    }
    // The first fitting road is where the nearer search goes on from.
    const std::vector<worldgen::Road> two{line(100.0f, 100.0f), line(20.0f, 100.0f), line(30.0f, 100.0f)};
    const std::optional<koningsdag::MarketRoad> first = koningsdag::first_market_road(two, 0, 0.0f, 0.0f);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->road, 1u);
    EXPECT_NEAR(first->along, 50.0f, 1e-3f);
    EXPECT_EQ(koningsdag::nearest_market_road(two, 2, 0.0f, 0.0f, *first).road, 1u);
}

TEST(KoningsdagRoads, TheSeedAndTheTownComeFromThePlace) {
    const std::uint64_t salt = 0x9E3779B955039CC5ull;
    EXPECT_EQ(koningsdag::market_seed({-2.0f, 9.0f, 3.0f}, 0), std::uint64_t(11 * 2 + 5 * 3) ^ salt) << "sizes, not signs";
    EXPECT_EQ(koningsdag::market_seed({0.05f, 0.0f, 0.05f}, 1337), 1337u ^ salt) << "the fraction dropped";
    EXPECT_EQ(koningsdag::market_seed({std::nanf(""), 0.0f, 1.0f}, 7), 7u ^ salt) << "no number is 0";
    EXPECT_EQ(koningsdag::market_seed({1e30f, 0.0f, 0.0f}, 0), std::numeric_limits<std::uint64_t>::max() ^ salt);

    worldgen::Town caribbean, near_dutch, far_dutch;
    caribbean.name = "Punta Pikante";
    caribbean.culture = 4;
    near_dutch.name = "Klompendam";
    near_dutch.culture = 3;
    near_dutch.centre = {100.0f, 0.0f};
    far_dutch.name = "Dijkhuizen";
    far_dutch.culture = 3;
    far_dutch.centre = {300.0f, 0.0f};
    const std::vector<worldgen::Town> towns{caribbean, far_dutch, near_dutch};
    EXPECT_EQ(koningsdag::market_town(towns, {0.0f, 0.0f, 0.0f}), "Klompendam") << "the nearest Dutch one";
    EXPECT_EQ(koningsdag::market_town(std::vector<worldgen::Town>{caribbean}, {0.0f, 0.0f, 0.0f}), "");
    EXPECT_EQ(koningsdag::headline("Klompendam"), "KONINGSDAG IN KLOMPENDAM! THE VRIJMARKT IS ON");
    EXPECT_EQ(koningsdag::headline(""), "KONINGSDAG IN ! THE VRIJMARKT IS ON");
    EXPECT_EQ(koningsdag::headline("Ede-\xC3\xA9"), "KONINGSDAG IN EDE-\xC3\x89! THE VRIJMARKT IS ON");
    EXPECT_EQ(koningsdag::log_line(5, 12, "Klompendam"), "[koningsdag] 5 blankets on road 12 in Klompendam");
    EXPECT_EQ(koningsdag::log_line(1, 0, ""), "[koningsdag] 1 blankets on road 0 in ");

    EXPECT_EQ(koningsdag::stand_height(2.0f, 3.0f), 3.0f);
    EXPECT_EQ(koningsdag::stand_height(4.0f, 3.0f), 4.0f);
    EXPECT_EQ(koningsdag::stand_height(2.0f, std::nanf("")), 2.0f) << "a road of no height: the ground";
}

TEST(KoningsdagSpots, SixSlotsOnAlternateSidesBesideTheRoad) {
    const worldgen::IslandLayout island;
    const worldgen::Road road = straight(200.0f);
    const std::vector<koningsdag::Spot> spots = koningsdag::blanket_spots(island, road, 100.0f, nothing_blocks, no_hit);
    ASSERT_EQ(spots.size(), 6u);
    const float offsets[6] = {-26.0f, -16.0f, -6.0f, 5.0f, 15.0f, 25.0f};
    std::set<float> even_side, odd_side;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        const koningsdag::Spot& s = spots[i];
        EXPECT_EQ(s.slot, i);
        EXPECT_FLOAT_EQ(s.along, 100.0f + offsets[i]);
        EXPECT_NEAR(s.at.x, 100.0f + offsets[i], 1e-3f);
        EXPECT_NEAR(std::abs(s.at.z), 4.0f + 1.5f, 1e-4f) << "half width + 1.5 m off the centre";
        (i % 2 == 0 ? even_side : odd_side).insert(s.at.z > 0.0f ? 1.0f : -1.0f);
        EXPECT_NEAR(s.side.y * s.at.z, 5.5f, 1e-4f) << "the side points from the road to the blanket";
        EXPECT_NEAR(std::sin(s.yaw), -1.0f, 1e-5f) << "the cloth turned along the road";
    }
    EXPECT_EQ(even_side.size(), 1u);
    EXPECT_EQ(odd_side.size(), 1u);
    EXPECT_NE(*even_side.begin(), *odd_side.begin()) << "slots 0, 2, 4 across from 1, 3, 5";

    // Something 0.7 m under the ray's start lifts the cloth onto it; nothing leaves it on the ground.
    const std::vector<koningsdag::Spot> raised = koningsdag::blanket_spots(
        island, road, 100.0f, nothing_blocks, [](glm::vec3) { return std::optional<float>(0.7f); });
    const float ground = worldgen::height_at(island, raised[0].at.x, raised[0].at.z);
    EXPECT_NEAR(raised[0].at.y, std::max(ground, 0.0f) + 0.5f, 1e-5f);
    EXPECT_NEAR(spots[0].at.y, std::max(ground, 0.0f), 1e-5f);
}

TEST(KoningsdagSpots, AShortRoadKeepsTheSlotsBetween4mAndFourShortOfItsEnd) {
    const worldgen::IslandLayout island;
    struct Case {
        const char* what;
        float along;
        std::vector<std::size_t> slots;
        std::vector<float> at;  // along the road, by slot kept
    };
    // A road of 40 m: a slot must lie in [4, 36).
    for (const Case& c : std::vector<Case>{
             {"s = 4 taken", 20.0f, {1, 2, 3, 4}, {4.0f, 14.0f, 25.0f, 35.0f}},
             {"s = 36 refused, the next nudge in", 21.0f, {1, 2, 3, 4}, {5.0f, 15.0f, 26.0f, 33.5f}},
         }) {
        const std::vector<koningsdag::Spot> spots =
            koningsdag::blanket_spots(island, straight(40.0f), c.along, nothing_blocks, no_hit);
        std::vector<std::size_t> slots;
        std::vector<float> at;
        for (const koningsdag::Spot& s : spots) slots.push_back(s.slot), at.push_back(s.along);
        EXPECT_EQ(slots, c.slots) << c.what;
        EXPECT_EQ(at, c.at) << c.what;
    }
}

TEST(KoningsdagSpots, ABlockedSpotTriesItsNudgesInOrder) {
    const worldgen::IslandLayout island;
    // A parked car over slot 0's first five nudges: only +7.5 m is free.
    std::vector<float> tried;
    const auto parked = [&](glm::vec3 centre, glm::quat) {
        if (centre.z > 0.0f && centre.x < 90.0f) tried.push_back(centre.x - 74.0f);
        return centre.x >= 68.9f && centre.x <= 79.1f;
    };
    const std::vector<koningsdag::Spot> spots = koningsdag::blanket_spots(island, straight(200.0f), 100.0f, parked, no_hit);
    EXPECT_EQ(tried, (std::vector<float>{0.0f, 2.5f, -2.5f, 5.0f, -5.0f, 7.5f}));
    ASSERT_FALSE(spots.empty());
    EXPECT_EQ(spots[0].slot, 0u);
    EXPECT_FLOAT_EQ(spots[0].along, 81.5f);
    EXPECT_FLOAT_EQ(spots[0].box_centre.y - std::max(worldgen::height_at(island, 81.5f, 5.5f), 0.0f), 1.0f)
        << "the box stands 1 m above the ground";
    // Blocked everywhere: no spot at all.
    EXPECT_TRUE(koningsdag::blanket_spots(island, straight(200.0f), 100.0f,
                                          [](glm::vec3, glm::quat) { return true; }, no_hit)
                    .empty());
}

TEST(KoningsdagDraws, TheSamePlaceDrawsTheSameMarketInOrange) {
    const worldgen::IslandLayout island;
    const std::vector<koningsdag::Spot> spots =
        koningsdag::blanket_spots(island, straight(200.0f), 100.0f, nothing_blocks, no_hit);
    const auto draw = [&](glm::vec3 place) {
        SplitMix64 rng{koningsdag::market_seed(place, 1337)};
        std::vector<koningsdag::Stall> stalls = koningsdag::dress_stalls(spots, 5, rng);
        std::vector<koningsdag::ShopperPlan> shoppers = koningsdag::plan_shoppers(island, {100.0f, 0.0f, 0.0f}, rng);
        return std::pair{stalls, shoppers};
    };
    const auto [stalls, shoppers] = draw({100.0f, 0.0f, 3.0f});
    const auto [again, again_shoppers] = draw({100.0f, 0.0f, 3.0f});
    const auto [elsewhere, elsewhere_shoppers] = draw({300.0f, 0.0f, 3.0f});
    ASSERT_EQ(stalls.size(), 6u);
    ASSERT_EQ(shoppers.size(), 10u);
    bool differs = false;
    std::size_t goods = 0;
    for (std::size_t i = 0; i < stalls.size(); ++i) {
        EXPECT_EQ(stalls[i].seller_look, again[i].seller_look);
        EXPECT_EQ(stalls[i].shout_timer, again[i].shout_timer);
        ASSERT_EQ(stalls[i].goods.size(), again[i].goods.size());
        for (std::size_t g = 0; g < stalls[i].goods.size(); ++g) {
            EXPECT_EQ(stalls[i].goods[g].mesh, again[i].goods[g].mesh);
            EXPECT_EQ(stalls[i].goods[g].at, again[i].goods[g].at);
            EXPECT_LT(stalls[i].goods[g].mesh, 5u);
            EXPECT_LE(std::abs(stalls[i].goods[g].at.x), 0.56f) << "on the cloth";
            EXPECT_LE(std::abs(stalls[i].goods[g].at.z), 0.3f) << "on the cloth";
        }
        goods += stalls[i].goods.size();
        differs = differs || !(stalls[i].seller_look == elsewhere[i].seller_look);
        EXPECT_GE(stalls[i].shout_timer, 1.0f);
        EXPECT_LT(stalls[i].shout_timer, 8.0f);
    }
    EXPECT_GT(goods, 6u) << "about four in five item places filled";
    EXPECT_LT(goods, 36u);
    EXPECT_TRUE(differs) << "another place, other sellers";
    std::set<std::uint8_t> hats;
    for (std::size_t i = 0; i < shoppers.size(); ++i) {
        const koningsdag::ShopperPlan& s = shoppers[i];
        EXPECT_EQ(s.look, again_shoppers[i].look);
        EXPECT_EQ(s.at, again_shoppers[i].at);
        EXPECT_EQ(s.wander, again_shoppers[i].wander);
        EXPECT_EQ(s.look.shirt, 9u) << "orange";
        EXPECT_EQ(s.look.hat_colour, 3u);
        EXPECT_FALSE(s.look.vest);
        hats.insert(s.look.hat);
        EXPECT_LE(std::abs(s.at.x - 100.0f), 12.0f);
        EXPECT_LE(std::abs(s.at.z), 12.0f);
        EXPECT_GE(s.shout_timer, 3.0f);
        EXPECT_LT(s.shout_timer, 15.0f);
        EXPECT_GE(s.wander, 0.5f);
        EXPECT_LT(s.wander, 4.0f);
    }
    for (const koningsdag::Stall& s : stalls) {
        hats.insert(s.seller_look.hat);
        EXPECT_EQ(s.seller_look.shirt, 9u);
    }
    for (const std::uint8_t h : hats)
        EXPECT_TRUE(h == characters::hat::kPartyHat || h == characters::hat::kCrown || h == characters::hat::kNone)
            << int(h);
}

TEST(KoningsdagMeshes, BuntingCrossesTheRoadSaggingAndBalloonsHangOnTheirStrings) {
    struct Case {
        float along, length;
        std::vector<float> at;
    };
    for (const Case& c : {Case{100.0f, 200.0f, {76.0f, 92.0f, 108.0f, 124.0f}}, Case{20.0f, 40.0f, {12.0f, 28.0f}},
                          Case{28.0f, 40.0f, {4.0f, 20.0f}}, Case{10.0f, 31.0f, {18.0f}}})
        EXPECT_EQ(koningsdag::bunting_spots(c.along, c.length), c.at) << c.along << " of " << c.length;

    // Half width 4: a span of 12 m, 26 pennants, each a string piece and a flag both ways round.
    const meshgen::MeshBuilder b = koningsdag::bunting_mesh(straight(200.0f), 50.0f);
    EXPECT_EQ(b.positions.size(), 26u * (24u + 3u + 3u));
    float low = 1e9f, high = -1e9f, far = 0.0f;
    for (const glm::vec3& p : b.positions) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
        far = std::max(far, std::abs(p.z));
        EXPECT_NEAR(p.x, 50.0f, 0.01f) << "straight across";
    }
    EXPECT_NEAR(high, 5.0f, 0.02f) << "tied 5 m up";
    EXPECT_NEAR(low, 5.0f - 0.7f - 0.32f, 0.03f) << "the middle flag hangs lowest";
    EXPECT_NEAR(far, 6.0f, 0.02f);
    // Each flag is shown from both sides: its two copies face opposite ways.
    EXPECT_NEAR(glm::dot(b.normals[24], b.normals[27]), -1.0f, 1e-4f);

    const meshgen::MeshBuilder balloons = koningsdag::balloon_mesh();
    const glm::vec3 anchor{0.75f, 0.0f, 0.55f};
    float nearest = 1e9f, top = 0.0f;
    for (const glm::vec3& p : balloons.positions) {
        nearest = std::min(nearest, glm::distance(p, anchor));
        top = std::max(top, p.y);
    }
    EXPECT_LT(nearest, 0.01f) << "the strings start at the blanket's corner";
    EXPECT_NEAR(top, 1.7f + 0.36f + 0.22f + 0.25f, 0.01f);

    // Slots share colour pairs round four; the fourth pair is green and cream.
    const meshgen::MeshBuilder red = koningsdag::blanket_mesh(0), green = koningsdag::blanket_mesh(3);
    EXPECT_EQ(red.colours[0], eng::srgb_to_linear(glm::vec4(0.85f, 0.1f, 0.12f, 1.0f)));
    EXPECT_EQ(red.colours[24], glm::vec4(1.0f)) << "white squares between";
    EXPECT_EQ(green.colours[24], eng::srgb_to_linear(glm::vec4(0.95f, 0.9f, 0.7f, 1.0f)));
    EXPECT_EQ(red.positions.size(), 48u * 24u);
}

namespace {

// The chain on a 200 m road along x at z = 0, with physics, people and assets: a request
// anywhere builds or cancels a market as the real start would.
struct MarketStart {
    test::HeadlessApp app;
    test::TestCharacterAssets people;
    eng::LogCapture log;
    explicit MarketStart(float road_length = 200.0f) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
        app.init_resource<economy::Stats>().init_resource<player::PlayerState>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.insert_resource(people.set);
        entry::add_game_physics(app);
        worldgen::IslandLayout island;
        island.seed = 1337;
        island.roads = {straight(road_length)};
        worldgen::Town dutch;
        dutch.name = "Klompendam";
        dutch.culture = 3;
        dutch.centre = {100.0f, 300.0f};
        island.towns = {dutch};
        app.insert_resource(std::move(island));
        app.collect<common::Notify>();
        app.add_plugins(happenings::HappeningsPlugin{});
        app.frames(1);
    }
    eng::World& world() { return app.world(); }
    void ask(glm::vec3 at) {
        happenings::Happenings& h = *world().resource_mut<happenings::Happenings>();
        h.current = happenings::kKingsDay;
        h.time_left = 200.0f;
        h.wait = 400.0f;
        world().resource_mut<koningsdag::Market>()->request = at;
        app.frames(2);
    }
    template <typename... C>
    std::size_t count() {
        std::size_t n = 0;
        world().query<eng::Entity, eng::With<C>...>().each([&](eng::Entity) { ++n; });
        return n;
    }
    std::vector<glm::vec3> blankets() {
        std::vector<glm::vec3> at;
        world().query<const koningsdag::Blanket&, const eng::Transform&>().each(
            [&](const koningsdag::Blanket&, const eng::Transform& t) { at.push_back(t.translation); });
        std::sort(at.begin(), at.end(), [](glm::vec3 a, glm::vec3 b) { return a.x < b.x; });
        return at;
    }
    eng::Entity block(glm::vec3 at, glm::vec3 size, bool ground = false) {
        const eng::Entity e = world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                                            eng::Transform::from_translation(at));
        if (ground) world().insert(e, terrain::TerrainColliderChunk{});
        app.frames(1);
        return e;
    }
};

}  // namespace

TEST(KoningsdagStart, ARequest49_9mFromTheRoadOpensTheMarketAt50mItIsCancelled) {
    struct Case {
        float z;
        bool opens;
    };
    for (const Case& c : {Case{49.9f, true}, Case{50.0f, false}}) {
        MarketStart m;
        m.ask({100.0f, 0.0f, c.z});
        EXPECT_FALSE(m.world().resource<koningsdag::Market>()->request) << "taken either way";
        const happenings::Happenings& h = *m.world().resource<happenings::Happenings>();
        const auto& notices = m.app.collected<common::Notify>();
        if (!c.opens) {
            EXPECT_EQ(h.current, happenings::kNone) << c.z;
            EXPECT_EQ(h.time_left, 0.0f);
            EXPECT_EQ(h.wait, 30.0f);
            EXPECT_EQ(m.count<happenings::Part>(), 0u);
            EXPECT_TRUE(notices.empty());
            continue;
        }
        EXPECT_EQ(h.current, happenings::kKingsDay);
        EXPECT_EQ(m.count<koningsdag::Blanket>(), 6u);
        EXPECT_EQ(m.count<koningsdag::Seller>(), 6u);
        EXPECT_EQ(m.count<koningsdag::Shopper>(), 10u);
        EXPECT_EQ((m.count<koningsdag::Seller, npc::Pedestrian, characters::Character>()), 6u) << "sellers are people";
        EXPECT_EQ((m.count<common::Interactable, common::Hint, eng::Collider, koningsdag::Blanket>()), 6u);
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[0].text, "KONINGSDAG IN KLOMPENDAM! THE VRIJMARKT IS ON");
        EXPECT_EQ(notices[0].kind, 0);
        EXPECT_EQ(notices[1].kind, 2);
        EXPECT_EQ(m.world().resource<koningsdag::Market>()->town, "Klompendam");
        EXPECT_EQ(m.world().resource<koningsdag::Market>()->goods.size(), 5u);
        EXPECT_TRUE(m.log.contains(eng::LogLevel::Info, "[koningsdag] 6 blankets on road 0 in Klompendam"));
        // Each blanket its seller, standing 1.3 m beyond it away from the road.
        m.world().query<const koningsdag::Blanket&, const eng::Transform&>().each(
            [&](const koningsdag::Blanket& b, const eng::Transform& t) {
                const npc::Pedestrian* walk = m.world().get<npc::Pedestrian>(b.seller);
                ASSERT_TRUE(walk);
                EXPECT_NEAR(std::abs(walk->home.y), std::abs(t.translation.z) + 1.3f, 1e-3f);
                EXPECT_EQ(walk->roam_radius, 1.0f);
            });
        // Slots 4 and 5 reuse the cloths of 0 and 1; the first four differ.
        std::map<float, eng::Handle<eng::Mesh>> cloth;
        m.world().query<const koningsdag::Blanket&, const eng::Transform&, const eng::Mesh3d&>().each(
            [&](const koningsdag::Blanket&, const eng::Transform& t, const eng::Mesh3d& mesh) {
                cloth[t.translation.x] = mesh.mesh;
            });
        std::vector<eng::AssetId> by_slot;
        for (const auto& [x, h] : cloth) by_slot.push_back(h.id());
        ASSERT_EQ(by_slot.size(), 6u);
        EXPECT_EQ(by_slot[4], by_slot[0]);
        EXPECT_EQ(by_slot[5], by_slot[1]);
        EXPECT_EQ(std::set<eng::AssetId>(by_slot.begin(), by_slot.begin() + 4).size(), 4u);
    }
}

TEST(KoningsdagStart, WhatStandsInASpotMovesItButTheGroundNeverDoes) {
    // A slope of ground colliders rising through every box, and a parked van on slot 0's spot.
    MarketStart m;
    m.block({100.0f, 0.5f, 0.0f}, {300.0f, 1.0f, 40.0f}, true);
    m.block({74.0f, 1.0f, 5.5f}, {4.5f, 2.0f, 2.0f});
    m.ask({100.0f, 0.0f, 3.0f});
    const std::vector<glm::vec3> at = m.blankets();
    ASSERT_EQ(at.size(), 6u) << "the ground blocks nothing";
    EXPECT_NEAR(at[0].x, 74.0f + 5.0f, 1e-3f) << "0, +2.5 and -2.5 m are under the van; +5 m is clear";
    EXPECT_NEAR(at[0].y, 1.0f, 1e-3f) << "on the collider below, not the grid";
    EXPECT_NEAR(at[1].x, 84.0f, 1e-3f) << "the other slots as they were";
}

TEST(KoningsdagStart, WithNoBlanketNoShoppersAndNoNotices) {
    MarketStart m;
    m.block({100.0f, 1.0f, 0.0f}, {300.0f, 2.0f, 40.0f});
    m.ask({100.0f, 0.0f, 3.0f});
    EXPECT_EQ(m.count<happenings::Part>(), 0u);
    EXPECT_TRUE(m.app.collected<common::Notify>().empty());
    EXPECT_EQ(m.world().resource<happenings::Happenings>()->current, happenings::kNone);
    EXPECT_EQ(m.world().resource<happenings::Happenings>()->wait, 30.0f);
    EXPECT_EQ(m.world().resource<koningsdag::Market>()->town, "") << "the town kept its old value";
    EXPECT_FALSE(m.log.contains(eng::LogLevel::Info, "[koningsdag]"));
}

TEST(KoningsdagStart, TheEndTakesTheStallsAndLetsThePeopleWalkOn) {
    MarketStart m;
    m.ask({100.0f, 0.0f, 3.0f});
    const std::size_t goods = m.count<happenings::Part, eng::ChildOf>();
    EXPECT_GE(goods, 6u) << "the balloons at least";
    m.world().resource_mut<happenings::Happenings>()->time_left = 0.001f;
    m.app.frames(2);
    EXPECT_EQ(m.count<koningsdag::Blanket>(), 0u);
    EXPECT_EQ(m.count<happenings::Part>(), 0u) << "goods, balloons and bunting gone with them";
    EXPECT_EQ(m.count<koningsdag::Seller>() + m.count<koningsdag::Shopper>(), 0u);
    EXPECT_EQ((m.count<npc::Pedestrian, characters::Character>()), 16u) << "the people stay, as walkers";
}
