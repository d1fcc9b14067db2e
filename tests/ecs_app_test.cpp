// The application: systems and their parameters, passes, messages, commands, states,
// clocks and the error handler.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/diagnostics.h"
#include "engine/log.h"
#include "support/allocations.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

struct AppPos {
    float x = 0;
};
struct Hp {
    int value = 10;
};
struct Ping {
    int n;
};
struct Journal {
    std::vector<std::string> lines;
};

enum class Phase { Loading, Playing, Paused };

// A headless app stepped with a chosen frame length.
struct Headless : test::HeadlessApp {
    explicit Headless(eng::Duration frame = test::kFrame) : HeadlessApp(frame) { init_resource<Journal>(); }
};

Journal& journal(eng::App& app) { return *app.world().resource_mut<Journal>(); }

template <typename F>
eng::SystemConfigs sys(std::string name, F f) {
    return eng::system(std::move(name), std::move(f));
}

// ---- systems used by name in ordering tests ----
void first_step(eng::ResMut<Journal> j) { j->lines.push_back("first_step"); }
void second_step(eng::ResMut<Journal> j) { j->lines.push_back("second_step"); }
void third_step(eng::ResMut<Journal> j) { j->lines.push_back("third_step"); }
eng::Result failing_step() { return eng::make_error("the bridge is out"); }
void loop_a(eng::ResMut<Journal>) {}
void loop_b(eng::ResMut<Journal>) {}
void aliasing(eng::Query<AppPos&>, eng::Query<const AppPos&, const Hp&>) {}
void disjoint(eng::Query<AppPos&, eng::With<Hp>>, eng::Query<AppPos&, eng::Without<Hp>>) {}

// Plain systems that only look: they note each call in a global, which a system passed over
// with nothing to do never reaches.
struct Level {
    int n = 0;
};
std::vector<std::string> looked;
int look_frame = 0;
void looks_at_rows_and_pings(eng::Query<const Hp&> q, eng::MessageReader<Ping> r, eng::Res<Level> level) {
    looked.push_back(fmt::format("{}: {} rows, {} pings{}", look_frame, q.count(), r.read().size(),
                                 level.is_changed() ? ", level changed" : ""));
}
void looks_at_changes(eng::Query<const Hp&, eng::Changed<Hp>> q) {
    looked.push_back(fmt::format("{}: {} changed", look_frame, q.count()));
}

struct SomePlugin {
    void build(eng::App& app) const { app.init_resource<Journal>(); }
};

}  // namespace

TEST(EcsApp, PassesRunInFrameOrderAndStartupOnce) {
    Headless app(20ms);
    for (const eng::ScheduleLabel* l :
         {&eng::Last, &eng::PostUpdate, &eng::Update, &eng::FixedLast, &eng::FixedPostUpdate, &eng::FixedUpdate,
          &eng::FixedPreUpdate, &eng::FixedFirst, &eng::StateTransition, &eng::PreUpdate, &eng::First,
          &eng::PostStartup, &eng::Startup, &eng::PreStartup}) {
        app.add_systems(*l, sys(l->name, [n = l->name](eng::ResMut<Journal> j) { j->lines.push_back(n); }));
    }
    app.update();  // 20 ms: one fixed step of 15.625 ms
    app.update();  // 40 ms in all: two fixed steps
    const std::vector<std::string> expected{
        "PreStartup",     "Startup",   "PostStartup", "First",          "PreUpdate",       "StateTransition",
        "FixedFirst",     "FixedPreUpdate", "FixedUpdate", "FixedPostUpdate", "FixedLast",    "Update",
        "PostUpdate",     "Last",      "First",       "PreUpdate",      "StateTransition", "FixedFirst",
        "FixedPreUpdate", "FixedUpdate", "FixedPostUpdate", "FixedLast", "Update",         "PostUpdate",
        "Last"};
    EXPECT_EQ(journal(app).lines, expected);
}

TEST(EcsApp, OrderingIsConstraintsThenInsertionOrder) {
    Headless app;
    const eng::SystemSet late{"late"};
    app.add_systems(eng::Update, eng::systems<third_step>().in_set(late));
    app.add_systems(eng::Update, eng::systems<second_step>().before(late));
    app.add_systems(eng::Update, eng::systems<first_step>().before<second_step>());
    app.update();
    EXPECT_EQ(journal(app).lines, (std::vector<std::string>{"first_step", "second_step", "third_step"}));

    Headless chained;
    chained.add_systems(eng::Update, eng::systems<third_step, second_step, first_step>().chain());
    chained.update();
    EXPECT_EQ(journal(chained).lines, (std::vector<std::string>{"third_step", "second_step", "first_step"}));
}

