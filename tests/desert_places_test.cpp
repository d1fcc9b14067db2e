// Where the desert puts things: the plant scatter and the Dorvel Arch, on small deserts of the
// tests' own and on the generated world of seed 1337.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "common/common.h"
#include "desert/desert.h"
#include "desert/systems.h"
#include "economy/economy.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "save/save.h"
#include "support/app.h"
#include "support/desert_world.h"
#include "worldgen/queries.h"
#include "worldgen/worldgen.h"

namespace {

using namespace std::chrono_literals;

const desert::HullsOk kAllHulls{std::vector<bool>(6, true), std::vector<bool>(4, true)};

const worldgen::IslandLayout& world_1337() {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    return world;
}

float from_road_line(glm::vec3 p, float road_x) { return std::abs(p.x - road_x); }

// ---- plants -----------------------------------------------------------------------------

TEST(DesertPlants, TheWorldOf1337KeepsItsScatter) {
    const worldgen::IslandLayout& world = world_1337();
    const desert::PlantPlan plan = desert::plan_desert_plants(world, kAllHulls);
    EXPECT_EQ(plan.rocks.size(), 171u);
    EXPECT_EQ(plan.saguaros.size(), 150u);
    EXPECT_EQ(plan.plants, 1800u);
    // Every small plant went into a chunk, and every rock and saguaro stands in the band.
    for (const desert::RockPlacement& r : plan.rocks) EXPECT_TRUE(desert::in_band(r.at.x));
    for (const desert::SaguaroPlacement& s : plan.saguaros) EXPECT_TRUE(desert::in_band(s.at.x));
}

TEST(DesertPlants, RocksAndSaguarosKeepOffTheRoadAndPlantsCrowdItsSides) {
    worldgen::IslandLayout l = test::desert_world(10.0f);
    l.roads.push_back(test::road_along_z(2000.0f, -1000.0f, 1000.0f, 10.0f, 4.0f));
    const desert::PlantPlan plan = desert::plan_desert_plants(l, kAllHulls);
    ASSERT_FALSE(plan.rocks.empty());
    ASSERT_FALSE(plan.saguaros.empty());
    for (const desert::RockPlacement& r : plan.rocks) {
        const bool roadside_boulder = !r.ledge && r.scale.x == r.scale.y && r.scale.y == r.scale.z;
        EXPECT_GE(from_road_line(r.at, 2000.0f), 4.0f + (roadside_boulder ? 5.0f : 9.0f)) << r.at.x << ", " << r.at.z;
    }
    for (const desert::SaguaroPlacement& s : plan.saguaros) EXPECT_GE(from_road_line(s.at, 2000.0f), 4.0f + 6.0f);

    // Plants per vertex, near the road (within 20 m of its edge) and away from it.
    std::size_t near = 0, far = 0;
    for (std::size_t chunk = 0; chunk < plan.chunks.size(); ++chunk)
        for (const glm::vec3& p : plan.chunks[chunk].positions) ++(from_road_line(p, 2000.0f) < 24.0f ? near : far);
    const float near_area = 2.0f * 24.0f * 2000.0f;
    const float far_area = 2048.0f * 2000.0f - near_area;
    EXPECT_GT(near / near_area, 3.0f * (far / far_area)) << near << " near, " << far << " far";
}

TEST(DesertPlants, OnlyOrdinaryRoadsWithinTheBandAreDressed) {
    // Ground below 2 m carries nothing of the grid scatter: all there is comes from the road sides.
    struct Case {
        const char* what;
        float x0;
        bool pavement;
        bool dressed;
    };
    for (const Case& c : {Case{"a country road", 2000.0f, false, true}, Case{"a town street", 2000.0f, true, false},
                          Case{"a road leaving the band", 1000.0f, false, false}}) {
        worldgen::IslandLayout l = test::desert_world(1.0f);
        worldgen::Road road = test::road_along_z(2000.0f, -400.0f, 400.0f, 1.0f, 4.0f, c.pavement);
        road.points.front().x = c.x0;
        l.roads.push_back(road);
        const desert::PlantPlan plan = desert::plan_desert_plants(l, kAllHulls);
        EXPECT_EQ(plan.plants > 0, c.dressed) << c.what << ": " << plan.plants;
    }
}

TEST(DesertPlants, TheSpawnMakesAChunkEntityOnlyForChunksWithPlantsAndCountsInItsLine) {
    worldgen::IslandLayout l = test::desert_world(10.0f);
    // Only one 256 m square is desert; elsewhere grass takes nothing.
    l.ground_kinds.assign(l.ground_kinds.size(), worldgen::GroundKind::Grass);
    test::paint(l, {1300.0f, 300.0f}, {1500.0f, 480.0f}, worldgen::GroundKind::Sand);
    l.roads.push_back(test::road_along_z(3000.0f, -900.0f, -700.0f, 10.0f, 4.0f, true));
    const desert::PlantPlan plan = desert::plan_desert_plants(l, kAllHulls);
    const auto filled = std::count_if(plan.chunks.begin(), plan.chunks.end(),
                                      [](const meshgen::MeshBuilder& b) { return !b.positions.empty(); });
    ASSERT_EQ(filled, 1);

    test::HeadlessApp app(100ms);
    app.in_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(std::move(l));
    app.add_systems(eng::Update, eng::systems<desert::spawn_desert_plants>());
    app.frames(2);
    std::size_t chunks = 0, rocks = 0, saguaros = 0;
    app.world().query<const eng::Name&>().each([&](const eng::Name& n) {
        chunks += n.text == "Desert plants";
        rocks += n.text == "Sandstone";
        saguaros += n.text == "Saguaro";
    });
    EXPECT_EQ(chunks, 1u);
    EXPECT_EQ(rocks, plan.rocks.size());
    EXPECT_EQ(saguaros, plan.saguaros.size());
}

TEST(DesertPlants, ASandstonesHullIsScaledByItsTransformOnEveryAxis) {
    test::HeadlessApp app(15'625'000ns);
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.in_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.insert_resource(props::PropAssets{});
    worldgen::IslandLayout l = test::desert_world(10.0f);
    l.roads.push_back(test::road_along_z(2000.0f, -1000.0f, 1000.0f, 10.0f, 4.0f));
    app.insert_resource(std::move(l));
    app.add_systems(eng::Update, eng::systems<desert::spawn_desert_plants>());
    app.frames(2);
    std::optional<std::pair<eng::Transform, eng::Handle<eng::Mesh>>> rock;
    app.world().query<const eng::Name&, const eng::Transform&, const eng::Mesh3d&>().each(
        [&](const eng::Name& n, const eng::Transform& t, const eng::Mesh3d& m) {
            const float biggest = std::max({t.scale.x, t.scale.y, t.scale.z});
            if (n.text == "Sandstone" && std::abs(t.scale.x - t.scale.y) > 0.6f &&
                std::abs(t.scale.y - t.scale.z) > 0.6f && std::abs(t.scale.x - t.scale.z) > 0.6f &&
                (!rock || biggest < std::max({rock->first.scale.x, rock->first.scale.y, rock->first.scale.z})))
                rock = std::pair{t, m.mesh};
        });
    ASSERT_TRUE(rock) << "a rock scaled unevenly";
    const eng::Transform& at = rock->first;
    // The same rock with its points scaled before the hull is built, at unit scale far off.
    std::vector<glm::vec3> points = app.world().resource<eng::Assets<eng::Mesh>>()->get(rock->second)->positions;
    for (glm::vec3& p : points) p *= at.scale;
    eng::Transform reference = at;
    reference.translation.x += 5000.0f;
    reference.scale = glm::vec3{1.0f};
    app.world().spawn(*eng::Collider::convex_hull(points), eng::RigidBody::Static, reference);
    app.frames(2);
    eng::PhysicsWorld& physics = *app.world().resource_mut<eng::PhysicsWorld>();
    // How far the surface lies from the origin along a direction, by a ray from outside inward.
    auto reach = [&](const eng::Transform& t, glm::vec3 dir) {
        const std::optional<eng::RayHit> hit = physics.raycast(t.translation + dir * 60.0f, -dir, 60.0f);
        return hit ? 60.0f - hit->distance : -1.0f;
    };
    for (const glm::vec3 dir : {at.rotation * glm::vec3{1, 0, 0}, glm::vec3{0, 1, 0}, at.rotation * glm::vec3{0, 0, 1},
                                glm::normalize(at.rotation * glm::vec3{1, 1, -1})}) {
        EXPECT_GT(reach(reference, dir), 0.0f);
        // The physics shrinks a hull by its 4 cm margin before scaling it, so a scaled rock's
        // surface lies up to 4 cm a unit of scale inside; a wrong axis's scale would be off by more.
        const float margin = 0.04f * (std::max({at.scale.x, at.scale.y, at.scale.z}) - 1.0f) + 0.03f;
        EXPECT_NEAR(reach(at, dir), reach(reference, dir), margin) << dir.x << ", " << dir.y << ", " << dir.z;
    }
}

TEST(DesertPlants, AWorldWithoutRegionsLeavesTheSpawnArmed) {
    test::HeadlessApp app(100ms);
    app.in_state(common::AppState::Playing);
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.insert_resource(props::PropAssets{});
    worldgen::IslandLayout island = test::flat_layout(worldgen::island_cells, worldgen::island_cells, 10.0f);
    app.insert_resource(std::move(island));
    app.add_systems(eng::Update, eng::systems<desert::spawn_desert_plants, desert::spawn_arch>().chain());
    app.frames(2);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), 0u);
    EXPECT_FALSE(app.world().has_resource<desert::ArchSite>());
}

