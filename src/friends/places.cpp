// Where the regulars stand and how they stroll about it.
#include <cmath>
#include <numbers>

#include "friends/friends.h"

namespace friends {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr std::uint8_t kFieldGround = 7;
constexpr int kFieldTries = 200;

enum class Spot : std::uint8_t { Town, Career, Venue, Field };
struct SpotRule {
    Spot spot;
    std::uint8_t kind = 0;
    glm::vec2 offset{0.0f};
};
constexpr SpotRule kSpots[kFriendCount] = {
    {Spot::Town}, {Spot::Town}, {Spot::Career, 0, {4.0f, 3.0f}}, {Spot::Venue, 2, {12.0f, 0.0f}}, {Spot::Field},
    {Spot::Town}, {Spot::Town}, {Spot::Town}, {Spot::Career, 4, {4.0f, 3.0f}}, {Spot::Town},
};

struct Stream {
    std::uint64_t state;
    float next() {
        state += 0x9e3779b97f4a7c15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<float>(z >> 40) * 0x1p-24f;
    }
};

std::size_t cell(float v, std::size_t count) {
    const float c = std::round((v + 1024.0f) * 0.5f);
    if (!(c > 0.0f)) return 0;
    return std::min(static_cast<std::size_t>(c), count - 1);
}

std::optional<glm::vec2> first_of(std::optional<std::span<const Site>> list, const SpotRule& rule) {
    if (!list) return std::nullopt;
    for (const Site& s : *list)
        if (s.kind == rule.kind) return glm::vec2(s.at.x, s.at.z) + rule.offset;
    return std::nullopt;
}

}  // namespace

std::array<Placement, kFriendCount> place_friends(const worldgen::IslandLayout& layout,
                                                  std::optional<std::span<const Site>> careers,
                                                  std::optional<std::span<const Site>> venues) {
    std::array<Placement, kFriendCount> out{};
    if (layout.towns.empty()) return out;
    Stream rng{layout.seed ^ 0x9e3779b97f4a8d3bull};
    const bool has_grid = layout.grid_width > 0 && layout.grid_rows > 0 &&
                          layout.ground_kinds.size() >= layout.grid_width * layout.grid_rows;
    for (std::size_t i = 0; i < kFriendCount; ++i) {
        const SpotRule& rule = kSpots[i];
        std::optional<glm::vec2> spot;
        if (rule.spot == Spot::Career) spot = first_of(careers, rule);
        if (rule.spot == Spot::Venue) spot = first_of(venues, rule);
        if (rule.spot == Spot::Field) {
            for (int k = 0; k < kFieldTries && !spot; ++k) {
                const float x = rng.next() * 1433.6f - 716.8f;
                const float z = rng.next() * 1433.6f - 716.8f;
                if (!has_grid) continue;
                const std::size_t c = cell(x, layout.grid_width), r = cell(z, layout.grid_rows);
                if (eng::code_of(layout.ground_kinds[r * layout.grid_width + c]) == kFieldGround) spot = glm::vec2(x, z);
            }
        }
        if (!spot) {
            const worldgen::Town& town = layout.towns[std::min(i % 5, layout.towns.size() - 1)];
            const float a = rng.next(), b = rng.next();
            const float r = std::sqrt(b) * town.radius * 0.5f;
            spot = town.centre + r * glm::vec2(std::cos(kTau * a), std::sin(kTau * a));
        }
        out[i].at = {spot->x, worldgen::height_at(layout, spot->x, spot->y), spot->y};
        out[i].facing = kTau * rng.next();
    }
    return out;
}

Stroll wander(std::size_t i, Haunt& haunt, glm::vec3 at, glm::vec3 velocity, float dt, double elapsed) {
    const bool jogger = i == 0;
    const float speed = jogger ? 4.2f : 1.4f;
    haunt.timer -= dt;
    if (haunt.timer <= 0.0f) {
        const float radius = jogger ? 30.0f : 7.0f;
        haunt.timer = jogger ? 4.0f : 5.0f + std::fmod(1.7f * static_cast<float>(i), 6.0f);
        const float theta =
            static_cast<float>((0.11 * static_cast<double>(i) + 0.37) * elapsed + static_cast<double>(i));
        haunt.goal = haunt.home + glm::vec3(radius * std::cos(theta), 0.0f, radius * std::sin(theta));
    }
    const glm::vec2 d(haunt.goal.x - at.x, haunt.goal.z - at.z);
    const float distance = glm::length(d);
    Stroll out;
    out.velocity = velocity;
    if (distance > 0.8f) {
        out.velocity.x = d.x / distance * speed;
        out.velocity.z = d.y / distance * speed;
        out.facing = std::atan2(-d.x, -d.y);
    } else {
        out.velocity.x *= 0.85f;
        out.velocity.z *= 0.85f;
    }
    return out;
}

}  // namespace friends
