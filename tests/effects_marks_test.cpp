// Skid marks, snow tracks and what the wheels throw up.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "common/common.h"
#include "effects/effects.h"
#include "effects/marks.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

using common::FxKind;
using common::SpawnFx;
using effects::kSkidRules;
using effects::kSnowRules;
using effects::TrailBuffer;
using vehicles::Vehicle;
using vehicles::WheelState;
using worldgen::GroundKind;

const glm::vec3 kUp(0.0f, 1.0f, 0.0f);

WheelState wheel(glm::vec3 at, float slip, bool rear = false) {
    WheelState w;
    w.contact_point = at;
    w.slip = slip;
    w.grounded = true;
    w.rear = rear;
    w.radius = 0.4f;
    return w;
}

// Flat ground at sea level across all four regions, its kind chosen by x.
worldgen::IslandLayout ground_by_x(const std::function<GroundKind(float)>& kind) {
    worldgen::IslandLayout l;
    l.grid_width = 4097;  // 2 m cells from x = -1024 to 7168
    l.grid_rows = 2;
    l.heights.assign(l.grid_width * l.grid_rows, 0.0f);
    l.ground_kinds.resize(l.heights.size());
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 0; c < l.grid_width; ++c) l.ground_kinds[r * l.grid_width + c] = kind(-1024.0f + 2.0f * float(c));
    return l;
}

Vehicle car_at(glm::vec3 at, float speed, float slip, std::size_t wheels = 4) {
    Vehicle v;
    v.forward_speed = speed;
    for (std::size_t i = 0; i < wheels; ++i) v.wheels.push_back(wheel(at + glm::vec3(float(i % 2), 0, float(i / 2)), slip, i >= 2));
    return v;
}

TEST(EffectsSkidMarks, OnlyGroundedSlidingWheelsAtSpeedMark) {
    struct Case {
        float speed, slip;
        bool grounded, detached, marks;
    };
    for (const Case& c : {Case{2.9f, 0.31f, true, false, false}, Case{3.1f, 0.31f, true, false, true},
                          Case{-3.1f, 0.31f, true, false, true}, Case{10, 0.3f, true, false, false},
                          Case{10, 0.9f, false, false, false}, Case{10, 0.9f, true, true, false}}) {
        WheelState w = wheel({}, c.slip);
        w.grounded = c.grounded;
        w.detached = c.detached;
        EXPECT_EQ(effects::wheel_skids(w, c.speed), c.marks) << c.speed << " m/s, slip " << c.slip;
    }
}

TEST(EffectsSkidMarks, TrailsWaitForAStepAndBreakOnAJump) {
    TrailBuffer t;
    // 0.3 m a frame: the first frame starts the trail, then a quad every second frame.
    int added = 0;
    for (int f = 0; f < 9; ++f) added += effects::extend_trail(t, 0, {0, 0, -0.3f * float(f)}, kUp, 0.4f, kSkidRules);
    EXPECT_EQ(added, 4);
    EXPECT_EQ(t.quads.size(), 4u);
    EXPECT_TRUE(t.dirty);
    // Driving towards -z with the ground up, the side points right (+x) and the quad faces up.
    const effects::TrailQuad& q = t.quads.back();
    EXPECT_GT(q[1].x, q[0].x);
    EXPECT_GT(glm::cross(q[1] - q[0], q[2] - q[0]).y, 0.0f);

    const glm::vec3 last = *t.prev[0];
    EXPECT_FALSE(effects::extend_trail(t, 0, last + glm::vec3(0, 0, -3.5f), kUp, 0.4f, kSkidRules)) << "a jump";
    EXPECT_EQ(t.prev[0]->z, last.z - 3.5f) << "the trail starts again where it landed";
    EXPECT_TRUE(effects::extend_trail(t, 0, *t.prev[0] + glm::vec3(0, 0, -3.4f), kUp, 0.4f, kSkidRules));
    EXPECT_FALSE(effects::extend_trail(t, 8, {}, kUp, 0.4f, kSkidRules)) << "no ninth wheel";
}

TEST(EffectsSkidMarks, WidthFollowsTheWheelWithinItsBounds) {
    struct Case {
        const effects::TrailRules* rules;
        float radius, width;
    };
    for (const Case& c : {Case{&kSkidRules, 0.1f, 0.16f}, Case{&kSkidRules, 2.0f, 0.6f}, Case{&kSkidRules, 0.5f, 0.35f},
                          Case{&kSnowRules, 0.1f, 0.24f}, Case{&kSnowRules, 2.0f, 0.68f}}) {
        TrailBuffer t;
        effects::extend_trail(t, 3, {0, 0, 0}, kUp, c.radius, *c.rules);
        ASSERT_TRUE(effects::extend_trail(t, 3, {1, 0, 0}, kUp, c.radius, *c.rules));
        const effects::TrailQuad& q = t.quads.back();
        EXPECT_NEAR(glm::distance(q[0], q[1]), c.width, 1e-5f) << c.radius;
    }
}

