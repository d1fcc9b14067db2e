// The props in play: the herds and the street furniture the seed puts down, the upkeep passes,
// punches and hits on props, the pads, and the reactions that play out after them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/play.h"
#include "say/say.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/placed.h"
#include "worldgen/queries.h"

namespace {

using eng::Entity;

constexpr std::uint64_t kStreetSeed = 0x9E3779B97F4F02F2ull;
constexpr std::uint32_t kAll = 0xFFFFFFFFu;

using test::transform_at;
eng::GlobalTransform placed(glm::vec3 p) { return eng::GlobalTransform{transform_at(p).matrix()}; }

worldgen::Road straight_road(glm::vec2 from, float length, float half_width, bool paved, float height = 10.0f) {
    worldgen::Road r;
    r.points = {{from.x, height, from.y}, {from.x + length, height, from.y}};
    r.lengths = {0.0f, length};
    r.half_width = half_width;
    r.has_pavement = paved ? 1 : 0;
    return r;
}

std::size_t count(const std::vector<props::StreetSpot>& spots, props::StreetKind kind) {
    std::size_t n = 0;
    for (const props::StreetSpot& s : spots) n += s.kind == kind;
    return n;
}

std::optional<props::StreetKind> furniture(float r) {
    if (r < 0.18f) return props::StreetKind::Hydrant;
    if (r < 0.30f) return props::StreetKind::Bench;
    if (r < 0.42f) return props::StreetKind::Bin;
    if (r < 0.48f) return props::StreetKind::Mailbox;
    return std::nullopt;
}

// ---- herds --------------------------------------------------------------------------------

TEST(PropsHerds, TheNorthBeginsPast3072AndEndsAt5120) {
    struct Case {
        float x;
        bool moose;
    };
    for (const Case c : {Case{3072.0f, false}, Case{3072.5f, true}, Case{5120.0f, true}, Case{5120.5f, false}})
        EXPECT_EQ(props::moose_country(c.x), c.moose) << c.x;
}

TEST(PropsHerds, NeighboursMooOutOfStep) {
    EXPECT_FLOAT_EQ(props::new_cow({-23.5f, 0.0f, 0.0f}, 0.3f).moo, 8.5f);
    EXPECT_FLOAT_EQ(props::new_cow({40.0f, 0.0f, 0.0f}, 0.3f).moo, 5.0f);
    const props::Cow c = props::new_cow({1.0f, 2.0f, 3.0f}, 1.25f);
    EXPECT_EQ(c.wander, 0.0f);
    EXPECT_EQ(c.heading, 1.25f);
}

TEST(PropsHerds, OnlyTheKeptSpotsDrawAYaw) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, 10.0f);
    l.seed = 1337;
    l.places.push_back({"Cow field", {100.0f, 100.0f}, worldgen::PlaceKind::CowField});
    // The field's western half is taken.
    l.occupancy.assign(l.grid_width * l.grid_rows, 0);
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < l.grid_width; ++c)
            if (-1024.0f + 2.0f * float(c) < 100.0f) l.occupancy[r * l.grid_width + c] = 1;
    SplitMix64 rng{l.seed ^ 0x9E3779B97F4ABCEAull};
    std::vector<glm::vec2> spots;
    for (int i = 0; i < 14; ++i) {
        const float a = 6.2831855f * rng.next_unit();
        const float radius = std::sqrt(rng.next_unit()) * 40.0f;
        spots.push_back(glm::vec2(100.0f) + radius * glm::vec2(std::cos(a), std::sin(a)));
    }
    std::vector<float> yaws;
    for (const glm::vec2 p : spots)
        if (worldgen::spot_is_open(l, p.x, p.y, 3.0f)) yaws.push_back(6.2831855f * rng.next_unit());
    const std::vector<props::HerdSpot> herd = props::plan_herds(l);
    ASSERT_GT(herd.size(), 0u);
    ASSERT_LT(herd.size(), 14u) << "the taken half keeps some out";
    ASSERT_EQ(herd.size(), yaws.size());
    for (std::size_t i = 0; i < herd.size(); ++i) {
        EXPECT_FLOAT_EQ(herd[i].yaw, yaws[i]) << i;
        EXPECT_FLOAT_EQ(herd[i].at.y, 10.1f);
        EXPECT_LE(glm::length(glm::vec2(herd[i].at.x, herd[i].at.z) - glm::vec2(100.0f)), 40.0f);
        EXPECT_FALSE(herd[i].moose);
    }
}

// ---- street furniture ---------------------------------------------------------------------

struct Streets {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, 10.0f);
    Streets() { l.seed = 77; }
};

