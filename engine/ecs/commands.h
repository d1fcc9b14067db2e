#pragma once
// Deferred world changes: recorded by a system, applied in order when it ends.
#include <cstddef>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "engine/ecs/world.h"

namespace eng {

// Commands stored back to back in one reusable buffer, so a frame without commands allocates nothing.
class CommandQueue {
public:
    CommandQueue() = default;
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;
    ~CommandQueue() {
        clear();
        ::operator delete(buf_, std::align_val_t(kAlign));
    }

    // `fn(World&)` returns nothing or a Result; `name` names it in error reports.
    template <typename F>
    void push(std::string_view name, F&& fn) {
        using Fn = std::decay_t<F>;
        static_assert(alignof(Fn) <= kAlign);
        const std::size_t need = round_up(sizeof(Header)) + round_up(sizeof(Fn));
        if (used_ + need > cap_) grow(used_ + need);
        auto* h = ::new (buf_ + used_) Header{};
        h->size = need;
        h->name = name;
        h->run = [](void* p, World& w) { return detail::call_fallible(*static_cast<Fn*>(p), w); };
        h->relocate = [](void* dst, void* src) {
            ::new (dst) Fn(std::move(*static_cast<Fn*>(src)));
            static_cast<Fn*>(src)->~Fn();
        };
        h->drop = [](void* p) { static_cast<Fn*>(p)->~Fn(); };
        ::new (payload(h)) Fn(std::forward<F>(fn));
        used_ += need;
    }

    bool empty() const { return used_ == 0; }
    // Room for `bytes` of commands before any is pushed.
    void reserve(std::size_t bytes) {
        if (bytes > cap_) grow(bytes);
    }

    // Runs every command in order and empties the queue. It keeps its memory for the next
    // frame unless that has grown past what a frame's commands take: the buffers of the
    // systems that spawn the island would otherwise stay with them for the whole game.
    void apply(World& w) {
        std::size_t at = 0;
        while (at < used_) {
            auto* h = reinterpret_cast<Header*>(buf_ + at);
            const std::size_t size = h->size;
            Result r = h->run(payload(h), w);
            h->drop(payload(h));
            h->drop = nullptr;
            if (!r.ok()) w.report_error(ErrorSource::Command, h->name, r.error());
            at += size;
        }
        used_ = 0;
        if (cap_ > kKeptBytes) release();
    }

    std::size_t capacity() const { return cap_; }

    void clear() {
        for (std::size_t at = 0; at < used_;) {
            auto* h = reinterpret_cast<Header*>(buf_ + at);
            if (h->drop) h->drop(payload(h));
            at += h->size;
        }
        used_ = 0;
    }

private:
    static constexpr std::size_t kAlign = 16;
    static constexpr std::size_t kKeptBytes = std::size_t(256) << 10;
    struct Header {
        std::size_t size;
        std::string_view name;
        Result (*run)(void*, World&);
        void (*relocate)(void*, void*);
        void (*drop)(void*);
    };
    static constexpr std::size_t round_up(std::size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }
    static void* payload(Header* h) { return reinterpret_cast<std::byte*>(h) + round_up(sizeof(Header)); }

    void grow(std::size_t min) {
        std::size_t cap = cap_ ? cap_ * 2 : 1024;
        while (cap < min) cap *= 2;
        auto* fresh = static_cast<std::byte*>(::operator new(cap, std::align_val_t(kAlign)));
        for (std::size_t at = 0; at < used_;) {
            auto* h = reinterpret_cast<Header*>(buf_ + at);
            auto* nh = ::new (fresh + at) Header(*h);
            if (h->drop) h->relocate(payload(nh), payload(h));
            at += h->size;
        }
        ::operator delete(buf_, std::align_val_t(kAlign));
        buf_ = fresh;
        cap_ = cap;
    }

    void release() {
        ::operator delete(buf_, std::align_val_t(kAlign));
        buf_ = nullptr;
        cap_ = 0;
    }

    std::byte* buf_ = nullptr;
    std::size_t used_ = 0;
    std::size_t cap_ = 0;
};

class EntityCommands;

class Commands {
public:
    Commands(World& w, CommandQueue& q) : world_(&w), queue_(&q) {}

