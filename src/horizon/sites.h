#pragma once
// Choosing the open-road sites from the island: a pure function of the layout, its seed and
// the landmarks' rooms, so every load finds the same sites in the same order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "attractions/attractions.h"
#include "horizon/horizon.h"
#include "landmarks/landmarks.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace horizon {

inline constexpr std::size_t kMaxTraps = 6, kMaxZones = 3, kMaxBoards = 25, kMaxBarns = 3;
inline constexpr std::uint64_t kSiteSalt = 0x9E3779B97F417638ull;

std::string_view trap_name(std::size_t rank);
std::string_view zone_name(std::size_t rank);

// What the walk along one road found: its straightest point and its twistiest 300 m.
struct RoadScan {
    std::uint32_t road = 0;
    float length = 0.0f;
    float min_turn = 3.4028235e38f;
    float min_at = 0.0f;
    float best_sum = 0.0f;
    float best_start = 0.0f;
};
// Whether a road may carry a trap or a zone: no pavement, no loop, no islet end.
bool trap_road(const worldgen::Road& road);
RoadScan scan_road(const worldgen::IslandLayout& island, std::uint32_t index);

struct Ranked {
    std::vector<RoadScan> straights;  // best first
    std::vector<RoadScan> curves;
};
Ranked rank_roads(std::span<const RoadScan> scans);

struct PlaceCounts {
    std::size_t board_attempts = 0;
    std::size_t barn_attempts = 0;
};
// Boards then barns from one generator; `roads` answers the distance tests.
PlaceCounts place_boards(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                         const landmarks::RoadGrid& roads, attractions::SplitMix& draws, std::vector<SitePose>& out);
std::size_t place_barns(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                        const landmarks::RoadGrid& roads, attractions::SplitMix& draws, std::vector<SitePose>& out);

// Every kind of site, appended to `sites`.
PlaceCounts plan_sites(const worldgen::IslandLayout& island, std::span<const worldgen::SiteCircle> rooms,
                       HorizonSites& sites);

}  // namespace horizon
