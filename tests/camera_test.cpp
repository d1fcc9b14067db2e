#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "hud/hud.h"
#include "noise/noise.h"
#include "pad/pad.h"
#include "settings/settings.h"
#include "support/app.h"
#include "support/bodies.h"
#include "voxel/voxel.h"

namespace {

using namespace std::chrono_literals;
using camera::CamRig;
using common::UiFocus;

TEST(CameraRig, VehicleFieldOfViewWidensWithSpeed) {
    struct Case {
        float kmh;
        bool reduced;
        float fov;
    };
    const Case cases[] = {{200, false, 92}, {200, true, 76}, {20, false, 68}, {30, false, 68}, {300, false, 92},
                          {115, false, 80}};
    for (const Case& c : cases)
        EXPECT_NEAR(camera::vehicle_fov(70.0f, c.kmh / 3.6f, c.reduced), c.fov, 1e-3f) << c.kmh << " " << c.reduced;
}

TEST(CameraRig, WallBetweenPivotAndEyePullsTheCameraIn) {
    constexpr float kLens = 0.2f;
    // The wall's near face lies `wall` metres from the pivot, square across the ray.
    struct Case {
        float wall, margin, min_distance, expect;
        const char* what;
    };
    const Case cases[] = {
        {5.5f, 0.3f, 0.4f, 5.2f, "on foot, far off: just short of the wall"},
        {1.5f, 0.4f, 1.0f, 1.1f, "vehicle, far off"},
        {1.2f, 0.4f, 1.0f, 1.0f, "vehicle: the minimum holds while there is room for it"},
        {1.1f, 0.4f, 1.0f, 0.9f, "vehicle: the minimum gives way to the wall"},
        {0.5f, 0.4f, 1.0f, 0.3f, "vehicle, wall close by"},
        {0.5f, 0.3f, 0.4f, 0.3f, "on foot, wall close by"},
        {0.1f, 0.3f, 0.4f, 0.0f, "no room at all: the eye waits on the pivot"},
    };
    for (const Case& c : cases) {
        eng::PhysicsWorld physics;
        eng::BodyDesc wall;
        wall.kind = eng::RigidBody::Static;
        wall.collider = eng::Collider::cuboid(20.0f, 20.0f, 1.0f);
        wall.position = glm::vec3(0.0f, 0.0f, c.wall + 0.5f);
        ASSERT_TRUE(physics.contains(physics.add_body(eng::Entity{1, 0}, wall)));
        const glm::vec3 eye = camera::pull_in(physics, glm::vec3(0.0f), glm::vec3(0, 0, 8), c.margin, c.min_distance,
                                              kLens);
        EXPECT_NEAR(eye.z, c.expect, 1e-3f) << c.what;
        EXPECT_NEAR(glm::length(glm::vec2(eye.x, eye.y)), 0.0f, 1e-4f) << c.what;
    }

    eng::PhysicsWorld physics;
    eng::BodyDesc wall;
    wall.kind = eng::RigidBody::Static;
    wall.collider = eng::Collider::cuboid(20.0f, 20.0f, 1.0f);
    wall.position = glm::vec3(0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(physics.contains(physics.add_body(eng::Entity{1, 0}, wall)));
    const glm::vec3 pivot(0.0f), eye(0.0f, 0.0f, 8.0f);
    // Nothing in the way, and no direction at all, leave the eye alone.
    EXPECT_EQ(camera::pull_in(physics, pivot, glm::vec3(0, 0, -8), 0.3f, 0.4f, kLens), glm::vec3(0, 0, -8));
    EXPECT_EQ(camera::pull_in(physics, pivot, pivot, 0.3f, 0.4f, kLens), pivot);
    // Only the first collision layer blocks the camera.
    physics.set_layers(physics.find(eng::Entity{1, 0}), eng::CollisionLayers{2u, 0xFFFFFFFFu});
    EXPECT_EQ(camera::pull_in(physics, pivot, eye, 0.3f, 0.4f, kLens), eye);
}

TEST(CameraRig, TheLensHoldsTheNearPlaneCorners) {
    eng::Perspective lens;
    lens.fov_y = 1.2217305f;  // 70 degrees
    lens.near = 0.1f;
    lens.aspect = 1.0f;
    const float r = camera::lens_radius(lens);
    // A 16:9 window's near-plane corner, 0.1 m ahead of the eye, lies inside the ball.
    const float half_h = 0.1f * std::tan(0.5f * lens.fov_y), half_w = half_h * 16.0f / 9.0f;
    EXPECT_GT(r, std::sqrt(0.01f + half_h * half_h + half_w * half_w));
    lens.fov_y = 1.6057f;  // 92 degrees, the fastest chase camera
    EXPECT_GT(camera::lens_radius(lens), r);
}

// Bodies round a pivot, for the orbit below.
struct Scene {
    const char* what;
    glm::vec3 pivot;
    std::function<void(eng::PhysicsWorld&)> build;
};

using test::static_box;

TEST(CameraRig, TheOrbitingEyeKeepsOutOfWallsCornersAndVoxelBuildings) {
    // Whichever way the camera looks round the pivot, the eye's lens stays clear of every solid
    // and the pivot keeps its line of sight to the eye: no frame from inside a wall.
    constexpr float kLens = 0.2f;
    const Scene scenes[] = {
        {"beside a wall", {0.0f, 1.5f, 0.0f},
         [](eng::PhysicsWorld& w) { w.add_body(eng::Entity{1, 0}, static_box({0.7f, 2.0f, 0.0f}, {0.4f, 6.0f, 30.0f})); }},
        {"in an inside corner", {0.0f, 1.5f, 0.0f},
         [](eng::PhysicsWorld& w) {
             w.add_body(eng::Entity{1, 0}, static_box({0.9f, 2.0f, 0.0f}, {0.4f, 6.0f, 30.0f}));
             w.add_body(eng::Entity{2, 0}, static_box({0.0f, 2.0f, 0.9f}, {30.0f, 6.0f, 0.4f}));
         }},
        {"at an outside corner", {0.0f, 1.5f, 0.0f},
         [](eng::PhysicsWorld& w) { w.add_body(eng::Entity{1, 0}, static_box({3.1f, 2.0f, 3.1f}, {5.0f, 6.0f, 5.0f})); }},
        {"under a low ceiling", {0.0f, 1.5f, 0.0f},
         [](eng::PhysicsWorld& w) { w.add_body(eng::Entity{1, 0}, static_box({0.0f, 2.6f, 0.0f}, {30.0f, 0.4f, 30.0f})); }},
        {"at a voxel building's corner", {-0.8f, 1.5f, -0.8f},
         [](eng::PhysicsWorld& w) {
             // A hollow house of half-metre cells: walls, floor and roof one cell thick.
             voxel::VoxelGrid house = voxel::VoxelGrid::sized(12, 10, 12);
             voxel::fill_box(house, 0, 0, 0, 11, 9, 11, 1);
             voxel::fill_box(house, 1, 1, 1, 10, 8, 10, 0);
             eng::BodyDesc b;
             b.kind = eng::RigidBody::Static;
             b.collider = *voxel::body_collider(house, 0.5f, glm::vec3(0.0f));
             w.add_body(eng::Entity{1, 0}, b);
         }},
    };
    for (const Scene& scene : scenes) {
        eng::PhysicsWorld physics;
        scene.build(physics);
        for (int step = 0; step < 48; ++step)
            for (const float pitch : {-0.6f, 0.25f, 1.0f}) {
                const glm::quat q = camera::rig_rotation(0.1309f * float(step), pitch);
                const glm::vec3 right = q * glm::vec3(1, 0, 0), back = q * glm::vec3(0, 0, 1);
                const glm::vec3 wanted = scene.pivot + 0.55f * right + 6.0f * back;
                const glm::vec3 eye = camera::pull_in(physics, scene.pivot, wanted, 0.3f, 0.4f, kLens);
                EXPECT_TRUE(physics.overlap_sphere(0.95f * kLens, eye).empty())
                    << scene.what << ", step " << step << ", pitch " << pitch;
                const glm::vec3 d = eye - scene.pivot;
                if (glm::length(d) > 1e-4f) {
                    EXPECT_FALSE(physics.raycast(scene.pivot, d, glm::length(d)))
                        << scene.what << ", step " << step << ", pitch " << pitch;
                }
            }
    }
}

TEST(CameraRig, GroundClampKeepsTheCameraOutOfTheSeaExceptInTheDeepBand) {
    worldgen::IslandLayout sea;
    // A flat grid: every point answers the same height.
    sea.grid_width = sea.grid_rows = 2;
    sea.heights.assign(4, -50.0f);
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(sea, {10, -20, 10}, {0, 0, 0}).y, 0.7f);
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(sea, {10, 3, 10}, {0, 0, 0}).y, 3.0f);
    // Looking under water the sea floor is the ground.
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(sea, {10, -60, 10}, {0, -5, 0}).y, -49.3f);

    worldgen::IslandLayout hill = sea;
    std::fill(hill.heights.begin(), hill.heights.end(), 20.0f);
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(hill, {10, -400, 10}, {10, -400, 10}).y, -400.0f);
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(hill, {10, -400, 10}, {10, -200, 10}).y, 20.7f);  // above the band
    EXPECT_FLOAT_EQ(camera::clamp_to_ground(hill, {500, -400, 500}, {500, -400, 500}).y, 20.7f);  // outside
}

