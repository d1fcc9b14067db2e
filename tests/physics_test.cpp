#include <LinearMath/btAlignedAllocator.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <iterator>
#include <map>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "engine/log.h"
#include "engine/physics.h"
#include "engine/physics/body_state.h"
#include "engine/physics/capsule_triangle.h"
#include "engine/physics/fixed_epoch.h"
#include "engine/physics/kept_region.h"
#include "engine/physics/shortcuts.h"
#include "support/allocations.h"

namespace {

using eng::BodyDesc;
using eng::Collider;
using eng::PhysicsWorld;
using eng::RigidBody;

using eng::Entity;

constexpr float kStep = 1.0f / 64.0f;

constexpr Entity E(std::uint32_t i) { return Entity{i, 0}; }
constexpr int kSubsteps = 4;

void run(PhysicsWorld& w, int steps) {
    for (int i = 0; i < steps; ++i) w.step(kStep, kSubsteps);
}

BodyDesc body(RigidBody kind, Collider c, glm::vec3 at) {
    BodyDesc d;
    d.kind = kind;
    d.collider = std::move(c);
    d.position = at;
    return d;
}

eng::BodyId ground(PhysicsWorld& w, Entity key = E(1000)) {
    return w.add_body(key, body(RigidBody::Static, Collider::cuboid(40, 2, 40), {0, -1, 0}));
}

// 33 × 33 heights over 64 m: flat at 2 m in the middle, a hill in one corner so the range is not centred.
std::vector<float> field_heights() {
    std::vector<float> h(33 * 33, 2.0f);
    for (int r = 28; r < 33; ++r)
        for (int c = 28; c < 33; ++c) h[r * 33 + c] = 9.0f;
    return h;
}

float angle_from_upright(glm::quat q) { return std::acos(std::clamp((q * glm::vec3(0, 1, 0)).y, -1.0f, 1.0f)); }

TEST(Physics, BoxOnHeightfieldRestsAtItsHeightAndSleeps) {
    PhysicsWorld w;
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64});
    ASSERT_TRUE(field) << field.error();
    w.add_body(E(1), body(RigidBody::Static, field.value(), {0, 0, 0}));
    const auto box = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {0.3f, 5, -0.7f}));
    bool slept = false;
    for (int i = 0; i < 64 * 6 && !slept; ++i) {
        w.step(kStep, kSubsteps);
        slept = w.is_sleeping(box);
    }
    EXPECT_TRUE(slept);
    EXPECT_NEAR(w.position(box).y, 2.5f, 0.05f);
    EXPECT_NEAR(w.position(box).x, 0.3f, 0.15f);
}

TEST(Physics, RemovedHeightfieldCellLetsABoxFallThrough) {
    PhysicsWorld w;
    // Cells around the middle (columns and rows 15 and 16 span x, z in [-2, 2]) are removed.
    std::vector<bool> removed(32 * 32, false);
    for (int r = 15; r <= 16; ++r)
        for (int c = 15; c <= 16; ++c) removed[r * 32 + c] = true;
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64}, removed, true);
    ASSERT_TRUE(field) << field.error();
    w.add_body(E(1), body(RigidBody::Static, field.value(), {0, 0, 0}));
    const auto through = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {0, 5, 0}));
    const auto beside = w.add_body(E(3), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {8, 5, 8}));
    run(w, 128);
    EXPECT_LT(w.position(through).y, 0.0f);
    EXPECT_NEAR(w.position(beside).y, 2.5f, 0.05f);
    // A ray finds no ground in the hole and the same ground beside it.
    EXPECT_FALSE(w.raycast({1, 20, 1}, {0, -1, 0}, 30, {.mask = 0xFFFFFFFFu, .excluded = {E(2), E(3)}}));
    auto hit = w.raycast({-6, 20, 3}, {0, -1, 0}, 30);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, 2.0f, 1e-3f);

    // A field big enough for Bullet's ray grid, one cell (row 70, column 40) removed.
    PhysicsWorld big;
    std::vector<bool> one(128 * 128, false);
    one[70 * 128 + 40] = true;
    auto wide = Collider::heightfield(std::vector<float>(129 * 129, 1.0f), 129, 129, {128, 1, 128}, one);
    ASSERT_TRUE(wide);
    big.add_body(E(1), body(RigidBody::Static, wide.value(), {0, 0, 0}));
    EXPECT_FALSE(big.raycast({40.5f - 64, 10, 70.5f - 64}, {0, -1, 0}, 20));
    EXPECT_FALSE(big.raycast_all({40.5f - 64, 10, 70.5f - 64}, {0, -1, 0}, 20).size());
    EXPECT_TRUE(big.raycast({41.5f - 64, 10, 70.5f - 64}, {0, -1, 0}, 20));
    // A slanted ray over the hole finds the ground beyond it.
    auto beyond = big.raycast({40.5f - 64, 1.5f, 70.5f - 64}, {1, -0.5f, 0}, 20);
    ASSERT_TRUE(beyond);
    EXPECT_GT(beyond->point.x, 41.0f - 64);
}

TEST(Physics, HeightfieldWithAndWithoutHolesSharesOneSurface) {
    // Rough heights: where the two ways of cutting a cell differ, the ray heights would too.
    std::vector<float> h(9 * 9);
    for (int i = 0; i < 81; ++i) h[i] = float((i * 37) % 11) * 0.5f - 1.0f;
    std::vector<bool> removed(64, false);
    removed[63] = true;
    auto whole = Collider::heightfield(h, 9, 9, {16, 2, 16});
    auto holed = Collider::heightfield(h, 9, 9, {16, 2, 16}, removed);
    ASSERT_TRUE(whole && holed);
    PhysicsWorld a, b;
    a.add_body(E(1), body(RigidBody::Static, whole.value(), {5, 1, -3}));
    b.add_body(E(1), body(RigidBody::Static, holed.value(), {5, 1, -3}));
    for (float x = -2.7f; x < 11.0f; x += 0.9f)
        for (float z = -10.3f; z < 3.0f; z += 1.1f) {
            auto ha = a.raycast({x, 50, z}, {0, -1, 0}, 100);
            auto hb = b.raycast({x, 50, z}, {0, -1, 0}, 100);
            ASSERT_TRUE(ha) << x << "," << z;
            if (!hb) continue;  // the removed corner cell
            EXPECT_NEAR(ha->point.y, hb->point.y, 1e-3f) << x << "," << z;
        }
    // Heights are absolute: the corner (row 0, column 0) is 1 m above the body plus its height × 2.
    auto corner = a.raycast({5 - 8 + 1e-3f, 50, -3 - 8 + 1e-3f}, {0, -1, 0}, 100);
    ASSERT_TRUE(corner);
    EXPECT_NEAR(corner->point.y, 1.0f + 2.0f * h[0], 0.02f);
}

TEST(Physics, RayCastHonoursMasksAndExclusions) {
    PhysicsWorld w;
    auto add = [&](Entity k, float x, std::uint32_t layer) {
        BodyDesc d = body(RigidBody::Static, Collider::cuboid(1, 1, 1), {x, 0, 0});
        d.layers = {layer, 0xFFFFFFFFu};
        return w.add_body(k, d);
    };
    add(E(1), 2, 1);
    add(E(2), 5, 2);
    add(E(3), 8, 4);
    struct Case {
        std::uint32_t mask;
        std::vector<Entity> excluded;
        std::optional<Entity> expect;
        float distance;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, {}, E(1), 11.5f},     {~1u, {}, E(2), 14.5f},
        {0xFFFFFFFFu, {E(1), E(2)}, E(3), 17.5f}, {1u | 4u, {E(1)}, E(3), 17.5f},
        {8u, {}, std::nullopt, 0},          {0xFFFFFFFFu, {E(1), E(2), E(3)}, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        auto hit = w.raycast({-10, 0.1f, 0.2f}, {2, 0, 0}, 100, {c.mask, c.excluded});
        ASSERT_EQ(hit.has_value(), c.expect.has_value()) << c.mask;
        if (!hit) continue;
        EXPECT_EQ(hit->entity, *c.expect);
        EXPECT_EQ(hit->body, *c.expect);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
        EXPECT_NEAR(hit->normal.x, -1.0f, 1e-4f);
        EXPECT_NEAR(hit->point.x, -10 + c.distance, 1e-3f);
    }
    auto all = w.raycast_all({-10, 0.1f, 0.2f}, {1, 0, 0}, 100, {~2u, {}});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].entity, E(1));
    EXPECT_EQ(all[1].entity, E(3));
    EXPECT_FALSE(w.raycast({-10, 0, 0}, {1, 0, 0}, 11.0f));  // too short to reach

    // From inside a box: a solid ray hits it at once, a hollow one sees the next box's face.
    auto solid = w.raycast({2.2f, 0, 0}, {1, 0, 0}, 100);
    ASSERT_TRUE(solid);
    EXPECT_EQ(solid->entity, E(1));
    EXPECT_EQ(solid->distance, 0.0f);
    EXPECT_EQ(solid->normal, glm::vec3(-1, 0, 0));
    auto hollow = w.raycast({2.2f, 0, 0}, {1, 0, 0}, 100, {}, false);
    ASSERT_TRUE(hollow);
    EXPECT_EQ(hollow->entity, E(2));
    EXPECT_EQ(w.raycast({2.2f, 0, 0}, {1, 0, 0}, 100, {0xFFFFFFFFu, {E(1)}})->entity, E(2));
    auto through = w.raycast_all({2.2f, 0, 0}, {1, 0, 0}, 100);
    ASSERT_EQ(through.size(), 3u);
    EXPECT_EQ(through[0].entity, E(1));
    EXPECT_EQ(through[0].distance, 0.0f);
}

TEST(Physics, RayCastWithAPredicateTakesTheNearestHitItAccepts) {
    PhysicsWorld w;
    for (int k = 1; k <= 3; ++k) w.add_body(E(k), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {3.0f * float(k), 0, 0}));
    struct Case {
        std::vector<Entity> refused;
        std::optional<Entity> expect;
        float distance;
    };
    for (const Case& c : {Case{{}, E(1), 12.5f}, Case{{E(1)}, E(2), 15.5f}, Case{{E(1), E(2)}, E(3), 18.5f},
                          Case{{E(1), E(2), E(3)}, std::nullopt, 0.0f}}) {
        auto accept = [&](Entity entity, Entity owner) {
            EXPECT_EQ(entity, owner);
            return std::find(c.refused.begin(), c.refused.end(), entity) == c.refused.end();
        };
        const auto hit = w.raycast({-10, 0.1f, 0.2f}, {1, 0, 0}, 100, {}, true, accept);
        ASSERT_EQ(hit.has_value(), c.expect.has_value()) << c.refused.size();
        if (!hit) continue;
        EXPECT_EQ(hit->entity, *c.expect);
        EXPECT_NEAR(hit->distance, c.distance, 1e-3f);
    }
    // The filter still applies first, and a refused box the ray starts in is passed by.
    EXPECT_EQ(w.raycast({-10, 0, 0}, {1, 0, 0}, 100, {0xFFFFFFFFu, {E(2)}}, true,
                        [](Entity e, Entity) { return e != E(1); })->entity,
              E(3));
    EXPECT_EQ(w.raycast({3.2f, 0, 0}, {1, 0, 0}, 100, {}, true, [](Entity e, Entity) { return e != E(1); })->entity,
              E(2));
}

TEST(Physics, OverlapQueriesFindExactlyTheCollidersInside) {
    PhysicsWorld w;
    // Small spheres on a line along x, one every 2 m, on alternating layers.
    for (int i = 0; i < 10; ++i) {
        BodyDesc d = body(RigidBody::Static, Collider::sphere(0.25f), {2.0f * float(i), 0, 0});
        d.layers = {i % 2 == 0 ? 1u : 2u, 0xFFFFFFFFu};
        w.add_body(E(std::uint32_t(i)), d);
    }
    auto sorted = [](std::vector<Entity> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    using V = std::vector<Entity>;
    const glm::quat none(1, 0, 0, 0);
    // A box from x = 3 to 9 holds spheres 2, 3 and 4 (at 4, 6, 8).
    EXPECT_EQ(sorted(w.overlap_box({6, 1, 1}, {6, 0, 0}, none)), (V{E(2), E(3), E(4)}));
    EXPECT_EQ(sorted(w.overlap_box({6, 1, 1}, {6, 0, 0}, none, {1u, {}})), (V{E(2), E(4)}));
    EXPECT_EQ(sorted(w.overlap_box({6, 1, 1}, {6, 0, 0}, none, {0xFFFFFFFFu, {E(3)}})), (V{E(2), E(4)}));
    // Turned a quarter about y, the same box covers only x in [5.5, 6.5].
    EXPECT_EQ(sorted(w.overlap_box({6, 1, 1}, {6, 0, 0}, glm::angleAxis(1.5707964f, glm::vec3(0, 1, 0)))), (V{E(3)}));
    EXPECT_EQ(sorted(w.overlap_sphere(2.5f, {10, 0, 0})), (V{E(4), E(5), E(6)}));
    EXPECT_EQ(sorted(w.overlap_cylinder(1.0f, 4.0f, {0, 0, 0}, none)), (V{E(0)}));
    // Lying along x, a 5 m cylinder reaches spheres 0, 1 and 2.
    EXPECT_EQ(sorted(w.overlap_cylinder(0.5f, 5.0f, {2, 0, 0}, glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1)))),
              (V{E(0), E(1), E(2)}));
    EXPECT_TRUE(w.overlap_sphere(0.5f, {1, 5, 0}).empty());
}

// An upright capsule of radius 0.33 and a 1 m segment reaches 0.83 m up and down from its centre
// and 0.33 m sideways; turned on its side it swaps the two.
TEST(Physics, CapsuleOverlapsFollowItsRoundedEndsAndItsTurn) {
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(2, 2, 2), {0, 0, 0}));
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64});
    ASSERT_TRUE(field) << field.error();
    w.add_body(E(2), body(RigidBody::Static, field.value(), {40, 0, 0}));
    using V = std::vector<Entity>;
    const glm::quat upright(1, 0, 0, 0);
    const glm::quat lying = glm::angleAxis(1.5707964f, glm::vec3(0, 0, 1));
    struct Case {
        glm::vec3 at;
        glm::quat turn;
        V expect;
    };
    const Case cases[] = {
        {{1.25f, 0, 0}, upright, {E(1)}},    // its side just inside the box's face at x = 1
        {{1.45f, 0, 0}, upright, {}},        // 0.12 m clear
        {{0, 1.7f, 0}, upright, {E(1)}},     // the lower end dips 0.13 m into the top
        {{0, 1.7f, 0}, lying, {}},           // on its side it clears the top by 0.37 m
        {{1.7f, 0, 0}, lying, {E(1)}},       // and reaches 0.83 m along x
        {{40, 2.7f, 0}, upright, {E(2)}},    // into the flat ground at 2 m
        {{40, 3.0f, 0}, upright, {}},        // standing 0.17 m above it
        {{40, 2.3f, 0}, lying, {E(2)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(w.overlap_capsule(0.33f, 1.0f, c.at, c.turn), c.expect) << c.at.x << " " << c.at.y;
        std::vector<eng::OverlapHit> hits{eng::OverlapHit{E(9), E(9)}};
        w.overlap_capsule(0.33f, 1.0f, c.at, c.turn, {}, hits);
        ASSERT_EQ(hits.size(), c.expect.size()) << "the buffer is cleared first";
        if (!hits.empty()) {
            EXPECT_EQ(hits.front().body, c.expect.front());
        }
    }
    // The filter leaves out what it excludes; a shape that is no capsule finds nothing.
    EXPECT_TRUE(w.overlap_capsule(0.33f, 1.0f, {1.25f, 0, 0}, upright, {0xFFFFFFFFu, {E(1)}}).empty());
    EXPECT_TRUE(w.overlap_capsule(0.0f, 1.0f, {0, 0, 0}, upright).empty());
    EXPECT_TRUE(w.overlap_capsule(0.33f, std::nanf(""), {0, 0, 0}, upright).empty());
    EXPECT_EQ(w.overlap_capsule(0.33f, 0.0f, {0, 1.2f, 0}, upright), (V{E(1)})) << "a bare ball";
}

// A saucer's beam over a herd: an upright cylinder 9 m round and 60 m tall about the origin.
// Bodies deep inside it, bodies grazing its side, a compound's parts each by its own shape, a
// body whose mass sits off its collider and the ground under it all answer as their shapes say.
TEST(Physics, OverlapsMeetWhatLiesDeepInsideAndEachPartByItsShape) {
    PhysicsWorld w;
    const glm::quat none(1, 0, 0, 0);
    w.add_body(E(1), body(RigidBody::Dynamic, Collider::sphere(0.4f), {0, 0, 0}));
    w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {8.0f, 20, 0}));
    w.add_body(E(3), body(RigidBody::Static, Collider::sphere(0.5f), {9.45f, 0, 0}));     // 0.05 m into the side
    w.add_body(E(4), body(RigidBody::Static, Collider::sphere(0.5f), {9.55f, 0, 0}));     // 0.05 m clear
    w.add_body(E(5), body(RigidBody::Static, Collider::sphere(0.5f), {6.75f, 0, 6.75f}));  // in its box, clear of its side
    w.add_body(E(9), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 30.55f, 0}));  // clear of its top
    BodyDesc parts = body(RigidBody::Dynamic,
                          Collider::compound({{{0, 0, 0}, none, Collider::cuboid(1, 1, 1)},
                                              {{4, 0, 0}, none, Collider::cuboid(1, 1, 1)}}),
                          {7.0f, -10, 0});
    parts.part_owners = {E(61), E(62)};
    w.add_body(E(6), parts);
    BodyDesc off = body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, -10, 0});
    off.center_of_mass = glm::vec3(0, 2, 0);
    w.add_body(E(7), off);
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64});
    ASSERT_TRUE(field) << field.error();
    w.add_body(E(8), body(RigidBody::Static, field.value(), {0, -31.5f, 0}));  // its ground 0.5 m over the foot

    std::vector<eng::OverlapHit> hits;
    w.overlap_cylinder(9.0f, 60.0f, {0, 0, 0}, none, {}, hits);
    std::map<Entity, Entity> found;
    for (const eng::OverlapHit& h : hits) EXPECT_TRUE(found.emplace(h.entity, h.body).second) << "each once";
    const std::map<Entity, Entity> expect{{E(1), E(1)}, {E(2), E(2)}, {E(3), E(3)},
                                          {E(61), E(6)}, {E(7), E(7)}, {E(8), E(8)}};
    EXPECT_EQ(found, expect);
    // The same shapes from the list-answering query, and the filter still applies.
    std::vector<Entity> listed = w.overlap_cylinder(9.0f, 60.0f, {0, 0, 0}, none, {0xFFFFFFFFu, {E(1), E(8)}});
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<Entity>{E(2), E(3), E(7), E(61)}));
    // Lifted clear of the ground, the beam's foot meets no field.
    w.overlap_cylinder(9.0f, 60.0f, {0, 1.0f, 0}, none, {}, hits);
    EXPECT_TRUE(std::none_of(hits.begin(), hits.end(), [](const eng::OverlapHit& h) { return h.body == E(8); }));
}

