// The secret sites: where a world hides them, their scenes, finding them, the door and the rumours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "economy/economy.h"
#include "engine/physics.h"
#include "explore/explore.h"
#include "feedback/feedback.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "props/planting.h"
#include "secrets/secrets.h"
#include "support/app.h"
#include "support/layout.h"
#include "worldgen/queries.h"

namespace {

using secrets::SITES;
using secrets::SitePlacement;
using secrets::SiteScenery;

float across(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }
bool placed(glm::vec3 p) { return p.x < 90000.0f; }

// West of x = 0 a high plateau, east of it low rolling grass: high ground, woods and fields, no
// beach and no sea edge.
worldgen::IslandLayout two_halves(std::uint64_t seed) {
    worldgen::IslandLayout layout = test::grid_layout(1025, 1025, [](std::size_t c, std::size_t) {
        return c < 512 ? 30.0f : 1.5f;
    });
    layout.seed = seed;
    return layout;
}

TEST(SecretSites, TheSameSeedHidesTheSameSitesFacingTheSameWays) {
    const landmarks::LandmarkSites none;
    const secrets::SitePlan a = secrets::plan_sites(two_halves(7), none, 10);
    const secrets::SitePlan b = secrets::plan_sites(two_halves(7), none, 10);
    ASSERT_EQ(a.positions.size(), secrets::kSiteCount);
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.yaws, b.yaws);
    EXPECT_EQ(a.tree, b.tree);
    ASSERT_TRUE(a.tree);
    EXPECT_LT(*a.tree, 6u) << "only the first six tree models are asked for";
    const secrets::SitePlan other = secrets::plan_sites(two_halves(8), none, 10);
    EXPECT_NE(a.positions, other.positions) << "another seed, other places";
}

// The planting and the sites in one world: whatever the planting grew on a scene, and a tree set
// on every spot by hand, is gone once the sites are up; a tree beside a scene stays.
TEST(SecretSites, NoTreeStandsInAScene) {
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    props::PropAssets assets;
    for (std::uint8_t k = 0; k < 10; ++k)
        assets.tree_variants.push_back(
            {app.world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh{}), 0.4f, k, 3.0f, {}});
    const landmarks::LandmarkSites none;
    const secrets::SitePlan plan = secrets::plan_sites(two_halves(1337), none, assets.tree_variants.size());
    app.insert_resource(std::move(assets));
    app.init_resource<props::TreeEdits>();
    app.insert_resource(landmarks::LandmarkSites{});
    app.insert_resource(two_halves(1337));
    app.init_resource<secrets::SecretSites>();
    app.add_systems(eng::Startup, eng::systems<props::plant_trees>());
    app.add_systems(eng::Update, eng::systems<secrets::spawn_sites>());

    std::vector<eng::Entity> beside;
    for (const glm::vec3& at : plan.positions) {
        if (!placed(at)) continue;
        app.world().spawn(props::Tree{}, eng::Transform{at});
        beside.push_back(app.world().spawn(props::Tree{}, eng::Transform{at + glm::vec3(14.0f, 0.0f, 0.0f)}));
    }
    ASSERT_GT(beside.size(), 20u);
    app.update();

    const secrets::SecretSites& sites = *app.world().resource<secrets::SecretSites>();
    ASSERT_EQ(sites.boxes.size(), beside.size());
    std::size_t trees = 0;
    for (auto [tree, t] : app.world().query<const props::Tree&, const eng::Transform&>()) {
        ++trees;
        for (const secrets::SiteBox& box : sites.boxes)
            EXPECT_FALSE(secrets::in_site_box(box, t.translation.x, t.translation.z, 0.0f))
                << "tree " << tree.id << " at " << t.translation.x << ", " << t.translation.z;
    }
    EXPECT_GT(trees, 1000u) << "the planting grew its trees";
    std::size_t kept = 0;
    for (const eng::Entity e : beside) kept += app.world().alive(e) ? 1 : 0;
    EXPECT_GT(kept, beside.size() / 2) << "a tree clear of every scene stays";
}

TEST(SecretSites, ASceneBoxTurnsWithItsSite) {
    const secrets::SiteBox box{{10.0f, 20.0f}, 0.5f * 3.14159265f, {-2.0f, -0.5f}, {2.0f, 0.5f}};
    // A quarter turn: the box's long side runs along z.
    EXPECT_TRUE(secrets::in_site_box(box, 10.0f, 21.8f, 0.0f));
    EXPECT_FALSE(secrets::in_site_box(box, 11.8f, 20.0f, 0.0f));
    EXPECT_TRUE(secrets::in_site_box(box, 11.8f, 20.0f, 1.5f)) << "within the margin";
}

