// The trailer's road and vehicle shots and the meteor shot, headless: the driver along a road,
// the hold and launch of the cars, the actions tied to one frame, the ramp's slow motion, the
// jet's bank and pace, the town street without its organ, and the meteor's stand, clock and hit.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events/events.h"
#include "props/props.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "support/roads.h"
#include "trailer/recipes.h"
#include "trailer/trailer.h"
#include "vehicles/vehicle.h"

namespace {

using trailer::Director;

constexpr float kGround = 10.0f;
constexpr float kRoadX = -900.0f;
constexpr float kRoadStart = -1000.0f;  // z of s = 0; the road runs 400 m along +z
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

glm::vec3 on_road(float s, float above = 0.0f) { return {kRoadX, kGround + above, kRoadStart + s}; }

eng::GlobalTransform standing(glm::vec3 at, glm::vec2 facing) {
    const float yaw = std::atan2(-facing.x, -facing.y);
    return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(glm::angleAxis(yaw, kUp))};
}

// A flat field at 10 m with one straight road, the camera rig, a game camera and the effect queues.
struct Set {
    eng::World w;
    eng::Entity camera;
    Director d;
    Set() {
        worldgen::IslandLayout l = test::flat_layout(300, 400, kGround);
        l.roads.push_back(test::road({on_road(0.0f), on_road(400.0f)}, 4.0f));
        w.insert_resource(std::move(l));
        w.init_resource<camera::CamRig>();
        w.add_message<common::SpawnFx>();
        w.add_message<common::Explosion>();
        camera = w.spawn(common::MainCamera{}, eng::Perspective{});
    }
    eng::Entity car(glm::vec3 at, glm::vec2 facing, glm::vec3 velocity = glm::vec3(0.0f)) {
        return w.spawn(standing(at, facing), eng::LinearVelocity{velocity}, vehicles::VehicleInput{});
    }
    void move(eng::Entity e, glm::vec3 at, glm::vec2 facing = {0.0f, 1.0f}) { *w.get_mut<eng::GlobalTransform>(e) = standing(at, facing); }
    // One frame of shot `shot` at the director's frame, which then counts on.
    void frame(std::uint8_t shot) {
        trailer::direct_shot(w, d, shot, static_cast<float>(d.frame) / 30.0f);
        ++d.frame;
    }
    template <typename T>
    std::vector<T> take() {
        eng::Messages<T>& m = *w.resource_mut<eng::Messages<T>>();
        std::vector<T> out;
        for (std::uint64_t id = m.oldest_held_id(); id < m.end_id(); ++id) out.push_back(m.at(id));
        m.clear();
        return out;
    }
    const vehicles::VehicleInput& input(eng::Entity e) { return *w.get<vehicles::VehicleInput>(e); }
    glm::vec3 velocity(eng::Entity e) { return w.get<eng::LinearVelocity>(e)->value; }
    std::optional<std::pair<glm::vec3, glm::vec3>> view() { return w.resource<camera::CamRig>()->override_pose; }
    float fov_degrees() { return glm::degrees(w.get<eng::Perspective>(camera)->fov_y); }
};

std::vector<std::uint8_t> kinds(const std::vector<common::SpawnFx>& fx) {
    std::vector<std::uint8_t> out;
    for (const common::SpawnFx& f : fx) out.push_back(static_cast<std::uint8_t>(f.kind));
    return out;
}

// ---- the driver ----

TEST(TrailerDriving, ThrottleKeepsTheTargetSpeed) {
    struct Case { float speed; float throttle; };
    for (const Case c : {Case{0.0f, 1.0f}, Case{18.9f, 1.0f}, Case{19.0f, 0.3f}, Case{20.0f, 0.3f}, Case{21.5f, 0.3f},
                         Case{21.6f, -0.6f}, Case{40.0f, -0.6f}}) {
        Set s;
        const eng::Entity car = s.car(on_road(100.0f, 1.0f), {0.0f, 1.0f}, glm::vec3(0.0f, 0.0f, c.speed));
        s.w.get_mut<vehicles::VehicleInput>(car)->handbrake = true;
        s.w.get_mut<vehicles::VehicleInput>(car)->boost = true;
        s.w.get_mut<vehicles::VehicleInput>(car)->blinker = 2;
        trailer::drive_along_road(s.w, car, 0, 1.0f, 0.0f, 20.0f);
        EXPECT_FLOAT_EQ(s.input(car).throttle, c.throttle) << "at " << c.speed << " m/s for 20";
        EXPECT_FALSE(s.input(car).handbrake);
        EXPECT_FALSE(s.input(car).boost);
        EXPECT_EQ(s.input(car).blinker, 2) << "only the two keys are let go";
    }
}

