// Street-race rivals: when a challenger turns up, the dare and its honk, the countdown, and
// how a race is won or lost.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "rivals/systems.h"
#include "support/app.h"

namespace {

using rivals::Rival;
using rivals::RivalState;
using vehicles::VehicleKind;

constexpr eng::Duration kStep = std::chrono::nanoseconds(15625000);  // 1/64 s

struct RaceWorld : test::HeadlessApp {
    eng::Entity mine;

    explicit RaceWorld(float road_length = 2000.0f) : test::HeadlessApp(kStep) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        init_resource<economy::Stats>();
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        worldgen::IslandLayout layout;
        layout.seed = 1337;
        worldgen::Road road;
        road.points = {{-road_length / 2.0f, 0.0f, 0.0f}, {road_length / 2.0f, 0.0f, 0.0f}};
        road.lengths = {0.0f, road_length};
        road.from = 0;
        road.to = 1;
        road.half_width = 4.0f;
        layout.roads.push_back(road);
        layout.towns.push_back(worldgen::Town{.name = "Soggy Bottom"});
        layout.towns.push_back(worldgen::Town{.name = "Little Mumbling"});
        insert_resource(std::move(layout));
        add_plugins(rivals::RivalsPlugin{});
        collect<common::Notify>();
        collect<feedback::Stamp>();
        collect<npc::Say>();
        collect<economy::Earn>();
        mine = car(VehicleKind::Hatchback, {0.0f, 0.0f, 0.0f}, {20.0f, 0.0f, 0.0f});
        player::PlayerState state;
        state.vehicle = mine;
        insert_resource(state);
    }

    static eng::GlobalTransform at(glm::vec3 p, glm::mat4 turn = glm::mat4(1.0f)) {
        return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), p) * turn};
    }
    eng::Entity car(VehicleKind kind, glm::vec3 p, glm::vec3 velocity = glm::vec3(0.0f)) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.half_extents = {0.9f, 0.7f, 2.2f};
        return world().spawn(v, at(p), eng::LinearVelocity{velocity});
    }
    // A challenger at `p` on the road, heading for the far town.
    eng::Entity rival(glm::vec3 p, RivalState state = RivalState::Approaching) {
        const eng::Entity e = car(VehicleKind::Supercar, p);
        Rival r;
        r.state = state;
        r.town = 1;
        r.stakes = 100;
        r.finish = {1000.0f, 0.0f, 0.0f};
        if (state == RivalState::Challenged) r.timer = 12.0f;
        world().insert(e, npc::TrafficAi{}, r);
        return e;
    }
    // A rival already racing, with its task on the list.
    eng::Entity racing(glm::vec3 p) {
        const eng::Entity e = rival(p, RivalState::Racing);
        tasks::Task race;
        race.title = "Street Race to Little Mumbling";
        race.kind = 28;
        race.reward = 100;
        tasks::Tasks& list = *world().resource_mut<tasks::Tasks>();
        race.id = list.next_id++;
        list.tasks.push_back(race);
        world().get_mut<Rival>(e)->task = race.id;
        return e;
    }
    void honk() { world().write_message(common::GameEvent{common::event::Honk{{0, 0, 0}, true}}); }
    void move(eng::Entity e, glm::vec3 p) { *world().get_mut<eng::GlobalTransform>(e) = at(p); }
    const Rival* rival_of(eng::Entity e) { return world().get<Rival>(e); }
    npc::TrafficAi& driver(eng::Entity e) { return *world().get_mut<npc::TrafficAi>(e); }
    std::vector<std::string> stamps() {
        std::vector<std::string> out;
        for (const feedback::Stamp& s : collected<feedback::Stamp>()) out.push_back(s.text);
        return out;
    }
    std::string last_said() { return collected<npc::Say>().empty() ? "" : collected<npc::Say>().back().text; }
    std::string last_notice() { return collected<common::Notify>().empty() ? "" : collected<common::Notify>().back().text; }
    tasks::Tasks& tasks() { return *world().resource_mut<tasks::Tasks>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
};