TEST(PropsStreet, EachDrawGoesToAStandingPieceOrARoadworksRoll) {
    Streets s;
    s.l.roads.push_back(straight_road({-500.0f, 0.0f}, 300.0f, 4.0f, true));
    s.l.roads.push_back(straight_road({-500.0f, 400.0f}, 600.0f, 4.0f, false));  // no town near: no lamps
    // The first lamp's second spot lands on carriageway ground: it takes no draw.
    const glm::vec2 first_q{-500.0f + 11.0f + 3.0f, 4.55f};
    const std::size_t col = std::size_t(std::lround((first_q.x + 1024.0f) / 2.0f));
    const std::size_t row = std::size_t(std::lround((first_q.y + 1024.0f) / 2.0f));
    s.l.ground_kinds[row * s.l.grid_width + col] = worldgen::GroundKind::Road;

    const std::vector<props::StreetSpot> spots = props::plan_street_props(s.l);
    SplitMix64 rng{s.l.seed ^ kStreetSeed};
    std::vector<props::StreetSpot> expect;
    for (int k = 0; 11.0f + 22.0f * k < 300.0f; ++k) {
        const float x = -500.0f + 11.0f + 22.0f * k;
        const float side = k % 2 == 0 ? 1.0f : -1.0f;
        expect.push_back({props::StreetKind::Lamp, {x, 10.0f, side * 4.55f}, 0.0f});
        if (k == 0) continue;
        if (const auto kind = furniture(rng.next_unit())) expect.push_back({*kind, {x + 3.0f, 10.0f, side * 4.55f}, 0.0f});
    }
    const bool works = rng.next_unit() < 0.4f;
    std::size_t i = 0;
    for (; i < expect.size(); ++i) {
        ASSERT_LT(i, spots.size());
        EXPECT_EQ(spots[i].kind, expect[i].kind) << i;
        EXPECT_NEAR(spots[i].at.x, expect[i].at.x, 1e-3f) << i;
        EXPECT_NEAR(spots[i].at.z, expect[i].at.z, 1e-3f) << i;
    }
    EXPECT_EQ(spots.size() - i, works ? 8u : 0u) << "the unpaved road's one roll; the paved one took none";
    EXPECT_NEAR(spots[0].yaw, std::atan2(0.0f, -1.0f), 1e-5f) << "lamps face the road";
}

TEST(PropsStreet, LampsNeedHalfASpacingAndConesARoadPast200m) {
    // A seed whose unpaved road rolls for roadworks at its first draw.
    std::uint64_t seed = 1;
    while (!(SplitMix64{seed ^ kStreetSeed}.next_unit() < 0.4f)) ++seed;
    struct Case {
        float length;
        bool paved;
        std::int64_t from;
        std::size_t lamps, cones;
    };
    for (const Case c : {Case{10.9f, true, 0, 0, 0}, Case{11.1f, true, 0, 1, 0}, Case{200.0f, false, 0, 0, 0},
                         Case{200.5f, false, 0, 0, 8}, Case{400.0f, false, worldgen::islet_end, 0, 0},
                         Case{1000.0f, true, 0, 45, 0}}) {
        Streets s;
        s.l.seed = seed;
        s.l.roads.push_back(straight_road({-500.0f, 0.0f}, c.length, 4.0f, c.paved));
        s.l.roads.back().from = c.from;
        const std::vector<props::StreetSpot> spots = props::plan_street_props(s.l);
        EXPECT_EQ(count(spots, props::StreetKind::Lamp), c.lamps) << c.length;
        EXPECT_EQ(count(spots, props::StreetKind::Cone), c.cones) << c.length;
    }
}

TEST(PropsStreet, PumpsStandAQuarterOfTheClampedWidthApart) {
    for (const auto& [width, gap] : {std::pair{10.0f, 4.0f}, std::pair{40.0f, 6.5f}, std::pair{20.2f, 5.0f}}) {
        worldgen::Lot lot;
        lot.centre = {50.0f, -20.0f};
        lot.size = {width, 30.0f};
        lot.angle = 0.7f;
        const std::array<glm::vec3, 3> p = props::pump_spots(lot, 6.0f);
        EXPECT_NEAR(glm::distance(p[0], p[1]), gap, 1e-4f) << width;
        EXPECT_NEAR(glm::distance(p[1], p[2]), gap, 1e-4f) << width;
        EXPECT_FLOAT_EQ(p[1].y, 6.0f);
        EXPECT_NEAR(glm::distance(glm::vec2(p[1].x, p[1].z), lot.centre), 3.0f, 1e-4f);
    }
}