TEST(TrailerDriving, SteersForTheLaneRightOfTravelAndLooksNoFurtherThanTheRoadsEnds) {
    // The driver aims at a point (along, lane) from the car: the steering tells which.
    const auto steer_for = [](float along, float lane) {
        return 2.5f * lane / std::hypot(along, lane);
    };
    struct Case {
        const char* what;
        float s;
        float sign;
        float lane;
        float speed;
        float want;
    };
    for (const Case c : {
             Case{"with the road, 12 m ahead, 2.2 m right", 200.0f, 1.0f, 2.2f, 0.0f, steer_for(12.0f, 2.2f)},
             Case{"against it, 2.2 m right of travel", 200.0f, -1.0f, 2.2f, 0.0f, steer_for(12.0f, 2.2f)},
             Case{"a negative lane is left, both ways", 200.0f, -1.0f, -1.5f, 0.0f, steer_for(12.0f, -1.5f)},
             Case{"faster looks further: 0.6 m a m/s", 200.0f, 1.0f, 2.2f, 10.0f, steer_for(18.0f, 2.2f)},
             Case{"near the far end: 0.5 m short of it", 395.0f, 1.0f, 0.5f, 10.0f, steer_for(4.5f, 0.5f)},
             Case{"near the start: 0.5 m from it", 5.0f, -1.0f, 0.5f, 10.0f, steer_for(4.5f, 0.5f)},
         }) {
        Set s;
        const glm::vec2 facing{0.0f, c.sign};
        const eng::Entity car = s.car(on_road(c.s, 1.0f), facing, glm::vec3(0.0f, 0.0f, c.speed * c.sign));
        trailer::drive_along_road(s.w, car, 0, c.sign, c.lane, 20.0f);
        EXPECT_NEAR(s.input(car).steer, c.want, 1e-4f) << c.what;
    }
    {
        // Far off to the left of the road the wheel goes hard right, and no further.
        Set s;
        const eng::Entity car = s.car(on_road(200.0f, 1.0f) + glm::vec3(40.0f, 0.0f, 0.0f), {0.0f, 1.0f});
        trailer::drive_along_road(s.w, car, 0, 1.0f, 2.2f, 20.0f);
        EXPECT_FLOAT_EQ(s.input(car).steer, 1.0f);
    }
}

TEST(TrailerDriving, WhatIsGoneOrCannotBeDrivenIsLeftAlone) {
    Set s;
    const eng::Entity gone = s.car(on_road(50.0f), {0.0f, 1.0f});
    s.w.despawn(gone);
    trailer::place_vehicle(s.w, gone, on_road(60.0f), glm::vec3(0, 0, 1), 10.0f);
    trailer::drive_along_road(s.w, gone, 0, 1.0f, 2.2f, 20.0f);
    EXPECT_FALSE(s.w.alive(gone)) << "not brought back by a placement";
    const eng::Entity cart = s.w.spawn(standing(on_road(50.0f), {0.0f, 1.0f}));
    trailer::drive_along_road(s.w, cart, 0, 1.0f, 2.2f, 20.0f);
    EXPECT_FALSE(s.w.has<vehicles::VehicleInput>(cart)) << "no drive input is added";
    const eng::Entity car = s.car(on_road(50.0f), {0.0f, 1.0f});
    trailer::drive_along_road(s.w, car, 7, 1.0f, 2.2f, 20.0f);
    EXPECT_FLOAT_EQ(s.input(car).throttle, 0.0f) << "a road the island does not have";
}

// ---- holding and launching ----

