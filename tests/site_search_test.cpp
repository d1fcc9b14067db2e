// The attractions' one-time site searches, the coaster's and the fair's, on small fixture
// islands: what refuses a candidate, what makes the same site again, where each looks first,
// and the clearance test that never counts the ground's own colliders, sees the stowed street
// furniture and trunks and can pass over what moves.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coaster/systems.h"
#include "engine/physics.h"
#include "entry/entry.h"
#include "fair/systems.h"
#include "props/props.h"
#include "site_search/site_search.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

constexpr std::size_t kCells = 1025;  // the whole 2048 m square in 2 m cells

worldgen::IslandLayout island(const std::function<float(float x, float z)>& h) {
    worldgen::IslandLayout l = test::grid_layout(kCells, kCells, [&](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return h(p.x, p.y);
    });
    l.seed = 1337;
    worldgen::Town a;
    a.name = "Smallham";
    a.centre = {300.0f, 300.0f};
    a.radius = 40.0f;
    worldgen::Town b;
    b.name = "Biggleswade-on-Sea";
    b.centre = {-300.0f, -200.0f};
    b.radius = 90.0f;
    l.towns = {a, b};
    return l;
}

landmarks::LandmarkSites wheel_at(glm::vec2 at) {
    landmarks::LandmarkSite s;
    s.kind = landmarks::LandmarkKind::FerrisWheel;
    s.position = {at.x, 5.0f, at.y};
    landmarks::LandmarkSites sites;
    sites.sites = {s};
    return sites;
}

bool never(glm::vec3, glm::vec3, glm::quat) { return false; }

struct Found {
    bool coaster = false, fair = false;
};
Found search(const worldgen::IslandLayout& l, const coaster::Blocked& blocked = never) {
    const landmarks::LandmarkSites sites = wheel_at({0.0f, 0.0f});
    Found f;
    f.coaster = coaster::find_site(l, sites, blocked).has_value();
    f.fair = fair::find_site(l, {0.0f, 0.0f}, blocked).has_value();
    return f;
}

}  // namespace

TEST(SiteSearch, RefusesLowWetBusyRoadSteepAndBlockedGround) {
    struct Case {
        const char* what;
        std::function<void(worldgen::IslandLayout&)> spoil;
        coaster::Blocked blocked;
    };
    const auto everywhere = [](worldgen::IslandLayout& l, auto&& f) {
        for (std::size_t i = 0; i < l.heights.size(); ++i) f(l, i);
    };
    for (const Case& c : std::initializer_list<Case>{
             {"below 1 m", [&](auto& l) { everywhere(l, [](auto& m, std::size_t i) { m.heights[i] = 0.9f; }); }, never},
             {"occupied",
              [&](auto& l) { l.occupancy.assign(l.heights.size(), 1); }, never},
             {"road",
              [&](auto& l) {
                  everywhere(l, [](auto& m, std::size_t i) { m.ground_kinds[i] = worldgen::GroundKind::Road; });
              },
              never},
             {"steep",
              [&](auto& l) {
                  for (std::size_t r = 0; r < kCells; ++r)
                      for (std::size_t col = 0; col < kCells; ++col)
                          l.heights[r * kCells + col] = 1100.0f + test::cell_position(col, r).x;
              },
              never},
             {"a box in the way", [](auto&) {}, [](glm::vec3, glm::vec3, glm::quat) { return true; }},
         }) {
        worldgen::IslandLayout l = island([](float, float) { return 5.0f; });
        c.spoil(l);
        const Found f = search(l, c.blocked);
        EXPECT_FALSE(f.coaster) << c.what;
        EXPECT_FALSE(f.fair) << c.what;
    }
    const Found fine = search(island([](float, float) { return 5.0f; }));
    EXPECT_TRUE(fine.coaster);
    EXPECT_TRUE(fine.fair);
}

TEST(SiteSearch, LevelMeansASpreadUpToTheLimitItself) {
    struct Case {
        float lo, hi, limit;
        bool level;
    };
    for (const Case& c : {Case{1.0f, 2.2f, 1.2f, true}, Case{1.0f, 2.25f, 1.2f, false}, Case{3.0f, 7.0f, 4.0f, true},
                          Case{3.0f, 7.01f, 4.0f, false}, Case{5.0f, 5.0f, 1.2f, true}})
        EXPECT_EQ(site_search::level_enough(c.lo, c.hi, c.limit), c.level) << c.lo << " to " << c.hi;
}

