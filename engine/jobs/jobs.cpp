#include "engine/jobs.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "engine/log.h"

namespace eng {
namespace {

[[noreturn]] void stop(std::string_view job_name, std::string_view what, const std::string& detail) {
    log_error("[jobs] {}: {} ({})", job_name, what, detail);
    std::exit(1);
}

// One call of for_each_pooled: lives on the caller's stack until no worker holds it.
struct PooledRun {
    const std::function<void(std::size_t)>* fn = nullptr;
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic_flag failed;
    std::string failure;  // written by the first item that throws, read once all are done
    std::size_t workers = 0;  // under the pool's lock

    void work() {
        for (std::size_t i = next.fetch_add(1, std::memory_order_relaxed); i < count;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                (*fn)(i);
            } catch (const std::exception& e) {
                if (!failed.test_and_set()) failure = e.what();
            } catch (...) {
                if (!failed.test_and_set()) failure = "not a standard exception";
            }
        }
    }
};

class WorkerPool {
public:
    explicit WorkerPool(std::size_t workers) {
        threads_.reserve(workers);
        for (std::size_t k = 0; k < workers; ++k) {
            try {
                threads_.emplace_back([this] { serve(); });
            } catch (const std::system_error&) {
                break;  // fewer helpers; the caller still runs every item itself if need be
            }
        }
    }
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
    }

    // False, running nothing, while another caller has the workers.
    bool run(PooledRun& run) {
        if (busy_.exchange(true, std::memory_order_acquire)) return false;
        {
            std::lock_guard lock(mutex_);
            current_ = &run;
            ++generation_;
        }
        wake_.notify_all();
        run.work();
        // Every item is taken: a worker still waking up finds nothing to join, and only
        // those on an item are waited for.
        std::unique_lock lock(mutex_);
        current_ = nullptr;
        idle_.wait(lock, [&] { return run.workers == 0; });
        busy_.store(false, std::memory_order_release);
        return true;
    }

private:
    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            PooledRun* run = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [&] { return quit_ || (current_ != nullptr && generation_ != seen); });
                if (quit_) return;
                seen = generation_;
                run = current_;
                ++run->workers;
            }
            run->work();
            {
                std::lock_guard lock(mutex_);
                --run->workers;
            }
            idle_.notify_all();
        }
    }

    std::atomic<bool> busy_{false};  // a caller's items are out; a nested call runs its own
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    PooledRun* current_ = nullptr;
    std::uint64_t generation_ = 0;
    bool quit_ = false;
    std::vector<std::jthread> threads_;  // last: joined before the rest goes
};

WorkerPool& shared_pool() {
    // The caller is one of the hands: seven helpers make eight.
    static WorkerPool pool(machine_worker_count(8) - 1);
    return pool;
}

}  // namespace

void for_each_pooled(std::string_view job_name, std::size_t count, const std::function<void(std::size_t)>& fn) {
    if (count == 0) return;
    PooledRun run;
    run.fn = &fn;
    run.count = count;
    if (count == 1 || !shared_pool().run(run)) run.work();
    if (run.failed.test()) stop(job_name, "a pooled job panicked", run.failure);
}

std::size_t worker_count(unsigned reported, std::size_t cap) {
    const std::size_t n = reported == 0 ? 4 : reported;
    return std::min(n, std::max<std::size_t>(cap, 1));
}

std::size_t machine_worker_count(std::size_t cap) { return worker_count(std::thread::hardware_concurrency(), cap); }

std::size_t rows_per_chunk(std::size_t rows, std::size_t workers) {
    workers = std::max<std::size_t>(workers, 1);
    return (rows + workers - 1) / workers;
}

std::vector<RowChunk> split_rows(std::size_t rows, std::size_t per_chunk) {
    per_chunk = std::max<std::size_t>(per_chunk, 1);
    std::vector<RowChunk> chunks;
    chunks.reserve((rows + per_chunk - 1) / per_chunk);
    for (std::size_t first = 0; first < rows; first += per_chunk) chunks.push_back({first, std::min(per_chunk, rows - first)});
    return chunks;
}

void run_scoped(std::string_view job_name, std::size_t jobs, const std::function<void(std::size_t)>& job,
                const std::function<void()>& meanwhile) {
    std::atomic_flag failed;
    std::string failure;  // written by the first worker that fails, read after the join
    bool refused = false;
    std::string refusal;
    std::exception_ptr own;
    {
        std::vector<std::jthread> threads;
        threads.reserve(jobs);
        for (std::size_t k = 0; k < jobs; ++k) {
            try {
                threads.emplace_back([&, k] {
                    try {
                        job(k);
                    } catch (const std::exception& e) {
                        if (!failed.test_and_set()) failure = e.what();
                    } catch (...) {
                        if (!failed.test_and_set()) failure = "not a standard exception";
                    }
                });
            } catch (const std::system_error& e) {
                refused = true;
                refusal = e.what();
                break;
            }
        }
        try {
            meanwhile();
        } catch (...) {
            own = std::current_exception();
        }
    }  // joins every started thread
    if (refused) stop(job_name, "failed to spawn thread", refusal);
    if (failed.test()) stop(job_name, "a scoped thread panicked", failure);
    if (own) std::rethrow_exception(own);
}

BackgroundJob::BackgroundJob(std::string_view job_name, std::function<void()> fn) : name_(job_name) {
    try {
        thread_ = std::jthread([this, fn = std::move(fn)] {
            try {
                fn();
            } catch (const std::exception& e) {
                failed_ = true;
                failure_ = e.what();
            } catch (...) {
                failed_ = true;
                failure_ = "not a standard exception";
            }
            done_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        stop(name_, "failed to spawn thread", e.what());
    }
}

bool BackgroundJob::done() const {
    if (!done_.load(std::memory_order_acquire)) return false;
    if (failed_) stop(name_, "a background thread panicked", failure_);
    return true;
}

void BackgroundJob::wait() {
    if (thread_.joinable()) thread_.join();
    done();
}

StandingJob::StandingJob(std::string_view job_name, std::function<void()> fn) : name_(job_name), fn_(std::move(fn)) {
    try {
        thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
    } catch (const std::system_error& e) {
        stop(name_, "failed to spawn thread", e.what());
    }
}

StandingJob::~StandingJob() {
    thread_.request_stop();
    wake_.notify_all();
}

bool StandingJob::start() {
    if (running()) return false;
    {
        std::lock_guard held(lock_);
        running_.store(true, std::memory_order_release);
        asked_ = true;
    }
    wake_.notify_one();
    return true;
}

bool StandingJob::running() const {
    if (failed_.load(std::memory_order_acquire)) stop(name_, "a standing thread panicked", failure_);
    return running_.load(std::memory_order_acquire);
}

void StandingJob::serve(std::stop_token stop) {
    for (;;) {
        {
            std::unique_lock held(lock_);
            // A run asked for before the end is still made: destroying waits for it.
            if (!wake_.wait(held, stop, [&] { return asked_; })) return;
            asked_ = false;
        }
        try {
            fn_();
        } catch (const std::exception& e) {
            failure_ = e.what();
            failed_.store(true, std::memory_order_release);
        } catch (...) {
            failure_ = "not a standard exception";
            failed_.store(true, std::memory_order_release);
        }
        running_.store(false, std::memory_order_release);
    }
}

}  // namespace eng
