// The mainland: the region cards and the sky's regional weights, the wind under the
// tumbleweeds, the sign gantry, and the scenery pass (road dressing, desert scatter, oil field
// and water towers) on small worlds of its own and on seed 1337.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <tuple>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "culture/culture.h"
#include "desert/desert.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "mainland/mainland.h"
#include "mainland/scenery.h"
#include "mainland/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/worldgen.h"

namespace {

using mainland::Region;

constexpr float kGround = 5.0f;

// The whole world's grid at one height and of one ground kind, no towns or roads.
worldgen::IslandLayout flat_world(float height = kGround, worldgen::GroundKind kind = worldgen::GroundKind::Grass,
                                  std::uint64_t seed = 1337) {
    worldgen::IslandLayout l = test::flat_layout(worldgen::world_columns, worldgen::island_cells, height);
    l.ground_kinds.assign(l.ground_kinds.size(), kind);
    l.seed = seed;
    l.island_road_count = 0;
    l.island_town_count = 0;
    return l;
}

// A straight road along +x from x0 to x1 at z, points every 6 m (the last one at x1), on the
// ground; its lengths are exact, so that a road of 600 m measures 600.
worldgen::Road road_along_x(float x0, float x1, float z = 0.0f, float y = kGround, float half_width = 8.5f) {
    worldgen::Road r;
    for (float x = x0;; x += 6.0f) {
        const float at = std::min(x, x1);
        r.points.push_back({at, y, z});
        r.lengths.push_back(at - x0);
        if (at >= x1) break;
    }
    r.half_width = half_width;
    r.from = worldgen::no_town;
    r.to = worldgen::no_town;
    return r;
}

std::vector<std::string> texts(const std::vector<common::Notify>& notices) {
    std::vector<std::string> out;
    for (const common::Notify& n : notices) out.push_back(std::to_string(n.kind) + " " + n.text);
    return out;
}

const std::string kMainlandWelcome =
    "2 Welcome to the Mainland: a big city, a desert, and a road that goes all the way to the mountains.";
const std::string kWoodsWelcome =
    "2 Welcome to the Woods, where it's always autumn. Mind the leaves. Mind the oaks. Mind the Dutch.";

// ---- the regions ------------------------------------------------------------------------

TEST(MainlandRegions, CardsFollowTheWalkWithHysteresis) {
    struct Step {
        float x;
        std::vector<std::string> cards;
    };
    struct Walk {
        const char* name;
        std::vector<Step> steps;  // the first stores the region silently
    };
    const std::vector<Walk> walks{
        {"east across the strait and back",
         {{1300.0f, {}},
          {1350.0f, {"0 THE MAINLAND (IT'S BIGGER)", kMainlandWelcome}},
          {1230.0f, {}},
          {1220.0f, {"0 BACK ON THE ISLAND"}}}},
        {"down from the north", {{3400.0f, {}}, {3300.0f, {}}, {3250.0f, {"0 BACK ON THE MAINLAND (IT'S WARMER)"}}}},
        {"a teleport to the woods", {{0.0f, {}}, {6000.0f, {"0 THE WOODS (IT'S AUTUMN)", kWoodsWelcome}}}},
        {"back from the woods", {{5500.0f, {}}, {5290.0f, {"0 BACK IN THE NORTH (IT'S COLDER AGAIN)"}}}},
        {"a start on the mainland", {{2000.0f, {}}, {2100.0f, {}}}},
    };
    for (const Walk& walk : walks) {
        std::optional<Region> known;
        for (const Step& step : walk.steps) {
            const Region now = mainland::region_at(known, step.x);
            std::vector<std::string> shown;
            if (known && now != *known) shown = texts(mainland::region_cards(*known, now));
            EXPECT_EQ(shown, step.cards) << walk.name << " at x " << step.x;
            known = now;
        }
    }
}

TEST(MainlandRegions, WeightTargetsFollowThePlaceAndTheCanopy) {
    worldgen::IslandLayout l = flat_world();
    l.woods_area = worldgen::WoodsArea{{6000.0f, 0.0f}, {400.0f, 300.0f}, kGround};
    struct Case {
        glm::vec3 at;
        float mainland, north, woods, forest;
    };
    for (const Case& c : {Case{{1174.0f, kGround, 0.0f}, 0.0f, 0.0f, 0.0f, 0.0f},
                          Case{{1374.0f, kGround, 0.0f}, 0.5f, 0.0f, 0.0f, 0.0f},
                          Case{{2000.0f, kGround, 0.0f}, 1.0f, 0.0f, 0.0f, 0.0f},
                          Case{{3232.0f, kGround, 0.0f}, 0.0f, 0.5f, 0.0f, 0.0f},
                          Case{{4970.0f, kGround, 0.0f}, 0.0f, 0.5f, 0.5f, 0.0f},
                          Case{{6000.0f, kGround, 0.0f}, 0.0f, 0.0f, 1.0f, 1.0f},          // under the canopy
                          Case{{6000.0f, kGround + 40.0f, 0.0f}, 0.0f, 0.0f, 1.0f, 0.0f},  // 40 m above it
                          Case{{6000.0f, kGround + 29.0f, 0.0f}, 0.0f, 0.0f, 1.0f, 0.5f},
                          Case{{6424.0f, kGround, 0.0f}, 0.0f, 0.0f, 1.0f, 0.0f}}) {  // e = 1.06
        const mainland::RegionWeights w = mainland::region_targets(l, c.at);
        EXPECT_NEAR(w.mainland, c.mainland, 1e-5f) << c.at.x;
        EXPECT_NEAR(w.north, c.north, 1e-5f) << c.at.x;
        EXPECT_NEAR(w.woods, c.woods, 1e-5f) << c.at.x;
        EXPECT_NEAR(w.forest, c.forest, 1e-5f) << c.at.x << " " << c.at.y;
    }
}

struct RegionApp : test::HeadlessApp {
    eng::Entity body;
    RegionApp(worldgen::IslandLayout layout, glm::vec3 at) {
        in_state(common::AppState::Playing).with_shared_messages();
        collect<common::Notify>();
        insert_resource(std::move(layout));
        init_resource<sky::SkyTint>();
        body = world().spawn(eng::GlobalTransform{eng::Transform::from_translation(at).matrix()});
        player::PlayerState p;
        p.body = body;
        insert_resource(p);
        add_systems(eng::Update, eng::systems<mainland::track_region>());
    }
    void move_to(glm::vec3 at) {
        world().get_mut<eng::GlobalTransform>(body)->m = eng::Transform::from_translation(at).matrix();
    }
    sky::SkyTint& tint() { return *world().resource_mut<sky::SkyTint>(); }
};

TEST(MainlandRegions, TheTrackerEasesTheWeightsAndStaysQuietOnItsFirstFrame) {
    RegionApp app(flat_world(), {2000.0f, kGround, 0.0f});
    app.tint().desert = 0.5f;  // a forest weight left over: no woods here, so it goes
    app.frames(1);
    EXPECT_TRUE(app.collected<common::Notify>().empty()) << "a start on the mainland shows no card";
    const float dt = std::chrono::duration<float>(test::kFrame).count();
    EXPECT_NEAR(app.tint().mainland, mainland::kRegionRate * dt, 1e-6f);
    EXPECT_NEAR(app.tint().desert, 0.5f - mainland::kForestRate * dt, 1e-6f);
    app.frames(300);
    EXPECT_FLOAT_EQ(app.tint().mainland, 1.0f);
    EXPECT_FLOAT_EQ(app.tint().desert, 0.0f);
    EXPECT_FLOAT_EQ(app.tint().north, 0.0f);

    app.move_to({1000.0f, kGround, 0.0f});
    app.frames(1);
    EXPECT_EQ(texts(app.collected<common::Notify>()), std::vector<std::string>{"0 BACK ON THE ISLAND"});
}

// ---- the tumbleweeds -------------------------------------------------------------------

TEST(MainlandTumbleweeds, TheWindPushesTheSlowOnesAndSpinsThemAll) {
    const float wind = mainland::tumbleweed_wind(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(wind, 3.5f);
    EXPECT_FLOAT_EQ(mainland::tumbleweed_wind(1.0f, 0.0f), 3.2f * 3.5f) << "a sandstorm blows harder";
    const float dt = 0.1f;
    const float k = 0.9f * dt;
    const float quiet_t = 0.0f;  // sin(0.37 id + 0.9 t) stays below the hop's threshold for id 0
    struct Case {
        const char* name;
        glm::vec3 v;
        glm::vec3 expect_v;
        glm::vec3 expect_spin;
    };
    const glm::vec3 fast{5.0f, 0.0f, 0.0f};  // beyond 1.2 wind
    for (const Case& c : {
             Case{"at rest: pushed, no spin",
                  {0.0f, 0.0f, 0.0f},
                  {mainland::kWindWay.x * wind * k, 0.0f, mainland::kWindWay.y * wind * k},
                  glm::vec3{0.0f}},
             Case{"faster than the wind: left alone but spinning", fast, fast, glm::vec3{0.0f, 0.0f, -5.0f / 0.55f}},
             Case{"slow: pushed, spun from the old velocity",
                  {1.0f, 0.5f, 0.0f},
                  {1.0f + (mainland::kWindWay.x * wind - 1.0f) * k, 0.5f, mainland::kWindWay.y * wind * k},
                  glm::vec3{0.0f, 0.0f, -1.0f / 0.55f}},
         }) {
        glm::vec3 v = c.v;
        glm::vec3 spin{9.0f};
        mainland::push_tumbleweed(v, spin, 0, wind, quiet_t, dt);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], c.expect_v[i], 1e-5f) << c.name;
            EXPECT_NEAR(spin[i], c.expect_spin[i], 1e-5f) << c.name;
        }
    }
    // The hop comes when sin(0.37 (id mod 97) + 0.9 t) tops 0.985, and only near the ground.
    const float hop_t = 0.5f * 3.14159265f / 0.9f;
    for (const auto& [vy, expect] : {std::pair{0.0f, 2.2f}, {0.29f, 2.49f}, {0.3f, 0.3f}, {-0.5f, -0.5f}}) {
        glm::vec3 v{fast.x, vy, 0.0f};
        glm::vec3 spin{0.0f};
        mainland::push_tumbleweed(v, spin, 97, wind, hop_t, dt);  // 97 mod 97 is 0
        EXPECT_NEAR(v.y, expect, 1e-5f) << vy;
    }
}

