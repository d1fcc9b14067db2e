#pragma once
// The world: entities with components in archetype tables or sparse sets, resources,
// messages, observers and the change tick.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ecs/entity.h"
#include "engine/ecs/message.h"
#include "engine/ecs/storage.h"
#include "engine/ecs/type_info.h"
#include "engine/expected.h"

namespace eng {

template <typename T>
inline constexpr bool is_sparse_v = [] {
    if constexpr (requires { T::storage; })
        return T::storage == Storage::Sparse;
    else
        return false;
}();

template <typename... Ps>
class Query;
class FrameProfiler;

// An event delivered to the observers of one entity.
template <typename E>
struct Trigger {
    const E& event;
    Entity target;
};

// The kinds of things whose errors the app's error handler reports.
enum class ErrorSource { System, RunCondition, Command, Observer };

namespace detail {

// Calls something that returns nothing, or what a Result is made from (a Result, an Error).
template <typename F, typename... A>
Result call_fallible(F& fn, A&&... args) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, A...>>) {
        fn(std::forward<A>(args)...);
        return {};
    } else {
        return Result(fn(std::forward<A>(args)...));
    }
}

}  // namespace detail

using ErrorHandler = std::function<void(ErrorSource, std::string_view name, std::string_view text)>;

class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // ---- entities ----
    Entity spawn_empty();
    template <typename... C>
    Entity spawn(C&&... components);
    // An id for an entity that spawn_reserved() creates later (a deferred spawn): no other
    // spawn takes it meanwhile, and it is not alive until then.
    Entity reserve_entity();
    // Creates a reserved entity with its components; false when `e` is not a reserved id.
    template <typename... C>
    bool spawn_reserved(Entity e, C&&... components);
    bool alive(Entity e) const {
        return e.index < metas_.size() && metas_[e.index].alive && metas_[e.index].generation == e.generation;
    }
    std::size_t entity_count() const { return live_count_; }

    // Inserts (or replaces) components; false when the entity does not exist.
    template <typename... C>
    bool insert(Entity e, C&&... components);
    // Removes the components the entity has; false when the entity does not exist.
    template <typename... C>
    bool remove(Entity e);
    // Despawns the entity and, recursively, its children; false when it did not exist.
    bool despawn(Entity e);

    template <typename T>
    const T* get(Entity e) const;
    // Mutable access; marks the component changed.
    template <typename T>
    T* get_mut(Entity e);
    template <typename T>
    bool has(Entity e) const {
        return get<T>(e) != nullptr;
    }

    // ---- resources ----
    template <typename T, typename... Args>
    T& emplace_resource(Args&&... args);
    template <typename T>
    T& insert_resource(T value) {
        return emplace_resource<std::remove_cvref_t<T>>(std::move(value));
    }
    // Inserts T{} unless the resource already exists.
    template <typename T>
    T& init_resource();
    template <typename T>
    bool has_resource() const {
        return resource_slot(type_id<T>()) != nullptr;
    }
    template <typename T>
    const T* resource() const;
    // Mutable access; marks the resource changed.
    template <typename T>
    T* resource_mut();
    template <typename T>
    void remove_resource() {
        remove_resource_erased(type_id<T>());
    }

    struct ResourceSlot {
        void* value = nullptr;
        void (*destroy)(void*) = nullptr;
        Tick added = 0;
        Tick changed = 0;
    };
    ResourceSlot* resource_slot(TypeId id) {
        return id < resources_.size() && resources_[id].value ? &resources_[id] : nullptr;
    }
    const ResourceSlot* resource_slot(TypeId id) const {
        return id < resources_.size() && resources_[id].value ? &resources_[id] : nullptr;
    }
    // Changes whenever a resource comes or goes (or the slots move), and differs between worlds:
    // a slot found while it stands is still the resource's. Systems keep their slots on it.
    std::uint64_t resource_epoch() const { return resource_epoch_; }

    // ---- queries ----
    // A query for tests and exclusive systems: `for (auto [e, hp] : world.query<Entity, Health&>())`.
    // The world keeps the tables it matched, so asking again every frame only looks at new ones.
    // Added/Changed compare against `last_run` (0: everything counts as new).
    template <typename... Ps>
    Query<Ps...> query(Tick last_run = 0);

    // ---- messages ----
    // Registers a message type; its buffers are swapped by update_messages(). `room`: messages
    // a frame its buffers hold before they grow (see Messages::reserve).
    template <typename T>
    Messages<T>& add_message(std::size_t room = 0);
    template <typename T>
    void write_message(T m) {
        add_message<T>().write(std::move(m));
    }
    // A frame's turn of every message buffer; `wait_for_step` holds back, for the fixed-step
    // readers, what no fixed step has run after yet (off when no step is coming).
    void update_messages(bool wait_for_step = true) {
        for (const MessageUpdater& u : message_updaters_) u.update(*this, wait_for_step);
    }
    // Called as each fixed step starts, and around the fixed-step passes: readers fetched while
    // `in_fixed_step()` see the messages held back for them.
    void mark_messages_stepped() {
        for (const MessageUpdater& u : message_updaters_) u.stepped(*this);
    }
    void set_in_fixed_step(bool on) { in_fixed_step_ = on; }
    bool in_fixed_step() const { return in_fixed_step_; }

    // ---- observers ----
    template <typename E, typename F>
    void observe(Entity target, std::string name, F fn);
    template <typename E>
    void trigger(Entity target, const E& event);

    // ---- ticks and errors ----
    Tick change_tick() const { return change_tick_; }
    // Returns the tick for a system about to run; changes made after it (its commands, code
    // outside systems) get a later tick, so the system sees them as new next time.
    Tick increment_change_tick() { return change_tick_++; }
    void set_error_handler(ErrorHandler h) { error_handler_ = std::move(h); }
    void report_error(ErrorSource source, std::string_view name, std::string_view text);

    // ---- profiling ----
    // The profiler the schedules time their systems into; null (the default) times nothing.
    FrameProfiler* profiler() const { return profiler_; }
    void set_profiler(FrameProfiler* p) { profiler_ = p; }

    // ---- storage, for queries ----
    const std::vector<TablePtr>& tables() const { return tables_; }
    // How many tables holding `id` have a row: none, and no query requiring it can match. One
    // small array for every type, so a system can tell it has nothing to do without its tables.
    std::uint32_t filled_tables(TypeId id) const { return id < filled_tables_.size() ? filled_tables_[id] : 0; }
    // Gives back the memory the big tables hold past their last rows (after a burst of
    // spawns and moves, such as building the world); capacities and contents stay.
    void release_unused_memory();
    SparseSet* sparse_set(TypeId id) { return id < sparse_.size() ? sparse_[id].get() : nullptr; }
    SparseSet& sparse_set_or_create(TypeId id);
    struct Location {
        TableId table;
        std::uint32_t row;
    };
    // The entity's table and row; the entity must be alive.
    Location location(Entity e) const { return {metas_[e.index].table, metas_[e.index].row}; }

    // A pointer to a component by type id (table or sparse), with its tick slots; null when absent.
    struct ComponentRef {
        void* value = nullptr;
        Tick* added = nullptr;
        Tick* changed = nullptr;
        Tick* newest_changed = nullptr;  // the column's
    };
    ComponentRef component_ref(Entity e, TypeId id);

    struct ComponentArg {
        TypeId id;
        void* value;  // moved from
    };
    bool insert_erased(Entity e, ComponentArg* args, std::size_t n);
    bool remove_erased(Entity e, const TypeId* ids, std::size_t n);

    // A hook of this world's own, run where the type's `on_remove` runs (removed, replaced or
    // despawned with it): for types one cannot give a hook (another module's, an enum). One per type.
    void set_remove_hook(TypeId id, ComponentHook hook);

