// The airport's runway site and the islets off the island's corners.
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/island_state.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace worldgen {
namespace {

float sample(const IslandBuild& b, glm::vec2 p) { return b.heights[island_index(p.x, p.y)]; }

struct IsletSite {
    glm::vec2 corner;
    glm::vec2 bridge_start;
    float cost;
    glm::vec2 landing;
};

std::optional<IsletSite> islet_site(const IslandBuild& b, glm::vec2 p) {
    for (int k = 0; k < 24; ++k) {
        const float theta = static_cast<float>(k) / 24.0f * 6.2831855f;
        const glm::vec2 q{p.x + std::cos(theta) * 205.0f, p.y + std::sin(theta) * 205.0f};
        if (!(sample(b, q) <= -2.0f)) return std::nullopt;
    }
    for (const Town& t : b.towns)
        if (t.radius + 165.0f + 150.0f > glm::length(t.centre - p)) return std::nullopt;
    if (glm::length(b.airport.centre - p) < 545.0f) return std::nullopt;

    const glm::vec2 dir = (-1.0f / glm::length(p)) * p;
    const glm::vec2 bridge = dir * 165.0f * 0.36f + p;
    int land = 0;
    glm::vec2 q{0.0f};
    for (int i = 0; i < 140 && land < 5; ++i) {
        q = (static_cast<float>(i * 4) + 108.9f) * dir + bridge;
        land = sample(b, q) > 2.0f ? land + 1 : 0;
    }
    if (land < 5) return std::nullopt;
    const glm::vec2 landing = q - dir * 16.0f;
    float highest = 0.0f;
    for (int j = 0; j <= 56; j += 8) highest = std::max(highest, sample(b, landing + dir * static_cast<float>(j)));
    if (highest > 22.0f) return std::nullopt;
    return IsletSite{p, bridge, glm::length(bridge - landing) + highest * 6.0f, landing};
}

void raise_islet(IslandBuild& b, const Islet& islet) {
    const std::uint32_t ns = b.shape.noise_seed;
    const auto n = [ns](float u, float v, std::uint32_t k) { return noise2(u, v, ns + k); };
    const glm::vec2 p = islet.centre;
    const std::optional<glm::vec2> away = unit_of(islet.bridge_start - p);
    const glm::vec2 offset = away ? *away * 165.0f * 0.38f : glm::vec2{62.7f, 0.0f};
    const glm::vec2 hollow = p - offset;

    for_each_cell(cell_box(island_grid, p - 264.0f, p + 264.0f), [&](std::size_t c, std::size_t r) {
        const float x = cell_centre(c);
        const float z = cell_centre(r);
        const float dx = x - p.x;
        const float dz = z - p.y;
        const float wobble = n(x * 0.011f, z * 0.011f, 900);
        const float t = std::sqrt(dx * dx + dz * dz) / ((wobble * 0.09f + 1.0f) * 165.0f);
        float e = 3.2f;
        if (islet.kind == IsletKind::Dunes) {
            const float g = n(x * 0.018f, z * 0.018f, 901);
            const float ridge =
                std::pow(std::sin(g * 2.2f + (dx * 0.8f + dz * 0.6f) * 0.085f) * 0.5f + 0.5f, 2.2f) * 5.0f;
            e = smooth(0.86f, 0.55f, t) * ridge * smooth(0.12f, 0.3f, t) + 3.2f;
        } else if (islet.kind == IsletKind::Chilly) {
            const float u = x * 0.011f;
            const float v = z * 0.011f;
            float f = ((0.0f + n(u, v, 902)) + 0.5f * n(2.0f * u, 2.0f * v, 1915) +
                       0.25f * n(4.0f * u, 4.0f * v, 2928)) /
                      1.75f;
            f = std::max(f, -0.2f) * 14.0f;
            const float hill = smooth(0.75f, 0.1f, t) * 7.0f + smooth(0.9f, 0.4f, t) * f;
            const float q = smooth(0.85f, 1.4f, glm::length(glm::vec2{x, z} - hollow) / 36.0f);
            e = (hill + 3.2f - 3.6f) * q + 3.6f;
        }
        if (t >= 0.8f && t < 1.0f) {
            e = e + smooth(0.8f, 1.0f, t) * (0.5f - e);
        } else if (t >= 1.0f) {
            e = smooth(1.0f, 1.5f, t) * -28.5f + 0.5f;
        }
        float& h = b.heights[r * island_cells + c];
        if (e > h) h = e;  // the higher surface wins; a NaN surface keeps the ground
    });
}

}  // namespace

void place_airport(IslandBuild& b) {
    float best = std::numeric_limits<float>::max();
    float best_mean = 0.0f;
    // Every attempt draws three values, so what follows never depends on the outcome.
    for (int attempt = 0; attempt < 400; ++attempt) {
        const float theta = b.stream.next_unit() * 6.2831855f;
        const float r = std::sqrt(b.stream.next_unit()) * 665.6f;
        const float phi = b.stream.next_unit() * 3.1415927f;
        const glm::vec2 c{r * std::cos(theta), r * std::sin(theta)};
        bool clear = true;
        for (const Town& t : b.towns)
            if (t.radius + 330.0f > glm::length(t.centre - c)) clear = false;
        if (!clear) continue;
        const glm::vec2 axis{std::cos(phi), std::sin(phi)};
        std::array<float, 13> h{};
        bool dry = true;
        float sum = 0.0f;
        for (int k = -6; k <= 6; ++k) {
            const float v = sample(b, c + axis * static_cast<float>(k * 48));
            h[static_cast<std::size_t>(k + 6)] = v;
            sum += v;
            if (v < 1.0f) dry = false;
        }
        const float mean = sum / 13.0f;
        if (mean < 4.0f || !dry) continue;
        float spread = 0.0f;
        for (const float v : h) spread += std::fabs(v - mean);
        const float cost = mean * 0.2f + spread;
        if (cost < best) {
            best = cost;
            b.airport.centre = c;
            b.airport.angle = phi;
            best_mean = mean;
        }
    }
    b.airport.level = std::max(best_mean, 4.0f);

    const Airport& a = b.airport;
    const float sp = std::sin(a.angle);
    const float cp = std::cos(a.angle);
    for_each_cell(cell_box(island_grid, a.centre - 350.0f, a.centre + 350.0f), [&](std::size_t c, std::size_t r) {
        const float dx = cell_centre(c) - a.centre.x;
        const float dz = cell_centre(r) - a.centre.y;
        const float u = dz * sp + dx * cp;
        const float v = dz * cp - dx * sp;
        const float w = smooth(340.0f, 270.0f, std::fabs(u)) * smooth(87.0f, 29.0f, std::fabs(v));
        const std::size_t i = r * island_cells + c;
        if (w > 0.0f && w > b.level_weight[i]) {
            b.level_weight[i] = w;
            b.level_target[i] = a.level;
        }
    });
}

void blend_levelling(IslandBuild& b) {
    for (std::size_t i = 0; i < b.heights.size(); ++i) {
        const float w = b.level_weight[i];
        if (w > 0.0f) b.heights[i] = b.heights[i] + w * (b.level_target[i] - b.heights[i]);
    }
    // No later phase reads them.
    b.level_weight = {};
    b.level_target = {};
}

void raise_islets(IslandBuild& b) {
    constexpr std::array<glm::vec2, 4> corners{{{815.0f, 815.0f}, {-815.0f, 815.0f}, {815.0f, -815.0f}, {-815.0f, -815.0f}}};
    std::vector<IsletSite> sites;
    for (const glm::vec2 p : corners)
        if (auto site = islet_site(b, p)) sites.push_back(*site);
    std::stable_sort(sites.begin(), sites.end(), [](const IsletSite& a, const IsletSite& c) { return a.cost < c.cost; });
    // The cheapest corner gets the speedway, the next the dunes, the third the chilly isle.
    constexpr std::array<IsletKind, 3> kinds{IsletKind::Speedway, IsletKind::Dunes, IsletKind::Chilly};
    for (std::size_t k = 0; k < sites.size() && k < kinds.size(); ++k) {
        Islet islet;
        islet.centre = sites[k].corner;
        islet.bridge_start = sites[k].bridge_start;
        islet.landing = sites[k].landing;
        islet.kind = kinds[k];
        raise_islet(b, islet);
        b.islets.push_back(islet);
    }
}

}  // namespace worldgen
