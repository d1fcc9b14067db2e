#pragma once
// The happenings director: every few minutes it picks one happening for where the player is,
// starts it, times it and at its end lets its people and cars go back to ordinary life. Its
// plugin runs the road happenings', the carnival's and the King's Day market's systems in one
// chain.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "happenings_state/happenings_state.h"
#include "noise/noise.h"
#include "worldgen/layout.h"

namespace happenings {

// How long each kind runs, by kind.
inline constexpr float kDurations[6] = {110.0f, 110.0f, 150.0f, 110.0f, 420.0f, 200.0f};

struct RoadMatch {
    std::size_t road = 0;
    float along = 0.0f;
    float distance = 0.0f;  // horizontal
};

// The nearest road longer than 80 m (without pavement unless `any_road`) over `roads` from index
// `from` on, starting from `best`; a later road wins only when strictly nearer. Rings count.
std::optional<RoadMatch> nearest_road_step(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                                           bool any_road, std::optional<RoadMatch> best);
std::optional<RoadMatch> nearest_road(std::span<const worldgen::Road> roads, float x, float z, bool any_road);

// The pick generator for pick number `n` in a world.
SplitMix64 pick_generator(std::uint64_t n, std::uint64_t world_seed);

// The list a draw picks from: in a town or not, next to the Caribbean and the Dutch village.
std::vector<std::uint8_t> pick_list(bool in_town, bool near_caribbean, bool near_dutch);

// A pick to start, with the generator its happening goes on drawing from.
struct Pick {
    std::uint8_t kind = kNone;
    SplitMix64 rng;
    std::optional<std::size_t> party_town;  // the first town the player stands in
};

// One frame of the director up to the choice of kind (the first visits, the countdown, the draw):
// a pick when one is due. `player` none stands the countdown still; `held` lets only a forced
// kind through.
std::optional<Pick> direct(Happenings& h, std::optional<glm::vec3> player, float dt,
                           const worldgen::IslandLayout& layout, bool held = false);

// Where a pick's start asks its festivity to come.
struct Requests {
    std::optional<glm::vec3>* parade = nullptr;
    std::optional<glm::vec3>* market = nullptr;
    std::optional<RoadMatch>* road = nullptr;  // the road a road happening takes
};

// Starts the picked kind at the player's place: the carnival and the market by their requests;
// the road happenings check their road (too far: 30 s to the next try) and hand it back for
// their vehicles and runners. True when it started.
bool start_pick(Happenings& h, const Pick& pick, glm::vec3 player, const worldgen::IslandLayout& layout,
                Requests requests);

struct HappeningsPlugin {
    void build(eng::App& app) const;
};

}  // namespace happenings
