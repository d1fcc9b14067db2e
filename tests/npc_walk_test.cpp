// Pedestrians walking and talking: stepping out of the way of cars, running from the
// player's, walking round walls, keeping their distance, hopping kerbs; chats, the scenes the
// player overhears and the greetings.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chatter/chatter.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "halloween_flag/halloween_flag.h"
#include "happenings_state/happenings_state.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "sky/sky.h"
#include "support/app.h"
#include "vehicles/vehicle.h"
#include "worldgen/geometry.h"
#include "worldgen/layout.h"

namespace {

police::Officer officer_in(eng::Entity car) {
    police::Officer o;
    o.car = car;
    return o;
}

using chatter::SpeakerKind;
using chatter::Topic;
using eng::Entity;

// Walking alone on a flat island with physics for its rays. Walkers are bare entities with
// no body, so they stay where they are put and their velocity shows what they want.
struct WalkWorld : test::HeadlessApp {
    WalkWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
        add_message<npc::Say>();
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        insert_resource(std::move(layout));
        init_resource<npc::NpcDirector>();
        insert_resource(player::PlayerState{});
        insert_resource(sky::Weather{});
        insert_resource(sky::TimeOfDay{0.5f, 1200.0f, 0.0f, 0});
        collect<npc::Say>();
        add_systems(eng::Update, eng::systems<npc::walk_pedestrians>());
    }
    // Standing at its target, in no hurry to wander or to speak.
    Entity walker(glm::vec3 at, std::optional<glm::vec2> target = std::nullopt) {
        npc::Pedestrian p;
        p.target = target.value_or(glm::vec2(at.x, at.z));
        p.home = p.target;
        p.wander_timer = 1000.0f;
        p.remark_cooldown = 1000.0f;
        return world().spawn(eng::Transform::from_translation(at), p, characters::Character{}, eng::LinearVelocity{},
                             npc::PedNav{});
    }
    Entity car(glm::vec3 at, glm::vec3 velocity, bool traffic) {
        const Entity e = world().spawn(eng::Transform::from_translation(at), vehicles::Vehicle{},
                                       eng::LinearVelocity{velocity});
        if (traffic) world().insert(e, npc::TrafficAi{});
        return e;
    }
    Entity wall(glm::vec3 centre, glm::vec3 size) {
        return world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Static,
                             eng::Transform::from_translation(centre));
    }
    // Something that a push moves, floating where it is put.
    Entity crate(glm::vec3 centre, glm::vec3 size) {
        return world().spawn(eng::Collider::cuboid(size.x, size.y, size.z), eng::RigidBody::Dynamic,
                             eng::GravityScale{0.0f}, eng::Transform::from_translation(centre));
    }
    Entity player_on_foot(glm::vec3 at) {
        const Entity e = world().spawn(eng::Transform::from_translation(at), player::Player{}, eng::LinearVelocity{});
        world().resource_mut<player::PlayerState>()->body = e;
        return e;
    }
    npc::Pedestrian& ped(Entity e) { return *world().get_mut<npc::Pedestrian>(e); }
    npc::PedNav& nav(Entity e) { return *world().get_mut<npc::PedNav>(e); }
    glm::vec3 velocity(Entity e) { return world().get<eng::LinearVelocity>(e)->value; }
    npc::NpcDirector& director() { return *world().resource_mut<npc::NpcDirector>(); }
    float now() { return world().resource<eng::Time>()->elapsed_secs(); }
    std::vector<npc::Say>& said() { return collected<npc::Say>(); }
};

std::string line(std::uint8_t kind, Topic topic) { return chatter::line_ref_text(kind, chatter::code(topic)); }
std::string own_line(Entity e, Topic topic) { return line(chatter::code(npc::personality_kind(e)), topic); }

