#pragma once
// Queries: walk the tables whose components match, yielding one item per entity.
//
//   Query<Entity, const Transform&, Velocity&, Mut<Health>, const Name*, With<Player>, Without<Dead>>
//
// `const T&` reads, `T&` writes (marks changed on visit), `Mut<T>` reads and marks changed only
// on write(), `Ref<T>` reads with change ticks, `const T*`/`T*` are optional; With/Without/Added/Changed filter.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/ecs/world.h"

namespace eng {

template <typename T>
struct With {};
template <typename T>
struct Without {};
template <typename T>
struct Added {};
template <typename T>
struct Changed {};

// A component that is read freely and marked changed only when written.
template <typename T>
class Mut {
public:
    Mut(T* value, Tick* added, Tick* changed, Tick* newest, Tick last_run, Tick this_run)
        : value_(value), added_(added), changed_(changed), newest_(newest), last_run_(last_run), this_run_(this_run) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& get() const { return *value_; }
    T& write() {
        *changed_ = *newest_ = this_run_;
        return *value_;
    }
    bool is_changed() const { return tick_is_newer(*changed_, last_run_, this_run_); }
    bool is_added() const { return tick_is_newer(*added_, last_run_, this_run_); }
    // The raw ticks, for comparing with a tick of one's own (a physics step's, say).
    Tick last_changed() const { return *changed_; }
    Tick added_tick() const { return *added_; }

private:
    T* value_;
    Tick* added_;
    Tick* changed_;
    Tick* newest_;  // the column's newest change
    Tick last_run_, this_run_;
};

// A component read with its change ticks at hand.
template <typename T>
class Ref {
public:
    Ref(const T* value, const Tick* added, const Tick* changed, Tick last_run, Tick this_run)
        : value_(value), added_(added), changed_(changed), last_run_(last_run), this_run_(this_run) {}
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    const T& get() const { return *value_; }
    bool is_changed() const { return tick_is_newer(*changed_, last_run_, this_run_); }
    bool is_added() const { return tick_is_newer(*added_, last_run_, this_run_); }
    Tick last_changed() const { return *changed_; }
    Tick added_tick() const { return *added_; }

private:
    const T* value_;
    const Tick* added_;
    const Tick* changed_;
    Tick last_run_, this_run_;
};

namespace detail {

enum class Presence { None, Required, Optional, Excluded };

struct Fetch {
    std::byte* base = nullptr;
    Tick* added = nullptr;
    Tick* changed = nullptr;
    Tick* newest_added = nullptr;  // the column's
    Tick* newest_changed = nullptr;
    SparseSet* set = nullptr;
};

struct Ticks {
    Tick last_run, this_run;
};

inline void* sparse_value(SparseSet* s, Entity e, Tick** added, Tick** changed, Tick** newest = nullptr) {
    if (!s) return nullptr;
    const std::int64_t slot = s->slot(e);
    if (slot < 0) return nullptr;
    Column& c = s->values();
    *added = c.added_ticks() + slot;
    *changed = c.changed_ticks() + slot;
    if (newest) *newest = c.newest_changed();
    return c.at(std::size_t(slot));
}

// How one query argument matches, fetches and filters.
template <typename P>
struct Term;

template <>
struct Term<Entity> {
    using C = void;
    static constexpr Presence presence = Presence::None;
    static constexpr bool is_filter = false, writes = false, sparse = false, row_check = false,
                          sparse_required = false;
    static Entity item(Fetch&, std::size_t, Entity e, Ticks) { return e; }
    static bool accept(Fetch&, std::size_t, Entity, Ticks) { return true; }
};

template <typename T, bool Write, bool Optional, typename ItemT>
struct ComponentTerm {
    using C = T;
    static constexpr Presence presence = Optional ? Presence::Optional : Presence::Required;
    static constexpr bool is_filter = false, writes = Write;
    static constexpr bool sparse = is_sparse_v<T>;
    static constexpr bool row_check = sparse && !Optional;
    static constexpr bool sparse_required = sparse && !Optional;

