#pragma once
// The island journal: the explored share, the towns, secrets and sightings found, the police
// record and fame, the careers, friends and collections, the pastimes' card, what was
// overheard and the running gags collected.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "menu/rebuild.h"

namespace menu {

// Explored land cells over land cells, in percent; 0 with no land.
float explored_percent(std::uint64_t explored, std::uint64_t land);
// "+ Hanamura  (Japanese town)", "? ???  (a Dutch village)", "? ???".
std::string town_line(std::string_view name, std::uint8_t culture, bool found);
// "OVERHEARD (1 line, 2 conversations)"
std::string overheard_heading(std::uint32_t lines, std::uint32_t conversations);
// "3 calls, 1 to the next rank", or "100 calls. The top." from the last rank on.
std::string career_journal_progress(std::uint32_t calls);
// Five places, one "*" per 30 friendship points: "**..." at 60 to 89.
std::string hearts(std::uint32_t points);
// The longest chase as "2:05"; none for no chase at all.
std::optional<std::string> chase_time(float secs);
// How well liked, rounded and always signed: "+12", "-3", "+0" (also for -0.4).
std::string liked_text(float standing);
// The fame title with its article, as the journal writes it: "the NICE NEIGHBOUR".
std::string journal_title(float fame, float standing);
// YOUR RECORD's chips in order, label and value; those with nothing to say are left out.
std::vector<std::pair<std::string_view, std::string>> record_chips(const economy::Stats& stats);

// Who says a running gag, by its speaker kind; empty for a kind beyond the table.
std::string_view speaker_description(std::uint8_t kind);

void build_journal_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
