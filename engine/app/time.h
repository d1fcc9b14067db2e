#pragma once
// Clocks: real (wall) time, the virtual game clock and the fixed-step clock.
#include <chrono>
#include <cmath>
#include <cstdint>

namespace eng {

using Duration = std::chrono::nanoseconds;

inline constexpr Duration seconds(double s) {
    return Duration(static_cast<std::int64_t>(s * 1e9 + (s >= 0 ? 0.5 : -0.5)));
}

// The clock a system sees through Res<Time>: the virtual clock in the per-frame passes,
// the fixed clock inside the fixed-step passes.
struct Time {
    Duration delta{};
    Duration elapsed{};

    float delta_secs() const { return std::chrono::duration<float>(delta).count(); }
    double delta_secs_f64() const { return std::chrono::duration<double>(delta).count(); }
    float elapsed_secs() const { return static_cast<float>(elapsed_secs_f64()); }
    double elapsed_secs_f64() const { return std::chrono::duration<double>(elapsed).count(); }
    void advance(Duration d) {
        delta = d;
        elapsed += d;
    }
};

struct RealTime : Time {};

struct VirtualTime : Time {
    bool paused = false;
    double relative_speed = 1.0;
    // A slow frame advances the game by at most this much.
    Duration max_delta = std::chrono::milliseconds(250);

    // A speed that is not finite or is negative is refused and the clock keeps its own.
    void set_relative_speed(double speed) {
        if (std::isfinite(speed) && speed >= 0.0) relative_speed = speed;
    }
    void pause() { paused = true; }
    void unpause() { paused = false; }
};

struct FixedTime : Time {
    Duration timestep = Duration(15'625'000);  // 64 Hz
    // Game time accumulated but not yet stepped.
    Duration overstep{};

    void set_timestep_hz(double hz) { timestep = seconds(1.0 / hz); }
    double overstep_fraction() const {
        return std::chrono::duration<double>(overstep).count() / std::chrono::duration<double>(timestep).count();
    }
};

// How each frame's real delta is found: from the wall clock, or a fixed duration per frame
// (tests, and filming at an exact frame rate).
struct TimeUpdateStrategy {
    enum class Kind { Automatic, ManualDuration } kind = Kind::Automatic;
    Duration manual{};

    static TimeUpdateStrategy fixed_per_frame(Duration d) { return {Kind::ManualDuration, d}; }
};

}  // namespace eng
