#include "engine/asset.h"
#include "engine/slab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "support/allocations.h"

namespace {

bool has(const std::vector<eng::AssetId>& v, eng::AssetId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

TEST(Assets, AnAssetLivesWhileAStrongHandleDoes) {
    eng::Assets<std::string> a;
    eng::Handle<std::string> h = a.add("grass");
    eng::Handle<std::string> copy = h;
    eng::Handle<std::string> weak = eng::Handle<std::string>::weak(h.id());
    a.collect_garbage();
    ASSERT_NE(a.get(h), nullptr);
    h = {};
    a.collect_garbage();
    EXPECT_NE(a.get(copy), nullptr) << "a copy keeps it";
    copy = {};
    a.collect_garbage();
    EXPECT_EQ(a.get(weak), nullptr) << "weak handles do not";
    EXPECT_TRUE(has(a.drain_events().removed, weak.id()));
}

TEST(Assets, FixedIdsChangesAndEvents) {
    eng::Assets<std::string> a;
    a.insert_pinned(7, "terrain.glsl");
    a.collect_garbage();
    EXPECT_NE(a.get(7), nullptr) << "pinned without a handle";
    auto ev = a.drain_events();
    EXPECT_TRUE(has(ev.changed, 7));
    EXPECT_TRUE(a.drain_events().changed.empty()) << "each event once";
    *a.get_mut(7) = "terrain v2";
    EXPECT_TRUE(has(a.drain_events().changed, 7)) << "writes are seen by the renderer";
    *a.get_mut(7) = "terrain v3";
    a.get_mut(8);
    *a.get_mut(7) = "terrain v4";
    EXPECT_EQ(a.drain_events().changed, std::vector<eng::AssetId>{7}) << "several writes in a frame: one event";
    for (const eng::AssetId id : {9, 7, 9, 11, 7, 9}) a.insert_pinned(id, "x");
    EXPECT_EQ(a.drain_events().changed, (std::vector<eng::AssetId>{9, 7, 11})) << "each once, in the order first written";
    eng::Handle<std::string> h = a.insert(7, "replaced");
    EXPECT_EQ(*a.get(h), "replaced");
    EXPECT_GE(a.add("x").id(), eng::Assets<std::string>::kFirstGenerated) << "generated ids keep clear of fixed ones";
    EXPECT_TRUE(a.remove(7));
    EXPECT_FALSE(a.remove(7));
    EXPECT_EQ(a.get_mut(7), nullptr);
}

// The store tidies only what lost its last handle since it last looked, so what comes back
// under the same id in between, or was dropped on another thread, must still be told apart.
TEST(Assets, DroppedHandlesAreCollectedOnceWhereverTheyGo) {
    eng::Assets<std::string> a;
    eng::Handle<std::string> back = a.add("back again");
    const eng::AssetId back_id = back.id();
    back = {};
    back = a.insert(back_id, "put back before the store looked");
    eng::Handle<std::string> pinned = a.add("pinned later");
    const eng::AssetId pinned_id = pinned.id();
    pinned = {};
    a.insert_pinned(pinned_id, "now pinned");
    eng::Handle<std::string> far = a.add("dropped on a job's thread");
    const eng::AssetId far_id = far.id();
    std::thread([h = std::move(far)]() mutable { h = {}; }).join();
    a.collect_garbage();
    EXPECT_NE(a.get(back_id), nullptr) << "a new handle holds it";
    EXPECT_NE(a.get(pinned_id), nullptr) << "pinned since the drop";
    EXPECT_EQ(a.get(far_id), nullptr);
    const auto removed = a.drain_events().removed;
    EXPECT_EQ(removed, std::vector<eng::AssetId>{far_id});
    back = {};
    a.collect_garbage();
    a.collect_garbage();
    EXPECT_EQ(a.get(back_id), nullptr);
    EXPECT_EQ(a.drain_events().removed, std::vector<eng::AssetId>{back_id}) << "reported once";
}

}  // namespace

// Assets that come and go in play (ground detail as the camera nears) take the entries and
// handle counts of those let go before, and those still work as fresh ones would.
TEST(Assets, AssetsLetGoAndMadeAgainTakeTheRoomOfThoseGone) {
    eng::Assets<int> a;
    std::vector<eng::Handle<int>> held;
    held.reserve(8);
    std::vector<eng::AssetId> seen_ids;
    seen_ids.reserve(64);
    for (int round = 0; round < 4; ++round) {
        const std::uint64_t before = test::heap_allocations();
        for (int i = 0; i < 8; ++i) held.push_back(a.add(round * 10 + i));
        const std::uint64_t made = test::heap_allocations() - before;
        // The first two rounds give the store's event lists, which trade buffers, their room.
        if (round >= 2) {
            EXPECT_EQ(made, 0u) << "round " << round;
        }
        for (int i = 0; i < 8; ++i) EXPECT_EQ(*a.get(held[std::size_t(i)]), round * 10 + i);
        for (const eng::Handle<int>& h : held) {
            EXPECT_FALSE(has(seen_ids, h.id())) << "ids are never reused";
            seen_ids.push_back(h.id());
        }
        {
            const eng::Handle<int> kept = held[3];
            held.clear();
            a.collect_garbage();
            EXPECT_EQ(a.len(), 1u) << "only the one still held stays";
            EXPECT_EQ(*a.get(kept), round * 10 + 3);
        }
        a.collect_garbage();
        EXPECT_EQ(a.len(), 0u);
        EXPECT_EQ(a.drain_events().removed.size(), 8u);
    }
    // A handle let go on another thread gives its count's memory back there, safely.
    eng::Handle<int> far = a.add(99);
    std::thread([h = std::move(far)]() mutable { h = {}; }).join();
    a.collect_garbage();
    EXPECT_EQ(a.len(), 0u);
}

namespace {

// Churns a map through the slabs: `rounds` of `n` entries in, then out.
std::uint64_t churn_allocations(std::unordered_map<int, std::string, std::hash<int>, std::equal_to<int>,
                                                   eng::SlabAllocator<std::pair<const int, std::string>>>& map,
                                int n) {
    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < n; ++i) map.emplace(i, "short");
    for (int i = 0; i < n; ++i) EXPECT_EQ(map.at(i), "short");
    for (int i = 0; i < n; ++i) map.erase(i);
    return test::heap_allocations() - before;
}

}  // namespace