TEST(TrailerRoadShots, CarsAreHeldThroughTheWarmUpAndLaunchedOnceAtFrameZero) {
    struct Case {
        std::uint8_t shot;
        float launch;
    };
    for (const Case c : {Case{1, 19.0f}, Case{5, 31.0f}, Case{6, 32.0f}, Case{7, 0.0f}}) {
        Set s;
        const glm::vec3 mark = on_road(60.0f, 1.0f);
        const glm::vec3 h{0.0f, 0.0f, 1.0f};
        const eng::Entity car = s.car(on_road(90.0f, 1.0f), {1.0f, 0.0f}, glm::vec3(5.0f, 0.0f, 0.0f));
        const eng::Entity cruiser = s.car(on_road(20.0f, 1.0f), {1.0f, 0.0f});
        s.d.hero = car;
        s.d.spot = mark;
        s.d.heading = h;
        s.d.road_s = 30.0f;
        if (c.shot == 6) s.d.cast.push_back({cruiser, 12.0f, 5.0f});
        if (c.shot == 5) s.d.cast.push_back({car, mark.x, mark.z + 24.0f});
        s.d.frame = -3;
        s.frame(c.shot);
        const std::string name{trailer::shot_name(c.shot)};
        EXPECT_EQ(s.w.get<eng::Position>(car)->value, mark) << name;
        EXPECT_EQ(s.velocity(car), glm::vec3(0.0f)) << name << ": held still";
        EXPECT_EQ(s.w.get<eng::AngularVelocity>(car)->value, glm::vec3(0.0f)) << name;
        const glm::vec3 nose = s.w.get<eng::Rotation>(car)->value * glm::vec3(0.0f, 0.0f, -1.0f);
        EXPECT_NEAR(glm::distance(nose, h), 0.0f, 1e-6f) << name << ": turned along the heading";
        if (c.shot == 6) {
            // 30 - 12 m along the road from road_s, 5 m to the right of the heading, a metre up.
            EXPECT_NEAR(glm::distance(s.w.get<eng::Position>(cruiser)->value, on_road(48.0f, 1.0f) + glm::vec3(-5.0f, 0, 0)),
                        0.0f, 1e-4f);
        }
        s.d.frame = 0;
        s.frame(c.shot);
        EXPECT_EQ(s.velocity(car), c.launch * h) << name << ": off at its speed";
        if (c.shot == 6) { EXPECT_EQ(s.velocity(cruiser), 32.0f * h) << "the cruisers at the car's speed"; }
        s.w.get_mut<eng::LinearVelocity>(car)->value = glm::vec3(1.0f, 2.0f, 3.0f);
        s.w.get_mut<eng::Position>(car)->value = glm::vec3(0.0f);
        s.frame(c.shot);
        EXPECT_EQ(s.velocity(car), glm::vec3(1.0f, 2.0f, 3.0f)) << name << ": launched once";
        EXPECT_EQ(s.w.get<eng::Position>(car)->value, glm::vec3(0.0f)) << name;
        EXPECT_TRUE(s.view()) << name << ": filmed";
    }
}

TEST(TrailerRoadShots, WithoutTheirActorTheShotsLeaveTheCameraAlone) {
    for (const std::uint8_t shot : {1, 5, 6, 7, 9, 10}) {
        Set s;
        s.d.frame = 5;
        s.frame(shot);
        EXPECT_FALSE(s.view()) << trailer::shot_name(shot);
    }
}

// ---- actions tied to a frame ----

