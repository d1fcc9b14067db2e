// The frame profiler: a row per system that ran, none for one held back, nothing while off,
// scopes and schedules run inside a system as rows of their own, and the top lists' order.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/app.h"
#include "support/app.h"

namespace {

using namespace std::chrono_literals;

enum class Phase { Loading, Playing };

struct Counter {
    int n = 0;
};

void every_frame(eng::ResMut<Counter> c) { ++c->n; }
void every_step(eng::ResMut<Counter> c) { ++c->n; }
void never(eng::ResMut<Counter> c) { ++c->n; }
void on_playing(eng::ResMut<Counter> c) { ++c->n; }
struct Unseen {};
// Its query never has a row: passed over every frame with nothing to do.
void resting(eng::Query<const Unseen&>) {}

// Two fixed steps to each 16 ms frame.
struct Profiled : test::HeadlessApp {
    Profiled() {
        init_resource<Counter>();
        world().resource_mut<eng::FixedTime>()->timestep = 8ms;
        add_systems(eng::Update, eng::systems<every_frame>());
        add_systems(eng::Update, eng::systems<resting>());
        add_systems(eng::Update, eng::systems<never>().run_if(eng::condition("no", [] { return false; })));
        add_systems(eng::FixedUpdate, eng::systems<every_step>());
    }
};

const eng::ProfileRow* row_named(const eng::App& app, std::string_view name) {
    for (const eng::ProfileRow& r : app.profiler().rows())
        if (r.name.find(name) != std::string::npos) return &r;
    return nullptr;
}

TEST(AppProfiler, CountsEachCallOfTheSystemsThatRanAndNoneOfOneHeldBack) {
    Profiled app;
    app.set_profiling(true);
    ASSERT_TRUE(app.profiling());
    app.frames(5);
    EXPECT_EQ(app.profiler().frames(), 5u);
    const eng::ProfileRow* frame = row_named(app, "every_frame");
    const eng::ProfileRow* step = row_named(app, "every_step");
    ASSERT_TRUE(frame && step);
    EXPECT_EQ(frame->calls, 5u);
    EXPECT_EQ(frame->schedule, "Update");
    EXPECT_EQ(step->calls, 10u);
    EXPECT_EQ(step->schedule, "FixedUpdate");
    EXPECT_EQ(row_named(app, "never"), nullptr) << "held back by its condition every frame";
    ASSERT_TRUE(row_named(app, "resting"));
    EXPECT_EQ(row_named(app, "resting")->calls, 5u) << "passed over, it still counts as run";
    EXPECT_EQ(row_named(app, "resting")->total_ns, 0);
    // Own times of calls that never overlap fit inside the frames they ran in.
    std::int64_t in_rows = 0;
    for (const eng::ProfileRow& r : app.profiler().rows()) {
        EXPECT_LE(r.worst_ns, r.total_ns) << r.name;
        in_rows += r.total_ns;
    }
    EXPECT_LE(in_rows, app.profiler().frame_total_ns());
    EXPECT_EQ(app.world().resource<Counter>()->n, 15);
}

TEST(AppProfiler, RecordsNothingWhileOff) {
    Profiled app;
    EXPECT_FALSE(app.profiling());
    app.frames(3);
    EXPECT_TRUE(app.profiler().rows().empty());
    EXPECT_EQ(app.profiler().frames(), 0u);

    app.set_profiling(true);
    app.frames(2);
    app.set_profiling(false);
    app.frames(4);
    const eng::ProfileRow* frame = row_named(app, "every_frame");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->calls, 2u) << "only the frames while on";
    EXPECT_EQ(app.profiler().frames(), 2u);

    // Cleared, the rows start over; the schedules' remembered rows are not reused.
    app.profiler().clear();
    app.set_profiling(true);
    app.frames(1);
    ASSERT_TRUE(row_named(app, "every_frame"));
    EXPECT_EQ(row_named(app, "every_frame")->calls, 1u);
    EXPECT_EQ(row_named(app, "every_step")->calls, 2u);
}

