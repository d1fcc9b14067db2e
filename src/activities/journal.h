#pragma once
// The journal page's rows of the board: the passport, the pastimes and rides, the records
// and the storms, each with its live line from the counters and the nearest place to go.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "activities/board.h"
#include "economy/economy.h"
#include "waypoint/waypoint.h"

namespace activities {

inline constexpr std::size_t kJournalRowCount = 26;
inline constexpr std::uint8_t kJournalScreen = 4;

// What the attractions show of themselves; each absent until its attraction is placed.
struct Helipad {
    std::uint8_t number = 0;  // 0..7
    glm::vec3 position{0.0f};
};
struct GolfCourse {
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 position{0.0f};
};
struct TreasureView {
    std::vector<glm::vec3> bottles;      // lying on beaches now
    std::optional<glm::vec3> map_chest;  // the X of the map the player holds
    std::vector<glm::vec3> beaches;      // where bottles wash up
};
struct JournalViews {
    std::span<const Helipad> pads;
    std::optional<glm::vec3> helicopter;  // where it parks
    std::span<const glm::vec3> arcades;
    std::optional<GolfCourse> golf;
    std::optional<glm::vec3> coaster, fair, cowrousel, trampolines, derby, garden, telescope, kites, glider, hideseek,
        fortune, dunk, wheel;
    const TreasureView* treasure = nullptr;
};

// The candidate nearest `origin` in three dimensions; the earlier of equals; none of none.
std::optional<BoardTarget> nearest_place(std::span<const BoardTarget> candidates, glm::vec3 origin);
// The count, or "not yet" for 0.
std::string count_or_not_yet(std::uint32_t count);
// BESSIE's line at `minutes` since 1970.
BoardText pet_line(const economy::Stats& stats, std::uint64_t minutes);
// Points the passport and the records rows at the journal screen.
void mark_journal_screens(std::span<BoardEntry> rows);

// The 26 rows, on `today` (days since 1970) at `minutes` (minutes since 1970).
std::vector<BoardEntry> journal_rows(glm::vec3 origin, const JournalViews& views, const economy::Stats& stats,
                                     std::uint64_t today, std::uint64_t minutes);
// The same written over `rows`, whose entries keep their room.
void write_journal_rows(std::vector<BoardEntry>& rows, glm::vec3 origin, const JournalViews& views,
                        const economy::Stats& stats, std::uint64_t today, std::uint64_t minutes);

}  // namespace activities