TEST(SecretSites, RowsKeepTheirDistanceAndFallBackToFieldsCloser) {
    const landmarks::LandmarkSites none;
    const worldgen::IslandLayout layout = two_halves(1337);
    const secrets::SitePlan plan = secrets::plan_sites(layout, none, 10);
    ASSERT_EQ(plan.positions.size(), secrets::kSiteCount);
    for (std::size_t i = 0; i < secrets::kSiteCount; ++i) {
        const glm::vec3 p = plan.positions[i];
        ASSERT_TRUE(placed(p)) << SITES[i].name << ": fields stand in for any class that has no ground";
        EXPECT_FLOAT_EQ(p.y, worldgen::height_at(layout, p.x, p.z));
        if (SITES[i].placement == SitePlacement::Summit) continue;
        // No beach, no sea edge here: those rows fall back, and may come within 140 m.
        const bool fallback = SITES[i].placement == SitePlacement::Beach || SITES[i].placement == SitePlacement::SeaEdge;
        // High ground and fields have room to spare here; the woods follow the noise and may be short.
        const bool roomy = SITES[i].placement == SitePlacement::HighGround || SITES[i].placement == SitePlacement::Field;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GT(across(p, plan.positions[j]), roomy ? 140.0f : 60.0f) << SITES[i].name << " and " << SITES[j].name;
        if (fallback) {
            const auto on_field = std::any_of(plan.candidates.begin(), plan.candidates.end(), [&](const secrets::Candidate& c) {
                return c.placement == SitePlacement::Field && c.x == p.x && c.z == p.z;
            });
            EXPECT_TRUE(on_field) << SITES[i].name;
        }
    }
    EXPECT_GT(plan.positions[0].y, 29.0f) << "the chair is on the plateau";
}

TEST(SecretSites, RowsWithNowhereToGoStayFarAwayAndAreNeverFound) {
    // All of it one high plateau: only high ground, so beaches, woods and fields have nowhere.
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, 20.0f);
    layout.seed = 5;
    const secrets::SitePlan plan = secrets::plan_sites(layout, {}, 10);
    for (std::size_t i = 0; i < secrets::kSiteCount; ++i) {
        const SitePlacement kind = SITES[i].placement;
        const bool has_ground = kind == SitePlacement::Summit || kind == SitePlacement::HighGround;
        EXPECT_EQ(placed(plan.positions[i]), has_ground) << SITES[i].name;
        if (!has_ground) {
            EXPECT_EQ(plan.positions[i], glm::vec3(secrets::kUnplaced));
        }
    }
    EXPECT_FALSE(plan.tree) << "the upside-down tree's row has no place, so no tree is drawn";
}

TEST(SecretSites, TownsRoadsAndTheRunwayKeepCandidatesAway) {
    worldgen::IslandLayout layout = two_halves(11);
    worldgen::Town town;
    town.centre = {300.0f, 0.0f};
    town.radius = 100.0f;
    layout.towns.push_back(town);
    worldgen::Road road;
    road.points = {{-900.0f, 1.5f, 400.0f}, {900.0f, 1.5f, 400.0f}};
    road.lengths = {0.0f, 1800.0f};
    layout.roads.push_back(road);
    layout.runway = test::footprint({-400.0f, -400.0f}, {1.0f, 0.0f}, 200.0f, 40.0f);
    landmarks::LandmarkSites marks;
    marks.sites.push_back(landmarks::LandmarkSite{{}, {-300.0f, 30.0f, 500.0f}, 0.0f, 80.0f});
    const secrets::SitePlan plan = secrets::plan_sites(layout, marks, 10);
    ASSERT_FALSE(plan.candidates.empty());
    for (const secrets::Candidate& c : plan.candidates) {
        const glm::vec2 at{c.x, c.z};
        EXPECT_GE(glm::length(at - town.centre), 160.0f);
        const float to_road = std::abs(c.x) <= 900.0f ? std::abs(c.z - 400.0f)
                                                      : glm::length(at - glm::vec2(std::copysign(900.0f, c.x), 400.0f));
        EXPECT_GE(to_road, 14.0f) << "the road";
        EXPECT_GT(glm::length(at - layout.runway.centre), 140.0f) << "0.7 of the runway's length along its axis";
        EXPECT_GE(glm::length(at - glm::vec2(-300.0f, 500.0f)), 80.0f) << "the landmark";
    }
}

