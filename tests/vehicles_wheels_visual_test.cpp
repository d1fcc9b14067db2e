// The wheel meshes and spinners follow the vehicle records, and the plugin's schedule runs
// them only while playing.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"
#include "vehicles/vehicles.h"
#include "vehicles/wheels_visual.h"

namespace {

using eng::Entity;

constexpr float kTravel = 0.3f;
constexpr float kDt = 0.016f;  // the test app's frame

void expect_quat_near(glm::quat a, glm::quat b) {
    // q and -q are the same turn.
    const float d = std::min(glm::length(glm::vec4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w)),
                             glm::length(glm::vec4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w)));
    EXPECT_LT(d, 1e-5f) << a.x << " " << a.y << " " << a.z << " " << a.w;
}

vehicles::WheelState wheel_at(glm::vec3 mount, float compression) {
    vehicles::WheelState w;
    w.mount = mount;
    w.compression = compression;
    return w;
}

// ---------------------------------------------------------------- pure poses

TEST(VehiclesWheelPose, HangsByTheSpringSteersRollsAndSquashes) {
    const glm::vec3 mount(-0.8f, -0.2f, -1.3f);
    // Relaxed: a full travel below the mount; fully compressed: at the mount.
    EXPECT_EQ(vehicles::wheel_pose(wheel_at(mount, 0.0f), kTravel).translation, mount - glm::vec3(0, kTravel, 0));
    EXPECT_EQ(vehicles::wheel_pose(wheel_at(mount, kTravel), kTravel).translation, mount);

    // A front wheel steered 0.5 rad and not rolling turns by -0.5 about Y.
    vehicles::WheelState steered = wheel_at(mount, 0.1f);
    steered.steer = 0.5f;
    const eng::Transform s = vehicles::wheel_pose(steered, kTravel);
    expect_quat_near(s.rotation, glm::quat(std::cos(-0.25f), 0.0f, std::sin(-0.25f), 0.0f));
    EXPECT_EQ(s.scale, glm::vec3(1.0f));

    // Rolling and steering together: first about the axle, then about the vertical.
    vehicles::WheelState both = steered;
    both.spin_angle = 2.0f;
    const float cy = std::cos(-0.25f), sy = std::sin(-0.25f), cx = std::cos(-1.0f), sx = std::sin(-1.0f);
    expect_quat_near(vehicles::wheel_pose(both, kTravel).rotation, glm::quat(cy * cx, cy * sx, sy * cx, -sy * sx));
    // The axle (X) stays level whatever the roll: it only turns with the steering.
    const glm::vec3 axle = vehicles::wheel_pose(both, kTravel).rotation * glm::vec3(1, 0, 0);
    EXPECT_NEAR(axle.y, 0.0f, 1e-6f);

    // A burst tyre keeps its width along the axle and is 80 % tall and deep.
    vehicles::WheelState burst = wheel_at(mount, 0.1f);
    burst.tyre_burst = true;
    EXPECT_EQ(vehicles::wheel_pose(burst, kTravel).scale, glm::vec3(1.0f, 0.8f, 0.8f));
}

TEST(VehiclesSpinner, IdlesRunsWithThrottleAndStopsOnAWreck) {
    vehicles::Vehicle v;
    EXPECT_FLOAT_EQ(vehicles::spinner_rate(&v), 3.0f);  // rotor speed 0 still turns
    v.throttle = 1.0f;
    EXPECT_FLOAT_EQ(vehicles::spinner_rate(&v), 58.0f);
    v.wrecked = true;
    EXPECT_EQ(vehicles::spinner_rate(&v), 0.0f);
    EXPECT_EQ(vehicles::spinner_rate(nullptr), 0.0f);  // its vehicle is gone
}

// ---------------------------------------------------------------- systems in the plugin

// The vehicle plugin in a headless app; vehicles are put together by hand from records.
struct WheelApp : test::HeadlessApp {
    explicit WheelApp(common::AppState state) {
        in_state(state);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
    }
    // A vehicle whose wheel 0 is at `mount`; `visuals` wheel indices get a visual each.
    Entity vehicle(std::vector<std::size_t> visuals, vehicles::WheelState wheel) {
        vehicles::Vehicle v;
        v.handling.suspension_length = kTravel;
        v.wheels.push_back(wheel);
        const Entity root = world().spawn(eng::Transform{}, eng::Visibility{});
        for (std::size_t i : visuals)
            world().spawn(vehicles::WheelVisual{root, i}, eng::Transform::from_xyz(9.0f, 9.0f, 9.0f), eng::Visibility{},
                          eng::ChildOf{root});
        world().insert(root, std::move(v));
        return root;
    }
    Entity spinner(Entity vehicle, glm::vec3 axis, glm::vec3 pivot) {
        return world().spawn(vehicles::Spinner{vehicle, axis, 0.0f}, eng::Transform::from_translation(pivot),
                             eng::Visibility{}, eng::ChildOf{vehicle});
    }
    std::vector<Entity> visuals(Entity root) {
        std::vector<Entity> found;
        for (Entity c : world().get<eng::Children>(root)->list)
            if (world().get<vehicles::WheelVisual>(c)) found.push_back(c);
        return found;
    }
    const eng::Transform& transform(Entity e) { return *world().get<eng::Transform>(e); }
};

