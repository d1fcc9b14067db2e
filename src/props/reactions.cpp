// Reactions that play out over a few seconds: a burning fuse, a launched thing coming to rest,
// a punched tree's shudder and a burst hydrant's fountain.
#include <algorithm>
#include <cmath>

#include "props/play.h"

namespace props {
namespace {

bool listed(const std::vector<eng::Entity>& list, eng::Entity e) {
    return std::find(list.begin(), list.end(), e) != list.end();
}

}  // namespace

float fuse_pulse(float fuse) { return 1.0f + std::max(3.2f - fuse, 0.0f) * std::fabs(std::sin(18.0f * fuse)) * 0.08f; }

void burn_tnt_fuses(eng::Res<eng::Time> time, eng::Local<float> tick, eng::Commands commands,
                    eng::Query<eng::Entity, Tnt&, const eng::GlobalTransform&, eng::Transform&> charges,
                    eng::MessageWriter<common::Explosion> explosions, eng::MessageWriter<common::SpawnFx> fx,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    *tick -= dt;
    charges.each([&](eng::Entity e, Tnt& tnt, const eng::GlobalTransform& g, eng::Transform& t) {
        tnt.fuse -= dt;
        const glm::vec3 at = g.translation();
        const glm::vec3 up = glm::vec3(g.m[1]);
        const float ul = glm::length(up);
        fx.write(common::SpawnFx{at + 0.55f * (ul > 0.0f ? up / ul : glm::vec3(0.0f, 1.0f, 0.0f)), glm::vec3(0.0f), 1,
                                 0.3f, common::FxKind::Sparks});
        t.scale = glm::vec3(fuse_pulse(tnt.fuse));
        if (*tick <= 0.0f) {
            *tick = 0.5f;
            sounds.write(common::PlaySfx{at, 1.0f, 2.0f, common::Sfx::Click});
        }
        if (tnt.fuse <= 0.0f) {
            commands.entity(e).despawn();
            explosions.write(common::Explosion{at, 9.0f, 1.3f, true});
        }
    });
}

void land_launched(eng::Res<eng::Time> time, eng::Commands commands,
                   eng::Query<eng::Entity, Launched&, const eng::Transform&, const eng::LinearVelocity*> flying,
                   eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    flying.each([&](eng::Entity e, Launched& l, const eng::Transform& t, const eng::LinearVelocity* v) {
        l.age += dt;
        const float speed = v ? glm::length(v->value) : 0.0f;
        if (l.age > 0.6f && speed < 2.0f) {
            const glm::vec3 at = t.translation;
            const float d = glm::length(glm::vec2(at.x - l.origin.x, at.z - l.origin.z));
            if (d > 4.0f) {
                events.write(common::event::Launched{l.name, d, at});
                sounds.write(common::PlaySfx{at, 1.0f, 0.8f, common::Sfx::Moo});
            }
            commands.entity(e).remove<Launched>();
        } else if (l.age > 12.0f) {
            commands.entity(e).remove<Launched>();
        }
    });
}

void wobble_trees(eng::Res<eng::Time> time, eng::Commands commands,
                  eng::Query<eng::Entity, const Tree&, Wobble&, eng::Transform&> trees) {
    const float dt = time->delta_secs();
    trees.each([&](eng::Entity e, const Tree& tree, Wobble& w, eng::Transform& t) {
        w.remaining -= dt;
        if (w.remaining > 0.0f && !tree.fallen) {
            t.rotation = w.base * glm::angleAxis(0.12f * w.remaining * std::sin(40.0f * w.remaining), glm::vec3(0, 0, 1));
            return;
        }
        if (!(w.remaining > 0.0f) && !tree.fallen) t.rotation = w.base;
        commands.entity(e).remove<Wobble>();
    });
}

void run_fountains(eng::Res<eng::Time> time, eng::Res<eng::PhysicsWorld> physics,
                   eng::Local<std::vector<eng::OverlapHit>> found, eng::Local<std::vector<eng::Entity>> seen,
                   std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::ResMut<economy::Stats>> stats,
                   eng::Commands commands, eng::Query<eng::Entity, Fountain&, const eng::Transform&> fountains,
                   eng::Query<const eng::RigidBody&> kinds, eng::Query<eng::LinearVelocity&> velocities,
                   eng::Query<eng::Entity, eng::With<common::VehicleBody>> vehicles,
                   eng::Query<eng::Entity, eng::With<common::PersonBody>> people,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                   eng::MessageWriter<economy::Earn> earnings) {
    static const eng::QueryFilter everything{};
    const float dt = time->delta_secs();
    fountains.each([&](eng::Entity f, Fountain& fountain, const eng::Transform& t) {
        fountain.remaining -= dt;
        const glm::vec3 at = t.translation;
        fx.write(common::SpawnFx{at + glm::vec3(0.0f, 0.5f, 0.0f), {0.0f, 11.0f, 0.0f}, 3, 0.9f, common::FxKind::Splash});
        physics->overlap_cylinder(0.9f, 7.0f, at + glm::vec3(0.0f, 3.6f, 0.0f), glm::quat(1, 0, 0, 0), everything, *found);
        seen->clear();
        for (const eng::OverlapHit& hit : *found) {
            const eng::Entity body = hit.body;
            if (listed(*seen, body)) continue;
            seen->push_back(body);
            const eng::RigidBody* kind = kinds.get(body);
            eng::LinearVelocity* v = velocities.get(body);
            if (!kind || *kind != eng::RigidBody::Dynamic || !v) continue;
            const bool vehicle = vehicles.contains(body);
            const bool person = !vehicle && people.contains(body);
            if (vehicle) {
                v->value.y = std::min(v->value.y + 26.0f * dt, 5.5f);
            } else {
                v->value.y = std::max(v->value.y, person ? 7.5f : 9.0f);
            }
            if (listed(fountain.lifted, body)) continue;
            fountain.lifted.push_back(body);
            if (player && ((*player)->body == body || (*player)->vehicle == body)) {
                if (stats) (*stats)->geysers = (*stats)->geysers == UINT32_MAX ? UINT32_MAX : (*stats)->geysers + 1;
                earnings.write(economy::Earn{"GEYSER RIDE", std::nullopt, 15, true});
            } else if (people.contains(body)) {
                says.write(npc::Say{"WHEEEEE!", body});
            }
        }
        if (fountain.remaining <= 0.0f) commands.entity(f).despawn();
    });
}

}  // namespace props