TEST(MainlandTumbleweeds, OnlyThoseWithinReachOfThePlayerArePushed) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    const eng::Entity body = app.world().spawn(eng::GlobalTransform{});
    player::PlayerState p;
    p.body = body;
    app.insert_resource(p);
    auto weed = [&](float x) {
        return app.world().spawn(eng::GlobalTransform{eng::Transform::from_translation({x, 0.0f, 0.0f}).matrix()},
                                 eng::LinearVelocity{}, eng::AngularVelocity{}, culture::Tumbleweed{});
    };
    const eng::Entity near = weed(mainland::kTumbleweedReach - 1.0f);
    const eng::Entity far = weed(mainland::kTumbleweedReach + 1.0f);
    app.add_systems(eng::Update, eng::systems<mainland::roll_tumbleweeds>());
    app.frames(2);
    EXPECT_GT(app.world().get<eng::LinearVelocity>(near)->value.x, 0.0f);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(far)->value, glm::vec3{0.0f});
}

TEST(MainlandPumpjacks, TheBeamNodsAboutItsPivot) {
    test::HeadlessApp app;
    const eng::Entity beam =
        app.world().spawn(mainland::Pumpjack{1.0f}, eng::Transform::from_translation({0.0f, 4.3f, 0.0f}));
    app.add_systems(eng::Update, eng::systems<mainland::rock_pumpjacks>());
    app.frames(3);
    const eng::Transform* t = app.world().get<eng::Transform>(beam);
    const float now = std::chrono::duration<float>(3 * test::kFrame).count();
    const glm::quat expect = glm::angleAxis(mainland::pumpjack_angle(1.0f, now), glm::vec3{1.0f, 0.0f, 0.0f});
    EXPECT_NEAR(std::abs(glm::dot(t->rotation, expect)), 1.0f, 1e-4f);
    EXPECT_LT(std::abs(glm::dot(t->rotation, glm::quat{1.0f, 0.0f, 0.0f, 0.0f})), 0.999f) << "it has turned";
    EXPECT_EQ(t->translation, glm::vec3(0.0f, 4.3f, 0.0f)) << "the pivot stays put";
}