TEST(Physics, ContactImpulsesAppearOnImpactAndCollisionsStartAndEnd) {
    PhysicsWorld w;
    ground(w, E(100));
    const auto ball = w.add_body(E(7), body(RigidBody::Dynamic, Collider::sphere(0.5f), {0, 3, 0}));
    float impulse = 0.0f;
    int started = 0;
    for (int i = 0; i < 64; ++i) {
        w.step(kStep, kSubsteps);
        for (const auto& c : w.contacts()) {
            EXPECT_FALSE(c.sensor);
            ASSERT_FALSE(c.points.empty());
            impulse = std::max(impulse, c.total_normal_impulse);
            const eng::ContactPoint& p = c.points.front();
            EXPECT_NEAR(std::abs(p.normal.y), 1.0f, 1e-3f);
            EXPECT_NEAR(p.point.y, 0.0f, 0.05f);
        }
        started += int(w.collisions_started().size());
    }
    // The ball falls 2.5 m: about 7 m/s, 1 kg per 0.52 m³ of volume.
    EXPECT_GT(impulse, 1.0f);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(w.colliding_entities(E(7)), (std::vector<Entity>{E(100)}));
    w.set_position(ball, {0, 10, 0});
    w.step(kStep, kSubsteps);
    ASSERT_EQ(w.collisions_ended().size(), 1u);
    EXPECT_TRUE(w.colliding_entities(E(7)).empty());
}

// A step of four substeps runs Bullet just as four steps of one do: what it reports must be what
// those four report together, while bodies fall, land, roll, rest and fall asleep mid-step.
TEST(Physics, SubstepsReportWhatSingleStepsReportTogether) {
    auto scene = [](PhysicsWorld& w) {
        auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64}, {}, true);
        w.add_body(E(1), body(RigidBody::Static, field.value(), {0, 0, 0}));
        w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {0.3f, 4, -0.7f}));
        // Two parts: a manifold each against the field, both reported as one pair.
        auto pair = Collider::compound({{{-1, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)},
                                        {{1, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)}});
        w.add_body(E(3), body(RigidBody::Dynamic, pair, {6, 3, 5}));
        BodyDesc ball = body(RigidBody::Dynamic, Collider::sphere(0.5f), {-6, 5, 3});
        ball.restitution = {0.6f, eng::CombineRule::Max};
        ball.linear_velocity = {1.5f, 0, 0};
        w.add_body(E(4), ball);
        // Lands on the box.
        w.add_body(E(5), body(RigidBody::Dynamic, Collider::sphere(0.3f), {0.3f, 7, -0.7f}));
    };
    PhysicsWorld whole, single;
    scene(whole);
    scene(single);
    using Key = std::pair<Entity, Entity>;
    auto key = [](const eng::ContactPair& c) { return c.first < c.second ? Key{c.first, c.second} : Key{c.second, c.first}; };
    bool slept = false;
    int compared = 0;
    std::set<Key> before;
    for (int step = 0; step < 64 * 5; ++step) {
        whole.step(kStep, kSubsteps);
        // Per pair over the four single steps: the impulse, the fastest approach, and the most
        // and the sum of points and of manifolds any one of them had.
        struct Seen {
            float impulse = 0.0f, point_impulse = 0.0f;
            float approach = -std::numeric_limits<float>::infinity();
            std::size_t most_points = 0, all_points = 0;
            std::uint32_t most_manifolds = 0, all_manifolds = 0;
        };
        auto manifolds = [](const eng::ContactPair& c) {
            std::uint32_t n = 0;
            for (const auto& p : c.points) n = std::max(n, p.manifold + 1);
            return n;
        };
        std::map<Key, Seen> seen;
        for (int s = 0; s < kSubsteps; ++s) {
            single.step(kStep / kSubsteps, 1);
            for (const auto& c : single.contacts()) {
                Seen& k = seen[key(c)];
                k.impulse += c.total_normal_impulse;
                for (const auto& p : c.points) {
                    k.point_impulse += p.normal_impulse;
                    k.approach = std::max(k.approach, p.approach_speed);
                }
                k.most_points = std::max(k.most_points, c.points.size());
                k.all_points += c.points.size();
                k.most_manifolds = std::max(k.most_manifolds, manifolds(c));
                k.all_manifolds += manifolds(c);
            }
        }
        ASSERT_EQ(whole.contacts().size(), seen.size()) << "step " << step;
        for (const auto& c : whole.contacts()) {
            ASSERT_TRUE(seen.count(key(c))) << "step " << step;
            const Seen& want = seen[key(c)];
            const float tolerance = 1e-4f * (1.0f + want.impulse);
            EXPECT_NEAR(c.total_normal_impulse, want.impulse, tolerance) << "step " << step;
            // Each point once, with its impulse summed and its fastest approach of the step.
            float point_impulse = 0.0f, approach = -std::numeric_limits<float>::infinity();
            for (const auto& p : c.points) {
                point_impulse += p.normal_impulse;
                approach = std::max(approach, p.approach_speed);
            }
            EXPECT_NEAR(point_impulse, want.point_impulse, tolerance) << "step " << step;
            EXPECT_NEAR(approach, want.approach, 1e-4f) << "step " << step;
            EXPECT_GE(c.points.size(), want.most_points) << "step " << step;
            EXPECT_LE(c.points.size(), want.all_points) << "step " << step;
            EXPECT_GE(manifolds(c), want.most_manifolds) << "step " << step;
            EXPECT_LE(manifolds(c), want.all_manifolds) << "step " << step;
            EXPECT_TRUE(std::is_sorted(c.points.begin(), c.points.end(),
                                       [](const auto& x, const auto& y) { return x.manifold < y.manifold; }));
            ++compared;
        }
        // A pair touching in any substep touches in the step: events and lists follow from that.
        std::set<Key> now, began, stopped;
        for (const auto& [k, sum] : seen) now.insert(k);
        std::set_difference(now.begin(), now.end(), before.begin(), before.end(), std::inserter(began, began.end()));
        std::set_difference(before.begin(), before.end(), now.begin(), now.end(), std::inserter(stopped, stopped.end()));
        std::set<Key> whole_began, whole_stopped;
        for (const auto& e : whole.collisions_started()) whole_began.insert(e.first < e.second ? Key{e.first, e.second} : Key{e.second, e.first});
        for (const auto& e : whole.collisions_ended()) whole_stopped.insert(e.first < e.second ? Key{e.first, e.second} : Key{e.second, e.first});
        EXPECT_EQ(whole_began, began) << "step " << step;
        EXPECT_EQ(whole_stopped, stopped) << "step " << step;
        EXPECT_EQ(whole.collisions_started().size(), began.size());
        EXPECT_EQ(whole.collisions_ended().size(), stopped.size());
        for (std::uint32_t i = 1; i <= 5; ++i) {
            std::vector<Entity> partners;
            for (const Key& k : now)
                if (k.first == E(i) || k.second == E(i)) partners.push_back(k.first == E(i) ? k.second : k.first);
            std::sort(partners.begin(), partners.end());
            EXPECT_EQ(whole.colliding_entities(E(i)), partners) << "step " << step;
            const auto with = whole.colliding_with(E(i));
            EXPECT_EQ(std::vector<Entity>(with.begin(), with.end()), partners);
            // The pairs themselves, partner by partner.
            std::vector<Entity> listed;
            for (std::uint32_t at : whole.contacts_of(E(i))) {
                const eng::ContactPair& c = whole.contacts().at(at);
                ASSERT_TRUE(c.first == E(i) || c.second == E(i));
                listed.push_back(c.first == E(i) ? c.second : c.first);
            }
            EXPECT_EQ(listed, partners) << "step " << step;
        }
        before = now;
        slept = slept || whole.is_sleeping(whole.find(E(3)));
    }
    EXPECT_TRUE(slept);
    EXPECT_GT(compared, 600);
    // Asleep, the pairs stay reported with the impulse that holds them up.
    EXPECT_TRUE(whole.is_sleeping(whole.find(E(3))));
    EXPECT_EQ(whole.colliding_entities(E(3)), (std::vector<Entity>{E(1)}));
}

// Per point over the pairs of `owner`: its impulse and approach speed summed or maxed by manifold.
struct ManifoldSums {
    std::map<std::uint32_t, float> impulse;  // by manifold
    std::size_t points = 0;
    float fastest = -std::numeric_limits<float>::infinity();
    float slowest = std::numeric_limits<float>::infinity();
};

ManifoldSums sums_of(const PhysicsWorld& w, Entity owner) {
    ManifoldSums out;
    for (std::uint32_t at : w.contacts_of(owner))
        for (const auto& p : w.contacts()[at].points) {
            out.impulse[p.manifold] += p.normal_impulse;
            ++out.points;
            out.fastest = std::max(out.fastest, p.approach_speed);
            out.slowest = std::min(out.slowest, p.approach_speed);
        }
    return out;
}

// Landing, a box's points close at the speed it fell with; resting, its four corners close at
// no speed and carry its weight over the step, each once however many substeps held it.
TEST(Physics, ContactPointsCloseAtTheFallSpeedAndCarryTheWeightOnce) {
    PhysicsWorld w;
    ground(w);
    // Its bottom 1.25 m above the ground: it lands at √(2 g 1.25) = 4.95 m/s.
    const auto box = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {0, 1.75f, 0}));
    float landing = 0.0f;
    for (int i = 0; i < 64 && landing == 0.0f; ++i) {
        w.step(kStep, kSubsteps);
        if (!w.contacts_of(E(2)).empty()) landing = sums_of(w, E(2)).fastest;
    }
    EXPECT_NEAR(landing, 4.95f, 0.25f);
    const float weight_per_step = w.mass_properties(box).mass * 9.81f * kStep;
    for (int i = 0; i < 64 * 4; ++i) {
        w.step(kStep, kSubsteps);
        if (i < 64) continue;
        const ManifoldSums s = sums_of(w, E(2));
        ASSERT_EQ(s.points, 4u) << "step " << i;
        ASSERT_EQ(s.impulse.size(), 1u);
        EXPECT_NEAR(s.impulse.at(0), weight_per_step, 0.1f * weight_per_step) << "step " << i;
        EXPECT_LT(std::abs(s.fastest), 0.05f);
        EXPECT_LT(std::abs(s.slowest), 0.05f);
    }
    EXPECT_TRUE(w.is_sleeping(box));
}

// Only the speed along the normal counts: sliding fast over the ground approaches nothing, and
// two balls meeting head-on approach at their summed speeds whichever is the pair's first.
TEST(Physics, ApproachSpeedIsAlongTheNormalOnly) {
    PhysicsWorld w;
    ground(w);
    BodyDesc slider = body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {0, 0.5f, 0});
    slider.linear_velocity = {8, 0, 0};
    w.add_body(E(2), slider);
    for (int i = 0; i < 16; ++i) {
        w.step(kStep, kSubsteps);
        const ManifoldSums s = sums_of(w, E(2));
        ASSERT_GT(s.points, 0u);
        EXPECT_LT(std::abs(s.fastest), 0.1f) << "step " << i;
    }

    PhysicsWorld space;
    space.set_gravity({0, 0, 0});
    for (const float speed : {3.0f, 7.0f}) {
        const Entity left = E(speed == 3.0f ? 10 : 13), right = E(speed == 3.0f ? 11 : 12);
        const float z = speed * 10.0f;
        BodyDesc a = body(RigidBody::Dynamic, Collider::sphere(0.5f), {-1.5f, 0, z});
        a.linear_velocity = {speed, 0, 0};
        BodyDesc b = body(RigidBody::Dynamic, Collider::sphere(0.5f), {1.5f, 0, z});
        b.linear_velocity = {-speed, 0, 0};
        space.add_body(left, a);
        space.add_body(right, b);
        float met = 0.0f;
        for (int i = 0; i < 64 && met == 0.0f; ++i) {
            space.step(kStep, kSubsteps);
            if (!space.contacts_of(left).empty()) met = sums_of(space, left).fastest;
        }
        EXPECT_NEAR(met, 2.0f * speed, 1e-3f) << speed;
        EXPECT_EQ(sums_of(space, right).fastest, met);
    }
}

// A compound's parts touch through manifolds of their own: each carries its part's weight.
TEST(Physics, ManifoldsOfACompoundStayApart) {
    PhysicsWorld w;
    ground(w);
    auto pair = Collider::compound({{{-1, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)},
                                    {{1, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)}});
    const auto both = w.add_body(E(2), body(RigidBody::Dynamic, pair, {0, 0.5f, 0}));
    run(w, 64);
    const ManifoldSums s = sums_of(w, E(2));
    const float weight = w.mass_properties(both).mass * 9.81f * kStep;
    // Eight corners hold it up: how the solver shares the weight between them is its own.
    ASSERT_EQ(s.impulse.size(), 2u);
    EXPECT_GT(s.impulse.at(0), 0.1f * weight);
    EXPECT_GT(s.impulse.at(1), 0.1f * weight);
    EXPECT_NEAR(s.impulse.at(0) + s.impulse.at(1), weight, 0.1f * weight);
    EXPECT_EQ(s.points, 8u);
}

TEST(Physics, InverseMassIsZeroForWhatNothingPushes) {
    struct Case { RigidBody kind; float inverse; };
    PhysicsWorld w;
    std::uint32_t key = 1;
    for (const Case& c : {Case{RigidBody::Static, 0.0f}, Case{RigidBody::Kinematic, 0.0f}, Case{RigidBody::Dynamic, 0.25f}}) {
        BodyDesc d = body(c.kind, Collider::cuboid(1, 1, 1), {float(key) * 5.0f, 0, 0});
        d.mass = 4.0f;
        const auto id = w.add_body(E(key++), d);
        EXPECT_EQ(w.mass_properties(id).inverse_mass, c.inverse) << int(c.kind);
        EXPECT_EQ(w.mass_properties(id).mass, 4.0f);
    }
    // Turned static later, a body stops answering to pushes too.
    const auto id = w.find(E(3));
    w.set_kind(id, RigidBody::Static);
    EXPECT_EQ(w.mass_properties(id).inverse_mass, 0.0f);
}

// Static bodies that overlap each other are never paired; one that turns dynamic, or kinematic,
// must meet the static ones it was placed among from then on.
TEST(Physics, AStaticBodyThatStartsMovingMeetsTheStaticBodiesAroundIt) {
    for (RigidBody kind : {RigidBody::Dynamic, RigidBody::Kinematic}) {
        PhysicsWorld w;
        ground(w);
        // Standing in the ground's top and in a neighbour: both boxes overlap it from the start.
        const auto crate = w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0.45f, 0}));
        w.add_body(E(2), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0.95f, 0.5f, 0}));
        run(w, 4);
        EXPECT_TRUE(w.contacts().empty());
        w.set_kind(crate, kind);
        if (kind == RigidBody::Kinematic) w.set_linear_velocity(crate, {0.5f, 0, 0});
        w.step(kStep, kSubsteps);
        std::set<Entity> touched;
        for (Entity e : w.colliding_entities(E(1))) touched.insert(e);
        EXPECT_EQ(touched, (std::set<Entity>{E(2), E(1000)})) << int(kind);
    }
}

// The other way round: a body stopped for good in mid-air still holds up a crate that slides
// onto it, while the bodies around sleep. Islands are numbered over the moving bodies only, so
// the one made static must not keep the number it had among them.
TEST(Physics, ABodyMadeStaticCarriesACrateSlidingOnIt) {
    for (int before : {0, 1, 3}) {
        PhysicsWorld w;
        ground(w);
        std::uint32_t key = 10;
        // Bodies ahead of the table in the world's order, each in an island of its own.
        for (int i = 0; i < before; ++i)
            w.add_body(E(key++), body(RigidBody::Dynamic, Collider::sphere(0.3f), {-10.0f - 2.0f * float(i), 0.3f, 5}));
        const auto table = w.add_body(E(1), body(RigidBody::Dynamic, Collider::cuboid(6, 1, 6), {0, 6, 0}));
        w.set_gravity_scale(table, 0.0f);
        w.add_body(E(key++), body(RigidBody::Dynamic, Collider::sphere(0.3f), {10, 0.3f, -5}));
        run(w, 192);  // long enough for everything to fall asleep
        w.set_kind(table, RigidBody::Static);
        const auto crate = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {-2, 7.0f, 0}));
        w.set_linear_velocity(crate, {1.0f, 0, 0});
        run(w, 96);
        const glm::vec3 at = w.position(crate);
        EXPECT_NEAR(at.y, 7.0f, 0.05f) << before;
        EXPECT_GT(at.x, -2.0f) << before;
        EXPECT_EQ(w.colliding_entities(E(2)), (std::vector<Entity>{E(1)})) << before;
    }
}

// Bullet leaves a body's box alone while it sleeps or stands still: queries and contacts must
// still find it where it is, after a move by game code or when it fell asleep on the way.
TEST(Physics, BoxesOfSleepingAndStaticBodiesFollowThem) {
    PhysicsWorld w;
    const auto wall = w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0.5f, 0}));
    w.set_position(wall, {20, 0.5f, 0});
    EXPECT_EQ(w.overlap_sphere(0.1f, {20, 1.0f, 0}), (std::vector<Entity>{E(1)}));
    EXPECT_TRUE(w.overlap_sphere(0.1f, {0, 1.0f, 0}).empty());

    // Put to sleep while it falls fast: a substep's fall below where its box was last made.
    const auto box = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), {-20, 40, 0}));
    w.set_gravity_scale(box, 0.0f);
    w.set_linear_velocity(box, {0, -30, 0});
    run(w, 8);
    w.set_sleeping(box, true);
    const glm::vec3 at = w.position(box);
    run(w, 4);
    EXPECT_EQ(w.position(box), at);
    EXPECT_EQ(w.overlap_sphere(0.03f, at - glm::vec3(0, 0.52f, 0)), (std::vector<Entity>{E(2)}));

    // Something dropped on it lands on it where it sleeps.
    w.add_body(E(3), body(RigidBody::Dynamic, Collider::sphere(0.25f), at + glm::vec3(0, 1.5f, 0)));
    bool landed = false;
    for (int i = 0; i < 64 && !landed; ++i) {
        w.step(kStep, kSubsteps);
        landed = w.colliding_entities(E(3)) == std::vector<Entity>{E(2)};
    }
    EXPECT_TRUE(landed);
}

