// Bystanders who notice: heads turning to incidents, the player, talkers and the car;
// filming; flinching at the horn; jumping out of the car's way. The system runs alone on
// fixture people, and each case builds the scene before the first frame, which scans at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "aware/aware.h"
#include "characters/characters.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feed/feed.h"
#include "juice/juice.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using chatter::Topic;
using eng::Entity;
namespace ev = common::event;

glm::vec3 up(float y) { return {0.0f, y, 0.0f}; }

struct Street : test::HeadlessApp {
    Street() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<feed::Post>();
        init_resource<player::PlayerState>();
        init_resource<chatter::ChatterState>();
        collect<npc::Say>();
        collect<feed::Post>();
        add_systems(eng::Update, eng::systems<aware::update_bystanders>());
    }

    // A person whose entity passes `wanted` (any by default), standing at `at`.
    Entity person(glm::vec3 at, const std::function<bool(Entity)>& wanted = {}, bool pedestrian = true) {
        for (;;) {
            const Entity e = world().spawn_empty();
            if (wanted && !wanted(e)) continue;
            world().insert(e, eng::Transform::from_translation(at), eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)},
                           characters::Character{});
            if (pedestrian) world().insert(e, npc::Pedestrian{}, npc::PedNav{});
            return e;
        }
    }
    Entity keen(glm::vec3 at) { return person(at, aware::attentive); }
    Entity dull(glm::vec3 at) { return person(at, [](Entity e) { return !aware::attentive(e); }); }
    Entity player_on_foot(glm::vec3 at) {
        const Entity e = world().spawn(eng::Transform::from_translation(at),
                                       eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}, player::Player{});
        world().resource_mut<player::PlayerState>()->body = e;
        return e;
    }
    Entity drive(glm::vec3 at, glm::vec3 velocity, bool siren = false) {
        vehicles::Vehicle v;
        v.siren_on = siren;
        v.controller = vehicles::kPlayer;
        const Entity e = world().spawn(eng::Transform::from_translation(at),
                                       eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}, v,
                                       eng::LinearVelocity{velocity});
        world().resource_mut<player::PlayerState>()->vehicle = e;
        return e;
    }
    void happen(common::GameEvent e) { world().resource_mut<eng::Messages<common::GameEvent>>()->write(std::move(e)); }
    void honk(glm::vec3 at, bool by_player = true) { happen(ev::Honk{at, by_player}); }

    characters::Character& who(Entity e) { return *world().get_mut<characters::Character>(e); }
    npc::Pedestrian& ped(Entity e) { return *world().get_mut<npc::Pedestrian>(e); }
    std::optional<glm::vec3> look(Entity e) { return who(e).look_at; }
    std::vector<npc::Say>& says() { return collected<npc::Say>(); }
    std::vector<npc::Say> says_on(Topic topic) {
        std::vector<npc::Say> out;
        for (const npc::Say& s : says())
            if (s.text == chatter::line_ref_text(chatter::code(npc::personality_kind(s.speaker)), chatter::code(topic)))
                out.push_back(s);
        return out;
    }
    // Frames until the next scan has run: scans come every 0.2 s of 16 ms frames.
    void next_scan() { frames(13); }
    void wait(float seconds) { frames(static_cast<int>(std::ceil(seconds / 0.016f))); }
};

// ---- incidents -----------------------------------------------------------------------------