    static T* locate(Fetch& f, std::size_t row, Entity e, Tick** added, Tick** changed, Tick** newest) {
        if constexpr (sparse) {
            return static_cast<T*>(sparse_value(f.set, e, added, changed, newest));
        } else {
            if (!f.base) return nullptr;
            *added = f.added + row;
            *changed = f.changed + row;
            *newest = f.newest_changed;
            return reinterpret_cast<T*>(f.base) + row;
        }
    }
    static bool accept(Fetch& f, std::size_t, Entity e, Ticks) {
        if constexpr (sparse && !Optional) return f.set && f.set->contains(e);
        return true;
    }
    static ItemT item(Fetch& f, std::size_t row, Entity e, Ticks t) {
        Tick* added = nullptr;
        Tick* changed = nullptr;
        Tick* newest = nullptr;
        T* p = locate(f, row, e, &added, &changed, &newest);
        if constexpr (std::is_same_v<ItemT, Mut<T>>) {
            return Mut<T>(p, added, changed, newest, t.last_run, t.this_run);
        } else if constexpr (std::is_same_v<ItemT, Ref<T>>) {
            return Ref<T>(p, added, changed, t.last_run, t.this_run);
        } else if constexpr (Optional) {
            if (Write && p) *changed = *newest = t.this_run;
            return p;
        } else {
            if constexpr (Write) *changed = *newest = t.this_run;
            return *p;
        }
    }
};

template <typename T>
struct Term<const T&> : ComponentTerm<T, false, false, const T&> {};
template <typename T>
struct Term<T&> : ComponentTerm<T, true, false, T&> {};
template <typename T>
struct Term<Mut<T>> : ComponentTerm<T, true, false, Mut<T>> {};
template <typename T>
struct Term<Ref<T>> : ComponentTerm<T, false, false, Ref<T>> {};
template <typename T>
struct Term<const T*> : ComponentTerm<T, false, true, const T*> {};
template <typename T>
struct Term<T*> : ComponentTerm<T, true, true, T*> {};

template <typename T, Presence P>
struct FilterTerm {
    using C = T;
    static constexpr Presence presence = P;
    static constexpr bool is_filter = true, writes = false;
    static constexpr bool sparse = is_sparse_v<T>;
    static constexpr bool row_check = sparse;
    static constexpr bool sparse_required = sparse && P == Presence::Required;
    static bool accept(Fetch& f, std::size_t, Entity e, Ticks) {
        if constexpr (sparse) {
            const bool has = f.set && f.set->contains(e);
            return P == Presence::Excluded ? !has : has;
        }
        return true;
    }
};

template <typename T>
struct Term<With<T>> : FilterTerm<T, Presence::Required> {};
template <typename T>
struct Term<Without<T>> : FilterTerm<T, Presence::Excluded> {};

template <typename T, bool AddedOnly>
struct TickFilterTerm {
    using C = T;
    static constexpr Presence presence = Presence::Required;
    static constexpr bool is_filter = true, writes = false;
    static constexpr bool sparse = is_sparse_v<T>;
    static constexpr bool row_check = true;
    static constexpr bool sparse_required = sparse;
    // Whether no row of the table can pass: its column's newest tick is older than the last run.
    static bool passes_none(const Fetch& f, Ticks t) {
        if constexpr (sparse) {
            return false;
        } else {
            return !tick_is_newer(AddedOnly ? *f.newest_added : *f.newest_changed, t.last_run, t.this_run);
        }
    }
    static bool accept(Fetch& f, std::size_t row, Entity e, Ticks t) {
        Tick* added = nullptr;
        Tick* changed = nullptr;
        if constexpr (sparse) {
            if (!sparse_value(f.set, e, &added, &changed)) return false;
        } else {
            added = f.added + row;
            changed = f.changed + row;
        }
        return tick_is_newer(AddedOnly ? *added : *changed, t.last_run, t.this_run);
    }
};

template <typename T>
struct Term<Added<T>> : TickFilterTerm<T, true> {};
template <typename T>
struct Term<Changed<T>> : TickFilterTerm<T, false> {};

template <typename P>
using ItemOf = decltype(Term<P>::item(std::declval<Fetch&>(), 0, Entity{}, Ticks{}));

template <typename P, bool Filter = Term<P>::is_filter>
struct ItemTupleOf {
    using type = std::tuple<ItemOf<P>>;
};
template <typename P>
struct ItemTupleOf<P, true> {
    using type = std::tuple<>;
};
template <typename P>
using ItemTuple = typename ItemTupleOf<P>::type;

template <typename T>
TypeId term_type() {
    if constexpr (std::is_void_v<T>)
        return TypeId(-1);
    else
        return type_id<T>();
}

}  // namespace detail

// Registered once per system: the tables that match, refreshed as new tables appear.
template <typename... Ps>
class QueryState {
public:
    static constexpr std::size_t N = sizeof...(Ps);
    using Item = decltype(std::tuple_cat(std::declval<detail::ItemTuple<Ps>>()...));
    static constexpr bool single_item = std::tuple_size_v<Item> == 1;