TEST(EcsApp, SetsCarryOrderingAndConditionsForTheirSystems) {
    Headless app;
    const eng::SystemSet early{"early"}, gated{"gated"};
    bool open = false;
    app.configure_sets(eng::Update, eng::configure(gated).after(early).run_if(eng::condition("open", [&] { return open; })));
    app.add_systems(eng::Update, eng::systems<third_step>().in_set(gated));
    app.add_systems(eng::Update, eng::systems<first_step>().in_set(early));
    app.add_systems(eng::Update, eng::systems<second_step>().run_if(!eng::condition("open", [&] { return open; })));
    app.update();
    open = true;
    app.update();
    EXPECT_EQ(journal(app).lines, (std::vector<std::string>{"first_step", "second_step", "first_step", "third_step"}));
}

TEST(EcsApp, ChangeDetectionAcrossSystemsAndFrames) {
    // The writer marks the component in frame 1 only. A reader after it sees the change in the
    // same frame, a reader before it in the next frame; neither sees it twice.
    Headless app;
    eng::World& w = app.world();
    const eng::Entity e = w.spawn(AppPos{});
    int frame = 0;
    std::vector<std::pair<int, std::string>> seen;
    auto reader = [&](std::string who) {
        return [&, who](eng::Query<eng::Entity, eng::Changed<AppPos>> q) {
            for (eng::Entity x : q)
                if (x == e) seen.emplace_back(frame, who);
        };
    };
    app.add_systems(eng::Update, sys("before", reader("before")));
    app.add_systems(eng::Update, sys("writer", [&](eng::Query<eng::Mut<AppPos>> q) {
                                     if (frame == 1)
                                         for (eng::Mut<AppPos> p : q) p.write().x += 1;
                                 }));
    app.add_systems(eng::Update, sys("after", reader("after")));
    for (frame = 0; frame < 4; ++frame) app.update();
    // Frame 0: the spawn itself counts as a change for both readers' first run.
    const std::vector<std::pair<int, std::string>> expected{{0, "before"}, {0, "after"}, {1, "after"}, {2, "before"}};
    EXPECT_EQ(seen, expected);
}

TEST(EcsApp, MessagesLiveTwoFramesAndEachReaderSeesThemOnce) {
    struct Case {
        const char* name;
        bool reader_before_writer;
        int reader_every;  // the reader runs on frames divisible by this
        std::vector<std::pair<int, int>> expected;  // (frame read, message)
    };
    const std::vector<Case> cases{
        {"after the writer", false, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"before the writer", true, 1, {{1, 0}, {2, 1}, {3, 2}}},
        {"every other frame", false, 2, {{0, 0}, {2, 1}, {2, 2}}},
        {"every third frame: older ones are gone", false, 3, {{0, 0}, {3, 2}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headless app;
        app.add_message<Ping>();
        int frame = 0;
        std::vector<std::pair<int, int>> got;
        auto reader = sys("reader", [&](eng::MessageReader<Ping> r) {
            if (frame % c.reader_every != 0) return;
            for (const Ping& p : r.read()) got.emplace_back(frame, p.n);
        });
        auto writer = sys("writer", [&](eng::MessageWriter<Ping> wr) {
            if (frame < 4) wr.write(Ping{frame});
        });
        if (c.reader_before_writer) {
            app.add_systems(eng::Update, std::move(reader));
            app.add_systems(eng::Update, std::move(writer));
        } else {
            app.add_systems(eng::Update, std::move(writer));
            app.add_systems(eng::Update, std::move(reader));
        }
        for (frame = 0; frame < 4; ++frame) app.update();
        EXPECT_EQ(got, c.expected);
    }
}

TEST(EcsApp, AReaderThatStopsPartWayReadsTheRestNextFrameUntilTheyExpire) {
    // Writes five messages on frame 0, then takes two a frame.
    Headless app;
    app.add_message<Ping>();
    int frame = 0;
    std::vector<std::pair<int, int>> got;
    app.add_systems(eng::Update, sys("writer", [&](eng::MessageWriter<Ping> wr) {
                        if (frame == 0)
                            for (int i = 0; i < 5; ++i) wr.write(Ping{i});
                    }));
    app.add_systems(eng::Update, sys("slow reader", [&](eng::MessageReader<Ping> r) {
                        std::size_t taken = 0;
                        for (const Ping& p : r.unread()) {
                            if (taken == 2) break;
                            got.emplace_back(frame, p.n);
                            ++taken;
                        }
                        r.mark_read(taken);
                    }));
    for (frame = 0; frame < 4; ++frame) app.update();
    // The last one is gone by frame 2: a message lives for the frame it was written and the next.
    const std::vector<std::pair<int, int>> expected{{0, 0}, {0, 1}, {1, 2}, {1, 3}};
    EXPECT_EQ(got, expected);
}

TEST(EcsApp, AMessageGivenRoomTakesNoMemoryWhenItFirstComes) {
    // Registered with room for three a frame (or first without, then with it, as a second plugin
    // might), it writes them, turns over and holds a frame's back for the fixed step that comes
    // every other frame, without growing a buffer.
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "registered twice" : "registered once");
        eng::World w;
        if (twice) w.add_message<Ping>();
        eng::Messages<Ping>& m = w.add_message<Ping>(3);
        const std::uint64_t before = test::heap_allocations();
        for (int frame = 0; frame < 4; ++frame) {
            for (int i = 0; i < 3; ++i) m.write(Ping{i});
            w.update_messages();
            if (frame % 2 == 1) w.mark_messages_stepped();
        }
        EXPECT_EQ(test::heap_allocations() - before, 0u);
        EXPECT_EQ(m.end_id(), 12u);
    }
}

