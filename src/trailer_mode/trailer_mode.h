#pragma once
// Whether this process films the trailer: one switch, settled the first time anything reads
// it, so the trailer, the settings and the glass all see the same answer. The game never
// turns it on; the filming build does, before anything reads it.
#include <atomic>
#include <cstdint>

#include "engine/log.h"

namespace trailer {

namespace detail {
// 0 off and unread, 1 on and unread, 2 off and read, 3 on and read.
inline std::atomic<std::uint8_t> mode_state{0};
inline std::atomic<bool> draft{false};
}  // namespace detail

// The switch; the first call settles it for the rest of the process.
inline bool trailer_mode() {
    std::uint8_t s = detail::mode_state.load(std::memory_order_acquire);
    while (s < 2 && !detail::mode_state.compare_exchange_weak(s, static_cast<std::uint8_t>(s + 2))) {
    }
    return (s & 1u) != 0;
}

// Turns filming on. Refused with a warning once the switch has been read (it would no longer
// be the same for everyone); true when the switch is on afterwards.
inline bool switch_on_trailer_mode() {
    std::uint8_t s = 0;
    if (detail::mode_state.compare_exchange_strong(s, 1)) return true;
    if (s == 1 || s == 3) return true;
    eng::log_warn("[trailer] trailer mode was already settled as off; it stays off for this run");
    return false;
}

// Draft filming: the same shots, frames and video size on the cheapest picture, so a run can be
// checked end to end on a software renderer, where the full picture costs seconds a frame.
inline bool draft_filming() { return trailer_mode() && detail::draft.load(std::memory_order_acquire); }
inline void film_in_draft(bool on) { detail::draft.store(on, std::memory_order_release); }

}  // namespace trailer
