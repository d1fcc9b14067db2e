#include "engine/ecs/schedule.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>

#include "engine/jobs.h"
#include "engine/log.h"

namespace eng {

void fatal(std::string_view message) {
    log_error("{}", message);
    std::exit(1);
}

namespace detail {

std::string clean_fn_name(std::string_view raw) {
    std::string s(raw);
    for (std::string_view junk : {"{anonymous}::", "(anonymous namespace)::", "&"}) {
        for (auto at = s.find(junk); at != std::string::npos; at = s.find(junk)) s.erase(at, junk.size());
    }
    return s;
}

}  // namespace detail

void Schedule::add(SystemConfigs&& configs, World& w) {
    auto& nodes = configs.nodes();
    std::vector<const System*> inited;
    if (configs.chained())
        for (std::size_t i = 1; i < nodes.size(); ++i)
            nodes[i].order.after_systems.push_back(nodes[i - 1].system->key());
    for (SystemConfigs::Node& n : nodes) {
        n.system->init(w);
        for (const Condition& c : n.conditions) {
            if (std::find(inited.begin(), inited.end(), &c.system()) != inited.end()) continue;
            inited.push_back(&c.system());
            c.system().init(w);
        }
        nodes_.push_back(Node{std::move(n), {}});
    }
    dirty_ = true;
}

void Schedule::configure_set(SetConfig&& config, World& w) {
    for (const Condition& c : config.conditions()) c.system().init(w);
    set_configs_.push_back(std::move(config));
    dirty_ = true;
}

void Schedule::build() {
    if (!dirty_) return;
    const std::size_t n = nodes_.size();
    for (Node& node : nodes_) {
        node.set_config_refs.clear();
        for (std::size_t c = 0; c < set_configs_.size(); ++c)
            if (std::find(node.sets.begin(), node.sets.end(), set_configs_[c].set()) != node.sets.end())
                node.set_config_refs.push_back(c);
    }
    std::vector<std::vector<std::size_t>> next(n);
    std::vector<std::size_t> indegree(n, 0);
    auto edge = [&](std::size_t from, std::size_t to) {
        if (from == to) return;
        next[from].push_back(to);
        ++indegree[to];
    };
    auto in_set = [&](std::size_t i, SystemSet s) {
        return std::find(nodes_[i].sets.begin(), nodes_[i].sets.end(), s) != nodes_[i].sets.end();
    };
    auto apply_order = [&](std::size_t i, const Ordering& o) {
        for (std::size_t j = 0; j < n; ++j) {
            for (SystemKey k : o.after_systems)
                if (nodes_[j].system->key() == k) edge(j, i);
            for (SystemKey k : o.before_systems)
                if (nodes_[j].system->key() == k) edge(i, j);
            for (SystemSet s : o.after_sets)
                if (in_set(j, s)) edge(j, i);
            for (SystemSet s : o.before_sets)
                if (in_set(j, s)) edge(i, j);
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        apply_order(i, nodes_[i].order);
        for (std::size_t c : nodes_[i].set_config_refs) apply_order(i, set_configs_[c].order());
    }
    // Kahn's algorithm, always taking the earliest-added ready system: deterministic order.
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i)
        if (indegree[i] == 0) ready.insert(i);
    order_.clear();
    order_.reserve(n);
    while (!ready.empty()) {
        const std::size_t i = *ready.begin();
        ready.erase(ready.begin());
        order_.push_back(i);
        for (std::size_t j : next[i])
            if (--indegree[j] == 0) ready.insert(j);
    }
    if (order_.size() != n) {
        // Name one cycle: walk backwards along unresolved edges until a system repeats.
        std::vector<bool> left(n, false);
        for (std::size_t i = 0; i < n; ++i) left[i] = indegree[i] > 0;
        std::vector<std::vector<std::size_t>> prev(n);
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t j : next[i])
                if (left[i] && left[j]) prev[j].push_back(i);
        std::size_t at = std::size_t(std::find(left.begin(), left.end(), true) - left.begin());
        std::vector<std::size_t> path;
        std::vector<std::size_t> pos(n, SIZE_MAX);
        while (pos[at] == SIZE_MAX) {
            pos[at] = path.size();
            path.push_back(at);
            at = prev[at].front();
        }
        std::string names;
        for (std::size_t k = path.size(); k-- > pos[at];) {
            names += "`" + nodes_[path[k]].system->name() + "` -> ";
        }
        names += "`" + nodes_[at].system->name() + "`";
        fatal(fmt::format("the systems of schedule `{}` are ordered in a cycle: {}", name_, names));
    }
    steps_.clear();
    step_conditions_.clear();
    step_alone_.clear();
    steps_.reserve(n);
    for (std::size_t i : order_) {
        const Node& node = nodes_[i];
        Step step;
        step.system = node.system.get();
        step.first_condition = std::uint32_t(step_conditions_.size());
        for (const Condition& c : node.conditions) step_conditions_.push_back({&c.system(), c.negated()});
        for (std::size_t sc : node.set_config_refs)
            for (const Condition& c : set_configs_[sc].conditions())
                step_conditions_.push_back({&c.system(), c.negated()});
        step.end_condition = std::uint32_t(step_conditions_.size());
        steps_.push_back(step);
        step_alone_.push_back(node.alone);
    }
    dirty_ = false;
    planned_ = false;
}

