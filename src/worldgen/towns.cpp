// Town sites, names and the plateaus they are levelled to.
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"

#include <array>
#include <cmath>
#include <string_view>

namespace worldgen {
namespace {

struct TownSite {
    float x, z, h0, score;
};

struct TownRole {
    TownKind kind;
    float radius;
    std::uint8_t culture;
};

// By index: the central town, two towns, the factory district, two villages.
constexpr std::array<TownRole, 6> roles{{
    {TownKind::Capital, 165.0f, 0},
    {TownKind::Town, 120.0f, 1},
    {TownKind::Town, 120.0f, 2},
    {TownKind::Factory, 110.0f, 0},
    {TownKind::Village, 85.0f, 3},
    {TownKind::Village, 85.0f, 4},
}};

constexpr std::array<std::string_view, 14> main_names{
    "Dorvelton",    "Mild Springs",    "Beige Hollow",   "Averageville",   "Port Adequate",
    "Lower Nothing", "Okayburg",       "Mediocre Falls", "Fine Point",     "Standard Heights",
    "Plain Junction", "Regular Bay",   "Sufficient Creek", "Moderate Meadows",
};

constexpr std::array<std::array<std::string_view, 3>, 4> culture_names{{
    {"Futsuu-machi", "Heibon-cho", "Futsuu Minato"},
    {"Villa Dorvele", "Porto Dorvele", "Santa Dorvelia"},
    {"Gewoondorp", "Doorsneedorp", "Dorvelhuizen"},
    {"Playa Dorvel", "Punda Dorvel", "Kaya Dorvel"},
}};

constexpr std::size_t max_towns = 6;

float towns_sample(const IslandBuild& b, float x, float z) { return b.heights[island_index(x, z)]; }

std::vector<TownSite> score_sites(IslandBuild& b) {
    std::vector<TownSite> sites;
    for (float z = -737.28f; z < 737.28f; z += 32.0f) {
        for (float x = -737.28f; x < 737.28f; x += 32.0f) {
            const float h0 = towns_sample(b, x, z);
            if (h0 < 5.0f || h0 >= 48.0f) continue;
            float cost = 0.0f;
            for (int k = 0; k < 12; ++k) {
                const float theta = static_cast<float>(k) / 12.0f * 6.2831855f;
                const float c = std::cos(theta);
                const float s = std::sin(theta);
                for (const float r : {35.0f, 70.0f, 110.0f}) {
                    const float h = towns_sample(b, x + c * r, z + s * r);
                    cost = (h < 1.5f ? cost + 50.0f : cost) + std::fabs(h - h0);
                }
            }
            cost = cost / 36.0f;
            const float u = b.stream.next_unit();
            const float score = (std::sqrt(x * x + z * z) * 0.0009765625f * 4.0f + cost) + u * 2.0f;
            sites.push_back({x, z, h0, score});
        }
    }
    std::stable_sort(sites.begin(), sites.end(), [](const TownSite& a, const TownSite& c) { return a.score < c.score; });
    return sites;
}

std::string_view culture_name(std::uint64_t seed, std::size_t n, std::size_t table) {
    const auto s = static_cast<std::uint32_t>(seed);
    std::uint32_t h = (s ^ (s >> 16)) ^ (static_cast<std::uint32_t>(n) * 7919u);
    h = h * 0x7FEB352Du;
    h = h ^ (h >> 15);
    h = h * 0x846CA68Bu;
    h = h ^ (h >> 16);
    return culture_names[table][h % 3];
}

void add_levelling(IslandBuild& b, const Town& town) {
    const float big = town.radius + 60.0f;
    for_each_cell(cell_box(island_grid, town.centre - big, town.centre + big), [&](std::size_t c, std::size_t r) {
        const float dx = cell_centre(c) - town.centre.x;
        const float dz = cell_centre(r) - town.centre.y;
        const float d = std::sqrt(dx * dx + dz * dz);
        if (!(d <= big)) return;
        const float w = smooth(big, town.radius, d);
        const std::size_t i = r * island_cells + c;
        if (b.level_weight[i] < w) {
            b.level_weight[i] = w;
            b.level_target[i] = town.base_height;
        }
    });
}

}  // namespace

void place_towns(IslandBuild& b) {
    const std::vector<TownSite> sites = score_sites(b);

    std::array<std::string_view, 14> names = main_names;
    for (std::size_t i = 13; i >= 1; --i) {
        const auto j = static_cast<std::size_t>(b.stream.next_u64() % (i + 1));
        std::swap(names[i], names[j]);
    }

    for (const TownSite& site : sites) {
        if (b.towns.size() >= max_towns) break;
        const glm::vec2 at{site.x, site.z};
        bool clear = true;
        for (const Town& t : b.towns)
            if (!(glm::length(t.centre - at) > 400.0f)) clear = false;
        if (!clear) continue;
        const std::size_t n = b.towns.size();
        Town town;
        town.kind = roles[n].kind;
        town.radius = roles[n].radius;
        town.culture = roles[n].culture;
        if (n == 0) {
            town.name = names[0];
        } else if (n == 3) {
            town.name = "Factory District 7";
        } else {
            const std::size_t table = n == 1 ? 0 : n == 2 ? 1 : n == 4 ? 2 : 3;
            town.name = culture_name(b.seed, n, table);
        }
        town.angle = b.stream.next_unit() * 1.5707964f;
        town.centre = at;
        town.base_height = std::max(site.h0, 4.0f);
        b.towns.push_back(std::move(town));
    }

    for (const Town& t : b.towns) add_levelling(b, t);
}

}  // namespace worldgen
