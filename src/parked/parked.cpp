#include "parked/parked.h"

#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include "common/common.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace parked {
namespace {

using vehicles::VehicleKind;

constexpr float kCycleSecs = 1.0f;
constexpr float kDespawnBeyond = 480.0f;
constexpr float kShortestStreet = 30.0f;
constexpr int kAttempts = 12;
constexpr float kEndMargin = 8.0f;
constexpr float kNearest = 70.0f;
constexpr float kFarthest = 330.0f;
constexpr float kViewReach = 220.0f;
constexpr float kViewCone = 0.45f;  // cosine off the camera's axis
constexpr float kProbeAbove = 20.0f;
constexpr float kProbeLength = 40.0f;
constexpr float kRideHeight = 1.2f;
constexpr glm::vec3 kClearance{2.4f, 1.8f, 5.8f};  // full size: width, height, length
constexpr float kSpacing = 9.0f;
constexpr float kNorthFrom = 3072.0f;
constexpr float kWoodsFrom = 5120.0f;

constexpr std::array<std::uint32_t, 10> kPalette{0xe8e8e8, 0x2b2d33, 0x9aa3ad, 0xb3261e, 0x1f4e8c,
                                                 0x2e6b3a, 0xd9c8a0, 0x5b2c6f, 0xf2b233, 0x7fd1c7};

struct Share {
    float below;  // the running sum, per cent
    VehicleKind kind;
};
constexpr std::array<Share, 10> kTownShares{{
    {30.0f, VehicleKind::BeigeSedan},
    {56.0f, VehicleKind::Hatchback},
    {70.0f, VehicleKind::PickupTruck},
    {80.0f, VehicleKind::DeliveryVan},
    {86.0f, VehicleKind::Supercar},
    {90.0f, VehicleKind::NotATaxi},
    {93.0f, VehicleKind::IceCreamVan},
    {96.0f, VehicleKind::WienerMobile},
    {98.0f, VehicleKind::Limo},
    {100.0f, VehicleKind::PoliceCruiser},
}};

// The everyday kinds come in any colour; the others only in their own.
bool takes_paint(VehicleKind kind) {
    switch (kind) {
        case VehicleKind::PickupTruck:
        case VehicleKind::BeigeSedan:
        case VehicleKind::Hatchback:
        case VehicleKind::DeliveryVan:
        case VehicleKind::Supercar: return true;
        default: return false;
    }
}

// Every cycle draws from its own generator, so a seed and a cycle always park the same car.
SplitMix64 cycle_generator(std::uint64_t cycle, std::uint64_t world_seed) {
    return SplitMix64{(cycle * 4099u) ^ world_seed ^ 0x9E3779B97F4A70B0ull};
}

// The player's vehicle when driving, else the player's body.
std::optional<eng::Entity> reference_entity(const player::PlayerState& player) {
    return player.vehicle ? player.vehicle : player.body;
}

bool players_car(const player::PlayerState& player, eng::Entity e) {
    return player.vehicle == e || player.last_vehicle == e;
}

// Removes the cars left far behind; the usable ones that stay are counted.
std::uint64_t clear_far_cars(
    glm::vec3 reference, const player::PlayerState& player,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const vehicles::Vehicle&, eng::With<Parked>>& cars,
    eng::Commands& commands) {
    std::uint64_t usable = 0;
    cars.each([&](eng::Entity e, const eng::GlobalTransform& at, const vehicles::Vehicle& car) {
        if (glm::distance(at.translation(), reference) > kDespawnBeyond && !players_car(player, e)) {
            commands.entity(e).despawn();
        } else if (car.controller == vehicles::kNobody && !car.wrecked) {
            ++usable;
        }
    });
    return usable;
}

// The camera the view test hides cars from: only one unambiguous game camera counts.
struct Eye {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f};
};
std::optional<Eye> game_camera(eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>>& cameras) {
    std::optional<Eye> eye;
    int seen = 0;
    cameras.each([&](const eng::GlobalTransform& at) {
        ++seen;
        eye = Eye{at.translation(), at.forward()};
    });
    return seen == 1 ? eye : std::nullopt;
}

// Everything one cycle's attempts look at.
struct Lookout {
    const worldgen::IslandLayout& layout;
    const std::vector<std::size_t>& streets;
    const eng::PhysicsWorld& physics;
    glm::vec3 reference{0.0f};
    std::optional<Eye> eye;
};

struct Spot {
    glm::vec3 position{0.0f};
    float yaw = 0.0f;
    float street_x = 0.0f;  // the street point's, which picks the region's cars
};

bool spot_taken(
    glm::vec3 ground, eng::Query<eng::Entity, const eng::GlobalTransform&, const vehicles::Vehicle&, eng::With<Parked>>& cars) {
    bool taken = false;
    cars.each([&](eng::Entity, const eng::GlobalTransform& at, const vehicles::Vehicle&) {
        taken = taken || glm::distance(at.translation(), ground) < kSpacing;
    });
    return taken;
}

