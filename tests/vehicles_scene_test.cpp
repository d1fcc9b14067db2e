// Vehicles on screen: a sedan driving a circle and a helicopter hovering beside it, drawn
// through the app on real physics. Two frames a second apart must show the car moved on
// steered wheels and the rotor turned. With QUILL_SHOT_DIR set they are kept there as
// vehicle_scene_a.png and _b.png.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/window.h"
#include "entry/entry.h"
#include "support/colour.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::VehicleKind;

constexpr eng::Duration kSceneStep{15'625'000};  // one 64 Hz physics step a frame
constexpr int kSceneHz = 64;
constexpr float kSceneFloorY = 10.0f;  // high above the sea
constexpr glm::vec4 kSky{0.35f, 0.5f, 0.8f, 1.0f};
// A magenta no other thing in the scene comes near: the sky is blue, the floor grey and the
// helicopter white.
constexpr glm::vec3 kPaintSrgb{0.85f, 0.1f, 0.6f};
constexpr glm::uvec2 kSize{640, 360};

struct Scene : eng::App {
    Scene() {
        insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kSceneStep));
        init_state(common::AppState::Playing);
        common::add_shared_messages(*this);
        eng::Window window;
        window.title = "vehicle scene";
        window.resolution = {64, 64};
        add_plugins(eng::TransformPlugin{}, eng::WindowPlugin{window}, eng::RenderPlugin{});
        entry::add_game_physics(*this);
        add_plugins(vehicles::VehiclePlugin{});
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kSceneFloorY, 0));
        eng::StandardMaterial tarmac;
        tarmac.base_color = eng::srgb_to_linear(glm::vec4(0.35f, 0.37f, 0.36f, 1.0f));
        world().spawn(eng::Mesh3d{world().resource_mut<eng::Assets<eng::Mesh>>()->add(eng::Mesh::plane({400, 400}))},
                      eng::MeshMaterial3d<eng::StandardMaterial>{
                          world().resource_mut<eng::Assets<eng::StandardMaterial>>()->add(tarmac)},
                      eng::Transform::from_xyz(0, kSceneFloorY, 0), eng::Visibility{});
        eng::DirectionalLight sun;
        sun.illuminance = 12000.0f;
        sun.shadows = true;
        world().spawn(sun, eng::Transform{}.looking_at(glm::vec3(0.3f, -0.8f, 0.4f)), eng::Visibility{});
        world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 600.0f});
        world().insert_resource(eng::DirectionalLightShadowMap{1024});
        update();  // the start-up pass builds the model cache
    }
    void seconds(float s) {
        for (int i = 0; i < static_cast<int>(std::lround(s * kSceneHz)); ++i) update();
    }

    Entity spawn(VehicleKind kind, glm::vec3 at, std::optional<glm::vec4> paint) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                    at, 0.0f, paint, vehicles::kNobody, 7);
        queue.apply(world());
        return root;
    }

    Entity camera(glm::vec3 from, glm::vec3 at) {
        return test::spawn_picture_camera(world(), kSize, kSky, image,
                                          eng::Transform::from_translation(from).looking_at(at));
    }

    // The camera draws only for its pictures: the seconds of driving between need no drawing.
    std::optional<eng::Screenshot> picture(Entity cam) {
        world().get_mut<eng::Camera>(cam)->is_active = true;
        std::optional<eng::Screenshot> shot = test::capture_camera(*this, cam);
        world().get_mut<eng::Camera>(cam)->is_active = false;
        return shot;
    }

    // Where a point of the world lands in the picture, in pixels from the top left.
    glm::vec2 on_screen(Entity cam, glm::vec3 p) {
        const auto at = eng::world_to_viewport(*world().get<eng::Camera>(cam), *world().get<eng::GlobalTransform>(cam),
                                               *world().get<eng::Perspective>(cam), p);
        return at.value_or(glm::vec2(-1.0e4f));
    }

    glm::vec3 position(Entity e) { return world().get<eng::Position>(e)->value; }
    const vehicles::Vehicle& vehicle(Entity e) { return *world().get<vehicles::Vehicle>(e); }

    float rotor_angle(Entity heli) {
        float angle = 0.0f;
        world().query<const vehicles::Spinner&>().each([&](const vehicles::Spinner& s) {
            if (s.vehicle == heli) angle = std::max(angle, s.angle);
        });
        return angle;
    }
    // Where the rotor's pivot is in the world.
    std::optional<glm::vec3> rotor_hub(Entity heli) {
        std::optional<glm::vec3> hub;
        world().query<const vehicles::Spinner&, const eng::GlobalTransform&>().each(
            [&](const vehicles::Spinner& s, const eng::GlobalTransform& g) {
                if (s.vehicle == heli && !hub) hub = g.translation();
            });
        return hub;
    }

    eng::Handle<eng::Image> image;
};

glm::vec3 standing_at_x(VehicleKind kind, float x) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    return {x, kSceneFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f, 0.0f};
}

using test::hue_distance;

using test::Picture;

// The paint's pixels: how many and their centre.
struct Patch {
    std::size_t count = 0;
    glm::vec2 centre{0.0f};
};

Patch paint_patch(const Picture& p, float paint_hue) {
    Patch patch;
    glm::vec2 sum(0.0f);
    for (int y = 0; y < int(kSize.y); ++y)
        for (int x = 0; x < int(kSize.x); ++x) {
            const std::optional<float> h = test::hue(p.at(x, y), 0.35f);
            if (!h || hue_distance(*h, paint_hue) > 20.0f) continue;
            ++patch.count;
            sum += glm::vec2(float(x), float(y));
        }
    if (patch.count > 0) patch.centre = sum / float(patch.count);
    return patch;
}

