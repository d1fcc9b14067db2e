// The town's crowd: who is recycled, where and when new people step out, how they dress in
// the Nordic and Alpine towns, and the walk targets that keep off the road.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "characters/assets.h"
#include "characters/characters.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using worldgen::GroundKind;

constexpr std::uint64_t kStreetSeed = 1337;
constexpr std::uint64_t kGamma = 0x9E3779B97F4A7C15ull;

worldgen::Town town_at(glm::vec2 centre, float radius, std::uint8_t culture = 0) {
    worldgen::Town t;
    t.name = "Testwick";
    t.centre = centre;
    t.radius = radius;
    t.culture = culture;
    return t;
}

// A flat island of grass whose ground grid is there to be painted.
worldgen::IslandLayout grass_layout(std::vector<worldgen::Town> towns = {}) {
    worldgen::IslandLayout layout;
    layout.seed = kStreetSeed;
    layout.towns = std::move(towns);
    layout.ground_kinds.assign(layout.grid_width * layout.grid_rows, GroundKind::Grass);
    return layout;
}

// Cells (c, r) within the ranges, inclusive, become road.
void pave(worldgen::IslandLayout& layout, std::size_t c0, std::size_t c1, std::size_t r0, std::size_t r1) {
    for (std::size_t r = r0; r <= r1; ++r)
        for (std::size_t c = c0; c <= c1; ++c) layout.ground_kinds[c + r * layout.grid_width] = GroundKind::Road;
}

// The spawning system alone, with the character meshes built and the player standing at `at`.
struct CrowdWorld : test::HeadlessApp {
    explicit CrowdWorld(worldgen::IslandLayout layout, glm::vec3 at = {200, 0, 0}) {
        in_state(common::AppState::Playing);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{});
        add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        insert_resource(std::move(layout));
        init_resource<npc::NpcDirector>();
        player::PlayerState state;
        body = world().spawn(eng::Transform::from_translation(at), player::Player{});
        state.body = body;
        insert_resource(state);
        add_systems(eng::Update, eng::systems<npc::spawn_pedestrians>());
    }
    npc::NpcDirector& director() { return *world().resource_mut<npc::NpcDirector>(); }
    Entity stand_in(glm::vec3 at) { return world().spawn(eng::Transform::from_translation(at), npc::Pedestrian{}); }
    // Runs spawning now, whatever its timer says.
    void run() {
        director().ped_spawn_timer = 0.0f;
        frames(1);
    }
    // The pedestrians that are whole people, spawned here.
    std::vector<Entity> people() {
        std::vector<Entity> out;
        world().query<Entity, const npc::Pedestrian&, const characters::Character&>().each(
            [&](Entity e, const npc::Pedestrian&, const characters::Character&) { out.push_back(e); });
        return out;
    }
    std::size_t all_pedestrians() { return world().query<const npc::Pedestrian&>().count(); }
    Entity body;
};

