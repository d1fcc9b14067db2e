#pragma once
// The application: a world, its schedules run pass by pass every frame, plugins, clocks and states.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/app/state.h"
#include "engine/app/time.h"
#include "engine/ecs.h"

namespace eng {

struct ScheduleLabel {
    std::uint64_t id;
    std::string name;
    bool operator==(const ScheduleLabel& o) const { return id == o.id; }
};

// The passes, in frame order. Startup passes run once, before the first frame's First.
inline const ScheduleLabel PreStartup{1, "PreStartup"};
inline const ScheduleLabel Startup{2, "Startup"};
inline const ScheduleLabel PostStartup{3, "PostStartup"};
inline const ScheduleLabel First{4, "First"};
inline const ScheduleLabel PreUpdate{5, "PreUpdate"};
inline const ScheduleLabel StateTransition{6, "StateTransition"};
inline const ScheduleLabel FixedFirst{7, "FixedFirst"};
inline const ScheduleLabel FixedPreUpdate{8, "FixedPreUpdate"};
inline const ScheduleLabel FixedUpdate{9, "FixedUpdate"};
inline const ScheduleLabel FixedPostUpdate{10, "FixedPostUpdate"};
inline const ScheduleLabel FixedLast{11, "FixedLast"};
inline const ScheduleLabel Update{12, "Update"};
inline const ScheduleLabel PostUpdate{13, "PostUpdate"};
inline const ScheduleLabel Last{14, "Last"};

namespace detail {
inline std::uint64_t state_label_id(TypeId type, std::int64_t value, std::uint64_t kind) {
    return (1ull << 63) | (std::uint64_t(type) << 40) | (kind << 32) | std::uint32_t(value);
}
}  // namespace detail

template <typename S>
ScheduleLabel OnEnter(S value) {
    return {detail::state_label_id(type_id<S>(), std::int64_t(value), 1),
            fmt::format("OnEnter({}::{})", type_name<S>(), std::int64_t(value))};
}
template <typename S>
ScheduleLabel OnExit(S value) {
    return {detail::state_label_id(type_id<S>(), std::int64_t(value), 2),
            fmt::format("OnExit({}::{})", type_name<S>(), std::int64_t(value))};
}

// Every schedule of the app, kept in the world so exclusive systems can run one.
struct Schedules {
    std::map<std::uint64_t, std::unique_ptr<Schedule>> map;

    Schedule& get_or_create(const ScheduleLabel& label);
    Schedule* find(const ScheduleLabel& label);
    // Runs the schedule if it exists.
    void run(const ScheduleLabel& label, World& w);
    // Prepares every schedule (Schedule::prepare).
    void prepare_all();
};

// Written by any system to end the app after this frame.
struct AppExit {
    int code = 0;
    bool is_success() const { return code == 0; }
    static AppExit success() { return {0}; }
    static AppExit error(int code = 1) { return {code}; }
};

template <typename S>
Condition in_state(S value) {
    return condition(fmt::format("in_state({}::{})", type_name<S>(), std::int64_t(value)),
                     [value](std::optional<Res<State<S>>> s) { return s && (*s)->current == value; });
}

class App {
public:
    App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    World& world() { return world_; }

    // Adds plugins, each exactly once: a second add stops the program.
    template <typename... P>
    App& add_plugins(const P&... plugins) {
        (add_plugin(plugins), ...);
        return *this;
    }
    template <typename P>
    bool has_plugin() const {
        return std::find(plugins_.begin(), plugins_.end(), type_id<P>()) != plugins_.end();
    }

    App& add_systems(const ScheduleLabel& label, SystemConfigs&& configs);
    App& configure_sets(const ScheduleLabel& label, SetConfig&& config);

    template <typename T>
    App& init_resource() {
        world_.init_resource<T>();
        return *this;
    }
    template <typename T>
    App& insert_resource(T value) {
        world_.insert_resource(std::move(value));
        return *this;
    }
    // `room`: messages a frame it holds before its buffers grow; for one that comes rarely, so
    // its first write in play asks for no memory.
    template <typename T>
    App& add_message(std::size_t room = 0) {
        world_.add_message<T>(room);
        return *this;
    }
    template <typename S>
    App& init_state(S initial);

