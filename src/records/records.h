#pragma once
// Island records: twelve bests held by locals and lettered on a board by the City's park.
// The player takes one by doing strictly better at the activity, is told whom they beat and
// is paid $50; the set taken lives in the "records" counter.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "site_search/site_search.h"
#include "worldgen/layout.h"

namespace records {

struct IslandRecord {
    std::string_view title;
    std::string_view holder;
    std::uint32_t best;
    std::string_view unit;
    std::uint32_t (*value)(const economy::Stats&);
    bool lower_better = false;
};
inline constexpr std::size_t kRecordCount = 12;
extern const std::array<IslandRecord, kRecordCount> RECORDS;

inline constexpr std::uint32_t kMarker = 1u << 31;  // the held set has been set up
inline constexpr std::int64_t kRecordPay = 50;

bool beaten(const IslandRecord& r, const economy::Stats& stats);
// Bit i: row i is beaten by the counters now.
std::uint32_t beaten_set(const economy::Stats& stats);
// How near an unbeaten row is, 0 for nothing done.
float closeness(const IslandRecord& r, const economy::Stats& stats);
// The rows beaten now, counted from the values rather than the held set.
std::uint32_t records_held(const economy::Stats& stats);
// The journal's line of the record to go for next.
std::string next_record_line(const economy::Stats& stats);

// What one check of the held set asks for.
struct RecordNews {
    std::vector<feedback::Stamp> stamps;
    std::vector<economy::Earn> earnings;
    std::vector<common::Notify> notices;
};
// Takes the records the counters now beat into the held set and says so; a set without
// its marker takes over what it finds without a word.
void check_records(economy::Stats& stats, RecordNews& news);

// Where the board stands: its origin on the ground and its turn about the vertical.
struct BoardPlace {
    glm::vec3 origin{0.0f};
    float yaw = 0.0f;
};
inline constexpr int kPlaceAttempts = 400;
// The first spot round the City's park that is level, free on the grid and has the room;
// none when 400 tries find nothing.
std::optional<BoardPlace> find_board_place(const worldgen::IslandLayout& layout, const site_search::Clearance& room);
// The board in its own frame: posts, the blue board, the gold bar and the lettering. Far, the
// lettering's cells are blocks with fronts and sides, the backs against the board left out:
// the same to see from wherever the board stands in the street's first view.
meshgen::MeshBuilder build_board_mesh(meshgen::Detail detail = meshgen::Detail::Near);
inline constexpr float kBoardFarFrom = 12.0f;
inline constexpr float kBoardFarMargin = 2.0f;

struct RecordsPlugin {
    void build(eng::App& app) const;
};

}  // namespace records
