#pragma once
// Float-to-integer conversion used everywhere a seeded result depends on it:
// saturating, with NaN read as 0, truncating toward zero like a plain cast.
#include <cmath>
#include <concepts>
#include <limits>

namespace eng {

template <std::integral I>
constexpr I saturating_cast(float v) {
    if (std::isnan(v)) return 0;
    constexpr float lo = static_cast<float>(std::numeric_limits<I>::min());
    constexpr float hi = static_cast<float>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    // `hi` rounds up to a power of two, so anything at or above it is out of range.
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

template <std::integral I>
constexpr I saturating_cast(double v) {
    if (std::isnan(v)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
    if (v <= lo) return std::numeric_limits<I>::min();
    // For 64-bit types `hi` rounds up to a power of two, as above.
    if (v >= hi) return std::numeric_limits<I>::max();
    return static_cast<I>(v);
}

// Halves away from zero (what std::round does), then saturating.
template <std::integral I>
constexpr I round_to(float v) {
    return saturating_cast<I>(std::round(v));
}

// Whether `a` comes strictly before `b` in an order where NaN ranks above every number:
// a NaN distance never wins a search for the nearest.
inline bool less_nan_last(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

}  // namespace eng
