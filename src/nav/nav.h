#pragma once
// Road routes: the whole world's roads as one graph, the searches other modules call
// directly, and the player's satnav that keeps `nav::Route` (route.h) and its turn chip.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.h"
#include "route/route.h"
#include "tasks/tasks.h"
#include "worldgen/layout.h"

namespace nav {

struct Link {
    std::uint32_t to = 0;
    float cost = 0.0f;  // metres of driving
    bool operator==(const Link&) const = default;
};

struct CellKey {
    std::int32_t x = 0;
    std::int32_t z = 0;
    bool operator==(const CellKey&) const = default;
};

struct CellKeyHash {
    std::size_t operator()(CellKey k) const noexcept {
        return std::size_t(std::uint64_t(std::uint32_t(k.x)) * 0x9E3779B97F4A7C15ull ^ std::uint32_t(k.z));
    }
};

inline constexpr float kCellSize = 20.0f;
inline constexpr float kEndJunctionRadius = 16.0f;
inline constexpr float kJunctionMargin = 2.0f;       // beyond a road's half width
inline constexpr float kJunctionHeightBelow = 3.0f;  // a bridge this far up is apart
inline constexpr float kJunctionPenalty = 1.0f;
inline constexpr float kSeamCost = 0.5f;

// One node per road point, linked along each road and wherever roads come close. Built
// once per world and never changed: many systems search it, and none writes to it.
struct RoadGraph {
    std::vector<glm::vec3> nodes;
    std::vector<std::vector<Link>> edges;  // per node; every link both ways
    std::unordered_map<CellKey, std::vector<std::uint32_t>, CellKeyHash> cells;
    std::size_t roads = 0;
    // A digest of the nodes and links, so that what a caller learnt of one graph is not
    // taken for the answer on another.
    std::uint64_t fingerprint = 0;
    bool operator==(const RoadGraph&) const = default;
};

// What one caller remembers of its own searches: the last (start, goal) that could not be
// joined. An unreachable goal is asked for again every frame, and the answer cannot change
// while the same graph stands. Each system keeps its own (a `Local`), so searches from
// different systems never see each other's.
struct SearchMemory {
    std::uint64_t graph = 0;  // the fingerprint of the graph it was learnt on
    std::optional<std::pair<std::uint32_t, std::uint32_t>> failed;
    // The search's own lists, kept from one search to the next: a satnav re-planning every
    // second or so asks for no memory. `path` holds the last search's nodes.
    std::vector<float> cost;
    std::vector<std::uint32_t> came_from;
    std::vector<std::pair<float, std::uint32_t>> open;
    std::vector<std::uint32_t> path;
};

CellKey cell_of(glm::vec3 p);
RoadGraph build_graph(const std::vector<worldgen::Road>& roads);

// The node nearest `q`, height counting double, whose measure is below `limit` metres.
std::optional<std::uint32_t> nearest_node(const RoadGraph& graph, glm::vec3 q, float limit);
// Nodes from `start` to `goal` inclusive along the cheapest links, or none. With a memory,
// the pair it last failed on for this graph is answered without searching, and a new
// failure is remembered there.
std::optional<std::vector<std::uint32_t>> shortest_path(const RoadGraph& graph, std::uint32_t start,
                                                        std::uint32_t goal);
std::optional<std::vector<std::uint32_t>> shortest_path(const RoadGraph& graph, std::uint32_t start,
                                                        std::uint32_t goal, SearchMemory& memory);
// The same search, its nodes left in `memory.path` (its room kept): whether there is a path.
bool search_path(const RoadGraph& graph, std::uint32_t start, std::uint32_t goal, SearchMemory& memory);
// The road points from near `from` to near `to`, or none when an end is off the roads
// (60 m at the start, 90 m at the end) or no road joins them.
std::optional<std::vector<glm::vec3>> find_route(const RoadGraph& graph, glm::vec3 from, glm::vec3 to);
std::optional<std::vector<glm::vec3>> find_route(const RoadGraph& graph, glm::vec3 from, glm::vec3 to,
                                                 SearchMemory& memory);
// The point `ahead` metres on along `points` from the one nearest `position`.
std::optional<glm::vec3> route_lookahead_point(const std::vector<glm::vec3>& points, glm::vec3 position,
                                               float ahead);

// ---- the satnav ----

// The satnav's turn chip and its one line of text.
struct DirChip {};
struct DirText {};

// Where the player is headed: the waypoint, else a running escape unless a task is
// pinned, else the guided task's place.
std::optional<glm::vec3> choose_destination(const std::optional<glm::vec3>& waypoint,
                                            const std::optional<glm::vec3>& escape, const tasks::Tasks* tasks,
                                            glm::vec3 from);

// What a re-plan found, for its log line.
struct Replan {
    glm::vec3 destination{0.0f};
    std::size_t points = 0;
    std::optional<std::uint32_t> from, to;  // the nodes nearest the start and the destination
};

// One planner step for `position` heading to `destination` after `dt` seconds of game time,
// searching with the planner's own `memory`; returns what a re-plan found, or none.
std::optional<Replan> step_route(Route& route, const RoadGraph& graph, SearchMemory& memory, glm::vec3 position,
                                 std::optional<glm::vec3> destination, float dt);

// The chip's line for a route of two points or more, written over `out`.
void chip_text(std::string& out, const Route& route);

struct ChipView {
    bool driving = false;
    bool focus = false;
    bool hud_hidden = false;
    bool map_open = false;
    bool banner = false;
    bool on_route = true;  // the vehicle is on the road the route follows
};
bool chip_shown(const Route& route, const ChipView& view);
// Whether `at` is on the route's road, near its leg ahead: off it (a runway, a field, the sky)
// its turns are not the player's to take.
bool on_route(const Route& route, glm::vec3 at);

struct NavPlugin {
    void build(eng::App& app) const;
};

}  // namespace nav