std::string racer_line(eng::Entity car, chatter::Topic topic) {
    return chatter::say_line_ref(car, chatter::code(chatter::SpeakerKind::Racer), chatter::code(topic), 2.7f).text;
}

TEST(RivalRules, DaresNameTheTownAndTheStakes) {
    EXPECT_EQ(rivals::challenge_line(5, "Soggy Bottom", 75), "NICE CAR. RACE YOU TO Soggy Bottom? $75 SAYS I WIN. (HONK!)");
    EXPECT_EQ(rivals::challenge_line(9, "Soggy Bottom", 150),
              "MY MUM SAYS I'M THE FASTEST DRIVER ON THE ISLAND. Soggy Bottom? $150? HONK.");
}

TEST(RivalRules, NoChallengeInTheWashingMachineTheBathtubAWreckOrBelow8) {
    struct Case { VehicleKind kind; bool wrecked; float speed; bool allowed; };
    for (const Case& c : {Case{VehicleKind::Hatchback, false, 8.0f, true}, Case{VehicleKind::Hatchback, false, 7.9f, false},
                          Case{VehicleKind::WashingMachine, false, 30.0f, false}, Case{VehicleKind::Bathtub, false, 30.0f, false},
                          Case{VehicleKind::Supercar, true, 30.0f, false}})
        EXPECT_EQ(rivals::challenge_allowed(c.kind, c.wrecked, c.speed), c.allowed) << int(c.kind) << " " << c.speed;
}

TEST(RivalRules, TheCountdownStampsOnItsCrossings) {
    struct Case { float before, after; const char* stamp; };
    for (const Case& c : {Case{2.1f, 2.0f, "2"}, Case{2.0f, 1.9f, nullptr}, Case{1.01f, 1.0f, "1"}, Case{2.5f, 0.5f, "1"},
                          Case{3.0f, 2.5f, nullptr}}) {
        const auto got = rivals::countdown_stamp(c.before, c.after);
        if (c.stamp) {
            ASSERT_TRUE(got) << c.before;
            EXPECT_STREQ(*got, c.stamp);
        } else {
            EXPECT_FALSE(got) << c.before;
        }
    }
}

TEST(RivalSpawn, AttemptsRunOnlyWhileDrivingBrisklyAndPoorRoadsRetryIn30) {
    struct Case { const char* what; VehicleKind kind; glm::vec3 at, velocity; float road; bool counted; float next; };
    for (const Case& c : {Case{"too slow", VehicleKind::Hatchback, {0, 0, 0}, {7, 0, 0}, 2000, false, 0.01f},
                          Case{"bathtub", VehicleKind::Bathtub, {0, 0, 0}, {20, 0, 0}, 2000, false, 0.01f},
                          Case{"off the road", VehicleKind::Hatchback, {0, 0, 13}, {20, 0, 0}, 2000, true, 30.0f},
                          Case{"road too short ahead", VehicleKind::Hatchback, {0, 0, 0}, {20, 0, 0}, 880, true, 30.0f}}) {
        RaceWorld app(c.road);
        app.world().despawn(app.mine);
        const eng::Entity mine = app.car(c.kind, c.at, c.velocity);
        app.world().resource_mut<player::PlayerState>()->vehicle = mine;
        app.world().resource_mut<rivals::RivalDirector>()->next_attempt = 0.01f;
        app.frames(1);
        const rivals::RivalDirector& d = *app.world().resource<rivals::RivalDirector>();
        EXPECT_EQ(d.challenges, c.counted ? 1u : 0u) << c.what;
        EXPECT_FLOAT_EQ(d.next_attempt, c.next) << c.what;
    }
}

