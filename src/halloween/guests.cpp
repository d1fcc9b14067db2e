// Who comes out on Halloween evenings: pedestrians in costume who walk up for a treat and
// throw an egg at a player who gives none, and the ghost cows drifting over the land at night.
#include <glm/gtc/constants.hpp>

#include <array>
#include <cmath>

#include "characters/characters.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "halloween/helpers.h"
#include "halloween/systems.h"
#include "noise/noise.h"
#include "npc/npc.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace halloween {
namespace {

constexpr float kBubbleHeight = 2.2f;
constexpr float kRecruitReach = 14.0f;
constexpr float kGiveUpReach = 25.0f;
constexpr float kAskReach = 3.4f;
constexpr float kTreatReach = 4.0f;
constexpr float kWalkOffReach = 9.0f;
constexpr float kPatience = 14.0f;  // real-time seconds
constexpr std::int64_t kTreatPrice = 3;
constexpr float kEggFlight = 0.7f;

constexpr float kCowReach = 180.0f;
constexpr float kCatchReach = 2.6f;
constexpr std::size_t kMostCows = 3;
constexpr std::uint64_t kCowSeed = 0x9E3779B91B4F0010ull;

void speak(eng::MessageWriter<npc::Say>& says, eng::Entity who, chatter::Topic topic) {
    says.write(chatter::say_line_ref(who, chatter::code(npc::personality_kind(who)), chatter::code(topic), kBubbleHeight));
}

}  // namespace

void dress_pedestrians(eng::Commands commands, std::optional<eng::Res<Halloween>> season,
                       std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<props::PropAssets>> props,
                       eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::Query<eng::Entity, const characters::Character&, eng::Added<npc::Pedestrian>,
                                  eng::Without<TrickOrTreater>>
                           fresh,
                       eng::Query<const eng::Children&> children,
                       eng::Query<eng::Mut<eng::Visibility>, eng::With<characters::HatSlot>> hats,
                       eng::Local<std::optional<std::array<eng::Handle<eng::Mesh>, 3>>> kept) {
    if (!season || !props || !SEASON_ON.load(std::memory_order_relaxed)) return;
    const float h = hour_of(clock ? (*clock)->time : 0.5f);
    if (!(h >= 17.0f && h < 24.0f)) return;
    if (!*kept)
        *kept = std::array{meshes->add(meshgen::finish_mesh(ghost_mesh())),
                           meshes->add(meshgen::finish_mesh(pumpkin_head_mesh())),
                           meshes->add(meshgen::finish_mesh(witch_hat_mesh()))};
    fresh.each([&](eng::Entity person, const characters::Character& c) {
        const std::optional<std::uint8_t> costume = costume_for(npc::entity_hash(person, kCostumeSalt));
        if (!costume) return;
        if (const eng::Children* on_head = children.get(c.head))
            for (const eng::Entity child : *on_head)
                if (auto hat = hats.get(child))
                    if ((*hat)->mode != eng::Visibility::Hidden) hat->write().mode = eng::Visibility::Hidden;
        const bool sheet = *costume == 0;
        const eng::Handle<eng::StandardMaterial> material = sheet ? (*season)->ghost_material : (*props)->prop_material;
        const glm::vec3 offset = *costume == 1 ? glm::vec3(0.0f, 0.02f, 0.0f) : glm::vec3(0.0f);
        commands.spawn(eng::Mesh3d{(**kept)[*costume]}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                       eng::Transform::from_translation(offset), eng::Visibility{}, eng::ChildOf{sheet ? c.visual : c.head});
        commands.entity(person).insert(TrickOrTreater{0, 0.0f, *costume});
    });
}