private:
    struct Meta {
        std::uint32_t generation = 0;
        bool alive = false;
        bool reserved = false;
        TableId table = 0;
        std::uint32_t row = 0;
    };
    struct Observer {
        TypeId event;
        std::string name;
        std::function<Result(World&, Entity, const void*)> fn;
    };

    std::uint32_t take_index();
    Entity allocate();
    // Fills a fresh entity's row in its bundle's table and runs the insert hooks.
    template <typename... C>
    void place(Entity e, C&&... components);
    TableId table_for(const std::vector<TypeId>& sorted_types);
    TableId table_adding(TableId from, TypeId type);
    TableId table_removing(TableId from, TypeId type);
    // Moves the entity's row to another table; columns the target lacks are dropped.
    void move_entity(Entity e, TableId to);
    // Puts the entity in a new last row of the table's entity list (its columns are filled apart).
    void append_row(Entity e, TableId table);
    // Takes `row` out of the table's entity list, moving the last entity into it.
    void drop_row(Table& t, std::uint32_t row);
    void despawn_one(Entity e);
    void remove_resource_erased(TypeId id);
    ComponentHook remove_hook(TypeId id) const { return id < remove_hooks_.size() ? remove_hooks_[id] : nullptr; }
    // Both removal hooks of a type the entity has, the type's first.
    void run_remove_hooks(TypeId id, Entity e);
    struct BundleInfo {
        std::int64_t table = -1;
        std::vector<int> columns;  // per component of the bundle, in its order; -1 when sparse
    };
    template <typename... C>
    const BundleInfo& bundle_info();
    template <typename T>
    void push_component(Column& col, T&& value);
    template <typename S>
    S& query_state();

    // First, so that it outlives every table and column it holds.
    BlockPool pool_;
    PodVector<Meta> metas_;
    std::vector<std::uint32_t> filled_tables_;  // by type id
    std::vector<std::uint32_t> free_;
    std::size_t live_count_ = 0;
    std::vector<TablePtr> tables_;
    // Tables by their sorted types, in that order. Each key views its own table's type list,
    // which never changes: making a table copies its types once and asks for no map node.
    std::vector<std::pair<std::span<const TypeId>, TableId>> table_index_;
    std::vector<BundleInfo> bundles_;  // by bundle id
    std::vector<std::unique_ptr<SparseSet>> sparse_;
    std::vector<SparseSet*> sparse_list_;
    std::vector<ResourceSlot> resources_;
    std::uint64_t resource_epoch_;
    std::vector<ComponentHook> remove_hooks_;  // by type id
    struct QueryStateSlot {
        void* state = nullptr;
        void (*destroy)(void*) = nullptr;
    };
    std::vector<QueryStateSlot> query_states_;  // by query state id
    struct MessageUpdater {
        void (*update)(World&, bool wait_for_step);
        void (*stepped)(World&);
    };
    std::vector<MessageUpdater> message_updaters_;
    bool in_fixed_step_ = false;
    std::unordered_map<std::uint64_t, std::vector<Observer>> observers_;
    Tick change_tick_ = 1;
    ErrorHandler error_handler_;
    FrameProfiler* profiler_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// Implementation

