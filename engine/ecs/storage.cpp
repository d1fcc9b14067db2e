#include "engine/ecs/storage.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#ifdef __linux__
#include <sys/mman.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUILL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUILL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUILL_POISON(p, n) ((void)(p), (void)(n))
#define QUILL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace eng {

namespace {

// Infos live in chunks that never move, each twice the size of the one before: a reference
// stays valid for the program's life and a lookup takes no lock; only registering does.
constexpr unsigned kFirstChunkShift = 6;
constexpr std::uint64_t kFirstChunk = std::uint64_t(1) << kFirstChunkShift;
// Enough chunks for every 32-bit id.
constexpr std::size_t kChunks = 33 - kFirstChunkShift;

struct Slot {
    std::size_t chunk;
    std::size_t offset;
};

Slot slot_of(TypeId id) {
    const std::uint64_t i = std::uint64_t(id) + kFirstChunk;
    const std::size_t chunk = std::size_t(std::bit_width(i)) - 1 - kFirstChunkShift;
    return {chunk, std::size_t(i - (kFirstChunk << chunk))};
}

struct Registry {
    std::mutex registering;
    std::uint64_t count = 0;
    std::array<std::atomic<TypeInfo*>, kChunks> chunks{};
};

// Never destroyed, so columns torn down late at exit still read their infos.
Registry& registry() {
    static Registry* r = new Registry();
    return *r;
}

}  // namespace

TypeId register_type(const TypeInfo& info) {
    Registry& r = registry();
    std::lock_guard lock(r.registering);
    const TypeId id = static_cast<TypeId>(r.count++);
    const Slot s = slot_of(id);
    TypeInfo* chunk = r.chunks[s.chunk].load(std::memory_order_relaxed);
    if (!chunk) {
        chunk = new TypeInfo[std::size_t(kFirstChunk << s.chunk)];
        r.chunks[s.chunk].store(chunk, std::memory_order_release);
    }
    chunk[s.offset] = info;
    return id;
}

const TypeInfo& type_info(TypeId id) {
    const Slot s = slot_of(id);
    return registry().chunks[s.chunk].load(std::memory_order_acquire)[s.offset];
}

namespace {

// Both halves of an n-byte value, n between W and 2W, read before either is written.
template <std::size_t W>
inline void copy_halves(unsigned char* d, const unsigned char* s, std::size_t n) {
    unsigned char a[W], b[W];
    std::memcpy(a, s, W);
    std::memcpy(b, s + n - W, W);
    std::memcpy(d, a, W);
    std::memcpy(d + n - W, b, W);
}

// Components are mostly a few dozen bytes: fixed-size copies of overlapping halves stay inline
// where a call with the size unknown would not.
inline void copy_value(void* to, const void* from, std::size_t n) {
    auto* d = static_cast<unsigned char*>(to);
    const auto* s = static_cast<const unsigned char*>(from);
    if (n >= 4 && n < 8)
        copy_halves<4>(d, s, n);
    else if (n >= 8 && n < 16)
        copy_halves<8>(d, s, n);
    else if (n >= 16 && n <= 32)
        copy_halves<16>(d, s, n);
    else if (n > 32 && n <= 64)
        copy_halves<32>(d, s, n);
    else
        std::memcpy(d, s, n);
}

}  // namespace

BlockPool::BlockPool(std::size_t bytes) {
#ifdef __linux__
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p != MAP_FAILED) {
        base_ = static_cast<std::byte*>(p);
        size_ = bytes;
    }
#else
    (void)bytes;
#endif
}

BlockPool::~BlockPool() {
#ifdef __linux__
    if (base_) {
        // The sanitizer's marks would outlive the mapping and fall on whatever is mapped there next.
        QUILL_UNPOISON(base_, size_);
        munmap(base_, size_);
    }
#endif
}

namespace {

// The smallest class whose blocks hold `bytes`.
std::size_t class_of(std::size_t bytes, std::size_t min_shift) {
    return bytes <= (std::size_t(1) << min_shift) ? 0 : std::size_t(std::bit_width(bytes - 1)) - min_shift;
}

}  // namespace

