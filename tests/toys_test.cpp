// The catalogue toys: their models, where a purchase lands, the limits on their number, what
// barrels, fridges and chickens do by themselves, and what strikes and punches do to them.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "camera/camera.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "props/props.h"
#include "toys/toys.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

// ---- models ----------------------------------------------------------------------------

TEST(ToysModels, PitAndConePartyHoldOnlyATinyPlaceholderCube) {
    const std::vector<meshgen::MeshBuilder> b = toys::toy_builders();
    ASSERT_EQ(b.size(), toys::kToyKinds);
    for (std::size_t kind : {13u, 18u}) {
        EXPECT_EQ(b[kind].positions.size(), 24u) << kind;
        for (const glm::vec3& p : b[kind].positions) EXPECT_NEAR(glm::length(glm::abs(p)), std::sqrt(3.0f) * 0.01f, 1e-5f);
    }
    for (std::size_t kind = 0; kind < b.size(); ++kind)
        if (kind != 13 && kind != 18) {
            EXPECT_GT(b[kind].positions.size(), 24u) << kind;
        }
}

TEST(ToysModels, BeachBallGoresFollowLongitude) {
    const float pi = std::numbers::pi_v<float>;
    const struct {
        glm::vec3 p;
        std::uint32_t sector;
    } cases[] = {
        {{-1.0f, 0.0f, -1e-7f}, 0},                              // just past -pi
        {{std::cos(-pi / 2), 0.0f, std::sin(-pi / 2)}, 1},       // -pi/2 is 1.5 sectors in
        {{1.0f, 0.0f, 0.0f}, 3},                                 // angle 0: half way
        {{0.0f, 0.0f, 1.0f}, 4},
        {{-1.0f, 0.0f, 0.0f}, 5},  // exactly +pi: the seventh sector folds into the last
    };
    for (const auto& c : cases) EXPECT_EQ(toys::beach_ball_sector(c.p), c.sector) << c.p.x << "," << c.p.z;
}

TEST(ToysModels, FrontsFaceMinusZ) {
    const std::vector<meshgen::MeshBuilder> b = toys::toy_builders();
    // The label of the barrel, the fridge's handles and the gnome's beard reach the model's -z side.
    const auto min_z = [](const meshgen::MeshBuilder& m) {
        float z = 0.0f;
        for (const glm::vec3& p : m.positions) z = std::min(z, p.z);
        return z;
    };
    EXPECT_NEAR(min_z(b[5]), -0.36f, 0.005f);
    EXPECT_NEAR(min_z(b[10]), -0.39f, 0.01f);
    EXPECT_LT(min_z(b[19]), -0.15f);
}

TEST(ToysModels, BallMeshesOnePerColourAndNoneForNoBuilders) {
    eng::Assets<eng::Mesh> meshes;
    const std::vector<eng::Handle<eng::Mesh>> balls = toys::make_ball_meshes(toys::kBallColours, meshes);
    ASSERT_EQ(balls.size(), 5u);
    const eng::Mesh* first = meshes.get(balls[0]);
    ASSERT_NE(first, nullptr);
    float radius = 0.0f;
    for (const glm::vec3& p : first->positions) radius = std::max(radius, glm::length(p));
    EXPECT_NEAR(radius, 0.15f, 1e-4f);
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.898f, 0.224f, 0.208f, 1.0f));
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(first->colors[0][c], red[c], 2e-3f);
    EXPECT_FLOAT_EQ(first->colors[0].a, 1.0f);
    EXPECT_TRUE(toys::make_toy_meshes({}, meshes).empty());
}

// ---- the plugin, headless --------------------------------------------------------------

