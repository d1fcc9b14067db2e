#include "engine/jobs.h"

#include <atomic>
#include <cstdlib>
#include <exception>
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

}  // namespace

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

}  // namespace eng
