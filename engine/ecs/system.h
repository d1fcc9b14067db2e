#pragma once
// Systems: plain functions whose parameters say what they touch. The parameters are
// deduced from the signature; each kind of parameter keeps its own state between runs.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "engine/ecs/commands.h"
#include "engine/ecs/query.h"
#include "engine/ecs/world.h"

namespace eng {

[[noreturn]] void fatal(std::string_view message);

// ---- parameter types -------------------------------------------------------------------

template <typename T>
class Res {
public:
    Res(const T* v, const World::ResourceSlot* s, Tick last, Tick now) : v_(v), slot_(s), last_(last), now_(now) {}
    const T& operator*() const { return *v_; }
    const T* operator->() const { return v_; }
    const T& get() const { return *v_; }
    bool is_changed() const { return tick_is_newer(slot_->changed, last_, now_); }
    bool is_added() const { return tick_is_newer(slot_->added, last_, now_); }

private:
    const T* v_;
    const World::ResourceSlot* slot_;
    Tick last_, now_;
};

// Mutable resource; marked changed when accessed for writing.
template <typename T>
class ResMut {
public:
    ResMut(T* v, World::ResourceSlot* s, Tick last, Tick now) : v_(v), slot_(s), last_(last), now_(now) {}
    T& operator*() {
        slot_->changed = now_;
        return *v_;
    }
    T* operator->() {
        slot_->changed = now_;
        return v_;
    }
    const T& read() const { return *v_; }
    bool is_changed() const { return tick_is_newer(slot_->changed, last_, now_); }
    bool is_added() const { return tick_is_newer(slot_->added, last_, now_); }

private:
    T* v_;
    World::ResourceSlot* slot_;
    Tick last_, now_;
};

// A value that belongs to one system and lives as long as it.
template <typename T>
class Local {
public:
    explicit Local(T* v) : v_(v) {}
    T& operator*() const { return *v_; }
    T* operator->() const { return v_; }

private:
    T* v_;
};

template <typename T>
class MessageReader {
public:
    // `in_fixed_step`: the reader runs in a fixed-step pass and also sees what was held back for it.
    MessageReader(const Messages<T>* m, std::uint64_t* cursor, bool in_fixed_step = false)
        : m_(m), cursor_(cursor), oldest_(in_fixed_step ? m->oldest_held_id() : m->oldest_id()) {}
    // Every message not yet seen by this reader, oldest first.
    MessageRange<T> read() {
        const std::uint64_t from = std::max(*cursor_, oldest_);
        *cursor_ = m_->end_id();
        return MessageRange<T>(m_, from, m_->end_id());
    }
    // The same messages without marking them seen, for a reader that may stop part way;
    // `mark_read(n)` then marks the first n of them seen and leaves the rest for later.
    MessageRange<T> unread() const { return MessageRange<T>(m_, std::max(*cursor_, oldest_), m_->end_id()); }
    void mark_read(std::size_t n) { *cursor_ = std::min(std::max(*cursor_, oldest_) + n, m_->end_id()); }
    std::size_t len() const { return std::size_t(m_->end_id() - std::max(*cursor_, oldest_)); }
    bool is_empty() const { return len() == 0; }
    void clear() { *cursor_ = m_->end_id(); }

private:
    const Messages<T>* m_;
    std::uint64_t* cursor_;
    std::uint64_t oldest_;
};

template <typename T>
class MessageWriter {
public:
    explicit MessageWriter(Messages<T>* m) : m_(m) {}
    void write(T m) { m_->write(std::move(m)); }

private:
    Messages<T>* m_;
};

// ---- what a system touches, for conflict checks --------------------------------------

// A resource whose const functions still change something inside it (a lazy cache, a
// library's scratch stack): two systems reading it at once would race, so a schedule that
// runs systems side by side counts a read of it as a write. A type says so with a member
// `using shared_reads_unsafe = void;`; one that cannot carry it specialises this.
template <typename T>
struct SharedReadsUnsafe : std::bool_constant<requires { typename T::shared_reads_unsafe; }> {};

// A resource only the main thread may touch (a window, a GL context, a sound device): a
// system asking for it always runs alone, on the main thread. Member `using main_thread_only = void;`.
template <typename T>
struct MainThreadOnly : std::bool_constant<requires { typename T::main_thread_only; }> {};

struct SystemMeta {
    std::string name;
    Tick last_run = 0;
    struct QueryAccess {
        // `ticks`: components only a change filter looks at; their ticks are read all the same.
        std::vector<TypeId> reads, writes, with, without, ticks;
    };
    std::vector<QueryAccess> queries;
    std::vector<TypeId> res_reads, res_writes;
    // Set when a parameter leaves what the system touches unknown (Commands, the whole world)
    // or ties it to the main thread: it never shares its turn with another system.
    bool alone = false;
};

namespace detail {

inline bool contains_id(const std::vector<TypeId>& v, TypeId id) { return std::find(v.begin(), v.end(), id) != v.end(); }

template <typename P>
struct Param;

template <typename... Ps>
struct Param<Query<Ps...>> {
    static constexpr bool judged = true;
    using State = QueryState<Ps...>;
    static void init(State&, World&, SystemMeta& meta) {
        SystemMeta::QueryAccess a;
        auto add = [&](auto tag) {
            using P = typename decltype(tag)::type;
            using TT = Term<P>;
            if constexpr (!std::is_void_v<typename TT::C>) {
                const TypeId id = type_id<typename TT::C>();
                if constexpr (TT::presence == Presence::Excluded) {
                    a.without.push_back(id);
                } else {
                    if constexpr (TT::presence == Presence::Required) a.with.push_back(id);
                    if constexpr (!TT::is_filter) (TT::writes ? a.writes : a.reads).push_back(id);
                    if constexpr (requires(const Fetch& f, Ticks t) { TT::passes_none(f, t); })
                        a.ticks.push_back(id);
                }
            }
        };
        (add(std::type_identity<Ps>{}), ...);
        for (const auto& other : meta.queries) check_alias(meta.name, a, other);
        meta.queries.push_back(std::move(a));
    }
    static bool available(State&, World&, const SystemMeta&) { return true; }
    static Query<Ps...> fetch(State& s, World& w, SystemMeta& meta, Tick now) {
        return Query<Ps...>(w, s, meta.last_run, now);
    }
    static void apply(State&, World&) {}
    // A gate: with no row to visit, it gives its system nothing to do.
    static constexpr bool gate = true, quiet = true;
    static bool idle(State& s, World& w, const SystemMeta& meta, Tick now) {
        // A required table component no filled table holds: answered without the tables.
        bool none = false;
        std::size_t i = 0;
        ((none = none || (required_in_table<Ps>() && w.filled_tables(s.types()[i]) == 0), ++i), ...);
        return none || Query<Ps...>(w, s, meta.last_run, now).empty();
    }
    template <typename P>
    static constexpr bool required_in_table() {
        using TT = Term<P>;
        if constexpr (std::is_void_v<typename TT::C>)
            return false;
        else
            return TT::presence == Presence::Required && !TT::sparse;
    }