TEST(EcsApp, AMessageRegisteredTwiceKeepsOneBufferAndItsTwoFrames) {
    // Two plugins may both register a message they share; it must not turn over twice a frame.
    Headless app;
    app.add_message<Ping>();
    app.add_message<Ping>();
    int frame = 0;
    std::vector<std::pair<int, int>> got;
    app.add_systems(eng::Update, sys("writer", [&](eng::MessageWriter<Ping> wr) {
                        if (frame == 0) wr.write(Ping{7});
                    }));
    app.add_systems(eng::Update, sys("late reader", [&](eng::MessageReader<Ping> r) {
                        if (frame != 1) return;
                        for (const Ping& p : r.read()) got.emplace_back(frame, p.n);
                    }));
    for (frame = 0; frame < 3; ++frame) app.update();
    const std::vector<std::pair<int, int>> expected{{1, 7}};
    EXPECT_EQ(got, expected);
}

TEST(EcsApp, ASystemWithNothingToDoIsPassedOverYetSeesWhatComesEarlierInItsFrame) {
    // A system before them spawns, despawns, writes, pings and changes the level on the frames
    // asked (-1: never); the lookers run after it in the same frame.
    struct Case {
        const char* name;
        int spawn = -1, despawn = -1, ping = -1, level = -1, write = -1;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases{
        {"nothing there: never called", -1, -1, -1, -1, -1, {}},
        {"a row spawned this frame", 2, -1, -1, -1, -1,
         {"2: 1 rows, 0 pings", "2: 1 changed", "3: 1 rows, 0 pings", "4: 1 rows, 0 pings"}},
        {"a message written this frame, seen once", -1, -1, 2, -1, -1, {"2: 0 rows, 1 pings"}},
        {"a despawned row leaves it resting again", 1, 3, -1, -1, -1,
         {"1: 1 rows, 0 pings", "1: 1 changed", "2: 1 rows, 0 pings"}},
        {"a change while it rested counts as seen", 3, -1, -1, 1, -1,
         {"3: 1 rows, 0 pings", "3: 1 changed", "4: 1 rows, 0 pings"}},
        {"a change in its own frame is new", 3, -1, -1, 3, -1,
         {"3: 1 rows, 0 pings, level changed", "3: 1 changed", "4: 1 rows, 0 pings"}},
        {"only a written row wakes the change filter", 0, -1, -1, -1, 2,
         {"0: 1 rows, 0 pings, level changed", "0: 1 changed", "1: 1 rows, 0 pings", "2: 1 rows, 0 pings",
          "2: 1 changed",
          "3: 1 rows, 0 pings", "4: 1 rows, 0 pings"}},
    };
    for (const bool side_by_side : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (side_by_side ? ", side by side" : ""));
            Headless app;
            app.add_message<Ping>();
            app.init_resource<Level>();
            looked.clear();
            int held_calls = 0;
            eng::Entity spawned;
            auto driver = [&](eng::Commands cmds, eng::MessageWriter<Ping> wr, eng::ResMut<Level> level,
                              eng::Query<Hp&> hp) {
                if (look_frame == c.spawn) spawned = cmds.spawn(Hp{}).id();
                if (look_frame == c.despawn) cmds.entity(spawned).despawn();
                if (look_frame == c.ping) wr.write(Ping{1});
                if (look_frame == c.level) level->n += 1;
                if (look_frame == c.write)
                    for (Hp& h : hp) h.value += 1;
            };
            app.add_systems(eng::Update,
                            sys("driver", driver)
                                .add(eng::systems<looks_at_rows_and_pings, looks_at_changes>())
                                .add(sys("holds a count", [&](eng::Query<const Hp&>) { ++held_calls; }))
                                .chain());
            app.schedules().find(eng::Update)->set_parallel(side_by_side);
            for (look_frame = 0; look_frame < 5; ++look_frame) app.update();
            EXPECT_EQ(looked, c.expected);
            EXPECT_EQ(held_calls, 5) << "a closure that holds something runs every frame";
        }
    }
}

TEST(EcsApp, CommandsApplyWhenTheWritingSystemEnds) {
    Headless app;
    eng::Entity spawned;
    std::vector<std::string> notes;
    app.add_systems(eng::Update, sys("spawner", [&](eng::Commands cmds, eng::Query<const Hp&> q) {
                                     spawned = cmds.spawn(Hp{3}).id();
                                     cmds.insert_resource(AppPos{5});
                                     notes.push_back("in spawner: " + std::to_string(q.count()));
                                 }));
    app.add_systems(eng::Update, sys("looker", [&](eng::Query<const Hp&> q, std::optional<eng::Res<AppPos>> p) {
                                     notes.push_back("in looker: " + std::to_string(q.count()) +
                                                     (p ? " with resource" : ""));
                                 }));
    app.update();
    EXPECT_EQ(notes, (std::vector<std::string>{"in spawner: 0", "in looker: 1 with resource"}));
    EXPECT_EQ(app.world().get<Hp>(spawned)->value, 3);
}