std::size_t next_bundle_id();
std::size_t next_query_state_id();
std::uint64_t next_resource_epoch();

template <typename... C>
std::size_t bundle_id() {
    static const std::size_t id = next_bundle_id();
    return id;
}

template <typename... C>
const World::BundleInfo& World::bundle_info() {
    const std::size_t id = bundle_id<C...>();
    if (id >= bundles_.size()) bundles_.resize(id + 1);
    BundleInfo& b = bundles_[id];
    if (b.table < 0) {
        std::vector<TypeId> types;
        ((is_sparse_v<C> ? void() : types.push_back(type_id<C>())), ...);
        std::sort(types.begin(), types.end());
        const TableId tid = table_for(std::move(types));
        const Table& t = *tables_[tid];
        b.columns = {(is_sparse_v<C> ? -1 : t.column_of(type_id<C>()))...};
        b.table = tid;
    }
    return b;
}

template <typename S>
S& World::query_state() {
    static const std::size_t id = next_query_state_id();
    if (id >= query_states_.size()) query_states_.resize(id + 1);
    QueryStateSlot& slot = query_states_[id];
    if (!slot.state) slot = {new S(), [](void* p) { delete static_cast<S*>(p); }};
    return *static_cast<S*>(slot.state);
}

template <typename T>
void World::push_component(Column& col, T&& value) {
    using U = std::remove_cvref_t<T>;
    if constexpr (std::is_lvalue_reference_v<T>) {
        U tmp(value);
        col.push(&tmp, change_tick_);
    } else {
        col.push(&value, change_tick_);
    }
}

template <typename... C>
Entity World::spawn(C&&... components) {
    static_assert(sizeof...(C) > 0);
    const Entity e = allocate();
    place(e, std::forward<C>(components)...);
    return e;
}

template <typename... C>
bool World::spawn_reserved(Entity e, C&&... components) {
    if (e.index >= metas_.size() || !metas_[e.index].reserved || metas_[e.index].generation != e.generation)
        return false;
    Meta& m = metas_[e.index];
    m.reserved = false;
    m.alive = true;
    ++live_count_;
    if constexpr (sizeof...(C) == 0)
        append_row(e, 0);
    else
        place(e, std::forward<C>(components)...);
    return true;
}

template <typename... C>
void World::place(Entity e, C&&... components) {
    const BundleInfo& bundle = bundle_info<std::remove_cvref_t<C>...>();
    Table& t = *tables_[std::size_t(bundle.table)];
    std::size_t i = 0;
    auto place = [&](auto&& c) {
        using U = std::remove_cvref_t<decltype(c)>;
        if constexpr (is_sparse_v<U>) {
            U tmp(std::forward<decltype(c)>(c));
            sparse_set_or_create(type_id<U>()).insert(e, &tmp, change_tick_);
        } else {
            push_component(t.columns[std::size_t(bundle.columns[i])], std::forward<decltype(c)>(c));
        }
        ++i;
    };
    (place(std::forward<C>(components)), ...);
    append_row(e, TableId(bundle.table));
    auto hook = [&](auto* tag) {
        using U = std::remove_pointer_t<decltype(tag)>;
        if constexpr (requires(World& w) { U::on_insert(w, e); })
            if (alive(e)) U::on_insert(*this, e);
    };
    (hook(static_cast<std::remove_cvref_t<C>*>(nullptr)), ...);
}

