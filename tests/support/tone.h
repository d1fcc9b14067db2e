#pragma once
// How loud one frequency is in a stretch of a 22050 Hz song or note.
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

namespace test {

// The amplitude of the sinusoid at `hz` in samples [from, from + len) at 22050 Hz, through
// a Hann window so neighbouring notes and partials do not leak into it.
inline double tone_level(std::span<const float> buf, std::size_t from, std::size_t len, double hz) {
    double re = 0.0, im = 0.0, win = 0.0;
    for (std::size_t k = 0; k < len; ++k) {
        const double w =
            0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(len));
        const double a = 2.0 * std::numbers::pi * hz * static_cast<double>(k) / 22050.0;
        re += w * buf[from + k] * std::cos(a);
        im += w * buf[from + k] * std::sin(a);
        win += w;
    }
    return 2.0 * std::sqrt(re * re + im * im) / win;
}

}  // namespace test