TEST(PropsStreet, LampsGlowInTheDarkAndTheMaterialIsWrittenOnlyOnARealChange) {
    EXPECT_EQ(props::lamp_darkness(0.5f), 0.0f);
    EXPECT_EQ(props::lamp_darkness(0.0f), 1.0f);
    test::HeadlessApp app;
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    props::PropAssets assets;
    assets.lamp_light_material = app.world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
    const eng::Handle<eng::StandardMaterial> lamp = assets.lamp_light_material;
    app.world().insert_resource(std::move(assets));
    app.world().insert_resource(sky::TimeOfDay{});
    app.add_systems(eng::Update, eng::systems<props::light_street_lamps>());
    auto glow = [&] { return app.world().resource<eng::Assets<eng::StandardMaterial>>()->get(lamp)->emissive; };
    auto at_time = [&](float a) {
        app.world().resource_mut<sky::TimeOfDay>()->time = a;
        app.update();
        return glow();
    };
    EXPECT_EQ(at_time(0.5f), glm::vec4(0, 0, 0, 1)) << "no glow at noon";
    // Just past sunset the darkness is still under 0.02: nothing is written.
    float dusk = 0.6f;
    while (props::lamp_darkness(dusk) < 0.005f) dusk += 0.0002f;
    ASSERT_LT(props::lamp_darkness(dusk), 0.02f);
    EXPECT_EQ(at_time(dusk), glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(at_time(0.0f), glm::vec4(9.0f, 7.5f, 4.0f, 1.0f));
}

// ---- upkeep -------------------------------------------------------------------------------

TEST(PropsUpkeep, DeclutterNextYieldsToStaticBodiesButNotTheGround) {
    const Entity prop{9, 1}, lower{5, 1}, higher{12, 1};
    auto h = [](Entity e, bool alive, bool ground, std::optional<eng::RigidBody> body, bool marked) {
        props::DeclutterNeighbour n;
        n.entity = e;
        n.alive = alive;
        n.ground = ground;
        n.body = body;
        n.decluttering = marked;
        return n;
    };
    const auto fixed = eng::RigidBody::Static;
    struct Case {
        const char* what;
        props::DeclutterNeighbour n;
        std::vector<Entity> removed;
        bool goes;
    };
    for (const Case& c : {
             Case{"the ground never counts", h(lower, true, true, fixed, false), {}, false},
             Case{"one already removed", h(lower, true, false, fixed, false), {lower}, false},
             Case{"a dynamic body", h(lower, true, false, eng::RigidBody::Dynamic, false), {}, false},
             Case{"a neighbour gone", h(lower, false, false, std::nullopt, false), {}, false},
             Case{"a lower scattered prop", h(lower, true, false, fixed, true), {}, true},
             Case{"a higher scattered prop goes in its own turn", h(higher, true, false, fixed, true), {}, false},
             Case{"a building, whatever its index", h(higher, true, false, fixed, false), {}, true},
         })
        EXPECT_EQ(props::declutter_next(c.n, c.removed, prop), c.goes) << c.what;
}

struct World : test::HeadlessApp {
    explicit World(bool physics = true) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>().add_message<economy::Earn>();
        init_resource<props::TreeEdits>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        add_plugins(eng::TransformPlugin{});
        if (physics) add_plugins(eng::PhysicsPlugin{});
        collect<common::Notify>().collect<common::SpawnFx>().collect<common::GameEvent>().collect<common::PlaySfx>();
        collect<common::Explosion>().collect<npc::Say>().collect<economy::Earn>();
    }
    eng::World& w() { return world(); }
    Entity ground_box(glm::vec3 centre, glm::vec3 size, std::uint32_t layer = 1) {
        return w().spawn(transform_at(centre), placed(centre), eng::Collider::cuboid(size.x, size.y, size.z),
                         eng::RigidBody::Static, eng::CollisionLayers{layer, kAll});
    }
    Entity pole(glm::vec3 foot) {
        return w().spawn(transform_at(foot), placed(foot), props::StreetProp{0},
                         eng::Collider::compound({eng::ColliderPart{{0.0f, 2.8f, 0.0f}, glm::quat(1, 0, 0, 0),
                                                                    eng::Collider::cylinder(0.1f, 5.6f)}}),
                         eng::RigidBody::Static, eng::CollisionLayers{16, kAll}, props::Declutter{});
    }
    template <typename M>
    void send(M m) {
        w().resource_mut<eng::Messages<M>>()->write(std::move(m));
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
};

TEST(PropsUpkeep, SettlingDropsOntoWhatLiesWithinReachOnceAfterTheWarmUp) {
    World app;
    app.ground_box({0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
    struct Case {
        float height, after;
    };
    const std::vector<Case> cases{{1.0f, 0.0f}, {1.5f, 1.5f}, {0.01f, 0.01f}};
    std::vector<Entity> props;
    for (std::size_t i = 0; i < cases.size(); ++i)
        props.push_back(app.w().spawn(transform_at({5.0f * float(i), cases[i].height, 0.0f}), props::Settle{}));
    app.add_systems(eng::Update, eng::systems<props::settle_props>());
    app.frames(3);
    for (const Entity e : props) EXPECT_TRUE(app.w().has<props::Settle>(e)) << "still warming up";
    app.update();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(app.w().get<eng::Transform>(props[i])->translation.y, cases[i].after, 1e-4f) << cases[i].height;
        EXPECT_FALSE(app.w().has<props::Settle>(props[i]));
    }
}

// A collider with no rigid body of its own or above it stands in nobody's way; one hung under a
// static body counts as that body.
TEST(PropsUpkeep, DeclutteringPassesOverABareColliderButNotAStaticBodysPart) {
    World app;
    const Entity by_a_bare_box = app.pole({0.0f, 0.0f, 0.0f});
    app.w().spawn(transform_at({0.0f, 1.0f, 0.0f}), placed({0.0f, 1.0f, 0.0f}), eng::Collider::cuboid(1.0f, 2.0f, 1.0f),
                  eng::CollisionLayers{16, kAll});
    const Entity in_a_shed = app.pole({20.0f, 0.0f, 0.0f});
    const Entity shed = app.w().spawn(transform_at({20.0f, 0.0f, 0.0f}), placed({20.0f, 0.0f, 0.0f}), eng::RigidBody::Static);
    app.w().spawn(transform_at({0.0f, 1.0f, 0.0f}), placed({20.0f, 1.0f, 0.0f}), eng::Collider::cuboid(1.0f, 2.0f, 1.0f),
                  eng::CollisionLayers{16, kAll}, eng::ChildOf{shed});
    app.add_systems(eng::Update, eng::systems<props::declutter_props>());
    app.frames(5);
    EXPECT_TRUE(app.w().alive(by_a_bare_box));
    EXPECT_FALSE(app.w().has<props::Declutter>(by_a_bare_box));
    EXPECT_FALSE(app.w().alive(in_a_shed)) << "the shed's wall is static";
}

TEST(PropsUpkeep, DeclutteringKeepsOneOfTwoAndNeverYieldsToTheGroundOrAMover) {
    World app;
    const Entity ground = app.ground_box({0.0f, -0.5f, 0.0f}, {200.0f, 1.0f, 200.0f});
    app.w().insert(ground, terrain::TerrainColliderChunk{});
    const Entity road = app.ground_box({30.0f, 0.0f, 0.0f}, {10.0f, 0.4f, 10.0f});
    app.w().insert(road, terrain::RoadSurface{});
    app.ground_box({-30.0f, 3.0f, 0.0f}, {8.0f, 6.0f, 8.0f});  // a building
    const Entity a = app.pole({0.0f, 0.0f, 0.0f});
    const Entity b = app.pole({0.1f, 0.0f, 0.0f});
    const Entity on_road = app.pole({30.0f, 0.0f, 0.0f});
    const Entity in_building = app.pole({-30.0f, 0.0f, 0.0f});
    const Entity by_a_cow = app.pole({60.0f, 0.0f, 0.0f});
    app.w().spawn(transform_at({60.0f, 1.0f, 0.0f}), placed({60.0f, 1.0f, 0.0f}), eng::Collider::cuboid(1.0f, 2.0f, 1.0f),
                  eng::RigidBody::Dynamic, eng::GravityScale{0.0f}, eng::CollisionLayers{16, kAll});
    ASSERT_LT(a.index, b.index);
    app.add_systems(eng::Update, eng::systems<props::declutter_props>());
    eng::LogCapture log;
    app.frames(4);
    EXPECT_TRUE(app.w().has<props::Declutter>(a)) << "still warming up";
    app.update();
    EXPECT_TRUE(app.w().alive(a));
    EXPECT_FALSE(app.w().alive(b)) << "of two, the larger index goes";
    EXPECT_TRUE(app.w().alive(on_road));
    EXPECT_FALSE(app.w().alive(in_building));
    EXPECT_TRUE(app.w().alive(by_a_cow));
    for (const Entity e : {a, on_road, by_a_cow}) EXPECT_FALSE(app.w().has<props::Declutter>(e));
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Decluttered: 2 things that came down inside something else (3 fine)"));
    log.clear();
    app.update();
    EXPECT_FALSE(log.contains(eng::LogLevel::Info, "Decluttered")) << "nothing left to look at, nothing logged";
}

TEST(PropsUpkeep, SavedFelledDecorationsGoOnceTheyExist) {
    World app(false);
    const Entity decor = app.w().spawn(props::Tree{2'000'004});
    const Entity other = app.w().spawn(props::Tree{2'000'005});
    app.w().resource_mut<props::TreeEdits>()->decor_removals = {2'000'004, 2'000'999};
    app.add_systems(eng::Update, eng::systems<props::apply_tree_removals>());
    app.update();
    EXPECT_FALSE(app.w().alive(decor));
    EXPECT_TRUE(app.w().alive(other));
    const props::TreeEdits& edits = *app.w().resource<props::TreeEdits>();
    EXPECT_TRUE(edits.decor_removals.empty());
    EXPECT_EQ(edits.felled, std::vector<std::uint32_t>{2'000'004}) << "an id without a tree is dropped";
}

TEST(PropsUpkeep, FarSlowBodiesSleepButNeverPeopleOrVehicles) {
    World app(false);
    app.w().spawn(transform_at({0, 0, 0}), placed({0, 0, 0}), common::MainCamera{});
    auto body = [&](float x, float speed) {
        return app.w().spawn(placed({x, 0.0f, 0.0f}), eng::LinearVelocity{{speed, 0.0f, 0.0f}}, eng::RigidBody::Dynamic);
    };
    const Entity far_slow = body(301.0f, 1.9f);
    const Entity near_slow = body(299.0f, 1.9f);
    const Entity far_fast = body(301.0f, 2.1f);
    const Entity person = body(400.0f, 0.0f);
    app.w().insert(person, common::PersonBody{});
    const Entity car = body(400.0f, 0.0f);
    app.w().insert(car, common::VehicleBody{});
    app.add_systems(eng::Update, eng::systems<props::sleep_far_bodies>());
    app.update();
    EXPECT_TRUE(app.w().has<eng::Sleeping>(far_slow));
    for (const Entity e : {near_slow, far_fast, person, car}) EXPECT_FALSE(app.w().has<eng::Sleeping>(e));
}

// ---- punches and hits ---------------------------------------------------------------------

Entity standing_tree(World& app, glm::vec3 p, float wood, std::uint32_t id = 7) {
    return app.w().spawn(props::Tree{id, wood, 1.0f, 2, 1, false}, transform_at(p), placed(p), common::Breakable{4.5f, 0.8f},
                         props::TrunkBody{eng::Collider::cylinder(0.3f, 4.0f)});
}

common::Punch punch(Entity e, float strength) { return common::Punch{e, {1.0f, 1.0f, 0.0f}, {}, {1.0f, 0.0f, 0.0f}, strength}; }

TEST(PropsPunch, ATreeFallsWhenItsWoodRunsOutAndTheLogYieldsAPiecePerPunch) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::punch_props>());
    const Entity tree = standing_tree(app, {0.0f, 0.0f, 0.0f}, 3.0f);
    app.send(punch(tree, 10.0f));
    app.update();
    const props::Tree& t = *app.w().get<props::Tree>(tree);
    EXPECT_TRUE(t.fallen);
    EXPECT_FLOAT_EQ(t.wood, -7.0f);
    EXPECT_FALSE(app.w().has<common::Breakable>(tree));
    EXPECT_FALSE(app.w().has<props::TrunkBody>(tree)) << "a log is not put back as a standing trunk";
    EXPECT_TRUE(app.w().has<eng::Collider>(tree)) << "felled far from anyone, the log takes its trunk along";
    EXPECT_EQ(*app.w().get<eng::RigidBody>(tree), eng::RigidBody::Dynamic);
    EXPECT_TRUE(app.w().has<planted::Planted>(tree));
    EXPECT_EQ(app.w().resource<props::TreeEdits>()->felled, std::vector<std::uint32_t>{7});
    ASSERT_EQ(app.notices().size(), 1u);
    EXPECT_EQ(app.notices()[0].substr(0, 1), "+");
    EXPECT_NE(app.notices()[0].find(" Wood"), std::string::npos);

    app.collected<common::Notify>().clear();
    app.send(punch(tree, 100.0f));  // -7 - 100: one piece however hard
    app.update();
    EXPECT_EQ(app.notices(), std::vector<std::string>{"+1 Wood"});
    EXPECT_EQ(app.w().get<props::Tree>(tree)->hits, 1u);
    EXPECT_FLOAT_EQ(app.w().get<props::Tree>(tree)->wood, 0.0f);
    app.send(punch(tree, 10.0f));  // 0 - 10: not yet
    app.update();
    EXPECT_EQ(app.notices().size(), 1u);
    app.send(punch(tree, 5.0f));  // -15: the last piece
    app.update();
    EXPECT_EQ(app.notices(), (std::vector<std::string>{"+1 Wood", "+1 Wood", "LOG FULLY PROCESSED"}));
    EXPECT_FALSE(app.w().alive(tree));
}