// ---- scenery ----

TEST(SecretScenery, EveryKindIsAWholeMeshAndTheSharedOnesAreEmpty) {
    for (std::uint8_t k = 0; k < secrets::kSceneryKinds; ++k) {
        const auto kind = static_cast<SiteScenery>(k);
        const meshgen::MeshBuilder m = secrets::build_site_mesh(kind);
        SCOPED_TRACE(int(k));
        if (kind == SiteScenery::UpsideDownTree || kind == SiteScenery::Bench) {
            EXPECT_TRUE(m.positions.empty() && m.indices.empty());
            continue;
        }
        ASSERT_FALSE(m.positions.empty());
        EXPECT_EQ(m.normals.size(), m.positions.size());
        EXPECT_EQ(m.colours.size(), m.positions.size());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        for (const std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
        for (const glm::vec3& p : m.positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    }
}

TEST(SecretScenery, TheDoorwayIsOpenAndTheLeafSwingsOutOnThePlusZSide) {
    const meshgen::MeshBuilder door = secrets::build_site_mesh(SiteScenery::Door);
    bool leaf_out = false;
    for (const glm::vec3& p : door.positions) {
        // Within the frame's depth the opening is clear, but for the leaf's hinged edge.
        const bool in_opening = std::abs(p.x) < 0.43f && p.y > 0.01f && p.y < 2.16f && std::abs(p.z) < 0.12f;
        EXPECT_FALSE(in_opening) << p.x << ", " << p.y << ", " << p.z;
        leaf_out |= p.z > 0.6f;
    }
    EXPECT_TRUE(leaf_out);
    // The doorway test of the door matches the opening.
    EXPECT_TRUE(secrets::in_doorway({0.0f, 1.0f, 0.0f}));
}

TEST(SecretScenery, RingsAndTheCapsuleReachBelowTheGround) {
    for (const SiteScenery kind : {SiteScenery::Hole, SiteScenery::CropCircle, SiteScenery::TimeCapsule}) {
        const meshgen::MeshBuilder m = secrets::build_site_mesh(kind);
        const float lowest = std::min_element(m.positions.begin(), m.positions.end(), [](auto a, auto b) {
                                 return a.y < b.y;
                             })->y;
        EXPECT_LT(lowest, 0.0f) << int(kind);
    }
}

// ---- discovery ----

TEST(SecretDiscovery, TheReachIsNineMetresOnFootThirteenInACarAndCountsHeight) {
    struct Case {
        glm::vec3 player;
        bool in_vehicle;
        bool found;
    };
    const glm::vec3 site{100.0f, 5.0f, 100.0f};
    for (const Case& c : {Case{{109.0f, 5.0f, 100.0f}, false, true}, Case{{109.01f, 5.0f, 100.0f}, false, false},
                          Case{{113.0f, 5.0f, 100.0f}, true, true}, Case{{113.1f, 5.0f, 100.0f}, true, false},
                          Case{{101.0f, 15.0f, 100.0f}, false, false}}) {
        secrets::SecretSites sites;
        sites.positions.assign(secrets::kSiteCount, glm::vec3(secrets::kUnplaced));
        sites.positions[3] = site;
        std::uint64_t mask = 0;
        const secrets::Discovery d = secrets::discover(sites, mask, c.player, c.in_vehicle, 0.016f);
        EXPECT_EQ(mask == (1u << 3), c.found) << c.player.x << " " << c.player.y;
        EXPECT_EQ(d.found.size(), c.found ? 1u : 0u);
    }
}

TEST(SecretDiscovery, UnfoundSitesNearbySparkleEveryPointTwoSeconds) {
    secrets::SecretSites sites;
    sites.positions.assign(secrets::kSiteCount, glm::vec3(secrets::kUnplaced));
    sites.positions[0] = {50.0f, 0.0f, 0.0f};   // near
    sites.positions[1] = {200.0f, 0.0f, 0.0f};  // too far to see
    sites.positions[2] = {-60.0f, 0.0f, 0.0f};  // near, but found
    std::uint64_t mask = 1u << 2;
    std::vector<int> sparkling_frames;
    for (int frame = 0; frame < 50; ++frame) {
        const secrets::Discovery d = secrets::discover(sites, mask, glm::vec3(0.0f), false, 0.1f);
        if (!d.sparkles.empty()) {
            EXPECT_EQ(d.sparkles, std::vector<std::size_t>{0});
            sparkling_frames.push_back(frame);
        }
    }
    // The timer starts at 0: the first frame sparkles, then every twelfth one.
    EXPECT_EQ(sparkling_frames, (std::vector<int>{0, 12, 24, 36, 48}));
}

TEST(SecretDiscovery, TreasuresPayDouble) {
    for (std::size_t row = 0; row < secrets::kSiteCount; ++row) {
        const bool treasure = SITES[row].scenery == SiteScenery::Chest;
        EXPECT_EQ(secrets::site_reward(row), treasure ? 300 : 150) << SITES[row].name;
    }
}

eng::GlobalTransform placed_at(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

// The plugin on its own, the player's body at the origin.
struct SitesScene {
    test::HeadlessApp app{std::chrono::milliseconds(100)};
    eng::Entity body;

    SitesScene() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>().init_resource<economy::Stats>();
        app.init_resource<explore::Discoveries>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.collect<economy::Earn>().collect<common::Notify>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.collect<common::SpawnFx>();
        app.add_plugins(secrets::SecretsPlugin{});
        body = app.world().spawn(placed_at(glm::vec3(0.0f)));
        player::PlayerState state;
        state.body = body;
        app.insert_resource(state);
    }
};

TEST(SecretDiscovery, TwoSitesInOneFrameAreFoundInTableOrderEachWithItsOwnFanfare) {
    SitesScene scene;
    secrets::SecretSites* sites = scene.app.world().resource_mut<secrets::SecretSites>();
    sites->spawned = true;
    sites->positions.assign(secrets::kSiteCount, glm::vec3(secrets::kUnplaced));
    sites->positions[15] = {3.0f, 0.0f, 0.0f};  // the payphone
    sites->positions[4] = {0.0f, 0.0f, 4.0f};   // a treasure
    scene.app.frames(2);

    std::vector<std::string> names;
    for (const common::Notify& n : scene.app.collected<common::Notify>())
        if (n.kind == 0) names.push_back(n.text);
    EXPECT_EQ(names, (std::vector<std::string>{"Pirate Treasure  (1/30)", "The Last Payphone  (2/30)"}));
    const auto& earned = scene.app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 2u);
    EXPECT_EQ(earned[0].reason, "SECRET: Pirate Treasure");
    EXPECT_EQ(earned[0].amount, 300);
    EXPECT_EQ(earned[1].amount, 150);
    EXPECT_FALSE(earned[0].chaos);
    const auto& sounds = scene.app.collected<common::PlaySfx>();
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].sound, common::Sfx::Success);
    EXPECT_EQ(sounds[1].sound, common::Sfx::PhoneRing) << "the payphone rings";
    EXPECT_EQ(scene.app.collected<feedback::Stamp>().size(), 2u);
    const explore::Discoveries& found = *scene.app.world().resource<explore::Discoveries>();
    EXPECT_EQ(found.secrets, (1u << 4) | (1u << 15));
    EXPECT_TRUE(found.dirty);
    EXPECT_EQ(scene.app.world().resource<economy::Stats>()->secretsfound, 2u);
}