// Steps visit only the pairs of awake bodies, found through each body's own list of where its
// pairs stand; bodies coming and going, and changing kind, move the others' pairs about. However
// the lists were shuffled, a crate that slept beside a post, its pair with the post made long
// before, stops at the post when pushed into it instead of passing through.
TEST(Physics, CratesWokenAfterBodiesCameAndWentStopAtThePostsBesideThem) {
    PhysicsWorld w;
    std::vector<eng::BodyId> tiles;
    for (int i = 0; i < 8; ++i)
        tiles.push_back(w.add_body(E(100 + std::uint32_t(i)),
                                   body(RigidBody::Static, Collider::cuboid(4, 1, 4), {4.0f * float(i), -0.5f, 0})));
    // Each crate with a post just clear of its +x side, near enough for their boxes to meet.
    constexpr float kGap = 0.03f;
    std::map<std::uint32_t, eng::BodyId> crates;
    const auto add_crate = [&](std::uint32_t key, glm::vec3 at) {
        crates[key] = w.add_body(E(key), body(RigidBody::Dynamic, Collider::cuboid(1, 1, 1), at));
        w.add_body(E(200 + key), body(RigidBody::Static, Collider::cuboid(0.4f, 2, 0.4f), at + glm::vec3(0.7f + kGap, 0.5f, 0)));
    };
    for (std::uint32_t i = 0; i < 14; ++i) add_crate(i, {2.0f * float(i), 0.5f, 0});
    run(w, 192);  // long enough for every crate to fall asleep
    for (const auto& [key, id] : crates) ASSERT_TRUE(w.is_sleeping(id)) << key;

    // Every third crate goes, from the middle of the pairs; a tile goes and comes back; one
    // crate is made static and then moving again; new crates come in beside the rest.
    for (std::uint32_t key = 1; key < 14; key += 3) {
        w.remove_body(crates[key]);
        crates.erase(key);
    }
    w.remove_body(tiles[3]);
    tiles[3] = w.add_body(E(103), body(RigidBody::Static, Collider::cuboid(4, 1, 4), {12, -0.5f, 0}));
    w.set_kind(crates[6], RigidBody::Static);
    w.step(kStep, kSubsteps);
    w.set_kind(crates[6], RigidBody::Dynamic);
    for (std::uint32_t key = 20; key < 24; ++key) add_crate(key, {2.0f * float(key - 20) + 1.0f, 0.5f, 1.5f});
    run(w, 192);
    for (const auto& [key, id] : crates) ASSERT_TRUE(w.is_sleeping(id)) << key;

    std::map<std::uint32_t, float> post_face;
    for (const auto& [key, id] : crates) post_face[key] = w.position(id).x + 0.5f + kGap;
    for (int i = 0; i < 64; ++i) {
        for (const auto& [key, id] : crates) w.set_linear_velocity(id, {1.0f, 0, 0});
        w.step(kStep, kSubsteps);
    }
    for (const auto& [key, id] : crates) {
        EXPECT_LT(w.position(id).x + 0.5f, post_face[key] + 0.05f) << "crate " << key << " went through its post";
        EXPECT_NEAR(w.position(id).y, 0.5f, 0.05f) << "crate " << key;
    }
}

TEST(Physics, LockedRotationKeepsACapsuleUprightAndUnlockingLetsItFall) {
    PhysicsWorld w;
    ground(w);
    BodyDesc d = body(RigidBody::Dynamic, Collider::capsule(0.3f, 1.2f), {0, 0.9f, 0});
    d.locked_axes = eng::LockedAxes::rotation_locked();
    d.mass = 70.0f;
    const auto person = w.add_body(E(1), d);
    run(w, 16);
    w.apply_impulse_at_point(person, {150, 0, 0}, w.position(person) + glm::vec3(0, 0.8f, 0));
    run(w, 64);
    EXPECT_LT(angle_from_upright(w.rotation(person)), 0.01f);
    EXPECT_GT(w.position(person).x, 0.2f);  // it slid instead

    w.set_locked_axes(person, eng::LockedAxes::all_unlocked());
    w.apply_impulse_at_point(person, {80, 0, 0}, w.position(person) + glm::vec3(0, 0.8f, 0));
    run(w, 128);
    EXPECT_NEAR(angle_from_upright(w.rotation(person)), 1.5708f, 0.1f);  // lying down

    // Locked again while it still spins, it stops turning at once.
    w.set_rotation(person, glm::quat(1, 0, 0, 0));
    w.set_position(person, {0, 0.9f, 0});
    w.set_angular_velocity(person, {2, 2.5f, -1});
    w.set_locked_axes(person, eng::LockedAxes::rotation_locked());
    run(w, 64);
    EXPECT_EQ(w.rotation(person), glm::quat(1, 0, 0, 0));
    EXPECT_EQ(w.angular_velocity(person), glm::vec3(0));
}

TEST(Physics, ConvexHullFromDegeneratePointsIsAnError) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<glm::vec3> points;
    };
    const Case bad[] = {
        {"too few", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
        {"one plane", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}, {0.5f, 0, 0.3f}}},
        {"one line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        {"one point", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        {"not finite", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, nan}}},
    };
    for (const Case& c : bad) {
        auto r = Collider::convex_hull(c.points);
        EXPECT_FALSE(r) << c.name;
        EXPECT_FALSE(r.error().empty()) << c.name;
    }
    std::vector<glm::vec3> cube;
    for (int i = 0; i < 8; ++i) cube.emplace_back(i & 1 ? 3 : 1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    cube.emplace_back(2, 0, 0);  // inside
    auto hull = Collider::convex_hull(cube);
    ASSERT_TRUE(hull) << hull.error();
    EXPECT_NEAR(hull.value().volume(), 8.0f, 1e-3f);
    // Its mass sits at the hull's centre, not at the body's origin.
    PhysicsWorld w;
    BodyDesc d = body(RigidBody::Dynamic, hull.value(), {0, 0, 0});
    d.density = 0.5f;
    const auto id = w.add_body(E(1), d);
    EXPECT_NEAR(w.mass_properties(id).mass, 4.0f, 1e-3f);
    EXPECT_NEAR(w.mass_properties(id).center_of_mass.x, 2.0f, 1e-3f);
}

TEST(Physics, SweptCcdStopsAFastSphereAtAThinWallAboveItsThreshold) {
    // At 400 m/s the ball covers 1.6 m a substep, eight times its size: unswept it tunnels.
    // Bullet sweeps a lone convex shape itself; the same ball as a compound's part, or with its
    // centre of mass off its middle (which puts it in a compound), is swept by the engine.
    struct Shape {
        const char* name;
        Collider collider;
        std::optional<glm::vec3> center_of_mass;
    };
    const Shape shapes[] = {
        {"ball", Collider::sphere(0.1f), std::nullopt},
        {"compound", Collider::compound({eng::ColliderPart{{0, 0, 0}, {1, 0, 0, 0}, Collider::sphere(0.1f)}}), std::nullopt},
        {"off-centre", Collider::sphere(0.1f), glm::vec3(0.0f, 0.03f, 0.0f)},
    };
    struct Case {
        std::optional<eng::SweptCcd> ccd;
        RigidBody wall;
        bool stopped;
    };
    const Case cases[] = {
        {std::nullopt, RigidBody::Static, false},  // the fault CCD is for
        {eng::SweptCcd{.linear_threshold = 300.0f}, RigidBody::Static, true},
        {eng::SweptCcd{.linear_threshold = 500.0f}, RigidBody::Static, false},
        // Below the linear threshold but spinning past the angular one, it is swept all the same.
        {eng::SweptCcd{.linear_threshold = 500.0f, .angular_threshold = 5.0f}, RigidBody::Static, true},
        // Moving bodies stop it too: a heavy wall, free to move.
        {eng::SweptCcd{.linear_threshold = 300.0f}, RigidBody::Dynamic, true},
    };
    for (const Shape& shape : shapes)
        for (const Case& c : cases) {
            PhysicsWorld w;
            w.set_gravity({0, 0, 0});
            BodyDesc wall = body(c.wall, Collider::cuboid(0.05f, 10, 10), {0, 0, 0});
            wall.mass = 1e6f;
            w.add_body(E(1), wall);
            BodyDesc d = body(RigidBody::Dynamic, shape.collider, {-3, 0, 0});
            d.center_of_mass = shape.center_of_mass;
            d.linear_velocity = {400, 0, 0};
            d.angular_velocity = {0, 10, 0};
            d.swept_ccd = c.ccd;
            const auto ball = w.add_body(E(2), d);
            run(w, 8);
            EXPECT_EQ(w.position(ball).x < 0.0f, c.stopped)
                << shape.name << ", " << (c.ccd ? c.ccd->linear_threshold : 0.0f) << " m/s, wall " << int(c.wall);
        }
}

TEST(Physics, DistanceJointHoldsItsLength) {
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(0.2f, 0.2f, 0.2f), {0, 10, 0}));
    BodyDesc d = body(RigidBody::Dynamic, Collider::sphere(0.2f), {2, 10, 0});
    d.linear_velocity = {0, 0, 3};
    w.add_body(E(2), d);
    const auto joint = w.add_distance_joint({.first = E(1), .second = E(2), .local_anchor_first = {0, -0.1f, 0},
                                             .local_anchor_second = {0, 0, 0}, .rest_length = 2.0f,
                                             .min_length = {}, .max_length = {}, .compliance = 0.0f});
    ASSERT_TRUE(joint.valid());
    float worst = 0.0f;
    for (int i = 0; i < 192; ++i) {
        w.step(kStep, kSubsteps);
        worst = std::max(worst, std::abs(w.joint_length(joint) - 2.0f));
    }
    EXPECT_LT(worst, 0.05f);

    // A rope: free within its limits, pulled back past the longest.
    const auto rope = w.add_distance_joint(
        {.first = E(1), .second = E(2), .local_anchor_first = {}, .local_anchor_second = {}, .rest_length = 2.0f,
         .min_length = 0.0f, .max_length = 3.0f, .compliance = 0.0f});
    w.remove_joint(joint);
    run(w, 192);
    EXPECT_LT(w.joint_length(rope), 3.05f);
    EXPECT_GT(w.joint_length(rope), 2.5f);  // it fell to the end of the rope
}

TEST(Physics, NonFiniteInputIsRefusedAndTheBodyKeepsItsState) {
    eng::LogCapture cap;
    PhysicsWorld w;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Entity key{12, 3};
    const auto id = w.add_body(key, body(RigidBody::Dynamic, Collider::sphere(1), {1, 2, 3}));
    w.set_linear_velocity(id, {1, 0, 0});
    EXPECT_FALSE(w.set_position(id, {nan, 0, 0}));
    EXPECT_FALSE(w.set_linear_velocity(id, {0, inf, 0}));
    EXPECT_FALSE(w.set_rotation(id, glm::quat(nan, 0, 0, 0)));
    EXPECT_FALSE(w.set_collider(id, Collider::cuboid(1, inf, 1), glm::vec3(1)));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "entity 12v3"));
    EXPECT_EQ(w.position(id), glm::vec3(1, 2, 3));
    EXPECT_EQ(w.linear_velocity(id), glm::vec3(1, 0, 0));
    w.apply_force(id, {nan, 0, 0});
    run(w, 2);
    EXPECT_TRUE(std::isfinite(w.position(id).x));

    EXPECT_FALSE(w.add_body(E(5), body(RigidBody::Dynamic, Collider::sphere(nan), {0, 0, 0})).valid());
    EXPECT_FALSE(w.add_body(E(6), body(RigidBody::Dynamic, Collider::cuboid(1, -1, 1), {0, 0, 0})).valid());
    EXPECT_FALSE(w.add_body(E(7), body(RigidBody::Dynamic, Collider::sphere(1), {0, inf, 0})).valid());
    EXPECT_EQ(w.body_count(), 1u);
}

// An entity gone and its index given again may get a body before the old one's is removed;
// each owner still finds its own, whatever its index.
TEST(Physics, BodiesAreFoundByTheirOwnersWhateverTheirIndices) {
    PhysicsWorld w;
    const Entity old_one{5, 1}, new_one{5, 2}, far_one{(1u << 30) + 7, 3}, null_one{};
    std::vector<std::pair<Entity, eng::BodyId>> made;
    for (const Entity e : {old_one, new_one, far_one, null_one, E(6)})
        made.emplace_back(e, w.add_body(e, body(RigidBody::Dynamic, Collider::sphere(0.5f), {float(made.size()), 0, 0})));
    EXPECT_EQ(w.body_count(), 5u);
    for (const auto& [e, id] : made) {
        EXPECT_EQ(w.find(e), id) << e.index << "v" << e.generation;
        EXPECT_EQ(w.owner(id), e);
    }
    EXPECT_FALSE(w.find(Entity{5, 3}).valid());
    EXPECT_FALSE(w.find(Entity{6, 1}).valid());
    // The old owner's body goes first; the new one is still found, and takes its index's place.
    w.remove_body(made[0].second);
    EXPECT_FALSE(w.find(old_one).valid());
    EXPECT_EQ(w.find(new_one), made[1].second);
    const eng::BodyId again = w.add_body(old_one, body(RigidBody::Static, Collider::sphere(0.5f), {9, 0, 0}));
    EXPECT_EQ(w.find(old_one), again);
    EXPECT_EQ(w.find(new_one), made[1].second);
    // A second body for one owner replaces its first.
    const eng::BodyId replaced = w.add_body(far_one, body(RigidBody::Static, Collider::sphere(1.0f), {0, 5, 0}));
    EXPECT_EQ(w.find(far_one), replaced);
    EXPECT_FALSE(w.contains(made[2].second));
    std::vector<Entity> owners = w.body_owners();
    std::sort(owners.begin(), owners.end(), [](Entity a, Entity b) { return a.bits() < b.bits(); });
    std::vector<Entity> expected{old_one, new_one, far_one, null_one, E(6)};
    std::sort(expected.begin(), expected.end(), [](Entity a, Entity b) { return a.bits() < b.bits(); });
    EXPECT_EQ(owners, expected);
    EXPECT_EQ(w.body_count(), 5u);
    for (const Entity e : expected) w.remove_body(w.find(e));
    EXPECT_EQ(w.body_count(), 0u);
    EXPECT_TRUE(w.body_owners().empty());
}

TEST(Physics, TriangleMeshBuildsRefusalsAndFixups) {
    // A 4 × 4 m floor of two triangles per square, with duplicated corner vertices.
    std::vector<glm::vec3> v;
    std::vector<std::uint32_t> idx;
    for (int z = 0; z < 4; ++z)
        for (int x = 0; x < 4; ++x) {
            const auto b = static_cast<std::uint32_t>(v.size());
            const float fx = float(x) - 2, fz = float(z) - 2;
            v.insert(v.end(), {{fx, 0, fz}, {fx + 1, 0, fz}, {fx, 0, fz + 1}, {fx + 1, 0, fz + 1}});
            // Mixed windings: the fix-ups turn them all one way.
            if ((x + z) % 2) {
                idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
            } else {
                idx.insert(idx.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
            }
        }
    auto plain = Collider::trimesh(v, idx);
    auto fixed = Collider::trimesh(v, idx, true);
    ASSERT_TRUE(plain) << plain.error();
    ASSERT_TRUE(fixed) << fixed.error();

    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, fixed.value(), {0, 0, 0}));
    const auto box = w.add_body(E(2), body(RigidBody::Dynamic, Collider::cuboid(0.5f, 0.5f, 0.5f), {0.2f, 2, 0.1f}));
    run(w, 128);
    EXPECT_NEAR(w.position(box).y, 0.25f, 0.05f);

    // Three triangles on one edge, an index past the end, nothing at all.
    const std::vector<glm::vec3> fan{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}};
    const std::vector<std::uint32_t> three{0, 1, 2, 1, 0, 3, 0, 1, 4};
    EXPECT_FALSE(Collider::trimesh(fan, three, true));
    EXPECT_TRUE(Collider::trimesh(fan, three, false));
    EXPECT_FALSE(Collider::trimesh(fan, std::vector<std::uint32_t>{0, 1, 9}));
    EXPECT_FALSE(Collider::trimesh(fan, std::vector<std::uint32_t>{0, 1}));
    EXPECT_FALSE(Collider::trimesh(fan, std::vector<std::uint32_t>{0, 0, 0}, true));
}

TEST(Physics, CombineRulesFollowTheirPriority) {
    using eng::CombineRule;
    struct Case {
        CombineRule a, b;
        float expect;
    };
    for (const Case& c : {Case{CombineRule::Average, CombineRule::Average, 0.5f},
                          Case{CombineRule::Average, CombineRule::Min, 0.2f},
                          Case{CombineRule::Multiply, CombineRule::Min, 0.16f},
                          Case{CombineRule::Max, CombineRule::Multiply, 0.8f},
                          Case{CombineRule::Average, CombineRule::Max, 0.8f}}) {
        EXPECT_NEAR(eng::combine_coefficients(0.2f, c.a, 0.8f, c.b), c.expect, 1e-6f);
        EXPECT_NEAR(eng::combine_coefficients(0.8f, c.b, 0.2f, c.a), c.expect, 1e-6f);
    }
    // A bouncy ball on a bouncy floor bounces; with Min against a dead floor it does not.
    for (auto rule : {CombineRule::Max, CombineRule::Min}) {
        PhysicsWorld w;
        BodyDesc floor = body(RigidBody::Static, Collider::cuboid(10, 1, 10), {0, -0.5f, 0});
        floor.restitution = {0.0f, CombineRule::Average};
        w.add_body(E(1), floor);
        BodyDesc ball = body(RigidBody::Dynamic, Collider::sphere(0.25f), {0, 2, 0});
        ball.restitution = {0.9f, rule};
        const auto id = w.add_body(E(2), ball);
        float top_after_bounce = 0.0f;
        bool landed = false;
        for (int i = 0; i < 128; ++i) {
            w.step(kStep, kSubsteps);
            landed = landed || w.position(id).y < 0.3f;
            if (landed) top_after_bounce = std::max(top_after_bounce, w.position(id).y);
        }
        if (rule == CombineRule::Max) {
            EXPECT_GT(top_after_bounce, 1.0f);
        } else {
            EXPECT_LT(top_after_bounce, 0.35f);
        }
    }
}

