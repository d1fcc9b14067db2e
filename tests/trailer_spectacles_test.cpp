// The trailer's camera toolbox and its spectacle shots, headless: each recipe called frame by
// frame on a small world with the director's fields set by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events/events.h"
#include "fireworks/fireworks.h"
#include "happenings_state/happenings_state.h"
#include "landmark_sites/landmark_sites.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "snow/snow.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "trailer/trailer.h"
#include "worldgen/layout.h"

namespace {

using trailer::Director;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Shot numbers.
constexpr std::uint8_t kDawn = 0, kCow = 3, kLaunch = 4, kGiant = 11, kCannon = 12, kRain = 13, kUfo = 14,
                       kFireworks = 15, kAurora = 16, kSunset = 17, kStinger = 18, kKarnaval = 19;

// A world with the camera rig, one game camera and flat ground at `ground` over x, z in
// [-1024, -626]; the shots are filmed near (-900, -900).
struct SpectacleSet {
    eng::World w;
    eng::Entity camera;
    Director d;
    explicit SpectacleSet(float ground = 1.0f) {
        w.init_resource<camera::CamRig>();
        w.insert_resource(test::flat_layout(200, 200, ground));
        camera = w.spawn(common::MainCamera{}, eng::Perspective{});
    }
    // Plays `shot` at `frame` as the director does: t = frame / 30.
    void play(std::uint8_t shot, std::int32_t frame) {
        d.frame = frame;
        trailer::direct_shot(w, d, shot, static_cast<float>(frame) / 30.0f);
    }
    const std::optional<std::pair<glm::vec3, glm::vec3>>& view() { return w.resource<camera::CamRig>()->override_pose; }
    float fov_degrees() { return w.get<eng::Perspective>(camera)->fov_y / 0.017453292f; }
    eng::Entity body_at(glm::vec3 p) {
        return w.spawn(eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}, eng::LinearVelocity{});
    }
    glm::vec3 velocity(eng::Entity e) { return w.get<eng::LinearVelocity>(e)->value; }
};

void expect_near(glm::vec3 got, glm::vec3 want, float tol, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tol) << what;
    EXPECT_NEAR(got.y, want.y, tol) << what;
    EXPECT_NEAR(got.z, want.z, tol) << what;
}

// ---- the toolbox ----

TEST(TrailerToolbox, EaseClampsFirstAndAZeroDirectionHasNoSide) {
    for (const auto& [s, want] : {std::pair{kNaN, 0.0f}, {-kInf, 0.0f}, {-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.15625f},
                                  {0.5f, 0.5f}, {1.0f, 1.0f}, {3.0f, 1.0f}, {kInf, 1.0f}})
        EXPECT_EQ(trailer::ease(s), want) << s;
    for (const auto& [d, want] :
         {std::pair{glm::vec2(0.0f, -1.0f), glm::vec2(1.0f, 0.0f)}, {glm::vec2(3.0f, 4.0f), glm::vec2(-0.8f, 0.6f)},
          {glm::vec2(0.0f), glm::vec2(0.0f)}, {glm::vec2(kInf, 1.0f), glm::vec2(0.0f)},
          {glm::vec2(kNaN, 1.0f), glm::vec2(0.0f)}, {glm::vec2(1e-30f, 0.0f), glm::vec2(0.0f, 1.0f)}}) {
        const glm::vec2 n = trailer::flat_perp(d);
        EXPECT_NEAR(n.x, want.x, 1e-6f) << d.x << ", " << d.y;
        EXPECT_NEAR(n.y, want.y, 1e-6f) << d.x << ", " << d.y;
    }
    EXPECT_EQ(trailer::shake(1.3f, 0.0f), glm::vec3(0.0f));
    expect_near(trailer::shake(0.0f, 2.0f), {0.12f, 0.0f, 0.24f}, 1e-6f, "at t = 0 only the cosines");
}