TEST(RivalChallenge, UnansweredForTwelveSecondsItCallsYouACowardAndDrivesOn) {
    RaceWorld app;
    const eng::Entity r = app.rival({0.0f, 0.0f, 10.0f});
    app.frames(1);
    ASSERT_EQ(app.rival_of(r)->state, RivalState::Challenged);
    EXPECT_EQ(app.last_notice(), "STREET RACE TO Little Mumbling? HONK (H) TO ACCEPT");
    EXPECT_EQ(app.last_said(), rivals::challenge_line(r.bits(), "Little Mumbling", 100));
    app.frames(64 * 11);
    EXPECT_TRUE(app.rival_of(r));
    EXPECT_FLOAT_EQ(app.driver(r).pull_over_timer, 1.0f);
    app.frames(64);
    EXPECT_FALSE(app.rival_of(r));
    EXPECT_EQ(app.last_said(), racer_line(r, chatter::Topic::Coward));
    EXPECT_FLOAT_EQ(app.driver(r).cruise_speed, 14.0f);
    EXPECT_FLOAT_EQ(app.driver(r).pull_over_timer, 0.0f);
}

TEST(RivalChallenge, AHonkCountsWithin60AndDrivingPast150EndsIt) {
    struct Case { float gap; bool honk; bool rival_left; RivalState state; };
    for (const Case& c : {Case{59.0f, true, true, RivalState::Countdown}, Case{61.0f, true, true, RivalState::Challenged},
                          Case{151.0f, false, false, RivalState::Challenged}}) {
        RaceWorld app;
        const eng::Entity r = app.rival({0.0f, 0.0f, c.gap}, RivalState::Challenged);
        if (c.honk) app.honk();
        app.frames(1);
        ASSERT_EQ(app.rival_of(r) != nullptr, c.rival_left) << c.gap;
        if (c.rival_left) {
            EXPECT_EQ(app.rival_of(r)->state, c.state) << c.gap;
        }
    }
}

TEST(RivalChallenge, TheCountdownStampsThreeTwoOneGoAndStartsTheRace) {
    RaceWorld app;
    const eng::Entity r = app.rival({0.0f, 0.0f, 10.0f}, RivalState::Challenged);
    app.honk();
    app.frames(64 * 3 + 2);
    EXPECT_EQ(app.stamps(), (std::vector<std::string>{"3", "2", "1", "GO!"}));
    ASSERT_TRUE(app.rival_of(r));
    ASSERT_EQ(app.rival_of(r)->state, RivalState::Racing);
    EXPECT_EQ(app.last_said(), racer_line(r, chatter::Topic::Taunt));
    EXPECT_FLOAT_EQ(app.driver(r).cruise_speed, 34.0f);
    EXPECT_FLOAT_EQ(app.driver(r).hurry_timer, 60.0f);
    EXPECT_FLOAT_EQ(app.driver(r).pull_over_timer, 0.0f);
    ASSERT_EQ(app.tasks().tasks.size(), 1u);
    const tasks::Task& race = app.tasks().tasks[0];
    EXPECT_EQ(race.title, "Street Race to Little Mumbling");
    EXPECT_EQ(race.description, "Beat the rival to Little Mumbling (the end of this road). $100 on it.");
    EXPECT_EQ(race.kind, 28);
    EXPECT_EQ(race.reward, 100);
    EXPECT_EQ(app.rival_of(r)->task, race.id);
}

TEST(RivalChallenge, StartingARaceDropsAtMostOneBarelyStartedOrdinaryTask) {
    struct Case { std::vector<std::pair<std::uint8_t, float>> kinds_progress; std::vector<std::uint8_t> kept; };
    for (const Case& c : {Case{{{27, 0.0f}, {5, 0.5f}, {3, 0.0f}, {4, 0.0f}}, {27, 5, 4, 28}},
                          Case{{{27, 0.0f}, {28, 0.0f}, {29, 0.0f}, {5, 0.3f}}, {27, 28, 29, 5, 28}},
                          Case{{{3, 0.0f}, {4, 0.0f}, {5, 0.0f}}, {3, 4, 5, 28}}}) {
        RaceWorld app;
        for (const auto& [kind, progress] : c.kinds_progress) {
            tasks::Task t;
            t.kind = kind;
            t.progress = progress;
            t.id = app.tasks().next_id++;
            app.tasks().tasks.push_back(t);
        }
        app.rival({0.0f, 0.0f, 10.0f}, RivalState::Challenged);
        app.honk();
        app.frames(64 * 3 + 2);
        std::vector<std::uint8_t> kinds;
        for (const tasks::Task& t : app.tasks().tasks) kinds.push_back(t.kind);
        EXPECT_EQ(kinds, c.kept);
    }
}

