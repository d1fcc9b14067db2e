// Crashes: the damage rules alone, the damage system fed impacts by hand, and impacts found
// on real physics at the game's 64 Hz with 4 substeps.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <variant>
#include <vector>

#include "difficulty/difficulty.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "noise/noise.h"
#include "support/app.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/impacts.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicles::Vehicle;
using vehicles::VehicleImpact;
using vehicles::VehicleKind;

constexpr eng::Duration kStep{15'625'000};  // one fixed step a frame
constexpr int kHz = 64;

// Keeps the process-wide difficulty as it found it.
struct DifficultyLevel {
    std::uint8_t kept = difficulty::level();
    explicit DifficultyLevel(std::uint8_t level) { difficulty::set_level(level); }
    ~DifficultyLevel() { difficulty::set_level(kept); }
};

// A car 4.4 m long with its engine under the bonnet and four wheels.
Vehicle car() {
    Vehicle v;
    v.half_extents = {0.9f, 0.7f, 2.2f};
    v.engine_point = {0.0f, 0.1f, -1.5f};
    v.handling.sturdiness = 1.0f;
    v.kind = VehicleKind::BeigeSedan;
    for (const glm::vec3 mount : {glm::vec3(-0.8f, -0.3f, -1.4f), glm::vec3(0.8f, -0.3f, -1.4f),
                                  glm::vec3(-0.8f, -0.3f, 1.4f), glm::vec3(0.8f, -0.3f, 1.4f)}) {
        vehicles::WheelState w;
        w.mount = mount;
        w.radius = 0.35f;
        v.wheels.push_back(w);
    }
    return v;
}

// Where the middle of a wheel of `car()` sits, as the wheel rules measure it.
glm::vec3 wheel_spot(const Vehicle& v, std::size_t i) { return v.wheels[i].mount - glm::vec3(0, 0.3f, 0); }

// A generator whose next two draws are both below `at`, or both at or above it.
SplitMix64 drawing(bool low, float at) {
    for (std::uint64_t s = 1;; ++s) {
        SplitMix64 probe{s};
        const float a = probe.next_unit(), b = probe.next_unit();
        if (low ? (a < at && b < at) : (a >= at && b >= at)) return SplitMix64{s};
    }
}

// How many draws were taken from `after` since it was `before`.
int draws_taken(SplitMix64 before, SplitMix64 after) {
    for (int n = 0; n < 8; ++n, before.next_u64())
        if (before.state == after.state) return n;
    return -1;
}

TEST(VehicleImpacts, DamageFollowsStrengthPlaceAndDifficulty) {
    const Vehicle v = car();
    const glm::vec3 rear{0.0f, 0.0f, 2.0f};   // far from the engine, behind the nose
    const glm::vec3 bonnet{0.0f, 0.3f, -1.2f};
    // A rear-engined van: its nose is still where the engine takes the blow.
    Vehicle van = car();
    van.engine_point = {0.0f, 0.0f, 1.8f};
    const glm::vec3 nose{0.0f, 0.0f, -1.0f};
    struct Case {
        const Vehicle* vehicle;
        glm::vec3 at;
        float strength;
        std::uint8_t controller, level;
        float health, engine;
    };
    for (const Case& c : {
             Case{&v, rear, 20.0f, vehicles::kNonPlayer, 1, 44.8f, 9.6f},
             Case{&v, rear, 4.0f, vehicles::kNonPlayer, 1, 0.0f, 0.0f},    // strength 4 costs nothing
             Case{&v, rear, 8.0f, vehicles::kNonPlayer, 1, 7.919f, 0.0f},  // 1.4 × 4^1.25; the engine holds
             Case{&v, bonnet, 5.0f, vehicles::kNonPlayer, 1, 1.4f, 0.0f},  // 5 near the engine: engine intact
             Case{&v, bonnet, 8.0f, vehicles::kNonPlayer, 1, 7.919f, 7.8f},
             Case{&van, nose, 8.0f, vehicles::kNonPlayer, 1, 7.919f, 7.8f},
             Case{&van, rear, 8.0f, vehicles::kNonPlayer, 1, 7.919f, 7.8f},  // on its engine
             Case{&v, rear, 20.0f, vehicles::kPlayer, 0, 26.88f, 5.76f},
             Case{&v, rear, 20.0f, vehicles::kPlayer, 1, 38.08f, 8.16f},
             Case{&v, rear, 20.0f, vehicles::kPlayer, 2, 44.8f, 9.6f},
             Case{&v, rear, 20.0f, vehicles::kPlayer, 9, 38.08f, 8.16f},
             Case{&v, rear, 20.0f, vehicles::kNonPlayer, 0, 44.8f, 9.6f},
             Case{&v, rear, 20.0f, vehicles::kNobody, 0, 44.8f, 9.6f},
         }) {
        const vehicles::Damage d =
            vehicles::impact_damage(*c.vehicle, c.at, c.strength, vehicles::damage_factor(c.controller, c.level));
        EXPECT_NEAR(d.health, c.health, 1e-3f) << c.strength << " by " << int(c.controller) << " at " << int(c.level);
        EXPECT_NEAR(d.engine, c.engine, 1e-3f) << c.strength << " by " << int(c.controller) << " at " << int(c.level);
    }
}

