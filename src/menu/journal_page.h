#pragma once
// The island journal: the explored share, the towns, secrets and sightings found, what was
// overheard and the running gags collected.
#include <cstdint>
#include <string>
#include <string_view>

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
// Who says a running gag, by its speaker kind; empty for a kind beyond the table.
std::string_view speaker_description(std::uint8_t kind);

void build_journal_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

}  // namespace menu
