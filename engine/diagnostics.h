#pragma once
// Frame-time diagnostics: frames per second, smoothed, with a short history.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng {

class App;

struct FrameTimeDiagnostics {
    std::size_t history_length = 120;
    // Weight of the newest frame in the smoothed figures (exponential moving average).
    double smoothing_factor = 2.0 / 21.0;

    // Seconds, newest last; its room is taken once, as a sliding deque takes a block every so often.
    std::vector<double> frame_times;
    double smoothed_frame_time = 0.0;
    double smoothed_fps = 0.0;
    std::uint64_t frame_count = 0;

    void record(double frame_seconds);
    // Frames per second over the history (0 with no history).
    double average_fps() const;
};

struct FrameTimeDiagnosticsPlugin {
    std::size_t history_length = 120;
    double smoothing_factor = 2.0 / 21.0;
    void build(App& app) const;
};

}  // namespace eng
