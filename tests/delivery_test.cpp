// Deliveries: where one can arrive, the autopilot's step and the inbound chip.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "delivery/delivery.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "support/roads.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;
using eng::Entity;

// A ray query that answers every ray with the same hit (or none) and remembers
// what it was asked.
struct StubSpatial {
    struct Ray {
        glm::vec3 origin, direction;
        float max;
        std::vector<Entity> excluded;
        bool solid;
    };
    std::optional<eng::RayHit> hit;
    mutable std::vector<Ray> rays;

    std::optional<eng::RayHit> raycast(glm::vec3 origin, glm::vec3 direction, float max, const eng::QueryFilter& filter,
                                       bool solid) const {
        rays.push_back({origin, direction, max, filter.excluded, solid});
        if (hit && hit->distance <= max) return hit;
        return std::nullopt;
    }
};

eng::RayHit wall(float distance, glm::vec3 normal = {0, 0, 1}) {
    eng::RayHit h;
    h.distance = distance;
    h.normal = normal;
    return h;
}

// A vehicle at `at` facing -z turned by `yaw`.
eng::GlobalTransform placed(glm::vec3 at, float yaw = 0.0f) {
    eng::GlobalTransform t;
    t.m = glm::translate(glm::mat4(1.0f), at) * glm::mat4_cast(glm::angleAxis(yaw, glm::vec3(0, 1, 0)));
    return t;
}

const Entity kVan = Entity::from_bits(0x0000000100000007ull);

struct Step {
    vehicles::VehicleInput input;
    bool arrived;
};

Step step(const StubSpatial& spatial, glm::vec3 velocity, glm::vec2 target, float max_speed, float stop,
          const eng::GlobalTransform& at = placed({0, 0, 0})) {
    Step s;
    s.input.handbrake = true;
    s.input.boost = true;  // both cleared by the step
    s.arrived =
        delivery::drive_toward(s.input, spatial, kVan, 1.0f, 2.0f, at, velocity, target.x, target.y, max_speed, stop);
    return s;
}

}  // namespace

TEST(DeliveryRoads, LoopsAreSkippedAndOnlyRoadsNearerThan80MetresCount) {
    const std::vector<worldgen::Road> roads{
        test::road({{-100, 0, 10}, {100, 0, 10}, {0, 0, 60}, {-100, 0, 10}}),  // a loop, however near
        test::road({{-100, 0, 80}, {100, 0, 80}}),                             // exactly 80 m
        test::road({{-100, 0, -79.9f}, {100, 0, -79.9f}}),
        test::road({{30, 0, 0}, {30, 0, 0}}),                          // two points with equal ends: measured
        test::road({{-100, 0, 10}, {100, 0, 10}, {-100, 0, 10.5f}}),   // ends apart: no loop
        test::road({{-200, 0, -200}, {200, 0, -200}, {200, 0, 200}}),  // round the point, 200 m off
        test::road({{1000, 0, 1000}, {1200, 0, 1000}}),
    };
    const std::vector<delivery::RoadCandidate> near = delivery::roads_near(roads, {0, 55, 0});
    ASSERT_EQ(near.size(), 3u);
    EXPECT_EQ(near[0].road, 2u);
    EXPECT_NEAR(near[0].distance, 79.9f, 1e-4f);
    EXPECT_NEAR(near[0].along, 100.0f, 1e-3f);
    EXPECT_EQ(near[1].road, 3u);
    EXPECT_NEAR(near[1].distance, 30.0f, 1e-4f);
    EXPECT_EQ(near[2].road, 4u);
    EXPECT_NEAR(near[2].distance, 10.0f, 1e-4f);
    EXPECT_TRUE(delivery::roads_near({}, {0, 0, 0}).empty());

    // The iterator hands them out one at a time and stays at the end.
    delivery::RoadIterator it{roads};
    EXPECT_EQ(delivery::next_road_near(it, {0, 0, 0})->road, 2u);
    EXPECT_EQ(delivery::next_road_near(it, {0, 0, 0})->road, 3u);
    EXPECT_EQ(delivery::next_road_near(it, {0, 0, 0})->road, 4u);
    EXPECT_FALSE(delivery::next_road_near(it, {0, 0, 0}));
    EXPECT_FALSE(delivery::next_road_near(it, {0, 0, 0}));
}