TEST(TrailerToolbox, BlendingStartsExactThenMixesAndTheLensFollows) {
    SpectacleSet s(-50.0f);
    const eng::Entity side_camera = s.w.spawn(eng::Perspective{});
    const glm::vec3 e0{-900, 10, -900}, l0{-880, 5, -900}, e1{-890, 20, -910}, l1{-870, 15, -890};
    trailer::aim_camera_smoothed(s.w, s.d, e0, l0, 40.0f, 0.25f);
    ASSERT_TRUE(s.view());
    EXPECT_EQ(s.view()->first, e0) << "nothing to blend with yet: the new eye exactly";
    EXPECT_EQ(s.view()->second, l0);
    EXPECT_EQ(s.d.eye_smooth, e0);
    EXPECT_EQ(s.d.look_smooth, l0);
    EXPECT_FLOAT_EQ(s.w.get<eng::Perspective>(s.camera)->fov_y, 40.0f * 0.017453292f);
    EXPECT_EQ(s.w.get<eng::Perspective>(side_camera)->fov_y, eng::Perspective{}.fov_y) << "only game cameras";

    trailer::aim_camera_smoothed(s.w, s.d, e1, l1, 55.0f, 0.25f);
    expect_near(s.view()->first, 0.25f * e1 + 0.75f * e0, 1e-4f, "blended eye");
    expect_near(s.view()->second, 0.25f * l1 + 0.75f * l0, 1e-4f, "blended look");
    EXPECT_EQ(*s.d.eye_smooth, s.view()->first);
    EXPECT_EQ(*s.d.look_smooth, s.view()->second);
    EXPECT_NEAR(s.fov_degrees(), 55.0f, 1e-4f);

    // Plain aiming leaves the blend memory alone.
    trailer::aim_camera(s.w, e0, l0, 30.0f);
    EXPECT_EQ(s.view()->first, e0);
    EXPECT_EQ(*s.d.eye_smooth, 0.25f * e1 + 0.75f * e0);
}

TEST(TrailerToolbox, AnEyeBelowTheGroundIsRaisedOverItsHighestNeighbour) {
    // Ground rising 1 m per metre along +x: the +x sample 0.8 m away is the highest.
    eng::World w;
    w.init_resource<camera::CamRig>();
    w.insert_resource(test::grid_layout(200, 200, [](std::size_t col, std::size_t) { return 2.0f * col - 1000.0f; }));
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    const float x = -900.0f, z = -900.0f;
    const float here = worldgen::height_at(layout, x, z);
    const float floor = worldgen::height_at(layout, x + 0.8f, z) + 0.5f;
    ASSERT_GT(floor, here + 1.0f) << "the fixture slopes";
    for (const auto& [y, want] : {std::pair{here - 3.0f, floor}, {here, floor}, {floor + 4.0f, floor + 4.0f}}) {
        trailer::aim_camera(w, {x, y, z}, {x + 5.0f, y, z}, 40.0f);
        const auto& pose = *w.resource<camera::CamRig>()->override_pose;
        EXPECT_NEAR(pose.first.y, want, 1e-4f) << y;
        EXPECT_EQ(pose.first.x, x);
        EXPECT_EQ(pose.second, glm::vec3(x + 5.0f, y, z)) << "the look-at point is not moved";
    }
    trailer::aim_camera(w, {x, kNaN, z}, {x, 0.0f, z}, 40.0f);
    EXPECT_TRUE(std::isnan(w.resource<camera::CamRig>()->override_pose->first.y)) << "a NaN height is kept";
}

TEST(TrailerToolbox, AnActorsPoseAndTheFallingMeteor) {
    eng::World w;
    const glm::mat4 turned = glm::rotate(glm::translate(glm::mat4(1.0f), {5.0f, 2.0f, -7.0f}), 0.5f * std::numbers::pi_v<float>,
                                         glm::vec3(0.0f, 1.0f, 0.0f));
    const eng::Entity walker = w.spawn(eng::GlobalTransform{glm::scale(turned, glm::vec3(3.0f))});
    glm::mat4 upright(1.0f);
    upright[2] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);  // its back straight up: no way on the ground
    const eng::Entity looking_down = w.spawn(eng::GlobalTransform{upright});
    const eng::Entity bare = w.spawn(eng::Name{"no transform"});
    const eng::Entity gone = w.spawn(eng::GlobalTransform{});
    w.despawn(gone);

    const auto pose = trailer::ground_pose(w, walker);
    ASSERT_TRUE(pose);
    expect_near(pose->position, {5.0f, 2.0f, -7.0f}, 1e-5f, "position");
    EXPECT_NEAR(pose->forward.x, -1.0f, 1e-6f) << "a quarter turn about +y, scaled: faces -x";
    EXPECT_NEAR(pose->forward.y, 0.0f, 1e-6f);
    const auto down = trailer::ground_pose(w, looking_down);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->forward, glm::vec2(0.0f, 1.0f));
    EXPECT_FALSE(trailer::ground_pose(w, bare));
    EXPECT_FALSE(trailer::ground_pose(w, gone));

    EXPECT_FALSE(trailer::find_meteor(w));
    // The rock of an earlier meteor keeps the name, not the marker.
    w.spawn(eng::Name{"Meteor"}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {1.0f, 0.0f, 1.0f})});
    EXPECT_FALSE(trailer::find_meteor(w));
    w.spawn(eng::Name{"Meteor"}, events::Meteor{},
            eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {10.0f, 300.0f, -4.0f})});
    EXPECT_EQ(trailer::find_meteor(w), glm::vec3(10.0f, 300.0f, -4.0f));
}

