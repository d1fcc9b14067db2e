// The pet's rules: its name, lines and hats, where it turns up, how it follows, and the horn.
#include <cmath>
#include <numbers>

#include "pets/pets.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/queries.h"

namespace pets {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;

// How high the pet wears each hat kind, by kind.
constexpr std::array<float, 14> kHatHeights{1.645f,  1.645f, 1.7075f, 1.645f,  1.67f,   1.6575f, 1.645f,
                                            1.6575f, 1.6575f, 1.645f, 1.62f,   1.6575f, 1.645f,  1.6325f};

constexpr std::array<HatRow, 14> hat_table() {
    std::array<HatRow, 14> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const wardrobe::HatRow& w = wardrobe::HATS[i];
        rows[i] = {w.name, w.colour, w.style,
                   w.style == 3 ? std::nullopt : std::optional<float>(kHatHeights[w.style])};
    }
    return rows;
}

float unit24(std::uint32_t bits) { return static_cast<float>(bits) * (1.0f / 16777216.0f); }

float wrap_pi(float a) {
    while (a > kPi) a -= kTau;
    while (a < -kPi) a += kTau;
    return a;
}

}  // namespace

std::string_view pet_name(std::uint64_t seed) { return PET_NAMES[(seed ^ 0x5EEDu) % PET_NAMES.size()]; }

const std::array<std::string_view, 12> MOO_LINES{
    "moo.", "MOO!", "moo? (are we there yet?)", "*chews thoughtfully*", "nice hat. we match.",
    "moo (translation: go faster)", "I love you (moo)", "moo moo moo moo moo", "*judges you silently*",
    "can we get snacks", "moo. (that was a good crash.)", "*happy tail wag*"};

const std::array<std::string_view, 8> HORN_REPLIES{"HEY!", "Beep beep to you too!", "I'm WALKING here!", "Rude.",
                                                   "*honks back*", "My ears!", "Was that for me?", "Okay okay!"};

const std::array<HatRow, 14> HAT_TABLE = hat_table();

const HatRow& hat_for(std::uint8_t choice) { return HAT_TABLE[std::min<std::size_t>(choice, HAT_TABLE.size() - 1)]; }

std::uint32_t moo_mix(std::uint32_t n) {
    std::uint32_t x = n * 0x1EEFu + 0x1EF2u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The horn's mix stops one step short of the moo's: no last shift.
std::uint32_t horn_mix(std::uint32_t m) {
    std::uint32_t x = (m ^ (m >> 16)) * 0x7FEB352Du;
    return (x ^ (x >> 15)) * 0x846CA68Bu;
}

Moo next_moo(std::uint32_t& counter) {
    const std::uint32_t x = moo_mix(counter);
    counter += 1;
    return {18.0f + 25.0f * unit24(x >> 8), MOO_LINES[x % MOO_LINES.size()]};
}

glm::vec3 arrival_spot(const worldgen::IslandLayout& layout, glm::vec2 p, const SpotFree& free) {
    for (int k = 0; k < 12; ++k) {
        const float a = static_cast<float>(k) / 12.0f * kTau;
        const float r = k < 6 ? 4.5f : 7.5f;
        const float x = p.x + r * std::cos(a), z = p.y + r * std::sin(a);
        const float y = std::max(worldgen::height_at(layout, x, z), 0.0f) + 0.3f;
        if (free({x, y + 1.4f, z})) return {x, y, z};
    }
    return {p.x + 4.0f, std::max(worldgen::height_at(layout, p.x + 4.0f, p.y), 0.0f) + 0.3f, p.y};
}

float wanted_speed(float d) {
    if (d > 25.0f) return 12.0f;
    if (d <= 5.0f) return 0.0f;
    return std::clamp(0.6f * d, 2.0f, 7.0f);
}

FollowResult follow_step(PetBody& body, Pet& pet, const Leader& leader, const worldgen::IslandLayout* layout,
                         float dt) {
    FollowResult r;
    const glm::vec2 to{leader.at.x - body.at.x, leader.at.z - body.at.z};
    const float d = glm::length(to);
    if (leader.slow && d > 140.0f) {
        const glm::vec2 spot = leader.driving ? glm::vec2(leader.at.x, leader.at.z - 5.0f)
                                              : glm::vec2(leader.at.x + 5.0f, leader.at.z);
        const float ground = layout ? std::max(worldgen::height_at(*layout, spot.x, spot.y), 0.0f) : 0.0f;
        r.caught_up = glm::vec3(spot.x, ground + 0.4f, spot.y);
        body.at = *r.caught_up;
        body.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        body.velocity = glm::vec3(0.0f);
        return r;
    }
    const float k = 1.0f - std::exp(-3.0f * dt);
    const glm::vec3 up = body.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 fwd = body.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    if (up.y >= 0.6f) {
        const float s = wanted_speed(d);
        const glm::vec2 dir = d > 0.0f && std::isfinite(1.0f / d) ? to / d : glm::vec2(0.0f, 1.0f);
        body.velocity.x += (dir.x * s - body.velocity.x) * k;
        body.velocity.z += (dir.y * s - body.velocity.z) * k;
        pet.hop_timer -= dt;
        if (d < 7.0f && pet.hop_timer <= 0.0f && std::abs(body.velocity.y) < 0.5f) {
            body.velocity.y = 3.2f;
            pet.hop_timer = std::fmod(std::abs(body.at.x), 3.0f) + 4.0f;
        }
        const float want = std::atan2(-dir.x, -dir.y);
        const float now = std::atan2(fwd.x, fwd.z);
        body.spin.y = 2.0f * wrap_pi(want - now);
    } else {
        // Rolls back over about the body's own front; from either side, as it was tuned.
        body.spin.x -= fwd.x * dt * 2.5f;
        body.spin.z -= fwd.z * dt * 2.5f;
    }
    return r;
}

void answer_horn(glm::vec3 horn, std::span<const std::pair<eng::Entity, glm::vec3>> cows,
                 std::span<const std::pair<eng::Entity, glm::vec3>> people, std::uint32_t& counter, HornAnswers& out) {
    out.cows.clear();
    out.people.clear();
    for (const auto& [cow, at] : cows) {
        if (out.cows.size() >= 4) break;
        if (!(glm::length(at - horn) < 30.0f)) continue;
        counter += 1;
        const std::uint32_t x = horn_mix(counter);
        out.cows.push_back({cow, 0.8f + 0.5f * unit24((x >> 8) ^ (x >> 24)), std::nullopt});
    }
    for (const auto& [who, at] : people) {
        if (out.people.size() >= 3) break;
        if (!(glm::length(at - horn) < 18.0f)) continue;
        counter += 1;
        const std::uint32_t x = horn_mix(counter);
        out.people.push_back({who, 1.0f, HORN_REPLIES[((x >> 16) ^ x) & 7u]});
    }
}

}  // namespace pets
