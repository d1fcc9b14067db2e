#include "gnome_spots/gnome_spots.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "noise/noise.h"
#include "worldgen/queries.h"

namespace gnomes {
namespace {

constexpr std::size_t kFromLots = 14;
constexpr std::size_t kBridgeListCap = 25;  // a bridge joins only while the list holds this many or fewer
constexpr int kHilltopDraws = 4000;
constexpr std::size_t kHilltops = 6;
constexpr int kFillTries = 40000;

struct Spots {
    std::vector<HiddenSpot> list;

    bool free_at(float x, float z, float d) const {
        return std::all_of(list.begin(), list.end(), [&](const HiddenSpot& s) {
            const float dx = s.x - x, dz = s.z - z;
            return std::sqrt(dx * dx + dz * dz) > d;
        });
    }
    void add(float x, float z, bool ground_only) { list.push_back({x, z, ground_only}); }
};

// A point with x from one draw and z from the next, each uniform in [-half, half).
glm::vec2 random_point(SplitMix64& rng, float half) {
    const float x = rng.next_unit() * (2.0f * half) - half;
    const float z = rng.next_unit() * (2.0f * half) - half;
    return {x, z};
}

void from_lots(const worldgen::IslandLayout& layout, SplitMix64& rng, Spots& spots) {
    std::vector<std::size_t> order(layout.lots.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    for (std::size_t k = order.size(); k >= 2; --k) std::swap(order[k - 1], order[rng.next_u64() % k]);
    for (std::size_t i : order) {
        if (spots.list.size() >= kFromLots) break;
        const glm::vec2 c = layout.lots[i].centre;
        if (spots.free_at(c.x, c.y, 45.0f)) spots.add(c.x, c.y, false);
    }
}

void from_places(const worldgen::IslandLayout& layout, Spots& spots) {
    for (const worldgen::Place& p : layout.places)
        if (spots.free_at(p.position.x, p.position.y, 40.0f)) spots.add(p.position.x, p.position.y, false);
}

// Under the decks of bridges over dry land.
void under_bridges(const worldgen::IslandLayout& layout, Spots& spots) {
    for (const worldgen::Road& road : layout.roads)
        for (std::size_t i = 0; i < road.points.size(); i += 3) {
            const glm::vec3 p = road.points[i];
            const float ground = worldgen::height_at(layout, p.x, p.z);
            if (p.y - ground > 4.5f && ground > 0.4f && spots.list.size() <= kBridgeListCap &&
                spots.free_at(p.x, p.z, 80.0f))
                spots.add(p.x, p.z, true);
        }
}

void on_hilltops(const worldgen::IslandLayout& layout, SplitMix64& rng, Spots& spots) {
    struct Candidate {
        glm::vec2 at;
        float height;
    };
    std::vector<Candidate> points;
    points.reserve(kHilltopDraws);
    for (int i = 0; i < kHilltopDraws; ++i) {
        const glm::vec2 p = random_point(rng, 980.0f);
        points.push_back({p, worldgen::height_at(layout, p.x, p.y)});
    }
    std::stable_sort(points.begin(), points.end(), [](const Candidate& a, const Candidate& b) {
        return std::strong_order(a.height, b.height) > 0;
    });
    std::size_t added = 0;
    for (const Candidate& c : points) {
        if (added >= kHilltops) break;
        if (!spots.free_at(c.at.x, c.at.y, 150.0f)) continue;
        spots.add(c.at.x, c.at.y, true);
        ++added;
    }
}

// Beaches, woods and town corners first; anywhere only once those quotas are full.
void fill_at_random(const worldgen::IslandLayout& layout, SplitMix64& rng, Spots& spots) {
    int beach = 0, forest = 0, town = 0;
    const auto seed32 = static_cast<std::uint32_t>(layout.seed);
    for (int tries = 0; spots.list.size() < kGnomeCount && tries < kFillTries; ++tries) {
        const glm::vec2 p = random_point(rng, 990.0f);
        const float h = worldgen::height_at(layout, p.x, p.y);
        if (!(h > 0.4f)) continue;
        if (beach < 8 && h < 3.0f && worldgen::ground_kind_at(layout, p.x, p.y) == worldgen::GroundKind::Sand &&
            spots.free_at(p.x, p.y, 110.0f)) {
            spots.add(p.x, p.y, true);
            ++beach;
            continue;
        }
        if (forest < 8 && worldgen::forest_mask_at(seed32, p.x, p.y) > 0.8f && spots.free_at(p.x, p.y, 110.0f)) {
            spots.add(p.x, p.y, true);
            ++forest;
            continue;
        }
        if (town < 6) {
            const auto in_town = std::find_if(layout.towns.begin(), layout.towns.end(), [&](const worldgen::Town& t) {
                return glm::length(t.centre - p) < 0.8f * t.radius;
            });
            if (in_town != layout.towns.end() &&
                worldgen::ground_kind_at(layout, p.x, p.y) != worldgen::GroundKind::Road &&
                spots.free_at(p.x, p.y, 60.0f)) {
                spots.add(p.x, p.y, true);
                ++town;
                continue;
            }
        }
        if (beach >= 8 && forest >= 8 && town >= 6 && spots.free_at(p.x, p.y, 90.0f)) spots.add(p.x, p.y, false);
    }
}

}  // namespace

std::vector<HiddenSpot> place_gnome_spots(const worldgen::IslandLayout& layout) {
    SplitMix64 rng{layout.seed ^ 0x9E3779B91144121Bull};
    Spots spots;
    from_lots(layout, rng, spots);
    from_places(layout, spots);
    under_bridges(layout, spots);
    on_hilltops(layout, rng, spots);
    fill_at_random(layout, rng, spots);
    if (spots.list.size() > kGnomeCount) spots.list.resize(kGnomeCount);
    return std::move(spots.list);
}

}  // namespace gnomes
