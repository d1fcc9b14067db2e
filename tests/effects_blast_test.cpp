// Explosions: what a blast asks for, how hard it pushes what it reaches, and its flash.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "effects/effects.h"
#include "effects/blast.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "support/app.h"
#include "terrain/terrain.h"
#include "vehicles/vehicle.h"

namespace {

using common::Explosion;
using common::FxKind;
using common::SpawnFx;
using effects::BlastOutcome;
using effects::BodyInBlast;
using eng::Collider;
using eng::Entity;
using eng::RigidBody;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The effects on real physics without gravity, so bodies stay where a test puts them.
struct BlastApp : test::HeadlessApp {
    explicit BlastApp(eng::Duration frame = eng::Duration(15'625'000)) : HeadlessApp(frame) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>().add_message<terrain::DeformTerrain>().add_message<vehicles::VehicleImpact>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{}, effects::EffectsPlugin{});
        insert_resource(eng::Gravity{glm::vec3(0.0f)});
        collect<SpawnFx>().collect<common::PlaySfx>().collect<common::Shake>().collect<common::Hit>();
        collect<common::GameEvent>().collect<terrain::DeformTerrain>().collect<vehicles::VehicleImpact>();
        update();
    }
    Entity body(Collider c, RigidBody kind, glm::vec3 at) {
        return world().spawn(std::move(c), kind, eng::Transform::from_translation(at));
    }
    void blast(Explosion e) {
        world().write_message(e);
        update();
    }
    std::vector<common::Hit> hits_on(Entity e) {
        std::vector<common::Hit> out;
        for (const common::Hit& h : collected<common::Hit>())
            if (h.target == e) out.push_back(h);
        return out;
    }
};

TEST(EffectsBlast, ARadiusOfSixAsksForItsParticlesBangAndFlash) {
    BlastApp app;
    app.world().spawn(common::MainCamera{}, eng::Transform::from_xyz(21, 0, 0));
    app.update();
    app.blast(Explosion{{0, 0, 0}, 6.0f, 1.0f, false});

    struct Want {
        FxKind kind;
        std::uint32_t count;
        float size;
    };
    const Want want[] = {{FxKind::Flash, 1, 1.0f},
                         {FxKind::Fire, 30, 1.2f},
                         {FxKind::BlackSmoke, 15, 1.0f},
                         {FxKind::Debris, 18, 0.75f},
                         {FxKind::Sparks, 24, 1.5f}};
    const auto& fx = app.collected<SpawnFx>();
    ASSERT_EQ(fx.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(fx[i].kind, want[i].kind) << i;
        EXPECT_EQ(fx[i].count, want[i].count) << i;
        EXPECT_NEAR(fx[i].size, want[i].size, 1e-5f) << i;
    }
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    const common::PlaySfx bang = app.collected<common::PlaySfx>()[0];
    EXPECT_EQ(bang.sound, common::Sfx::Explosion);
    EXPECT_FLOAT_EQ(bang.volume, 0.75f);
    EXPECT_EQ(bang.at, glm::vec3(0.0f));
    ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
    EXPECT_NEAR(app.collected<common::Shake>()[0].strength, 0.5f, 1e-5f) << "21 m of 42";
    ASSERT_EQ(app.collected<common::GameEvent>().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<common::event::Exploded>(app.collected<common::GameEvent>()[0]));
    EXPECT_TRUE(app.collected<terrain::DeformTerrain>().empty()) << "no crater asked for";

    // The flash shines at full strength in its first frame, whatever the size, then fades from its peak.
    auto flashes = [&] {
        std::vector<std::pair<effects::FlashLight, eng::PointLight>> out;
        app.world().query<const effects::FlashLight&, const eng::PointLight&>().each(
            [&](const effects::FlashLight& f, const eng::PointLight& l) { out.emplace_back(f, l); });
        return out;
    };
    ASSERT_EQ(flashes().size(), 1u);
    const auto [flash, light] = flashes()[0];
    EXPECT_FLOAT_EQ(light.range, 36.0f);
    EXPECT_FLOAT_EQ(light.intensity, 4.0e7f);
    EXPECT_FLOAT_EQ(flash.peak, 2.4e7f);
    app.update();
    const auto [faded, dimmer] = flashes()[0];
    const float k = faded.left / faded.total;
    EXPECT_LT(faded.left, 0.45f);
    EXPECT_NEAR(dimmer.intensity, k * k * 2.4e7f, 1.0f);
    app.frames(30);
    EXPECT_TRUE(flashes().empty()) << "gone in under half a second";
}

TEST(EffectsBlast, ShakeFadesToNothingAtSevenReaches) {
    struct Case {
        float radius, distance, shake;
    };
    for (const Case& c : {Case{6, 0, 1}, Case{6, 21, 0.5f}, Case{6, 42, 0}, Case{6, 60, 0}, Case{0, 0, 0},
                          Case{-2, 0, 0}, Case{kNaN, 0, 0}, Case{6, kNaN, 0}}) {
        const float r = effects::blast_reach(c.radius);
        EXPECT_NEAR(effects::blast_shake(r, c.distance), c.shake, 1e-6f) << c.radius << " at " << c.distance;
    }
}