// One attempt at a free kerb spot; none when any test fails.
std::optional<Spot> try_spot(
    SplitMix64& rng, const Lookout& look,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const vehicles::Vehicle&, eng::With<Parked>>& cars) {
    const worldgen::Road& street = look.layout.roads[look.streets[rng.next_u64() % look.streets.size()]];
    const float length = worldgen::total_length(street);
    const float s = kEndMargin + rng.next_unit() * (length - 2.0f * kEndMargin);
    const worldgen::RoadPoint rp = worldgen::road_point_at(street, s);
    const float reach = glm::distance(rp.point, look.reference);
    if (!(reach >= kNearest && reach < kFarthest)) return std::nullopt;
    if (look.eye && in_view(look.eye->position, look.eye->forward, rp.point, reach)) return std::nullopt;
    const float side = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
    const std::optional<KerbSpot> kerb = kerb_spot(rp.point, rp.direction, street.half_width, side);
    if (!kerb) return std::nullopt;

    const glm::vec3 probe(kerb->xz.x, rp.point.y + kProbeAbove, kerb->xz.y);
    const std::optional<eng::RayHit> hit = look.physics.raycast(probe, glm::vec3(0.0f, -1.0f, 0.0f), kProbeLength);
    if (!hit) return std::nullopt;
    const glm::vec3 ground(kerb->xz.x, probe.y - hit->distance, kerb->xz.y);
    const glm::vec3 position = ground + glm::vec3(0.0f, kRideHeight, 0.0f);
    const glm::quat turn = glm::angleAxis(kerb->yaw, glm::vec3(0.0f, 1.0f, 0.0f));
    if (!look.physics.overlap_box(kClearance, position, turn).empty()) return std::nullopt;
    if (spot_taken(ground, cars)) return std::nullopt;
    return Spot{position, kerb->yaw, rp.point.x};
}

void park_cars(eng::Res<eng::Time> time, eng::ResMut<ParkedCars> state,
               std::optional<eng::Res<player::PlayerState>> player,
               std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<eng::PhysicsWorld> physics,
               std::optional<eng::Res<vehicles::VehicleModelCache>> cache, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
               eng::Query<const eng::GlobalTransform&> placed,
               eng::Query<eng::Entity, const eng::GlobalTransform&, const vehicles::Vehicle&, eng::With<Parked>> cars,
               eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
               eng::Commands commands, eng::Local<std::vector<std::size_t>> streets) {
    ParkedCars& cycle = *state;
    cycle.timer -= time->delta_secs();
    if (cycle.timer > 0.0f) return;
    cycle.timer = kCycleSecs;

    if (!player) return;
    const player::PlayerState& who = **player;
    const std::optional<eng::Entity> anchor = reference_entity(who);
    const eng::GlobalTransform* anchor_at = anchor ? placed.get(*anchor) : nullptr;
    if (!anchor_at) return;
    const glm::vec3 reference = anchor_at->translation();

    if (clear_far_cars(reference, who, cars, commands) >= cycle.max_nearby) return;
    if (!layout || !cache) return;
    cycle.spawned += 1;
    SplitMix64 rng = cycle_generator(cycle.spawned, (*layout)->seed);

    streets->clear();
    const std::vector<worldgen::Road>& roads = (*layout)->roads;
    for (std::size_t i = 0; i < roads.size(); ++i)
        if (parkable(roads[i])) streets->push_back(i);
    if (streets->empty()) return;

    const Lookout look{**layout, *streets, *physics, reference, game_camera(cameras)};
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::optional<Spot> spot = try_spot(rng, look, cars);
        if (!spot) continue;
        const CarChoice car = choose_car(rng, spot->street_x);
        const std::uint64_t seed = rng.next_u64();
        const eng::Entity e = vehicles::spawn_vehicle(commands, **cache, *meshes, *materials, car.kind,
                                                      spot->position, spot->yaw, car.paint, vehicles::kNobody, seed);
        commands.entity(e).insert(Parked{});
        return;
    }
}

}  // namespace

glm::vec4 random_paint(SplitMix64& rng) {
    const std::uint32_t rgb = kPalette[rng.next_u64() % kPalette.size()];
    const auto channel = [rgb](int shift) { return static_cast<float>((rgb >> shift) & 0xffu) / 255.0f; };
    return eng::srgb_to_linear(glm::vec4(channel(16), channel(8), channel(0), 1.0f));
}

VehicleKind random_kind(SplitMix64& rng) {
    const float u = rng.next_unit() * 100.0f;
    for (const Share& share : kTownShares)
        if (u < share.below) return share.kind;
    return kTownShares.back().kind;
}

CarChoice choose_car(SplitMix64& rng, float x) {
    if (x > kWoodsFrom) {
        if (rng.next_unit() < 0.45f) {
            if (rng.next_unit() < 0.5f) return {VehicleKind::CarCaravan, std::nullopt};
            return {VehicleKind::SnowBrick, random_paint(rng)};
        }
    } else if (x > kNorthFrom) {
        if (rng.next_unit() < 0.6f) {
            if (rng.next_unit() < 0.3f) return {VehicleKind::Snowmobile, std::nullopt};
            return {VehicleKind::SnowBrick, random_paint(rng)};
        }
    }
    const VehicleKind kind = random_kind(rng);
    if (!takes_paint(kind)) return {kind, std::nullopt};
    return {kind, random_paint(rng)};
}

bool parkable(const worldgen::Road& road) {
    return road.has_pavement != 0 && worldgen::total_length(road) > kShortestStreet;
}

bool in_view(glm::vec3 eye, glm::vec3 forward, glm::vec3 spot, float reach) {
    if (!(reach < kViewReach)) return false;
    return glm::dot(forward, glm::normalize(spot - eye)) > kViewCone;
}

std::optional<KerbSpot> kerb_spot(glm::vec3 at, glm::vec3 dir, float half_width, float side) {
    const float flat = std::hypot(dir.x, dir.z);
    if (!(flat > 0.0f) || !std::isfinite(flat)) return std::nullopt;
    const float offset = side * std::max(half_width - 1.15f, 1.4f) / flat;
    return KerbSpot{glm::vec2(at.x - offset * dir.z, at.z + offset * dir.x),
                    std::atan2(-side * dir.x, -side * dir.z)};
}

void ParkedPlugin::build(eng::App& app) const {
    app.init_resource<ParkedCars>();
    app.add_systems(eng::Update, eng::systems<park_cars>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace parked
