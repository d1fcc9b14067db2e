#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "common/common.h"
#include "effects/effects.h"
#include "engine/kind.h"
#include "engine/log.h"
#include "engine/render.h"
#include "noise/noise.h"
#include "support/app.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"
#include "worldgen/worldgen.h"

namespace {

using common::FxKind;
using common::SpawnFx;
using effects::Particle;

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// Ground at `height` everywhere.
worldgen::IslandLayout flat_ground(float height) {
    worldgen::IslandLayout layout;
    layout.grid_width = 2;
    layout.grid_rows = 2;
    layout.heights.assign(4, height);
    return layout;
}

// How many draws took the generator from `before` to `after`.
int draws_between(const SplitMix64& before, const SplitMix64& after) {
    SplitMix64 probe = before;
    for (int n = 0; n < 64; ++n) {
        if (probe.state == after.state) return n;
        probe.state += kGolden;
    }
    return -1;
}

// The effects in a headless app that is playing, with a game camera at the origin.
struct FxApp : test::HeadlessApp {
    FxApp() {
        in_state(common::AppState::Playing).with_shared_messages();
        // The camera rig's, the terrain's and the vehicles' own messages, which blasts send.
        add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, effects::EffectsPlugin{});
        camera = world().spawn(common::MainCamera{}, eng::Transform{});
        update();
    }
    void request(FxKind kind, std::uint32_t count, glm::vec3 at = {0.0f, 0.0f, -10.0f}, glm::vec3 vel = {}) {
        world().write_message(SpawnFx{at, vel, count, 1.0f, kind});
    }
    std::size_t live() { return world().query<const Particle&>().count(); }
    // Particles that live for `secs` of game time, to take up room under the cap.
    void fill(std::size_t n, float secs) {
        Particle p;
        p.life = p.max_life = secs;
        for (std::size_t i = 0; i < n; ++i) world().spawn(p, eng::Transform{});
    }
    const effects::FxAssets& assets() { return *world().resource<effects::FxAssets>(); }

    eng::Entity camera;
};

}  // namespace

TEST(EffectsParticles, CountsThinWithDistanceAndStopAtTheCaps) {
    struct Case {
        std::uint32_t count;
        float distance;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0, 5.0f, 0},
        {3, 200.0f, 2},  // 35 % of three, rounded up
        {10, 150.0f, 10},
        {10, 150.5f, 4},
        {500, 5.0f, 160},
        {std::numeric_limits<std::uint32_t>::max(), 300.0f, 160},
        {10, 450.0f, 4},
        {10, 450.5f, 0},
        {10, std::numeric_limits<float>::quiet_NaN(), 0},
        {10, std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effects::particle_count(c.count, c.distance), c.expected) << c.count << " at " << c.distance;
}

TEST(EffectsParticles, TheSeedSaturatesOnTheClock) {
    EXPECT_EQ(effects::spawn_seed(0, -5.0f), kGolden) << "a negative clock counts as 0";
    EXPECT_EQ(effects::spawn_seed(0, std::numeric_limits<float>::quiet_NaN()), kGolden);
    EXPECT_EQ(effects::spawn_seed(0, 1.0e30f), kGolden ^ std::numeric_limits<std::uint64_t>::max());
    EXPECT_NE(effects::spawn_seed(1, 2.0f), effects::spawn_seed(2, 2.0f));
}

TEST(EffectsParticles, EachKindTakesItsOwnDrawsAndStaysInItsLifeSpan) {
    struct Case {
        FxKind kind;
        int draws;
        float shortest, longest;  // life, seconds
    };
    const Case cases[] = {
        {FxKind::Smoke, 1, 1.4f, 2.4f},      {FxKind::BlackSmoke, 1, 1.8f, 3.0f}, {FxKind::Dust, 1, 0.8f, 1.6f},
        {FxKind::Fire, 1, 0.35f, 0.7f},      {FxKind::Sparks, 1, 0.3f, 0.7f},     {FxKind::Grass, 1, 1.8f, 3.2f},
        {FxKind::Splash, 1, 0.6f, 1.2f},     {FxKind::Glass, 1, 0.9f, 1.6f},      {FxKind::Confetti, 1, 2.0f, 3.5f},
        {FxKind::Flash, 0, 0.28f, 0.28f},    {FxKind::Debris, 2, 1.5f, 3.0f},     {FxKind::Slime, 1, 0.8f, 1.6f},
        {FxKind::Glitter, 0, 1.0f, 1.0f},    {FxKind::Rain, 0, 0.9f, 0.9f},       {FxKind::Glitch, 2, 0.35f, 0.9f},
        {FxKind::Snow, 1, 0.45f, 1.0f},      {FxKind::Breath, 1, 0.8f, 1.2f},     {FxKind::Leaves, 1, 4.0f, 6.5f},
        {FxKind::Fireflies, 1, 2.5f, 4.5f},  {FxKind::Paper, 1, 4.0f, 6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(eng::code_of(c.kind)));
        for (std::uint64_t seed : {1ull, 77ull, 0xDEADBEEFull}) {
            SplitMix64 rng{seed};
            const SplitMix64 before = rng;
            const SpawnFx q{{0, 0, 0}, {0, 0, 0}, 1, 1.0f, c.kind};
            const Particle p = effects::kind_motion(c.kind, q, {0.0f, 1.0f, 0.0f}, rng);
            EXPECT_EQ(draws_between(before, rng), c.draws);
            EXPECT_GE(p.life, c.shortest);
            EXPECT_LE(p.life, c.longest);
            EXPECT_EQ(p.max_life, p.life);
        }
    }
}