// The toys' plugin on a flat island (sea level everywhere), playing, without physics: the tests
// move bodies and set velocities themselves.
struct ToysApp : test::HeadlessApp {
    ToysApp() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        add_message<economy::Earn>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<player::PlayerState>();
        init_resource<camera::CamRig>();
        add_plugins(eng::TransformPlugin{});
        add_plugins(toys::ToysPlugin{});
        collect<common::PlaySfx>();
        collect<common::Explosion>();
        collect<common::Notify>();
        collect<economy::Earn>();
        collect<npc::Say>();
        collect<common::SpawnFx>();
    }
    // The player on foot at `at`, looking along `look`.
    Entity walker(glm::vec3 at, glm::vec3 look = {0.0f, 0.0f, -1.0f}) {
        const Entity e = world().spawn(eng::Transform{at}, eng::GlobalTransform{eng::Transform{at}.matrix()});
        player().body = e;
        camera::CamRig& rig = *world().resource_mut<camera::CamRig>();
        rig.eye = at - 5.0f * look + glm::vec3(0.0f, 2.0f, 0.0f);
        rig.look = rig.eye + look;
        return e;
    }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    void buy(std::uint64_t kind) { world().write_message(toys::SpawnToy{kind}); }
    template <typename T = toys::Toy>
    std::vector<Entity> all() {
        std::vector<Entity> out;
        world().query<Entity, const T&>().each([&](Entity e, const T&) { out.push_back(e); });
        return out;
    }
    glm::vec3 at(Entity e) { return world().get<eng::Transform>(e)->translation; }
    void put(Entity e, glm::vec3 p) { world().get_mut<eng::Transform>(e)->translation = p; }
    template <typename T>
    Entity spawn_toy(std::uint64_t kind, glm::vec3 p, T marker) {
        return world().spawn(toys::Toy{kind, 0.0f}, marker, eng::Transform{p}, eng::GlobalTransform{eng::Transform{p}.matrix()},
                             eng::LinearVelocity{});
    }
};

TEST(Toys, OnFootTheDominoesSnakeAwayFromThePlayer) {
    ToysApp app;
    app.walker(glm::vec3(10.0f, 0.0f, 20.0f));
    app.buy(12);
    app.frames(1);
    std::vector<Entity> dominoes = app.all();
    ASSERT_EQ(dominoes.size(), 16u);
    std::vector<glm::vec3> p;
    for (Entity e : dominoes) p.push_back(app.at(e));
    std::sort(p.begin(), p.end(), [](glm::vec3 a, glm::vec3 b) { return a.z > b.z; });
    // North is -z: the first stands 3 m ahead, the last 10.5 m beyond it, never over 1.2 m aside.
    EXPECT_NEAR(p.front().x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.front().z, 17.0f, 1e-4f);
    EXPECT_NEAR(p.back().z, 17.0f - 10.5f, 1e-4f);
    for (const glm::vec3& d : p) {
        EXPECT_LE(std::abs(d.x - 10.0f), 1.2f + 1e-4f);
        EXPECT_FLOAT_EQ(d.y, 0.52f);
    }
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
}

TEST(Toys, InAVehicleTheToyLandsAlongTheNoseNotTheCamera) {
    ToysApp app;
    vehicles::Vehicle v;
    v.half_extents = glm::vec3(1.0f, 0.8f, 2.4f);
    // Facing +x (turned -90 degrees about y), the camera looking elsewhere.
    const glm::quat east = glm::angleAxis(-std::numbers::pi_v<float> / 2.0f, glm::vec3(0, 1, 0));
    const eng::Transform parked{glm::vec3(0.0f, 1.0f, 0.0f), east};
    const Entity car = app.world().spawn(v, parked, eng::GlobalTransform{parked.matrix()});
    app.player().vehicle = car;
    app.world().resource_mut<camera::CamRig>()->look = glm::vec3(0.0f, 0.0f, 50.0f);
    app.buy(1);
    app.frames(1);
    const std::vector<Entity> balls = app.all();
    ASSERT_EQ(balls.size(), 1u);
    const glm::vec3 p = app.at(balls[0]);
    EXPECT_NEAR(p.x, 3.5f + 2.4f + 2.0f, 1e-4f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(p.y, 0.5f);
}

TEST(Toys, BallPitLayoutDependsOnlyOnTheSpotsX) {
    ToysApp app;
    const Entity me = app.walker(glm::vec3(3.0f, 0.0f, 0.0f));
    app.buy(13);
    app.frames(1);
    std::vector<glm::vec3> first;
    for (Entity e : app.all()) first.push_back(app.at(e));
    ASSERT_EQ(first.size(), 40u);
    for (Entity e : app.all()) app.world().despawn(e);
    app.put(me, glm::vec3(3.0f, 0.0f, 40.0f));
    app.frames(1);
    app.buy(13);
    app.frames(1);
    std::vector<glm::vec3> second;
    for (Entity e : app.all()) second.push_back(app.at(e) - glm::vec3(0.0f, 0.0f, 40.0f));
    auto by_height = [](glm::vec3 a, glm::vec3 b) { return a.y < b.y; };
    std::sort(first.begin(), first.end(), by_height);
    std::sort(second.begin(), second.end(), by_height);
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(glm::distance(first[i], second[i]), 0.0f, 1e-3f) << i;
        EXPECT_LE(std::abs(first[i].x - 3.0f), 1.2f);
        EXPECT_NEAR(first[i].y, 1.5f + 0.08f * static_cast<float>(i), 1e-4f);
    }
    const std::array<glm::vec2, 40> draws = toys::ball_pit_draws(3.0f);
    EXPECT_NEAR(first[0].x, 3.0f + 2.4f * draws[0].x - 1.2f, 1e-4f);
}

