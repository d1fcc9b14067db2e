// The shots' set-ups headless, on small layouts: what each finds, where its actors and the
// player end up, what the director is told, and the fallbacks when the place is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "camera/camera.h"
#include "cannon_state/cannon_state.h"
#include "engine/ecs/hierarchy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events/events.h"
#include "events_state/events_state.h"
#include "happenings_state/happenings_state.h"
#include "landmark_sites/landmark_sites.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "stunts_state/stunts_state.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "support/roads.h"
#include "trailer/trailer.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace {

using trailer::Director;

constexpr float kLand = 10.0f;
constexpr float kNoon = 0.5f;    // the sun due +z
constexpr float kMorning = 0.3f;  // the sun towards +x, a little +z
constexpr float kEvening = 0.7f;  // the sun towards -x

// A straight road along +z from (x, kLand, z0).
worldgen::Road road_north(float x, float z0, float length, float half_width = 4.0f, bool pavement = false) {
    std::vector<glm::vec3> pts;
    for (float s = 0.0f; s < length - 0.01f; s += 10.0f) pts.push_back({x, kLand, z0 + s});
    pts.push_back({x, kLand, z0 + length});
    return test::road(pts, half_width, pavement);
}

worldgen::Town town(std::uint8_t culture, glm::vec2 centre, float radius = 150.0f) {
    worldgen::Town t;
    t.culture = culture;
    t.centre = centre;
    t.radius = radius;
    return t;
}

worldgen::IslandLayout land() { return test::flat_layout(400, 400, kLand); }

glm::vec2 xz(glm::vec3 p) { return {p.x, p.z}; }

// A world fit for every set-up: the island, the vehicles' and cows' assets, the clock and the
// player on foot.
struct SetupWorld {
    eng::World w;
    Director d;
    eng::Entity body;
    explicit SetupWorld(worldgen::IslandLayout layout, float time_of_day = kNoon) {
        w.insert_resource(std::move(layout));
        w.insert_resource(vehicles::VehicleModelCache{});
        w.insert_resource(eng::Assets<eng::Mesh>{});
        w.insert_resource(eng::Assets<eng::StandardMaterial>{});
        w.insert_resource(test::prop_assets());
        sky::TimeOfDay clock;
        clock.time = time_of_day;
        w.insert_resource(clock);
        w.init_resource<camera::CamRig>();
        w.init_resource<landmarks::LandmarkSites>();
        body = w.spawn(eng::Position{glm::vec3(1.0f, 2.0f, 3.0f)}, eng::LinearVelocity{glm::vec3(5.0f)});
        player::PlayerState state;
        state.body = body;
        w.insert_resource(state);
    }
    worldgen::IslandLayout& layout() { return *w.resource_mut<worldgen::IslandLayout>(); }
    void stage(std::uint8_t shot) { trailer::stage_shot(w, d, shot); }
    glm::vec3 player() { return w.get<eng::Position>(body)->value; }
    glm::vec3 at(eng::Entity e) {
        const eng::Transform* t = w.get<eng::Transform>(e);
        return t ? t->translation : glm::vec3(std::nanf(""));
    }
    glm::vec2 sun() { return trailer::sun_direction(w.resource<sky::TimeOfDay>()->time); }
    void landmark(landmarks::LandmarkKind kind, glm::vec3 p) {
        landmarks::LandmarkSite site;
        site.kind = kind;
        site.position = p;
        w.resource_mut<landmarks::LandmarkSites>()->sites.push_back(site);
    }
    void cow_field(glm::vec2 p) {
        worldgen::Place place;
        place.kind = worldgen::PlaceKind::CowField;
        place.position = p;
        layout().places.push_back(place);
    }
    // A static box in the physics world that sight lines cannot pass.
    void wall(glm::vec3 centre, glm::vec3 size) {
        if (!w.resource<eng::PhysicsWorld>()) w.insert_resource(eng::PhysicsWorld{});
        eng::BodyDesc box;
        box.kind = eng::RigidBody::Static;
        box.collider = eng::Collider::cuboid(size.x, size.y, size.z);
        box.position = centre;
        eng::PhysicsWorld& physics = *w.resource_mut<eng::PhysicsWorld>();
        physics.add_body(eng::Entity{static_cast<std::uint32_t>(1000 + physics.body_count()), 0}, box);
        physics.step(1.0f / 60.0f, 1);
    }
};

void expect_near(glm::vec2 got, glm::vec2 want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
}
void expect_near(glm::vec3 got, glm::vec3 want, const std::string& what, float tol = 1e-3f) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// A set-up that stages nothing leaves every field the director had.
void expect_untouched(SetupWorld& s, const std::string& what) {
    EXPECT_FALSE(s.d.hero) << what;
    EXPECT_TRUE(s.d.spawned.empty()) << what;
    EXPECT_EQ(s.d.cast.size(), 1u) << what;
    EXPECT_EQ(s.d.road, 7u) << what;
    EXPECT_EQ(s.d.road_s, 77.0f) << what;
    EXPECT_EQ(s.d.road_dir, -1.0f) << what;
    EXPECT_EQ(s.d.spot, glm::vec3(7.0f)) << what;
    EXPECT_EQ(s.d.heading, glm::vec3(0.7f)) << what;
    EXPECT_EQ(s.d.spot2, glm::vec3(-7.0f)) << what;
    EXPECT_EQ(s.player(), glm::vec3(1.0f, 2.0f, 3.0f)) << what << ": the player stays";
}
void mark_fields(Director& d) {
    d.cast = {trailer::CastMember{eng::Entity{3, 0}, 1.0f, 2.0f}};
    d.road = 7;
    d.road_s = 77.0f;
    d.road_dir = -1.0f;
    d.spot = glm::vec3(7.0f);
    d.heading = glm::vec3(0.7f);
    d.spot2 = glm::vec3(-7.0f);
}

