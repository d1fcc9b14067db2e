// The parade's start: the route from the director's request, the town, day or night, and the
// procession's places and looks, all drawn from one generator in a fixed order.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "carnaval/carnaval.h"
#include "characters/look.h"
#include "engine/numeric.h"
#include "sky/sky.h"

namespace carnaval {
namespace {

constexpr float kNightBelow = 0.05f;  // sun height
constexpr std::uint64_t kSeedSalt = 0x9E3779B9B55858B4ull;
constexpr std::uint8_t kCaribbean = 4;
constexpr float kFloatRaise = 1.4f;     // m above the route
constexpr float kRevellerRaise = 1.13f;  // m, the body's centre above the road
constexpr std::array<float, 3> kLanes{-2.2f, 0.0f, 2.2f};
constexpr float kRowGap = 3.0f;  // m between rows of a troupe
constexpr std::array<std::uint8_t, 4> kHats{8, 5, 3, 3};

struct Troupe {
    std::size_t size;
    float behind;
    std::uint8_t costume;  // the back piece: feather fans 6 to 8
};
constexpr std::array<Troupe, 3> kTroupes{Troupe{6, 7.5f, 6}, Troupe{6, 26.5f, 8}, Troupe{5, 45.5f, 7}};

float yaw_along(glm::vec3 d) { return std::atan2(-d.x, -d.z); }

glm::vec2 side_of(glm::vec3 d) {
    const glm::vec2 n(-d.z, d.x);
    const float l = glm::length(n);
    return l > 0.0f ? n / l : glm::vec2(1.0f, 0.0f);
}

}  // namespace

const std::array<FloatSpec, 3> kFloats{
    FloatSpec{"KARNAVAL", vehicles::VehicleKind::PickupTruck, {1.0f, 0.8f, 0.1f}, 0.08f, {-0.05f, 0.2f},
              {0.0f, 3.0f, 1.6f}, 0.0f},
    FloatSpec{"REI MOMO", vehicles::VehicleKind::DeliveryVan, {0.1f, 0.32f, 0.85f}, 0.1f, {0.25f, 0.75f},
              {0.0f, 4.6f, 0.5f}, 19.0f},
    FloatSpec{"REI DI TUMBA", vehicles::VehicleKind::PickupTruck, {0.9f, 0.15f, 0.45f}, 0.06f, {0.0f, 0.2f},
              {0.0f, 2.4f, 1.7f}, 38.0f},
};

bool night_at(float day_fraction) { return sky::sun_height(day_fraction) < kNightBelow; }

std::uint64_t parade_seed(glm::vec3 request, std::uint64_t world_seed) {
    const float mix = std::abs(request.x) * 13.0f + std::abs(request.z) * 7.0f;
    return eng::saturating_cast<std::uint64_t>(mix) ^ world_seed ^ kSeedSalt;
}

std::string parade_town(const std::vector<worldgen::Town>& towns, glm::vec3 at) {
    const worldgen::Town* best = nullptr;
    float best_d = 0.0f;
    for (const worldgen::Town& t : towns) {
        if (t.culture != kCaribbean) continue;
        const float d = glm::length(t.centre - glm::vec2(at.x, at.z));
        if (!best || d < best_d) best = &t, best_d = d;
    }
    return best ? best->name : std::string();
}

std::string announcement(bool night, std::string_view town) {
    return fmt::format("{}{}",
                       night ? "KARNAVAL! THE MARCHA DI DESPEDIDA, ALL LIT UP, IN " : "KARNAVAL! THE GRAN MARCHA IS COMING THROUGH ",
                       town);
}

std::string route_log_line(float length, std::string_view town, bool night) {
    return fmt::format("[carnaval] {} m of route through {}, {}", eng::saturating_cast<std::int32_t>(length), town,
                       night ? "after dark" : "by day");
}

Procession plan_procession(const Parade& parade, SplitMix64& rng) {
    Procession plan;
    for (std::size_t i = 0; i < kFloats.size(); ++i) {
        const RouteSample at = route_sample(parade, parade.head - kFloats[i].offset);
        plan.floats[i] = FloatPlan{at.point + glm::vec3(0.0f, kFloatRaise, 0.0f), yaw_along(at.dir), rng.next_u64()};
    }
    constexpr float two_pi = 2.0f * std::numbers::pi_v<float>;
    for (const Troupe& troupe : kTroupes)
        for (std::size_t j = 0; j < troupe.size; ++j) {
            RevellerPlan r;
            r.mark.behind = troupe.behind + float(j / 3) * kRowGap;
            r.mark.lateral = kLanes[j % 3] + (rng.next_unit() * 0.6f - 0.3f);
            const RouteSample at = route_sample(parade, parade.head - r.mark.behind);
            const glm::vec2 side = side_of(at.dir) * r.mark.lateral;
            r.position = at.point + glm::vec3(side.x, kRevellerRaise, side.y);
            r.yaw = yaw_along(at.dir);
            r.look = characters::random_look(rng.state);
            r.look.hat = kHats[rng.next_u64() & 3];
            r.look.glasses = rng.next_unit() < 0.3f ? 5 : 0;  // star glasses
            r.look.back_piece = troupe.costume;
            r.mark.phase = rng.next_unit() * two_pi;
            r.mark.shout_timer = 2.0f + rng.next_unit() * 10.0f;
            plan.revellers.push_back(r);
        }
    return plan;
}

}  // namespace carnaval
