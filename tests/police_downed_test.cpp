// Bringing the police helicopter down, on small headless worlds: what blasts and rams cost it,
// the announcements, the half star and the cooldown, and the wreck's fall and blast.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "chase_state/chase_state.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "difficulty/difficulty.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "police/police.h"
#include "police_state/police_state.h"
#include "support/app.h"
#include "support/chase_world.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;

constexpr float kDownedDt = 0.016f;

// The damage and the wreck systems, with a physics world to be rammed in; nothing steps it.
struct HeliWorld : test::HeadlessApp {
    explicit HeliWorld(eng::Duration frame = test::kFrame) : test::HeadlessApp(frame) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_message<feedback::Stamp>();
        add_message<common::Shake>();
        init_resource<chase::Wanted>();
        init_resource<economy::Stats>();
        insert_resource(worldgen::IslandLayout{});
        insert_resource(eng::PhysicsWorld{});
        add_systems(eng::Update, eng::systems<police::hit_police_helicopter, police::drop_helicopter_wreck>().chain());
        collect<common::Notify>();
        collect<common::SpawnFx>();
        collect<common::PlaySfx>();
        collect<common::HoldSfx>();
        collect<common::Explosion>();
        collect<feedback::Stamp>();
        collect<npc::Say>();
    }
    Entity heli(glm::vec3 at, float hit_points = 3.0f) {
        police::PoliceHeli h;
        h.hit_points = hit_points;
        return world().spawn(h, eng::Transform::from_translation(at));
    }
    police::PoliceHeli& of(Entity e) { return *world().get_mut<police::PoliceHeli>(e); }
    void blast(glm::vec3 at, float radius) {
        world().resource_mut<eng::Messages<common::Explosion>>()->write({at, radius, 1.0f, true});
    }
    // A body of `kind` moving at `velocity` that overlaps the helicopter at `at`.
    Entity body(eng::RigidBody kind, glm::vec3 at, glm::vec3 velocity) {
        const Entity e = world().spawn(kind, eng::LinearVelocity{velocity});
        eng::BodyDesc d;
        d.kind = kind;
        d.collider = eng::Collider::sphere(0.5f);
        d.position = at;
        world().resource_mut<eng::PhysicsWorld>()->add_body(e, d);
        return e;
    }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    std::size_t fx(common::FxKind kind) {
        const auto& all = collected<common::SpawnFx>();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const common::SpawnFx& f) { return f.kind == kind; }));
    }
};

const std::string kHit = "THE HELICOPTER'S HIT!";
const std::string kSmoking = "THE HELICOPTER'S SMOKING!";

TEST(HeliDamage, ABlastTakesThreePointSixAtItsCentreAndOnePointTwoAtTheEdgeOfReach) {
    struct Case {
        float distance, radius, damage;
    };
    for (const Case c : {Case{0.0f, 4.0f, 3.6f}, Case{4.5f, 4.0f, 2.4f}, Case{8.999f, 4.0f, 1.2f},
                         Case{9.0f, 4.0f, 0.0f}, Case{2.0f, 0.0f, 2.64f}}) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(police::blast_damage(c.distance, c.radius), c.damage, 1e-3f);
    }
}

TEST(HeliDamage, BlastsOfOneFrameAllCountAndTheWorstNewsIsTheOneAnnounced) {
    HeliWorld app;
    const Entity h = app.heli({0.0f, 40.0f, 0.0f});
    app.frames(3);
    EXPECT_TRUE(app.notices().empty()) << "a quiet frame says nothing";
    // Two blasts that take 1.2 each: 3.0 to 0.6, smoking at once.
    app.blast({0.0f, 40.0f, 9.999f}, 5.0f);
    app.blast({0.0f, 40.0f, -9.999f}, 5.0f);
    app.frames(1);
    EXPECT_NEAR(app.of(h).hit_points, 0.6f, 1e-2f);
    EXPECT_EQ(app.notices(), std::vector<std::string>{kSmoking});
    app.frames(30);
    EXPECT_GE(app.fx(common::FxKind::BlackSmoke), 2u) << "about six puffs a second";

    HeliWorld light;
    const Entity g = light.heli({0.0f, 40.0f, 0.0f});
    light.blast({0.0f, 40.0f, 9.0f}, 5.0f);
    light.frames(1);
    EXPECT_NEAR(light.of(g).hit_points, 3.0f - 1.2f - 2.4f * (1.0f - 9.0f / 10.0f), 1e-4f);
    EXPECT_EQ(light.notices(), std::vector<std::string>{kHit}) << "1.56 left: hit, not yet smoking";
}