// ---- the arch ---------------------------------------------------------------------------

// A straight country road along z at x = 2000 from z = -600, 1200 m long.
worldgen::IslandLayout arch_world() {
    worldgen::IslandLayout l = test::desert_world(10.0f);
    l.roads.push_back(test::road_along_z(2000.0f, -600.0f, 600.0f, 10.0f, 4.0f));
    return l;
}

std::vector<float> candidate_s(const worldgen::IslandLayout& l, std::span<const stunts::StuntSite> sites = {}) {
    std::vector<float> out;
    for (const desert::ArchCandidate& c : desert::arch_candidates(l, sites)) out.push_back(c.s);
    return out;
}

bool has_s_near(const std::vector<float>& s, float z_from, float z_to) {
    return std::any_of(s.begin(), s.end(), [&](float v) { return v - 600.0f > z_from && v - 600.0f < z_to; });
}

TEST(DesertArch, CandidatesAreStraightFlatDesertStretchesClearOfEverything) {
    const std::vector<float> all = candidate_s(arch_world());
    // 80, 105, ... below 1200 - 80.
    ASSERT_EQ(all.size(), 42u);
    EXPECT_FLOAT_EQ(all.front(), 80.0f);
    EXPECT_FLOAT_EQ(all.back(), 1105.0f);

    struct Case {
        const char* what;
        std::function<void(worldgen::IslandLayout&, std::vector<stunts::StuntSite>&)> change;
        std::size_t count;                         // candidates left, or
        std::optional<std::pair<float, float>> gone;  // the z range that lost its candidates
    };
    const float d = 4.0f + 7.0f;
    const std::vector<Case> cases{
        {"a road of 160 m", [](auto& l, auto&) { l.roads[0] = test::road_along_z(2000, 0, 160, 10); }, 0, {}},
        {"a road of 162 m", [](auto& l, auto&) { l.roads[0] = test::road_along_z(2000, 0, 162, 10); }, 1, {}},
        {"a town street", [](auto& l, auto&) { l.roads[0].has_pavement = 1; }, 0, {}},
        {"grass under a leg", [&](auto& l, auto&) { test::paint(l, {2000 + d - 3, -100}, {2000 + d + 3, 100}, worldgen::GroundKind::Grass); },
         0, std::pair{-100.0f, 100.0f}},
        {"sand under a leg", [&](auto& l, auto&) { test::paint(l, {1980, -700}, {2020, 700}, worldgen::GroundKind::Sand); }, 42, {}},
        {"a leg 2 m up", [&](auto& l, auto&) { test::raise(l, {2000 + d - 3, -100}, {2000 + d + 3, 100}, 2.0f); }, 0,
         std::pair{-100.0f, 100.0f}},
        {"a leg 1 m up", [&](auto& l, auto&) { test::raise(l, {2000 + d - 3, -700}, {2000 + d + 3, 700}, 1.0f); }, 42, {}},
        {"a town", [](auto& l, auto&) { l.towns.push_back({"Dusty", {2100, 0}, 50}); }, 0, std::pair{-170.0f, 170.0f}},
        {"a named site", [](auto& l, auto&) { l.places.push_back({"Rock", {1900, 300}}); }, 0, std::pair{240.0f, 360.0f}},
        {"a stunt site", [](auto&, auto& s) { s.push_back({{2000, 0, -300}}); }, 0, std::pair{-440.0f, -160.0f}},
        {"a tunnel", [](auto& l, auto&) { l.tunnels.push_back({{2000, 10, 100}, {2000, 10, 200}, 6, 6}); }, 0,
         std::pair{100.0f, 200.0f}},
        {"another road near", [&](auto& l, auto&) { l.roads.push_back(test::road_along_z(2000 + 4 + d + 24, -50, 50, 10)); },
         0, std::pair{-70.0f, 70.0f}},
        {"another road far enough", [&](auto& l, auto&) { l.roads.push_back(test::road_along_z(2000 + 4 + d + 26, -50, 50, 10)); },
         42, {}},
    };
    for (const Case& c : cases) {
        worldgen::IslandLayout l = arch_world();
        std::vector<stunts::StuntSite> sites;
        c.change(l, sites);
        const std::vector<float> s = candidate_s(l, sites);
        if (c.gone) {
            EXPECT_FALSE(has_s_near(s, c.gone->first, c.gone->second)) << c.what;
            EXPECT_GT(s.size(), 20u) << c.what << ": the rest of the road stays";
        } else {
            EXPECT_EQ(s.size(), c.count) << c.what;
        }
    }
}