    static void check_alias(const std::string& system, const SystemMeta::QueryAccess& a,
                            const SystemMeta::QueryAccess& b) {
        // Two queries are disjoint when one requires what the other excludes.
        for (TypeId id : a.with)
            if (contains_id(b.without, id)) return;
        for (TypeId id : b.with)
            if (contains_id(a.without, id)) return;
        auto clash = [&](const std::vector<TypeId>& writes, const SystemMeta::QueryAccess& o) {
            for (TypeId id : writes)
                if (contains_id(o.writes, id) || contains_id(o.reads, id))
                    fatal(fmt::format("system `{}` has two queries that could both reach `{}` while one of them "
                                      "writes it; make them disjoint with With/Without or merge them",
                                      system, type_info(id).name));
        };
        clash(a.writes, b);
        clash(b.writes, a);
    }
};

template <typename T>
void add_resource_access(SystemMeta& meta, bool write) {
    const TypeId id = type_id<T>();
    const bool read_before = contains_id(meta.res_reads, id);
    const bool written_before = !read_before && contains_id(meta.res_writes, id);
    if ((write && read_before) || written_before)
        fatal(fmt::format("system `{}` asks for resource `{}` twice while writing it", meta.name, type_name<T>()));
    if (write) {
        meta.res_writes.push_back(id);
    } else {
        meta.res_reads.push_back(id);
        // A read that is not safe to share is booked as a write as well, for the schedule alone.
        if (SharedReadsUnsafe<T>::value && !contains_id(meta.res_writes, id)) meta.res_writes.push_back(id);
    }
    if (MainThreadOnly<T>::value) meta.alone = true;
}

// A resource's slot as last looked up: systems run every frame and resources rarely come
// or go, so the lookup is redone only when the world's resource epoch moved on.
template <typename T>
struct SlotCache {
    std::uint64_t epoch = 0;  // 0: never looked up (epochs start at 1)
    World::ResourceSlot* slot = nullptr;