TEST(EcsApp, AQueueGrownByOneBigBatchLetsItsMemoryGoOnceApplied) {
    // A frame's few commands keep their buffer for the next frame; the island's tens of
    // thousands of spawns must not keep theirs for the whole game.
    struct Case {
        int spawns;
        bool keeps_memory;
    };
    for (const Case& c : {Case{10, true}, Case{100000, false}}) {
        eng::World w;
        eng::CommandQueue queue;
        {
            eng::Commands commands(w, queue);
            for (int i = 0; i < c.spawns; ++i) commands.spawn(Hp{i});
        }
        queue.apply(w);
        EXPECT_EQ(w.query<const Hp&>().count(), std::size_t(c.spawns)) << c.spawns;
        EXPECT_EQ(queue.capacity() > 0, c.keeps_memory) << c.spawns;
        // A queue that let go still takes the next frame's commands.
        {
            eng::Commands commands(w, queue);
            commands.spawn(Hp{-1});
        }
        queue.apply(w);
        EXPECT_EQ(w.query<const Hp&>().count(), std::size_t(c.spawns) + 1) << c.spawns;
    }
}

TEST(EcsApp, SpawningWhileWalkingEveryEntityWaitsForTheWalkToEnd) {
    struct SpawnedBy {
        eng::Entity by;
    };
    Headless app;
    eng::World& w = app.world();
    // A hundred empty entities fill the empty table up to its growth point, so an entity
    // created during the walk would move the very rows being walked.
    std::vector<eng::Entity> walked;
    for (int i = 0; i < 100; ++i) walked.push_back(w.spawn_empty());
    for (int i = 0; i < 50; ++i) walked.push_back(w.spawn(AppPos{float(i)}));
    for (int i = 0; i < 50; ++i) walked.push_back(w.spawn(AppPos{float(i)}, Hp{i}));

    std::vector<std::pair<eng::Entity, eng::Entity>> spawned;  // (visited, spawned)
    bool any_alive_during_walk = false;
    app.add_systems(eng::Update, sys("breeder", [&](eng::Commands cmds, eng::Query<eng::Entity> all) {
                                     for (eng::Entity e : all) {
                                         const eng::Entity kid = cmds.spawn(SpawnedBy{e}, eng::ChildOf{e}).id();
                                         cmds.entity(kid).insert(Hp{7});
                                         cmds.spawn();
                                         any_alive_during_walk = any_alive_during_walk || w.alive(kid);
                                         spawned.emplace_back(e, kid);
                                     }
                                 }));
    app.update();

    EXPECT_FALSE(any_alive_during_walk);
    ASSERT_EQ(spawned.size(), walked.size());
    EXPECT_EQ(w.entity_count(), walked.size() * 3);
    for (auto [visited, kid] : spawned) {
        ASSERT_TRUE(w.alive(kid));
        EXPECT_EQ(w.get<SpawnedBy>(kid)->by, visited);
        EXPECT_EQ(w.get<Hp>(kid)->value, 7);
        ASSERT_NE(w.get<eng::Children>(visited), nullptr);
        EXPECT_EQ(w.get<eng::Children>(visited)->list, std::vector<eng::Entity>{kid});
    }
}

TEST(EcsApp, DespawnTakesTheChildrenAlong) {
    eng::World w;
    const eng::Entity root = w.spawn(AppPos{});
    const eng::Entity kid = w.spawn(AppPos{}, eng::ChildOf{root});
    const eng::Entity grandkid = w.spawn(AppPos{}, eng::ChildOf{kid});
    const eng::Entity other = w.spawn(AppPos{});
    ASSERT_NE(w.get<eng::Children>(root), nullptr);
    EXPECT_EQ(w.get<eng::Children>(root)->list, std::vector<eng::Entity>{kid});
    // Moving a child to another parent updates both lists.
    const eng::Entity moved = w.spawn(AppPos{}, eng::ChildOf{root});
    w.insert(moved, eng::ChildOf{other});
    EXPECT_EQ(w.get<eng::Children>(root)->list, std::vector<eng::Entity>{kid});
    EXPECT_EQ(w.get<eng::Children>(other)->list, std::vector<eng::Entity>{moved});

    w.despawn(root);
    EXPECT_FALSE(w.alive(kid));
    EXPECT_FALSE(w.alive(grandkid));
    EXPECT_TRUE(w.alive(other));
    // Despawning a child leaves its parent with no empty list.
    w.despawn(moved);
    EXPECT_EQ(w.get<eng::Children>(other), nullptr);
}