// A map on slabs asks the heap once a slab while it grows, then not at all for entries that
// come and go; blocks of more sizes than the pool serves come from the heap and go back there.
TEST(SlabPool, EntriesThatComeAndGoTakeTheBlocksOfThoseGone) {
    auto pool = std::make_shared<eng::SlabPool>();
    using Alloc = eng::SlabAllocator<std::pair<const int, std::string>>;
    std::unordered_map<int, std::string, std::hash<int>, std::equal_to<int>, Alloc> map(0, std::hash<int>{},
                                                                                         std::equal_to<int>{}, Alloc(pool));
    map.reserve(200);  // the buckets come from the heap, once
    const std::uint64_t first = churn_allocations(map, 150);
    EXPECT_LE(first, 3u) << "three slabs of 64 for 150 entries";
    EXPECT_EQ(churn_allocations(map, 150), 0u);
    // A moved map keeps drawing on the same pool, and so does the one left behind.
    auto moved = std::move(map);
    EXPECT_EQ(churn_allocations(moved, 150), 0u);
    map.reserve(16);  // a map moved from is empty, and can be filled again
    EXPECT_EQ(churn_allocations(map, 10), 0u);

    // Four sizes fill the pool's classes; a fifth is served by the heap, blocks given back alike.
    for (const std::size_t bytes : {8u, 24u, 40u, 72u}) {
        void* p = pool->take(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        pool->give(p, bytes);
    }
    EXPECT_EQ(pool->take(200), nullptr);
    EXPECT_FALSE(pool->serves(200));
    eng::SlabAllocator<std::array<char, 200>> big(pool);
    std::array<char, 200>* b = big.allocate(1);
    b->fill('x');
    big.deallocate(b, 1);
}
