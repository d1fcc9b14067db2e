// The kraken: when it strikes and whom it takes, and how it shakes and throws them.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "characters/animation.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "support/app.h"
#include "support/placed.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using glitches::Glitches;
using glitches::KrakenGrip;

using test::placed_at;

struct Kraken : test::HeadlessApp {
    Kraken() : test::HeadlessApp(eng::Duration(15'625'000)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_message<common::Shake>().add_message<economy::Earn>();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<characters::CharacterMods>();
        add_plugins(glitches::GlitchesPlugin{});
        collect<common::Notify>().collect<common::PlaySfx>().collect<common::Shake>().collect<common::SpawnFx>();
        collect<common::GameEvent>().collect<glitches::FeatureSeen>();
        update();
        g().kraken_timer = 1000.0f;
        world().resource_mut<economy::Stats>()->features[0] = glitches::kAllFeatures;  // no cards in the way
    }
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    Entity walker(glm::vec3 p) {
        const Entity e = world().spawn(player::Player{}, characters::Character{}, placed_at(p), eng::RigidBody::Dynamic,
                                       eng::LinearVelocity{}, eng::AngularVelocity{});
        player().body = e;
        return e;
    }
    Entity cow(glm::vec3 p, eng::RigidBody kind = eng::RigidBody::Dynamic) {
        return world().spawn(props::Cow{}, placed_at(p), kind, eng::LinearVelocity{}, eng::AngularVelocity{});
    }
    bool gripped(Entity e) { return world().get<KrakenGrip>(e) != nullptr; }
    std::vector<Entity> all_gripped() {
        std::vector<Entity> out;
        world().query<Entity, const KrakenGrip&>().each([&](Entity e, const KrakenGrip&) { out.push_back(e); });
        return out;
    }
    void release_all() {
        for (const Entity e : all_gripped()) world().remove<KrakenGrip>(e);
    }
    // One try of the kraken's own in the next frame.
    void try_once() {
        g().kraken_timer = 0.0f;
        update();
    }
    bool noticed(std::string_view text) {
        return std::any_of(collected<common::Notify>().begin(), collected<common::Notify>().end(),
                           [&](const common::Notify& n) { return n.text == text; });
    }
};

TEST(GlitchesKraken, ARequestStrikesTheNearestAtOnceWhateverTheTimerTheSwitchAndTheChance) {
    Kraken k;
    k.walker({0.0f, 0.0f, 0.0f});
    const Entity far = k.cow({30.0f, 0.0f, 0.0f});
    const Entity near = k.cow({0.0f, 0.0f, 20.0f});
    k.world().resource_mut<economy::Stats>()->features[1] |= 1u << glitches::kKrakenFeature;
    k.g().kraken_requested = true;
    const std::uint64_t counter = k.g().rng_counter;
    k.update();
    EXPECT_TRUE(k.gripped(near));
    EXPECT_FALSE(k.gripped(far));
    EXPECT_FALSE(k.g().kraken_requested);
    EXPECT_GE(k.g().kraken_timer, 100.0f - 1.0f / 64.0f);
    EXPECT_LT(k.g().kraken_timer, 200.0f);
    EXPECT_GE(k.g().rng_counter, counter + 1);
    const auto& sfx = k.collected<common::PlaySfx>();
    ASSERT_EQ(sfx.size(), 1u);
    EXPECT_EQ(sfx[0].sound, common::Sfx::Glitch);
    EXPECT_EQ(sfx[0].at, glm::vec3(0.0f, 0.0f, 20.0f));
    EXPECT_FLOAT_EQ(sfx[0].volume, 1.3f);
}

TEST(GlitchesKraken, WithNobodyNearARandomTryTakesThePlayerAboutThreeTimesInTenOfItsStrikes) {
    Kraken k;
    const Entity me = k.walker({0.0f, 0.0f, 0.0f});
    k.cow({0.0f, 0.0f, 3.0f});   // too near
    k.cow({0.0f, 0.0f, 70.0f});  // too far
    int taken = 0;
    for (int i = 0; i < 600; ++i) {
        k.try_once();
        taken += k.gripped(me);
        k.release_all();
        ASSERT_GE(k.g().kraken_timer, 99.0f);
    }
    // Half the tries strike, and of those three in ten take the player.
    EXPECT_NEAR(taken / 600.0f, 0.15f, 0.04f);
    // A request with nobody near always takes him.
    k.g().kraken_requested = true;
    k.update();
    EXPECT_TRUE(k.gripped(me));
}