    World::ResourceSlot* get(World& w) {
        if (epoch != w.resource_epoch()) {
            slot = w.resource_slot(type_id<T>());
            epoch = w.resource_epoch();
        }
        return slot;
    }
};

template <typename T>
struct Param<Res<T>> {
    static constexpr bool judged = true;
    using State = SlotCache<T>;
    static void init(State&, World&, SystemMeta& meta) { add_resource_access<T>(meta, false); }
    static bool available(State& s, World& w, const SystemMeta&) { return s.get(w) != nullptr; }
    static Res<T> fetch(State& st, World& w, SystemMeta& meta, Tick now) {
        const World::ResourceSlot* s = st.get(w);
        return Res<T>(static_cast<const T*>(s->value), s, meta.last_run, now);
    }
    static void apply(State&, World&) {}
    static std::string_view missing() { return type_name<T>(); }
    // A plain read changes nothing, so it never keeps its system busy; one that stirs something
    // inside (a lazy cache, a device) may, and keeps it running.
    static constexpr bool gate = false, quiet = !SharedReadsUnsafe<T>::value && !MainThreadOnly<T>::value;
    static bool idle(State& s, World& w, const SystemMeta&, Tick) { return s.get(w) != nullptr; }
};

template <typename T>
struct Param<ResMut<T>> {
    static constexpr bool judged = true;
    using State = SlotCache<T>;
    static void init(State&, World&, SystemMeta& meta) { add_resource_access<T>(meta, true); }
    static bool available(State& s, World& w, const SystemMeta&) { return s.get(w) != nullptr; }
    static ResMut<T> fetch(State& st, World& w, SystemMeta& meta, Tick now) {
        World::ResourceSlot* s = st.get(w);
        return ResMut<T>(static_cast<T*>(s->value), s, meta.last_run, now);
    }
    static void apply(State&, World&) {}
    static std::string_view missing() { return type_name<T>(); }
};

template <typename R>
struct Param<std::optional<R>> {
    using Inner = Param<R>;
    static constexpr bool judged = requires { requires Inner::judged; };
    using State = typename Inner::State;
    static void init(State& s, World& w, SystemMeta& meta) { Inner::init(s, w, meta); }
    static bool available(State&, World&, const SystemMeta&) { return true; }
    static std::optional<R> fetch(State& s, World& w, SystemMeta& meta, Tick now) {
        if (!Inner::available(s, w, meta)) return std::nullopt;
        return Inner::fetch(s, w, meta, now);
    }
    static void apply(State&, World&) {}
    static constexpr bool gate = requires { requires Inner::gate; };
    static constexpr bool quiet = requires { requires Inner::quiet; };
    // What is missing gives nothing.
    static bool idle(State& s, World& w, const SystemMeta& meta, Tick now)
        requires quiet
    {
        return !Inner::available(s, w, meta) || Inner::idle(s, w, meta, now);
    }
};

template <>
struct Param<Commands> {
    using State = CommandQueue;
    // A system's first commands in play (a despawn, an insert) find room waiting: a kilobyte
    // each, about a megabyte for the whole game.
    static void init(State& s, World&, SystemMeta&) { s.reserve(1024); }
    static bool available(State&, World&, const SystemMeta&) { return true; }
    static Commands fetch(State& s, World& w, SystemMeta&, Tick) { return Commands(w, s); }
    static void apply(State& s, World& w) { s.apply(w); }
};

template <typename T>
struct Param<Local<T>> {
    static constexpr bool judged = true;
    using State = T;
    static void init(State&, World&, SystemMeta&) {}
    static bool available(State&, World&, const SystemMeta&) { return true; }
    static Local<T> fetch(State& s, World&, SystemMeta&, Tick) { return Local<T>(&s); }
    static void apply(State&, World&) {}
};

template <typename T>
struct Param<MessageReader<T>> {
    static constexpr bool judged = true;
    struct State {
        std::uint64_t cursor = 0;
        SlotCache<Messages<T>> slot;
    };
    static void init(State&, World&, SystemMeta& meta) { add_resource_access<Messages<T>>(meta, false); }
    static bool available(State& s, World& w, const SystemMeta&) { return s.slot.get(w) != nullptr; }
    static MessageReader<T> fetch(State& s, World& w, SystemMeta&, Tick) {
        return MessageReader<T>(static_cast<const Messages<T>*>(s.slot.get(w)->value), &s.cursor,
                                w.in_fixed_step());
    }
    static void apply(State&, World&) {}
    static std::string_view missing() { return type_name<Messages<T>>(); }
    // A gate: with every message seen, it gives its system nothing to do.
    static constexpr bool gate = true, quiet = true;
    static bool idle(State& s, World& w, const SystemMeta&, Tick) {
        const World::ResourceSlot* slot = s.slot.get(w);
        if (!slot) return false;  // run, to say what is missing
        const auto* m = static_cast<const Messages<T>*>(slot->value);
        return std::max(s.cursor, w.in_fixed_step() ? m->oldest_held_id() : m->oldest_id()) >= m->end_id();
    }
};

template <typename T>
struct Param<MessageWriter<T>> {
    static constexpr bool judged = true;
    using State = SlotCache<Messages<T>>;
    static void init(State&, World&, SystemMeta& meta) { add_resource_access<Messages<T>>(meta, true); }
    static bool available(State& s, World& w, const SystemMeta&) { return s.get(w) != nullptr; }
    static MessageWriter<T> fetch(State& s, World& w, SystemMeta&, Tick now) {
        // As resource_mut: writing marks the buffer changed.
        World::ResourceSlot* slot = s.get(w);
        slot->changed = now;
        return MessageWriter<T>(static_cast<Messages<T>*>(slot->value));
    }
    static void apply(State&, World&) {}
    static std::string_view missing() { return type_name<Messages<T>>(); }
};

// An exclusive system's one parameter: the whole world.
template <>
struct Param<World> {
    struct State {};
};

// Whether the schedule can tell what a parameter touches from the system's meta.
template <typename P>
inline constexpr bool judged = requires { requires Param<P>::judged; };
// A parameter that changes nothing when its system runs with nothing to do (a query, a message
// reader, a plain resource read); a gate is one whose emptiness means nothing to do.
template <typename P>
inline constexpr bool quiet = requires { requires Param<P>::quiet; };
template <typename P>
inline constexpr bool gate = requires { requires Param<P>::gate; };

template <typename P>
std::string_view missing_name() {
    if constexpr (requires { Param<P>::missing(); })
        return Param<P>::missing();
    else
        return "?";
}

// Function signature of a function pointer or a callable object.
template <typename F>
struct FnTraits : FnTraits<decltype(&F::operator())> {};
template <typename R, typename... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <typename R, typename... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
template <typename C, typename R, typename... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};

template <auto F>
constexpr std::string_view raw_fn_name() {
    return pretty_argument(__PRETTY_FUNCTION__, "F = ");
}

// "game::{anonymous}::pay_earnings" reads as "game::pay_earnings".
std::string clean_fn_name(std::string_view raw);

inline std::uintptr_t next_system_key() {
    static std::uintptr_t next = 1;
    return next++ << 1 | 1;  // odd: never an address
}

}  // namespace detail