TEST(PropsPunch, TwoTreesFelledInAFrameTakeSuccessiveDraws) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::punch_props>());
    const Entity first = standing_tree(app, {0.0f, 0.0f, 0.0f}, 1.0f, 1);
    const Entity second = standing_tree(app, {9.0f, 0.0f, 0.0f}, 1.0f, 2);
    app.send(punch(second, 5.0f));
    app.send(punch(first, 5.0f));
    app.update();
    const double ms = app.w().resource<eng::Time>()->elapsed_secs_f64() * 1000.0;
    SplitMix64 draws{0x9e3779b97f4a7c62ull ^ static_cast<std::uint64_t>(ms)};
    const std::uint64_t n1 = 3 + (draws.next_u64() & 3), n2 = 3 + (draws.next_u64() & 3);
    EXPECT_EQ(app.notices(), (std::vector<std::string>{"+" + std::to_string(n1) + " Wood", "+" + std::to_string(n2) + " Wood"}));
    EXPECT_EQ(app.w().resource<props::TreeEdits>()->felled, (std::vector<std::uint32_t>{2, 1})) << "in arrival order";
}

TEST(PropsPunch, TntGoesOffAtOnceCowsFlyAndStaticBodiesShrug) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::punch_props>());
    const Entity tnt = app.w().spawn(props::Tnt{3.2f}, transform_at({4, 0, 0}), placed({4, 0, 0}));
    const Entity cow = app.w().spawn(props::Cow{}, transform_at({0, 0, 0}), eng::LinearVelocity{});
    const Entity bare_cow = app.w().spawn(props::Cow{}, transform_at({0, 0, 5}));
    const Entity wall = app.w().spawn(transform_at({0, 0, 9}), eng::RigidBody::Static);
    app.send(punch(tnt, 5.0f));
    app.send(punch(cow, 10.0f));
    app.send(punch(bare_cow, 10.0f));
    app.send(punch(wall, 10.0f));
    app.update();
    EXPECT_FALSE(app.w().alive(tnt));
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    EXPECT_TRUE(app.collected<common::Explosion>()[0].crater);
    EXPECT_EQ(app.notices(), std::vector<std::string>{"YOU PUNCHED THE TNT. WHY."});
    EXPECT_EQ(app.w().get<eng::LinearVelocity>(cow)->value, glm::vec3(10.0f, 7.0f, 0.0f));
    EXPECT_TRUE(app.w().has<props::Launched>(cow));
    EXPECT_TRUE(app.w().has<props::Launched>(bare_cow)) << "launched with or without a velocity";
    EXPECT_TRUE(app.w().alive(wall));
}