TEST(TrailerRoadShots, TheTankFiresAtFrame37HitsAt41AndTheKrakenThrowsAt21) {
    {
        Set s;
        const eng::Entity tank = s.car(on_road(100.0f, 1.2f), {0.0f, 1.0f});
        const glm::vec3 target_at = on_road(121.0f, 1.0f) + glm::vec3(-2.6f, 0.0f, 0.0f);
        const eng::Entity target = s.car(target_at, {0.0f, 1.0f});
        s.d.hero = tank;
        s.d.cast.push_back({target, 0.0f, 0.0f});
        s.d.spot = on_road(100.0f, 1.2f);
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.road_s = 100.0f;
        s.d.frame = -10;
        std::vector<int> fx_frames, blast_frames;
        std::vector<common::SpawnFx> shot_fx, hit_fx;
        std::vector<common::Explosion> blasts;
        while (s.d.frame < 108) {
            const int f = s.d.frame;
            s.frame(7);
            const std::vector<common::SpawnFx> fx = s.take<common::SpawnFx>();
            const std::vector<common::Explosion> ex = s.take<common::Explosion>();
            if (!fx.empty()) fx_frames.push_back(f);
            if (!ex.empty()) blast_frames.push_back(f);
            if (f == 37) shot_fx = fx;
            if (f == 41) hit_fx = fx, blasts = ex;
        }
        EXPECT_EQ(fx_frames, (std::vector<int>{37, 41}));
        EXPECT_EQ(blast_frames, std::vector<int>{41});
        ASSERT_EQ(shot_fx.size(), 3u);
        EXPECT_EQ(kinds(shot_fx), (std::vector<std::uint8_t>{9, 0, 2}));
        const glm::vec3 tank_at = on_road(100.0f, 1.2f);
        const glm::vec3 v = glm::normalize(glm::vec3(target_at.x - tank_at.x, 0.0f, target_at.z - tank_at.z));
        EXPECT_NEAR(glm::distance(shot_fx[0].at, tank_at + glm::vec3(0, 2.2f, 0) + 4.2f * v), 0.0f, 1e-4f) << "the muzzle";
        EXPECT_NEAR(glm::distance(shot_fx[1].velocity, 7.0f * glm::normalize(target_at - tank_at)), 0.0f, 1e-4f);
        EXPECT_EQ(shot_fx[2].at, tank_at);
        EXPECT_EQ(shot_fx[1].count, 24u);
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0].at, target_at + glm::vec3(0.0f, 0.4f, 0.0f));
        EXPECT_FLOAT_EQ(blasts[0].radius, 9.0f);
        EXPECT_FLOAT_EQ(blasts[0].power, 1.9f);
        EXPECT_FALSE(blasts[0].crater);
        EXPECT_EQ(kinds(hit_fx), (std::vector<std::uint8_t>{3, 1, 10}));
        for (const common::SpawnFx& f : hit_fx) EXPECT_EQ(f.at, target_at);
    }
    {
        Set s;
        const eng::Entity car = s.car(on_road(100.0f, 1.0f), {0.0f, 1.0f});
        s.d.hero = car;
        s.d.spot = on_road(90.0f, 1.2f) + glm::vec3(6.0f, 0.0f, 0.0f);
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.frame = -10;
        std::vector<int> fx_frames;
        while (s.d.frame < 84) {
            const int f = s.d.frame;
            s.frame(9);
            const std::vector<common::SpawnFx> fx = s.take<common::SpawnFx>();
            if (!fx.empty()) fx_frames.push_back(f);
            if (f == 21) {
                EXPECT_EQ(kinds(fx), (std::vector<std::uint8_t>{14, 2}));
                EXPECT_EQ(s.velocity(car), glm::vec3(0.0f, 44.0f, 2.0f)) << "up and a little along the street";
                EXPECT_EQ(s.w.get<eng::AngularVelocity>(car)->value, glm::vec3(4.0f, 2.0f, 6.0f));
                s.w.get_mut<eng::LinearVelocity>(car)->value = glm::vec3(0.0f);
            }
            if (f == 30) { EXPECT_FLOAT_EQ(s.d.time_scale, 0.4f) << "slowed while it flies"; }
            if (f == 50) { EXPECT_FLOAT_EQ(s.d.time_scale, 1.0f); }
        }
        EXPECT_EQ(fx_frames, std::vector<int>{21});
        EXPECT_EQ(s.velocity(car), glm::vec3(0.0f)) << "thrown once";
        EXPECT_NEAR(glm::distance(s.view()->first, s.d.spot), 0.0f, 1e-4f) << "a fixed stand";
    }
}

// ---- the ramp's slow motion ----

TEST(TrailerRoadShots, TheRampSlowsOnlyPastTheLipAndInTheAir) {
    // The ramp at s = 100, its lip 11 m on at s = 111.
    struct Case {
        const char* what;
        float s;
        float above;
        bool slowed;
    };
    for (const Case c : {Case{"in the air before the lip", 105.0f, 6.0f, false},
                         Case{"past the lip on the ground", 118.0f, 2.0f, false},
                         Case{"past the lip, 2.5 m up", 118.0f, 2.5f, false},
                         Case{"past the lip and flying", 118.0f, 3.0f, true}}) {
        Set s;
        const eng::Entity truck = s.car(on_road(c.s, c.above), {0.0f, 1.0f});
        s.d.hero = truck;
        s.d.spot = on_road(76.0f, 1.6f);
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.cast.push_back({truck, kRoadX, kRoadStart + 100.0f});
        s.d.frame = 10;
        s.frame(5);
        EXPECT_FLOAT_EQ(s.d.time_scale, c.slowed ? 1.0f + (0.36f - 1.0f) * 0.2f : 1.0f) << c.what;
        for (int i = 0; i < 60; ++i) s.frame(5);
        EXPECT_NEAR(s.d.time_scale, c.slowed ? 0.36f : 1.0f, 1e-4f) << c.what;
        EXPECT_FLOAT_EQ(s.input(truck).throttle, 1.0f);
        if (!c.slowed) continue;
        s.move(truck, on_road(140.0f, 0.8f));
        const float before = s.d.time_scale;
        s.frame(5);
        EXPECT_FLOAT_EQ(s.d.time_scale, before + (1.0f - before) * 0.2f) << "landed: back by a fifth a frame";
    }
    {
        // With nothing in the cast the lip is 11 m on from the spot.
        Set s;
        const eng::Entity truck = s.car(on_road(88.0f, 4.0f), {0.0f, 1.0f});
        s.d.hero = truck;
        s.d.spot = on_road(76.0f, 1.6f);
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.frame = 10;
        s.frame(5);
        EXPECT_LT(s.d.time_scale, 1.0f) << "1 m past a lip at s = 87";
        EXPECT_NEAR(glm::distance(s.view()->first, on_road(76.0f + 19.0f, 3.0f) + glm::vec3(-30.0f, 0.0f, 0.0f)), 0.0f,
                    1e-4f)
            << "30 m right of the jump's line";
    }
}

