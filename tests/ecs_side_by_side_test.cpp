// Schedules that run systems side by side: which systems may share a turn, and that a run
// side by side leaves the world, the errors and the profiler as the plain order does.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/ecs.h"

namespace {

template <int I>
struct Val {
    std::uint32_t v = 0;
};
struct Tag {};
template <int I>
struct Sum {
    std::uint64_t v = 0;
};
struct Note {
    std::uint32_t n = 0;
};
struct Fragile {
    using shared_reads_unsafe = void;
    int v = 0;
};
struct Device {
    using main_thread_only = void;
    int v = 0;
};

using Turns = std::vector<std::vector<std::string>>;

// The turns of a two-system schedule, `a` before `b`.
template <typename A, typename B>
Turns turns_of(A a, B b) {
    eng::World w;
    w.init_resource<Sum<0>>();
    w.init_resource<Sum<1>>();
    w.init_resource<Fragile>();
    w.init_resource<Device>();
    w.add_message<Note>();
    eng::Schedule s("pair");
    s.add(eng::system("a", std::move(a)).add(eng::system("b", std::move(b))).chain(), w);
    s.set_parallel(true);
    return s.batch_names();
}

const Turns kShared{{"a", "b"}};
const Turns kApart{{"a"}, {"b"}};

TEST(ScheduleSideBySide, PairsShareATurnOnlyWhenNeitherWritesWhatTheOtherTouches) {
    using eng::Query, eng::Res, eng::ResMut, eng::With, eng::Without, eng::Changed, eng::Entity;
    struct Case {
        const char* what;
        Turns got, want;
    };
    const Case cases[] = {
        {"component write and read", turns_of([](Query<Val<0>&>) {}, [](Query<const Val<0>&>) {}), kApart},
        {"component read and write", turns_of([](Query<const Val<0>&>) {}, [](Query<Val<0>&>) {}), kApart},
        {"two writes of one component", turns_of([](Query<Val<0>&>) {}, [](Query<Val<0>&>) {}), kApart},
        {"two reads of one component", turns_of([](Query<const Val<0>&>) {}, [](Query<const Val<0>&>) {}),
         kShared},
        {"writes of different components", turns_of([](Query<Val<0>&>) {}, [](Query<Val<1>&>) {}), kShared},
        {"optional write and read",
         turns_of([](Query<Entity, Val<0>*>) {}, [](Query<const Val<0>&>) {}), kApart},
        {"With and Without keep the queries apart",
         turns_of([](Query<Val<0>&, With<Tag>>) {}, [](Query<const Val<0>&, Without<Tag>>) {}), kShared},
        {"Without on the reader's side alone",
         turns_of([](Query<Val<0>&>) {}, [](Query<const Val<0>&, Without<Tag>>) {}), kApart},
        {"a change filter reads the written ticks",
         turns_of([](Query<Val<0>&>) {}, [](Query<Entity, Changed<Val<0>>>) {}), kApart},
        {"With looks at no value", turns_of([](Query<Val<0>&>) {}, [](Query<Entity, With<Val<0>>>) {}), kShared},
        {"resource read and read", turns_of([](Res<Sum<0>>) {}, [](Res<Sum<0>>) {}), kShared},
        {"resource read and write", turns_of([](Res<Sum<0>>) {}, [](ResMut<Sum<0>>) {}), kApart},
        {"resource write and read", turns_of([](ResMut<Sum<0>>) {}, [](Res<Sum<0>>) {}), kApart},
        {"writes of different resources", turns_of([](ResMut<Sum<0>>) {}, [](ResMut<Sum<1>>) {}), kShared},
        {"optional resource write", turns_of([](std::optional<ResMut<Sum<0>>>) {}, [](Res<Sum<0>>) {}), kApart},
        {"reads of a resource unsafe to share", turns_of([](Res<Fragile>) {}, [](Res<Fragile>) {}), kApart},
        {"a main-thread resource", turns_of([](Res<Device>) {}, [](Res<Sum<0>>) {}), kApart},
        {"message writer and reader",
         turns_of([](eng::MessageWriter<Note>) {}, [](eng::MessageReader<Note>) {}), kApart},
        {"two message readers", turns_of([](eng::MessageReader<Note>) {}, [](eng::MessageReader<Note>) {}),
         kShared},
        {"locals are each system's own", turns_of([](eng::Local<int>) {}, [](eng::Local<int>) {}), kShared},
        {"commands", turns_of([](eng::Commands) {}, [](Query<const Val<1>&>) {}), kApart},
        {"commands after", turns_of([](Query<const Val<1>&>) {}, [](eng::Commands) {}), kApart},
        {"the whole world", turns_of([](eng::World&) {}, [](Res<Sum<0>>) {}), kApart},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ScheduleSideBySide, ConditionsAloneAndLongerRunsMakeTheirTurns) {
    using eng::Query, eng::Res, eng::ResMut;
    eng::World w;
    w.init_resource<Sum<0>>();
    w.init_resource<Sum<1>>();
    eng::Schedule s("turns");
    const auto reads_sum0 = eng::condition("reads_sum0", [](Res<Sum<0>> r) { return r->v < 100; });
    s.add(eng::system("w0", [](Query<Val<0>&>) {})
              .add(eng::system("w1", [](Query<Val<1>&>) {}))
              .add(eng::system("r0", [](Query<const Val<0>&>) {}))  // reads what w0 writes
              .add(eng::system("s0", [](ResMut<Sum<0>>) {}))
              .add(eng::system("guarded", [](Query<Val<2>&>) {}).run_if(reads_sum0))  // s0 writes its condition's
              .add(eng::system("free", [](Query<Val<3>&>) {}))
              .add(eng::system("kept_alone", [](Query<Val<4>&>) {}).alone())
              .add(eng::system("last", [](ResMut<Sum<1>>) {}))
              .chain(),
          w);
    s.set_parallel(true);
    const Turns want{{"w0", "w1"}, {"r0", "s0"}, {"guarded", "free"}, {"kept_alone"}, {"last"}};
    EXPECT_EQ(s.batch_names(), want);
    // Every system stays in its place in the order.
    EXPECT_EQ(s.order_names(),
              (std::vector<std::string>{"w0", "w1", "r0", "s0", "guarded", "free", "kept_alone", "last"}));
}

// ---- the same world either way -----------------------------------------------------------

// A schedule sends a turn to the workers only when its systems take long enough to be worth
// it: these take a fifth of a millisecond, whatever they compute.
void take_a_while() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (std::chrono::steady_clock::now() < until) {
    }
}

template <int R, int W>
void mix(eng::Query<const Val<R>&, Val<W>&> q) {
    take_a_while();
    q.each([](const Val<R>& r, Val<W>& w) { w.v = w.v * 31u + r.v + std::uint32_t(R * 7 + W); });
}
template <int R, int W>
void mix_tagged(eng::Query<const Val<R>&, Val<W>&, eng::With<Tag>> q) {
    take_a_while();
    q.each([](const Val<R>& r, Val<W>& w) { w.v ^= r.v * 2654435761u; });
}
template <int R, int W>
void mix_untagged(eng::Query<const Val<R>&, Val<W>&, eng::Without<Tag>> q) {
    take_a_while();
    q.each([](const Val<R>& r, Val<W>& w) { w.v += r.v | 1u; });
}
// Writes only some rows, so the change filters downstream see a part of them.
template <int W>
void poke(eng::Query<eng::Entity, eng::Mut<Val<W>>> q, eng::Local<std::uint32_t> frame) {
    ++*frame;
    for (auto [e, v] : q)
        if ((e.index + *frame) % 5 == 0) v.write().v += 3;
}
template <int R, int S>
void fold(eng::Query<const Val<R>&> q, eng::ResMut<Sum<S>> sum) {
    take_a_while();
    q.each([&](const Val<R>& r) { sum->v = sum->v * 7 + r.v; });
}
template <int R, int S>
void count_changed(eng::Query<eng::Entity, eng::Changed<Val<R>>> q, eng::ResMut<Sum<S>> sum) {
    std::uint64_t n = 0;
    q.each([&](eng::Entity) { ++n; });
    sum->v = sum->v * 3 + n;
}
template <int R>
void send_notes(eng::Query<const Val<R>&> q, eng::MessageWriter<Note> out) {
    q.each([&](const Val<R>& r) {
        if (r.v % 7 == 0) out.write(Note{r.v});
    });
}
template <int S>
void read_notes(eng::MessageReader<Note> in, eng::ResMut<Sum<S>> sum) {
    for (const Note& n : in.read()) sum->v = sum->v * 5 + n.n;
}
// Spawns and tags as the values go: the later systems must see what it made.
void grow(eng::Commands commands, eng::Query<eng::Entity, const Val<0>&, eng::Without<Tag>> q) {
    q.each([&](eng::Entity e, const Val<0>& v) {
        if (v.v % 11 == 0) commands.entity(e).insert(Tag{});
        if (v.v % 13 == 0) commands.spawn(Val<1>{v.v}, Val<2>{v.v + 1});
    });
}
template <int S>
bool sum_even(eng::Res<Sum<S>> sum) {
    return sum->v % 2 == 0;
}

using Sys = std::function<void(eng::Schedule&, eng::World&)>;

template <auto F>
Sys plain() {
    return [](eng::Schedule& s, eng::World& w) { s.add(eng::systems<F>(), w); };
}
template <auto F, auto C>
Sys guarded() {
    return [](eng::Schedule& s, eng::World& w) { s.add(eng::systems<F>().run_if(eng::condition<C>()), w); };
}

// Many systems over seeded entities, laid out in a seeded order.
struct Fixture {
    eng::World w;
    eng::Schedule s{"many"};