TEST(VehicleImpacts, GlassBreaksMoreOftenTheHarderTheHitAndNeverAtNine) {
    struct Case { float strength; bool broken; float chance; int draws; };
    for (const Case& c : {Case{9.0f, false, 0.0f, 0}, Case{5.0f, false, 0.0f, 0}, Case{14.5f, false, 0.5f, 1},
                          Case{30.0f, false, 0.85f, 1}, Case{30.0f, true, 0.0f, 0}}) {
        int broke = 0;
        constexpr int kTries = 4000;
        for (int i = 0; i < kTries; ++i) {
            SplitMix64 draws{std::uint64_t(i) * 7919u + 1u};
            const SplitMix64 before = draws;
            broke += vehicles::glass_breaks(c.strength, c.broken, draws) ? 1 : 0;
            ASSERT_EQ(draws_taken(before, draws), c.draws) << c.strength;
        }
        EXPECT_NEAR(float(broke) / kTries, c.chance, 0.03f) << c.strength;
    }
}

TEST(VehicleImpacts, AHardHitByAWheelBurstsItsTyreThenTakesItOff) {
    struct Case {
        VehicleKind kind;
        float strength;
        bool low_draws;
        std::optional<std::size_t> burst, lost;
        int draws;
    };
    for (const Case& c : {
             Case{VehicleKind::BeigeSedan, 20.0f, true, 0, 0, 2},
             Case{VehicleKind::BeigeSedan, 20.0f, false, std::nullopt, std::nullopt, 2},
             // The bulldozer keeps its wheels, though its tyres blow all the same.
             Case{VehicleKind::Bulldozer, 20.0f, true, 0, std::nullopt, 2},
             // Too soft to take a wheel off: one draw for the tyre.
             Case{VehicleKind::BeigeSedan, 15.0f, true, 0, std::nullopt, 1},
             Case{VehicleKind::BeigeSedan, 10.0f, true, std::nullopt, std::nullopt, 0},
         }) {
        Vehicle v = car();
        v.kind = c.kind;
        SplitMix64 draws = c.low_draws ? drawing(true, 0.45f) : drawing(false, 0.6f);
        const SplitMix64 before = draws;
        const vehicles::WheelHit hit = vehicles::hit_wheels(v, wheel_spot(v, 0) + glm::vec3(0.2f, 0, 0), c.strength, draws);
        EXPECT_EQ(hit.burst, c.burst) << int(c.kind) << " " << c.strength;
        EXPECT_EQ(hit.lost, c.lost) << int(c.kind) << " " << c.strength;
        EXPECT_EQ(v.wheels[0].tyre_burst, c.burst.has_value());
        EXPECT_EQ(v.wheels[0].detached, c.lost.has_value());
        EXPECT_EQ(draws_taken(before, draws), c.draws);
        for (std::size_t i = 1; i < v.wheels.size(); ++i) EXPECT_FALSE(v.wheels[i].tyre_burst || v.wheels[i].detached);
    }
}