struct Traffic : World {
    Entity car;
    Traffic() : World(false) {
        car = w().spawn(common::VehicleBody{}, transform_at({0, 0, -5}));
        w().resource_mut<player::PlayerState>()->vehicle = car;
        add_systems(eng::Update, eng::systems<props::smash_props>());
    }
    Entity prop(props::StreetKind kind, glm::vec3 p) {
        const Entity e = w().spawn(props::StreetProp{static_cast<std::uint8_t>(kind)}, transform_at(p), placed(p));
        if (kind == props::StreetKind::Lamp || kind == props::StreetKind::Hydrant || kind == props::StreetKind::GasPump)
            w().insert(e, common::Breakable{3.0f, 0.9f}, eng::RigidBody::Static);
        return e;
    }
    void hit(Entity e, float speed, bool mine = true) {
        send(common::Hit{e, mine ? std::optional<Entity>(car) : std::nullopt, w().get<eng::Transform>(e)->translation,
                         {0.0f, 0.0f, 1.0f}, speed});
    }
    std::size_t fx(common::FxKind kind) {
        std::size_t n = 0;
        for (const common::SpawnFx& f : collected<common::SpawnFx>()) n += f.kind == kind;
        return n;
    }
};

TEST(PropsHits, ATreeFallsOnceHoweverManyHitsTheStepBrings) {
    Traffic app;
    const Entity tree = standing_tree(app, {0, 0, 0}, 30.0f);
    app.hit(tree, 12.0f);
    app.hit(tree, 14.0f);
    app.update();
    EXPECT_EQ(app.w().resource<props::TreeEdits>()->felled, std::vector<std::uint32_t>{7});
    EXPECT_EQ(app.fx(common::FxKind::Grass), 1u);
    std::size_t felled = 0;
    for (const common::GameEvent& e : app.collected<common::GameEvent>())
        if (const auto* f = std::get_if<common::event::TreeFelled>(&e)) felled += f->deforestation;
    EXPECT_EQ(felled, 1u);
    app.hit(tree, 12.0f);
    app.update();
    EXPECT_EQ(app.w().resource<props::TreeEdits>()->felled.size(), 1u) << "a log is left alone";
}