// ---- the gantry ------------------------------------------------------------------------

TEST(MainlandGantry, TwoPostsInOrderStandingOnTheLowerOfRoadAndGround) {
    const std::vector<std::string> lines{"THE MAINLAND", "IT'S BIGGER"};
    struct Case {
        const char* name;
        float ground;
        glm::vec3 direction;
        float half_width;
        glm::vec3 first_post;  // left of travel
        float bottom;
    };
    const glm::vec3 at{1500.0f, 10.0f, 0.0f};
    for (const Case& c :
         {Case{"ground below the road", 2.0f, {1.0f, 0.0f, 0.0f}, 8.5f, at + glm::vec3{0, 0, -10.3f}, 1.7f},
          Case{"ground above the road", 14.0f, {1.0f, 0.0f, 0.0f}, 8.5f, at + glm::vec3{0, 0, -10.3f}, 9.7f},
          Case{"no direction reads as -z", 2.0f, glm::vec3{0.0f}, 4.0f, at + glm::vec3{-5.8f, 0, 0}, 1.7f}}) {
        const worldgen::IslandLayout l = test::flat_layout(worldgen::world_columns, worldgen::island_cells, c.ground);
        meshgen::MeshBuilder mesh;
        std::vector<solids::SolidPiece> solids;
        mainland::add_sign_gantry(mesh, solids, l, at, c.direction, c.half_width, lines, glm::vec4{1.0f},
                                  glm::vec4{0.0f, 0.0f, 0.0f, 1.0f});
        ASSERT_EQ(solids.size(), 2u) << c.name;
        EXPECT_NEAR(solids[0].position.x, c.first_post.x, 1e-4f) << c.name;
        EXPECT_NEAR(solids[0].position.z, c.first_post.z, 1e-4f) << c.name;
        EXPECT_NEAR(solids[1].position.x, 2.0f * at.x - c.first_post.x, 1e-4f) << c.name;
        EXPECT_NEAR(solids[1].position.z, 2.0f * at.z - c.first_post.z, 1e-4f) << c.name;
        for (const solids::SolidPiece& post : solids) {
            EXPECT_NEAR(post.position.y - post.half_extents.y, c.bottom, 1e-4f) << c.name;
            EXPECT_NEAR(post.position.y + post.half_extents.y, at.y + 7.8f, 1e-4f) << c.name;
            EXPECT_FALSE(post.cylinder);
        }
        EXPECT_GT(mesh.positions.size(), 5u * 24u) << "posts, beam, board, border and letters";
    }
    EXPECT_FLOAT_EQ(mainland::gantry_board_width(8.5f), 9.0f);
    EXPECT_FLOAT_EQ(mainland::gantry_board_width(4.0f), 4.8f);
}