namespace {

constexpr std::size_t kAhead = 4;

// What running a turn's systems beside its dearest one must save (ns, by their last runs)
// before the pooled workers are woken for it.
constexpr std::int64_t kWorthWaking = 60'000;

// The lines of a system object a run reads: its table pointer, its meta and its parameters' state.
void prefetch_system(const System* s) {
    const char* p = reinterpret_cast<const char*>(s);
    __builtin_prefetch(p);
    __builtin_prefetch(p + 64);
    __builtin_prefetch(p + 128);
    __builtin_prefetch(p + 192);
}

bool shares(const std::vector<TypeId>& a, const std::vector<TypeId>& b) {
    for (TypeId id : a)
        if (detail::contains_id(b, id)) return true;
    return false;
}

// Whether two queries can reach one entity and one of them writes what the other touches.
bool queries_clash(const SystemMeta::QueryAccess& a, const SystemMeta::QueryAccess& b) {
    for (TypeId id : a.with)
        if (detail::contains_id(b.without, id)) return false;
    for (TypeId id : b.with)
        if (detail::contains_id(a.without, id)) return false;
    auto writes_into = [](const SystemMeta::QueryAccess& w, const SystemMeta::QueryAccess& o) {
        return shares(w.writes, o.writes) || shares(w.writes, o.reads) || shares(w.writes, o.ticks);
    };
    return writes_into(a, b) || writes_into(b, a);
}

bool metas_clash(const SystemMeta& a, const SystemMeta& b) {
    if (shares(a.res_writes, b.res_writes) || shares(a.res_writes, b.res_reads) || shares(b.res_writes, a.res_reads))
        return true;
    for (const SystemMeta::QueryAccess& qa : a.queries)
        for (const SystemMeta::QueryAccess& qb : b.queries)
            if (queries_clash(qa, qb)) return true;
    return false;
}

std::int64_t ns_between(FrameProfiler::Clock::time_point a, FrameProfiler::Clock::time_point b) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count();
}

// A step's cost as its recent runs tell it: the last run weighs a quarter.
std::int64_t recent_cost(std::int64_t kept, std::int64_t took) { return kept == 0 ? took : (3 * kept + took) / 4; }

}  // namespace

void Schedule::plan_batches() {
    build();
    if (planned_) return;
    const std::size_t n = steps_.size();
    // Everything a step touches: its system's and its conditions'.
    std::vector<std::vector<const SystemMeta*>> metas(n);
    std::vector<bool> alone(n, false);
    for (std::size_t s = 0; s < n; ++s) {
        const Step& step = steps_[s];
        metas[s].push_back(&step.system->meta());
        for (std::uint32_t c = step.first_condition; c < step.end_condition; ++c)
            metas[s].push_back(&step_conditions_[c].system->meta());
        alone[s] = step_alone_[s];
        for (const SystemMeta* m : metas[s]) alone[s] = alone[s] || m->alone;
    }
    auto clash = [&](std::size_t a, std::size_t b) {
        for (const SystemMeta* ma : metas[a])
            for (const SystemMeta* mb : metas[b])
                if (metas_clash(*ma, *mb)) return true;
        return false;
    };
    // Greedy in the serial order: a turn grows while the next step clashes with none in it.
    for (std::size_t s = 0; s < n;) {
        std::size_t end = s + 1;
        if (!alone[s]) {
            for (; end < n && !alone[end]; ++end) {
                bool fits = true;
                for (std::size_t k = s; k < end && fits; ++k) fits = !clash(k, end);
                if (!fits) break;
            }
        }
        for (std::size_t k = s; k < end; ++k) steps_[k].batch_end = k == s ? std::uint32_t(end) : 0;
        s = end;
    }
    planned_ = true;
}