TEST(EcsApp, DespawningAFamilyTakesNoMemoryAndLeavesTheListAboveRight) {
    eng::World w;
    const eng::Entity top = w.spawn(AppPos{});
    const eng::Entity stays = w.spawn(AppPos{}, eng::ChildOf{top});
    std::vector<eng::Entity> family;
    const auto spawn_family = [&] {
        family.clear();
        const eng::Entity parent = w.spawn(AppPos{}, eng::ChildOf{top});
        family.push_back(parent);
        for (int i = 0; i < 3; ++i) family.push_back(w.spawn(AppPos{}, eng::ChildOf{parent}));
        family.push_back(w.spawn(AppPos{}, eng::ChildOf{family[1]}));
        return parent;
    };
    // The first family shows the world its tables and gives it room for the freed places.
    family.reserve(8);
    w.despawn(spawn_family());
    const eng::Entity parent = spawn_family();
    const std::uint64_t before = test::heap_allocations();
    w.despawn(parent);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    for (eng::Entity e : family) EXPECT_FALSE(w.alive(e));
    ASSERT_NE(w.get<eng::Children>(top), nullptr);
    EXPECT_EQ(w.get<eng::Children>(top)->list, std::vector<eng::Entity>{stays});
}

TEST(EcsApp, StatesEnterExitAndDespawnTheirEntities) {
    Headless app;
    app.init_state(Phase::Loading);
    auto note = [](std::string s) {
        return [s](eng::ResMut<Journal> j) { j->lines.push_back(s); };
    };
    app.add_systems(eng::OnEnter(Phase::Loading), sys("enter loading", note("enter loading")));
    app.add_systems(eng::OnExit(Phase::Loading), sys("exit loading", note("exit loading")));
    app.add_systems(eng::OnEnter(Phase::Playing), sys("enter playing", note("enter playing")));
    app.add_systems(eng::Update, sys("play", note("play")).run_if(eng::in_state(Phase::Playing)));
    app.add_systems(eng::Update, sys("load", note("load")).run_if(eng::in_state(Phase::Loading)));
    const eng::Entity screen = app.world().spawn(AppPos{}, eng::DespawnOnExit<Phase>{Phase::Loading});
    const eng::Entity keeper = app.world().spawn(AppPos{}, eng::DespawnOnExit<Phase>{Phase::Playing});
    const eng::Entity gone_on_play = app.world().spawn(AppPos{}, eng::DespawnOnEnter<Phase>{Phase::Playing});

    app.update();
    app.world().resource_mut<eng::NextState<Phase>>()->set(Phase::Playing);
    app.update();
    app.world().resource_mut<eng::NextState<Phase>>()->set(Phase::Playing);  // already there: nothing happens
    app.update();
    EXPECT_EQ(journal(app).lines,
              (std::vector<std::string>{"enter loading", "load", "exit loading", "enter playing", "play", "play"}));
    EXPECT_FALSE(app.world().alive(screen));
    EXPECT_FALSE(app.world().alive(gone_on_play));
    EXPECT_TRUE(app.world().alive(keeper));
    EXPECT_EQ(app.world().resource<eng::State<Phase>>()->get(), Phase::Playing);
}

TEST(EcsApp, ASlowFrameAdvancesTheGameByTheCapAndCarriesTheRemainder) {
    // 200 ms frames, the game clock capped at 50 ms, fixed steps of 1/64 s: 3.2 steps a frame.
    Headless app(200ms);
    app.world().resource_mut<eng::VirtualTime>()->max_delta = 50ms;
    int steps = 0;
    eng::Duration fixed_seen{};
    app.add_systems(eng::FixedUpdate, sys("step", [&](eng::Res<eng::Time> t) {
                                          ++steps;
                                          fixed_seen = t->delta;
                                      }));
    eng::Duration update_seen{};
    app.add_systems(eng::Update, sys("frame", [&](eng::Res<eng::Time> t) { update_seen = t->delta; }));
    std::vector<int> per_frame;
    for (int f = 0; f < 5; ++f) {
        steps = 0;
        app.update();
        per_frame.push_back(steps);
        EXPECT_EQ(app.world().resource<eng::VirtualTime>()->delta, 50ms);
        EXPECT_EQ(update_seen, 50ms);
    }
    EXPECT_EQ(fixed_seen, eng::Duration(15'625'000));
    EXPECT_EQ(per_frame, (std::vector<int>{3, 3, 3, 3, 4}));
    EXPECT_EQ(app.world().resource<eng::RealTime>()->elapsed, 1000ms);
    EXPECT_EQ(app.world().resource<eng::VirtualTime>()->elapsed, 250ms);
    EXPECT_EQ(app.world().resource<eng::FixedTime>()->overstep, 250ms - 16 * eng::Duration(15'625'000));

    // Paused: the game clock stands still and no fixed step runs.
    app.world().resource_mut<eng::VirtualTime>()->pause();
    steps = 0;
    app.update();
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(update_seen, eng::Duration(0));
}