// ---- the door ----

TEST(SecretDoor, OnlyTheOpeningItselfCounts) {
    struct Case {
        glm::vec3 local;
        bool in;
    };
    for (const Case& c : {Case{{0.0f, 0.0f, 0.0f}, true}, Case{{0.49f, 2.19f, 0.34f}, true},
                          Case{{0.0f, 2.2f, 0.0f}, false}, Case{{0.5f, 1.0f, 0.0f}, false},
                          Case{{-0.5f, 1.0f, 0.0f}, false}, Case{{0.0f, 1.0f, 0.35f}, false},
                          Case{{0.0f, -0.01f, 0.0f}, false}})
        EXPECT_EQ(secrets::in_doorway(c.local), c.in) << c.local.x << ", " << c.local.y << ", " << c.local.z;
}

// Rolling land in the middle of the sea, a smooth hill on it.
worldgen::IslandLayout rolling_island() {
    return test::grid_layout(1025, 1025, [](std::size_t c, std::size_t r) {
        const float x = float(c) * 2.0f - 1024.0f, z = float(r) * 2.0f - 1024.0f;
        if (std::abs(x) > 700.0f || std::abs(z) > 700.0f) return -8.0f;
        return 6.0f + 40.0f * std::exp(-(x * x + z * z) / 40000.0f) + 3.0f * std::sin(x / 37.0f);
    });
}