TEST(DeliveryDrive, SteersAgainstTheTurnAngle) {
    const StubSpatial open;
    struct Case {
        const char* why;
        glm::vec2 target;
        float steer;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{"straight ahead", {0, -50}, 0.0f},
                          {"a right angle to the right", {50, 0}, 1.0f},
                          {"a right angle to the left", {-50, 0}, -1.0f},
                          {"a little to the right", {5, -100}, -2.2f * std::atan2(-5.0f, 100.0f)},
                          {"on the spot: keep the heading", {0, 0}, 0.0f},
                          {"nowhere: keep the heading", {nan, 0}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Step s = step(open, {0, 0, 0}, c.target, 11.0f, 3.0f);
        EXPECT_NEAR(s.input.steer, c.steer, 1e-5f);
        EXPECT_FALSE(s.input.boost);
    }
    // A vehicle standing on its nose has no heading of its own: it takes (0, -1).
    eng::GlobalTransform nose = placed({0, 0, 0});
    nose.m = glm::mat4_cast(glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(1, 0, 0)));
    EXPECT_NEAR(step(open, {0, 0, 0}, {0, -50}, 11.0f, 3.0f, nose).input.steer, 0.0f, 1e-5f);
    EXPECT_NEAR(step(open, {0, 0, 0}, {50, 0}, 11.0f, 3.0f, nose).input.steer, 1.0f, 1e-5f);
}