    Fixture(std::uint32_t seed, bool side_by_side) {
        std::mt19937 rng(seed);
        w.init_resource<Sum<0>>();
        w.init_resource<Sum<1>>();
        w.init_resource<Sum<2>>();
        w.add_message<Note>();
        for (int i = 0; i < 300; ++i) {
            const eng::Entity e = w.spawn(Val<0>{std::uint32_t(rng() % 1000)});
            if (rng() % 2) w.insert(e, Val<1>{std::uint32_t(rng() % 1000)});
            if (rng() % 2) w.insert(e, Val<2>{std::uint32_t(rng() % 1000)});
            if (rng() % 3) w.insert(e, Val<3>{std::uint32_t(rng() % 1000)});
            if (rng() % 2) w.insert(e, Val<4>{std::uint32_t(rng() % 1000)});
            if (rng() % 4 == 0) w.insert(e, Tag{});
        }
        std::vector<Sys> all{
            plain<mix<0, 1>>(),           plain<mix<1, 2>>(),           plain<mix<3, 4>>(),
            plain<mix<2, 3>>(),           plain<mix_tagged<0, 4>>(),    plain<mix_untagged<1, 4>>(),
            plain<poke<0>>(),             plain<poke<2>>(),             plain<poke<3>>(),
            plain<fold<0, 0>>(),          plain<fold<3, 1>>(),          plain<fold<4, 2>>(),
            plain<count_changed<0, 1>>(), plain<count_changed<2, 2>>(), plain<count_changed<4, 0>>(),
            plain<send_notes<1>>(),       plain<send_notes<3>>(),       plain<read_notes<2>>(),
            plain<grow>(),                guarded<mix<4, 0>, sum_even<1>>(),
            guarded<fold<1, 0>, sum_even<2>>(), guarded<poke<4>, sum_even<0>>(),
            plain<mix<4, 1>>(),           plain<count_changed<3, 2>>(), plain<mix_untagged<2, 0>>(),
        };
        std::shuffle(all.begin(), all.end(), rng);
        for (const Sys& add : all) add(s, w);
        s.set_parallel(side_by_side);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            w.update_messages(false);
            s.run(w);
        }
    }