// ---- the road dressing -----------------------------------------------------------------

TEST(MainlandScenery, RoadEndsKilometresAndTheBillboardsInk) {
    worldgen::IslandLayout l = flat_world();
    l.towns.push_back(worldgen::Town{"Dusty Dorvel"});
    for (const auto& [town, name] : {std::pair<std::int64_t, const char*>{0, "Dusty Dorvel"},
                                     {1, "THE MOUNTAINS"},
                                     {worldgen::open_end, "THE MOUNTAINS"},
                                     {worldgen::no_town, "THE MOUNTAINS"}})
        EXPECT_EQ(mainland::road_end_name(l, town), name) << town;
    for (const auto& [metres, text] : {std::pair{320.0f, "0.3 KM"},
                                       {0.0f, "0.0 KM"},
                                       {1250.0f, "1.3 KM"},
                                       {1249.0f, "1.2 KM"},
                                       {10000.0f, "10.0 KM"}})
        EXPECT_EQ(mainland::kilometres(metres), text) << metres;
    // The boards in linear values: yellow and white take dark letters, blue and red light ones.
    for (const auto& [srgb, dark] : {std::pair{glm::vec3{0.98f, 0.85f, 0.2f}, true},
                                     {glm::vec3{0.95f, 0.95f, 0.92f}, true},
                                     {glm::vec3{0.2f, 0.5f, 0.9f}, false},
                                     {glm::vec3{0.9f, 0.25f, 0.2f}, false}})
        EXPECT_EQ(mainland::dark_text_on(eng::srgb_to_linear(glm::vec4{srgb, 1.0f})), dark) << srgb.b;
    EXPECT_EQ(mainland::billboard_side({0.0f, 1.0f, 0.0f}), glm::vec2(-1.0f, 0.0f));
    EXPECT_EQ(mainland::billboard_side({0.0f, 0.0f, 2.0f}), glm::vec2(-1.0f, 0.0f));
    EXPECT_EQ(mainland::billboard_side({1.0f, 0.0f, 0.0f}), glm::vec2(0.0f, 1.0f));
}

