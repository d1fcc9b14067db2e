// The tracks: which roads carry them, where their checkpoints lie and their medal times.
#include <algorithm>
#include <cmath>
#include <compare>
#include <numeric>

#include "races/trials.h"
#include "worldgen/queries.h"

namespace races {
namespace {

constexpr float kDashLeast = 420.0f;
constexpr float kDesertLeast = 600.0f;
constexpr float kRallyHalfWidth = 6.0f;
constexpr std::size_t kDashTracks = 6;

constexpr float kMainlandWest = 1024.0f, kNorthWest = 3072.0f, kWoodsWest = 5120.0f;

std::pair<glm::vec3, glm::vec3> at(const worldgen::Road& road, float s) {
    const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
    return {p.point, p.direction};
}

glm::vec3 level(glm::vec3 d) {
    const glm::vec2 flat{d.x, d.z};
    const float len = glm::length(flat);
    return len > 0.0f ? glm::vec3(flat.x / len, 0.0f, flat.y / len) : glm::vec3(0.0f, 0.0f, -1.0f);
}

std::string town_name(const worldgen::IslandLayout& layout, std::int64_t link, std::string_view none) {
    if (link < 0 || static_cast<std::uint64_t>(link) >= layout.towns.size()) return std::string(none);
    return layout.towns[static_cast<std::size_t>(link)].name;
}

struct Stretch {
    float start, first_step, step_margin, finish_margin;
    float timed_margin;  // the medal distance is L minus this
    float gold, silver, bronze;  // m/s
};

constexpr Stretch kDash{15.0f, 110.0f, 25.0f, 12.0f, 15.0f, 29.0f, 23.0f, 17.0f};
constexpr Stretch kSnow{15.0f, 110.0f, 25.0f, 12.0f, 15.0f, 24.0f, 19.0f, 14.0f};
constexpr Stretch kWoods{40.0f, 140.0f, 60.0f, 45.0f, 85.0f, 25.0f, 20.0f, 15.0f};
constexpr Stretch kDesert{15.0f, 110.0f, 25.0f, 12.0f, 15.0f, 25.0f, 20.0f, 15.0f};

RaceTrack along(const worldgen::Road& road, const Stretch& s, std::string name, std::uint64_t slot) {
    const float l = worldgen::total_length(road);
    RaceTrack t;
    t.name = std::move(name);
    t.slot = slot;
    const auto [start, dir] = at(road, s.start);
    t.start = start;
    t.start_dir = level(dir);
    for (float d = s.first_step; d < l - s.step_margin; d += 100.0f) t.checkpoints.push_back(at(road, d));
    t.checkpoints.push_back(at(road, l - s.finish_margin));
    const float timed = l - s.timed_margin;
    t.gold = timed / s.gold;
    t.silver = timed / s.silver;
    t.bronze = timed / s.bronze;
    return t;
}

bool all_within(const worldgen::Road& road, float west, std::optional<float> east) {
    return std::all_of(road.points.begin(), road.points.end(),
                       [&](glm::vec3 p) { return p.x > west && (!east || p.x <= *east); });
}

// The longest region road for a rally; equal lengths take the later one.
std::optional<std::size_t> longest_rally(const worldgen::IslandLayout& world, float least, float west, float east) {
    std::optional<std::size_t> best;
    float best_length = 0.0f;
    for (std::size_t i = world.island_road_count; i < world.roads.size(); ++i) {
        const worldgen::Road& r = world.roads[i];
        const float l = worldgen::total_length(r);
        if (r.has_pavement != 0 || !(r.half_width < kRallyHalfWidth) || !(l > least) || !all_within(r, west, east))
            continue;
        if (!best || l >= best_length) {
            best = i;
            best_length = l;
        }
    }
    return best;
}

}  // namespace

std::vector<std::size_t> road_track_candidates(const worldgen::IslandLayout& island) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < island.roads.size(); ++i) {
        const worldgen::Road& r = island.roads[i];
        if (r.has_pavement == 0 && r.from != worldgen::islet_end && worldgen::total_length(r) > kDashLeast)
            out.push_back(i);
    }
    return out;
}