TEST(TrailerSetup, NothingToFindStagesNothing) {
    struct Case {
        std::uint8_t shot;
        const char* what;
    };
    for (const Case& c : {Case{5, "ramp: no stunt sites"}, Case{7, "tank: no town of kind 5"},
                          Case{9, "kraken: no town of kind 0"}, Case{11, "giant: no town of kind 3"},
                          Case{12, "cannon: none"}, Case{13, "rain: no town of kind 4 or 0"},
                          Case{15, "fireworks: no big wheel"}, Case{16, "aurora: no town of kind 7"},
                          Case{19, "karnaval: no town of kind 4"}}) {
        SetupWorld s(land());
        s.layout().roads.push_back(road_north(-800.0f, -1000.0f, 300.0f, 4.0f, true));
        s.layout().towns.push_back(town(1, {-800.0f, -850.0f}));
        s.w.insert_resource(stunts::StuntSites{});
        s.w.insert_resource(happenings::Happenings{});
        mark_fields(s.d);
        s.stage(c.shot);
        expect_untouched(s, c.what);
        EXPECT_EQ(s.w.resource<happenings::Happenings>()->forced, happenings::kNone) << c.what;
    }
    // Without an island at all nothing can be staged either, and the log says why.
    eng::World bare;
    Director d;
    mark_fields(d);
    eng::LogCapture log;
    trailer::stage_shot(bare, d, 1);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] road: no island to stage it on"));
    EXPECT_EQ(d.road_s, 77.0f);
    EXPECT_TRUE(d.spawned.empty());
}

// ---- shots 0 to 9 ----

TEST(TrailerSetup, DawnLooksOutToTheOpenSeaNearestTheSun) {
    // Sea west of x = -650, land east of it; the lighthouse 20 m from the shore.
    const auto coast = [] {
        return test::grid_layout(400, 400, [](std::size_t col, std::size_t) { return col < 187 ? -5.0f : kLand; });
    };
    const float step = 2.0f * std::numbers::pi_v<float> / 48.0f;
    {
        SetupWorld s(coast());
        s.landmark(landmarks::LandmarkKind::Lighthouse, {-630.0f, 5.0f, -600.0f});
        s.stage(0);
        // Open sea only where even the 40 m sample is past the shore: |angle - 180°| < 60°. Of those
        // the one most towards the sun (+z) is 127.5°.
        const glm::vec2 u{std::cos(17.0f * step), std::sin(17.0f * step)};
        expect_near(xz(s.d.spot), u, "the seaward direction nearest the sun");
        EXPECT_EQ(s.d.spot.y, 0.0f);
        expect_near(xz(s.player()), glm::vec2(-630.0f, -600.0f) - 40.0f * u, "40 m inland");
        EXPECT_NEAR(s.player().y, kLand + 1.2f, 1e-3f);
        EXPECT_FALSE(s.d.hero);
    }
    for (const bool lighthouse : {true, false}) {
        SetupWorld s(land(), kMorning);
        if (lighthouse) s.landmark(landmarks::LandmarkKind::Lighthouse, {-600.0f, kLand, -600.0f});
        s.landmark(landmarks::LandmarkKind::Turbine, {-300.0f, kLand, -300.0f});
        s.stage(0);
        const glm::vec2 w = lighthouse ? glm::vec2(-600.0f) : glm::vec2(0.0f);
        const std::string what = lighthouse ? "a lighthouse inland" : "no lighthouse";
        expect_near(xz(s.d.spot), s.sun(), what + ": the sun's own bearing");
        expect_near(xz(s.player()), w - 40.0f * s.sun(), what + ": 40 m against the sun");
    }
}

TEST(TrailerSetup, RoadPutsTheRedSedanInTheRightHandLaneSunBehind) {
    struct Case {
        float length, time;
        float road_s, dir;
        glm::vec3 car;
        glm::vec2 player;
        const char* what;
    };
    // Road 0 runs north from z = -1000; right of north is -x.
    const Case cases[] = {
        {400.0f, kMorning, 30.0f, 1.0f, {-802.2f, kLand + 1.0f, -970.0f}, {-814.2f, -1000.0f}, "a stretch, with the road"},
        {100.0f, kMorning, 40.0f, 1.0f, {-802.2f, kLand + 1.0f, -960.0f}, {-814.2f, -990.0f}, "no stretch: 40 m along"},
        {100.0f, kEvening, 200.0f, -1.0f, {-797.8f, kLand + 1.0f, -900.0f}, {-785.8f, -870.0f},
         "no stretch, against the road: 200 m, held at the road's end"},
    };
    for (const Case& c : cases) {
        SetupWorld s(land(), c.time);
        s.layout().island_road_count = 100;
        s.layout().roads.push_back(road_north(-800.0f, -1000.0f, c.length));
        s.d.spot2 = glm::vec3(-7.0f);
        s.stage(1);
        EXPECT_EQ(s.d.road, 0u) << c.what;
        EXPECT_EQ(s.d.road_s, c.road_s) << c.what;
        EXPECT_EQ(s.d.road_dir, c.dir) << c.what;
        ASSERT_TRUE(s.d.hero) << c.what;
        ASSERT_EQ(s.d.spawned, std::vector<eng::Entity>{*s.d.hero}) << c.what;
        const auto* car = s.w.get<vehicles::Vehicle>(*s.d.hero);
        ASSERT_TRUE(car);
        EXPECT_EQ(car->kind, vehicles::VehicleKind::BeigeSedan) << c.what;
        expect_near(s.at(*s.d.hero), c.car, c.what);
        expect_near(s.d.spot, c.car, c.what);
        EXPECT_EQ(s.d.heading, glm::vec3(0.0f, 0.0f, c.dir)) << c.what;
        expect_near(xz(s.player()), c.player, std::string(c.what) + ": 30 m behind, 12 m right");
        EXPECT_EQ(s.d.spot2, glm::vec3(-7.0f)) << "not the road shot's to write";
    }
}