TEST(PedestrianSpawn, RecyclesTheFarAndTheFallenAndKeepsToTheCap) {
    struct Case {
        const char* what;
        glm::vec3 at;  // from the player at (200, 0, 0)
        bool kept;
    };
    const Case cases[] = {
        {"379 m away along the ground", {379, 0, 0}, true},
        {"381 m away along the ground", {381, 0, 0}, false},
        {"high above: 380 m counts in 3D", {0, 300, 234}, false},
        {"fallen through the ground right here", {0, -31, 0}, false},
        {"just above the fall line", {0, -29, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrowdWorld app(grass_layout({town_at({0, 0}, 60)}));
        app.director().ped_cap = 40;
        for (int i = 0; i < 39; ++i) app.stand_in({200, 0, 10});
        const Entity probe = app.stand_in(glm::vec3(200, 0, 0) + c.at);
        app.run();
        EXPECT_EQ(app.world().alive(probe), c.kept);
        // A full crowd waits; one recycled is replaced in the same period.
        EXPECT_EQ(app.people().size(), c.kept ? 0u : 1u);
        EXPECT_EQ(app.all_pedestrians(), 40u);
        EXPECT_FLOAT_EQ(app.director().ped_spawn_timer, 0.4f);
    }
}

TEST(PedestrianSpawn, SpawnsOncePerPeriodNearTheTownOnly) {
    CrowdWorld app(grass_layout({town_at({0, 0}, 60)}));
    app.frames(30);  // the first frame spawns, and one more 0.4 s later
    EXPECT_EQ(app.people().size(), 2u);
    for (const Entity e : app.people()) {
        const npc::Pedestrian& p = *app.world().get<npc::Pedestrian>(e);
        EXPECT_EQ(p.home, glm::vec2(0, 0));
        EXPECT_FLOAT_EQ(p.roam_radius, 60.0f);
        EXPECT_LE(glm::length(p.target), 0.9f * 60.0f + 1e-3f);
        EXPECT_GE(p.wander_timer, 4.0f);
        EXPECT_LT(p.wander_timer, 12.0f);
        EXPECT_GE(p.remark_cooldown, 5.0f);
        EXPECT_LT(p.remark_cooldown, 20.0f);
        const glm::vec3 at = app.world().get<eng::Transform>(e)->translation;
        EXPECT_LE(glm::length(glm::vec2(at.x, at.z)), 0.95f * 60.0f + 1e-3f);
        EXPECT_FLOAT_EQ(at.y, 0.83f + 0.3f);
    }

    // 60 + 250 m from the centre is still near; beyond it nobody new turns up.
    for (const auto& [x, spawns] : {std::pair{309.0f, true}, std::pair{311.0f, false}}) {
        CrowdWorld far(grass_layout({town_at({0, 0}, 60)}), {x, 0, 0});
        far.run();
        EXPECT_EQ(far.people().size(), spawns ? 1u : 0u) << x;
    }
    CrowdWorld no_towns(grass_layout());
    no_towns.run();
    EXPECT_TRUE(no_towns.people().empty());
    EXPECT_EQ(no_towns.director().spawn_counter, 1u);
}

TEST(PedestrianSpawn, TheRoomsBelowTheIslandStopEverything) {
    for (const auto& [y, runs] : {std::pair{-300.0f, false}, std::pair{-250.0f, true}}) {
        SCOPED_TRACE(y);
        CrowdWorld app(grass_layout({town_at({0, 0}, 60)}), {0, y, 0});
        const Entity fallen = app.stand_in({0, -40, 0});
        app.run();
        EXPECT_EQ(app.world().alive(fallen), !runs);
        EXPECT_EQ(app.people().size(), runs ? 1u : 0u);
    }
}

TEST(PedestrianSpawn, DrawsComeFromTheCounterAndTheSeed) {
    constexpr float kRadius = 60.0f;
    const auto expected_place = [&](std::uint64_t counter, std::uint64_t seed) {
        SplitMix64 rng{(counter * 31u) ^ seed ^ kGamma};
        const float angle = 2.0f * std::numbers::pi_v<float> * rng.next_unit();
        const float distance = std::sqrt(rng.next_unit()) * 0.95f * kRadius;
        return distance * glm::vec2(std::cos(angle), std::sin(angle));
    };
    // The player far off at the town's edge leaves every first candidate free.
    struct Case {
        std::uint64_t counter_before, seed;
    };
    std::vector<glm::vec2> places;
    for (const Case c : {Case{1, kStreetSeed}, Case{7, kStreetSeed}, Case{7, 99}}) {
        worldgen::IslandLayout layout = grass_layout({town_at({0, 0}, kRadius)});
        layout.seed = c.seed;
        CrowdWorld app(std::move(layout), {0, 0, 300});
        app.director().spawn_counter = c.counter_before;
        app.run();
        ASSERT_EQ(app.people().size(), 1u);
        EXPECT_EQ(app.director().spawn_counter, c.counter_before + 1);
        const glm::vec3 at = app.world().get<eng::Transform>(app.people()[0])->translation;
        const glm::vec2 want = expected_place(c.counter_before + 1, c.seed);
        EXPECT_NEAR(at.x, want.x, 1e-3f);
        EXPECT_NEAR(at.z, want.y, 1e-3f);
        places.emplace_back(at.x, at.z);
    }
    EXPECT_NE(places[0], places[1]);
    EXPECT_NE(places[1], places[2]);
}

TEST(PedestrianSpawn, NobodyStepsOutCloseToThePlayerOrOnTheRoad) {
    struct Case {
        const char* what;
        glm::vec3 player;
        bool in_car;
        bool paved;
    };
    // A town of radius 20 round the player: every candidate lies within 19 m.
    const Case cases[] = {
        {"on foot in the middle", {0, 0, 0}, false, false},
        {"the car counts, not the body", {0, 0, 0}, true, false},
        {"a town all road", {0, 0, 100}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        worldgen::IslandLayout layout = grass_layout({town_at({0, 0}, 20)});
        if (c.paved) pave(layout, 500, 524, 500, 524);
        CrowdWorld app(std::move(layout), c.in_car ? glm::vec3(0, 0, 300) : c.player);
        if (c.in_car) {
            const Entity car = app.world().spawn(eng::Transform::from_translation(c.player));
            app.world().resource_mut<player::PlayerState>()->vehicle = car;
        }
        for (int i = 0; i < 20; ++i) app.run();
        EXPECT_TRUE(app.people().empty());
        // Each attempt still takes its seed.
        EXPECT_EQ(app.director().spawn_counter, 21u);
    }
    // Out of the player's way, the same town fills.
    CrowdWorld app(grass_layout({town_at({0, 0}, 20)}), {0, 0, 100});
    for (int i = 0; i < 20; ++i) app.run();
    EXPECT_EQ(app.people().size(), 20u);
    for (const Entity e : app.people()) {
        const glm::vec3 at = app.world().get<eng::Transform>(e)->translation;
        EXPECT_GE(glm::distance(glm::vec2(at.x, at.z), glm::vec2(0, 100)), 25.0f);
    }
}

TEST(PedestrianSpawn, NordicAndAlpineTownsWearTheirHats) {
    constexpr int kCrowd = 120;
    struct Case {
        const char* what;
        std::uint8_t culture;
        std::map<std::uint8_t, double> share;  // of the crowd, by hat style; others may not appear
        double tolerance;
    };
    const Case cases[] = {
        {"Nordic: gnome hats and buckets, a few caps and helmets", 7, {{12, 1 / 3.0}, {11, 1 / 3.0}, {1, 1 / 6.0}, {9, 1 / 6.0}}, 0.12},
        {"Alpine: seven in ten in the feathered hat", 8, {{13, 0.7}}, 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CrowdWorld app(grass_layout({town_at({0, 0}, 60, c.culture)}));
        app.director().ped_cap = kCrowd;
        for (int i = 0; i < kCrowd; ++i) app.run();
        ASSERT_EQ(app.people().size(), static_cast<std::size_t>(kCrowd));
        const characters::CharacterAssets& assets = *app.world().resource<characters::CharacterAssets>();
        std::map<std::uint8_t, int> worn;
        app.world()
            .query<const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&,
                   eng::With<characters::HatSlot>>()
            .each([&](const eng::Mesh3d& mesh, const eng::MeshMaterial3d<eng::StandardMaterial>& material) {
                for (const auto& [style, handle] : assets.hat_meshes)
                    if (handle == mesh.mesh) {
                        ++worn[style];
                        // The feathered hat comes in the one colour.
                        if (style == 13) {
                            EXPECT_EQ(material.material, assets.hat_materials[5]);
                        }
                    }
            });
        for (const auto& [style, share] : c.share)
            EXPECT_NEAR(worn[style] / double(kCrowd), share, c.tolerance) << int(style);
        if (c.culture == 7) {
            int total = 0;
            for (const auto& [style, n] : worn) total += n;
            EXPECT_EQ(total, kCrowd);  // everybody in one of the four
        }
    }
}

TEST(PickWalkTarget, KeepsOffTheRoadForFourTriesThenTakesTheFifth) {
    const auto draws_after = [](std::uint64_t seed, int n) { return seed + kGamma * std::uint64_t(n); };
    // The whole grid round the origin is road; the island's corner cell too.
    worldgen::IslandLayout layout = grass_layout();
    pave(layout, 462, 562, 462, 562);
    pave(layout, 0, 0, 0, 0);
    struct Case {
        const char* what;
        glm::vec2 centre;
        float radius;
        int tries;  // the candidate returned
    };
    const Case cases[] = {
        {"on grass the first candidate", {500, 500}, 10.0f, 1},
        {"inside a big patch of road the fifth, untested", {0, 0}, 20.0f, 5},
        {"far off the grid: the corner cell decides", {-5000, -5000}, 30.0f, 5},
        {"far off the other corner: grass", {5000, 5000}, 30.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SplitMix64 rng{42};
        const glm::vec2 got = npc::pick_walk_target(layout, rng, c.centre, c.radius);
        EXPECT_EQ(rng.state, draws_after(42, 2 * c.tries));
        SplitMix64 mirror{42};
        glm::vec2 want{0.0f};
        for (int i = 0; i < c.tries; ++i) want = c.centre + npc::random_in_disc(mirror, c.radius);
        EXPECT_EQ(got, want);
        EXPECT_LE(glm::distance(got, c.centre), c.radius);
    }
}

}  // namespace
