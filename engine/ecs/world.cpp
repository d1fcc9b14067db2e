#include "engine/ecs/world.h"

#include <array>
#include <atomic>
#include <new>
#include <utility>

#include "engine/log.h"

namespace eng {

std::size_t next_bundle_id() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

std::size_t next_query_state_id() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

std::uint64_t next_resource_epoch() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

namespace {

// The parent whose children despawn() is taking down on this thread, innermost first.
struct Going {
    const World* world = nullptr;
    Entity parent;
};
thread_local Going t_going;

// A child despawned with its parent leaves the parent's list as it is: the parent goes next, and
// a parent whose last child left would first move to a table without children for nothing.
// The link's own hook is skipped; hooks set from outside (removal records) still run.
bool leaves_with_parent(const World& w, Entity child, TypeId id);

// The type list of a table being looked up, built in place: finding a table that exists takes
// no memory, only making one does.
std::vector<TypeId>& key_scratch() {
    // Room for the widest table there is, taken once on each thread.
    thread_local std::vector<TypeId> key = [] {
        std::vector<TypeId> k;
        k.reserve(64);
        return k;
    }();
    return key;
}

constexpr TableId kNoEdge = ~TableId(0);

// The address space of a world's pool: a big town's tables and columns carve some 50 MiB of it
// by the time play is under way, rounded up to their classes. Only pages written are resident.
constexpr std::size_t kPoolBytes = std::size_t(256) << 20;

TableId edge_to(const Edges& edges, TypeId type) {
    for (auto [ty, to] : edges)
        if (ty == type) return to;
    return kNoEdge;
}

// A table made by adding a type to another leads back to it by taking that type away, and
// the other way round: the way back is known the moment the way there is.
void link_back(Edges& edges, TypeId type, TableId to) {
    if (edge_to(edges, type) == kNoEdge) edges.emplace_back(type, to);
}

const char* source_name(ErrorSource s) {
    switch (s) {
        case ErrorSource::System: return "system";
        case ErrorSource::RunCondition: return "run condition";
        case ErrorSource::Command: return "command";
        case ErrorSource::Observer: return "observer";
    }
    return "?";
}

}  // namespace

World::World() : pool_(kPoolBytes), resource_epoch_(next_resource_epoch()) {
    // A game makes a few hundred tables, nearly all while it loads.
    tables_.reserve(512);
    table_index_.reserve(512);
    table_for({});
}

World::~World() {
    // Entities first (their hooks may look at resources), then resources.
    tables_.clear();
    sparse_.clear();
    for (ResourceSlot& s : resources_)
        if (s.value) s.destroy(s.value);
    for (QueryStateSlot& s : query_states_)
        if (s.state) s.destroy(s.state);
}

void World::report_error(ErrorSource source, std::string_view name, std::string_view text) {
    if (error_handler_) {
        error_handler_(source, name, text);
        return;
    }
    log_warn("Encountered an error in {} `{}`: {}", source_name(source), name, text);
}

std::uint32_t World::take_index() {
    if (!free_.empty()) {
        const std::uint32_t index = free_.back();
        free_.pop_back();
        return index;
    }
    metas_.push_back(Meta{});
    return static_cast<std::uint32_t>(metas_.size() - 1);
}

Entity World::allocate() {
    const std::uint32_t index = take_index();
    Meta& m = metas_[index];
    m.alive = true;
    ++live_count_;
    return Entity{index, m.generation};
}

Entity World::reserve_entity() {
    const std::uint32_t index = take_index();
    Meta& m = metas_[index];
    m.reserved = true;
    return Entity{index, m.generation};
}

Entity World::spawn_empty() {
    const Entity e = allocate();
    append_row(e, 0);
    return e;
}

void World::append_row(Entity e, TableId table) {
    Meta& m = metas_[e.index];
    Table& t = *tables_[table];
    m.table = table;
    m.row = static_cast<std::uint32_t>(t.entities.size());
    if (t.entities.empty()) {
        // The table's first row: each of its types has one more filled table.
        for (TypeId id : t.types) ++filled_tables_[id];
    }
    t.entities.push_back(e);
    ++t.reshapes;
}

void World::drop_row(Table& t, std::uint32_t row) {
    const std::size_t last = t.entities.size() - 1;
    if (row != last) {
        t.entities[row] = t.entities[last];
        metas_[t.entities[row].index].row = row;
    }
    t.entities.pop_back();
    if (t.entities.empty())
        for (TypeId id : t.types) --filled_tables_[id];
    ++t.reshapes;
}

namespace {

auto index_place(const std::vector<std::pair<std::span<const TypeId>, TableId>>& index,
                 const std::vector<TypeId>& types) {
    return std::lower_bound(index.begin(), index.end(), types, [](const auto& entry, const std::vector<TypeId>& key) {
        return std::lexicographical_compare(entry.first.begin(), entry.first.end(), key.begin(), key.end());
    });
}

bool holds_exactly(std::span<const TypeId> a, const std::vector<TypeId>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

TableId World::table_for(const std::vector<TypeId>& sorted_types) {
    const auto at = index_place(table_index_, sorted_types);
    if (at != table_index_.end() && holds_exactly(at->first, sorted_types)) return at->second;
    const std::size_t place = std::size_t(at - table_index_.begin());
    TablePtr t(new (pool_.take(sizeof(Table), alignof(Table))) Table(&pool_));
    // Room in the filled counts for every type a table holds, made with the table, not in play.
    if (!sorted_types.empty() && sorted_types.back() >= filled_tables_.size())
        filled_tables_.resize(std::max<std::size_t>(std::size_t(sorted_types.back()) + 1, 2 * filled_tables_.size()), 0);
    t->types.assign(sorted_types.begin(), sorted_types.end());
    // A table is mostly reached and left by a few types (a body, a marker, a pose): room for
    // those ways made with the table, so linking one later to a table made in play takes none.
    t->add_edges.reserve(4);
    t->remove_edges.reserve(4);
    t->columns.reserve(sorted_types.size());
    for (TypeId id : sorted_types) t->columns.emplace_back(id, &pool_);
    const TableId tid = static_cast<TableId>(tables_.size());
    const std::span<const TypeId> key(t->types);
    tables_.push_back(std::move(t));
    table_index_.insert(table_index_.begin() + std::ptrdiff_t(place), {key, tid});
    return tid;
}

TableId World::table_adding(TableId from, TypeId type) {
    if (tables_[from]->has(type)) return from;
    if (const TableId to = edge_to(tables_[from]->add_edges, type); to != kNoEdge) return to;
    std::vector<TypeId>& key = key_scratch();
    key.assign(tables_[from]->types.begin(), tables_[from]->types.end());
    key.insert(std::lower_bound(key.begin(), key.end(), type), type);
    const TableId to = table_for(key);
    tables_[from]->add_edges.emplace_back(type, to);
    link_back(tables_[to]->remove_edges, type, from);
    return to;
}

TableId World::table_removing(TableId from, TypeId type) {
    if (!tables_[from]->has(type)) return from;
    if (const TableId to = edge_to(tables_[from]->remove_edges, type); to != kNoEdge) return to;
    std::vector<TypeId>& key = key_scratch();
    key.assign(tables_[from]->types.begin(), tables_[from]->types.end());
    key.erase(std::remove(key.begin(), key.end(), type), key.end());
    const TableId to = table_for(key);
    tables_[from]->remove_edges.emplace_back(type, to);
    link_back(tables_[to]->add_edges, type, from);
    return to;
}

void World::move_entity(Entity e, TableId to) {
    Meta& m = metas_[e.index];
    if (m.table == to) return;
    Table& src = *tables_[m.table];
    Table& dst = *tables_[to];
    const std::uint32_t row = m.row;
    // Both type lists are sorted: one walk pairs the columns.
    std::size_t d = 0;
    for (Column& c : src.columns) {
        while (d < dst.types.size() && dst.types[d] < c.type()) ++d;
        if (d < dst.types.size() && dst.types[d] == c.type())
            c.move_row_to(row, dst.columns[d], change_tick_);
        else
            c.swap_remove(row);
    }
    // The entity list takes the same room as the columns (see kMoveRoom).
    if (dst.entities.size() == dst.entities.capacity())
        dst.entities.reserve(std::max<std::size_t>({16, 2 * dst.size(), dst.size() + std::min(src.size(), kMoveRoom)}));
    drop_row(src, row);
    append_row(e, to);
}

void World::release_unused_memory() {
    metas_.release_unused();
    for (const TablePtr& t : tables_) {
        t->entities.release_unused();
        for (Column& c : t->columns) c.release_unused();
    }
    for (SparseSet* s : sparse_list_) s->values().release_unused();
}

SparseSet& World::sparse_set_or_create(TypeId id) {
    if (id >= sparse_.size()) sparse_.resize(std::size_t(id) + 1);
    if (!sparse_[id]) {
        sparse_[id] = std::make_unique<SparseSet>(id, &pool_);
        sparse_list_.push_back(sparse_[id].get());
    }
    return *sparse_[id];
}

World::ComponentRef World::component_ref(Entity e, TypeId id) {
    if (!alive(e)) return {};
    if (type_info(id).storage == Storage::Sparse) {
        SparseSet* s = sparse_set(id);
        if (!s) return {};
        const std::int64_t slot = s->slot(e);
        if (slot < 0) return {};
        Column& c = s->values();
        return {c.at(std::size_t(slot)), c.added_ticks() + slot, c.changed_ticks() + slot, c.newest_changed()};
    }
    const Meta& m = metas_[e.index];
    Table& t = *tables_[m.table];
    const int ci = t.column_of(id);
    if (ci < 0) return {};
    Column& c = t.columns[std::size_t(ci)];
    return {c.at(m.row), c.added_ticks() + m.row, c.changed_ticks() + m.row, c.newest_changed()};
}

void World::set_remove_hook(TypeId id, ComponentHook hook) {
    if (id >= remove_hooks_.size()) remove_hooks_.resize(std::size_t(id) + 1, nullptr);
    remove_hooks_[id] = hook;
}

void World::run_remove_hooks(TypeId id, Entity e) {
    if (const ComponentHook own = type_info(id).on_remove) own(*this, e);
    if (const ComponentHook mine = remove_hook(id))
        if (alive(e)) mine(*this, e);
}

bool World::insert_erased(Entity e, ComponentArg* args, std::size_t n) {
    if (!alive(e)) return false;
    // A replaced component first says goodbye to its old value (a re-parented child leaves its old parent).
    for (std::size_t i = 0; i < n; ++i) {
        const TypeId id = args[i].id;
        if ((type_info(id).on_remove || remove_hook(id)) && alive(e) && component_ref(e, id).value)
            run_remove_hooks(id, e);
    }
    if (!alive(e)) return false;
    // The cached edges as far as they go; past the first missing one, the rest in one lookup,
    // so a bundle makes no table between (none of those would ever hold a row).
    TableId target = metas_[e.index].table;
    std::size_t missing = 0;
    TypeId last_missing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TypeId id = args[i].id;
        if (type_info(id).storage != Storage::Table || tables_[target]->has(id)) continue;
        if (const TableId to = edge_to(tables_[target]->add_edges, id); to != kNoEdge && !missing) {
            target = to;
            continue;
        }
        if (!missing++) key_scratch().assign(tables_[target]->types.begin(), tables_[target]->types.end());
        std::vector<TypeId>& key = key_scratch();
        const auto at = std::lower_bound(key.begin(), key.end(), id);
        if (at == key.end() || *at != id) key.insert(at, id);
        last_missing = id;
    }
    if (missing == 1) {
        target = table_adding(target, last_missing);  // one type short: that edge is worth keeping
    } else if (missing > 1) {
        target = table_for(key_scratch());
    }
    move_entity(e, target);
    Table& t = *tables_[target];
    const std::uint32_t row = metas_[e.index].row;
    for (std::size_t i = 0; i < n; ++i) {
        const TypeInfo& info = type_info(args[i].id);
        if (info.storage == Storage::Sparse) {
            sparse_set_or_create(args[i].id).insert(e, args[i].value, change_tick_);
            continue;
        }
        // A column the old table lacked has no row for the entity yet: its value is added, not replaced.
        Column& c = t.columns[std::size_t(t.column_of(args[i].id))];
        if (c.size() > row)
            c.replace(row, args[i].value, change_tick_);
        else
            c.push(args[i].value, change_tick_);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const TypeInfo& info = type_info(args[i].id);
        if (info.on_insert && alive(e)) info.on_insert(*this, e);
    }
    return true;
}

bool World::remove_erased(Entity e, const TypeId* ids, std::size_t n) {
    if (!alive(e)) return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((type_info(ids[i]).on_remove || remove_hook(ids[i])) && alive(e) && component_ref(e, ids[i]).value)
            run_remove_hooks(ids[i], e);
    if (!alive(e)) return false;
    // As in insert_erased: the edges while they hold, then the rest of the types in one lookup.
    TableId target = metas_[e.index].table;
    std::size_t missing = 0;
    TypeId last_missing = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const TypeId id = ids[i];
        if (type_info(id).storage == Storage::Sparse) {
            if (SparseSet* s = sparse_set(id)) s->erase(e);
            continue;
        }
        if (!tables_[target]->has(id)) continue;
        if (const TableId to = edge_to(tables_[target]->remove_edges, id); to != kNoEdge && !missing) {
            target = to;
            continue;
        }
        if (!missing++) key_scratch().assign(tables_[target]->types.begin(), tables_[target]->types.end());
        std::vector<TypeId>& key = key_scratch();
        key.erase(std::remove(key.begin(), key.end(), id), key.end());
        last_missing = id;
    }
    if (missing == 1) {
        target = table_removing(target, last_missing);
    } else if (missing > 1) {
        target = table_for(key_scratch());
    }
    move_entity(e, target);
    return true;
}

void World::despawn_one(Entity e) {
    // Hooks first, while every component is still readable.
    {
        // The hooked types are gathered first, on the stack while they are few: despawns come by
        // the crowd, and a list on the heap for each cost more than the hooks.
        constexpr std::size_t kFew = 16;
        std::array<TypeId, kFew> few;
        std::vector<TypeId> more;
        std::size_t n = 0;
        const auto keep = [&](TypeId id) {
            if (n < kFew) few[n] = id;
            else more.push_back(id);
            ++n;
        };
        const Table& t = *tables_[metas_[e.index].table];
        for (TypeId id : t.types)
            if (type_info(id).on_remove || remove_hook(id)) keep(id);
        for (SparseSet* s : sparse_list_)
            if ((type_info(s->type()).on_remove || remove_hook(s->type())) && s->contains(e)) keep(s->type());
        for (std::size_t i = 0; i < n; ++i) {
            const TypeId id = i < kFew ? few[i] : more[i - kFew];
            if (alive(e) && !leaves_with_parent(*this, e, id)) run_remove_hooks(id, e);
        }
    }
    if (!alive(e)) return;
    Meta& m = metas_[e.index];
    Table& t = *tables_[m.table];
    const std::uint32_t row = m.row;
    for (Column& c : t.columns) c.swap_remove(row);
    drop_row(t, row);
    for (SparseSet* s : sparse_list_) s->erase(e);
    if (!observers_.empty()) observers_.erase(e.bits());
    m.alive = false;
    ++m.generation;
    free_.push_back(e.index);
    --live_count_;
}

void World::remove_resource_erased(TypeId id) {
    if (ResourceSlot* s = resource_slot(id)) {
        s->destroy(s->value);
        *s = ResourceSlot{};
        resource_epoch_ = next_resource_epoch();
    }
}

}  // namespace eng

#include "engine/ecs/hierarchy.h"

namespace eng {

namespace {

bool leaves_with_parent(const World& w, Entity child, TypeId id) {
    if (id != type_id<ChildOf>() || t_going.world != &w) return false;
    const ChildOf* link = w.get<ChildOf>(child);
    return link && link->parent == t_going.parent;
}

}  // namespace

bool World::despawn(Entity e) {
    if (!alive(e)) return false;
    if (get<Children>(e)) {
        // The list stays whole while its entries go (see leaves_with_parent), so it is walked
        // in place, each turn asking again in case a hook moved the parent.
        const Going outer = std::exchange(t_going, Going{this, e});
        for (std::size_t i = 0;; ++i) {
            const Children* ch = alive(e) ? get<Children>(e) : nullptr;
            if (!ch || i >= ch->list.size()) break;
            despawn(ch->list[i]);
        }
        t_going = outer;
        // Hooks of the parent's own find no children left, as before.
        if (alive(e))
            if (Children* ch = get_mut<Children>(e)) ch->list.clear();
    }
    despawn_one(e);
    return true;
}

}  // namespace eng