// Identity of a system function, for ordering constraints.
using SystemKey = std::uintptr_t;

template <auto F>
struct KeyTag {
    static constexpr char tag = 0;
};
template <auto F>
SystemKey system_key() {
    return reinterpret_cast<SystemKey>(&KeyTag<F>::tag);
}

// ---- systems ---------------------------------------------------------------------------

class System {
public:
    virtual ~System() = default;
    virtual void init(World& w) = 0;
    // Runs the system; false when it could not run (a resource it needs is missing).
    virtual Result run(World& w) = 0;
    // Runs it on a tick taken for it already, leaving the world's tick alone: a schedule that
    // runs systems side by side hands the ticks out in its own order first.
    virtual Result run_at(World& w, Tick now) = 0;
    // Runs it as a run condition.
    virtual bool check(World& w, Result& error) = 0;
    const std::string& name() const { return meta_.name; }
    SystemKey key() const { return key_; }
    const SystemMeta& meta() const { return meta_; }
    // Whether the system may be passed over when it has nothing to do: it returns nothing, and
    // its every parameter is quiet, one at least a gate (a query, a message reader).
    bool can_pass() const { return idle_ != nullptr; }
    // On the tick taken for it: when every gate is empty (no row its queries could visit, no
    // message its readers have not seen) and every resource it reads exists, it counts as run
    // at `now` without being called, and this says true; otherwise nothing changes. Its
    // parameters then show it nothing, so the call could only have worked on what they do not
    // show (a global): such a system must not rest on its gates alone.
    bool pass_if_idle(World& w, Tick now) { return idle_ && idle_(*this, w, now); }

protected:
    SystemMeta meta_;
    SystemKey key_ = 0;
    bool (*idle_)(System&, World&, Tick) = nullptr;
};