TEST(VehicleImpacts, OnlyAttachedWheelsNearTheHitAreTouched) {
    SplitMix64 low = drawing(true, 0.45f);
    {
        // A burst tyre does not burst again, but its wheel can still come off: one draw.
        Vehicle v = car();
        v.wheels[0].tyre_burst = true;
        SplitMix64 draws = low;
        const vehicles::WheelHit hit = vehicles::hit_wheels(v, wheel_spot(v, 0), 20.0f, draws);
        EXPECT_FALSE(hit.burst);
        EXPECT_EQ(hit.lost, std::optional<std::size_t>(0));
        EXPECT_EQ(draws_taken(low, draws), 1);
    }
    {
        // Wheel 0 is gone: the nearest is wheel 1, 1.6 m away, too far for anything.
        Vehicle v = car();
        v.wheels[0].detached = true;
        SplitMix64 draws = low;
        const vehicles::WheelHit hit = vehicles::hit_wheels(v, wheel_spot(v, 0), 20.0f, draws);
        EXPECT_FALSE(hit.burst || hit.lost);
        EXPECT_EQ(draws_taken(low, draws), 0);
    }
    {
        // Half-way between two wheels the first in the list is taken.
        Vehicle v = car();
        SplitMix64 draws = low;
        const glm::vec3 between = 0.5f * (wheel_spot(v, 0) + wheel_spot(v, 1));
        EXPECT_EQ(vehicles::hit_wheels(v, between, 20.0f, draws).burst, std::optional<std::size_t>(0));
    }
    {
        Vehicle v = car();
        for (vehicles::WheelState& w : v.wheels) w.detached = true;
        SplitMix64 draws = low;
        EXPECT_FALSE(vehicles::hit_wheels(v, wheel_spot(v, 0), 30.0f, draws).burst);
        EXPECT_EQ(draws_taken(low, draws), 0);
    }
}

// ---- the damage system, fed impacts by hand ---------------------------------------------

struct DamageWorld : test::HeadlessApp {
    DamageWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<VehicleImpact>();
        add_message<common::Shake>();  // the camera rig's
        add_systems(eng::Update, eng::systems<vehicles::apply_impacts>());
        collect<common::PlaySfx>();
        collect<common::SpawnFx>();
        collect<common::Shake>();
        collect<common::GameEvent>();
        collect<common::Notify>();
        frames(1);
    }
    // `car()` standing at x = 10 and moving, its glass and wheel visuals as children.
    Entity spawn(std::uint8_t controller, VehicleKind kind = VehicleKind::BeigeSedan) {
        Vehicle v = car();
        v.controller = controller;
        v.kind = kind;
        const Entity root = world().spawn(eng::Transform::from_xyz(10, 0, 0), eng::LinearVelocity{{0, 0, -10}});
        for (std::size_t i = 0; i < v.wheels.size(); ++i)
            v.wheels[i].visual =
                world().spawn(vehicles::WheelVisual{root, i}, eng::Visibility{}, eng::Transform{}, eng::ChildOf{root});
        world().spawn(vehicles::GlassPart{root}, eng::Visibility{}, eng::Transform{}, eng::ChildOf{root});
        world().insert(root, std::move(v));
        frames(1);
        return root;
    }
    void impact(Entity vehicle, glm::vec3 at, float strength) {
        world().resource_mut<eng::Messages<VehicleImpact>>()->write(VehicleImpact{vehicle, at, {0, 0, 1}, strength});
    }
    void clear() {
        collected<common::PlaySfx>().clear();
        collected<common::SpawnFx>().clear();
        collected<common::Shake>().clear();
        collected<common::GameEvent>().clear();
        collected<common::Notify>().clear();
    }
    Vehicle& vehicle(Entity e) { return *world().get_mut<Vehicle>(e); }
    bool shown(Entity e) { return world().get<eng::Visibility>(e)->mode != eng::Visibility::Hidden; }
    std::vector<Entity> glass_of(Entity vehicle) {
        std::vector<Entity> out;
        world().query<Entity, const vehicles::GlassPart&>().each([&](Entity e, const vehicles::GlassPart& g) {
            if (g.vehicle == vehicle) out.push_back(e);
        });
        return out;
    }
};

