// The decor in play: putting it up on entering play, showing it with the season, the
// pumpkins' glow, breaks and comebacks, and the haunted house's ghost, bats and scare.
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <limits>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "halloween/helpers.h"
#include "halloween/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"

namespace halloween {
namespace {

eng::Transform placed(glm::vec3 at, glm::quat rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f), float scale = 1.0f) {
    eng::Transform t = eng::Transform::from_translation(at);
    t.rotation = rotation;
    t.scale = glm::vec3(scale);
    return t;
}

}  // namespace

std::optional<glm::vec3> body_position(const std::optional<eng::Res<player::PlayerState>>& player,
                                       eng::Query<const eng::GlobalTransform&>& transforms) {
    if (!player) return std::nullopt;
    const std::optional<eng::Entity> body = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!body) return std::nullopt;
    const eng::GlobalTransform* at = transforms.get(*body);
    if (!at) return std::nullopt;
    return at->translation();
}

void bump(std::uint32_t& counter) {
    if (counter != std::numeric_limits<std::uint32_t>::max()) ++counter;
}

void spawn_decor(eng::Commands commands, eng::Res<Calendar> calendar,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout,
                 std::optional<eng::Res<settings::Settings>> settings, std::optional<eng::Res<props::PropAssets>> props,
                 eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!in_season(calendar->today())) {
        SEASON_ON = false;
        return;
    }
    SEASON_ON = settings ? (*settings)->seasons : true;
    if (!layout || !props) return;
    const props::PropAssets& shared = **props;

    eng::StandardMaterial face;
    face.base_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.75f, 0.25f, 1.0f));
    eng::StandardMaterial ghost;
    ghost.base_color = eng::srgb_to_linear(glm::vec4(0.92f, 0.95f, 1.0f, 1.0f));
    ghost.base_color.a = 0.55f;
    ghost.emissive = {0.25f, 0.30f, 0.40f, 1.0f};
    ghost.perceptual_roughness = 1.0f;
    ghost.alpha_mode = eng::AlphaMode::Blend;
    Halloween season;
    season.face_material = materials->add(face);
    season.ghost_material = materials->add(ghost);
    season.cow_mesh = shared.cow;

    const auto mesh = [&](const meshgen::MeshBuilder& b) { return eng::Mesh3d{meshes->add(meshgen::finish_mesh(b))}; };
    const eng::Mesh3d pumpkin = mesh(pumpkin_mesh()), face_mesh = mesh(pumpkin_face_mesh(1.0f));
    const eng::MeshMaterial3d<eng::StandardMaterial> paint{shared.prop_material};
    const DecorPlan plan = plan_decor(**layout);
    for (const Placed& p : plan.pumpkins) {
        const eng::Entity e = commands
                                  .spawn(eng::Name{"Pumpkin"}, pumpkin, paint, placed(p.at, p.rotation, p.scale), Pumpkin{},
                                         Decor{}, eng::Visibility{})
                                  .id();
        commands.spawn(face_mesh, eng::MeshMaterial3d<eng::StandardMaterial>{season.face_material}, eng::Transform{},
                       eng::Visibility{}, eng::ChildOf{e});
    }
    if (plan.house) {
        const HouseDecor& h = *plan.house;
        commands.spawn(eng::Name{"The haunted house's ghost"}, mesh(ghost_mesh()),
                       eng::MeshMaterial3d<eng::StandardMaterial>{season.ghost_material}, placed(h.ghost_at),
                       HauntGhost{h.ghost.centre, h.ghost.angle, h.ghost.radius}, Decor{}, eng::Visibility{});
        const eng::Mesh3d stone = mesh(gravestone_mesh());
        for (const Placed& g : h.gravestones)
            commands.spawn(eng::Name{"Gravestone"}, stone, paint, placed(g.at, g.rotation), Decor{}, eng::Visibility{});
        commands.spawn(eng::Name{"HAUNTED (PROBABLY)"}, mesh(sign_mesh()), paint, placed(h.sign.at, h.sign.rotation), Decor{},
                       eng::Visibility{});
        eng::PointLight light;
        light.color = glm::vec3(eng::srgb_to_linear(glm::vec4(0.6f, 0.3f, 1.0f, 1.0f)));
        light.intensity = 3'000'000.0f;
        light.range = 18.0f;
        commands.spawn(eng::Name{"The haunted house's light"}, light, placed(h.light), Decor{}, eng::Visibility{});
        const eng::Mesh3d bat = mesh(bat_mesh());
        for (const Orbit& b : h.bats)
            commands.spawn(eng::Name{"Bat"}, bat, paint, placed(h.bat_at), Bat{b.centre, b.angle, b.radius}, Decor{},
                           eng::Visibility{eng::Visibility::Hidden});
        season.haunted_house = h.house;
    }
    eng::log_info("{}", decor_line(plan));
    commands.insert_resource(std::move(season));
}

