// What the pedestrians know: a gnome, a landmark, a ramp, a secret or the wanted person, and
// which way to go for it.
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "secrets/helpers.h"
#include "secrets/secrets.h"

namespace secrets {
namespace {

constexpr std::array<std::string_view, 8> kCompass{"north", "north-east", "east", "south-east",
                                                   "south", "south-west", "west", "north-west"};
constexpr std::array<std::string_view, 5> kLandmarkNames{
    "The Lighthouse of Mild Concern", "The Wind Farm (it farms wind)", "The Old Windmill (still grinding)",
    "The Wheel of Mild Fun", "The Giant Donut (not edible)"};

std::string phrase_to(glm::vec3 speaker, glm::vec3 target) {
    return place_phrase({speaker.x, speaker.z}, {target.x, target.z});
}

// The spots whose bit is still clear, in list order.
std::vector<glm::vec3> still_to_do(std::span<const glm::vec3> spots, std::uint64_t done) {
    std::vector<glm::vec3> out;
    for (std::size_t i = 0; i < spots.size(); ++i)
        if (i >= 64 || !(done >> i & 1)) out.push_back(spots[i]);
    return out;
}

}  // namespace

std::string place_phrase(glm::vec2 speaker, glm::vec2 target) {
    const float dx = target.x - speaker.x, dz = target.y - speaker.y;
    const float turns = std::round(std::atan2(dx, -dz) / (kPi / 4.0f));
    const std::int64_t sector = eng::saturating_cast<std::int64_t>(turns);  // NaN gives 0
    const std::string_view word = kCompass[std::size_t(((sector % 8) + 8) % 8)];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d > 1000.0f) return fmt::format("{}, a good {:.1f} km", word, d / 1000.0f);
    const float metres = std::max(std::round(d / 50.0f) * 50.0f, 50.0f);
    return fmt::format("{}, about {} m", word, eng::saturating_cast<std::int64_t>(metres));
}

glm::vec3 nearest_point(std::vector<glm::vec3> points, glm::vec3 start, glm::vec3 to) {
    glm::vec3 best = start;
    float best_d = glm::length(start - to);
    for (const glm::vec3& p : points) {
        const float d = glm::length(p - to);
        if (d < best_d) {
            best = p;
            best_d = d;
        }
    }
    return best;
}

std::optional<std::string> gossip_hint(glm::vec3 speaker, const GossipViews& views, std::uint64_t& state) {
    std::vector<std::string> lines;
    if (const std::vector<glm::vec3> gnomes = still_to_do(views.gnome_spots, views.gnomes_found); !gnomes.empty())
        lines.push_back(fmt::format("Psst. There's a gnome {}. It's been staring at my house.",
                                    phrase_to(speaker, nearest_point(gnomes, gnomes.front(), speaker))));
    if (views.landmarks)
        for (std::uint8_t k = 0; k < kLandmarkNames.size(); ++k) {
            if (views.sights_seen >> k & 1) continue;
            for (const landmarks::LandmarkSite& site : views.landmarks->sites) {
                if (eng::code_of(site.kind) != k) continue;
                lines.push_back(fmt::format("Have you seen {}? It's {}. Life-changing. Slightly.", kLandmarkNames[k],
                                            phrase_to(speaker, site.position)));
                break;
            }
        }
    if (const std::vector<glm::vec3> ramps = still_to_do(views.stunt_sites, views.stunts_done); !ramps.empty())
        lines.push_back(fmt::format("There's a ramp {} of here. People fly off it. On purpose.",
                                    phrase_to(speaker, nearest_point(ramps, ramps.front(), speaker))));
    if (views.sites) {
        std::optional<std::size_t> best;
        float best_d = 0.0f;
        for (std::size_t i = 0; i < views.sites->positions.size() && i < kSiteCount; ++i) {
            if (views.secrets_found >> i & 1) continue;
            const float d = glm::length(views.sites->positions[i] - speaker);
            if (!best || d < best_d) {
                best = i;
                best_d = d;
            }
        }
        if (best) {
            const std::string line = fmt::format("I heard a rumour. \"{}\" Somewhere {}.", SITES[*best].hint,
                                                 phrase_to(speaker, views.sites->positions[*best]));
            // Said twice as often as anything else.
            lines.push_back(line);
            lines.push_back(line);
        }
    }
    if (views.bounty)
        lines.push_back(
            fmt::format("That wanted person? I saw them {}. Go get 'em. Gently.", phrase_to(speaker, *views.bounty)));
    if (lines.empty()) return std::nullopt;
    SplitMix64 step{state};
    const std::uint64_t pick = step.next_u64();
    state = step.state;
    return lines[std::size_t(pick % lines.size())];
}

}  // namespace secrets
