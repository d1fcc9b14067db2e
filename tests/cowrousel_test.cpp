// The Cow-rousel: where it stands, boarding, the turning and its ring, the ride's grabs, the
// brass promise and the summaries.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <string>

#include "cowrousel/systems.h"
#include "support/app.h"

namespace {

using cowrousel::Cowrousel;
using cowrousel::Grab;
using cowrousel::RingKind;

constexpr std::size_t kCells = 1025;

worldgen::IslandLayout flat_island(float height, std::uint64_t seed = 1337) {
    worldgen::IslandLayout l;
    l.grid_width = l.grid_rows = kCells;
    l.heights.assign(kCells * kCells, height);
    l.ground_kinds.assign(kCells * kCells, worldgen::GroundKind::Grass);
    l.seed = seed;
    worldgen::Town t;
    t.centre = {100.0f, -50.0f};
    l.towns.push_back(t);
    return l;
}

const cowrousel::Blocked kOpen = [](float, float, glm::vec3) { return false; };

Cowrousel standing() {
    Cowrousel c;
    c.position = glm::vec3(10.0f, 2.0f, 20.0f);
    c.arm_angle = 1.0f;
    return c;
}

Cowrousel riding(economy::Stats& stats) {
    Cowrousel c = standing();
    stats.money = 10;
    EXPECT_EQ(cowrousel::try_board(c, stats, 5.0f, eng::Entity{7, 0}, eng::CollisionLayers{1u, 3u}),
              cowrousel::Boarding::Boarded);
    return c;
}

}  // namespace

TEST(CowrouselSite, CentresOnTheFairThenTheWheelThenTheFirstTown) {
    const worldgen::IslandLayout layout = flat_island(3.0f);
    landmarks::LandmarkSites wheel;
    landmarks::LandmarkSite ferris;
    ferris.kind = landmarks::LandmarkKind::FerrisWheel;
    ferris.position = {-40.0f, 0.0f, 60.0f};
    landmarks::LandmarkSite lighthouse;
    lighthouse.position = {500.0f, 0.0f, 500.0f};
    wheel.sites = {lighthouse, ferris};
    struct Case {
        const char* what;
        std::optional<glm::vec3> striker, gallery;
        bool with_wheel;
        glm::vec2 expect;
    };
    for (const Case& c : {Case{"both stalls: their midpoint", glm::vec3(0, 1, 0), glm::vec3(10, 3, 4), true, {5, 2}},
                          Case{"only the striker: the wheel", glm::vec3(0, 1, 0), std::nullopt, true, {-40, 60}},
                          Case{"only the gallery: the wheel", std::nullopt, glm::vec3(10, 3, 4), true, {-40, 60}},
                          Case{"one stall, no wheel: the town", glm::vec3(0, 1, 0), std::nullopt, false, {100, -50}},
                          Case{"nothing: the town", std::nullopt, std::nullopt, false, {100, -50}}}) {
        fair::Fair f;
        f.striker_position = c.striker;
        f.gallery_position = c.gallery;
        const std::optional<glm::vec2> s =
            cowrousel::search_centre(f, c.with_wheel ? wheel : landmarks::LandmarkSites{}, layout);
        ASSERT_TRUE(s.has_value()) << c.what;
        EXPECT_EQ(*s, c.expect) << c.what;
    }
    EXPECT_FALSE(cowrousel::search_centre(fair::Fair{}, {}, worldgen::IslandLayout{}).has_value());
}