// Nothing but the normal pushes on frictionless ice, and the normal of a flat face is straight
// up: a body tumbling across it keeps its speed over the ice, wherever on a long slab it is.
TEST(Physics, ABodyTumblingOverAFrictionlessSlabKeepsItsSpeedAndStaysOnTop) {
    using eng::BoxPart;
    using eng::CombineRule;
    struct Case {
        const char* name;
        Collider shape;
        float lying;     // its centre above the face when it lies on it
        Collider slab;   // 2000 m along x, its top at y = 0
        float start_x, speed;
    };
    const Case cases[] = {
        {"capsule toward the slab's middle", Collider::capsule(0.33f, 1.0f), 0.33f, Collider::cuboid(2000, 2, 40), -900, 20},
        {"capsule away from its middle", Collider::capsule(0.33f, 1.0f), 0.33f, Collider::cuboid(2000, 2, 40), -100, -20},
        {"cylinder", Collider::cylinder(0.4f, 1.2f), 0.4f, Collider::cuboid(2000, 2, 40), -900, 20},
        {"capsule on a slab of boxes", Collider::capsule(0.33f, 1.0f), 0.33f,
         Collider::boxes({BoxPart{{-500, 0, 0}, {1000, 2, 40}}, BoxPart{{500, 0, 0}, {1000, 2, 40}}}), -900, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhysicsWorld w;
        BodyDesc ice = body(RigidBody::Static, c.slab, {0, -1, 0});
        ice.friction = {0.0f, CombineRule::Min};
        w.add_body(E(1), ice);
        BodyDesc tumbler = body(RigidBody::Dynamic, c.shape, {c.start_x, 0.9f, 0});
        tumbler.friction = {0.6f, CombineRule::Average};
        tumbler.linear_velocity = {c.speed, 0, 0};
        tumbler.angular_velocity = {0, 3, -0.6f * c.speed};  // tipping over the way it goes
        const auto id = w.add_body(E(2), tumbler);
        float lowest = 10.0f, slowest = 100.0f, fastest = 0.0f;
        for (int i = 0; i < 2 * 64; ++i) {
            w.step(kStep, kSubsteps);
            const glm::vec3 v = w.linear_velocity(id);
            const float across = std::hypot(v.x, v.z);
            slowest = std::min(slowest, across);
            fastest = std::max(fastest, across);
            lowest = std::min(lowest, w.position(id).y);
        }
        EXPECT_NEAR(slowest, std::abs(c.speed), 0.05f);
        EXPECT_NEAR(fastest, std::abs(c.speed), 0.05f);
        EXPECT_GT(lowest, c.lying - 0.05f) << "sank into the slab";
    }
}

TEST(Physics, MassGravityScaleForcesAndSleep) {
    PhysicsWorld w;
    BodyDesc d = body(RigidBody::Dynamic, Collider::cuboid(2, 1, 1), {0, 10, 0});
    d.density = 2.0f;
    d.gravity_scale = 0.0f;
    const auto floater = w.add_body(E(1), d);
    EXPECT_NEAR(w.mass_properties(floater).mass, 4.0f, 1e-4f);
    run(w, 32);
    EXPECT_NEAR(w.position(floater).y, 10.0f, 1e-4f);

    // A compound's mass sits between its parts, weighted by their volumes.
    auto pair = Collider::compound({{{-1, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)},
                                    {{2, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(2, 1, 1)}});
    const auto c = w.add_body(E(2), body(RigidBody::Dynamic, pair, {0, 20, 0}));
    EXPECT_NEAR(w.mass_properties(c).mass, 3.0f, 1e-4f);
    EXPECT_NEAR(w.mass_properties(c).center_of_mass.x, 1.0f, 1e-4f);
    // The body's origin, not its centre of mass, is its position.
    EXPECT_NEAR(w.position(c).x, 0.0f, 1e-5f);

    // One second of 8 N on 4 kg: 2 m/s. Forces last one step only.
    for (int i = 0; i < 64; ++i) {
        w.apply_force(floater, {8, 0, 0});
        w.step(kStep, kSubsteps);
    }
    EXPECT_NEAR(w.linear_velocity(floater).x, 2.0f, 1e-3f);
    run(w, 8);
    EXPECT_NEAR(w.linear_velocity(floater).x, 2.0f, 1e-3f);
    w.apply_angular_acceleration(floater, {0, 64, 0});
    w.step(kStep, kSubsteps);
    EXPECT_NEAR(w.angular_velocity(floater).y, 1.0f, 1e-3f);

    w.set_sleeping(floater, true);
    EXPECT_TRUE(w.is_sleeping(floater));
    w.apply_force(floater, {1, 0, 0});
    EXPECT_FALSE(w.is_sleeping(floater));

    w.set_gravity({0, -20, 0});
    w.set_gravity_scale(floater, 1.0f);
    w.set_linear_velocity(floater, {0, 0, 0});
    w.step(kStep, kSubsteps);
    EXPECT_NEAR(w.linear_velocity(floater).y, -20.0f * kStep, 1e-3f);
}

TEST(Physics, SensorsKinematicAndDisabledBodies) {
    PhysicsWorld w;
    w.set_gravity({0, 0, 0});
    BodyDesc zone = body(RigidBody::Static, Collider::cuboid(2, 2, 2), {0, 0, 0});
    zone.sensor = true;
    w.add_body(E(1), zone);
    BodyDesc mover = body(RigidBody::Kinematic, Collider::sphere(0.25f), {-3, 0, 0});
    mover.linear_velocity = {2, 0, 0};
    const auto kin = w.add_body(E(2), mover);
    bool inside_seen = false;
    for (int i = 0; i < 64; ++i) {
        w.step(kStep, kSubsteps);
        for (const auto& c : w.contacts()) inside_seen = inside_seen || c.sensor;
    }
    EXPECT_TRUE(inside_seen);
    EXPECT_NEAR(w.position(kin).x, -1.0f, 1e-3f);  // a sensor stops nothing
    // Put somewhere else, a kinematic body jumps there and goes on at its own speed.
    w.set_position(kin, {-3, 0, 0});
    w.step(kStep, kSubsteps);
    EXPECT_NEAR(w.linear_velocity(kin).x, 2.0f, 1e-3f);
    EXPECT_NEAR(w.position(kin).x, -3.0f + 2.0f * kStep, 1e-3f);
    // Queries look past sensors.
    EXPECT_EQ(w.raycast({0, 5, 0}, {0, -1, 0}, 10), std::nullopt);

    BodyDesc wall = body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0, 5});
    const auto wall_id = w.add_body(E(3), wall);
    EXPECT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, 10));
    w.set_disabled(wall_id, true);
    EXPECT_FALSE(w.raycast({0, 0, 0}, {0, 0, 1}, 10));
    w.set_disabled(wall_id, false);
    EXPECT_TRUE(w.raycast({0, 0, 0}, {0, 0, 1}, 10));

    auto shape_hit = w.sphere_cast(0.5f, {0, 0, 0}, {0, 0, 1}, 10);
    ASSERT_TRUE(shape_hit);
    EXPECT_EQ(shape_hit->entity, E(3));
    EXPECT_NEAR(shape_hit->distance, 4.0f, 0.02f);
    EXPECT_NEAR(shape_hit->normal.z, -1.0f, 1e-3f);
}

}  // namespace

namespace {

TEST(Physics, SmoothedHeightfieldSeamsDoNotTripASlidingBox) {
    // A box takes the box-on-field routine, which never sees the seams; a hull of the same
    // corners takes Bullet's path over the field's triangles, which the fix-ups are for.
    const std::vector<glm::vec3> corners{{-0.25f, -0.25f, -0.25f}, {0.25f, -0.25f, -0.25f}, {-0.25f, 0.25f, -0.25f},
                                         {0.25f, 0.25f, -0.25f},   {-0.25f, -0.25f, 0.25f}, {0.25f, -0.25f, 0.25f},
                                         {-0.25f, 0.25f, 0.25f},   {0.25f, 0.25f, 0.25f}};
    for (const bool hull : {false, true}) {
        for (bool fixups : {true, false}) {
            SCOPED_TRACE(std::string(hull ? "hull" : "box") + (fixups ? ", fix-ups" : ""));
            PhysicsWorld w;
            auto field = Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {32, 1, 32}, {}, fixups);
            ASSERT_TRUE(field);
            BodyDesc ground = body(RigidBody::Static, field.value(), {0, 0, 0});
            ground.friction = {0.0f, eng::CombineRule::Min};
            w.add_body(E(1), ground);
            const Collider shape = hull ? Collider::convex_hull(corners).value() : Collider::cuboid(0.5f, 0.5f, 0.5f);
            BodyDesc d = body(RigidBody::Dynamic, shape, {-12, 0.25f, 0.3f});
            d.linear_velocity = {8, 0, 1};
            const auto box = w.add_body(E(2), d);
            float worst_lift = 0.0f, worst_spin = 0.0f, worst_normal = 1.0f;
            for (int i = 0; i < 128; ++i) {
                w.step(kStep, kSubsteps);
                worst_lift = std::max(worst_lift, std::abs(w.linear_velocity(box).y));
                worst_spin = std::max(worst_spin, glm::length(w.angular_velocity(box)));
                for (const auto& c : w.contacts())
                    for (const auto& p : c.points) worst_normal = std::min(worst_normal, std::abs(p.normal.y));
            }
            if (fixups || !hull) {
                EXPECT_GT(w.position(box).x, 0.0f);  // it crossed a few dozen seams
                EXPECT_LT(worst_lift, 0.1f);
                EXPECT_LT(worst_spin, 0.5f);
                EXPECT_GT(worst_normal, 0.999f);
            } else {
                EXPECT_GT(worst_spin, 1.0f);  // the fault the fix-ups are for: it catches on the seams
            }
        }
    }
}

}  // namespace

namespace {

TEST(Physics, QueriesNameTheCompoundPartAndItsBody) {
    PhysicsWorld w;
    w.set_gravity({0, 0, 0});
    // Unequal parts, so the centre of mass is off the origin and Bullet's shape is moved back to it.
    BodyDesc d = body(RigidBody::Dynamic,
                      Collider::compound({{{-2, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(1, 1, 1)},
                                          {{2, 0, 0}, glm::quat(1, 0, 0, 0), Collider::cuboid(2, 2, 2)}}),
                      {0, 0, 0});
    d.part_owners = {E(10), E(11)};
    w.add_body(E(1), d);
    struct Case {
        float x;
        Entity part;
    };
    for (const Case& c : {Case{-2, E(10)}, Case{2, E(11)}}) {
        auto ray = w.raycast({c.x, 10, 0.1f}, {0, -1, 0}, 20);
        ASSERT_TRUE(ray);
        EXPECT_EQ(ray->entity, c.part);
        EXPECT_EQ(ray->body, E(1));
        auto cast = w.sphere_cast(0.2f, {c.x, 10, 0.1f}, {0, -1, 0}, 20);
        ASSERT_TRUE(cast);
        EXPECT_EQ(cast->entity, c.part);
        EXPECT_EQ(cast->body, E(1));
        EXPECT_EQ(w.overlap_sphere(0.3f, {c.x, 0, 0}), std::vector<Entity>{c.part});
        // The overlaps that keep the body: a box, an upright cylinder and a scaled collider of any shape.
        std::vector<eng::OverlapHit> hits;
        const auto one = [&] { return hits.size() == 1 && hits[0].entity == c.part && hits[0].body == E(1); };
        w.overlap_box({0.4f, 0.4f, 0.4f}, {c.x, 0, 0}, glm::quat(1, 0, 0, 0), {}, hits);
        EXPECT_TRUE(one()) << c.x;
        w.overlap_cylinder(0.2f, 0.4f, {c.x, 0, 0}, glm::quat(1, 0, 0, 0), {}, hits);
        EXPECT_TRUE(one()) << c.x;
        w.overlap_sphere(0.3f, {c.x, 0, 0}, {}, hits);
        EXPECT_TRUE(one()) << c.x;
        const eng::Collider probe = Collider::compound({{{0, 1, 0}, glm::quat(1, 0, 0, 0), Collider::sphere(0.1f)}});
        w.overlap_collider(probe, eng::Transform{{c.x, -3.0f, 0}, glm::quat(1, 0, 0, 0), glm::vec3(3.0f)}, {}, hits);
        EXPECT_TRUE(one()) << "scaled three times, the ball reaches from 3 m below";
        w.overlap_collider(probe, eng::Transform{{c.x, -3.0f, 0}}, {}, hits);
        EXPECT_TRUE(hits.empty()) << "unscaled it does not";
    }
    auto all = w.raycast_all({-10, 0, 0.1f}, {1, 0, 0}, 20);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].entity, E(10));
    EXPECT_EQ(all[1].entity, E(11));
}

}  // namespace

