// Entities, components, storage and queries on a bare world.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/ecs.h"
#include "support/allocations.h"

namespace {

struct Pos {
    float x = 0, y = 0;
};
struct Vel {
    float x = 0, y = 0;
};
struct Label {
    std::string text;  // not trivially copyable: moves must run constructors
};
struct Marker {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
};
struct Tagged {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    int value = 0;
};

}  // namespace

TEST(EcsWorld, StaleIdsNeverReachAReusedSlot) {
    eng::World w;
    const eng::Entity a = w.spawn(Pos{1, 2});
    EXPECT_TRUE(w.alive(a));
    EXPECT_TRUE(w.despawn(a));
    EXPECT_FALSE(w.alive(a));
    EXPECT_FALSE(w.despawn(a));
    const eng::Entity b = w.spawn(Pos{3, 4});
    EXPECT_EQ(b.index, a.index);
    EXPECT_NE(b.generation, a.generation);
    EXPECT_EQ(w.get<Pos>(a), nullptr);
    EXPECT_FALSE(w.insert(a, Vel{}));
    EXPECT_EQ(w.get<Pos>(b)->x, 3);
    EXPECT_EQ(eng::Entity::from_bits(b.bits()), b);
}

TEST(EcsWorld, TypeInfosStayPutWhileThousandsMoreRegister) {
    const eng::TypeInfo& pos = eng::type_info(eng::type_id<Pos>());
    eng::TypeInfo filler;
    filler.name = "filler";
    eng::TypeId last = 0;
    for (int i = 0; i < 10000; ++i) last = eng::register_type(filler);
    EXPECT_EQ(&eng::type_info(eng::type_id<Pos>()), &pos);
    EXPECT_EQ(pos.name, eng::type_name<Pos>());
    EXPECT_EQ(pos.size, sizeof(Pos));
    EXPECT_EQ(eng::type_info(last).name, "filler");

    // A type first seen after them all works like any other.
    struct Late {
        std::string text;
    };
    eng::World w;
    const eng::Entity e = w.spawn(Late{"late"}, Pos{});
    w.insert(e, Vel{});
    EXPECT_EQ(w.get<Late>(e)->text, "late");
    EXPECT_GT(eng::type_id<Late>(), last);
}

TEST(EcsWorld, AReservedIdIsNobodyElsesAndComesAliveOnce) {
    eng::World w;
    const eng::Entity gone = w.spawn(Pos{});
    w.despawn(gone);  // its slot is free for the next id
    const eng::Entity reserved = w.reserve_entity();
    const eng::Entity other = w.spawn(Pos{2, 0});
    EXPECT_NE(reserved.index, other.index);
    EXPECT_FALSE(w.alive(reserved));
    EXPECT_EQ(w.entity_count(), 1u);
    EXPECT_FALSE(w.insert(reserved, Vel{}));

    EXPECT_FALSE(w.spawn_reserved(gone, Pos{}));  // a stale id of the same slot
    EXPECT_FALSE(w.spawn_reserved(other, Pos{}));  // alive, not reserved
    ASSERT_TRUE(w.spawn_reserved(reserved, Pos{1, 0}, Vel{3, 0}));
    EXPECT_TRUE(w.alive(reserved));
    EXPECT_EQ(w.entity_count(), 2u);
    EXPECT_EQ(w.get<Vel>(reserved)->x, 3);
    EXPECT_FALSE(w.spawn_reserved(reserved, Pos{}));  // only once
    EXPECT_EQ(w.get<Pos>(reserved)->x, 1);

    const eng::Entity bare = w.reserve_entity();
    ASSERT_TRUE(w.spawn_reserved(bare));
    EXPECT_TRUE(w.alive(bare));
    EXPECT_EQ(w.query<eng::Entity>().count(), 3u);
}

