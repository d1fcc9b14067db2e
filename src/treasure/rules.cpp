// The treasure hunt's rules: where bottles wash up, how a clue is planned and worded, and what
// a chest holds.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/numeric.h"
#include "landmarks/landmarks.h"
#include "noise/yaw.h"
#include "treasure/treasure.h"
#include "worldgen/queries.h"

namespace treasure {
namespace {

constexpr int kSurveyTries = 6000;
constexpr std::size_t kMaxSpots = 60;
constexpr int kPlanTries = 600;
constexpr float kPlaceReach = 260.0f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// The y of the ground's normal from heights 2 m to either side.
float flatness(const worldgen::IslandLayout& l, float x, float z) {
    const float dx = worldgen::height_at(l, x - 2.0f, z) - worldgen::height_at(l, x + 2.0f, z);
    const float dz = worldgen::height_at(l, x, z - 2.0f) - worldgen::height_at(l, x, z + 2.0f);
    return 4.0f / std::sqrt(dx * dx + dz * dz + 16.0f);
}

bool water_near(const worldgen::IslandLayout& l, float x, float z) {
    for (int k = 0; k < 8; ++k) {
        const float a = static_cast<float>(k) * (std::numbers::pi_v<float> / 4.0f);
        if (worldgen::height_at(l, x + 7.0f * std::cos(a), z + 7.0f * std::sin(a)) < -0.2f) return true;
    }
    return false;
}

float flat_distance(glm::vec2 a, glm::vec2 b) { return glm::length(a - b); }

constexpr std::array<std::string_view, 5> kGreetings{"Arr.", "Ahoy.", "Avast.", "To whoever finds this:",
                                                     "Dear finder (arr):"};
constexpr std::array<std::string_view, 5> kSignOffs{
    "Dig where the X be. Bring a fist.",
    "Punch the ground. Pirates didn't have spades. Budget cuts.",
    "Tell no one. Except the cows. They know already.",
    "It's not much, but it's buried, and that's what counts.",
    "Signed, Captain Dorvelbeard. (Not my real beard.)",
};
constexpr std::array<std::string_view, 8> kCompass{"north", "north-east", "east", "south-east",
                                                   "south", "south-west", "west", "north-west"};
constexpr std::array<std::string_view, 8> kTens{"twenty paces", "thirty paces", "forty paces", "fifty paces",
                                                "sixty paces",  "seventy paces", "eighty paces", "ninety paces"};

bool site_ground_ok(const worldgen::IslandLayout& l, float x, float z) {
    if (std::abs(x) > 994.0f || std::abs(z) > 994.0f) return false;
    if (!(worldgen::height_at(l, x, z) >= 2.0f)) return false;
    if (flatness(l, x, z) < 0.9f) return false;
    if (worldgen::occupied_at(l, x, z) != 0) return false;
    if (worldgen::ground_kind_at(l, x, z) == worldgen::GroundKind::Road) return false;
    return std::none_of(l.lots.begin(), l.lots.end(), [&](const worldgen::Lot& lot) {
        return flat_distance(lot.centre, {x, z}) < 0.75f * std::max(lot.size.x, lot.size.y);
    });
}

}  // namespace

std::vector<glm::vec3> survey_beaches(const worldgen::IslandLayout& layout) {
    SplitMix64 rng{layout.seed ^ 0x9e3779b97ffa0b0bull};
    std::vector<glm::vec3> spots;
    for (int i = 0; i < kSurveyTries && spots.size() < kMaxSpots; ++i) {
        const float x = rng.next_unit() * 1968.0f - 984.0f;
        const float z = rng.next_unit() * 1968.0f - 984.0f;
        const float h = worldgen::height_at(layout, x, z);
        if (!(h >= 0.3f && h < 1.6f)) continue;
        if (flatness(layout, x, z) < 0.94f) continue;
        if (worldgen::occupied_at(layout, x, z) != 0) continue;
        if (!water_near(layout, x, z)) continue;
        const bool apart = std::all_of(spots.begin(), spots.end(), [&](glm::vec3 s) {
            return flat_distance({s.x, s.z}, {x, z}) >= 40.0f;
        });
        if (apart) spots.push_back({x, h, z});
    }
    return spots;
}

std::vector<NamedSpot> clue_places(const worldgen::IslandLayout& layout,
                                   const std::vector<landmarks::LandmarkSite>& sites) {
    std::vector<NamedSpot> out;
    for (landmarks::NamedPlace& p : landmarks::landmark_names(sites)) out.push_back({{p.x, p.z}, std::move(p.name)});
    for (const worldgen::Town& t : layout.towns) out.push_back({t.centre, fmt::format("the middle of {}", t.name)});
    return out;
}

const NamedSpot* nearest_place(const std::vector<NamedSpot>& places, glm::vec2 p) {
    const NamedSpot* best = nullptr;
    float best_d = kPlaceReach;
    for (const NamedSpot& s : places) {
        const float d = flat_distance(s.at, p);
        if (d < best_d) {
            best_d = d;
            best = &s;
        }
    }
    return best;
}

std::optional<TreasureSite> plan_treasure(const worldgen::IslandLayout& layout,
                                          const std::vector<landmarks::LandmarkSite>& landmarks, float x, float z,
                                          SplitMix64& rng) {
    const std::vector<NamedSpot> places = clue_places(layout, landmarks);
    for (int t = 0; t < kPlanTries; ++t) {
        const float a = rng.next_unit() * kTwoPi;
        const float r = 140.0f + rng.next_unit() * (t < 300 ? 380.0f : 1260.0f);
        const glm::vec2 c{x + r * std::cos(a), z + r * std::sin(a)};
        if (!site_ground_ok(layout, c.x, c.y)) continue;
        const NamedSpot* place = nearest_place(places, c);
        if (!place) continue;
        const std::string_view greeting = kGreetings[rng.next_u64() % kGreetings.size()];
        const std::string_view sign_off = kSignOffs[rng.next_u64() % kSignOffs.size()];
        glm::vec2 dir{2.0f * rng.next_unit() - 1.0f, 2.0f * rng.next_unit() - 1.0f};
        const float len = glm::length(dir);
        dir = len > 0.0f ? dir / len : glm::vec2(1.0f, 0.0f);
        const float off = 5.0f + 17.0f * rng.next_unit();
        const glm::vec2 to_site = c - place->at;
        TreasureSite site;
        site.message = fmt::format("{} The treasure lies {} {} of {}. {}", greeting, paces_words(glm::length(to_site)),
                                   compass_word(to_site.x, to_site.y), place->name, sign_off);
        site.mark = c + dir * off;
        site.position = {c.x, worldgen::height_at(layout, c.x, c.y), c.y};
        site.base_distance = r;
        return site;
    }
    return std::nullopt;
}

std::string paces_words(float d) {
    const std::uint32_t n = eng::round_to<std::uint32_t>(d / 10.0f) * 10u;
    if (n <= 10) return "ten paces";
    if (n < 100) return std::string(kTens[n / 10 - 2]);
    return fmt::format("{} paces", n);
}

std::string_view compass_word(float dx, float dz) { return kCompass[compass_sector(dx, dz)]; }

std::string_view warmth_word(float d) {
    if (d < 6.0f) return "RIGHT HERE. PUNCH THE GROUND!";
    if (d < 20.0f) return "very hot";
    if (d < 50.0f) return "hot";
    if (d < 100.0f) return "warm";
    if (d < 200.0f) return "cool";
    return "cold";
}

std::optional<std::size_t> bottle_in_reach(const std::vector<WashedUp>& washed_up, glm::vec3 p) {
    for (std::size_t i = 0; i < washed_up.size(); ++i) {
        const glm::vec3 b = washed_up[i].at;
        if (flat_distance({b.x, b.z}, {p.x, p.z}) < 2.4f && std::abs(b.y - p.y) < 3.0f) return i;
    }
    return std::nullopt;
}

ChestLoot open_chest(std::uint32_t count, float site_x, float base_distance) {
    SplitMix64 rng{(std::uint64_t{count} * 104729u + std::bit_cast<std::uint32_t>(site_x)) ^ 0x9e3779b97f4a7c15ull};
    ChestLoot loot;
    loot.amount = eng::saturating_cast<std::int64_t>(std::trunc(120.0f + 0.6f * base_distance + 150.0f * rng.next_unit()));
    loot.jackpot = rng.next_unit() < 0.08f;
    if (loot.jackpot) loot.amount *= 6;
    loot.gold = static_cast<std::uint32_t>(rng.next_u64() % 3) + 1;
    loot.parrot = rng.next_unit() < 0.3f;
    return loot;
}

}  // namespace treasure