TEST(VehicleImpacts, TheSameCrashCostsThePlayerByDifficultyAndOthersInFull) {
    struct Case { std::uint8_t controller, level; float health, engine; };
    for (const Case& c : {Case{vehicles::kPlayer, 0, 26.88f, 5.76f}, Case{vehicles::kPlayer, 1, 38.08f, 8.16f},
                          Case{vehicles::kPlayer, 2, 44.8f, 9.6f}, Case{vehicles::kNonPlayer, 0, 44.8f, 9.6f},
                          Case{vehicles::kNobody, 2, 44.8f, 9.6f}}) {
        const DifficultyLevel level(c.level);
        DamageWorld app;
        const Entity e = app.spawn(c.controller);
        // Strength 20 at the roof's back: far from the engine and from every wheel.
        app.impact(e, {0.0f, 0.7f, 2.1f}, 20.0f);
        app.frames(1);
        EXPECT_NEAR(100.0f - app.vehicle(e).health, c.health, 1e-3f) << int(c.controller) << " at " << int(c.level);
        EXPECT_NEAR(100.0f - app.vehicle(e).engine_health, c.engine, 1e-3f);
        // Two more of those and a bit: never below 0.
        for (int i = 0; i < 3; ++i) app.impact(e, {0.0f, 0.7f, 2.1f}, 30.0f);
        app.frames(1);
        EXPECT_EQ(app.vehicle(e).health, 0.0f);
        EXPECT_GE(app.vehicle(e).engine_health, 0.0f);
    }
}

TEST(VehicleImpacts, SoundsSparksShakeAndCrashesFollowTheStrength) {
    struct Case {
        float strength;
        std::uint8_t controller;
        float volume;
        common::Sfx sound;
        std::optional<float> thud_volume;
        std::uint32_t sparks;
        std::optional<std::uint32_t> debris;
        std::optional<float> shake, crash_kmh;
    };
    const std::uint8_t player = vehicles::kPlayer, traffic = vehicles::kNonPlayer;
    for (const Case& c : {
             Case{3.0f, player, 0.3f, common::Sfx::Crash, std::nullopt, 3, std::nullopt, 0.1f, std::nullopt},
             Case{9.0f, traffic, 0.5f, common::Sfx::Crash, std::nullopt, 10, std::nullopt, std::nullopt, std::nullopt},
             Case{10.5f, player, 10.5f / 18.0f, common::Sfx::Crash, std::nullopt, 12, 4, 0.35f, std::nullopt},
             Case{12.0f, player, 12.0f / 18.0f, common::Sfx::Crash, std::nullopt, 14, 4, 0.4f, std::nullopt},
             Case{12.5f, player, 12.5f / 18.0f, common::Sfx::Crash, std::nullopt, 15, 5, 12.5f / 30.0f, 45.0f},
             Case{14.0f, player, 14.0f / 18.0f, common::Sfx::Crash, std::nullopt, 16, 5, 14.0f / 30.0f, 50.4f},
             Case{14.5f, player, 14.5f / 18.0f, common::Sfx::BigCrash, 0.725f, 17, 5, 14.5f / 30.0f, 52.2f},
             Case{14.5f, traffic, 14.5f / 18.0f, common::Sfx::BigCrash, 0.725f, 17, 5, std::nullopt, std::nullopt},
             Case{40.0f, player, 1.3f, common::Sfx::BigCrash, 1.6f, 48, 16, 0.9f, 144.0f},
         }) {
        DamageWorld app;
        const Entity e = app.spawn(c.controller);
        app.vehicle(e).glass_broken = true;  // keeps glass out of what is counted
        app.clear();
        // Behind the cabin, away from the wheels.
        const glm::vec3 at{0.0f, 0.7f, 0.3f};
        app.impact(e, at, c.strength);
        app.frames(1);
        const glm::vec3 world_at = glm::vec3(10, 0, 0) + at;
        const auto& sounds = app.collected<common::PlaySfx>();
        ASSERT_EQ(sounds.size(), c.thud_volume ? 2u : 1u) << c.strength;
        EXPECT_EQ(sounds[0].sound, c.sound) << c.strength;
        EXPECT_NEAR(sounds[0].volume, c.volume, 1e-5f) << c.strength;
        EXPECT_GE(sounds[0].pitch, 0.85f);
        EXPECT_LT(sounds[0].pitch, 1.15f);
        ASSERT_TRUE(sounds[0].at);
        EXPECT_LT(glm::length(*sounds[0].at - world_at), 1e-4f);
        if (c.thud_volume) {
            EXPECT_EQ(sounds[1].sound, common::Sfx::Thud);
            EXPECT_NEAR(sounds[1].volume, *c.thud_volume, 1e-5f);
            EXPECT_EQ(sounds[1].pitch, 0.45f);
        }
        const auto& fx = app.collected<common::SpawnFx>();
        ASSERT_EQ(fx.size(), c.debris ? 2u : 1u) << c.strength;
        EXPECT_EQ(fx[0].kind, common::FxKind::Sparks);
        EXPECT_EQ(fx[0].count, c.sparks) << c.strength;
        EXPECT_LT(glm::length(fx[0].velocity - glm::vec3(0, 0, -3)), 1e-5f);
        if (c.debris) {
            EXPECT_EQ(fx[1].kind, common::FxKind::Debris);
            EXPECT_EQ(fx[1].count, *c.debris) << c.strength;
        }
        const auto& shakes = app.collected<common::Shake>();
        ASSERT_EQ(shakes.size(), c.shake ? 1u : 0u) << c.strength;
        if (c.shake) {
            EXPECT_NEAR(shakes[0].strength, *c.shake, 1e-5f) << c.strength;
        }
        const auto& events = app.collected<common::GameEvent>();
        ASSERT_EQ(events.size(), c.crash_kmh ? 1u : 0u) << c.strength;
        if (c.crash_kmh) {
            const auto* crash = std::get_if<common::event::Crash>(&events[0]);
            ASSERT_TRUE(crash);
            EXPECT_NEAR(crash->speed_kmh, *c.crash_kmh, 1e-3f);
            EXPECT_LT(glm::length(crash->at - world_at), 1e-4f);
        }
        EXPECT_TRUE(app.collected<common::Notify>().empty());
    }
}