TEST(EcsWorld, ArchetypeMovesKeepEveryOtherValue) {
    eng::World w;
    std::vector<eng::Entity> es;
    for (int i = 0; i < 50; ++i) es.push_back(w.spawn(Pos{float(i), 0}, Label{"entity number " + std::to_string(i)}));
    // Move every other entity to another table, then remove from the middle of both tables.
    for (int i = 0; i < 50; i += 2) ASSERT_TRUE(w.insert(es[i], Vel{float(-i), 0}));
    for (int i = 0; i < 50; i += 5) w.despawn(es[i]);
    for (int i = 1; i < 50; i += 4) EXPECT_EQ(w.remove<Label>(es[i]), i % 5 != 0);
    for (int i = 0; i < 50; ++i) {
        if (i % 5 == 0) {
            EXPECT_FALSE(w.alive(es[i]));
            continue;
        }
        ASSERT_NE(w.get<Pos>(es[i]), nullptr) << i;
        EXPECT_EQ(w.get<Pos>(es[i])->x, float(i));
        EXPECT_EQ(w.get<Vel>(es[i]) != nullptr, i % 2 == 0);
        if (i % 4 == 1)
            EXPECT_EQ(w.get<Label>(es[i]), nullptr);
        else
            EXPECT_EQ(w.get<Label>(es[i])->text, "entity number " + std::to_string(i));
    }
    // Inserting a component the entity has replaces it.
    w.insert(es[1], Pos{100, 0});
    EXPECT_EQ(w.get<Pos>(es[1])->x, 100);
}

TEST(EcsWorld, SparseComponentsComeAndGoWithoutMovingTables) {
    eng::World w;
    const eng::Entity a = w.spawn(Pos{1, 0}, Marker{});
    const eng::Entity b = w.spawn(Pos{2, 0});
    w.insert(b, Tagged{7});
    EXPECT_TRUE(w.has<Marker>(a));
    EXPECT_FALSE(w.has<Marker>(b));
    EXPECT_EQ(w.get<Tagged>(b)->value, 7);
    EXPECT_EQ(w.location(a).table, w.location(b).table);

    std::vector<eng::Entity> seen;
    for (auto [e, p] : w.query<eng::Entity, const Pos&, eng::With<Marker>>()) seen.push_back(e);
    EXPECT_EQ(seen, std::vector<eng::Entity>{a});

    EXPECT_EQ((w.query<const Pos&, eng::Without<Marker>>().count()), 1u);

    // Sparse data terms, walked from the set: only entities that also match the tables count.
    const eng::Entity loose = w.spawn(Tagged{1});  // no Pos
    int sum = 0;
    w.query<eng::Entity, const Pos&, Tagged&>().each(
        [&](eng::Entity, const Pos& p, Tagged& t) { sum += int(p.x) * t.value; });
    EXPECT_EQ(sum, 14);
    const eng::Tick before = w.increment_change_tick();
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<Tagged>>(before).count()), 0u);
    w.get_mut<Tagged>(loose)->value = 2;
    std::vector<eng::Entity> changed;
    for (eng::Entity e : w.query<eng::Entity, eng::Changed<Tagged>>(before)) changed.push_back(e);
    EXPECT_EQ(changed, std::vector<eng::Entity>{loose});

    w.remove<Marker>(a);
    w.despawn(b);
    EXPECT_EQ((w.query<eng::Entity, const Pos&, eng::With<Marker>>().count()), 0u);
    EXPECT_EQ(w.get<Tagged>(b), nullptr);
}

TEST(EcsWorld, QueryTermsAndFilters) {
    eng::World w;
    const eng::Entity a = w.spawn(Pos{1, 0}, Vel{10, 0});
    const eng::Entity b = w.spawn(Pos{2, 0});
    const eng::Entity c = w.spawn(Pos{3, 0}, Vel{30, 0}, Label{"c"});

    float vel_sum = 0;
    int without_vel = 0;
    w.query<eng::Entity, const Pos&, const Vel*>().each([&](eng::Entity, const Pos&, const Vel* v) {
        if (v)
            vel_sum += v->x;
        else
            ++without_vel;
    });
    EXPECT_EQ(vel_sum, 40);
    EXPECT_EQ(without_vel, 1);

    auto q = w.query<const Pos&, eng::With<Vel>, eng::Without<Label>>();
    ASSERT_NE(q.single(), nullptr);
    EXPECT_EQ(q.single()->x, 1);
    EXPECT_NE(q.get(a), nullptr);
    EXPECT_EQ(q.get(b), nullptr);
    EXPECT_EQ(q.get(c), nullptr);

    EXPECT_EQ(w.query<const Pos&>().single(), nullptr);  // three match, so no single one
    EXPECT_EQ(w.query<const Pos&>().count(), 3u);

    // A table created after the query state still shows up.
    w.insert(b, Label{"b"});
    EXPECT_EQ(w.query<const Pos&>().count(), 3u);
    EXPECT_EQ((w.query<eng::Entity, const Label&>().count()), 2u);

    w.despawn(c);
    EXPECT_FALSE(w.query<eng::Entity>().contains(c));
}

