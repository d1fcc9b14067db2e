// The fight itself: punches and bumps on the brawler, its footwork and swings, the three
// endings, and the player's guard.
#include <fmt/format.h>
#include <glm/gtc/matrix_inverse.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "brawl/brawl.h"
#include "chatter/chatter.h"
#include "engine/numeric.h"

namespace brawl {
namespace {

constexpr std::uint64_t kPunchSalt = 0xB7A1F15700003571ull;
constexpr std::uint64_t kFightSalt = 0xF157CAFE00001013ull;

constexpr float kBubble = 2.3f;
constexpr float kReachOnFoot = 1.25f;
constexpr float kReachCar = 0.9f;
constexpr float kNearSpeed = 3.0f;
constexpr float kFarSpeed = 4.2f;
constexpr float kNear = 6.0f;
constexpr float kMaxAccel = 22.0f;
constexpr float kWindup = 0.42f;
constexpr float kHop = 2.3f;
constexpr float kAway = 26.0f;
constexpr float kAwayLimit = 6.0f;
constexpr float kInCarShare = 0.4f;
constexpr float kTauntWithin = 12.0f;
constexpr float kBumpStrength = 3.5f;
constexpr std::uint8_t kLandedToWin = 6;
constexpr float kRaised = 0.9f;

const char* const kHelp =
    "A fist fight! Knock them down twice (left click). When they hop, they're about to swing: step back.";

void speak(eng::MessageWriter<npc::Say>& says, eng::Entity who, chatter::Topic topic) {
    says.write(chatter::say_line_ref(who, chatter::code(chatter::SpeakerKind::Brawler), chatter::code(topic), kBubble));
}

glm::vec2 flat_unit(glm::vec3 v) {
    const glm::vec2 d{v.x, v.z};
    const float length = glm::length(d);
    return length > 0.0f && std::isfinite(length) ? d / length : glm::vec2(0.0f);
}

enum class Ending { Win, Loss, Draw };

}  // namespace

SplitMix64 frame_dice(double elapsed, double factor, std::uint64_t salt) {
    return SplitMix64{eng::saturating_cast<std::uint64_t>(std::trunc(elapsed * factor)) ^ salt};
}

void start_brawl(eng::Commands& commands, eng::Entity person, std::string line, bool down) {
    Brawler b;
    b.line = std::move(line);
    b.down = down;
    commands.entity(person).insert(std::move(b));
}

glm::vec3 nearest_on_box(const eng::GlobalTransform& box, glm::vec3 half_extents, glm::vec3 point) {
    const glm::mat4 to_local = glm::affineInverse(box.m);
    const glm::vec3 local = glm::vec3(to_local * glm::vec4(point, 1.0f));
    const glm::vec3 clamped = glm::clamp(local, -half_extents, half_extents);
    return glm::vec3(box.m * glm::vec4(clamped, 1.0f));
}

std::int64_t loser_fee(std::int64_t money) { return std::min<std::int64_t>(std::max<std::int64_t>(money, 0), 15); }

void punch_brawlers(eng::Res<eng::Time> time, eng::MessageReader<common::Punch> punches,
                    eng::MessageReader<common::Hit> hits, Brawlers brawlers, eng::Commands commands,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    SplitMix64 dice = frame_dice(time->elapsed_secs_f64(), 3571.0, kPunchSalt);
    for (const common::Punch& p : punches.read()) {
        auto found = brawlers.get(p.target);
        if (!found) continue;
        auto [e, b, walker, character, at, velocity, ragdoll] = *found;
        if (ragdoll || b.hit_cooldown > 0.0f) continue;
        b.hit_cooldown = 0.3f;
        b.hits_left = b.hits_left > 0 ? b.hits_left - 1 : 0;
        b.windup = 0.0f;
        b.swing_cooldown = std::max(b.swing_cooldown, 0.5f);
        const glm::vec3 raised = at.translation() + glm::vec3(0.0f, kRaised, 0.0f);
        effects.write({raised, glm::vec3(0.0f), 4, 1.0f, common::FxKind::Glitter});
        const glm::vec2 d = flat_unit(p.dir);
        if (b.hits_left == 0) {
            characters::push_ragdoll(commands, e, {6.0f * d.x, 4.0f, 6.0f * d.y}, {3.6f * d.y, 3.0f, -3.6f * d.x},
                                     2.6f);
            speak(says, e, chatter::Topic::Down);
            sounds.write({raised, 1.0f, 0.8f, common::Sfx::Boing});
        } else {
            velocity.value += glm::vec3(3.0f * d.x, 1.0f, 3.0f * d.y);
            if (dice.next_unit() < 0.5f) speak(says, e, chatter::Topic::Ow);
        }
    }
    for (const common::Hit& h : hits.read()) {
        if (!(h.strength >= kBumpStrength)) continue;
        auto found = brawlers.get(h.target);
        if (!found) continue;
        auto [e, b, walker, character, at, velocity, ragdoll] = *found;
        if (ragdoll || b.hit_cooldown > 0.0f) continue;
        b.hit_cooldown = 1.0f;
        b.windup = 0.0f;
        const glm::vec3 launch = 0.8f * std::min(h.strength, 25.0f) * h.dir + glm::vec3(0.0f, 3.0f + 0.3f * h.strength, 0.0f);
        characters::push_ragdoll(commands, e, launch, 2.5f + 0.05f * h.strength);
        speak(says, e, chatter::Topic::Down);
        sounds.write({at.translation(), 1.0f, 1.0f, common::Sfx::Boing});
    }
}

void fight_player(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<BrawlDirector> director,
                  eng::ResMut<economy::Stats> stats, Brawlers brawlers, PlayerBodies bodies, PlayerCars cars,
                  eng::Commands commands, eng::MessageWriter<npc::Say> says,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Shake> shakes,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                  eng::MessageWriter<common::GameEvent> events, eng::Local<bool> help_shown) {
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    SplitMix64 dice = frame_dice(time->elapsed_secs_f64(), 1013.0, kFightSalt);

    // Whom the brawlers are after this frame.
    const eng::GlobalTransform* car_at = nullptr;
    const vehicles::Vehicle* car_vehicle = nullptr;
    if (player->vehicle) {
        if (auto found = cars.get(*player->vehicle)) {
            auto [g, v] = *found;
            car_at = &g;
            car_vehicle = &v;
        }
    }
    const eng::GlobalTransform* body_at = nullptr;
    eng::LinearVelocity* body_velocity = nullptr;
    bool body_down = false;
    if (player->body && !player->vehicle) {
        if (auto body = bodies.get(*player->body)) {
            auto [g, v, r] = *body;
            body_at = &g;
            body_velocity = v;
            body_down = r != nullptr;
        }
    }
    const bool reachable = body_at && !body_down;

    brawlers.each([&](eng::Entity e, Brawler& b, npc::Pedestrian& walker, characters::Character& character,
                      const eng::GlobalTransform& at, eng::LinearVelocity& velocity, const characters::Ragdoll* ragdoll) {
        const glm::vec3 me = at.translation();
        glm::vec3 target = me;
        float reach = 0.0f;
        bool at_car = false;
        if (car_at) {
            target = nearest_on_box(*car_at, car_vehicle->half_extents, me);
            reach = kReachCar;
            at_car = true;
        } else if (body_at) {
            target = body_at->translation();
            reach = kReachOnFoot;
        }

        b.time_left -= dt;
        b.swing_cooldown -= dt;
        b.taunt_cooldown -= dt;
        b.hit_cooldown -= dt;

        if (ragdoll) {
            if (!b.down) {
                b.down = true;
                b.knockdowns += 1;
                b.windup = 0.0f;
            }
            return;
        }

        std::optional<Ending> ending;
        chatter::Topic ending_line = chatter::Topic::Bored;
        if (b.down) {
            b.down = false;
            b.hits_left = 3;
            b.swing_cooldown = 1.0f;
            if (b.knockdowns == 0) {
                if (!b.line.empty()) says.write({b.line, e, kBubble});
                sounds.write({me, 0.8f, 1.0f, common::Sfx::Bell});
                b.taunt_cooldown = 3.0f;
            } else if (b.knockdowns == 1) {
                speak(says, e, chatter::Topic::GotUp);
            } else {
                ending = Ending::Win;
                ending_line = chatter::Topic::GiveUp;
            }
        }

        if (!ending && b.knockdowns == 0 && body_at && !*help_shown) {
            *help_shown = true;
            notices.write({kHelp, 2});
        }

        const glm::vec2 offset{target.x - me.x, target.z - me.z};
        const float w = glm::length(offset);
        if (!ending) {
            if (b.landed >= kLandedToWin) {
                ending = Ending::Loss;
                ending_line = chatter::Topic::Won;
            } else if (b.time_left <= 0.0f) {
                ending = Ending::Draw;
                ending_line = chatter::Topic::Bored;
            } else {
                if (w > kAway) b.away_time += dt;
                else if (at_car) b.away_time += kInCarShare * dt;
                else b.away_time = std::max(b.away_time - dt, 0.0f);
                if (b.away_time > kAwayLimit) {
                    ending = Ending::Draw;
                    ending_line = chatter::Topic::Coward;
                }
            }
        }

        if (ending) {
            commands.entity(e).remove<Brawler>();
            director->cooldowns[e] = kFoughtCooldown;
            character.arms_forward = 0.0f;
            speak(says, e, ending_line);
            switch (*ending) {
                case Ending::Win: {
                    const std::int64_t paid = 25 + static_cast<std::int64_t>(dice.next_u64() % 26);
                    earnings.write({"FIGHT WON", me, paid, true});
                    stamps.write({"K.O.!", common::palette::kGold});
                    effects.write({me + glm::vec3(0.0f, 1.6f, 0.0f), glm::vec3(0.0f), 40, 1.0f, common::FxKind::Confetti});
                    sounds.write({me, 1.0f, 1.0f, common::Sfx::Bell});
                    events.write(common::event::FightWon{me});
                    stats->fights += 1;
                    glm::vec2 away = w > 0.0f ? -offset / w : glm::vec2(1.0f, 0.0f);
                    walker.target = glm::vec2(me.x, me.z) + 25.0f * away;
                    walker.dodge_timer = 4.0f;
                    break;
                }
                case Ending::Loss: {
                    const std::int64_t fee = loser_fee(stats->money);
                    stats->money -= fee;
                    notices.write({fmt::format("YOU LOST THE FIGHT. THEY TOOK ${} AND YOUR DIGNITY.", fee), 1});
                    stats->fightslost += 1;
                    events.write(common::event::FightLost{me});
                    character.wave = 2.5f;
                    walker.wander_timer = 3.0f;
                    break;
                }
                case Ending::Draw: walker.wander_timer = 0.0f; break;
            }
            return;
        }

        // Footwork: close in, then circle and keep just out of the player's reach.
        const glm::vec2 dir = w > 0.0f ? offset / w : glm::vec2(0.0f, -1.0f);
        glm::vec2 wish{0.0f};
        if (w > reach + 0.35f) {
            wish = dir * (w <= kNear ? kNearSpeed : kFarSpeed);
        } else {
            const float p = static_cast<float>(e.bits() % 97u);
            wish = glm::vec2(-dir.y, dir.x) * (0.9f * std::sin(p + 1.7f * t));
            if (w < reach - 0.3f) wish -= 1.2f * dir;
        }
        glm::vec2 change = wish - glm::vec2(velocity.value.x, velocity.value.z);
        const float most = kMaxAccel * dt;
        const float change_length = glm::length(change);
        if (change_length > most && change_length > 0.0f) change *= most / change_length;
        velocity.value.x += change.x;
        velocity.value.z += change.y;
        if (w > 0.1f) character.target_yaw = std::atan2(-dir.x, -dir.y);
        character.arms_forward = 1.0f;
        character.arms_up = 0.0f;
        walker.target = {me.x, me.z};
        walker.wander_timer = 6.0f;
        walker.dodge_timer = 0.0f;

        if (b.windup > 0.0f) {
            b.windup -= dt;
            if (b.windup <= 0.0f) {
                character.punch = 1.0f;
                b.swing_cooldown = 0.9f + 0.8f * dice.next_unit();
                const float to_player = body_at ? glm::length(glm::vec2(body_at->translation().x - me.x,
                                                                        body_at->translation().z - me.z))
                                                : std::numeric_limits<float>::infinity();
                if (reachable && to_player < reach + 0.75f) {
                    b.landed += 1;
                    const glm::vec3 hit_at = body_at->translation();
                    if (b.landed % 3 == 0) {
                        characters::push_ragdoll(commands, *player->body, {6.0f * dir.x, 3.5f, 6.0f * dir.y}, 1.6f);
                        notices.write({"KNOCKED DOWN! (GET UP, CHAMP)", 1});
                        shakes.write({0.6f});
                    } else {
                        if (body_velocity) body_velocity->value += glm::vec3(5.5f * dir.x, 2.2f, 5.5f * dir.y);
                        shakes.write({0.35f});
                    }
                    sounds.write({hit_at, 1.0f, 0.8f, common::Sfx::Punch});
                    effects.write(
                        {hit_at + glm::vec3(0.0f, kRaised, 0.0f), glm::vec3(0.0f), 5, 1.0f, common::FxKind::Glitter});
                } else if (at_car && w < reach + 0.6f) {
                    sounds.write({target, 0.8f, 1.0f, common::Sfx::Thud});
                    shakes.write({0.12f});
                    if (!(b.taunt_cooldown > 0.0f)) {
                        b.taunt_cooldown = 2.5f + 1.5f * dice.next_unit();
                        speak(says, e, chatter::Topic::CarPound);
                    }
                } else {
                    sounds.write({me, 0.5f, 1.3f, common::Sfx::Whoosh});
                }
            }
        }
        // The hop before the swing is the player's warning.
        if (!(b.windup > 0.0f) && !body_down && !(b.swing_cooldown > 0.0f) && w < reach + 0.5f) {
            b.windup = kWindup;
            velocity.value.y = std::max(velocity.value.y, kHop);
        }
        if (w < kTauntWithin && !(b.taunt_cooldown > 0.0f)) {
            b.taunt_cooldown = 4.0f + 3.0f * dice.next_unit();
            if (dice.next_unit() < 0.6f) speak(says, e, chatter::Topic::Taunt);
        }
    });
}

void raise_guard(eng::Res<player::PlayerState> player,
                 eng::Query<const eng::GlobalTransform&, characters::Character&, eng::With<player::Player>,
                            eng::Without<Brawler>>
                     bodies,
                 eng::Query<const eng::GlobalTransform&, eng::With<Brawler>, eng::Without<player::Player>> brawlers) {
    if (!player->body || player->vehicle) return;
    auto body = bodies.get(*player->body);
    if (!body) return;
    auto [at, character] = *body;
    const glm::vec3 me = at.translation();
    bool close = false;
    brawlers.each([&](const eng::GlobalTransform& b) { close = close || glm::distance(b.translation(), me) < 8.0f; });
    if (close) character.arms_forward = 1.0f;
}

}  // namespace brawl
