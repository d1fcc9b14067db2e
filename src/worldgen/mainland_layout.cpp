// The mainland's layout step: its five towns on the flattest ground of the
// right side of the river, then the phases that settle them, in order.
#include "worldgen/mainland_build.h"

#include <cmath>
#include <string_view>

namespace mainland {
namespace {

using worldgen::Town;
using worldgen::TownKind;

struct TownRow {
    std::string_view name;
    TownKind kind;
    std::uint8_t culture;
    float radius;
};

constexpr std::uint8_t big_city = 5;
constexpr std::uint8_t desert_town = 6;

constexpr std::array<TownRow, 5> town_table{{
    {"Dorvel York", TownKind::Capital, big_city, 250.0f},
    {"Beige Estates", TownKind::Town, big_city, 140.0f},
    {"Dusty Dorvel", TownKind::Town, desert_town, 130.0f},
    {"Tumbleweed Junction", TownKind::Village, desert_town, 95.0f},
    {"Dorvel Oil Co.", TownKind::Factory, desert_town, 115.0f},
}};

struct Site {
    float x, z, h, roughness;
};

// The grid of 32 m points in the height band, each with how uneven the ground
// within 120 m is (and how wet).
std::vector<Site> candidate_sites(const worldgen::IslandLayout& layout) {
    std::vector<Site> out;
    for (int zi = -864; zi < 864; zi += 32)
        for (int xi = 1264; xi < 2832; xi += 32) {
            const auto x = static_cast<float>(xi);
            const auto z = static_cast<float>(zi);
            const float h = worldgen::height_at(layout, x, z);
            if (!(h >= 4.0f && h < 45.0f)) continue;
            float sum = 0.0f;
            for (int i = 0; i < 12; ++i) {
                const float angle = static_cast<float>(i) / 12.0f * 6.2831855f;
                const float c = std::cos(angle);
                const float s = std::sin(angle);
                for (const float d : {40.0f, 80.0f, 120.0f}) {
                    const float hd = worldgen::height_at(layout, x + d * c, z + d * s);
                    sum += std::fabs(hd - h);
                    if (hd < 1.5f) sum += 50.0f;
                }
            }
            out.push_back({x, z, h, sum / 36.0f});
        }
    return out;
}

bool eligible(std::size_t row, const Site& site, float r, std::uint32_t seed, const std::vector<Town>& placed) {
    const float e = site.x - 1024.0f;
    const float inland = e - coast_line(seed, site.z);
    const float east_of_river = e - river_line(seed, site.z);
    bool ok = false;
    switch (row) {
        case 0: ok = inland >= 180.0f && inland < 520.0f && std::fabs(site.z) < 560.0f && east_of_river < -(r + 150.0f); break;
        case 1: ok = inland > 140.0f && east_of_river < -(r + 110.0f); break;
        case 2: ok = east_of_river > r + 130.0f && e < 1560.0f - r; break;
        case 3: ok = east_of_river > r + 110.0f && e < 1640.0f - r; break;
        default: ok = east_of_river > r + 110.0f && e < 1600.0f - r; break;
    }
    if (!ok || !(std::fabs(site.z) < 1024.0f - r - 170.0f)) return false;
    for (const Town& t : placed)
        if (!(glm::length(t.centre - glm::vec2{site.x, site.z}) > t.radius + r + 240.0f)) return false;
    return true;
}

float score(std::size_t row, const Site& site, const std::vector<Town>& placed) {
    const glm::vec2 p{site.x, site.z};
    if (row == 1 && !placed.empty()) return site.roughness + 0.012f * glm::length(placed[0].centre - p);
    if (row == 3 && placed.size() >= 3) return site.roughness + -0.004f * glm::length(placed[2].centre - p);
    return site.roughness;
}

}  // namespace

SplitMix64 mainland_stream(std::uint64_t world_seed, std::uint64_t k) {
    constexpr std::uint64_t gamma = 0x9E3779B97F4A7C15ull;
    const std::uint64_t h = ((world_seed ^ 0x3A1ull) * 0x2545F4914F6CDD1Dull) ^ gamma;
    // The first draw is the mix of S_k + 2 gamma.
    return SplitMix64{(h ^ (k * 0x9E3779B9ull)) + gamma};
}

bool water_at(const worldgen::IslandLayout& layout, float x, float z) {
    return worldgen::height_at(layout, x, z) < 1.5f;
}

void place_mainland_towns(MainlandBuild& b) {
    const std::vector<Site> sites = candidate_sites(b.layout);
    for (std::size_t row = 0; row < town_table.size(); ++row) {
        const TownRow& t = town_table[row];
        const Site* best = nullptr;
        float best_score = 0.0f;
        for (const Site& site : sites) {
            if (!eligible(row, site, t.radius, b.seed, b.towns)) continue;
            const float s = score(row, site, b.towns);
            if (!best || worldgen::total_order_less(s, best_score)) {
                best = &site;
                best_score = s;
            }
        }
        if (!best) continue;
        SplitMix64 stream = mainland_stream(b.layout.seed, 100 + row);
        Town town;
        town.name = std::string(t.name);
        town.centre = {best->x, best->z};
        town.radius = t.radius;
        town.base_height = std::max(best->h, 4.0f);
        town.angle = stream.next_unit() * 1.5707964f;
        town.kind = t.kind;
        town.culture = t.culture;
        // Desert towns paint dry ground in their blocks; their cores are drawn to match.
        town.ground_style = t.culture == desert_town ? worldgen::GroundStyle::Dirt : worldgen::GroundStyle::Grass;
        b.towns.push_back(std::move(town));
    }
}

void flatten_mainland_towns(MainlandBuild& b) {
    worldgen::IslandLayout& layout = b.layout;
    const auto last_col = static_cast<std::int64_t>(layout.grid_width) - 1;
    const auto last_row = static_cast<std::int64_t>(layout.grid_rows) - 1;
    for (const Town& t : b.towns) {
        const float reach = t.radius + 60.0f;
        const auto lo = [](float v) { return eng::saturating_cast<std::int64_t>(std::floor((v + 1024.0f) / 2.0f)); };
        const auto hi = [](float v) { return eng::saturating_cast<std::int64_t>(std::ceil((v + 1024.0f) / 2.0f)); };
        const std::int64_t r0 = std::max<std::int64_t>(0, lo(t.centre.y - reach));
        const std::int64_t r1 = std::min(last_row, hi(t.centre.y + reach));
        const std::int64_t c0 = std::max<std::int64_t>(1025, lo(t.centre.x - reach));
        const std::int64_t c1 = std::min(last_col, hi(t.centre.x + reach));
        for (std::int64_t r = r0; r <= r1; ++r)
            for (std::int64_t c = c0; c <= c1; ++c) {
                const glm::vec2 p{worldgen::cell_centre(static_cast<std::size_t>(c)),
                                  worldgen::cell_centre(static_cast<std::size_t>(r))};
                const float w = worldgen::smooth((reach - glm::length(p - t.centre)) / 60.0f);
                if (!(w > 0.0f)) continue;
                float& h = layout.heights[static_cast<std::size_t>(r) * layout.grid_width + static_cast<std::size_t>(c)];
                h = h + w * (t.base_height - h);
            }
    }
}

void lay_out_mainland(worldgen::IslandLayout& layout, std::uint32_t noise_seed, const worldgen::GenOptions& options) {
    MainlandBuild b{layout};
    b.seed = noise_seed;
    b.first_town = layout.towns.size();
    worldgen::timed(options, "mainland towns", [&] { place_mainland_towns(b); });
    if (b.towns.empty()) return;
    worldgen::timed(options, "mainland flattening", [&] { flatten_mainland_towns(b); });
    worldgen::timed(options, "mainland roads", [&] { lay_mainland_roads(b); });
    worldgen::timed(options, "mainland airport", [&] { place_strait_airport(b); });
    worldgen::timed(options, "mainland streets", [&] { lay_streets_and_settle(b); });
    worldgen::timed(options, "mainland ground", [&] {
        grade_mainland_ground(b);
        paint_mainland_ground(b);
    });
    b.first_lot = layout.lots.size();
    worldgen::timed(options, "mainland lots", [&] {
        lay_out_mainland_lots(b);
        level_mainland_lots(b);
    });

    layout.towns.insert(layout.towns.end(), b.towns.begin(), b.towns.end());
    layout.roads.insert(layout.roads.end(), std::make_move_iterator(b.roads.begin()),
                        std::make_move_iterator(b.roads.end()));
    layout.roads.insert(layout.roads.end(), std::make_move_iterator(b.streets.begin()),
                        std::make_move_iterator(b.streets.end()));
}

}  // namespace mainland
