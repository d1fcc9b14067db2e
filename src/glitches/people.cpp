// Glitched people: pedestrians frozen in a T pose, some of whom lift off on whirling arms, and
// the player being credited with seeing them.
#include <algorithm>
#include <array>
#include <cmath>

#include "chatter/chatter.h"
#include "glitches/systems.h"

namespace glitches {
namespace {

constexpr float kBubble = 2.2f;
constexpr float kRotorBubble = 2.3f;
constexpr float kFullSpin = 26.0f;
constexpr float kTakeOffSpin = 15.0f;
constexpr float kDownedReach = 45.0f;

npc::Say glitched_line(eng::Entity who, chatter::Topic topic) {
    return chatter::say_line_ref(who, chatter::code(chatter::SpeakerKind::Glitched), chatter::code(topic), kBubble);
}

std::optional<glm::vec3> focus_position(const Opt<player::PlayerState>& player,
                                        eng::Query<const eng::GlobalTransform&>& placed) {
    if (!player) return std::nullopt;
    return player::driven_or_body_position(**player, placed);
}

}  // namespace

void tpose_pedestrians(eng::Res<eng::Time> time, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                       PosedPedestrians people, PosedPlayers players, eng::Commands commands,
                       eng::MessageWriter<npc::Say> says) {
    const float dt = time->delta_secs();
    Glitches& g = *glitches;
    g.tpose_tick_timer -= dt;
    const bool tick = g.tpose_tick_timer <= 0.0f;
    if (tick) g.tpose_tick_timer = 1.0f;
    ::SplitMix64 rng{layer_seed(++g.rng_counter, 0x9E3779B97F4A0510ull)};

    const bool epidemic = g.active_hotfix == 0;
    const bool freezes = epidemic || !switched_off(*stats, kTPoseFeature);
    const bool lifts = epidemic || !switched_off(*stats, kHelicopterFeature);
    const float freeze_chance = epidemic ? 0.2f : 0.0006f;
    const float lift_chance = epidemic ? 0.12f : 0.015f;
    std::size_t posed = 0;
    people.each([&](eng::Entity, characters::TPose* pose, const Helicopter*, const characters::Ragdoll*) {
        posed += pose != nullptr;
    });
    const std::size_t limit = epidemic ? std::numeric_limits<std::size_t>::max() : 1;

    people.each([&](eng::Entity e, characters::TPose* pose, const Helicopter* heli, const characters::Ragdoll* down) {
        if (pose) {
            if (down) {
                commands.entity(e).remove<characters::TPose, Helicopter, SeenT, SeenH>();
                return;
            }
            pose->seconds -= dt;
            if (heli) return;
            if (pose->seconds <= 0.0f) {
                commands.entity(e).remove<characters::TPose, SeenT>();
                if (rng.next_unit() < 0.6f) says.write(glitched_line(e, chatter::Topic::Restored));
                return;
            }
            if (tick && lifts && pose->seconds < 16.0f && rng.next_unit() < lift_chance) {
                Helicopter h;
                h.altitude = 9.0f + 13.0f * rng.next_unit();
                h.heading = 2.0f * glm::pi<float>() * rng.next_unit();
                h.countdown = 16.0f + 12.0f * rng.next_unit();
                commands.entity(e).insert(h);
            }
            return;
        }
        if (!tick || !freezes || down || posed >= limit) return;
        if (rng.next_unit() < freeze_chance) {
            commands.entity(e).insert(characters::TPose{20.0f + 12.0f * rng.next_unit()});
            says.write(glitched_line(e, chatter::Topic::TPose));
            ++posed;
        }
    });

    // The player's own pose (the console's) runs out too, without a word or a lift-off.
    players.each([&](eng::Entity e, characters::TPose& pose, const characters::Ragdoll* down) {
        if (down) return void(commands.entity(e).remove<characters::TPose>());
        pose.seconds -= dt;
        if (pose.seconds <= 0.0f) commands.entity(e).remove<characters::TPose>();
    });
}

void fly_helicopters(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout,
                     Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus, Opt<camera::CamRig> rig,
                     Opt<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                     Helicopters flyers, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::HoldSfx> held,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<economy::Earn> earnings) {
    static constexpr std::array<std::string_view, 4> kTakeOffLines{"WHEEEE", "I CAN SEE MY HOUSE",
                                                                   "THIS IS NOT IN MY CONTRACT", "ROTOR ENGAGED"};
    const float dt = time->delta_secs();
    const std::optional<glm::vec3> me = focus_position(player, placed);
    ::SplitMix64 rng{clock_seed(time->elapsed_secs_f64(), 0x9E3779B97F4A3204ull)};
    const bool keys_free = !(focus && (*focus)->ui_open);

    flyers.each([&](eng::Entity e, Helicopter& h, characters::Character& c, eng::LinearVelocity& v,
                    const eng::GlobalTransform& placed_at, const characters::Ragdoll* down) {
        const glm::vec3 p = placed_at.translation();
        if (down) {
            // Runs ahead of the T-pose system, so it also drops what that one would on a fall.
            commands.entity(e).remove<Helicopter, characters::TPose, SeenT, SeenH>();
            if (h.engaged && !h.player_controlled && me && glm::distance(*me, p) < kDownedReach) {
                earnings.write(economy::Earn{"PEDESTRIAN HELICOPTER DOWNED", std::nullopt, 150, true});
                events.write(common::GameEvent{common::event::GlitchSeen{p}});
            }
            return;
        }
        h.age += dt;
        h.spin = std::min(h.spin + 7.0f * dt, kFullSpin);
        c.arm_spin += h.spin * dt;
        const float g0 = std::max(layout ? worldgen::height_at(**layout, p.x, p.z) : 0.0f, 0.0f);
        if (h.spin > 5.0f)
            held.write(common::HoldSfx{e, h.player_controlled ? 0.7f : 1.0f, 0.8f + 0.4f * h.spin / kFullSpin,
                                       common::Sfx::HeliRotor});
        if (!h.engaged) {
            if (h.spin < kTakeOffSpin) {
                v.value.x *= 0.85f;
                v.value.z *= 0.85f;
                return;
            }
            h.engaged = true;
            if (h.player_controlled)
                notices.write(common::Notify{"ROTOR ENGAGED. WASD fly, Space up, Ctrl down", 1});
            else
                says.write(npc::Say{std::string(kTakeOffLines[rng.next_u64() % kTakeOffLines.size()]), e,
                                    kRotorBubble});
        }
        glm::vec2 target(0.0f);
        if (h.player_controlled) {
            if (keys_free && keys) {
                if ((*keys)->pressed(eng::KeyCode::Space)) h.altitude += 12.0f * dt;
                if ((*keys)->pressed(eng::KeyCode::ControlLeft)) h.altitude -= 12.0f * dt;
            }
            h.altitude = std::clamp(h.altitude, 3.0f, 90.0f);
            const glm::vec2 move = player ? (*player)->move_input : glm::vec2(0.0f);
            const bool sprint = player && (*player)->sprint;
            target = helicopter_direction(move, rig ? (*rig)->yaw : 0.0f) * (sprint ? 20.0f : 12.0f);
        } else {
            h.heading += std::sin(0.6f * h.age) * dt * 0.9f;
            target = glm::vec2(-6.0f * std::sin(h.heading), -6.0f * std::cos(h.heading));
        }
        const float k = 1.0f - std::exp(-3.0f * dt);
        v.value.x += (target.x - v.value.x) * k;
        v.value.z += (target.y - v.value.z) * k;
        v.value.y = std::clamp((h.altitude + g0 - p.y) * 1.6f, -7.0f, 9.0f) + 0.5f * std::sin(3.0f * h.age);
        if (p.y - g0 < 6.0f)
            effects.write(common::SpawnFx{{p.x, g0 + 0.2f, p.z}, glm::vec3(0.0f), 1, 1.5f, common::FxKind::Dust});
        h.countdown -= dt;
        if (h.countdown <= 0.0f) {
            commands.entity(e).remove<Helicopter, characters::TPose>();
            characters::push_ragdoll(commands, e, v.value + 3.0f * random_unit(rng) + glm::vec3(0.0f, 2.0f, 0.0f),
                                     3.5f);
            sounds.write(common::PlaySfx{p, 1.0f, 1.0f, common::Sfx::Glitch});
            if (h.player_controlled)
                notices.write(common::Notify{"ROTOR FAILURE. PLEASE REMAIN CALM.", 3});
            else
                says.write(npc::Say{"ROTOR FAILURE", e, kRotorBubble});
        }
    });
}

void spot_glitched_characters(
    eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<characters::TPose>, eng::With<npc::Pedestrian>,
               eng::Without<SeenT>>
        posed,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const Helicopter&, eng::Without<SeenH>> flying,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const characters::Noodle&, eng::Without<SeenN>> noodles,
    eng::Commands commands, eng::MessageWriter<FeatureSeen> seen, eng::MessageWriter<common::GameEvent> events,
    eng::Local<float> timer) {
    *timer -= time->delta_secs();
    if (*timer > 0.0f) return;
    *timer = 0.5f;
    const std::optional<glm::vec3> me = focus_position(player, placed);
    if (!me) return;
    auto credit = [&](eng::Entity e, glm::vec3 at, std::uint8_t feature, auto marker) {
        commands.entity(e).insert(marker);
        seen.write(FeatureSeen{feature});
        events.write(common::GameEvent{common::event::GlitchSeen{at}});
    };
    posed.each([&](eng::Entity e, const eng::GlobalTransform& t) {
        if (glm::distance(t.translation(), *me) < 30.0f) credit(e, t.translation(), kTPoseFeature, SeenT{});
    });
    flying.each([&](eng::Entity e, const eng::GlobalTransform& t, const Helicopter& h) {
        if (h.engaged && !h.player_controlled && glm::distance(t.translation(), *me) < 80.0f)
            credit(e, t.translation(), kHelicopterFeature, SeenH{});
    });
    noodles.each([&](eng::Entity e, const eng::GlobalTransform& t, const characters::Noodle& n) {
        if (n.stretch > 0.6f && glm::distance(t.translation(), *me) < 45.0f)
            credit(e, t.translation(), kNoodleFeature, SeenN{});
    });
}

}  // namespace glitches
