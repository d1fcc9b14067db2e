// What the toys do on their own (barrels in a chain, the running fridge, the chickens) and how
// they answer being struck or punched.
#include <algorithm>
#include <cmath>
#include <string>

#include <glm/gtc/quaternion.hpp>

#include "engine/numeric.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "toys/systems.h"

namespace toys {
namespace {

constexpr float kBarrelBlast = 7.0f;
constexpr float kStrikeBlowsBarrel = 7.0f;  // m/s
constexpr int kPunchesToBreak = 3;
constexpr float kFridgeReach = 10.0f;
constexpr float kChickenScare = 6.0f;

void blow(const glm::vec3 p, eng::MessageWriter<common::Explosion>& blasts) {
    blasts.write(common::Explosion{p, kBarrelBlast, 1.0f, true});
}

}  // namespace

float fuse_time(std::uint64_t entity_bits) { return 0.25f + 0.07f * static_cast<float>(entity_bits % 5); }

float piano_pitch(double elapsed) {
    static constexpr std::array<float, 5> kNotes{1.0f, 1.122f, 1.26f, 0.891f, 0.749f};
    return kNotes[eng::saturating_cast<std::uint64_t>(std::floor(elapsed * 7.0)) % kNotes.size()];
}

std::optional<glm::vec3> reference_point(const std::optional<eng::Res<player::PlayerState>>& player,
                                         eng::Query<const eng::GlobalTransform&>& at) {
    if (!player) return std::nullopt;
    const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!who) return std::nullopt;
    if (const eng::GlobalTransform* t = at.get(*who)) return t->translation();
    return std::nullopt;
}

void fuse_nearby_barrels(eng::MessageReader<common::Explosion> blasts,
                         eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Barrel>, eng::Without<Fuse>> barrels,
                         eng::Commands commands, eng::Local<std::vector<common::Explosion>> seen) {
    seen->clear();
    for (const common::Explosion& b : blasts.read()) seen->push_back(b);
    if (seen->empty()) return;
    barrels.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        for (const common::Explosion& b : *seen) {
            const float d = glm::distance(p, b.at);
            if (d > 0.5f && d < 1.3f * b.radius) {
                commands.entity(e).insert(Fuse{fuse_time(e.bits())});
                return;
            }
        }
    });
}

void burn_fuses(eng::Res<eng::Time> time, eng::Query<eng::Entity, Fuse&, const eng::GlobalTransform&> fuses,
                eng::Commands commands, eng::MessageWriter<common::Explosion> blasts) {
    const float dt = time->delta_secs();
    fuses.each([&](eng::Entity e, Fuse& fuse, const eng::GlobalTransform& at) {
        // A barrel whose blast has gone waits only for its despawn.
        if (fuse.timer <= 0.0f) return;
        fuse.timer -= dt;
        if (fuse.timer > 0.0f) return;
        commands.entity(e).despawn();
        blow(at.translation(), blasts);
    });
}

void run_fridges(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                 eng::Query<const eng::GlobalTransform&> refs,
                 eng::Query<eng::Entity, Fridge&, const eng::GlobalTransform&, eng::LinearVelocity&> fridges,
                 eng::MessageWriter<npc::Say> says) {
    const std::optional<glm::vec3> ref = reference_point(player, refs);
    if (!ref) return;
    const float dt = time->delta_secs();
    fridges.each([&](eng::Entity e, Fridge& fridge, const eng::GlobalTransform& at, eng::LinearVelocity& v) {
        fridge.say_timer -= dt;
        if (fridge.caught) return;
        const glm::vec3 d = at.translation() - *ref;
        const float distance = glm::length(d);
        if (!(distance >= 0.1f && distance < kFridgeReach)) return;
        const float flat = std::hypot(d.x, d.z);
        const glm::vec2 away = flat > 1e-6f ? glm::vec2(d.x, d.z) / flat : glm::vec2(1.0f, 0.0f);
        const glm::vec2 target = away * 5.5f;
        v.value.x += (target.x - v.value.x) * 0.2f;
        v.value.z += (target.y - v.value.z) * 0.2f;
        if (fridge.say_timer <= 0.0f) {
            fridge.say_timer = 4.0f;
            says.write(npc::Say{"*fridge running noises*", e});
        }
    });
}

