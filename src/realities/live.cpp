// What keeps the levels alive: the hum and the light of the level the camera is in, tubes
// on their last legs, things that bob and turn, and prizes that want finding.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "realities/realities.h"

namespace realities {

LevelAir level_air(std::uint8_t room) {
    switch (room) {
        case 1: return {0.32f, 1.0f, 1300.0f * 0.2f};
        case 2: return {0.07f, 1.35f, 1300.0f * 0.5f};
        case 3: return {0.22f, 0.4f, 1300.0f * 0.04f};
        case 4: return {0.0f, 1.0f, 1300.0f * 0.15f};
        default: return {0.0f, 1.0f, 1300.0f};
    }
}

void track_room(eng::ResMut<Ambience> ambience,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                eng::Query<eng::Mut<eng::GeneratedEnvironmentMapLight>, eng::With<common::MainCamera>> lights) {
    std::optional<glm::vec3> eye;
    std::size_t count = 0;
    cameras.each([&](const eng::GlobalTransform& at) {
        ++count;
        eye = at.translation();
    });
    if (count != 1 || !eye) return;
    const std::uint8_t room = room_index_at(*eye);
    const LevelAir air = level_air(room);
    Ambience& a = *ambience;
    a.volume = air.volume;
    a.speed = air.speed;
    if (room == a.room) return;
    a.room = room;
    lights.each([&](eng::Mut<eng::GeneratedEnvironmentMapLight> light) { light.write().intensity = air.light; });
}

void bob_floaties(eng::Res<eng::Time> time, eng::Query<const Floaty&, eng::Mut<eng::Transform>> floaties) {
    const float dt = time->delta_secs(), t = time->elapsed_secs();
    floaties.each([&](const Floaty& f, eng::Mut<eng::Transform> transform) {
        eng::Transform& tr = transform.write();
        tr.translation = {f.anchor.x, f.anchor.y + f.amplitude * std::sin(f.phase + 0.7f * t), f.anchor.z};
        if (f.spin == glm::vec3(0.0f)) return;
        const float rate = glm::length(f.spin);
        const float angle = rate * dt;
        if (!(angle != 0.0f) || !std::isfinite(angle)) return;
        tr.rotation = glm::angleAxis(angle, f.spin / rate) * tr.rotation;
    });
}

void flicker_lights(eng::Res<eng::Time> time, eng::Res<Ambience> ambience,
                    eng::Query<Flicker&, eng::PointLight*, eng::Visibility*> flickers,
                    eng::Local<std::optional<::SplitMix64>> rng) {
    if (ambience->room != 1) return;
    std::optional<::SplitMix64>& draws = *rng;
    if (!draws) draws = ::SplitMix64{0x9E3779B97F4A8D09ull};
    const float dt = time->delta_secs();
    flickers.each([&](Flicker& f, eng::PointLight* light, eng::Visibility* shown) {
        f.timer -= dt;
        if (f.timer > 0.0f) return;
        const bool was = f.on;
        f.on = !was;
        const float u1 = draws->next_unit(), u2 = draws->next_unit();
        const float scale = was ? 0.15f : (u1 < 0.3f ? 2.95f : 0.2f);
        const float offset = was ? 0.03f : 0.05f;
        f.timer = u2 * scale + offset;
        if (light) light->intensity = f.on ? f.on_intensity : f.on_intensity * 0.08f;
        if (shown) shown->mode = f.on ? eng::Visibility::Inherited : eng::Visibility::Hidden;
    });
}

void collect_prizes(std::optional<eng::Res<player::PlayerState>> player,
                    eng::Query<eng::Entity, const Prize&, const eng::GlobalTransform&> prizes,
                    eng::Query<const eng::GlobalTransform&> placed, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
                    eng::Commands commands) {
    if (!player) return;
    const std::optional<glm::vec3> p = player::driven_or_body_position(**player, placed);
    if (!p) return;
    prizes.each([&](eng::Entity e, const Prize& prize, const eng::GlobalTransform& at) {
        const glm::vec3 q = at.translation();
        if (!(glm::distance(q, *p) < 2.6f)) return;
        commands.entity(e).despawn();
        earnings.write(economy::Earn{std::string(prize.label), std::nullopt,
                                     static_cast<std::int64_t>(std::min<std::uint64_t>(prize.amount, INT64_MAX)),
                                     false});
        notices.write(common::Notify{"YOU FOUND " + std::string(prize.label), 1});
        effects.write(common::SpawnFx{q, glm::vec3(0.0f), 60, 1.0f, common::FxKind::Confetti});
    });
}

void RealitiesPlugin::build(eng::App& app) const {
    app.init_resource<Ambience>();
    app.add_systems(eng::Update, eng::systems<track_room, bob_floaties, flicker_lights, collect_prizes>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace realities