TEST(EffectsParticles, DebrisSizeTakesTheSecondDraw) {
    // Against a twin generator drawn by hand: the life from the first draw, the size from the second.
    for (std::uint64_t seed : {3ull, 4ull, 5ull}) {
        SplitMix64 rng{seed}, twin{seed};
        const SpawnFx q{{0, 0, 0}, {0, 0, 0}, 1, 2.0f, FxKind::Debris};
        const Particle p = effects::kind_motion(FxKind::Debris, q, {1.0f, 0.0f, 0.0f}, rng);
        const float r = twin.next_unit(), r2 = twin.next_unit();
        EXPECT_FLOAT_EQ(p.life, 1.5f + 1.5f * r);
        EXPECT_NEAR(p.size0, 2.0f * (0.12f + 0.18f * r2), 1e-6f);
    }
}

TEST(EffectsParticles, FlashesSitStillRainAndGlitchNeverTurnSmokeFacesTheCamera) {
    SplitMix64 rng{42};
    const glm::vec3 at(3.0f, 4.0f, 5.0f);
    const effects::Rolled flash = effects::roll_particle(SpawnFx{at, {9, 9, 9}, 1, 1.0f, FxKind::Flash}, 1, rng);
    EXPECT_EQ(flash.at, at);
    EXPECT_EQ(flash.particle.vel, glm::vec3(0.0f)) << "a flash ignores the request's velocity";
    for (FxKind k : {FxKind::Rain, FxKind::Glitch})
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(effects::roll_particle(SpawnFx{at, {}, 1, 1.0f, k}, 1, rng).particle.spin, glm::vec3(0.0f));
    const effects::Rolled sparks = effects::roll_particle(SpawnFx{at, {}, 1, 1.0f, FxKind::Sparks}, 1, rng);
    EXPECT_GE(glm::length(sparks.particle.spin), 2.0f);
    EXPECT_LE(glm::length(sparks.particle.spin), 12.0f);
    EXPECT_NEAR(glm::distance(sparks.at, at), 0.3f, 1e-5f);
    const effects::Rolled smoke = effects::roll_particle(SpawnFx{at, {}, 1, 2.0f, FxKind::Smoke}, 2, rng);
    EXPECT_TRUE(smoke.particle.billboard);
    EXPECT_FLOAT_EQ(smoke.particle.size1, 1.9f * 1.3f * 2.0f);
    EXPECT_FALSE(sparks.particle.billboard);

    // Materials are picked over the whole list.
    std::vector<int> picked(6, 0);
    for (int i = 0; i < 600; ++i)
        ++picked.at(effects::roll_particle(SpawnFx{at, {}, 1, 1.0f, FxKind::Confetti}, 6, rng).material);
    for (int n : picked) EXPECT_GT(n, 50);
}

TEST(EffectsParticles, RandomDirectionsAreUnitAndSpreadEveryWay) {
    SplitMix64 rng{9};
    glm::vec3 sum(0.0f);
    for (int i = 0; i < 2000; ++i) {
        const glm::vec3 d = effects::random_direction(rng);
        EXPECT_NEAR(glm::length(d), 1.0f, 1e-5f);
        sum += d;
    }
    EXPECT_LT(glm::length(sum) / 2000.0f, 0.05f);
}