TEST(DesertArch, TheSeedAloneChoosesTheStretchAndTheArchSpansTheRoad) {
    const worldgen::IslandLayout l = arch_world();
    const std::optional<desert::ArchBuild> a = desert::build_arch(l, {});
    const std::optional<desert::ArchBuild> b = desert::build_arch(l, {});
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->at.s, b->at.s);
    EXPECT_EQ(a->arch.positions, b->arch.positions);
    EXPECT_FLOAT_EQ(a->site.half_span, 11.0f);
    EXPECT_NEAR(std::abs(a->site.across.x), 1.0f, 1e-6f) << "across a road along z";
    EXPECT_EQ(a->parts.size(), 17u) << "six leg blocks and eleven in the lintel";
    EXPECT_EQ(a->sign_solids.size(), 4u) << "two posts for each of two signs";
    EXPECT_TRUE(std::all_of(a->arch.colours.begin(), a->arch.colours.end(), [](const glm::vec4& c) { return c.a == 0.0f; }));
    // The lintel's crown clears a lorry; the road's middle stays open.
    float crown_low = 1e9f;
    for (const glm::vec3& p : a->arch.positions)
        if (std::abs(p.x) < 1.0f) crown_low = std::min(crown_low, p.y);
    EXPECT_GT(crown_low, 10.0f);
    bool moved = false;
    for (std::uint64_t seed = 1; seed < 8 && !moved; ++seed) {
        worldgen::IslandLayout other = arch_world();
        other.seed = seed;
        moved = desert::build_arch(other, {})->at.s != a->at.s;
    }
    EXPECT_TRUE(moved) << "another world, another stretch";
    worldgen::IslandLayout none = arch_world();
    none.roads[0].has_pavement = 1;
    EXPECT_FALSE(desert::build_arch(none, {}));
}