void decor_visibility(eng::Query<eng::Mut<eng::Visibility>, eng::With<Decor>, eng::Without<Bat>> decor,
                      eng::Local<std::optional<bool>> remembered) {
    const bool on = SEASON_ON.load(std::memory_order_relaxed);
    if (*remembered == on) return;
    *remembered = on;
    const eng::Visibility::Mode want = on ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    decor.each([&](eng::Mut<eng::Visibility> v) {
        if (v->mode != want) v.write().mode = want;
    });
}

void pumpkin_glow(std::optional<eng::Res<Halloween>> season, std::optional<eng::Res<sky::TimeOfDay>> clock,
                  eng::Res<eng::Time> time, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials) {
    if (!season) return;
    const glm::vec4 want = face_glow(clock ? (*clock)->time : 0.5f, time->elapsed_secs_f64());
    const eng::StandardMaterial* now = materials.read().get((*season)->face_material);
    if (!now || now->emissive == want) return;
    materials->get_mut((*season)->face_material)->emissive = want;
}

void smash_pumpkins(std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::GlobalTransform&> transforms,
                    eng::Query<const eng::LinearVelocity&> velocities, std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse, eng::Res<eng::RealTime> real,
                    eng::Query<Pumpkin&, const eng::Transform&, eng::Mut<eng::Visibility>> pumpkins,
                    std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<economy::Earn> earnings) {
    if (!SEASON_ON.load(std::memory_order_relaxed)) return;
    const std::optional<glm::vec3> p = body_position(player, transforms);
    if (!p) return;
    const bool driving = (*player)->vehicle.has_value();
    bool fast = false, punch = false;
    if (driving) {
        const eng::LinearVelocity* v = velocities.get(*(*player)->vehicle);
        fast = v && glm::length(v->value) > 3.0f;
    } else {
        punch = !(focus && (*focus)->ui_open) && mouse && (*mouse)->just_pressed(eng::MouseButton::Left);
    }
    if (!fast && !punch) return;
    const float now = real->elapsed_secs();
    pumpkins.each([&](Pumpkin& pumpkin, const eng::Transform& at, eng::Mut<eng::Visibility> shown) {
        if (pumpkin.smashed != 0) return;
        const float d = glm::distance(at.translation, *p);
        if (!(driving ? d < 2.4f : d < 1.6f)) return;
        pumpkin.smashed = 1;
        pumpkin.smashed_at = now;
        if (shown->mode != eng::Visibility::Hidden) shown.write().mode = eng::Visibility::Hidden;
        const glm::vec3 q = at.translation + glm::vec3(0.0f, 0.3f, 0.0f);
        fx.write(common::SpawnFx{q, glm::vec3(0.0f), 14, 0.6f, common::FxKind::Debris});
        fx.write(common::SpawnFx{q, glm::vec3(0.0f), 10, 0.5f, common::FxKind::Slime});
        sounds.write(common::PlaySfx{q, 1.0f, 1.4f, common::Sfx::Splash});
        if (stats) bump((*stats)->pumpkins);
        earnings.write(economy::Earn{"PUMPKIN!", q, 2, true});
    });
}

