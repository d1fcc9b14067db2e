#include "engine/app.h"

#include "engine/log.h"

namespace eng {

Schedule& Schedules::get_or_create(const ScheduleLabel& label) {
    auto& slot = map[label.id];
    if (!slot) slot = std::make_unique<Schedule>(label.name);
    return *slot;
}

Schedule* Schedules::find(const ScheduleLabel& label) {
    auto it = map.find(label.id);
    return it == map.end() ? nullptr : it->second.get();
}

void Schedules::run(const ScheduleLabel& label, World& w) {
    if (Schedule* s = find(label)) s->run(w);
}

void Schedules::prepare_all() {
    for (auto& [key, schedule] : map) schedule->prepare();
}

App::App() {
    world_.init_resource<Schedules>();
    world_.init_resource<Time>();
    world_.init_resource<RealTime>();
    world_.init_resource<VirtualTime>();
    world_.init_resource<FixedTime>();
    world_.init_resource<TimeUpdateStrategy>();
    world_.add_message<AppExit>();
    // Every pass exists, so ordering within one never depends on who added first.
    for (const ScheduleLabel* l : {&PreStartup, &Startup, &PostStartup, &First, &PreUpdate, &StateTransition,
                                   &FixedFirst, &FixedPreUpdate, &FixedUpdate, &FixedPostUpdate, &FixedLast, &Update,
                                   &PostUpdate, &Last})
        schedules().get_or_create(*l);
}

App& App::add_systems(const ScheduleLabel& label, SystemConfigs&& configs) {
    schedules().get_or_create(label).add(std::move(configs), world_);
    return *this;
}

App& App::configure_sets(const ScheduleLabel& label, SetConfig&& config) {
    schedules().get_or_create(label).configure_set(std::move(config), world_);
    return *this;
}

void App::advance_time() {
    Duration real_delta{};
    const TimeUpdateStrategy& strategy = *world_.resource<TimeUpdateStrategy>();
    if (strategy.kind == TimeUpdateStrategy::Kind::ManualDuration) {
        real_delta = strategy.manual;
    } else {
        const auto now = std::chrono::steady_clock::now();
        if (last_instant_) real_delta = std::chrono::duration_cast<Duration>(now - *last_instant_);
        last_instant_ = now;
    }
    world_.resource_mut<RealTime>()->advance(real_delta);
    VirtualTime& v = *world_.resource_mut<VirtualTime>();
    Duration game_delta{};
    if (!v.paused) {
        const Duration capped = std::min(real_delta, v.max_delta);
        game_delta = v.relative_speed == 1.0
                         ? capped
                         : Duration(static_cast<std::int64_t>(static_cast<double>(capped.count()) * v.relative_speed));
    }
    v.advance(game_delta);
    Time& t = *world_.resource_mut<Time>();
    t = static_cast<const Time&>(v);
}

void App::run_fixed_loop() {
    FixedTime& fixed = *world_.resource_mut<FixedTime>();
    fixed.overstep += world_.resource<VirtualTime>()->delta;
    Schedules& s = schedules();
    while (fixed.timestep.count() > 0 && fixed.overstep >= fixed.timestep) {
        fixed.overstep -= fixed.timestep;
        fixed.advance(fixed.timestep);
        *world_.resource_mut<Time>() = static_cast<const Time&>(fixed);
        world_.mark_messages_stepped();
        world_.set_in_fixed_step(true);
        for (const ScheduleLabel* l : {&FixedFirst, &FixedPreUpdate, &FixedUpdate, &FixedPostUpdate, &FixedLast})
            s.run(*l, world_);
        world_.set_in_fixed_step(false);
    }
    *world_.resource_mut<Time>() = static_cast<const Time&>(*world_.resource<VirtualTime>());
}

void App::update() {
    if (FrameProfiler* p = world_.profiler()) {
        const auto start = FrameProfiler::Clock::now();
        run_frame();
        // Switched off during the frame, it counts no part of one.
        if (world_.profiler() == p)
            p->end_frame(std::chrono::duration_cast<std::chrono::nanoseconds>(FrameProfiler::Clock::now() - start).count());
        return;
    }
    run_frame();
}

void App::run_frame() {
    Schedules& s = schedules();
    if (!started_) {
        started_ = true;
        for (const ScheduleLabel* l : {&PreStartup, &Startup, &PostStartup}) s.run(*l, world_);
        // Every schedule's room is taken now, before play, rather than at its first run.
        s.prepare_all();
    }
    advance_time();
    // A game clock that stands still (paused, or no fixed step set) brings no step to wait for.
    const VirtualTime& clock = *world_.resource<VirtualTime>();
    world_.update_messages(world_.resource<FixedTime>()->timestep.count() > 0 && !clock.paused &&
                           clock.relative_speed > 0.0);
    s.run(First, world_);
    s.run(PreUpdate, world_);
    s.run(StateTransition, world_);
    run_fixed_loop();
    s.run(Update, world_);
    s.run(PostUpdate, world_);
    s.run(Last, world_);

    MessageReader<AppExit> exits(world_.resource<Messages<AppExit>>(), &exit_cursor_);
    for (const AppExit& e : exits.read()) {
        // An error code wins over a success written in the same frame.
        if (!exit_ || exit_->is_success()) exit_ = e;
    }
}

AppExit App::run() {
    if (runner_) return runner_(*this);
    while (!exit_) update();
    return *exit_;
}

}  // namespace eng