TEST(AppProfiler, ScopesAndSchedulesRunInsideASystemAreRowsOfTheirOwn) {
    test::HeadlessApp app;
    app.init_resource<Counter>();
    app.init_state(Phase::Loading);
    app.add_systems(eng::OnEnter(Phase::Playing), eng::systems<on_playing>());
    app.add_systems(eng::Update, eng::system("stretched", [](eng::World& w) {
                        eng::ProfileScope timed(w, "stretched: inner");
                        w.resource_mut<Counter>()->n += 1;
                    }));
    app.set_profiling(true);
    app.frames(1);
    app.world().resource_mut<eng::NextState<Phase>>()->set(Phase::Playing);
    app.frames(2);
    const eng::FrameProfiler& p = app.profiler();
    ASSERT_TRUE(p.find("stretched") && p.find("stretched: inner"));
    EXPECT_EQ(p.find("stretched")->calls, 3u);
    EXPECT_EQ(p.find("stretched: inner")->calls, 3u);
    EXPECT_TRUE(p.find("stretched: inner")->schedule.empty());
    const eng::ProfileRow* entered = row_named(app, "on_playing");
    ASSERT_TRUE(entered);
    EXPECT_EQ(entered->calls, 1u);
    EXPECT_EQ(entered->schedule, eng::OnEnter(Phase::Playing).name);
    ASSERT_TRUE(row_named(app, "apply_state_transition"));
    EXPECT_EQ(row_named(app, "apply_state_transition")->calls, 3u);
}

TEST(AppProfiler, TopListsOrderByMeanWorstAndTotalAndShareTheFrame) {
    eng::FrameProfiler p;
    struct Case {
        const char* name;
        std::vector<std::int64_t> calls;  // ns of own time each
    };
    // mean / worst / total, in ms: steady 1/1/10, spiky 5/9/10, single 6/6/6, flat 1/1/10.
    const std::vector<Case> cases = {
        {"steady", {1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000,
                    1'000'000}},
        {"spiky", {1'000'000, 9'000'000}},
        {"single", {6'000'000}},
        {"flat", {1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000, 1'000'000,
                  1'000'000}},
        {"idle", {}},
    };
    for (const Case& c : cases) {
        const std::size_t row = p.row(c.name, "Update");
        for (std::int64_t ns : c.calls) p.record(row, ns);
    }
    for (int i = 0; i < 4; ++i) p.end_frame(10'000'000);

    const auto names = [&](eng::ProfileOrder by, std::size_t n) {
        std::vector<std::string> out;
        for (const eng::ProfileRow& r : p.top(n, by)) out.push_back(r.name);
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(eng::ProfileOrder::Mean, 10), (V{"single", "spiky", "steady", "flat"})) << "no row without calls";
    EXPECT_EQ(names(eng::ProfileOrder::Worst, 10), (V{"spiky", "single", "steady", "flat"}));
    EXPECT_EQ(names(eng::ProfileOrder::Total, 10), (V{"steady", "spiky", "flat", "single"})) << "ties keep their order";
    EXPECT_EQ(names(eng::ProfileOrder::Mean, 2), (V{"single", "spiky"}));
    EXPECT_DOUBLE_EQ(p.find("spiky")->mean_ms(), 5.0);
    EXPECT_DOUBLE_EQ(p.find("spiky")->worst_ms(), 9.0);
    EXPECT_DOUBLE_EQ(p.share(*p.find("single")), 0.15);

    const std::string report = p.report(2);
    const auto at = [&](std::string_view s, std::size_t from = 0) { return report.find(s, from); };
    ASSERT_NE(at("by mean time"), std::string::npos);
    ASSERT_NE(at("by worst time"), std::string::npos);
    const std::size_t worst = at("by worst time");
    EXPECT_LT(at("single"), at("spiky")) << report;
    EXPECT_LT(at("spiky", worst), at("single", worst)) << report;
    EXPECT_EQ(at("steady"), std::string::npos) << "only the top two: " << report;
    EXPECT_NE(at("15.00%"), std::string::npos) << report;
}

}  // namespace