TEST(VehicleImpacts, SmashedGlassHidesOnlyThatVehiclesWindowsOnce) {
    DamageWorld app;
    const Entity e = app.spawn(vehicles::kPlayer);
    const Entity other = app.spawn(vehicles::kPlayer);
    // Strength 30 breaks the glass at 85 %: a few frames' tries are plenty.
    for (int i = 0; i < 20 && !app.vehicle(e).glass_broken; ++i) {
        app.clear();
        app.impact(e, {0.0f, 0.7f, 0.3f}, 30.0f);
        app.frames(1);
    }
    ASSERT_TRUE(app.vehicle(e).glass_broken);
    for (Entity g : app.glass_of(e)) EXPECT_FALSE(app.shown(g));
    for (Entity g : app.glass_of(other)) EXPECT_TRUE(app.shown(g));
    int smashes = 0, shards = 0;
    for (const auto& s : app.collected<common::PlaySfx>()) smashes += s.sound == common::Sfx::Shatter ? 1 : 0;
    for (const auto& f : app.collected<common::SpawnFx>())
        if (f.kind == common::FxKind::Glass) {
            ++shards;
            EXPECT_EQ(f.count, 30u);
            EXPECT_LT(glm::length(f.at - glm::vec3(10, 1.2f, 0.3f)), 1e-4f);
            EXPECT_EQ(f.velocity, glm::vec3(0, 0, -5));
        }
    EXPECT_EQ(smashes, 1);
    EXPECT_EQ(shards, 1);
    // Broken once, it stays broken and quiet.
    app.clear();
    for (int i = 0; i < 10; ++i) {
        app.impact(e, {0.0f, 0.7f, 0.3f}, 30.0f);
        app.frames(1);
    }
    for (const auto& s : app.collected<common::PlaySfx>()) EXPECT_NE(s.sound, common::Sfx::Shatter);
}