void trick_or_treat(eng::Commands commands, std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<const eng::GlobalTransform&> transforms, std::optional<eng::Res<sky::TimeOfDay>> clock,
                    eng::Res<eng::RealTime> real, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<common::UiFocus>> focus,
                    eng::Query<eng::Entity, TrickOrTreater&, npc::Pedestrian&, const eng::GlobalTransform&> guests,
                    std::optional<eng::ResMut<economy::Stats>> stats, std::optional<eng::Res<props::PropAssets>> props,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::MessageWriter<npc::Say> says,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::Local<std::optional<eng::Handle<eng::Mesh>>> egg_mesh) {
    if (!SEASON_ON.load(std::memory_order_relaxed)) return;
    const std::optional<glm::vec3> found = body_position(player, transforms);
    if (!found) return;
    const glm::vec3 p = *found;
    const bool on_foot = !(*player)->vehicle;
    const float now = real->elapsed_secs();
    const float hour = hour_of(clock ? (*clock)->time : 0.5f);

    bool busy = false;
    std::optional<eng::Entity> nearest;
    float nearest_d = kRecruitReach;
    const bool evening = hour >= 17.0f && hour < 24.0f;
    guests.each([&](eng::Entity e, TrickOrTreater& t, npc::Pedestrian&, const eng::GlobalTransform& at) {
        if (t.state == 1 || t.state == 2) busy = true;
        if (t.state != 0 || !on_foot || !evening) return;
        const float d = glm::distance(at.translation(), p);
        if (d < nearest_d) {
            nearest_d = d;
            nearest = e;
        }
    });
    if (!busy && nearest)
        if (auto guest = guests.get(*nearest)) std::get<1>(*guest).state = 1;

    const bool treat_key = on_foot && !(focus && (*focus)->ui_open) && keys && (*keys)->just_pressed(eng::KeyCode::KeyG);
    guests.each([&](eng::Entity e, TrickOrTreater& t, npc::Pedestrian& walker, const eng::GlobalTransform& at) {
        const glm::vec3 me = at.translation();
        const float d = glm::distance(me, p);
        const glm::vec2 own(me.x, me.z);
        if (t.state == 1) {
            if (!on_foot || d > kGiveUpReach) {
                t.state = 0;
                return;
            }
            const glm::vec2 away = own - glm::vec2(p.x, p.z);
            const float len = glm::length(away);
            walker.target = glm::vec2(p.x, p.z) + (len > 1e-6f && std::isfinite(len) ? 1.2f * away / len : glm::vec2(0.0f));
            walker.wander_timer = std::max(walker.wander_timer, 2.0f);
            if (d < kAskReach) {
                t.state = 2;
                t.asked_at = now;
                walker.target = own;
                speak(says, e, chatter::Topic::TrickOrTreat);
            }
        } else if (t.state == 2) {
            walker.target = own;
            walker.wander_timer = std::max(walker.wander_timer, 1.0f);
            if (treat_key && d < kTreatReach) {
                // G is spent here: no stand or talk behind this sees it this frame.
                (*keys)->consume(eng::KeyCode::KeyG);
                if (!stats || (*stats)->money < kTreatPrice) {
                    notices.write(common::Notify{"Not a penny on you. The witch looks at the empty pocket, then at you, "
                                                 "then writes something down.",
                                                 2});
                } else {
                    (*stats)->money -= kTreatPrice;
                    bump((*stats)->treats);
                    speak(says, e, chatter::Topic::Treated);
                    notices.write(common::Notify{"TREAT! -$" + std::to_string(kTreatPrice), 1});
                    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.3f, common::Sfx::Coin});
                }
                t.state = 3;
            } else if (d > kWalkOffReach || now - t.asked_at > kPatience) {
                speak(says, e, chatter::Topic::Tricked);
                if (!*egg_mesh) *egg_mesh = meshes->add(meshgen::finish_mesh(halloween::egg_mesh()));
                const Egg egg{me + glm::vec3(0.0f, 1.4f, 0.0f), p + glm::vec3(0.0f, 1.2f, 0.0f), 0.0f};
                eng::EntityCommands thrown = commands.spawn(eng::Name{"Egg"}, egg, eng::Mesh3d{**egg_mesh},
                                                            eng::Transform::from_translation(egg.from), eng::Visibility{});
                if (props) thrown.insert(eng::MeshMaterial3d<eng::StandardMaterial>{(*props)->prop_material});
                t.state = 3;
            }
        }
    });
}

void fly_eggs(eng::Commands commands, eng::Res<eng::Time> time, eng::Query<eng::Entity, Egg&, eng::Transform&> eggs,
              std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<common::SpawnFx> fx,
              eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    eggs.each([&](eng::Entity e, Egg& egg, eng::Transform& at) {
        egg.t += dt / kEggFlight;
        const float a = std::min(egg.t, 1.0f);
        at.translation = egg.from + (egg.to - egg.from) * a + glm::vec3(0.0f, 3.0f * a * (1.0f - a), 0.0f);
        const float turn = glm::two_pi<float>() * a;
        at.rotation = glm::quat(std::cos(turn), std::sin(turn), 0.0f, 0.0f);
        if (egg.t < 1.0f) return;
        fx.write(common::SpawnFx{egg.to, glm::vec3(0.0f), 12, 0.4f, common::FxKind::Slime});
        sounds.write(common::PlaySfx{egg.to, 0.8f, 1.8f, common::Sfx::Splash});
        notices.write(common::Notify{"EGGED!", 0});
        if (stats) bump((*stats)->egged);
        commands.entity(e).despawn();
    });
}