struct Dressed {
    mainland::SceneryPlan plan;
    std::uint64_t draws = 0;
};
Dressed dress(const worldgen::IslandLayout& l, const worldgen::Road& road) {
    mainland::SceneryPass pass(l);
    mainland::dress_road(pass, road);
    return {std::move(pass.plan), pass.stream.taken};
}

TEST(MainlandScenery, GantriesAndBillboardsGoByLengthAndPlace) {
    const worldgen::IslandLayout l = flat_world();
    struct Case {
        const char* name;
        worldgen::Road road;
        std::uint32_t gantries, billboards;
        std::uint64_t draws;
    };
    // A road of L ≤ 520 m has no billboard candidate; one of 600 m has one at 260 m.
    for (const Case& c : {Case{"600 m: no destination gantries", road_along_x(1500.0f, 2100.0f), 0, 1, 4},
                          Case{"601 m: both", road_along_x(1500.0f, 2101.0f), 2, 1, 4},
                          Case{"starting at x 1024: no welcome", road_along_x(1024.0f, 1524.0f), 0, 0, 0},
                          Case{"starting west of it: a welcome", road_along_x(1000.0f, 1500.0f), 1, 0, 0},
                          Case{"a candidate at x 1024 is skipped", road_along_x(764.0f, 1364.0f), 1, 0, 1},
                          Case{"one at x 3072 is kept", road_along_x(2812.0f, 3412.0f), 0, 1, 4}}) {
        const Dressed d = dress(l, c.road);
        EXPECT_EQ(d.plan.gantries, c.gantries) << c.name;
        EXPECT_EQ(d.plan.billboards, c.billboards) << c.name;
        EXPECT_EQ(d.draws, c.draws) << c.name;
        EXPECT_EQ(d.plan.sign_solids.size(), 2u * (c.gantries + c.billboards)) << c.name;
    }
}

TEST(MainlandScenery, ADestinationGantryNeverHidesTheWelcome) {
    // Low ground up to x 1500, so that the welcome comes late, where the far end's gantry would
    // stand too.
    worldgen::IslandLayout l = flat_world();
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; 2.0f * float(c) - 1024.0f < 1500.0f; ++c) l.heights[r * l.grid_width + c] = 1.0f;
    worldgen::Road road = road_along_x(1000.0f, 1850.0f, 0.0f, 1.0f);
    for (glm::vec3& p : road.points) p.y = p.x < 1500.0f ? 1.0f : kGround;
    road.lengths = test::road(road.points).lengths;
    const Dressed d = dress(l, road);
    ASSERT_EQ(d.plan.gantries, 2u) << "the welcome and the start's gantry; the end's would stand on the welcome";
    EXPECT_GT(d.plan.gantry_sites[0].x, 1500.0f);
    EXPECT_LT(d.plan.gantry_sites[1].x, 1500.0f);
}

