#pragma once
// The frame profiler: what each system costs, timed with a steady clock around its call by the
// schedule that runs it. An App switches it on (set_profiling); off, a schedule pays one
// branch per system. Stretches inside a system can be timed as rows of their own (ProfileScope).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class World;

struct ProfileRow {
    std::string name;      // the system's, or "system: stretch" for a scope inside one
    std::string schedule;  // where it first ran; empty for scopes
    std::uint64_t calls = 0;
    // Own time: what rows nested in a call took (a scope, a schedule run from an exclusive
    // system) is counted in theirs, so the rows add up to no more than the frame.
    std::int64_t total_ns = 0;
    std::int64_t worst_ns = 0;

    double mean_ms() const { return calls ? double(total_ns) / double(calls) * 1e-6 : 0.0; }
    double worst_ms() const { return double(worst_ns) * 1e-6; }
};

enum class ProfileOrder : std::uint8_t { Mean, Worst, Total };

class FrameProfiler {
public:
    using Clock = std::chrono::steady_clock;

    FrameProfiler();

    // The row of `name`, made on its first use; an index valid until clear().
    std::size_t row(std::string_view name, std::string_view schedule = {});
    // Brackets one call: begin() returns its start, and rows timed before its end() are nested in it.
    Clock::time_point begin() {
        nested_.push_back(0);
        return Clock::now();
    }
    // The same with a start read already (the end of the call just before, nothing between).
    Clock::time_point begin_at(Clock::time_point start) {
        nested_.push_back(0);
        return start;
    }
    // Returns the time it ends at.
    Clock::time_point end(std::size_t row, Clock::time_point start);
    // One call of `own_ns` of the row's own time.
    void record(std::size_t row, std::int64_t own_ns);
    // A call passed over with nothing to do: counted, taking no time.
    void count_call(std::size_t row) {
        if (row < rows_.size()) ++rows_[row].calls;
    }
    // Time spent by calls recorded on their own (side by side, on other threads), counted as
    // nested in the call open now so it keeps only its own time.
    void add_nested(std::int64_t ns) {
        if (!nested_.empty()) nested_.back() += ns;
    }
    // One whole frame, counted after its systems.
    void end_frame(std::int64_t frame_ns);

    const std::vector<ProfileRow>& rows() const { return rows_; }
    const ProfileRow* find(std::string_view name) const;
    std::uint64_t frames() const { return frames_; }
    std::int64_t frame_total_ns() const { return frame_total_ns_; }
    std::int64_t frame_worst_ns() const { return frame_worst_ns_; }
    // The row's part of all the frames' time, 0 to 1.
    double share(const ProfileRow& r) const;
    // The `n` first rows in that order, biggest first; ties keep the order the rows were made in.
    std::vector<ProfileRow> top(std::size_t n, ProfileOrder by) const;
    // The top `n` by mean and by worst time, with their calls and share, as two text tables.
    std::string report(std::size_t n) const;
    // Forgets every row and figure.
    void clear();

    // Changes with clear() and differs between profilers: row indices cached under one stamp
    // hold while it stands.
    std::uint64_t stamp() const { return stamp_; }

private:
    std::vector<ProfileRow> rows_;
    std::map<std::string, std::size_t, std::less<>> index_;
    std::vector<std::int64_t> nested_;  // per open call: the time of the calls nested in it
    std::uint64_t frames_ = 0;
    std::int64_t frame_total_ns_ = 0;
    std::int64_t frame_worst_ns_ = 0;
    std::uint64_t stamp_ = 0;
};

// Times the rest of the enclosing block as the row `name` when the world is profiled.
class ProfileScope {
public:
    ProfileScope(World& w, std::string_view name);
    ~ProfileScope() {
        if (profiler_) profiler_->end(row_, start_);
    }
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;

private:
    FrameProfiler* profiler_ = nullptr;
    std::size_t row_ = 0;
    FrameProfiler::Clock::time_point start_{};
};

}  // namespace eng
