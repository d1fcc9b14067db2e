// The grid jobs' worker count, their row chunks, and what happens when a worker fails.
#include "engine/jobs.h"
#include "engine/log.h"
#include "support/allocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(Jobs, WorkerCountReadsZeroAsFourAndKeepsToTheCap) {
    struct Case {
        unsigned reported;
        std::size_t cap, expect;
    };
    for (const Case& c : {Case{0, 32, 4}, Case{1, 32, 1}, Case{8, 32, 8}, Case{32, 32, 32}, Case{64, 32, 32},
                          Case{0, 2, 2}, Case{16, 4, 4}, Case{3, 4, 3}, Case{8, 0, 1}})
        EXPECT_EQ(eng::worker_count(c.reported, c.cap), c.expect) << c.reported << " capped at " << c.cap;
    EXPECT_EQ(eng::worker_count(100), eng::max_workers);
    const std::size_t here = eng::machine_worker_count();
    EXPECT_GE(here, 1u);
    EXPECT_LE(here, eng::max_workers);
}

TEST(Jobs, RowsSplitIntoCeilSizedChunks) {
    struct Case {
        unsigned reported;
        std::size_t rows, chunks, per_chunk, last;
    };
    // The island's 1025 rows on 32, 1 and "0" processors, and the texture's 2048 on 3.
    for (const Case& c : {Case{32, 1025, 32, 33, 2}, Case{1, 1025, 1, 1025, 1025}, Case{0, 1025, 4, 257, 254},
                          Case{3, 2048, 3, 683, 682}}) {
        const std::size_t per = eng::rows_per_chunk(c.rows, eng::worker_count(c.reported));
        EXPECT_EQ(per, c.per_chunk) << c.reported;
        const std::vector<eng::RowChunk> chunks = eng::split_rows(c.rows, per);
        ASSERT_EQ(chunks.size(), c.chunks) << c.reported;
        EXPECT_EQ(chunks.back().count, c.last) << c.reported;
        for (std::size_t k = 0; k + 1 < chunks.size(); ++k) EXPECT_EQ(chunks[k].count, per);
    }
    // Ceil splitting can leave fewer chunks than workers; together they cover every row once.
    for (auto [rows, workers] : {std::pair<std::size_t, std::size_t>{1025, 32}, {9, 4}, {3, 8}, {0, 4}, {5, 0}}) {
        std::size_t next = 0;
        for (const eng::RowChunk& chunk : eng::split_rows(rows, eng::rows_per_chunk(rows, workers))) {
            EXPECT_EQ(chunk.first, next);
            EXPECT_GT(chunk.count, 0u);
            next += chunk.count;
        }
        EXPECT_EQ(next, rows) << rows << " rows on " << workers;
    }
    EXPECT_EQ(eng::split_rows(9, eng::rows_per_chunk(9, 4)).size(), 3u);
    EXPECT_EQ(eng::split_rows(4, 0).size(), 4u) << "0 rows a chunk is read as 1";
}