TEST(SiteSearch, TheSameSeedGivesTheSameSiteAndYaw) {
    const worldgen::IslandLayout l = island([](float x, float z) { return 5.0f + 0.01f * x + 0.005f * z; });
    const landmarks::LandmarkSites sites = wheel_at({50.0f, -20.0f});
    const auto a = coaster::find_site(l, sites, never), b = coaster::find_site(l, sites, never);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->origin, b->origin);
    EXPECT_EQ(a->rotation, b->rotation);
    const float r = glm::distance(glm::vec2(a->origin.x, a->origin.z), glm::vec2(50.0f, -20.0f));
    EXPECT_GE(r, 45.0f);
    EXPECT_LE(r, 220.0f);
    const auto f = fair::find_site(l, {50.0f, -20.0f}, never), g = fair::find_site(l, {50.0f, -20.0f}, never);
    ASSERT_TRUE(f && g);
    EXPECT_EQ(f->at, g->at);
    EXPECT_EQ(f->facing, g->facing);
    const float d = glm::distance(glm::vec2(f->at.x, f->at.z), glm::vec2(50.0f, -20.0f));
    EXPECT_GE(d, 18.0f);
    EXPECT_LE(d, 40.0f) << "the first try passes on open ground";
    EXPECT_NEAR(glm::dot(f->facing, glm::normalize(glm::vec3(50.0f - f->at.x, 0.0f, -20.0f - f->at.z))), 1.0f, 1e-4f)
        << "the stalls face the wheel";
    worldgen::IslandLayout other = l;
    other.seed = 1338;
    EXPECT_NE(coaster::find_site(other, sites, never)->origin, a->origin);
}

TEST(SiteSearch, AsksForTheRoomTheAttractionNeeds) {
    const worldgen::IslandLayout l = island([](float, float) { return 5.0f; });
    std::vector<std::pair<glm::vec3, glm::vec3>> asked;
    const auto record = [&](glm::vec3 half, glm::vec3 centre, glm::quat) {
        asked.push_back({half, centre});
        return false;
    };
    const auto site = coaster::find_site(l, wheel_at({0.0f, 0.0f}), record);
    ASSERT_TRUE(site);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, glm::vec3(46.0f, 7.0f, 19.0f));
    EXPECT_NEAR(glm::distance(asked[0].second, site->origin + site->rotation * glm::vec3(35.0f, 8.0f, 14.5f)), 0.0f,
                1e-3f);
    asked.clear();
    const auto stalls = fair::find_site(l, {0.0f, 0.0f}, record);
    ASSERT_TRUE(stalls);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, glm::vec3(6.5f, 2.5f, 2.0f));
    EXPECT_NEAR(glm::distance(asked[0].second, stalls->at + glm::vec3(0.0f, 2.6f, 0.0f)), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(fair::striker_base(*stalls), stalls->at), 3.2f, 1e-4f);
    EXPECT_NEAR(glm::distance(fair::gallery_base(*stalls), stalls->at), 2.6f, 1e-4f);
}

TEST(SiteSearch, LooksRoundTheWheelThenTheLargestTowns) {
    worldgen::IslandLayout l = island([](float, float) { return 5.0f; });
    for (int i = 0; i < 5; ++i) {
        worldgen::Town t;
        t.name = "Copy " + std::to_string(i);
        t.radius = 40.0f;  // ties keep the layout's order
        t.centre = {float(i), 0.0f};
        l.towns.push_back(t);
    }
    const std::vector<coaster::Centre> with_wheel = coaster::search_centres(l, wheel_at({7.0f, 8.0f}));
    ASSERT_EQ(with_wheel.size(), 6u) << "the wheel and five towns";
    EXPECT_TRUE(with_wheel[0].wheel);
    EXPECT_EQ(with_wheel[0].at, glm::vec2(7.0f, 8.0f));
    EXPECT_FLOAT_EQ(with_wheel[1].town_radius, 90.0f) << "the largest town first";
    EXPECT_EQ(with_wheel[2].at, glm::vec2(300.0f, 300.0f)) << "equal radii keep their order";
    EXPECT_EQ(with_wheel[5].at, glm::vec2(2.0f, 0.0f));
    EXPECT_EQ(coaster::search_centres(l, {}).size(), 5u);

    // The fair looks round the wheel, else round the first town, not the largest.
    EXPECT_EQ(*fair::search_centre(l, wheel_at({7.0f, 8.0f})), glm::vec2(7.0f, 8.0f));
    EXPECT_EQ(*fair::search_centre(l, {}), glm::vec2(300.0f, 300.0f));
    l.towns.clear();
    EXPECT_FALSE(fair::search_centre(l, {}).has_value());
}