TEST(VehiclesWheelVisuals, PosedFromTheRecordAndPastTheEndLeftAlone) {
    WheelApp app(common::AppState::Playing);
    vehicles::WheelState w = wheel_at({0.7f, -0.1f, 1.2f}, 0.1f);
    w.tyre_burst = true;
    const Entity root = app.vehicle({0, 1}, w);
    app.frames(1);
    const std::vector<Entity> v = app.visuals(root);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_NEAR(app.transform(v[0]).translation.y, -0.1f - (kTravel - 0.1f), 1e-6f);
    EXPECT_EQ(app.transform(v[0]).scale, glm::vec3(1.0f, 0.8f, 0.8f));
    EXPECT_EQ(app.transform(v[1]).translation, glm::vec3(9.0f));  // no wheel 1

    // Once the vehicle is gone its wheels stay where they were.
    app.world().get_mut<vehicles::Vehicle>(root)->wheels[0].compression = kTravel;
    app.world().remove<vehicles::Vehicle>(root);
    app.frames(1);
    EXPECT_NEAR(app.transform(v[0]).translation.y, -0.1f - (kTravel - 0.1f), 1e-6f);
}

TEST(VehiclesWheelVisuals, SpinnersTurnAboutTheirAxisAtTheRotorRate) {
    WheelApp app(common::AppState::Playing);
    const Entity heli = app.vehicle({}, {});
    const Entity other = app.vehicle({}, {});
    const glm::vec3 up(0.0f, 1.0f, 0.0f), pivot(0.0f, 1.8f, 0.2f);
    const Entity idle = app.spinner(heli, up, pivot);
    const Entity fast = app.spinner(other, glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f));
    app.world().get_mut<vehicles::Vehicle>(other)->throttle = 1.0f;
    app.frames(10);
    EXPECT_NEAR(app.world().get<vehicles::Spinner>(idle)->angle, 10 * kDt * 3.0f, 1e-4f);
    EXPECT_NEAR(app.world().get<vehicles::Spinner>(fast)->angle, 10 * kDt * 58.0f, 1e-3f);
    expect_quat_near(app.transform(idle).rotation, glm::angleAxis(10 * kDt * 3.0f, up));
    EXPECT_EQ(app.transform(idle).translation, pivot);

    // A wreck's rotor stops where it is.
    app.world().get_mut<vehicles::Vehicle>(heli)->wrecked = true;
    const float stopped = app.world().get<vehicles::Spinner>(idle)->angle;
    app.frames(5);
    EXPECT_EQ(app.world().get<vehicles::Spinner>(idle)->angle, stopped);
}

TEST(VehiclesSchedule, NothingButTheCacheRunsWhileLoading) {
    WheelApp app(common::AppState::Loading);
    const Entity root = app.vehicle({0}, wheel_at({0.7f, -0.1f, 1.2f}, 0.1f));
    const Entity rotor = app.spinner(root, {0.0f, 1.0f, 0.0f}, glm::vec3(0.0f));
    app.frames(3);
    EXPECT_NE(app.world().resource<vehicles::VehicleModelCache>(), nullptr);
    EXPECT_EQ(app.transform(app.visuals(root)[0]).translation, glm::vec3(9.0f));
    EXPECT_EQ(app.world().get<vehicles::Spinner>(rotor)->angle, 0.0f);

    app.set_state(common::AppState::Playing);
    app.frames(2);
    EXPECT_NE(app.transform(app.visuals(root)[0]).translation, glm::vec3(9.0f));
    EXPECT_GT(app.world().get<vehicles::Spinner>(rotor)->angle, 0.0f);
}

// Systems put into the sets in the wrong order still run impacts first, in every fixed step.

TEST(VehiclesSchedule, ImpactsBeforePhysicsInEveryFixedStep) {
    WheelApp app(common::AppState::Playing);
    std::vector<std::string> order;
    struct Order {
        std::vector<std::string>* list;
    };
    app.insert_resource(Order{&order});
    app.add_systems(eng::FixedUpdate, eng::system("drive", [](eng::Res<Order> o) { o->list->push_back("physics"); })
                                          .in_set(vehicles::VehicleSet::Physics));
    app.add_systems(eng::FixedUpdate, eng::system("impacts", [](eng::Res<Order> o) { o->list->push_back("impacts"); })
                                          .in_set(vehicles::VehicleSet::Impacts));
    app.frames(20);
    ASSERT_GE(order.size(), 4u);
    for (std::size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i % 2 == 0 ? "impacts" : "physics") << i;
}

}  // namespace