    // Room for `bytes` of commands, for a system that now and then queues a burst: taken on its
    // first run, it is there when the burst comes in play.
    void reserve(std::size_t bytes) { queue_->reserve(bytes); }

    // The id is reserved at once (so later commands can name it); the entity and its
    // components arrive together when the commands are applied.
    template <typename... C>
    EntityCommands spawn(C&&... components);
    EntityCommands entity(Entity e);

    template <typename T>
    void insert_resource(T value) {
        queue_->push("insert_resource", [v = std::move(value)](World& w) mutable { w.insert_resource(std::move(v)); });
    }
    template <typename T>
    void init_resource() {
        queue_->push("init_resource", [](World& w) { w.init_resource<T>(); });
    }
    template <typename T>
    void remove_resource() {
        queue_->push("remove_resource", [](World& w) { w.remove_resource<T>(); });
    }
    template <typename M>
    void write_message(M m) {
        queue_->push("write_message", [m = std::move(m)](World& w) mutable { w.write_message(std::move(m)); });
    }
    template <typename E>
    void trigger(Entity target, E event) {
        queue_->push("trigger", [target, ev = std::move(event)](World& w) { w.trigger(target, ev); });
    }
    // Any change to the world, run in order with the others; may return Result.
    template <typename F>
    void queue(F&& fn) {
        queue_->push("custom", std::forward<F>(fn));
    }
    template <typename F>
    void queue(std::string_view name, F&& fn) {
        queue_->push(name, std::forward<F>(fn));
    }

private:
    friend class EntityCommands;
    World* world_;
    CommandQueue* queue_;
};

class EntityCommands {
public:
    EntityCommands(Commands& c, Entity e) : cmds_(&c), entity_(e) {}
    Entity id() const { return entity_; }

    template <typename... C>
    EntityCommands& insert(C&&... components) {
        auto values = std::make_tuple(std::remove_cvref_t<C>(std::forward<C>(components))...);
        cmds_->queue_->push("insert", [e = entity_, values = std::move(values)](World& w) mutable -> Result {
            const bool ok = std::apply([&](auto&... v) { return w.insert(e, std::move(v)...); }, values);
            if (!ok) return make_error(fmt::format("could not insert components into entity {}: it does not exist", e));
            return {};
        });
        return *this;
    }
    template <typename... C>
    EntityCommands& remove() {
        cmds_->queue_->push("remove", [e = entity_](World& w) { w.remove<C...>(e); });
        return *this;
    }
    // Despawns the entity and its children; an entity already gone is no error.
    EntityCommands& despawn() {
        cmds_->queue_->push("despawn", [e = entity_](World& w) { w.despawn(e); });
        return *this;
    }
    // Attaches an observer: fn(Trigger<E>, World&) runs whenever E is triggered for this entity.
    template <typename E, typename F>
    EntityCommands& observe(std::string name, F fn) {
        cmds_->queue_->push("observe", [e = entity_, n = std::move(name),
                                        f = std::move(fn)](World& w) mutable -> Result {
            if (!w.alive(e)) return make_error(fmt::format("could not observe entity {}: it does not exist", e));
            w.observe<E>(e, std::move(n), std::move(f));
            return {};
        });
        return *this;
    }

private:
    Commands* cmds_;
    Entity entity_;
};

template <typename... C>
EntityCommands Commands::spawn(C&&... components) {
    const Entity e = world_->reserve_entity();
    auto values = std::make_tuple(std::remove_cvref_t<C>(std::forward<C>(components))...);
    queue_->push("spawn", [e, values = std::move(values)](World& w) mutable -> Result {
        const bool ok = std::apply([&](auto&... v) { return w.spawn_reserved(e, std::move(v)...); }, values);
        if (!ok) return make_error(fmt::format("could not spawn entity {}: its id is not reserved", e));
        return {};
    });
    return EntityCommands(*this, e);
}

inline EntityCommands Commands::entity(Entity e) { return EntityCommands(*this, e); }

}  // namespace eng
