#pragma once
// Blocks of a few fixed sizes carved from slabs and kept on free lists when given back, behind
// an allocator for the standard containers: a container whose nodes come and go in play (a
// store's entries, handles' counts) asks the heap once a slab, not once a node, and never for
// a node that one let go before it can take.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>

namespace eng {

// Invariant: each size class holds blocks of one size; a block is carved once from its class's
// newest slab, or taken back off its free list, and goes back onto that list when given back.
// Slabs are let go only with the pool. Blocks may be given back on any thread.
class SlabPool {
public:
    static constexpr std::size_t kBlocksPerSlab = 64;
    static constexpr std::size_t kClasses = 4;  // sizes served; others go to the heap

    SlabPool() = default;
    SlabPool(const SlabPool&) = delete;
    SlabPool& operator=(const SlabPool&) = delete;
    ~SlabPool() {
        for (SizeClass& c : classes_)
            while (c.slabs) {
                Slab* next = c.slabs->next;
                ::operator delete(c.slabs, std::align_val_t(kAlign));
                c.slabs = next;
            }
    }

    // A block of `bytes`; nullptr when every class serves another size.
    void* take(std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        std::lock_guard held(lock_);
        SizeClass* c = class_for(size);
        if (!c) return nullptr;
        if (Free* f = c->free) {
            c->free = f->next;
            return f;
        }
        if (c->left == 0) {
            auto* slab = static_cast<Slab*>(
                ::operator new(kHeader + kBlocksPerSlab * size, std::align_val_t(kAlign)));
            slab->next = c->slabs;
            c->slabs = slab;
            c->carve = reinterpret_cast<std::byte*>(slab) + kHeader;
            c->left = kBlocksPerSlab;
        }
        void* p = c->carve;
        c->carve += size;
        --c->left;
        return p;
    }
    // Whether blocks of `bytes` come from the slabs: once a size is served it always is, and a
    // size turned away (every class serving another) always is turned away.
    bool serves(std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        std::lock_guard held(lock_);
        for (const SizeClass& c : classes_)
            if (c.size == size) return true;
        return false;
    }
    // Gives back a block `take(bytes)` handed out.
    void give(void* p, std::size_t bytes) {
        const std::size_t size = rounded(bytes);
        std::lock_guard held(lock_);
        for (SizeClass& c : classes_)
            if (c.size == size) {
                c.free = ::new (p) Free{c.free};
                return;
            }
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);
    static constexpr std::size_t kHeader = kAlign;  // a slab's link to the one before, padded
    struct Free {
        Free* next;
    };
    struct Slab {
        Slab* next;
    };
    struct SizeClass {
        std::size_t size = 0;  // 0: not serving yet
        Free* free = nullptr;
        Slab* slabs = nullptr;
        std::byte* carve = nullptr;
        std::size_t left = 0;
    };
    static constexpr std::size_t rounded(std::size_t bytes) { return (bytes + kAlign - 1) / kAlign * kAlign; }
    SizeClass* class_for(std::size_t size) {
        for (SizeClass& c : classes_) {
            if (c.size == size) return &c;
            if (c.size == 0) {
                c.size = size;
                return &c;
            }
        }
        return nullptr;
    }

    std::mutex lock_;
    std::array<SizeClass, kClasses> classes_{};
};

// Single objects from a shared SlabPool, arrays from the heap. Copies share the pool, which
// lives while any copy does (a handle's count keeps its allocator, and with it the pool).
template <typename T>
struct SlabAllocator {
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    std::shared_ptr<SlabPool> pool;

    explicit SlabAllocator(std::shared_ptr<SlabPool> p) : pool(std::move(p)) {}
    // Moved, a container's allocator is copied: the one left behind keeps the pool too.
    SlabAllocator(const SlabAllocator&) = default;
    SlabAllocator& operator=(const SlabAllocator&) = default;
    template <typename U>
    SlabAllocator(const SlabAllocator<U>& o) : pool(o.pool) {}

    T* allocate(std::size_t n) {
        if (n == 1 && alignof(T) <= alignof(std::max_align_t))
            if (void* p = pool->take(sizeof(T))) return static_cast<T*>(p);
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }
    void deallocate(T* p, std::size_t n) {
        if (n == 1 && alignof(T) <= alignof(std::max_align_t) && owned(p)) {
            pool->give(p, sizeof(T));
            return;
        }
        ::operator delete(p, std::align_val_t(alignof(T)));
    }
    template <typename U>
    bool operator==(const SlabAllocator<U>& o) const {
        return pool == o.pool;
    }

private:
    // Whether the pool served this size: a size past its classes came from the heap.
    bool owned(T*) const { return pool->serves(sizeof(T)); }
};

}  // namespace eng
