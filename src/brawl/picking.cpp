// Fights that start on their own: somebody in town picks one every few minutes, and some of
// those the player punches or bumps with the car hit back.
#include <limits>
#include <vector>

#include "brawl/brawl.h"
#include "chatter/chatter.h"
#include "worldgen/queries.h"

namespace brawl {
namespace {

constexpr std::uint64_t kRetaliationSalt = 0x2E7A11A7E0007919ull;
constexpr std::uint64_t kChallengeSalt = 0xC4A11E96E0000131ull;

constexpr float kFightBackChance = 0.12f;
constexpr std::size_t kMostFights = 2;
constexpr float kBumpFrom = 3.5f;  // a car bump this hard or harder, but below the next, angers
constexpr float kBumpBelow = 10.0f;
constexpr float kPickFrom = 5.0f;
constexpr float kPickWithin = 32.0f;
constexpr float kNobodyRetry = 30.0f;

}  // namespace

void retaliate(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<BrawlDirector> director,
               eng::MessageReader<common::Punch> punches, eng::MessageReader<common::Hit> hits,
               eng::Query<eng::Entity, eng::With<Brawler>> fighting,
               eng::Query<eng::Entity, eng::With<npc::Pedestrian>, eng::Without<Brawler>> people,
               eng::Commands commands) {
    const float dt = time->delta_secs();
    auto& cooldowns = director->cooldowns;
    for (auto& entry : cooldowns) entry.second -= dt;
    std::erase_if(cooldowns, [](const auto& entry) { return entry.second <= 0.0f; });
    std::size_t fights = fighting.count();
    SplitMix64 dice = frame_dice(time->elapsed_secs_f64(), 7919.0, kRetaliationSalt);

    const auto consider = [&](eng::Entity who, chatter::Topic topic) {
        // A brawler already is one: starting it again would throw its fight away.
        if (!people.contains(who) || cooldowns.contains(who)) return;
        if (fights < kMostFights && dice.next_unit() < kFightBackChance) {
            cooldowns[who] = kPickedCooldown;
            start_brawl(commands, who,
                        chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Brawler), chatter::code(topic)),
                        true);
            ++fights;
        } else {
            cooldowns[who] = kPassedCooldown;
        }
    };
    for (const common::Punch& p : punches.read()) consider(p.target, chatter::Topic::PutEmUp);
    for (const common::Hit& h : hits.read()) {
        if (!player->vehicle || !h.by || *h.by != *player->vehicle) continue;
        if (!(h.strength >= kBumpFrom) || !(h.strength < kBumpBelow)) continue;
        consider(h.target, chatter::Topic::OutOfCar);
    }
}

void challenge_player(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::ResMut<BrawlDirector> director, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Query<const eng::GlobalTransform&, eng::With<player::Player>> bodies, Walkers walkers,
                      eng::Query<eng::Entity, eng::With<Brawler>> fighting, eng::Commands commands,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                      eng::MessageWriter<common::PlaySfx> sounds) {
    if (!player->body || player->vehicle || !layout) return;
    if (!fighting.empty()) return;
    const eng::GlobalTransform* body = bodies.get(*player->body);
    if (!body) return;
    const glm::vec3 me = body->translation();
    const std::optional<worldgen::TownDistance> town = worldgen::nearest_town(**layout, me.x, me.z);
    if (!town || !((*layout)->towns[town->town].radius > town->distance)) return;

    director->challenge_timer -= time->delta_secs();
    if (director->challenge_timer > 0.0f) return;
    SplitMix64 dice = frame_dice(time->elapsed_secs_f64(), 131.0, kChallengeSalt);
    director->challenge_timer = 240.0f + 240.0f * dice.next_unit();

    std::optional<eng::Entity> challenger;
    float nearest = std::numeric_limits<float>::infinity();
    walkers.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const float d = glm::distance(at.translation(), me);
        if (!(d >= kPickFrom) || !(d < kPickWithin) || !(d < nearest) || director->cooldowns.contains(e)) return;
        nearest = d;
        challenger = e;
    });
    if (!challenger) {
        director->challenge_timer = kNobodyRetry;
        return;
    }
    director->cooldowns[*challenger] = kPickedCooldown;
    start_brawl(commands, *challenger, "", false);
    says.write(chatter::say_line_ref(*challenger, chatter::code(chatter::SpeakerKind::Brawler),
                                     chatter::code(chatter::Topic::Pretext), 2.3f));
    notices.write({"SOMEBODY WANTS TO FIGHT YOU", 0});
    sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Bell});
}

}  // namespace brawl