TEST(VehicleImpacts, TyresBlowAndWheelsComeOffButNotTheBulldozers) {
    for (const VehicleKind kind : {VehicleKind::BeigeSedan, VehicleKind::Bulldozer}) {
        DamageWorld app;
        const Entity e = app.spawn(vehicles::kPlayer, kind);
        const Vehicle start = car();
        int blown = 0, told = 0;
        for (int i = 0; i < 40; ++i) {
            app.impact(e, wheel_spot(start, 2), 25.0f);
            app.frames(1);
            if (app.vehicle(e).wheels[2].detached) break;
        }
        for (const auto& s : app.collected<common::PlaySfx>()) blown += s.sound == common::Sfx::Pop ? 1 : 0;
        for (const auto& n : app.collected<common::Notify>()) told += n.text == "TYRE: DECEASED" && n.kind == 1 ? 1 : 0;
        const Vehicle& v = app.vehicle(e);
        EXPECT_TRUE(v.wheels[2].tyre_burst) << int(kind);
        EXPECT_EQ(blown, 1);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(v.wheels[2].detached, kind != VehicleKind::Bulldozer);
        EXPECT_EQ(app.shown(v.wheels[2].visual), kind == VehicleKind::Bulldozer);
        for (std::size_t i : {0u, 1u, 3u}) {
            EXPECT_FALSE(v.wheels[i].detached || v.wheels[i].tyre_burst);
            EXPECT_TRUE(app.shown(v.wheels[i].visual));
        }
    }
}

TEST(VehicleImpacts, ImpactsOfGoneVehiclesAreDropped) {
    DamageWorld app;
    const Entity e = app.spawn(vehicles::kPlayer);
    app.world().despawn(e);
    app.clear();
    app.impact(e, {0, 0, 0}, 30.0f);
    app.frames(1);
    EXPECT_TRUE(app.collected<common::PlaySfx>().empty());
    EXPECT_TRUE(app.collected<common::Shake>().empty());
}

// ---- impacts found on real physics --------------------------------------------------------

constexpr float kFloorY = 10.0f;

// What a crash step looked like around the impact pass: the vehicle's velocity and its last
// step's velocity before it, its velocity after it, and how many breakables it touched.
struct Probe {
    Entity car;
    glm::vec3 before{0.0f}, prev{0.0f}, after{0.0f};
    int breakables_touched = 0;
};

void probe_before(eng::ResMut<Probe> probe, eng::Res<eng::PhysicsWorld> physics,
                  eng::Query<const Vehicle&, const eng::LinearVelocity&> vehicles,
                  eng::Query<const common::Breakable&> breakables) {
    auto found = vehicles.get(probe->car);
    if (!found) return;
    const auto [v, velocity] = *found;
    probe->before = velocity.value;
    probe->prev = v.prev_velocity;
    probe->breakables_touched = 0;
    for (Entity other : physics->colliding_with(probe->car)) probe->breakables_touched += breakables.contains(other) ? 1 : 0;
}

void probe_after(eng::ResMut<Probe> probe, eng::Query<const eng::LinearVelocity&> vehicles) {
    if (const eng::LinearVelocity* v = vehicles.get(probe->car)) probe->after = v->value;
}

// What the game's street furniture does when it gives way: it goes.
void clear_broken(eng::MessageReader<common::Hit> hits, eng::Query<const common::Breakable&> breakables,
                  eng::Commands commands) {
    for (const common::Hit& h : hits.read())
        if (breakables.contains(h.target)) commands.entity(h.target).despawn();
}

struct CrashWorld : test::HeadlessApp {
    CrashWorld() : HeadlessApp(kStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(*this);
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(vehicles::VehiclePlugin{});
        init_resource<Probe>();
        add_systems(eng::FixedUpdate, eng::systems<probe_before>().before(vehicles::VehicleSet::Impacts));
        add_systems(eng::FixedUpdate, eng::systems<probe_after, clear_broken>()
                                          .after(vehicles::VehicleSet::Impacts)
                                          .before(vehicles::VehicleSet::Physics));
        collect<VehicleImpact>();
        collect<common::Hit>();
        world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {400, 1, 400}, {}, true)
                          .value(),
                      eng::RigidBody::Static, eng::Transform::from_xyz(0, kFloorY, 0));
        frames(1);
    }
    Entity spawn(VehicleKind kind, glm::vec3 at, std::optional<glm::quat> turned = std::nullopt) {
        eng::CommandQueue queue;
        eng::Commands commands(world(), queue);
        const Entity root = vehicles::spawn_vehicle(commands, *world().resource<vehicles::VehicleModelCache>(),
                                                    *world().resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *world().resource_mut<eng::Assets<eng::StandardMaterial>>(), kind,
                                                    at, 0.0f, std::nullopt, vehicles::kNonPlayer, 1);
        queue.apply(world());
        if (turned) world().get_mut<eng::Transform>(root)->rotation = *turned;
        world().resource_mut<Probe>()->car = root;
        return root;
    }
    Entity wall(glm::vec3 size, glm::vec3 at) {
        return world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                             eng::Transform::from_translation(at));
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s * kHz))); }
    void clear() {
        collected<VehicleImpact>().clear();
        collected<common::Hit>().clear();
    }
    const Vehicle& vehicle(Entity e) { return *world().get<Vehicle>(e); }
    void set_velocity(Entity e, glm::vec3 v) { world().get_mut<eng::LinearVelocity>(e)->value = v; }
};