    // Errors of systems, run conditions, commands and observers go here; the default logs a warning.
    App& set_error_handler(ErrorHandler h) {
        world_.set_error_handler(std::move(h));
        return *this;
    }

    // One frame: startup (the first time), clocks, then every pass in order.
    void update();
    // Set when a system wrote AppExit.
    const std::optional<AppExit>& exit_requested() const { return exit_; }

    // Runs frames until AppExit; the default runner steps as fast as it can (headless).
    using Runner = std::function<AppExit(App&)>;
    App& set_runner(Runner r) {
        runner_ = std::move(r);
        return *this;
    }
    AppExit run();

    Schedules& schedules() { return *world_.resource_mut<Schedules>(); }

    // Times every system of every frame from now on, until switched off; what was measured
    // stays readable after. Off by default: benchmarks and tests switch it on.
    App& set_profiling(bool on) {
        world_.set_profiler(on ? &profiler_ : nullptr);
        return *this;
    }
    bool profiling() const { return world_.profiler() != nullptr; }
    FrameProfiler& profiler() { return profiler_; }
    const FrameProfiler& profiler() const { return profiler_; }
    // The profiler's top `n` systems by mean and by worst time, with their share of the frame.
    std::string profile_report(std::size_t n = 10) const { return profiler_.report(n); }

private:
    template <typename P>
    void add_plugin(const P& p) {
        if (has_plugin<P>())
            fatal(fmt::format("Error adding plugin `{}`: the plugin was already added in the application",
                              type_name<P>()));
        plugins_.push_back(type_id<P>());
        p.build(*this);
    }
    void advance_time();
    void run_fixed_loop();
    void run_frame();

    World world_;
    FrameProfiler profiler_;
    std::vector<TypeId> plugins_;
    bool started_ = false;
    std::optional<std::chrono::steady_clock::time_point> last_instant_;
    std::optional<AppExit> exit_;
    std::uint64_t exit_cursor_ = 0;
    Runner runner_;
};

// ---------------------------------------------------------------------------------------

namespace detail {

// Despawns the entities whose `Tag<S>` (DespawnOnExit or DespawnOnEnter) names `value`.
template <template <typename> class Tag, typename S>
void despawn_tagged(World& w, S value) {
    std::vector<Entity> doomed;
    auto q = w.query<Entity, const Tag<S>&>();
    q.each([&](Entity e, const Tag<S>& d) {
        if (d.state == value) doomed.push_back(e);
    });
    for (Entity e : doomed) w.despawn(e);
}

}  // namespace detail

template <typename S>
App& App::init_state(S initial) {
    world_.insert_resource(State<S>{initial});
    world_.insert_resource(NextState<S>{});
    world_.add_message<StateTransitionEvent<S>>();
    // The initial state is entered in the first frame's transition pass.
    add_systems(StateTransition,
                system(fmt::format("apply_state_transition<{}>", type_name<S>()), [entered = false](World& w) mutable {
                    Schedules& schedules = *w.resource_mut<Schedules>();
                    auto enter = [&](std::optional<S> from, S to) {
                        w.write_message(StateTransitionEvent<S>{from, to});
                        detail::despawn_tagged<DespawnOnEnter>(w, to);
                        schedules.run(OnEnter(to), w);
                    };
                    if (!entered) {
                        entered = true;
                        enter(std::nullopt, w.resource<State<S>>()->current);
                    }
                    NextState<S>& next = *w.resource_mut<NextState<S>>();
                    if (!next.pending) return;
                    const S to = *next.pending;
                    next.reset();
                    const S from = w.resource<State<S>>()->current;
                    if (to == from) return;
                    schedules.run(OnExit(from), w);
                    detail::despawn_tagged<DespawnOnExit>(w, from);
                    w.resource_mut<State<S>>()->current = to;
                    enter(from, to);
                }));
    return *this;
}

}  // namespace eng