TEST(EffectsParticles, BouncersLoseSpeedAndSpinOnTheGround) {
    const worldgen::IslandLayout ground = flat_ground(2.0f);
    Particle chunk;
    chunk.vel = {4.0f, -6.0f, 2.0f};
    chunk.life = chunk.max_life = 2.0f;
    chunk.gravity = 9.8f;
    chunk.drag = 0.3f;
    chunk.spin = {1.0f, 2.0f, 3.0f};
    chunk.bounce = true;
    Particle ghost = chunk;  // the same chunk without a ground to hit
    eng::Transform t = eng::Transform::from_xyz(0.0f, 2.05f, 0.0f), u = t;
    const float dt = 1.0f / 60.0f;
    ASSERT_TRUE(effects::step_particle(chunk, t, dt, &ground, std::nullopt));
    ASSERT_TRUE(effects::step_particle(ghost, u, dt, nullptr, std::nullopt));
    ASSERT_LT(u.translation.y, 2.03f) << "the ghost went through";
    EXPECT_FLOAT_EQ(t.translation.y, 2.03f) << "rests just above the ground";
    EXPECT_FLOAT_EQ(chunk.vel.y, -0.3f * ghost.vel.y);
    EXPECT_FLOAT_EQ(chunk.vel.x, 0.6f * ghost.vel.x);
    EXPECT_FLOAT_EQ(chunk.vel.z, 0.6f * ghost.vel.z);
    EXPECT_EQ(chunk.spin, 0.5f * ghost.spin);

    // Without the island it falls through.
    Particle lost = ghost;
    eng::Transform v = eng::Transform::from_xyz(0.0f, 2.05f, 0.0f);
    for (int i = 0; i < 30; ++i) effects::step_particle(lost, v, dt, nullptr, std::nullopt);
    EXPECT_LT(v.translation.y, 1.0f);
}

TEST(EffectsParticles, SizesFollowTheAgeWithAFloor) {
    // A glitch cube shrinks linearly to nothing, held at the floor.
    Particle cube;
    cube.life = cube.max_life = 1.0f;
    cube.size0 = 0.2f;
    cube.size1 = 0.0f;
    eng::Transform t;
    ASSERT_TRUE(effects::step_particle(cube, t, 0.5f, nullptr, std::nullopt));
    EXPECT_FLOAT_EQ(t.scale.x, 0.1f);
    ASSERT_TRUE(effects::step_particle(cube, t, 0.4999f, nullptr, std::nullopt));
    EXPECT_FLOAT_EQ(t.scale.x, 0.001f);
    EXPECT_FALSE(effects::step_particle(cube, t, 0.001f, nullptr, std::nullopt)) << "gone when its life ends";

    // A puff swells ahead of its age, then shrinks to 15 % at the very end.
    Particle puff;
    puff.life = puff.max_life = 1.0f;
    puff.size0 = 1.0f;
    puff.size1 = 3.0f;
    puff.billboard = true;
    eng::Transform s;
    effects::step_particle(puff, s, 0.5f, nullptr, std::nullopt);
    EXPECT_GT(s.scale.x, 2.5f) << "well past the half-way size";
    effects::step_particle(puff, s, 0.4999f, nullptr, std::nullopt);
    EXPECT_NEAR(s.scale.x, 0.15f * 3.0f, 0.01f);
}

TEST(EffectsParticles, PuffsFaceTheCameraAndFadeAsItPassesThrough) {
    const glm::quat look = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    Particle puff;
    puff.life = puff.max_life = 10.0f;
    puff.size0 = puff.size1 = 1.0f;
    puff.billboard = true;
    puff.spin = {0.0f, 5.0f, 0.0f};
    eng::Transform far = eng::Transform::from_xyz(0, 0, -20), near = eng::Transform::from_xyz(0, 0, -1);
    Particle twin = puff;
    effects::step_particle(puff, far, 0.01f, nullptr, effects::Eye{glm::vec3(0.0f), look});
    effects::step_particle(twin, near, 0.01f, nullptr, effects::Eye{glm::vec3(0.0f), look});
    EXPECT_EQ(far.rotation, look);
    EXPECT_FLOAT_EQ(far.scale.x, 1.0f);
    EXPECT_FLOAT_EQ(near.scale.x, 0.02f) << "closer than 1.2 m: nearly gone";
    // No camera: it spins like any other particle.
    eng::Transform alone;
    effects::step_particle(puff, alone, 0.1f, nullptr, std::nullopt);
    EXPECT_NEAR(glm::angle(alone.rotation), 0.5f, 1e-4f);
}

