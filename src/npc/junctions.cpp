// Road-end nodes: the roads do not say where they meet, so the ends that touch are grouped
// once, on entering play.
#include <algorithm>
#include <numeric>

#include "npc/traffic.h"

namespace npc {
namespace {

std::uint64_t root_of(std::vector<std::uint64_t>& parent, std::uint64_t e) {
    while (parent[e] != e) {
        parent[e] = parent[parent[e]];
        e = parent[e];
    }
    return e;
}

}  // namespace

RoadNodes number_road_ends(const std::vector<worldgen::Road>& roads) {
    const std::size_t ends = roads.size() * 2;
    std::vector<glm::vec3> at(ends, glm::vec3(0.0f));
    std::vector<bool> real(ends, false);
    for (std::size_t r = 0; r < roads.size(); ++r) {
        if (roads[r].points.empty()) continue;
        at[r * 2] = roads[r].points.front();
        at[r * 2 + 1] = roads[r].points.back();
        real[r * 2] = real[r * 2 + 1] = true;
    }

    // Sweep along x so that only ends within reach of each other are compared.
    std::vector<std::uint64_t> by_x(ends);
    std::iota(by_x.begin(), by_x.end(), std::uint64_t{0});
    std::erase_if(by_x, [&](std::uint64_t e) { return !real[e]; });
    std::sort(by_x.begin(), by_x.end(), [&](std::uint64_t a, std::uint64_t b) { return at[a].x < at[b].x; });

    std::vector<std::uint64_t> parent(ends);
    std::iota(parent.begin(), parent.end(), std::uint64_t{0});
    for (std::size_t i = 0; i < by_x.size(); ++i) {
        const glm::vec3 p = at[by_x[i]];
        for (std::size_t j = i + 1; j < by_x.size() && at[by_x[j]].x - p.x <= kNodeReach; ++j) {
            const glm::vec3 q = at[by_x[j]];
            const float ground = glm::length(glm::vec2(q.x - p.x, q.z - p.z));
            if (ground > kNodeReach || std::abs(q.y - p.y) > kNodeRise) continue;
            const std::uint64_t a = root_of(parent, by_x[i]);
            const std::uint64_t b = root_of(parent, by_x[j]);
            // The smaller end number stays the root, so it names the node.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }

    RoadNodes nodes;
    nodes.node.resize(ends);
    nodes.next_end.resize(ends);
    std::vector<std::uint64_t> last_seen(ends, ends);
    for (std::uint64_t e = 0; e < ends; ++e) {
        const std::uint64_t n = root_of(parent, e);
        nodes.node[e] = n;
        // Ascending ends chained per node; the last one wraps to the node's own end.
        nodes.next_end[e] = n;
        if (last_seen[n] != ends) nodes.next_end[last_seen[n]] = e;
        last_seen[n] = e;
    }
    return nodes;
}

std::size_t shared_end_count(const RoadNodes& nodes) {
    std::size_t n = 0;
    for (std::size_t e = 0; e < nodes.next_end.size(); ++e)
        if (nodes.next_end[e] != e) ++n;
    return n;
}

std::uint64_t node_of(const RoadNodes& nodes, std::uint64_t road, std::uint64_t end) {
    const std::uint64_t e = road * 2 + end;
    return e < nodes.node.size() ? nodes.node[e] : e;
}

bool is_closed_loop(const worldgen::Road& road) {
    return road.points.size() >= 3 && road.points.front() == road.points.back();
}

}  // namespace npc
