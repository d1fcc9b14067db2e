#pragma once
// Schedules: ordered lists of systems with run conditions, built once and run every frame.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ecs/profiler.h"
#include "engine/ecs/system.h"

namespace eng {

// A named group of systems that others can order against.
struct SystemSet {
    std::string_view name;
    bool operator==(const SystemSet& o) const { return name == o.name; }
};

// A run condition: a system returning bool.
class Condition {
public:
    explicit Condition(std::unique_ptr<System> s) : sys_(std::move(s)) {}
    System& system() const { return *sys_; }
    bool negated() const { return negated_; }
    Condition operator!() const {
        Condition c = *this;
        c.negated_ = !c.negated_;
        return c;
    }

private:
    std::shared_ptr<System> sys_;
    bool negated_ = false;
};

template <auto F>
Condition condition() {
    return Condition(make_system<F>());
}
template <typename Fn>
Condition condition(std::string name, Fn fn) {
    return Condition(make_system(std::move(name), std::move(fn)));
}
template <typename T>
Condition resource_exists() {
    return condition(fmt::format("resource_exists<{}>", type_name<T>()),
                     [](std::optional<Res<T>> r) { return r.has_value(); });
}

struct Ordering {
    std::vector<SystemKey> after_systems, before_systems;
    std::vector<SystemSet> after_sets, before_sets;
};

// Systems as added: each with its sets, ordering and conditions.
class SystemConfigs {
public:
    struct Node {
        std::unique_ptr<System> system;
        std::vector<SystemSet> sets;
        Ordering order;
        std::vector<Condition> conditions;
        bool alone = false;
    };

    SystemConfigs() = default;
    explicit SystemConfigs(std::unique_ptr<System> s) { nodes_.push_back(Node{std::move(s), {}, {}, {}, false}); }
    SystemConfigs&& add(SystemConfigs&& other) && {
        for (Node& n : other.nodes_) nodes_.push_back(std::move(n));
        return std::move(*this);
    }

    // Each system runs after the one before it in this group.
    SystemConfigs&& chain() && {
        chained_ = true;
        return std::move(*this);
    }
    template <auto F>
    SystemConfigs&& after() && {
        for (Node& n : nodes_) n.order.after_systems.push_back(system_key<F>());
        return std::move(*this);
    }
    template <auto F>
    SystemConfigs&& before() && {
        for (Node& n : nodes_) n.order.before_systems.push_back(system_key<F>());
        return std::move(*this);
    }
    SystemConfigs&& after(SystemSet s) && {
        for (Node& n : nodes_) n.order.after_sets.push_back(s);
        return std::move(*this);
    }
    SystemConfigs&& before(SystemSet s) && {
        for (Node& n : nodes_) n.order.before_sets.push_back(s);
        return std::move(*this);
    }
    SystemConfigs&& in_set(SystemSet s) && {
        for (Node& n : nodes_) n.sets.push_back(s);
        return std::move(*this);
    }
    SystemConfigs&& run_if(Condition c) && {
        for (Node& n : nodes_) n.conditions.push_back(c);
        return std::move(*this);
    }
    // Never runs beside another system, whatever its parameters say: for one that spreads its
    // own work over the pooled workers, or shares something its parameters do not show.
    SystemConfigs&& alone() && {
        for (Node& n : nodes_) n.alone = true;
        return std::move(*this);
    }