TEST(CameraRig, ShakeGrowsWithTheSquareOfTrauma) {
    EXPECT_EQ(camera::shake_offset(0.0f, 1.7f), glm::vec3(0.0f));
    const glm::vec3 full = camera::shake_offset(1.0f, 1.73f);
    ASSERT_GT(glm::length(full), 0.0f);
    const glm::vec3 half = camera::shake_offset(0.5f, 1.73f);
    EXPECT_NEAR(half.x, full.x * 0.25f, 1e-6f);
    EXPECT_NEAR(half.y, full.y * 0.25f, 1e-6f);
    EXPECT_NEAR(half.z, full.z * 0.25f, 1e-6f);
}

TEST(CursorCapture, DecisionRules) {
    using A = camera::CursorAction;
    struct Case {
        camera::CursorInput in;
        A action;
        const char* what;
    };
    const Case cases[] = {
        {{.click = true}, A::Capture, "click on the world captures"},
        {{.over_ui = true, .click = true}, A::Nothing, "click on a hovered button"},
        {{.blocked = true, .click = true}, A::Nothing, "click while a menu is open"},
        {{.captured = true, .blocked = true}, A::Release, "a screen opens"},
        {{.captured = true, .alt = true, .grabbed = true}, A::Release, "left alt"},
        {{.alt = true}, A::Nothing, "left alt while free"},
        {{.captured = true, .click = true, .grabbed = true}, A::Nothing, "already captured"},
        {{.captured = true, .grabbed = false}, A::Capture, "grab lost (focus change)"},
        {{.captured = true, .grabbed = true}, A::Nothing, "held"},
        {{.resume = true}, A::Capture, "the map closed on a captured cursor"},
        {{.captured = true, .blocked = true, .resume = false}, A::Release, "the map opens"},
    };
    for (const Case& c : cases) EXPECT_EQ(camera::cursor_action(c.in), c.action) << c.what;
}