TEST(DesertArch, UnderTheArchMeansBetweenTheLegsNearItsPlaneAndBelowTwelveMetres) {
    const desert::ArchSite site{{2000, 10, 0}, {1, 0, 0}, 11.0f};
    struct Case {
        glm::vec3 at;
        bool under;
    };
    for (const Case& c : {Case{{2000, 11, 0}, true}, Case{{2008.9f, 11, 2.9f}, true}, Case{{2009.1f, 11, 0}, false},
                          Case{{2000, 11, 3.1f}, false}, Case{{2000, 21.9f, 0}, true}, Case{{2000, 22, 0}, false},
                          Case{{1991.5f, 0, -1}, true}}) {
        EXPECT_EQ(desert::under_arch(site, c.at), c.under) << c.at.x << ", " << c.at.y << ", " << c.at.z;
    }
}

struct SightseeingApp : test::HeadlessApp {
    eng::Entity car;
    SightseeingApp() : test::HeadlessApp(100ms) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<economy::Earn>();
        collect<economy::Earn>().collect<common::Notify>();
        init_resource<economy::Stats>();
        insert_resource(desert::ArchSite{{2000, 10, 0}, {1, 0, 0}, 11.0f});
        car = world().spawn(eng::GlobalTransform{eng::Transform::from_xyz(2000, 11, -50).matrix()});
        player::PlayerState state;
        state.vehicle = car;
        insert_resource(state);
        add_systems(eng::Update, eng::systems<desert::arch_sightseeing>());
    }
    void drive_through() {
        for (float z = -50.0f; z <= 50.0f; z += 2.0f) {
            world().get_mut<eng::GlobalTransform>(car)->m = eng::Transform::from_xyz(2000, 11, z).matrix();
            frames(1);
        }
    }
    void fly_over() {
        for (float z = -50.0f; z <= 50.0f; z += 2.0f) {
            world().get_mut<eng::GlobalTransform>(car)->m = eng::Transform::from_xyz(2000, 22, z).matrix();
            frames(1);
        }
    }
};