TEST(EcsApp, TheGameClockRunsAtItsSpeedAndRefusesANonsenseOne) {
    Headless app(100ms);
    eng::VirtualTime& clock = *app.world().resource_mut<eng::VirtualTime>();
    clock.set_relative_speed(0.25);
    for (double nonsense : {std::nan(""), -0.5, std::numeric_limits<double>::infinity()}) {
        clock.set_relative_speed(nonsense);
        EXPECT_EQ(clock.relative_speed, 0.25) << nonsense;
    }
    app.update();
    EXPECT_EQ(app.world().resource<eng::VirtualTime>()->delta, 25ms);
    app.world().resource_mut<eng::VirtualTime>()->set_relative_speed(0.0);
    app.update();
    EXPECT_EQ(app.world().resource<eng::VirtualTime>()->delta, eng::Duration(0)) << "a standstill is allowed";
}

TEST(EcsApp, ErrorsAreLoggedAsWarningsAndTheFrameGoesOn) {
    eng::LogCapture cap;
    Headless app;
    bool later_ran = false;
    eng::Entity observed = app.world().spawn(AppPos{});
    app.add_systems(eng::Update, eng::systems<failing_step>());
    app.add_systems(eng::Update, sys("needs_missing", [](eng::Res<Hp>) {}));
    app.add_systems(eng::Update, sys("shaky", [] {}).run_if(eng::condition("hp_low", [](eng::Res<Hp> hp) {
                                                            return hp->value < 3;
                                                        })));
    app.add_systems(eng::Update, sys("bad_command", [](eng::Commands c) { c.entity(eng::Entity{999, 0}).insert(Hp{}); }));
    app.add_systems(eng::Update, sys("trigger", [observed](eng::Commands c) { c.trigger(observed, Ping{1}); }));
    app.world().observe<Ping>(observed, "on_ping", [](eng::Trigger<Ping> t, eng::World&) {
        return eng::make_error("ping " + std::to_string(t.event.n) + " was not expected");
    });
    app.add_systems(eng::Update, sys("later", [&] { later_ran = true; }));
    app.update();
    EXPECT_TRUE(later_ran);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "Encountered an error in system `failing_step`: the bridge is out"));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "Encountered an error in system `needs_missing`: "));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "Encountered an error in run condition `hp_low`: "));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "Encountered an error in command `insert`: "));
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "Encountered an error in observer `on_ping`: ping 1 was not expected"));
}

namespace {

// A resource type nothing has named before the test asks for it: its id is the newest yet.
struct LateComer {
    int n = 0;
};
struct Tally {
    int n = 0;
};

}  // namespace

