// The spectacles: the shared meshes, the giant cow, the rubber ducks, the thunderstorm and its
// rainbow, the bouncy day and the cow crossing.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "spectacle/spectacle.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/prop_assets.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using spectacle::BouncyDay;
using spectacle::Storm;

constexpr float kPi = std::numbers::pi_v<float>;

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p)}; }

// Heights by world x alone, over the whole island grid.
worldgen::IslandLayout layout_by_x(const std::function<float(float x, float z)>& height) {
    return test::grid_layout(1025, 1025, [&](std::size_t c, std::size_t r) {
        const glm::vec2 p = test::cell_position(c, r);
        return height(p.x, p.y);
    });
}

template <typename F>
void with_commands(eng::World& w, F&& write) {
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    write(commands);
    queue.apply(w);
}

// The spectacles in a playing game without a window; with `physics`, real bodies without gravity.
struct Show : test::HeadlessApp {
    explicit Show(bool physics = false, worldgen::IslandLayout layout = test::flat_layout(8, 8, 2.0f))
        : test::HeadlessApp(eng::Duration(15'625'000)) {
        in_state(common::AppState::Playing).with_shared_messages();
        add_message<common::Shake>().add_message<economy::Earn>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<player::PlayerState>();
        init_resource<sky::Weather>();
        init_resource<sky::TimeOfDay>();
        init_resource<settings::Settings>();
        insert_resource(std::move(layout));
        if (physics) {
            add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
            insert_resource(eng::Gravity{glm::vec3(0.0f)});
        }
        add_plugins(spectacle::SpectaclePlugin{});
        collect<common::Notify>().collect<economy::Earn>().collect<common::PlaySfx>().collect<common::Shake>();
        collect<common::SpawnFx>();
        update();
    }
    Storm& storm() { return *world().resource_mut<Storm>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    template <typename T>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        world().query<Entity, const T&>().each([&](Entity e, const T&) { out.push_back(e); });
        return out;
    }
    std::size_t notices(std::string_view text) {
        return static_cast<std::size_t>(std::count_if(collected<common::Notify>().begin(), collected<common::Notify>().end(),
                                                       [&](const common::Notify& n) { return n.text == text; }));
    }
    std::vector<common::SpawnFx> fx(common::FxKind kind) {
        std::vector<common::SpawnFx> out;
        for (const common::SpawnFx& f : collected<common::SpawnFx>())
            if (f.kind == kind) out.push_back(f);
        return out;
    }
    std::vector<common::PlaySfx> sounds(common::Sfx kind) {
        std::vector<common::PlaySfx> out;
        for (const common::PlaySfx& s : collected<common::PlaySfx>())
            if (s.sound == kind) out.push_back(s);
        return out;
    }
};

// ---- shared meshes

TEST(SpectacleAssets, TheBoltIsTheSameEveryRunAndItsFootIsPulledInToTheGround) {
    const std::vector<glm::vec3> a = spectacle::bolt_points(), b = spectacle::bolt_points();
    ASSERT_EQ(a, b);
    ASSERT_GE(a.size(), 9u) << "at most 14 m a step down from 120 m";
    EXPECT_EQ(a.front(), glm::vec3(0.0f, 120.0f, 0.0f));
    EXPECT_EQ(a.back().y, 0.0f) << "exactly on the ground";
    for (std::size_t i = 1; i + 1 < a.size(); ++i) {
        EXPECT_GT(a[i].y, 0.0f) << i;
        EXPECT_LT(a[i].y, a[i - 1].y) << i;
    }
    // The foot lies at 0.3 of where the last step would have gone: nearer the axis than the point above it could put it.
    const glm::vec3 above = a[a.size() - 2];
    EXPECT_LE(std::abs(a.back().x), 0.3f * (std::abs(above.x) + 5.0f) + 1e-4f);
    EXPECT_LE(std::abs(a.back().z), 0.3f * (std::abs(above.z) + 5.0f) + 1e-4f);
    EXPECT_EQ(spectacle::bolt_builder().positions.size(), 24u * (a.size() - 1)) << "one box a segment";
}

TEST(SpectacleAssets, TheRainbowSpansRadiiTwoSixteenToThreeHundredAndStandsOnItsBase) {
    const meshgen::MeshBuilder b = spectacle::rainbow_builder();
    ASSERT_EQ(b.positions.size(), 7u * 48u * 4u);
    float rmin = 1e9f, rmax = 0.0f, ymin = 1e9f, ymax = -1e9f;
    for (const glm::vec3& p : b.positions) {
        const float r = std::sqrt(p.x * p.x + p.y * p.y);
        rmin = std::min(rmin, r);
        rmax = std::max(rmax, r);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        EXPECT_EQ(p.z, 0.0f);
    }
    EXPECT_NEAR(rmin, 216.0f, 1e-3f);
    EXPECT_NEAR(rmax, 300.0f, 1e-3f);
    EXPECT_NEAR(ymin, 0.0f, 1e-3f);
    EXPECT_NEAR(ymax, 300.0f, 1e-3f);
    // Band 0, the outermost, is red at 0.6.
    const glm::vec4 red = b.colours.front();
    EXPECT_NEAR(glm::distance(red, glm::vec4(0.6f, 0.06f, 0.06f, 1.0f)), 0.0f, 1e-6f);
}