TEST(Physics, DistanceToAColliderIsZeroInsideAndNoneOutOfReach) {
    PhysicsWorld w;
    // A 2 × 4 × 20 m wall centred at x = 10: its near face stands at x = 9.
    const auto wall = w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(2, 4, 20), {10, 0, 0}));
    const auto field = w.add_body(E(2), body(RigidBody::Static,
                                             Collider::heightfield(field_heights(), 33, 33, {64, 1, 64}).value(),
                                             {0, 0, 100}));
    // A closed cube of twelve triangles, 2 m a side, its faces wound outwards.
    const std::vector<glm::vec3> corners{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                         {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
    const std::vector<std::uint32_t> faces{0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                           3, 6, 2, 3, 7, 6, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    const auto mesh = w.add_body(E(3), body(RigidBody::Static, Collider::trimesh(corners, faces).value(), {0, 0, -50}));

    struct Case {
        const char* what;
        eng::BodyId id;
        glm::vec3 point;
        float reach;
        std::optional<float> expect;
    };
    const Case cases[] = {
        {"before the wall's face", wall, {0, 0, 0}, 10, 9.0f},
        {"past a corner", wall, {6, 5, 13}, 10, std::sqrt(27.0f)},  // 3 m out each way from the corner (9, 2, 10)
        {"inside the wall", wall, {10.5f, 1, 2}, 10, 0.0f},
        {"out of reach", wall, {0, 0, 0}, 8.5f, std::nullopt},
        {"above the field's flat", field, {0, 5, 100}, 10, 3.0f},
        {"under the field", field, {0, 1, 100}, 10, 0.0f},
        {"outside the mesh", mesh, {0, 4, -50}, 10, 3.0f},
        {"inside the mesh", mesh, {0.2f, 0.3f, -50}, 10, 0.0f},
        {"no reach", wall, {0, 0, 0}, 0.0f, std::nullopt},
        {"a NaN reach", wall, {0, 0, 0}, std::numeric_limits<float>::quiet_NaN(), std::nullopt},
        {"an unknown body", eng::BodyId{}, {0, 0, 0}, 10, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> d = w.distance_to_collider(c.id, c.point, c.reach);
        ASSERT_EQ(d.has_value(), c.expect.has_value()) << c.what;
        if (d) {
            EXPECT_NEAR(*d, *c.expect, 0.05f) << c.what;
        }
    }
}

TEST(Physics, AConeInACompoundStandsOnItsBaseAboveThePartsOrigin) {
    const Collider cone = Collider::cone(0.22f, 0.7f);
    EXPECT_TRUE(cone.is_valid());
    EXPECT_FALSE(Collider::cone(0.0f, 0.7f).is_valid());
    EXPECT_NEAR(cone.volume(), std::numbers::pi_v<float> * 0.22f * 0.22f * 0.7f / 3.0f, 1e-6f);
    // Raised half its height in a compound, its base sits at the body's origin: it stands there.
    PhysicsWorld w;
    ground(w);
    const auto id = w.add_body(
        E(1), body(RigidBody::Dynamic,
                   Collider::compound({eng::ColliderPart{{0.0f, 0.35f, 0.0f}, glm::quat(1, 0, 0, 0), cone}}), {0, 0.3f, 0}));
    run(w, 64 * 3);
    EXPECT_NEAR(w.position(id).y, 0.0f, 0.06f);
    const auto tip = w.raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f);
    ASSERT_TRUE(tip);
    EXPECT_NEAR(5.0f - tip->distance, 0.7f, 0.1f) << "the tip, up where the cone points (and its margin)";
    const auto flank = w.raycast({0.2f, 5.0f, 0.0f}, {0, -1, 0}, 10.0f);
    ASSERT_TRUE(flank);
    EXPECT_LT(5.0f - flank->distance, 0.3f) << "near the rim the cone is low";
}

namespace {

// The field's surface height at (x, z) for a field whose body stands at the origin: the same
// cut of each cell as the collider's, from heights the test made.
float surface_at(const std::vector<float>& h, std::uint32_t n, float size, float x, float z) {
    const float cell = size / float(n - 1);
    const float fc = x / cell + float(n - 1) * 0.5f, fr = z / cell + float(n - 1) * 0.5f;
    const auto c = std::uint32_t(fc), r = std::uint32_t(fr);
    const float u = fc - float(c), v = fr - float(r);
    const float h00 = h[r * n + c], h10 = h[r * n + c + 1], h01 = h[(r + 1) * n + c], h11 = h[(r + 1) * n + c + 1];
    return u + v <= 1.0f ? h00 + u * (h10 - h00) + v * (h01 - h00) : h11 + (1 - u) * (h01 - h11) + (1 - v) * (h10 - h11);
}

// How far the lowest corner of a box (full sizes `size`) stands above the surface under it.
float lowest_corner_clearance(const PhysicsWorld& w, eng::BodyId b, glm::vec3 size, const std::vector<float>& h,
                              std::uint32_t n, float field) {
    float least = std::numeric_limits<float>::max();
    for (int i = 0; i < 8; ++i) {
        const glm::vec3 local = size * 0.5f * glm::vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
        const glm::vec3 p = w.position(b) + w.rotation(b) * local;
        least = std::min(least, p.y - surface_at(h, n, field, p.x, p.z));
    }
    return least;
}

TEST(Physics, BoxesDroppedOnASlopedFieldRestAboveItAndSleep) {
    // 33 × 33 heights over 64 m, rising 1 m in 4 along x, with a ripple of a quarter metre along
    // z: slabs and planks wider than a cell rest on its ridges, between their corners.
    constexpr std::uint32_t kN = 33;
    constexpr float kSize = 64.0f;
    std::vector<float> h(kN * kN);
    for (std::uint32_t r = 0; r < kN; ++r)
        for (std::uint32_t c = 0; c < kN; ++c) h[r * kN + c] = 0.5f * float(c) + (r % 2 ? 0.25f : 0.0f);
    for (bool fixups : {true, false}) {
        SCOPED_TRACE(fixups ? "edge fix-ups" : "no fix-ups");
        PhysicsWorld w;
        w.add_body(E(1), body(RigidBody::Static, Collider::heightfield(h, kN, kN, {kSize, 1, kSize}, {}, fixups).value(),
                              {0, 0, 0}));
        struct Drop {
            glm::vec3 size;
            float yaw, tilt;
        };
        std::vector<std::pair<eng::BodyId, glm::vec3>> boxes;
        for (int i = 0; i < 20; ++i) {
            // Debris cubes, slabs wider than a cell and a long plank, turned every which way.
            const glm::vec3 size = i % 5 == 4 ? glm::vec3(6.0f, 0.4f, 0.8f) : i % 5 == 3 ? glm::vec3(3, 1, 3) : glm::vec3(0.92f);
            const float x = -20.0f + float(i % 5) * 9.0f, z = -18.0f + float(i / 5) * 9.0f;
            BodyDesc d = body(RigidBody::Dynamic, Collider::cuboid(size.x, size.y, size.z),
                              {x, surface_at(h, kN, kSize, x, z) + 2.5f, z});
            d.rotation = glm::angleAxis(float(i) * 0.7f, glm::vec3(0, 1, 0)) *
                         glm::angleAxis(float(i % 3) * 0.4f, glm::normalize(glm::vec3(1, 0, 1)));
            d.friction.coefficient = 0.9f;
            boxes.emplace_back(w.add_body(E(10 + std::uint32_t(i)), d), size);
        }
        float worst_sink = 0.0f;
        int asleep_at = -1;
        for (int step = 0; step < 64 * 8 && asleep_at < 0; ++step) {
            w.step(kStep, kSubsteps);
            bool all = true;
            for (const auto& [b, size] : boxes) {
                if (step > 64) worst_sink = std::min(worst_sink, lowest_corner_clearance(w, b, size, h, kN, kSize));
                all = all && w.is_sleeping(b);
            }
            if (all) asleep_at = step;
        }
        EXPECT_GE(asleep_at, 0) << "every box should sleep within eight seconds";
        EXPECT_GT(worst_sink, -0.06f) << "no corner sinks into the field";
        for (const auto& [b, size] : boxes) {
            const float clearance = lowest_corner_clearance(w, b, size, h, kN, kSize);
            EXPECT_LT(clearance, 0.3f) << "resting on the field, not floating above it";
            EXPECT_GT(w.position(b).y, surface_at(h, kN, kSize, w.position(b).x, w.position(b).z)) << "on top";
        }
    }
}

TEST(Physics, ABoxRestsOnAFieldsSpikeAndACompoundOfBoxesOnItsSlope) {
    // A flat field with one vertex raised 1 m in the middle: a slab dropped over it rests on the
    // spike, though none of its corners or edges comes near it.
    std::vector<float> h(17 * 17, 0.0f);
    h[8 * 17 + 8] = 1.0f;
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::heightfield(h, 17, 17, {32, 1, 32}, {}, true).value(), {0, 0, 0}));
    BodyDesc slab = body(RigidBody::Dynamic, Collider::cuboid(5, 0.5f, 5), {0.2f, 2.0f, -0.3f});
    slab.locked_axes = eng::LockedAxes::rotation_locked();
    const auto on_spike = w.add_body(E(2), slab);
    // A voxel chunk's collider: an L of boxes, on the flat part of the field.
    const auto chunk = w.add_body(E(3), body(RigidBody::Dynamic,
                                             Collider::boxes({{{0.5f, 0.5f, 0.5f}, {1, 1, 1}},
                                                              {{1.5f, 0.5f, 0.5f}, {1, 1, 1}},
                                                              {{0.5f, 1.5f, 0.5f}, {1, 1, 1}}}),
                                             {9, 1.5f, 9}));
    run(w, 64 * 3);
    EXPECT_NEAR(w.position(on_spike).y, 1.25f, 0.05f) << "the slab's underside on the spike's tip";
    const glm::vec3 at = w.position(chunk);
    EXPECT_GT(at.y, -0.05f);
    EXPECT_LT(at.y, 0.3f) << "the chunk's origin is its cells' corner, on the ground";
}

TEST(Physics, BoxCompoundsWeighAndAnswerLikeCompoundsOfCuboids) {
    const std::vector<eng::BoxPart> parts{{{0, 0, 0}, {1, 1, 1}}, {{2, 0.5f, 0}, {2, 2, 1}}, {{-1, 3, 2}, {1, 1, 1}}};
    std::vector<eng::ColliderPart> cuboids;
    for (const eng::BoxPart& p : parts)
        cuboids.push_back({p.center, glm::quat(1, 0, 0, 0), Collider::cuboid(p.size.x, p.size.y, p.size.z)});
    PhysicsWorld w;
    w.set_gravity({0, 0, 0});
    BodyDesc a = body(RigidBody::Dynamic, Collider::boxes(parts), {0, 0, 0});
    a.part_owners = {E(10), E(11), E(12)};
    BodyDesc b = body(RigidBody::Dynamic, Collider::compound(cuboids), {0, 0, 30});
    const auto boxes = w.add_body(E(1), a);
    const auto compound = w.add_body(E(2), b);
    const eng::MassProperties ma = w.mass_properties(boxes), mb = w.mass_properties(compound);
    EXPECT_NEAR(ma.mass, 6.0f, 1e-4f);
    EXPECT_NEAR(ma.mass, mb.mass, 1e-4f);
    EXPECT_NEAR(glm::distance(ma.center_of_mass, mb.center_of_mass), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(ma.inertia, mb.inertia), 0.0f, 1e-3f * glm::length(mb.inertia));
    EXPECT_NEAR(Collider::boxes(parts).volume(), 6.0f, 1e-5f);
    // Each box answers as its part; rays hit its faces.
    for (std::uint32_t i = 0; i < 3; ++i) {
        const glm::vec3 c = parts[i].center;
        auto ray = w.raycast(c + glm::vec3(0, 0, -5), {0, 0, 1}, 10);
        ASSERT_TRUE(ray) << i;
        EXPECT_EQ(ray->entity, E(10 + i));
        EXPECT_EQ(ray->body, E(1));
        EXPECT_NEAR(ray->point.z, c.z - parts[i].size.z * 0.5f, 1e-3f);
    }
    // Sizes that are not finite and positive, and no box at all, are refused.
    for (const eng::BoxPart& bad : {eng::BoxPart{{0, 0, 0}, {0, 1, 1}}, eng::BoxPart{{0, 0, 0}, {1, -1, 1}},
                                    eng::BoxPart{{std::nanf(""), 0, 0}, {1, 1, 1}}})
        EXPECT_FALSE(Collider::boxes({parts[0], bad}).is_valid());
    EXPECT_FALSE(Collider::boxes({}).is_valid());
}

TEST(Physics, ReplacingBoxCollidersKeepsTheBodyAndSharedShapesOutliveTheirFirstUser) {
    PhysicsWorld w;
    auto field = Collider::heightfield(std::vector<float>(9 * 9, 0.0f), 9, 9, {32, 1, 32}, {}, true);
    w.add_body(E(1), body(RigidBody::Static, field.value(), {0, 0, 0}));
    // Two bodies of the same box sizes, the second one's boxes the cache's since the first was made.
    const std::vector<eng::BoxPart> row{{{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, {{1.5f, 0.5f, 0.5f}, {1, 1, 1}},
                                        {{3.0f, 0.5f, 0.5f}, {2, 1, 1}}};
    const auto first = w.add_body(E(2), body(RigidBody::Dynamic, Collider::boxes(row), {-8, 0.02f, 0}));
    const auto second = w.add_body(E(3), body(RigidBody::Dynamic, Collider::boxes(row), {6, 3, 0}));
    w.remove_body(first);
    run(w, 96);
    EXPECT_NEAR(w.position(second).y, 0.0f, 0.05f) << "the second still stands on its own boxes";

    // Knocked loose cells: the same body, fewer boxes, moving on as it was.
    const auto falling = w.add_body(E(4), body(RigidBody::Dynamic, Collider::boxes(row), {-6, 10, 6}));
    w.step(kStep, kSubsteps);
    const glm::vec3 v = w.linear_velocity(falling);
    ASSERT_TRUE(w.set_collider(falling, Collider::boxes({row[0], row[2]}), glm::vec3(1.0f)));
    EXPECT_TRUE(w.contains(falling));
    EXPECT_EQ(w.linear_velocity(falling), v);
    EXPECT_NEAR(w.mass_properties(falling).mass, 3.0f, 1e-4f);
    EXPECT_FALSE(w.set_collider(falling, Collider::boxes({}), glm::vec3(1.0f))) << "no boxes: the old ones stay";
    EXPECT_NEAR(w.mass_properties(falling).mass, 3.0f, 1e-4f);
}

}  // namespace

namespace {

bool same_ray_hit(const std::optional<eng::RayHit>& a, const std::optional<eng::RayHit>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->entity == b->entity && a->body == b->body && a->distance == b->distance && a->point == b->point &&
                  a->normal == b->normal);
}

// A bumpy field with two cells removed (entity 1), strewn with static boxes and capsules,
// loose balls and kinematic compounds, turned every way, a few of them sensors or on layer 2;
// the loose ones' entities are listed in `dynamic`.
void strew_bodies(PhysicsWorld& w, int count, float row_spacing, std::vector<Entity>* dynamic = nullptr) {
    std::vector<float> heights(17 * 17);
    for (std::size_t i = 0; i < heights.size(); ++i) heights[i] = 0.3f * std::sin(float(i) * 0.7f);
    std::vector<bool> removed(16 * 16, false);
    removed[5 * 16 + 7] = removed[9 * 16 + 2] = true;
    w.add_body(E(1), body(RigidBody::Static, *Collider::heightfield(heights, 17, 17, {32, 1, 32}, removed), {0, 0, 0}));
    std::uint32_t next = 2;
    for (int i = 0; i < count; ++i) {
        const glm::vec3 at(float(i % 8) * 3.5f - 13.0f, 0.6f + float(i % 3) * 0.7f, float(i / 8) * row_spacing - 11.0f);
        BodyDesc d = i % 4 == 0   ? body(RigidBody::Static, Collider::cuboid(2.0f, 0.4f, 2.0f), at)
                     : i % 4 == 1 ? body(RigidBody::Dynamic, Collider::sphere(0.7f), at)
                     : i % 4 == 2 ? body(RigidBody::Kinematic,
                                         Collider::compound({{{0, 0, 0}, {1, 0, 0, 0}, Collider::cuboid(1, 1, 1)},
                                                             {{0.8f, 0.5f, 0}, {1, 0, 0, 0}, Collider::sphere(0.4f)}}),
                                         at)
                                  : body(RigidBody::Static, Collider::capsule(0.3f, 1.0f), at);
        d.rotation = glm::angleAxis(float(i) * 0.4f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f)));
        d.part_owners = {E(1000 + next), E(2000 + next)};
        d.sensor = i % 9 == 4;
        d.layers.memberships = i % 5 == 0 ? 2u : 1u;
        if (dynamic && i % 4 == 1) dynamic->push_back(E(next));
        w.add_body(E(next++), d);
    }
}

}  // namespace

// A batch answers each ray exactly as a ray of its own would: the same collider, distance,
// point and normal, with the same filter, exclusions, sensors, removed cells and starts inside.
TEST(Physics, RayBatchesAnswerAsSeparateRays) {
    PhysicsWorld w;
    strew_bodies(w, 40, 5.0f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<eng::Ray> rays;
    std::vector<std::optional<eng::RayHit>> out;
    for (int batch = 0; batch < 300; ++batch) {
        rays.clear();
        // A vehicle's worth of rays close together, down and a little off, some starting in things.
        const glm::vec3 centre(12.0f * u(rng), 1.0f + 1.5f * u(rng), 12.0f * u(rng));
        const int n = 1 + int(rng() % 6);
        for (int i = 0; i < n; ++i)
            rays.push_back({centre + glm::vec3(2.0f * u(rng), 0.5f * u(rng), 2.0f * u(rng)),
                            glm::vec3(0.3f * u(rng), -1.0f, 0.3f * u(rng)) * (1.0f + u(rng) * 0.5f), 0.5f + 4.0f * std::abs(u(rng))});
        if (batch % 17 == 0) rays.push_back({centre, glm::vec3(0.0f), 1.0f});  // no direction: no answer
        if (batch % 13 == 0) rays.push_back({centre, glm::vec3(1.0f, 0.0f, 0.0f), 30.0f});
        eng::QueryFilter filter;
        if (batch % 3 == 1) filter.mask = 1u;
        if (batch % 4 == 2) filter.excluded = {E(2 + rng() % 40), E(1)};
        const bool solid = batch % 2 == 0;
        w.raycast_batch(rays, filter, solid, out);
        ASSERT_EQ(out.size(), rays.size());
        for (std::size_t i = 0; i < rays.size(); ++i) {
            const auto alone = w.raycast(rays[i].origin, rays[i].direction, rays[i].max_distance, filter, solid);
            EXPECT_TRUE(same_ray_hit(out[i], alone)) << "batch " << batch << " ray " << i;
        }
    }
}

namespace {

// The walkers' capsule: 0.33 m round, 1 m between the caps, its centre 0.83 m above its feet.
constexpr float kWalkerRadius = 0.33f;
constexpr float kWalkerSegment = 1.0f;
constexpr float kWalkerCentre = 0.83f;

eng::Transform at(glm::vec3 p, glm::quat q = glm::quat(1, 0, 0, 0)) { return eng::Transform{p, q, glm::vec3(1.0f)}; }

TEST(Physics, ShapeCastStopsAConvexShapeAtTheFirstBoxItMeets) {
    PhysicsWorld w;
    BodyDesc near_box = body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0, 3});
    near_box.layers = {2, 0xFFFFFFFFu};
    w.add_body(E(1), near_box);
    w.add_body(E(2), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0, 6}));
    ground(w);
    const Collider capsule = Collider::capsule(kWalkerRadius, kWalkerSegment);
    const glm::quat lying = glm::angleAxis(0.5f * std::numbers::pi_v<float>, glm::vec3(0, 0, 1));
    struct Case {
        const char* what;
        Collider shape;
        eng::Transform pose;
        glm::vec3 motion;
        eng::QueryFilter filter;
        Entity hit;
        float distance;
        glm::vec3 normal;
    };
    const Case cases[] = {
        {"the nearer box", capsule, at({0, 0.2f, 0}), {0, 0, 10}, {}, E(1), 2.5f - kWalkerRadius, {0, 0, -1}},
        {"masked past it", capsule, at({0, 0.2f, 0}), {0, 0, 10}, {~2u, {}}, E(2), 5.5f - kWalkerRadius, {0, 0, -1}},
        {"excluded past it", capsule, at({0, 0.2f, 0}), {0, 0, 10}, {0xFFFFFFFFu, {E(1)}}, E(2), 5.5f - kWalkerRadius,
         {0, 0, -1}},
        {"upright onto the ground", capsule, at({-5, 4, 0}), {0, -8, 0}, {}, E(1000), 4.0f - kWalkerCentre, {0, 1, 0}},
        {"lying onto the ground", capsule, at({-5, 4, 0}, lying), {0, -8, 0}, {}, E(1000), 4.0f - kWalkerRadius,
         {0, 1, 0}},
        {"lying, its cap first", capsule, at({0, 0.4f, -8}, glm::angleAxis(0.5f * std::numbers::pi_v<float>,
                                                                          glm::vec3(1, 0, 0))),
         {0, 0, 10}, {}, E(1), 10.5f - kWalkerCentre, {0, 0, -1}},
        {"a box scaled twice", Collider::cuboid(1, 1, 1), eng::Transform{{0, 1.2f, -3}, glm::quat(1, 0, 0, 0), glm::vec3(2)},
         {0, 0, 10}, {}, E(1), 5.5f - 1.0f, {0, 0, -1}},
        {"a sphere sideways", Collider::sphere(0.25f), at({-3, 0.3f, 6}), {6, 0, 0}, {}, E(2), 2.5f - 0.25f, {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        const auto hit = w.shape_cast(c.shape, c.pose, c.motion, c.filter);
        ASSERT_TRUE(hit) << c.what;
        EXPECT_EQ(hit->entity, c.hit) << c.what;
        EXPECT_EQ(hit->body, c.hit) << c.what;
        EXPECT_NEAR(hit->distance, c.distance, 0.03f) << c.what;
        EXPECT_NEAR(hit->fraction, hit->distance / glm::length(c.motion), 1e-4f) << c.what;
        EXPECT_GT(glm::dot(hit->normal, c.normal), 0.99f) << c.what;
        // The point lies on the hit surface, the shape's reach from its centre at the hit.
        const glm::vec3 centre = c.pose.translation + c.motion * hit->fraction;
        EXPECT_LT(glm::distance(hit->point, centre), 1.7f) << c.what;
    }
}

// Bullet's own memory, counted while a test looks: its shapes are not made with our operator new.
std::atomic<std::uint64_t> bullet_blocks{0};
void* counting_bullet_alloc(std::size_t n) {
    bullet_blocks.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n);
}
void counting_bullet_free(void* p) { std::free(p); }

// Walkers and cars ask the same shape cast or overlap with one collider many times a frame: a
// thread keeps the shapes it last built, so asking again builds none (an overlap's contact
// test takes what a box's own overlap takes, and no more), while another collider or scale is
// built afresh and answers as its own.
TEST(Physics, RepeatedShapeQueriesWithOneColliderTakeNoMemory) {
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0, 3}));
    ground(w);
    const glm::quat none(1, 0, 0, 0);
    const Collider capsule = Collider::capsule(kWalkerRadius, kWalkerSegment);
    const glm::vec3 car_size(1.6f, 0.6f, 3.8f);
    const Collider car = Collider::cuboid(car_size.x, car_size.y, car_size.z);
    const eng::Transform car_at = at({0, 0.2f, 2.5f});
    std::vector<eng::OverlapHit> hits;
    hits.reserve(8);
    const auto cast = [&] { return w.shape_cast(capsule, at({0, 0.2f, 0}), {0, 0, 10}); };
    const auto overlap = [&] { w.overlap_collider(car, car_at, {}, hits); };
    const auto box_overlap = [&] { w.overlap_box(car_size, car_at.translation, car_at.rotation, {}, hits); };
    struct Taken {
        std::uint64_t ours, bullets;
    };
    const auto memory_of = [&](const std::function<void()>& ask) {
        ask();  // builds the shapes
        bullet_blocks = 0;
        btAlignedAllocSetCustom(counting_bullet_alloc, counting_bullet_free);
        const std::uint64_t before = test::heap_allocations();
        for (int i = 0; i < 50; ++i) ask();
        const std::uint64_t ours = test::heap_allocations() - before;
        btAlignedAllocSetCustom(nullptr, nullptr);
        return Taken{ours, bullet_blocks.load()};
    };
    const Taken casts = memory_of([&] { (void)cast(); });
    EXPECT_EQ(casts.ours, 0u);
    EXPECT_EQ(casts.bullets, 0u);
    const Taken overlaps = memory_of(overlap), boxes = memory_of(box_overlap);
    EXPECT_EQ(overlaps.ours, 0u);
    EXPECT_EQ(overlaps.bullets, boxes.bullets) << "a box built on the stack takes only the contact test's";

    const auto hit = cast();
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->distance, 2.5f - kWalkerRadius, 0.03f);
    overlap();
    EXPECT_EQ(hits.size(), 2u) << "the box and the ground";
    // Kept shapes never answer for another scale or collider.
    const eng::QueryFilter past_ground{0xFFFFFFFFu, {E(1000)}};
    const Collider box = Collider::cuboid(1, 1, 1);
    for (const float scale : {1.0f, 2.0f, 1.0f}) {
        const auto b = w.shape_cast(box, eng::Transform{{0, 0.2f, -3}, none, glm::vec3(scale)}, {0, 0, 10}, past_ground);
        ASSERT_TRUE(b) << scale;
        EXPECT_NEAR(b->distance, 5.5f - 0.5f * scale, 0.03f) << scale;
    }
    EXPECT_FALSE(w.shape_cast(Collider::sphere(0.25f), at({0, 0.3f, 0}), {0, 0, 2}, past_ground)) << "short of the box";
    const auto ball = w.shape_cast(Collider::sphere(0.75f), at({0, 0.3f, 0}), {0, 0, 2}, past_ground);
    ASSERT_TRUE(ball) << "a wider ball reaches it";
    EXPECT_NEAR(ball->distance, 2.5f - 0.75f, 0.03f);
}

