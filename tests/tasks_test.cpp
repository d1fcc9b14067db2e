// The task list: the starters and the random offers, what each happening does to a task, the
// tracking of the player's driving, pay and skips, the posting rule, crates and beams.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "support/app.h"
#include "tasks/rules.h"
#include "tasks/systems.h"
#include "tasks/tasks.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;
using tasks::Task;
using tasks::TaskKind;

constexpr float kFrameSecs = 0.125f;  // exact in binary, so the timers land on whole frames
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

worldgen::Town town(std::string name, glm::vec2 at, worldgen::TownKind kind = worldgen::TownKind::Town) {
    worldgen::Town t;
    t.name = std::move(name);
    t.centre = at;
    t.radius = 90.0f;
    t.base_height = 7.0f;
    t.kind = kind;
    return t;
}

worldgen::Place place(std::string name, glm::vec2 at, worldgen::PlaceKind kind) {
    return worldgen::Place{std::move(name), at, kind};
}

// Flat ground at sea level with a few towns and every kind of place the catalogue aims at.
worldgen::IslandLayout small_island() {
    worldgen::IslandLayout l;
    l.seed = 1337;
    l.towns = {town("Puddleby", {0.0f, 0.0f}), town("Muckton", {600.0f, 0.0f}),
               town("Little Nowhere", {-900.0f, 300.0f}, worldgen::TownKind::Village)};
    l.places = {place("The Quarry", {400.0f, 400.0f}, worldgen::PlaceKind::Quarry),
                place("Cow Field", {-300.0f, -500.0f}, worldgen::PlaceKind::CowField),
                place("Big Ramp", {200.0f, -700.0f}, worldgen::PlaceKind::StuntRamp)};
    l.spawn_point = glm::vec3(10.0f, 2.0f, 20.0f);
    return l;
}

Task task(TaskKind kind, float goal = 1.0f) {
    Task t;
    t.kind = tasks::code(kind);
    t.goal = goal;
    t.title = "a task";
    return t;
}

std::vector<std::string> titles(const tasks::Tasks& list) {
    std::vector<std::string> out;
    for (const Task& t : list.tasks) out.push_back(t.title);
    return out;
}

// The plugin on a headless app, in play from the first frame, with the player on foot at the
// layout's spawn point.
struct TaskWorld : test::HeadlessApp {
    Entity body;