TEST(EffectsBlast, PushesFallOffToTheEdgeOfTheBlast) {
    const Explosion blast{{0, 0, 0}, 6.0f, 2.0f, false};
    const auto on = [&](RigidBody kind, glm::vec3 at, bool breakable = false) {
        BodyInBlast b;
        b.kind = kind;
        b.position = at;
        b.breakable = breakable;
        return effects::blast_on_body(blast, b);
    };
    // At the very edge: nothing moves, but static and breakable things still feel it.
    const BlastOutcome edge = on(RigidBody::Dynamic, {6, 0, 0});
    EXPECT_EQ(edge.falloff, 0.0f);
    EXPECT_EQ(edge.linear, glm::vec3(0.0f));
    EXPECT_FALSE(edge.hit_strength);
    EXPECT_FLOAT_EQ(*on(RigidBody::Static, {6, 0, 0}).hit_strength, 12.0f);
    EXPECT_FLOAT_EQ(*on(RigidBody::Dynamic, {6, 0, 0}, true).hit_strength, 12.0f);

    // Half way out: thrown away and up at 22 × F × 0.5, tumbling about the horizontal.
    const BlastOutcome half = on(RigidBody::Dynamic, {0, 0, -3});
    const glm::vec3 way = glm::normalize(glm::vec3(0, 0.8f, -1));
    EXPECT_NEAR(glm::distance(half.linear, way * 22.0f), 0.0f, 1e-4f);
    EXPECT_NEAR(glm::distance(half.angular, glm::vec3(-0.3f * 22.0f, 0, 0)), 0.0f, 1e-4f);
    EXPECT_FALSE(half.hit_strength);

    // A body right at the blast goes straight up and spins not at all.
    const BlastOutcome centre = on(RigidBody::Kinematic, {0, 0, 0});
    EXPECT_NEAR(glm::distance(centre.linear, glm::vec3(0, 44, 0)), 0.0f, 1e-4f);
    EXPECT_EQ(centre.angular, glm::vec3(0.0f));
}

TEST(EffectsBlast, PeopleFallOverOnlyAboveATenthAndVehiclesAreDentedInTheirOwnFrame) {
    const Explosion blast{{0, 0, 0}, 6.0f, 1.0f, false};
    struct Case {
        float distance;
        bool knocked;
    };
    for (const Case& c : {Case{5.5f, false}, Case{5.3f, true}, Case{1.0f, true}}) {
        BodyInBlast person;
        person.kind = RigidBody::Dynamic;
        person.character = true;
        person.position = {c.distance, 0, 0};
        const BlastOutcome out = effects::blast_on_body(blast, person);
        EXPECT_EQ(out.knock_down_secs.has_value(), c.knocked) << c.distance;
        if (out.knock_down_secs) {
            EXPECT_NEAR(*out.knock_down_secs, 2.5f + 2.0f * out.falloff, 1e-5f);
        }
        EXPECT_GT(out.linear.y, 0.0f) << "pushed even when left standing";
    }

    // A car 3 m east of the blast, turned to face east: the blast strikes its back from behind.
    BodyInBlast car;
    car.kind = RigidBody::Dynamic;
    car.vehicle = true;
    car.position = {3, 0, 0};
    car.rotation = glm::angleAxis(-1.5707964f, glm::vec3(0, 1, 0));  // forward (-z) turned to +x
    const BlastOutcome out = effects::blast_on_body(blast, car);
    ASSERT_TRUE(out.dent);
    EXPECT_NEAR(glm::distance(out.dent->direction, glm::vec3(0, 0, -1)), 0.0f, 1e-5f) << "into the car, forwards";
    EXPECT_NEAR(glm::distance(out.dent->point, glm::vec3(0, 0, 1.5f)), 0.0f, 1e-5f) << "at its back";
    EXPECT_NEAR(out.dent->strength, 15.0f, 1e-4f);
}

