// Where the coaster goes: round the big wheel first, then round the largest towns, on level
// dry ground that nothing else stands on.
#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "coaster/coaster.h"
#include "site_search/site_search.h"

namespace coaster {
namespace {

constexpr int kTries = 160;
constexpr std::size_t kTowns = 5;
constexpr float kLowest = 1.0f;
constexpr float kSpread = 4.0f;
// The clearance box covers the circuit's local extent, x -10..80 m and z -3..32 m.
constexpr glm::vec3 kClearHalf{46.0f, 7.0f, 19.0f};
constexpr glm::vec3 kClearCentre{35.0f, 8.0f, 14.5f};

}  // namespace

std::vector<Centre> search_centres(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites) {
    std::vector<Centre> out;
    for (const landmarks::LandmarkSite& s : sites.sites)
        if (s.kind == landmarks::LandmarkKind::FerrisWheel) {
            out.push_back({{s.position.x, s.position.z}, 0.0f, true});
            break;
        }
    std::vector<const worldgen::Town*> towns;
    for (const worldgen::Town& t : layout.towns) towns.push_back(&t);
    std::stable_sort(towns.begin(), towns.end(),
                     [](const worldgen::Town* a, const worldgen::Town* b) { return a->radius > b->radius; });
    for (std::size_t i = 0; i < towns.size() && i < kTowns; ++i) out.push_back({towns[i]->centre, towns[i]->radius, false});
    return out;
}

std::optional<Site> find_site(const worldgen::IslandLayout& layout, const landmarks::LandmarkSites& sites,
                              const Blocked& blocked) {
    SplitMix64 rng = site_search::draws(layout.seed, kSiteSalt);
    for (const Centre& c : search_centres(layout, sites)) {
        for (int k = 0; k < kTries; ++k) {
            const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
            const float a = glm::two_pi<float>() * u1;
            const float r = c.wheel ? 45.0f + 175.0f * u2 : c.town_radius * (0.8f + 0.7f * u2);
            const glm::vec2 at = c.at + r * glm::vec2(std::cos(a), std::sin(a));
            const glm::quat turn = glm::angleAxis(glm::two_pi<float>() * u3, glm::vec3(0.0f, 1.0f, 0.0f));
            float lowest = 0.0f, highest = 0.0f;
            bool ok = true;
            for (int i = 0; i < 10 && ok; ++i)
                for (int j = 0; j < 6 && ok; ++j) {
                    const glm::vec3 p = glm::vec3(at.x, 0.0f, at.y) +
                                        turn * glm::vec3(10.0f * float(i) - 10.0f, 0.0f, 7.0f * float(j) - 3.0f);
                    const float h = worldgen::height_at(layout, p.x, p.z);
                    if (h < kLowest || !site_search::cell_free(layout, p.x, p.z)) {
                        ok = false;
                        break;
                    }
                    if (i == 0 && j == 0) lowest = highest = h;
                    lowest = std::min(lowest, h);
                    highest = std::max(highest, h);
                }
            if (!ok || !site_search::level_enough(lowest, highest, kSpread)) continue;
            const glm::vec3 base{at.x, highest, at.y};
            if (blocked(kClearHalf, base + turn * kClearCentre, turn)) continue;
            return Site{base, turn};
        }
    }
    return std::nullopt;
}

}  // namespace coaster
