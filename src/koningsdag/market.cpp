// The market's plan, free of the world: which road, which spots, and what the generator draws
// for the sellers, their goods and the shoppers, in the one order that makes a place's market
// come back the same.
#include <algorithm>
#include <cmath>
#include <compare>
#include <numbers>

#include "characters/look.h"
#include "engine/numeric.h"
#include "engine/unicode.h"
#include "koningsdag/market.h"
#include "worldgen/queries.h"

namespace koningsdag {
namespace {

constexpr float kShortRoad = 30.0f;  // m: a road must be longer
constexpr float kReachRoad = 50.0f;  // m: and nearer
constexpr float kRoadEnd = 4.0f;     // m kept free at either end
constexpr std::uint8_t kDutch = 3;
constexpr std::uint64_t kSeedSalt = 0x9E3779B955039CC5ull;
constexpr std::array<float, kSlots> kSlotOffsets{-26.0f, -16.0f, -6.0f, 5.0f, 15.0f, 25.0f};
constexpr std::array<float, 6> kNudges{0.0f, 2.5f, -2.5f, 5.0f, -5.0f, 7.5f};
constexpr std::array<float, 4> kBuntingOffsets{-24.0f, -8.0f, 8.0f, 24.0f};
constexpr std::array<std::uint8_t, 4> kHats{characters::hat::kPartyHat, characters::hat::kCrown,
                                            characters::hat::kNone, characters::hat::kPartyHat};
constexpr std::uint64_t kOrangeShirt = 9;
constexpr std::uint64_t kOrangeHat = 3;
constexpr float kBesideRoad = 1.5f;  // m beyond the road's edge
constexpr float kShopperRise = 1.33f;
constexpr float kSpread = 12.0f;  // m either way round the anchor
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

bool open_road(const worldgen::Road& road) {
    if (road.points.size() < 3) return true;
    const glm::vec3 a = road.points.front(), b = road.points.back();
    return a.x != b.x || a.y != b.y || a.z != b.z;
}

bool in_road(float s, float length) { return s >= kRoadEnd && s < length - kRoadEnd; }

// The road's direction in the ground plane, scaled to unit length; (0, 1) when it has none.
glm::vec2 flat_direction(glm::vec3 d) {
    const glm::vec2 f{d.x, d.z};
    const float l = glm::length(f);
    return l > 0.0f && std::isfinite(l) ? f / l : glm::vec2(0.0f, 1.0f);
}

// The unit cross direction, (1, 0) when it has no length.
glm::vec2 across(glm::vec2 d) {
    const glm::vec2 c{-d.y, d.x};
    const float l = glm::length(c);
    return l > 0.0f && std::isfinite(l) ? c / l : glm::vec2(1.0f, 0.0f);
}

glm::vec4 lin(float r, float g, float b) { return eng::srgb_to_linear(glm::vec4(r, g, b, 1.0f)); }

const glm::quat kNoTurn{1.0f, 0.0f, 0.0f, 0.0f};

glm::quat about(float angle, glm::vec3 axis) { return glm::angleAxis(angle, axis); }

// The shortest turn taking unit `from` onto the direction of `to`; none for a zero `to`.
glm::quat turn_onto(glm::vec3 from, glm::vec3 to) {
    const float l = glm::length(to);
    if (!(l > 0.0f)) return kNoTurn;
    const glm::vec3 t = to / l;
    const float d = glm::dot(from, t);
    if (d < -0.99999f) {
        const glm::vec3 side = std::abs(from.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        return about(std::numbers::pi_v<float>, glm::normalize(glm::cross(from, side)));
    }
    const glm::vec3 axis = glm::cross(from, t);
    return glm::normalize(glm::quat(1.0f + d, axis.x, axis.y, axis.z));
}

}  // namespace

bool market_road_fits(const worldgen::Road& road, float distance) {
    return worldgen::total_length(road) > kShortRoad && open_road(road) && distance < kReachRoad;
}

std::optional<MarketRoad> first_market_road(std::span<const worldgen::Road> roads, std::size_t from, float x, float z) {
    for (std::size_t i = from; i < roads.size(); ++i) {
        const worldgen::RoadDistance m = worldgen::road_nearest(roads[i], x, z);
        if (market_road_fits(roads[i], m.d)) return MarketRoad{i, m.s, m.d};
    }
    return std::nullopt;
}

MarketRoad nearest_market_road(std::span<const worldgen::Road> roads, std::size_t from, float x, float z,
                               MarketRoad best) {
    for (std::size_t i = from; i < roads.size(); ++i) {
        const worldgen::RoadDistance m = worldgen::road_nearest(roads[i], x, z);
        if (market_road_fits(roads[i], m.d) && m.d < best.distance) best = MarketRoad{i, m.s, m.d};
    }
    return best;
}

std::optional<MarketRoad> market_road(std::span<const worldgen::Road> roads, float x, float z) {
    const std::optional<MarketRoad> first = first_market_road(roads, 0, x, z);
    if (!first) return std::nullopt;
    return nearest_market_road(roads, first->road + 1, x, z, *first);
}

std::string market_town(std::span<const worldgen::Town> towns, glm::vec3 at) {
    const worldgen::Town* best = nullptr;
    float best_d = 0.0f;
    for (const worldgen::Town& t : towns) {
        if (t.culture != kDutch) continue;
        const float d = glm::length(t.centre - glm::vec2(at.x, at.z));
        if (!best || d < best_d) best = &t, best_d = d;
    }
    return best ? best->name : std::string();
}

std::uint64_t market_seed(glm::vec3 request, std::uint64_t world_seed) {
    const float mix = 11.0f * std::abs(request.x) + 5.0f * std::abs(request.z);
    return eng::saturating_cast<std::uint64_t>(mix) ^ world_seed ^ kSeedSalt;
}

float stand_height(float ground, float road) {
    const float h = std::max(ground, road);
    return std::isnan(h) ? ground : h;
}

std::vector<Spot> blanket_spots(const worldgen::IslandLayout& layout, const worldgen::Road& road, float along,
                                const SpotBlocked& blocked, const GroundRay& ray) {
    std::vector<Spot> spots;
    const float length = worldgen::total_length(road);
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        const float sigma = slot % 2 == 0 ? 1.0f : -1.0f;
        for (const float nudge : kNudges) {
            const float s = along + kSlotOffsets[slot] + nudge;
            if (!in_road(s, length)) continue;
            const worldgen::RoadPoint rp = worldgen::road_point_at(road, s);
            const glm::vec2 d = flat_direction(rp.direction);
            const glm::vec2 p = sigma * across(d);
            const float x = rp.point.x + p.x * (road.half_width + kBesideRoad);
            const float z = rp.point.z + p.y * (road.half_width + kBesideRoad);
            const float h = stand_height(worldgen::height_at(layout, x, z), rp.point.y);
            const float yaw = std::atan2(-d.x, -d.y);
            const glm::vec3 box{x, h + 1.0f, z};
            if (blocked(box, about(yaw, glm::vec3(0.0f, 1.0f, 0.0f)))) continue;
            const std::optional<float> hit = ray(glm::vec3(x, h + 1.2f, z));
            const float y = hit ? h + 1.2f - *hit : h;
            spots.push_back(Spot{slot, s, glm::vec3(x, y, z), p, yaw, box});
            break;
        }
    }
    return spots;
}

characters::Look market_look(characters::Look look, SplitMix64& rng) {
    look.shirt = kOrangeShirt;
    look.hat_colour = kOrangeHat;
    look.hat = kHats[rng.next_u64() & 3];
    look.vest = false;
    return look;
}

std::vector<Stall> dress_stalls(std::span<const Spot> spots, std::size_t goods_meshes, SplitMix64& rng) {
    std::vector<Stall> stalls;
    stalls.reserve(spots.size());
    for (const Spot& spot : spots) {
        Stall stall;
        stall.spot = spot;
        stall.seller_look = market_look(characters::random_look(rng.state), rng);
        stall.shout_timer = 1.0f + 7.0f * rng.next_unit();
        for (std::size_t n = 0; n < 6; ++n) {
            if (rng.next_unit() < 0.2f) continue;
            const std::uint64_t q = rng.next_u64();
            const float u1 = rng.next_unit(), u2 = rng.next_unit(), u3 = rng.next_unit();
            Item item;
            item.mesh = goods_meshes == 0 ? 0 : static_cast<std::size_t>(q % goods_meshes);
            item.at = {static_cast<float>(n % 3) * 0.5f - 0.5f + (0.12f * u1 - 0.06f), 0.03f,
                       static_cast<float>(n / 3) * 0.5f - 0.25f + (0.1f * u2 - 0.05f)};
            item.yaw = kTwoPi * u3;
            stall.goods.push_back(item);
        }
        stalls.push_back(std::move(stall));
    }
    return stalls;
}

std::vector<ShopperPlan> plan_shoppers(const worldgen::IslandLayout& layout, glm::vec3 anchor, SplitMix64& rng) {
    std::vector<ShopperPlan> shoppers;
    shoppers.reserve(kShoppers);
    for (std::size_t i = 0; i < kShoppers; ++i) {
        const float u1 = rng.next_unit(), u2 = rng.next_unit();
        ShopperPlan s;
        const float x = anchor.x + 2.0f * kSpread * u2 - kSpread;
        const float z = anchor.z + 2.0f * kSpread * u1 - kSpread;
        s.at = {x, stand_height(worldgen::height_at(layout, x, z), anchor.y) + kShopperRise, z};
        s.yaw = kTwoPi * rng.next_unit();
        s.look = market_look(characters::random_look(rng.state), rng);
        s.shout_timer = 3.0f + 12.0f * rng.next_unit();
        s.wander = 0.5f + 3.5f * rng.next_unit();
        shoppers.push_back(s);
    }
    return shoppers;
}

std::vector<float> bunting_spots(float along, float length) {
    std::vector<float> spots;
    for (const float off : kBuntingOffsets)
        if (in_road(along + off, length)) spots.push_back(along + off);
    return spots;
}

std::array<meshgen::MeshBuilder, 5> goods_meshes() {
    std::array<meshgen::MeshBuilder, 5> g;
    const glm::vec3 y{0.0f, 1.0f, 0.0f}, z{0.0f, 0.0f, 1.0f}, x{1.0f, 0.0f, 0.0f};
    const auto cylinder = [](meshgen::MeshBuilder& m, glm::vec3 c, glm::quat turn, float r, float half,
                             std::uint32_t sides, glm::vec4 colour) {
        meshgen::add_cylinder(m, c, turn, r, r, half, sides, colour, colour, true);
    };
    // The box of oddments, a book peeping out and a cable.
    meshgen::add_box(g[0], {0.0f, 0.13f, 0.0f}, {0.17f, 0.13f, 0.14f}, kNoTurn, lin(0.72f, 0.55f, 0.32f), 1.0f);
    meshgen::add_box(g[0], {-0.05f, 0.3f, 0.02f}, {0.08f, 0.06f, 0.02f}, about(0.3f, z), lin(0.3f, 0.5f, 0.8f), 1.0f);
    cylinder(g[0], {0.07f, 0.3f, -0.03f}, about(-0.4f, z), 0.02f, 0.08f, 6, lin(0.1f, 0.1f, 0.1f));
    // The lamp.
    cylinder(g[1], {0.0f, 0.02f, 0.0f}, kNoTurn, 0.1f, 0.02f, 10, lin(0.4f, 0.3f, 0.2f));
    cylinder(g[1], {0.0f, 0.17f, 0.0f}, kNoTurn, 0.015f, 0.14f, 6, lin(0.8f, 0.7f, 0.3f));
    meshgen::add_cone(g[1], {0.0f, 0.26f, 0.0f}, kNoTurn, 0.16f, 0.14f, 12, lin(0.95f, 0.4f, 0.6f), lin(1.0f, 0.7f, 0.8f));
    // The vase.
    meshgen::add_ellipsoid(g[2], {0.0f, 0.12f, 0.0f}, {0.11f, 0.12f, 0.11f}, 6, 12, lin(0.2f, 0.45f, 0.8f),
                           lin(0.1f, 0.3f, 0.6f), 0.0f, 0);
    cylinder(g[2], {0.0f, 0.27f, 0.0f}, kNoTurn, 0.05f, 0.05f, 10, lin(0.2f, 0.45f, 0.8f));
    // Four books, each turned a little further.
    const glm::vec4 covers[4] = {lin(0.6f, 0.1f, 0.1f), lin(0.1f, 0.4f, 0.2f), lin(0.9f, 0.8f, 0.3f),
                                 lin(0.1f, 0.1f, 0.12f)};
    for (int i = 0; i < 4; ++i) {
        const float fi = static_cast<float>(i);
        meshgen::add_box(g[3], {0.0f, 0.03f + 0.06f * fi, 0.0f}, {0.14f - 0.015f * fi, 0.028f, 0.1f},
                         about(0.35f * fi, y), covers[i], 1.0f);
    }
    // The clog, its heel, its opening and the painted flower on its side.
    const glm::vec4 wood = lin(0.93f, 0.78f, 0.45f), paint = lin(0.2f, 0.3f, 0.7f);
    meshgen::add_ellipsoid(g[4], {0.0f, 0.07f, 0.0f}, {0.08f, 0.07f, 0.16f}, 6, 12, wood, lin(0.8f, 0.62f, 0.3f), 0.0f,
                           0);
    meshgen::add_ellipsoid(g[4], {0.0f, 0.1f, -0.13f}, {0.05f, 0.05f, 0.07f}, 5, 10, wood, wood, 0.0f, 0);
    cylinder(g[4], {0.0f, 0.135f, 0.06f}, kNoTurn, 0.055f, 0.01f, 10, lin(0.3f, 0.2f, 0.1f));
    meshgen::add_box(g[4], {0.081f, 0.08f, 0.0f}, {0.002f, 0.02f, 0.012f}, kNoTurn, paint, 1.0f);
    for (const float a : {0.25f, -0.25f})
        meshgen::add_box(g[4], {0.082f, 0.1f, 0.0f}, {0.002f, 0.03f, 0.004f}, about(a * std::numbers::pi_v<float>, x),
                         paint, 1.0f);
    return g;
}

meshgen::MeshBuilder blanket_mesh(std::size_t pair) {
    const glm::vec4 white{1.0f, 1.0f, 1.0f, 1.0f};
    const std::array<std::array<glm::vec4, 2>, 4> pairs{{
        {lin(0.85f, 0.1f, 0.12f), white},
        {lin(0.1f, 0.3f, 0.8f), white},
        {lin(1.0f, 0.45f, 0.0f), white},
        {lin(0.2f, 0.55f, 0.25f), lin(0.95f, 0.9f, 0.7f)},
    }};
    const std::array<glm::vec4, 2>& colours = pairs[pair % pairs.size()];
    meshgen::MeshBuilder m;
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 6; ++k)
            meshgen::add_box(m, {0.2f * static_cast<float>(j) - 0.7f, 0.012f, 0.2f * static_cast<float>(k) - 0.5f},
                             {0.1f, 0.012f, 0.1f}, kNoTurn, colours[(j + k) % 2], 1.0f);
    return m;
}

