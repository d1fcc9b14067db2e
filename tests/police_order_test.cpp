// The officers on foot fill the arrest meter before the pursuit director reads it, each frame.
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

}  // namespace