// ---- the jet ----

float bank_of(const glm::quat& turn) {
    // The road runs along +z, so the jet has no yaw: what is left after the fixed pitch is the bank.
    const glm::quat pitch{0.9996875f, -0.0249974f, 0.0f, 0.0f};
    const glm::quat bank = turn * glm::inverse(pitch);
    return 2.0f * std::atan2(bank.z, bank.w);
}

TEST(TrailerRoadShots, TheJetBanksPastTheCameraAndTheFilmSlowsWhereItPasses) {
    struct Case {
        float u;
        float road_dir;
        float bank;
    };
    const float mid = 0.32f * trailer::ease(100.0f / 110.0f);
    for (const Case c : {Case{-40.0f, 1.0f, 0.0f}, Case{-70.0f, 1.0f, 0.0f}, Case{160.0f, 1.0f, 0.0f},
                         Case{200.0f, -1.0f, 0.0f}, Case{60.0f, 1.0f, mid}, Case{60.0f, -1.0f, -mid},
                         Case{10.0f, 1.0f, 0.32f}}) {
        Set s;
        const eng::Entity jet = s.w.spawn(standing(on_road(300.0f, 9.0f), {0.0f, -1.0f}));
        s.d.hero = jet;
        s.d.road_s = 200.0f;
        s.d.road_dir = c.road_dir;
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.spot = on_road(200.0f, 2.0f) + glm::vec3(16.0f, 0.0f, 0.0f);
        s.d.spot2.x = c.u;
        s.d.time_scale = 0.77f;
        s.d.frame = -5;
        s.frame(10);
        EXPECT_NEAR(bank_of(s.w.get<eng::Rotation>(jet)->value), c.bank, 1e-4f) << "u " << c.u;
        EXPECT_EQ(s.d.spot2.x, c.u) << "the warm-up does not move it";
        EXPECT_EQ(s.d.time_scale, 0.77f) << "nor the film's pace";
        const glm::vec3 at = s.w.get<eng::Position>(jet)->value;
        EXPECT_NEAR(at.y, kGround + 8.5f + 0.035f * std::max(c.u, 0.0f), 1e-4f) << "down its slope";
        EXPECT_NEAR(at.z, kRoadStart + 200.0f + c.u, 1e-3f);
        EXPECT_EQ(s.w.get<eng::LinearVelocity>(jet)->value, glm::vec3(0.0f));
    }
    struct Pace {
        float u;
        float scale;
    };
    for (const Pace p : {Pace{8.0f, 0.28f}, Pace{0.0f, 0.28f}, Pace{-8.0f, 0.28f}, Pace{70.0f, 1.0f},
                         Pace{109.7857f, 1.0f}, Pace{39.0f, 0.28f + 0.72f * trailer::ease(0.5f)}}) {
        Set s;
        const eng::Entity jet = s.w.spawn(standing(on_road(300.0f, 9.0f), {0.0f, -1.0f}));
        s.d.hero = jet;
        s.d.road_s = 200.0f;
        s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
        s.d.spot2.x = p.u;
        s.d.frame = 3;
        s.frame(10);
        EXPECT_FLOAT_EQ(s.d.time_scale, p.scale) << "u " << p.u;
        EXPECT_FLOAT_EQ(s.d.spot2.x, p.u - p.scale * 95.0f / 30.0f) << "u " << p.u;
    }
}

// ---- the town street ----

