#include "engine/log.h"

#include <gtest/gtest.h>

#include <thread>

TEST(Log, CaptureRecordsLinesFromEveryThreadWithTheirLevel) {
    eng::LogCapture cap;
    eng::log_info("World generated in {:.2}s", 1.234);
    std::thread([] { eng::log_warn("[roads] {} left", 3); }).join();
    eng::log_debug("dropped unless switched on");
    const auto recs = cap.records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].text, "World generated in 1.2s");
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "[roads] 3 left"));
    EXPECT_FALSE(cap.contains(eng::LogLevel::Info, "[roads]"));
}