TEST(SiteSearch, TheGroundsOwnCollidersNeverBlock) {
    test::HeadlessApp app;
    entry::add_game_physics(app);
    eng::World& w = app.world();
    const eng::Entity ground = w.spawn(eng::Collider::cuboid(200.0f, 2.0f, 200.0f), eng::RigidBody::Static,
                                       eng::Transform::from_xyz(0.0f, -1.0f, 0.0f), terrain::TerrainColliderChunk{});
    w.spawn(eng::Collider::cuboid(2.0f, 2.0f, 2.0f), eng::RigidBody::Static, eng::Transform::from_xyz(50.0f, 1.0f, 0.0f));
    app.update();
    site_search::Clearance room;
    room.physics = &*w.resource<eng::PhysicsWorld>();
    room.ground = {ground};
    const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_FALSE(room.blocked({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f}, none)) << "only the ground there";
    EXPECT_TRUE(room.blocked({5.0f, 2.0f, 5.0f}, {50.0f, 0.5f, 0.0f}, none)) << "a crate there";
    room.ground.clear();
    EXPECT_TRUE(room.blocked({5.0f, 2.0f, 5.0f}, {0.0f, 0.5f, 0.0f}, none)) << "the ground, uncounted, would block";
}

// A standing piece meets a box by its round and its height: the upright ones exactly as their
// cylinders, a leaning or lying one as the capsule round its axis.
TEST(SiteSearch, AStandingPieceReachesIntoABoxByItsRoundAndItsHeight) {
    using props::StreetKind;
    using site_search::street_piece;
    const glm::quat level(1.0f, 0.0f, 0.0f, 0.0f);
    const glm::quat quarter = glm::angleAxis(1.5707964f, glm::vec3(0.0f, 1.0f, 0.0f));
    const site_search::Piece across{{-3.0f, 0.3f, 0.0f}, {3.0f, 0.3f, 0.0f}, 0.3f};
    const site_search::Piece alongside{{-3.0f, 0.3f, 1.5f}, {3.0f, 0.3f, 1.5f}, 0.3f};
    const site_search::Piece leaning{{2.6f, 0.0f, 0.0f}, {1.6f, 4.0f, 0.0f}, 0.3f};
    struct Case { const char* what; site_search::Piece piece; glm::quat turn; bool in; };
    // A box 4 m by 2 m across, 2 m high, its middle 1 m up at the origin.
    for (const Case& c : {Case{"a lamp in the middle", street_piece(StreetKind::Lamp, {0.0f, 0.0f, 0.0f}), level, true},
                          Case{"a hydrant just past the long side", street_piece(StreetKind::Hydrant, {0.0f, 0.0f, 1.2f}),
                               level, false},
                          Case{"a hydrant touching it", street_piece(StreetKind::Hydrant, {0.0f, 0.0f, 1.1f}), level, true},
                          Case{"a bench by its corner", street_piece(StreetKind::Bench, {2.5f, 0.0f, 0.0f}), level, true},
                          Case{"a cone on a roof above", street_piece(StreetKind::Cone, {0.0f, 2.1f, 0.0f}), level, false},
                          Case{"a lamp past the end, the box turned across it",
                               street_piece(StreetKind::Lamp, {1.5f, 0.0f, 0.0f}), quarter, false},
                          Case{"a log lying across it", across, level, true},
                          Case{"a log lying alongside", alongside, level, false},
                          Case{"a trunk leaning in from beyond the end", leaning, level, true}}) {
        site_search::Standing standing;
        standing.add(eng::Entity::from_bits(5), c.piece);
        standing.index();
        EXPECT_EQ(standing.in_box({2.0f, 1.0f, 1.0f}, {0.0f, 1.0f, 0.0f}, c.turn), c.in) << c.what;
    }
}