std::vector<RaceTrack> lay_out_tracks(const worldgen::IslandLayout& island, const worldgen::IslandLayout& world) {
    std::vector<RaceTrack> tracks;
    std::vector<std::size_t> dash = road_track_candidates(island);
    std::stable_sort(dash.begin(), dash.end(), [&](std::size_t a, std::size_t b) {
        return std::strong_order(worldgen::total_length(island.roads[a]), worldgen::total_length(island.roads[b])) > 0;
    });
    for (std::size_t i = 0; i < dash.size() && tracks.size() < kDashTracks; ++i) {
        const worldgen::Road& r = island.roads[dash[i]];
        std::string name = town_name(island, r.from, "the Airport") + " to " + town_name(island, r.to, "the Airport") +
                           " Dash";
        tracks.push_back(along(r, kDash, std::move(name), tracks.size()));
    }

    const auto speedway = std::find_if(island.islets.begin(), island.islets.end(),
                                       [](const worldgen::Islet& i) { return i.ring_road.has_value(); });
    if (speedway != island.islets.end() && *speedway->ring_road < island.roads.size()) {
        const worldgen::Road& r = island.roads[*speedway->ring_road];
        const float l = worldgen::total_length(r);
        RaceTrack t;
        t.name = "Dorvel Speedway, 2 laps";
        t.slot = kSpeedwaySlot;
        const auto [start, dir] = at(r, 0.0f);
        t.start = start;
        t.start_dir = level(dir);
        for (int lap = 0; lap < 2; ++lap)
            for (int k = 1; k <= 6; ++k)
                t.checkpoints.push_back(at(r, std::min(static_cast<float>(k) * l / 6.0f, l - 0.5f)));
        t.gold = 2.0f * l / 34.0f;
        t.silver = 2.0f * l / 28.0f;
        t.bronze = 2.0f * l / 21.0f;
        tracks.push_back(std::move(t));
    }

    if (const auto snow = longest_rally(world, kDashLeast, kNorthWest, kWoodsWest)) {
        const worldgen::Road& r = world.roads[*snow];
        tracks.push_back(along(r, kSnow,
                               town_name(world, r.from, "the North") + " to " + town_name(world, r.to, "the North") +
                                   " Snow Rally",
                               7));
    }
    for (std::size_t i = world.island_road_count; i < world.roads.size(); ++i) {
        const worldgen::Road& r = world.roads[i];
        if (r.has_pavement != 0 || r.points.size() < 3 || r.points.front() != r.points.back() ||
            !all_within(r, kWoodsWest, std::nullopt))
            continue;
        tracks.push_back(along(r, kWoods, "The Old Woods Loop", 8));
        break;
    }
    if (const auto desert = longest_rally(world, kDesertLeast, kMainlandWest, kNorthWest)) {
        const worldgen::Road& r = world.roads[*desert];
        tracks.push_back(along(r, kDesert,
                               town_name(world, r.from, "the desert") + " to " + town_name(world, r.to, "the desert") +
                                   " Desert Rally",
                               9));
    }
    return tracks;
}

meshgen::MeshBuilder gate_mesh() {
    meshgen::MeshBuilder b;
    const glm::quat level_turn{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec4 pink = eng::srgb_to_linear(glm::vec4(1.0f, 0.35f, 0.65f, 1.0f));
    const glm::vec4 white{1.0f};
    const glm::vec4 ink = eng::srgb_to_linear(glm::vec4(0.05f, 0.05f, 0.06f, 1.0f));
    for (float x : {-7.5f, 7.5f})
        for (int m = 0; m < 6; ++m)
            meshgen::add_box(b, {x, static_cast<float>(m) + 0.5f, 0.0f}, {0.35f, 0.5f, 0.35f}, level_turn,
                             m % 2 == 0 ? pink : white, 1.0f);
    for (int a = 0; a < 16; ++a)
        for (int l = 0; l < 2; ++l)
            meshgen::add_box(b, {static_cast<float>(a) - 7.0f, 6.25f + 0.5f * static_cast<float>(l), 0.0f},
                             {0.5f, 0.25f, 0.15f}, level_turn, (a + l) % 2 == 0 ? ink : white, 1.0f);
    return b;
}

float gate_yaw(glm::vec3 start_dir) {
    const glm::vec2 flat{start_dir.x, start_dir.z};
    const float len = glm::length(flat);
    if (!(len > 0.0f)) return 0.0f;
    return std::atan2(-flat.x / len, -flat.y / len);
}

}  // namespace races