// ---- shots that need their actor ----

TEST(TrailerSpectacles, ShotsWithoutTheirActorLeaveTheCamera) {
    for (const std::uint8_t shot : {kLaunch, kGiant, kUfo, kStinger, kCannon}) {
        SpectacleSet s;
        s.w.insert_resource(player::PlayerState{});  // no body: the cannon has no one to film
        s.w.insert_resource(events::EventMeshes{});
        for (const std::int32_t frame : {-9, 0, 10, 39, 60}) s.play(shot, frame);
        EXPECT_FALSE(s.view()) << trailer::shot_name(shot);
        EXPECT_FALSE(s.d.eye_smooth) << trailer::shot_name(shot);
        EXPECT_TRUE(s.d.spawned.empty()) << trailer::shot_name(shot);
    }
}

// ---- the cow field ----

struct Field : SpectacleSet {
    glm::vec2 base, side;
    glm::vec3 subject;
    eng::Entity cow;
    Field() {
        auto& layout = *w.resource_mut<worldgen::IslandLayout>();
        layout.places.push_back({"Quarry", {0.0f, 0.0f}, worldgen::PlaceKind::Quarry});
        layout.places.push_back({"Cow Field (Unsupervised)", {-900.0f, -880.0f}, worldgen::PlaceKind::CowField});
        layout.places.push_back({"Second field", {-700.0f, -700.0f}, worldgen::PlaceKind::CowField});
        const glm::vec2 sun = trailer::sun_direction(0.0f);
        base = glm::vec2(-900.0f, -880.0f) + 6.0f * sun;
        const glm::vec2 turned{sun.x - 0.35f * sun.y, 0.35f * sun.x + sun.y};
        side = glm::normalize(turned);
        subject = {base.x + side.x, 1.0f + 1.25f, base.y + side.y};
        cow = body_at(subject);
        w.insert(cow, eng::AngularVelocity{});
        d.hero = cow;
    }
    glm::vec3 side3() const { return {side.x, 0.0f, side.y}; }
};

TEST(TrailerSpectacles, TheCowsPortraitClosesInWithAShallowFocus) {
    for (const auto& [frame, distance] : {std::pair{-30, 4.6f}, {0, 4.6f}, {105, 3.6f}, {200, 3.6f}}) {
        Field f;
        f.play(kCow, frame);
        ASSERT_TRUE(f.view());
        expect_near(f.view()->first, f.subject + distance * f.side3() + glm::vec3(0, 0.15f, 0), 1e-4f, "cow eye");
        EXPECT_EQ(f.view()->second, f.subject);
        EXPECT_NEAR(f.fov_degrees(), 30.0f, 1e-4f);
        const auto* dof = f.w.get<eng::DepthOfField>(f.camera);
        ASSERT_TRUE(dof);
        EXPECT_NEAR(dof->focal_distance, std::hypot(distance, 0.15f), 1e-4f);
        EXPECT_FLOAT_EQ(dof->aperture_f_stops, 1.6f);
    }
}

TEST(TrailerSpectacles, TheLaunchSlowsTimeAtOnceAndEasesItBack) {
    // t = 0.36: the slow-down's ease has a negative argument, so 0.3 exactly.
    for (const auto& [t, scale] : {std::pair{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.349f, 1.0f}, {0.35f, 0.3f}, {0.36f, 0.3f},
                                   {1.45f, 0.3f}, {1.85f, 0.65f}, {2.25f, 1.0f}, {4.0f, 1.0f}}) {
        Field f;
        f.d.frame = 1;
        trailer::direct_shot(f.w, f.d, kLaunch, t);
        EXPECT_NEAR(f.d.time_scale, scale, 1e-5f) << t;
        EXPECT_NEAR(f.fov_degrees(), 30.0f + 16.0f * trailer::ease((t - 0.35f) / 1.4f), 1e-4f) << t;
        EXPECT_EQ(f.w.get<eng::DepthOfField>(f.camera) != nullptr, t < 0.6f) << t;
    }
    // The look swings from the field to the flying cow.
    Field f;
    f.w.insert(f.cow, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), f.subject + glm::vec3(0, 20, 0))});
    f.play(kLaunch, 0);
    EXPECT_EQ(f.view()->second, f.subject);
    f.play(kLaunch, 30);
    expect_near(f.view()->second, f.subject + glm::vec3(0, 20.9f, 0), 1e-4f, "on the cow");
    f.w.despawn(f.cow);
    f.play(kLaunch, 30);
    expect_near(f.view()->second, f.subject + glm::vec3(0, 0.9f, 0), 1e-4f, "a cow gone: the field stands in");
}