TEST(SpectacleAssets, TheStartUpMakesTheSixLooks) {
    Show show;
    const auto* assets = show.world().resource<spectacle::SpectacleAssets>();
    ASSERT_NE(assets, nullptr);
    const auto& materials = *show.world().resource<eng::Assets<eng::StandardMaterial>>();
    const eng::StandardMaterial* rainbow = materials.get(assets->rainbow_material);
    ASSERT_NE(rainbow, nullptr);
    EXPECT_TRUE(rainbow->unlit);
    EXPECT_EQ(rainbow->alpha_mode, eng::AlphaMode::Add);
    EXPECT_TRUE(rainbow->double_sided);
    EXPECT_FALSE(rainbow->fog_enabled);
    const eng::StandardMaterial* bolt = materials.get(assets->bolt_material);
    ASSERT_NE(bolt, nullptr);
    EXPECT_TRUE(bolt->unlit);
    EXPECT_EQ(bolt->base_color, glm::vec4(7.0f, 8.0f, 16.0f, 1.0f));
    EXPECT_FLOAT_EQ(materials.get(assets->duck_material)->perceptual_roughness, 0.35f);
}

// ---- the giant cow

struct GiantCowShow : Show {
    explicit GiantCowShow(worldgen::IslandLayout layout = test::flat_layout(8, 8, 0.0f)) : Show(true, std::move(layout)) {}
    Entity cow(glm::vec3 p, glm::vec3 dir) {
        Entity e;
        with_commands(world(), [&](eng::Commands& c) {
            e = spectacle::spawn_giant_cow(c, test::prop_assets(), *world().resource<worldgen::IslandLayout>(), p, dir);
        });
        return e;
    }
    Entity ball(glm::vec3 p) {
        return world().spawn(eng::Collider::sphere(0.5f), eng::RigidBody::Dynamic, eng::Transform::from_translation(p),
                             eng::LinearVelocity{});
    }
    // A cow whose first stomp comes in the next frame, before it has taken a step.
    Entity stomping_cow(glm::vec3 p, glm::vec3 dir) {
        const Entity e = cow(p, dir);
        giant(e).stomp_timer = 0.001f;
        giant(e).moo_timer = 100.0f;
        return e;
    }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    spectacle::GiantCow& giant(Entity e) { return *world().get_mut<spectacle::GiantCow>(e); }
};