// Where a kind stands on the floor: its wheels' mounts a hand above the ground.
glm::vec3 standing(VehicleKind kind, float z = 0.0f) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& w : spec.wheels) lowest = std::min(lowest, w.mount.y);
    return {0.0f, kFloorY + spec.handling.suspension_length + spec.wheel_radius - lowest + 0.05f, z};
}

TEST(VehicleImpactsPhysics, AVehicleRestingOnItsRoofSendsNothing) {
    CrashWorld app;
    const Entity e = app.spawn(VehicleKind::BeigeSedan, {0, kFloorY + 2.0f, 0},
                               glm::angleAxis(3.14159265f, glm::vec3(0, 0, 1)));
    app.seconds(3.0f);
    app.clear();
    int touching = 0;
    for (int i = 0; i < 2 * kHz; ++i) {
        app.frames(1);
        touching += app.world().resource<eng::PhysicsWorld>()->contacts_of(e).empty() ? 0 : 1;
    }
    EXPECT_EQ(touching, 2 * kHz);  // the body lies on the floor all along
    EXPECT_TRUE(app.collected<VehicleImpact>().empty());
    EXPECT_TRUE(app.collected<common::Hit>().empty());
    EXPECT_EQ(app.vehicle(e).health, 100.0f);
}

TEST(VehicleImpactsPhysics, AWallCrashSendsOneImpactOfItsSpeedOverTheSturdinessRoot) {
    for (const VehicleKind kind : {VehicleKind::BeigeSedan, VehicleKind::SchoolBus}) {
        CrashWorld app;
        const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
        const Entity e = app.spawn(kind, standing(kind));
        const float front = -spec.half_extents.z;
        const Entity wall = app.wall({8, 4, 0.5f}, {0, kFloorY + 2, front - 1.5f});
        app.seconds(1.0f);
        app.clear();
        app.set_velocity(e, {0, 0, -15});
        std::vector<int> steps;
        for (int i = 0; i < kHz; ++i) {
            const std::size_t before = app.collected<VehicleImpact>().size();
            app.frames(1);
            for (std::size_t k = before; k < app.collected<VehicleImpact>().size(); ++k) steps.push_back(i);
        }
        const auto& impacts = app.collected<VehicleImpact>();
        ASSERT_EQ(impacts.size(), 1u) << int(kind);
        for (std::size_t k = 1; k < steps.size(); ++k) EXPECT_GE(steps[k] - steps[k - 1], 8);
        const VehicleImpact& hit = impacts[0];
        EXPECT_EQ(hit.vehicle, e);
        const float expected = 15.0f / std::sqrt(spec.handling.sturdiness);
        EXPECT_NEAR(hit.strength, expected, 0.12f * expected) << int(kind);
        EXPECT_NEAR(app.vehicle(e).last_impact, hit.strength * std::sqrt(spec.handling.sturdiness), 1e-3f);
        // At the nose, pushed back into the vehicle.
        EXPECT_LT(hit.point.z, -0.6f * spec.half_extents.z);
        EXPECT_GT(hit.direction.z, 0.9f * glm::length(hit.direction));
        // The wall was told, with the vehicle's mass and the push towards the wall.
        const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
        const float mass = pw.mass_properties(pw.find(e)).mass;
        int told = 0;
        for (const common::Hit& h : app.collected<common::Hit>()) {
            if (h.target != wall) continue;
            ++told;
            EXPECT_EQ(h.by, std::optional<Entity>(e));
            EXPECT_GT(h.strength, 2.0f);
            EXPECT_LE(h.strength, 15.5f);
            EXPECT_LT(h.dir.z, -0.9f);
            EXPECT_EQ(h.impulse, mass);
        }
        EXPECT_GE(told, 1);
        // And the damage system took the impact.
        EXPECT_LT(app.vehicle(e).health, 100.0f);
    }
}

