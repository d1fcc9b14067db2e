// Trips out of the game: digging and hard landings, the developer room and the levels, the
// lunch, the dummy, falls, the catch far below and the portals home.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs/name.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "glitches/glitches.h"
#include "glitches/trips.h"
#include "player_state/player_state.h"
#include "realities/realities.h"
#include "say/say.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/placed.h"

namespace {

using eng::Entity;
using glitches::Glitches;

using test::placed_at;

struct Trips : test::HeadlessApp {
    Trips() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        init_resource<characters::CharacterMods>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_message<economy::Earn>();
        add_plugins(glitches::GlitchesPlugin{});
        // Every known issue found already: no card, no reward in the counts.
        glitches::features_seen(*world().resource_mut<economy::Stats>()) = glitches::kAllFeatures;
        collect<common::Notify>().collect<economy::Earn>().collect<npc::Say>().collect<glitches::FeatureSeen>();
        collect<glitches::EnterDevRoom>().collect<common::GameEvent>().collect<common::SpawnFx>();
        frames(1);
    }
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    player::PlayerState& player() { return *world().resource_mut<player::PlayerState>(); }
    template <typename T>
    void send(T m) {
        world().resource_mut<eng::Messages<T>>()->write(std::move(m));
    }
    bool noticed(std::string_view text) {
        for (const common::Notify& n : collected<common::Notify>())
            if (n.text == text) return true;
        return false;
    }
    void clear() {
        collected<common::Notify>().clear();
        collected<economy::Earn>().clear();
        collected<npc::Say>().clear();
        collected<glitches::FeatureSeen>().clear();
        collected<glitches::EnterDevRoom>().clear();
        collected<common::GameEvent>().clear();
    }
    // A body with everything a trip moves.
    Entity body(glm::vec3 p) {
        return world().spawn(eng::Position{p}, eng::Transform::from_translation(p), placed_at(p), eng::LinearVelocity{},
                             characters::Character{});
    }
    Entity walker(glm::vec3 p) {
        const Entity e = body(p);
        player().body = e;
        return e;
    }
    glm::vec3 where(Entity e) { return world().get<eng::Position>(e)->value; }
    void put(Entity e, glm::vec3 p) {
        world().get_mut<eng::Position>(e)->value = p;
        world().get_mut<eng::Transform>(e)->translation = p;
        *world().get_mut<eng::GlobalTransform>(e) = placed_at(p);
    }
    std::size_t named(std::string_view text) {
        std::size_t n = 0;
        world().query<const eng::Name&>().each([&](const eng::Name& name) { n += name.text == text; });
        return n;
    }
    void trip(std::uint8_t destination, glm::vec3 from = {10.0f, 5.0f, 10.0f}) {
        send(glitches::EnterDevRoom{from, destination});
        frames(1);
    }
};

