// A crash on screen: a sedan driven into a wall on real physics, drawn through the app. The
// pictures must show its dented nose with the bumper lying on the ground, the burnt-out wreck
// black, the repaired car in its paint with black trim again, and at night its headlights on
// the road ahead. With QUILL_SHOT_DIR set they are kept there as vehicle_crash_*.png.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/colour.h"
#include "support/crash_scene.h"
#include "support/gl.h"
#include "support/picture.h"
#include "vehicles/parts.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"

namespace {

using namespace test::crash;

float hue_distance(float a, float b) {
    const float d = std::abs(a - b);
    return std::min(d, 360.0f - d);
}

using test::Picture;

// How many of the picture's pixels show the paint.
std::size_t paint_pixels(const Picture& p) {
    const float paint_hue = test::hue(kPaintSrgb, 0.35f).value();
    std::size_t n = 0;
    for (int y = 0; y < int(p.shot.height); ++y)
        for (int x = 0; x < int(p.shot.width); ++x) {
            const std::optional<float> h = test::hue(p.at(x, y), 0.35f);
            n += h && hue_distance(*h, paint_hue) < 20.0f;
        }
    return n;
}

// The mean brightness (0..1) of the pixels within `radius` of `centre`.
float brightness_near(const Picture& p, glm::vec2 centre, int radius) {
    float sum = 0.0f;
    int n = 0;
    for (int y = std::max(0, int(centre.y) - radius); y <= std::min(int(p.shot.height) - 1, int(centre.y) + radius); ++y)
        for (int x = std::max(0, int(centre.x) - radius); x <= std::min(int(p.shot.width) - 1, int(centre.x) + radius);
             ++x) {
            const glm::vec3 c = p.at(x, y);
            sum += (c.r + c.g + c.b) / 3.0f;
            ++n;
        }
    return n > 0 ? sum / float(n) : 0.0f;
}

// Pixels within `radius` of `centre` that are black.
std::size_t black_near(const Picture& p, glm::vec2 centre, int radius) {
    std::size_t n = 0;
    for (int y = std::max(0, int(centre.y) - radius); y <= std::min(int(kSize.y) - 1, int(centre.y) + radius); ++y)
        for (int x = std::max(0, int(centre.x) - radius); x <= std::min(int(kSize.x) - 1, int(centre.x) + radius);
             ++x) {
            const glm::vec3 c = p.at(x, y);
            n += std::max({c.r, c.g, c.b}) < 0.15f;
        }
    return n;
}

using test::changed_near;

TEST(VehiclesCrashSceneGl, ASedanHitsAWallBurnsOutIsRepairedAndLightsTheRoadAtNight) {
    ASSERT_TRUE(test::has_gl());
    Scene scene;
    const Entity car = scene.spawn(standing(VehicleKind::BeigeSedan, 0.0f));
    const Entity cam = scene.camera();
    scene.seconds(1.0f);  // settle on the springs
    const glm::vec3 bumper_local = scene.world().get<vehicles::VehiclePart>(*scene.part(car, PartId::FrontBumper))->centre;

    // Flat out at the wall, 24 m ahead.
    scene.world().get_mut<vehicles::VehicleInput>(car)->throttle = 1.0f;
    scene.world().get_mut<eng::LinearVelocity>(car)->value = {0.0f, 0.0f, -15.0f};
    scene.seconds(2.0f);
    // Backing off a little shows what fell under the nose.
    scene.world().get_mut<vehicles::VehicleInput>(car)->throttle = -1.0f;
    scene.seconds(1.0f);
    scene.world().get_mut<vehicles::VehicleInput>(car)->throttle = 0.0f;
    scene.seconds(2.5f);  // the bits come to rest

    // From the front left, over the wall's end.
    const glm::vec3 nose = scene.world_point(car, {0.0f, 0.0f, -2.2f});
    scene.aim(cam, nose + glm::vec3(-6.5f, 3.0f, 2.5f), nose + glm::vec3(0.0f, -0.3f, 0.5f));
    const eng::Screenshot crashed = scene.picture(cam, "vehicle_crash_a_wall");
    ASSERT_EQ(crashed.width, kSize.x);
    EXPECT_GT(scene.vehicle(car).last_impact, 10.0f);
    EXPECT_GT(scene.deepest_dent(car), 0.05f) << "the nose is crumpled";
    const std::optional<Entity> bumper = scene.loose("front bumper");
    ASSERT_TRUE(bumper) << "the bumper came off";
    const glm::vec3 lying = scene.world().get<eng::GlobalTransform>(*bumper)->transform_point(bumper_local);
    EXPECT_LT(lying.y, kFloorY + 0.4f) << "on the ground";
    const Picture a{crashed};
    const glm::vec2 bumper_seen = scene.on_screen(cam, lying);
    ASSERT_TRUE(a.inside(bumper_seen));
    EXPECT_LT(brightness_near(a, bumper_seen, 2), 0.35f) << "the black bumper on the grey road";
    const std::size_t paint_whole = paint_pixels(a);
    EXPECT_GT(paint_whole, 1500u);

    // Engine gone: it burns for seven seconds, then goes up and stays a black wreck.
    scene.vehicle(car).engine_health = 0.0f;
    scene.seconds(8.0f);
    ASSERT_TRUE(scene.vehicle(car).wrecked);
    const eng::Screenshot wreck = scene.picture(cam, "vehicle_crash_b_wreck");
    const Picture b{wreck};
    EXPECT_LT(paint_pixels(b), paint_whole / 20) << "no paint left on the wreck";
    const glm::vec2 door_seen = scene.on_screen(cam, scene.world_point(car, {-0.9f, 0.0f, -0.3f}));
    ASSERT_TRUE(b.inside(door_seen));
    EXPECT_LT(brightness_near(b, door_seen, 3), 0.2f) << "the side is black";

    // Mended where it stands: paint back on the body and doors, the trim black again, the nose
    // smooth and its bumper on; the loose one still lies on the road.
    scene.world().resource_mut<eng::Messages<vehicles::RepairVehicle>>()->write(vehicles::RepairVehicle{car});
    scene.seconds(2.0f);  // back up on the wheel it got back
    const eng::Screenshot mended = scene.picture(cam, "vehicle_crash_c_repaired");
    const Picture c{mended};
    EXPECT_FALSE(scene.vehicle(car).wrecked);
    EXPECT_EQ(scene.deepest_dent(car), 0.0f);
    EXPECT_GT(paint_pixels(c), 20 * std::max<std::size_t>(paint_pixels(b), 1)) << "the paint is back";
    EXPECT_GT(brightness_near(c, door_seen, 3), 0.25f);
    // The bumper's end on the camera's side, in front of the left wing.
    const glm::vec3 bumper_half = scene.world().get<vehicles::VehiclePart>(*scene.part(car, PartId::FrontBumper))->half_extents;
    const glm::vec2 front =
        scene.on_screen(cam, scene.world_point(car, bumper_local + glm::vec3(0.15f - bumper_half.x, 0.0f, 0.0f)));
    ASSERT_TRUE(c.inside(front));
    EXPECT_GT(black_near(c, front, 3), 15u) << "the bumper is back, trim black";
    EXPECT_GT(changed_near(a, c, scene.on_screen(cam, nose), 25), 100u) << "the nose looks different mended";
    // It shares its mesh with the mended one, so it is straightened too, but stays where it fell.
    ASSERT_TRUE(scene.loose("front bumper"));
    const glm::vec3 still = scene.world().get<eng::GlobalTransform>(*bumper)->transform_point(bumper_local);
    EXPECT_LT(glm::distance(still, lying), 0.1f) << "the loose bumper stayed";

    // At midnight, parked with the driver in: the beams light the road ahead, not beside it.
    scene.world().resource_mut<eng::Messages<vehicles::ResetVehicle>>()->write(
        vehicles::ResetVehicle{car, std::pair{standing(VehicleKind::BeigeSedan, 20.0f), 0.0f}});
    scene.world().resource_mut<sky::TimeOfDay>()->time = 0.0f;
    scene.world().get_mut<eng::DirectionalLight>(scene.sun)->illuminance = 0.0f;
    scene.world().insert_resource(eng::AmbientLight{glm::vec3(1.0f), 20.0f});
    scene.seconds(1.5f);
    const glm::vec3 car_at = scene.world_point(car, glm::vec3(0.0f));
    scene.aim(cam, car_at + glm::vec3(0.0f, 5.0f, 7.0f), car_at + glm::vec3(0.0f, -1.0f, -8.0f));
    const eng::Screenshot night = scene.picture(cam, "vehicle_crash_d_night");
    const Picture d{night};
    const glm::vec3 road_y(0.0f, kFloorY - car_at.y, 0.0f);
    const glm::vec2 ahead = scene.on_screen(cam, car_at + road_y + glm::vec3(0.0f, 0.0f, -9.0f));
    const glm::vec2 beside = scene.on_screen(cam, car_at + road_y + glm::vec3(-5.0f, 0.0f, -4.0f));
    ASSERT_TRUE(d.inside(ahead));
    ASSERT_TRUE(d.inside(beside));
    const float lit = brightness_near(d, ahead, 6), dark = brightness_near(d, beside, 6);
    EXPECT_GT(lit, 0.15f);
    EXPECT_GT(lit, 3.0f * dark) << lit << " ahead against " << dark << " beside";
}

}  // namespace
