// The army at five stars: tanks come on up to two at a time on the roads 140 m to 240 m from
// the player, face the player's way and hunt as pursuers; below five stars the far ones go.
#include <glm/geometric.hpp>

#include <cmath>
#include <vector>

#include "characters/look.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "tanks/tanks.h"
#include "vehicles/spawn.h"
#include "worldgen/queries.h"

namespace tanks {
namespace {

constexpr std::uint64_t kGoldenGamma = 0x9E3779B97F4A7C15ull;
constexpr std::uint8_t kStarsNeeded = 5;
constexpr std::size_t kMostTanks = 2;
constexpr float kRingFrom = 140.0f;
constexpr float kRingTo = 240.0f;
constexpr int kAttempts = 120;
constexpr float kRoadLonger = 60.0f;
constexpr float kHalfWidthBelow = 6.0f;
constexpr float kEndsKept = 15.0f;
constexpr float kRetry = 3.0f;
constexpr float kAfterDispatch = 30.0f;
constexpr float kFirstDelay = 8.0f;
constexpr float kKeptWithin = 180.0f;

const char* const kArmyTip =
    "Five stars: they've sent the army. For some reason. The tanks fire when they have you in their sights: keep "
    "moving, keep something between you.";

}  // namespace

std::optional<TankSite> find_tank_site(const worldgen::IslandLayout& layout, glm::vec3 player, std::uint64_t& state) {
    // Few roads qualify; counted first so that the draws need no list.
    std::size_t eligible = 0;
    const auto qualifies = [](const worldgen::Road& r) {
        return !r.has_pavement && worldgen::total_length(r) > kRoadLonger && r.half_width < kHalfWidthBelow;
    };
    for (const worldgen::Road& r : layout.roads) eligible += qualifies(r) ? 1 : 0;
    if (eligible == 0) return std::nullopt;
    const auto nth = [&](std::uint64_t k) -> std::size_t {
        for (std::size_t i = 0; i < layout.roads.size(); ++i)
            if (qualifies(layout.roads[i]) && k-- == 0) return i;
        return 0;
    };
    SplitMix64 rng{state};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::size_t road = nth(rng.next_u64() % eligible);
        // The distance's draw steps twice the increment.
        rng.state += kGoldenGamma;
        const float u = rng.next_unit();
        state = rng.state;
        const float length = worldgen::total_length(layout.roads[road]);
        const float s = u * (length - 2.0f * kEndsKept) + kEndsKept;
        const worldgen::RoadPoint at = worldgen::road_point_at(layout.roads[road], s);
        const float d = glm::distance(player, at.point);
        if (d >= kRingFrom && d < kRingTo) return TankSite{road, s, at.point, at.direction};
    }
    return std::nullopt;
}

float travel_sign(glm::vec3 player, const TankSite& site) {
    return glm::dot(player - site.point, site.direction) >= 0.0f ? 1.0f : -1.0f;
}

float facing_yaw(glm::vec3 direction, float sign) { return std::atan2(-sign * direction.x, -sign * direction.z); }

void dispatch_army(eng::Commands commands, eng::Res<eng::Time> time,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                   eng::Res<chase::Wanted> wanted, eng::ResMut<Army> army,
                   std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                   std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                   std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, ArmyTanks tanks,
                   NotArmy placed, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices) {
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* at = who ? placed.get(*who) : nullptr;
    const std::optional<glm::vec3> target = at ? std::optional<glm::vec3>(at->translation()) : std::nullopt;

    if (chase::whole_level_byte(wanted->stars) < kStarsNeeded) {
        tanks.each([&](eng::Entity e, const eng::GlobalTransform& g) {
            // The tank the player drives is the player's now, however far the army's others are.
            if (player->vehicle && e == *player->vehicle) return;
            if (target && glm::distance(*target, g.translation()) <= kKeptWithin) return;
            commands.entity(e).despawn();
        });
        army->dispatch_timer = kFirstDelay;
        return;
    }

    army->dispatch_timer -= time->delta_secs();
    if (army->dispatch_timer > 0.0f) return;
    if (tanks.count() >= kMostTanks) return;
    army->dispatch_timer = kRetry;
    if (!target || !layout) return;
    const std::uint64_t n = ++army->spawned;
    std::uint64_t w = (n * 104729u) ^ (*layout)->seed ^ kGoldenGamma;
    const std::optional<TankSite> site = find_tank_site(**layout, *target, w);
    if (!site || !cache || !meshes || !materials) return;

    const float sign = travel_sign(*target, *site);
    const eng::Entity tank =
        vehicles::spawn_vehicle(commands, **cache, **meshes, **materials, vehicles::VehicleKind::Tank,
                                site->point + glm::vec3(0.0f, 1.5f, 0.0f), facing_yaw(site->direction, sign),
                                std::nullopt, vehicles::kNonPlayer, n ^ 0xA4Fu);
    // Driven as the roadblock cars are, but free to go.
    npc::TrafficAi driver;
    driver.road = site->road;
    driver.driver_look = characters::random_look(w);
    driver.along = site->along;
    driver.direction = sign;
    driver.cruise_speed = 15.0f;
    driver.honk_cooldown = 3.0f;
    commands.entity(tank).insert(driver, chase::Chaser::police_car(), ArmyTank{});
    army->dispatch_timer = kAfterDispatch;
    says.write({"THIS IS A PERFECTLY DORVEL TANK.", tank, 3.2f});
    notices.write({"THEY'VE SENT THE ARMY", 1});
    if (!army->tip_shown) {
        army->tip_shown = true;
        notices.write({kArmyTip, 2});
    }
}

}  // namespace tanks