// Frame-triggered actions, each watched over the whole shot: how many frames it fired on.
TEST(TrailerSpectacles, FrameTriggeredActionsFireOnce) {
    struct Case {
        std::uint8_t shot;
        std::int32_t at;
        std::function<void(Field&)> before;
        std::function<bool(Field&)> fired;
    };
    const glm::vec3 sentinel{7.0f, 7.0f, 7.0f};
    std::size_t spawned_before = 0;
    const std::vector<Case> cases{
        {kLaunch, 10, [&](Field& f) { f.w.insert(f.cow, eng::LinearVelocity{sentinel}); },
         [&](Field& f) { return glm::distance(f.velocity(f.cow), glm::vec3(-f.side.x, 30.0f, -f.side.y)) < 1e-5f &&
                                f.w.get<eng::AngularVelocity>(f.cow)->value == glm::vec3(2.2f, 0.6f, 3.1f); }},
        {kGiant, 0, [](Field& f) { f.w.insert(f.cow, eng::RigidBodyDisabled{}); },
         [](Field& f) { return !f.w.has<eng::RigidBodyDisabled>(f.cow); }},
        {kStinger, 39, [&](Field& f) { spawned_before = f.d.spawned.size(); },
         [&](Field& f) { return f.d.spawned.size() == spawned_before + 2; }},
        {kRain, -4, [&](Field& f) { spawned_before = f.d.spawned.size(); },
         [&](Field& f) { return f.d.spawned.size() == spawned_before + 36; }},
    };
    for (const Case& c : cases) {
        Field f;
        f.w.insert_resource(events::EventMeshes{});
        f.w.insert_resource(test::prop_assets());
        f.d.spot = {-900.0f, 2.5f, -900.0f};
        f.d.heading = {0.6f, 0.0f, 0.8f};
        std::vector<std::int32_t> fired;
        for (std::int32_t frame = -45; frame < 120; ++frame) {
            c.before(f);
            f.play(c.shot, frame);
            if (c.fired(f)) fired.push_back(frame);
        }
        EXPECT_EQ(fired, std::vector<std::int32_t>{c.at}) << trailer::shot_name(c.shot);
    }
}

TEST(TrailerSpectacles, TheStingerBeamsTheCowUpEverFaster) {
    Field f;
    f.w.insert_resource(events::EventMeshes{});
    f.play(kStinger, 39);
    ASSERT_EQ(f.d.spawned.size(), 2u);
    const auto* beam = f.w.get<eng::Transform>(f.d.spawned[0]);
    ASSERT_TRUE(beam);
    EXPECT_TRUE(f.w.has<eng::Mesh3d>(f.d.spawned[0]));
    expect_near(beam->translation, {f.base.x, 1.0f + 58.0f, f.base.y}, 1e-4f, "the beam");
    const auto* light = f.w.get<eng::PointLight>(f.d.spawned[1]);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->intensity, 16'000'000.0f);
    EXPECT_EQ(light->range, 30.0f);
    expect_near(f.w.get<eng::Transform>(f.d.spawned[1])->translation, {f.base.x, 7.0f, f.base.y}, 1e-4f, "the glow");
    expect_near(f.view()->first, f.subject + 4.2f * f.side3() + glm::vec3(0, 0.1f, 0), 1e-4f, "stinger eye");
    EXPECT_FLOAT_EQ(f.w.get<eng::DepthOfField>(f.camera)->aperture_f_stops, 1.8f);

    f.w.insert(f.cow, eng::LinearVelocity{glm::vec3(5.0f)});
    f.play(kStinger, 56);
    EXPECT_EQ(f.velocity(f.cow), glm::vec3(5.0f)) << "still on the grass before 1.9 s";
    f.play(kStinger, 57);
    expect_near(f.velocity(f.cow), {0.0f, 0.4f, 0.0f}, 1e-4f, "lifted at 1.9 s");
    f.play(kStinger, 87);
    expect_near(f.velocity(f.cow), {0.0f, 2.0f, 0.0f}, 1e-4f, "a second later");

    // Without the event meshes the frame ends before the camera moves.
    Field bare;
    bare.play(kStinger, 39);
    EXPECT_FALSE(bare.view());
    EXPECT_TRUE(bare.d.spawned.empty());
    bare.play(kStinger, 40);
    EXPECT_TRUE(bare.view());
}

// ---- the giant and the cannon ----