std::vector<std::vector<std::string>> Schedule::batch_names() {
    plan_batches();
    std::vector<std::vector<std::string>> out;
    for (std::size_t s = 0; s < steps_.size(); s = steps_[s].batch_end) {
        out.emplace_back();
        for (std::size_t k = s; k < steps_[s].batch_end; ++k) out.back().push_back(steps_[k].system->name());
    }
    return out;
}

std::size_t Schedule::profile_row(Step& step, FrameProfiler& profiler) {
    if (step.profile_stamp != profiler.stamp()) {
        step.profile_row = profiler.row(step.system->name(), name_);
        step.profile_stamp = profiler.stamp();
    }
    return step.profile_row;
}

bool Schedule::check(System& condition, bool negated, World& w) {
    Result err;
    bool v = condition.check(w, err);
    if (!err.ok()) {
        w.report_error(ErrorSource::RunCondition, condition.name(), err.error());
        return false;
    }
    return negated ? !v : v;
}

void Schedule::run(World& w) {
    build();
    FrameProfiler* profiled = w.profiler();
    const FrameProfiler::Clock::time_point start = profiled ? FrameProfiler::Clock::now() : FrameProfiler::Clock::time_point{};
    if (parallel_)
        run_parallel(w);
    else
        run_serial(w);
    if (profiled) {
        ++timing_.runs;
        timing_.wall_ns += ns_between(start, FrameProfiler::Clock::now());
    }
}

void Schedule::prepare() {
    plan_batches();
    // An entry a step, kept between frames for its cost: what its last runs took.
    if (turn_.size() != steps_.size()) {
        turn_.assign(steps_.size(), TurnEntry{});
        // Room for a turn of every step: a turn sending more systems to the workers than any
        // before it asks for no memory in play.
        turn_ids_.reserve(steps_.size());
        turn_took_.reserve(steps_.size());
    }
}

void Schedule::run_parallel(World& w) {
    prepare();
    using Clock = FrameProfiler::Clock;
    for (std::size_t s = 0; s < steps_.size(); s = steps_[s].batch_end) {
        const std::size_t end = steps_[s].batch_end;
        // Conditions and ticks in the serial order, on this thread, before any of the turn runs:
        // no condition reads what another step of the turn writes, so each sees what it would.
        turn_errors_.clear();
        FrameProfiler* profiler = w.profiler();
        std::size_t running = 0;
        std::int64_t cost = 0, dearest = 0;
        for (std::size_t k = s; k < end; ++k) {
            // As in the serial run: most steps do nothing, and wait for their objects alone.
            if (k + kAhead < steps_.size()) {
                const Step& ahead = steps_[k + kAhead];
                prefetch_system(ahead.system);
                if (ahead.first_condition != ahead.end_condition)
                    prefetch_system(step_conditions_[ahead.first_condition].system);
            }
            Step& step = steps_[k];
            TurnEntry& e = turn_[k];
            e.step = std::uint32_t(k);
            e.ran = false;
            e.result = Result{};
            e.first_error = std::uint32_t(turn_errors_.size());
            bool go = true;
            for (std::uint32_t c = step.first_condition; c < step.end_condition; ++c) {
                System& cond = *step_conditions_[c].system;
                Result err;
                const bool v = cond.check(w, err);
                if (!err.ok()) turn_errors_.push_back({cond.name(), err.error()});
                go = (err.ok() && (step_conditions_[c].negated ? !v : v)) && go;
            }
            e.end_error = std::uint32_t(turn_errors_.size());
            if (go) {
                e.tick = w.increment_change_tick();
                if (profiler) profile_row(step, *profiler);
                // Passed over here, in the serial order: nothing else in the turn writes what it reads.
                if (step.system->can_pass() && step.system->pass_if_idle(w, e.tick)) {
                    if (profiler) profiler->count_call(step.profile_row);
                    continue;
                }
                e.ran = true;
                ++running;
                cost += e.ns;
                dearest = std::max(dearest, e.ns);
            }
        }
        // Waking the workers and waiting for them costs tens of microseconds: a turn goes to
        // them only when what would run beside its dearest system is worth more than that.
        const bool side_by_side = running > 1 && cost - dearest > kWorthWaking;
        if (side_by_side) {
            const Clock::time_point turn_start = profiler ? Clock::now() : Clock::time_point{};
            // Only the entries that run, taken by index; each writes its own entry and time alone.
            turn_ids_.clear();
            for (std::size_t k = s; k < end; ++k)
                if (turn_[k].ran) turn_ids_.push_back(k);
            turn_took_.assign(running, 0);
            // Two pointers' worth of capture: the function holds it without a heap block.
            World* world = &w;
            for_each_pooled("systems side by side", running, [this, world](std::size_t i) {
                TurnEntry& e = turn_[turn_ids_[i]];
                const Clock::time_point t0 = Clock::now();
                e.result = steps_[e.step].system->run_at(*world, e.tick);
                turn_took_[i] = ns_between(t0, Clock::now());
            });
            // The turn's wall time is what the call around this schedule did not do itself.
            if (profiler) profiler->add_nested(ns_between(turn_start, Clock::now()));
            for (std::size_t i = 0; i < running; ++i) {
                TurnEntry& e = turn_[turn_ids_[i]];
                e.ns = recent_cost(e.ns, turn_took_[i]);
                if (profiler && steps_[e.step].profile_stamp == profiler->stamp())
                    profiler->record(steps_[e.step].profile_row, turn_took_[i]);
            }
        }
        // What the turn leaves, in the serial order. Systems not sent to the workers run here,
        // timed as in the serial run: what one nests (a schedule, a stretch) stays in those rows.
        for (std::size_t k = s; k < end; ++k) {
            TurnEntry& e = turn_[k];
            for (std::uint32_t i = e.first_error; i < e.end_error; ++i)
                w.report_error(ErrorSource::RunCondition, turn_errors_[i].name, turn_errors_[i].text);
            if (!e.ran) continue;
            Step& step = steps_[k];
            if (!side_by_side) {
                Clock::time_point t0, t1;
                if (profiler) {
                    t0 = profiler->begin();
                    e.result = step.system->run_at(w, e.tick);
                    t1 = profiler->end(step.profile_row, t0);
                } else {
                    t0 = Clock::now();
                    e.result = step.system->run_at(w, e.tick);
                    t1 = Clock::now();
                }
                e.ns = recent_cost(e.ns, ns_between(t0, t1));
            }
            if (!e.result.ok()) w.report_error(ErrorSource::System, step.system->name(), e.result.error());
        }
    }
}