using test::changed_near;

TEST(VehiclesSceneGl, ASedanCirclesOnSteeredWheelsBesideAHoveringHelicopter) {
    ASSERT_TRUE(test::has_gl());
    Scene scene;
    const glm::vec4 paint = eng::srgb_to_linear(glm::vec4(kPaintSrgb, 1.0f));
    const Entity car = scene.spawn(VehicleKind::BeigeSedan, standing_at_x(VehicleKind::BeigeSedan, 0.0f), paint);
    const Entity heli = scene.spawn(VehicleKind::Helicopter, standing_at_x(VehicleKind::Helicopter, 24.0f), std::nullopt);
    const Entity cam = scene.camera({12.0f, kSceneFloorY + 38.0f, -26.0f}, {12.0f, kSceneFloorY + 3.0f, 2.0f});
    scene.seconds(1.0f);  // settle on the springs
    const float ground = scene.position(heli).y;

    auto& drive = *scene.world().get_mut<vehicles::VehicleInput>(car);
    drive.throttle = 0.4f;
    drive.steer = 1.0f;
    scene.world().get_mut<vehicles::VehicleInput>(heli)->power = 1.0f;
    scene.seconds(3.0f);
    scene.world().get_mut<vehicles::VehicleInput>(heli)->power = 0.0f;  // hands off: it hovers
    scene.seconds(4.0f);

    const std::optional<eng::Screenshot> first = scene.picture(cam);
    ASSERT_TRUE(first) << "the camera's picture arrives";
    const glm::vec3 car_then = scene.position(car);
    const glm::vec3 heli_then = scene.position(heli);
    const float rotor_then = scene.rotor_angle(heli);
    scene.seconds(1.0f);
    const std::optional<eng::Screenshot> second = scene.picture(cam);
    ASSERT_TRUE(second);
    ASSERT_EQ(first->width, kSize.x);
    ASSERT_EQ(second->width, kSize.x);
    test::keep_picture(*first, "vehicle_scene_a");
    test::keep_picture(*second, "vehicle_scene_b");

    // The car went on round its circle, still on its wheels, its front wheels turned to the
    // right (+X at the front) and the rear ones straight. A wheel's axle is its +X: the
    // rolling turns about it, so only the steering moves it.
    const glm::vec3 car_now = scene.position(car);
    EXPECT_GT(glm::distance(glm::vec2(car_now.x, car_now.z), glm::vec2(car_then.x, car_then.z)), 3.0f);
    const vehicles::Vehicle& sedan = scene.vehicle(car);
    EXPECT_EQ(sedan.grounded_wheels, sedan.wheels.size());
    EXPECT_GT(sedan.steer_angle, 0.2f);
    std::size_t wheels_seen = 0;
    scene.world().query<const vehicles::WheelVisual&, const eng::Transform&>().each(
        [&](const vehicles::WheelVisual& wv, const eng::Transform& t) {
            if (wv.vehicle != car) return;
            ++wheels_seen;
            const glm::vec3 axle = t.rotation * glm::vec3(1.0f, 0.0f, 0.0f);
            const bool front = sedan.wheels[wv.wheel].steers;
            EXPECT_NEAR(axle.z, front ? std::sin(sedan.steer_angle) : 0.0f, 0.02f) << "wheel " << wv.wheel;
        });
    EXPECT_EQ(wheels_seen, sedan.wheels.size());

    // The helicopter hangs well above the ground and stays put while its rotor turns on.
    const glm::vec3 heli_now = scene.position(heli);
    EXPECT_GT(heli_now.y, ground + 2.0f);
    EXPECT_EQ(scene.vehicle(heli).grounded_wheels, 0u);
    EXPECT_LT(glm::distance(heli_now, heli_then), 0.5f);
    EXPECT_GT(scene.rotor_angle(heli) - rotor_then, 4.0f * std::numbers::pi_v<float>) << "two turns a second at least";

    // On screen: the paint shows in both pictures, around where the car is each time, and
    // not in the same place.
    const Picture a{*first}, b{*second};
    const float paint_hue = test::hue(kPaintSrgb, 0.35f).value();
    const Patch patch_a = paint_patch(a, paint_hue), patch_b = paint_patch(b, paint_hue);
    ASSERT_GT(patch_a.count, 200u);
    ASSERT_GT(patch_b.count, 200u);
    const glm::vec2 car_a = scene.on_screen(cam, car_then), car_b = scene.on_screen(cam, car_now);
    EXPECT_LT(glm::distance(patch_a.centre, car_a), 25.0f);
    EXPECT_LT(glm::distance(patch_b.centre, car_b), 25.0f);
    EXPECT_GT(glm::distance(patch_a.centre, patch_b.centre), 15.0f);
    // The pictures differ where the car was and is, and over the rotor; far from both, the
    // floor and sky are the same.
    EXPECT_GT(changed_near(a, b, car_a, 20), 150u);
    EXPECT_GT(changed_near(a, b, car_b, 20), 150u);
    const std::optional<glm::vec3> hub = scene.rotor_hub(heli);
    ASSERT_TRUE(hub);
    EXPECT_GT(changed_near(a, b, scene.on_screen(cam, *hub), 25), 40u);
    EXPECT_LT(changed_near(a, b, {40.0f, 40.0f}, 30), 10u) << "a corner far from both";
}

}  // namespace