TEST(TrailerSpectacles, TheGiantIsWatchedFromTheStreetWithAGentleBlend) {
    SpectacleSet s(0.0f);
    s.d.spot = {-900.0f, 1.0f, -900.0f};
    s.d.heading = {0.0f, 0.0f, 1.0f};
    const eng::Entity giant = s.body_at({-900.0f, 0.0f, -860.0f});
    s.d.hero = giant;
    s.play(kGiant, -20);
    EXPECT_EQ(s.view()->first, s.d.spot) << "first frame unblended";
    EXPECT_EQ(s.view()->second, glm::vec3(-900.0f, 7.0f, -856.0f));
    EXPECT_NEAR(s.fov_degrees(), 52.0f, 1e-4f);
    s.w.despawn(giant);
    s.play(kGiant, 114);
    const glm::vec3 look = 0.3f * (s.d.spot + glm::vec3(0, 7, 4)) + 0.7f * glm::vec3(-900.0f, 7.0f, -856.0f);
    expect_near(s.view()->second, look, 1e-3f, "a giant gone: the stand");
    expect_near(s.view()->first, 0.3f * (s.d.spot + glm::vec3(0, 0.4f, 0)) + 0.7f * s.d.spot, 1e-4f, "rises 0.4 m");
}

TEST(TrailerSpectacles, TheCannonFollowsSixteenFramesAfterTheShot) {
    SpectacleSet s(-20.0f);
    s.d.spot = {-900.0f, 2.0f, -900.0f};      // the muzzle
    s.d.heading = {0.0f, 0.6f, 0.8f};          // up the barrel
    s.d.spot2 = {-890.0f, 2.6f, -904.0f};      // the stand
    const eng::Entity body = s.body_at({-902.0f, 1.0f, -900.0f});
    s.w.insert_resource(player::PlayerState{});
    s.w.resource_mut<player::PlayerState>()->body = body;

    s.play(kCannon, -10);
    EXPECT_EQ(s.view()->first, s.d.spot2);
    EXPECT_EQ(s.view()->second, s.d.spot + 3.0f * s.d.heading) << "waiting: the barrel";
    EXPECT_NEAR(s.fov_degrees(), 50.0f, 1e-4f);
    s.play(kCannon, 19);
    EXPECT_EQ(s.d.beat, 0u);
    s.w.insert(body, eng::LinearVelocity{{0.0f, 8.0f, 8.0f}});  // 11.3 m/s: fired
    s.play(kCannon, 20);
    EXPECT_EQ(s.d.beat, 20u);
    EXPECT_EQ(s.d.time_scale, 1.0f);
    const glm::vec3 waiting_look = *s.d.look_smooth;
    expect_near(waiting_look, 0.5f * glm::vec3(-902.0f, 1.0f, -900.0f) + 0.5f * (s.d.spot + 3.0f * s.d.heading), 1e-4f,
                "turns to the flyer at weight 0.5");
    for (std::int32_t frame = 21; frame <= 35; ++frame) {
        s.play(kCannon, frame);
        EXPECT_EQ(s.view()->first, s.d.spot2) << frame << ": still on the stand";
    }
    EXPECT_EQ(s.d.beat, 20u) << "the beat is kept";
    s.play(kCannon, 36);
    const glm::vec3 p{-902.0f, 1.0f, -900.0f};
    const glm::vec3 follow = p - 7.0f * s.d.heading + 4.5f * glm::vec3(-1.0f, 0.0f, 0.0f) + glm::vec3(0, 1.8f, 0);
    expect_near(s.view()->first, 0.12f * follow + 0.88f * s.d.spot2, 1e-3f, "the follow, at weight 0.12");
    EXPECT_EQ(s.d.time_scale, 0.45f) << "slow near the cannon";
    s.w.insert(body, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), {-900.0f, 30.0f, -870.0f})});
    s.play(kCannon, 37);
    EXPECT_EQ(s.d.time_scale, 1.0f) << "41 m out";

    // Fired during the warm-up: the beat is frame 1, never 0.
    SpectacleSet early;
    early.d.spot = s.d.spot;
    const eng::Entity flyer = early.body_at({-900.0f, 5.0f, -900.0f});
    early.w.insert(flyer, eng::LinearVelocity{{0.0f, 20.0f, 0.0f}});
    early.w.insert_resource(player::PlayerState{});
    early.w.resource_mut<player::PlayerState>()->body = flyer;
    early.play(kCannon, -3);
    EXPECT_EQ(early.d.beat, 1u);
}

// ---- the rain ----