TEST(EcsWorld, ChangeTicksFollowWritesNotVisitsForMut) {
    eng::World w;
    const eng::Entity a = w.spawn(Pos{}, Vel{});
    const eng::Entity b = w.spawn(Pos{}, Vel{});
    const eng::Tick after_spawn = w.increment_change_tick();

    // Mut: only write() marks changed. T&: every visit marks changed.
    {
        w.increment_change_tick();
        w.query<eng::Entity, eng::Mut<Pos>, Vel&>(after_spawn).each([&](eng::Entity e, eng::Mut<Pos> p, Vel&) {
            if (e == a) p.write().x = 1;
        });
    }
    std::vector<eng::Entity> seen;
    for (eng::Entity e : w.query<eng::Entity, eng::Changed<Pos>>(after_spawn)) seen.push_back(e);
    EXPECT_EQ(seen, std::vector<eng::Entity>{a});
    EXPECT_EQ((w.query<eng::Entity, eng::Changed<Vel>>(after_spawn).count()), 2u);
    EXPECT_EQ((w.query<eng::Entity, eng::Added<Pos>>(after_spawn).count()), 0u);
    EXPECT_EQ((w.query<eng::Entity, eng::Added<Pos>>(0).count()), 2u);
    (void)b;
}

// A filtered query passes over tables where nothing changed since its last run, so every way
// of writing a row, and a written row carried into a table that has been still for a long
// while, must leave the change where the query finds it; and a still world yields nothing.
TEST(EcsWorld, ChangesAreFoundHoweverTheyAreWrittenAndWhereverTheRowGoes) {
    struct Case {
        const char* name;
        std::function<void(eng::World&, eng::Entity)> write;
        bool added;  // whether the row counts as added too
    };
    const std::vector<Case> cases{
        {"written through Mut", [](eng::World& w, eng::Entity e) {
             w.query<eng::Entity, eng::Mut<Pos>>().each([&](eng::Entity x, eng::Mut<Pos> p) {
                 if (x == e) p.write().x = 1;
             });
         }, false},
        {"visited as T&", [](eng::World& w, eng::Entity e) { w.query<Pos&>().get(e)->x = 1; }, false},
        {"visited as an optional T*", [](eng::World& w, eng::Entity e) { (void)w.query<Pos*>().get(e); }, false},
        {"get_mut", [](eng::World& w, eng::Entity e) { w.get_mut<Pos>(e)->x = 1; }, false},
        {"inserted over", [](eng::World& w, eng::Entity e) { w.insert(e, Pos{5, 5}); }, false},
        {"written, then moved by a component added",
         [](eng::World& w, eng::Entity e) {
             w.get_mut<Pos>(e)->x = 1;
             w.increment_change_tick();
             w.insert(e, Label{"moved"});
         }, false},
        {"written, then moved by a component removed",
         [](eng::World& w, eng::Entity e) {
             w.get_mut<Pos>(e)->x = 1;
             w.increment_change_tick();
             w.remove<Vel>(e);
         }, false},
        {"removed and given back", [](eng::World& w, eng::Entity e) {
             w.remove<Pos>(e);
             w.insert(e, Pos{2, 2});
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        eng::World w;
        std::vector<eng::Entity> plain, labelled, bare;
        for (int i = 0; i < 3; ++i) plain.push_back(w.spawn(Pos{}, Vel{}));
        for (int i = 0; i < 2; ++i) labelled.push_back(w.spawn(Pos{}, Vel{}, Label{"still"}));
        for (int i = 0; i < 2; ++i) bare.push_back(w.spawn(Pos{}));
        for (int i = 0; i < 50; ++i) w.increment_change_tick();
        const eng::Tick still = w.increment_change_tick();
        EXPECT_EQ((w.query<eng::Entity, eng::Changed<Pos>>(still).count()), 0u) << "a still world";
        w.increment_change_tick();
        const eng::Entity target = plain[1];
        c.write(w, target);
        std::vector<eng::Entity> iterated, visited;
        for (eng::Entity e : w.query<eng::Entity, eng::Changed<Pos>>(still)) iterated.push_back(e);
        w.query<eng::Entity, eng::Changed<Pos>>(still).each([&](eng::Entity e) { visited.push_back(e); });
        EXPECT_EQ(iterated, std::vector<eng::Entity>{target});
        EXPECT_EQ(visited, std::vector<eng::Entity>{target});
        EXPECT_EQ((w.query<eng::Entity, eng::Added<Pos>>(still).count()), c.added ? 1u : 0u);
        const eng::Tick after = w.increment_change_tick();
        w.increment_change_tick();
        EXPECT_EQ((w.query<eng::Entity, eng::Changed<Pos>>(after).count()), 0u) << "seen once";
    }
}

namespace {
struct Dazed {
    static constexpr eng::Storage storage = eng::Storage::Sparse;
    static void on_remove(eng::World& w, eng::Entity e) { eng::record_removal<Dazed>(w, e); }
};
}  // namespace

TEST(EcsWorld, RemovalsAreReadOnceWhetherRemovedReplacedOrDespawned) {
    eng::World w;
    const eng::Entity a = w.spawn(Dazed{}), b = w.spawn(Dazed{}), c = w.spawn(Dazed{});
    w.remove<Dazed>(a);  // not registered yet: nobody is told
    w.add_message<eng::Removal<Dazed>>();
    std::uint64_t cursor = 0;
    eng::Removed<Dazed> removed(w.resource<eng::Messages<eng::Removal<Dazed>>>(), &cursor);
    EXPECT_TRUE(removed.is_empty());
    w.remove<Dazed>(b);
    w.insert(c, Dazed{});
    w.despawn(c);
    w.remove<Dazed>(b);  // already gone: nothing to tell
    std::vector<eng::Entity> seen;
    for (const eng::Removal<Dazed>& r : removed.read()) seen.push_back(r.entity);
    EXPECT_EQ(seen, (std::vector<eng::Entity>{b, c, c}));
    EXPECT_TRUE(removed.is_empty());
}

namespace {
enum class Mood : std::uint8_t { Calm, Cross };
struct Marked {
    static void on_remove(eng::World& w, eng::Entity e) { w.insert(e, Mood::Cross); }
};
}  // namespace

// A world tracks removals of any type, one without a hook of its own (an enum here) or one with:
// both hooks run, the type's first, in table and sparse storage alike and through despawns.
TEST(EcsWorld, TrackedRemovalsComeForAnyTypeBesideItsOwnHook) {
    eng::World w;
    eng::track_removals<Mood>(w);
    eng::track_removals<Marked>(w);
    std::uint64_t moods = 0, marks = 0;
    eng::Removed<Mood> mood_gone(w.resource<eng::Messages<eng::Removal<Mood>>>(), &moods);
    eng::Removed<Marked> mark_gone(w.resource<eng::Messages<eng::Removal<Marked>>>(), &marks);
    const eng::Entity a = w.spawn(Mood::Calm), b = w.spawn(Marked{}), c = w.spawn(Mood::Calm, Dazed{});
    w.remove<Mood>(a);
    w.remove<Marked>(b);  // its own hook gives it a mood first
    EXPECT_EQ(*w.get<Mood>(b), Mood::Cross);
    w.insert(c, Mood::Cross);  // replaced
    w.despawn(c);
    std::vector<eng::Entity> seen;
    for (const eng::Removal<Mood>& r : mood_gone.read()) seen.push_back(r.entity);
    EXPECT_EQ(seen, (std::vector<eng::Entity>{a, c, c}));
    seen.clear();
    for (const eng::Removal<Marked>& r : mark_gone.read()) seen.push_back(r.entity);
    EXPECT_EQ(seen, std::vector<eng::Entity>{b});
}

TEST(EcsWorld, LettingGoOfUnusedTableMemoryKeepsEveryRowAndTakesNewOnes) {
    // Big enough that the columns live in mappings of their own, whose tails are handed back.
    constexpr int kSpawned = 600000, kKept = 1000;
    eng::World w;
    std::vector<eng::Entity> all;
    for (int i = 0; i < kSpawned; ++i) all.push_back(w.spawn(Pos{float(i), 0}, Marker{}));
    for (int i = kKept; i < kSpawned; ++i) w.despawn(all[std::size_t(i)]);
    w.release_unused_memory();
    for (int i = 0; i < kKept; ++i) {
        ASSERT_NE(w.get<Pos>(all[std::size_t(i)]), nullptr);
        EXPECT_EQ(w.get<Pos>(all[std::size_t(i)])->x, float(i));
    }
    EXPECT_EQ(w.query<const Pos&>().count(), std::size_t(kKept));
    // The rows past the end are written afresh, ticks and all.
    const eng::Tick before = w.increment_change_tick();
    for (int i = 0; i < kSpawned; ++i) w.spawn(Pos{-1, float(i)}, Marker{});
    EXPECT_EQ(w.query<const Pos&>().count(), std::size_t(kKept + kSpawned));
    EXPECT_EQ((w.query<const Pos&, eng::Added<Pos>>(before).count()), std::size_t(kSpawned));
}

// Props stowed and woken, bodies made and let go: rows move along the same archetype edges
// again and again, and once a table and its way there stand, the moves ask for no memory.
TEST(EcsWorld, RowsMovingAlongKnownEdgesAskForNoMemory) {
    struct Extra {
        int n = 0;
    };
    eng::World w;
    // Several types at once: one table, none between.
    const eng::Entity first = w.spawn(Label{"first"});
    const std::size_t tables = w.tables().size();
    w.insert(first, Pos{}, Vel{}, Extra{});
    EXPECT_EQ(w.tables().size(), tables + 1);
    w.remove<Pos, Vel, Extra>(first);
    EXPECT_EQ(w.tables().size(), tables + 1) << "and none on the way back";

    // A table made by adding a type leads back by taking it away, with no lookup made.
    const eng::Entity lone = w.spawn(Label{"lone"}, Pos{});
    w.insert(lone, Extra{});
    std::uint64_t before = test::heap_allocations();
    w.remove<Extra>(lone);
    EXPECT_EQ(test::heap_allocations() - before, 0u);

    // The first row into a full column brings room for the rest of its source.
    std::vector<eng::Entity> many;
    for (int i = 0; i < 100; ++i) many.push_back(w.spawn(Label{std::string(40, 'x')}, Vel{}));
    w.insert(many[0], Extra{});
    before = test::heap_allocations();
    for (std::size_t i = 1; i < many.size(); ++i) w.insert(many[i], Extra{});
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    for (eng::Entity e : many) EXPECT_EQ(w.get<Label>(e)->text, std::string(40, 'x'));
}

namespace {
template <int N>
struct Kind {
    int n = N;
};
}  // namespace

// A walker's new pose, a car let go: tables made in play join the queries that match them, and
// a crowd comes into a sparse set, in room taken before, so only the tables' own memory is spent.
TEST(EcsWorld, TablesMadeInPlayAndACrowdInASparseSetFindRoomWaiting) {
    eng::World w;
    w.spawn(Pos{});
    EXPECT_EQ(w.query<const Pos&>().count(), 1u);
    std::uint64_t grown = 0;
    const auto add = [&]<int N>() {
        w.spawn(Pos{}, Kind<N>{});
        const std::uint64_t before = test::heap_allocations();
        (void)w.query<const Pos&>().count();
        grown += test::heap_allocations() - before;
    };
    [&]<int... N>(std::integer_sequence<int, N...>) {
        (add.template operator()<N>(), ...);
    }(std::make_integer_sequence<int, 12>{});
    EXPECT_EQ(grown, 0u) << "the query's lists grew";
    EXPECT_EQ(w.query<const Pos&>().count(), 13u);

    std::vector<eng::Entity> crowd;
    for (int i = 0; i < 60; ++i) crowd.push_back(w.spawn(Pos{float(i), 0}));
    w.insert(crowd[0], Tagged{0});
    const std::uint64_t before = test::heap_allocations();
    for (int i = 1; i < 60; ++i) w.insert(crowd[std::size_t(i)], Tagged{i});
    EXPECT_EQ(test::heap_allocations() - before, 0u) << "the sparse set grew";
    for (int i = 0; i < 60; ++i) {
        ASSERT_NE(w.get<Tagged>(crowd[std::size_t(i)]), nullptr);
        EXPECT_EQ(w.get<Tagged>(crowd[std::size_t(i)])->value, i);
    }
    for (int i = 0; i < 60; i += 2) w.remove<Tagged>(crowd[std::size_t(i)]);
    EXPECT_EQ((w.query<const Pos&, const Tagged&>().count()), 30u);
    EXPECT_EQ(w.get<Tagged>(crowd[1])->value, 1);
}

namespace {
struct PooledCounts {
    std::vector<int> counts;  // a block of its own on the heap, carried along by moves
};
}  // namespace

// A car let go, a walker taking a body back: a table made in play for a mix not met before, and
// a crowd of rows moving into it (its columns growing as they come) and back out, take their
// memory from the world's pool, and every value comes through whole.
TEST(EcsWorld, TablesMadeInPlayAndRowsMovingInAskTheHeapForNothing) {
    eng::World w;
    // Each type met once, in other mixes, as play meets them after the world is built.
    w.insert(w.spawn(PooledCounts{}), Vel{});
    w.spawn(Label{}, Pos{});
    w.spawn(Label{}, Vel{});
    EXPECT_EQ((w.query<const Label&, const Vel&>().count()), 1u);
    constexpr int kCrowd = 400;
    std::vector<Label> labels;
    std::vector<PooledCounts> tallies;
    for (int i = 0; i < kCrowd; ++i) {
        labels.push_back(Label{std::string(40, char('a' + i % 26)) + std::to_string(i)});
        tallies.push_back(PooledCounts{std::vector<int>(std::size_t(i % 7 + 1), i)});
    }
    const std::size_t tables = w.tables().size();
    std::vector<eng::Entity> crowd;
    crowd.reserve(kCrowd);
    std::uint64_t asked = 0;
    // In waves, so the new table's columns grow with rows already in them.
    for (const auto& [from, to] : {std::pair{0, 10}, std::pair{10, 90}, std::pair{90, kCrowd}}) {
        std::uint64_t before = test::heap_allocations();
        for (int i = from; i < to; ++i) crowd.push_back(w.spawn(std::move(labels[std::size_t(i)]), Pos{float(i), 0}));
        for (int i = from; i < to; ++i) w.insert(crowd[std::size_t(i)], Vel{0, float(i)}, std::move(tallies[std::size_t(i)]));
        EXPECT_EQ((w.query<const Label&, const Vel&>().count()), std::size_t(to + 1));
        asked += test::heap_allocations() - before;
    }
    EXPECT_EQ(w.tables().size(), tables + 1);
    // Half let go again, back into the table they came from.
    std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < kCrowd; i += 2) w.remove<Vel, PooledCounts>(crowd[std::size_t(i)]);
    asked += test::heap_allocations() - before;
    EXPECT_EQ(asked, 0u);

    for (int i = 0; i < kCrowd; ++i) {
        const eng::Entity e = crowd[std::size_t(i)];
        ASSERT_NE(w.get<Label>(e), nullptr);
        EXPECT_EQ(w.get<Label>(e)->text, std::string(40, char('a' + i % 26)) + std::to_string(i));
        EXPECT_EQ(w.get<Pos>(e)->x, float(i));
        if (i % 2 == 0) {
            EXPECT_EQ(w.get<PooledCounts>(e), nullptr);
            EXPECT_EQ(w.get<Vel>(e), nullptr);
        } else {
            ASSERT_NE(w.get<PooledCounts>(e), nullptr);
            EXPECT_EQ(w.get<PooledCounts>(e)->counts, std::vector<int>(std::size_t(i % 7 + 1), i));
            EXPECT_EQ(w.get<Vel>(e)->y, float(i));
        }
    }
    EXPECT_EQ((w.query<const Label&, const PooledCounts&>().count()), std::size_t(kCrowd / 2));
}

namespace {
template <std::size_t N>
struct Mix {
    int n = int(N);
};
template <std::size_t... I>
void spawn_mixes(eng::World& w, std::vector<eng::Entity>& out, std::index_sequence<I...>) {
    (out.push_back(w.spawn(Mix<I>{})), ...);
}
template <std::size_t... I>
void place_mixes(eng::World& w, const std::vector<eng::Entity>& es, std::index_sequence<I...>, std::size_t from,
                 std::size_t to, const std::function<void()>& after_each) {
    ((I >= from && I < to ? (w.insert(es[I], Pos{float(I), 0}), after_each()) : void()), ...);
}
}  // namespace

// Walkers, cars and crates meet new mixes in play: a query over positions keeps matching each
// table made for one, past the first room of its lists, from two threads at once as systems
// side by side do, and asks the heap for nothing.
TEST(EcsWorld, QueriesMeetingTablesMadeInPlayGrowTheirListsWithoutTheHeap) {
    constexpr std::size_t kMixes = 150;
    eng::World w;
    std::vector<eng::Entity> mixes;
    mixes.reserve(kMixes);
    spawn_mixes(w, mixes, std::make_index_sequence<kMixes>{});
    w.spawn(Pos{}, Vel{});
    auto plain = w.query<const Pos&>();
    auto moving = w.query<const Pos&, const Vel*>();
    EXPECT_EQ(plain.count(), 1u);
    EXPECT_EQ(moving.count(), 1u);

    std::size_t placed = 1;
    std::uint64_t asked = 0;
    const auto check = [&] {
        ++placed;
        std::size_t a = 0, b = 0;
        std::uint64_t asked_there = 0;
        // The counts are each thread's own: the thread's start is not the queries'.
        std::thread other([&] {
            const std::uint64_t before = test::heap_allocations();
            b = w.query<const Pos&, const Vel*>().count();
            asked_there = test::heap_allocations() - before;
        });
        const std::uint64_t before = test::heap_allocations();
        a = w.query<const Pos&>().count();
        asked += test::heap_allocations() - before;
        other.join();
        asked += asked_there;
        EXPECT_EQ(a, placed);
        EXPECT_EQ(b, placed);
    };
    place_mixes(w, mixes, std::make_index_sequence<kMixes>{}, 0, kMixes, check);
    EXPECT_EQ(placed, kMixes + 1);
    EXPECT_EQ(asked, 0u);
    float sum = 0.0f;
    w.query<const Pos&>().each([&](const Pos& p) { sum += p.x; });
    EXPECT_EQ(sum, float(kMixes * (kMixes - 1) / 2));
}

// A freed block is the next handed out of its size; past the pool's mapping, or for an alignment
// it cannot give, blocks come from the heap rather than fail, and go back there.
TEST(EcsWorld, ThePoolReusesFreedBlocksAndFallsBackToTheHeap) {
    eng::BlockPool pool(4096);
    void* a = pool.take(100, 16);
    void* b = pool.take(100, 16);
    EXPECT_NE(a, b);
    pool.give(a, 100, 16);
    EXPECT_EQ(pool.take(120, 16), a) << "the same class";
    void* big = pool.take(2048, 16);
    EXPECT_EQ(pool.carved(), 2u * 128 + 2048);

    struct Case {
        std::size_t bytes, align;
    };
    std::vector<void*> heaped;
    heaped.reserve(3);
    const std::uint64_t before = test::heap_allocations();
    for (const Case c : {Case{2048, 16}, Case{64, 128}, Case{std::size_t(1) << 24, 16}}) {
        void* p = pool.take(c.bytes, c.align);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u);
        std::memset(p, 1, c.bytes);
        heaped.push_back(p);
    }
    EXPECT_EQ(test::heap_allocations() - before, 3u);
    EXPECT_EQ(pool.carved(), 2u * 128 + 2048) << "nothing carved past the mapping";
    pool.give(heaped[0], 2048, 16);
    pool.give(heaped[1], 64, 128);
    pool.give(heaped[2], std::size_t(1) << 24, 16);

    pool.give(big, 2048, 16);
    EXPECT_EQ(pool.take(1500, 16), big);
}