    explicit TaskWorld(worldgen::IslandLayout layout = small_island()) : HeadlessApp(std::chrono::milliseconds(125)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        with_key_and_mouse_state();
        add_message<economy::Earn>();
        init_resource<economy::Stats>();
        init_resource<common::UiFocus>();
        init_resource<player::PlayerState>();
        const glm::vec3 start = layout.spawn_point;
        insert_resource(std::move(layout));
        add_plugins(eng::TransformPlugin{}, tasks::TasksPlugin{});
        collect<common::Notify>().collect<economy::Earn>().collect<common::PlaySfx>().collect<common::SpawnFx>();
        body = world().spawn(eng::Transform::from_translation(start));
        world().resource_mut<player::PlayerState>()->body = body;
    }
    tasks::Tasks& list() { return *world().resource_mut<tasks::Tasks>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
    // Frames until the list has `n` tasks; the seconds of play that took.
    float until_listed(std::size_t n, int most = 200) {
        for (int i = 1; i <= most; ++i) {
            update();
            if (list().tasks.size() >= n) return static_cast<float>(i) * kFrameSecs;
        }
        return kNaN;
    }
    Entity vehicle(glm::vec3 at, float speed, vehicles::VehicleKind kind = vehicles::VehicleKind::PickupTruck) {
        vehicles::Vehicle v;
        v.forward_speed = speed;
        v.kind = kind;
        const Entity car = world().spawn(std::move(v), eng::Transform::from_translation(at));
        auto& state = *world().resource_mut<player::PlayerState>();
        state.vehicle = car;
        state.body.reset();
        return car;
    }
    void press_t() {
        keys().press(eng::KeyCode::KeyT);
        update();
        keys().release(eng::KeyCode::KeyT);
        keys().clear();
    }
    void send(common::GameEvent event) { world().write_message(std::move(event)); }
};

tasks::OfferContext context(const worldgen::IslandLayout& layout, std::uint32_t n, std::uint64_t rank = 0,
                            std::span<const Task> listed = {}) {
    tasks::OfferContext c;
    c.layout = &layout;
    c.listed = listed;
    c.player = layout.spawn_point;
    c.seed = layout.seed;
    c.xp = 900;
    c.rank = rank;
    c.n = n;
    c.tasks_done = 5;
    return c;
}

// --- Offering ---

TEST(Tasks, AFreshWorldOffersTheThreeStartersOneAndAHalfSecondsApart) {
    TaskWorld game;
    EXPECT_FLOAT_EQ(game.until_listed(1), 1.0f);
    EXPECT_FLOAT_EQ(game.until_listed(2), 1.5f);
    EXPECT_FLOAT_EQ(game.until_listed(3), 1.5f);
    EXPECT_EQ(titles(game.list()), (std::vector<std::string>{"Get In The Truck", "Tree Punching Certification",
                                                             "Speed Test (Unauthorised)"}));
    EXPECT_EQ(game.notices(),
              (std::vector<std::string>{"New task: Get In The Truck", "New task: Tree Punching Certification",
                                        "New task: Speed Test (Unauthorised)"}));
    for (const common::Notify& n : game.collected<common::Notify>()) EXPECT_EQ(n.kind, 2);
    const Task& speed = game.list().tasks[2];
    EXPECT_EQ(speed.kind, tasks::code(TaskKind::SpeedTest));
    EXPECT_FLOAT_EQ(speed.goal, 80.0f);
    EXPECT_EQ(speed.reward, 100);
    EXPECT_FALSE(speed.target);
    EXPECT_EQ(game.list().seed, 1337u);

    game.frames(40);
    EXPECT_EQ(game.list().tasks.size(), 3u) << "three open tasks block further offers";
    EXPECT_LT(game.list().offer_timer, 0.0f) << "the timer keeps running below zero meanwhile";
}

TEST(Tasks, StartersFollowTheOfferNumberAndTheSavedCompletions) {
    const worldgen::IslandLayout island = small_island();
    struct Case {
        const char* what;
        std::uint32_t n, done;
        std::optional<std::string> starter;
        std::uint32_t done_before = 0;  // of `done`, in an earlier run
    } cases[] = {
        {"offer 0 of a new player", 0, 0, "Get In The Truck"},
        {"offer 2 with two done", 2, 2, "Speed Test (Unauthorised)"},
        {"three done: offer 0 is already random", 0, 3, std::nullopt},
        {"a post took number 0: offer 1 is the second starter", 1, 0, "Tree Punching Certification"},
        {"past the starters", 3, 0, std::nullopt},
        {"the truck was had before the restart", 0, 1, "Tree Punching Certification", 1},
        {"two had before: offer 0 is the last starter", 0, 2, "Speed Test (Unauthorised)", 2},
        {"two had before: offer 1 is random", 1, 2, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        tasks::OfferContext ctx = context(island, c.n);
        ctx.tasks_done = c.done;
        ctx.done_before = c.done_before;
        const Task t = tasks::offer_for(ctx).task;
        if (c.starter)
            EXPECT_EQ(t.title, *c.starter) << c.what;
        else
            EXPECT_EQ(t.title, tasks::random_task(ctx).task.title) << c.what;
    }
}

// The list learns how many tasks earlier runs finished from the save's count as play begins,
// and only then: one finished in this run does not skip the next starter.
TEST(Tasks, TheStartersPickUpWhereTheSavedCountLeftThem) {
    const std::vector<std::string> starters{"Get In The Truck", "Tree Punching Certification",
                                            "Speed Test (Unauthorised)"};
    struct Case {
        const char* what;
        std::uint32_t saved;       // finished before this run
        std::uint32_t this_run;    // finished after play began, before the first offer
        std::size_t first;         // the first starter offered
        std::size_t starters;      // how many of the three are offered
    };
    for (const Case& c : {Case{"a fresh world", 0, 0, 0, 3}, Case{"the truck was had before", 1, 0, 1, 2},
                          Case{"two were had before", 2, 0, 2, 1},
                          Case{"one done in this run counts for the next start only", 0, 1, 0, 3}}) {
        SCOPED_TRACE(c.what);
        TaskWorld game;
        game.stats().tasks = c.saved;
        game.update();  // play begins: the list reads the save's count
        game.stats().tasks += c.this_run;
        ASSERT_FALSE(std::isnan(game.until_listed(3)));
        const std::vector<std::string> offered = titles(game.list());
        for (std::size_t i = 0; i < offered.size(); ++i) {
            if (i < c.starters)
                EXPECT_EQ(offered[i], starters[c.first + i]);
            else
                EXPECT_TRUE(std::find(starters.begin(), starters.end(), offered[i]) == starters.end())
                    << offered[i] << " is offered again";
        }
    }
}

TEST(Tasks, APostBeforeTheFirstOfferShiftsTheStarters) {
    TaskWorld game;
    eng::CommandQueue queue;
    eng::Commands commands(game.world(), queue);
    tasks::post_task(game.list(), task(TaskKind::Errand), commands);
    queue.apply(game.world());
    game.until_listed(2);
    EXPECT_EQ(game.list().tasks.back().title, "Tree Punching Certification");
}

TEST(Tasks, ACompletionOffersAgainTwoAndAHalfSecondsLaterWithoutItsKind) {
    TaskWorld game;
    game.stats().tasks = 10;  // random offers from the start
    game.until_listed(3);
    game.list().tasks[1].progress = game.list().tasks[1].goal;
    const std::uint8_t finished_kind = game.list().tasks[1].kind;
    game.update();
    ASSERT_TRUE(game.list().tasks[1].done);
    EXPECT_FLOAT_EQ(game.list().offer_timer, 2.5f - kFrameSecs) << "the offer ran after the completion";
    const float waited = game.until_listed(4);
    EXPECT_FLOAT_EQ(kFrameSecs + waited, 2.5f) << "counted from the frame of the completion";
    const Task& fresh = game.list().tasks.back();
    EXPECT_NE(fresh.kind, finished_kind) << "the finished task was still listed for the draw";
    game.frames(10);
    EXPECT_EQ(game.list().tasks.size(), 3u) << "the finished task left after its three seconds";
}

TEST(Tasks, TheContractsTaskIsOutsideTheLimit) {
    TaskWorld game;
    game.until_listed(3);
    game.frames(20);
    game.list().contract = game.list().tasks[0].id;
    EXPECT_FLOAT_EQ(game.until_listed(4), kFrameSecs) << "the timer was already below zero";
}

TEST(Tasks, EqualSeedOfferNumberAndXpGiveEqualTasks) {
    const worldgen::IslandLayout island = small_island();
    for (std::uint32_t n = 3; n < 40; ++n) {
        const tasks::Offer a = tasks::random_task(context(island, n, 4));
        const tasks::Offer b = tasks::random_task(context(island, n, 4));
        EXPECT_EQ(a.task.title, b.task.title);
        EXPECT_EQ(a.task.description, b.task.description);
        EXPECT_EQ(a.task.reward, b.task.reward);
        EXPECT_EQ(a.crate_at, b.crate_at);
    }
    // The draws' start mixes all three, so a different xp draws anew.
    EXPECT_NE(tasks::offer_seed(1337, 5, 900), tasks::offer_seed(1337, 5, 901));
    EXPECT_NE(tasks::offer_seed(1337, 5, 900), tasks::offer_seed(1338, 5, 900));
}

TEST(Tasks, RandomGoalsStayUnderTheirCapsAtAnyRank) {
    const worldgen::IslandLayout island = small_island();
    int airtime = 0, speed = 0, drive = 0;
    for (const std::uint64_t rank : {0ull, 10ull, 50ull})
        for (std::uint32_t n = 0; n < 600; ++n) {
            const Task t = tasks::random_task(context(island, n, rank)).task;
            switch (static_cast<TaskKind>(t.kind)) {
                case TaskKind::Airtime:
                    EXPECT_LE(t.goal, 5.0f);
                    ++airtime;
                    break;
                case TaskKind::SpeedTest:
                    EXPECT_LE(t.goal, 240.0f);
                    EXPECT_EQ(t.goal, std::round(t.goal));
                    ++speed;
                    break;
                case TaskKind::Drive:
                    EXPECT_LE(t.goal, 5000.0f);
                    ++drive;
                    break;
                default:
                    break;
            }
            EXPECT_GE(t.reward, 0) << t.title;
            EXPECT_FALSE(t.title.empty());
        }
    EXPECT_GT(airtime, 0);
    EXPECT_GT(speed, 0);
    EXPECT_GT(drive, 0);
}

TEST(Tasks, NoKindIsOfferedBesideItselfAndMiningIsOneKind) {
    const worldgen::IslandLayout island = small_island();
    std::vector<Task> listed = {task(TaskKind::Mine), task(TaskKind::SpeedTest), task(TaskKind::Delivery)};
    listed[0].kind = 3;  // gold
    for (std::uint32_t n = 0; n < 500; ++n) {
        const Task t = tasks::random_task(context(island, n, 5, listed)).task;
        EXPECT_FALSE(tasks::is_mine(t.kind)) << n;
        EXPECT_NE(t.kind, tasks::code(TaskKind::SpeedTest)) << n;
        EXPECT_NE(t.kind, tasks::code(TaskKind::Delivery)) << n;
    }
}

TEST(Tasks, KindsWhoseListsAreEmptyAreNotOffered) {
    worldgen::IslandLayout bare = small_island();
    bare.towns.clear();
    bare.places.clear();
    worldgen::IslandLayout no_villages = small_island();
    no_villages.towns.pop_back();
    for (std::uint32_t n = 0; n < 800; ++n) {
        const Task t = tasks::random_task(context(bare, n, 3)).task;
        for (const TaskKind k : {TaskKind::Demolition, TaskKind::Visit, TaskKind::Delivery, TaskKind::FuelPump})
            EXPECT_NE(t.kind, tasks::code(k)) << n;
        if (tasks::is_mine(t.kind) || t.kind == tasks::code(TaskKind::LaunchCow)) {
            EXPECT_FALSE(t.target);
        }
        EXPECT_NE(tasks::random_task(context(no_villages, n, 3)).task.kind, tasks::code(TaskKind::FuelPump)) << n;
    }
}

TEST(Tasks, OffersAimAtTheirPlaces) {
    const worldgen::IslandLayout island = small_island();
    bool quarry = false, delivery = false, fuel = false;
    for (std::uint32_t n = 0; n < 800; ++n) {
        const tasks::Offer o = tasks::random_task(context(island, n, 3));
        const Task& t = o.task;
        if (tasks::is_mine(t.kind)) {
            EXPECT_EQ(t.label, "Quarry");
            EXPECT_FLOAT_EQ(t.radius, 60.0f);
            quarry = true;
        }
        if (t.kind == tasks::code(TaskKind::Delivery)) {
            ASSERT_TRUE(t.target && o.crate_at);
            const float d = tasks::flat_distance(*t.target, island.spawn_point);
            // Within the ring, or the first town when no draw found one.
            EXPECT_TRUE((d >= 250.0f && d < 1300.0f) || t.label == "Puddleby") << t.label << " " << d;
            EXPECT_FLOAT_EQ(t.radius, 25.0f);
            const glm::vec3 off = *o.crate_at - island.spawn_point;
            EXPECT_LE(std::abs(off.x), 3.0f);
            EXPECT_LE(std::abs(off.z), 3.0f);
            EXPECT_FLOAT_EQ(off.y, 2.5f);
            delivery = true;
        }
        if (t.kind == tasks::code(TaskKind::FuelPump)) {
            EXPECT_EQ(t.label, "Little Nowhere");
            EXPECT_FLOAT_EQ(t.radius, 130.0f);
            EXPECT_FLOAT_EQ(t.target->y, 7.0f) << "the town's own height";
            fuel = true;
        }
    }
    EXPECT_TRUE(quarry && delivery && fuel);
}

// --- Progress ---

TEST(Tasks, HappeningsMoveTheirKindsOnly) {
    using namespace common::event;
    const glm::vec3 here{0.0f};
    struct Case {
        const char* what;
        Task before;
        common::GameEvent event;
        bool in_vehicle;
        float expect;
    };
    auto at = [](Task t, float progress) {
        t.progress = progress;
        return t;
    };
    Task pump = task(TaskKind::FuelPump);
    pump.target = glm::vec3(100.0f, 0.0f, 0.0f);
    pump.radius = 50.0f;
    Task wood = task(TaskKind::Mine);
    Task eleven = task(TaskKind::Mine);
    eleven.kind = 11;
    const Case cases[] = {
        {"a felled tree", task(TaskKind::FellTrees, 3.0f), TreeFelled{here, false}, false, 1.0f},
        {"town blocks", at(task(TaskKind::Demolition, 50.0f), 4.0f), Demolished{12, here, 0, false}, false, 16.0f},
        {"blocks of another body", task(TaskKind::Demolition, 50.0f), Demolished{12, here, 2, false}, false, 0.0f},
        {"longer air keeps the max", at(task(TaskKind::Airtime, 3.0f), 1.5f), Airtime{2.0f, here}, false, 2.0f},
        {"shorter air leaves it", at(task(TaskKind::Airtime, 3.0f), 1.5f), Airtime{1.0f, here}, false, 1.5f},
        {"NaN air leaves it", at(task(TaskKind::Airtime, 3.0f), 1.5f), Airtime{kNaN, here}, false, 1.5f},
        {"a crash", task(TaskKind::Crash, 90.0f), Crash{95.0f, here}, false, 95.0f},
        {"wood mined", at(wood, 1.0f), Mined{3, here, 0}, false, 4.0f},
        {"stone is not wood", wood, Mined{3, here, 1}, false, 0.0f},
        {"kind 11 mines nothing", eleven, Mined{3, here, 11}, false, 0.0f},
        {"a flip", task(TaskKind::Flip), Flip{here}, false, 1.0f},
        {"a splash at the wheel", task(TaskKind::Swim), Splash{here}, true, 1.0f},
        {"a splash on foot", task(TaskKind::Swim), Splash{here}, false, 0.0f},
        {"a cow launched", task(TaskKind::LaunchCow, 20.0f), Launched{"cow", 31.0f, here}, false, 31.0f},
        {"a gnome launched", task(TaskKind::LaunchCow, 20.0f), Launched{"gnome", 31.0f, here}, false, 0.0f},
        {"a pump in the circle", pump, Placed{"Fuel Pump", glm::vec3(140.0f, 30.0f, 0.0f)}, false, 1.0f},
        {"a pump outside it", pump, Placed{"Fuel Pump", glm::vec3(151.0f, 0.0f, 0.0f)}, false, 0.0f},
        {"a ramp by the pump site", pump, Placed{"Ramp", glm::vec3(100.0f, 0.0f, 0.0f)}, false, 0.0f},
        {"anything placed", task(TaskKind::Place, 6.0f), Placed{"Ramp", here}, false, 1.0f},
        {"an explosion", task(TaskKind::Explosions, 2.0f), Exploded{here}, false, 1.0f},
        {"a part lost", task(TaskKind::LoseParts, 2.0f), PartLost{here}, false, 1.0f},
        {"a wreck", task(TaskKind::Wreck), TotalLoss{here}, false, 1.0f},
        {"a jam", at(task(TaskKind::TrafficJam, 4.0f), 2.0f), TrafficJam{5, here}, false, 5.0f},
        {"a glitch", task(TaskKind::Glitches, 2.0f), GlitchSeen{here}, false, 1.0f},
        {"a flop", task(TaskKind::RagdollFlight, 12.0f), Flop{14.5f, 1.0f, here}, false, 14.5f},
        {"a NaN flop", at(task(TaskKind::RagdollFlight, 12.0f), 3.0f), Flop{kNaN, 1.0f, here}, false, 3.0f},
        {"a star", task(TaskKind::WantedStars, 3.0f), WantedUp{2, here}, false, 2.0f},
        {"a tree for a speed test", task(TaskKind::SpeedTest, 80.0f), TreeFelled{here, false}, false, 0.0f},
        {"an errand is its poster's", task(TaskKind::Errand), Flip{here}, false, 0.0f},
    };
    for (const Case& c : cases) {
        Task t = c.before;
        tasks::apply_event(t, c.event, c.in_vehicle);
        EXPECT_FLOAT_EQ(t.progress, c.expect) << c.what;
    }
}

TEST(Tasks, DrivingMovesTheTrackedKinds) {
    struct Case {
        const char* what;
        Task before;
        tasks::Driving driving;
        float expect;
    };
    auto at = [](Task t, float progress) {
        t.progress = progress;
        return t;
    };
    Task visit = task(TaskKind::Visit);
    visit.target = glm::vec3(50.0f, 0.0f, 0.0f);
    visit.radius = 40.0f;
    const glm::vec3 home{0.0f};
    const Case cases[] = {
        {"into a vehicle", task(TaskKind::EnterVehicle), {home, 0.0f, true, true}, 1.0f},
        {"still on foot", task(TaskKind::EnterVehicle), {home, 0.0f, false, true}, 0.0f},
        {"faster raises", at(task(TaskKind::SpeedTest, 80.0f), 40.0f), {home, 20.0f, true, true}, 72.0f},
        {"reversing counts its size", at(task(TaskKind::SpeedTest, 80.0f), 40.0f), {home, -20.0f, true, true}, 72.0f},
        {"slower never drops", at(task(TaskKind::SpeedTest, 80.0f), 40.0f), {home, 5.0f, true, true}, 40.0f},
        {"a NaN speed leaves it", at(task(TaskKind::SpeedTest, 80.0f), 40.0f), {home, kNaN, true, true}, 40.0f},
        {"driving adds the distance", at(task(TaskKind::Drive, 1000.0f), 10.0f), {home, 8.0f, true, true}, 11.0f},
        {"walking adds none", at(task(TaskKind::Drive, 1000.0f), 10.0f), {home, 8.0f, false, true}, 10.0f},
        {"the winged one aloft adds none", at(task(TaskKind::Drive, 1000.0f), 10.0f), {home, 8.0f, true, false}, 10.0f},
        {"a NaN speed adds none", at(task(TaskKind::Drive, 1000.0f), 10.0f), {home, kNaN, true, true}, 10.0f},
        {"inside the visit's circle", visit, {glm::vec3(20.0f, 90.0f, 0.0f), 0.0f, false, true}, 1.0f},
        {"outside it", visit, {glm::vec3(-1.0f, 0.0f, 0.0f), 0.0f, false, true}, 0.0f},
    };
    for (const Case& c : cases) {
        Task t = c.before;
        tasks::track_task(t, c.driving, kFrameSecs);
        EXPECT_FLOAT_EQ(t.progress, c.expect) << c.what;
    }
}

TEST(Tasks, DrivingRaisesTopSpeedAndDistanceAndTheWingedOneCountsOnItsWheels) {
    struct Case {
        vehicles::VehicleKind kind;
        std::uint64_t grounded;
        float drive;
    } cases[] = {
        {vehicles::VehicleKind::PickupTruck, 0, 2.5f},
        {vehicles::VehicleKind::WashingMachine, 0, 0.0f},
        {vehicles::VehicleKind::WashingMachine, 3, 2.5f},
    };
    for (const Case& c : cases) {
        TaskWorld game;
        game.update();
        game.list().tasks.push_back(task(TaskKind::Drive, 1000.0f));
        const Entity car = game.vehicle(glm::vec3(0.0f), 20.0f, c.kind);
        game.world().get_mut<vehicles::Vehicle>(car)->grounded_wheels = c.grounded;
        game.update();
        EXPECT_FLOAT_EQ(game.list().tasks[0].progress, c.drive);
        EXPECT_FLOAT_EQ(game.stats().topspeed, 72.0f);
        EXPECT_FLOAT_EQ(game.stats().distance, 2.5f);
    }
}

TEST(Tasks, AFinishedTaskPaysOnceAndLeavesAfterThreeSeconds) {
    TaskWorld game;
    game.update();
    Task t = task(TaskKind::Flip);
    t.title = "Do A Flip";
    t.reward = 154;
    game.list().tasks.push_back(t);
    game.list().offer_timer = 100.0f;
    game.send(common::event::Flip{glm::vec3(0.0f)});
    game.update();
    const Task& done = game.list().tasks[0];
    EXPECT_TRUE(done.done);
    EXPECT_FLOAT_EQ(done.timer, 3.0f);
    EXPECT_EQ(game.stats().tasks, 1u);
    EXPECT_EQ(game.list().finished, 1u);
    game.frames(3);
    ASSERT_EQ(game.collected<economy::Earn>().size(), 1u);
    const economy::Earn& pay = game.collected<economy::Earn>()[0];
    EXPECT_EQ(pay.reason, "TASK: Do A Flip");
    EXPECT_EQ(pay.amount, 154);
    EXPECT_FALSE(pay.at);
    EXPECT_FALSE(pay.chaos);
    EXPECT_EQ(game.notices(), std::vector<std::string>{"USEFUL THING DONE: Do A Flip"});
    ASSERT_EQ(game.collected<common::SpawnFx>().size(), 1u);
    const common::SpawnFx& fx = game.collected<common::SpawnFx>()[0];
    EXPECT_EQ(fx.kind, common::FxKind::Confetti);
    EXPECT_EQ(fx.count, 70u);
    EXPECT_EQ(fx.at, small_island().spawn_point + glm::vec3(0.0f, 2.5f, 0.0f));
    EXPECT_EQ(game.collected<common::PlaySfx>().at(0).sound, common::Sfx::Success);
    // The next offer (a starter) came 2.5 s after the completion, beside the finished task.
    game.frames(20);
    EXPECT_EQ(titles(game.list()), (std::vector<std::string>{"Do A Flip", "Get In The Truck"}))
        << "shown as done for three seconds";
    game.frames(1);
    EXPECT_EQ(titles(game.list()), std::vector<std::string>{"Get In The Truck"});
}

TEST(Tasks, NaNProgressOrGoalNeverCompletes) {
    for (const auto& [progress, goal] : {std::pair{kNaN, 1.0f}, std::pair{1.0f, kNaN}}) {
        TaskWorld game;
        game.update();
        Task t = task(TaskKind::Errand, goal);
        t.progress = progress;
        game.list().tasks.push_back(t);
        game.update();
        EXPECT_FALSE(game.list().tasks[0].done);
    }
}

TEST(Tasks, TSkipsTheFirstOpenTaskForTwentyFiveDollars) {
    struct Case {
        std::int64_t money;
        bool ui_open;
        bool skips;
        std::vector<std::string> notices;
    } cases[] = {
        {25,
         false,
         true,
         {"Skipped 'Get In The Truck' (-$25). Someone else will do it. Nobody "
          "will do it."}},
        {24, false, false, {"REROLL COSTS $25. YOU ARE BROKE."}},
        {500, true, false, {}},
    };
    for (const Case& c : cases) {
        TaskWorld game;
        game.until_listed(3);
        game.list().tasks[0].id = 70;  // a call-out or the contract's would go first all the same
        game.list().contract = 70;
        game.stats().money = c.money;
        game.world().resource_mut<common::UiFocus>()->ui_open = c.ui_open;
        game.collected<common::Notify>().clear();
        game.press_t();
        EXPECT_EQ(game.list().tasks.size(), c.skips ? 2u : 3u) << c.money;
        EXPECT_EQ(game.stats().money, c.skips ? 0 : c.money);
        EXPECT_EQ(game.notices(), c.notices);
        if (c.skips) {
            EXPECT_FLOAT_EQ(game.list().offer_timer, 0.2f);
        }
    }
}

TEST(Tasks, ASkipWithNothingOpenChargesNothing) {
    TaskWorld game;
    game.update();
    Task t = task(TaskKind::Flip);
    t.done = true;
    t.timer = 2.0f;
    game.list().tasks.push_back(t);
    game.list().offer_timer = 100.0f;
    game.press_t();
    EXPECT_EQ(game.stats().money, 250);
    EXPECT_TRUE(game.notices().empty());
}

// --- Posting ---

TEST(Tasks, APostMakesRoomByItsRuleAndTakesCrateAndBeamAlong) {
    eng::World world;
    auto with = [](TaskKind kind, float progress, bool done = false) {
        Task t = task(kind, 10.0f);
        t.progress = progress;
        t.done = done;
        t.title = std::to_string(tasks::code(kind)) + "@" + std::to_string(progress);
        return t;
    };
    struct Case {
        const char* what;
        std::vector<Task> before;
        tasks::Room room;
        std::optional<std::size_t> dropped;
    } cases[] = {
        {"the first barely started",
         {with(TaskKind::Flip, 5.0f), with(TaskKind::Drive, 1.0f), with(TaskKind::Swim, 0.0f),
          with(TaskKind::Place, 0.0f)},
         tasks::Room::SparePosted,
         1},
        {"posted kinds are spared",
         {with(TaskKind::Fare, 0.0f), with(TaskKind::Errand, 0.0f), with(TaskKind::Job, 0.0f),
          with(TaskKind::Place, 0.0f)},
         tasks::Room::SparePosted,
         3},
        {"the world's events spare none",
         {with(TaskKind::Fare, 0.0f), with(TaskKind::Place, 0.0f), with(TaskKind::Flip, 9.0f),
          with(TaskKind::Swim, 9.0f)},
         tasks::Room::AnyKind,
         0},
        {"done ones stay",
         {with(TaskKind::Flip, 0.0f, true), with(TaskKind::Swim, 5.0f), with(TaskKind::Place, 5.0f),
          with(TaskKind::Crash, 5.0f)},
         tasks::Room::SparePosted,
         std::nullopt},
        {"three make no room",
         {with(TaskKind::Flip, 0.0f), with(TaskKind::Swim, 0.0f), with(TaskKind::Place, 0.0f)},
         tasks::Room::SparePosted,
         std::nullopt},
    };
    for (const Case& c : cases) {
        const Entity crate = world.spawn(eng::Name{"Cargo"});
        const Entity beam = world.spawn(tasks::Beam{});
        tasks::Tasks list;
        list.tasks = c.before;
        if (c.dropped) {
            list.tasks[*c.dropped].crate = crate;
            list.tasks[*c.dropped].beam = beam;
        }
        std::vector<std::string> expect = titles(list);
        if (c.dropped) expect.erase(expect.begin() + std::ptrdiff_t(*c.dropped));
        Task fresh = task(TaskKind::Visit);
        fresh.title = "new";
        fresh.progress = 0.9f;
        fresh.beam = Entity{99, 1};
        expect.push_back("new");
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        list.next_id = 12;
        EXPECT_EQ(tasks::post_task(list, fresh, commands, c.room), 12u) << c.what;
        queue.apply(world);
        EXPECT_EQ(titles(list), expect) << c.what;
        EXPECT_FLOAT_EQ(list.tasks.back().progress, 0.0f);
        EXPECT_FALSE(list.tasks.back().beam) << "the list makes the new task's beam itself";
        EXPECT_EQ(world.alive(crate), !c.dropped) << c.what;
        EXPECT_EQ(world.alive(beam), !c.dropped) << c.what;
    }
}

TEST(Tasks, PostsAndOffersTakeTheNextIdWhichWraps) {
    eng::World world;
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    tasks::Tasks list;
    list.next_id = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(tasks::post_task(list, task(TaskKind::Job), commands), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(list.next_id, 0u);
    EXPECT_EQ(tasks::post_task(list, task(TaskKind::Job), commands), 0u);

    EXPECT_TRUE(tasks::remove_task(list, 0, commands));
    EXPECT_FALSE(tasks::remove_task(list, 0, commands)) << "gone already";
    list.tasks[0].done = true;
    EXPECT_FALSE(tasks::remove_task(list, std::numeric_limits<std::uint32_t>::max(), commands))
        << "a finished task is the list's to remove";
}

// --- Crates and beams ---

TEST(Tasks, TheCrateDeliversInsideTheCircleAtAnyHeightAndCancelsWhenLost) {
    struct Case {
        const char* what;
        std::optional<glm::vec3> crate_at;  // none: the crate is gone
        bool paid;
    } cases[] = {
        {"24 m out, 80 m up", glm::vec3(524.0f, 80.0f, 0.0f), true},
        {"26 m out", glm::vec3(526.0f, 0.0f, 0.0f), false},
        {"blown up", std::nullopt, false},
    };
    for (const Case& c : cases) {
        TaskWorld game;
        game.update();
        game.list().offer_timer = 100.0f;
        Task t = task(TaskKind::Delivery);
        t.title = "Urgent Delivery";
        t.target = glm::vec3(500.0f, 3.0f, 0.0f);
        t.radius = 25.0f;
        t.reward = 300;
        const Entity crate =
            game.world().spawn(tasks::Cargo{}, eng::Transform::from_translation(c.crate_at.value_or(glm::vec3(0.0f))));
        t.crate = crate;
        game.list().tasks.push_back(t);
        if (!c.crate_at) game.world().despawn(crate);
        game.frames(2);
        const Task& after = game.list().tasks[0];
        EXPECT_EQ(after.done, c.paid || !c.crate_at) << c.what;
        EXPECT_EQ(game.stats().deliveries, c.paid ? 1u : 0u) << c.what;
        EXPECT_EQ(game.collected<economy::Earn>().size(), c.paid ? 1u : 0u) << c.what;
        if (c.paid) {
            EXPECT_FALSE(game.world().alive(crate)) << "delivered crates go";
        }
        if (!c.crate_at) {
            EXPECT_EQ(after.description, "The cargo has left this plane of existence. Task cancelled.");
            EXPECT_EQ(after.reward, 0);
            EXPECT_TRUE(game.notices().empty());
            EXPECT_TRUE(game.collected<common::PlaySfx>().empty());
            EXPECT_EQ(game.stats().tasks, 0u);
            game.frames(21);
            EXPECT_EQ(game.list().tasks.size(), 1u) << "still listed before three seconds";
            game.frames(1);
            EXPECT_TRUE(game.list().tasks.empty());
        }
    }
}

TEST(Tasks, AnOfferedDeliveryDropsItsCrateBesideThePlayer) {
    TaskWorld game;
    game.stats().tasks = 10;
    // Find an offer number whose draw is a delivery, and offer it.
    const worldgen::IslandLayout island = small_island();
    std::uint32_t n = 0;
    tasks::OfferContext c = context(island, 0);
    c.xp = 0;
    c.rank = 0;
    c.tasks_done = 10;
    for (;; ++n) {
        c.n = n;
        if (tasks::random_task(c).task.kind == tasks::code(TaskKind::Delivery)) break;
    }
    game.list().next_id = n;
    game.until_listed(1);
    game.update();
    const Task& t = game.list().tasks[0];
    ASSERT_EQ(t.kind, tasks::code(TaskKind::Delivery));
    ASSERT_TRUE(t.crate);
    const Entity crate = *t.crate;
    EXPECT_TRUE(game.world().has<tasks::Cargo>(crate));
    EXPECT_EQ(game.world().get<eng::Name>(crate)->text, "Cargo");
    EXPECT_EQ(game.world().get<common::Grabbable>(crate)->name, "cargo");
    EXPECT_EQ(game.world().get<eng::CollisionLayers>(crate)->memberships, 0x10u);
    EXPECT_FLOAT_EQ(game.world().get<eng::Mass>(crate)->value, 60.0f);
    EXPECT_EQ(game.world().get<eng::Transform>(crate)->scale, glm::vec3(1.1f));
    EXPECT_EQ(game.world().get<eng::Transform>(crate)->translation, *tasks::random_task(c).crate_at);
    ASSERT_TRUE(t.beam);
    game.list().offer_timer = 100.0f;
    game.press_t();
    EXPECT_FALSE(game.world().alive(crate)) << "a skip takes the crate";
    EXPECT_FALSE(game.world().alive(*t.beam)) << "and the beam";
}

TEST(Tasks, BeamsStandOnTargetsScaledByRadiusAndGoWhenTheTaskIsDone) {
    TaskWorld game;
    game.update();
    game.list().offer_timer = 100.0f;
    Task late = task(TaskKind::Errand);
    late.radius = 60.0f;
    game.list().tasks.push_back(late);
    Task events = task(TaskKind::Visit);
    events.radius = 20.0f;
    events.target = glm::vec3(-40.0f, 1.0f, 900.0f);
    events.id = 1;
    game.list().tasks.push_back(events);
    game.update();
    EXPECT_FALSE(game.list().tasks[0].beam) << "no target, no beam";
    ASSERT_TRUE(game.list().tasks[1].beam);

    game.list().tasks[0].target = glm::vec3(400.0f, 5.0f, 400.0f);
    game.update();
    ASSERT_TRUE(game.list().tasks[0].beam) << "a target set later gets its beam that frame";
    game.update();
    const struct {
        std::size_t task;
        float width;
    } expect[] = {{0, 7.5f}, {1, 2.5f}};
    for (const auto& e : expect) {
        const Task& t = game.list().tasks[e.task];
        const eng::Transform& at = *game.world().get<eng::Transform>(*t.beam);
        EXPECT_EQ(at.translation, *t.target);
        EXPECT_FLOAT_EQ(at.scale.x, e.width);
        EXPECT_FLOAT_EQ(at.scale.z, e.width);
        const float t_now = game.world().resource<eng::Time>()->elapsed_secs();
        EXPECT_FLOAT_EQ(at.scale.y, 1.0f + 0.05f * std::sin(3.0f * t_now));
        EXPECT_EQ(game.world().get<tasks::Beam>(*t.beam)->task, t.id);
        EXPECT_TRUE(game.world().has<eng::NotShadowCaster>(*t.beam));
    }
    const Entity beam = *game.list().tasks[1].beam;
    game.list().tasks[1].progress = 1.0f;
    game.update();
    EXPECT_TRUE(game.list().tasks[1].done);
    EXPECT_FALSE(game.list().tasks[1].beam);
    game.update();
    EXPECT_FALSE(game.world().alive(beam)) << "the beam goes with the completion, before the task leaves";
}

TEST(Tasks, TheBeamStandsOneHundredAndTwentyMetresAndTheCratesPatchGlows) {
    const meshgen::MeshBuilder crate = tasks::crate_model();
    float reddest = 0.0f;
    for (const glm::vec4& c : crate.colours) reddest = std::max(reddest, c.r);
    EXPECT_GT(reddest, 1.0f) << "the red patch keeps its brighter-than-full red";
    const meshgen::MeshBuilder beam = tasks::beam_model();
    float top = 0.0f;
    for (const glm::vec3& p : beam.positions) top = std::max(top, p.y);
    EXPECT_FLOAT_EQ(top, 120.0f);
    const eng::StandardMaterial light = tasks::beam_material();
    EXPECT_EQ(light.alpha_mode, eng::AlphaMode::Add);
    EXPECT_TRUE(light.unlit && light.double_sided && !light.fog_enabled);
}

}  // namespace