TEST(Physics, ShapeCastMissesWhatItPassesAndRefusesWhatItCannotSweep) {
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(1, 1, 1), {0, 0, 3}));
    BodyDesc zone = body(RigidBody::Static, Collider::cuboid(4, 4, 4), {0, 0, -6});
    zone.sensor = true;
    w.add_body(E(2), zone);
    const Collider capsule = Collider::capsule(kWalkerRadius, kWalkerSegment);
    // Beside the box, short of it, away from it, through a sensor.
    EXPECT_FALSE(w.shape_cast(capsule, at({0.9f, 0, 0}), {0, 0, 10}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, 0, 0}), {0, 0, 2}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, 0, 0}), {0, 0, -2}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, 0, -1}), {0, 0, -10}));
    EXPECT_TRUE(w.shape_cast(capsule, at({0.8f, 0, 0}), {0, 0, 10})) << "the cap grazes its corner";
    // Shapes it cannot sweep, and motions that are none.
    auto mesh = Collider::trimesh(std::vector<glm::vec3>{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, std::vector<std::uint32_t>{0, 1, 2});
    ASSERT_TRUE(mesh);
    EXPECT_FALSE(w.shape_cast(mesh.value(), at({0, 0, 0}), {0, 0, 10}));
    EXPECT_FALSE(w.shape_cast(Collider::compound({{{0, 0, 0}, glm::quat(1, 0, 0, 0), capsule}}), at({0, 0, 0}), {0, 0, 10}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, 0, 0}), {0, 0, 0}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, 0, 0}), {0, 0, std::numeric_limits<float>::quiet_NaN()}));
    EXPECT_FALSE(w.shape_cast(capsule, at({0, std::numeric_limits<float>::infinity(), 0}), {0, 0, 10}));
}

TEST(Physics, ShapeCastLandsOnHeightfieldsAndMeshesAndFallsThroughRemovedCells) {
    PhysicsWorld w;
    // Columns and rows 15 and 16 of the field (x, z in [-2, 2]) are removed.
    std::vector<bool> removed(32 * 32, false);
    for (int r = 15; r <= 16; ++r)
        for (int c = 15; c <= 16; ++c) removed[r * 32 + c] = true;
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64}, removed);
    ASSERT_TRUE(field) << field.error();
    w.add_body(E(1), body(RigidBody::Static, field.value(), {0, 0, 0}));
    // A 4 × 4 m floor of two triangles, 40 m off to the side, 1 m up.
    const std::vector<glm::vec3> v{{38, 1, -2}, {42, 1, -2}, {38, 1, 2}, {42, 1, 2}};
    auto floor = Collider::trimesh(v, std::vector<std::uint32_t>{0, 2, 1, 1, 2, 3}, true);
    ASSERT_TRUE(floor) << floor.error();
    w.add_body(E(2), body(RigidBody::Static, floor.value(), {0, 0, 0}));
    const Collider capsule = Collider::capsule(kWalkerRadius, kWalkerSegment);
    struct Case {
        glm::vec3 from;
        std::optional<Entity> hit;
        float ground;  // the height its feet stop at
    };
    for (const Case& c : {Case{{-10, 12, 5}, E(1), 2.0f}, Case{{29.5f, 20, 29.5f}, E(1), 9.0f},
                          Case{{40, 12, 0}, E(2), 1.0f}, Case{{0, 12, 0}, std::nullopt, 0.0f}}) {
        const auto hit = w.shape_cast(capsule, at(c.from), {0, -20, 0});
        ASSERT_EQ(hit.has_value(), c.hit.has_value()) << c.from.x;
        if (!hit) continue;
        EXPECT_EQ(hit->entity, *c.hit);
        EXPECT_NEAR(c.from.y - hit->distance - kWalkerCentre, c.ground, 0.03f) << c.from.x;
        EXPECT_GT(hit->normal.y, 0.99f) << c.from.x;
        EXPECT_NEAR(hit->point.y, c.ground, 0.03f) << c.from.x;
    }
    // Standing on the floor, it may walk off along it or step up; pushed down, the floor holds it.
    const eng::Transform standing = at({40, 1 + kWalkerCentre, 0});
    EXPECT_FALSE(w.shape_cast(capsule, standing, {0, 0.5f, 0}));
    const auto pushed = w.shape_cast(capsule, standing, {0, -0.5f, 0});
    ASSERT_TRUE(pushed);
    EXPECT_NEAR(pushed->distance, 0.0f, 0.03f);
}

// Sweeps and rays through a gathered region answer as the world's own do, for every collider
// or for the fixed ones alone, and those that leave the region's box still find what lies beyond.
TEST(Physics, QueriesThroughARegionAnswerAsTheWorldDoes) {
    PhysicsWorld w;
    std::vector<Entity> dynamic;
    strew_bodies(w, 48, 4.0f, &dynamic);
    const Collider capsule = Collider::capsule(0.33f, 1.0f);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    eng::QueryRegion region;
    int hits = 0;
    for (int round = 0; round < 240; ++round) {
        const bool fixed_only = round % 2 == 1;
        eng::QueryFilter filter;
        if (round % 3 == 1) filter.mask = 1u;
        if (round % 4 == 2) filter.excluded = {E(2 + rng() % 48)};
        // What the world answers for the colliders the region keeps.
        eng::QueryFilter reference = filter;
        if (fixed_only) reference.excluded.insert(reference.excluded.end(), dynamic.begin(), dynamic.end());
        const glm::vec3 centre(12.0f * u(rng), 1.2f + u(rng), 10.0f * u(rng));
        const glm::vec3 half(1.5f, 1.8f, 1.5f);
        w.gather_region(centre - half, centre + half, filter, fixed_only, region);
        for (int q = 0; q < 8; ++q) {
            const glm::vec3 from = centre + glm::vec3(0.4f * u(rng), 0.3f * u(rng), 0.4f * u(rng));
            // Mostly short steps inside the box; now and then one long enough to leave it.
            const float reach = q == 7 ? 6.0f : 0.6f;
            const glm::vec3 motion(reach * u(rng), reach * u(rng) - 0.3f, reach * u(rng));
            const eng::Transform pose = at(from, glm::angleAxis(u(rng), glm::vec3(1, 0, 0)));
            const auto swept = w.shape_cast(region, capsule, pose, motion, filter);
            const auto alone = w.shape_cast(capsule, pose, motion, reference);
            ASSERT_EQ(swept.has_value(), alone.has_value()) << "round " << round << " sweep " << q;
            if (swept) {
                EXPECT_EQ(swept->entity, alone->entity) << "round " << round << " sweep " << q;
                EXPECT_EQ(swept->distance, alone->distance) << "round " << round << " sweep " << q;
                EXPECT_EQ(swept->normal, alone->normal) << "round " << round << " sweep " << q;
                ++hits;
            }
            const bool solid = q % 2 == 0;
            const glm::vec3 down(0.3f * u(rng), -1.0f, 0.3f * u(rng));
            const float length = q == 7 ? 8.0f : 1.5f;
            const auto ray = w.raycast(region, from, down, length, filter, solid);
            const auto ray_alone = w.raycast(from, down, length, reference, solid);
            EXPECT_TRUE(same_ray_hit(ray, ray_alone)) << "round " << round << " ray " << q;
        }
    }
    EXPECT_GT(hits, 200) << "the sweeps should mostly meet something";
    // A region that cannot be gathered holds nothing, and everything through it asks the world.
    w.gather_region(glm::vec3(std::numeric_limits<float>::quiet_NaN()), glm::vec3(1.0f), {}, false, region);
    const auto ground = w.raycast(region, {3.1f, 5, 0.2f}, {0, -1, 0}, 10.0f, {}, true);
    EXPECT_TRUE(same_ray_hit(ground, w.raycast({3.1f, 5, 0.2f}, {0, -1, 0}, 10.0f, {}, true)));
}


// A kept region's meshes, met through the triangles gathered with it, answer every ray as the
// region does through each mesh's tree: the same collider, distance, point and normal, for
// meshes turned and moved, scaled (asked the usual way), lying over each other, for rays down,
// along and through them, starting inside things or leaving the region. A capsule swept among
// it answers as through the region too.
TEST(Physics, RaysAmongAKeptRegionsMeshesAnswerAsThroughTheirTrees) {
    PhysicsWorld w;
    strew_bodies(w, 24, 5.0f);
    // A street's worth of mesh: a bumpy sheet of 24 × 24 cells with kerbs, and a block of walls.
    std::vector<glm::vec3> sheet;
    std::vector<std::uint32_t> cells;
    constexpr int kSide = 25;
    for (int z = 0; z < kSide; ++z)
        for (int x = 0; x < kSide; ++x)
            sheet.push_back({float(x) * 0.8f - 10.0f, (x % 6 == 0 ? 0.15f : 0.0f) + 0.05f * std::sin(float(x * z)),
                             float(z) * 0.8f - 10.0f});
    for (int z = 0; z + 1 < kSide; ++z)
        for (int x = 0; x + 1 < kSide; ++x) {
            const std::uint32_t a = std::uint32_t(z * kSide + x), b = a + 1, c = a + kSide, d = c + 1;
            cells.insert(cells.end(), {a, c, b, b, c, d});
        }
    const Collider pavement = Collider::trimesh(sheet, cells, true).value();
    const std::vector<glm::vec3> corners{{-2, 0, -2}, {2, 0, -2}, {2, 0, 2}, {-2, 0, 2},
                                         {-2, 3, -2}, {2, 3, -2}, {2, 3, 2}, {-2, 3, 2}};
    const std::vector<std::uint32_t> walls{0, 1, 5, 0, 5, 4, 1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7, 4, 5, 6, 4, 6, 7};
    const Collider block = Collider::trimesh(corners, walls).value();
    w.add_body(E(200), body(RigidBody::Static, pavement, {0, 0.4f, 0}));
    BodyDesc turned = body(RigidBody::Static, pavement, {1.3f, 0.55f, -0.7f});
    turned.rotation = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.05f, 1.0f, 0.1f)));
    w.add_body(E(201), turned);
    BodyDesc scaled = body(RigidBody::Static, block, {4, 0.2f, 3});
    scaled.scale = {1.5f, 1.0f, 0.8f};
    w.add_body(E(202), scaled);
    for (int i = 0; i < 4; ++i) {
        BodyDesc d = body(RigidBody::Static, block, {-6.0f + 4.5f * float(i), 0.3f, -4.0f + 2.5f * float(i)});
        d.rotation = glm::angleAxis(0.4f * float(i), glm::vec3(0, 1, 0));
        w.add_body(E(203 + std::uint32_t(i)), d);
    }
    // And a town's worth of posts and benches as one static compound, its parts spread wide.
    std::vector<eng::ColliderPart> posts;
    for (int i = 0; i < 40; ++i)
        posts.push_back({{float(i % 8) * 2.7f - 10.0f, 0.9f, float(i / 8) * 4.1f - 9.0f},
                         glm::angleAxis(0.3f * float(i), glm::vec3(0, 1, 0)),
                         i % 3 == 0 ? Collider::cuboid(1.6f, 0.5f, 0.4f) : Collider::capsule(0.15f, 1.2f)});
    w.add_body(E(210), body(RigidBody::Static, Collider::compound(posts), {0.2f, 0.0f, -0.3f}));
    std::mt19937 rng(23);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    eng::KeptRegion kept;
    const Collider capsule = Collider::capsule(0.33f, 1.0f);
    int on_meshes = 0, on_posts = 0, swept_hits = 0, swept_posts = 0;
    for (int round = 0; round < 160; ++round) {
        eng::QueryFilter filter;
        if (round % 3 == 1) filter.mask = 1u;
        if (round % 5 == 2) filter.excluded = {E(201), E(3)};
        const glm::vec3 centre(9.0f * u(rng), 1.2f + 0.5f * u(rng), 9.0f * u(rng));
        const glm::vec3 half(3.0f + u(rng), 2.0f, 3.0f + u(rng));
        eng::gather_kept_region(w, centre - half, centre + half, filter, round % 2 == 0, kept);
        for (int q = 0; q < 24; ++q) {
            const glm::vec3 from = centre + glm::vec3(2.5f * u(rng), 1.0f * u(rng), 2.5f * u(rng));
            const glm::vec3 way = q % 3 == 0   ? glm::vec3(0.2f * u(rng), -1.0f, 0.2f * u(rng))
                                  : q % 3 == 1 ? glm::vec3(u(rng), 0.05f * u(rng), u(rng))
                                               : glm::vec3(u(rng), u(rng), u(rng));
            const float length = q == 23 ? 12.0f : 0.5f + 2.0f * std::abs(u(rng));
            const bool solid = q % 2 == 0;
            // Now and then a ray leaves out more than the region was gathered for.
            eng::QueryFilter ray_filter = filter;
            if (q % 4 == 3) ray_filter.excluded.insert(ray_filter.excluded.end(), {E(200), E(210)});
            if (q % 8 == 5) ray_filter.mask &= 1u;
            const auto among = eng::raycast(w, kept, from, way, length, ray_filter, solid);
            const auto through = w.raycast(kept.region, from, way, length, ray_filter, solid);
            ASSERT_TRUE(same_ray_hit(among, through)) << "round " << round << " ray " << q;
            if (among && among->body.index >= 200 && among->body.index < 210) ++on_meshes;
            if (among && among->body.index == 210) ++on_posts;
            // A walker's capsule swept a step from there, upright or tipped.
            const eng::Transform pose = at(from, q % 5 == 4 ? glm::angleAxis(u(rng), glm::vec3(1, 0, 0)) : glm::quat(1, 0, 0, 0));
            const glm::vec3 step = glm::normalize(way) * (q == 23 ? 8.0f : 0.4f + 0.4f * std::abs(u(rng)));
            const auto swept = eng::shape_cast(w, kept, capsule, pose, step, ray_filter);
            const auto alone = w.shape_cast(kept.region, capsule, pose, step, ray_filter);
            ASSERT_EQ(swept.has_value(), alone.has_value()) << "round " << round << " sweep " << q;
            if (!swept) continue;
            EXPECT_EQ(swept->entity, alone->entity) << "round " << round << " sweep " << q;
            EXPECT_EQ(swept->distance, alone->distance) << "round " << round << " sweep " << q;
            EXPECT_EQ(swept->point, alone->point) << "round " << round << " sweep " << q;
            EXPECT_EQ(swept->normal, alone->normal) << "round " << round << " sweep " << q;
            if (swept->body.index == 210) ++swept_posts;
            ++swept_hits;
        }
    }
    EXPECT_GT(on_meshes, 800) << "most rays should meet a mesh";
    EXPECT_GT(on_posts, 40) << "some rays should meet a post or start in one";
    EXPECT_GT(swept_hits, 800) << "most sweeps should meet something";
    EXPECT_GT(swept_posts, 40) << "some sweeps should meet a post";
}

}  // namespace

// A body that stood long clear of a mesh or a field, asleep or still, then creeps into it
// (well within a substep's reach at a time), stops at its face: nothing it learnt about
// the triangles round it while it stood goes stale as it moves.
TEST(Physics, BodiesThatStoodClearOfMeshesAndFieldsStillMeetThem) {
    const glm::quat none(1, 0, 0, 0);
    // Two quads 20 m a side, far apart, so that the mesh's box holds the body from the start:
    // walls at x = 3 and x = -20, or a floor at y = 0 and a roof at y = 20.
    const std::vector<std::uint32_t> quads{0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6};
    const auto wall = Collider::trimesh(std::vector<glm::vec3>{{3, -10, -10}, {3, 10, -10}, {3, 10, 10}, {3, -10, 10},
                                                               {-20, -10, -10}, {-20, 10, -10}, {-20, 10, 10}, {-20, -10, 10}},
                                        quads).value();
    const auto floor = Collider::trimesh(std::vector<glm::vec3>{{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10},
                                                                {-10, 20, -10}, {-10, 20, 10}, {10, 20, 10}, {10, 20, -10}},
                                         quads).value();
    const auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64}).value();
    // Two boxes about an offset centre of mass, as a car's body and cabin.
    const auto car = Collider::compound({{{0, 0, 0}, none, Collider::cuboid(2, 0.6f, 4)},
                                         {{0, 0.6f, -0.3f}, none, Collider::cuboid(1.6f, 0.6f, 2)}});
    struct Case {
        const char* what;
        Collider shape;
        Collider obstacle;
        glm::vec3 start, velocity;
        float stop;  // the least (moving down) or most (moving along +x) the centre may reach
    };
    const Case cases[] = {
        {"a ball towards a wall", Collider::sphere(0.5f), wall, {0.0f, 0, 0}, {0.5f, 0, 0}, 2.5f},
        {"a capsule towards a wall", Collider::capsule(0.4f, 0.5f), wall, {0.0f, 0, 0}, {0.5f, 0, 0}, 2.6f},
        {"a car's boxes towards a wall", car, wall, {-1.0f, 0, 0}, {0.5f, 0, 0}, 2.0f},
        {"a car's boxes down onto a floor", car, floor, {0, 2.5f, 0}, {0, -0.5f, 0}, 0.3f},
        {"a box down onto a field", Collider::cuboid(2, 1, 4), field, {0, 5.0f, 0}, {0, -0.5f, 0}, 2.5f},
        {"a car's boxes down onto a field's hill", car, field, {28, 12.0f, 28}, {0, -0.5f, 0}, 9.3f},
    };
    constexpr float kGive = 0.05f;  // how far past its face a pushed body may sink
    for (const Case& c : cases) {
        PhysicsWorld w;
        w.set_gravity(glm::vec3(0.0f));
        w.add_body(E(1), body(RigidBody::Static, c.obstacle, {0, 0, 0}));
        BodyDesc d = body(RigidBody::Dynamic, c.shape, c.start);
        d.locked_axes.bits = eng::LockedAxes::RotationX | eng::LockedAxes::RotationY | eng::LockedAxes::RotationZ;
        const auto id = w.add_body(E(2), d);
        run(w, 192);  // long enough to fall asleep
        const bool down = c.velocity.y < 0.0f;
        float reached = down ? c.start.y : c.start.x;
        for (int i = 0; i < 64 * 8; ++i) {  // 4 m of travel, well past the face
            w.set_linear_velocity(id, c.velocity);
            run(w, 1);
            const glm::vec3 p = w.position(id);
            reached = down ? std::min(reached, p.y) : std::max(reached, p.x);
        }
        if (down)
            EXPECT_GT(reached, c.stop - kGive) << c.what;
        else
            EXPECT_LT(reached, c.stop + kGive) << c.what;
        EXPECT_LT(std::abs(reached - c.stop), 0.3f) << c.what << ": it stopped short, at " << reached;
    }
}