TEST(SiteSearch, AStandingPieceMeetsACylinderOrARolledBallByBothRounds) {
    site_search::Standing standing;
    standing.add(eng::Entity::from_bits(5), site_search::street_piece(props::StreetKind::Lamp, {30.0f, 0.0f, 0.0f}));
    standing.index();
    EXPECT_TRUE(standing.contains(eng::Entity::from_bits(5)));
    EXPECT_FALSE(standing.contains(eng::Entity::from_bits(6)));
    // A cylinder of 2 m round, 2 m high, its middle 1 m up; the lamp's pole is 0.1 m round.
    EXPECT_TRUE(standing.in_cylinder(2.0f, 2.0f, {28.0f + 0.05f, 1.0f, 0.0f}));
    EXPECT_FALSE(standing.in_cylinder(2.0f, 2.0f, {27.8f, 1.0f, 0.0f}));
    EXPECT_FALSE(standing.in_cylinder(2.0f, 2.0f, {30.0f, 7.1f, 0.0f})) << "above the lamp's top";
    // A ball of 0.6 m rolled along z, 1 m up, passing the pole at 0.65 and at 0.75 m.
    EXPECT_TRUE(standing.on_path(0.6f, {29.35f, 1.0f, -10.0f}, {0.0f, 0.0f, 1.0f}, 20.0f));
    EXPECT_FALSE(standing.on_path(0.6f, {29.25f, 1.0f, -10.0f}, {0.0f, 0.0f, 1.0f}, 20.0f));
    EXPECT_FALSE(standing.on_path(0.6f, {29.35f, 1.0f, -10.0f}, {0.0f, 0.0f, 1.0f}, 9.0f)) << "stops short of it";
    // Far apart on the map: the filing finds pieces in other cells, and only them.
    site_search::Standing spread;
    for (int i = 0; i < 200; ++i)
        spread.add(eng::Entity::from_bits(std::uint64_t(i)),
                   site_search::street_piece(props::StreetKind::Hydrant, {-1000.0f + 10.0f * float(i), 0.0f, 500.0f}));
    spread.index();
    for (const auto& [x, in] : {std::pair{-1000.0f, true}, std::pair{-555.0f, false}, std::pair{0.0f, true},
                                std::pair{990.0f, true}, std::pair{995.0f, false}})
        EXPECT_EQ(spread.in_box(glm::vec3(1.0f), {x, 1.0f, 500.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f)), in) << x;
}