TEST(TrailerRoadShots, TheTownStreetSendsNoDepthOfFieldButTheOrganDoes) {
    Set s;
    trailer::set_depth_of_field(s.w, trailer::DepthOfFieldRequest{true, 33.0f, 5.6f});
    s.d.road = 0;
    s.d.road_s = 100.0f;
    s.d.heading = glm::vec3(-1.0f, 0.0f, 0.0f);
    s.d.frame = 0;
    s.frame(2);
    ASSERT_TRUE(s.view());
    EXPECT_NEAR(s.fov_degrees(), 46.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(s.view()->first, on_road(100.0f, 2.1f) + glm::vec3(-1.2f, 0.0f, 0.0f)), 0.0f, 1e-4f)
        << "0.3 of the half width to the side";
    EXPECT_FLOAT_EQ(s.w.get<eng::DepthOfField>(s.camera)->focal_distance, 33.0f) << "left as it was";
    EXPECT_FLOAT_EQ(s.w.get<eng::DepthOfField>(s.camera)->aperture_f_stops, 5.6f);

    s.d.hero = s.w.spawn(eng::Name{"Street organ"});
    s.d.spot = glm::vec3(-800.0f, kGround, -700.0f);
    s.d.heading = glm::vec3(0.0f, 0.0f, 1.0f);
    s.d.frame = 0;
    s.frame(2);
    EXPECT_NEAR(s.fov_degrees(), 36.0f, 1e-4f);
    // Eye 8 m in front and 1.8 m to the side, look 0.6 m the other way: 8, 2.4 and 0.2 m apart.
    EXPECT_NEAR(s.w.get<eng::DepthOfField>(s.camera)->focal_distance, std::sqrt(64.0f + 5.76f + 0.04f), 1e-4f);
    EXPECT_FLOAT_EQ(s.w.get<eng::DepthOfField>(s.camera)->aperture_f_stops, 2.8f);
}

// ---- the meteor ----

// The field of `Set` with a rock falling onto it.
struct MeteorSet : Set {
    eng::Entity rock;
    explicit MeteorSet(glm::vec3 at) {
        w.insert_resource(test::prop_assets());
        rock = w.spawn(events::Meteor{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)});
        d.frame = -150;
    }
    void fall_to(glm::vec3 at) { *w.get_mut<eng::GlobalTransform>(rock) = eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }
};

constexpr glm::vec3 kImpact{-700.0f, kGround, -600.0f};

// The first stand the search tries for a rock falling straight down: 20 degrees off +x, 85 m out.
glm::vec3 first_stand() {
    const float a = glm::radians(20.0f);
    return {kImpact.x + 85.0f * std::cos(a), kGround + 3.0f, kImpact.z - 85.0f * std::sin(a)};
}

TEST(TrailerMeteorShot, TheFirstSightOnlyRecordsThenTheStandAndTheClock) {
    MeteorSet s(kImpact + glm::vec3(0.0f, 105.0f, 0.0f));
    s.frame(8);
    EXPECT_EQ(s.d.spot, kImpact + glm::vec3(0.0f, 105.0f, 0.0f)) << "where it was first seen";
    EXPECT_EQ(s.d.road_s, 0.0f);
    EXPECT_FALSE(s.view()) << "the set-up's view stays";
    s.fall_to(kImpact + glm::vec3(0.0f, 104.6f, 0.0f));
    s.frame(8);
    EXPECT_EQ(s.d.road_s, 0.0f) << "0.4 m is not yet a flight";
    EXPECT_FALSE(s.view());
    s.fall_to(kImpact + glm::vec3(0.0f, 100.0f, 0.0f));
    s.frame(8);
    EXPECT_EQ(s.d.road_s, 1.0f);
    EXPECT_EQ(s.d.spot2, kImpact) << "20 steps of 5 m straight down";
    EXPECT_NEAR(glm::distance(s.d.spot, first_stand()), 0.0f, 1e-3f);
    EXPECT_TRUE(s.view());
    EXPECT_NEAR(s.fov_degrees(), 46.0f, 1e-4f);
    EXPECT_EQ(s.d.spawned.size(), 2u) << "two cows in the foreground";
}

TEST(TrailerMeteorShot, TheClockIsMovedSoFilmingStartsBeforeTheHit) {
    struct Case {
        const char* what;
        float height;  // above the ground when first seen
        float fell;    // in the frame after
        std::int32_t frame_then;
        std::int32_t want;
    };
    for (const Case c : {
             Case{"100 m at 18 m/s: 5.56 s, 1.6 s of it filmed", 100.6f, 0.6f, -150, -119},
             Case{"a short fall: at least 45 frames", 103.0f, 3.0f, -150, -45},
             Case{"already filming: the counter runs on", 103.0f, 3.0f, 4, 4},
         }) {
        MeteorSet s(kImpact + glm::vec3(0.0f, c.height, 0.0f));
        s.d.frame = c.frame_then - 1;
        s.frame(8);
        s.fall_to(kImpact + glm::vec3(0.0f, c.height - c.fell, 0.0f));
        s.frame(8);
        EXPECT_EQ(s.d.frame, c.want + 1) << c.what << " (the director has counted on by one)";
    }
    {
        // Below the ground when first measured: the rock's own place is the hit.
        MeteorSet s(glm::vec3(-700.0f, 6.0f, -600.0f));
        s.frame(8);
        s.fall_to(glm::vec3(-700.0f, 5.0f, -600.0f));
        s.frame(8);
        EXPECT_EQ(s.d.spot2, glm::vec3(-700.0f, 5.0f, -600.0f));
        EXPECT_EQ(s.d.frame, -45 + 1) << "no flight left";
    }
}