TEST(PropsHits, BinsAndMailboxesSpillOnceAndOnlyThePlayersCarGetsMail) {
    Traffic app;
    const Entity bin = app.prop(props::StreetKind::Bin, {0, 0, 0});
    const Entity mail = app.prop(props::StreetKind::Mailbox, {5, 0, 0});
    const Entity other_mail = app.prop(props::StreetKind::Mailbox, {9, 0, 0});
    app.hit(bin, 6.0f);
    app.update();
    EXPECT_EQ(app.fx(common::FxKind::Paper), 0u) << "6 m/s is not enough";
    app.hit(bin, 6.5f);
    app.hit(mail, 7.0f);
    app.hit(other_mail, 7.0f, false);
    app.update();
    EXPECT_EQ(app.fx(common::FxKind::Paper), 3u);
    EXPECT_EQ(app.fx(common::FxKind::Debris), 1u) << "the bin's litter";
    EXPECT_EQ(app.notices(), std::vector<std::string>{"YOU'VE GOT MAIL. EVERYBODY'S."});
    EXPECT_EQ(app.w().resource<economy::Stats>()->mail, 1u);
    app.hit(bin, 20.0f);
    app.hit(mail, 20.0f);
    app.update();
    EXPECT_EQ(app.fx(common::FxKind::Paper), 3u) << "spilled already";
    EXPECT_TRUE(app.w().has<props::Spilled>(bin));
}

TEST(PropsHits, HydrantsBurstLampsFallPumpsBlowAndCowsFly) {
    Traffic app;
    const Entity hydrant = app.prop(props::StreetKind::Hydrant, {0, 0, 0});
    const Entity lamp = app.prop(props::StreetKind::Lamp, {5, 0, 0});
    const Entity pump = app.prop(props::StreetKind::GasPump, {9, 0, 0});
    const Entity cow = app.w().spawn(props::Cow{}, transform_at({12, 0, 0}));
    const Entity slow_cow = app.w().spawn(props::Cow{}, transform_at({15, 0, 0}));
    app.hit(hydrant, 10.0f);
    app.hit(lamp, 10.0f);
    app.hit(pump, 10.0f);
    app.hit(cow, 10.0f);
    app.hit(slow_cow, 5.0f);
    app.update();
    EXPECT_EQ(*app.w().get<eng::RigidBody>(hydrant), eng::RigidBody::Dynamic);
    EXPECT_EQ(*app.w().get<eng::RigidBody>(lamp), eng::RigidBody::Dynamic);
    EXPECT_FLOAT_EQ(app.w().get<common::Lifetime>(lamp)->secs, 200.0f);
    EXPECT_EQ(app.fx(common::FxKind::Sparks), 1u);
    EXPECT_FALSE(app.w().alive(pump));
    ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
    EXPECT_EQ(app.collected<common::Explosion>()[0].at, glm::vec3(9.0f, 1.0f, 0.0f));
    EXPECT_TRUE(app.w().has<props::Launched>(cow));
    EXPECT_FALSE(app.w().has<props::Launched>(slow_cow)) << "5 m/s is not enough";
    EXPECT_FLOAT_EQ(app.w().get<eng::LinearVelocity>(cow)->value.y, 0.5f * 10.0f + 6.0f);
    // A hydrant already loose still opens another fountain, and a loose lamp is not knocked again.
    app.hit(hydrant, 10.0f);
    app.hit(lamp, 10.0f);
    app.update();
    EXPECT_EQ(app.w().query<const props::Fountain&>().count(), 2u);
    EXPECT_EQ(app.fx(common::FxKind::Sparks), 1u);
}

TEST(PropsPads, BoostersCapAtSeventyAndTrampolinesBounceUp) {
    const glm::vec3 dir{0.0f, 0.0f, -1.0f};
    EXPECT_EQ(props::boost({0.0f, 0.0f, -80.0f}, dir), glm::vec3(0.0f, 1.0f, -70.0f)) << "slowed to the cap";
    EXPECT_EQ(props::boost({0.0f, 0.0f, 10.0f}, dir), glm::vec3(0.0f, 1.0f, -12.0f)) << "22 m/s added against it";
    EXPECT_EQ(props::bounce({1.0f, -20.0f, 2.0f}), glm::vec3(1.0f, 21.0f, 2.0f));
    EXPECT_EQ(props::bounce({1.0f, -2.0f, 2.0f}), glm::vec3(1.0f, 15.0f * 1.05f, 2.0f));
}

TEST(PropsPads, ATrampolineSkipsAPropAtRestAndBouncesEachRiderOnceASecond) {
    World app;
    app.add_systems(eng::FixedUpdate, eng::systems<props::bounce_pads>());
    const Entity pad = app.w().spawn(props::Pad{{}, {0, 0, -1}, 3}, transform_at({0, 0, 0}), placed({0, 0, 0}));
    auto body = [&](float x) {
        return app.w().spawn(transform_at({x, 0.5f, 0}), placed({x, 0.5f, 0}), eng::Collider::cuboid(0.5f, 0.5f, 0.5f),
                             eng::RigidBody::Dynamic, eng::GravityScale{0.0f}, eng::LinearVelocity{});
    };
    const Entity resting = body(-0.8f);
    const Entity person = body(0.8f);
    app.w().insert(person, common::PersonBody{});
    app.frames(3);
    EXPECT_EQ(app.w().get<eng::LinearVelocity>(resting)->value, glm::vec3(0.0f));
    EXPECT_GE(app.w().get<eng::LinearVelocity>(person)->value.y, 15.0f);
    const auto& riders = app.w().get<props::Pad>(pad)->riders;
    ASSERT_EQ(riders.size(), 1u);
    EXPECT_EQ(riders[0].first, person);
    std::size_t boings = 0;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>()) boings += s.sound == common::Sfx::Boing;
    EXPECT_EQ(boings, 1u) << "once a second";
}