TEST(SpectacleGiantCow, OverDeepWaterItStartsAtSeaLevelAndNeverWadesBelowOneAndAHalf) {
    GiantCowShow show(test::flat_layout(8, 8, -20.0f));
    const Entity cow = show.cow({10.0f, 50.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    show.update();
    const eng::Transform* t = show.world().get<eng::Transform>(cow);
    EXPECT_EQ(t->translation.y, 0.0f);
    EXPECT_EQ(t->scale, glm::vec3(9.0f));
    EXPECT_EQ(*show.world().get<eng::RigidBody>(cow), eng::RigidBody::Kinematic);
    float lowest = 0.0f;
    for (int i = 0; i < 64 * 6; ++i) {
        show.update();
        lowest = std::min(lowest, show.world().get<eng::Transform>(cow)->translation.y);
    }
    EXPECT_GE(lowest, -1.5f - 1e-3f);
    EXPECT_LT(lowest, -1.3f) << "it sinks toward the lowest its feet may go";
    const glm::vec3 v = show.velocity(cow);
    EXPECT_NEAR(v.x, 3.2f, 1e-4f);
}

TEST(SpectacleGiantCow, MoosAtTwoThenEverySevenAndStompsAtOneThenEveryPointNine) {
    GiantCowShow show;
    show.cow({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
    std::vector<float> moos, stomps;
    for (int frame = 1; frame <= 64 * 10; ++frame) {
        const std::size_t m = show.sounds(common::Sfx::Moo).size(), s = show.fx(common::FxKind::Dust).size();
        show.update();
        const float t = static_cast<float>(frame) / 64.0f;
        if (show.sounds(common::Sfx::Moo).size() > m) moos.push_back(t);
        if (show.fx(common::FxKind::Dust).size() > s) stomps.push_back(t);
    }
    ASSERT_EQ(moos.size(), 2u);
    EXPECT_NEAR(moos[0], 2.0f, 0.02f);
    EXPECT_NEAR(moos[1], 9.0f, 0.02f);
    ASSERT_GE(stomps.size(), 10u);
    EXPECT_NEAR(stomps[0], 1.0f, 0.02f);
    for (std::size_t i = 1; i < stomps.size(); ++i) EXPECT_NEAR(stomps[i] - stomps[i - 1], 0.9f, 0.02f) << i;
    const common::PlaySfx moo = show.sounds(common::Sfx::Moo)[0];
    EXPECT_FLOAT_EQ(moo.volume, 2.5f);
    EXPECT_FLOAT_EQ(moo.pitch, 0.35f);
    const common::SpawnFx dust = show.fx(common::FxKind::Dust)[0];
    EXPECT_EQ(dust.count, 14u);
    EXPECT_FLOAT_EQ(dust.size, 3.0f);
}

TEST(SpectacleGiantCow, AStompThrowsBodiesAwayAndOneStraightAboveAlongTheWalk) {
    GiantCowShow show;
    const glm::vec3 dir(0.6f, 0.0f, -0.8f);
    const glm::vec3 s = 8.0f * dir;  // the first stomp of a cow at the origin, before it has moved
    const Entity above = show.ball(s + glm::vec3(0.0f, 3.0f, 0.0f));
    const Entity beside = show.ball(s + glm::vec3(4.0f, 0.0f, 0.0f));
    const Entity far = show.ball(s + glm::vec3(0.0f, 0.0f, 30.0f));
    const Entity wall = show.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::RigidBody::Static,
                                           eng::Transform::from_translation(s + glm::vec3(-3, 0, 0)));
    show.update();
    const Entity cow = show.stomping_cow({0.0f, 0.0f, 0.0f}, dir);
    show.update();
    ASSERT_EQ(show.fx(common::FxKind::Dust).size(), 1u);
    EXPECT_EQ(show.fx(common::FxKind::Dust)[0].at, s);
    const glm::vec3 up = show.velocity(above);
    EXPECT_NEAR(up.x, 9.0f * dir.x, 1e-4f);
    EXPECT_NEAR(up.y, 11.0f, 1e-4f);
    EXPECT_NEAR(up.z, 9.0f * dir.z, 1e-4f);
    EXPECT_NEAR(glm::distance(show.velocity(beside), glm::vec3(9.0f, 11.0f, 0.0f)), 0.0f, 1e-4f);
    EXPECT_EQ(show.velocity(far), glm::vec3(0.0f));
    EXPECT_EQ(show.world().get<eng::Transform>(wall)->translation, s + glm::vec3(-3, 0, 0));
    EXPECT_NEAR(show.velocity(cow).x, 3.2f * dir.x, 1e-3f) << "the cow itself is left to its walk";
}

TEST(SpectacleGiantCow, AFarStompThrowsSilently) {
    GiantCowShow show;
    const glm::vec3 s(8.0f, 0.0f, 0.0f);
    show.player().body = show.world().spawn(player::Player{}, eng::Transform::from_translation(s + glm::vec3(0, 0, 80)));
    const Entity ball = show.ball(s + glm::vec3(2.0f, 0.0f, 0.0f));
    show.update();
    show.stomping_cow({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    show.update();
    ASSERT_EQ(show.fx(common::FxKind::Dust).size(), 1u);
    EXPECT_NEAR(show.velocity(ball).y, 11.0f, 1e-4f);
    EXPECT_TRUE(show.collected<common::Shake>().empty()) << "80 m is out of earshot";
    EXPECT_TRUE(show.sounds(common::Sfx::Thud).empty());
    EXPECT_TRUE(show.collected<economy::Earn>().empty());
}

TEST(SpectacleGiantCow, ADriverBesideAStompFarFromTheOriginIsShakenThrownOnceAndPaidOnce) {
    GiantCowShow show;
    const glm::vec3 s(508.0f, 0.0f, 0.0f);
    // A car of two colliders, and nobody marked on foot while he drives.
    const Entity car = show.world().spawn(eng::Collider::cuboid(2, 1, 4), eng::RigidBody::Dynamic,
                                          eng::Transform::from_translation(s + glm::vec3(0, 0, 3)),
                                          eng::LinearVelocity{});
    show.world().spawn(eng::Collider::cuboid(1, 1, 1), eng::Transform::from_xyz(0, 1, 0), eng::ChildOf{car});
    show.player().vehicle = car;
    show.update();
    show.stomping_cow({500.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    show.update();
    ASSERT_EQ(show.fx(common::FxKind::Dust).size(), 1u);
    ASSERT_EQ(show.collected<common::Shake>().size(), 1u) << "measured from the car, not from the origin";
    EXPECT_NEAR(show.collected<common::Shake>()[0].strength, 0.45f - 3.0f / 200.0f, 1e-3f);
    ASSERT_EQ(show.sounds(common::Sfx::Thud).size(), 1u);
    EXPECT_FLOAT_EQ(show.sounds(common::Sfx::Thud)[0].volume, 1.6f);
    EXPECT_NEAR(show.velocity(car).y, 11.0f, 1e-3f) << "thrown once, not once a collider";
    EXPECT_NEAR(show.velocity(car).z, 9.0f, 1e-3f);
    ASSERT_EQ(show.collected<economy::Earn>().size(), 1u);
    const economy::Earn pay = show.collected<economy::Earn>()[0];
    EXPECT_EQ(pay.reason, "STOMPED BY A GIANT COW");
    EXPECT_EQ(pay.amount, 150);
    EXPECT_TRUE(pay.chaos);
    EXPECT_FALSE(pay.at.has_value());
}

TEST(SpectacleGiantCow, ItsLifeEndsInOneThreeSecondShrinkFromItsSize) {
    GiantCowShow show;
    const Entity cow = show.cow({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    show.update();
    show.giant(cow).life = 0.01f;
    show.update();
    const common::Lifetime* life = show.world().get<common::Lifetime>(cow);
    ASSERT_NE(life, nullptr);
    EXPECT_FLOAT_EQ(life->secs, 3.0f);
    EXPECT_FLOAT_EQ(life->shrink, 3.0f);
    EXPECT_EQ(life->base_scale, glm::vec3(9.0f));
    EXPECT_FLOAT_EQ(show.giant(cow).life, 1e9f);
    show.world().get_mut<common::Lifetime>(cow)->secs = 2.0f;
    show.frames(10);
    EXPECT_FLOAT_EQ(show.world().get<common::Lifetime>(cow)->secs, 2.0f) << "never put on again";
}

// ---- the rubber ducks

TEST(SpectacleDucks, FarInlandNothingIsSpawnedAndTheAnswerIsNo) {
    Show show(false, test::flat_layout(16, 16, 5.0f));
    ::SplitMix64 rng{42};
    bool found = true;
    with_commands(show.world(), [&](eng::Commands& c) {
        found = spectacle::spawn_rubber_duck(c, *show.world().resource<spectacle::SpectacleAssets>(),
                                             *show.world().resource<worldgen::IslandLayout>(), {0, 0, 0}, rng);
    });
    EXPECT_FALSE(found);
    EXPECT_EQ(rng.state, 42u) << "no draw without a sea";
    EXPECT_TRUE(show.all<spectacle::Duck>().empty());
}

TEST(SpectacleDucks, DeepWaterMustRunOnSeventyFiveMetresFurtherOut) {
    // A channel east of the centre: deep from 60 m, a shallow bar from 100 to 160 m, the open
    // sea beyond; land everywhere else.
    const worldgen::IslandLayout layout = layout_by_x([](float x, float z) {
        if (x < 60.0f || std::abs(z) > 20.0f) return 5.0f;
        if (x >= 100.0f && x < 160.0f) return -2.0f;
        return -10.0f;
    });
    const std::optional<glm::vec2> sea = spectacle::find_open_sea(layout, {0.0f, 0.0f});
    ASSERT_TRUE(sea.has_value());
    EXPECT_NEAR(sea->x, 162.0f, 1e-3f) << "the first step whose 75 m further out are all deep";
    EXPECT_NEAR(sea->y, 0.0f, 1e-3f);
}

TEST(SpectacleDucks, AShallowLagoonGetsFewerDucksAndStillCounts) {
    // A narrow deep trench east of the centre in water mostly half a metre deep.
    Show show(false, layout_by_x([](float x, float z) {
                  if (x < 0.0f) return 5.0f;
                  if (x >= 100.0f && x < 200.0f && std::abs(z) < 6.0f) return -4.0f;
                  return -0.5f;
              }));
    ::SplitMix64 rng{7};
    bool found = false;
    with_commands(show.world(), [&](eng::Commands& c) {
        found = spectacle::spawn_rubber_duck(c, *show.world().resource<spectacle::SpectacleAssets>(),
                                             *show.world().resource<worldgen::IslandLayout>(), {0, 0, 0}, rng);
    });
    EXPECT_TRUE(found);
    const std::vector<Entity> ducks = show.all<spectacle::Duck>();
    EXPECT_LT(ducks.size(), 28u);
    for (const Entity e : ducks) {
        const spectacle::Duck& d = *show.world().get<spectacle::Duck>(e);
        EXPECT_FLOAT_EQ(d.home.y, -0.3f);
        EXPECT_LT(std::abs(d.home.z), 7.0f) << "only over the trench";
        EXPECT_EQ(show.world().get<eng::Transform>(e)->scale, glm::vec3(2.6f));
        EXPECT_EQ(show.world().get<eng::Name>(e)->text, "Rubber Duck");
        EXPECT_FLOAT_EQ(show.world().get<common::Lifetime>(e)->secs, 240.0f);
    }
}

TEST(SpectacleDucks, ADriverBonksADuckOnceAndPassesHisCarsSpeedOn) {
    Show show(false, test::flat_layout(16, 16, -10.0f));
    const Entity duck = show.world().spawn(spectacle::Duck{{50.0f, -0.3f, 50.0f}, 0.0f, false},
                                           eng::Transform::from_xyz(50.0f, -0.3f, 50.0f));
    const Entity car = show.world().spawn(at({50.0f, 1.2f, 52.5f}), eng::LinearVelocity{{10.0f, 0.0f, 0.0f}});
    show.player().vehicle = car;
    show.update();
    ASSERT_TRUE(show.world().get<spectacle::Duck>(duck)->bonked);
    EXPECT_EQ(*show.world().get<eng::RigidBody>(duck), eng::RigidBody::Dynamic);
    EXPECT_EQ(show.world().get<eng::LinearVelocity>(duck)->value, glm::vec3(11.0f, 12.0f, 0.0f));
    EXPECT_FLOAT_EQ(show.world().get<eng::Mass>(duck)->value, 30.0f);
    EXPECT_FLOAT_EQ(show.world().get<common::Lifetime>(duck)->secs, 15.0f);
    show.frames(20);
    ASSERT_EQ(show.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(show.collected<economy::Earn>()[0].reason, "DUCK BONK");
    EXPECT_EQ(show.collected<economy::Earn>()[0].amount, 60);
    EXPECT_EQ(show.sounds(common::Sfx::Boing).size(), 1u);
    EXPECT_EQ(show.fx(common::FxKind::Splash).size(), 1u);
}

TEST(SpectacleDucks, DucksBobAboutTheirHomeUntilSomeoneComesNear) {
    Show show(false, test::flat_layout(16, 16, -10.0f));
    const Entity duck = show.world().spawn(spectacle::Duck{{0.0f, -0.3f, 0.0f}, 1.0f, false}, eng::Transform{});
    show.player().body = show.world().spawn(at({0.0f, 0.0f, 30.0f}));
    for (int i = 0; i < 300; ++i) {
        show.update();
        const glm::vec3 p = show.world().get<eng::Transform>(duck)->translation;
        ASSERT_LE(std::abs(p.x), 2.0f + 1e-4f);
        ASSERT_LE(std::abs(p.y + 0.3f), 0.25f + 1e-4f);
        ASSERT_LE(std::abs(p.z), 2.0f + 1e-4f);
    }
    EXPECT_FALSE(show.world().get<spectacle::Duck>(duck)->bonked);
}

// ---- the thunderstorm

TEST(SpectacleStorm, ThunderAndShakeFallWithDistanceToTheirFloors) {
    struct Case {
        float d, volume, shake;
    };
    for (const Case c : {Case{0.0f, 1.6f, 0.5f}, Case{40.0f, 1.4f, 0.3667f}, Case{120.0f, 1.0f, 0.1f},
                         Case{240.0f, 0.4f, 0.1f}, Case{1000.0f, 0.4f, 0.1f}}) {
        EXPECT_NEAR(spectacle::thunder_volume(c.d), c.volume, 1e-4f) << c.d;
        EXPECT_NEAR(spectacle::strike_shake(c.d), c.shake, 1e-4f) << c.d;
    }
}

TEST(SpectacleStorm, WithoutACowItStrikesADiscOffThePlayerOnTheGroundOrTheSea) {
    for (const float ground : {3.0f, -5.0f}) {
        Show show(false, test::flat_layout(16, 16, ground));
        const glm::vec3 p(100.0f, 2.0f, -50.0f);
        show.player().body = show.world().spawn(at(p));
        show.storm().remaining = 1000.0f;
        float farthest = 0.0f;
        glm::vec2 mean(0.0f);
        for (int i = 0; i < 200; ++i) {
            show.storm().strike_timer = 0.0f;
            show.update();
        }
        const std::vector<common::SpawnFx> sparks = show.fx(common::FxKind::Sparks);
        ASSERT_EQ(sparks.size(), 200u);
        for (const common::SpawnFx& s : sparks) {
            const glm::vec2 off(s.at.x - p.x - 25.0f, s.at.z - p.z - 25.0f);
            farthest = std::max(farthest, glm::length(off));
            mean += off / 200.0f;
            EXPECT_EQ(s.at.y, std::max(ground, 0.0f));
            EXPECT_EQ(s.velocity, glm::vec3(0.0f, 8.0f, 0.0f));
            EXPECT_EQ(s.count, 40u);
        }
        EXPECT_LE(farthest, 90.0f + 1e-3f);
        EXPECT_GT(farthest, 70.0f);
        EXPECT_LT(glm::length(mean), 12.0f) << "centred 25 m off in +x and +z";
        EXPECT_EQ(show.fx(common::FxKind::Flash).size(), 200u);
        EXPECT_EQ(show.sounds(common::Sfx::BigCrash).size(), 200u);
        EXPECT_FALSE(show.sounds(common::Sfx::BigCrash)[0].at.has_value());
    }
}

TEST(SpectacleStorm, MostBoltsFindTheNearestCowAndFlingTheCowsBesideIt) {
    Show show;
    show.player().body = show.world().spawn(at({0.0f, 0.0f, 0.0f}));
    const glm::vec3 near(50.0f, 0.0f, 0.0f);
    const Entity first = show.world().spawn(props::Cow{}, at(near), eng::LinearVelocity{});
    const Entity beside = show.world().spawn(props::Cow{}, at(near + glm::vec3(0.0f, 0.0f, 8.0f)), eng::LinearVelocity{});
    show.world().spawn(props::Cow{}, at({0.0f, 0.0f, 150.0f}), eng::LinearVelocity{});
    show.storm().remaining = 1000.0f;
    int on_cow = 0;
    for (int i = 0; i < 200; ++i) {
        show.storm().strike_timer = 0.0f;
        show.update();
        if (show.fx(common::FxKind::Sparks).back().at == near) ++on_cow;
    }
    EXPECT_NEAR(on_cow / 200.0f, 0.7f, 0.1f);
    EXPECT_GT(show.world().get<eng::LinearVelocity>(first)->value.y, 20.0f * on_cow);
    const glm::vec3 flung = show.world().get<eng::LinearVelocity>(beside)->value;
    EXPECT_GT(flung.z, 6.0f * 0.5f * on_cow) << "away from the bolt";
}

TEST(SpectacleStorm, TheEndStopsAnyRainAndTheNextFrameRaisesTheRainbowAtNoonTowardMinusZ) {
    Show show;
    const glm::vec3 p(10.0f, 30.0f, 20.0f);
    show.player().body = show.world().spawn(at(p));
    show.world().resource_mut<sky::Weather>()->rain_target = 1.0f;  // an earlier rain event's
    show.world().resource_mut<sky::TimeOfDay>()->time = 0.5f;
    show.storm().remaining = 0.01f;
    show.storm().strike_timer = 50.0f;
    show.update();
    EXPECT_EQ(show.world().resource<sky::Weather>()->rain_target, 0.0f);
    EXPECT_TRUE(show.storm().active);
    EXPECT_TRUE(show.all<spectacle::Rainbow>().empty());
    show.update();
    EXPECT_FALSE(show.storm().active);
    const std::vector<Entity> rainbows = show.all<spectacle::Rainbow>();
    ASSERT_EQ(rainbows.size(), 1u);
    const eng::Transform& t = *show.world().get<eng::Transform>(rainbows[0]);
    EXPECT_NEAR(t.translation.x, p.x, 1e-3f);
    EXPECT_NEAR(t.translation.y, p.y - 20.0f, 1e-3f);
    EXPECT_NEAR(t.translation.z, p.z - 700.0f, 1e-2f);
    EXPECT_NEAR(std::abs(glm::dot(t.rotation, glm::quat(1, 0, 0, 0))), 1.0f, 1e-5f);
    EXPECT_NE(show.world().get<eng::NotShadowCaster>(rainbows[0]), nullptr);
    show.frames(3);
    EXPECT_EQ(show.notices(spectacle::kRainbowNotice), 1u);
    EXPECT_EQ(show.all<spectacle::Rainbow>().size(), 1u);
}

TEST(SpectacleStorm, TheRainbowGrowsInStandsAndIsGoneAfterNinetySeconds) {
    struct Case {
        float age, scale;
    };
    for (const Case c : {Case{0.0f, 0.001f}, Case{1.5f, 0.5f}, Case{3.0f, 1.0f}, Case{10.0f, 1.0f}, Case{82.0f, 1.0f},
                         Case{86.0f, 0.5f}, Case{90.0f, 0.001f}})
        EXPECT_NEAR(spectacle::rainbow_scale(c.age), c.scale, 1e-4f) << c.age;
    Show show;
    const Entity e = show.world().spawn(spectacle::Rainbow{89.99f}, eng::Transform{});
    show.frames(2);
    EXPECT_FALSE(show.world().alive(e));
}

TEST(SpectacleStorm, WithoutTheAssetsNothingOfTheStormRuns) {
    Show show;
    show.world().remove_resource<spectacle::SpectacleAssets>();
    show.storm() = Storm{10.0f, 0.0f, 1.0f, false};
    show.frames(3);
    EXPECT_FLOAT_EQ(show.storm().remaining, 10.0f);
    EXPECT_FLOAT_EQ(show.storm().flash, 1.0f);
    EXPECT_TRUE(show.all<spectacle::Bolt>().empty());
    EXPECT_TRUE(show.fx(common::FxKind::Sparks).empty());
}

TEST(SpectacleStorm, ABoltFlickersAndGoesAndTheFlashFadesGentlerWithReducedMotion) {
    Show show;
    show.player().body = show.world().spawn(at({0.0f, 0.0f, 0.0f}));
    const std::vector<Entity> overlays = show.all<spectacle::FlashOverlay>();
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(show.world().get<eng::ui::GlobalZIndex>(overlays[0])->value, -880);
    EXPECT_FALSE(show.world().get<eng::ui::Pickable>(overlays[0])->should_block_lower);
    show.storm() = Storm{10.0f, 0.0f, 0.0f, false};
    show.update();
    ASSERT_EQ(show.all<spectacle::Bolt>().size(), 1u);
    EXPECT_EQ(show.storm().flash, 1.0f);
    show.update();
    // Read this frame or the last, after or before its fall of 3 a second.
    const float alpha = show.world().get<eng::ui::BackgroundColor>(overlays[0])->color.a;
    EXPECT_NEAR(alpha, 0.55f * (1.0f - 1.5f / 64.0f), 0.014f);
    show.world().resource_mut<settings::Settings>()->reduced_motion = true;
    show.storm().flash = 1.0f;
    show.update();
    EXPECT_NEAR(show.world().get<eng::ui::BackgroundColor>(overlays[0])->color.a, 0.15f * (1.0f - 1.5f / 64.0f), 0.004f);
    show.frames(24);
    EXPECT_TRUE(show.all<spectacle::Bolt>().empty()) << "a bolt lives 0.35 s";
    EXPECT_EQ(show.storm().flash, 0.0f);
}

// ---- the bouncy day

TEST(SpectacleBouncy, MovingBodiesAndPeopleBounceAndGetTheirOwnBounceBack) {
    Show show;
    const eng::Restitution own{0.3f, eng::CombineRule::Min};
    const Entity fixed = show.world().spawn(eng::RigidBody::Static);
    const Entity lift = show.world().spawn(eng::RigidBody::Kinematic, own);
    const Entity person = show.world().spawn(eng::RigidBody::Kinematic, characters::Character{});
    const Entity crate = show.world().spawn(eng::RigidBody::Dynamic, own);
    const Entity ball = show.world().spawn(eng::RigidBody::Dynamic);
    show.world().insert_resource(BouncyDay{45.0f, 0.0f});
    show.update();
    for (const Entity e : {person, crate, ball}) {
        ASSERT_NE(show.world().get<spectacle::Bouncy>(e), nullptr);
        EXPECT_FLOAT_EQ(show.world().get<eng::Restitution>(e)->coefficient, 0.85f);
        EXPECT_EQ(show.world().get<eng::Restitution>(e)->combine, eng::CombineRule::Max);
    }
    EXPECT_EQ(show.world().get<spectacle::Bouncy>(fixed), nullptr);
    EXPECT_EQ(show.world().get<spectacle::Bouncy>(lift), nullptr);
    EXPECT_FLOAT_EQ(show.world().get<eng::Restitution>(lift)->coefficient, 0.3f);

    // One that comes during the day is caught within a second; a bouncy one that goes is simply gone.
    show.frames(64 * 10);
    const Entity late = show.world().spawn(eng::RigidBody::Dynamic);
    show.world().despawn(ball);
    show.frames(65);
    EXPECT_NE(show.world().get<spectacle::Bouncy>(late), nullptr);

    show.frames(64 * 36);
    EXPECT_EQ(show.notices(spectacle::kBouncyOver), 1u);
    for (const Entity e : {person, late}) {
        EXPECT_EQ(show.world().get<spectacle::Bouncy>(e), nullptr);
        EXPECT_EQ(show.world().get<eng::Restitution>(e), nullptr) << "none before, none after";
    }
    EXPECT_EQ(show.world().get<spectacle::Bouncy>(crate), nullptr);
    ASSERT_NE(show.world().get<eng::Restitution>(crate), nullptr);
    EXPECT_FLOAT_EQ(show.world().get<eng::Restitution>(crate)->coefficient, 0.3f);
    EXPECT_EQ(show.world().get<eng::Restitution>(crate)->combine, eng::CombineRule::Min);
    show.frames(64);
    EXPECT_EQ(show.notices(spectacle::kBouncyOver), 1u) << "once a day";
}

// ---- the cow crossing

worldgen::Road straight_road(glm::vec3 from, glm::vec3 to) {
    worldgen::Road r;
    r.points = {from, to};
    r.lengths = {0.0f, glm::distance(from, to)};
    r.half_width = 4.0f;
    return r;
}

struct CrossingShow : Show {
    explicit CrossingShow(std::vector<worldgen::Road> roads) : Show(false, [&] {
        worldgen::IslandLayout l = test::flat_layout(8, 8, 1.0f);
        l.roads = std::move(roads);
        return l;
    }()) {}
    bool cross(glm::vec3 point) {
        bool ok = false;
        with_commands(world(), [&](eng::Commands& c) {
            ok = spectacle::spawn_cow_crossing(c, test::prop_assets(), *world().resource<worldgen::IslandLayout>(), point);
        });
        return ok;
    }
    // The herd in the order it was spawned.
    std::vector<Entity> herd() {
        std::vector<std::pair<float, Entity>> found;
        world().query<Entity, const spectacle::Crossing&>().each(
            [&](Entity e, const spectacle::Crossing& c) { found.emplace_back(-c.timer, e); });
        std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<Entity> out;
        for (const auto& f : found) out.push_back(f.second);
        return out;
    }
};

TEST(SpectacleCrossing, NoRoadWithinTwoHundredFiftyMetresMeansNoHerd) {
    CrossingShow show({straight_road({0, 0, 0}, {100, 0, 0})});
    EXPECT_FALSE(show.cross({50.0f, 0.0f, 251.0f}));
    EXPECT_TRUE(show.herd().empty());
    EXPECT_TRUE(show.all<props::Cow>().empty());
}

TEST(SpectacleCrossing, TheHerdLinesUpBesideTheRoadPulledBackFromItsEndAndSetsOffInTurn) {
    CrossingShow show({straight_road({0, 0, 0}, {100, 0, 0})});
    ASSERT_TRUE(show.cross({90.0f, 0.0f, 30.0f}));
    const std::vector<Entity> herd = show.herd();
    ASSERT_EQ(herd.size(), 10u);
    EXPECT_TRUE(show.all<props::Cow>().empty()) << "no ordinary cow while crossing";
    for (std::size_t i = 0; i < herd.size(); ++i) {
        const glm::vec3 p = show.world().get<eng::Transform>(herd[i])->translation;
        const spectacle::Crossing& c = *show.world().get<spectacle::Crossing>(herd[i]);
        // 45 m on from 90 would pass the end: the centre stands 5 m before it, at 95.
        EXPECT_NEAR(p.x, 95.0f + (static_cast<float>(i) - 4.5f) * 2.2f, 1e-3f) << i;
        EXPECT_NEAR(p.z, i % 2 == 0 ? -9.0f : -11.5f, 1e-3f) << i;
        EXPECT_NEAR(p.y, 1.2f, 1e-4f);
        EXPECT_NEAR(c.dir.z, 1.0f, 1e-6f);
        EXPECT_NEAR(c.timer, -0.35f * static_cast<float>(i), 1e-6f);
    }
    EXPECT_NEAR(show.world().get<spectacle::Crossing>(herd[9])->timer, -3.15f, 1e-5f);
}

TEST(SpectacleCrossing, MooseFromJustPastThreeThousandSeventyTwoToFiveThousandOneHundredTwenty) {
    for (const float road_x : {3063.0f, 5111.0f}) {
        CrossingShow show({straight_road({road_x, 0, 0}, {road_x, 0, 200})});
        ASSERT_TRUE(show.cross({road_x, 0.0f, 50.0f}));
        for (const Entity e : show.herd()) {
            const float x = show.world().get<eng::Transform>(e)->translation.x;
            const bool moose = x > 3072.0f && x <= 5120.0f;
            EXPECT_EQ(show.world().get<eng::Name>(e)->text, moose ? "Moose" : "Cow") << x;
        }
    }
}

TEST(SpectacleCrossing, EachCowWalksItsSeventeenSecondsTurningTheShortWayThenGrazes) {
    CrossingShow show({straight_road({0, 0, 0}, {100, 0, 0})});
    ASSERT_TRUE(show.cross({50.0f, 0.0f, 20.0f}));
    const std::vector<Entity> herd = show.herd();
    for (const Entity e : herd) show.world().insert(e, eng::LinearVelocity{}, eng::AngularVelocity{});
    // The first faces just past -pi while the walk heads at pi: the short way is 0.1 rad back.
    show.world().get_mut<eng::Transform>(herd[0])->rotation = glm::angleAxis(-kPi + 0.1f, glm::vec3(0, 1, 0));
    show.frames(64 * 3);
    EXPECT_NEAR(show.world().get<eng::LinearVelocity>(herd[0])->value.z, 1.2f, 1e-5f);
    EXPECT_NEAR(show.world().get<eng::AngularVelocity>(herd[0])->value.y, -0.2f, 1e-3f);
    EXPECT_EQ(show.world().get<eng::LinearVelocity>(herd[9])->value, glm::vec3(0.0f)) << "still waiting at 3 s";
    show.frames(16);
    EXPECT_NEAR(show.world().get<eng::LinearVelocity>(herd[9])->value.z, 1.2f, 1e-5f);

    // Knocked over, a cow is an ordinary one at once; the rest after 17 s.
    show.world().get_mut<eng::Transform>(herd[5])->rotation = glm::angleAxis(kPi / 2.0f, glm::vec3(1, 0, 0));
    show.update();
    EXPECT_EQ(show.world().get<spectacle::Crossing>(herd[5]), nullptr);
    const props::Cow* grazing = show.world().get<props::Cow>(herd[5]);
    ASSERT_NE(grazing, nullptr);
    EXPECT_FLOAT_EQ(grazing->wander, 3.0f);
    EXPECT_NEAR(std::abs(grazing->heading), kPi, 1e-5f);
    EXPECT_FLOAT_EQ(grazing->moo, 4.0f);
    show.frames(64 * 15);
    EXPECT_EQ(show.world().get<spectacle::Crossing>(herd[0]), nullptr);
    EXPECT_NE(show.world().get<spectacle::Crossing>(herd[9]), nullptr) << "started 3.15 s later";
    show.frames(64 * 4);
    EXPECT_TRUE(show.herd().empty());
    EXPECT_EQ(show.all<props::Cow>().size(), 10u);
}

}  // namespace
