#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/numeric.h"
#include "nav/nav.h"
#include "worldgen/queries.h"

namespace nav {
namespace {

struct NodeInfo {
    std::uint32_t road = 0;
    bool end = false;
};

void link_both(RoadGraph& g, std::uint32_t a, std::uint32_t b, float cost) {
    g.edges[a].push_back({b, cost});
    g.edges[b].push_back({a, cost});
}

float horizontal(glm::vec3 a, glm::vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

const std::vector<std::uint32_t>* cell_nodes(const RoadGraph& g, CellKey k) {
    const auto it = g.cells.find(k);
    return it == g.cells.end() ? nullptr : &it->second;
}

// Neighbouring cells, wrapping at the integer limits rather than overflowing.
CellKey offset(CellKey c, std::int32_t dx, std::int32_t dz) {
    return {std::int32_t(std::uint32_t(c.x) + std::uint32_t(dx)), std::int32_t(std::uint32_t(c.z) + std::uint32_t(dz))};
}

void join_roads(RoadGraph& g, const std::vector<worldgen::Road>& roads, const std::vector<NodeInfo>& info) {
    struct Candidate {
        std::uint32_t road;
        std::uint32_t node;
        float d;
    };
    std::vector<Candidate> kept;
    for (std::uint32_t a = 0; a < g.nodes.size(); ++a) {
        const NodeInfo& ia = info[a];
        const float radius_a = ia.end ? kEndJunctionRadius : roads[ia.road].half_width + kJunctionMargin;
        const glm::vec3 pa = g.nodes[a];
        const CellKey home = cell_of(pa);
        kept.clear();
        for (std::int32_t dz = -1; dz <= 1; ++dz)
            for (std::int32_t dx = -1; dx <= 1; ++dx) {
                const auto* list = cell_nodes(g, offset(home, dx, dz));
                if (!list) continue;
                for (std::uint32_t b : *list) {
                    const std::uint32_t rb = info[b].road;
                    if (rb == ia.road) continue;
                    const float radius = std::max(radius_a, roads[rb].half_width + kJunctionMargin);
                    const float d = horizontal(pa, g.nodes[b]);
                    if (!(d < radius) || !(std::abs(pa.y - g.nodes[b].y) < kJunctionHeightBelow)) continue;
                    auto it = std::find_if(kept.begin(), kept.end(), [&](const Candidate& c) { return c.road == rb; });
                    if (it == kept.end())
                        kept.push_back({rb, b, d});
                    else if (d < it->d)
                        *it = {rb, b, d};
                }
            }
        for (const Candidate& c : kept) link_both(g, a, c.node, c.d + kJunctionPenalty);
    }
}

float snap_measure(glm::vec3 n, glm::vec3 q) { return 2.0f * std::abs(n.y - q.y) + horizontal(n, q); }

// FNV-1a over the nodes' and links' bits: the same network gives the same digest.
std::uint64_t fingerprint_of(const RoadGraph& g) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&](std::uint32_t word) {
        for (int k = 0; k < 4; ++k) {
            h ^= (word >> (8 * k)) & 0xffu;
            h *= 0x100000001b3ull;
        }
    };
    mix(std::uint32_t(g.nodes.size()));
    for (const glm::vec3& p : g.nodes)
        for (int k = 0; k < 3; ++k) mix(std::bit_cast<std::uint32_t>(p[k]));
    for (const std::vector<Link>& links : g.edges) {
        mix(std::uint32_t(links.size()));
        for (const Link& l : links) {
            mix(l.to);
            mix(std::bit_cast<std::uint32_t>(l.cost));
        }
    }
    // Never 0, which is what a memory that has learnt nothing names.
    return h == 0 ? 1 : h;
}

}  // namespace

CellKey cell_of(glm::vec3 p) {
    return {eng::saturating_cast<std::int32_t>(std::floor(p.x / kCellSize)),
            eng::saturating_cast<std::int32_t>(std::floor(p.z / kCellSize))};
}

RoadGraph build_graph(const std::vector<worldgen::Road>& roads) {
    RoadGraph g;
    g.roads = roads.size();
    std::vector<NodeInfo> info;
    for (std::uint32_t r = 0; r < roads.size(); ++r) {
        const std::vector<glm::vec3>& pts = roads[r].points;
        const auto first = std::uint32_t(g.nodes.size());
        for (std::size_t i = 0; i < pts.size(); ++i) {
            g.nodes.push_back(pts[i]);
            info.push_back({r, i == 0 || i + 1 == pts.size()});
        }
        g.edges.resize(g.nodes.size());
        for (std::size_t i = 1; i < pts.size(); ++i)
            link_both(g, first + std::uint32_t(i - 1), first + std::uint32_t(i), glm::length(pts[i] - pts[i - 1]));
        if (pts.size() >= 3 && pts.front() == pts.back())
            link_both(g, first, first + std::uint32_t(pts.size() - 1), kSeamCost);
    }
    for (std::uint32_t n = 0; n < g.nodes.size(); ++n) g.cells[cell_of(g.nodes[n])].push_back(n);
    join_roads(g, roads, info);
    g.fingerprint = fingerprint_of(g);
    return g;
}

