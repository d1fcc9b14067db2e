// What punches and vehicles do to the props: trees shudder and fall, logs yield wood, cows
// fly, TNT and gas pumps go off, hydrants burst, bins and mailboxes spill, furniture is
// knocked over; and what booster pads and trampolines do to whoever touches them.
#include <algorithm>
#include <cmath>

#include "engine/numeric.h"
#include "planted/planted.h"
#include "props/play.h"

namespace props {
namespace {

constexpr float kStep = 1.0f / 64.0f;

void wood_notice(eng::MessageWriter<common::Notify>& notices, std::string text) {
    notices.write(common::Notify{std::move(text), kPlayNotice});
}

// Standing furniture knocked loose: a dynamic body from here on, gone after a while.
void knock_over(eng::Commands& commands, eng::Entity e, const StreetProp& prop, glm::vec3 t, glm::vec3 d, float s,
                eng::MessageWriter<common::SpawnFx>& fx, eng::MessageWriter<common::PlaySfx>& sounds) {
    if (prop.kind == static_cast<std::uint8_t>(StreetKind::Lamp))
        fx.write(common::SpawnFx{t + glm::vec3(0.0f, 5.4f, 0.0f), glm::vec3(0.0f), 24, 1.2f, common::FxKind::Sparks});
    commands.entity(e)
        .remove<common::Breakable, StreetBody>()
        .insert(eng::RigidBody::Dynamic, eng::Mass{60.0f}, eng::LinearVelocity{0.7f * s * d + glm::vec3(0.0f, 3.0f, 0.0f)},
                eng::AngularVelocity{{4.0f * d.z, 0.0f, -4.0f * d.x}}, common::Lifetime{200.0f, 2.0f, glm::vec3(1.0f), false});
    sounds.write(common::PlaySfx{t, 0.6f, 1.4f, common::Sfx::Crash});
}

// A tree felled far from the player has no trunk in the physics world yet: the log takes it along.
void fell(eng::Commands& commands, eng::Entity e, Tree& tree, const eng::GlobalTransform& at, glm::vec3 dir,
          float strength, const TrunkBody* trunk, const eng::Collider* body) {
    launch_prop(commands, e, tree, at, dir, strength);
    if (!body && trunk) commands.entity(e).insert(trunk->collider);
}

bool is_players(const std::optional<eng::Res<player::PlayerState>>& player, eng::Entity e) {
    return player && ((*player)->body == e || (*player)->vehicle == e);
}

}  // namespace

void launch_prop(eng::Commands& commands, eng::Entity e, Tree& tree, const eng::GlobalTransform& at, glm::vec3 dir,
                 float strength) {
    glm::vec2 u{dir.x, dir.z};
    const float ul = glm::length(u);
    u = ul > 0.0f ? u / ul : glm::vec2(1.0f, 0.0f);
    const float k = 0.8f + 0.06f * strength;
    tree.fallen = true;
    const eng::Transform pose = at.decompose();
    const glm::vec3 fwd = pose.rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    const glm::vec3 up = pose.rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    // The yaw of a Y-X-Z decomposition: the heading of the local z axis, or of the local up
    // axis when the tree lies along it.
    const float yaw = std::fabs(fwd.y) < 0.99999f ? std::atan2(fwd.x, fwd.z) : std::atan2(up.x * -fwd.y, up.z * -fwd.y);
    const float mass = 260.0f * tree.scale * tree.scale * tree.scale;
    commands.entity(e)
        .remove<common::Breakable, TrunkBody>()
        .insert(planted::Planted{pose.translation, yaw}, eng::RigidBody::Dynamic, eng::Mass{mass},
                eng::LinearVelocity{{0.25f * strength * u.x, 0.5f, 0.25f * strength * u.y}},
                eng::AngularVelocity{k * glm::vec3(u.y, 0.0f, -u.x)}, eng::CollisionLayers{kLooseLayer, kAllLayers});
}

void punch_props(eng::Res<eng::Time> time, eng::MessageReader<common::Punch> punches, eng::ResMut<TreeEdits> edits,
                 eng::Commands commands, eng::Query<Tree&, const eng::GlobalTransform&, const eng::Transform&, const TrunkBody*, const eng::Collider*> trees,
                 eng::Query<eng::Entity, eng::With<Cow>> cows, eng::Query<const eng::GlobalTransform&, eng::With<Tnt>> tnts,
                 eng::Query<eng::LinearVelocity&> velocities, eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                 eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Explosion> explosions) {
    PropOut out{fx, events, notices, sounds, explosions};
    const double ms = time->elapsed_secs_f64() * 1000.0;
    SplitMix64 draws{0x9e3779b97f4a7c62ull ^ eng::saturating_cast<std::uint64_t>(ms)};
    for (const common::Punch& punch : punches.read()) {
        const eng::Entity e = punch.target;
        const glm::vec3 p = punch.at;
        if (trees.contains(e)) {
            auto [tree, g, t, trunk, body] = *trees.get(e);
            tree.wood -= punch.strength;
            const glm::vec3 at = g.translation();
            if (!tree.fallen) {
                commands.entity(e).insert(Wobble{t.rotation, 0.45f});
                out.fx.write(common::SpawnFx{at + glm::vec3(0.0f, 4.0f * tree.scale, 0.0f), glm::vec3(0.0f), 5, 1.0f,
                                             common::FxKind::Grass});
                if (tree.wood <= 0.0f) {
                    fell(commands, e, tree, g, punch.dir, 6.0f, trunk, body);
                    edits->felled.push_back(tree.id);
                    const auto n = static_cast<std::uint32_t>(3 + (draws.next_u64() & 3));
                    out.events.write(common::event::Mined{n, p, kWood});
                    out.events.write(common::event::TreeFelled{at, false});
                    wood_notice(out.notices, "+" + std::to_string(n) + " Wood");
                    out.sounds.write(common::PlaySfx{p, 1.0f, 1.0f, common::Sfx::Crackle});
                }
                continue;
            }
            out.fx.write(common::SpawnFx{p, glm::vec3(0.0f), 4, 0.5f, common::FxKind::Debris});
            if (tree.wood <= -15.0f && tree.hits > 0) {
                tree.wood = 0.0f;
                tree.hits -= 1;
                out.events.write(common::event::Mined{1, p, kWood});
                wood_notice(out.notices, "+1 Wood");
                if (tree.hits == 0) {
                    commands.entity(e).despawn();
                    out.fx.write(common::SpawnFx{at, glm::vec3(0.0f), 20, 1.0f, common::FxKind::Grass});
                    wood_notice(out.notices, "LOG FULLY PROCESSED");
                }
            }
            continue;
        }
        if (cows.contains(e)) {
            if (eng::LinearVelocity* v = velocities.get(e))
                v->value += (6.0f + 0.4f * punch.strength) * punch.dir + glm::vec3(0.0f, 7.0f, 0.0f);
            commands.entity(e).insert(Launched{"cow", p, 0.0f});
            out.sounds.write(common::PlaySfx{p, 1.0f, 1.0f, common::Sfx::Moo});
            out.events.write(common::event::PropsCue{});
            continue;
        }
        if (const eng::GlobalTransform* g = tnts.get(e)) {
            commands.entity(e).despawn();
            out.explosions.write(common::Explosion{g->translation(), 9.0f, 1.3f, true});
            out.notices.write(common::Notify{"YOU PUNCHED THE TNT. WHY.", kPlayNotice});
            continue;
        }
        if (eng::LinearVelocity* v = velocities.get(e))
            v->value += 0.4f * punch.strength * punch.dir + glm::vec3(0.0f, 1.5f, 0.0f);
    }
}

void smash_props(eng::MessageReader<common::Hit> hits, eng::Local<std::vector<eng::Entity>> handled,
                 eng::ResMut<TreeEdits> edits, std::optional<eng::Res<player::PlayerState>> player,
                 std::optional<eng::ResMut<economy::Stats>> stats, eng::Commands commands,
                 eng::Query<Tree&, const eng::GlobalTransform&, const TrunkBody*, const eng::Collider*> trees,
                 eng::Query<const StreetProp&, const eng::GlobalTransform&, const common::Breakable*, const Spilled*> street,
                 eng::Query<const eng::GlobalTransform&, eng::With<player::PlacedBlock>> blocks,
                 eng::Query<const eng::GlobalTransform&, eng::With<Tnt>> tnts, eng::Query<eng::Entity, eng::With<Cow>> cows,
                 eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::GameEvent> events,
                 eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Explosion> explosions) {
    PropOut out{fx, events, notices, sounds, explosions};
    handled->clear();
    const eng::Entity driven = player && (*player)->vehicle ? *(*player)->vehicle : eng::null_entity;
    for (const common::Hit& hit : hits.read()) {
        const eng::Entity e = hit.target;
        if (std::find(handled->begin(), handled->end(), e) != handled->end()) continue;
        const glm::vec3 d = hit.dir;
        const float s = hit.strength;
        const bool by_player = hit.by && !driven.is_null() && *hit.by == driven;
        if (trees.contains(e)) {
            auto [tree, g, trunk, body] = *trees.get(e);
            if (tree.fallen) continue;
            handled->push_back(e);
            fell(commands, e, tree, g, d, s, trunk, body);
            edits->felled.push_back(tree.id);
            const glm::vec3 t = g.translation();
            if (by_player) out.events.write(common::event::TreeFelled{t, true});
            out.fx.write(common::SpawnFx{t + glm::vec3(0.0f, 4.0f * tree.scale, 0.0f), glm::vec3(0.0f), 25, 1.0f,
                                         common::FxKind::Grass});
            out.sounds.write(common::PlaySfx{t, 1.0f, 1.0f, common::Sfx::Crackle});
            continue;
        }
        if (street.contains(e)) {
            auto [prop, g, breakable, spilled] = *street.get(e);
            handled->push_back(e);
            const glm::vec3 t = g.translation();
            const auto kind = static_cast<StreetKind>(prop.kind);
            if (kind == StreetKind::Hydrant) {
                // Loose or not, every hit opens the main again.
                commands.entity(e)
                    .remove<common::Breakable, StreetBody>()
                    .insert(eng::RigidBody::Dynamic, eng::Mass{90.0f}, eng::LinearVelocity{0.6f * s * d + glm::vec3(0.0f, 4.0f, 0.0f)});
                commands.spawn(Fountain{{}, 12.0f}, eng::Transform::from_translation(t));
                out.sounds.write(common::PlaySfx{t, 1.0f, 1.0f, common::Sfx::Splash});
                continue;
            }
            if (kind == StreetKind::GasPump) {
                commands.entity(e).despawn();
                out.explosions.write(common::Explosion{t + glm::vec3(0.0f, 1.0f, 0.0f), 10.0f, 1.2f, true});
                continue;
            }
            const bool mail = kind == StreetKind::Mailbox;
            if ((mail || kind == StreetKind::Bin) && s > 6.0f && !spilled) {
                commands.entity(e).insert(Spilled{});
                out.fx.write(common::SpawnFx{t + glm::vec3(0.0f, 0.9f, 0.0f), 0.25f * s * d + glm::vec3(0.0f, 3.0f, 0.0f),
                                             mail ? 28u : 10u, 1.0f, common::FxKind::Paper});
                if (mail && by_player) {
                    out.notices.write(common::Notify{"YOU'VE GOT MAIL. EVERYBODY'S.", kPlayNotice});
                    if (stats) (*stats)->mail = (*stats)->mail == UINT32_MAX ? UINT32_MAX : (*stats)->mail + 1;
                }
                if (!mail)
                    out.fx.write(common::SpawnFx{t + glm::vec3(0.0f, 0.5f, 0.0f), glm::vec3(0.0f), 8, 0.4f, common::FxKind::Debris});
            }
            if (breakable) knock_over(commands, e, prop, t, d, s, out.fx, out.sounds);
            continue;
        }
        if (const eng::GlobalTransform* g = blocks.get(e)) {
            handled->push_back(e);
            commands.entity(e)
                .remove<common::Breakable, player::PlacedBlock>()
                .insert(eng::RigidBody::Dynamic, eng::Mass{80.0f}, eng::LinearVelocity{0.6f * s * d + glm::vec3(0.0f, 2.0f, 0.0f)},
                        eng::CollisionLayers{kLooseLayer, kAllLayers}, common::Lifetime{120.0f, 1.0f, glm::vec3(1.0f), false});
            out.fx.write(common::SpawnFx{g->translation(), glm::vec3(0.0f), 6, 1.0f, common::FxKind::Dust});
            continue;
        }
        if (const eng::GlobalTransform* g = tnts.get(e)) {
            if (!(s > 6.0f)) continue;
            handled->push_back(e);
            commands.entity(e).despawn();
            out.explosions.write(common::Explosion{g->translation(), 9.0f, 1.3f, true});
            continue;
        }
        if (cows.contains(e)) {
            if (!(s > 5.0f)) continue;
            handled->push_back(e);
            commands.entity(e).insert(
                eng::LinearVelocity{{0.9f * s * d.x, 0.9f * s * d.y + 0.5f * s + 6.0f, 0.9f * s * d.z}},
                eng::AngularVelocity{{5.0f * d.z, 1.5f, -5.0f * d.x}}, Launched{"cow", hit.at, 0.0f});
            out.sounds.write(common::PlaySfx{hit.at, 1.0f, 1.4f, common::Sfx::Moo});
        }
    }
}

glm::vec3 boost(glm::vec3 v, glm::vec3 dir) {
    const float a = std::max(glm::dot(v, dir), 0.0f);
    return v + (std::min(a + 22.0f, 70.0f) - a) * dir + glm::vec3(0.0f, 1.0f, 0.0f);
}

glm::vec3 bounce(glm::vec3 v) { return {v.x, std::max(std::fabs(v.y), 15.0f) * 1.05f, v.z}; }

void bounce_pads(eng::Res<eng::PhysicsWorld> physics, eng::Local<std::vector<eng::OverlapHit>> found,
                 std::optional<eng::Res<player::PlayerState>> player, eng::Query<Pad&, const eng::GlobalTransform&> pads,
                 eng::Query<eng::LinearVelocity&> velocities, eng::Query<eng::Entity, eng::With<common::PersonBody>> people,
                 eng::Query<eng::Entity, eng::With<common::VehicleBody>> vehicles, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<common::Notify> notices) {
    static const eng::QueryFilter everything{};
    pads.each([&](Pad& pad, const eng::GlobalTransform& g) {
        for (auto& rider : pad.riders) rider.second -= kStep;
        std::erase_if(pad.riders, [](const auto& rider) { return rider.second <= 0.0f; });
        const eng::Transform pose = g.decompose();
        const glm::vec3 centre = pose.translation + glm::vec3(0.0f, 0.9f, 0.0f);
        const bool booster = pad.kind == kBoosterPad;
        if (booster) {
            physics->overlap_box({3.2f, 1.6f, 3.2f}, centre, pose.rotation, everything, *found);
        } else {
            physics->overlap_cylinder(1.5f, 1.6f, centre, pose.rotation, everything, *found);
        }
        for (const eng::OverlapHit& hit : *found) {
            const eng::Entity j = hit.entity;
            if (std::any_of(pad.riders.begin(), pad.riders.end(), [&](const auto& r) { return r.first == j; })) continue;
            eng::LinearVelocity* v = velocities.get(j);
            if (!v) continue;
            if (!people.contains(j) && !vehicles.contains(j) && !(glm::length(v->value) >= 0.5f)) continue;
            pad.riders.emplace_back(j, 1.0f);
            const bool mine = is_players(player, j);
            if (booster) {
                v->value = boost(v->value, pad.dir);
                sounds.write(common::PlaySfx{centre, 1.0f, 1.3f, common::Sfx::Whoosh});
                if (mine) notices.write(common::Notify{"BOOST!", kPlayNotice});
            } else {
                v->value = bounce(v->value);
                sounds.write(common::PlaySfx{centre, 1.0f, 1.0f, common::Sfx::Boing});
                if (mine) notices.write(common::Notify{"BOING", kPlayNotice});
            }
        }
    });
}

}  // namespace props