// ---- reactions ----------------------------------------------------------------------------

TEST(PropsReactions, AFuseSwellsOnlyInItsLastSecondsAndTicksOnceForAll) {
    for (float fuse = 5.0f; fuse > 3.2f; fuse -= 0.05f) EXPECT_EQ(props::fuse_pulse(fuse), 1.0f) << fuse;
    float most = 1.0f;
    for (float fuse = 3.2f; fuse > 0.0f; fuse -= 0.001f) most = std::max(most, props::fuse_pulse(fuse));
    EXPECT_LE(most, 1.256f);
    EXPECT_GT(most, 1.2f);

    World app(false);
    app.add_systems(eng::Update, eng::systems<props::burn_tnt_fuses>());
    const Entity a = app.w().spawn(props::Tnt{0.3f}, transform_at({0, 0, 0}), placed({0, 0, 0}));
    const Entity b = app.w().spawn(props::Tnt{0.3f}, transform_at({3, 0, 0}), placed({3, 0, 0}));
    app.update();
    std::size_t ticks = 0;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>()) ticks += s.sound == common::Sfx::Click;
    EXPECT_EQ(ticks, 1u);
    app.frames(20);
    EXPECT_FALSE(app.w().alive(a));
    EXPECT_FALSE(app.w().alive(b));
    EXPECT_EQ(app.collected<common::Explosion>().size(), 2u);
}

TEST(PropsReactions, OnlyLongThrowsAreAnnounced) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::land_launched>());
    const Entity near = app.w().spawn(props::Launched{"cow", {0, 0, 0}, 0.0f}, transform_at({3, 5, 0}), eng::LinearVelocity{});
    const Entity far = app.w().spawn(props::Launched{"cow", {0, 0, 0}, 0.0f}, transform_at({4.5f, 0, 0}), eng::LinearVelocity{});
    const Entity rolling = app.w().spawn(props::Launched{"cow", {0, 0, 0}, 0.0f}, transform_at({40, 0, 0}),
                                         eng::LinearVelocity{{3.0f, 0.0f, 0.0f}});
    app.frames(30);  // 0.48 s: none has landed yet
    EXPECT_TRUE(app.w().has<props::Launched>(near));
    app.frames(10);
    EXPECT_FALSE(app.w().has<props::Launched>(near));
    EXPECT_FALSE(app.w().has<props::Launched>(far));
    ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u);
    const auto& landed = std::get<common::event::Launched>(app.collected<common::GameEvent>()[0]);
    EXPECT_EQ(landed.what, "cow");
    EXPECT_FLOAT_EQ(landed.distance, 4.5f);
    app.frames(720);
    EXPECT_FALSE(app.w().has<props::Launched>(rolling)) << "given up after 12 s";
    EXPECT_EQ(app.collected<common::GameEvent>().size(), 1u) << "silently";
}

TEST(PropsReactions, AWobbleDiesAwayAndAFellingEndsIt) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::wobble_trees>());
    const glm::quat base = glm::angleAxis(0.4f, glm::vec3(0, 1, 0));
    const Entity shaking = app.w().spawn(props::Tree{1, 9.0f}, props::Wobble{base, 0.45f}, eng::Transform{{}, base});
    const Entity felled = app.w().spawn(props::Tree{2, 9.0f}, props::Wobble{base, 0.45f}, eng::Transform{{}, base});
    app.update();
    EXPECT_NE(app.w().get<eng::Transform>(shaking)->rotation, base);
    const glm::quat thrown = glm::angleAxis(1.5f, glm::vec3(1, 0, 0));
    app.w().get_mut<props::Tree>(felled)->fallen = true;
    app.w().get_mut<eng::Transform>(felled)->rotation = thrown;
    app.frames(40);
    EXPECT_FALSE(app.w().has<props::Wobble>(shaking));
    EXPECT_EQ(app.w().get<eng::Transform>(shaking)->rotation, base);
    EXPECT_FALSE(app.w().has<props::Wobble>(felled));
    EXPECT_EQ(app.w().get<eng::Transform>(felled)->rotation, thrown) << "the fall's rotation stays";
}

TEST(PropsReactions, AFountainLiftsWhatStandsInItAndRewardsEachOnce) {
    World app;
    app.add_systems(eng::Update, eng::systems<props::run_fountains>());
    auto body = [&](glm::vec3 p, float vy) {
        return app.w().spawn(transform_at(p), placed(p), eng::Collider::cuboid(0.6f, 0.6f, 0.6f), eng::RigidBody::Dynamic,
                             eng::GravityScale{0.0f}, eng::LinearVelocity{{0.0f, vy, 0.0f}});
    };
    const Entity car = body({0.0f, 1.0f, 0.0f}, 5.4f);
    app.w().insert(car, common::VehicleBody{});
    const Entity walker = body({0.3f, 4.0f, 0.0f}, 0.0f);
    app.w().insert(walker, common::PersonBody{});
    const Entity me = body({-0.3f, 6.0f, 0.0f}, 0.0f);
    app.w().insert(me, common::PersonBody{});
    app.w().resource_mut<player::PlayerState>()->body = me;
    const Entity lamp = app.w().spawn(transform_at({0, 2, 0.6f}), placed({0, 2, 0.6f}), eng::Collider::cuboid(0.2f, 4, 0.2f),
                                      eng::RigidBody::Static);
    app.update();  // into the physics world
    app.w().spawn(props::Fountain{{}, 0.05f}, transform_at({0, 0, 0}));
    app.update();
    EXPECT_FLOAT_EQ(app.w().get<eng::LinearVelocity>(car)->value.y, 5.5f);
    EXPECT_FLOAT_EQ(app.w().get<eng::LinearVelocity>(walker)->value.y, 7.5f);
    EXPECT_FLOAT_EQ(app.w().get<eng::LinearVelocity>(me)->value.y, 7.5f);
    EXPECT_TRUE(app.w().alive(lamp));
    for (const Entity e : {car, walker, me}) app.w().get_mut<eng::LinearVelocity>(e)->value.y = 0.0f;
    app.update();
    EXPECT_NEAR(app.w().get<eng::LinearVelocity>(car)->value.y, 26.0f * 0.016f, 1e-4f);
    app.frames(5);
    EXPECT_EQ(app.w().query<const props::Fountain&>().count(), 0u) << "run dry";
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, "WHEEEEE!");
    EXPECT_EQ(app.collected<npc::Say>()[0].speaker, walker);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "GEYSER RIDE");
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 15);
    EXPECT_EQ(app.w().resource<economy::Stats>()->geysers, 1u);
}

