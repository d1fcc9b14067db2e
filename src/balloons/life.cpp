// Life on a string: the spring to its place, the inflate, the string, the lift, the pops and
// the remarks of people who see a cow go by overhead.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>

#include "balloons/systems.h"
#include "meshgen/arc.h"

namespace balloons {
namespace {

constexpr float kStiffness = 30.0f;
constexpr float kDamping = 7.0f;
constexpr float kKnot = 0.55f;
constexpr float kRemarkEvery = 6.0f;
constexpr float kCowUp = 8.0f;
constexpr float kWitness = 60.0f;

void pop(eng::Commands& commands, eng::Entity e, const Balloon& b, glm::vec3 at,
         eng::MessageWriter<common::SpawnFx>& effects, eng::MessageWriter<common::PlaySfx>& sounds) {
    effects.write(common::SpawnFx{at, glm::vec3(0.0f), 10, 1.0f, common::FxKind::Confetti});
    sounds.write(common::PlaySfx{at, 1.0f, 1.6f, common::Sfx::Pop});
    commands.entity(b.string).despawn();
    commands.entity(e).despawn();
}

float ground(const std::optional<eng::Res<worldgen::IslandLayout>>& layout, float x, float z) {
    return layout ? worldgen::height_at(**layout, x, z) : 0.0f;
}

}  // namespace

void float_balloons(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, Balloon&, eng::Transform&> balloons,
                    eng::Query<const eng::GlobalTransform&> anchors,
                    eng::Query<eng::Transform&, eng::Without<Balloon>> strings, eng::Commands commands,
                    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    const float t = time->elapsed_secs();
    for (auto [e, b, at] : balloons) {
        b.age += dt;
        const eng::GlobalTransform* anchor = anchors.get(b.anchor);
        if (!anchor) {
            pop(commands, e, b, at.translation, effects, sounds);
            continue;
        }
        const glm::vec3 tie = anchor->transform_point(b.attach);
        glm::vec3& p = at.translation;
        if (pops(b.age, p.y - ground(layout, p.x, p.z))) {
            pop(commands, e, b, p, effects, sounds);
            continue;
        }
        const float phase = float(e.bits() % 1000u) * 0.37f;
        const glm::vec3 wobble{0.3f * std::sin(0.9f * t + phase), 0.12f * std::sin(1.3f * t + phase),
                               0.3f * std::cos(0.7f * t + phase)};
        b.velocity += (-kDamping * b.velocity + kStiffness * (tie + b.offset + wobble - p)) * dt;
        p += b.velocity * dt;
        at.scale = glm::vec3(inflate_scale(b.age));
        const glm::vec3 away = p - tie;
        const float away_length = glm::length(away);
        const glm::vec3 d = away_length > 0.0f && std::isfinite(away_length) ? away / away_length : glm::vec3(0, 1, 0);
        at.rotation = meshgen::up_onto(d);
        if (eng::Transform* cord = strings.get(b.string)) {
            const glm::vec3 knot = p - d * kKnot * at.scale.y;
            const glm::vec3 span = knot - tie;
            const float length = glm::length(span);
            cord->translation = tie;
            cord->rotation = length > 0.0f ? meshgen::up_onto(span / length) : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
            cord->scale = glm::vec3(1.0f, std::max(length, 0.01f), 1.0f);
        }
    }
}

void lift_anchors(eng::Res<eng::Time> time, eng::Query<const Balloon&> balloons,
                  eng::Query<eng::LinearVelocity&, const eng::RigidBody&, const eng::GravityScale*> bodies,
                  eng::Local<AnchorCounts> scratch) {
    auto& counts = scratch->counts;
    counts.clear();
    for (const Balloon& b : balloons) {
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == b.anchor; });
        if (it == counts.end())
            counts.emplace_back(b.anchor, 1u);
        else
            ++it->second;
    }
    const float dt = time->delta_secs();
    for (const auto& [anchor, n] : counts) {
        auto found = bodies.get(anchor);
        if (!found) continue;
        auto& [velocity, kind, gravity] = *found;
        if (kind != eng::RigidBody::Dynamic) continue;
        velocity.value.y += lift_step(n, gravity ? gravity->value : 1.0f, velocity.value.y, dt);
    }
}

void pop_on_click(std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<eng::Entity, const Balloon&, const eng::Transform&> balloons, eng::Commands commands,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds) {
    if (!mouse || !(*mouse)->just_pressed(eng::MouseButton::Left)) return;
    if ((focus && (*focus)->ui_open) || !player->body || player->vehicle) return;
    std::optional<eng::Entity> newest;
    const Balloon* newest_balloon = nullptr;
    glm::vec3 where{0.0f};
    balloons.each([&](eng::Entity e, const Balloon& b, const eng::Transform& at) {
        if (b.anchor != *player->body) return;
        if (newest_balloon && !(b.age < newest_balloon->age)) return;
        newest = e;
        newest_balloon = &b;
        where = at.translation;
    });
    if (newest) pop(commands, *newest, *newest_balloon, where, effects, sounds);
}

void remark_on_cows(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<const Balloon&> balloons,
                    eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> walkers,
                    eng::MessageWriter<npc::Say> says, eng::Local<RemarkClock> clock) {
    RemarkClock& c = *clock;
    c.countdown -= time->delta_secs();
    if (c.countdown > 0.0f) return;
    c.countdown = kRemarkEvery;
    for (const Balloon& b : balloons) {
        const eng::GlobalTransform* cow = cows.get(b.anchor);
        if (!cow) continue;
        const glm::vec3 p = cow->translation();
        if (!(p.y - ground(layout, p.x, p.z) >= kCowUp)) continue;
        std::optional<eng::Entity> witness;
        walkers.each([&](eng::Entity e, const eng::GlobalTransform& at) {
            if (!witness && glm::distance(at.translation(), p) < kWitness) witness = e;
        });
        if (!witness) continue;
        c.lines += 1;
        says.write(npc::Say{std::string(remark_line(c.lines)), *witness, 2.2f});
        return;
    }
}

}  // namespace balloons