TEST(PedestrianWalk, StepsAsideForCarsComingAtIt) {
    struct Case {
        const char* what;
        glm::vec3 at;
        glm::vec3 car_velocity;
        bool traffic;
        std::optional<glm::vec2> target;  // where it runs to; none: left alone
        float dodge;
    };
    // A car at the origin.
    const Case cases[] = {
        {"10 m ahead, 2 m beside the line: 5 m further out", {10, 0, 2}, {20, 0, 0}, false, glm::vec2(10, 7), 1.2f},
        {"the same on the other side", {10, 0, -2}, {20, 0, 0}, false, glm::vec2(10, -7), 1.2f},
        {"4 m beside the line", {10, 0, 4}, {20, 0, 0}, false, std::nullopt, 0.0f},
        {"behind the car", {-10, 0, 2}, {20, 0, 0}, false, std::nullopt, 0.0f},
        {"too far ahead", {13.5f, 0, 0.5f}, {20, 0, 0}, false, std::nullopt, 0.0f},
        {"a slow car that is no traffic", {10, 0, 2}, {2, 0, 0}, false, std::nullopt, 0.0f},
        // A waiting traffic car faces -Z.
        {"0.5 m in front of a waiting car", {0.5f, 0, -0.5f}, {0, 0, 0}, true, std::nullopt, 0.0f},
        {"5 m in front of a waiting car: 4.5 m aside, 1 m on", {0.5f, 0, -5}, {0, 0, 0}, true, glm::vec2(5, -6), 1.4f},
        {"in front of a waiting car, but 3 m off its line", {3, 0, -5}, {0, 0, 0}, true, std::nullopt, 0.0f},
        {"behind a waiting car", {0.5f, 0, 5}, {0, 0, 0}, true, std::nullopt, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkWorld app;
        app.car({0, 0, 0}, c.car_velocity, c.traffic);
        const Entity e = app.walker(c.at);
        app.nav(e).chat_timer = 1000.0f;  // no chats to move the target
        app.frames(1);
        const npc::Pedestrian& p = app.ped(e);
        EXPECT_FLOAT_EQ(p.dodge_timer, c.dodge);
        const glm::vec2 target = c.target.value_or(glm::vec2(c.at.x, c.at.z));
        EXPECT_NEAR(p.target.x, target.x, 1e-4f);
        EXPECT_NEAR(p.target.y, target.y, 1e-4f);
        if (!c.target) continue;
        EXPECT_LE(app.nav(e).chat_timer, 0.0f);  // a chat is broken off
        // It runs there at 5.5 m/s.
        app.frames(30);
        const glm::vec3 v = app.velocity(e);
        const glm::vec2 way = glm::normalize(*c.target - glm::vec2(c.at.x, c.at.z));
        EXPECT_NEAR(v.x, 5.5f * way.x, 1e-3f);
        EXPECT_NEAR(v.z, 5.5f * way.y, 1e-3f);
    }
}

TEST(PedestrianWalk, FleesThePlayersCarOnlyWhenItComesFast) {
    struct Case {
        const char* what;
        float speed;
        glm::vec3 at;
        float remark_cooldown;
        bool flees, shouts;
    };
    const Case cases[] = {
        {"6 m/s scares nobody", 6.0f, {10, 0, 1}, 0.0f, false, false},
        {"8 m/s toward it", 8.0f, {10, 0, 1}, 0.0f, true, true},
        {"8 m/s, but it has only just spoken", 8.0f, {10, 0, 1}, 2.0f, true, false},
        {"8 m/s away from it", 8.0f, {-10, 0, 1}, 0.0f, false, false},
        {"8 m/s, 17 m off", 8.0f, {17, 0, 1}, 0.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkWorld app;
        const Entity car = app.car({0, 0, 0}, {c.speed, 0, 0}, false);
        app.world().resource_mut<player::PlayerState>()->vehicle = car;
        const Entity e = app.walker(c.at);
        app.ped(e).remark_cooldown = c.remark_cooldown;
        app.frames(1);
        const npc::Pedestrian& p = app.ped(e);
        EXPECT_FLOAT_EQ(p.dodge_timer, c.flees ? 2.0f : 0.0f);
        if (c.flees) {
            EXPECT_NEAR(p.target.x, c.at.x, 1e-4f);
            EXPECT_NEAR(p.target.y, c.at.z + 20.0f, 1e-4f);
        }
        ASSERT_EQ(app.said().size(), c.shouts ? 1u : 0u);
        if (c.shouts) {
            EXPECT_EQ(app.said()[0].text, own_line(e, Topic::Flee));
            EXPECT_EQ(app.said()[0].speaker, e);
            EXPECT_FLOAT_EQ(app.said()[0].height, 2.2f);
            EXPECT_NEAR(p.remark_cooldown, 6.0f - 0.0f, 1e-4f);
        }
    }
}

TEST(PedestrianWalk, WalksRoundWallsByTheFirstFreeTurn) {
    struct Case {
        const char* what;
        std::vector<std::pair<glm::vec3, glm::vec3>> walls;  // centre, size
        std::optional<float> angle;  // none: boxed in
        bool loose = false;          // the walls are crates that a push moves
    };
    // It walks toward -Z; a turn of +0.6 heads to its left (-X).
    const Case cases[] = {
        {"a post ahead: the first turn of the list", {{{0, 0.5f, -1.5f}, {0.6f, 2, 0.2f}}}, 0.6f},
        {"a loose crate ahead, as a post", {{{0, 0.5f, -1.5f}, {0.6f, 2, 0.2f}}}, 0.6f, true},
        {"a loose crate ahead and to the left: the turn right",
         {{{-0.85f, 0.5f, -1.5f}, {2.3f, 2, 0.2f}}},
         -0.6f,
         true},
        {"a wall ahead and to the left: the turn right", {{{-0.85f, 0.5f, -1.5f}, {2.3f, 2, 0.2f}}}, -0.6f},
        {"a wide wall: the sharper turn", {{{0, 0.5f, -1.5f}, {6, 2, 0.2f}}}, 1.2f},
        {"walls all round",
         {{{0, 0.5f, -1}, {3, 2, 0.2f}}, {{0, 0.5f, 1}, {3, 2, 0.2f}}, {{-1, 0.5f, 0}, {0.2f, 2, 3}},
          {{1, 0.5f, 0}, {0.2f, 2, 3}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkWorld app;
        for (const auto& [centre, size] : c.walls) c.loose ? app.crate(centre, size) : app.wall(centre, size);
        app.frames(2);
        const Entity e = app.walker({0, 0, 0}, glm::vec2(0, -10));
        app.frames(1);
        const npc::PedNav& nav = app.nav(e);
        EXPECT_FLOAT_EQ(nav.probe_timer, 0.25f);
        if (c.angle) {
            EXPECT_FLOAT_EQ(nav.detour_angle, *c.angle);
            EXPECT_FLOAT_EQ(nav.detour_timer, 1.2f);
            EXPECT_EQ(app.director().detours_found, 1u);
            // The body turns with the detour.
            const glm::vec3 v = app.velocity(e);
            EXPECT_NEAR(std::atan2(-v.x, -v.z), *c.angle, 1e-3f);
        } else {
            EXPECT_EQ(app.director().detours_found, 0u);
            EXPECT_FLOAT_EQ(nav.detour_timer, 0.0f);
            EXPECT_NE(app.ped(e).target, glm::vec2(0, -10));
            EXPECT_LE(glm::length(app.ped(e).target), 12.0f);
        }
    }
}

TEST(PedestrianWalk, KeepsItsDistanceFromPeopleButNeverMovesThePlayer) {
    WalkWorld app;
    const Entity a = app.walker({0, 0, 0});
    const Entity b = app.walker({0.5f, 0, 0});
    const Entity c = app.walker({10, 0, 0});
    const Entity player = app.player_on_foot({10, 0, 0.5f});
    const Entity loner = app.walker({20, 0, 0});
    app.frames(10);
    // (1.1 - 0.5) × 2.2 away from the other.
    const glm::vec3 expected[] = {{-1.32f, 0, 0}, {1.32f, 0, 0}, {0, 0, -1.32f}, {0, 0, 0}, {0, 0, 0}};
    const Entity who[] = {a, b, c, player, loner};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const glm::vec3 v = app.velocity(who[i]);
        EXPECT_NEAR(v.x, expected[i].x, 1e-4f);
        EXPECT_NEAR(v.z, expected[i].z, 1e-4f);
    }
}

TEST(PedestrianWalk, FeelsEveryoneWithinArmsLengthWhateverOrderTheyCameIn) {
    // Far out along x, spawned right to left, with one just past arm's length along each axis
    // and two on one spot, who do not push each other.
    struct Spot {
        glm::vec2 at;
        glm::vec2 push;
    };
    constexpr float x = 3000.0f;
    constexpr float near = (1.1f - 0.4f) * 2.2f, farther = (1.1f - 0.8f) * 2.2f;
    const Spot spots[] = {
        {{x + 0.8f, 0.0f}, {near + 2.0f * farther, 0.0f}},
        {{x + 0.4f, 0.0f}, {-near + 2.0f * near, 0.0f}},
        {{x, 0.0f}, {-farther - near, 0.0f}},
        {{x, 0.0f}, {-farther - near, 0.0f}},
        {{x - 1.15f, 0.0f}, {0.0f, 0.0f}},
        {{x + 0.4f, 1.15f}, {0.0f, 0.0f}},
    };
    WalkWorld app;
    std::vector<Entity> who;
    for (const Spot& s : spots) who.push_back(app.walker({s.at.x, 0, s.at.y}));
    app.frames(20);
    for (std::size_t i = 0; i < who.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(app.velocity(who[i]).x, spots[i].push.x, 1e-3f);
        EXPECT_NEAR(app.velocity(who[i]).z, spots[i].push.y, 1e-3f);
    }
}

TEST(PedestrianWalk, HurriesOnTheRoadFromTheFrameItBecomesOne) {
    worldgen::IslandLayout layout;
    layout.seed = 1337;
    layout.ground_kinds.assign(layout.grid_width * layout.grid_rows, worldgen::GroundKind::Grass);
    WalkWorld app;
    app.world().insert_resource(std::move(layout));
    const Entity e = app.walker({0, 0, 0}, glm::vec2(0, 500));
    const auto paint = [&](glm::vec2 at, worldgen::GroundKind kind) {
        worldgen::IslandLayout& l = *app.world().resource_mut<worldgen::IslandLayout>();
        l.ground_kinds[worldgen::cell_index(l, at.x, at.y)] = kind;
    };
    const auto put = [&](glm::vec2 at) {
        app.world().get_mut<eng::Transform>(e)->translation = glm::vec3(at.x, 0, at.y);
    };
    const auto speed = [&] { return glm::length(glm::vec2(app.velocity(e).x, app.velocity(e).z)); };
    app.frames(10);
    EXPECT_NEAR(speed(), 1.7f, 1e-3f);
    // The road laid under it while it stands in the same cell.
    paint({0, 0}, worldgen::GroundKind::Road);
    app.frames(10);
    EXPECT_NEAR(speed(), 2.6f, 1e-3f);
    // Off it into the grass cells beyond, and onto a road elsewhere.
    put({30, 0});
    app.frames(10);
    EXPECT_NEAR(speed(), 1.7f, 1e-3f);
    paint({-40, 0}, worldgen::GroundKind::Road);
    put({-40, 0});
    app.frames(10);
    EXPECT_NEAR(speed(), 2.6f, 1e-3f);
}

TEST(PedestrianWalk, LeavesOfficersToThePolice) {
    WalkWorld app;
    const Entity officer = app.walker({0, 0, 0}, glm::vec2(20.0f, 0.0f));
    app.world().insert(officer, officer_in(Entity{99, 1}));
    const Entity walker = app.walker({0, 0, 30}, glm::vec2(20.0f, 30.0f));
    app.frames(10);
    EXPECT_EQ(app.velocity(officer), glm::vec3(0.0f));
    EXPECT_GT(app.velocity(walker).x, 1.0f);
}

TEST(PedestrianWalk, LeavesMarathonRunnersToTheirRace) {
    WalkWorld app;
    // Runners hold their start spot with a wander time that never runs out: steered back to it,
    // the pack would stall.
    const Entity runner = app.walker({0, 0, 0}, glm::vec2(20.0f, 0.0f));
    app.world().insert(runner, happenings::Runner{});
    const Entity walker = app.walker({0, 0, 30}, glm::vec2(20.0f, 30.0f));
    app.frames(10);
    EXPECT_EQ(app.velocity(runner), glm::vec3(0.0f));
    EXPECT_GT(app.velocity(walker).x, 1.0f);
}

TEST(PedestrianWalk, HopsUpAKerbButNotAStep) {
    struct Case {
        float kerb;
        float hop;
    };
    // A kerb 0.2 m high: sqrt(0.26 × 29.4).
    for (const Case c : {Case{0.2f, 2.7648f}, Case{0.5f, 0.0f}, Case{0.02f, 0.0f}}) {
        SCOPED_TRACE(c.kerb);
        WalkWorld app;
        app.wall({1.3f, c.kerb / 2, 0}, {2, c.kerb, 2});
        app.frames(2);
        const Entity e = app.walker({0, 0.83f, 0}, glm::vec2(10, 0));
        app.frames(1);
        EXPECT_NEAR(app.velocity(e).y, c.hop, 1e-3f);
    }
}

TEST(PedestrianWalk, AWalkerWithoutNavigationStandsForOneFrame) {
    WalkWorld app;
    const Entity e = app.walker({0, 0, 0}, glm::vec2(10, 0));
    app.world().remove<npc::PedNav>(e);
    app.frames(1);
    EXPECT_EQ(app.velocity(e), glm::vec3(0.0f));
    ASSERT_NE(app.world().get<npc::PedNav>(e), nullptr);
    app.frames(1);
    EXPECT_GT(app.velocity(e).x, 0.0f);
}

TEST(PedestrianTalk, ChatsWithNeighboursCloseEnough) {
    struct Case {
        const char* what;
        float apart;
        bool arrived;
        bool dodging;
        bool chats;
    };
    const Case cases[] = {
        {"standing 3.5 m apart", 3.5f, true, false, true},
        {"standing 4.5 m apart", 4.5f, true, false, false},
        {"walking past 3 m apart", 3.0f, false, false, false},
        {"walking past 2 m apart", 2.0f, false, false, true},
        {"standing close, but running", 2.0f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkWorld app;
        const auto target = [&](float x) {
            return c.arrived ? std::optional<glm::vec2>() : std::optional<glm::vec2>(glm::vec2(x, 500));
        };
        const Entity a = app.walker({0, 0, 0}, target(0));
        const Entity b = app.walker({c.apart, 0, 0}, target(c.apart));
        if (c.dodging)
            for (const Entity e : {a, b}) app.ped(e).dodge_timer = 1000.0f;
        bool chatted = false;
        for (int i = 0; i < 1200 && !chatted; ++i) {  // 19 s
            app.frames(1);
            chatted = app.director().chats > 0;
        }
        EXPECT_EQ(chatted, c.chats);
        if (!chatted) continue;
        // Both stand and face each other for the same 3 to 7 s.
        const float ta = app.nav(a).chat_timer, tb = app.nav(b).chat_timer;
        EXPECT_GT(std::max(ta, tb), 2.9f);
        EXPECT_LE(std::max(ta, tb), 7.0f);
        EXPECT_NEAR(ta, tb, 0.02f);
        const auto faces = [&](Entity e, float x_to) {
            const float yaw = app.world().get<characters::Character>(e)->target_yaw;
            return std::abs(-std::sin(yaw) - x_to) < 1e-3f;
        };
        EXPECT_TRUE(faces(a, 1.0f));
        EXPECT_TRUE(faces(b, -1.0f));
    }
}

// Two neighbours chatting within earshot of the player, until one of them opens a scene.
struct Overheard {
    WalkWorld app;
    Entity a, b, starter, partner;
    float opened = 0.0f;
    explicit Overheard(float player_at = 20.0f) {
        a = app.walker({0, 0, 0});
        b = app.walker({3, 0, 0});
        app.player_on_foot({player_at, 0, 0});
    }
    // The time of the next opening line, at most `within` seconds on.
    std::optional<float> next_opening(float within) {
        const float until = app.now() + within;
        while (app.now() < until) {
            app.said().clear();
            app.frames(1);
            for (const npc::Say& s : app.said()) {
                const bool natter = s.text == own_line(s.speaker, Topic::Natter);
                const bool pretext = s.text == line(chatter::code(SpeakerKind::Brawler), Topic::Pretext);
                if (!natter && !pretext) continue;
                starter = s.speaker;
                partner = starter == a ? b : a;
                opened = app.now();
                return opened;
            }
        }
        return std::nullopt;
    }
    // When the partner next speaks, within `within` seconds.
    std::optional<float> partner_speaks(float within) {
        const float until = app.now() + within;
        while (app.now() < until) {
            app.said().clear();
            app.frames(1);
            for (const npc::Say& s : app.said())
                if (s.speaker == partner) return app.now();
        }
        return std::nullopt;
    }
};

TEST(PedestrianTalk, ThePlayerOverhearsScenesWithTheirRepliesSecondsApart) {
    Overheard scene;
    std::vector<float> openings;
    while (openings.size() < 3) {
        const std::optional<float> at = scene.next_opening(120.0f);
        ASSERT_TRUE(at);
        openings.push_back(*at);
        const std::optional<float> reply = scene.partner_speaks(3.0f);
        ASSERT_TRUE(reply);
        EXPECT_GE(*reply - *at, 1.6f);
        EXPECT_LE(*reply - *at, 2.4f + 0.02f);
    }
    for (std::size_t i = 1; i < openings.size(); ++i) EXPECT_GE(openings[i] - openings[i - 1], 7.0f);

    // Far from the player the neighbours only chat.
    Overheard far(30.0f);
    EXPECT_FALSE(far.next_opening(60.0f));
    EXPECT_GT(far.app.director().chats, 0u);
}

TEST(PedestrianTalk, AReplyDueWhileRunningIsDropped) {
    Overheard scene;
    ASSERT_TRUE(scene.next_opening(120.0f));
    scene.app.ped(scene.partner).dodge_timer = 10.0f;
    EXPECT_FALSE(scene.partner_speaks(5.0f));
}

TEST(PedestrianTalk, GreetsThePlayerOnFootNowAndThen) {
    struct Case {
        const char* what;
        float distance;
        bool driving;
        bool greets;
    };
    const Case cases[] = {
        {"walking past at 5 m", 5.0f, false, true},
        {"6.5 m off", 6.5f, false, false},
        {"the player in a car", 5.0f, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WalkWorld app;
        app.player_on_foot({0, 0, 0});
        if (c.driving)
            app.world().resource_mut<player::PlayerState>()->vehicle = app.car({0, 0, -50}, {0, 0, 0}, false);
        const Entity e = app.walker({c.distance, 0, 0});
        app.ped(e).remark_cooldown = 0.0f;
        app.frames(1);
        ASSERT_EQ(app.said().size(), c.greets ? 1u : 0u);
        if (!c.greets) continue;
        EXPECT_EQ(app.said()[0].text, own_line(e, Topic::Idle));  // noon, dry
        EXPECT_EQ(app.said()[0].speaker, e);
        const float cooldown = app.ped(e).remark_cooldown;
        EXPECT_GE(cooldown, 12.0f);
        EXPECT_LT(cooldown, 25.0f);
        EXPECT_GT(app.world().get<characters::Character>(e)->wave, 0.0f);
        // Quiet until the cooldown has run out, then another word.
        app.said().clear();
        app.frames(static_cast<int>(std::floor((cooldown - 0.05f) / 0.016f)));
        EXPECT_TRUE(app.said().empty());
        app.frames(10);
        EXPECT_EQ(app.said().size(), 1u);
    }
}

TEST(PedestrianTalk, GreetingsTalkOfTheRainTheSeasonAndTheDark) {
    struct Case {
        const char* what;
        float time, rain;
        bool halloween;
        std::set<Topic> topics;  // every one of these comes up, and nothing else
    };
    const Case cases[] = {
        {"a dry noon", 0.5f, 0.0f, false, {Topic::Idle}},
        {"a dry midnight", 0.0f, 0.0f, false, {Topic::Idle, Topic::Night}},
        {"rain at noon", 0.5f, 0.8f, false, {Topic::Idle, Topic::Rain}},
        {"drizzle is no rain", 0.5f, 0.3f, false, {Topic::Idle}},
        {"a Halloween noon", 0.5f, 0.0f, true, {Topic::Idle, Topic::Halloween}},
        {"a rainy Halloween", 0.5f, 0.8f, true, {Topic::Idle, Topic::Rain, Topic::Halloween}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        halloween::SEASON_ON = c.halloween;
        WalkWorld app;
        app.world().resource_mut<sky::TimeOfDay>()->time = c.time;
        app.world().resource_mut<sky::Weather>()->rain = c.rain;
        app.player_on_foot({0, 0, 0});
        std::vector<Entity> crowd;
        for (int i = 0; i < 30; ++i) {
            const float angle = 0.2f * static_cast<float>(i);
            crowd.push_back(app.walker({3 * std::cos(angle), 0, 3 * std::sin(angle)}));
            app.ped(crowd.back()).remark_cooldown = 0.0f;
            app.nav(crowd.back()).chat_timer = 1000.0f;  // no scenes to overhear
        }
        app.frames(1);
        ASSERT_EQ(app.said().size(), crowd.size());
        std::set<Topic> heard;
        for (const npc::Say& s : app.said())
            for (const Topic t : {Topic::Idle, Topic::Night, Topic::Rain, Topic::Halloween})
                if (s.text == own_line(s.speaker, t)) heard.insert(t);
        EXPECT_EQ(heard, c.topics);
    }
    halloween::SEASON_ON = false;
}

TEST(PedestrianTalk, TheSunIsUpByDayAndDownByNight) {
    struct Case {
        float time, height;
    };
    // Noon: sin(π/2) / sqrt(1 + 0.1764); midnight the same below; sunrise and sunset on the horizon.
    for (const Case c : {Case{0.5f, 0.92198f}, Case{0.0f, -0.92198f}, Case{0.2f, 0.0f}, Case{0.8f, 0.0f}}) {
        SCOPED_TRACE(c.time);
        EXPECT_NEAR(sky::sun_height(c.time), c.height, 1e-4f);
    }
    // 0.9: an angle of 1.25π, under the horizon.
    EXPECT_LT(sky::sun_height(0.9f), -0.05f);
    EXPECT_GT(sky::sun_height(0.3f), 0.0f);
}

TEST(PedestrianTalk, EachPersonKeepsOnePersonality) {
    int locals = 0;
    constexpr int kPeople = 4000;
    for (std::uint32_t i = 0; i < kPeople; ++i) {
        const std::uint8_t kind = chatter::code(npc::personality_kind(Entity{i, 3}));
        EXPECT_EQ(kind, chatter::code(npc::personality_kind(Entity{i, 9})));  // the index decides
        EXPECT_LE(kind, chatter::code(SpeakerKind::Worker));
        locals += kind == chatter::code(SpeakerKind::Local);
    }
    EXPECT_NEAR(locals / double(kPeople), 0.45, 0.03);
}

}  // namespace