TEST(GlitchesKraken, ThePlayersOwnBodyAndBodiesThatAreNotDynamicAreNeverCandidates) {
    Kraken k;
    k.walker({0.0f, 0.0f, 0.0f});
    const Entity car = k.world().spawn(vehicles::Vehicle{}, placed_at({0.0f, 0.0f, 0.0f}), eng::RigidBody::Dynamic,
                                       eng::LinearVelocity{}, eng::AngularVelocity{});
    k.player().body.reset();
    k.player().vehicle = car;
    const Entity parked = k.cow({10.0f, 0.0f, 0.0f}, eng::RigidBody::Kinematic);
    const Entity statue = k.cow({12.0f, 0.0f, 0.0f}, eng::RigidBody::Static);
    const Entity walker = k.world().spawn(npc::Pedestrian{}, characters::Character{}, placed_at({40.0f, 0.0f, 0.0f}),
                                          eng::RigidBody::Dynamic, eng::LinearVelocity{});
    int walker_taken = 0;
    for (int i = 0; i < 300; ++i) {
        k.try_once();
        ASSERT_FALSE(k.gripped(parked));
        ASSERT_FALSE(k.gripped(statue));
        walker_taken += k.gripped(walker);
        k.release_all();
    }
    EXPECT_NEAR(walker_taken / 300.0f, 0.45f, 0.08f) << "half strike, nine in ten of those at the one candidate";
    k.world().despawn(walker);
    k.g().kraken_requested = true;
    k.update();
    EXPECT_EQ(k.all_gripped(), std::vector<Entity>{car}) << "only through the player's choice";
}

TEST(GlitchesKraken, BelowTheIslandNothingIsTakenButTheTimerIsRedrawn) {
    Kraken k;
    k.walker({300.0f, -400.0f, 0.0f});
    k.cow({310.0f, -400.0f, 0.0f});
    k.g().kraken_requested = true;
    k.update();
    EXPECT_TRUE(k.all_gripped().empty());
    EXPECT_GE(k.g().kraken_timer, 99.0f);
    EXPECT_FALSE(k.g().kraken_requested);
}

TEST(GlitchesKraken, TheRushHotfixBringsATryEveryFewSecondsThatAlwaysGoesAhead) {
    Kraken k;
    const Entity me = k.walker({0.0f, 0.0f, 0.0f});
    k.world().resource_mut<economy::Stats>()->features[1] |= 1u << glitches::kKrakenFeature;
    k.g().active_hotfix = 4;
    k.g().hotfix_time_left = 1000.0f;
    int taken = 0;
    for (int i = 0; i < 100; ++i) {
        k.try_once();
        EXPECT_GE(k.g().kraken_timer, 3.5f - 0.02f);
        EXPECT_LT(k.g().kraken_timer, 6.0f);
        taken += k.gripped(me);
        k.release_all();
    }
    EXPECT_NEAR(taken / 100.0f, 0.3f, 0.12f) << "no coin toss first, whatever the switch";
}