TEST(MainlandScenery, TheClosedEndHasStripesAndATallBarrier) {
    const worldgen::IslandLayout l = flat_world();
    worldgen::Road road = road_along_x(2000.0f, 2300.0f);
    road.to = worldgen::open_end;
    const Dressed d = dress(l, road);
    ASSERT_EQ(d.plan.portals, 1u);
    ASSERT_EQ(d.plan.sign_solids.size(), 4u) << "two walls, the roof and the barrier";
    const solids::SolidPiece& barrier = d.plan.sign_solids.back();
    EXPECT_FLOAT_EQ(2.0f * barrier.half_extents.y, 2.4f);
    EXPECT_FLOAT_EQ(barrier.half_extents.x, road.half_width + 1.5f);
    EXPECT_NEAR(barrier.position.x, 2303.0f, 1e-3f);
    // After the walls, the roof and the void block come the eight stripes, red first.
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4{0.95f, 0.25f, 0.1f, 1.0f});
    const glm::vec4 white = eng::srgb_to_linear(glm::vec4{0.97f, 0.97f, 0.95f, 1.0f});
    for (std::size_t i = 0; i < 8; ++i) {
        const std::size_t first = (4 + i) * 24;
        ASSERT_LT(first + 23, d.plan.signs.colours.size());
        EXPECT_EQ(d.plan.signs.colours[first], i % 2 == 0 ? red : white) << i;
        float lo = 1e9f, hi = -1e9f;
        for (std::size_t v = first; v < first + 24; ++v) {
            lo = std::min(lo, d.plan.signs.positions[v].y);
            hi = std::max(hi, d.plan.signs.positions[v].y);
        }
        EXPECT_NEAR(hi - lo, 0.7f, 1e-4f) << "the stripes are lower than their collider";
    }
}

TEST(MainlandScenery, StreetsOnlyBuildNoBridgesOrSignsButAnEmptySignMesh) {
    test::HeadlessApp app;
    worldgen::IslandLayout l = flat_world();
    l.roads.push_back(road_along_x(-500.0f, 500.0f));  // the island's own
    l.roads.push_back(road_along_x(1500.0f, 2500.0f, 0.0f, kGround, 4.0f));
    l.roads.back().has_pavement = 1;
    l.island_road_count = 1;
    app.insert_resource(std::move(l));
    app.insert_resource(props::PropAssets{});
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.add_systems(eng::Update, eng::systems<mainland::spawn_mainland_scenery>());
    app.frames(2);
    std::vector<std::string> names;
    app.world().query<const eng::Name&>().each([&](const eng::Name& n) { names.push_back(n.text); });
    EXPECT_EQ(names, std::vector<std::string>{"Mainland signs"});
}

// ---- the desert scatter ----------------------------------------------------------------