meshgen::MeshBuilder balloon_mesh() {
    meshgen::MeshBuilder m;
    const glm::vec3 anchor{0.75f, 0.0f, 0.55f};
    for (int i = 0; i < 3; ++i) {
        const float t = -0.25f + 0.25f * static_cast<float>(i);
        const glm::vec3 q{0.75f + t, 1.7f + 0.18f * static_cast<float>(i), 0.55f + 0.5f * t};
        const glm::vec3 string = q - anchor;
        meshgen::add_box(m, anchor + 0.5f * string, {0.006f, glm::length(string) / 2.0f, 0.006f},
                         turn_onto(glm::vec3(0.0f, 1.0f, 0.0f), string), glm::vec4(1.0f), 1.0f);
        meshgen::add_ellipsoid(m, q + glm::vec3(0.0f, 0.22f, 0.0f), {0.2f, 0.25f, 0.2f}, 6, 10, lin(1.0f, 0.55f, 0.1f),
                               lin(0.95f, 0.35f, 0.0f), 0.0f, 0);
    }
    return m;
}

meshgen::MeshBuilder bunting_mesh(const worldgen::Road& road, float along) {
    const std::array<glm::vec4, 4> flags{lin(0.8f, 0.1f, 0.12f), glm::vec4(1.0f), lin(0.1f, 0.25f, 0.7f),
                                         lin(1.0f, 0.5f, 0.0f)};
    const glm::vec4 string = lin(0.9f, 0.9f, 0.9f);
    const worldgen::RoadPoint rp = worldgen::road_point_at(road, along);
    const glm::vec2 c = across(flat_direction(rp.direction));
    const float w = road.half_width + 2.0f;
    const glm::vec3 span{c.x * w, 0.0f, c.y * w};
    const glm::vec3 a = rp.point - span + glm::vec3(0.0f, 5.0f, 0.0f);
    const glm::vec3 b = rp.point + span + glm::vec3(0.0f, 5.0f, 0.0f);
    const auto at = [&](float t) { return glm::mix(a, b, t) - glm::vec3(0.0f, 0.7f * 4.0f * t * (1.0f - t), 0.0f); };
    const std::uint32_t n = eng::saturating_cast<std::uint32_t>(2.0f * w / 0.45f);
    meshgen::MeshBuilder m;
    for (std::uint32_t i = 0; i < n; ++i) {
        const glm::vec3 q0 = at(static_cast<float>(i) / static_cast<float>(n));
        const glm::vec3 q1 = at(static_cast<float>(i + 1) / static_cast<float>(n));
        const glm::vec3 mid = 0.5f * (q0 + q1);
        meshgen::add_box(m, mid, {0.008f, 0.008f, glm::length(q1 - q0) / 2.0f},
                         turn_onto(glm::vec3(0.0f, 0.0f, 1.0f), q1 - q0), string, 1.0f);
        const glm::vec3 tip = mid - glm::vec3(0.0f, 0.32f, 0.0f);
        meshgen::add_triangle(m, q0, q1, tip, flags[i % 4]);
        meshgen::add_triangle(m, q1, q0, tip, flags[i % 4]);
    }
    return m;
}

std::string headline(const std::string& town) {
    return "KONINGSDAG IN " + eng::unicode::to_upper(town) + "! THE VRIJMARKT IS ON";
}

std::string log_line(std::size_t blankets, std::size_t road, const std::string& town) {
    return "[koningsdag] " + std::to_string(blankets) + " blankets on road " + std::to_string(road) + " in " + town;
}

}  // namespace koningsdag