// The rig in a headless app, already playing.
struct RigApp : test::HeadlessApp {
    explicit RigApp(common::AppState state = common::AppState::Playing, eng::Duration frame = 100ms)
        : HeadlessApp(frame) {
        in_state(state).with_key_and_mouse_state().with_shared_messages();
        init_resource<eng::AccumulatedMouseMotion>();
        init_resource<eng::AccumulatedMouseScroll>();
        add_plugins(eng::TransformPlugin{}, camera::CameraRigPlugin{});
        collect<common::Notify>();
        window = world().spawn(eng::Window{}, eng::PrimaryWindow{});
        update();
    }
    std::vector<common::Notify>& notices() { return collected<common::Notify>(); }
    CamRig& rig() { return *world().resource_mut<CamRig>(); }
    UiFocus& focus() { return *world().resource_mut<UiFocus>(); }
    eng::Entity cam() {
        auto q = world().query<eng::Entity, eng::With<common::MainCamera>>();
        return *q.single();
    }
    const eng::Transform& cam_transform() { return *world().get<eng::Transform>(cam()); }
    const eng::CursorOptions& cursor() { return world().get<eng::Window>(window)->cursor_options; }
    // One frame with a key or button pressed in it.
    void tap(eng::KeyCode k) {
        keys().press(k);
        update();
        keys().release(k);
        keys().clear();
    }
    void click() {
        mouse().press(eng::MouseButton::Left);
        update();
        mouse().release(eng::MouseButton::Left);
        mouse().clear();
    }
    eng::Entity window;
};