TEST(Toys, ChickensComeInThreesWithOneSoundAndTwoPurchasesBothLand) {
    ToysApp app;
    app.walker(glm::vec3(0.0f));
    app.buy(11);
    app.buy(15);
    app.frames(1);
    EXPECT_EQ(app.all<toys::Chicken>().size(), 3u);
    EXPECT_EQ(app.all().size(), 4u);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 2u);
    for (Entity c : app.all<toys::Chicken>())
        EXPECT_EQ(app.world().get<eng::LockedAxes>(c)->bits, eng::LockedAxes::rotation_locked().bits);
}

TEST(Toys, TheConePartyRingsRealConesAndTheBouncyCastleBouncesLikeATrampoline) {
    ToysApp app;
    app.insert_resource(props::PropAssets{});
    app.walker(glm::vec3(0.0f), {1.0f, 0.0f, 0.0f});
    app.buy(18);
    app.buy(16);
    app.frames(1);
    const std::vector<Entity> cones = app.all<props::StreetProp>();
    ASSERT_EQ(cones.size(), 10u);
    for (Entity c : cones) {
        EXPECT_EQ(app.world().get<props::StreetProp>(c)->kind, 2u);
        EXPECT_EQ(app.world().get<toys::Toy>(c)->kind, 18u) << "each cone counts as a toy";
        const glm::vec3 p = app.at(c);
        EXPECT_NEAR(glm::length(glm::vec2(p.x - 3.5f, p.z)), 2.5f, 1e-4f);
        EXPECT_NEAR(p.y, 0.05f, 1e-6f);
    }
    const std::vector<Entity> castles = app.all<props::Pad>();
    ASSERT_EQ(castles.size(), 1u);
    const props::Pad& pad = *app.world().get<props::Pad>(castles[0]);
    EXPECT_EQ(pad.kind, 3u);
    EXPECT_NEAR(pad.dir.x, 1.0f, 1e-6f);
    EXPECT_TRUE(pad.riders.empty());
    EXPECT_EQ(app.world().get<toys::Toy>(castles[0])->kind, 16u);
    EXPECT_EQ(app.all().size(), 11u);
}

TEST(Toys, APurchaseWithoutABodyWaitsForOneAndAnUnknownKindIsRefused) {
    ToysApp app;
    app.buy(8);
    app.buy(20);
    app.frames(3);
    EXPECT_TRUE(app.all().empty());
    app.walker(glm::vec3(0.0f));
    app.frames(1);
    const std::vector<Entity> got = app.all();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(app.world().get<toys::Toy>(got[0])->kind, 8u);
    EXPECT_NE(app.world().get<toys::Melon>(got[0]), nullptr);
    EXPECT_EQ(app.collected<common::PlaySfx>().size(), 1u);
}

TEST(Toys, BuyingAgainBuildsNoMoreMeshes) {
    ToysApp app;
    app.walker(glm::vec3(0.0f));
    app.buy(0);
    app.frames(1);
    const std::size_t meshes = app.world().resource<eng::Assets<eng::Mesh>>()->len();
    app.buy(0);
    app.buy(17);
    app.frames(1);
    EXPECT_EQ(app.world().resource<eng::Assets<eng::Mesh>>()->len(), meshes);
}

