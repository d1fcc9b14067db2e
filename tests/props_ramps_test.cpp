// The jumps the seed puts down when play begins: the big ramps, the road ramps, the hill kicker
// and the stunt sites they announce.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/physics.h"
#include "engine/render.h"
#include "noise/noise.h"
#include "props/items.h"
#include "support/app.h"
#include "support/layout.h"
#include "terrain/edits.h"
#include "worldgen/pristine.h"
#include "worldgen/queries.h"

namespace {

constexpr std::uint64_t kStreamA = 0x9e3779b97f4a563full;
constexpr float kGround = 2.0f;

worldgen::Road road_along_x(glm::vec2 from, float length, float half_width = 4.0f, bool paved = false) {
    worldgen::Road r;
    r.points = {{from.x, kGround, from.y}, {from.x + length, kGround, from.y}};
    r.lengths = {0.0f, length};
    r.half_width = half_width;
    r.has_pavement = paved ? 1 : 0;
    return r;
}

worldgen::IslandLayout world(std::uint64_t seed, std::vector<worldgen::Road> roads) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, kGround);
    l.seed = seed;
    l.roads = std::move(roads);
    return l;
}

std::vector<float> stream_a(std::uint64_t seed, int n) {
    SplitMix64 a{seed ^ kStreamA};
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(a.next_unit());
    return out;
}

// A seed whose first draw of the ramps' stream passes (or fails) the chance and whose draw
// `k` passes it.
std::uint64_t seed_where(bool first_passes, std::size_t k) {
    for (std::uint64_t s = 1;; ++s) {
        const std::vector<float> u = stream_a(s, 4);
        if ((u[0] < 0.85f) == first_passes && u[k] < 0.85f) return s;
    }
}

float ramp_x(const worldgen::Road& r, float u) { return r.points[0].x + 60.0f + u * (worldgen::total_length(r) - 120.0f); }