TEST(EcsApp, SystemsFindTheirResourcesAgainAfterTheyGoComeBackOrMove) {
    Headless app;
    eng::World& w = app.world();
    std::vector<std::string> errors;
    w.set_error_handler([&](eng::ErrorSource, std::string_view name, std::string_view) { errors.emplace_back(name); });
    w.insert_resource(Tally{1});
    w.add_message<Ping>();
    std::vector<std::string> seen;
    app.add_systems(eng::Update, sys("bump", [](eng::ResMut<Tally> t, eng::MessageWriter<Ping> out) {
                        ++t->n;
                        out.write(Ping{t.read().n});
                    }));
    app.add_systems(eng::Update, sys("look", [&](std::optional<eng::Res<Tally>> t, eng::MessageReader<Ping> in) {
                                     std::string line = t ? std::to_string((*t)->n) : "none";
                                     if (t && t->is_added()) line += " added";
                                     for (const Ping& p : in.read()) line += " ping" + std::to_string(p.n);
                                     seen.push_back(line);
                                 }));
    app.add_systems(eng::Update, sys("gated", [&] { seen.push_back("gated"); })
                                     .run_if(eng::condition("tally_big", [](eng::Res<Tally> t) { return t->n >= 10; })));

    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> seen;  // this frame's lines
        std::vector<std::string> errors;
    };
    const Step steps[] = {
        {"first frame", [] {}, {"2 added ping2"}, {}},
        {"removed", [&] { w.remove_resource<Tally>(); }, {"none"}, {"bump", "tally_big"}},
        {"inserted again", [&] { w.insert_resource(Tally{9}); }, {"10 added ping10", "gated"}, {}},
        // Replaced while present: the same slot, a new value.
        {"replaced", [&] { w.insert_resource(Tally{20}); }, {"21 ping21", "gated"}, {}},
        // A resource of a type never seen before grows the world's slots under every system.
        {"slots moved", [&] { w.insert_resource(LateComer{}); }, {"22 ping22", "gated"}, {}},
        {"messages gone", [&] { w.remove_resource<eng::Messages<Ping>>(); }, {"gated"}, {"bump", "look"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        seen.clear();
        errors.clear();
        step.change();
        app.update();
        EXPECT_EQ(seen, step.seen);
        EXPECT_EQ(errors, step.errors);
    }
    // The writes landed in the resource itself, not in a slot left behind.
    EXPECT_EQ(w.resource<Tally>()->n, 22);
}

TEST(EcsApp, EveryConditionIsAskedEveryFrameAndSeesChangesMadeEarlierInIt) {
    // `bump` changes the tally in frame 1 only. A condition asks whether the tally changed since
    // that condition last answered: for the system after the writer that is the same frame, for
    // the one before it the next; a condition shared by two systems answers twice a frame,
    // so the second asking sees only what changed in between.
    Headless app;
    eng::World& w = app.world();
    w.insert_resource(Tally{});
    int frame = 0;
    std::vector<std::pair<int, std::string>> ran;
    auto log = [&](std::string who) { return [&, who] { ran.emplace_back(frame, who); }; };
    auto changed = [] { return eng::condition("tally_changed", [](eng::Res<Tally> t) { return t.is_changed(); }); };
    const eng::Condition shared = changed();
    bool open = false;
    const eng::Condition opened = eng::condition("open", [&] { return open; });
    const eng::SystemSet writes{"writes"};
    app.add_systems(eng::Update, sys("before", log("before")).run_if(changed()).before(writes));
    app.add_systems(eng::Update, sys("shared_before", log("shared_before")).run_if(shared).before(writes));
    app.add_systems(eng::Update, sys("bump", [&](eng::ResMut<Tally> t) {
                                     if (frame == 1) ++t->n;
                                 }).in_set(writes));
    app.add_systems(eng::Update, sys("after", log("after")).run_if(changed()).after(writes));
    app.add_systems(eng::Update, sys("shared_after", log("shared_after")).run_if(shared).after(writes));
    // Held back by `open` until frame 3; its change condition answered all along, so by then
    // frame 1's change is old news.
    app.add_systems(eng::Update, sys("opened_late", log("opened_late")).run_if(opened).run_if(changed()).after(writes));
    // The answer changing part way through the frame: a flag set by a system before this one.
    app.add_systems(eng::Update, sys("open_door", [&] {
                                     if (frame == 3) open = true;
                                 }).in_set(writes));
    app.add_systems(eng::Update, sys("through_door", log("through_door")).run_if(opened).after(writes));
    for (frame = 0; frame < 5; ++frame) app.update();
    const std::vector<std::pair<int, std::string>> expected{
        // Frame 0: the resource is new to every condition's first answer.
        {0, "before"}, {0, "shared_before"}, {0, "after"},
        {1, "after"}, {1, "shared_after"},
        {2, "before"},
        {3, "through_door"},
        {4, "through_door"}};
    EXPECT_EQ(ran, expected);
}

TEST(EcsApp, ObserversRunOnlyForTheirEntity) {
    eng::World w;
    const eng::Entity a = w.spawn(AppPos{});
    const eng::Entity b = w.spawn(AppPos{});
    int hits = 0;
    w.observe<Ping>(a, "count", [&](eng::Trigger<Ping> t, eng::World& world) {
        hits += t.event.n;
        world.get_mut<AppPos>(t.target)->x = 1;
    });
    w.trigger(a, Ping{2});
    w.trigger(b, Ping{5});
    EXPECT_EQ(hits, 2);
    EXPECT_EQ(w.get<AppPos>(a)->x, 1);
    w.despawn(a);
    const eng::Entity reused = w.spawn(AppPos{});
    ASSERT_EQ(reused.index, a.index);
    w.trigger(reused, Ping{3});
    EXPECT_EQ(hits, 2);
}

TEST(EcsApp, LocalsBelongToTheirSystemAndExclusiveSystemsSeeTheWorld) {
    Headless app;
    std::vector<int> counts;
    auto counter = [&](eng::Local<int> n) { counts.push_back(++*n); };
    app.add_systems(eng::Update, sys("a", counter));
    app.add_systems(eng::Update, sys("b", counter));
    app.add_systems(eng::Update, sys("world", [](eng::World& w) { w.spawn(Hp{1}); }));
    app.update();
    app.update();
    EXPECT_EQ(counts, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(app.world().entity_count(), 2u);
}

TEST(EcsApp, AppExitEndsTheRun) {
    Headless app;
    int frames = 0;
    app.add_systems(eng::Update, sys("quit", [&](eng::MessageWriter<eng::AppExit> w) {
                                     if (++frames == 3) w.write(eng::AppExit::success());
                                 }));
    EXPECT_TRUE(app.run().is_success());
    EXPECT_EQ(frames, 3);
}

TEST(EcsApp, FrameTimeDiagnosticsSmoothAndKeepTheirHistory) {
    Headless app(20ms);
    app.add_plugins(eng::FrameTimeDiagnosticsPlugin{4, 0.5});
    for (int i = 0; i < 6; ++i) app.update();
    const auto& d = *app.world().resource<eng::FrameTimeDiagnostics>();
    EXPECT_EQ(d.frame_count, 6u);
    EXPECT_EQ(d.frame_times.size(), 4u);
    EXPECT_NEAR(d.smoothed_fps, 50.0, 1e-9);
    EXPECT_NEAR(d.average_fps(), 50.0, 1e-9);

    eng::FrameTimeDiagnostics f;
    f.smoothing_factor = 0.5;
    f.record(0.0);  // the very first frame has no length
    f.record(0.010);
    f.record(0.030);
    EXPECT_NEAR(f.smoothed_frame_time, 0.020, 1e-12);
    EXPECT_NEAR(f.smoothed_fps, 50.0, 1e-9);
}

using EcsAppDeathTest = testing::Test;

TEST_F(EcsAppDeathTest, ProgrammingErrorsStopTheProgramAtStart) {
    EXPECT_EXIT(
        {
            eng::App app;
            app.add_plugins(SomePlugin{}, SomePlugin{});
        },
        testing::ExitedWithCode(1), "Error adding plugin `.*SomePlugin`: the plugin was already added");
    EXPECT_EXIT(
        {
            eng::App app;
            app.add_systems(eng::Update, eng::systems<loop_a>().after<loop_b>());
            app.add_systems(eng::Update, eng::systems<loop_b>().after<loop_a>());
            app.update();
        },
        testing::ExitedWithCode(1), "ordered in a cycle: `.*loop_.` -> `.*loop_.` -> `.*loop_.`");
    EXPECT_EXIT(
        {
            eng::App app;
            app.add_systems(eng::Update, eng::systems<aliasing>());
        },
        testing::ExitedWithCode(1), "system `aliasing` has two queries that could both reach `.*AppPos`");
}

TEST(EcsApp, DisjointQueriesMayBothWrite) {
    Headless app;
    app.add_systems(eng::Update, eng::systems<disjoint>());
    app.update();
    SUCCEED();
}

TEST(EcsApp, AFixedStepReadsEveryMessageOnceAtAnyFrameRate) {
    // Written by a frame pass, or by the fixed step after its reader, and read in the fixed step:
    // each message in the first step that runs after it was written, however many frames
    // pass without one. A frame-pass reader in the same app keeps the two-frame rule.
    struct Case {
        const char* name;
        double fps;
        bool written_in_fixed_step;
    };
    const Case cases[] = {{"frame pass, 100 fps", 100.0, false}, {"frame pass, 150 fps", 150.0, false},
                          {"frame pass, 30 fps", 30.0, false},   {"fixed step, 150 fps", 150.0, true},
                          {"fixed step, 30 fps", 30.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Headless app(eng::seconds(1.0 / c.fps));
        app.add_message<Ping>();
        int frame = 0, steps = 0, sent = 0;
        std::vector<int> step_written;                 // by message
        std::vector<std::pair<int, int>> got;          // (step read, message)
        std::vector<std::pair<int, int>> frame_reads;  // (frame read, message) by the frame pass
        app.add_systems(eng::FixedUpdate, sys("fixed reader", [&](eng::MessageReader<Ping> r) {
                            ++steps;
                            for (const Ping& p : r.read()) got.emplace_back(steps, p.n);
                        }));
        auto write = [&](eng::MessageWriter<Ping> wr) {
            if (sent >= 40) return;
            wr.write(Ping{sent++});
            step_written.push_back(steps);
        };
        if (c.written_in_fixed_step)
            app.add_systems(eng::FixedLast, sys("writer", write));
        else
            app.add_systems(eng::Update, sys("writer", write));
        app.add_systems(eng::Last, sys("frame reader", [&](eng::MessageReader<Ping> r) {
                            if (frame % 3 == 0)
                                for (const Ping& p : r.read()) frame_reads.emplace_back(frame, p.n);
                        }));
        std::vector<int> sent_by_frame;
        for (frame = 0; frame < 120; ++frame) {
            app.update();
            sent_by_frame.push_back(sent);
        }
        ASSERT_EQ(sent, 40);
        ASSERT_EQ(got.size(), 40u);
        for (int n = 0; n < 40; ++n) {
            EXPECT_EQ(got[std::size_t(n)].second, n);
            EXPECT_EQ(got[std::size_t(n)].first, step_written[std::size_t(n)] + 1) << "message " << n;
        }
        // Every third frame the frame reader takes what the last two frames wrote, nothing older.
        for (const auto& [f, n] : frame_reads) {
            const int from = f >= 2 ? sent_by_frame[std::size_t(f - 2)] : 0;
            EXPECT_GE(n, from) << "frame " << f;
        }
    }
}

TEST(EcsApp, MessagesDoNotPileUpWhileTheGameClockStandsStill) {
    // 150 fps: most frames have no step. Paused, no step comes, so nothing is held for one.
    Headless app(eng::seconds(1.0 / 150.0));
    app.add_message<Ping>();
    int got = 0;
    app.add_systems(eng::Update, sys("writer", [](eng::MessageWriter<Ping> wr) { wr.write(Ping{1}); }));
    app.add_systems(eng::FixedUpdate, sys("fixed reader", [&](eng::MessageReader<Ping> r) { got += int(r.read().size()); }));
    app.world().resource_mut<eng::VirtualTime>()->pause();
    for (int f = 0; f < 200; ++f) app.update();
    EXPECT_LE(app.world().resource<eng::Messages<Ping>>()->size(), 2u);
    EXPECT_EQ(got, 0);
    // Unpaused, each frame's message waits for the next step again.
    app.world().resource_mut<eng::VirtualTime>()->unpause();
    got = 0;
    for (int f = 0; f < 30; ++f) app.update();
    EXPECT_GE(got, 27);
    EXPECT_LE(app.world().resource<eng::Messages<Ping>>()->size(), 6u);
}
