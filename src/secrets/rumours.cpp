// What the pedestrians know: a gnome, a landmark, a ramp, a secret or the wanted person, and
// which way to go for it.
#include <array>
#include <cmath>
#include <optional>
#include <span>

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

// The nearest spot whose bit is still clear (the first of equals), as `nearest_point` over
// them would give, without gathering them.
std::optional<glm::vec3> nearest_to_do(std::span<const glm::vec3> spots, std::uint64_t done, glm::vec3 to) {
    std::optional<glm::vec3> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < spots.size(); ++i) {
        if (i < 64 && (done >> i & 1)) continue;
        const float d = glm::length(spots[i] - to);
        if (!best || d < best_d) {
            best = spots[i];
            best_d = d;
        }
    }
    return best;
}

enum class Rumour : std::uint8_t { Gnome, Landmark, Ramp, Secret, Bounty };

// One line that could be said: what it is about and where that is. Only the one drawn is
// written out, so a talk formats one line however much is left to find.
struct RumourLine {
    Rumour kind = Rumour::Gnome;
    glm::vec3 target{0.0f};
    std::size_t index = 0;  // the landmark kind or the secret row
};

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
    // A gnome, five landmarks, a ramp, the secret twice and the bounty at most.
    std::array<RumourLine, 10> lines;
    std::size_t count = 0;
    auto offer = [&](Rumour kind, glm::vec3 target, std::size_t index) { lines[count++] = {kind, target, index}; };
    if (const auto gnome = nearest_to_do(views.gnome_spots, views.gnomes_found, speaker)) offer(Rumour::Gnome, *gnome, 0);
    if (views.landmarks)
        for (std::uint8_t k = 0; k < kLandmarkNames.size(); ++k) {
            if (views.sights_seen >> k & 1) continue;
            for (const landmarks::LandmarkSite& site : views.landmarks->sites) {
                if (eng::code_of(site.kind) != k) continue;
                offer(Rumour::Landmark, site.position, k);
                break;
            }
        }
    if (const auto ramp = nearest_to_do(views.stunt_sites, views.stunts_done, speaker)) offer(Rumour::Ramp, *ramp, 0);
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
            // Said twice as often as anything else.
            offer(Rumour::Secret, views.sites->positions[*best], *best);
            offer(Rumour::Secret, views.sites->positions[*best], *best);
        }
    }
    if (views.bounty) offer(Rumour::Bounty, *views.bounty, 0);
    if (count == 0) return std::nullopt;
    SplitMix64 step{state};
    const std::uint64_t pick = step.next_u64();
    state = step.state;

    const RumourLine& c = lines[std::size_t(pick % count)];
    const std::string where = phrase_to(speaker, c.target);
    switch (c.kind) {
        case Rumour::Gnome: return fmt::format("Psst. There's a gnome {}. It's been staring at my house.", where);
        case Rumour::Landmark:
            return fmt::format("Have you seen {}? It's {}. Life-changing. Slightly.", kLandmarkNames[c.index], where);
        case Rumour::Ramp: return fmt::format("There's a ramp {} of here. People fly off it. On purpose.", where);
        case Rumour::Secret: return fmt::format("I heard a rumour. \"{}\" Somewhere {}.", SITES[c.index].hint, where);
        case Rumour::Bounty: return fmt::format("That wanted person? I saw them {}. Go get 'em. Gently.", where);
    }
    return std::nullopt;
}

}  // namespace secrets