void ghost_cows(eng::Commands commands, std::optional<eng::Res<Halloween>> season,
                std::optional<eng::Res<sky::TimeOfDay>> clock, eng::Res<eng::Time> time,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<player::PlayerState>> player,
                eng::Query<const eng::GlobalTransform&> transforms,
                eng::Query<eng::Entity, GhostCow&, eng::Transform&> cows, std::optional<eng::ResMut<economy::Stats>> stats,
                eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::optional<SplitMix64>> draws) {
    if (!season) return;
    if (!*draws) *draws = SplitMix64{kCowSeed};
    SplitMix64& rng = **draws;
    const std::optional<glm::vec3> found = body_position(player, transforms);
    if (!found) return;
    const glm::vec3 p = *found;
    const bool active = SEASON_ON.load(std::memory_order_relaxed) && is_night(clock ? (*clock)->time : 0.5f);
    const float dt = time->delta_secs();
    const auto ground = [&](float x, float z) { return layout ? worldgen::height_at(**layout, x, z) : 0.0f; };
    const glm::vec3 catch_point = p + glm::vec3(0.0f, 0.8f, 0.0f);
    std::size_t near = 0;
    cows.each([&](eng::Entity e, GhostCow& cow, eng::Transform& at) {
        if (!active || !(glm::distance(at.translation, p) <= kCowReach)) {
            commands.entity(e).despawn();
            return;
        }
        ++near;
        cow.phase = std::fmod(cow.phase + dt, 20.0f * glm::pi<float>());  // whole turns of the bob and the roll
        at.translation += cow.velocity * dt;
        at.translation.y = ground(at.translation.x, at.translation.z) + 1.6f + 0.35f * std::sin(1.7f * cow.phase);
        at.rotation = glm::angleAxis(std::atan2(-cow.velocity.x, -cow.velocity.z), kUp) *
                      glm::angleAxis(0.12f * std::sin(0.9f * cow.phase), glm::vec3(0.0f, 0.0f, 1.0f));
        if (!(glm::distance(at.translation, catch_point) < kCatchReach)) return;
        fx.write(common::SpawnFx{at.translation, glm::vec3(0.0f), 18, 0.8f, common::FxKind::Glitter});
        sounds.write(common::PlaySfx{at.translation, 0.9f, 0.55f, common::Sfx::Moo});
        if (stats) bump((*stats)->ghost_cows);
        earnings.write(economy::Earn{"GHOST COW CAUGHT", at.translation, 25, false});
        commands.entity(e).despawn();
    });
    if (!active || near >= kMostCows) return;
    if (!(rng.next_unit() < 0.5f * dt)) return;
    const float angle = glm::two_pi<float>() * rng.next_unit();
    const float distance = 45.0f + 65.0f * rng.next_unit();
    const glm::vec3 at{p.x + std::cos(angle) * distance, p.y, p.z + std::sin(angle) * distance};
    if (!(ground(at.x, at.z) > 0.5f)) return;
    const float u1 = rng.next_unit(), u2 = rng.next_unit();
    glm::vec2 dir(2.0f * u1 - 1.0f, 2.0f * u2 - 1.0f);
    const float len = glm::length(dir);
    dir = len > 0.0f && std::isfinite(len) ? dir / len : glm::vec2(1.0f, 0.0f);
    const float speed = 1.0f + 1.2f * rng.next_unit();
    const float phase = glm::two_pi<float>() * rng.next_unit();
    commands.spawn(eng::Name{"Ghost cow"}, GhostCow{phase, glm::vec3(dir.x * speed, 0.0f, dir.y * speed)},
                   eng::Mesh3d{(*season)->cow_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{(*season)->ghost_material},
                   eng::Transform::from_translation(at), Decor{}, eng::Visibility{});
}

}  // namespace halloween