TEST(TrailerSetup, TownFilmsTheOrganInAnEmptyStreet) {
    const auto make = [](const char* name) {
        auto s = std::make_unique<SetupWorld>(land(), kMorning);
        s->w.insert_resource(npc::NpcDirector{});
        s->w.spawn(npc::TrafficAi{});
        s->w.spawn(npc::TrafficAi{});
        // Turned a quarter to the left: its local z points along +x, so it faces -x.
        const glm::mat4 m = glm::rotate(glm::translate(glm::mat4(1.0f), {-600.0f, 12.0f, -500.0f}),
                                        std::numbers::pi_v<float> / 2.0f, glm::vec3(0, 1, 0));
        const eng::Entity organ = s->w.spawn(eng::Name{name}, eng::GlobalTransform{m});
        return std::pair{std::move(s), organ};
    };
    {
        auto [s, organ] = make("Street organ");
        s->stage(2);
        EXPECT_EQ(s->d.hero, organ);
        expect_near(s->d.spot, {-600.0f, 12.0f, -500.0f}, "the organ's place");
        expect_near(s->d.heading, {-1.0f, 0.0f, 0.0f}, "the side it faces");
        EXPECT_EQ((s->w.query<eng::Entity, eng::With<npc::TrafficAi>>().count()), 0u) << "all traffic gone";
        EXPECT_EQ(s->w.resource<npc::NpcDirector>()->traffic_target, 0u) << "and none coming back this shot";
        expect_near(xz(s->player()), {-585.0f, -500.0f}, "15 m in front of it");
        EXPECT_TRUE(s->d.spawned.empty()) << "the organ is not the shot's to despawn";
    }
    {
        // Without the organ: the pavement street nearest the first town of kind 3.
        auto [s, organ] = make("Street organ ");
        s->layout().towns = {town(1, {0.0f, 0.0f}), town(3, {-700.0f, -700.0f})};
        s->layout().roads.push_back(road_north(-705.0f, -1000.0f, 600.0f));  // no pavement
        s->layout().roads.push_back(road_north(-690.0f, -900.0f, 400.0f, 4.0f, true));
        s->layout().roads.push_back(road_north(-600.0f, -900.0f, 400.0f, 4.0f, true));
        s->layout().roads.push_back(road_north(-695.0f, -720.0f, 60.0f, 4.0f, true));  // not above 60 m
        s->d.road_dir = -1.0f;
        s->stage(2);
        EXPECT_FALSE(s->d.hero);
        EXPECT_EQ(s->d.spot, glm::vec3(0.0f)) << "not written";
        EXPECT_EQ(s->d.road, 1u);
        EXPECT_EQ(s->d.road_s, 200.0f);
        EXPECT_EQ(s->d.road_dir, 1.0f);
        expect_near(s->d.heading, {1.0f, 0.0f, 0.0f}, "the sunny side of a north-running street in the morning");
        expect_near(xz(s->player()), {-685.0f, -708.0f}, "8 m back, 5 m to the sunny side");
        EXPECT_EQ((s->w.query<eng::Entity, eng::With<npc::TrafficAi>>().count()), 2u) << "traffic kept";
        EXPECT_EQ(s->w.resource<npc::NpcDirector>()->traffic_target, npc::NpcDirector{}.traffic_target);
    }
    {
        // No organ, no street: road 0 at 20 m, seen towards the evening sun.
        SetupWorld s(land(), kEvening);
        s.layout().roads.push_back(road_north(-800.0f, -1000.0f, 300.0f));
        s.stage(2);
        EXPECT_EQ(s.d.road, 0u);
        EXPECT_EQ(s.d.road_s, 20.0f);
        expect_near(s.d.heading, {-1.0f, 0.0f, 0.0f}, "towards the evening sun");
        expect_near(xz(s.player()), {-805.0f, -988.0f}, "road 0");
    }
}