// A capsule's contact with a triangle in closed form against GJK's over poses round its face,
// edges and corners, from clear of it to sunk to the segment; where the segment nearly
// reaches the triangle the closed form gives the pair back to GJK.
TEST(Physics, CapsuleMeetsATriangleWhereGjkDoes) {
    using eng::physics_detail::capsule_triangle;
    using eng::physics_detail::gjk_capsule_triangle;
    constexpr float kReach = 0.02f;  // a manifold's breaking threshold
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f), share(0.0f, 1.0f);
    auto random_direction = [&] {
        glm::vec3 v;
        do v = glm::vec3(unit(rng), unit(rng), unit(rng));
        while (glm::dot(v, v) < 0.01f || glm::dot(v, v) > 1.0f);
        return glm::normalize(v);
    };
    // Counted by where on the triangle the closed form's point falls, to see each was met.
    int on_face = 0, on_edge = 0, on_corner = 0, sunk_deep = 0, handed_back = 0, apart = 0, gjk_short = 0;
    for (int i = 0; i < 20000; ++i) {
        std::array<glm::vec3, 3> t;
        for (auto& v : t) v = glm::vec3(unit(rng), unit(rng), unit(rng)) * 2.0f;
        const glm::vec3 cross = glm::cross(t[1] - t[0], t[2] - t[0]);
        if (glm::length(cross) < 0.5f) continue;  // slivers: GJK's own answer wanders there
        const glm::vec3 n = glm::normalize(cross);
        const float radius = 0.1f + 0.4f * share(rng), half = 0.9f * share(rng);
        const float margin = i % 4 == 0 ? 0.04f : 0.0f;
        // Aim past the triangle's edges now and then, so edges and corners are nearest.
        const float u = 1.6f * share(rng) - 0.3f, v = (1.0f - u) * (1.6f * share(rng) - 0.3f);
        const glm::vec3 aim = t[0] + (t[1] - t[0]) * u + (t[2] - t[0]) * v;
        const glm::quat turn = glm::angleAxis(3.14159f * share(rng), random_direction());
        const glm::vec3 axis = turn * glm::vec3(0, 1, 0);
        // The near end of the segment from the aim point: clear by up to reach, or sunk to the core.
        const float gap = (radius + margin) * (1.05f * share(rng) - 0.9f) + radius + margin + kReach * share(rng);
        const glm::vec3 out = i % 3 == 0 ? random_direction() * (glm::dot(random_direction(), n) < 0 ? -1.0f : 1.0f) : n;
        const glm::vec3 end = aim + out * gap;
        const glm::vec3 center = end + axis * half * (glm::dot(axis, out) > 0 ? 1.0f : -1.0f);
        const auto mine = capsule_triangle(center + axis * half, center - axis * half, radius, t, margin, kReach);
        const auto gjk = gjk_capsule_triangle(center, turn, radius, half, t, margin, kReach);
        SCOPED_TRACE(testing::Message() << "pose " << i);
        if (!mine.exact) {
            ++handed_back;
            ASSERT_TRUE(gjk);
            EXPECT_LT(gjk->distance, 0.02f - radius - margin) << "handed back though the segment stays clear";
            continue;
        }
        if (mine.contact && std::abs(mine.contact->distance - kReach) < 1e-4f) continue;  // at the reach's edge
        ASSERT_FALSE(gjk && !mine.contact) << "only the closed form finds them apart, GJK at " << gjk->distance;
        if (!mine.contact) {
            ++apart;
            continue;
        }
        if (!gjk) {  // GJK stopped short of the reach
            EXPECT_GT(mine.contact->distance, kReach - 1e-2f);
            ++gjk_short;
            continue;
        }
        // GJK in floats now and then stops a few millimetres short of the closest points; the
        // closed form's are points of the two shapes, so never farther apart than GJK's.
        EXPECT_LT(mine.contact->distance, gjk->distance + 1e-5f);
        EXPECT_GT(mine.contact->distance, gjk->distance - 1e-2f);
        if (gjk->distance - mine.contact->distance > 1e-4f) {
            ++gjk_short;
        } else {
            EXPECT_GT(glm::dot(mine.contact->normal, gjk->normal), 0.9999f);
            // A segment lying along the face or an edge touches along a line: any point of it will do.
            const glm::vec3 edges[3] = {t[1] - t[0], t[2] - t[1], t[0] - t[2]};
            bool along = std::abs(glm::dot(axis, n)) < 0.05f;
            for (const glm::vec3& e : edges) along = along || glm::length(glm::cross(axis, glm::normalize(e))) < 0.05f;
            if (!along) {
                EXPECT_LT(glm::distance(mine.contact->on_triangle, gjk->on_triangle), 2e-3f);
            }
        }
        const glm::vec3 at = mine.contact->on_triangle - mine.contact->normal * margin;
        const float a = glm::length(glm::cross(t[2] - t[1], at - t[1])), b = glm::length(glm::cross(t[0] - t[2], at - t[2])),
                    c = glm::length(glm::cross(t[1] - t[0], at - t[0]));
        const int edges_on = (a < 1e-3f) + (b < 1e-3f) + (c < 1e-3f);
        (edges_on == 0 ? on_face : edges_on == 1 ? on_edge : on_corner) += 1;
        if (mine.contact->distance < -radius) ++sunk_deep;
    }
    EXPECT_GT(on_face, 200);
    EXPECT_GT(on_edge, 200);
    EXPECT_GT(on_corner, 50);
    EXPECT_GT(sunk_deep, 100);
    EXPECT_GT(handed_back, 20);
    EXPECT_GT(apart, 200);
    EXPECT_LT(gjk_short, (on_face + on_edge + on_corner) / 100) << "GJK and the closed form agree to a tenth of a millimetre";
}

// Capsules upright, lying and leant, on fields flat and sloped, smoothed or not, and on a mesh
// floor: each comes to rest with its lowest point on the surface and sleeps; one over a
// removed cell falls through it.
TEST(Physics, CapsulesRestOnFieldsAndMeshesAndFallThroughRemovedCells) {
    constexpr std::uint32_t kN = 33;
    constexpr float kSize = 64.0f;
    std::vector<float> slope(kN * kN), flat(kN * kN, 1.0f);
    for (std::uint32_t r = 0; r < kN; ++r)
        for (std::uint32_t c = 0; c < kN; ++c) slope[r * kN + c] = 0.25f * float(c) + (r % 2 ? 0.1f : 0.0f);
    std::vector<bool> removed((kN - 1) * (kN - 1), false);
    removed[16 * (kN - 1) + 16] = true;  // x, z in [0, 2]
    const std::vector<std::uint32_t> quad{0, 1, 2, 0, 2, 3};
    const auto floor = Collider::trimesh(std::vector<glm::vec3>{{-30, 1, -30}, {-30, 1, 30}, {30, 1, 30}, {30, 1, -30}}, quad).value();
    struct Ground {
        const char* what;
        Collider collider;
        const std::vector<float>* heights;  // none: the mesh floor, flat at 1 m
    };
    const Ground grounds[] = {
        {"a flat smoothed field", Collider::heightfield(flat, kN, kN, {kSize, 1, kSize}, removed, true).value(), &flat},
        {"a sloped field", Collider::heightfield(slope, kN, kN, {kSize, 1, kSize}, {}, false).value(), &slope},
        {"a sloped smoothed field", Collider::heightfield(slope, kN, kN, {kSize, 1, kSize}, {}, true).value(), &slope},
        {"a mesh floor", floor, nullptr},
    };
    constexpr std::uint32_t kAll = eng::LockedAxes::RotationX | eng::LockedAxes::RotationY | eng::LockedAxes::RotationZ;
    // Leant capsules tip over about z only, to lie down the slope instead of rolling across it.
    constexpr std::uint32_t kTipOnly = eng::LockedAxes::RotationX | eng::LockedAxes::RotationY;
    struct Drop {
        float radius, length, tilt;  // tilt from upright, about z
        std::uint32_t locked;
    };
    const Drop drops[] = {{0.3f, 1.2f, 0.0f, kAll},      {0.3f, 1.2f, 1.5708f, kTipOnly}, {0.25f, 0.8f, 0.7f, kTipOnly},
                          {0.4f, 0.0f, 0.0f, kAll}, {0.2f, 1.4f, 0.0f, kAll}};
    for (const Ground& g : grounds) {
        SCOPED_TRACE(g.what);
        PhysicsWorld w;
        w.add_body(E(1), body(RigidBody::Static, g.collider, {0, 0, 0}));
        auto surface = [&](float x, float z) { return g.heights ? surface_at(*g.heights, kN, kSize, x, z) : 1.0f; };
        std::vector<std::pair<eng::BodyId, Drop>> bodies;
        for (std::size_t i = 0; i < std::size(drops); ++i) {
            const Drop& d = drops[i];
            const float x = -20.0f + 9.0f * float(i), z = -6.0f;
            BodyDesc desc = body(RigidBody::Dynamic, Collider::capsule(d.radius, d.length), {x, surface(x, z) + 2.0f, z});
            desc.rotation = glm::angleAxis(d.tilt, glm::vec3(0, 0, 1));
            desc.friction.coefficient = 0.9f;
            desc.locked_axes.bits = d.locked;
            bodies.emplace_back(w.add_body(E(10 + std::uint32_t(i)), desc), d);
        }
        const auto over_hole =
            w.add_body(E(30), body(RigidBody::Dynamic, Collider::capsule(0.3f, 0.6f), {1, surface(1, 1) + 2.0f, 1}));
        bool all = false;
        for (int step = 0; step < 64 * 8 && !all; ++step) {
            w.step(kStep, kSubsteps);
            all = true;
            for (const auto& [b, d] : bodies) all = all && w.is_sleeping(b);
        }
        for (const auto& [b, d] : bodies) {
            EXPECT_TRUE(w.is_sleeping(b)) << "radius " << d.radius << " tilt " << d.tilt << ": awake after eight seconds";
            // The lowest point of the capsule: its lower end's centre less the radius.
            const glm::vec3 axis = w.rotation(b) * glm::vec3(0, 0.5f * d.length, 0);
            const glm::vec3 low = w.position(b) + (axis.y > 0 ? -axis : axis);
            const float clearance = low.y - d.radius - surface(low.x, low.z);
            EXPECT_GT(clearance, -0.05f) << "radius " << d.radius << " tilt " << d.tilt << ": sunk";
            EXPECT_LT(clearance, 0.05f) << "radius " << d.radius << " tilt " << d.tilt << ": floating";
        }
        if (g.heights == &flat) {
            EXPECT_LT(w.position(over_hole).y, 0.0f) << "through the removed cell";
        } else {
            EXPECT_GT(w.position(over_hole).y, surface(w.position(over_hole).x, w.position(over_hole).z));
        }
    }
}

namespace {

// Everything a step leaves behind that the game reads: every body's motion and every contact.
struct StepRecord {
    std::vector<float> numbers;
    std::vector<std::uint32_t> touching;  // pairs' entities and their points' manifolds, in order
    int asleep = 0;                       // of the moving bodies
    std::uint32_t most_manifolds = 0;     // of any pair
    bool operator==(const StepRecord&) const = default;
};

StepRecord record(const PhysicsWorld& w) {
    StepRecord r;
    for (Entity e : w.body_owners()) {
        const auto id = w.find(e);
        const glm::vec3 p = w.position(id), v = w.linear_velocity(id), s = w.angular_velocity(id);
        const glm::quat q = w.rotation(id);
        r.numbers.insert(r.numbers.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, v.x, v.y, v.z, s.x, s.y, s.z});
        if (e.index < 1000 && w.is_sleeping(id)) ++r.asleep;
    }
    for (const eng::ContactPair& c : w.contacts()) {
        r.touching.insert(r.touching.end(), {c.first.index, c.second.index});
        r.numbers.push_back(c.total_normal_impulse);
        for (const eng::ContactPoint& pt : c.points) {
            r.numbers.insert(r.numbers.end(), {pt.point.x, pt.point.y, pt.point.z, pt.normal_impulse, pt.approach_speed});
            r.touching.push_back(pt.manifold);
            r.most_manifolds = std::max(r.most_manifolds, pt.manifold + 1);
        }
    }
    return r;
}

// Compounds of every make among a field, a mesh, a wall of boxes and each other: parts come
// into and out of reach of what they meet, stacks fall asleep and are knocked awake part way
// through a step, and bodies come and go.
std::vector<StepRecord> busy_compounds() {
    PhysicsWorld w;
    auto field = Collider::heightfield(field_heights(), 33, 33, {64, 1, 64});
    EXPECT_TRUE(field) << field.error();
    w.add_body(E(1000), body(RigidBody::Static, *field, {0, 0, 0}));
    // A ramp down onto the flat: bars slide off its edge part by part.
    const std::vector<glm::vec3> ramp_points = {{-4, 2.0f, -3}, {4, 2.0f, -3}, {4, 4.0f, 3}, {-4, 4.0f, 3}};
    const std::vector<std::uint32_t> ramp_triangles = {0, 2, 1, 0, 3, 2};
    auto ramp = Collider::trimesh(ramp_points, ramp_triangles);
    EXPECT_TRUE(ramp) << ramp.error();
    w.add_body(E(1001), body(RigidBody::Static, *ramp, {0, 0.05f, 0}));
    std::vector<eng::BoxPart> bricks;
    for (int i = 0; i < 6; ++i) bricks.push_back({{float(i) * 1.0f - 2.5f, 0.5f + float(i % 2) * 1.0f, 0}, {1, 1, 1}});
    w.add_body(E(1002), body(RigidBody::Static, Collider::boxes(bricks), {-9, 2, 6}));

    const glm::quat none(1, 0, 0, 0);
    const glm::quat tilted = glm::angleAxis(0.4f, glm::normalize(glm::vec3(1, 0, 1)));
    const Collider bar = Collider::compound({{{-1.2f, 0, 0}, none, Collider::cuboid(1, 0.5f, 1)},
                                             {{0, 0, 0}, tilted, Collider::cylinder(0.4f, 1)},
                                             {{1.2f, 0, 0}, none, Collider::cuboid(1, 0.5f, 1)}});
    const Collider lump = Collider::compound({{{0, 0, 0}, tilted, Collider::cuboid(1, 1, 1)},
                                              {{0.6f, 0.3f, 0}, none, Collider::sphere(0.4f)},
                                              {{-0.5f, 0.2f, 0.4f}, none, Collider::capsule(0.25f, 0.6f)}});
    std::uint32_t key = 1;
    for (int i = 0; i < 3; ++i) {
        // Heavier at one end: the parts are moved back round the centre of mass.
        BodyDesc d = body(RigidBody::Dynamic, bar, {-2.0f + 2.0f * float(i), 5.0f + float(i), -1.0f});
        d.center_of_mass = glm::vec3(0.4f, 0, 0);
        d.linear_velocity = {0, 0, 1.5f};
        d.angular_velocity = {0.0f, 0.5f * float(i), 0.2f};
        w.add_body(E(key++), d);
    }
    for (int i = 0; i < 4; ++i) {
        // Centred ones keep their parts' tree; one part off centre stands in a compound for it.
        BodyDesc d = body(RigidBody::Dynamic, i % 2 ? lump : Collider::cuboid(0.8f, 0.8f, 0.8f),
                          {-9.0f + 1.1f * float(i), 6.0f + 1.2f * float(i), 5.5f});
        if (i % 2 == 0) d.center_of_mass = glm::vec3(0.1f, -0.2f, 0);
        w.add_body(E(key++), d);
    }
    // Centred on its own origin: Bullet's tree over the parts picks which to meet.
    const Collider dumbbell = Collider::compound({{{-0.9f, 0, 0}, none, Collider::sphere(0.45f)},
                                                  {{0, 0, 0}, tilted, Collider::cuboid(1.4f, 0.3f, 0.3f)},
                                                  {{0.9f, 0, 0}, none, Collider::sphere(0.45f)}});
    for (int i = 0; i < 2; ++i) {
        BodyDesc d = body(RigidBody::Dynamic, dumbbell, {-1.0f + 2.5f * float(i), 7.5f, 1.5f});
        d.angular_velocity = {0.3f, 0.0f, 1.0f};
        w.add_body(E(key++), d);
    }
    // Too many parts to move back one by one: the whole compound, tree and all, is one part.
    std::vector<eng::ColliderPart> teeth;
    for (int i = 0; i < 10; ++i) teeth.push_back({{0.35f * float(i), 0.1f * float(i % 3), 0}, none, Collider::cuboid(0.3f, 0.6f, 0.3f)});
    BodyDesc rake = body(RigidBody::Dynamic, Collider::compound(teeth), {-12.5f, 6.0f, 5.0f});
    rake.angular_velocity = {0.0f, 0.4f, 0.6f};
    w.add_body(E(key++), rake);
    // A stack on the flat that sleeps before a ball knocks into it.
    for (int i = 0; i < 3; ++i) {
        BodyDesc d = body(RigidBody::Dynamic, lump, {12.0f, 2.6f + 1.3f * float(i), 0.0f});
        d.center_of_mass = glm::vec3(0, -0.1f, 0);
        w.add_body(E(key++), d);
    }
    std::vector<StepRecord> steps;
    for (int i = 0; i < 560; ++i) {
        if (i == 440) {
            BodyDesc ball = body(RigidBody::Dynamic, Collider::sphere(0.5f), {9.5f, 3.0f, 0.0f});
            ball.linear_velocity = {9.0f, 0, 0};
            w.add_body(E(50), ball);
        }
        if (i == 500) w.remove_body(w.find(E(2)));
        w.step(kStep, kSubsteps);
        steps.push_back(record(w));
    }
    return steps;
}

struct ShortcutsSetTo {
    eng::physics_detail::Shortcuts were = eng::physics_detail::shortcuts();
    explicit ShortcutsSetTo(eng::physics_detail::Shortcuts s) { eng::physics_detail::shortcuts() = s; }
    ~ShortcutsSetTo() { eng::physics_detail::shortcuts() = were; }
};


// Balls landing one after another on the ground touch it in more and more pairs, each step
// more than any before: the step's lookups of its pairs and manifolds already have the room.
TEST(Physics, StepsTouchingMorePairsThanEverTakeNoMemory) {
    PhysicsWorld w;
    ground(w);
    constexpr int kBalls = 150;
    for (int i = 0; i < kBalls; ++i)
        w.add_body(E(1 + std::uint32_t(i)),
                   body(RigidBody::Dynamic, Collider::sphere(0.3f), {float(i % 15) * 2.0f - 14.0f, 0.35f + 0.02f * float(i),
                                                                      float(i / 15) * 2.0f - 9.0f}));
    // Past the first steps, the lists the world keeps have been made.
    run(w, 2);
    std::size_t most = 0;
    std::uint64_t allocations = 0;
    for (int s = 0; s < 60; ++s) {
        const std::uint64_t before = test::heap_allocations();
        w.step(kStep, kSubsteps);
        allocations += test::heap_allocations() - before;
        most = std::max(most, w.contacts().size());
    }
    EXPECT_EQ(most, std::size_t(kBalls)) << "every ball should have landed";
    EXPECT_EQ(allocations, 0u);
}