TEST(DeliveryDrive, ThrottleHasADeadBandAndFirmSmallestValues) {
    const StubSpatial open;
    struct Case {
        const char* why;
        float speed;  // forward, m/s; the goal is far ahead and the cap 11 m/s
        float throttle;
    };
    const Case cases[] = {{"well below the cap: full", 0.0f, 1.0f},
                          {"0.5 short: the least push", 10.5f, 0.15f},
                          {"0.41 short: still the least push", 10.59f, 0.15f},
                          {"1 short: in proportion", 10.0f, 0.3f},
                          {"0.2 short: coast", 10.8f, 0.0f},
                          {"0.5 over: coast", 11.5f, 0.0f},
                          {"0.7 over: the least brake", 11.7f, -0.2f},
                          {"2 over: in proportion", 13.0f, -0.5f},
                          {"far over: full brake", 30.0f, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const Step s = step(open, {0, 0, -c.speed}, {0, -500}, 11.0f, 3.0f);
        EXPECT_NEAR(s.input.throttle, c.throttle, 1e-4f);
        EXPECT_FALSE(s.input.handbrake);
        EXPECT_FALSE(s.arrived);
    }
}

TEST(DeliveryDrive, BrakesHardNearTheGoalThenStopsWithTheHandbrake) {
    const StubSpatial open;
    const Step rolling = step(open, {0, 0, -5}, {0, -2}, 11.0f, 3.0f);
    EXPECT_EQ(rolling.input.throttle, -1.0f);
    EXPECT_FALSE(rolling.input.handbrake);
    EXPECT_FALSE(rolling.arrived);

    const Step slow = step(open, {0, 0, -1}, {0, -2}, 11.0f, 3.0f);
    EXPECT_EQ(slow.input.throttle, 0.0f);
    EXPECT_TRUE(slow.input.handbrake);
    EXPECT_TRUE(slow.arrived);

    // Leaving, with no stop distance, it never arrives.
    const Step leaving = step(open, {0, 0, 0}, {0, 0}, 17.0f, 0.0f);
    EXPECT_FALSE(leaving.arrived);
}

TEST(DeliveryDrive, WallsAheadCapTheSpeedButTheGroundDoesNot) {
    struct Case {
        const char* why;
        std::optional<eng::RayHit> hit;
        float throttle;  // at 2.5 m/s, seeing 7 m ahead, the goal far off
    };
    const Case cases[] = {
        {"a clear road", std::nullopt, 1.0f},
        {"a wall at 6.5 m: 3.2 m/s", wall(6.5f), 0.3f * (3.2f - 2.5f)},
        {"a wall at 2 m: stand", wall(2.0f), -0.25f * 2.5f},
        {"a slope ahead is ground", wall(3.0f, glm::normalize(glm::vec3(0, 1, 0.3f))), 1.0f},
        {"a steep bank is a wall", wall(6.5f, glm::normalize(glm::vec3(0, 0.6f, 0.8f))), 0.3f * (3.2f - 2.5f)},
        {"a wall past the look-ahead", wall(7.5f), 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StubSpatial spatial;
        spatial.hit = c.hit;
        const Step s = step(spatial, {0, 0, -2.5f}, {0, -500}, 11.0f, 3.0f);
        EXPECT_NEAR(s.input.throttle, c.throttle, 1e-4f);
    }
    EXPECT_NEAR(delivery::slowed_for_obstacle(11.0f, 6.5f), 3.2f, 1e-5f);
    EXPECT_EQ(delivery::slowed_for_obstacle(11.0f, 1.0f), 0.0f);
}

// Three solid rays along the heading from the front, left, middle and right,
// reaching further the faster the vehicle goes, none of them seeing the vehicle
// itself.
TEST(DeliveryDrive, LooksAheadWithThreeRaysFromTheFront) {
    StubSpatial spatial;
    const eng::GlobalTransform at = placed({10, 1, 20}, std::numbers::pi_v<float> / 2.0f);  // facing -x
    vehicles::VehicleInput input;
    delivery::drive_toward(input, spatial, kVan, 1.0f, 2.0f, at, {-5, 0, 0}, -500.0f, 20.0f, 11.0f, 3.0f);
    ASSERT_EQ(spatial.rays.size(), 3u);
    const glm::vec3 centre{10.0f - 2.4f, 1.4f, 20.0f};
    const glm::vec3 side{0.0f, 0.0f, -0.6f};  // the x axis of a vehicle facing -x is -z
    const glm::vec3 origins[] = {centre - side, centre, centre + side};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const StubSpatial::Ray& r = spatial.rays[i];
        EXPECT_NEAR(glm::distance(r.origin, origins[i]), 0.0f, 1e-4f);
        EXPECT_NEAR(glm::distance(r.direction, glm::vec3(-1, 0, 0)), 0.0f, 1e-5f);
        EXPECT_NEAR(r.max, 5.0f * 1.2f + 4.0f, 1e-4f);
        EXPECT_EQ(r.excluded, std::vector<Entity>{kVan});
        EXPECT_TRUE(r.solid);
    }
    // Reversing reaches no further than standing.
    spatial.rays.clear();
    delivery::drive_toward(input, spatial, kVan, 1.0f, 2.0f, at, {5, 0, 0}, -500.0f, 20.0f, 11.0f, 3.0f);
    EXPECT_NEAR(spatial.rays.at(0).max, 4.0f, 1e-5f);
}

TEST(DeliveryChip, EachRootGetsOneHiddenEmptyChip) {
    eng::World w;
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    const Entity a = w.spawn(ui::Node{}, hud::HudRoot{});
    const Entity b = w.spawn(ui::Node{}, hud::HudRoot{});
    delivery::build_added_ui(commands, a);
    delivery::build_added_ui(commands, b);
    queue.apply(w);
    std::vector<Entity> parents;
    w.query<Entity, const delivery::InboundChip&, const ui::Node&, const eng::ChildOf&>().each(
        [&](Entity chip, const delivery::InboundChip&, const ui::Node& n, const eng::ChildOf& up) {
            parents.push_back(up.parent);
            EXPECT_EQ(n.display, ui::Display::None);
            const eng::Children* kids = w.get<eng::Children>(chip);
            ASSERT_NE(kids, nullptr);
            ASSERT_EQ(kids->size(), 1u);
            const Entity text = *kids->begin();
            EXPECT_TRUE(w.has<delivery::InboundText>(text));
            EXPECT_EQ(w.get<ui::Text>(text)->text, "");
            EXPECT_EQ(w.get<ui::TextFont>(text)->size, 13.0f);
            const glm::vec4 ink = w.get<ui::TextColor>(text)->color;
            EXPECT_NEAR(ink.r, 0.0608f, 1e-5f);
            EXPECT_NEAR(ink.g, 0.1312f, 1e-5f);
            EXPECT_NEAR(ink.b, 0.18f, 1e-5f);
        });
    std::sort(parents.begin(), parents.end());
    std::vector<Entity> roots{a, b};
    std::sort(roots.begin(), roots.end());
    EXPECT_EQ(parents, roots);
}