TEST(TrailerSetup, CowLaunchAndStingerShareOneSetUp) {
    std::vector<glm::vec3> cows, players;
    std::vector<glm::quat> turns;
    for (const std::uint8_t shot : {3, 4, 18}) {
        SetupWorld s(land(), kMorning);
        s.cow_field({-700.0f, -650.0f});
        s.stage(shot);
        ASSERT_TRUE(s.d.hero) << int(shot);
        EXPECT_EQ(s.d.spawned, std::vector<eng::Entity>{*s.d.hero});
        EXPECT_TRUE(s.d.cast.empty());
        EXPECT_EQ(s.d.spot, glm::vec3(0.0f)) << "nothing else is written";
        cows.push_back(s.at(*s.d.hero));
        players.push_back(s.player());
        turns.push_back(s.w.get<eng::Transform>(*s.d.hero)->rotation);
        const glm::vec2 b = glm::vec2(-700.0f, -650.0f) + 6.0f * s.sun();
        const glm::vec2 sun = s.sun();
        const glm::vec2 u = glm::normalize(glm::vec2(sun.x - 0.35f * sun.y, 0.35f * sun.x + sun.y));
        expect_near(xz(cows.back()), b, "6 m sunward of the field");
        expect_near(xz(players.back()), b + 25.0f * u, "25 m in front of the cow");
    }
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(cows[i], cows[0]);
        EXPECT_EQ(players[i], players[0]);
        EXPECT_EQ(turns[i], turns[0]);
    }
    // No cow field: the origin.
    SetupWorld s(land(), kMorning);
    s.stage(3);
    ASSERT_TRUE(s.d.hero);
    expect_near(xz(s.at(*s.d.hero)), 6.0f * s.sun(), "the origin's field");
}

TEST(TrailerSetup, RampPutsThePlayerInTheTruckBeforeTheBigRamp) {
    struct Case {
        std::vector<stunts::StuntSite> sites;
        std::size_t pick;
        const char* what;
    };
    const glm::vec3 north{0.0f, 0.0f, 1.0f};
    const glm::vec3 east{1.0f, 0.0f, 0.0f};
    const Case cases[] = {
        {{{{1100.0f, 2.0f, -700.0f}, east, 3.0f}, {{1200.0f, 2.0f, -700.0f}, north, 3.0f}}, 0,
         "big ramps only beyond x 1024: the first"},
        {{{{-700.0f, 11.0f, -700.0f}, east, 1.0f}, {{1100.0f, 2.0f, -700.0f}, north, 3.0f},
          {{-650.0f, 11.5f, -600.0f}, north, 3.0f}},
         2, "the first big one on the island"},
        {{{{-700.0f, 11.0f, -700.0f}, east, 1.0f}, {{-650.0f, 11.0f, -600.0f}, north, 2.9f}}, 0,
         "none big enough: the first"},
    };
    for (const Case& c : cases) {
        eng::LogCapture log;
        SetupWorld s(land());
        s.w.insert_resource(stunts::StuntSites{c.sites, false});
        s.stage(5);
        const stunts::StuntSite& site = c.sites[c.pick];
        ASSERT_TRUE(s.d.hero) << c.what;
        const eng::Entity truck = *s.d.hero;
        EXPECT_EQ(s.w.get<vehicles::Vehicle>(truck)->kind, vehicles::VehicleKind::MonsterTruck);
        const glm::vec3 c_at{site.position.x - 24.0f * site.dir.x, kLand + 1.6f, site.position.z - 24.0f * site.dir.z};
        expect_near(s.at(truck), c_at, std::string(c.what) + ": 24 m before the ramp");
        expect_near(s.d.spot, c_at, c.what);
        EXPECT_EQ(s.d.heading, site.dir) << c.what;
        ASSERT_EQ(s.d.cast.size(), 1u);
        EXPECT_EQ(s.d.cast[0].entity, truck);
        EXPECT_EQ(s.d.cast[0].a, site.position.x);
        EXPECT_EQ(s.d.cast[0].b, site.position.z);
        EXPECT_EQ(s.w.resource<player::PlayerState>()->vehicle, truck) << "the player drives it";
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 fmt::format("[trailer] ramp at ({:.0f}, {:.0f}, {:.0f}), up towards ({:.2f}, "
                                             "{:.2f}, {:.2f})",
                                             site.position.x, site.position.y, site.position.z, site.dir.x,
                                             site.dir.y, site.dir.z)))
            << c.what;
    }
}

TEST(TrailerSetup, ChaseSendsFiveCruisersWithLightsAfterTheSupercar) {
    eng::LogCapture log;
    SetupWorld s(land());
    s.layout().roads.push_back(road_north(-800.0f, -1000.0f, 400.0f, 7.0f));
    s.stage(6);
    EXPECT_EQ(s.d.road, 0u);
    EXPECT_EQ(s.d.road_s, 30.0f) << "level road: the first stretch";
    EXPECT_EQ(s.d.road_dir, 1.0f);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] chase on road 0 (half width 7.0) from 30 m: (-800, 10, -970)"));
    ASSERT_TRUE(s.d.hero);
    EXPECT_EQ(s.w.get<vehicles::Vehicle>(*s.d.hero)->kind, vehicles::VehicleKind::Supercar);
    expect_near(s.at(*s.d.hero), {-802.2f, kLand + 1.0f, -940.0f}, "right-hand lane 30 m on");
    expect_near(s.d.spot, {-802.2f, kLand + 1.0f, -940.0f}, "spot");
    EXPECT_EQ(s.d.heading, glm::vec3(0.0f, 0.0f, 1.0f));
    expect_near(xz(s.player()), {-830.0f, -1000.0f}, "60 m behind, 30 m right");
    const float offsets[5][2] = {{12.0f, 5.0f}, {21.0f, 2.2f}, {30.0f, 5.0f}, {40.0f, 2.2f}, {51.0f, 5.0f}};
    ASSERT_EQ(s.d.cast.size(), 5u);
    ASSERT_EQ(s.d.spawned.size(), 6u);
    for (std::size_t i = 0; i < 5; ++i) {
        const trailer::CastMember& m = s.d.cast[i];
        EXPECT_EQ(m.entity, s.d.spawned[i + 1]) << i;
        EXPECT_EQ(m.a, offsets[i][0]) << i << ": back, not a position";
        EXPECT_EQ(m.b, offsets[i][1]) << i << ": side";
        const auto* cruiser = s.w.get<vehicles::Vehicle>(m.entity);
        ASSERT_TRUE(cruiser);
        EXPECT_EQ(cruiser->kind, vehicles::VehicleKind::PoliceCruiser);
        EXPECT_TRUE(cruiser->siren_on) << i;
        expect_near(s.at(m.entity), {-800.0f - offsets[i][1], kLand + 1.0f, -940.0f - offsets[i][0]},
                    fmt::format("cruiser {}", i));
    }
}