TEST(Bystanders, SixIncidentsAreRememberedForNineSecondsAndASeventhIsNot) {
    Street app;
    // Seven crashes 300 m apart, one watcher 10 m from each.
    std::vector<Entity> watchers;
    for (int i = 0; i < 7; ++i) {
        const glm::vec3 at(300.0f * i, 0, 0);
        app.happen(i % 2 ? common::GameEvent{ev::Crash{50.0f, at}} : common::GameEvent{ev::Exploded{at}});
        watchers.push_back(app.person(at + glm::vec3(0, 0, 10)));
    }
    app.frames(1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(app.look(watchers[i]), glm::vec3(300.0f * i, 1, 0)) << i;
    EXPECT_EQ(app.look(watchers[6]), std::nullopt) << "the list was full";
    app.wait(9.0f);
    app.next_scan();
    for (const Entity w : watchers) EXPECT_EQ(app.look(w), std::nullopt) << "forgotten after 9 s";
}

TEST(Bystanders, EveryKindOfIncidentTurnsHeadsWithinSeventyMetresAndNoOtherHappening) {
    struct Case {
        const char* what;
        common::GameEvent event;
        bool looked;
    };
    const glm::vec3 at(0, 0, 0);
    const Case cases[] = {
        {"crash", ev::Crash{40.0f, at}, true},   {"flip", ev::Flip{at}, true},
        {"explosion", ev::Exploded{at}, true},   {"wreck", ev::TotalLoss{at}, true},
        {"meteor", ev::MeteorLanded{at}, true},  {"fire", ev::ForestFire{at}, true},
        {"a splash", ev::Splash{at}, false},     {"a stampede", ev::Stampede{at, 4}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Street app;
        const Entity near = app.dull({69.9f, 0, 0});
        const Entity far = app.dull({0, 0, 70.0f});
        app.happen(c.event);
        app.frames(1);
        EXPECT_EQ(app.look(near), c.looked ? std::optional(up(1.0f)) : std::nullopt)
            << "even a person who minds nobody else looks";
        EXPECT_EQ(app.look(far), std::nullopt);
    }
}

TEST(Bystanders, OfTwoIncidentsAtOneDistanceTheFirstIsLookedAt) {
    Street app;
    app.happen(ev::Flip{{10, 0, 0}});
    app.happen(ev::Flip{{-10, 0, 0}});
    const Entity p = app.person({0, 0, -0.5f});
    app.frames(1);
    EXPECT_EQ(app.look(p), glm::vec3(10, 1, 0));
    EXPECT_EQ(aware::nearest_incident({{{10, 0, 0}, 9.0f}, {{-10, 0, 0}, 9.0f}}, {0, 0, 0}), 0u);
    EXPECT_EQ(aware::nearest_incident({{{10, 0, 0}, 9.0f}, {{-9, 0, 0}, 9.0f}}, {0, 0, 0}), 1u);
}

// Whether this person passes the filming draw in the first nine seconds of play.
bool films(Entity e) { return aware::attentive(e) && juice::unit_hash(static_cast<std::uint32_t>(e.bits())) < 0.25f; }

TEST(Bystanders, OneFilmingLineEveryTwelveSecondsThoughAnyKeenOneRaisesAnArm) {
    Street app;
    const Entity first = app.person({10, 0, 0}, films);
    const Entity second = app.person({-10, 0, 0}, films);
    const Entity far = app.person({0, 0, 46}, films);
    app.happen(ev::Exploded{{0, 0, 0}});
    app.frames(1);
    EXPECT_GE(app.who(first).wave, 1.5f - 0.02f);
    EXPECT_GE(app.who(second).wave, 1.5f - 0.02f);
    EXPECT_EQ(app.who(far).wave, 0.0f) << "45 m is too far to film";
    const auto filming = app.says_on(Topic::Filming);
    ASSERT_EQ(filming.size(), 1u);
    EXPECT_EQ(filming[0].speaker, first);
    EXPECT_FLOAT_EQ(filming[0].height, 2.3f);
    // The clock's first second draws R = u(0) = 0: the post goes out.
    ASSERT_EQ(app.collected<feed::Post>().size(), 1u);
    EXPECT_EQ(app.collected<feed::Post>()[0].text, "got it all on video. you're welcome");
    // A fresh blast within twelve seconds films without a word.
    app.wait(5.0f);
    app.happen(ev::Exploded{{0, 0, 0}});
    app.next_scan();
    EXPECT_EQ(app.says_on(Topic::Filming).size(), 1u);
}

// ---- the horn ------------------------------------------------------------------------------

TEST(Bystanders, TheHornStartlesTheTwoNearestPedestriansButNoOfficer) {
    Street app;
    const Entity officer = app.person({1, 0, 0});
    app.world().insert(officer, police::Officer{});
    const Entity a = app.person({0, 0, 3});
    const Entity tie = app.person({3, 0, 0});  // as near as `a`, visited later
    const Entity b = app.person({-2, 0, 0});
    const Entity far = app.person({0, 0, 14});
    const Entity passerby = app.person({0, 0, -1}, {}, false);  // a character who walks no street
    app.honk({0, 0, 0});
    app.frames(1);
    const auto answers = app.says_on(Topic::HonkedAt);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].speaker, b);
    EXPECT_EQ(answers[1].speaker, a);
    for (const Entity e : {a, b}) {
        EXPECT_GE(app.who(e).arms_forward, 0.5f);
        EXPECT_GE(app.who(e).squash, 0.35f);
    }
    for (const Entity e : {tie, officer, far, passerby}) EXPECT_EQ(app.who(e).squash, 0.0f);
}

