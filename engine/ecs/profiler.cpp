#include "engine/ecs/profiler.h"

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "engine/ecs/world.h"

namespace eng {
namespace {

std::uint64_t next_stamp() {
    static std::atomic<std::uint64_t> next{1};
    return next++;
}

}  // namespace

FrameProfiler::FrameProfiler() : stamp_(next_stamp()) {}

std::size_t FrameProfiler::row(std::string_view name, std::string_view schedule) {
    auto it = index_.find(name);
    if (it != index_.end()) return it->second;
    const std::size_t i = rows_.size();
    rows_.push_back(ProfileRow{std::string(name), std::string(schedule)});
    index_.emplace(std::string(name), i);
    return i;
}

FrameProfiler::Clock::time_point FrameProfiler::end(std::size_t row, Clock::time_point start) {
    const Clock::time_point now = Clock::now();
    if (nested_.empty() || row >= rows_.size()) return now;  // cleared while the call ran
    const std::int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    const std::int64_t own = std::max<std::int64_t>(took - nested_.back(), 0);
    nested_.pop_back();
    if (!nested_.empty()) nested_.back() += took;
    record(row, own);
    return now;
}

void FrameProfiler::record(std::size_t row, std::int64_t own_ns) {
    ProfileRow& r = rows_[row];
    ++r.calls;
    r.total_ns += own_ns;
    r.worst_ns = std::max(r.worst_ns, own_ns);
}

void FrameProfiler::end_frame(std::int64_t frame_ns) {
    ++frames_;
    frame_total_ns_ += frame_ns;
    frame_worst_ns_ = std::max(frame_worst_ns_, frame_ns);
}

const ProfileRow* FrameProfiler::find(std::string_view name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &rows_[it->second];
}

double FrameProfiler::share(const ProfileRow& r) const {
    return frame_total_ns_ > 0 ? double(r.total_ns) / double(frame_total_ns_) : 0.0;
}

std::vector<ProfileRow> FrameProfiler::top(std::size_t n, ProfileOrder by) const {
    std::vector<ProfileRow> out;
    for (const ProfileRow& r : rows_)
        if (r.calls > 0) out.push_back(r);
    const auto key = [by](const ProfileRow& r) -> double {
        switch (by) {
            case ProfileOrder::Mean: return r.mean_ms();
            case ProfileOrder::Worst: return double(r.worst_ns);
            case ProfileOrder::Total: return double(r.total_ns);
        }
        return 0.0;
    };
    std::stable_sort(out.begin(), out.end(), [&](const ProfileRow& a, const ProfileRow& b) { return key(a) > key(b); });
    if (out.size() > n) out.resize(n);
    return out;
}

std::string FrameProfiler::report(std::size_t n) const {
    std::int64_t in_rows = 0;
    for (const ProfileRow& r : rows_) in_rows += r.total_ns;
    const double mean_frame = frames_ ? double(frame_total_ns_) / double(frames_) * 1e-6 : 0.0;
    std::string out = fmt::format("{} frames, mean {:.3f} ms, worst {:.3f} ms; {:.1f}% of it in the rows\n", frames_,
                                  mean_frame, double(frame_worst_ns_) * 1e-6,
                                  frame_total_ns_ > 0 ? 100.0 * double(in_rows) / double(frame_total_ns_) : 0.0);
    const auto table = [&](std::string_view title, ProfileOrder by) {
        out += fmt::format("top {} by {}:\n{:>9} {:>9} {:>8} {:>7}  {}\n", n, title, "mean ms", "worst ms", "calls",
                           "share", "system");
        for (const ProfileRow& r : top(n, by)) {
            out += fmt::format("{:>9.4f} {:>9.4f} {:>8} {:>6.2f}%  {}", r.mean_ms(), r.worst_ms(), r.calls,
                               100.0 * share(r), r.name);
            if (!r.schedule.empty()) out += fmt::format(" [{}]", r.schedule);
            out += '\n';
        }
    };
    table("mean time", ProfileOrder::Mean);
    table("worst time", ProfileOrder::Worst);
    return out;
}

void FrameProfiler::clear() {
    rows_.clear();
    index_.clear();
    nested_.clear();
    frames_ = 0;
    frame_total_ns_ = 0;
    frame_worst_ns_ = 0;
    stamp_ = next_stamp();
}

ProfileScope::ProfileScope(World& w, std::string_view name) : profiler_(w.profiler()) {
    if (!profiler_) return;
    row_ = profiler_->row(name);
    start_ = profiler_->begin();
}

}  // namespace eng
