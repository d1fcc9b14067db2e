// The woods' small pleasures: leaf piles that burst when run or driven through, leaves drifting
// down round the camera, fireflies at night, cowbells, and the firsts of the deep woods and of
// the road trip through all four lands in one vehicle.
#include <cmath>

#include "engine/numeric.h"
#include "worldgen/queries.h"
#include "woods/systems.h"

namespace woods {
namespace {

constexpr float kKickReach = 3.0f;
constexpr float kKickSpeed = 2.0f;
constexpr float kDeepWoods = 5520.0f;

// The one camera's place in the woods; none outside them or without exactly one camera.
template <typename Cameras>
std::optional<glm::vec3> camera_in_woods(Cameras& cameras) {
    const eng::GlobalTransform* camera = cameras.single();
    if (!camera) return std::nullopt;
    const glm::vec3 at = camera->translation();
    if (!(at.x > kWoodsLine)) return std::nullopt;
    return at;
}

}  // namespace

void burst_leaf_piles(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<const eng::LinearVelocity&> speeds,
                      eng::Query<LeafPile&, const eng::GlobalTransform&, eng::Mut<eng::Visibility>> piles,
                      eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings) {
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    if (!who) return;
    const eng::GlobalTransform* body = transforms.get(*who);
    if (!body) return;
    const glm::vec3 p = body->translation();
    const eng::LinearVelocity* velocity = speeds.get(*who);
    const glm::vec3 v = velocity ? velocity->value : glm::vec3{0.0f};
    const bool fast = glm::length(v) >= kKickSpeed;
    const float dt = clock->delta_secs();
    piles.each([&](LeafPile& pile, const eng::GlobalTransform& where, eng::Mut<eng::Visibility> shown) {
        if (pile.cooldown > 0.0f) {
            pile.cooldown -= dt;
            if (pile.cooldown <= 0.0f) shown.write().mode = eng::Visibility::Inherited;
            return;
        }
        const glm::vec3 q = where.translation();
        if (!fast || !(glm::distance(q, p) <= kKickReach)) return;
        fx.write(common::SpawnFx{q + glm::vec3{0.0f, 0.6f, 0.0f}, {0.35f * v.x, 0.35f * v.y + 3.5f, 0.35f * v.z}, 40,
                                 1.2f, common::FxKind::Leaves});
        sounds.write(common::PlaySfx{q, 0.7f, 1.3f, common::Sfx::Whoosh});
        earnings.write(economy::Earn{"LEAVES!", std::nullopt, 5, true});
        stats->leaves += 1;
        pile.cooldown = kPileBack;
        shown.write().mode = eng::Visibility::Hidden;
    });
}

std::uint32_t take_whole(float& accumulator, float rate, float dt) {
    accumulator += rate * dt;
    const std::uint32_t n = eng::saturating_cast<std::uint32_t>(std::floor(accumulator));
    accumulator -= static_cast<float>(n);
    return n;
}

void drift_falling_leaves(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                          eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                          eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> accumulator) {
    const std::optional<glm::vec3> at = camera_in_woods(cameras);
    if (!at) return;
    const worldgen::IslandLayout* world = layout ? &**layout : nullptr;
    if (world && worldgen::tunnel_at(*world, *at)) return;
    const float rate =
        world && world->woods_area ? 5.0f + 9.0f * woods_weight(*world->woods_area, at->x, at->z) : 5.0f;
    const std::uint32_t n = take_whole(*accumulator, rate, clock->delta_secs());
    const float t = clock->elapsed_secs();
    for (std::uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        const float a = 2.1f * fi + 7.3f * t;
        const float r = 6.0f + 22.0f * (0.5f + 0.5f * std::sin(5.7f * fi + 13.1f * t));
        const float px = at->x + r * std::cos(a), pz = at->z + r * std::sin(a);
        const float ground = world ? worldgen::height_at(*world, px, pz) : 0.0f;
        const float py = ground + 7.0f + 6.0f * (0.5f + 0.5f * std::sin(3.1f * a));
        fx.write(common::SpawnFx{{px, py, pz}, {0.8f, -0.2f, 0.4f}, 1, 1.0f, common::FxKind::Leaves});
    }
}

void spawn_fireflies(eng::Res<eng::Time> clock, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<sky::TimeOfDay>> time,
                     eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                     eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> accumulator) {
    const std::optional<glm::vec3> at = camera_in_woods(cameras);
    if (!at || !time || !layout || !(*layout)->woods_area) return;
    if (!(sky::sun_direction((*time)->time).y <= -0.04f)) return;
    const worldgen::IslandLayout& world = **layout;
    const float w = woods_weight(*world.woods_area, at->x, at->z);
    if (!(w >= 0.3f)) return;
    const std::uint32_t n = take_whole(*accumulator, 9.0f * w, clock->delta_secs());
    const float t = clock->elapsed_secs();
    for (std::uint32_t i = 0; i < n; ++i) {
        const float fi = static_cast<float>(i);
        const float a = 2.7f * fi + 5.1f * t;
        const float r = 4.0f + 24.0f * (0.5f + 0.5f * std::sin(3.1f * fi + 11.3f * t));
        const float px = at->x + r * std::cos(a), pz = at->z + r * std::sin(a);
        const float py = worldgen::height_at(world, px, pz) + 0.6f + 2.4f * (0.5f + 0.5f * std::sin(2.3f * a));
        fx.write(common::SpawnFx{{px, py, pz}, glm::vec3{0.0f}, 1, 1.0f, common::FxKind::Fireflies});
    }
}

std::size_t ringing_cow(double t, std::size_t count) {
    if (count == 0) return 0;
    return static_cast<std::size_t>(eng::saturating_cast<std::uint64_t>(std::trunc(13.7 * t)) % count);
}

void ring_cowbells(eng::Res<eng::Time> clock,
                   eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                   eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::Local<float> countdown) {
    const std::optional<glm::vec3> at = camera_in_woods(cameras);
    if (!at) return;
    *countdown -= clock->delta_secs();
    if (*countdown > 0.0f) return;
    const float t = clock->elapsed_secs();
    *countdown = 1.2f + 2.5f * std::abs(std::sin(7.13f * t));
    const std::vector<glm::vec3> near = cows_within(cows, *at);
    if (near.empty()) return;
    const glm::vec3 q = near[ringing_cow(t, near.size())];
    sounds.write(common::PlaySfx{q + glm::vec3{0.0f, 1.2f, 0.0f}, 0.35f, 1.7f + 0.15f * std::sin(3.1f * t),
                                 common::Sfx::Bell});
}

std::uint32_t land_of(float x) {
    if (x > kWoodsLine) return 3;
    if (x > 3072.0f) return 2;
    if (x > 1024.0f) return 1;
    return 0;
}

void track_woods_firsts(eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                        eng::ResMut<economy::Stats> stats, eng::Local<RoadTrip> trip) {
    const std::optional<glm::vec3> at = player::driven_or_body_position(*player, transforms);
    if (!at) return;
    // Read first: the save and the HUD watch the stats for changes.
    if (at->x > kDeepWoods && !(stats.read().woods & kFirstDeepWoods)) stats->woods |= kFirstDeepWoods;
    if (!player->vehicle) {
        *trip = RoadTrip{};
        return;
    }
    if (trip->vehicle != player->vehicle) *trip = RoadTrip{player->vehicle, 0};
    trip->lands = static_cast<std::uint8_t>(trip->lands | (1u << land_of(at->x)));
    if (trip->lands == 15 && !(stats.read().woods & kFirstRoadTrip)) stats->woods |= kFirstRoadTrip;
}

}  // namespace woods
