// The officers on foot fill the arrest meter, and a downed helicopter adds its half star,
// before the pursuit director reads them, each frame.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string_view>

#include "chase/chase.h"
#include "common/common.h"
#include "police/police.h"
#include "support/chase_world.h"

namespace {

std::optional<std::size_t> first_run(const eng::FrameProfiler& profiler, std::string_view name) {
    const auto& rows = profiler.rows();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].name.find(name) != std::string::npos) return i;
    return std::nullopt;
}

TEST(PolicePlugin, OfficersRunBeforeThePursuitDirector) {
    test::ChaseWorld app;
    app.add_message<common::Shake>();
    app.add_plugins(police::PolicePlugin{});
    app.set_profiling(true);
    app.frames(1);
    const auto officers = first_run(app.profiler(), "run_officers_on_foot");
    const auto director = first_run(app.profiler(), "direct_pursuit");
    ASSERT_TRUE(officers && director);
    EXPECT_LT(*officers, *director);
}

TEST(PolicePlugin, TheHelicopterIsHitAndFallsAfterItFliesAndBeforeThePursuitDirector) {
    test::ChaseWorld app;
    app.add_message<common::Shake>();
    app.add_plugins(police::PolicePlugin{});
    app.set_profiling(true);
    app.frames(1);
    const auto flies = first_run(app.profiler(), "fly_police_helicopter");
    const auto hit = first_run(app.profiler(), "hit_police_helicopter");
    const auto wreck = first_run(app.profiler(), "drop_helicopter_wreck");
    const auto news = first_run(app.profiler(), "fly_news_helicopter");
    const auto director = first_run(app.profiler(), "direct_pursuit");
    ASSERT_TRUE(flies && hit && wreck && news && director);
    EXPECT_LT(*flies, *hit);
    EXPECT_LT(*hit, *wreck);
    EXPECT_LT(*wreck, *news);
    EXPECT_LT(*wreck, *director);
}

}  // namespace
