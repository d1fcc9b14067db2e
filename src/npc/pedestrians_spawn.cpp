// The town's crowd exists only near the player: every 0.4 s the far and the fallen are
// recycled and, while the crowd is short, one more person steps out somewhere in the
// nearest town, never right in front of the player.
#include <array>
#include <cmath>
#include <numbers>

#include "characters/look.h"
#include "characters/spawn.h"
#include "npc/stride.h"
#include "worldgen/queries.h"
#include "worldgen/rooms.h"

namespace npc {
namespace {

constexpr float kPeriod = 0.4f;
constexpr float kRecycleDistance = 380.0f;
constexpr float kFallenBelow = -30.0f;
constexpr float kTownReach = 250.0f;  // beyond the town's edge nobody new turns up
constexpr float kClearOfPlayer = 25.0f;
constexpr int kPlaceTries = 6;
constexpr float kStandHeight = 0.83f + 0.3f;  // capsule centre above the feet, and a little drop

constexpr std::uint8_t kNordic = 7;
constexpr std::uint8_t kAlpine = 8;
// Two gnome hats, two buckets, a cap and a viking helmet.
constexpr std::array<std::uint8_t, 6> kNordicHats{12, 12, 11, 11, 1, 9};
constexpr std::uint8_t kTyroleanHat = 13;
constexpr std::uint64_t kTyroleanColour = 5;

bool on_road(const worldgen::IslandLayout& layout, glm::vec2 p) {
    return worldgen::ground_kind_at(layout, p.x, p.y) == worldgen::GroundKind::Road;
}

std::optional<glm::vec2> place_in(const worldgen::IslandLayout& layout, const worldgen::Town& town, glm::vec3 player,
                                  SplitMix64& rng) {
    for (int i = 0; i < kPlaceTries; ++i) {
        const float angle = 2.0f * std::numbers::pi_v<float> * rng.next_unit();
        const float distance = std::sqrt(rng.next_unit()) * 0.95f * town.radius;
        const glm::vec2 p = town.centre + distance * glm::vec2(std::cos(angle), std::sin(angle));
        if (glm::distance(p, glm::vec2(player.x, player.z)) < kClearOfPlayer || on_road(layout, p)) continue;
        return p;
    }
    return std::nullopt;
}

// The local fashion, drawn after the look itself.
void dress_for(std::uint8_t culture, characters::Look& look, SplitMix64& rng) {
    if (culture == kNordic) {
        look.hat = kNordicHats[rng.next_u64() % kNordicHats.size()];
    } else if (culture == kAlpine && rng.next_unit() < 0.7f) {
        look.hat = kTyroleanHat;
        look.hat_colour = kTyroleanColour;
    }
}

}  // namespace

void spawn_pedestrians(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                       eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
                       std::optional<eng::Res<characters::CharacterAssets>> assets,
                       eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Pedestrian>> pedestrians,
                       eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands) {
    NpcDirector& dir = *director;
    dir.ped_spawn_timer -= time->delta_secs();
    if (dir.ped_spawn_timer > 0.0f) return;
    dir.ped_spawn_timer = kPeriod;

    const std::optional<eng::Entity> anchor = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* anchor_at = anchor ? placed.get(*anchor) : nullptr;
    if (!anchor_at) return;
    const glm::vec3 p = anchor_at->translation();
    // Nobody lives in the rooms below the island.
    if (worldgen::in_rooms_volume(p)) return;

    std::uint64_t alive = 0;
    pedestrians.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const glm::vec3 q = at.translation();
        if (q.y < kFallenBelow || glm::distance(q, p) > kRecycleDistance)
            commands.entity(e).despawn();
        else
            ++alive;
    });
    if (alive >= dir.ped_cap || !assets) return;

    const std::optional<worldgen::TownDistance> nearest = worldgen::nearest_town(*layout, p.x, p.z);
    if (!nearest) return;
    const worldgen::Town& town = layout->towns[nearest->town];
    if (nearest->distance > town.radius + kTownReach) return;

    dir.spawn_counter += 1;
    SplitMix64 rng{(dir.spawn_counter * 31u) ^ layout->seed ^ 0x9e3779b97f4a7c15ull};
    const std::optional<glm::vec2> at = place_in(*layout, town, p, rng);
    if (!at) return;

    const float h = worldgen::height_at(*layout, at->x, at->y);
    characters::Look look = characters::random_look(rng.state);
    dress_for(town.culture, look, rng);
    const float yaw = 2.0f * std::numbers::pi_v<float> * rng.next_unit();
    const eng::Entity person =
        characters::spawn_character(commands, **assets, glm::vec3(at->x, h + kStandHeight, at->y), yaw, look);

    Pedestrian ped;
    ped.home = town.centre;
    ped.target = town.centre + random_in_disc(rng, 0.9f * town.radius);
    ped.roam_radius = town.radius;
    ped.wander_timer = 4.0f + 8.0f * rng.next_unit();
    ped.remark_cooldown = 5.0f + 15.0f * rng.next_unit();
    commands.entity(person).insert(ped);
}

}  // namespace npc

namespace npc {

void add_pedestrians(eng::App& app) {
    app.add_systems(eng::Update, eng::systems<spawn_pedestrians, walk_pedestrians>().run_if(
                                     eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::FixedUpdate, eng::systems<stride_walkers>().run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<give_bodies_in_blasts>()
                                     .in_set(common::BeforeBlasts)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace npc
