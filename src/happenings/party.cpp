#include "happenings/party.h"

#include <algorithm>
#include <cmath>

#include "happenings/helpers.h"
#include "sky/sky.h"
#include "worldgen/queries.h"

namespace happenings {
namespace {

constexpr float kBeatEvery = 0.25f;
constexpr float kPeak = 900000.0f;
constexpr double kLineEvery = 11.0;

double wrap(double x, double m) {
    double r = std::fmod(x, m);
    if (r < 0.0) r += m;
    return r;
}

}  // namespace

bool party_night(float day) { return sky::sun_height(day) < 0.05f; }

float disco_level(bool night, float beat_timer) {
    if (!night) return 0.0f;
    return (0.45f + 0.55f * std::exp(-9.0f * (kBeatEvery - std::max(beat_timer, 0.0f)))) * kPeak;
}

glm::vec3 disco_light_position(int i, double t, glm::vec3 floor) {
    const double turn = (0.9 + 0.25 * i) * t * (i % 2 == 1 ? -1.0 : 1.0);
    const double a = i * (kPi / 2.0) + turn;
    return {floor.x + 3.4f * static_cast<float>(std::cos(a)), floor.y + 3.4f,
            floor.z + 3.4f * static_cast<float>(std::sin(a))};
}

std::optional<bool> beat_step(Beat& b, float dt) {
    b.timer -= dt;
    if (b.timer > 0.0f) return std::nullopt;
    b.timer = kBeatEvery;
    const std::uint32_t c = b.count++;
    return c % 2 == 0;
}

DanceMove dance_move(float phase, double t, float dt) {
    DanceMove m;
    const double s = 2.2 * t + phase;
    m.facing = static_cast<float>(0.8 * s);
    if (std::isfinite(s)) {
        const double k = wrap(std::trunc(s), 3.0);
        if (k < 1.0) m.arm = 0;
        else if (k < 2.0) m.arm = 1;
    }
    m.hop = std::sin(2.0 * s) > 0.97;
    if (wrap(phase * 7.0 + t, kLineEvery) < dt) {
        const double turn = std::floor(phase + t / kLineEvery);
        m.cheer = std::isfinite(turn) && wrap(turn, 2.0) == 1.0;
    }
    return m;
}

bool dance_counts(bool partied, bool night, std::optional<glm::vec3> player, glm::vec3 floor) {
    return !partied && night && player && glm::distance(*player, floor) < kDanceFloorReach;
}

std::optional<std::size_t> party_town(const worldgen::IslandLayout& layout, glm::vec3 player) {
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        const worldgen::Town& t = layout.towns[i];
        if (glm::length(t.centre - glm::vec2(player.x, player.z)) < t.radius + 30.0f) return i;
    }
    const std::optional<worldgen::TownDistance> near = worldgen::nearest_town(layout, player.x, player.z);
    if (!near) return std::nullopt;
    return near->town;
}

std::optional<glm::vec3> stage_spot(const worldgen::IslandLayout& layout, const worldgen::Town& town, SplitMix64& rng,
                                    const std::function<bool(glm::vec3 size, glm::vec3 centre)>& blocked) {
    for (int i = 0; i < kStageTries; ++i) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        const float a = u1 * 2.0f * kPi, r = std::sqrt(u2) * 0.7f * town.radius;
        const float x = town.centre.x + r * std::cos(a), z = town.centre.y + r * std::sin(a);
        const float h = worldgen::height_at(layout, x, z);
        if (worldgen::ground_kind_at(layout, x, z) == worldgen::GroundKind::Road) continue;
        const float dx = worldgen::height_at(layout, x - 2.0f, z) - worldgen::height_at(layout, x + 2.0f, z);
        const float dz = worldgen::height_at(layout, x, z - 2.0f) - worldgen::height_at(layout, x, z + 2.0f);
        if (!(4.0f / std::sqrt(dx * dx + dz * dz + 16.0f) > 0.95f)) continue;
        if (blocked(glm::vec3(14.0f, 4.0f, 14.0f), glm::vec3(x, h + 2.2f, z))) continue;
        return glm::vec3(x, h, z);
    }
    return std::nullopt;
}

float stage_height(float ground, std::optional<float> hit_distance) {
    return hit_distance ? ground + 30.0f - *hit_distance : ground;
}

glm::vec3 mirror_ball_offset(glm::quat stage) { return stage * glm::vec3(0.0f, 4.5f, -1.2f); }

glm::vec3 dance_floor(glm::vec3 stage, glm::quat rotation) {
    glm::vec3 z = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const float len = glm::length(z);
    if (len > 0.0f) z /= len;
    return stage - kFloorAhead * z;
}

std::string party_headline(const std::string& town) { return "STREET PARTY IN " + town; }

}  // namespace happenings
