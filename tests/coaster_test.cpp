// The Zorereduda: the circuit's shape and frame, sampling it, the columns under it, boarding
// and the ride as a step on the real circuit, and one ride with the player's body on real physics.
#include <gtest/gtest.h>

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "coaster/systems.h"
#include "meshgen/taken.h"
#include "support/allocations.h"
#include "support/foot_world.h"

namespace {

using coaster::Coaster;
using coaster::Track;

const Track& local_track() {
    static const Track t = coaster::build_track(glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    return t;
}

float degrees_between(glm::vec3 a, glm::vec3 b) {
    return glm::degrees(std::acos(std::clamp(glm::dot(glm::normalize(a), glm::normalize(b)), -1.0f, 1.0f)));
}

Coaster ready_coaster() {
    Coaster c;
    c.track = local_track();
    c.train = eng::Entity{};
    return c;
}

struct RideLog {
    int frames = 0, clicks = 0, ends = 0;
    float seconds = 0.0f, lowest_off_lift = 1e9f, lowest_coasting = 1e9f;
    bool lift_steady = true;
    std::uint32_t kmh = 0;
    bool complete = false;
};

// Rides from boarding to the end at 60 frames a second.
RideLog ride(Coaster& c, economy::Stats& stats) {
    RideLog log;
    stats.money = 100;
    EXPECT_EQ(coaster::try_board(c, stats, 1.0f), coaster::Boarding::Boarded);
    const float dt = 1.0f / 60.0f;
    for (int i = 0; i < 60 * 120 && c.ride_state != 2; ++i) {
        const float at = c.distance;
        const coaster::RideStep s = coaster::step_ride(c, stats, dt, false, true);
        ++log.frames;
        log.seconds += dt;
        log.clicks += s.click ? 1 : 0;
        const bool lift = at >= coaster::kLiftFrom && at < coaster::kLiftTo;
        if (lift && c.speed != coaster::kLiftSpeed) log.lift_steady = false;
        if (!lift) log.lowest_off_lift = std::min(log.lowest_off_lift, c.speed);
        if (!lift && at < c.track->length - 3.0f) log.lowest_coasting = std::min(log.lowest_coasting, c.speed);
        if (s.ended) {
            ++log.ends;
            log.complete = s.complete;
            log.kmh = s.kmh;
        }
    }
    return log;
}

}  // namespace

TEST(CoasterTrack, HasTheCircuitsLengthHeightsAndLoop) {
    const Track& t = local_track();
    EXPECT_EQ(t.points.size(), 557u);
    EXPECT_FLOAT_EQ(t.length, 278.5f);
    ASSERT_EQ(t.tangents.size(), t.points.size());
    ASSERT_EQ(t.ups.size(), t.points.size());
    EXPECT_NEAR(coaster::track_height(t), 23.29f, 0.02f);
    EXPECT_NEAR(coaster::sample_track(t, 14.0f).position.y, 2.48f, 0.02f) << "the foot of the lift";
    EXPECT_NEAR(coaster::sample_track(t, 40.0f).position.y, 21.04f, 0.02f) << "the top of the lift";
    float first = -1.0f, last = -1.0f;
    for (std::size_t i = 0; i < t.ups.size(); ++i)
        if (t.ups[i].y < -0.5f) {
            if (first < 0.0f) first = 0.5f * float(i);
            last = 0.5f * float(i);
        }
    EXPECT_NEAR(first, 93.5f, 0.6f) << "upside down from";
    EXPECT_NEAR(last, 108.0f, 0.6f) << "upside down to";
    for (std::size_t i = 0; i < t.points.size(); ++i) {
        ASSERT_NEAR(glm::length(t.tangents[i]), 1.0f, 1e-4f) << i;
        ASSERT_NEAR(glm::length(t.ups[i]), 1.0f, 1e-4f) << i;
        ASSERT_NEAR(glm::dot(t.tangents[i], t.ups[i]), 0.0f, 2e-2f) << "the frame stands across the track at " << i;
    }
}

TEST(CoasterTrack, ClosesItsTwistSoTheLastFrameMeetsTheFirst) {
    const Track& t = local_track();
    // Spread the wrong way round, the leftover twist would double to about 40°.
    EXPECT_LT(degrees_between(t.ups.back(), t.ups.front()), 0.5f);
    for (std::size_t i = 1; i < t.ups.size(); ++i)
        ASSERT_LT(degrees_between(t.ups[i - 1], t.ups[i]), 12.0f) << "no jump between samples " << i;
}

TEST(CoasterTrack, SamplesWrapRoundTheCircuitAndBlendBetweenSamples) {
    const Track& t = local_track();
    const std::size_t n = t.points.size();
    struct Case {
        float d;
        glm::vec3 expect;
    };
    for (const Case& c : {Case{t.length, t.points[0]}, Case{-0.5f, t.points[n - 1]}, Case{0.0f, t.points[0]},
                          Case{10.25f, 0.5f * (t.points[20] + t.points[21])},
                          Case{t.length - 0.25f, 0.5f * (t.points[n - 1] + t.points[0])},
                          Case{2.0f * t.length + 1.0f, t.points[2]}}) {
        const glm::vec3 p = coaster::sample_track(t, c.d).position;
        EXPECT_NEAR(glm::distance(p, c.expect), 0.0f, 1e-3f) << "at " << c.d;
    }
    const coaster::TrackPose mid = coaster::sample_track(t, 10.25f);
    EXPECT_NEAR(glm::length(mid.tangent), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(mid.up), 1.0f, 1e-5f);
}

TEST(CoasterTrack, DependsOnlyOnTheSiteAndIsPlacedByIt) {
    const glm::vec3 o{120.0f, 7.5f, -40.0f};
    const glm::quat r = glm::angleAxis(1.1f, glm::vec3(0.0f, 1.0f, 0.0f));
    const Track a = coaster::build_track(o, r), b = coaster::build_track(o, r);
    ASSERT_EQ(a.points.size(), local_track().points.size());
    for (std::size_t i = 0; i < a.points.size(); i += 37) {
        EXPECT_EQ(a.points[i], b.points[i]);
        EXPECT_NEAR(glm::distance(a.points[i], o + r * local_track().points[i]), 0.0f, 1e-3f);
        EXPECT_NEAR(glm::distance(a.ups[i], r * local_track().ups[i]), 0.0f, 1e-4f);
    }
    EXPECT_FLOAT_EQ(a.base_height, 7.5f);
    EXPECT_NEAR(glm::distance(a.boarding_spot, o + r * glm::vec3(5.0f, 0.0f, -2.2f)), 0.0f, 1e-4f);
}

TEST(CoasterTrack, ColumnsStandOnlyUnderHighUprightTrack) {
    const Track& t = local_track();
    struct Case {
        const char* ground;
        coaster::GroundHeight height;
    };
    for (const Case& c : {Case{"flat at 0", [](float, float) { return 0.0f; }},
                          Case{"a slope", [](float x, float) { return 0.08f * x; }},
                          Case{"above it all", [](float, float) { return 30.0f; }}}) {
        const std::vector<std::size_t> cols = coaster::support_columns(t, c.height);
        std::size_t expected = 0;
        for (std::size_t i = 0; i < t.points.size(); i += 8) {
            const glm::vec3 p = t.points[i];
            if (p.y - c.height(p.x, p.z) > 1.8f && t.ups[i].y > 0.3f) ++expected;
        }
        EXPECT_EQ(cols.size(), expected) << c.ground;
        for (const std::size_t i : cols) {
            const glm::vec3 p = t.points[i];
            EXPECT_EQ(i % 8, 0u) << c.ground;
            EXPECT_GT(p.y - c.height(p.x, p.z), 1.8f) << c.ground << " at " << i;
            EXPECT_GT(t.ups[i].y, 0.3f) << "none on the loop: " << c.ground << " at " << i;
        }
    }
    EXPECT_TRUE(coaster::support_columns(t, [](float, float) { return 30.0f; }).empty());
}

// The circuit's mesh is built in the room made for it at the start, all of it used, so the
// frame that places the coaster hands its lists to the mesh without copying them.
TEST(CoasterTrack, TheTrackMeshFillsTheRoomMadeForItAndIsHandedOverWhole) {
    const Track& t = local_track();
    const coaster::GroundHeight flat = [](float, float) { return 0.0f; }, above = [](float, float) { return 30.0f; };
    for (const coaster::GroundHeight& ground : {flat, above}) {
        meshgen::MeshBuilder m = coaster::build_track_mesh(t, ground);
        ASSERT_FALSE(m.positions.empty());
        EXPECT_EQ(m.positions.capacity(), m.positions.size());
        EXPECT_EQ(m.normals.capacity(), m.normals.size());
        EXPECT_EQ(m.colours.capacity(), m.colours.size());
        EXPECT_EQ(m.indices.capacity(), m.indices.size());
        const std::size_t vertices = m.positions.size();
        const std::uint64_t before = test::heap_allocations();
        const eng::Mesh mesh = meshgen::finish_mesh_moved(std::move(m));
        EXPECT_EQ(test::heap_allocations() - before, 0u);
        EXPECT_EQ(mesh.positions.size(), vertices);
    }
}

TEST(CoasterTrack, TrackRotationLooksAlongTheTrackWithItsUp) {
    struct Case {
        glm::vec3 t, u;
    };
    for (const Case& c : {Case{{0, 0, -1}, {0, 1, 0}}, Case{{1, 0, 0}, {0, 1, 0}}, Case{{0, 0, 1}, {0, -1, 0}},
                          Case{glm::normalize(glm::vec3(1, 1, 0)), {0, 1, 0}}, Case{{0, 1, 0}, {1, 0, 0}}}) {
        const glm::quat q = coaster::track_rotation(c.t, c.u);
        const glm::vec3 across = glm::normalize(c.u - glm::dot(c.u, c.t) * c.t);
        EXPECT_NEAR(glm::distance(q * glm::vec3(0, 0, -1), c.t), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(q * glm::vec3(0, 1, 0), across), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(q * glm::vec3(1, 0, 0), glm::cross(c.t, across)), 0.0f, 1e-4f);
    }
}

TEST(CoasterRide, RunsTheLapLiftCoastAndBrake) {
    Coaster c = ready_coaster();
    economy::Stats stats;
    const RideLog log = ride(c, stats);
    EXPECT_TRUE(log.complete);
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(stats.coaster_rides, 1u) << "counted once";
    EXPECT_NEAR(log.seconds, 36.7f, 0.4f);
    EXPECT_EQ(log.clicks, 24);
    EXPECT_TRUE(log.lift_steady) << "3.2 m/s up the whole lift";
    EXPECT_NEAR(c.top_speed, 18.3f, 0.15f);
    EXPECT_EQ(log.kmh, 65u);
    EXPECT_EQ(stats.coaster_kmh, 65u);
    EXPECT_GE(log.lowest_off_lift, 1.5f);
    EXPECT_GE(log.lowest_coasting, 2.0f - 1e-4f) << "coasting never drops below the station's 2 m/s";
    EXPECT_EQ(c.ride_state, 2u);
    EXPECT_FLOAT_EQ(c.board_cooldown, coaster::kRideCooldown);
}

TEST(CoasterRide, LeavesTheStationAtTwoMetresASecond) {
    Coaster c = ready_coaster();
    economy::Stats stats;
    stats.money = 10;
    ASSERT_EQ(coaster::try_board(c, stats, 0.0f), coaster::Boarding::Boarded);
    coaster::step_ride(c, stats, 1.0f / 60.0f, false, true);
    EXPECT_NEAR(c.speed, 2.0f, 1e-3f);
    EXPECT_EQ(c.ride_state, 1u);
}

TEST(CoasterRide, KeepsTheBestTopSpeed) {
    for (const auto& [before, after] : {std::pair{0u, 65u}, std::pair{64u, 65u}, std::pair{100u, 100u}}) {
        Coaster c = ready_coaster();
        economy::Stats stats;
        stats.coaster_kmh = before;
        const RideLog log = ride(c, stats);
        EXPECT_EQ(log.kmh, 65u);
        EXPECT_EQ(stats.coaster_kmh, after) << "after a best of " << before;
    }
}

TEST(CoasterRide, SpaceGetsOffOnlyInTheStationAfterASecondAndAHalf) {
    struct Case {
        const char* when;
        float ride_for;  // seconds ridden before Space
        bool ends;
    };
    for (const Case& k : {Case{"at once", 0.5f, false}, Case{"just before 1.5 s", 1.45f, false},
                          Case{"after 1.5 s, still in the station", 2.0f, true},
                          Case{"on the lift", 6.0f, false}}) {
        Coaster c = ready_coaster();
        economy::Stats stats;
        stats.money = 10;
        ASSERT_EQ(coaster::try_board(c, stats, 0.0f), coaster::Boarding::Boarded);
        const float dt = 1.0f / 60.0f;
        while (c.ride_time + dt < k.ride_for) coaster::step_ride(c, stats, dt, false, true);
        const coaster::RideStep s = coaster::step_ride(c, stats, dt, true, true);
        EXPECT_EQ(s.ended, k.ends) << k.when;
        EXPECT_FALSE(s.complete) << k.when;
        EXPECT_EQ(stats.coaster_rides, 0u) << k.when;
        EXPECT_EQ(c.ride_state, k.ends ? 2u : 1u) << k.when;
        if (k.ends) {
            EXPECT_FLOAT_EQ(c.board_cooldown, coaster::kRideCooldown) << k.when;
        }
    }
}

TEST(CoasterRide, EndsWhenTheRiderIsGoneAndStepsAtMostFiftyMilliseconds) {
    Coaster c = ready_coaster();
    economy::Stats stats;
    stats.money = 10;
    ASSERT_EQ(coaster::try_board(c, stats, 0.0f), coaster::Boarding::Boarded);
    coaster::step_ride(c, stats, 0.2f, false, true);
    EXPECT_FLOAT_EQ(c.ride_time, 0.05f);
    EXPECT_NEAR(c.distance, 2.0f + 2.0f * 0.05f, 1e-5f);
    const coaster::RideStep s = coaster::step_ride(c, stats, 0.2f, false, false);
    EXPECT_TRUE(s.ended);
    EXPECT_FALSE(s.complete);
    EXPECT_EQ(stats.coaster_rides, 0u);
}

TEST(CoasterRide, BoardingTakesTheFareWithinReach) {
    struct Case {
        const char* what;
        std::int64_t money;
        float reach, cooldown;
        std::uint32_t state;
        coaster::Boarding expect;
        std::int64_t left;
    };
    for (const Case& k : {Case{"exactly $10", 10, 1.0f, 0.0f, 2, coaster::Boarding::Boarded, 0},
                          Case{"exactly 7 m", 50, 7.0f, 0.0f, 2, coaster::Boarding::Boarded, 40},
                          Case{"past 7 m", 50, 7.01f, 0.0f, 2, coaster::Boarding::Ignored, 50},
                          Case{"$9", 9, 1.0f, 0.0f, 2, coaster::Boarding::Refused, 9},
                          Case{"cooling down", 50, 1.0f, 0.5f, 2, coaster::Boarding::Ignored, 50},
                          Case{"riding", 50, 1.0f, 0.0f, 1, coaster::Boarding::Ignored, 50}}) {
        Coaster c = ready_coaster();
        c.board_cooldown = k.cooldown;
        c.ride_state = k.state;
        economy::Stats stats;
        stats.money = k.money;
        EXPECT_EQ(coaster::try_board(c, stats, k.reach), k.expect) << k.what;
        EXPECT_EQ(stats.money, k.left) << k.what;
        if (k.expect == coaster::Boarding::Boarded) {
            EXPECT_EQ(c.ride_state, 0u);
            EXPECT_FLOAT_EQ(c.distance, 2.0f);
            EXPECT_FLOAT_EQ(c.speed, 2.0f);
        }
    }
    Coaster bare;
    economy::Stats rich;
    rich.money = 100;
    EXPECT_EQ(coaster::try_board(bare, rich, 0.0f), coaster::Boarding::Ignored) << "no track, no ride";
}

// The whole ride with the player's body on real physics and its on-foot controller running.
TEST(CoasterRide, HoldsThePlayersBodyInTheCarAndSetsItDownAfter) {
    test::FootWorld w;
    w.add_plugins(coaster::CoasterPlugin{});
    w.collect<feedback::Stamp>();
    const glm::vec3 origin{-30.0f, 0.0f, -80.0f};
    Coaster& c = *w.world().resource_mut<Coaster>();
    c.track = coaster::build_track(origin, glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    c.spawned = c.marker_posted = true;
    c.train = w.world().spawn(eng::Transform{});
    const glm::vec3 spot = c.track->boarding_spot;
    const eng::Entity body = w.spawn_player(spot + glm::vec3(1.0f, 0.0f, 0.0f));
    w.world().resource_mut<economy::Stats>()->money = 25;
    const eng::CollisionLayers before = *w.world().get<eng::CollisionLayers>(body);
    w.keys().press(eng::KeyCode::KeyG);
    w.update();
    w.keys().release(eng::KeyCode::KeyG);
    w.keys().clear();
    ASSERT_NE(w.world().resource<Coaster>()->ride_state, 2u);
    EXPECT_EQ(w.world().resource<economy::Stats>()->money, 15);
    const eng::Entity model = w.character().visual;
    float worst = 0.0f;
    int frames = 0;
    while (w.world().resource<Coaster>()->ride_state != 2 && frames < 64 * 60) {
        w.update();
        ++frames;
        const Coaster& now = *w.world().resource<Coaster>();
        if (now.ride_state == 2) break;
        const coaster::TrackPose p = coaster::sample_track(*now.track, now.distance);
        worst = std::max(worst, glm::distance(w.at(), p.position + 0.9f * p.up));
        ASSERT_EQ(w.world().get<eng::CollisionLayers>(body)->memberships, 0u);
        ASSERT_EQ(w.world().get<eng::Visibility>(model)->mode, eng::Visibility::Hidden);
        ASSERT_TRUE(w.world().resource<camera::CamRig>()->override_pose.has_value());
    }
    EXPECT_LT(worst, 0.3f) << "the rider stays in the front car";
    w.update();
    EXPECT_EQ(w.world().resource<economy::Stats>()->coaster_rides, 1u);
    EXPECT_LT(glm::distance(w.at(), spot + glm::vec3(0.0f, 1.5f, 0.0f)), 0.5f) << "set down on the platform";
    EXPECT_EQ(w.world().get<eng::CollisionLayers>(body)->memberships, before.memberships);
    EXPECT_EQ(w.world().get<eng::CollisionLayers>(body)->filters, before.filters);
    EXPECT_EQ(w.world().get<eng::Visibility>(model)->mode, eng::Visibility::Inherited);
    EXPECT_FALSE(w.world().resource<camera::CamRig>()->override_pose.has_value());
    const auto& stamps = w.collected<feedback::Stamp>();
    EXPECT_TRUE(std::any_of(stamps.begin(), stamps.end(), [](const feedback::Stamp& s) { return s.text == "UPSIDE DOWN!"; }));
    EXPECT_TRUE(std::any_of(stamps.begin(), stamps.end(),
                            [](const feedback::Stamp& s) { return s.text == "THE ZOREREDUDA: 65 KM/H"; }));
}