// A street through the middle of a town of `culture`, running north, just long enough for a
// search of `length` m, which then starts 5 m in with its middle at the town's centre.
SetupWorld& with_street(SetupWorld& s, std::uint8_t culture, float length, float half_width = 5.0f) {
    s.layout().towns.push_back(town(culture, {-700.0f, -700.0f}));
    s.layout().roads.push_back(road_north(-700.0f, -700.0f - 0.5f * length - 5.0f, length + 15.0f, half_width, true));
    return s;
}

TEST(TrailerSetup, TankAndKrakenParkTheirCarsAtTheKerb) {
    {
        SetupWorld s(land());
        with_street(s, 5, 70.0f);
        mark_fields(s.d);
        s.d.cast.push_back({eng::Entity{4, 0}, 3.0f, 4.0f});
        s.stage(7);
        const float z0 = -735.0f;  // where the search starts, 5 m into the street
        EXPECT_EQ(s.d.road, 0u);
        EXPECT_EQ(s.d.road_s, 5.0f);
        ASSERT_TRUE(s.d.hero);
        EXPECT_EQ(s.w.get<vehicles::Vehicle>(*s.d.hero)->kind, vehicles::VehicleKind::Tank);
        expect_near(s.d.spot, {-698.5f, kLand + 1.2f, z0}, "1.5 m left of the centre line");
        expect_near(s.at(*s.d.hero), s.d.spot, "the tank at the spot");
        ASSERT_EQ(s.d.cast.size(), 1u) << "one entry, whatever was there";
        ASSERT_EQ(s.d.spawned.size(), 2u);
        EXPECT_EQ(s.d.cast[0].entity, s.d.spawned[1]);
        EXPECT_EQ(s.d.cast[0].a, 0.0f);
        EXPECT_EQ(s.d.cast[0].b, 0.0f);
        expect_near(s.at(s.d.spawned[1]), {-703.6f, kLand + 1.0f, z0 + 21.0f}, "at the right kerb, 21 m on");
        expect_near(xz(s.player()), {-706.2f, z0 + 25.0f}, "on the pavement past it");
    }
    {
        SetupWorld s(land());
        with_street(s, 0, 40.0f, 4.0f);
        mark_fields(s.d);
        s.stage(9);
        const float z = -700.0f;  // 20 m into the street
        ASSERT_TRUE(s.d.hero);
        EXPECT_EQ(s.d.spawned, std::vector<eng::Entity>{*s.d.hero});
        expect_near(s.at(*s.d.hero), {-702.6f, kLand + 1.0f, z}, "parked at the right kerb");
        EXPECT_EQ(s.d.heading, glm::vec3(0.0f, 0.0f, 1.0f));
        expect_near(s.d.spot, {-694.4f, kLand + 1.2f, z - 6.0f}, "far pavement, 6 m back");
        expect_near(xz(s.player()), {-700.0f, z - 30.0f}, "30 m back");
        EXPECT_EQ(s.d.road, 7u) << "not written";
        EXPECT_EQ(s.d.road_s, 77.0f) << "not written";
    }
}

TEST(TrailerSetup, MeteorAsksTheWorldEventsForOne) {
    {
        SetupWorld s(land());
        s.cow_field({-650.0f, -640.0f});
        auto& requests = s.w.add_message<events::TriggerEvent>();
        mark_fields(s.d);
        s.stage(8);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.at(requests.oldest_id()).kind, 0) << "a meteor";
        EXPECT_EQ(s.d.road_s, 0.0f) << "no camera stand yet";
        EXPECT_EQ(s.d.spot, glm::vec3(0.0f));
        expect_near(xz(s.player()), {-650.0f, -640.0f}, "at the field");
        EXPECT_FALSE(s.d.hero);
    }
    eng::LogCapture log;
    SetupWorld s(land());
    s.stage(8);
    EXPECT_TRUE(log.contains(eng::LogLevel::Error, "[trailer] meteor: no world events to ask for one"));
    EXPECT_FALSE(s.w.resource<eng::Messages<events::TriggerEvent>>()) << "nothing sent";
    expect_near(xz(s.player()), {0.0f, 0.0f}, "the origin's field");
}

// ---- shots 10 to 19 ----