TEST(EffectsApp, ARequestBecomesParticlesOfItsKind) {
    FxApp app;
    app.request(FxKind::Sparks, 12);
    app.request(FxKind::Smoke, 0);
    app.request(FxKind::Debris, 500, {0.0f, 0.0f, -20.0f});
    app.request(FxKind::Glass, 50, {0.0f, 0.0f, -460.0f});
    app.update();
    EXPECT_EQ(app.live(), 12u + 160u);
    std::size_t sparks = 0, chunks = 0;
    const auto& fx = app.assets();
    app.world()
        .query<const Particle&, const eng::Mesh3d&, const eng::MeshMaterial3d<eng::StandardMaterial>&,
               const eng::NotShadowCaster*>()
        .each([&](const Particle&, const eng::Mesh3d& mesh, const eng::MeshMaterial3d<eng::StandardMaterial>& mat,
                  const eng::NotShadowCaster* no_shadow) {
            EXPECT_NE(no_shadow, nullptr);
            EXPECT_EQ(mesh.mesh, fx.cube);
            const auto& sparks_list = fx.materials[eng::code_of(FxKind::Sparks)];
            const bool is_spark = mat.material == sparks_list[0];
            sparks += is_spark;
            chunks += !is_spark;
        });
    EXPECT_EQ(sparks, 12u);
    EXPECT_EQ(chunks, 160u);
}

TEST(EffectsApp, EveryKindHasLooksAndParticlesRunOutOfLife) {
    FxApp app;
    for (std::uint8_t k = 0; k < effects::kKinds; ++k) {
        EXPECT_FALSE(app.assets().materials[k].empty()) << int(k);
        app.request(static_cast<FxKind>(k), 2);
    }
    app.update();
    EXPECT_EQ(app.live(), 2u * effects::kKinds);
    for (int i = 0; i < 60 * 7; ++i) app.update();  // longer than the longest life
    EXPECT_EQ(app.live(), 0u);
}

TEST(EffectsApp, AtTheCapTheRestOfARequestIsLostAndLaterRequestsWait) {
    FxApp app;
    // Sent from inside the frame, as the game's modules send them.
    std::vector<SpawnFx> outbox{{{0, 0, -10}, {}, 10, 1.0f, FxKind::Confetti}, {{0, 0, -10}, {}, 5, 1.0f, FxKind::Sparks}};
    app.add_systems(eng::First, eng::system("send", [&](eng::MessageWriter<SpawnFx> sent) {
                        for (const SpawnFx& r : outbox) sent.write(r);
                        outbox.clear();
                    }));
    app.fill(1799, 100.0f);
    app.update();
    EXPECT_EQ(app.live(), 1800u) << "one confetti cube";
    std::vector<eng::Entity> old;
    app.world().query<eng::Entity, const Particle&>().each([&](eng::Entity e, const Particle& p) {
        if (p.max_life == 100.0f) old.push_back(e);
    });
    for (eng::Entity e : old) app.world().despawn(e);
    app.update();
    EXPECT_EQ(app.live(), 6u) << "the sparks came a frame later, the other nine confetti never";
}

TEST(EffectsApp, AnUnknownKindIsDroppedWithOneWarning) {
    FxApp app;
    eng::LogCapture log;
    app.world().write_message(SpawnFx{{}, {}, 10, 1.0f, static_cast<FxKind>(20)});
    app.world().write_message(SpawnFx{{}, {}, 10, 1.0f, static_cast<FxKind>(255)});
    app.request(FxKind::Dust, 3);
    app.update();
    EXPECT_EQ(app.live(), 3u);
    std::size_t warnings = 0;
    for (const eng::LogRecord& r : log.records()) warnings += r.level == eng::LogLevel::Warn;
    EXPECT_EQ(warnings, 1u);
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "[effects]"));
}

TEST(EffectsApp, DistancesAreFromTheCameraAndBillboardsTurnWithIt) {
    FxApp app;
    const glm::vec3 eye(500.0f, 0.0f, 0.0f);
    const glm::quat turned = glm::angleAxis(1.2f, glm::vec3(0, 1, 0));
    *app.world().get_mut<eng::Transform>(app.camera) = eng::Transform{eye, turned};
    app.update();  // the global transform follows
    app.request(FxKind::Smoke, 8, {0.0f, 0.0f, 0.0f});   // 500 m away
    app.request(FxKind::Smoke, 8, eye + glm::vec3(0.0f, 0.0f, -20.0f));
    app.update();
    EXPECT_EQ(app.live(), 8u);
    app.world().query<const Particle&, const eng::Transform&>().each([&](const Particle&, const eng::Transform& t) {
        EXPECT_LT(glm::distance(t.translation, eye), 40.0f);
        EXPECT_NEAR(std::abs(glm::dot(t.rotation, turned)), 1.0f, 1e-4f);
    });
}