TEST(EffectsSkidMarks, AFullTrailDropsItsOldestAndFadesTowardsIt) {
    TrailBuffer t;
    eng::Mesh mesh = effects::placeholder_trail_mesh();
    for (int i = 0; i <= 1400; ++i) effects::extend_trail(t, 0, {0, 0, float(i)}, kUp, 0.4f, kSkidRules);
    ASSERT_EQ(t.quads.size(), 1400u);
    EXPECT_EQ(t.quads.front()[0].z, 0.0f);
    effects::extend_trail(t, 0, {0, 0, 1401.0f}, kUp, 0.4f, kSkidRules);
    ASSERT_EQ(t.quads.size(), 1400u) << "the 1401st pushed out the oldest";
    EXPECT_EQ(t.quads.front()[0].z, 1.0f);

    effects::build_trail_mesh(t, kSkidRules.alpha_floor, mesh);
    t.meshed = t.quads.size();
    ASSERT_EQ(mesh.positions.size(), 5600u);
    ASSERT_EQ(mesh.indices.size(), 8400u);
    EXPECT_FALSE(mesh.only_vertices_changed);
    EXPECT_NEAR(mesh.colors.front().a, 0.25f, 1e-6f);
    EXPECT_NEAR(mesh.colors.back().a, 0.25f + 0.75f * 1399.0f / 1400.0f, 1e-6f);
    EXPECT_EQ(mesh.indices[6 * 1399 + 5], 4u * 1399u + 3u);
    EXPECT_EQ(mesh.positions.back(), t.quads.back()[3]);

    // Full, a new quad only moves the corners along: colours and triangles stay as they were.
    effects::extend_trail(t, 0, {0, 0, 1402.0f}, kUp, 0.4f, kSkidRules);
    effects::build_trail_mesh(t, kSkidRules.alpha_floor, mesh);
    EXPECT_TRUE(mesh.only_vertices_changed);
    EXPECT_EQ(mesh.positions.back(), t.quads.back()[3]);
    EXPECT_EQ(mesh.positions.front(), t.quads.front()[0]);

    // Snow tracks fade from a fainter floor.
    TrailBuffer snow;
    for (int i = 0; i < 3; ++i) effects::extend_trail(snow, 0, {0, 0, float(i)}, kUp, 0.4f, kSnowRules);
    effects::build_trail_mesh(snow, kSnowRules.alpha_floor, mesh);
    EXPECT_FALSE(mesh.only_vertices_changed);
    EXPECT_NEAR(mesh.colors.back().a, 0.2f + 0.8f * 0.5f, 1e-6f);
}

// The effects in a playing app with the player driving `car`.
struct DriveApp : test::HeadlessApp {
    eng::Entity car;
    explicit DriveApp(Vehicle v, glm::vec3 velocity = {}) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, effects::EffectsPlugin{});
        collect<SpawnFx>();
        car = world().spawn(std::move(v), eng::LinearVelocity{velocity});
        player::PlayerState state;
        state.vehicle = car;
        insert_resource(std::move(state));
        update();
    }
    Vehicle& vehicle() { return *world().get_mut<Vehicle>(car); }
    const effects::SkidMarkBuffer& skids() { return *world().resource<effects::SkidMarkBuffer>(); }
};

TEST(EffectsSkidMarks, ThePlayersFirstEightWheelsMarkAndTheMeshShowsThemAtOnce) {
    DriveApp app(car_at({0, 0, 0}, 10.0f, 0.5f, 10));
    app.update();  // the trails start where the wheels stand
    for (int f = 0; f < 2; ++f) {
        for (WheelState& w : app.vehicle().wheels) w.contact_point.z -= 0.5f;
        app.update();
    }
    EXPECT_EQ(app.skids().quads.size(), 16u) << "two quads from each of eight wheels";
    EXPECT_FALSE(app.skids().prev[7] == std::nullopt);
    const eng::Mesh* mesh = app.world().resource<eng::Assets<eng::Mesh>>()->get(app.skids().mesh);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->positions.size(), 64u);

    // Out of the car, every trail breaks.
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    app.update();
    for (const auto& p : app.skids().prev) EXPECT_FALSE(p.has_value());
}