TEST(DesertArch, DrivingUnderItPaysOncePerSaveAndFlyingOverDoesNot) {
    SightseeingApp app;
    app.fly_over();
    EXPECT_TRUE(app.collected<economy::Earn>().empty()) << "12 m above the road is on top, not under";
    app.drive_through();
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "SIGHTSEEING: DORVEL ARCH");
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 40);
    ASSERT_EQ(app.collected<common::Notify>().size(), 2u);
    EXPECT_EQ(app.collected<common::Notify>()[0].text, "DORVEL ARCH (NATIONAL MONUMENT)");
    EXPECT_EQ(app.collected<common::Notify>()[1].kind, 2);
    app.drive_through();
    EXPECT_EQ(app.collected<economy::Earn>().size(), 1u);

    // Saved and loaded into a new run, the arch stays seen.
    const economy::Stats& stats = *app.world().resource<economy::Stats>();
    EXPECT_EQ(stats.desert & desert::kArchSeen, desert::kArchSeen);
    save::SaveState saving;
    saving.seed = 1337;
    saving.gen = 2;
    saving.stats = &stats;
    const std::optional<save::SaveData> loaded = save::parse_save_text(save::save_text(saving));
    ASSERT_TRUE(loaded);
    SightseeingApp again;
    save::apply_counters(loaded->counters, *again.world().resource_mut<economy::Stats>());
    again.drive_through();
    EXPECT_TRUE(again.collected<economy::Earn>().empty());
}

TEST(DesertArch, TheWorldOf1337RaisesItsArchWithItsSigns) {
    const worldgen::IslandLayout& world = world_1337();
    const std::optional<desert::ArchBuild> arch = desert::build_arch(world, {});
    ASSERT_TRUE(arch);
    EXPECT_EQ(arch->at.road, 74u);
    EXPECT_FLOAT_EQ(arch->at.s, 430.0f);
    EXPECT_TRUE(desert::in_band(arch->site.centre.x));
}

}  // namespace
