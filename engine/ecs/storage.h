#pragma once
// Archetype tables (entities with one set of components share contiguous columns) and
// sparse sets for components that come and go often.
#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "engine/ecs/entity.h"
#include "engine/ecs/type_info.h"

namespace eng {

namespace detail {
// Raw storage that grows in place where it can (big buffers are mapped with huge pages).
void* grow_buffer(void* p, std::size_t old_bytes, std::size_t new_bytes);
void free_buffer(void* p, std::size_t bytes);
// Hands the pages of a mapped buffer past its first `used_bytes` back to the system (they
// read as zeros when touched again); a small buffer on the heap is left as it is.
void release_tail(void* p, std::size_t used_bytes, std::size_t bytes);
}  // namespace detail

// A world's structural memory: the blocks of columns whose values cannot be reallocated, its
// tables and their lists. Those come and go all through play (a body taken back, a table made
// for a new mix), and here they are handed out without asking the heap.
// Invariant: a block is one of the power-of-two classes from 64 bytes up, carved once from one
// mapping made with the pool and never unmapped before it; a block freed goes on its
// class's free list and is handed out again before anything new is carved. Past the mapping, or
// above the biggest class, blocks come from the heap and are told apart by their address.
class BlockPool {
public:
    // `bytes` of address space: pages never touched cost nothing resident.
    explicit BlockPool(std::size_t bytes);
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    void* take(std::size_t bytes, std::size_t align);
    // `bytes` and `align` as the block was taken with.
    void give(void* p, std::size_t bytes, std::size_t align);
    // Bytes carved from the mapping so far (blocks in use or on the free lists).
    std::size_t carved() const { return carved_; }

private:
    static constexpr std::size_t kMinShift = 6, kClasses = 18;  // 64 B to 8 MiB
    static constexpr std::size_t kReleasedBytes = std::size_t(64) << 10;
    bool holds(const void* p) const {
        return static_cast<const std::byte*>(p) >= base_ && static_cast<const std::byte*>(p) < base_ + size_;
    }

    std::byte* base_ = nullptr;
    std::size_t size_ = 0;
    std::size_t carved_ = 0;
    std::array<void*, kClasses> free_{};  // each free block holds the next's address
};

// Hands out a pool's blocks to a standard container; with no pool, the heap's.
template <typename T>
struct PoolAllocator {
    using value_type = T;
    BlockPool* pool = nullptr;