TEST(SecretDoor, TheDestinationIsFarFlatDryAndOnTheIsland) {
    const worldgen::IslandLayout layout = rolling_island();
    std::vector<glm::vec3> trips;
    for (const double elapsed : {1.0, 2.5, 60.0, 1234.5}) {
        const glm::vec3 from{100.0f, 10.0f, -50.0f};
        const std::optional<glm::vec3> to = secrets::door_destination(layout, from, elapsed);
        ASSERT_TRUE(to);
        EXPECT_GT(across(*to, from), 400.0f);
        EXPECT_GT(to->y, 1.0f);
        EXPECT_FLOAT_EQ(to->y, worldgen::height_at(layout, to->x, to->z));
        EXPECT_GT(secrets::flatness(layout, to->x, to->z), 0.9f);
        EXPECT_LE(std::abs(to->x), 819.2f);
        EXPECT_LE(std::abs(to->z), 819.2f);
        trips.push_back(*to);
    }
    EXPECT_NE(trips[0], trips[1]) << "another moment, another place";
    EXPECT_FALSE(secrets::door_destination(test::flat_layout(1025, 1025, -5.0f), glm::vec3(0.0f), 1.0))
        << "no dry land: nowhere to go";
}

struct DoorScene : SitesScene {
    eng::Entity door;
    DoorScene() {
        app.insert_resource(rolling_island());
        // The door turned a quarter round: its opening runs along world z.
        const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(20.0f, 0.0f, 0.0f)),
                                        glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        door = app.world().spawn(eng::GlobalTransform{m}, secrets::Portal{});
        app.world().resource_mut<secrets::SecretSites>()->spawned = true;
    }
    void stand(glm::vec3 at) { *app.world().get_mut<eng::GlobalTransform>(body) = placed_at(at); }
    std::size_t trips() {
        return std::size_t(std::count_if(app.collected<common::Notify>().begin(), app.collected<common::Notify>().end(),
                                         [](const common::Notify& n) { return n.kind == 1; }));
    }
};

TEST(SecretDoor, WalkingThroughSendsThePlayerOnceEveryThreeSecondsAndNeverInACar) {
    DoorScene scene;
    scene.app.world().insert(scene.body, eng::Transform::from_translation({20.0f, 1.0f, 0.3f}));
    scene.stand({20.0f, 1.0f, 0.3f});  // in the doorway, 0.3 m along the turned door's own x
    scene.app.frames(1);
    ASSERT_EQ(scene.trips(), 1u);
    EXPECT_EQ(scene.app.collected<common::Notify>().back().text, "THE DOOR OPENED ONTO SOMEWHERE ELSE ENTIRELY.");
    const glm::vec3 moved = scene.app.world().get<eng::Transform>(scene.body)->translation;
    EXPECT_GT(across(moved, {20.0f, 1.0f, 0.3f}), 400.0f);
    const auto& flashes = scene.app.collected<common::SpawnFx>();
    ASSERT_FALSE(flashes.empty());
    EXPECT_EQ(flashes.back().kind, common::FxKind::Flash);
    EXPECT_EQ(flashes.back().at, glm::vec3(20.0f, 2.0f, 0.3f));

    // Still standing in it (the transform is held here): nothing for three seconds.
    scene.stand({20.0f, 1.0f, 0.3f});
    scene.app.frames(28);
    EXPECT_EQ(scene.trips(), 1u);
    scene.app.frames(3);
    EXPECT_EQ(scene.trips(), 2u);

    // Beside the frame, on top of it, or through it at the wheel: nothing.
    DoorScene beside;
    for (const glm::vec3 at : {glm::vec3(20.0f, 1.0f, 0.55f), glm::vec3(20.0f, 2.3f, 0.0f)}) {
        beside.stand(at);
        beside.app.frames(1);
    }
    const eng::Entity car = beside.app.world().spawn(placed_at({20.0f, 1.0f, 0.0f}));
    beside.app.world().resource_mut<player::PlayerState>()->vehicle = car;
    beside.stand({20.0f, 1.0f, 0.0f});
    beside.app.frames(2);
    EXPECT_EQ(beside.trips(), 0u);
}