TEST(GlitchesTrips, TheNewerOfTwoTripsWinsAndARandomOneNeverRepeats) {
    Trips t;
    const Entity me = t.walker({10.0f, 5.0f, 10.0f});
    t.send(glitches::EnterDevRoom{{0.0f, 0.0f, 0.0f}, 3});
    t.send(glitches::EnterDevRoom{{0.0f, 0.0f, 0.0f}, 2});
    t.frames(1);
    EXPECT_EQ(t.g().last_destination, 2u);
    EXPECT_EQ(t.g().dev_room_trips, 1u);
    EXPECT_EQ(t.where(me), glm::vec3(-300.0f, -414.0f, 24.0f));
    EXPECT_EQ(t.world().get<eng::LinearVelocity>(me)->value, glm::vec3(0.0f, -4.0f, 0.0f));
    EXPECT_EQ(t.g().levels_built, 1u << 2);
    EXPECT_TRUE(t.noticed("THIS IS THE POOL ROOMS"));

    Trips fresh;
    fresh.walker({0.0f, 5.0f, 0.0f});
    fresh.trip(255);
    EXPECT_EQ(fresh.g().last_destination, 0u);
    std::set<std::uint8_t> seen;
    for (int i = 0; i < 24; ++i) {
        const std::uint8_t before = fresh.g().last_destination;
        fresh.trip(255);
        EXPECT_NE(fresh.g().last_destination, before);
        seen.insert(fresh.g().last_destination);
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(fresh.named("Out Of Bounds"), 1u);
    EXPECT_EQ(fresh.named("Developer's lunch"), 1u);
    EXPECT_EQ(fresh.named("Exit portal"), 5u);
    EXPECT_EQ(fresh.named("Test cube"), 15u);
}

TEST(GlitchesTrips, ACarArrivesAtItsOwnHeightAndTheWayHomeStandsAboveTheSea) {
    struct Case {
        std::uint8_t d;
        glm::vec3 on_foot;
        float driving;
    };
    const Case cases[] = {{0, {0.0f, -398.0f, 22.0f}, -414.0f},
                          {1, {276.0f, -418.8f, 24.0f}, -418.6f},
                          {2, {-300.0f, -414.0f, 24.0f}, -417.0f},
                          {3, {0.0f, -404.0f, 368.5f}, -414.0f},
                          {4, {0.0f, -410.0f, -294.2f}, -416.0f}};
    Trips t;
    const Entity me = t.walker({0.0f, 0.0f, 0.0f});
    const Entity car = t.body({0.0f, 0.0f, 0.0f});
    for (const Case& c : cases) {
        t.player().vehicle.reset();
        t.trip(c.d);
        EXPECT_EQ(t.where(me), c.on_foot) << int(c.d);
        t.player().vehicle = car;
        t.trip(c.d);
        EXPECT_EQ(t.where(car), glm::vec3(c.on_foot.x, c.driving, c.on_foot.z)) << int(c.d);
        EXPECT_EQ(t.where(me), c.on_foot) << "the person stays where he was";
    }
    EXPECT_EQ(glitches::return_point_at(nullptr, {5.0f, 99.0f, 6.0f}), glm::vec3(5.0f, 2.83f, 6.0f));
    const worldgen::IslandLayout deep = test::flat_layout(8, 8, -30.0f);
    EXPECT_FLOAT_EQ(glitches::return_point_at(&deep, {1.0f, 0.0f, 1.0f}).y, 2.83f);
    const worldgen::IslandLayout hill = test::flat_layout(8, 8, 12.0f);
    EXPECT_FLOAT_EQ(glitches::return_point_at(&hill, {1.0f, 0.0f, 1.0f}).y, 14.83f);
}

TEST(GlitchesTrips, ABodyWithoutPhysicsStillHearsOfItAndNoLunchWhenItWasTaken) {
    Trips t;
    const Entity ghost = t.world().spawn(placed_at({1.0f, 2.0f, 3.0f}));
    t.player().body = ghost;
    t.stats().feature_flags = 1;
    t.trip(0);
    EXPECT_TRUE(t.noticed("YOU HAVE LEFT THE GAME"));
    ASSERT_EQ(t.collected<glitches::FeatureSeen>().size(), 1u);
    EXPECT_EQ(t.collected<glitches::FeatureSeen>()[0].id, glitches::kOutOfBoundsFeature);
    EXPECT_TRUE(t.g().dev_room_built);
    EXPECT_EQ(t.named("Developer's lunch"), 0u);
    EXPECT_EQ(t.named("Out Of Bounds"), 1u);
    // No body at all: the message is used up and nothing changes.
    Trips none;
    none.trip(2);
    EXPECT_EQ(none.g().dev_room_trips, 0u);
    EXPECT_EQ(none.g().levels_built, 0u);
}

TEST(GlitchesTrips, PortalsReachAsFarAsTheirScaleAndNoFurtherBehind) {
    struct Case {
        std::uint8_t d;
        glm::vec3 offset;
        bool home;
    };
    const Case cases[] = {{1, {1.34f, 0.0f, 0.0f}, true},  {1, {1.36f, 0.0f, 0.0f}, false},
                          {1, {0.0f, 0.0f, 0.58f}, true},  {1, {0.0f, 0.0f, 0.59f}, false},
                          {0, {0.0f, 0.0f, 1.29f}, true},  {0, {0.0f, 0.0f, -1.31f}, false},
                          {3, {0.0f, 2.9f, 0.0f}, true},   {4, {2.1f, -2.1f, 1.0f}, true},
                          {2, {2.2f, 2.2f, 0.0f}, false}};
    for (const Case& c : cases) {
        Trips t;
        const Entity me = t.walker({40.0f, 0.0f, 40.0f});
        t.trip(c.d, {40.0f, 0.0f, 40.0f});
        const glm::vec3 home = t.g().return_point;
        t.clear();
        t.put(me, realities::kPortals[c.d].centre + c.offset);
        t.frames(1);
        EXPECT_EQ(t.where(me) == home, c.home) << int(c.d) << ": " << c.offset.x << ", " << c.offset.y << ", "
                                               << c.offset.z;
        EXPECT_EQ(t.noticed("WELCOME BACK TO THE GAME"), c.home);
        if (c.home) {
            EXPECT_EQ(t.world().get<eng::LinearVelocity>(me)->value, glm::vec3(0.0f));
        }
    }
}

TEST(GlitchesTrips, TheLunchPaysOnceAndFallsAreCaughtAtTheArrival) {
    Trips t;
    const Entity me = t.walker({0.0f, 0.0f, 0.0f});
    const Entity car = t.body({0.0f, 0.0f, 0.0f});
    t.trip(0);
    t.clear();
    t.put(me, {37.0f, -418.9f, -12.0f});
    t.frames(3);
    EXPECT_EQ(t.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(t.collected<economy::Earn>()[0].amount, 1000);
    EXPECT_TRUE(glitches::dev_lunch_taken(t.stats()));
    EXPECT_EQ(t.named("Developer's lunch"), 0u);

    // A fall in the Pool Rooms, on foot and in the car.
    t.trip(2);
    t.clear();
    t.put(me, {-300.0f, -441.0f, 0.0f});
    t.frames(1);
    EXPECT_EQ(t.where(me), glm::vec3(-300.0f, -414.0f, 24.0f));
    EXPECT_TRUE(t.noticed("TOO FAR. EVEN FOR US."));
    t.player().vehicle = car;
    t.put(car, {-300.0f, -441.0f, 0.0f});
    t.frames(1);
    EXPECT_EQ(t.where(car), glm::vec3(-300.0f, -417.0f, 24.0f));
    EXPECT_EQ(t.world().get<eng::LinearVelocity>(car)->value, glm::vec3(0.0f));

    // The mend: a car that flew off the Void's edge and left its box below the catch.
    t.trip(3);
    t.put(car, {140.0f, -600.0f, 330.0f});
    t.frames(1);
    EXPECT_EQ(t.where(car), glm::vec3(0.0f, -414.0f, 368.5f));
}

TEST(GlitchesTrips, NothingIsCaughtBeforeTheFirstTrip) {
    Trips t;
    const Entity me = t.walker({140.0f, -600.0f, 330.0f});
    t.g().levels_built = 1;  // something stands, but no trip was made
    t.frames(2);
    EXPECT_EQ(t.where(me), glm::vec3(140.0f, -600.0f, 330.0f));
}

// ---- the dummy

struct Dummy : Trips {
    Entity dummy = world().spawn(glitches::DevDummy{}, placed_at({-14.0f, -418.97f, -6.0f}), eng::LinearVelocity{},
                                 characters::Character{});
    glitches::DevDummy& state() { return *world().get_mut<glitches::DevDummy>(dummy); }
};

TEST(GlitchesDummy, StandsStillForTwoSecondsThenWandersWithinTwentyMetres) {
    Dummy d;
    d.frames(100);  // 1.6 s
    EXPECT_EQ(d.world().get<eng::LinearVelocity>(d.dummy)->value, glm::vec3(0.0f));
    for (int i = 0; i < 400; ++i) {
        d.frames(1);
        EXPECT_LE(glm::length(d.state().target), 20.0f);
    }
    EXPECT_GT(glm::length(d.world().get<eng::LinearVelocity>(d.dummy)->value), 0.1f);
    EXPECT_TRUE(d.collected<npc::Say>().empty()) << "nobody near, nothing said";
}

TEST(GlitchesDummy, SpeaksAtOnceWhenThePlayerComesThenEveryNineSeconds) {
    Dummy d;
    d.walker({-14.0f, -418.97f, -1.0f});
    d.frames(1);
    ASSERT_EQ(d.collected<npc::Say>().size(), 1u);
    const npc::Say& said = d.collected<npc::Say>()[0];
    EXPECT_EQ(said.speaker, d.dummy);
    EXPECT_FLOAT_EQ(said.height, 2.3f);
    EXPECT_NE(std::find(glitches::kDummyLines.begin(), glitches::kDummyLines.end(), said.text),
              glitches::kDummyLines.end());
    d.frames(560);  // 8.96 s
    EXPECT_EQ(d.collected<npc::Say>().size(), 1u);
    d.frames(4);
    EXPECT_EQ(d.collected<npc::Say>().size(), 2u);
    EXPECT_EQ(glitches::dummy_seed(12.3456), glitches::dummy_seed(12.3459));
    EXPECT_NE(glitches::dummy_seed(12.3456), glitches::dummy_seed(12.3466));
    EXPECT_EQ(glitches::dummy_seed(-5.0), 0x9E3779B97F4AACC5ull);
}

// ---- digging and hard landings

// The digging system alone: the layer's other systems draw from the same counter.
struct Dig : test::HeadlessApp {
    Dig() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<player::PlayerState>();
        insert_resource(Glitches{});
        add_message<glitches::EnterDevRoom>();
        add_systems(eng::Update, eng::systems<glitches::dig_through_world>());
        collect<common::Notify>().collect<glitches::EnterDevRoom>();
        world().resource_mut<player::PlayerState>()->body = me;
    }
    Entity me = world().spawn(placed_at({0.0f, 1.0f, 0.0f}), eng::LinearVelocity{});
    Glitches& g() { return *world().resource_mut<Glitches>(); }
    bool noticed(std::string_view text) {
        for (const common::Notify& n : collected<common::Notify>())
            if (n.text == text) return true;
        return false;
    }
    void put(glm::vec3 p) { *world().get_mut<eng::GlobalTransform>(me) = placed_at(p); }
    void punch(glm::vec3 where, std::optional<Entity> by = std::nullopt) {
        world().resource_mut<eng::Messages<common::Punch>>()->write(
            common::Punch{Entity{}, where, {}, {}, 1.0f, by ? by : std::optional<Entity>(me)});
        frames(1);
    }
    void fall(float vy) {
        world().get_mut<eng::LinearVelocity>(me)->value.y = vy;
        frames(1);
    }
    std::size_t trips() { return collected<glitches::EnterDevRoom>().size(); }
};

TEST(GlitchesDig, TheEleventhPunchInAColumnLeadsOutAndTheCountStartsOver) {
    Dig d;
    for (int i = 0; i < 4; ++i) d.punch({0.1f * float(i), 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 5u) << "the first punch makes it 2";
    EXPECT_FALSE(d.noticed("THE GROUND FEELS THIN HERE"));
    d.punch({0.0f, 0.0f, 1.59f});
    EXPECT_TRUE(d.noticed("THE GROUND FEELS THIN HERE"));
    for (int i = 0; i < 3; ++i) d.punch({0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(d.noticed("NEVER DIG STRAIGHT DOWN"));
    for (int i = 0; i < 2; ++i) d.punch({0.0f, 0.0f, 0.0f});
    // The eleventh from 5 m away only counts; the next from close by leads out.
    d.put({5.0f, 1.0f, 0.0f});
    d.punch({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 12u);
    EXPECT_EQ(d.trips(), 0u);
    d.put({1.0f, 1.0f, 0.0f});
    d.punch({0.0f, 0.0f, 0.0f});
    ASSERT_EQ(d.trips(), 1u);
    EXPECT_EQ(d.collected<glitches::EnterDevRoom>()[0].destination, 255u);
    EXPECT_TRUE(d.noticed("YOU DUG STRAIGHT DOWN"));
    EXPECT_EQ(d.g().dig_count, 0u);
    // Down there punches never count.
    d.put({0.0f, -419.0f, 0.0f});
    d.punch({0.0f, -420.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 0u);
    // Back home, the next punch in the same column has n = 0, the one after n = 1.
    d.put({1.0f, 1.0f, 0.0f});
    d.punch({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 1u);
    // Exactly 1.6 m away starts a new column.
    d.punch({1.6f, 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 2u);
    EXPECT_EQ(d.g().dig_column, glm::vec2(1.6f, 0.0f));
}

// Somebody else's fists, or fists nobody can name, dig nothing.
TEST(GlitchesDig, OnlyThePlayersOwnPunchesDig) {
    Dig d;
    const Entity stranger = d.world().spawn(placed_at({1.0f, 1.0f, 0.0f}));
    for (int i = 0; i < 14; ++i) d.punch({0.0f, 0.0f, 0.0f}, stranger);
    EXPECT_EQ(d.g().dig_count, 0u);
    d.world().resource_mut<eng::Messages<common::Punch>>()->write(common::Punch{Entity{}, {}, {}, {}, 1.0f});
    d.frames(1);
    EXPECT_EQ(d.g().dig_count, 0u);
    d.punch({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 2u) << "the player's first starts the column";
    EXPECT_EQ(d.trips(), 0u);
}

TEST(GlitchesDig, SwitchedOffItStillEatsThePunchesAndTracksTheFall) {
    Dig d;
    glitches::feature_toggles(*d.world().resource_mut<economy::Stats>()) |= 1u << glitches::kOutOfBoundsFeature;
    for (int i = 0; i < 14; ++i) d.punch({0.0f, 0.0f, 0.0f});
    EXPECT_EQ(d.g().dig_count, 0u);
    EXPECT_TRUE(d.collected<common::Notify>().empty());
    d.fall(-40.0f);
    EXPECT_FLOAT_EQ(d.g().last_vertical_speed, -40.0f);
    const std::uint64_t counter = d.g().rng_counter;
    d.fall(0.0f);
    EXPECT_EQ(d.g().rng_counter, counter);
    EXPECT_EQ(d.trips(), 0u);
    // Driving clears the remembered fall.
    d.fall(-40.0f);
    d.world().resource_mut<player::PlayerState>()->vehicle = d.world().spawn(placed_at({0.0f, 0.0f, 0.0f}));
    d.frames(1);
    EXPECT_EQ(d.g().last_vertical_speed, 0.0f);
}

TEST(GlitchesDig, EveryHardLandingDrawsAndAboutAThirdClipThrough) {
    Dig d;
    int clips = 0;
    for (int i = 0; i < 60; ++i) {
        d.fall(-35.0f);
        const std::uint64_t before = d.g().rng_counter;
        const std::size_t trips = d.trips();
        d.fall(-7.9f);
        EXPECT_EQ(d.g().rng_counter, before + 1);
        clips += d.trips() > trips;
    }
    EXPECT_GT(clips, 8);
    EXPECT_LT(clips, 35);
    EXPECT_TRUE(d.noticed("YOU CLIPPED THROUGH THE WORLD"));
    // A soft landing, or one in a level, never draws.
    const std::uint64_t before = d.g().rng_counter;
    d.fall(-33.0f);
    d.fall(0.0f);
    d.put({300.0f, -418.0f, 0.0f});
    d.fall(-50.0f);
    d.fall(0.0f);
    EXPECT_EQ(d.g().rng_counter, before);
}

}  // namespace
