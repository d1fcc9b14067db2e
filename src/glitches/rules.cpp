#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "engine/numeric.h"
#include "glitches/glitches.h"
#include "known_issues/known_issues.h"

namespace glitches {

std::uint64_t clock_seed(double elapsed_secs, std::uint64_t salt) {
    return eng::saturating_cast<std::uint64_t>(elapsed_secs * 1000.0) ^ salt;
}

glm::vec3 random_unit(::SplitMix64& rng) {
    for (;;) {
        const float x = 2.0f * rng.next_unit() - 1.0f;
        const float y = 2.0f * rng.next_unit() - 1.0f;
        const float z = 2.0f * rng.next_unit() - 1.0f;
        const float l2 = x * x + y * y + z * z;
        if (l2 > 0.0001f && l2 <= 1.0f) return glm::vec3(x, y, z) / std::sqrt(l2);
    }
}


std::string issue_number(std::uint8_t id) { return fmt::format("{:03}", static_cast<unsigned>(id) + 1u); }

void write_card_header(std::string& out, std::uint8_t id, std::uint32_t found) {
    out.clear();
    const unsigned number = static_cast<unsigned>(id) + 1u;
    fmt::format_to(std::back_inserter(out), "KNOWN ISSUE #{:03} DISCOVERED        {}/{}", number, found, kFeatureCount);
}

void write_card_status(std::string& out, std::uint8_t id) {
    // The card promises more than the $150 the find pays: that is the joke.
    const std::string_view status = id < known_issues::kIssueCount ? known_issues::KNOWN_ISSUES[id].status : "UNKNOWN";
    out.clear();
    fmt::format_to(std::back_inserter(out), "STATUS: {}        +$250", status);
}

float card_scale(float t, float duration) {
    const float a = std::min(t / 0.35f, 1.0f) - 1.0f;
    const float pop = 0.5f + 0.5f * (1.0f + 1.9f * a * a + 2.9f * a * a * a);
    const float b = std::clamp((t - (duration - 0.25f)) * 4.0f, 0.0f, 1.0f);
    const float out = 1.0f + 1.7f * b * b - 2.7f * b * b * b;
    return std::max(std::min(pop, out), 0.001f);
}

float card_alpha(float t, float duration) { return std::clamp((duration - t) / 0.4f, 0.0f, 1.0f); }

BarLook glitch_bar(std::uint32_t index, std::uint32_t k) {
    static constexpr std::array<glm::vec4, 4> kColours{{{1.0f, 0.0f, 1.0f, 0.45f},
                                                        {0.0f, 1.0f, 1.0f, 0.45f},
                                                        {1.0f, 1.0f, 1.0f, 0.3f},
                                                        {0.1f, 1.0f, 0.2f, 0.3f}}};
    const std::uint32_t h = mix32((index * 104729u + 104729u) ^ (k * 7919u));
    const float u = static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
    if (u < 0.3f) return {};
    return BarLook{true, u * 100.0f, u * 26.0f + 2.0f, (u - 0.5f) * 80.0f, kColours[h % 4]};
}

std::string_view flop_caption(float x) {
    static constexpr std::array<std::string_view, 4> kCaptions{"*FLOP*", "GRAVITY CHECK", "I MEANT TO DO THAT",
                                                               "TACTICAL FLOP"};
    return kCaptions[eng::saturating_cast<std::uint64_t>(10.0f * std::abs(x)) % kCaptions.size()];
}

std::optional<std::string_view> patch_note(std::uint8_t kind) {
    static constexpr std::array<std::string_view, 6> kNotes{
        "Fixed pedestrians walking too dorvelly.",
        "Increased head resolution by 240%.",
        "Removed bones from all characters to reduce download size.",
        "Cows now support multiplayer. Hit one to find out.",
        "Upgraded the physics engine to v0.0.1-kraken.",
        "Wheels are now sold separately. Some of them escaped.",
    };
    if (kind >= kNotes.size()) return std::nullopt;
    return kNotes[kind];
}

float hotfix_duration(std::uint8_t kind) { return kind == 4 ? 40.0f : 60.0f; }

std::uint8_t random_hotfix(::SplitMix64& rng, std::uint8_t last) {
    for (;;) {
        const auto k = static_cast<std::uint8_t>(rng.next_u64() % 6u);
        if (k != last) return k;
    }
}

glm::vec2 helicopter_direction(glm::vec2 move, float yaw) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    const glm::vec2 d(move.x * c - move.y * s, -move.x * s - move.y * c);
    const float l = glm::length(d);
    return l > 0.0f && std::isfinite(l) ? d / l : glm::vec2(0.0f);
}

}  // namespace glitches