void replace_pumpkins(eng::Res<eng::RealTime> real, std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> transforms,
                      eng::Query<Pumpkin&, const eng::Transform&, eng::Mut<eng::Visibility>> pumpkins,
                      eng::Local<float> countdown) {
    *countdown -= real->delta_secs();
    if (*countdown > 0.0f) return;
    *countdown = 2.0f;
    const std::optional<glm::vec3> p = body_position(player, transforms);
    if (!p) return;
    const float now = real->elapsed_secs();
    const bool on = SEASON_ON.load(std::memory_order_relaxed);
    pumpkins.each([&](Pumpkin& pumpkin, const eng::Transform& at, eng::Mut<eng::Visibility> shown) {
        if (pumpkin.smashed != 1 || !(now - pumpkin.smashed_at > 180.0f) || !(glm::distance(at.translation, *p) > 70.0f))
            return;
        pumpkin.smashed = 0;
        if (on && shown->mode != eng::Visibility::Inherited) shown.write().mode = eng::Visibility::Inherited;
    });
}

void haunted_house(std::optional<eng::ResMut<Halloween>> season, std::optional<eng::Res<sky::TimeOfDay>> clock,
                   eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                   eng::Query<const eng::GlobalTransform&> transforms, eng::Query<HauntGhost&, eng::Transform&, eng::Without<Bat>> ghosts,
                   eng::Query<Bat&, eng::Transform&, eng::Mut<eng::Visibility>> bats,
                   std::optional<eng::ResMut<economy::Stats>> stats, eng::MessageWriter<feedback::Stamp> stamps,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
                   eng::MessageWriter<common::Notify> notices) {
    if (!season) return;
    const float t = clock ? (*clock)->time : 0.5f;
    const bool night = is_night(t);
    const float dt = time->delta_secs();
    const double elapsed = time->elapsed_secs_f64();
    // Orbit angles stay in [0, 20π): whole turns of every rate they are multiplied by.
    constexpr float kWrap = 20.0f * glm::pi<float>();
    ghosts.each([&](HauntGhost& g, eng::Transform& at) {
        g.angle = std::fmod(g.angle + 0.35f * dt, kWrap);
        at.translation = g.centre + glm::vec3(g.radius * std::cos(g.angle),
                                              1.0f + 0.6f * std::sin(2.3f * g.angle) + (night ? 0.0f : -40.0f),
                                              g.radius * std::sin(g.angle));
        at.rotation = glm::angleAxis(-glm::half_pi<float>() - g.angle, kUp);
    });
    const bool hidden = !night || !SEASON_ON.load(std::memory_order_relaxed);
    const eng::Visibility::Mode want = hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    bats.each([&](Bat& b, eng::Transform& at, eng::Mut<eng::Visibility> shown) {
        if (shown->mode != want) shown.write().mode = want;
        b.angle = std::fmod(b.angle + 1.6f * dt, kWrap);
        at.translation =
            b.centre + glm::vec3(b.radius * std::cos(b.angle), 1.5f * std::sin(3.0f * b.angle), b.radius * std::sin(b.angle));
        const float roll = 0.5f * float(std::sin(5.0 * double(b.angle) + 18.0 * elapsed));
        at.rotation = glm::angleAxis(-b.angle, kUp) * glm::angleAxis(roll, glm::vec3(0.0f, 0.0f, 1.0f));
    });

    Halloween& s = **season;
    if (!s.haunted_house || !night || !SEASON_ON.load(std::memory_order_relaxed)) return;
    const std::uint32_t today = clock ? (*clock)->day : 0;
    if (s.visited_day == today) return;
    const std::optional<glm::vec3> p = body_position(player, transforms);
    if (!p || !(glm::distance(s.haunted_house->door, *p) < 7.0f)) return;
    s.visited_day = today;
    if (stats) bump((*stats)->haunted);
    stamps.write(feedback::Stamp{"BOO!", glm::vec4(0.7f, 0.4f, 1.0f, 1.0f)});
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, 0.6f, common::Sfx::Glitch});
    shakes.write(common::Shake{0.6f});
    notices.write(common::Notify{"The house at the end of the lane in " + s.haunted_house->town +
                                     ". Nobody's lived here since the cuckoo clock went the wrong way. The door creaks "
                                     "open by itself. You decide it's the wind. It isn't.",
                                 2});
}

}  // namespace halloween