void Schedule::run_serial(World& w) {
    using Clock = FrameProfiler::Clock;
    // When one system ends and the next starts with nothing run between (no condition, no
    // error report), the first one's end is the second one's start: one clock read a system.
    FrameProfiler* chained = nullptr;
    Clock::time_point last_end{};
    for (std::size_t s = 0; s < steps_.size(); ++s) {
        // Most systems do nothing most frames: the wait is for their objects to come from
        // memory, so ask for those of a few systems ahead.
        if (s + kAhead < steps_.size()) {
            const Step& ahead = steps_[s + kAhead];
            prefetch_system(ahead.system);
            if (ahead.first_condition != ahead.end_condition)
                prefetch_system(step_conditions_[ahead.first_condition].system);
        }
        Step& step = steps_[s];
        if (step.first_condition != step.end_condition) {
            chained = nullptr;
            bool go = true;
            // Every condition is evaluated, so each sees every frame's changes.
            for (std::uint32_t c = step.first_condition; c < step.end_condition; ++c)
                go = check(*step_conditions_[c].system, step_conditions_[c].negated, w) && go;
            if (!go) continue;
        }
        FrameProfiler* profiler = w.profiler();
        if (profiler && step.profile_stamp != profiler->stamp()) {
            step.profile_row = profiler->row(step.system->name(), name_);
            step.profile_stamp = profiler->stamp();
            chained = nullptr;  // the lookup is no part of the system
        }
        // The tick first, as run() takes it; a system with nothing to do is passed over on it.
        const Tick now = w.increment_change_tick();
        if (step.system->can_pass() && step.system->pass_if_idle(w, now)) {
            if (profiler) profiler->count_call(step.profile_row);
            chained = nullptr;  // the look was no part of the next system
            continue;
        }
        Result r;
        if (profiler) {
            const std::size_t row = step.profile_row;
            const Clock::time_point start = chained == profiler ? profiler->begin_at(last_end) : profiler->begin();
            r = step.system->run_at(w, now);
            last_end = profiler->end(row, start);
            chained = profiler;
        } else {
            r = step.system->run_at(w, now);
            chained = nullptr;
        }
        if (!r.ok()) {
            w.report_error(ErrorSource::System, step.system->name(), r.error());
            chained = nullptr;
        }
    }
}

std::vector<std::string> Schedule::order_names() {
    build();
    std::vector<std::string> out;
    for (std::size_t i : order_) out.push_back(nodes_[i].system->name());
    return out;
}

}  // namespace eng