// A static box standing centred at (x, z), `size` wide and 300 m tall.
void wall(eng::PhysicsWorld& physics, float x, float z, float size) {
    eng::BodyDesc b;
    b.kind = eng::RigidBody::Static;
    b.collider = eng::Collider::cuboid(size, 300.0f, size);
    b.position = {x, kGround, z};
    physics.add_body(eng::Entity{900, 0}, b);
    physics.step(1.0f / 60.0f, 1);
}

TEST(TrailerMeteorShot, TheStandIsTheFirstWithAClearViewElseTheMostRoom) {
    const float a = glm::radians(20.0f);
    {
        // No trees, and a wall 30 m out on the first bearing: the next bearing's first radius.
        eng::LogCapture log;
        MeteorSet s(kImpact);
        eng::PhysicsWorld& physics = s.w.insert_resource(eng::PhysicsWorld{});
        wall(physics, kImpact.x + 30.0f * std::cos(a), kImpact.z - 30.0f * std::sin(a), 4.0f);
        const glm::vec3 stand = trailer::recipes::meteor_stand(s.w, kImpact, {0.0f, 0.0f});
        const glm::vec3 want{kImpact.x + 85.0f * std::cos(a), kGround + 3.0f, kImpact.z + 85.0f * std::sin(a)};
        EXPECT_NEAR(glm::distance(stand, want), 0.0f, 1e-3f);
        EXPECT_FALSE(log.contains(eng::LogLevel::Info, "[trailer] meteor: no open spot; the one with most room ("));
    }
    {
        // Nothing sees the impact and no trees: every stand has all the room there is, the first wins.
        eng::LogCapture log;
        MeteorSet s(kImpact);
        eng::PhysicsWorld& physics = s.w.insert_resource(eng::PhysicsWorld{});
        wall(physics, kImpact.x, kImpact.z, 20.0f);
        const glm::vec3 stand = trailer::recipes::meteor_stand(s.w, kImpact, {0.0f, 0.0f});
        EXPECT_NEAR(glm::distance(stand, first_stand()), 0.0f, 1e-3f);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info,
                                 "[trailer] meteor: no open spot; the one with most room (3.4028235e+38 m to a tree)"));
    }
    {
        // Hidden again, one tree 40 m behind the impact: the stand farthest from it, straight ahead.
        eng::LogCapture log;
        MeteorSet s(kImpact);
        eng::PhysicsWorld& physics = s.w.insert_resource(eng::PhysicsWorld{});
        wall(physics, kImpact.x, kImpact.z, 20.0f);
        s.w.spawn(props::Tree{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), kImpact - glm::vec3(40, 0, 0))});
        const glm::vec3 stand = trailer::recipes::meteor_stand(s.w, kImpact, {1.0f, 0.0f});
        EXPECT_NEAR(glm::distance(stand, kImpact + glm::vec3(150.0f, 3.0f, 0.0f)), 0.0f, 1e-3f);
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] meteor: no open spot; the one with most room (190 m to a tree)"));
    }
    {
        // A tree 5 m from every stand but one, whose tree stands 11 m off: too near for the first pass only.
        MeteorSet s(kImpact);
        const glm::vec2 v{1.0f, 0.0f};
        for (const float deg : {20.0f, -20.0f, 40.0f, -40.0f, 60.0f, -60.0f, 0.0f, 90.0f, -90.0f, 120.0f, -120.0f,
                                150.0f, -150.0f, 180.0f}) {
            const float r = glm::radians(deg);
            const glm::vec2 w{v.x * std::cos(r), -v.x * std::sin(r)};
            for (const float radius : {85.0f, 105.0f, 70.0f, 130.0f, 60.0f, 150.0f}) {
                const glm::vec2 c = glm::vec2(kImpact.x, kImpact.z) + radius * w;
                // Beside its stand, across the bearing, so the stands' own trees are the nearest.
                const float gap = deg == -40.0f && radius == 70.0f ? 11.0f : 5.0f;
                const glm::vec2 tree = c + gap * glm::vec2(-w.y, w.x);
                s.w.spawn(props::Tree{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {tree.x, kGround, tree.y})});
            }
        }
        const glm::vec3 stand = trailer::recipes::meteor_stand(s.w, kImpact, v);
        const float r = glm::radians(-40.0f);
        EXPECT_NEAR(glm::distance(stand, kImpact + glm::vec3(70.0f * std::cos(r), 3.0f, -70.0f * std::sin(r))), 0.0f, 1e-3f);
    }
    {
        // All at sea: no stand at all, so 85 m along +x and 3 m above the impact.
        eng::LogCapture log;
        MeteorSet s(kImpact);
        *s.w.resource_mut<worldgen::IslandLayout>() = test::flat_layout(300, 400, -5.0f);
        const glm::vec3 stand = trailer::recipes::meteor_stand(s.w, kImpact, {0.3f, 0.4f});
        EXPECT_EQ(stand, kImpact + glm::vec3(85.0f, 3.0f, 0.0f));
        EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] meteor: no open spot; the one with most room (0 m to a tree)"));
    }
}