TEST(Bystanders, TheHornIsAnsweredOnceInOnePointSixSecondsAndOnlyThePlayers) {
    struct Case {
        const char* what;
        float gap;  // s after the first honk
        bool by_player;
        std::size_t answers;
    };
    for (const Case& c : {Case{"1 s later", 1.0f, true, 1}, Case{"1.6 s later", 1.62f, true, 2},
                          Case{"another driver", 3.0f, false, 1}}) {
        SCOPED_TRACE(c.what);
        Street app;
        app.person({2, 0, 0});
        app.honk({0, 0, 0});
        app.frames(1);
        app.wait(c.gap - 0.016f);
        app.honk({0, 0, 0}, c.by_player);
        app.frames(1);
        EXPECT_EQ(app.says_on(Topic::HonkedAt).size(), c.answers);
    }
    // A honk without a scan leaves the look target on the horn.
    Street app;
    const Entity p = app.person({2, 0, 0});
    app.frames(3);
    app.honk({0, 0, 0});
    app.frames(1);
    EXPECT_EQ(app.look(p), up(1.0f));
}

// ---- looking at the player, talkers and the car -------------------------------------------

TEST(Bystanders, KeenPeopleLookAtThePlayerThenTalkersThenTheCar) {
    Street app;
    app.player_on_foot({0, 0, 0});
    const Entity keen = app.keen({11.9f, 0, 0});
    const Entity dull = app.dull({11.9f, 0, 0.1f});
    const Entity beyond = app.keen({0, 0, 12.5f});
    app.frames(1);
    EXPECT_EQ(app.look(keen), up(0.7f));
    EXPECT_EQ(app.look(dull), std::nullopt);
    EXPECT_EQ(app.look(beyond), std::nullopt);

    // Somebody talks 6 m from `beyond`; the newest utterance wins, never its own.
    auto& said = app.world().resource_mut<chatter::ChatterState>()->utterances;
    said.push_back({keen, {0, 0, 18}, 0.0f});
    said.push_back({beyond, {0, 0, 13}, 0.0f});
    said.push_back({dull, {0, 0, 6.6f}, 0.0f});
    app.next_scan();
    EXPECT_EQ(app.look(beyond), glm::vec3(0, 0.6f, 6.6f));
    EXPECT_EQ(app.look(dull), std::nullopt);
}