TEST(Toys, TidyDrainsTheOldestOneAFrameAndDropsLostToys) {
    struct Case {
        int toys;
        int frames;
        std::size_t left;
    };
    for (const Case& c : {Case{261, 1, 260}, Case{300, 1, 299}, Case{300, 40, 260}, Case{300, 45, 260}}) {
        ToysApp app;
        app.walker(glm::vec3(0.0f));
        Entity oldest;
        for (int i = 0; i < c.toys; ++i) {
            const Entity e = app.spawn_toy(0, glm::vec3(0.0f), toys::Melon{});
            app.world().get_mut<toys::Toy>(e)->age = i == 7 ? 100.0f : 1.0f;
            if (i == 7) oldest = e;
        }
        app.frames(c.frames);
        EXPECT_EQ(app.all().size(), c.left) << c.toys << " toys, " << c.frames << " frames";
        EXPECT_FALSE(app.world().alive(oldest));
    }
    ToysApp app;
    app.walker(glm::vec3(0.0f));
    const Entity far = app.spawn_toy(0, glm::vec3(500.1f, 0.0f, 0.0f), toys::Melon{});
    const Entity near = app.spawn_toy(0, glm::vec3(499.9f, 0.0f, 0.0f), toys::Melon{});
    const Entity sunk = app.spawn_toy(0, glm::vec3(0.0f, -60.1f, 0.0f), toys::Melon{});
    const Entity deep = app.spawn_toy(0, glm::vec3(0.0f, -59.9f, 0.0f), toys::Melon{});
    app.frames(2);
    EXPECT_FALSE(app.world().alive(far));
    EXPECT_FALSE(app.world().alive(sunk));
    EXPECT_TRUE(app.world().alive(near));
    EXPECT_TRUE(app.world().alive(deep));
}

// ---- behaviours --------------------------------------------------------------------------