TEST(EffectsBlast, BodiesAroundABlastArePushedHitAndKnockedOver) {
    BlastApp app;
    // A wall whose centre stands 10 m off but whose face comes within 1 m of the blast.
    const Entity wall = app.body(Collider::cuboid(18, 4, 4), RigidBody::Static, {10, 0, 0});
    const Entity crate = app.body(Collider::cuboid(1, 1, 1), RigidBody::Dynamic, {-3, 0, 0});
    const Entity person = app.body(Collider::capsule(0.3f, 1.0f), RigidBody::Dynamic, {0, 0, 2});
    app.world().insert(person, characters::Character{});
    const Entity far = app.body(Collider::cuboid(1, 1, 1), RigidBody::Dynamic, {0, 0, 20});
    // A breakable part of a body whose own centre is out of reach.
    const Entity cart = app.body(Collider::sphere(0.5f), RigidBody::Dynamic, {0, 30, 0});
    const Entity pane = app.world().spawn(Collider::cuboid(1, 1, 1), eng::Transform::from_xyz(0, -27, 0),
                                          eng::ChildOf{cart}, common::Breakable{});
    app.frames(2);
    app.blast(Explosion{{0, 0, 0}, 6.0f, 1.0f, true});

    const std::vector<common::Hit> on_wall = app.hits_on(wall);
    ASSERT_EQ(on_wall.size(), 1u);
    EXPECT_NEAR(on_wall[0].strength, 25.0f + 12.0f, 0.2f) << "falloff 5/6";
    EXPECT_EQ(on_wall[0].impulse, 4000.0f);
    EXPECT_FALSE(on_wall[0].by);

    const glm::vec3 v = app.world().get<eng::LinearVelocity>(crate)->value;
    EXPECT_LT(v.x, -5.0f);
    EXPECT_GT(v.y, 4.0f);
    EXPECT_TRUE(app.hits_on(crate).empty()) << "a moving body that is not breakable is not hit";
    EXPECT_TRUE(app.world().has<characters::Ragdoll>(person));
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(far)->value, glm::vec3(0.0f));

    const std::vector<common::Hit> on_pane = app.hits_on(pane);
    ASSERT_EQ(on_pane.size(), 1u);
    EXPECT_FLOAT_EQ(on_pane[0].strength, 30.0f) << "full strength, whatever the distance";
    EXPECT_EQ(on_pane[0].dir, glm::vec3(0, 1, 0));

    ASSERT_EQ(app.collected<terrain::DeformTerrain>().size(), 1u);
    const terrain::DeformTerrain crater = app.collected<terrain::DeformTerrain>()[0];
    EXPECT_FLOAT_EQ(crater.radius, 3.3f);
    EXPECT_FLOAT_EQ(crater.depth, 1.32f);
}

TEST(EffectsBlast, EveryBlastsHitReachesTheFixedStepAtHighFrameRates) {
    // Blasts go off in the frame pass; what breaks under a hit reads it in the fixed step,
    // which most frames skip above 64 fps.
    for (const double fps : {100.0, 150.0}) {
        BlastApp app(eng::seconds(1.0 / fps));
        const Entity wall = app.body(Collider::cuboid(4, 4, 4), RigidBody::Static, {3, 0, 0});
        int seen = 0;
        app.add_systems(eng::FixedUpdate, eng::system("fixed_hits", [&](eng::MessageReader<common::Hit> hits) {
                            for (const common::Hit& h : hits.read()) seen += h.target == wall;
                        }));
        app.frames(2);
        for (int i = 0; i < 12; ++i) app.blast(Explosion{{0, 0, 0}, 6.0f, 1.0f, false});
        app.frames(4);
        EXPECT_EQ(app.hits_on(wall).size(), 12u) << fps;
        EXPECT_EQ(seen, 12) << fps << " fps: each blast's hit once";
    }
}

TEST(EffectsBlast, ABlastOfNoSizePushesNothingAndWritesNoNaN) {
    for (const float radius : {0.0f, -3.0f, kNaN}) {
        BlastApp app;
        const Entity crate = app.body(Collider::cuboid(1, 1, 1), RigidBody::Dynamic, {0.5f, 0, 0});
        app.frames(2);
        app.blast(Explosion{{0, 0, 0}, radius, 1.0f, true});
        EXPECT_EQ(app.world().get<eng::LinearVelocity>(crate)->value, glm::vec3(0.0f)) << radius;
        EXPECT_TRUE(app.collected<common::Hit>().empty()) << radius;
        ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
        EXPECT_EQ(app.collected<common::Shake>()[0].strength, 0.0f) << radius;
        for (const SpawnFx& s : app.collected<SpawnFx>()) {
            EXPECT_FALSE(std::isnan(s.size)) << radius;
            if (s.kind != FxKind::Flash) {
                EXPECT_EQ(s.count, 0u) << radius;
            }
        }
        for (const terrain::DeformTerrain& d : app.collected<terrain::DeformTerrain>()) {
            EXPECT_FALSE(std::isnan(d.radius) || std::isnan(d.depth)) << radius;
        }
        app.world().query<const eng::PointLight&>().each(
            [&](const eng::PointLight& l) { EXPECT_EQ(l.range, 0.0f) << radius; });
    }
}

TEST(EffectsBlast, CountsSaturateOnAHugeRadius) {
    const auto fx = effects::blast_particles({0, 0, 0}, 3.0e9f);
    EXPECT_EQ(fx[1].count, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(fx[2].count, std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(effects::blast_particles({0, 0, 0}, 0.5f)[1].count, 2u) << "2.5 truncates";
}

}  // namespace