void* BlockPool::take(std::size_t bytes, std::size_t align) {
    const std::size_t c = class_of(bytes, kMinShift);
    // Carved blocks start at multiples of the smallest class.
    if (c < kClasses && align <= (std::size_t(1) << kMinShift)) {
        const std::size_t n = std::size_t(1) << (c + kMinShift);
        if (void* p = free_[c]) {
            QUILL_UNPOISON(p, n);
            free_[c] = *static_cast<void**>(p);
            return p;
        }
        if (n <= size_ - carved_) {
            void* p = base_ + carved_;
            carved_ += n;
            return p;
        }
    }
    return ::operator new(bytes, std::align_val_t(align));
}

void BlockPool::give(void* p, std::size_t bytes, std::size_t align) {
    if (!p) return;
    if (!holds(p)) {
        ::operator delete(p, std::align_val_t(align));
        return;
    }
    const std::size_t c = class_of(bytes, kMinShift);
    const std::size_t n = std::size_t(1) << (c + kMinShift);
    *static_cast<void**>(p) = free_[c];
    free_[c] = p;
#ifdef __linux__
    // A big block's pages past the link go back to the system until it is next taken (they read
    // as zeros then): a column grown through a few classes keeps only its last block resident.
    if (n >= kReleasedBytes) {
        const std::size_t page = 4096;
        const auto at = reinterpret_cast<std::uintptr_t>(p);
        const std::uintptr_t from = (at + sizeof(void*) + page - 1) / page * page, to = (at + n) / page * page;
        if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    }
#endif
    QUILL_POISON(p, n);
}

namespace {

struct SharedPool {
    std::mutex lock;
    BlockPool pool{std::size_t(256) << 20};
};

SharedPool& shared_pool() {
    // Never destroyed: lists held by statics may be let go after every destructor here has run.
    static SharedPool* const pool = new SharedPool;
    return *pool;
}

}  // namespace

void* take_shared_block(std::size_t bytes, std::size_t align) {
    SharedPool& s = shared_pool();
    std::lock_guard hold(s.lock);
    return s.pool.take(bytes, align);
}

void give_shared_block(void* p, std::size_t bytes, std::size_t align) noexcept {
    SharedPool& s = shared_pool();
    std::lock_guard hold(s.lock);
    s.pool.give(p, bytes, align);
}

namespace {

void* take_block(BlockPool* pool, std::size_t bytes, std::size_t align) {
    return pool ? pool->take(bytes, align) : ::operator new(bytes, std::align_val_t(align));
}

void give_block(BlockPool* pool, void* p, std::size_t bytes, std::size_t align) {
    if (pool)
        pool->give(p, bytes, align);
    else
        ::operator delete(p, std::align_val_t(align));
}

}  // namespace

Column::Column(TypeId type, BlockPool* pool)
    : type_(type), info_(&type_info(type)), pool_(pool),
      reallocatable_(info_->trivially_relocatable && info_->align <= alignof(std::max_align_t)) {}

Column::Column(Column&& o) noexcept
    : type_(o.type_), info_(o.info_), pool_(o.pool_), data_(o.data_), size_(o.size_), capacity_(o.capacity_),
      reallocatable_(o.reallocatable_), added_(o.added_), changed_(o.changed_), newest_added_(o.newest_added_),
      newest_changed_(o.newest_changed_) {
    o.data_ = nullptr;
    o.added_ = o.changed_ = nullptr;
    o.size_ = o.capacity_ = 0;
}

Column::~Column() {
    if (!info_->trivially_relocatable)
        for (std::size_t i = 0; i < size_; ++i) info_->destroy(at(i));
    if (reallocatable_)
        detail::free_buffer(data_, capacity_ * info_->size);
    else
        give_block(pool_, data_, capacity_ * info_->size, std::max<std::size_t>(info_->align, 16));
    detail::free_buffer(added_, capacity_ * sizeof(Tick));
    detail::free_buffer(changed_, capacity_ * sizeof(Tick));
}