    PoolAllocator(BlockPool* p = nullptr) noexcept : pool(p) {}
    template <typename U>
    PoolAllocator(const PoolAllocator<U>& o) noexcept : pool(o.pool) {}
    T* allocate(std::size_t n) {
        if (pool) return static_cast<T*>(pool->take(n * sizeof(T), alignof(T)));
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (pool)
            pool->give(p, n * sizeof(T), alignof(T));
        else
            ::operator delete(p, std::align_val_t(alignof(T)));
    }
    template <typename U>
    bool operator==(const PoolAllocator<U>& o) const noexcept {
        return pool == o.pool;
    }
};

template <typename T>
using PoolList = std::vector<T, PoolAllocator<T>>;

// Blocks for the lists that grow while systems run side by side (a query's matches, as a new
// table appears in play): one pool for the process, behind a lock, and it lives as long as
// the process, so a list may outlive the world it was made for.
void* take_shared_block(std::size_t bytes, std::size_t align);
void give_shared_block(void* p, std::size_t bytes, std::size_t align) noexcept;

template <typename T>
struct SharedPoolAllocator {
    using value_type = T;
    SharedPoolAllocator() noexcept = default;
    template <typename U>
    SharedPoolAllocator(const SharedPoolAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(take_shared_block(n * sizeof(T), alignof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { give_shared_block(p, n * sizeof(T), alignof(T)); }
    template <typename U>
    bool operator==(const SharedPoolAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using SharedList = std::vector<T, SharedPoolAllocator<T>>;

// A growable array of trivially copyable values on that storage.
template <typename T>
class PodVector {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    PodVector() = default;
    PodVector(const PodVector&) = delete;
    PodVector& operator=(const PodVector&) = delete;
    ~PodVector() { detail::free_buffer(data_, cap_ * sizeof(T)); }

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return cap_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    T& back() { return data_[size_ - 1]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    void push_back(const T& v) {
        if (size_ == cap_) reserve(std::max<std::size_t>(cap_ * 2, 16));
        data_[size_++] = v;
    }
    void pop_back() { --size_; }
    void release_unused() { detail::release_tail(data_, size_ * sizeof(T), cap_ * sizeof(T)); }
    void reserve(std::size_t n) {
        if (n <= cap_) return;
        data_ = static_cast<T*>(detail::grow_buffer(data_, cap_ * sizeof(T), n * sizeof(T)));
        cap_ = n;
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0, cap_ = 0;
};

// One type-erased array of components with their added/changed ticks.
class Column {
public:
    // Blocks of values that cannot be reallocated come from `pool` when there is one.
    explicit Column(TypeId type, BlockPool* pool = nullptr);
    Column(Column&& o) noexcept;
    Column& operator=(Column&&) = delete;
    Column(const Column&) = delete;
    ~Column();

    TypeId type() const { return type_; }
    std::size_t size() const { return size_; }
    void* at(std::size_t row) { return data_ + row * info_->size; }
    std::byte* data() { return data_; }
    Tick* added_ticks() { return added_; }
    Tick* changed_ticks() { return changed_; }
    // No row's tick is newer than these: a query filtering on added or changed rows passes over
    // a column whose newest is older than its last run without visiting a row.
    Tick* newest_added() { return &newest_added_; }
    Tick* newest_changed() { return &newest_changed_; }

    void reserve(std::size_t n);
    // Moves `src` into a new last row.
    void push(void* src, Tick tick);
    // Replaces the value of `row` by moving `src` in; the row counts as changed.
    void replace(std::size_t row, void* src, Tick tick);
    // Destroys `row` and moves the last row into its place.
    void swap_remove(std::size_t row);
    // Moves `row` to the end of `dst` (same type), keeping its ticks, and fills the hole with the
    // last row. `now` is the world's tick, against which the ticks' ages are told apart.
    void move_row_to(std::size_t row, Column& dst, Tick now);
    // Lets the memory past the last row go, keeping the capacity.
    void release_unused();

private:
    void grow(std::size_t min_capacity);
    void fill_hole(std::size_t row);

    TypeId type_;
    const TypeInfo* info_;
    BlockPool* pool_;
    std::byte* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    // Plain buffers grown with realloc where the type allows: big tables then grow in place
    // instead of being copied into fresh memory.
    bool reallocatable_;
    Tick* added_ = nullptr;
    Tick* changed_ = nullptr;
    Tick newest_added_ = 0, newest_changed_ = 0;
};

// Rows move along the same archetype edges again and again (props stowed and woken, bodies
// made and let go): a full table takes room for every row its source still holds, so the rest
// of that population comes over without another growth. Up to a street's worth: a town-sized
// source would have every table it feeds hold room for all of it.
inline constexpr std::size_t kMoveRoom = 1024;

using TableId = std::uint32_t;

using Edges = PoolList<std::pair<TypeId, TableId>>;

// Made by its world, its lists on the world's pool.
struct Table {
    explicit Table(BlockPool* pool) : types(pool), columns(pool), add_edges(pool), remove_edges(pool) {}

    PoolList<TypeId> types;  // sorted
    PoolList<Column> columns;  // one per type, same order
    PodVector<Entity> entities;
    // Counts every row that comes or goes (a removal moves the last row into its place): what
    // a pass keeps by row stays good while this stands.
    std::uint64_t reshapes = 0;
    // Cached archetype moves: inserting or removing one type leads to this table.
    Edges add_edges;
    Edges remove_edges;

    std::size_t size() const { return entities.size(); }
    // Index of the column holding `type`, or -1.
    int column_of(TypeId type) const;
    bool has(TypeId type) const { return column_of(type) >= 0; }
    BlockPool* pool() const { return types.get_allocator().pool; }
};

// Gives a table made on a pool back to it.
struct TableDeleter {
    void operator()(Table* t) const noexcept {
        BlockPool* pool = t->pool();
        t->~Table();
        pool->give(t, sizeof(Table), alignof(Table));
    }
};
using TablePtr = std::unique_ptr<Table, TableDeleter>;

class SparseSet {
public:
    explicit SparseSet(TypeId type, BlockPool* pool = nullptr) : type_(type), dense_(type, pool) {}

    TypeId type() const { return type_; }
    std::size_t size() const { return entities_.size(); }
    const std::vector<Entity>& entities() const { return entities_; }
    // Dense slot of the entity's value, or -1.
    std::int64_t slot(Entity e) const {
        if (e.index >= sparse_.size() || sparse_[e.index] == 0) return -1;
        const std::uint32_t s = sparse_[e.index] - 1;
        return entities_[s] == e ? std::int64_t(s) : -1;
    }
    bool contains(Entity e) const { return slot(e) >= 0; }
    Column& values() { return dense_; }

    void insert(Entity e, void* src, Tick tick);
    bool erase(Entity e);

private:
    TypeId type_;
    std::vector<std::uint32_t> sparse_;  // entity index -> slot + 1
    std::vector<Entity> entities_;
    Column dense_;
};

}  // namespace eng