template <typename Fn>
class FunctionSystem final : public System {
    using Traits = detail::FnTraits<Fn>;
    using Args = typename Traits::Args;
    using Ret = typename Traits::Ret;

    template <typename T>
    using StateOf = typename detail::Param<std::remove_cvref_t<T>>::State;
    template <typename Tuple>
    struct States;
    template <typename... A>
    struct States<std::tuple<A...>> {
        using type = std::tuple<StateOf<A>...>;
    };

    static constexpr bool kExclusive = [] {
        if constexpr (std::tuple_size_v<Args> == 1)
            return std::is_same_v<std::tuple_element_t<0, Args>, World&>;
        else
            return false;
    }();

    template <typename Tuple>
    struct Passable;
    template <typename... A>
    struct Passable<std::tuple<A...>> {
        static constexpr bool value =
            (detail::quiet<std::remove_cvref_t<A>> && ...) && (detail::gate<std::remove_cvref_t<A>> || ...);
    };
    // A closure that holds something (a counter, a reference) may work on it whatever its
    // parameters show: only a plain function or an empty closure is passed over.
    static constexpr bool kPassable = !kExclusive && std::is_void_v<Ret> && Passable<Args>::value &&
                                      (std::is_pointer_v<Fn> || std::is_empty_v<Fn>);

public:
    FunctionSystem(Fn fn, std::string name, SystemKey key) : fn_(std::move(fn)) {
        meta_.name = std::move(name);
        key_ = key;
        if constexpr (kPassable) idle_ = &FunctionSystem::pass_idle;
    }

    void init(World& w) override {
        if constexpr (kExclusive)
            meta_.alone = true;
        else
            init_params(w, std::make_index_sequence<std::tuple_size_v<Args>>{});
    }