TEST(TrailerSpectacles, ItRainsTheSameCowsEveryTime) {
    SpectacleSet s(1.0f);
    s.w.insert_resource(test::prop_assets());
    s.d.spot = {-900.0f, 2.5f, -900.0f};
    s.d.heading = {0.6f, 0.0f, 0.8f};
    s.d.road_s = 4.0f;  // the street's half width
    s.play(kRain, -5);
    EXPECT_TRUE(s.d.spawned.empty());
    s.play(kRain, -4);
    ASSERT_EQ(s.d.spawned.size(), 36u);
    struct Golden {
        std::size_t i;
        glm::vec3 at;
        float yaw;
        glm::vec3 spin;
    };
    // Cow 2 took four tries for its spin.
    for (const Golden& g : {Golden{0, {-878.30186f, 3.954325f, -858.51233f}, 4.9584835f, {0.8680649f, 0.4922111f, -0.0647420f}},
                            Golden{1, {-877.32045f, 4.113787f, -868.89560f}, 2.0875437f, {0.2305079f, -0.6613195f, 0.7138086f}},
                            Golden{2, {-886.58632f, 5.571945f, -875.96240f}, 2.0069345f, {0.4087255f, -0.8684931f, 0.2804697f}},
                            Golden{35, {-885.51721f, 71.459748f, -896.20283f}, 1.5418960f, {0.7773648f, -0.6121125f, 0.1449906f}}}) {
        const eng::Entity cow = s.d.spawned[g.i];
        const auto* t = s.w.get<eng::Transform>(cow);
        ASSERT_TRUE(t) << g.i;
        expect_near(t->translation, g.at, 2e-3f, "cow " + std::to_string(g.i));
        const glm::quat want = glm::angleAxis(g.yaw, glm::vec3(0.0f, 1.0f, 0.0f));
        EXPECT_NEAR(std::abs(glm::dot(t->rotation, want)), 1.0f, 1e-5f) << g.i;
        EXPECT_EQ(s.velocity(cow), glm::vec3(0.0f, -6.0f, 0.0f)) << g.i;
        expect_near(s.w.get<eng::AngularVelocity>(cow)->value, 2.5f * g.spin, 1e-4f, "spin " + std::to_string(g.i));
    }
    EXPECT_EQ(s.view()->first, s.d.spot);
    EXPECT_NEAR(s.fov_degrees(), 64.0f, 1e-4f);
    s.play(kRain, 108);
    expect_near(s.view()->second, s.d.spot + 25.0f * s.d.heading + glm::vec3(0, 4, 0), 1e-4f, "the sky lowers to the street");

    // Without the cow assets: nothing falls and the camera stays for that frame.
    SpectacleSet bare(1.0f);
    bare.d.spot = s.d.spot;
    bare.play(kRain, -4);
    EXPECT_TRUE(bare.d.spawned.empty());
    EXPECT_FALSE(bare.view());
}

// ---- the saucer ----

TEST(TrailerSpectacles, TheSaucerHoldsItsCowsThenLiftsAndHidesThem) {
    SpectacleSet s(0.0f);
    s.d.spot = {-900.0f, 26.0f, -900.0f};
    s.d.spot2 = {-930.0f, 1.6f, -900.0f};
    const eng::Entity saucer = s.w.spawn(eng::Transform{});
    s.d.hero = saucer;
    // Two cows on the ground, one just under the saucer.
    const glm::vec3 low{-898.5f, 0.5f, -900.0f}, high{-900.0f, 23.0f, -901.0f};
    const eng::Entity a = s.body_at(low);
    const eng::Entity b = s.body_at(high);
    s.w.insert(a, eng::AngularVelocity{});
    s.w.insert(b, eng::AngularVelocity{});
    s.d.cast = {{a, low.x, low.z}, {b, high.x, high.z}};

    s.play(kUfo, -9);
    EXPECT_EQ(s.w.get<eng::Position>(a)->value, glm::vec3(low.x, 0.1f, low.z)) << "tier 0";
    EXPECT_EQ(s.w.get<eng::Position>(b)->value, glm::vec3(high.x, 3.1f, high.z)) << "tier 1";
    EXPECT_EQ(s.velocity(a), glm::vec3(0.0f));

    s.d.eye_smooth.reset();
    s.d.look_smooth.reset();
    s.play(kUfo, -8);
    const float x = -8.0f / 30.0f + 3.0f;
    const glm::vec3 u = s.d.spot + glm::vec3(0.8f * std::sin(0.7f * x), 0.6f * std::sin(1.3f * x), 0.8f * std::cos(0.5f * x));
    const auto* t = s.w.get<eng::Transform>(saucer);
    expect_near(t->translation, u, 1e-4f, "the saucer bobs");
    EXPECT_NEAR(std::abs(glm::dot(t->rotation, glm::angleAxis(1.5f * x, glm::vec3(0, 1, 0)))), 1.0f, 1e-5f);
    expect_near(s.velocity(a), {0.6f * (u.x - low.x), 3.4f, 0.6f * (u.z - low.z)}, 1e-4f, "drawn up");
    expect_near(s.w.get<eng::AngularVelocity>(a)->value, {0.3f, 0.6f, 0.25f}, 1e-6f, "cow 0 spins");
    ASSERT_LT(u.y - high.y, 3.5f);
    const auto* hidden = s.w.get<eng::Visibility>(b);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(hidden->mode, eng::Visibility::Hidden);
    EXPECT_EQ(s.velocity(b), glm::vec3(0.0f)) << "taken in: no more pull";
    EXPECT_FALSE(s.w.has<eng::Visibility>(a));

    // Blended at 0.4, from the stand, up at the saucer's belly.
    EXPECT_EQ(s.view()->first, s.d.spot2);
    expect_near(s.view()->second, u - glm::vec3(0, 13, 0), 1e-4f, "look");
    EXPECT_NEAR(s.fov_degrees(), 58.0f, 1e-4f);
}