TEST(Jobs, EveryRowAndIndexIsVisitedOnce) {
    for (const std::size_t per : {std::size_t{33}, std::size_t{1025}, std::size_t{257}, std::size_t{100}}) {
        std::vector<std::atomic<int>> visits(1025);
        eng::for_each_chunk("rows", visits.size(), per, [&](std::size_t first, std::size_t count) {
            for (std::size_t r = first; r < first + count; ++r) ++visits[r];
        });
        std::size_t wrong = 0;
        for (const std::atomic<int>& v : visits) wrong += v != 1;
        EXPECT_EQ(wrong, 0u) << per << " rows a chunk";
    }
    for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{5000}}) {
        std::vector<std::atomic<int>> visits(100);
        eng::for_each_index("items", visits.size(), workers, [&](std::size_t i) { ++visits[i]; });
        std::size_t wrong = 0;
        for (const std::atomic<int>& v : visits) wrong += v != 1;
        EXPECT_EQ(wrong, 0u) << workers << " workers";
    }
    bool ran = false;
    eng::for_each_index("nothing", 0, 4, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(Jobs, TasksAreTakenInTurnSoOneSlowItemHoldsUpNoOther) {
    for (const std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{500}}) {
        std::vector<std::atomic<int>> visits(69);
        eng::for_each_task("tasks", visits.size(), workers, [&](std::size_t i) { ++visits[i]; });
        std::size_t wrong = 0;
        for (const std::atomic<int>& v : visits) wrong += v != 1;
        EXPECT_EQ(wrong, 0u) << workers << " workers";
    }
    // The first item waits until every other one is done: with two workers that only works
    // when the other worker takes whatever comes next, not every second item.
    constexpr std::size_t kItems = 9;
    std::atomic<std::size_t> others{0};
    std::atomic<bool> first_saw_all{false};
    eng::for_each_task("slow first", kItems, 2, [&](std::size_t i) {
        if (i != 0) {
            ++others;
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (others < kItems - 1 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        first_saw_all = others == kItems - 1;
    });
    EXPECT_TRUE(first_saw_all);
    bool ran = false;
    eng::for_each_task("nothing", 0, 4, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(Jobs, MeanwhileRunsHereWhileTheWorkersWaitForIt) {
    const std::thread::id caller = std::this_thread::get_id();
    std::latch ready(1);
    std::atomic<int> done{0};
    std::thread::id ran_on;
    eng::for_each_chunk(
        "waiting", 64, 8,
        [&](std::size_t, std::size_t) {
            ready.wait();  // would never return if `meanwhile` waited for the join
            ++done;
        },
        [&] {
            ran_on = std::this_thread::get_id();
            ready.count_down();
        });
    EXPECT_EQ(ran_on, caller);
    EXPECT_EQ(done.load(), 8);

    // What this thread's own part throws comes out, after every worker has finished.
    std::atomic<int> finished{0};
    EXPECT_THROW(eng::for_each_chunk(
                     "throwing here", 4, 1,
                     [&](std::size_t, std::size_t) {
                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                         ++finished;
                     },
                     [] { throw std::runtime_error("no room"); }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 4);
}

TEST(Jobs, ABackgroundTaskRunsBesideTheCallerAndHandsBackItsResultOnce) {
    const std::thread::id caller = std::this_thread::get_id();
    std::latch release(1);
    std::thread::id ran_on;
    eng::BackgroundTask<std::vector<int>> task("background", [&] {
        ran_on = std::this_thread::get_id();
        release.wait();  // holds it unfinished until the caller has looked
        return std::vector<int>{1, 2, 3};
    });
    EXPECT_FALSE(task.done());
    release.count_down();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!task.done() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    ASSERT_TRUE(task.done());
    EXPECT_NE(ran_on, caller);
    EXPECT_EQ(task.take(), (std::vector<int>{1, 2, 3}));

    // take() waits for a task that is still running.
    eng::BackgroundTask<int> slow("slow", [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return 7;
    });
    EXPECT_EQ(slow.take(), 7);

    // A task dropped unfinished is waited for: what it touches outlives it.
    std::atomic<bool> finished{false};
    {
        eng::BackgroundTask<int> dropped("dropped", [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            finished = true;
            return 0;
        });
        // A task moves with its result slot, as a resource holding it does.
        eng::BackgroundTask<int> moved = std::move(dropped);
    }
    EXPECT_TRUE(finished.load());
}

// Run after run on its one thread: starting one asks the heap for nothing, a start while one
// is under way starts nothing, and the end waits for the run under way.
TEST(Jobs, AStandingJobRunsAgainAndAgainOnItsOneThread) {
    std::atomic<int> runs{0};
    std::counting_semaphore<4> release(0);
    std::vector<std::thread::id> threads(4);
    const auto until = [](const std::function<bool()>& ok) {
        for (int i = 0; i < 10000 && !ok(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return ok();
    };
    {
        eng::StandingJob job("test trim", [&] {
            threads[std::size_t(runs.load())] = std::this_thread::get_id();
            (void)release.try_acquire_for(std::chrono::seconds(10));
            ++runs;
        });
        EXPECT_FALSE(job.running());
        for (int k = 0; k < 3; ++k) {
            const std::uint64_t before = test::heap_allocations();
            EXPECT_TRUE(job.start());
            EXPECT_EQ(test::heap_allocations() - before, 0u) << "run " << k;
            EXPECT_TRUE(job.running());
            EXPECT_FALSE(job.start()) << "one run at a time";
            release.release();
            ASSERT_TRUE(until([&] { return !job.running(); }));
            EXPECT_EQ(runs.load(), k + 1);
        }
        EXPECT_EQ(threads[0], threads[1]);
        EXPECT_EQ(threads[1], threads[2]);
        EXPECT_NE(threads[0], std::this_thread::get_id());
        EXPECT_TRUE(job.start());
        release.release();
    }
    EXPECT_EQ(runs.load(), 4) << "the end waited for the last run";
}

using JobsDeathTest = testing::Test;

TEST_F(JobsDeathTest, AFailedBackgroundTaskStopsTheProgramWhenPolled) {
    EXPECT_EXIT(
        {
            eng::BackgroundTask<int> task("test bank", []() -> int { throw std::runtime_error("out of notes"); });
            while (!task.done()) std::this_thread::yield();
        },
        testing::ExitedWithCode(1), "\\[jobs\\] test bank: a background thread panicked \\(out of notes\\)");
}

TEST_F(JobsDeathTest, AFailedWorkerStopsTheProgramOnceTheOthersAreJoined) {
    // The slow chunks log after the failure has happened; their lines come before the stop.
    EXPECT_EXIT(eng::for_each_chunk("test heights", 4, 1,
                                    [](std::size_t first, std::size_t) {
                                        if (first == 1) throw std::runtime_error("no such cell");
                                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                                        eng::log_info("chunk {} finished", first);
                                    }),
                testing::ExitedWithCode(1),
                "chunk . finished(.|\n)*chunk . finished(.|\n)*chunk . finished(.|\n)*"
                "\\[jobs\\] test heights: a scoped thread panicked \\(no such cell\\)");
}

TEST(Jobs, PooledItemsRunOnceEachFromManyCallersAndFromInsideAnItem) {
    // Callers on several threads at once, each also calling back in from its items: the
    // one holding the workers shares them, the rest run their own items; none is lost.
    std::vector<std::jthread> callers;
    std::atomic<std::size_t> wrong{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                std::vector<std::atomic<int>> visits(37);
                eng::for_each_pooled("pooled", visits.size(), [&](std::size_t i) {
                    ++visits[i];
                    if (i == 3) {
                        std::atomic<int> inner{0};
                        eng::for_each_pooled("nested", 5, [&](std::size_t) { ++inner; });
                        if (inner != 5) ++wrong;
                    }
                });
                for (const std::atomic<int>& v : visits) wrong += v != 1;
            }
        });
    callers.clear();
    EXPECT_EQ(wrong, 0u);
    bool ran = false;
    eng::for_each_pooled("nothing", 0, [&](std::size_t) { ran = true; });
    EXPECT_FALSE(ran);
}

TEST(Jobs, APooledItemThatThrowsStopsTheProgramAfterTheRest) {
    // A fork of this process holds the shared pool without its workers, once an earlier test has
    // started them, and crashes on the way out: the child starts afresh instead.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> done{0};
            eng::for_each_pooled("doomed", 20, [&](std::size_t i) {
                if (i == 2) throw std::runtime_error("the lift gave up");
                ++done;
            });
        },
        testing::ExitedWithCode(1), "");
}

}  // namespace