TEST(MainlandScatter, EachBranchTakesItsOwnNumberOfDraws) {
    const worldgen::IslandLayout sand = flat_world(10.0f, worldgen::GroundKind::Dirt);
    mainland::SceneryPass pass(sand);
    meshgen::MeshBuilder blob;
    meshgen::add_ellipsoid(blob, glm::vec3{0.0f}, glm::vec3{1.0f}, 3, 6, glm::vec4{1.0f}, glm::vec4{1.0f}, 0.0f, 0);
    const std::size_t per_blob = blob.positions.size();
    std::size_t seen_cacti = 0, seen_scrub = 0, seen_weeds = 0, seen_nothing = 0;
    for (float z0 = -1004.0f; z0 < -1004.0f + 22.0f * 20.0f; z0 += 22.0f)
        for (float x0 = 1044.0f; x0 < 3052.0f; x0 += 22.0f) {
            const std::uint64_t before = pass.stream.taken;
            const std::size_t cacti = pass.plan.cacti.size();
            const std::size_t weeds = pass.plan.tumbleweeds.size();
            std::size_t scrub = 0;
            for (const meshgen::MeshBuilder& b : pass.plan.scrub) scrub += b.positions.size();
            mainland::scatter_candidate(pass, x0, z0);
            std::size_t scrub_after = 0;
            for (const meshgen::MeshBuilder& b : pass.plan.scrub) scrub_after += b.positions.size();
            const std::uint64_t took = pass.stream.taken - before;
            if (pass.plan.cacti.size() > cacti) {
                EXPECT_EQ(took, 6u);
                ++seen_cacti;
            } else if (scrub_after > scrub) {
                const std::size_t blobs = (scrub_after - scrub) / per_blob;
                EXPECT_TRUE(blobs == 2 || blobs == 3);
                EXPECT_EQ(took, 5u + 3u * blobs);
                ++seen_scrub;
            } else {
                EXPECT_EQ(took, 3u) << "a tumbleweed or nothing";
                (pass.plan.tumbleweeds.size() > weeds ? seen_weeds : seen_nothing) += 1;
            }
        }
    EXPECT_GT(seen_cacti, 0u);
    EXPECT_GT(seen_scrub, 0u);
    EXPECT_GT(seen_nothing, 0u);

    // Rejected ground takes only the two values of the spot.
    for (const auto& [height, kind, kept] : {std::tuple{70.0f, worldgen::GroundKind::Dirt, false},
                                             {2.0f, worldgen::GroundKind::Dirt, true},
                                             {69.9f, worldgen::GroundKind::Sand, true},
                                             {10.0f, worldgen::GroundKind::Grass, false}}) {
        const worldgen::IslandLayout l = flat_world(height, kind);
        mainland::SceneryPass one(l);
        mainland::scatter_candidate(one, 2000.0f, 0.0f);
        EXPECT_EQ(one.stream.taken > 2, kept) << height;
    }
}

TEST(MainlandScatter, TheSeventyFirstTumbleweedStillTakesItsValue) {
    const worldgen::IslandLayout sand = flat_world(10.0f, worldgen::GroundKind::Dirt);
    mainland::SceneryPass fresh(sand);
    mainland::scatter_desert(fresh);
    mainland::SceneryPass full(sand);
    full.plan.tumbleweeds.assign(mainland::kMaxTumbleweeds, glm::vec3{0.0f});
    mainland::scatter_desert(full);
    EXPECT_GT(fresh.plan.tumbleweeds.size(), 0u);
    EXPECT_LE(fresh.plan.tumbleweeds.size(), mainland::kMaxTumbleweeds);
    EXPECT_EQ(full.plan.tumbleweeds.size(), mainland::kMaxTumbleweeds);
    EXPECT_EQ(full.stream.taken, fresh.stream.taken);
    EXPECT_EQ(full.stream.rng.state, fresh.stream.rng.state);
    EXPECT_EQ(full.plan.cacti.size(), fresh.plan.cacti.size());
    EXPECT_EQ(desert::chunk_of(3072.0f, 1024.0f), 63u) << "the far edges fall into the last chunk";
    EXPECT_EQ(desert::chunk_of(1000.0f, -1100.0f), 0u) << "west and south of the band count as 0";
}

TEST(MainlandScatter, TheStreamStartsFromTheSeedAfterOneStep) {
    const std::uint64_t seed = 1337;
    const std::uint64_t s = ((seed ^ 0x3A1ull) * 0x2545F4914F6CDD1Dull) ^ 0x9E377984503E6E9Eull;
    SplitMix64 twice{s + 0x9E3779B97F4A7C15ull};
    mainland::SceneryStream stream = mainland::scenery_stream(seed);
    EXPECT_EQ(stream.m(), twice.next_u64());
    EXPECT_EQ(stream.taken, 1u);
}