TEST(CameraRig, SpawnsOneConfiguredCamera) {
    RigApp app(common::AppState::Loading);
    const eng::Entity cam = app.cam();
    EXPECT_EQ(app.world().get<eng::Name>(cam)->text, "MainCamera");
    const eng::Perspective* p = app.world().get<eng::Perspective>(cam);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->fov_y, 1.2217305f);
    EXPECT_FLOAT_EQ(p->far, 20000.0f);
    EXPECT_EQ(app.cam_transform().translation, glm::vec3(0, 120, 0));
    EXPECT_EQ(app.world().get<eng::DistanceFog>(cam)->falloff, eng::FogFalloffKind::ExponentialSquared);
    EXPECT_FLOAT_EQ(app.world().get<eng::ColorGrading>(cam)->midtones_range.y, 0.7f);
    // Outside play the rig leaves the camera where it was spawned.
    app.update();
    EXPECT_EQ(app.cam_transform().translation, glm::vec3(0, 120, 0));
    EXPECT_FALSE(app.world().resource<CamRig>()->snapped);
}

TEST(CameraRig, FreeCameraFliesWithTheKeysAndSitsExactlyAtTheEye) {
    RigApp app;
    app.rig().mode = camera::Free{};
    app.rig().pitch = 0.0f;
    app.update();
    const glm::vec3 start = app.rig().eye;
    EXPECT_EQ(app.cam_transform().translation, start);
    app.keys().press(eng::KeyCode::KeyW);
    app.keys().press(eng::KeyCode::KeyD);
    app.update();
    // Diagonals are not normalised: 4 m forward and 4 m right in 0.05 s (the clamped frame).
    EXPECT_NEAR(app.rig().eye.z, start.z - 2.0f, 1e-3f);
    EXPECT_NEAR(app.rig().eye.x, start.x + 2.0f, 1e-3f);
    app.focus().ui_open = true;
    const glm::vec3 held = app.rig().eye;
    app.update();
    EXPECT_EQ(app.rig().eye, held);
    // No shake: exactly at eye, looking at look.
    EXPECT_EQ(app.cam_transform().translation, app.rig().eye);
    const glm::vec3 fwd = app.cam_transform().rotation * glm::vec3(0, 0, -1);
    EXPECT_NEAR(glm::dot(fwd, glm::normalize(app.rig().look - app.rig().eye)), 1.0f, 1e-5f);
}

TEST(CameraRig, OverrideAndOnFootFollowing) {
    RigApp app;
    const eng::Entity hero = app.world().spawn(eng::Transform::from_xyz(10, 5, 10));
    app.rig().mode = camera::OnFoot{hero};
    app.rig().snapped = false;
    app.update();
    // The first placement is immediate: behind and above the shoulder.
    const CamRig& r = app.rig();
    const glm::vec3 pivot(10, 6.45f, 10);
    const glm::quat q = camera::rig_rotation(r.yaw, r.pitch);
    const glm::vec3 shoulder = pivot + 0.55f * (q * glm::vec3(1, 0, 0));
    EXPECT_NEAR(glm::distance(r.eye, shoulder + 6.0f * (q * glm::vec3(0, 0, 1))), 0.0f, 1e-4f);
    EXPECT_TRUE(r.snapped);

    app.rig().override_pose = std::pair{glm::vec3(1, 2, 3), glm::vec3(1, 2, -10)};
    app.update();
    EXPECT_EQ(app.cam_transform().translation, glm::vec3(1, 2, 3));
    EXPECT_EQ(app.rig().eye, glm::vec3(1, 2, 3));

    // A despawned target holds the camera still.
    app.rig().override_pose.reset();
    app.world().despawn(hero);
    const glm::vec3 eye = app.rig().eye;
    app.update();
    EXPECT_EQ(app.rig().eye, eye);
}