TEST(CowrouselSite, TakesGroundHighAndLevelEnoughAndNoRunway) {
    struct Case {
        float lowest, highest;
        bool ok;
    };
    for (const Case& c : {Case{1.0f, 1.0f, true}, Case{0.99f, 0.99f, false}, Case{1.0f, 1.8f, true},
                          Case{1.0f, 1.81f, false}, Case{5.0f, 5.5f, true}})
        EXPECT_EQ(cowrousel::ground_ok(c.lowest, c.highest), c.ok) << c.lowest << " .. " << c.highest;

    const glm::vec2 centre{0.0f, 0.0f};
    const std::optional<cowrousel::Site> low = cowrousel::find_site(flat_island(1.0f), centre, kOpen);
    ASSERT_TRUE(low.has_value()) << "ground at exactly 1 m takes it";
    EXPECT_FLOAT_EQ(low->base.y, 1.0f);
    const float r = glm::length(glm::vec2(low->base.x, low->base.z) - centre);
    EXPECT_GE(r, 14.0f);
    EXPECT_LE(r, 30.0f) << "the first ring of candidates";
    EXPECT_FALSE(cowrousel::find_site(flat_island(0.99f), centre, kOpen).has_value());

    worldgen::IslandLayout runway = flat_island(3.0f);
    runway.ground_kinds.assign(kCells * kCells, worldgen::GroundKind::Runway);
    EXPECT_FALSE(cowrousel::find_site(runway, centre, kOpen).has_value()) << "kind 8 refuses";
    worldgen::IslandLayout road = flat_island(3.0f);
    road.ground_kinds.assign(kCells * kCells, worldgen::GroundKind::Road);
    EXPECT_FALSE(cowrousel::find_site(road, centre, kOpen).has_value()) << "kind 4 refuses";

    // The clearance cylinder: 6.8 m round, 5 m tall, its bottom 0.3 m above the highest sample.
    int asked = 0;
    const std::optional<cowrousel::Site> clear =
        cowrousel::find_site(flat_island(2.0f), centre, [&](float radius, float height, glm::vec3 at) {
            EXPECT_FLOAT_EQ(radius, 6.8f);
            EXPECT_FLOAT_EQ(height, 5.0f);
            EXPECT_FLOAT_EQ(at.y - 0.5f * height, 2.3f);
            return ++asked < 3;
        });
    ASSERT_TRUE(clear.has_value());
    EXPECT_EQ(asked, 3) << "the first try the cylinder lets through";
    EXPECT_FALSE(cowrousel::find_site(flat_island(2.0f), centre, [](float, float, glm::vec3) { return true; }));
}

TEST(CowrouselSite, SameSeedSameSite) {
    const auto a = cowrousel::find_site(flat_island(2.0f, 42), {0.0f, 0.0f}, kOpen);
    const auto b = cowrousel::find_site(flat_island(2.0f, 42), {0.0f, 0.0f}, kOpen);
    const auto c = cowrousel::find_site(flat_island(2.0f, 43), {0.0f, 0.0f}, kOpen);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->base, b->base);
    EXPECT_NE(a->base, c->base);
}

