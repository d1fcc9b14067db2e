#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <queue>
#include <vector>

#include "allocations.h"
#include "nav/nav.h"
#include "seed_world.h"
#include "worldgen/worldgen.h"

namespace {

// The world's roads and, far out at sea, one short road of its own that none of them joins:
// seed 1337's network is all of a piece, so this is the goal no search can reach.
const nav::RoadGraph& nav_graph() {
    static const nav::RoadGraph graph = [] {
        std::vector<worldgen::Road> roads = bench::world_1337().first.roads;
        worldgen::Road apart;
        apart.points = {{9000.0f, 0.0f, 9000.0f}, {9040.0f, 0.0f, 9000.0f}};
        apart.half_width = 3.0f;
        roads.push_back(apart);
        return nav::build_graph(roads);
    }();
    return graph;
}

std::size_t link_count(const nav::RoadGraph& g) {
    std::size_t links = 0;
    for (const auto& list : g.edges) links += list.size();
    return links;
}

// What the graph holds on the heap: its lists at their capacities and the cell map's nodes.
std::size_t graph_bytes(const nav::RoadGraph& g) {
    std::size_t bytes = g.nodes.capacity() * sizeof(glm::vec3) + g.edges.capacity() * sizeof(g.edges[0]);
    for (const auto& list : g.edges) bytes += list.capacity() * sizeof(nav::Link);
    bytes += g.cells.bucket_count() * sizeof(void*);
    for (const auto& [key, list] : g.cells)
        bytes += sizeof(void*) + sizeof(key) + sizeof(list) + sizeof(std::size_t) + list.capacity() * sizeof(std::uint32_t);
    return bytes;
}

// The world's graph for seed 1337 from its roads, on one thread.
void BM_NavBuildGraph(benchmark::State& state) {
    const worldgen::IslandLayout& world = bench::world_1337().first;
    std::size_t nodes = 0, links = 0, bytes = 0;
    const std::uint64_t allocations_before = heap_allocations();
    std::uint64_t rounds = 0;
    for (auto _ : state) {
        nav::RoadGraph graph = nav::build_graph(world.roads);
        nodes = graph.nodes.size();
        links = link_count(graph);
        bytes = graph_bytes(graph);
        benchmark::DoNotOptimize(graph);
        ++rounds;
    }
    state.counters["nodes"] = double(nodes);
    state.counters["links"] = double(links);
    state.counters["bytes"] = double(bytes);
    state.counters["allocs"] = rounds ? double(heap_allocations() - allocations_before) / double(rounds) : 0.0;
}
BENCHMARK(BM_NavBuildGraph)->Unit(benchmark::kMillisecond)->UseRealTime();

// Costs from `start` to every node, by a plain Dijkstra.
std::vector<float> costs_from(const nav::RoadGraph& g, std::uint32_t start) {
    std::vector<float> d(g.nodes.size(), std::numeric_limits<float>::infinity());
    using Entry = std::pair<float, std::uint32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    d[start] = 0.0f;
    open.push({0.0f, start});
    while (!open.empty()) {
        const auto [c, n] = open.top();
        open.pop();
        if (c > d[n]) continue;
        for (const nav::Link& l : g.edges[n])
            if (c + l.cost < d[l.to]) open.push({d[l.to] = c + l.cost, l.to});
    }
    return d;
}

struct RouteCase {
    std::uint32_t start = 0;
    std::uint32_t farthest = 0;
    std::optional<std::uint32_t> unreachable;
    std::size_t reachable = 0;
};

// From the node nearest the island's first town: the farthest node it reaches and one it cannot.
const RouteCase& route_case() {
    static const RouteCase c = [] {
        const nav::RoadGraph& g = nav_graph();
        const glm::vec2 town = bench::world_1337().first.towns.at(0).centre;
        RouteCase r;
        float best = std::numeric_limits<float>::infinity();
        for (std::uint32_t n = 0; n < g.nodes.size(); ++n) {
            const float d = glm::length(glm::vec2(g.nodes[n].x, g.nodes[n].z) - town);
            if (d < best) {
                best = d;
                r.start = n;
            }
        }
        const std::vector<float> d = costs_from(g, r.start);
        float far = -1.0f;
        for (std::uint32_t n = 0; n < d.size(); ++n) {
            if (!std::isfinite(d[n])) {
                if (!r.unreachable) r.unreachable = n;
                continue;
            }
            ++r.reachable;
            if (d[n] > far) {
                far = d[n];
                r.farthest = n;
            }
        }
        return r;
    }();
    return c;
}

// 0: to the farthest reachable node; 1: an unreachable goal, searched afresh; 2: the same,
// answered from the remembered failure; 3: a satnav re-plan frame towards it (two snaps and
// the remembered failure); 4: one snap at the satnav's limit.
void BM_NavRoute(benchmark::State& state) {
    const nav::RoadGraph& g = nav_graph();
    const RouteCase& c = route_case();
    const int which = int(state.range(0));
    if (which >= 1 && which <= 3 && !c.unreachable) {
        state.SkipWithError("no unreachable node");
        return;
    }
    const glm::vec3 from = g.nodes[c.start] + glm::vec3(3.0f, 0.0f, 2.0f);
    std::size_t points = 0;
    nav::Route route;
    nav::SearchMemory memory;
    switch (which) {
    case 0:
        for (auto _ : state) {
            const auto path = nav::shortest_path(g, c.start, c.farthest);
            points = path ? path->size() : 0;
            benchmark::DoNotOptimize(path);
        }
        break;
    case 1:
        for (auto _ : state) benchmark::DoNotOptimize(nav::shortest_path(g, c.start, *c.unreachable));
        break;
    case 2:
        nav::shortest_path(g, c.start, *c.unreachable, memory);
        for (auto _ : state) benchmark::DoNotOptimize(nav::shortest_path(g, c.start, *c.unreachable, memory));
        break;
    case 3:
        nav::step_route(route, g, memory, from, g.nodes[*c.unreachable], 0.0f);
        for (auto _ : state) {
            benchmark::DoNotOptimize(nav::step_route(route, g, memory, from, g.nodes[*c.unreachable], 1.0f / 60.0f));
            points = route.points.size();
        }
        break;
    default:
        for (auto _ : state) benchmark::DoNotOptimize(nav::nearest_node(g, from, 160.0f));
        break;
    }
    state.counters["reachable"] = double(c.reachable);
    state.counters["points"] = double(points);
}
BENCHMARK(BM_NavRoute)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