TEST(TrailerSetup, JetStandsOnTheFlatterSideAndStartsItsFlightAt110m) {
    struct Case {
        int raised;  // +1 the ground right of the road, -1 left of it, 0 neither
        float side;
        const char* what;
    };
    for (const Case& c : {Case{0, 1.0f, "both sides level: the right"}, Case{1, -1.0f, "right side high: the left"},
                          Case{-1, 1.0f, "left side high: the right"}}) {
        // Road 0 runs north at x = -800 (too short for a stretch), so right is -x.
        SetupWorld s(test::grid_layout(400, 400, [&](std::size_t col, std::size_t) {
            const float x = test::cell_position(col, 0).x;
            if (c.raised > 0 && x < -810.0f) return 30.0f;
            if (c.raised < 0 && x > -790.0f) return 30.0f;
            return kLand;
        }));
        s.layout().towns.push_back(town(6, {-800.0f, -800.0f}));
        s.layout().roads.push_back(road_north(-800.0f, -1000.0f, 250.0f));
        s.stage(10);
        EXPECT_EQ(s.d.road, 0u);
        EXPECT_EQ(s.d.road_s, 70.0f) << "no stretch: road 0 at 70 m";
        EXPECT_EQ(s.d.road_dir, c.side) << c.what;
        expect_near(s.d.spot, {-800.0f - c.side * 16.0f, kLand + 2.0f, -930.0f}, c.what);
        EXPECT_EQ(s.d.heading, glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(s.d.spot2.x, 109.7857f, 1e-3f);
        EXPECT_EQ(s.d.spot2.y, 0.0f);
        EXPECT_EQ(s.d.spot2.z, 0.0f);
        ASSERT_TRUE(s.d.hero);
        EXPECT_EQ(s.w.get<vehicles::Vehicle>(*s.d.hero)->kind, vehicles::VehicleKind::PrivateJet);
        expect_near(s.at(*s.d.hero), {-800.0f, kLand + 9.0f, -930.0f + s.d.spot2.x}, "x0 up the road, 9 m up");
        const eng::RigidBody* body = s.w.get<eng::RigidBody>(*s.d.hero);
        ASSERT_TRUE(body);
        EXPECT_EQ(*body, eng::RigidBody::Kinematic);
        expect_near(xz(s.player()), {-800.0f, -970.0f}, "40 m back");
    }
}

TEST(TrailerSetup, GiantCowScalesWithTheStreetThatFits) {
    struct Case {
        float street;
        float length;
    };
    for (const Case& c : {Case{60.0f, 60.0f}, Case{44.0f, 44.0f}}) {
        SetupWorld s(land());
        with_street(s, 3, c.street);
        mark_fields(s.d);
        s.stage(11);
        const std::string what = fmt::format("L {}", c.length);
        const float z0 = -700.0f - 0.5f * c.street;  // P(s): 5 m into the street
        ASSERT_TRUE(s.d.hero) << what;
        const eng::Entity giant = *s.d.hero;
        expect_near(xz(s.at(giant)), {-700.0f, z0 + 0.45f * c.length}, what + ": the giant 0.45 L along");
        EXPECT_TRUE(s.w.get<eng::RigidBodyDisabled>(giant)) << what;
        ASSERT_EQ(s.d.spawned.size(), 3u);
        EXPECT_EQ(s.d.spawned[0], giant);
        EXPECT_EQ(s.w.get<vehicles::Vehicle>(s.d.spawned[1])->kind, vehicles::VehicleKind::Hatchback);
        expect_near(s.at(s.d.spawned[1]), {-703.7f, kLand + 1.0f, z0 + 0.45f * c.length + 10.0f}, what + ": right");
        EXPECT_EQ(s.w.get<vehicles::Vehicle>(s.d.spawned[2])->kind, vehicles::VehicleKind::BeigeSedan);
        expect_near(s.at(s.d.spawned[2]), {-696.3f, kLand + 1.0f, z0 + 0.45f * c.length + 23.0f}, what + ": left");
        const float stand_z = z0 + c.length + 4.0f;
        expect_near(s.d.spot, {-702.25f, kLand + 1.0f, stand_z}, what + ": the stand");
        expect_near(xz(s.player()), {-702.25f, stand_z + 25.0f}, what + ": 25 m beyond");
        EXPECT_EQ(s.d.road_s, 77.0f) << "not written";
    }
}

TEST(TrailerSetup, CannonStandPrefersAClearViewThenLowerGround) {
    struct Case {
        float high_x;  // ground at 20 m on the side of this x (0: none)
        int blocked;   // +1, -1, 2 both, 0 none
        float pick;
        const char* what;
    };
    const glm::vec3 muzzle{-700.0f, 14.0f, -700.0f};
    // Aimed north: the right-hand candidate (+1) lies at x - 10, the left at x + 10.
    for (const Case& c : {Case{0.0f, 0, 1.0f, "level and clear: +1 wins the tie"},
                          Case{0.0f, 1, -1.0f, "right blocked"}, Case{0.0f, -1, 1.0f, "left blocked"},
                          Case{-710.0f, 2, -1.0f, "both blocked: the lower"},
                          Case{-690.0f, 2, 1.0f, "both blocked, the other lower"},
                          Case{-710.0f, 0, -1.0f, "both clear: the lower"}}) {
        SetupWorld s(test::grid_layout(400, 400, [&](std::size_t col, std::size_t) {
            const float x = test::cell_position(col, 0).x;
            if (c.high_x < -700.0f && x < -705.0f) return 20.0f;
            if (c.high_x > -700.0f && x > -695.0f) return 20.0f;
            return kLand;
        }));
        const glm::vec3 aim = glm::normalize(glm::vec3(0.0f, 0.4f, 1.0f));
        s.w.spawn(cannon::Cannon{{-700.0f, kLand, -706.0f}, {}, muzzle, {}, aim, 0.0f});
        s.w.insert_resource(eng::PhysicsWorld{});
        if (c.blocked == 1 || c.blocked == 2) s.wall({-710.0f, 20.0f, -704.0f}, glm::vec3(3.0f, 30.0f, 3.0f));
        if (c.blocked == -1 || c.blocked == 2) s.wall({-690.0f, 20.0f, -704.0f}, glm::vec3(3.0f, 30.0f, 3.0f));
        s.w.insert(s.body, eng::Transform::from_xyz(1.0f, 2.0f, 3.0f));  // where the shot's reset stood him
        s.stage(12);
        EXPECT_EQ(s.d.spot, muzzle) << c.what;
        EXPECT_EQ(s.d.heading, aim) << c.what << ": the barrel's direction, height and all";
        const float x = -700.0f - 10.0f * c.pick;
        const float g = (c.high_x < -700.0f && x < -705.0f) || (c.high_x > -700.0f && x > -695.0f) ? 20.0f : kLand;
        expect_near(s.d.spot2, {x, std::max(muzzle.y + 0.6f, g + 1.8f), -704.0f}, c.what);
        expect_near(s.player(), {-700.0f, kLand + 0.9f, -706.0f}, "on the mat, no ground height added");
        expect_near(s.w.get<eng::Transform>(s.body)->translation, s.player(), "the fresh body's transform as well");
        EXPECT_EQ(s.w.get<eng::LinearVelocity>(s.body)->value, glm::vec3(0.0f));
        EXPECT_FALSE(s.d.hero);
    }
}

TEST(TrailerSetup, RainTakesTheCarnivalTownElseTheCity) {
    for (const std::uint8_t culture : {4, 0}) {
        SetupWorld s(land());
        with_street(s, culture, 40.0f, 6.0f);
        mark_fields(s.d);
        s.stage(13);
        const float z = -720.0f;
        EXPECT_EQ(s.d.road_s, 6.0f) << "the street's half width";
        EXPECT_EQ(s.d.road, 7u) << "not written";
        EXPECT_EQ(s.d.heading, glm::vec3(0.0f, 0.0f, 1.0f));
        expect_near(s.d.spot, {-702.1f, kLand + 1.5f, z}, "a little right of the middle");
        expect_near(xz(s.player()), {-700.0f, z - 25.0f}, "25 m back");
        EXPECT_TRUE(s.d.spawned.empty());
    }
}

TEST(TrailerSetup, UfoHangsOverSixCowsOnTwoRings) {
    const glm::vec2 field{-700.0f, -650.0f};
    {
        SetupWorld s(land(), kMorning);
        s.cow_field(field);
        s.w.insert_resource(events::EventMeshes{});
        s.stage(14);
        ASSERT_TRUE(s.d.hero);
        const eng::Entity ufo = *s.d.hero;
        EXPECT_EQ(s.w.get<eng::Name>(ufo)->text, "UFO");
        EXPECT_EQ(s.at(ufo), glm::vec3(field.x, kLand + 26.0f, field.y));
        EXPECT_EQ(s.d.spot, s.at(ufo));
        EXPECT_TRUE(s.w.get<eng::NotShadowCaster>(ufo));
        const eng::PointLight* light = s.w.get<eng::PointLight>(ufo);
        ASSERT_TRUE(light);
        EXPECT_EQ(light->color, glm::vec3(0.4f, 1.0f, 0.5f));
        EXPECT_EQ(light->intensity, 20'000'000.0f);
        EXPECT_EQ(light->range, 90.0f);
        EXPECT_EQ(light->radius, 0.0f);
        std::size_t beams = 0;
        s.w.query<const eng::ChildOf&, eng::With<eng::Mesh3d>, eng::With<eng::NotShadowCaster>>().each(
            [&](const eng::ChildOf& parent) { beams += parent.parent == ufo; });
        EXPECT_EQ(beams, 1u) << "its beam below it";
        ASSERT_EQ(s.d.spawned.size(), 7u);
        EXPECT_EQ(s.d.spawned[0], ufo);
        const float radii[6] = {1.5f, 3.1f, 4.7f, 1.5f, 3.1f, 4.7f};
        ASSERT_EQ(s.d.cast.size(), 6u);
        for (std::size_t m = 0; m < 6; ++m) {
            const trailer::CastMember& cow = s.d.cast[m];
            EXPECT_EQ(cow.entity, s.d.spawned[m + 1]);
            const glm::vec2 off = glm::vec2(cow.a, cow.b) - field;
            EXPECT_NEAR(glm::length(off), radii[m], 1e-3f) << m;
            const float angle = 2.4f * static_cast<float>(m);
            expect_near(off / radii[m], {std::cos(angle), std::sin(angle)}, fmt::format("cow {} at {} rad", m, angle));
            expect_near(xz(s.at(cow.entity)), {cow.a, cow.b}, "standing where the cast says");
        }
        const glm::vec2 stand = field - 28.0f * s.sun();
        expect_near(s.d.spot2, {stand.x, kLand + 1.6f, stand.y}, "the camera 28 m against the sun");
        expect_near(xz(s.player()), field - 70.0f * s.sun(), "the player 70 m away");
    }
    {
        SetupWorld s(land(), kMorning);
        s.cow_field(field);
        s.stage(14);
        EXPECT_FALSE(s.d.hero) << "no saucer to show without its meshes";
        EXPECT_TRUE(s.d.cast.empty());
        EXPECT_TRUE(s.d.spawned.empty());
        EXPECT_EQ(s.player(), glm::vec3(1.0f, 2.0f, 3.0f));
    }
}

TEST(TrailerSetup, FireworksStandOnTheLowestDryPointThatSeesTheWheel) {
    const glm::vec3 wheel{-700.0f, 12.0f, -700.0f};
    struct Case {
        bool slope;   // ground falling towards -x: the lowest point due west
        float level;  // the flat ground's height otherwise
        bool walled;  // the wheel's top hidden from everywhere
        glm::vec3 stand;
        const char* what;
    };
    const Case cases[] = {
        {true, 0.0f, false, {-780.0f, 4.0f, -700.0f}, "the lowest dry point, due west"},
        {false, 0.2f, false, {-620.0f, 14.0f, -700.0f}, "nothing dry: the default"},
        {true, 0.0f, true, {-620.0f, 14.0f, -700.0f}, "nothing sees the top: the default"},
    };
    for (const Case& c : cases) {
        SetupWorld s(test::grid_layout(400, 400, [&](std::size_t col, std::size_t) {
            return c.slope ? 10.0f + 0.1f * (test::cell_position(col, 0).x - wheel.x) : c.level;
        }));
        s.landmark(landmarks::LandmarkKind::FerrisWheel, wheel);
        if (c.walled) s.wall(wheel + glm::vec3(0.0f, 15.0f, 0.0f), glm::vec3(40.0f));
        s.stage(15);
        EXPECT_EQ(s.d.spot, wheel) << c.what;
        expect_near(s.d.spot2, c.stand, c.what, 2e-3f);
        const glm::vec3 out = glm::normalize(c.stand - wheel);
        expect_near(xz(s.player()), xz(c.stand) + 10.0f * xz(out), std::string(c.what) + ": 10 m further out", 2e-3f);
    }
}

TEST(TrailerSetup, AuroraStandOnTheHighestPointOfTheRowThatSeesTheTown) {
    const glm::vec2 c{-700.0f, -800.0f};
    for (const bool walled : {false, true}) {
        // A hump in the row 24 m east of the town's line.
        SetupWorld s(test::grid_layout(400, 400, [](std::size_t col, std::size_t) {
            const float x = test::cell_position(col, 0).x;
            return std::abs(x - -676.0f) < 3.0f ? 16.0f : kLand;
        }));
        s.layout().towns = {town(0, {0.0f, 0.0f}), town(7, c)};
        if (walled) s.wall({c.x, kLand + 4.0f, c.y}, glm::vec3(40.0f));
        s.stage(16);
        const std::string what = walled ? "every point blocked: the default" : "the hump";
        EXPECT_EQ(s.d.spot, glm::vec3(c.x, kLand, c.y));
        const glm::vec3 want = walled ? glm::vec3(c.x, kLand + 8.0f, c.y + 75.0f) : glm::vec3(-676.0f, 27.0f, c.y + 75.0f);
        expect_near(s.d.spot2, want, what);
        expect_near(xz(s.player()), {want.x, c.y + 87.0f}, what + ": 12 m beyond");
    }
}

TEST(TrailerSetup, SunsetKarnavalTheirTowns) {
    {
        SetupWorld s(land(), kEvening);
        s.layout().towns = {town(2, {-600.0f, -600.0f}), town(0, {-700.0f, -650.0f})};
        s.stage(17);
        EXPECT_EQ(s.d.spot, glm::vec3(-700.0f, kLand, -650.0f));
        const glm::vec2 sun = s.sun();
        const glm::vec2 h = glm::normalize(glm::vec2(0.95f * sun.x - 0.3f * sun.y, 0.3f * sun.x + 0.95f * sun.y));
        expect_near(s.d.heading, {h.x, 0.0f, h.y}, "the sun's bearing turned");
        EXPECT_NEAR(std::acos(glm::dot(h, sun)), 0.3054f, 1e-3f) << "about 17.5 degrees";
        expect_near(xz(s.player()), {-700.0f, -650.0f}, "the centre");
    }
    {
        SetupWorld s(land(), kEvening);
        s.layout().towns = {town(2, {-600.0f, -600.0f})};
        s.stage(17);
        EXPECT_EQ(s.d.spot, glm::vec3(-600.0f, kLand, -600.0f)) << "no City: the first town";
    }
    {
        SetupWorld s(land());
        with_street(s, 4, 40.0f);
        s.w.insert_resource(happenings::Happenings{});
        s.stage(19);
        EXPECT_EQ(s.w.resource<happenings::Happenings>()->forced, happenings::kCarnival);
        expect_near(s.d.spot, {-700.0f, kLand, -700.0f}, "20 m along the street");
        expect_near(xz(s.player()), {-700.0f, -700.0f}, "onto the street");
    }
}

}  // namespace