// Held at the moment of a crash (the step's contacts read again and again), a vehicle reports
// its impact at once and then only every eighth 64 Hz step: 0.12 s must pass in between.
TEST(VehicleImpactsPhysics, AfterAnImpactTheNextWaitsEightSteps) {
    CrashWorld app;
    const Entity e = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
    const Entity wall =
        app.wall({8, 4, 0.5f}, {0, kFloorY + 2, -vehicles::vehicle_spec(VehicleKind::BeigeSedan).half_extents.z - 1.5f});
    app.seconds(1.0f);
    app.set_velocity(e, {0, 0, -15});
    const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
    bool at_wall = false;
    for (int i = 0; i < kHz && !at_wall; ++i) {
        app.frames(1);
        for (Entity other : pw.colliding_with(e)) at_wall = at_wall || other == wall;
    }
    ASSERT_TRUE(at_wall);
    ASSERT_TRUE(app.collected<VehicleImpact>().empty());
    eng::Schedule pass("impacts");
    pass.add(eng::systems<vehicles::detect_impacts>(), app.world());
    pass.build();
    std::vector<int> reported;
    for (int run = 0; run < 25; ++run) {
        const std::uint64_t before = app.world().resource<eng::Messages<VehicleImpact>>()->end_id();
        pass.run(app.world());
        if (app.world().resource<eng::Messages<VehicleImpact>>()->end_id() != before) reported.push_back(run);
    }
    EXPECT_EQ(reported, (std::vector<int>{0, 8, 16, 24}));
}

TEST(VehicleImpactsPhysics, PloughingThroughTwoFencesGivesBackOnceAndHalvesTheImpact) {
    CrashWorld app;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(VehicleKind::BeigeSedan);
    const Entity e = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
    const float front = -spec.half_extents.z;
    std::vector<Entity> fences;
    for (const float x : {-0.55f, 0.55f}) {
        fences.push_back(app.wall({1.0f, 1.6f, 0.2f}, {x, kFloorY + 0.8f, front - 1.5f}));
        app.world().insert(fences.back(), common::Breakable{4.0f, 0.8f});
    }
    app.seconds(1.0f);
    app.clear();
    app.set_velocity(e, {0, 0, -15});
    std::optional<Probe> crash;
    std::vector<VehicleImpact> impacts;
    for (int i = 0; i < kHz && !crash; ++i) {
        app.frames(1);
        int fence_hits = 0;
        for (const common::Hit& h : app.collected<common::Hit>())
            fence_hits += h.target == fences[0] || h.target == fences[1] ? 1 : 0;
        if (fence_hits == 0) continue;
        EXPECT_EQ(fence_hits, 1);
        crash = *app.world().resource<Probe>();
        impacts = app.collected<VehicleImpact>();
    }
    ASSERT_TRUE(crash);
    ASSERT_EQ(crash->breakables_touched, 2);  // both in the step, or the case is not made
    // One give-back of 0.8 of what the step took.
    const glm::vec3 given = crash->before + 0.8f * (crash->prev - crash->before);
    EXPECT_LT(glm::length(crash->after - given), 1e-4f);
    EXPECT_LT(crash->after.z, -10.0f);
    ASSERT_EQ(impacts.size(), 1u);
    EXPECT_NEAR(impacts[0].strength, 0.55f * 15.0f, 0.12f * 0.55f * 15.0f);
}

// The plugin runs the fire too: a vehicle crashed down to no health catches fire.
TEST(VehicleImpactsPhysics, ACrashThatTakesTheLastHealthStartsAFire) {
    CrashWorld app;
    const Entity e = app.spawn(VehicleKind::BeigeSedan, standing(VehicleKind::BeigeSedan));
    app.wall({8, 4, 0.5f}, {0, kFloorY + 2, -vehicles::vehicle_spec(VehicleKind::BeigeSedan).half_extents.z - 1.5f});
    app.seconds(1.0f);
    app.world().get_mut<Vehicle>(e)->health = 1.0f;
    app.set_velocity(e, {0, 0, -15});
    app.seconds(1.0f);
    EXPECT_EQ(app.vehicle(e).health, 0.0f);
    EXPECT_GT(app.vehicle(e).fire_time, 0.0f);
}

}  // namespace