void run_chickens(eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const eng::GlobalTransform&> refs,
                  eng::Query<eng::Entity, Chicken&, eng::Transform&, eng::LinearVelocity&> chickens,
                  eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    const float a = std::exp(-8.0f * dt);
    const float b = std::exp(-10.0f * dt);
    const std::optional<glm::vec3> ref = reference_point(player, refs);
    const std::uint64_t hundredths = eng::saturating_cast<std::uint64_t>(std::floor(time->elapsed_secs_f64() * 100.0));
    chickens.each([&](eng::Entity e, Chicken& c, eng::Transform& at, eng::LinearVelocity& v) {
        c.wander_timer -= dt;
        c.cluck_timer -= dt;
        // The same draws for a whole hundredth of a second.
        ::SplitMix64 rng{e.bits() ^ 0x9E3779B97F4A7C15ull ^ hundredths};
        const glm::vec3 p = at.translation;
        const bool fleeing = ref && glm::distance(*ref, p) < kChickenScare;
        float speed = 0.0f;
        if (fleeing) {
            const float dx = ref->x - p.x, dz = ref->z - p.z;
            c.heading = (std::hypot(dx, dz) > 1e-6f ? std::atan2(dx, dz) : std::atan2(-1.0f, -0.0f)) +
                        0.8f * rng.next_unit() - 0.4f;
            c.wander_timer = 1.0f;
            speed = 5.0f;
        } else {
            if (c.wander_timer <= 0.0f) {
                const float r1 = rng.next_unit();
                const float r2 = rng.next_unit();
                c.wander_timer = 1.0f + 3.0f * r1;
                c.heading += 4.0f * r2 - 2.0f;
            }
            speed = std::fmod(c.wander_timer, 2.0f) > 1.0f ? 1.2f : 0.0f;
        }
        const glm::vec2 target = glm::vec2(-std::sin(c.heading), -std::cos(c.heading)) * speed;
        v.value.x += (target.x - v.value.x) * (1.0f - a);
        v.value.z += (target.y - v.value.z) * (1.0f - a);
        if (std::abs(v.value.y) < 0.2f) {
            const float r = rng.next_unit();
            if (r < (fleeing ? 0.05f : 0.004f)) v.value.y = 2.2f;
        }
        at.rotation = glm::slerp(at.rotation, glm::angleAxis(c.heading, glm::vec3(0, 1, 0)), 1.0f - b);
        if (c.cluck_timer <= 0.0f) {
            const float r = rng.next_unit();
            const float pitch = rng.next_unit();
            c.cluck_timer = fleeing ? 0.3f + 0.5f * r : 2.0f + 4.0f * r;
            sounds.write(common::PlaySfx{p, 1.0f, 0.9f + 0.35f * pitch, common::Sfx::Cluck});
        }
    });
}

namespace {

std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>> make_snowball(
    eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    meshgen::MeshBuilder b;
    meshgen::add_ellipsoid(b, glm::vec3(0.0f), glm::vec3(1.0f), 10, 16,
                           eng::srgb_to_linear(glm::vec4(0.96f, 0.96f, 0.95f, 1.0f)),
                           eng::srgb_to_linear(glm::vec4(0.85f, 0.88f, 0.95f, 1.0f)), 0.0f, 0);
    eng::StandardMaterial snow;
    snow.base_color = glm::vec4(1.0f);
    snow.perceptual_roughness = 0.8f;
    return {meshes.add(meshgen::finish_mesh(b)), materials.add(snow)};
}

}  // namespace