TEST(CameraRig, KTogglesTheScenicCameraOnlyWhileDriving) {
    RigApp app;
    app.tap(eng::KeyCode::KeyK);
    EXPECT_FALSE(app.rig().scenic);
    const eng::Entity car = app.world().spawn(eng::Transform::from_xyz(0, 0, 0));
    app.rig().mode = camera::Driving{car, false, 0.0f};
    app.focus().ui_open = true;
    app.tap(eng::KeyCode::KeyK);
    EXPECT_FALSE(app.rig().scenic);
    app.focus().ui_open = false;
    app.tap(eng::KeyCode::KeyK);
    EXPECT_TRUE(app.rig().scenic);
    app.tap(eng::KeyCode::KeyK);
    EXPECT_FALSE(app.rig().scenic);
    app.update();
    ASSERT_EQ(app.notices().size(), 2u);
    EXPECT_EQ(app.notices()[0].text, "SCENIC CAMERA (K)");
    EXPECT_EQ(app.notices()[1].text, "CHASE CAMERA (K)");
    EXPECT_EQ(app.notices()[0].kind, 1);
    app.rig().mode = camera::Free{};
    app.tap(eng::KeyCode::KeyK);
    EXPECT_FALSE(app.rig().scenic);
}

TEST(CameraRig, ReversingCarKeepsTheCameraBehindItsNose) {
    RigApp app;
    // The car faces -Z and rolls backwards (+Z) at 6 m/s.
    const eng::Entity car = app.world().spawn(eng::Transform::from_xyz(0, 0, 0), eng::LinearVelocity{{0, 0, 6}});
    app.rig().mode = camera::Driving{car, false, 0.0f};
    app.rig().yaw = 0.5f;
    for (int i = 0; i < 60; ++i) app.update();
    EXPECT_NEAR(app.rig().yaw, 0.0f, 1e-3f);
    EXPECT_GT(app.rig().eye.z, 0.0f);  // behind the nose, not behind the motion
}

TEST(LookInput, ShakesFillTraumaAndDecay) {
    RigApp app;
    for (int i = 0; i < 10; ++i) app.world().write_message(common::Shake{0.3f});
    app.update();
    // Capped at 1, then one frame of decay.
    EXPECT_NEAR(app.rig().trauma, 1.0f - 0.14f, 1e-5f);
    int frames = 1;
    while (app.rig().trauma > 0.0f && frames < 100) {
        app.update();
        ++frames;
    }
    EXPECT_EQ(frames, 8);  // about 0.71 s at 0.1 s a frame
}

TEST(LookInput, MouseAndPadTurnTheCameraOnlyWhenAllowed) {
    RigApp app;
    app.init_resource<pad::PadLook>();
    const float yaw = app.rig().yaw;
    app.world().resource_mut<eng::AccumulatedMouseMotion>()->delta = {100, 10};
    app.update();
    EXPECT_EQ(app.rig().yaw, yaw);  // the cursor is free

    app.focus().mouse_look = true;
    app.update();
    EXPECT_NEAR(app.rig().yaw, yaw - 0.26f, 1e-5f);
    EXPECT_NEAR(app.rig().pitch, 0.25f + 0.026f, 1e-5f);
    EXPECT_FLOAT_EQ(app.rig().look_timer, 1.6f);

    app.world().resource_mut<eng::AccumulatedMouseMotion>()->delta = {0, 0};
    *app.world().resource_mut<eng::AccumulatedMouseScroll>() = {eng::ScrollUnit::Pixel, {0, 80}};
    app.update();
    EXPECT_NEAR(app.rig().distance, 6.0f - 1.2f, 1e-5f);
    app.rig().mode = camera::Free{};
    app.update();
    EXPECT_NEAR(app.rig().distance, 4.8f, 1e-5f);  // no zoom in free flight
    *app.world().resource_mut<eng::AccumulatedMouseScroll>() = {};

    // Pushing the stick up looks up.
    app.rig().pitch = 0.0f;
    *app.world().resource_mut<pad::PadLook>() = {0.0f, 1.0f};
    app.update();
    EXPECT_NEAR(app.rig().pitch, -0.8f * 2.6f * 0.1f, 1e-5f);
    app.focus().ui_open = true;
    app.update();
    EXPECT_NEAR(app.rig().pitch, -0.8f * 2.6f * 0.1f, 1e-5f);
}