// ---- cows ---------------------------------------------------------------------------------

props::CowStep calm_step(props::Cow& cow, float dt = 0.016f) {
    SplitMix64 draws{1};
    return props::step_cow(cow, nullptr, 3, glm::quat(1, 0, 0, 0), glm::vec3(0.0f), glm::vec3(0.0f), dt, draws);
}

TEST(PropsCows, ACalmCowStandsWalksAndStandsByItsWanderClock) {
    struct Case {
        float wander;
        bool walks;
    };
    for (const Case c : {Case{8.5f, false}, Case{5.0f, true}, Case{2.0f, false}}) {
        props::Cow cow{c.wander + 1.0f, 0.0f, 100.0f};
        const props::CowStep s = calm_step(cow, 1.0f);  // a long step shows the wanted speed
        const float speed = glm::length(glm::vec2(s.velocity.x, s.velocity.z));
        EXPECT_NEAR(speed, c.walks ? 0.8f * (1.0f - std::exp(-2.0f)) : 0.0f, 1e-4f) << c.wander;
        if (c.walks) {
            EXPECT_LT(s.velocity.z, 0.0f) << "nose first, against its heading's axis";
        }
    }
    props::Cow due{0.01f, 0.2f, 100.0f};
    calm_step(due);
    EXPECT_GE(due.wander, 3.0f);
    EXPECT_LT(due.wander, 9.0f);
    EXPECT_LE(std::fabs(due.heading - 0.2f), 1.5f);
}

TEST(PropsCows, ASpookedCowGallopsMoosHighAndTurnsBriskly) {
    props::Cow cow{5.0f, 0.0f, 0.001f};
    props::Spooked fright{{1.0f, 0.0f, 0.0f}, 0.6f};
    SplitMix64 draws{9};
    const glm::quat facing = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
    const props::CowStep s = props::step_cow(cow, &fright, 0, facing, glm::vec3(0.0f), glm::vec3(0.0f), 1.0f, draws);
    EXPECT_TRUE(s.mooed);
    EXPECT_GE(cow.moo, 1.5f);
    EXPECT_LT(cow.moo, 3.5f);
    EXPECT_GE(s.moo_pitch, 0.85f * 1.25f);
    EXPECT_TRUE(s.calm_again) << "0.6 s of fright in a 1 s step";
    EXPECT_NEAR(glm::length(glm::vec2(s.velocity.x, s.velocity.z)), 7.5f * (1.0f - std::exp(-4.0f)), 1e-3f);
    EXPECT_GT(s.velocity.x, 0.0f) << "along away";
    const float error = props::wrap_angle(cow.heading - 0.5f);
    EXPECT_NEAR(s.spin.y, 4.0f * error, 1e-4f);
}

TEST(PropsCows, ATippedCowRollsBackWithoutWalkingAndAngleWrapsKeepNaN) {
    props::Cow cow{5.0f, 0.0f, 100.0f};
    SplitMix64 draws{1};
    const glm::quat on_side = glm::angleAxis(1.4f, glm::vec3(0, 0, 1));
    const props::CowStep s = props::step_cow(cow, nullptr, 0, on_side, glm::vec3(1, 0, 0), glm::vec3(0), 0.5f, draws);
    EXPECT_EQ(s.velocity, glm::vec3(1, 0, 0)) << "no walking while down";
    EXPECT_NE(s.spin, glm::vec3(0)) << "rolling about its length";
    EXPECT_NEAR(props::wrap_angle(7.0f), 7.0f - 6.2831855f, 1e-5f);
    EXPECT_NEAR(props::wrap_angle(-7.0f), -7.0f + 6.2831855f, 1e-5f);
    EXPECT_TRUE(std::isnan(props::wrap_angle(std::numeric_limits<float>::quiet_NaN())));
}

TEST(PropsCows, CowsFarFromTheCameraAndInFlightKeepStill) {
    World app(false);
    app.add_systems(eng::Update, eng::systems<props::drive_cows>());
    app.w().spawn(placed({0, 0, 0}), common::MainCamera{});
    auto cow = [&](float x) {
        return app.w().spawn(props::Cow{1.0f, 0.0f, 50.0f}, transform_at({x, 0, 0}), eng::LinearVelocity{}, eng::AngularVelocity{});
    };
    const Entity near = cow(249.0f), far = cow(251.0f), flying = cow(10.0f);
    app.w().insert(flying, props::Launched{"cow", {}, 0.0f});
    app.update();
    EXPECT_LT(app.w().get<props::Cow>(near)->wander, 1.0f);
    EXPECT_EQ(app.w().get<props::Cow>(far)->wander, 1.0f);
    EXPECT_EQ(app.w().get<props::Cow>(flying)->wander, 1.0f);
}

}  // namespace