namespace {

constexpr std::size_t kFirstMovedRows = 32;
constexpr std::size_t kQuickGrowthRows = 1024;

}  // namespace

void Column::reserve(std::size_t n) {
    if (n > capacity_) grow(n);
}

namespace detail {

// Big buffers get their own mapping, grown in place by the kernel and backed by huge pages
// where it offers them: a table of a million entities then costs a few hundred page faults,
// not a hundred thousand, and never a copy.
constexpr std::size_t kMappedBytes = std::size_t(4) << 20;

void* grow_buffer(void* p, std::size_t old_bytes, std::size_t new_bytes) {
#ifdef __linux__
    if (new_bytes >= kMappedBytes) {
        void* fresh;
        if (p && old_bytes >= kMappedBytes) {
            fresh = mremap(p, old_bytes, new_bytes, MREMAP_MAYMOVE);
        } else {
            fresh = mmap(nullptr, new_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (fresh != MAP_FAILED && p) {
                std::memcpy(fresh, p, old_bytes);
                std::free(p);
            }
        }
        if (fresh == MAP_FAILED) throw std::bad_alloc();
        madvise(fresh, new_bytes, MADV_HUGEPAGE);
        return fresh;
    }
#endif
    (void)old_bytes;
    void* fresh = std::realloc(p, std::max<std::size_t>(new_bytes, 1));
    if (!fresh) throw std::bad_alloc();
    return fresh;
}

void free_buffer(void* p, std::size_t bytes) {
#ifdef __linux__
    if (p && bytes >= kMappedBytes) {
        munmap(p, bytes);
        return;
    }
#endif
    (void)bytes;
    std::free(p);
}

void release_tail(void* p, std::size_t used_bytes, std::size_t bytes) {
#ifdef __linux__
    if (!p || bytes < kMappedBytes) return;
    const std::size_t page = 4096;  // a mapping starts on a page, and no page is smaller
    const std::size_t from = (used_bytes + page - 1) / page * page;
    if (from < bytes) madvise(static_cast<std::byte*>(p) + from, bytes - from, MADV_DONTNEED);
#else
    (void)p, (void)used_bytes, (void)bytes;
#endif
}

}  // namespace detail

void Column::release_unused() {
    if (reallocatable_) detail::release_tail(data_, size_ * info_->size, capacity_ * info_->size);
    detail::release_tail(added_, size_ * sizeof(Tick), capacity_ * sizeof(Tick));
    detail::release_tail(changed_, size_ * sizeof(Tick), capacity_ * sizeof(Tick));
}

namespace {

template <typename T>
T* grow_array(T* p, std::size_t old_n, std::size_t n) {
    return static_cast<T*>(detail::grow_buffer(p, old_n * sizeof(T), n * sizeof(T)));
}

}  // namespace

void Column::grow(std::size_t min_capacity) {
    // Values that cannot be reallocated are copied into a new block at every growth: those
    // columns start with room for a street's worth of rows (bodies, meshes and names of the
    // cars and walkers about) and grow four times over while they are small, where the others
    // grow in place from a few.
    const std::size_t cap =
        reallocatable_ ? std::max<std::size_t>({min_capacity, capacity_ * 2, 8})
                       : std::max<std::size_t>({min_capacity, capacity_ * (capacity_ < kQuickGrowthRows ? 4 : 2),
                                                kFirstMovedRows});
    if (reallocatable_) {
        data_ = grow_array(data_, capacity_ * info_->size, cap * info_->size);
    } else {
        const std::size_t align = std::max<std::size_t>(info_->align, 16);
        auto* fresh = static_cast<std::byte*>(take_block(pool_, cap * info_->size, align));
        for (std::size_t i = 0; i < size_; ++i) {
            info_->move_construct(fresh + i * info_->size, at(i));
            info_->destroy(at(i));
        }
        give_block(pool_, data_, capacity_ * info_->size, align);
        data_ = fresh;
    }
    added_ = grow_array(added_, capacity_, cap);
    changed_ = grow_array(changed_, capacity_, cap);
    capacity_ = cap;
}

void Column::push(void* src, Tick tick) {
    if (size_ == capacity_) grow(size_ + 1);
    if (info_->trivially_relocatable)
        copy_value(at(size_), src, info_->size);
    else
        info_->move_construct(at(size_), src);
    added_[size_] = tick;
    changed_[size_] = tick;
    newest_added_ = newest_changed_ = tick;
    ++size_;
}

void Column::replace(std::size_t row, void* src, Tick tick) {
    info_->destroy(at(row));
    info_->move_construct(at(row), src);
    changed_[row] = tick;
    newest_changed_ = tick;
}

void Column::fill_hole(std::size_t row) {
    const std::size_t last = size_ - 1;
    if (row != last) {
        if (info_->trivially_relocatable) {
            copy_value(at(row), at(last), info_->size);
        } else {
            info_->move_construct(at(row), at(last));
            info_->destroy(at(last));
        }
        added_[row] = added_[last];
        changed_[row] = changed_[last];
    } else if (!info_->trivially_relocatable) {
        info_->destroy(at(last));
    }
    --size_;
}

void Column::swap_remove(std::size_t row) {
    if (row != size_ - 1 && !info_->trivially_relocatable) info_->destroy(at(row));
    fill_hole(row);
}

void Column::move_row_to(std::size_t row, Column& dst, Tick now) {
    // The moved row's ticks may be older than the rows already there.
    const auto newer = [now](Tick a, Tick b) { return Tick(now - a) < Tick(now - b) ? a : b; };
    const Tick added = newer(dst.newest_added_, added_[row]), changed = newer(dst.newest_changed_, changed_[row]);
    // A full column takes room as its table does (see kMoveRoom).
    if (dst.size_ == dst.capacity_) dst.grow(dst.size_ + std::min(size_, kMoveRoom));
    dst.push(at(row), added_[row]);
    dst.changed_[dst.size_ - 1] = changed_[row];
    dst.newest_added_ = added;
    dst.newest_changed_ = changed;
    swap_remove(row);
}

int Table::column_of(TypeId type) const {
    // Most tables hold a handful of types: a straight walk beats the halving there.
    if (types.size() <= 8) {
        for (std::size_t i = 0; i < types.size(); ++i)
            if (types[i] >= type) return types[i] == type ? int(i) : -1;
        return -1;
    }
    auto it = std::lower_bound(types.begin(), types.end(), type);
    return (it != types.end() && *it == type) ? int(it - types.begin()) : -1;
}

void SparseSet::insert(Entity e, void* src, Tick tick) {
    if (std::int64_t s = slot(e); s >= 0) {
        dense_.replace(std::size_t(s), src, tick);
        return;
    }
    // Room for a crowd at once, and half as many indices again past the highest seen: entities
    // come and go by the hundred, and a set grown one at a time would grow all through play.
    if (e.index >= sparse_.size())
        sparse_.resize(std::max<std::size_t>(std::size_t(e.index) + 1 + e.index / 2, 1024), 0);
    if (entities_.size() == entities_.capacity()) {
        const std::size_t room = std::max<std::size_t>(64, 2 * entities_.size());
        entities_.reserve(room);
        dense_.reserve(room);
    }
    dense_.push(src, tick);
    entities_.push_back(e);
    sparse_[e.index] = static_cast<std::uint32_t>(entities_.size());
}

bool SparseSet::erase(Entity e) {
    const std::int64_t s = slot(e);
    if (s < 0) return false;
    const std::size_t last = entities_.size() - 1;
    dense_.swap_remove(std::size_t(s));
    if (std::size_t(s) != last) {
        entities_[std::size_t(s)] = entities_[last];
        sparse_[entities_[std::size_t(s)].index] = static_cast<std::uint32_t>(s + 1);
    }
    entities_.pop_back();
    sparse_[e.index] = 0;
    return true;
}

}  // namespace eng
