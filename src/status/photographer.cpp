// The photographer: a well-known player on foot in a town is found now and then by somebody
// with a camera, who circles them, flashes away and leaves with the shot.
#include <bit>
#include <cmath>

#include "characters/look.h"
#include "characters/spawn.h"
#include "engine/log.h"
#include "status/helpers.h"
#include "status/systems.h"
#include "worldgen/queries.h"

namespace status {
namespace {

constexpr std::uint64_t kPhotoSeed = 0x9E3779B976E3DE35ull;
constexpr float kStayAge = 45.0f;
constexpr float kLosesSight = 80.0f;
constexpr float kPhotoReach = 9.0f;
constexpr float kCircle = 4.5f;
constexpr float kArrival = 16.0f;
constexpr float kRetry = 30.0f;
constexpr float kStand = 0.83f + 0.3f;  // the capsule's centre over the feet, and a little drop
constexpr std::uint8_t kPhotographerTier = 3;
constexpr float kTwoPi = 6.28318530718f;

constexpr std::string_view kLines[] = {
    "Over here! OVER HERE!", "Give us a smile!", "Who are you wearing?", "Just one more!",
    "*click* *click* *click*", "Look this way! No, THIS way!", "Is it true about the cow?",
};

}  // namespace

void run_photographer(eng::Res<eng::Time> time, eng::ResMut<Status> status_res, eng::Res<economy::Stats> stats,
                      eng::Res<player::PlayerState> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      std::optional<eng::Res<characters::CharacterAssets>> assets,
                      eng::Query<const eng::GlobalTransform&, eng::Without<Paparazzo>> places,
                      Photographers photographers, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    Status& s = *status_res;
    SplitMix64 rng{std::uint64_t(std::bit_cast<std::uint32_t>(time->elapsed_secs())) ^ kPhotoSeed};
    std::optional<glm::vec3> me;
    if (const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body)
        if (const eng::GlobalTransform* at = places.get(*seen)) me = at->translation();

    bool any = false;
    photographers.each([&](eng::Entity e, Paparazzo& paparazzo, npc::Pedestrian& walker, characters::Character& person,
                           const eng::GlobalTransform& place) {
        any = true;
        paparazzo.age += dt;
        const glm::vec3 p = place.translation();
        const float d = me ? glm::distance(p, *me) : 0.0f;
        if (me && paparazzo.age < kStayAge && d < kLosesSight) {
            const glm::vec2 from{p.x - me->x, p.z - me->z};
            const float len = glm::length(from);
            if (len > 0.0f && std::isfinite(len)) {
                const glm::vec2 u = from / len;
                const float theta = (0.8f + 0.3f * std::sin(0.4f * paparazzo.age)) * paparazzo.side;
                const float c = std::cos(theta), sn = std::sin(theta);
                const glm::vec2 turned{u.x * c + u.y * sn, -u.x * sn + u.y * c};
                walker.target = glm::vec2(me->x, me->z) + kCircle * turned;
            }
            walker.wander_timer = 99.0f;
            walker.remark_cooldown = 99.0f;
            walker.dodge_timer = 0.0f;
            person.look_at = *me + glm::vec3(0.0f, 1.3f, 0.0f);
            paparazzo.shot_timer -= dt;
            if (paparazzo.shot_timer <= 0.0f && d < kPhotoReach) {
                paparazzo.shot_timer = 0.5f + rng.next_unit();
                const glm::vec2 toward = len > 0.0f && std::isfinite(len) ? -from / len : glm::vec2(0.0f);
                const glm::vec3 flash = p + glm::vec3(0.4f * toward.x, 1.8f, 0.4f * toward.y);
                effects.write(common::SpawnFx{flash, glm::vec3(0.0f), 1, 0.22f, common::FxKind::Flash});
                sounds.write(common::PlaySfx{p, 1.0f, 1.7f, common::Sfx::Click});
                if (rng.next_unit() < 0.3f)
                    says.write(npc::Say{std::string(kLines[rng.next_u64() % std::size(kLines)]), e, kSaySecs});
            }
            return;
        }
        // Vanished the moment it came: it waits a second before it gives up.
        if (!(paparazzo.age > 1.0f)) return;
        says.write(npc::Say{"Got it! Thanks, legend!", e, kSaySecs});
        commands.entity(e).remove<Paparazzo>();
        walker.wander_timer = 2.0f;
    });

    s.photographer_timer -= dt;
    if (s.photographer_timer > 0.0f || any) return;
    s.photographer_timer = kRetry;
    if (!me || fame_tier(stats->fame) < kPhotographerTier || player->vehicle || !layout || !assets) return;
    const worldgen::IslandLayout& island = **layout;
    const std::optional<worldgen::TownDistance> town = worldgen::nearest_town(island, me->x, me->z);
    if (!town || !(town->distance <= island.towns[town->town].radius)) return;
    const worldgen::Town& t = island.towns[town->town];

    s.photographer_timer = 200.0f + 120.0f * rng.next_unit();
    eng::log_info("[status] a photographer turns up");
    const float angle = rng.next_unit() * kTwoPi;
    const characters::Look look = characters::random_look(rng.state);
    const float x = me->x + kArrival * std::cos(angle), z = me->z + kArrival * std::sin(angle);
    const glm::vec3 at{x, worldgen::height_at(island, x, z) + kStand, z};
    const eng::Entity person = characters::spawn_character(commands, **assets, at, angle, look);
    const float side = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
    commands.entity(person).insert(npc::Pedestrian{t.centre, {me->x, me->z}, t.radius, 99.0f, 0.0f, 99.0f, 0.0f},
                                   Paparazzo{0.0f, 1.5f, side});
    says.write(npc::Say{"THERE they are! Over here!", person, kSaySecs});
}

}  // namespace status