    QueryState() : types_{detail::term_type<typename detail::Term<Ps>::C>()...} {}

    void update(const World& w) {
        const auto& tables = w.tables();
        // Room for as many tables as the world has, and for a few matches more than a small
        // query holds: a table made in play joins the lists without them growing.
        if (seen_ < tables.size() && table_slot_.capacity() < tables.size())
            table_slot_.reserve(std::max(tables.capacity(), 2 * table_slot_.size()));
        for (; seen_ < tables.size(); ++seen_) {
            const Table& t = *tables[seen_];
            std::array<int, N> cols{};
            bool ok = true;
            std::size_t i = 0;
            ((ok = ok && match_term<Ps>(t, types_[i], cols[i]), ++i), ...);
            table_slot_.push_back(ok ? std::int32_t(matched_.size()) : -1);
            if (ok) {
                if (matched_.size() == matched_.capacity()) {
                    // Past its first room, a query matches broadly: room for as many tables as
                    // the world has room for, so tables made in play seldom find the lists full.
                    const std::size_t room =
                        matched_.empty() ? 64 : std::max(2 * matched_.size(), tables.capacity());
                    matched_.reserve(room);
                    cols_.reserve(room);
                }
                matched_.push_back(TableId(seen_));
                cols_.push_back(cols);
            }
        }
    }

    const SharedList<TableId>& matched() const { return matched_; }
    const std::array<int, N>& columns(std::size_t m) const { return cols_[m]; }
    std::int32_t slot_of(TableId t) const { return t < table_slot_.size() ? table_slot_[t] : -1; }
    const std::array<TypeId, N>& types() const { return types_; }

private:
    template <typename P>
    static bool match_term(const Table& t, TypeId id, int& col) {
        using TT = detail::Term<P>;
        col = -1;
        if constexpr (TT::presence == detail::Presence::None || TT::sparse) return true;
        col = t.column_of(id);
        if constexpr (TT::presence == detail::Presence::Required) return col >= 0;
        if constexpr (TT::presence == detail::Presence::Excluded) return col < 0;
        return true;
    }

    std::array<TypeId, N> types_;
    std::size_t seen_ = 0;
    // From the shared pool: a list that outgrows its room as a table appears in play, inside a
    // system running beside others, asks the heap for nothing.
    SharedList<TableId> matched_;
    SharedList<std::array<int, N>> cols_;
    SharedList<std::int32_t> table_slot_;
};

template <typename... Ps>
class Query {
    using State = QueryState<Ps...>;
    static constexpr std::size_t N = sizeof...(Ps);
    static constexpr bool any_row_check = (detail::Term<Ps>::row_check || ...);
    static constexpr bool any_tick_filter = (requires(const detail::Fetch& f, detail::Ticks t) {
        detail::Term<Ps>::passes_none(f, t);
    } || ...);
    // A query that requires a sparse component walks that component's set, not every table.
    static constexpr int kDriver = [] {
        constexpr bool drives[] = {detail::Term<Ps>::sparse_required...};
        for (std::size_t i = 0; i < sizeof...(Ps); ++i)
            if (drives[i]) return int(i);
        return -1;
    }();

public:
    using Item = std::conditional_t<State::single_item, std::tuple_element_t<0, typename State::Item>,
                                    typename State::Item>;

    // What get() and single() answer: an optional item, or a pointer when the item is a reference.
    using Found = std::conditional_t<std::is_reference_v<Item>, std::remove_reference_t<Item>*, std::optional<Item>>;

    Query(World& w, State& s, Tick last_run, Tick this_run) : world_(&w), state_(&s), ticks_{last_run, this_run} {
        s.update(w);
        std::size_t i = 0;
        ((sets_[i] = sparse_of<Ps>(w, s.types()[i]), ++i), ...);
    }