    template <int I>
    std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> column() {
        std::vector<std::tuple<std::uint32_t, std::uint32_t, bool>> out;
        for (auto [e, v] : w.query<eng::Entity, const Val<I>&>()) out.emplace_back(e.index, v.v, w.has<Tag>(e));
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST(ScheduleSideBySide, ManySeededSystemsLeaveTheWorldOfThePlainOrder) {
    for (std::uint32_t seed : {1u, 7u, 1337u}) {
        Fixture plain_order(seed, false), side(seed, true);
        std::size_t widest = 0;
        for (const auto& turn : side.s.batch_names()) widest = std::max(widest, turn.size());
        ASSERT_GE(widest, 3u) << "seed " << seed << ": too few systems share a turn to prove anything";
        plain_order.frames(12);
        side.frames(12);
        EXPECT_EQ(plain_order.column<0>(), side.column<0>()) << seed;
        EXPECT_EQ(plain_order.column<1>(), side.column<1>()) << seed;
        EXPECT_EQ(plain_order.column<2>(), side.column<2>()) << seed;
        EXPECT_EQ(plain_order.column<3>(), side.column<3>()) << seed;
        EXPECT_EQ(plain_order.column<4>(), side.column<4>()) << seed;
        EXPECT_EQ(plain_order.w.resource<Sum<0>>()->v, side.w.resource<Sum<0>>()->v) << seed;
        EXPECT_EQ(plain_order.w.resource<Sum<1>>()->v, side.w.resource<Sum<1>>()->v) << seed;
        EXPECT_EQ(plain_order.w.resource<Sum<2>>()->v, side.w.resource<Sum<2>>()->v) << seed;
        EXPECT_EQ(plain_order.w.change_tick(), side.w.change_tick()) << seed;
        EXPECT_EQ(plain_order.w.entity_count(), side.w.entity_count()) << seed;
    }
}

// ---- what a turn reports -----------------------------------------------------------------

struct Reports {
    std::vector<std::string> lines;
};

// Systems that share one turn, each failing, a condition failing between them, and a
// system with commands after them: in the plain order of the schedule whichever way it runs.
std::vector<std::string> report_order(bool side_by_side, eng::FrameProfiler* profiler) {
    eng::World w;
    w.init_resource<Reports>();
    w.init_resource<Sum<0>>();
    std::vector<std::string> seen;
    w.set_error_handler([&](eng::ErrorSource src, std::string_view name, std::string_view text) {
        seen.push_back(std::string(src == eng::ErrorSource::System ? "system " : "other ") + std::string(name) +
                       ": " + std::string(text));
    });
    w.set_profiler(profiler);
    eng::Schedule s("reports");
    const auto broken = eng::condition("broken", [](eng::Res<Note>) { return true; });  // no such resource
    const auto fail = [](const char* what) {
        return [what](eng::Query<Val<0>&>) -> eng::Result {
            take_a_while();
            return eng::make_error(what);
        };
    };
    s.add(eng::system("fail_a", fail("a"))
              .add(eng::system("fail_b", [](eng::Query<Val<1>&>) -> eng::Result { return eng::make_error("b"); })
                       .run_if(broken))
              .add(eng::system("fail_c", [](eng::Query<Val<2>&>) -> eng::Result {
                  take_a_while();
                  return eng::make_error("c");
              }))
              .add(eng::system("fine", [](eng::ResMut<Sum<0>> s) { ++s->v; }))
              .add(eng::system("note",
                               [](eng::Commands c, eng::Res<Sum<0>> s) { c.insert_resource(Sum<1>{s->v * 10}); }))
              .add(eng::system("after_note",
                               [](eng::ResMut<Reports> r, std::optional<eng::Res<Sum<1>>> s) {
                                   r->lines.push_back("after " + (s ? std::to_string((*s)->v) : "nothing"));
                               }))
              .chain(),
          w);
    s.set_parallel(side_by_side);
    if (side_by_side) {
        const Turns want{{"fail_a", "fail_b", "fail_c", "fine"}, {"note"}, {"after_note"}};
        EXPECT_EQ(s.batch_names(), want);
    }
    // The first run learns what each system takes; the later ones send the turn to the workers.
    for (int i = 0; i < 3; ++i) s.run(w);
    for (const std::string& l : w.resource<Reports>()->lines) seen.push_back(l);
    return seen;
}

TEST(ScheduleSideBySide, ErrorsAndCommandsComeOutInThePlainOrder) {
    const std::vector<std::string> plain_order = report_order(false, nullptr);
    ASSERT_EQ(plain_order.size(), 12u);
    EXPECT_EQ(plain_order[0], "system fail_a: a");
    EXPECT_EQ(plain_order[1].rfind("other broken: ", 0), 0u) << plain_order[1];
    EXPECT_EQ(plain_order[2], "system fail_c: c");
    // The commands' resource is there for the system after them, on the first frame already.
    EXPECT_EQ(plain_order[9], "after 10");
    EXPECT_EQ(plain_order[10], "after 20");
    EXPECT_EQ(report_order(true, nullptr), plain_order);
    eng::FrameProfiler profiler;
    EXPECT_EQ(report_order(true, &profiler), plain_order);
}

TEST(ScheduleSideBySide, TheProfilerKeepsARowForEverySystemThatRan) {
    eng::FrameProfiler profiler;
    report_order(true, &profiler);
    for (const char* name : {"fail_a", "fail_c", "fine", "note", "after_note"}) {
        const eng::ProfileRow* row = profiler.find(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_EQ(row->calls, 3u) << name;
        EXPECT_EQ(row->schedule, "reports") << name;
    }
    EXPECT_EQ(profiler.find("fail_b"), nullptr);  // its condition never let it run
    // The rows come in the plain order too.
    std::vector<std::string> names;
    for (const eng::ProfileRow& r : profiler.rows()) names.push_back(r.name);
    EXPECT_EQ(names, (std::vector<std::string>{"fail_a", "fail_c", "fine", "note", "after_note"}));
}

}  // namespace
