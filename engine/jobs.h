#pragma once
// Scoped worker threads for the heavy grid jobs: how many to start, how to cut a grid's
// rows among them, and one rule for a worker that cannot start or fails. Each worker
// writes only its own rows, so no job needs a lock. Also one job that runs beside the
// frames: started, polled, and its result taken when it is done.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace eng {

// No grid job starts more workers than this.
inline constexpr std::size_t max_workers = 32;

// Workers for a job: the processors `reported` (4 when the count reads 0), at most `cap`.
std::size_t worker_count(unsigned reported, std::size_t cap = max_workers);
// worker_count of the processors this machine reports.
std::size_t machine_worker_count(std::size_t cap = max_workers);

// Rows in each chunk when `rows` are cut among `workers` (0 read as 1): ceil(rows / workers).
std::size_t rows_per_chunk(std::size_t rows, std::size_t workers);

struct RowChunk {
    std::size_t first = 0;
    std::size_t count = 0;
};
// Consecutive chunks of `per_chunk` rows (0 read as 1), the last one shorter. Ceil
// splitting can leave fewer chunks than workers.
std::vector<RowChunk> split_rows(std::size_t rows, std::size_t per_chunk);

// Starts job(k) for k in [0, jobs), in order, each on a scoped thread of its own, runs
// `meanwhile` on this thread, and joins them all. `meanwhile` runs even when a thread
// could not start, so workers may wait on it; what it throws comes out after the join.
// A thread that cannot start or a job that throws stops the program once every started
// thread is joined: a half-filled grid is never handed on. `job_name` names it in the log.
void run_scoped(std::string_view job_name, std::size_t jobs, const std::function<void(std::size_t)>& job,
                const std::function<void()>& meanwhile);

// fn(first_row, row_count) for each chunk of split_rows(rows, per_chunk), a thread each.
template <typename F>
void for_each_chunk(std::string_view job_name, std::size_t rows, std::size_t per_chunk, F&& fn) {
    const std::vector<RowChunk> chunks = split_rows(rows, per_chunk);
    run_scoped(job_name, chunks.size(), [&](std::size_t k) { fn(chunks[k].first, chunks[k].count); }, [] {});
}

// The same, with `meanwhile()` on this thread while the chunks run.
template <typename F, typename M>
void for_each_chunk(std::string_view job_name, std::size_t rows, std::size_t per_chunk, F&& fn, M&& meanwhile) {
    const std::vector<RowChunk> chunks = split_rows(rows, per_chunk);
    run_scoped(job_name, chunks.size(), [&](std::size_t k) { fn(chunks[k].first, chunks[k].count); },
               std::forward<M>(meanwhile));
}

// fn(i) for i in [0, count) on at most `workers` threads (0 read as 1), worker w taking
// w, w + workers, ...: items of uneven cost spread over the workers.
template <typename F>
void for_each_index(std::string_view job_name, std::size_t count, std::size_t workers, F&& fn) {
    const std::size_t threads = std::min(std::max<std::size_t>(workers, 1), count);
    run_scoped(
        job_name, threads,
        [&](std::size_t w) {
            for (std::size_t i = w; i < count; i += threads) fn(i);
        },
        [] {});
}

// fn(i) for i in [0, count) on at most `workers` threads (0 read as 1), each thread taking
// the next index nobody has taken yet: items whose costs differ by orders of magnitude
// keep every worker busy until the last one. Which thread runs an item is left to chance,
// so fn must write only that item's own result.
template <typename F>
void for_each_task(std::string_view job_name, std::size_t count, std::size_t workers, F&& fn) {
    const std::size_t threads = std::min(std::max<std::size_t>(workers, 1), count);
    std::atomic<std::size_t> next{0};
    run_scoped(
        job_name, threads,
        [&](std::size_t) {
            for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
                 i = next.fetch_add(1, std::memory_order_relaxed))
                fn(i);
        },
        [] {});
}

// fn(i) for i in [0, count) on workers that stay up between calls (at most `max_workers`,
// started on first use), the caller taking items as well: for jobs of a millisecond or
// less, where starting threads would cost more than the work. Items are taken in no fixed
// order, so fn must write only that item's own result. While another caller has the
// workers, or when none could start, every item runs on this thread. An item that throws
// stops the program once every item has run, as on scoped threads.
void for_each_pooled(std::string_view job_name, std::size_t count, const std::function<void(std::size_t)>& fn);

// A function on a thread of its own while the caller goes on with its frames. A thread
// that cannot start, or a function that throws, stops the program (once it is asked
// about). Destroying it waits for the function to return.
class BackgroundJob {
public:
    BackgroundJob(std::string_view job_name, std::function<void()> fn);
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;
    ~BackgroundJob() = default;

    // Whether the function has returned; never blocks.
    bool done() const;
    // Blocks until the function has returned.
    void wait();

private:
    std::string name_;
    std::atomic<bool> done_{false};
    std::string failure_;  // written before done_ is set
    bool failed_ = false;
    std::jthread thread_;  // last: it starts once everything it touches exists
};

// A function run beside the frames again and again on one thread that stays up between runs:
// for a job asked for every few seconds, where a thread of its own each time would ask the
// heap for its state. A run that throws stops the program (once it is asked about), as a
// BackgroundJob's does. Destroying it waits for a run under way and ends its thread.
class StandingJob {
public:
    StandingJob(std::string_view job_name, std::function<void()> fn);
    StandingJob(const StandingJob&) = delete;
    StandingJob& operator=(const StandingJob&) = delete;
    ~StandingJob();

    // Starts a run, unless one is under way: then false, and nothing starts.
    bool start();
    // Whether a run has started and not yet returned; never blocks.
    bool running() const;

private:
    void serve(std::stop_token stop);

    std::string name_;
    std::function<void()> fn_;
    std::mutex lock_;
    std::condition_variable_any wake_;
    bool asked_ = false;  // under lock_
    std::atomic<bool> running_{false};
    std::atomic<bool> failed_{false};
    std::string failure_;  // written before failed_ is set
    std::jthread thread_;  // last: it starts once everything it touches exists
};

// A BackgroundJob that hands back a value: start it, poll done(), then take() the result
// once. take() waits when it is not done yet.
template <typename T>
class BackgroundTask {
public:
    BackgroundTask(std::string_view job_name, std::function<T()> fn)
        : state_(std::make_unique<State>(job_name, std::move(fn))) {}

    bool done() const { return state_->job.done(); }
    T take() {
        state_->job.wait();
        T out = std::move(*state_->result);
        state_->result.reset();
        return out;
    }

private:
    struct State {
        std::optional<T> result;
        BackgroundJob job;  // after the result: joined before the result goes
        State(std::string_view job_name, std::function<T()> fn)
            : job(job_name, [this, fn = std::move(fn)] { result.emplace(fn()); }) {}
    };
    std::unique_ptr<State> state_;  // the thread writes into it, so it never moves
};

}  // namespace eng