TEST(LookInput, TheSettingsScaleTheTurnInvertTheMouseAndTameTheShake) {
    struct Case {
        const char* what;
        float sensitivity, shake;
        bool invert, reduced;
        float yaw_turn, pitch_turn, trauma;
    };
    // 100 px across and 10 px down, one shake of 0.3, one 0.1 s frame (trauma decays by 0.14).
    for (const Case& c : {Case{"defaults", 1.0f, 1.0f, false, false, -0.26f, 0.026f, 0.16f},
                          Case{"sensitivity 2", 2.0f, 1.0f, false, false, -0.52f, 0.052f, 0.16f},
                          Case{"inverted", 1.0f, 1.0f, true, false, -0.26f, -0.026f, 0.16f},
                          Case{"half shake", 1.0f, 0.5f, false, false, -0.26f, 0.026f, 0.01f},
                          Case{"reduced motion", 1.0f, 1.0f, false, true, -0.26f, 0.026f, 0.0f}}) {
        RigApp app;
        settings::Settings s;
        s.mouse_sensitivity = c.sensitivity;
        s.screen_shake = c.shake;
        s.invert_mouse_y = c.invert;
        s.reduced_motion = c.reduced;
        app.insert_resource(s);
        app.focus().mouse_look = true;
        const float yaw = app.rig().yaw, pitch = app.rig().pitch;
        app.world().resource_mut<eng::AccumulatedMouseMotion>()->delta = {100, 10};
        app.world().write_message(common::Shake{0.3f});
        app.update();
        EXPECT_NEAR(app.rig().yaw - yaw, c.yaw_turn, 1e-5f) << c.what;
        EXPECT_NEAR(app.rig().pitch - pitch, c.pitch_turn, 1e-5f) << c.what;
        EXPECT_NEAR(app.rig().trauma, c.trauma, 1e-5f) << c.what;
    }
}

TEST(CameraRig, TheFieldOfViewSettingIsWhereTheLensSettles) {
    for (const float fov : {55.0f, 70.0f, 110.0f}) {
        RigApp app;
        settings::Settings s;
        s.field_of_view = fov;
        app.insert_resource(s);
        app.frames(80);
        const float degrees = app.world().get<eng::Perspective>(app.cam())->fov_y * 180.0f / 3.14159265f;
        EXPECT_NEAR(degrees, fov, 0.05f);
    }
}

TEST(CursorCapture, ClicksCaptureAndScreensOrLeavingPlayRelease) {
    RigApp app;
    app.click();
    EXPECT_TRUE(app.focus().mouse_look);
    EXPECT_EQ(app.cursor().grab_mode, eng::CursorGrabMode::Locked);
    EXPECT_FALSE(app.cursor().visible);

    app.tap(eng::KeyCode::AltLeft);
    EXPECT_FALSE(app.focus().mouse_look);
    EXPECT_TRUE(app.cursor().visible);
    app.click();
    EXPECT_TRUE(app.focus().mouse_look);

    app.focus().ui_open = true;
    app.update();
    EXPECT_FALSE(app.focus().mouse_look);
    EXPECT_EQ(app.cursor().grab_mode, eng::CursorGrabMode::None);
    app.click();
    EXPECT_FALSE(app.focus().mouse_look);
    app.focus().ui_open = false;

    // A hovered button keeps the click for itself.
    const eng::Entity button = app.world().spawn(eng::ui::Interaction::Hovered);
    app.click();
    EXPECT_FALSE(app.focus().mouse_look);
    app.world().despawn(button);
    app.click();
    EXPECT_TRUE(app.focus().mouse_look);

    app.world().resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Loading);
    app.update();
    app.update();
    EXPECT_FALSE(app.focus().mouse_look);
}