// ---- the towns -------------------------------------------------------------------------

TEST(MainlandTowns, PumpjacksAndWaterTowersGoByKindAndRoom) {
    struct Case {
        const char* name;
        worldgen::TownKind kind;
        std::uint8_t culture;
        float ground;
        bool round_place;  // one over the first pumpjack slot
        std::size_t pumpjacks, towers;
        std::uint64_t draws;
    };
    for (const Case& c : {
             Case{"the oil town, one slot taken", worldgen::TownKind::Factory, 6, kGround, true, 7, 0, 2 + 7 * 4},
             Case{"the oil town, room for all", worldgen::TownKind::Factory, 6, kGround, false, 8, 0, 8 * 4},
             Case{"a desert town", worldgen::TownKind::Town, 6, kGround, false, 0, 1, 1},
             Case{"a desert town on low ground", worldgen::TownKind::Village, 6, 1.5f, false, 0, 0, 1},
             Case{"a city", worldgen::TownKind::Capital, 5, kGround, false, 0, 0, 0},
         }) {
        worldgen::IslandLayout l = flat_world(c.ground);
        worldgen::Town town;
        town.name = "Dusty Dorvel";
        town.centre = {2000.0f, 0.0f};
        town.radius = 100.0f;
        town.kind = c.kind;
        town.culture = c.culture;
        l.towns.push_back(town);
        if (c.round_place) l.round_places.push_back(worldgen::RoundPlace{0, 0, {2160.0f, kGround, 0.0f}, {}, 60.0f});
        mainland::SceneryPass pass(l);
        mainland::dress_town(pass, 0);
        EXPECT_EQ(pass.plan.pumpjacks.size(), c.pumpjacks) << c.name;
        EXPECT_EQ(pass.plan.towers.size(), c.towers) << c.name;
        EXPECT_EQ(pass.stream.taken, c.draws) << c.name;
        for (const mainland::WaterTowerSpot& t : pass.plan.towers) {
            EXPECT_NEAR(glm::distance(glm::vec2{t.at.x, t.at.z}, town.centre), 114.0f, 1e-3f);
            EXPECT_GT(t.mesh.positions.size(), 200u) << "legs, tank, roof and the name";
        }
    }
}

// ---- seed 1337 -------------------------------------------------------------------------

TEST(MainlandScenery, SeedThirteenThirtySevenIsDressedAlikeEveryTime) {
    static const worldgen::IslandLayout world = worldgen::generate_world(1337, 2).first;
    const mainland::SceneryPlan a = mainland::plan_mainland_scenery(world);
    const mainland::SceneryPlan b = mainland::plan_mainland_scenery(world);
    std::printf("bridges %zu gantries %u billboards %u portals %u cacti %zu tumbleweeds %zu pumpjacks %zu towers %zu\n",
                a.bridges.size(), a.gantries, a.billboards, a.portals, a.cacti.size(), a.tumbleweeds.size(),
                a.pumpjacks.size(), a.towers.size());
    EXPECT_EQ(a.cacti.size(), b.cacti.size());
    EXPECT_EQ(a.signs.positions, b.signs.positions);
    ASSERT_FALSE(a.bridges.empty());
    EXPECT_TRUE(
        std::any_of(a.bridges.begin(), a.bridges.end(), [](const auto& b) { return b.second == "Interstate 0"; }));
    EXPECT_EQ(a.portals, 0u) << "the road to the north ends at a village there, not at the world's edge";
    EXPECT_GE(a.gantries, 3u);
    EXPECT_GT(a.billboards, 0u);
    EXPECT_GT(a.cacti.size(), 100u);
    EXPECT_LE(a.tumbleweeds.size(), mainland::kMaxTumbleweeds);
    EXPECT_GT(a.pumpjacks.size(), 0u);
    EXPECT_EQ(a.towers.size(), 2u) << "Dusty Dorvel and Tumbleweed Junction";
}

}  // namespace
