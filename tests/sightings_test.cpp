// Rare sightings: the director's timing, kinds and placement, the watch that pays, the models,
// how the apparitions move and leave, and the Rainbow Cow's luck.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "explore/explore.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sightings/sightings.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "worldgen/queries.h"

namespace {

using sightings::Apparition;
using sightings::SightingDirector;

constexpr float kPi = 3.14159265f;

// The plugin with what its systems read, and a camera at `eye` looking along -Z.
struct SightingsScene {
    test::HeadlessApp app;
    eng::Entity camera;

    explicit SightingsScene(eng::Duration frame = std::chrono::milliseconds(100), bool physics = false) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<economy::Earn>().add_message<feedback::Stamp>().init_resource<economy::Stats>();
        app.init_resource<explore::Discoveries>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.collect<economy::Earn>().collect<common::Notify>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.collect<common::SpawnFx>();
        app.add_plugins(eng::TransformPlugin{});
        if (physics) app.add_plugins(eng::PhysicsPlugin{});
        app.add_plugins(sightings::SightingsPlugin{});
        camera = app.world().spawn(eng::Transform{}, common::MainCamera{});
    }
    SightingDirector& director() { return *app.world().resource_mut<SightingDirector>(); }
    std::vector<std::pair<eng::Entity, Apparition>> apparitions() {
        std::vector<std::pair<eng::Entity, Apparition>> out;
        app.world().query<eng::Entity, const Apparition&>().each(
            [&](eng::Entity e, const Apparition& a) { out.emplace_back(e, a); });
        return out;
    }
    std::vector<std::string> notices(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
};

worldgen::IslandLayout open_sea() { return test::flat_layout(1025, 1025, -10.0f); }

// ---- the director ----

TEST(SightingsDirector, TheFirstPassBuildsFiveModelsAndThreeMaterialsOnce) {
    SightingsScene scene;
    scene.app.frames(1);
    const auto meshes = scene.app.world().resource<eng::Assets<eng::Mesh>>()->len();
    const auto materials = scene.app.world().resource<eng::Assets<eng::StandardMaterial>>()->len();
    EXPECT_EQ(meshes, 5u);
    EXPECT_EQ(materials, 3u);
    ASSERT_TRUE(scene.director().models);
    EXPECT_EQ(scene.director().models->size(), 5u);
    scene.app.frames(5);
    EXPECT_EQ(scene.app.world().resource<eng::Assets<eng::Mesh>>()->len(), meshes);
    EXPECT_EQ(scene.app.world().resource<eng::Assets<eng::StandardMaterial>>()->len(), materials);
    const eng::StandardMaterial* ghost =
        scene.app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(scene.director().ghost_material);
    ASSERT_TRUE(ghost);
    EXPECT_EQ(ghost->alpha_mode, eng::AlphaMode::Blend);
    EXPECT_TRUE(ghost->unlit);
}

TEST(SightingsDirector, NothingShowsForTheFirstTwoHundredSeconds) {
    SightingsScene scene(std::chrono::milliseconds(500));
    scene.app.insert_resource(open_sea());
    scene.app.frames(399);  // 199.5 s
    EXPECT_TRUE(scene.apparitions().empty());
    EXPECT_TRUE(scene.app.collected<common::Notify>().empty());
    EXPECT_GT(scene.director().next_check, 0.0f);
    EXPECT_LE(scene.director().next_check, 1.0f + 1e-3f);
    scene.app.frames(2);
    // It tried: either something is out now, or the next try is 30 s off after a failed one.
    const float next = scene.director().next_check;
    EXPECT_TRUE(!scene.apparitions().empty() || (next > 29.0f && next <= 30.0f)) << next;
    if (!scene.apparitions().empty()) {
        EXPECT_TRUE(next >= 149.0f && next <= 330.0f) << next;
    }
}

TEST(SightingsDirector, DayAndNightEachHaveTheirThreeKinds) {
    using V = std::vector<std::size_t>;
    EXPECT_FALSE(sightings::is_night(0.5f));
    EXPECT_TRUE(sightings::is_night(0.0f));
    EXPECT_EQ(sightings::kinds_allowed(sightings::is_night(0.5f)), (V{0, 2, 3}));
    EXPECT_EQ(sightings::kinds_allowed(sightings::is_night(0.0f)), (V{1, 3, 4}));
    // The night is the sky's: the sun below -0.05.
    for (const float t : {0.1f, 0.2f, 0.25f, 0.75f, 0.81f, 0.95f})
        EXPECT_EQ(sightings::is_night(t), sky::sun_direction(t).y < -0.05f) << t;
}

TEST(SightingsDirector, AForcedKindComesAheadOfTheCameraWithItsHint) {
    SightingsScene scene;
    scene.app.insert_resource(open_sea());
    scene.app.frames(1);
    scene.director().forced_kind = sightings::kSeaSerpent;
    scene.director().force = true;
    scene.app.frames(2);
    const auto out = scene.apparitions();
    ASSERT_EQ(out.size(), 1u);
    const Apparition& serpent = out[0].second;
    EXPECT_EQ(serpent.kind, sightings::kSeaSerpent);
    EXPECT_FLOAT_EQ(serpent.base_height, -0.6f);
    EXPECT_NEAR(glm::length(serpent.velocity), 2.0f, 1e-4f);
    const eng::Transform& at = *scene.app.world().get<eng::Transform>(out[0].first);
    const float reach = glm::length(glm::vec2(at.translation.x, at.translation.z));
    EXPECT_TRUE(reach >= 99.0f && reach <= 191.0f) << reach;
    EXPECT_GT(-at.translation.z / reach, std::cos(0.9f) - 0.01f) << "within 0.9 rad of the look";
    EXPECT_FLOAT_EQ(at.scale.x, 2.6f);
    EXPECT_EQ(*scene.app.world().get<eng::Name>(out[0].first), eng::Name{"The Sea Serpent"});
    EXPECT_EQ(scene.notices(2), std::vector<std::string>{"Something is breaking the surface out at sea..."});
    EXPECT_FALSE(scene.director().force);
    EXPECT_EQ(scene.director().current, out[0].first);

    // Forced again: the one out goes, the new one comes.
    scene.director().forced_kind = sightings::kAstronaut;
    scene.director().force = true;
    scene.app.frames(1);
    EXPECT_TRUE(scene.apparitions().empty()) << "over the sea there is no hill to float over";
    EXPECT_FLOAT_EQ(scene.director().next_check, 30.0f) << "a failed placement tries again in 30 s";
    EXPECT_EQ(scene.notices(2).size(), 1u) << "and says nothing";
}

TEST(SightingsDirector, EachKindIsPlacedOnlyWhereItBelongs) {
    struct Case {
        std::size_t kind;
        float ground;
        bool placed;
    };
    // Heights over a plain: deep sea, a beach, and hills; the forest noise decides Bigfoot's spots.
    for (const Case& c : {Case{sightings::kSeaSerpent, -10.0f, true}, Case{sightings::kSeaSerpent, -3.0f, false},
                          Case{sightings::kAstronaut, 10.0f, true}, Case{sightings::kAstronaut, 2.5f, false},
                          Case{sightings::kBigfoot, 1.5f, false}}) {
        worldgen::IslandLayout layout = test::flat_layout(1025, 1025, c.ground);
        SplitMix64 rng{99};
        const auto spot = sightings::place_ahead(layout, c.kind, {0.0f, 0.0f}, {0.0f, -1.0f}, rng);
        ASSERT_EQ(spot.has_value(), c.placed) << c.kind << " over " << c.ground;
        if (!spot) continue;
        if (c.kind == sightings::kAstronaut) {
            EXPECT_TRUE(spot->at.y >= c.ground + 30.0f && spot->at.y < c.ground + 55.0f) << spot->at.y;
            EXPECT_LE(std::abs(spot->velocity.x), 1.0f);
            EXPECT_EQ(spot->velocity.y, 0.0f);
        }
    }
    // Bigfoot: in the woods only, and on a free cell, an empty grid counting as free.
    worldgen::IslandLayout woods = test::flat_layout(1025, 1025, 5.0f);
    SplitMix64 rng{5};
    const auto bigfoot = sightings::place_ahead(woods, sightings::kBigfoot, {0.0f, 0.0f}, {0.0f, -1.0f}, rng);
    ASSERT_TRUE(bigfoot);
    EXPECT_GT(worldgen::forest_mask_at(std::uint32_t(woods.seed), bigfoot->at.x, bigfoot->at.z), 0.45f);
    EXPECT_FLOAT_EQ(bigfoot->at.y, 5.0f);
    woods.occupancy.assign(woods.grid_width * woods.grid_rows, 1);
    SplitMix64 again{5};
    EXPECT_FALSE(sightings::place_ahead(woods, sightings::kBigfoot, {0.0f, 0.0f}, {0.0f, -1.0f}, again))
        << "every cell taken";
}

worldgen::Road straight_road(float x, float length) {
    worldgen::Road road;
    road.points = {{x, 0.0f, -length / 2.0f}, {x, 0.0f, length / 2.0f}};
    road.lengths = {0.0f, length};
    return road;
}

TEST(SightingsDirector, TheGhostCarNeedsALongRoadPassingNearThePointAhead) {
    struct Case {
        std::vector<worldgen::Road> roads;
        std::optional<std::size_t> road;
    };
    for (const Case& c : {Case{{straight_road(10.0f, 90.0f)}, std::nullopt},
                          Case{{straight_road(59.0f, 200.0f)}, 0}, Case{{straight_road(61.0f, 200.0f)}, std::nullopt},
                          Case{{straight_road(90.0f, 99.0f), straight_road(30.0f, 101.0f)}, 1},
                          Case{{straight_road(20.0f, 300.0f), straight_road(-20.0f, 300.0f)}, 0},
                          Case{{straight_road(40.0f, 300.0f), straight_road(-20.0f, 300.0f)}, 1}}) {
        worldgen::IslandLayout layout = open_sea();
        layout.roads = c.roads;
        const auto hit = sightings::nearest_long_road(layout, {0.0f, 0.0f});
        ASSERT_EQ(hit.has_value(), c.road.has_value());
        if (hit) {
            EXPECT_EQ(hit->road, *c.road);
            EXPECT_NEAR(hit->s, layout.roads[*c.road].lengths.back() / 2.0f, 1e-3f);
        }
    }
}

TEST(SightingsDirector, RainbowCowsArePickedFromCowsAHundredToThreeHundredTwentyMetresOff) {
    const std::vector<glm::vec3> cows{{99.9f, 0.0f, 0.0f}, {100.0f, 0.0f, 0.0f}, {0.0f, 319.9f, 0.0f}, {0.0f, 0.0f, 320.0f}};
    EXPECT_EQ(sightings::rainbow_cow_candidates(cows, glm::vec3(0.0f)), (std::vector<glm::vec3>{cows[1], cows[2]}));
}

// ---- the watch ----

struct WatchScene : SightingsScene {
    explicit WatchScene(bool physics = false) : SightingsScene(std::chrono::milliseconds(100), physics) {
        director().next_check = 1e9f;  // nothing of the director's own
    }
    eng::Entity put(std::size_t kind, glm::vec3 at, bool leaving = false) {
        Apparition a;
        a.kind = kind;
        a.lifetime = 1000.0f;
        a.leaving = leaving;
        a.leave_timer = 1000.0f;
        return app.world().spawn(a, eng::Transform::from_translation(at));
    }
};

TEST(SightingsWatch, SeenAfterEightTenthsOfASecondWithinRangeOnly) {
    struct Case {
        float distance;
        bool seen;
    };
    for (const Case& c : {Case{200.0f, true}, Case{240.0f, false}}) {
        WatchScene scene;
        // Its head (1.5 m above its feet) dead ahead.
        scene.put(sightings::kBigfoot, {0.0f, -1.5f, -c.distance});
        scene.app.frames(7);
        EXPECT_TRUE(scene.app.collected<feedback::Stamp>().empty()) << "not yet: 0.7 s in view at most";
        scene.app.frames(3);
        EXPECT_EQ(scene.app.collected<feedback::Stamp>().size(), c.seen ? 1u : 0u) << c.distance;
    }
}

TEST(SightingsWatch, TheFirstSightingOfAKindPaysAHundredAndLaterOnesFifteen) {
    WatchScene scene;
    const eng::Entity serpent = scene.put(sightings::kSeaSerpent, {0.0f, -1.5f, -150.0f});
    scene.app.frames(10);
    explore::Discoveries* found = scene.app.world().resource_mut<explore::Discoveries>();
    EXPECT_EQ(found->sightings, 1u << 3);
    EXPECT_TRUE(found->dirty);
    EXPECT_EQ(scene.app.world().resource<economy::Stats>()->sightingsseen, 1u);
    ASSERT_EQ(scene.app.collected<economy::Earn>().size(), 1u);
    const economy::Earn first = scene.app.collected<economy::Earn>()[0];
    EXPECT_EQ(first.reason, "SIGHTING: The Sea Serpent");
    EXPECT_EQ(first.amount, 100);
    EXPECT_FALSE(first.at);
    EXPECT_EQ(scene.notices(0), std::vector<std::string>{"THE SEA SERPENT! (IT WAS BIGGER THAN IT LOOKED.)"});
    EXPECT_EQ(scene.app.collected<common::PlaySfx>().back().sound, common::Sfx::Glitch);

    scene.app.frames(20);
    EXPECT_EQ(scene.app.collected<economy::Earn>().size(), 1u) << "kept in view, it counts once";
    // Look away and back.
    scene.app.world().get_mut<eng::Transform>(scene.camera)->rotation = glm::angleAxis(kPi, glm::vec3(0.0f, 1.0f, 0.0f));
    scene.app.frames(2);
    scene.app.world().get_mut<eng::Transform>(scene.camera)->rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    scene.app.frames(11);
    ASSERT_EQ(scene.app.collected<economy::Earn>().size(), 2u);
    EXPECT_EQ(scene.app.collected<economy::Earn>()[1].amount, 15);
    EXPECT_EQ(scene.app.world().resource<economy::Stats>()->sightingsseen, 1u);
    (void)serpent;
}

TEST(SightingsWatch, ALeavingApparitionIsNeverSighted) {
    WatchScene scene;
    scene.put(sightings::kBigfoot, {0.0f, -1.5f, -100.0f}, true);
    scene.app.frames(15);
    EXPECT_TRUE(scene.app.collected<economy::Earn>().empty());
    EXPECT_EQ(scene.director().gaze, 0.0f);
}

TEST(SightingsWatch, SomethingInFrontBlocksButNotWithinFourMetresOfIt) {
    struct Case {
        float wall_z;
        bool seen;
    };
    for (const Case& c : {Case{-150.0f, false}, Case{-197.0f, true}}) {
        WatchScene scene(true);
        scene.put(sightings::kBigfoot, {0.0f, -1.5f, -200.0f});
        scene.app.world().spawn(eng::Collider::cuboid(20.0f, 20.0f, 1.0f), eng::RigidBody::Static,
                                eng::Transform::from_xyz(0.0f, 0.0f, c.wall_z));
        // The player's own body just before the camera never hides the view.
        player::PlayerState player;
        player.body = scene.app.world().spawn(eng::Collider::capsule(0.4f, 1.0f), eng::RigidBody::Static,
                                              eng::Transform::from_xyz(0.0f, 0.0f, -3.0f));
        scene.app.insert_resource(player);
        scene.app.frames(12);
        EXPECT_EQ(scene.app.collected<feedback::Stamp>().size(), c.seen ? 1u : 0u) << c.wall_z;
    }
}

// ---- models ----

TEST(SightingsModels, TheSerpentsHumpIsATwoToneTorus) {
    meshgen::MeshBuilder m;
    meshgen::add_box(m, glm::vec3(0.0f), glm::vec3(1.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec4(1.0f), 1.0f);
    const std::size_t before = m.positions.size();
    const glm::vec4 dark = eng::srgb_to_linear(glm::vec4(46 / 255.0f, 125 / 255.0f, 50 / 255.0f, 1.0f));
    const glm::vec4 light = eng::srgb_to_linear(glm::vec4(67 / 255.0f, 160 / 255.0f, 71 / 255.0f, 1.0f));
    sightings::add_two_tone_torus(m, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 1.2f, 0.45f, 16, 8, dark);
    ASSERT_EQ(m.positions.size() - before, 153u);
    EXPECT_EQ(m.normals.size(), m.positions.size());
    const std::vector<std::uint32_t> hump(m.indices.begin() + 36, m.indices.end());
    EXPECT_EQ(hump.size(), 256u * 3u);
    EXPECT_GE(*std::min_element(hump.begin(), hump.end()), before) << "indices offset by the vertices there before";
    EXPECT_LT(*std::max_element(hump.begin(), hump.end()), m.positions.size());
    for (std::size_t i = before; i < m.positions.size(); ++i) {
        const glm::vec3 p = m.positions[i];
        if (p.y > 0.01f) {
            EXPECT_EQ(m.colours[i], light) << "the top half";
        }
        if (p.y < -0.01f) {
            EXPECT_EQ(m.colours[i], dark);
        }
    }
    const std::size_t vertices = m.positions.size(), indices = m.indices.size();
    for (const auto& [major, tube] : {std::pair{0u, 8u}, std::pair{16u, 0u}}) {
        sightings::add_two_tone_torus(m, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), 1.0f, 0.5f, major, tube, dark);
        EXPECT_EQ(m.positions.size(), vertices);
        EXPECT_EQ(m.indices.size(), indices);
    }
}

TEST(SightingsModels, EveryModelIsWholeAndTheAstronautWaves) {
    const auto models = sightings::build_models();
    for (const meshgen::MeshBuilder& m : models) {
        ASSERT_FALSE(m.positions.empty());
        EXPECT_EQ(m.colours.size(), m.positions.size());
        EXPECT_EQ(m.indices.size() % 3, 0u);
        for (const std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
    }
    // The right arm is raised, up and out; the left one hangs.
    const auto& astronaut = models[sightings::kAstronaut];
    float right = 0.0f, left = 0.0f;
    for (const glm::vec3& p : astronaut.positions) {
        if (p.x > 0.45f) right = std::max(right, p.y);
        if (p.x < -0.45f) left = std::max(left, p.y);
    }
    EXPECT_GT(right, left + 0.25f);
    EXPECT_GT(right, 1.75f);
}

// ---- behaviour ----

struct Stepped {
    Apparition a;
    eng::Transform t;
    bool gone = false;
    int frames = 0;
    void run(int n, float dt, const worldgen::IslandLayout* layout = nullptr, std::optional<glm::vec3> player = {}) {
        for (int i = 0; i < n && !gone; ++i, ++frames) gone = sightings::step_apparition(a, t, layout, player, dt, 1.0f);
    }
};

Stepped apparition(std::size_t kind, glm::vec3 at, float lifetime = 60.0f) {
    Stepped s;
    s.a.kind = kind;
    s.a.lifetime = lifetime;
    s.a.base_height = at.y;
    s.t = eng::Transform{at, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(sightings::kind_scale(kind))};
    return s;
}

TEST(SightingsBehaviour, EachKindFleesAtItsOwnDistanceAndTheCowNever) {
    struct Case {
        std::size_t kind;
        float player_distance;
        bool leaves;
    };
    for (const Case& c : {Case{sightings::kBigfoot, 40.0f, true}, Case{sightings::kBigfoot, 46.0f, false},
                          Case{sightings::kRainbowCow, 1.0f, false}, Case{sightings::kSeaSerpent, 59.0f, true},
                          Case{sightings::kAstronaut, 51.0f, false}, Case{sightings::kGhostCar, 34.0f, true}}) {
        Stepped s = apparition(c.kind, {0.0f, 10.0f, 0.0f});
        s.run(1, 0.016f, nullptr, glm::vec3(c.player_distance, 10.0f, 0.0f));
        EXPECT_EQ(s.a.leaving, c.leaves) << c.kind << " at " << c.player_distance;
    }
}

TEST(SightingsBehaviour, DeparturesSinkRiseOrShrinkForOnePointTwoSeconds) {
    Stepped serpent = apparition(sightings::kSeaSerpent, {0.0f, -0.6f, 0.0f}, 0.0f);
    serpent.run(1000, 0.01f);
    EXPECT_TRUE(serpent.gone);
    EXPECT_TRUE(serpent.frames == 120 || serpent.frames == 121) << serpent.frames;
    EXPECT_NEAR(serpent.t.translation.y, -0.6f - 3.6f, 0.04f);
    EXPECT_FLOAT_EQ(serpent.t.scale.x, 2.6f) << "at full size";

    Stepped astronaut = apparition(sightings::kAstronaut, {0.0f, 50.0f, 0.0f}, 0.0f);
    astronaut.run(1000, 0.01f);
    EXPECT_NEAR(astronaut.t.translation.y, 80.0f, 0.3f);

    Stepped bigfoot = apparition(sightings::kBigfoot, {0.0f, 3.0f, 0.0f}, 0.0f);
    bigfoot.run(60, 0.01f);
    EXPECT_NEAR(bigfoot.t.scale.x, 0.65f, 0.01f);
    float smallest = 1.0f;
    while (!bigfoot.gone) {
        bigfoot.run(1, 0.01f);
        if (!bigfoot.gone) smallest = std::min(smallest, bigfoot.t.scale.x);
    }
    EXPECT_GE(smallest, 0.01f);
    Stepped quick = apparition(sightings::kBigfoot, {0.0f, 3.0f, 0.0f}, 0.0f);
    quick.run(1, 1.199f);
    EXPECT_FLOAT_EQ(quick.t.scale.x, 0.01f) << "never below a hundredth";
}

TEST(SightingsBehaviour, BigfootWalksOnTheGroundAndTheGhostCarLeavesAtTheEndOfItsRoad) {
    worldgen::IslandLayout layout = test::flat_layout(1025, 1025, 4.0f);
    Stepped bigfoot = apparition(sightings::kBigfoot, {0.0f, 4.0f, 0.0f});
    bigfoot.a.velocity = {1.3f, 0.0f, 0.0f};
    bigfoot.run(10, 0.1f, &layout);
    EXPECT_NEAR(bigfoot.t.translation.x, 1.3f, 1e-4f);
    EXPECT_GE(bigfoot.t.translation.y, 4.0f);
    EXPECT_LE(bigfoot.t.translation.y, 4.08f + 1e-4f);

    layout.roads = {straight_road(0.0f, 200.0f)};
    // Within 2 m of either end, whichever way it drives: at the end on its first move.
    for (const float dir : {1.0f, -1.0f})
        for (const float start : {1.5f, 198.5f}) {
            Stepped car = apparition(sightings::kGhostCar, {0.0f, 0.0f, 0.0f}, 40.0f);
            car.a.road = 0;
            car.a.road_pos = start;
            car.a.road_dir = dir;
            car.run(1, 0.01f, &layout);
            EXPECT_LE(car.a.lifetime, 0.0f) << start << " " << dir;
            EXPECT_FALSE(car.a.leaving);
            car.run(1, 0.01f, &layout);
            EXPECT_TRUE(car.a.leaving) << "and leaving on the next";
            car.run(200, 0.01f, &layout);
            EXPECT_TRUE(car.gone);
            EXPECT_LE(car.frames, 123);
        }
    // Along +z, it keeps to the right-hand lane: 2.3 m to -x, facing +z.
    Stepped car = apparition(sightings::kGhostCar, {0.0f, 0.0f, 0.0f}, 40.0f);
    car.a.road = 0;
    car.a.road_pos = 100.0f;
    car.a.road_dir = 1.0f;
    car.run(1, 0.1f, &layout);
    EXPECT_NEAR(car.t.translation.x, -2.3f, 1e-4f);
    EXPECT_NEAR(car.t.translation.y, 0.1f, 1e-4f);
    EXPECT_NEAR(car.t.translation.z, 1.4f, 1e-3f);
    EXPECT_NEAR(glm::dot(car.t.forward(), glm::vec3(0.0f, 0.0f, 1.0f)), 1.0f, 1e-4f);
}

// ---- the Rainbow Cow ----

TEST(SightingsRainbowCow, APunchPaysItsLuckOnceAndLeavesAnOrdinaryCow) {
    SightingsScene scene;
    const props::PropAssets& assets = test::prop_assets();
    scene.app.insert_resource(assets);
    scene.director().next_check = 1e9f;
    scene.app.frames(1);
    const eng::Entity cow = scene.app.world().spawn(
        eng::Transform::from_xyz(5.0f, 0.0f, -20.0f), props::Cow{}, sightings::RainbowCow{},
        Apparition{std::nullopt, 0.0f, 1.0f, false, 0.0f, sightings::kRainbowCow, 240.0f, glm::vec3(0.0f), 0.0f},
        eng::MeshMaterial3d<eng::StandardMaterial>{scene.director().rainbow_material});
    scene.app.frames(2);
    const glm::vec4 before =
        scene.app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(scene.director().rainbow_material)->emissive;
    scene.app.frames(3);
    const glm::vec4 after =
        scene.app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(scene.director().rainbow_material)->emissive;
    EXPECT_NE(before, after) << "it shimmers";

    const eng::Entity plain = scene.app.world().spawn(eng::Transform::from_xyz(9.0f, 0.0f, -20.0f), props::Cow{});
    scene.app.world().write_message(common::Punch{plain, {}, {}, {}, 5.0f});
    scene.app.world().write_message(common::Punch{cow, {}, {}, {}, 5.0f});
    scene.app.world().write_message(common::Punch{cow, {}, {}, {}, 5.0f});
    scene.app.frames(1);
    scene.app.world().write_message(common::Punch{cow, {}, {}, {}, 5.0f});
    scene.app.frames(2);
    const auto& earned = scene.app.collected<economy::Earn>();
    ASSERT_EQ(earned.size(), 1u);
    EXPECT_EQ(earned[0].reason, "RAINBOW COW! (LUCK +1000)");
    EXPECT_EQ(earned[0].amount, 500);
    EXPECT_TRUE(earned[0].chaos);
    ASSERT_TRUE(earned[0].at);
    EXPECT_EQ(*earned[0].at, glm::vec3(5.0f, 0.0f, -20.0f));
    EXPECT_EQ(scene.app.collected<feedback::Stamp>().back().text, "LUCKY!");
    EXPECT_FALSE(scene.app.world().get<sightings::RainbowCow>(cow));
    EXPECT_FALSE(scene.app.world().get<Apparition>(cow));
    EXPECT_EQ(scene.app.world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(cow)->material, assets.prop_material);
    EXPECT_TRUE(scene.app.world().get<props::Cow>(cow)) << "still a cow";
}

TEST(SightingsRainbowCow, HueGoesRoundTheWheel) {
    struct Case {
        float hue;
        glm::vec3 srgb;
    };
    for (const Case& c : {Case{0.0f, {1.0f, 0.1f, 0.1f}}, Case{120.0f, {0.1f, 1.0f, 0.1f}}, Case{240.0f, {0.1f, 0.1f, 1.0f}}}) {
        const glm::vec3 got = sightings::hsl_linear(c.hue, 1.0f, 0.55f);
        const glm::vec3 want = glm::vec3(eng::srgb_to_linear(glm::vec4(c.srgb, 1.0f)));
        EXPECT_NEAR(got.r, want.r, 1e-4f);
        EXPECT_NEAR(got.g, want.g, 1e-4f);
        EXPECT_NEAR(got.b, want.b, 1e-4f);
    }
}

}  // namespace