TEST(GlitchesKraken, ShakenForPointNineSecondsThenThrownUpAndAnnouncedNearby) {
    Kraken k;
    k.walker({0.0f, 0.0f, 0.0f});
    const Entity cow = k.cow({20.0f, 0.0f, 0.0f});
    const Entity person = k.world().spawn(npc::Pedestrian{}, characters::Character{}, placed_at({0.0f, 0.0f, 30.0f}),
                                          eng::RigidBody::Dynamic, eng::LinearVelocity{}, eng::AngularVelocity{});
    k.world().insert(cow, KrakenGrip{});
    k.world().insert(person, KrakenGrip{});
    for (int i = 0; i < 56; ++i) {
        k.update();
        ASSERT_TRUE(k.gripped(cow)) << i;
        ASSERT_LE(glm::length(k.world().get<eng::LinearVelocity>(cow)->value), 10.0f + 1e-3f);
        ASSERT_EQ(k.world().get<eng::AngularVelocity>(person)->value, glm::vec3(0.0f)) << "people are never spun";
    }
    EXPECT_NEAR(glm::length(k.world().get<eng::AngularVelocity>(cow)->value), 9.0f, 1e-3f);
    EXPECT_FALSE(k.noticed("THE KRAKEN STIRS"));
    k.frames(2);
    EXPECT_FALSE(k.gripped(cow));
    EXPECT_FALSE(k.gripped(person));
    const glm::vec3 v = k.world().get<eng::LinearVelocity>(cow)->value;
    EXPECT_GE(v.y, 38.0f);
    EXPECT_LT(v.y, 54.0f);
    EXPECT_LE(std::abs(v.x), 7.0f);
    EXPECT_LE(std::abs(v.z), 7.0f);
    EXPECT_NEAR(glm::length(k.world().get<eng::AngularVelocity>(cow)->value), 10.0f, 1e-3f);
    const props::Launched* launched = k.world().get<props::Launched>(cow);
    ASSERT_NE(launched, nullptr);
    EXPECT_EQ(launched->name, "cow");
    EXPECT_EQ(launched->origin, glm::vec3(20.0f, 0.0f, 0.0f));
    EXPECT_NE(k.world().get<characters::Ragdoll>(person), nullptr) << "thrown as a ragdoll";
    const glm::vec3 flung = k.world().get<eng::LinearVelocity>(person)->value;
    EXPECT_GE(flung.y, 38.0f);
    EXPECT_LT(flung.y, 54.0f);
    EXPECT_TRUE(k.noticed("THE KRAKEN STIRS"));
    EXPECT_FALSE(k.noticed("THE KRAKEN HAS CHOSEN YOU"));
    const auto& seen = k.collected<glitches::FeatureSeen>();
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const auto& f) { return f.id == glitches::kKrakenFeature; }), 2);
    EXPECT_TRUE(k.collected<common::Shake>().empty());
    std::size_t boings = 0;
    for (const common::PlaySfx& s : k.collected<common::PlaySfx>()) boings += s.sound == common::Sfx::Boing;
    EXPECT_EQ(boings, 2u);
}

TEST(GlitchesKraken, AThrowBeyondNinetyMetresOfSomethingNotHisIsSilent) {
    Kraken k;
    k.walker({0.0f, 0.0f, 0.0f});
    const Entity cow = k.cow({0.0f, 0.0f, 95.0f});
    k.world().insert(cow, KrakenGrip{});
    k.frames(60);
    EXPECT_FALSE(k.gripped(cow));
    EXPECT_GE(k.world().get<eng::LinearVelocity>(cow)->value.y, 38.0f);
    EXPECT_TRUE(k.collected<common::Notify>().empty());
    EXPECT_TRUE(k.collected<glitches::FeatureSeen>().empty());
    EXPECT_TRUE(k.collected<common::GameEvent>().empty());
    std::size_t whooshes = 0;
    for (const common::PlaySfx& s : k.collected<common::PlaySfx>()) whooshes += s.sound == common::Sfx::Whoosh;
    EXPECT_EQ(whooshes, 1u) << "the spot still hears it";
}

TEST(GlitchesKraken, ThePlayerInHisCarIsChosenThroughTheCar) {
    Kraken k;
    const Entity car = k.world().spawn(vehicles::Vehicle{}, placed_at({0.0f, 2.0f, 0.0f}), eng::RigidBody::Dynamic,
                                       eng::LinearVelocity{}, eng::AngularVelocity{});
    k.player().vehicle = car;
    k.g().kraken_requested = true;
    k.frames(62);
    EXPECT_FALSE(k.gripped(car));
    EXPECT_GE(k.world().get<eng::LinearVelocity>(car)->value.y, 38.0f);
    EXPECT_TRUE(k.noticed("THE KRAKEN HAS CHOSEN YOU"));
    EXPECT_FALSE(k.noticed("THE KRAKEN STIRS"));
    ASSERT_EQ(k.collected<common::Shake>().size(), 1u);
    EXPECT_FLOAT_EQ(k.collected<common::Shake>()[0].strength, 0.6f);
    EXPECT_EQ(k.collected<common::GameEvent>().size(), 1u);
}

}  // namespace