void react_to_hits(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits,
                   eng::MessageReader<common::Punch> punches, StruckToys toys,
                   eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                   eng::MessageWriter<common::Explosion> blasts, eng::MessageWriter<economy::Earn> earnings,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                   eng::Local<Strikes> strikes) {
    strikes->entries.clear();
    strikes->broken.clear();
    for (const common::Hit& h : hits.read()) strikes->entries.push_back({h.target, h.strength, false});
    for (const common::Punch& p : punches.read()) strikes->entries.push_back({p.target, 10.0f, true});
    const double elapsed = time->elapsed_secs_f64();
    const auto broke = [&](eng::Entity e) {
        commands.entity(e).despawn();
        strikes->broken.push_back(e);
    };

    for (const Strikes::Entry& s : strikes->entries) {
        if (std::find(strikes->broken.begin(), strikes->broken.end(), s.target) != strikes->broken.end()) continue;
        auto found = toys.get(s.target);
        if (!found) continue;
        auto& [e, toy, at, barrel, piano, pinata, melon, snowman, fridge, gnome, velocity] = *found;
        const glm::vec3 p = at.translation();
        const glm::vec3 v = velocity ? velocity->value : glm::vec3(0.0f);
        if (barrel) {
            if (s.punch) ++barrel->hits;
            if ((!s.punch && s.strength > kStrikeBlowsBarrel) || barrel->hits >= kPunchesToBreak) {
                broke(e);
                blow(p, blasts);
                earnings.write(economy::Earn{"BARREL (AS ADVERTISED)", std::nullopt, 15, true});
            }
        } else if (piano) {
            if (piano->cooldown <= 0.0f && (s.punch || s.strength > 3.0f)) {
                piano->cooldown = 0.35f;
                sounds.write(common::PlaySfx{p, 1.0f, piano_pitch(elapsed), common::Sfx::PianoChord});
            }
        } else if (pinata) {
            if (!s.punch) continue;
            ++pinata->hits;
            const glm::vec3 top = p + glm::vec3(0.0f, 0.8f, 0.0f);
            effects.write(common::SpawnFx{top, glm::vec3(0.0f), 8, 1.0f, common::FxKind::Confetti});
            if (pinata->hits >= kPunchesToBreak) {
                broke(e);
                effects.write(common::SpawnFx{top, glm::vec3(0.0f), 90, 1.0f, common::FxKind::Confetti});
                sounds.write(common::PlaySfx{p, 1.0f, 0.7f, common::Sfx::Pop});
                earnings.write(economy::Earn{"PINATA!", p, 15 + static_cast<std::int64_t>(e.bits() % 26), true});
            }
        } else if (melon) {
            if (!(s.punch || s.strength > 6.0f)) continue;
            broke(e);
            effects.write(common::SpawnFx{p, 0.3f * v, 24, 1.0f, common::FxKind::Confetti});
            effects.write(common::SpawnFx{p, glm::vec3(0.0f), 10, 0.5f, common::FxKind::Splash});
            sounds.write(common::PlaySfx{p, 1.0f, 1.5f, common::Sfx::Splash});
            earnings.write(economy::Earn{"SPLAT", std::nullopt, 5, true});
        } else if (snowman) {
            if (!(s.punch || s.strength > 4.0f)) continue;
            broke(e);
            if (!strikes->snowball) strikes->snowball = make_snowball(*meshes, *materials);
            for (const auto& [h, r] : {std::pair{0.5f, 0.5f}, std::pair{1.25f, 0.36f}, std::pair{1.78f, 0.25f}}) {
                const glm::vec3 fly(0.5f * v.x + 2.5f * std::sin(7.0f * h), 0.5f * v.y + 3.75f,
                                    0.5f * v.z + 2.5f * std::cos(5.0f * h));
                commands.spawn(Toy{9, 0.0f}, eng::Mesh3d{strikes->snowball->first},
                               eng::MeshMaterial3d<eng::StandardMaterial>{strikes->snowball->second},
                               eng::Transform{p + glm::vec3(0.0f, h, 0.0f), glm::quat(1, 0, 0, 0), glm::vec3(r)},
                               eng::RigidBody::Dynamic, eng::Collider::sphere(1.0f), eng::Mass{20.0f * r},
                               eng::LinearVelocity{fly}, eng::CollisionLayers{16, 0xFFFFFFFFu});
            }
            effects.write(common::SpawnFx{p + glm::vec3(0.0f, 1.0f, 0.0f), glm::vec3(0.0f), 12, 1.0f, common::FxKind::Dust});
            earnings.write(economy::Earn{"SNOWMAN: DISMANTLED", std::nullopt, 8, true});
        } else if (fridge) {
            if (!s.punch || fridge->caught) continue;
            fridge->caught = true;
            earnings.write(economy::Earn{"CAUGHT THE FRIDGE", p, 50, false});
            says.write(npc::Say{"*fridge noises* (it's yours now)", e});
        } else if (gnome) {
            if (!s.punch) continue;
            notices.write(common::Notify{"IT WAS A FAKE GNOME. (IT SAID SO ON THE BOX.)", 1});
            sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        }
    }
    const float dt = time->delta_secs();
    toys.each([&](eng::Entity, const Toy&, const eng::GlobalTransform&, Barrel*, Piano* piano, Pinata*, const Melon*,
                  const Snowman*, Fridge*, const FakeGnome*, const eng::LinearVelocity*) {
        if (piano) piano->cooldown -= dt;
    });
}

}  // namespace toys