TEST(HeliDamage, OnlyADynamicBodyAtNineMetresASecondRamsAndOnceInTwoSeconds) {
    struct Case {
        eng::RigidBody kind;
        float speed;
        bool rams;
    };
    for (const Case c : {Case{eng::RigidBody::Static, 20.0f, false}, Case{eng::RigidBody::Kinematic, 20.0f, false},
                         Case{eng::RigidBody::Dynamic, 8.9f, false}, Case{eng::RigidBody::Dynamic, 9.0f, true}}) {
        SCOPED_TRACE(c.speed);
        HeliWorld app;
        const Entity h = app.heli({0.0f, 40.0f, 0.0f});
        app.body(c.kind, {0.0f, 40.0f, 3.0f}, {0.0f, 0.0f, -c.speed});
        app.frames(1);
        EXPECT_NEAR(app.of(h).hit_points, c.rams ? 1.8f : 3.0f, 1e-5f);
        EXPECT_EQ(app.fx(common::FxKind::Sparks), c.rams ? 1u : 0u);
    }
    // Lying on it for long costs 1.2 every 2 s, no more.
    HeliWorld app(std::chrono::milliseconds(100));
    const Entity h = app.heli({0.0f, 40.0f, 0.0f}, 10.0f);
    app.body(eng::RigidBody::Dynamic, {0.0f, 40.0f, 3.0f}, {0.0f, 0.0f, -15.0f});
    app.frames(19);
    EXPECT_NEAR(app.of(h).hit_points, 8.8f, 1e-5f);
    app.frames(4);
    EXPECT_NEAR(app.of(h).hit_points, 7.6f, 1e-5f);
}

TEST(HeliDamage, DownItGoesOnceWithHalfAStarUnderTheCapAndTheCooldownOfTheDifficulty) {
    struct Case {
        std::uint8_t difficulty;
        float stars, after, cooldown;
    };
    for (const Case c : {Case{1, 5.8f, 5.99f, 300.0f}, Case{0, 4.7f, 4.99f, 600.0f}, Case{2, 3.2f, 3.7f, 150.0f}}) {
        SCOPED_TRACE(c.stars);
        test::DifficultyFor level(c.difficulty);
        HeliWorld app;
        app.world().resource_mut<chase::Wanted>()->stars = c.stars;
        const Entity chaser = app.world().spawn(chase::Chaser::police_car(),
                                                eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(10.0f, 0.0f, 0.0f))});
        app.world().spawn(chase::Chaser{}, eng::GlobalTransform{glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 40.0f, 0.0f))});
        const Entity h = app.heli({0.0f, 40.0f, 0.0f}, 1.0f);
        app.blast({0.0f, 40.0f, 0.0f}, 3.0f);
        app.frames(1);
        const chase::Wanted& w = *app.world().resource<chase::Wanted>();
        EXPECT_NEAR(w.stars, c.after, 1e-5f);
        EXPECT_FLOAT_EQ(w.heli_cooldown, c.cooldown);
        ASSERT_NE(app.world().get<police::HeliWreck>(h), nullptr);
        ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
        EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "HELICOPTER DOWN!");
        ASSERT_EQ(app.collected<npc::Say>().size(), 1u) << "the nearest pursuing police car";
        EXPECT_EQ(app.collected<npc::Say>()[0].speaker, chaser);
        EXPECT_EQ(app.collected<npc::Say>()[0].text,
                  chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Cop), chatter::code(chatter::Topic::HeliDown)));
        // More blasts hit a wreck, not a helicopter.
        app.blast({0.0f, 40.0f, 0.0f}, 3.0f);
        app.frames(1);
        EXPECT_EQ(app.world().resource<economy::Stats>()->helisdowned, 1u);
        EXPECT_EQ(app.world().resource<economy::Stats>()->copswrecked, 1u);
        EXPECT_NEAR(app.world().resource<chase::Wanted>()->stars, c.after, 1e-5f);
    }
}