// A solid ray that starts inside a compound of convex parts finds it from the parts round its
// start alone: every way a solid ray is cast answers bit for bit as Bullet's contact test does,
// for starts deep in a part, a hair inside or outside its faces (and its margin's), between
// parts and in nested compounds.
TEST(Physics, SolidRaysStartingInCompoundsAnswerAsBulletsContactTest) {
    PhysicsWorld w;
    const glm::quat none(1, 0, 0, 0);
    const glm::quat tilted = glm::angleAxis(0.6f, glm::normalize(glm::vec3(0.2f, 1.0f, 0.4f)));
    const std::vector<glm::vec3> wedge{{-0.5f, 0, -0.5f}, {0.5f, 0, -0.5f}, {0, 0, 0.6f}, {0, 0.9f, 0}};
    std::vector<eng::ColliderPart> house{{{0, 0, 0}, none, Collider::cuboid(2, 1, 2)},
                                         {{0, 0.9f, 0}, tilted, Collider::cuboid(1.2f, 0.8f, 1.2f)},
                                         {{1.2f, 0.2f, 0}, none, Collider::sphere(0.45f)},
                                         {{-1.2f, 0.1f, 0.3f}, tilted, Collider::capsule(0.3f, 0.8f)},
                                         {{0, -0.2f, 1.3f}, none, *Collider::convex_hull(wedge)},
                                         {{0.5f, 0.4f, -1.2f}, none, Collider::cylinder(0.35f, 0.9f)}};
    const Collider nested = Collider::compound({{{0, 0, 0}, none, Collider::compound(house)},
                                                {{0, 1.6f, 0}, tilted, Collider::cuboid(0.8f, 0.4f, 0.8f)}});
    std::vector<eng::BoxPart> crates;
    for (int i = 0; i < 40; ++i) crates.push_back({{float(i % 8) * 0.55f, float(i / 8) * 0.55f, 0.0f}, {0.5f, 0.5f, 0.5f}});
    const Collider shapes[] = {Collider::compound(house), nested, Collider::boxes(crates)};
    std::vector<eng::Transform> poses;
    for (int i = 0; i < 9; ++i) {
        const glm::vec3 centre(float(i % 3) * 5.0f - 5.0f, 1.0f, float(i / 3) * 5.0f - 5.0f);
        BodyDesc d = body(i % 2 ? RigidBody::Static : RigidBody::Kinematic, shapes[i % 3], centre);
        d.rotation = glm::angleAxis(float(i) * 0.7f, glm::normalize(glm::vec3(0.1f, 1.0f, 0.3f)));
        w.add_body(E(10 + std::uint32_t(i)), d);
        poses.push_back(at(centre, d.rotation));
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<glm::vec3> starts;
    for (const eng::Transform& pose : poses)
        for (int k = 0; k < 200; ++k) starts.push_back(pose.translation + glm::vec3(2.4f * u(rng), 1.4f * u(rng), 2.4f * u(rng)));
    // And out through a face, 40 microns a start, across where a start stops counting as inside:
    // a box's of the house, a crate's, the nested house's ball's and its hull's.
    struct Scan {
        int body;
        glm::vec3 from, along;
    };
    for (const Scan& scan : {Scan{0, {0.96f, 0.1f, 0.3f}, {1, 0, 0}}, Scan{2, {-0.21f, 0.05f, 0.05f}, {-1, 0, 0}},
                             Scan{1, {1.61f, 0.2f, 0.0f}, {1, 0, 0}}, Scan{4, {0.0f, -0.16f, 1.3f}, {0, -1, 0}}})
        for (int k = 0; k < 2000; ++k) {
            const eng::Transform& pose = poses[std::size_t(scan.body)];
            starts.push_back(pose.translation + pose.rotation * (scan.from + scan.along * (0.00004f * float(k))));
        }
    const auto cast_every_way = [&] {
        std::vector<std::optional<eng::RayHit>> answers, batch;
        eng::QueryRegion region;
        for (std::size_t i = 0; i < starts.size(); ++i) {
            const glm::vec3 down(0.2f * u(rng), -1.0f, 0.1f * u(rng));
            answers.push_back(w.raycast(starts[i], down, 3.0f, {}, true));
            w.gather_region(starts[i] - glm::vec3(1.0f, 3.5f, 1.0f), starts[i] + glm::vec3(1.0f), {}, i % 2 == 1, region);
            answers.push_back(w.raycast(region, starts[i], down, 3.0f, {}, true));
            const std::vector<eng::Ray> rays{{starts[i], down, 3.0f}, {starts[i] + glm::vec3(0.3f, 0, 0), down, 2.0f}};
            w.raycast_batch(rays, {}, true, batch, i % 3 == 0);
            answers.insert(answers.end(), batch.begin(), batch.end());
            const std::vector<eng::RayHit> all = w.raycast_all(starts[i], down, 3.0f, {}, true);
            answers.push_back(all.empty() ? std::nullopt : std::optional<eng::RayHit>(all.front()));
        }
        return answers;
    };
    const std::mt19937 from_here = rng;
    const std::vector<std::optional<eng::RayHit>> taken = cast_every_way();
    const auto inside = std::count_if(taken.begin(), taken.end(), [](const auto& h) { return h && h->distance == 0.0f; });
    EXPECT_GT(inside, 1000) << "many starts should lie inside a part";
    eng::physics_detail::Shortcuts off;
    off.probe_parts = false;
    const ShortcutsSetTo set(off);
    rng = from_here;
    const std::vector<std::optional<eng::RayHit>> bullets = cast_every_way();
    ASSERT_EQ(bullets.size(), taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_TRUE(same_ray_hit(taken[i], bullets[i])) << "answer " << i;
}

// A body's state read at once is what the four reads answer, to the bit: moving, tumbling,
// asleep, with its centre of mass off its origin, kinematic, static, and gone.
TEST(Physics, BodyStateReadsAsPositionRotationAndVelocities) {
    PhysicsWorld w;
    ground(w);
    const glm::quat tilted = glm::angleAxis(0.7f, glm::normalize(glm::vec3(0.3f, 1.0f, 0.2f)));
    std::vector<eng::BodyId> ids;
    for (int i = 0; i < 6; ++i) {
        BodyDesc d = body(i == 4 ? RigidBody::Kinematic : i == 5 ? RigidBody::Static : RigidBody::Dynamic,
                          Collider::cuboid(0.8f, 0.5f, 1.2f), {float(i) * 2.0f - 5.0f, 1.5f + 0.5f * float(i), 0.0f});
        d.rotation = tilted;
        if (i % 2 == 1) d.center_of_mass = glm::vec3(0.2f, -0.1f, 0.3f);
        d.linear_velocity = {0.5f * float(i), 1.0f, -0.3f};
        d.angular_velocity = {0.4f, -0.2f * float(i), 0.9f};
        ids.push_back(w.add_body(E(1 + std::uint32_t(i)), d));
    }
    const eng::BodyId gone = ids[2];
    const auto same = [&](int step) {
        for (const eng::BodyId id : ids) {
            const eng::BodyState s = eng::body_state(w, id);
            const glm::vec3 p = w.position(id), v = w.linear_velocity(id), a = w.angular_velocity(id);
            const glm::quat q = w.rotation(id);
            EXPECT_EQ(std::memcmp(&s.position, &p, sizeof p), 0) << "body " << id.index << ", step " << step;
            EXPECT_EQ(std::memcmp(&s.rotation, &q, sizeof q), 0) << "body " << id.index << ", step " << step;
            EXPECT_EQ(std::memcmp(&s.linear_velocity, &v, sizeof v), 0) << "body " << id.index << ", step " << step;
            EXPECT_EQ(std::memcmp(&s.angular_velocity, &a, sizeof a), 0) << "body " << id.index << ", step " << step;
        }
    };
    for (int step = 0; step < 240; ++step) {
        if (step % 40 == 0) same(step);
        if (step == 120) w.remove_body(gone);
        w.step(kStep, kSubsteps);
    }
    same(240);
    EXPECT_TRUE(w.is_sleeping(ids[0])) << "one should have come to rest";
}

// Each shortcut the world takes must step exactly as Bullet's own way would: the same motion and
// the same contacts, bit for bit, after every step.
TEST(Physics, ShortcutsStepBitForBitAsBulletsOwnWay) {
    const std::vector<StepRecord> taken = busy_compounds();
    // The scene does what it is for: bodies fell asleep and the ball woke some, and parts of
    // compounds touched in manifolds of their own.
    EXPECT_GE(taken[439].asleep, 6);
    EXPECT_LT(taken[470].asleep, taken[439].asleep);
    EXPECT_TRUE(std::any_of(taken.begin(), taken.end(), [](const StepRecord& r) { return r.most_manifolds >= 2; }));
    using eng::physics_detail::Shortcuts;
    const auto without = [](std::initializer_list<bool Shortcuts::*> fields) {
        Shortcuts s;
        for (bool Shortcuts::*f : fields) s.*f = false;
        return s;
    };
    for (const Shortcuts& off :
         {without({&Shortcuts::compound_pass}), without({&Shortcuts::keep_awake_pairs}),
          without({&Shortcuts::compound_pass, &Shortcuts::keep_awake_pairs}), without({&Shortcuts::compound_clear_of_mesh}),
          without({&Shortcuts::touching_islands}), without({&Shortcuts::compound_clear_of_mesh, &Shortcuts::touching_islands}),
          without({&Shortcuts::compound_pairs}), without({&Shortcuts::compound_pass, &Shortcuts::compound_pairs}),
          without({&Shortcuts::kept_island_order})}) {
        const ShortcutsSetTo set(off);
        const std::vector<StepRecord> bullets = busy_compounds();
        ASSERT_EQ(bullets.size(), taken.size());
        for (std::size_t i = 0; i < taken.size(); ++i)
            ASSERT_TRUE(bullets[i] == taken[i])
                << "step " << i << ", compound pass " << off.compound_pass << ", awake pairs kept " << off.keep_awake_pairs
                << ", compounds clear of meshes " << off.compound_clear_of_mesh << ", touching islands " << off.touching_islands
                << ", compound pairs " << off.compound_pairs << ", island order kept " << off.kept_island_order;
    }
}

// Capsules walking a street between the fronts of its blocks, each block's two fronts one mesh
// (unturned, one turned, one scaled), and crates and balls rolling along with them: a block
// moved in on them part way, one put up, a walker given a new shape, and walkers sent across
// into the fronts now and then.
std::vector<StepRecord> street_of_meshes() {
    PhysicsWorld w;
    const std::vector<std::uint32_t> fronts_triangles = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    const std::vector<glm::vec3> fronts_points = {{-4, 0, -2.6f}, {4, 0, -2.6f}, {4, 4, -2.6f}, {-4, 4, -2.6f},
                                                  {-4, 0, 2.6f},  {4, 0, 2.6f},  {4, 4, 2.6f},  {-4, 4, 2.6f}};
    auto fronts = Collider::trimesh(fronts_points, fronts_triangles);
    const std::vector<std::uint32_t> quad = {0, 1, 2, 0, 2, 3};
    const std::vector<glm::vec3> pavement_points = {{-40, 0, -6}, {40, 0, -6}, {40, 0, 6}, {-40, 0, 6}};
    auto pavement = Collider::trimesh(pavement_points, quad);
    EXPECT_TRUE(fronts && pavement);
    w.add_body(E(1000), body(RigidBody::Static, *pavement, {0, 0, 0}));
    std::vector<eng::BodyId> blocks;
    for (int i = 0; i < 5; ++i) {
        BodyDesc d = body(RigidBody::Static, *fronts, {float(i) * 8.5f - 17.0f, 0.0f, 0.0f});
        if (i == 3) d.rotation = glm::angleAxis(0.05f, glm::vec3(0, 1, 0));
        if (i == 4) d.scale = glm::vec3(1.0f, 1.0f, 1.1f);
        blocks.push_back(w.add_body(E(1001 + std::uint32_t(i)), d));
    }
    std::vector<eng::BodyId> movers;
    for (int i = 0; i < 16; ++i) {
        const glm::vec3 at(float(i % 8) * 5.0f - 18.0f, 1.0f, i < 8 ? -1.2f : 1.2f);
        const Collider c = i % 4 == 3 ? Collider::cuboid(0.8f, 0.8f, 0.8f) : i % 4 == 2 ? Collider::sphere(0.4f)
                                                                             : Collider::capsule(0.3f, 1.0f);
        BodyDesc d = body(i == 5 ? RigidBody::Kinematic : RigidBody::Dynamic, c, at + glm::vec3(0, 0.1f, 0));
        if (i % 4 < 2) d.locked_axes = eng::LockedAxes{eng::LockedAxes::RotationX | eng::LockedAxes::RotationZ};
        movers.push_back(w.add_body(E(1 + std::uint32_t(i)), d));
    }
    std::vector<StepRecord> steps;
    for (int s = 0; s < 480; ++s) {
        for (std::size_t i = 0; i < movers.size(); ++i) {
            // Along the street, now and then across it into a block's front.
            const float across = (s / 60 + int(i)) % 4 == 0 ? (i < 8 ? -1.2f : 1.2f) : 0.0f;
            const glm::vec3 v = w.linear_velocity(movers[i]);
            if (i % 4 != 3) w.set_linear_velocity(movers[i], glm::vec3(i % 2 ? 0.9f : -0.7f, i == 5 ? 0.0f : v.y, across));
        }
        if (s == 150) w.set_position(blocks[1], glm::vec3(-8.5f, 0.0f, 1.2f));
        if (s == 250) w.add_body(E(1010), body(RigidBody::Static, *fronts, {4.0f, 0.0f, -0.9f}));
        if (s == 330) w.set_collider(movers[4], Collider::capsule(0.35f, 0.8f), glm::vec3(1.0f), {});
        w.step(kStep, kSubsteps);
        steps.push_back(record(w));
    }
    return steps;
}

// Pairs of a convex body and a mesh that their last pass found clear round it are passed over
// while the body keeps inside what that pass handed back: the street steps bit for bit as
// though every pair were dispatched.
TEST(Physics, ClearMeshPairsPassedOverStepAsEveryPairDispatched) {
    const std::vector<StepRecord> taken = street_of_meshes();
    eng::physics_detail::Shortcuts off;
    off.clear_mesh_pairs = false;
    const ShortcutsSetTo set(off);
    const std::vector<StepRecord> every = street_of_meshes();
    ASSERT_EQ(every.size(), taken.size());
    for (std::size_t i = 0; i < taken.size(); ++i) ASSERT_TRUE(every[i] == taken[i]) << "step " << i;
    // The walkers stood on the pavement and met the walls.
    std::size_t wall_points = 0;
    for (const StepRecord& r : taken)
        for (std::size_t k = 0; k + 1 < r.touching.size(); ++k)
            wall_points += r.touching[k] > 1000 && r.touching[k] <= 1010 && r.touching[k] != 1000;
    EXPECT_GT(wall_points, 0u);
}

// What a static body's change does to the count, and what moving bodies never do: the count is
// all a walker keeping its rays' answers asks of the fixed world.
TEST(Physics, FixedEpochCountsEveryChangeOfTheStaticBodiesAndNoMotion) {
    PhysicsWorld w;
    w.add_body(E(1), body(RigidBody::Static, Collider::cuboid(20.0f, 1.0f, 20.0f), glm::vec3(0.0f)));
    const eng::BodyId wall =
        w.add_body(E(2), body(RigidBody::Static, Collider::cuboid(1.0f, 1.0f, 1.0f), glm::vec3(3.0f, 1.0f, 0.0f)));
    const eng::BodyId ball =
        w.add_body(E(3), body(RigidBody::Dynamic, Collider::sphere(0.5f), glm::vec3(0.0f, 3.0f, 0.0f)));
    const eng::BodyId lift =
        w.add_body(E(4), body(RigidBody::Kinematic, Collider::cuboid(1.0f, 1.0f, 1.0f), glm::vec3(-3.0f, 1.0f, 0.0f)));
    w.set_linear_velocity(lift, glm::vec3(0.0f, 0.5f, 0.0f));

    // Nothing but motion: falling, pushing, teleporting and steering the moving ones.
    run(w, 2);
    std::uint64_t before = eng::fixed_epoch(w);
    run(w, 30);
    w.apply_impulse(ball, glm::vec3(1.0f, 0.0f, 0.0f));
    w.set_position(ball, glm::vec3(5.0f, 4.0f, 5.0f));
    w.set_rotation(ball, glm::angleAxis(0.3f, glm::vec3(0.0f, 1.0f, 0.0f)));
    w.set_position(lift, glm::vec3(-4.0f, 1.0f, 0.0f));
    w.set_collider(ball, Collider::sphere(0.4f), glm::vec3(1.0f), {});
    w.set_disabled(ball, true);
    w.set_disabled(ball, false);
    run(w, 10);
    EXPECT_EQ(eng::fixed_epoch(w), before);

    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"moved", [&] { w.set_position(wall, glm::vec3(3.0f, 1.0f, 1.0f)); }},
        {"turned", [&] { w.set_rotation(wall, glm::angleAxis(0.5f, glm::vec3(0.0f, 1.0f, 0.0f))); }},
        {"reshaped", [&] { w.set_collider(wall, Collider::cuboid(2.0f, 2.0f, 2.0f), glm::vec3(1.0f), {}); }},
        {"relayered", [&] { w.set_layers(wall, eng::CollisionLayers{2u, 0xFFFFFFFFu}); }},
        {"made a sensor", [&] { w.set_sensor(wall, true); }},
        {"made solid again", [&] { w.set_sensor(wall, false); }},
        {"disabled", [&] { w.set_disabled(wall, true); }},
        {"enabled", [&] { w.set_disabled(wall, false); }},
        {"made kinematic", [&] { w.set_kind(wall, RigidBody::Kinematic); }},
        {"made static", [&] { w.set_kind(wall, RigidBody::Static); }},
        {"removed", [&] { w.remove_body(wall); }},
        {"added", [&] {
             w.add_body(E(5), body(RigidBody::Static, Collider::cuboid(1.0f, 1.0f, 1.0f), glm::vec3(0.0f, 2.0f, 6.0f)));
         }},
        {"a dynamic body made static", [&] { w.set_kind(ball, RigidBody::Static); }},
    };
    for (const Case& c : cases) {
        before = eng::fixed_epoch(w);
        c.change();
        EXPECT_GT(eng::fixed_epoch(w), before) << c.what;
        // Counted once more as it settles in the broadphase, then nothing more.
        before = eng::fixed_epoch(w);
        run(w, 2);
        EXPECT_GT(eng::fixed_epoch(w), before) << c.what << ": not counted as it settled";
        before = eng::fixed_epoch(w);
        run(w, 2);
        EXPECT_EQ(eng::fixed_epoch(w), before) << c.what << ", then steps";
    }
}

// A town's props stowed and a crowd's bodies taken back in their slots: a slot that held a
// static body and now takes a moving one finds its pair list's room kept ready, and the
// bodies fall and land as bodies given fresh slots do.
TEST(Physics, MovingBodiesInSlotsStaticOnesHeldAskForNoMemory) {
    PhysicsWorld w;
    ground(w);
    const Collider box = Collider::cuboid(1, 1, 1);
    constexpr std::uint32_t kProps = 12;
    // The box's shape made once, by a body of its own, as a game's first of a kind.
    w.remove_body(w.add_body(E(500), body(RigidBody::Dynamic, box, {0, 30, 0})));
    std::vector<eng::BodyId> props;
    for (std::uint32_t i = 0; i < kProps; ++i)
        props.push_back(w.add_body(E(i), body(RigidBody::Static, box, {1.5f * float(i), 0.5f, 8})));
    for (const eng::BodyId id : props) w.remove_body(id);
    std::vector<eng::BodyId> movers;
    movers.reserve(kProps);
    std::vector<BodyDesc> crowd;
    for (std::uint32_t i = 0; i < kProps; ++i)
        crowd.push_back(body(RigidBody::Dynamic, box, {1.5f * float(i), 4.0f, -8}));
    const std::uint64_t before = test::heap_allocations();
    for (std::uint32_t i = 0; i < kProps; ++i) movers.push_back(w.add_body(E(100 + i), crowd[i]));
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    run(w, 120);
    for (const eng::BodyId id : movers) {
        EXPECT_TRUE(w.contains(id));
        EXPECT_NEAR(w.position(id).y, 0.5f, 0.05f) << "resting on the ground";
    }
}

}  // namespace