// ---- the wide views ----

TEST(TrailerSpectacles, FireworksNeverRunDryAndFireAtOnce) {
    for (const auto& [rockets, timer, want_rockets, want_timer] :
         {std::tuple{45u, 0.2f, 45u, 0.2f}, {12u, 0.2f, 30u, 0.2f}, {0u, 5.0f, 30u, 0.32f}, {30u, 0.32f, 30u, 0.32f},
          {31u, kNaN, 31u, 0.32f}}) {
        SpectacleSet s;
        fireworks::Show show;
        show.rockets_left = rockets;
        show.next_rocket = timer;
        s.w.insert_resource(std::move(show));
        s.d.spot = {-900.0f, 0.0f, -900.0f};
        s.d.spot2 = {-820.0f, 2.0f, -900.0f};
        s.play(kFireworks, 0);
        EXPECT_EQ(s.w.resource<fireworks::Show>()->rockets_left, want_rockets) << rockets;
        EXPECT_EQ(s.w.resource<fireworks::Show>()->next_rocket, want_timer) << timer;
    }
    // The dolly: 6 m sideways to the line from the wheel, the wheel's top in view.
    SpectacleSet s(-10.0f);
    s.d.spot = {-900.0f, 0.0f, -900.0f};
    s.d.spot2 = {-820.0f, 2.0f, -900.0f};
    s.play(kFireworks, 126);
    expect_near(s.view()->first, s.d.spot2 + glm::vec3(0.0f, 0.0f, -6.0f), 1e-4f, "dolly");
    EXPECT_EQ(s.view()->second, glm::vec3(-900.0f, 24.0f, -900.0f));
    s.d.spot2 = s.d.spot;
    s.play(kFireworks, 126);
    expect_near(s.view()->first, s.d.spot + glm::vec3(0.0f, 0.0f, 6.0f), 1e-4f, "no line: the side of +x");
}

TEST(TrailerSpectacles, TheAuroraPansAcrossTheSky) {
    SpectacleSet s(0.0f);
    s.w.insert_resource(snow::Snowfall{});
    const float sw = std::sin(0.12f), cw = std::cos(0.12f);
    // From the stand toward the town; when they share x and z, toward -z.
    for (const auto& [spot, dir] : {std::pair{glm::vec3(-900.0f, 5.0f, -975.0f), glm::vec2(0.0f, -1.0f)},
                                    {glm::vec3(-900.0f, -4.0f, -900.0f), glm::vec2(0.0f, -1.0f)},
                                    {glm::vec3(-800.0f, 0.0f, -900.0f), glm::vec2(1.0f, 0.0f)}}) {
        s.d.spot = spot;
        s.d.spot2 = {-900.0f, 9.0f, -900.0f};
        s.play(kAurora, 0);
        EXPECT_EQ(s.view()->first, s.d.spot2);
        // Turned by +0.12 rad about the up axis at the start, by -0.12 at the end.
        const glm::vec2 start{dir.x * cw + dir.y * sw, -dir.x * sw + dir.y * cw};
        expect_near(s.view()->second, s.d.spot2 + glm::vec3(100 * start.x, 16, 100 * start.y), 1e-3f, "start");
        s.play(kAurora, 135);
        const glm::vec2 end{dir.x * cw - dir.y * sw, dir.x * sw + dir.y * cw};
        expect_near(s.view()->second, s.d.spot2 + glm::vec3(100 * end.x, 16, 100 * end.y), 1e-3f, "end");
        EXPECT_NEAR(s.fov_degrees(), 58.0f, 1e-4f);
    }
    EXPECT_EQ(s.w.resource<snow::Snowfall>()->intensity, 0.12f);
}