TEST(RivalApproach, GivesUpAfter40SecondsOrBeyond250Metres) {
    struct Case { float age; float gap; bool gave_up; };
    for (const Case& c : {Case{40.5f, 100.0f, true}, Case{10.0f, 251.0f, true}, Case{10.0f, 100.0f, false}}) {
        RaceWorld app;
        const eng::Entity r = app.rival({0.0f, 0.0f, c.gap});
        app.world().get_mut<Rival>(r)->age = c.age;
        app.frames(1);
        EXPECT_EQ(app.rival_of(r) == nullptr, c.gave_up) << c.age << " " << c.gap;
    }
}

TEST(RivalRace, WinsAndLossesAndWhatTheyPay) {
    enum class How { FinishOnFoot, Flipped, Wrecked, OffTheRoad, TaskPruned, TooOld, Broke };
    struct Case { How how; bool won; std::int64_t money_after, taken; };
    for (const Case& c : {Case{How::FinishOnFoot, true, 250, 0}, Case{How::Flipped, true, 250, 0}, Case{How::Wrecked, true, 250, 0},
                          Case{How::OffTheRoad, false, 150, 100}, Case{How::TaskPruned, false, 150, 100},
                          Case{How::TooOld, false, 150, 100}, Case{How::Broke, false, 0, 30}}) {
        RaceWorld app;
        const eng::Entity r = app.racing({100.0f, 0.0f, 0.0f});
        switch (c.how) {
            case How::FinishOnFoot: {
                const eng::Entity body = app.world().spawn(RaceWorld::at({980.0f, 5.0f, 20.0f}));
                player::PlayerState& p = *app.world().resource_mut<player::PlayerState>();
                p.vehicle.reset();
                p.body = body;
                break;
            }
            case How::Flipped:
                *app.world().get_mut<eng::GlobalTransform>(r) = RaceWorld::at(
                    {100.0f, 0.0f, 0.0f}, glm::rotate(glm::mat4(1.0f), 1.6f, glm::vec3(0.0f, 0.0f, 1.0f)));
                break;
            case How::Wrecked: app.world().get_mut<vehicles::Vehicle>(r)->wrecked = true; break;
            case How::OffTheRoad: app.driver(r).road = 3; break;
            case How::TaskPruned: app.tasks().tasks.clear(); break;
            case How::TooOld: app.world().get_mut<Rival>(r)->age = 400.0f; break;
            case How::Broke: app.stats().money = 30; app.world().get_mut<Rival>(r)->age = 400.0f; break;
        }
        app.frames(1);
        EXPECT_FALSE(app.rival_of(r)) << int(c.how);
        EXPECT_EQ(app.stats().money, c.money_after) << int(c.how);
        if (c.won) {
            ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
            EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "STREET RACE WON (Little Mumbling)");
            EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 100);
            EXPECT_EQ(app.stamps(), std::vector<std::string>{"WINNER!"});
            EXPECT_EQ(app.stats().streetraces, 1u);
            EXPECT_EQ(app.last_said(), racer_line(r, chatter::Topic::Lost));
            ASSERT_EQ(app.tasks().tasks.size(), 1u);
            EXPECT_EQ(app.tasks().tasks[0].reward, 0);
            EXPECT_EQ(app.tasks().tasks[0].progress, app.tasks().tasks[0].goal);
        } else {
            EXPECT_TRUE(app.collected<economy::Earn>().empty());
            EXPECT_EQ(app.last_notice(),
                      "THE RIVAL GOT TO Little Mumbling FIRST. -$" + std::to_string(c.taken))
                << int(c.how);
            EXPECT_TRUE(app.tasks().tasks.empty());
            EXPECT_EQ(app.last_said(), racer_line(r, chatter::Topic::Won));
        }
    }
}

}  // namespace