std::optional<std::uint32_t> nearest_node(const RoadGraph& graph, glm::vec3 q, float limit) {
    if (graph.nodes.empty()) return std::nullopt;
    const CellKey centre = cell_of(q);
    const std::int32_t last = eng::saturating_cast<std::int32_t>(std::ceil(limit / kCellSize)) + 1;
    std::optional<std::uint32_t> best;
    float best_m = 0.0f;
    auto try_cell = [&](std::int32_t dx, std::int32_t dz) {
        const auto* list = cell_nodes(graph, offset(centre, dx, dz));
        if (!list) return;
        for (std::uint32_t n : *list) {
            const float m = snap_measure(graph.nodes[n], q);
            if (m < limit && (!best || m < best_m)) {
                best = n;
                best_m = m;
            }
        }
    };
    for (std::int32_t r = 0; r <= last; ++r) {
        for (std::int32_t dz = -r; dz <= r; ++dz)
            for (std::int32_t dx = -r; dx <= r; ++dx)
                if (std::max(std::abs(dx), std::abs(dz)) == r) try_cell(dx, dz);
        if (best && (r == last || best_m < float(r) * kCellSize)) return best;
    }
    return std::nullopt;
}

namespace {

// A* from `start` to `goal` in the memory's kept lists, the nodes left in `room.path`.
bool search(const RoadGraph& graph, std::uint32_t start, std::uint32_t goal, SearchMemory& room) {
    room.path.clear();
    const std::size_t n = graph.nodes.size();
    if (start >= n || goal >= n) return false;
    const glm::vec3 target = graph.nodes[goal];
    auto h = [&](std::uint32_t node) { return glm::length(graph.nodes[node] - target); };
    std::vector<float>& g = room.cost;
    g.assign(n, std::numeric_limits<float>::max());
    constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t>& from = room.came_from;
    from.assign(n, none);
    using Entry = std::pair<float, std::uint32_t>;
    auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    // A heap in the kept list, as a priority queue would keep it.
    std::vector<Entry>& open = room.open;
    open.clear();
    g[start] = 0.0f;
    open.push_back({h(start), start});
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), later);
        const auto [priority, p] = open.back();
        open.pop_back();
        if (p == goal) {
            room.path.push_back(goal);
            for (std::uint32_t at = goal; at != start;) {
                at = from[at];
                if (at == none) {
                    room.path.clear();
                    return false;
                }
                room.path.push_back(at);
            }
            std::reverse(room.path.begin(), room.path.end());
            return true;
        }
        // An entry pushed before the node's cost last fell was already expanded with it.
        if (priority > g[p] + h(p)) continue;
        for (const Link& link : graph.edges[p]) {
            const float t = g[p] + link.cost;
            if (t < g[link.to]) {
                g[link.to] = t;
                from[link.to] = p;
                open.push_back({t + h(link.to), link.to});
                std::push_heap(open.begin(), open.end(), later);
            }
        }
    }
    return false;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> shortest_path(const RoadGraph& graph, std::uint32_t start,
                                                        std::uint32_t goal) {
    SearchMemory room;
    if (!search(graph, start, goal, room)) return std::nullopt;
    return std::move(room.path);
}

bool search_path(const RoadGraph& graph, std::uint32_t start, std::uint32_t goal, SearchMemory& memory) {
    const std::pair pair{start, goal};
    if (memory.graph != graph.fingerprint) {
        memory.graph = graph.fingerprint;
        memory.failed.reset();
    }
    if (memory.failed == pair) {
        memory.path.clear();
        return false;
    }
    const bool found = search(graph, start, goal, memory);
    if (!found) memory.failed = pair;
    return found;
}

std::optional<std::vector<std::uint32_t>> shortest_path(const RoadGraph& graph, std::uint32_t start,
                                                        std::uint32_t goal, SearchMemory& memory) {
    if (!search_path(graph, start, goal, memory)) return std::nullopt;
    return memory.path;
}

namespace {

template <typename Search>
std::optional<std::vector<glm::vec3>> route_by(const RoadGraph& graph, glm::vec3 from, glm::vec3 to,
                                               Search&& search) {
    const auto a = nearest_node(graph, from, 60.0f);
    const auto b = nearest_node(graph, to, 90.0f);
    if (!a || !b) return std::nullopt;
    auto path = search(*a, *b);
    if (!path) return std::nullopt;
    std::vector<glm::vec3> points;
    points.reserve(path->size());
    for (std::uint32_t node : *path) points.push_back(graph.nodes[node]);
    return points;
}

}  // namespace

std::optional<std::vector<glm::vec3>> find_route(const RoadGraph& graph, glm::vec3 from, glm::vec3 to) {
    return route_by(graph, from, to, [&](std::uint32_t a, std::uint32_t b) { return shortest_path(graph, a, b); });
}

std::optional<std::vector<glm::vec3>> find_route(const RoadGraph& graph, glm::vec3 from, glm::vec3 to,
                                                 SearchMemory& memory) {
    return route_by(graph, from, to,
                    [&](std::uint32_t a, std::uint32_t b) { return shortest_path(graph, a, b, memory); });
}

std::optional<glm::vec3> route_lookahead_point(const std::vector<glm::vec3>& points, glm::vec3 position,
                                               float ahead) {
    if (points.empty()) return std::nullopt;
    std::size_t c = 0;
    float best = glm::length(points[0] - position);
    for (std::size_t i = 1; i < points.size(); ++i) {
        const float d = glm::length(points[i] - position);
        if (d < best) {
            best = d;
            c = i;
        }
    }
    if (points.size() - c < 2) return points.back();
    float left = ahead;
    for (std::size_t i = c; i + 1 < points.size(); ++i) {
        const glm::vec3 e = points[i];
        const glm::vec3 f = points[i + 1];
        const float s = glm::length(f - e);
        if (s >= left) return e + (f - e) * (left / std::max(s, 0.001f));
        left -= s;
    }
    return points.back();
}

}  // namespace nav