    std::vector<Node>& nodes() { return nodes_; }
    bool chained() const { return chained_; }

private:
    std::vector<Node> nodes_;
    bool chained_ = false;
};

template <auto... Fs>
SystemConfigs systems() {
    SystemConfigs c;
    (std::move(c).add(SystemConfigs(make_system<Fs>())), ...);
    return c;
}

template <typename Fn>
SystemConfigs system(std::string name, Fn fn) {
    return SystemConfigs(make_system(std::move(name), std::move(fn)));
}

// Ordering and conditions for every system of a set.
class SetConfig {
public:
    explicit SetConfig(SystemSet s) : set_(s) {}
    SetConfig&& after(SystemSet s) && {
        order_.after_sets.push_back(s);
        return std::move(*this);
    }
    SetConfig&& before(SystemSet s) && {
        order_.before_sets.push_back(s);
        return std::move(*this);
    }
    SetConfig&& run_if(Condition c) && {
        conditions_.push_back(std::move(c));
        return std::move(*this);
    }
    SystemSet set() const { return set_; }
    const Ordering& order() const { return order_; }
    const std::vector<Condition>& conditions() const { return conditions_; }

private:
    SystemSet set_;
    Ordering order_;
    std::vector<Condition> conditions_;
};

inline SetConfig configure(SystemSet s) { return SetConfig(s); }

class Schedule {
public:
    explicit Schedule(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    void add(SystemConfigs&& configs, World& w);
    void configure_set(SetConfig&& config, World& w);
    // Sorts the systems now (it happens on the first run otherwise); stops the program on a cycle.
    void build();
    // Sorts, plans the turns and takes room for a run side by side now: a schedule first run
    // well into play (a state's entry, a pass switched to side by side) asks for no memory then.
    void prepare();
    void run(World& w);
    std::size_t size() const { return nodes_.size(); }
    // System names in the order they run.
    std::vector<std::string> order_names();

    // Side by side: a run of systems in order, none writing what another of them reads or
    // writes, starts together on the pooled workers; the rest run alone in their place. Ticks,
    // commands, errors and profiler rows still come in the order above, so the results are
    // those of running them one after another, which is what happens when off (the default).
    void set_parallel(bool on) { parallel_ = on; }
    bool parallel() const { return parallel_; }
    // The systems' names grouped in the turns they would share when every condition holds.
    std::vector<std::vector<std::string>> batch_names();

    // Wall time of the runs made while the world is profiled: a stage's cost to the player.
    struct Timing {
        std::uint64_t runs = 0;
        std::int64_t wall_ns = 0;
    };
    const Timing& timing() const { return timing_; }
    void clear_timing() { timing_ = {}; }

private:
    struct Node : SystemConfigs::Node {
        std::vector<std::size_t> set_config_refs;  // indices into set_configs_
    };
    // The run order laid out flat for the frame: each system with its conditions (its own,
    // then its sets') in one list, so a frame walks two arrays and no nodes.
    struct Step {
        System* system = nullptr;
        std::uint32_t first_condition = 0, end_condition = 0;  // into step_conditions_
        // The system's row in the profiler whose stamp is kept beside it.
        std::uint64_t profile_stamp = 0;
        std::size_t profile_row = 0;
        // First step of the next turn when this step opens one, or 0: a parallel run's plan.
        std::uint32_t batch_end = 0;
    };
    struct StepCondition {
        System* system;
        bool negated;
    };
    bool check(System& condition, bool negated, World& w);
    void plan_batches();
    void run_serial(World& w);
    void run_parallel(World& w);
    std::size_t profile_row(Step& step, FrameProfiler& profiler);

    std::string name_;
    std::vector<Node> nodes_;
    std::vector<SetConfig> set_configs_;
    std::vector<std::size_t> order_;
    std::vector<Step> steps_;
    std::vector<StepCondition> step_conditions_;
    std::vector<bool> step_alone_;  // by step, from its node's alone()
    // One system of a turn run side by side: its tick, and what it leaves to report after.
    struct TurnEntry {
        std::uint32_t step = 0;
        bool ran = false;
        Tick tick = 0;
        Result result;
        std::int64_t ns = 0;
        std::uint32_t first_error = 0, end_error = 0;  // its conditions' errors, into turn_errors_
    };
    struct TurnError {
        std::string name, text;
    };
    std::vector<TurnEntry> turn_;
    std::vector<TurnError> turn_errors_;
    // A side-by-side turn's running entries and their times, kept so a steady frame allocates nothing.
    std::vector<std::size_t> turn_ids_;
    std::vector<std::int64_t> turn_took_;
    bool dirty_ = true;
    bool parallel_ = false;
    bool planned_ = false;
    Timing timing_;
};

}  // namespace eng