TEST(CursorCapture, TheOpenMapFreesTheCursorAndGivesItBackOnClosing) {
    RigApp app;
    app.insert_resource(hud::HudState{});
    const auto map = [&](bool open) {
        app.world().resource_mut<hud::HudState>()->map_open = open;
        app.update();
    };
    app.click();
    ASSERT_TRUE(app.focus().mouse_look);
    map(true);
    EXPECT_FALSE(app.focus().mouse_look) << "the mouse works the map, not the camera";
    EXPECT_EQ(app.cursor().grab_mode, eng::CursorGrabMode::None);
    EXPECT_TRUE(app.cursor().visible);
    app.click();
    EXPECT_FALSE(app.focus().mouse_look) << "a click on the open map is the map's";
    map(false);
    EXPECT_TRUE(app.focus().mouse_look);
    EXPECT_EQ(app.cursor().grab_mode, eng::CursorGrabMode::Locked);
    EXPECT_FALSE(app.cursor().visible);

    // Freed before the map opened, the cursor stays free after it closes.
    app.tap(eng::KeyCode::AltLeft);
    map(true);
    map(false);
    EXPECT_FALSE(app.focus().mouse_look);
    EXPECT_EQ(app.cursor().grab_mode, eng::CursorGrabMode::None);

    // Leaving play while the map is open gives nothing back.
    app.click();
    map(true);
    app.world().resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Loading);
    app.update();
    app.update();
    app.world().resource_mut<eng::NextState<common::AppState>>()->set(common::AppState::Playing);
    app.update();
    app.update();
    map(false);
    EXPECT_FALSE(app.focus().mouse_look);
}

}  // namespace

namespace {

// With the engine's input and physics plugins, as the game assembles them.
TEST(CameraRig, WallPullsTheOnFootCameraInThroughThePhysicsWorld) {
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.in_state(common::AppState::Playing).with_shared_messages();
    app.add_plugins(eng::TransformPlugin{}, eng::InputPlugin{}, eng::PhysicsPlugin{}, camera::CameraRigPlugin{},
                    pad::PadPlugin{});
    const eng::Entity hero = app.world().spawn(eng::Transform::from_xyz(0, 0, 0));
    // A wall 2 m behind the pivot, straight back along the orbit.
    app.world().spawn(eng::Collider::cuboid(40, 40, 1), eng::RigidBody::Static, eng::Transform::from_xyz(0, 0, 2.5f));
    camera::CamRig& rig = *app.world().resource_mut<CamRig>();
    rig.mode = camera::OnFoot{hero};
    rig.pitch = 0.0f;
    for (int i = 0; i < 3; ++i) app.update();
    const CamRig& r = *app.world().resource<CamRig>();
    // The eye sits 0.3 m short of the wall along the ray from the pivot.
    const glm::vec3 pivot(0, 1.45f, 0);
    EXPECT_NEAR(r.eye.z, 1.7f, 0.05f);
    EXPECT_LT(glm::distance(r.eye, pivot), 2.0f);
    EXPECT_EQ(app.world().resource<pad::PadLook>()->x, 0.0f);
}

}  // namespace

namespace {

TEST(CameraRig, AWallThatComesBetweenCutsTheSmoothedEyeShortAtOnce) {
    test::HeadlessApp app(eng::Duration(15'625'000));
    app.in_state(common::AppState::Playing).with_shared_messages();
    app.add_plugins(eng::TransformPlugin{}, eng::InputPlugin{}, eng::PhysicsPlugin{}, camera::CameraRigPlugin{},
                    pad::PadPlugin{});
    const eng::Entity hero = app.world().spawn(eng::Transform::from_xyz(0, 0, 0));
    camera::CamRig& rig = *app.world().resource_mut<CamRig>();
    rig.mode = camera::OnFoot{hero};
    rig.pitch = 0.0f;
    for (int i = 0; i < 30; ++i) app.update();
    ASSERT_NEAR(app.world().resource<CamRig>()->eye.z, 6.0f, 0.05f);  // settled in the open

    // A wall 2 m behind the pivot: the eye, smoothed on its way in, must not wait behind it.
    app.world().spawn(eng::Collider::cuboid(40, 40, 1), eng::RigidBody::Static, eng::Transform::from_xyz(0, 0, 2.5f));
    for (int i = 0; i < 3; ++i) {
        app.update();
        const CamRig& r = *app.world().resource<CamRig>();
        EXPECT_LT(r.eye.z, 2.0f) << "frame " << i;
        EXPECT_LT(app.world().get<eng::Transform>(*app.world().query<eng::Entity, eng::With<common::MainCamera>>().single())
                      ->translation.z,
                  2.0f)
            << "frame " << i;
    }
}

}  // namespace