TEST(TrailerSpectacles, DawnAndSunsetFlyRoundTheirPlaces) {
    for (const bool lighthouse : {false, true}) {
        SpectacleSet s(-30.0f);
        if (lighthouse) {
            landmarks::LandmarkSites sites;
            sites.sites.push_back({{}, {-700.0f, 0.0f, -700.0f}, 0.0f, 5.0f, landmarks::LandmarkKind::Windmill});
            sites.sites.push_back({{}, {-900.0f, 4.0f, -900.0f}, 0.0f, 5.0f, landmarks::LandmarkKind::Lighthouse});
            s.w.insert_resource(std::move(sites));
        }
        const glm::vec3 c = lighthouse ? glm::vec3(-900.0f, 16.0f, -900.0f) : glm::vec3(0.0f, 12.0f, 0.0f);
        s.d.spot = {1.0f, 0.0f, 0.0f};  // out to sea along +x
        s.play(kDawn, -10);
        expect_near(s.view()->first, c + glm::vec3(180 * std::cos(-0.28f), 40 - c.y, 180 * std::sin(-0.28f)), 1e-3f,
                    "dawn start");
        EXPECT_EQ(s.view()->second, c);
        s.play(kDawn, 120);
        expect_near(s.view()->first, c + glm::vec3(130 * std::cos(0.22f), 26 - c.y, 130 * std::sin(0.22f)), 1e-3f,
                    "dawn end");
        EXPECT_NEAR(s.fov_degrees(), 34.0f, 1e-4f);
    }
    SpectacleSet s(-30.0f);
    s.d.spot = {-800.0f, 2.0f, -800.0f};
    s.d.heading = {0.0f, 0.0f, 1.0f};
    s.play(kSunset, 0);
    expect_near(s.view()->first, {-800.0f, 72.0f, -1000.0f}, 1e-3f, "sunset start");
    expect_near(s.view()->second, {-800.0f, 27.0f, -300.0f}, 1e-3f, "sunset look");
    s.play(kSunset, 195);
    expect_near(s.view()->first, {-800.0f, 60.0f, -930.0f}, 1e-3f, "sunset end");
    EXPECT_NEAR(s.fov_degrees(), 44.0f, 1e-4f);
}

TEST(TrailerSpectacles, TheKarnavalFollowsTheLeadingFloat) {
    // No floats: the fixed view beside the street, unblended.
    SpectacleSet bare(-10.0f);
    bare.d.spot = {-900.0f, 1.0f, -900.0f};
    bare.play(kKarnaval, 0);
    EXPECT_EQ(bare.view()->first, glm::vec3(-900.0f, 4.0f, -900.0f));
    EXPECT_EQ(bare.view()->second, glm::vec3(-890.0f, 3.0f, -900.0f));
    EXPECT_NEAR(bare.fov_degrees(), 50.0f, 1e-4f);
    EXPECT_FALSE(bare.d.eye_smooth);

    // The least offset in the total order of floats: -0 before +0, NaN after all.
    SpectacleSet s(-10.0f);
    const auto float_at = [&](float offset, glm::vec3 p) {
        s.w.spawn(carnaval::Float{offset}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)});
    };
    float_at(kNaN, {-800.0f, 0.0f, -800.0f});
    float_at(19.0f, {-810.0f, 0.0f, -800.0f});
    float_at(0.0f, {-820.0f, 0.0f, -800.0f});
    float_at(-0.0f, {-900.0f, 0.0f, -900.0f});
    float_at(38.0f, {-840.0f, 0.0f, -800.0f});
    s.play(kKarnaval, 0);
    // Facing -z: ahead is -z, its right +x.
    EXPECT_EQ(s.view()->first, glm::vec3(-897.0f, 2.3f, -910.5f));
    EXPECT_EQ(s.view()->second, glm::vec3(-901.0f, 2.2f, -900.0f));
    EXPECT_NEAR(s.fov_degrees(), 42.0f, 1e-4f);
    ASSERT_TRUE(s.d.eye_smooth);
    s.play(kKarnaval, 120);
    expect_near(s.view()->first, 0.15f * glm::vec3(-897.0f, 2.3f, -908.5f) + 0.85f * glm::vec3(-897.0f, 2.3f, -910.5f),
                1e-4f, "closing in, blended");
}

}  // namespace