    Result run(World& w) override { return invoke<Ret>(w, w.increment_change_tick()); }
    Result run_at(World& w, Tick now) override { return invoke<Ret>(w, now); }

    bool check(World& w, Result& error) override {
        static_assert(std::is_same_v<Ret, bool> || std::is_void_v<Ret> || std::is_convertible_v<Ret, Result>);
        if constexpr (std::is_same_v<Ret, bool>) {
            bool out = false;
            error = invoke<bool>(w, w.increment_change_tick(), &out);
            return out;
        } else {
            return false;
        }
    }

private:
    static bool pass_idle(System& self, World& w, Tick now) {
        auto& me = static_cast<FunctionSystem&>(self);
        if constexpr (kPassable) {
            if (!me.params_idle(w, now, std::make_index_sequence<std::tuple_size_v<Args>>{})) return false;
            me.meta_.last_run = now;
            return true;
        } else {
            return false;
        }
    }

    template <std::size_t... I>
    bool params_idle(World& w, Tick now, std::index_sequence<I...>) {
        return (detail::Param<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::idle(std::get<I>(states_), w,
                                                                                          meta_, now) &&
                ...);
    }

    template <std::size_t... I>
    void init_params(World& w, std::index_sequence<I...>) {
        (detail::Param<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::init(std::get<I>(states_), w, meta_),
         ...);
        // A parameter whose reach the schedule cannot tell (Commands among them) keeps it alone.
        if (!(detail::judged<std::remove_cvref_t<std::tuple_element_t<I, Args>>> && ...)) meta_.alone = true;
    }

    template <typename R>
    Result invoke(World& w, Tick now, bool* out = nullptr) {
        Result result;
        if constexpr (kExclusive) {
            result = call<R>(out, w);
        } else {
            result = invoke_params<R>(w, now, out, std::make_index_sequence<std::tuple_size_v<Args>>{});
        }
        meta_.last_run = now;
        return result;
    }

    template <typename R, typename... A>
    Result call(bool* out, A&&... args) {
        if constexpr (std::is_same_v<R, bool>) {
            const bool v = fn_(std::forward<A>(args)...);
            if (out) *out = v;
            return {};
        } else {
            return detail::call_fallible(fn_, std::forward<A>(args)...);
        }
    }

    template <typename R, std::size_t... I>
    Result invoke_params([[maybe_unused]] World& w, [[maybe_unused]] Tick now, bool* out,
                         std::index_sequence<I...>) {
        std::string_view missing;
        auto check_one = [&](auto idx) {
            constexpr std::size_t K = decltype(idx)::value;
            using P = std::remove_cvref_t<std::tuple_element_t<K, Args>>;
            if (missing.empty() && !detail::Param<P>::available(std::get<K>(states_), w, meta_))
                missing = detail::missing_name<P>();
        };
        (check_one(std::integral_constant<std::size_t, I>{}), ...);
        (void)check_one;
        if (!missing.empty()) return make_error(fmt::format("a resource it needs does not exist: `{}`", missing));
        Result r = call<R>(out, detail::Param<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::fetch(
                                    std::get<I>(states_), w, meta_, now)...);
        (detail::Param<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::apply(std::get<I>(states_), w), ...);
        return r;
    }

    Fn fn_;
    typename States<Args>::type states_{};
};

// A system from a function known at compile time: named after it.
template <auto F>
std::unique_ptr<System> make_system() {
    using Fn = std::remove_cv_t<decltype(F)>;
    return std::make_unique<FunctionSystem<Fn>>(F, detail::clean_fn_name(detail::raw_fn_name<F>()),
                                                system_key<F>());
}

// A system from any callable (closures in tests and tools), with a name of its own.
template <typename Fn>
std::unique_ptr<System> make_system(std::string name, Fn fn) {
    return std::make_unique<FunctionSystem<Fn>>(std::move(fn), std::move(name), detail::next_system_key());
}

}  // namespace eng