TEST(PropsRamps, ShapeFiltersDrawNothingTheChanceDrawsOnceATownTwice) {
    const worldgen::Road quiet = road_along_x({0.0f, 0.0f}, 400.0f);
    const worldgen::Road second = road_along_x({0.0f, 300.0f}, 300.0f);
    struct Case {
        const char* what;
        worldgen::Road first;
        bool first_passes;
        std::size_t second_draws;  // where the second road's draws start
    };
    worldgen::Road paved = quiet, islet = quiet, wide = quiet, short_road = quiet, east = quiet;
    paved.has_pavement = 1;
    islet.from = worldgen::islet_end;
    wide.half_width = 6.0f;
    short_road = road_along_x({0.0f, 0.0f}, 109.0f);
    east.points[1].x = 5121.0f;
    const std::vector<Case> cases{
        {"paved", paved, true, 0},          {"to an islet", islet, true, 0},  {"6 m wide", wide, true, 0},
        {"under 110 m", short_road, true, 0}, {"a point past 5120", east, true, 0},
        {"the chance says no", quiet, false, 1}, {"a town beside it", quiet, true, 2},
    };
    for (const Case& c : cases) {
        const std::uint64_t seed = seed_where(c.first_passes, c.second_draws);
        worldgen::IslandLayout l = world(seed, {c.first, second});
        if (std::string(c.what) == "a town beside it") {
            worldgen::Town t;
            t.centre = glm::vec2(200.0f, 0.0f);
            t.radius = 200.0f;  // the whole first road, not the second 300 m across
            l.towns.push_back(t);
        }
        const props::StuntPlan plan = props::plan_stunt_ramps(l, std::nullopt);
        const std::vector<float> u = stream_a(seed, 6);
        const std::size_t k = c.second_draws;
        ASSERT_EQ(plan.road.size(), 1u) << c.what;
        EXPECT_NEAR(plan.road[0].pos.x, ramp_x(second, u[k + 1]), 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(plan.road[0].pos.y, kGround + 0.85f) << c.what;
        EXPECT_FLOAT_EQ(plan.road[0].pos.z, 300.0f) << c.what;
        ASSERT_EQ(plan.sites.size(), 1u);
        EXPECT_EQ(plan.sites[0].dir, glm::vec3(1, 0, 0));
        EXPECT_FLOAT_EQ(plan.sites[0].size, 1.0f);
    }
}

TEST(PropsRamps, NoMoreThanThirteenCountryRamps) {
    std::vector<worldgen::Road> roads;
    for (int i = 0; i < 40; ++i) roads.push_back(road_along_x({0.0f, 30.0f * float(i)}, 300.0f));
    const props::StuntPlan plan = props::plan_stunt_ramps(world(1337, roads), std::nullopt);
    EXPECT_EQ(plan.country, 13u);
    EXPECT_EQ(plan.road.size(), 13u);
    // Roads past the thirteenth ramp take no draws: one fewer road ahead changes nothing.
    roads.pop_back();
    EXPECT_EQ(props::plan_stunt_ramps(world(1337, roads), std::nullopt).road.back().pos, plan.road.back().pos);
}

TEST(PropsRamps, AShortWoodsRoadStillGetsItsRampBesideIt) {
    const worldgen::Road woods = road_along_x({6000.0f, 40.0f}, 100.0f, 3.0f);
    const props::StuntPlan plan = props::plan_stunt_ramps(world(5, {woods}), std::nullopt);
    ASSERT_EQ(plan.road.size(), 1u);
    EXPECT_EQ(plan.country, 0u);
    const glm::vec3 p = plan.road[0].pos;
    EXPECT_GE(p.x - 6000.0f, 60.0f);
    EXPECT_LE(p.x - 6000.0f, 61.0f);
    EXPECT_FLOAT_EQ(p.z, 40.0f + 3.0f + 3.5f) << "beside the road, not on it";
    EXPECT_FLOAT_EQ(p.y, kGround + 0.85f);
    EXPECT_EQ(plan.sites.at(0).dir, glm::vec3(1, 0, 0));

    worldgen::Road none;  // no points: skipped, though "every point" holds
    none.half_width = 3.0f;
    EXPECT_TRUE(props::plan_stunt_ramps(world(5, {none}), std::nullopt).road.empty());
}

TEST(PropsRamps, TheNorthRampNeedsATunnel) {
    worldgen::IslandLayout l = world(1337, {});
    l.places.push_back(worldgen::Place{"Stunt Ramp of Regret", {10.0f, 20.0f}, worldgen::PlaceKind::StuntRamp});
    const props::StuntPlan without = props::plan_stunt_ramps(l, std::nullopt);
    ASSERT_EQ(without.big.size(), 1u);
    const float yaw = stream_a(1337, 1)[0] * 6.2831855f;
    EXPECT_FLOAT_EQ(without.big[0].yaw, yaw);
    EXPECT_EQ(without.big[0].pos, glm::vec3(10.0f, kGround + 3.8f, 20.0f));
    ASSERT_EQ(without.sites.size(), 1u);
    EXPECT_NEAR(without.sites[0].dir.x, std::sin(yaw), 1e-6f);
    EXPECT_FLOAT_EQ(without.sites[0].size, 3.0f);

    l.tunnels.push_back(worldgen::Tunnel{{3400, 0, 500}, {3500, 0, 500}, 5.0f, 6.0f});
    const props::StuntPlan with = props::plan_stunt_ramps(l, std::nullopt);
    ASSERT_EQ(with.big.size(), 2u);
    EXPECT_FLOAT_EQ(with.big[1].yaw, 3.14159265f);
    EXPECT_NEAR(with.sites[1].dir.z, -1.0f, 1e-6f);
}

struct Spawning : test::HeadlessApp {
    Spawning() {
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<stunts::StuntSites>();
        props::PropAssets a;
        a.ramp_hull = {{-2, -0.9f, -3}, {2, -0.9f, -3}, {-2, -0.9f, 3}, {2, -0.9f, 3}, {-2, 0.9f, 3}, {2, 0.9f, 3}};
        a.stunt_ramp_hull = {{-5, -4, -11}, {5, -4, -11}, {-5, -4, 11}, {5, -4, 11}, {-5, 4, 11}, {5, 4, 11}};
        insert_resource(std::move(a));
    }
    void spawn(const props::StuntPlan& plan) {
        add_systems(eng::Update, eng::system("spawn plan", [plan](eng::Commands commands, eng::Res<props::PropAssets> assets,
                                                                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                                                                  eng::ResMut<stunts::StuntSites> sites) {
                        if (!sites->sites.empty()) return;
                        props::spawn_stunt_plan(commands, *assets, *meshes, plan, *sites);
                    }));
        update();
    }
    std::size_t named(std::string_view name) {
        std::size_t n = 0;
        world().query<const eng::Name&>().each([&](const eng::Name& nm) { n += nm.text == name; });
        return n;
    }
};

TEST(PropsRamps, TheKickerFacesOutAndItsLipIsAnnouncedEvenWhenItsHullFails) {
    const north::SkiSlope slope{{-900.0f, 40.0f, -1000.0f}, {-920.0f, 20.0f, -980.0f}, {-940.0f, 0.0f, -960.0f}};
    const glm::vec2 n = glm::normalize(glm::vec2(-40.0f, 40.0f));
    {
        const props::StuntPlan plan = props::plan_stunt_ramps(world(3, {}), slope);
        ASSERT_TRUE(plan.kicker);
        ASSERT_EQ(plan.sites.size(), 1u);
        EXPECT_EQ(plan.sites[0].position, glm::vec3(-940.0f, kGround + 3.0f, -960.0f));
        EXPECT_NEAR(plan.sites[0].dir.x, n.x, 1e-6f);
        EXPECT_EQ(plan.sites[0].dir.y, 0.0f) << "the sites are level";
        EXPECT_FLOAT_EQ(plan.sites[0].size, 3.0f);
        // Top, front and the two sides, each facing out of the wedge.
        const meshgen::MeshBuilder& m = *plan.kicker;
        ASSERT_EQ(m.positions.size(), 16u);
        const glm::vec3 centre(-940.0f + 7.0f * -n.x, kGround + 1.0f, -960.0f - 7.0f * n.y);
        for (std::size_t q = 0; q < 4; ++q) {
            glm::vec3 mid(0.0f);
            for (std::size_t i = 0; i < 4; ++i) mid += m.positions[4 * q + i] / 4.0f;
            EXPECT_GT(glm::dot(m.normals[4 * q], mid - centre), 0.0f) << "quad " << q;
        }
        Spawning app;
        app.spawn(plan);
        EXPECT_EQ(app.named("THE DORVEL HILL"), 1u);
    }
    const props::StuntPlan broken = props::plan_stunt_ramps(
        [] {
            worldgen::IslandLayout l = world(3, {});
            for (float& h : l.heights) h = std::numeric_limits<float>::quiet_NaN();
            return l;
        }(),
        slope);
    Spawning app;
    app.spawn(broken);
    EXPECT_EQ(app.named("THE DORVEL HILL"), 0u) << "no hull of unreadable ground";
    ASSERT_EQ(app.world().resource<stunts::StuntSites>()->sites.size(), 1u);
    EXPECT_FLOAT_EQ(app.world().resource<stunts::StuntSites>()->sites[0].position.x, -940.0f);
}

TEST(PropsRamps, ThePlanSpawnsBigRampsAndUnrecordedRoadRamps) {
    worldgen::IslandLayout l = world(1337, {road_along_x({0, 0}, 400.0f), road_along_x({0, 100}, 400.0f),
                                            road_along_x({6000, 0}, 300.0f)});
    l.places.push_back(worldgen::Place{"Stunt Ramp of Regret", {10.0f, 20.0f}, worldgen::PlaceKind::StuntRamp});
    const props::StuntPlan plan = props::plan_stunt_ramps(l, std::nullopt);
    ASSERT_GE(plan.road.size(), 1u);
    Spawning app;
    app.spawn(plan);
    EXPECT_EQ(app.named("Stunt Ramp of Regret"), 1u);
    EXPECT_EQ(app.named("Ramp"), plan.road.size());
    EXPECT_EQ(app.world().query<const props::Placed&>().count(), 0u) << "the seed brings them back, not the save";
    EXPECT_EQ(app.world().resource<stunts::StuntSites>()->sites.size(), plan.sites.size());
}

// The jumps done are saved by site number: a crater dug beside a woods road must not move its
// ramp nor drop it (which would renumber the sites after it).
TEST(PropsRamps, ASavedCraterBesideAWoodsRoadMovesNoRamp) {
    worldgen::IslandLayout generated = test::flat_layout(3800, 640, kGround);
    generated.seed = 5;
    generated.roads = {road_along_x({6000.0f, 40.0f}, 400.0f, 3.0f), road_along_x({6000.0f, 200.0f}, 400.0f, 3.0f)};
    const props::StuntPlan fresh = props::plan_stunt_ramps(generated, std::nullopt);
    ASSERT_EQ(fresh.road.size(), 2u);
    worldgen::IslandLayout dug = generated;
    terrain::TerrainEdits scratch;
    terrain::dig_crater(dug, scratch, fresh.road[0].pos, 6.0f, 3.0f);
    const props::StuntPlan shifted = props::plan_stunt_ramps(dug, std::nullopt);
    ASSERT_TRUE(shifted.road.size() != fresh.road.size() || shifted.road[0].pos.x != fresh.road[0].pos.x)
        << "the crater should refuse the spot when read from the dug island";

    const worldgen::PristineCells pristine = worldgen::changed_cells(generated.heights, generated.ground_kinds, dug);
    ASSERT_FALSE(pristine.cells.empty());
    const props::StuntPlan kept = props::plan_stunt_ramps(dug, std::nullopt, &pristine);
    ASSERT_EQ(kept.road.size(), fresh.road.size());
    ASSERT_EQ(kept.sites.size(), fresh.sites.size());
    for (std::size_t i = 0; i < kept.road.size(); ++i) {
        const glm::vec3 p = kept.road[i].pos;
        EXPECT_EQ(glm::vec2(p.x, p.z), glm::vec2(fresh.road[i].pos.x, fresh.road[i].pos.z)) << i;
        EXPECT_FLOAT_EQ(p.y, worldgen::height_at(dug, p.x, p.z) + 0.85f) << "on the ground as it is, " << i;
    }
    EXPECT_LT(kept.road[0].pos.y, fresh.road[0].pos.y) << "on the crater's floor";
    EXPECT_EQ(kept.road[1].pos, fresh.road[1].pos);
    // Without craters (or a test app without the loading) the plan is the plain one.
    const worldgen::PristineCells none;
    EXPECT_EQ(props::plan_stunt_ramps(generated, std::nullopt, &none).road[0].pos, fresh.road[0].pos);

    // The placing as the game runs it, with the loading's kept cells.
    const std::optional<north::SkiSlope> slope = north::SKI_SLOPE.copy();
    const props::StuntPlan planned = props::plan_stunt_ramps(generated, slope);
    Spawning app;
    app.insert_resource(std::move(dug));
    app.insert_resource(pristine);
    app.add_systems(eng::Update, eng::systems<props::place_stunt_ramps>());
    app.update();
    const std::vector<stunts::StuntSite>& sites = app.world().resource<stunts::StuntSites>()->sites;
    ASSERT_EQ(sites.size(), planned.sites.size());
    for (std::size_t i = 0; i < sites.size(); ++i) {
        EXPECT_EQ(sites[i].position.x, planned.sites[i].position.x) << i;
        EXPECT_EQ(sites[i].position.z, planned.sites[i].position.z) << i;
    }
}

}  // namespace
