#pragma once
// The one way to start or end a shift at work, so that whoever offers jobs (the menu's
// jobs board) needs nothing of the careers themselves.
#include <cstdint>

namespace careers {

// The careers are numbered 0 to 10.
inline constexpr std::uint8_t kLastCareer = 10;

// Starts a shift in `career`, or with kEndShift ends the shift running.
struct JobRequest {
    static constexpr std::uint8_t kEndShift = 255;
    std::uint8_t career = kEndShift;
};

}  // namespace careers