// The trees and the street furniture far from the player keep their bodies stowed; a search
// sees them all the same, and passes over what moves once asked to.
TEST(SiteSearch, StowedPiecesBlockAsStaticBodiesDoAndWhatMovesOnlyWhenCounted) {
    test::HeadlessApp app;
    entry::add_game_physics(app);
    eng::World& w = app.world();
    w.spawn(props::StreetProp{0}, eng::Transform::from_xyz(0.0f, 0.0f, 0.0f),
            props::StreetBody{eng::Collider::cylinder(0.1f, 5.6f), eng::RigidBody::Static});
    w.spawn(props::TrunkBody{eng::Collider::cylinder(0.3f, 4.0f), 0.3f, 4.0f},
            eng::Transform{{20.0f, 0.0f, 0.0f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(2.0f)});
    w.spawn(eng::Collider::cuboid(2.0f, 2.0f, 2.0f), eng::RigidBody::Static, eng::Transform::from_xyz(40.0f, 1.0f, 0.0f));
    w.spawn(eng::Collider::cuboid(2.0f, 2.0f, 2.0f), eng::RigidBody::Dynamic, eng::GravityScale{0.0f},
            eng::Transform::from_xyz(60.0f, 1.0f, 0.0f));
    struct Asked {
        std::vector<bool> counted, left_out;
        std::size_t standing = 0;
    };
    Asked asked;
    app.update();
    app.add_systems(eng::Update,
                    eng::system("ask", [&asked](std::optional<eng::Res<eng::PhysicsWorld>> physics,
                                                site_search::Ground ground, site_search::Furniture furniture,
                                                site_search::Trunks trunks, site_search::Bodies bodies) {
                        site_search::Clearance room = site_search::clearance(&**physics, ground, furniture, trunks);
                        asked.standing = room.standing.size();
                        const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
                        for (const float x : {0.9f, 21.5f, 40.0f, 60.0f, 80.0f})
                            asked.counted.push_back(room.blocked({1.0f, 1.0f, 1.0f}, {x, 1.0f, 0.0f}, none));
                        room.leave_out_moving(bodies);
                        for (const float x : {0.9f, 21.5f, 40.0f, 60.0f, 80.0f})
                            asked.left_out.push_back(room.blocked({1.0f, 1.0f, 1.0f}, {x, 1.0f, 0.0f}, none));
                    }));
    app.update();
    EXPECT_EQ(asked.standing, 2u) << "the lamp and the trunk";
    // A box 2 m a side reaching 0.1 m past the lamp's axis, one reaching the trunk's round only as
    // the tree's scale widens it to 0.6 m, one over the crate, one over the moving crate and one
    // over open ground.
    EXPECT_EQ(asked.counted, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_EQ(asked.left_out, (std::vector<bool>{true, true, true, false, false}));
}

// The standing pieces are filed once for every search that keeps them: one that moved is filed
// again where it stands, and all of them once one went or came. A kept filing answers as a
// fresh one would, and while nothing came or went only what changed is looked at.
TEST(SiteSearch, AKeptFilingServesTheNextSearchAndFollowsWhatMovesGoesOrComes) {
    test::HeadlessApp app;
    entry::add_game_physics(app);
    app.init_resource<site_search::KeptStanding>();
    eng::World& w = app.world();
    const eng::Entity lamp = w.spawn(props::StreetProp{0}, eng::Transform::from_xyz(0.0f, 0.0f, 0.0f),
                                     props::StreetBody{eng::Collider::cylinder(0.1f, 5.6f), eng::RigidBody::Static});
    const eng::Entity tree = w.spawn(props::TrunkBody{eng::Collider::cylinder(0.3f, 4.0f), 0.3f, 4.0f},
                                     eng::Transform::from_xyz(20.0f, 0.0f, 0.0f));
    w.spawn(props::TrunkBody{eng::Collider::cylinder(0.3f, 4.0f), 0.3f, 4.0f}, eng::Transform::from_xyz(100.0f, 0.0f, 0.0f));
    struct Tagged {};
    const std::vector<float> xs{0.9f, 20.5f, 40.5f, 60.5f};
    std::vector<bool> kept_blocked, fresh_blocked;
    app.add_systems(eng::Update,
                    eng::system("ask", [&](site_search::Ground ground, site_search::Furniture furniture,
                                           site_search::Trunks trunks,
                                           std::optional<eng::ResMut<site_search::KeptStanding>> kept) {
                        const site_search::Clearance a =
                            site_search::clearance(nullptr, ground, furniture, trunks, &**kept);
                        const site_search::Clearance b = site_search::clearance(nullptr, ground, furniture, trunks);
                        kept_blocked.clear();
                        fresh_blocked.clear();
                        const glm::quat none{1.0f, 0.0f, 0.0f, 0.0f};
                        for (const float x : xs) {
                            kept_blocked.push_back(a.blocked({1.0f, 1.0f, 1.0f}, {x, 1.0f, 0.0f}, none));
                            fresh_blocked.push_back(b.blocked({1.0f, 1.0f, 1.0f}, {x, 1.0f, 0.0f}, none));
                        }
                    }));
    const auto filings = [&] { return w.resource<site_search::KeptStanding>()->filings; };
    const auto gatherings = [&] { return w.resource<site_search::KeptStanding>()->gatherings; };
    struct Step {
        std::function<void()> change;
        std::vector<bool> blocked;
        std::uint64_t filings, gatherings;
        const char* what;
    };
    const std::vector<Step> steps{
        {[] {}, {true, true, false, false}, 1, 1, "the first search files"},
        {[] {}, {true, true, false, false}, 1, 1, "nothing changed: the filing stands"},
        {[&] { w.insert(tree, Tagged{}); }, {true, true, false, false}, 1, 1, "the same pieces in another order"},
        {[&] { w.get_mut<eng::Transform>(tree)->translation.x = 40.0f; }, {true, false, true, false}, 1, 1,
         "a tree moved: filed again where it stands"},
        {[&] { w.get_mut<eng::Transform>(tree)->translation.x = 40.3f; }, {true, false, true, false}, 1, 1,
         "a tree nudged within its cells"},
        {[&] { w.despawn(lamp); }, {false, false, true, false}, 2, 2, "the lamp went"},
        {[&] {
             w.spawn(props::StreetProp{0}, eng::Transform::from_xyz(60.0f, 0.0f, 0.0f),
                     props::StreetBody{eng::Collider::cylinder(0.1f, 5.6f), eng::RigidBody::Static});
         },
         {false, false, true, true}, 3, 3, "a lamp came"},
        {[] {}, {false, false, true, true}, 3, 3, "and stands again"},
    };
    for (const Step& s : steps) {
        s.change();
        app.update();
        EXPECT_EQ(kept_blocked, s.blocked) << s.what;
        EXPECT_EQ(fresh_blocked, s.blocked) << s.what;
        EXPECT_EQ(filings(), s.filings) << s.what;
        EXPECT_EQ(gatherings(), s.gatherings) << s.what;
    }
}

namespace {

struct SpawnWorld : test::HeadlessApp {
    explicit SpawnWorld(worldgen::IslandLayout layout) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<economy::Stats>();
        init_resource<common::UiFocus>();
        init_resource<camera::CamRig>();
        insert_resource(player::PlayerState{});
        insert_resource(std::move(layout));
        add_plugins(coaster::CoasterPlugin{}, fair::FairPlugin{});
    }
    const coaster::Coaster& coaster() { return *world().resource<coaster::Coaster>(); }
    const fair::Fair& fair() { return *world().resource<fair::Fair>(); }
};

}  // namespace

TEST(SiteSearch, TriesOnceAfterItsDelayAndNeverWithoutTowns) {
    {
        worldgen::IslandLayout none = island([](float, float) { return 5.0f; });
        none.towns.clear();
        SpawnWorld w(std::move(none));
        w.frames(400);
        EXPECT_FALSE(w.coaster().spawned);
        EXPECT_FLOAT_EQ(w.coaster().spawn_timer, 0.0f) << "no count without towns";
        EXPECT_FALSE(w.fair().spawned);
        EXPECT_FLOAT_EQ(w.fair().spawn_timer, 0.0f);
    }
    SpawnWorld w(island([](float, float) { return 0.2f; }));  // all under water
    w.frames(260);  // 4.16 s
    EXPECT_FALSE(w.coaster().spawned);
    w.frames(30);
    EXPECT_TRUE(w.coaster().spawned);
    EXPECT_FALSE(w.coaster().track.has_value());
    EXPECT_FALSE(w.fair().spawned) << "the fair waits 5 s";
    w.frames(40);
    EXPECT_TRUE(w.fair().spawned);
    EXPECT_FALSE(w.fair().striker_position.has_value());
    // Dry land later changes nothing: the attempt was made.
    for (float& h : w.world().resource_mut<worldgen::IslandLayout>()->heights) h = 5.0f;
    w.frames(60);
    EXPECT_FALSE(w.coaster().track.has_value());
    EXPECT_FALSE(w.fair().striker_position.has_value());
    EXPECT_EQ(eng::find_by_name(w.world(), "The Zorereduda (station)"), std::nullopt);
}

TEST(SiteSearch, BuildsTheCoasterAndTheFairOnFoundSites) {
    SpawnWorld w(island([](float, float) { return 5.0f; }));
    w.world().insert_resource(wheel_at({0.0f, 0.0f}));
    w.frames(330);
    ASSERT_TRUE(w.coaster().track.has_value());
    ASSERT_TRUE(w.coaster().train.has_value());
    for (const char* name : {"The Zorereduda (track)", "The Zorereduda (station)", "The Zorereduda (ticket)",
                             "The Zorereduda (train)", "High Striker", "High Striker puck", "Duck Gallery"})
        EXPECT_NE(eng::find_by_name(w.world(), name), std::nullopt) << name;
    const eng::Entity ticket = *eng::find_by_name(w.world(), "The Zorereduda (ticket)");
    EXPECT_EQ(w.world().get<common::Hint>(ticket)->text, "The Zorereduda: G to ride ($10)");
    EXPECT_NEAR(glm::distance(w.world().get<eng::Transform>(ticket)->translation,
                              w.coaster().track->boarding_spot + glm::vec3(0.0f, 2.2f, 0.0f)),
                0.0f, 1e-3f);
    const eng::Entity striker = *eng::find_by_name(w.world(), "High Striker");
    EXPECT_EQ(w.world().get<common::Hint>(striker)->text, "High Striker: G to have a go ($2)");
    EXPECT_EQ(w.world().get<common::Hint>(*eng::find_by_name(w.world(), "Duck Gallery"))->text,
              "Duck Gallery: G to have a go ($3)");
    ASSERT_TRUE(w.fair().striker_position && w.fair().gallery_position && w.fair().puck);
}
