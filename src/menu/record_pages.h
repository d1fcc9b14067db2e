#pragma once
// The jobs board and the trophy case: the careers with their ranks and shifts, and every
// trophy with the personal bests.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "economy/economy.h"
#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

// "4 more calls to Paramedic", "1 more call to ...", or "top of the ladder".
std::string career_progress(std::uint8_t career, std::uint32_t calls);
// "Trainee Bandage Holder | 0 calls | pay x1.50 | 4 more calls to Paramedic"
std::string career_line(std::uint8_t career, std::uint32_t calls);
// "ON SHIFT: Traffic Cop  (2 of 4 calls done, $180 so far)"
std::string shift_line(const RunningShift& shift);

// The eleven personal bests under the trophies, label and value, in the case's order.
std::array<std::pair<std::string_view, std::string>, 11> personal_bests(const economy::Stats& stats,
                                                                         std::size_t stunt_sites);

void build_jobs_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);
void build_trophy_case_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