TEST(TrailerMeteorShot, TheImpactIsMarkedOnceWithItsFiveEffectsAndHalfSpeed) {
    eng::LogCapture log;
    MeteorSet s(kImpact + glm::vec3(0.0f, 103.0f, 0.0f));
    s.frame(8);
    s.fall_to(kImpact + glm::vec3(0.0f, 100.0f, 0.0f));
    s.frame(8);
    ASSERT_EQ(s.d.road_s, 1.0f);
    (void)s.take<common::SpawnFx>();
    std::vector<int> fx_frames;
    std::vector<common::SpawnFx> hit;
    float height = 100.0f;
    while (s.d.frame < 60) {
        height = std::max(height - 3.0f, 0.0f);  // then it lies there
        s.fall_to(kImpact + glm::vec3(0.0f, height, 0.0f));
        const int f = s.d.frame;
        s.frame(8);
        const std::vector<common::SpawnFx> fx = s.take<common::SpawnFx>();
        if (!fx.empty()) fx_frames.push_back(f), hit = fx;
        if (f == 0) { EXPECT_EQ(s.d.time_scale, 1.0f); }
    }
    // 100 m at 3 m a frame from frame -44: first within 16 m at 28 frames on.
    ASSERT_EQ(fx_frames, std::vector<int>{-44 + 28});
    EXPECT_EQ(s.d.beat, 1u) << "a hit in the warm-up counts as frame 1";
    EXPECT_EQ(kinds(hit), (std::vector<std::uint8_t>{9, 3, 10, 1, 2}));
    EXPECT_EQ(hit[0].at, kImpact + glm::vec3(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(hit[1].velocity, glm::vec3(0.0f, 10.0f, 0.0f));
    EXPECT_EQ(hit[4].size, 5.0f);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "[trailer] meteor: impact -0.53s into the shot"));
}

TEST(TrailerMeteorShot, AHitWhileFilmingSlowsTheFilmForOneSecondAndShakesIt) {
    MeteorSet s(kImpact + glm::vec3(0.0f, 103.0f, 0.0f));
    s.frame(8);
    s.fall_to(kImpact + glm::vec3(0.0f, 100.0f, 0.0f));
    s.frame(8);
    (void)s.take<common::SpawnFx>();
    s.d.frame = 10;
    s.fall_to(kImpact + glm::vec3(0.0f, 5.0f, 0.0f));
    s.frame(8);
    EXPECT_EQ(s.d.beat, 10u);
    EXPECT_EQ(s.d.time_scale, 0.5f);
    for (int f = 11; f < 40; ++f) s.frame(8);
    EXPECT_EQ(s.d.time_scale, 0.5f) << "29 frames after";
    s.frame(8);
    EXPECT_EQ(s.d.time_scale, 1.0f) << "a second after";
    EXPECT_EQ(s.take<common::SpawnFx>().size(), 5u);
    // Eye 4 m on toward the impact by 3.6 s, no shake 0.8 s after.
    s.d.frame = 108;
    s.frame(8);
    const glm::vec3 toward = glm::normalize(glm::vec3(kImpact.x - s.d.spot.x, 0.0f, kImpact.z - s.d.spot.z));
    EXPECT_NEAR(glm::distance(s.view()->first, s.d.spot + 4.0f * toward), 0.0f, 1e-4f);
    EXPECT_EQ(s.view()->second, kImpact + glm::vec3(0.0f, 14.0f, 0.0f));
}

}  // namespace