template <typename... C>
bool World::insert(Entity e, C&&... components) {
    std::tuple<std::remove_cvref_t<C>...> values(std::forward<C>(components)...);
    std::array<ComponentArg, sizeof...(C)> args;
    std::apply(
        [&](auto&... v) {
            std::size_t i = 0;
            ((args[i++] = ComponentArg{type_id<std::remove_cvref_t<decltype(v)>>(), &v}), ...);
        },
        values);
    return insert_erased(e, args.data(), args.size());
}

template <typename... C>
bool World::remove(Entity e) {
    const std::array<TypeId, sizeof...(C)> ids{type_id<C>()...};
    return remove_erased(e, ids.data(), ids.size());
}

template <typename T>
const T* World::get(Entity e) const {
    if (!alive(e)) return nullptr;
    const TypeId id = type_id<T>();
    if constexpr (is_sparse_v<T>) {
        auto* self = const_cast<World*>(this);
        SparseSet* s = self->sparse_set(id);
        if (!s) return nullptr;
        const std::int64_t slot = s->slot(e);
        return slot < 0 ? nullptr : static_cast<const T*>(s->values().at(std::size_t(slot)));
    } else {
        const Meta& m = metas_[e.index];
        Table& t = *tables_[m.table];
        const int c = t.column_of(id);
        return c < 0 ? nullptr : static_cast<const T*>(t.columns[std::size_t(c)].at(m.row));
    }
}

template <typename T>
T* World::get_mut(Entity e) {
    ComponentRef r = component_ref(e, type_id<T>());
    if (!r.value) return nullptr;
    *r.changed = *r.newest_changed = change_tick_;
    return static_cast<T*>(r.value);
}

template <typename T, typename... Args>
T& World::emplace_resource(Args&&... args) {
    const TypeId id = type_id<T>();
    if (id >= resources_.size()) {
        resources_.resize(std::size_t(id) + 1);
        resource_epoch_ = next_resource_epoch();
    }
    ResourceSlot& s = resources_[id];
    T* fresh = new T(std::forward<Args>(args)...);
    if (s.value) {
        s.destroy(s.value);
    } else {
        s.added = change_tick_;
        resource_epoch_ = next_resource_epoch();
    }
    s.value = fresh;
    s.destroy = [](void* p) { delete static_cast<T*>(p); };
    s.changed = change_tick_;
    return *fresh;
}

template <typename T>
T& World::init_resource() {
    if (ResourceSlot* s = resource_slot(type_id<T>())) return *static_cast<T*>(s->value);
    return emplace_resource<T>();
}

template <typename T>
const T* World::resource() const {
    const ResourceSlot* s = resource_slot(type_id<T>());
    return s ? static_cast<const T*>(s->value) : nullptr;
}

template <typename T>
T* World::resource_mut() {
    ResourceSlot* s = resource_slot(type_id<T>());
    if (!s) return nullptr;
    s->changed = change_tick_;
    return static_cast<T*>(s->value);
}

template <typename T>
Messages<T>& World::add_message(std::size_t room) {
    if (ResourceSlot* s = resource_slot(type_id<Messages<T>>())) {
        auto& m = *static_cast<Messages<T>*>(s->value);
        m.reserve(room);
        return m;
    }
    message_updaters_.push_back(MessageUpdater{
        [](World& w, bool wait_for_step) {
            if (auto* m = w.resource_mut<Messages<T>>()) m->update(wait_for_step);
        },
        [](World& w) {
            if (auto* m = w.resource_mut<Messages<T>>()) m->mark_stepped();
        }});
    Messages<T>& m = emplace_resource<Messages<T>>();
    // A few messages a frame in every buffer from the start: most types come now and then, and
    // the first time each comes, in play, would otherwise grow all three in turn.
    m.reserve(std::max<std::size_t>(room, sizeof(T) <= 256 ? 4 : 1));
    return m;
}

template <typename E, typename F>
void World::observe(Entity target, std::string name, F fn) {
    observers_[target.bits()].push_back(Observer{
        type_id<E>(), std::move(name), [fn = std::move(fn)](World& w, Entity t, const void* ev) mutable {
            Trigger<E> trig{*static_cast<const E*>(ev), t};
            return detail::call_fallible(fn, trig, w);
        }});
}

template <typename E>
void World::trigger(Entity target, const E& event) {
    auto it = observers_.find(target.bits());
    if (it == observers_.end()) return;
    const TypeId id = type_id<E>();
    // Observers may add observers or despawn the target: walk a snapshot.
    std::vector<Observer> snapshot;
    for (const Observer& o : it->second)
        if (o.event == id) snapshot.push_back(o);
    for (Observer& o : snapshot) {
        Result r = o.fn(*this, target, &event);
        if (!r.ok()) report_error(ErrorSource::Observer, o.name, r.error());
    }
}

}  // namespace eng