TEST(CowrouselSite, FacesTheFairWithTheArmAndTheBoardingPoint) {
    const cowrousel::Layout l = cowrousel::plan({0.0f, 2.0f, 0.0f}, {20.0f, 0.0f});
    EXPECT_EQ(l.towards, glm::vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(l.arm_angle, 0.9f);
    EXPECT_NEAR(glm::length(l.post), 5.7f, 1e-5f);
    EXPECT_EQ(l.boarding, glm::vec3(6.2f, 2.0f, 0.0f)) << "6.2 m out on the fair's side";
    EXPECT_EQ(cowrousel::plan({3.0f, 0.0f, 4.0f}, {3.0f, 4.0f}).towards, glm::vec2(1.0f, 0.0f)) << "degenerate";
}

TEST(CowrouselRide, BoardsOnlyInItsRingWithTheFare) {
    struct Case {
        const char* what;
        float reach;
        std::int64_t money;
        cowrousel::Boarding expect;
        std::int64_t left;
    };
    for (const Case& c : {Case{"3.9 m: too close", 3.9f, 10, cowrousel::Boarding::Ignored, 10},
                          Case{"4.0 m", 4.0f, 10, cowrousel::Boarding::Boarded, 6},
                          Case{"7.99 m", 7.99f, 10, cowrousel::Boarding::Boarded, 6},
                          Case{"8.0 m: too far", 8.0f, 10, cowrousel::Boarding::Ignored, 10},
                          Case{"exactly $4", 5.0f, 4, cowrousel::Boarding::Boarded, 0},
                          Case{"$3", 5.0f, 3, cowrousel::Boarding::Refused, 3}}) {
        Cowrousel r = standing();
        economy::Stats stats;
        stats.money = c.money;
        EXPECT_EQ(cowrousel::try_board(r, stats, c.reach, eng::Entity{1, 0}, {}), c.expect) << c.what;
        EXPECT_EQ(stats.money, c.left) << c.what;
        EXPECT_EQ(r.ride.has_value(), c.expect == cowrousel::Boarding::Boarded) << c.what;
    }
    economy::Stats stats;
    Cowrousel c = riding(stats);
    EXPECT_EQ(c.ride->saved_layers.memberships, 1u);
    EXPECT_EQ(c.ride->saved_layers.filters, 3u);
    EXPECT_EQ(cowrousel::try_board(c, stats, 5.0f, eng::Entity{7, 0}, {}), cowrousel::Boarding::Ignored)
        << "G during a ride";
    EXPECT_EQ(stats.money, 6);
    Cowrousel cooling = standing();
    cooling.cooldown = 0.1f;
    EXPECT_EQ(cowrousel::try_board(cooling, stats, 5.0f, eng::Entity{7, 0}, {}), cowrousel::Boarding::Ignored);
    Cowrousel none;
    EXPECT_EQ(cowrousel::try_board(none, stats, 5.0f, eng::Entity{7, 0}, {}), cowrousel::Boarding::Ignored)
        << "no carousel";
}

TEST(CowrouselRide, GrabsByTheOffsetToTheArm) {
    struct Case {
        const char* what;
        float offset;  // cow 0's angle past the arm
        RingKind ring;
        Grab expect;
    };
    for (const Case& c : {Case{"0.159 short: iron", -0.159f, RingKind::Iron, Grab::Iron},
                          Case{"0.159 past: brass", 0.159f, RingKind::Brass, Grab::Brass},
                          Case{"0.16 short: early", -0.16f, RingKind::Iron, Grab::Early},
                          Case{"0.16 past: late", 0.16f, RingKind::Iron, Grab::Late},
                          Case{"0.59 short: early", -0.59f, RingKind::Iron, Grab::Early},
                          Case{"0.6: nothing", 0.6f, RingKind::Iron, Grab::Nothing},
                          Case{"-0.6: nothing", -0.6f, RingKind::Brass, Grab::Nothing},
                          Case{"taken: nothing", 0.0f, RingKind::Taken, Grab::Nothing}}) {
        economy::Stats stats;
        Cowrousel r = riding(stats);
        r.spin = r.arm_angle + c.offset;
        r.ring_kind = c.ring;
        EXPECT_NEAR(cowrousel::arm_offset(r.spin, r.arm_angle), c.offset, 1e-6f) << c.what;
        EXPECT_EQ(cowrousel::grab_ring(r, stats), c.expect) << c.what;
        const bool grabbed = c.expect == Grab::Iron || c.expect == Grab::Brass;
        EXPECT_EQ(r.ring_kind, grabbed ? RingKind::Taken : c.ring) << c.what;
        EXPECT_EQ(stats.carousel_rings, grabbed ? 1u : 0u) << c.what;
        EXPECT_EQ(r.ride->rings, grabbed ? 1u : 0u) << c.what;
        EXPECT_EQ(stats.brass_rings, c.expect == Grab::Brass ? 1u : 0u) << c.what;
        EXPECT_EQ(stats.plushies, c.expect == Grab::Brass ? 1u : 0u) << c.what;
        if (grabbed) {
            EXPECT_FLOAT_EQ(r.ring_timer, 1.2f) << c.what;
        }
    }
    EXPECT_NEAR(cowrousel::arm_offset(0.1f, glm::two_pi<float>() - 0.1f), 0.2f, 1e-5f) << "across the wrap";
}

TEST(CowrouselRide, RehangsTheRingByTheDrawAndTurnsAtMostFiftyMilliseconds) {
    Cowrousel c = standing();
    cowrousel::turn_step(c, 1.0f);
    EXPECT_NEAR(c.spin, 0.55f * 0.05f, 1e-6f) << "a long frame turns 0.05 s";
    c.spin = glm::two_pi<float>() - 0.01f;
    cowrousel::turn_step(c, 0.05f);
    EXPECT_GE(c.spin, 0.0f);
    EXPECT_LT(c.spin, 0.1f) << "wrapped into 0..2π";

    // The draws in order: each re-hang takes the next one; brass below 0.33.
    SplitMix64 mirror{c.rng};
    int brass = 0;
    for (int i = 0; i < 300; ++i) {
        c.ring_kind = RingKind::Taken;
        c.ring_timer = 0.06f;
        EXPECT_FALSE(cowrousel::turn_step(c, 0.05f)) << "still 0.01 s to go";
        EXPECT_EQ(c.ring_kind, RingKind::Taken);
        EXPECT_TRUE(cowrousel::turn_step(c, 0.05f));
        const bool want = mirror.next_unit() < 0.33f;
        EXPECT_EQ(c.ring_kind, want ? RingKind::Brass : RingKind::Iron);
        brass += want ? 1 : 0;
    }
    EXPECT_GT(brass, 60);
    EXPECT_LT(brass, 140);
    EXPECT_FALSE(cowrousel::turn_step(c, 0.05f)) << "a hanging ring stays";
}

TEST(CowrouselRide, RidesThreeTurnsWithThePromiseAndSumsUp) {
    struct Case {
        const char* what;
        bool grab_brass_early;
        bool expect_promise;
    };
    for (const Case& k : {Case{"no brass yet: promised on the third turn", false, true},
                          Case{"brass early: no promise", true, false}}) {
        economy::Stats stats;
        Cowrousel c = riding(stats);
        c.spin = c.arm_angle + 0.5f;
        int waltzes = 0, frames = 0;
        bool promised = false, ended = false;
        std::string summary;
        if (k.grab_brass_early) {
            c.spin = c.arm_angle;
            c.ring_kind = RingKind::Brass;
        }
        while (!ended && frames < 60 * 60) {
            cowrousel::turn_step(c, 1.0f / 60.0f);
            const bool space = k.grab_brass_early && frames == 0;
            const cowrousel::RideStep s = cowrousel::ride_step(c, stats, 1.0f / 60.0f, frames / 60.0, space, true);
            if (frames == 0 && k.grab_brass_early) {
                EXPECT_EQ(s.grab, Grab::Brass);
            }
            waltzes += s.waltz ? 1 : 0;
            promised = promised || s.promised;
            ended = s.ended;
            summary = s.summary;
            ++frames;
        }
        ASSERT_TRUE(ended) << k.what;
        EXPECT_NEAR(frames / 60.0f, 6.0f * glm::pi<float>() / 0.55f, 0.1f) << k.what << ": three turns";
        EXPECT_EQ(waltzes, 6) << k.what << ": at boarding and every 6 s";
        EXPECT_EQ(promised, k.expect_promise) << k.what;
        EXPECT_FALSE(c.ride.has_value());
        EXPECT_FLOAT_EQ(c.cooldown, 1.5f);
        EXPECT_EQ(stats.carousel_rides, 1u);
    }
}

TEST(CowrouselRide, EndsWhenTheRiderIsGoneAndCarriesThemOnCowZero) {
    economy::Stats stats;
    Cowrousel c = riding(stats);
    c.spin = 2.0f;
    const cowrousel::RideStep first = cowrousel::ride_step(c, stats, 0.2f, 1.5, false, true);
    const glm::vec3 seat = cowrousel::seat_point(c, 0, 1.5);
    EXPECT_EQ(first.seat, seat + glm::vec3(0.0f, 0.7f, 0.0f));
    EXPECT_NEAR(c.ride->travelled, 0.55f * 0.05f, 1e-6f) << "a long frame rides 0.05 s";
    EXPECT_NEAR(glm::distance(glm::vec2(seat.x, seat.z), glm::vec2(10.0f, 20.0f)), 3.6f, 1e-4f);
    EXPECT_NEAR(first.eye.y, seat.y + 1.3f, 1e-5f) << "the first frame puts the camera at its place";
    EXPECT_TRUE(first.waltz);
    const cowrousel::RideStep gone = cowrousel::ride_step(c, stats, 0.016f, 1.6, false, false);
    EXPECT_TRUE(gone.ended);
    EXPECT_EQ(gone.summary, cowrousel::ride_summary(0, 0));
    EXPECT_EQ(stats.carousel_rides, 1u);
}

TEST(CowrouselRide, SumsUpTheRide) {
    struct Case {
        std::uint32_t rings, brass;
        const char* expect;
    };
    for (const Case& c :
         {Case{0, 0, "The Cow-rousel: three times round and not one ring. The cow is disappointed. She doesn't show it."},
          Case{1, 0, "The Cow-rousel: 1 iron ring. The brass one's out there. Waiting."},
          Case{3, 0, "The Cow-rousel: 3 iron rings. The brass one's out there. Waiting."},
          Case{2, 1, "The Cow-rousel: 2 rings, 1 of them BRASS. You're a natural. A cowboy, even."},
          Case{1, 1, "The Cow-rousel: 1 ring, 1 of them BRASS. You're a natural. A cowboy, even."}})
        EXPECT_EQ(cowrousel::ride_summary(c.rings, c.brass), c.expect);
}

// The plugin in an app without physics: one attempt at exactly 7 s, then the turning top, cows
// and ring, whose mesh is written only when the ring's kind changes.
TEST(CowrouselApp, BuildsAtSevenSecondsThenTurnsAndRehangs) {
    test::HeadlessApp app(std::chrono::milliseconds(250));
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.with_key_and_mouse_state();
    app.add_plugins(eng::TransformPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>();
    app.init_resource<camera::CamRig>();
    app.insert_resource(common::UiFocus{});
    app.insert_resource(player::PlayerState{});
    app.insert_resource(flat_island(3.0f));
    app.add_plugins(cowrousel::CowrouselPlugin{});
    eng::World& w = app.world();
    app.frames(27);
    EXPECT_FALSE(w.resource<Cowrousel>()->spawned) << "6.75 s";
    app.frames(1);
    ASSERT_TRUE(w.resource<Cowrousel>()->spawned) << "exactly 7 s";
    app.frames(1);
    const Cowrousel& c = *w.resource<Cowrousel>();
    ASSERT_TRUE(c.position.has_value());
    ASSERT_EQ(c.cows.size(), 8u);
    ASSERT_TRUE(c.ring && c.top);
    const float r = glm::length(glm::vec2(c.position->x, c.position->z) - glm::vec2(100.0f, -50.0f));
    EXPECT_GE(r, 14.0f) << "round the first town";
    EXPECT_EQ(w.get<common::Hint>(*eng::find_by_name(w, "Cow-rousel"))->text,
              "The Cow-rousel: G to ride ($4, three times round)");

    const glm::vec3 cow_before = w.get<eng::Transform>(c.cows[0])->translation;
    const auto mesh_tick = [&] { return w.query<eng::Ref<eng::Mesh3d>>().get(*c.ring)->last_changed(); };
    const eng::Tick hung = mesh_tick();
    app.frames(4);
    EXPECT_GT(glm::distance(w.get<eng::Transform>(c.cows[0])->translation, cow_before), 0.1f) << "the cows go round";
    EXPECT_EQ(mesh_tick(), hung) << "the same ring writes nothing";
    w.resource_mut<Cowrousel>()->ring_kind = RingKind::Taken;
    w.resource_mut<Cowrousel>()->ring_timer = 1.2f;
    app.frames(1);
    EXPECT_EQ(w.get<eng::Visibility>(*c.ring)->mode, eng::Visibility::Hidden);
    w.resource_mut<Cowrousel>()->ring_kind = RingKind::Brass;
    w.resource_mut<Cowrousel>()->ring_timer = 0.0f;
    app.frames(1);
    EXPECT_EQ(w.get<eng::Visibility>(*c.ring)->mode, eng::Visibility::Inherited);
    EXPECT_TRUE(w.get<eng::Mesh3d>(*c.ring)->mesh == c.brass_ring_mesh);
    EXPECT_NE(mesh_tick(), hung);
}