TEST(EffectsWheelGround, DustRisesFromDustyGroundAtSpeed) {
    const worldgen::IslandLayout ground = ground_by_x([](float x) { return x < 0 ? GroundKind::Grass : GroundKind::Dirt; });
    struct Case {
        const char* what;
        glm::vec3 at;
        float speed, slip;
        float dust;  // the carried fraction after one 0.1 s frame, from four wheels
        std::uint32_t puffs;
    };
    const Case cases[] = {
        {"too slow", {100, 0, 0}, 2.9f, 0.5f, 0.0f, 0},
        // 2 × 0.1 + 7 × 0.05 = 0.55 a wheel: 4 × 0.55 × 0.1 × 6 = 1.32.
        {"dirt on the island", {100, 0, 0}, 10.0f, 0.1f, 0.32f, 1},
        {"grass on the island", {-100, 0, 0}, 10.0f, 0.9f, 0.0f, 0},
        {"dirt on the mainland", {2000, 0, 0}, 10.0f, 0.1f, 0.32f, 1},
        {"above the mainland's dirt", {2000, 0.2f, 0}, 10.0f, 0.1f, 0.0f, 0},
        {"sliding above the mainland's dirt", {2000, 0.2f, 0}, 10.0f, 0.4f, 0.0f, 2},  // 4 × 1.15 × 0.6 = 2.76
        {"in the north", {4000, 0, 0}, 10.0f, 0.5f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        effects::WheelFxCarry carry;
        TrailBuffer tracks;
        std::vector<SpawnFx> out;
        effects::wheel_ground_fx(car_at(c.at, c.speed, c.slip), {0, 0, -c.speed}, ground, 0.1f, carry, tracks, out);
        std::uint32_t puffs = 0;
        for (const SpawnFx& s : out)
            if (s.kind == FxKind::Dust) puffs += s.count;
        EXPECT_EQ(puffs, c.puffs) << c.what;
        if (c.puffs == 0 && c.dust == 0.0f) {
            EXPECT_EQ(carry.dust, 0.0f) << c.what;
        }
        if (c.puffs == 1) {
            EXPECT_NEAR(carry.dust, c.dust, 1e-4f) << c.what;
        }
    }
}

TEST(EffectsWheelGround, FastWheelsKickUpLeavesInTheWoods) {
    const worldgen::IslandLayout ground = ground_by_x([](float) { return GroundKind::Grass; });
    effects::WheelFxCarry carry;
    TrailBuffer tracks;
    std::vector<SpawnFx> out;
    // 18 × 0.35 = 6.3 leaves a second: a whole second gives 6, four of them now.
    effects::wheel_ground_fx(car_at({6000, 0, 0}, 30.0f, 0.0f), {0, 0, -30}, ground, 1.0f, carry, tracks, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].kind, FxKind::Leaves);
    EXPECT_EQ(out[0].count, 4u);
    EXPECT_FLOAT_EQ(out[0].size, 0.9f);
    EXPECT_NEAR(carry.kick_up, 2.3f, 1e-4f);
    EXPECT_NEAR(glm::distance(out[0].velocity, glm::vec3(0, 1.4f, 3.0f)), 0.0f, 1e-5f) << "thrown back off the rear";
}

TEST(EffectsWheelGround, SnowTakesTracksOnlyInTheNorthProperAndThrowsSpray) {
    const worldgen::IslandLayout ground = ground_by_x([](float) { return GroundKind::Snow; });
    struct Case {
        float x;
        bool tracks;
    };
    for (const Case& c : {Case{3400, false}, Case{3462, true}, Case{5000, true}, Case{5200, false}}) {
        effects::WheelFxCarry carry;
        TrailBuffer tracks;
        std::vector<SpawnFx> out;
        effects::wheel_ground_fx(car_at({c.x, 0, 0}, 20.0f, 0.2f), {0, 0, -20}, ground, 0.05f, carry, tracks, out);
        EXPECT_EQ(tracks.prev[0].has_value(), c.tracks) << c.x;
        for (const SpawnFx& s : out) EXPECT_NE(s.kind, FxKind::Dust) << "no dust anywhere in the north, " << c.x;
        if (!c.tracks) continue;
        // 4 wheels × (0.2 × 2.5 + 16 × 0.12) × 0.05 × 10 = 4.84: four puffs of spray.
        ASSERT_EQ(out.size(), 1u) << c.x;
        EXPECT_EQ(out[0].kind, FxKind::Snow);
        EXPECT_EQ(out[0].count, 4u);
        EXPECT_NEAR(out[0].size, 0.3f + 20.0f / 60.0f, 1e-5f);
        EXPECT_NEAR(glm::distance(out[0].velocity, glm::vec3(0, 1.2f, 4.4f)), 0.0f, 1e-5f);
        EXPECT_NEAR(carry.spray, 0.84f, 1e-4f);
    }

    // Slowing to a crawl breaks the tracks and empties the spray.
    effects::WheelFxCarry carry{0.0f, 0.0f, 0.7f};
    TrailBuffer tracks;
    tracks.prev[0] = glm::vec3(4000, 0, 0);
    std::vector<SpawnFx> out;
    effects::wheel_ground_fx(car_at({4000, 0, 0}, 0.5f, 0.2f), {0, 0, -0.5f}, ground, 0.05f, carry, tracks, out);
    EXPECT_FALSE(tracks.prev[0]);
    EXPECT_EQ(carry.spray, 0.0f);
}

}  // namespace