TEST(ToysBehaviour, BlastsLightBarrelsBetweenHalfAMetreAndOnePointThreeRadii) {
    ToysApp app;
    const struct {
        float d;
        bool lit;
    } cases[] = {{0.5f, false}, {0.51f, true}, {9.0f, true}, {9.1f, false}, {20.0f, false}};
    std::vector<Entity> barrels;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        barrels.push_back(app.spawn_toy(5, glm::vec3(cases[i].d, 0.0f, 30.0f * static_cast<float>(i)), toys::Barrel{}));
    app.frames(1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        app.world().write_message(common::Explosion{glm::vec3(0.0f, 0.0f, 30.0f * static_cast<float>(i)), 7.0f, 1.0f, true});
    app.frames(1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const toys::Fuse* fuse = app.world().get<toys::Fuse>(barrels[i]);
        EXPECT_EQ(fuse != nullptr, cases[i].lit) << cases[i].d << " m";
        if (fuse) {
            // It may burn for the frame it was lit in.
            EXPECT_NEAR(fuse->timer, toys::fuse_time(barrels[i].bits()) - 0.008f, 0.0081f);
        }
    }
}

TEST(ToysBehaviour, FusesAreStaggeredAndABurningBarrelKeepsItsTime) {
    for (std::uint64_t k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(toys::fuse_time(k + 5 * 77), 0.25f + 0.07f * static_cast<float>(k));
    ToysApp app;
    const Entity barrel = app.spawn_toy(5, glm::vec3(2.0f, 0.0f, 0.0f), toys::Barrel{});
    app.world().insert(barrel, toys::Fuse{0.2f});
    app.frames(1);
    app.world().write_message(common::Explosion{glm::vec3(0.0f), 7.0f, 1.0f, true});
    app.frames(1);
    EXPECT_NEAR(app.world().get<toys::Fuse>(barrel)->timer, 0.2f - 2 * 0.016f, 1e-4f);
    app.frames(20);
    EXPECT_FALSE(app.world().alive(barrel));
    std::size_t own = 0;
    for (const common::Explosion& b : app.collected<common::Explosion>())
        if (glm::distance(b.at, glm::vec3(2.0f, 0.0f, 0.0f)) < 1e-4f) {
            ++own;
            EXPECT_FLOAT_EQ(b.radius, 7.0f);
        }
    EXPECT_EQ(own, 1u);
}

TEST(ToysBehaviour, BarrelsGoOffInAChain) {
    ToysApp app;
    std::vector<Entity> barrels;
    for (int i = 0; i < 6; ++i) barrels.push_back(app.spawn_toy(5, glm::vec3(4.0f * static_cast<float>(i), 0.0f, 0.0f), toys::Barrel{}));
    app.frames(1);
    app.world().write_message(common::Punch{barrels[0]});
    app.world().write_message(common::Punch{barrels[0]});
    app.world().write_message(common::Punch{barrels[0]});
    app.frames(120);
    for (Entity b : barrels) EXPECT_FALSE(app.world().alive(b));
    EXPECT_EQ(app.collected<common::Explosion>().size(), 6u);
}

TEST(ToysBehaviour, TheFridgeRunsFromThePlayerWithinTenMetres) {
    const struct {
        float d;
        bool runs;
    } cases[] = {{10.0f, false}, {9.9f, true}, {0.05f, false}};
    for (const auto& c : cases) {
        ToysApp app;
        app.walker(glm::vec3(0.0f));
        const Entity fridge = app.spawn_toy(10, glm::vec3(0.0f, 0.0f, c.d), toys::Fridge{});
        app.frames(70);
        const glm::vec3 v = app.world().get<eng::LinearVelocity>(fridge)->value;
        if (c.runs) {
            EXPECT_NEAR(v.z, 5.5f, 0.01f) << c.d;
            EXPECT_NEAR(v.x, 0.0f, 1e-5f);
            EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
        } else {
            EXPECT_EQ(v, glm::vec3(0.0f)) << c.d;
            EXPECT_TRUE(app.collected<npc::Say>().empty()) << c.d;
        }
    }
    // With nobody to run from, its clock stands still.
    ToysApp alone;
    const Entity fridge = alone.spawn_toy(10, glm::vec3(0.0f, 0.0f, 3.0f), toys::Fridge{});
    alone.frames(5);
    EXPECT_FLOAT_EQ(alone.world().get<toys::Fridge>(fridge)->say_timer, 1.0f);
}

TEST(ToysBehaviour, ChickensFleeInsideSixMetresAndAreCalmAtSix) {
    const struct {
        float d;
        bool flees;
    } cases[] = {{5.9f, true}, {6.0f, false}};
    for (const auto& c : cases) {
        ToysApp app;
        app.walker(glm::vec3(0.0f));
        const Entity hen = app.spawn_toy(11, glm::vec3(0.0f, 0.0f, c.d), toys::Chicken{0.0f, 0.0f, 1.0f});
        app.world().get_mut<toys::Chicken>(hen)->wander_timer = 0.5f;
        app.frames(1);
        const toys::Chicken& after = *app.world().get<toys::Chicken>(hen);
        if (c.flees) {
            EXPECT_FLOAT_EQ(after.wander_timer, 1.0f);
            // Its head, local -z, points away from the player (+z), give or take 0.4 rad.
            EXPECT_NEAR(after.heading, std::atan2(0.0f, -c.d), 0.41f);
            EXPECT_GT(app.world().get<eng::LinearVelocity>(hen)->value.z, 0.0f);
        } else {
            EXPECT_NEAR(after.wander_timer, 0.5f - 0.016f, 1e-5f);
        }
    }
}

TEST(ToysBehaviour, BarrelBlowsOnAStrikeAboveSevenOrTheThirdPunch) {
    const struct {
        std::vector<float> strikes;
        int punches;
        bool blows;
    } cases[] = {{{7.0f}, 0, false}, {{7.01f}, 0, true}, {{}, 2, false}, {{}, 3, true}, {{6.0f, 6.0f, 6.0f}, 2, false}};
    for (const auto& c : cases) {
        ToysApp app;
        const Entity barrel = app.spawn_toy(5, glm::vec3(0.0f), toys::Barrel{});
        app.frames(1);
        for (float v : c.strikes) app.world().write_message(common::Hit{barrel, std::nullopt, {}, {}, v, 1.0f});
        for (int i = 0; i < c.punches; ++i) app.world().write_message(common::Punch{barrel});
        app.frames(1);
        EXPECT_EQ(!app.world().alive(barrel), c.blows) << c.punches << " punches";
        EXPECT_EQ(app.collected<economy::Earn>().size(), c.blows ? 1u : 0u);
    }
}

TEST(ToysBehaviour, AToyBrokenEarlierInTheRunDoesNotReactAgain) {
    ToysApp app;
    const Entity barrel = app.spawn_toy(5, glm::vec3(0.0f), toys::Barrel{});
    const Entity snowman = app.spawn_toy(9, glm::vec3(50.0f, 0.0f, 0.0f), toys::Snowman{});
    app.frames(1);
    for (int i = 0; i < 2; ++i) {
        app.world().write_message(common::Hit{barrel, std::nullopt, {}, {}, 12.0f, 1.0f});
        app.world().write_message(common::Hit{snowman, std::nullopt, {}, {}, 12.0f, 1.0f});
    }
    app.frames(1);
    std::size_t here = 0;
    for (const common::Explosion& b : app.collected<common::Explosion>()) here += b.at == glm::vec3(0.0f);
    EXPECT_EQ(here, 1u);
    EXPECT_EQ(app.collected<economy::Earn>().size(), 2u);
    // Three pieces, not six.
    std::size_t pieces = 0;
    app.world().query<const toys::Toy&>().each([&](const toys::Toy& t) { pieces += t.kind == 9; });
    EXPECT_EQ(pieces, 3u);
}

TEST(ToysBehaviour, ThreePunchesInOneFrameBurstThePinataOnTheThird) {
    ToysApp app;
    const Entity pinata = app.spawn_toy(7, glm::vec3(1.0f, 0.0f, 2.0f), toys::Pinata{});
    app.frames(1);
    app.world().write_message(common::Hit{pinata, std::nullopt, {}, {}, 30.0f, 1.0f});
    for (int i = 0; i < 3; ++i) app.world().write_message(common::Punch{pinata});
    app.frames(1);
    EXPECT_FALSE(app.world().alive(pinata));
    std::vector<std::uint32_t> showers;
    for (const common::SpawnFx& fx : app.collected<common::SpawnFx>()) showers.push_back(fx.count);
    EXPECT_EQ(showers, (std::vector<std::uint32_t>{8, 8, 8, 90}));
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    const economy::Earn& pay = app.collected<economy::Earn>()[0];
    EXPECT_EQ(pay.reason, "PINATA!");
    EXPECT_EQ(pay.amount, 15 + static_cast<std::int64_t>(pinata.bits() % 26));
}

TEST(ToysBehaviour, ThePianoSoundsOnceIn035sAndFollowsTheClock) {
    EXPECT_FLOAT_EQ(toys::piano_pitch(0.2), 1.122f);
    EXPECT_FLOAT_EQ(toys::piano_pitch(0.0), 1.0f);
    EXPECT_FLOAT_EQ(toys::piano_pitch(-3.0), 1.0f);
    EXPECT_FLOAT_EQ(toys::piano_pitch(4.0 / 7.0 + 1e-6), 0.749f);
    ToysApp app;
    const Entity piano = app.spawn_toy(6, glm::vec3(0.0f), toys::Piano{0.0f});
    for (int i = 0; i < 10; ++i) {
        app.world().write_message(common::Hit{piano, std::nullopt, {}, {}, 5.0f, 1.0f});
        app.frames(1);
    }
    std::size_t chords = 0;
    for (const common::PlaySfx& s : app.collected<common::PlaySfx>()) chords += s.sound == common::Sfx::PianoChord;
    EXPECT_EQ(chords, 1u);
}

TEST(ToysBehaviour, TheCaughtFridgePaysOnceAndTheFakeGnomeConfessesEveryTime) {
    ToysApp app;
    const Entity fridge = app.spawn_toy(10, glm::vec3(0.0f), toys::Fridge{});
    const Entity gnome = app.spawn_toy(19, glm::vec3(5.0f, 0.0f, 0.0f), toys::FakeGnome{});
    for (int i = 0; i < 3; ++i) {
        app.world().write_message(common::Punch{fridge});
        app.world().write_message(common::Punch{gnome});
        app.frames(1);
    }
    EXPECT_TRUE(app.world().get<toys::Fridge>(fridge)->caught);
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 50);
    EXPECT_FALSE(app.collected<economy::Earn>()[0].chaos);
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<common::Notify>().size(), 3u);
    EXPECT_TRUE(app.world().alive(gnome));
}

// ---- on real physics ------------------------------------------------------------------

TEST(ToysPhysics, EveryEntryLandsOnTheGroundAndStaysThere) {
    for (std::uint64_t kind = 0; kind < toys::kToyKinds; ++kind) {
        ToysApp app;
        app.add_plugins(eng::PhysicsPlugin{});
        app.world().spawn(eng::Collider::cuboid(200.0f, 1.0f, 200.0f), eng::RigidBody::Static,
                          eng::Transform::from_xyz(0.0f, -0.5f, 0.0f));
        app.walker(glm::vec3(0.0f, 1.0f, 0.0f));
        app.buy(kind);
        app.frames(90);
        for (Entity e : app.all()) {
            const glm::vec3 p = app.world().get<eng::GlobalTransform>(e)->translation();
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << kind;
            EXPECT_GT(p.y, -0.3f) << toys::catalogue()[kind].name;
            EXPECT_LT(p.y, 3.0f) << toys::catalogue()[kind].name;
        }
    }
}

}  // namespace