TEST(HeliDamage, TheWreckIsABodyFromTheNextStepAndKeepsItsChildren) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.with_shared_messages();
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    app.add_message<common::Shake>();
    app.init_resource<chase::Wanted>();
    app.init_resource<economy::Stats>();
    app.insert_resource(worldgen::IslandLayout{});
    app.add_systems(eng::Update, eng::systems<police::hit_police_helicopter>());
    police::PoliceHeli h;
    h.hit_points = 0.5f;
    h.velocity = {10.0f, 0.0f, 0.0f};
    const Entity heli = app.world().spawn(h, eng::Transform::from_translation({0.0f, 60.0f, 0.0f}));
    const Entity rotor = app.world().spawn(police::HeliRotor{}, eng::Transform::from_xyz(0.0f, 1.55f, 0.0f),
                                           eng::ChildOf{heli});
    app.frames(1);
    app.world().resource_mut<eng::Messages<common::Explosion>>()->write({{0.0f, 60.0f, 0.0f}, 2.0f, 1.0f, true});
    app.frames(6);
    const eng::PhysicsWorld& physics = *app.world().resource<eng::PhysicsWorld>();
    const eng::BodyId id = physics.find(heli);
    ASSERT_TRUE(id.valid());
    EXPECT_NEAR(physics.mass_properties(id).mass, 1800.0f, 1e-2f);
    EXPECT_GT(app.world().get<eng::Position>(heli)->value.x, 0.1f) << "flying on as a body";
    ASSERT_NE(app.world().get<eng::ChildOf>(rotor), nullptr);
    EXPECT_EQ(app.world().get<eng::ChildOf>(rotor)->parent, heli);
}

TEST(HeliWreck, ItBlowsUpOnceAtRestNearTheGroundOrTheSeaOrAtNineSeconds) {
    struct Case {
        const char* what;
        float age, y, fall, ground;
        bool ends;
    };
    for (const Case c : {Case{"landed too soon", 0.5f, 1.0f, 0.0f, 0.0f, false},
                         Case{"landed", 0.61f, 1.0f, 0.0f, 0.0f, true},
                         Case{"still falling fast", 3.0f, 1.0f, -1.0f, 0.0f, false},
                         Case{"on a roof", 8.9f, 14.0f, 0.0f, 0.0f, false},
                         Case{"on a roof, late", 9.01f, 14.0f, 0.0f, 0.0f, true},
                         Case{"on a hill", 2.0f, 33.9f, 0.0f, 30.0f, true},
                         Case{"afloat over deep sea", 2.0f, 3.9f, 0.0f, -20.0f, true},
                         Case{"above the sea", 2.0f, 4.0f, 0.0f, -20.0f, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(police::wreck_ends(c.age, {0.0f, c.y, 0.0f}, {0.0f, c.fall, 0.0f}, c.ground), c.ends);
    }
}

TEST(HeliWreck, ASinkingWreckBlowsWithoutACraterAndGoesWithItsRotorSoundToTheLast) {
    struct Case {
        float y;
        bool crater;
    };
    for (const Case c : {Case{0.5f, false}, Case{0.6f, true}}) {
        HeliWorld app;
        const Entity wreck = app.world().spawn(police::HeliWreck{0.6f}, eng::Position{{5.0f, c.y, 0.0f}},
                                               eng::LinearVelocity{{0.0f, -0.2f, 0.0f}});
        app.frames(1);
        ASSERT_EQ(app.collected<common::Explosion>().size(), 1u);
        const common::Explosion& x = app.collected<common::Explosion>()[0];
        EXPECT_EQ(x.crater, c.crater);
        EXPECT_FLOAT_EQ(x.radius, 9.0f);
        EXPECT_FLOAT_EQ(x.power, 1.3f);
        EXPECT_EQ(app.collected<common::HoldSfx>().size(), 1u);
        EXPECT_FALSE(app.world().alive(wreck));
    }
}

TEST(HeliWreck, SmokeComesInPairsTenTimesASecondAtMostOnceAFrame) {
    for (const int fps : {30, 144}) {
        SCOPED_TRACE(fps);
        HeliWorld app(std::chrono::microseconds(1'000'000 / fps));
        app.world().spawn(police::HeliWreck{}, eng::Position{{0.0f, 80.0f, 0.0f}}, eng::LinearVelocity{{0.0f, -5.0f, 0.0f}});
        std::size_t most = 0, pairs = 0;
        for (int f = 0; f < fps; ++f) {
            const std::size_t before = app.fx(common::FxKind::Fire);
            app.frames(1);
            const std::size_t now = app.fx(common::FxKind::Fire) - before;
            most = std::max(most, now);
            pairs += now;
        }
        EXPECT_EQ(most, 1u);
        EXPECT_NEAR(static_cast<float>(pairs), 10.0f, 1.0f);
        EXPECT_EQ(app.fx(common::FxKind::BlackSmoke), pairs);
    }
}

}  // namespace