    // Calls fn with the items of every matching entity (the fast path).
    template <typename F>
    void each(F&& fn) {
        if constexpr (kDriver >= 0) {
            const SparseSet* s = sets_[kDriver];
            if (!s) return;
            std::array<detail::Fetch, N> fetches;
            std::size_t row = 0;
            for (std::size_t i = 0; i < s->size(); ++i) {
                const Entity e = s->entities()[i];
                if (locate(e, fetches, row))
                    std::apply(fn, make_item_tuple(fetches, row, e, std::index_sequence_for<Ps...>{}));
            }
            return;
        }
        const auto& tables = world_->tables();
        const auto& matched = state_->matched();
        for (std::size_t m = 0; m < matched.size(); ++m) {
            Table& t = *tables[matched[m]];
            const std::size_t n = t.size();
            if (n == 0) continue;
            auto fetches = table_fetches(t, m);
            if (passes_none(fetches, std::index_sequence_for<Ps...>{})) continue;
            const Entity* ents = t.entities.data();
            for (std::size_t row = 0; row < n; ++row) {
                if constexpr (any_row_check)
                    if (!accept(fetches, row, ents[row], std::index_sequence_for<Ps...>{})) continue;
                std::apply(fn, make_item_tuple(fetches, row, ents[row], std::index_sequence_for<Ps...>{}));
            }
        }
    }

    class iterator {
    public:
        iterator(Query* q, std::size_t m) : q_(q), m_(m) {
            if (q_) enter();
        }
        Item operator*() { return q_->item_at(fetches_, row_, entity_); }
        iterator& operator++() {
            if constexpr (kDriver >= 0) {
                ++m_;
                enter();
            } else {
                ++row_;
                settle();
            }
            return *this;
        }
        bool operator==(const iterator& o) const { return m_ == o.m_ && row_ == o.row_; }

    private:
        friend class Query;
        // Moves to the first match at or after the current position.
        void enter() {
            if constexpr (kDriver >= 0) {
                const SparseSet* s = q_->sets_[kDriver];
                const std::size_t n = s ? s->size() : 0;
                for (; m_ < n; ++m_) {
                    entity_ = s->entities()[m_];
                    if (q_->locate(entity_, fetches_, row_)) return;
                }
                m_ = q_->end_position();
                row_ = 0;
            } else {
                enter_table();
            }
        }
        void enter_table() {
            row_ = 0;
            const auto& matched = q_->state_->matched();
            while (m_ < matched.size()) {
                Table& t = *q_->world_->tables()[matched[m_]];
                if (t.size() > 0) {
                    fetches_ = q_->table_fetches(t, m_);
                    ents_ = t.entities.data();
                    size_ = q_->passes_none(fetches_, std::index_sequence_for<Ps...>{}) ? 0 : t.size();
                    skip_rejected();
                    if (row_ < size_) {
                        entity_ = ents_[row_];
                        return;
                    }
                }
                ++m_;
                row_ = 0;
            }
            row_ = 0;
        }
        void skip_rejected() {
            if constexpr (any_row_check)
                while (row_ < size_ && !q_->accept(fetches_, row_, ents_[row_], std::index_sequence_for<Ps...>{}))
                    ++row_;
        }
        void settle() {
            skip_rejected();
            if (row_ >= size_) {
                ++m_;
                enter_table();
            } else {
                entity_ = ents_[row_];
            }
        }
        Query* q_;
        std::size_t m_;
        std::size_t row_ = 0, size_ = 0;
        std::array<detail::Fetch, N> fetches_{};
        const Entity* ents_ = nullptr;
        Entity entity_{};
    };

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(nullptr, end_position()); }

