#pragma once
// Typed asset stores with shared, reference-counted handles. An asset lives while a
// strong handle to it lives (or while it sits under a fixed id that was inserted
// weakly); it can be changed after creation, and those who draw it see the change.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/slab.h"

namespace eng {

using AssetId = std::uint64_t;

namespace detail {
// Ids whose last strong handle has gone: the store looks at these instead of walking all it
// holds every frame. Handles may be dropped on any thread.
struct DroppedIds {
    std::mutex lock;
    std::vector<AssetId> ids;
    DroppedIds() { ids.reserve(64); }
};

struct AssetToken {
    AssetId id;
    std::shared_ptr<DroppedIds> dropped;
    AssetToken(AssetId i, std::shared_ptr<DroppedIds> d) : id(i), dropped(std::move(d)) {}
    AssetToken(const AssetToken&) = delete;
    AssetToken& operator=(const AssetToken&) = delete;
    ~AssetToken() {
        if (!dropped) return;
        std::lock_guard<std::mutex> held(dropped->lock);
        dropped->ids.push_back(id);
    }
};
}  // namespace detail

template <typename T>
class Handle {
public:
    Handle() = default;
    // A handle that names an asset without keeping it alive (fixed ids).
    static Handle weak(AssetId id) {
        Handle h;
        h.id_ = id;
        return h;
    }
    AssetId id() const { return id_; }
    bool is_strong() const { return token_ != nullptr; }
    explicit operator bool() const { return id_ != 0; }
    bool operator==(const Handle& o) const { return id_ == o.id_; }

private:
    template <typename>
    friend class Assets;
    Handle(std::shared_ptr<detail::AssetToken> t) : token_(std::move(t)), id_(token_->id) {}
    std::shared_ptr<detail::AssetToken> token_;
    AssetId id_ = 0;
};

template <typename T>
class Assets {
public:
    // Ids below this are for fixed handles that code chooses itself.
    static constexpr AssetId kFirstGenerated = AssetId(1) << 32;

    Assets() {
        // Event lists with room from the start (they trade buffers, so each pair takes room).
        constexpr std::size_t room = 64;
        changed_.reserve(room);
        removed_.reserve(room);
        drained_.changed.reserve(room);
        drained_.removed.reserve(room);
        collecting_.reserve(room);
    }

    Handle<T> add(T value) {
        AssetId id = next_++;
        return insert(id, std::move(value));
    }
    // Puts the value under `id` (replacing what was there) and returns a strong handle.
    Handle<T> insert(AssetId id, T value) {
        Entry& e = entries_[id];
        e.value = std::move(value);
        e.pinned = false;
        auto token = e.token.lock();
        if (!token) {
            if (!dropped_) dropped_ = std::make_shared<detail::DroppedIds>();
            // The count's memory comes from the store's slabs, like its entries'.
            token = std::allocate_shared<detail::AssetToken>(SlabAllocator<detail::AssetToken>(slabs_), id, dropped_);
            e.token = token;
        }
        changed_.push_back(id);
        return Handle<T>(token);
    }
    // Like insert, but the asset stays until removed even with no handle (fixed ids).
    void insert_pinned(AssetId id, T value) {
        insert(id, std::move(value));
        entries_[id].pinned = true;
    }
    const T* get(AssetId id) const {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    const T* get(const Handle<T>& h) const { return get(h.id()); }
    // Marks the asset changed, so the renderer picks it up again.
    T* get_mut(AssetId id) {
        auto it = entries_.find(id);
        if (it == entries_.end()) return nullptr;
        changed_.push_back(id);
        return &it->second.value;
    }
    T* get_mut(const Handle<T>& h) { return get_mut(h.id()); }
    // Changes the asset without reporting it: for the consumer tidying what it has just
    // taken (the renderer emptying an image's list of changed blocks, or dropping a mesh's
    // vertices once the GPU holds them).
    T* get_mut_unreported(AssetId id) {
        auto it = entries_.find(id);
        return it == entries_.end() ? nullptr : &it->second.value;
    }
    bool contains(AssetId id) const { return entries_.count(id) > 0; }
    bool remove(AssetId id) {
        if (entries_.erase(id) == 0) return false;
        removed_.push_back(id);
        return true;
    }
    std::size_t len() const { return entries_.size(); }

    template <typename F>
    void each(F&& fn) const {
        for (const auto& [id, e] : entries_) fn(id, e.value);
    }

    // Drops assets that no strong handle holds any more; once a frame.
    void collect_garbage() {
        if (!dropped_) return;
        {
            // The two lists trade buffers, so neither asks for memory once it has room.
            std::lock_guard<std::mutex> held(dropped_->lock);
            collecting_.swap(dropped_->ids);
        }
        for (AssetId id : collecting_) {
            // Put back under a new handle, pinned or gone already since the drop: kept.
            auto it = entries_.find(id);
            if (it == entries_.end() || it->second.pinned || !it->second.token.expired()) continue;
            removed_.push_back(id);
            entries_.erase(it);
        }
        collecting_.clear();
    }
    // Reports every asset as changed (a new GL context must receive them all).
    void mark_all_changed() {
        for (const auto& [id, e] : entries_) changed_.push_back(id);
    }
    // What changed or went away since the last call (the renderer's view).
    struct Events {
        std::vector<AssetId> changed, removed;
    };
    // Each changed id once, in the order of its first change: an asset written several
    // times in a frame is picked up once. The lists are lent until the next call, which keeps
    // their buffers from frame to frame.
    const Events& drain_events() {
        if (changed_.size() > 1) drop_repeats();
        drained_.changed.clear();
        drained_.removed.clear();
        drained_.changed.swap(changed_);
        drained_.removed.swap(removed_);
        return drained_;
    }

private:
    struct Entry {
        T value;
        std::weak_ptr<detail::AssetToken> token;
        bool pinned = false;
    };

    // Entries (and handles' counts) from slabs kept with the store: assets that come and go in
    // play take the memory of those gone before.
    using Entries = std::unordered_map<AssetId, Entry, std::hash<AssetId>, std::equal_to<AssetId>,
                                       SlabAllocator<std::pair<const AssetId, Entry>>>;

    // Keeps the first of each id in `changed_`, by sorting its places rather than hashing.
    void drop_repeats() {
        order_.clear();
        for (std::size_t i = 0; i < changed_.size(); ++i) order_.emplace_back(changed_[i], i);
        std::sort(order_.begin(), order_.end());
        repeat_.assign(changed_.size(), 0);
        for (std::size_t i = 1; i < order_.size(); ++i)
            if (order_[i].first == order_[i - 1].first) repeat_[order_[i].second] = 1;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < changed_.size(); ++i)
            if (!repeat_[i]) changed_[kept++] = changed_[i];
        changed_.resize(kept);
    }

    std::shared_ptr<SlabPool> slabs_ = std::make_shared<SlabPool>();
    Entries entries_{0, std::hash<AssetId>{}, std::equal_to<AssetId>{}, typename Entries::allocator_type(slabs_)};
    std::vector<AssetId> changed_, removed_;
    std::vector<AssetId> collecting_;  // the dropped ids being collected
    Events drained_;
    std::vector<std::pair<AssetId, std::size_t>> order_;
    std::vector<std::uint8_t> repeat_;
    std::shared_ptr<detail::DroppedIds> dropped_;
    AssetId next_ = kFirstGenerated;
};

}  // namespace eng