TEST(Bystanders, TheCarIsWatchedFromSixteenMetresOrThirtyFiveWhenFastOrWailing) {
    struct Case {
        const char* what;
        float speed;
        bool siren;
        float distance;
        bool looks;
    };
    const Case cases[] = {
        {"slow, near", 15.0f, false, 15.9f, true},  {"slow, far", 15.0f, false, 16.1f, false},
        {"fast, far", 15.1f, false, 34.9f, true},   {"fast, too far", 20.0f, false, 35.1f, false},
        {"siren standing", 0.0f, true, 34.9f, true}, {"no siren standing", 0.0f, false, 20.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Street app;
        app.drive({0, 0, 0}, {0, 0, -c.speed}, c.siren);  // driving away from the watcher
        const Entity keen = app.keen({0, 0, c.distance});
        const Entity dull = app.dull({0, 0, c.distance});
        app.frames(1);
        EXPECT_EQ(app.look(keen), c.looks ? std::optional(up(1.0f)) : std::nullopt);
        EXPECT_EQ(app.look(dull), std::nullopt);
    }
}

// ---- dodging -------------------------------------------------------------------------------

TEST(Bystanders, PeopleAheadOfAFastCarRunSevenMetresAside) {
    struct Case {
        const char* what;
        glm::vec3 at;
        glm::vec3 velocity;
        bool dodges;
        glm::vec2 target;
    };
    // The car stands at the origin heading along +x.
    const Case cases[] = {
        {"on the line: to (-hz, hx)", {5, 0, 0}, {10, 0, 0}, true, {5, 7}},
        {"left of it stays left", {5, 0, -1}, {10, 0, 0}, true, {5, -8}},
        {"right of it stays right", {5, 0, 1}, {10, 0, 0}, true, {5, 8}},
        {"at 5 m/s", {5, 0, 0}, {5, 0, 0}, false, {}},
        {"driving away", {-5, 0, 0}, {10, 0, 0}, false, {}},
        {"beside the path", {3, 0, 4}, {10, 0, 0}, false, {}},
        {"9 m ahead", {9, 0, 0}, {10, 0, 0}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Street app;
        app.drive({0, 0, 0}, c.velocity);
        const Entity p = app.person(c.at);
        app.frames(1);
        const npc::Pedestrian& ped = app.ped(p);
        EXPECT_EQ(ped.dodge_timer > 0.0f, c.dodges);
        if (!c.dodges) continue;
        EXPECT_NEAR(ped.target.x, c.target.x, 1e-4f);
        EXPECT_NEAR(ped.target.y, c.target.y, 1e-4f);
        EXPECT_FLOAT_EQ(ped.dodge_timer, 1.6f);
        EXPECT_EQ(app.world().get<npc::PedNav>(p)->chat_timer, 0.0f) << "the car's path is no place to stand";
        EXPECT_GE(app.who(p).arms_forward, 1.0f);
    }
}

TEST(Bystanders, TalkersRunnersOfficersAndTheUnstreetedDoNotDodge) {
    struct Case {
        const char* what;
        std::function<void(Street&, Entity)> setup;
    };
    const Case cases[] = {
        {"talking", [](Street& a, Entity e) { a.world().get_mut<npc::PedNav>(e)->chat_timer = 1.0f; }},
        {"already running", [](Street& a, Entity e) { a.ped(e).dodge_timer = 0.5f; }},
        {"an officer", [](Street& a, Entity e) { a.world().insert(e, police::Officer{}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Street app;
        app.drive({0, 0, 0}, {10, 0, 0});
        const Entity p = app.person({5, 0, 0});
        c.setup(app, p);
        const glm::vec2 before = app.ped(p).target;
        app.frames(1);
        EXPECT_EQ(app.ped(p).target, before);
    }
    // On foot there is no car to dodge, however fast the player runs.
    Street walking;
    const Entity runner = walking.player_on_foot({0, 0, 0});
    walking.world().insert(runner, eng::LinearVelocity{{10, 0, 0}});
    const Entity p = walking.person({5, 0, 0});
    walking.frames(1);
    EXPECT_EQ(walking.ped(p).dodge_timer, 0.0f);
    EXPECT_EQ(aware::dodge_target({5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0}), glm::vec2(5, 0)) << "no heading, no step";
}

TEST(Bystanders, TheClockSecondsSaturate) {
    EXPECT_EQ(aware::clock_seconds(-3.0), 0u);
    EXPECT_EQ(aware::clock_seconds(NAN), 0u);
    EXPECT_EQ(aware::clock_seconds(9.99), 9u);
    EXPECT_EQ(aware::clock_seconds(1e12), 4294967295u);
}

}  // namespace