    // The items of one entity, when it matches.
    Found get(Entity e) {
        std::array<detail::Fetch, N> fetches;
        std::size_t row = 0;
        if (!world_->alive(e) || !locate(e, fetches, row)) return Found{};
        return found(item_at(fetches, row, e));
    }
    bool contains(Entity e) {
        std::array<detail::Fetch, N> fetches;
        std::size_t row = 0;
        return world_->alive(e) && locate(e, fetches, row);
    }
    // The one matching entity's items; nothing when none or several match.
    Found single() {
        auto it = begin();
        if (it == end()) return Found{};
        Found first = found(*it);
        ++it;
        if (!(it == end())) return Found{};
        return first;
    }
    std::size_t count() {
        if constexpr (!any_row_check) {
            std::size_t n = 0;
            for (TableId t : state_->matched()) n += world_->tables()[t]->size();
            return n;
        } else {
            std::size_t n = 0;
            for (auto it = begin(); !(it == end()); ++it) ++n;
            return n;
        }
    }
    bool empty() { return begin() == end(); }
    Tick last_run() const { return ticks_.last_run; }
    Tick this_run() const { return ticks_.this_run; }

private:
    std::size_t end_position() const {
        if constexpr (kDriver >= 0)
            return std::numeric_limits<std::size_t>::max();
        else
            return state_->matched().size();
    }

    static Found found(Item item) {
        if constexpr (std::is_reference_v<Item>)
            return &item;
        else
            return Found(std::move(item));
    }

    template <typename P>
    static SparseSet* sparse_of(World& w, TypeId id) {
        if constexpr (detail::Term<P>::sparse) return w.sparse_set(id);
        return nullptr;
    }

    // The fetches and row of a live entity; false when it does not match.
    bool locate(Entity e, std::array<detail::Fetch, N>& fetches, std::size_t& row) {
        const World::Location loc = world_->location(e);
        const std::int32_t m = state_->slot_of(loc.table);
        if (m < 0) return false;
        fetches = table_fetches(*world_->tables()[loc.table], std::size_t(m));
        row = loc.row;
        return accept(fetches, row, e, std::index_sequence_for<Ps...>{});
    }

    std::array<detail::Fetch, N> table_fetches(Table& t, std::size_t m) {
        std::array<detail::Fetch, N> f{};
        const auto& cols = state_->columns(m);
        for (std::size_t i = 0; i < N; ++i) {
            f[i].set = sets_[i];
            if (cols[i] >= 0) {
                Column& c = t.columns[std::size_t(cols[i])];
                f[i].base = c.data();
                f[i].added = c.added_ticks();
                f[i].changed = c.changed_ticks();
                f[i].newest_added = c.newest_added();
                f[i].newest_changed = c.newest_changed();
            }
        }
        return f;
    }

    // Whether an added/changed filter rules the whole table out, by its column's newest tick.
    template <std::size_t... I>
    bool passes_none(const std::array<detail::Fetch, N>& f, std::index_sequence<I...>) const {
        if constexpr (!any_tick_filter) {
            return false;
        } else {
            const auto none = [&]<typename P>(const detail::Fetch& fetch) {
                if constexpr (requires { detail::Term<P>::passes_none(fetch, ticks_); })
                    return detail::Term<P>::passes_none(fetch, ticks_);
                else
                    return false;
            };
            return (none.template operator()<Ps>(f[I]) || ...);
        }
    }

    template <std::size_t... I>
    bool accept(std::array<detail::Fetch, N>& f, std::size_t row, Entity e, std::index_sequence<I...>) {
        return (detail::Term<Ps>::accept(f[I], row, e, ticks_) && ...);
    }

    template <typename P, std::size_t I>
    auto item_part(std::array<detail::Fetch, N>& f, std::size_t row, Entity e) {
        if constexpr (detail::Term<P>::is_filter)
            return std::tuple<>{};
        else
            return std::tuple<detail::ItemOf<P>>(detail::Term<P>::item(f[I], row, e, ticks_));
    }

    template <std::size_t... I>
    typename State::Item make_item_tuple(std::array<detail::Fetch, N>& f, std::size_t row, Entity e,
                                         std::index_sequence<I...>) {
        return std::tuple_cat(item_part<Ps, I>(f, row, e)...);
    }

    Item item_at(std::array<detail::Fetch, N>& f, std::size_t row, Entity e) {
        if constexpr (State::single_item)
            return std::get<0>(make_item_tuple(f, row, e, std::index_sequence_for<Ps...>{}));
        else
            return make_item_tuple(f, row, e, std::index_sequence_for<Ps...>{});
    }

    World* world_;
    State* state_;
    detail::Ticks ticks_;
    std::array<SparseSet*, N> sets_{};
};

template <typename... Ps>
Query<Ps...> World::query(Tick last_run) {
    return Query<Ps...>(*this, query_state<QueryState<Ps...>>(), last_run, change_tick_);
}

}  // namespace eng