// ---- rumours ----

TEST(SecretRumours, PlacesAreWordedByCompassAndRoundedDistance) {
    struct Case {
        glm::vec2 target;
        std::string phrase;
    };
    for (const Case& c : {Case{{0.0f, -1000.0f}, "north, about 1000 m"}, Case{{0.0f, -1000.1f}, "north, a good 1.0 km"},
                          Case{{0.0f, -10.0f}, "north, about 50 m"}, Case{{340.0f, 0.0f}, "east, about 350 m"},
                          Case{{0.0f, 1400.0f}, "south, a good 1.4 km"}, Case{{-200.0f, 0.0f}, "west, about 200 m"},
                          Case{{300.0f, -300.0f}, "north-east, about 400 m"},
                          Case{{-300.0f, 300.0f}, "south-west, about 400 m"}})
        EXPECT_EQ(secrets::place_phrase({0.0f, 0.0f}, c.target), c.phrase);
    EXPECT_EQ(secrets::place_phrase({0.0f, 0.0f}, {NAN, 0.0f}).substr(0, 6), "north,") << "not a number counts as north";
}

TEST(SecretRumours, NearestPointKeepsTheFirstOfEquals) {
    const std::vector<glm::vec3> points{{10.0f, 0.0f, 0.0f}, {-10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, -5.0f}};
    EXPECT_EQ(secrets::nearest_point(points, points[0], glm::vec3(0.0f)), points[2]);
    EXPECT_EQ(secrets::nearest_point(points, points[0], {0.0f, 20.0f, 0.0f}), points[2]) << "in three dimensions";
}

TEST(SecretRumours, NothingLeftToTellSaysNothingAndDrawsNothing) {
    secrets::SecretSites sites;
    sites.positions.assign(secrets::kSiteCount, glm::vec3(100.0f, 0.0f, 0.0f));
    const std::vector<glm::vec3> gnomes{{50.0f, 0.0f, 0.0f}, {60.0f, 0.0f, 0.0f}};
    landmarks::LandmarkSites marks;
    marks.sites.push_back(landmarks::LandmarkSite{{}, {0.0f, 0.0f, -600.0f}, 0.0f, 20.0f, landmarks::LandmarkKind::Donut});
    secrets::GossipViews views;
    views.gnomes_found = 0b11;
    views.gnome_spots = gnomes;
    views.landmarks = &marks;
    views.sights_seen = 1u << 4;
    views.sites = &sites;
    views.secrets_found = (std::uint64_t(1) << secrets::kSiteCount) - 1;
    std::uint64_t state = 42;
    EXPECT_FALSE(secrets::gossip_hint(glm::vec3(0.0f), views, state));
    EXPECT_EQ(state, 42u);

    // The donut unvisited: its line, and one step of the state.
    views.sights_seen = 0;
    const std::optional<std::string> donut = secrets::gossip_hint(glm::vec3(0.0f), views, state);
    ASSERT_TRUE(donut);
    EXPECT_EQ(*donut, "Have you seen The Giant Donut (not edible)? It's north, about 600 m. Life-changing. Slightly.");
    SplitMix64 one{42};
    one.next_u64();
    EXPECT_EQ(state, one.state);
}

TEST(SecretRumours, TheLastUnfoundSecretIsToldWhateverTheDraw) {
    secrets::SecretSites sites;
    sites.positions.assign(secrets::kSiteCount, glm::vec3(secrets::kUnplaced));
    sites.positions[7] = {0.0f, 3.0f, 250.0f};
    sites.positions[8] = {0.0f, 3.0f, 20.0f};
    secrets::GossipViews views;
    views.sites = &sites;
    views.secrets_found = ~(std::uint64_t(1) << 7 | std::uint64_t(1) << 12);  // 12 is unplaced
    for (std::uint64_t state : {0ull, 1ull, 77ull, 123456789ull}) {
        const std::optional<std::string> line = secrets::gossip_hint(glm::vec3(0.0f), views, state);
        ASSERT_TRUE(line);
        EXPECT_EQ(*line, "I heard a rumour. \"A door, standing in a field. Walk through it.\" Somewhere south, about 250 m.");
    }
}

}  // namespace
