// The herds: cows on the cow field and round the farming villages, moose up north, and how a
// free cow grazes, wanders, moos, stampedes and rolls back onto its feet.
#include <cmath>

#include "common/common.h"
#include "engine/transform.h"
#include "props/helpers.h"
#include "props/pieces.h"
#include "props/play.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace props {
namespace {

constexpr std::uint64_t kHerdSeed = 0x9E3779B97F4ABCEAull;
constexpr float kCowSightSq = 250.0f * 250.0f;
// Past this a cow or moose is drawn with its far mesh.
constexpr float kBeastFarFrom = 40.0f;
constexpr float kBeastFarMargin = 5.0f;

glm::vec2 around(glm::vec2 centre, float angle, float radius) {
    return centre + radius * glm::vec2(std::cos(angle), std::sin(angle));
}

}  // namespace

Cow new_cow(glm::vec3 at, float yaw) { return Cow{0.0f, yaw, 5.0f + std::fmod(std::fabs(at.x), 10.0f)}; }

eng::EntityCommands spawn_cow(eng::Commands& commands, const PropAssets& assets, glm::vec3 at, float yaw) {
    eng::EntityCommands cow = commands.spawn(
        eng::Name{"Cow"}, new_cow(at, yaw), eng::Mesh3d{assets.cow},
        eng::MeshMaterial3d<eng::StandardMaterial>{assets.prop_material}, eng::Transform{at, about_y(yaw)},
        eng::RigidBody::Dynamic,
        eng::Collider::compound({eng::ColliderPart{{0.0f, 0.95f, -0.1f}, kNoTurn, eng::Collider::cuboid(0.9f, 1.3f, 2.1f)}}),
        eng::Mass{320.0f}, eng::Friction{0.8f, eng::CombineRule::Average}, eng::Restitution{0.35f, eng::CombineRule::Average},
        eng::CollisionLayers{kStreetLayer, kAllLayers}, common::Grabbable{"cow"});
    if (assets.far_cow) cow.insert(eng::FarMesh{assets.far_cow, kBeastFarFrom, kBeastFarMargin});
    return cow;
}

bool moose_country(float x) { return x > 3072.0f && x <= 5120.0f; }

std::vector<HerdSpot> plan_herds(const worldgen::IslandLayout& layout) {
    SplitMix64 rng{layout.seed ^ kHerdSeed};
    std::vector<glm::vec2> spots;
    for (const worldgen::Place& p : layout.places) {
        if (p.kind != worldgen::PlaceKind::CowField) continue;
        for (int i = 0; i < 14; ++i) {
            const float angle = kTau * rng.next_unit();
            const float radius = std::sqrt(rng.next_unit()) * 40.0f;
            spots.push_back(around(p.position, angle, radius));
        }
        break;
    }
    for (const worldgen::Town& t : layout.towns) {
        if (t.kind != worldgen::TownKind::Village) continue;
        for (int i = 0; i < 6; ++i) {
            const float angle = kTau * rng.next_unit();
            const float radius = t.radius + 20.0f + 40.0f * rng.next_unit();
            spots.push_back(around(t.centre, angle, radius));
        }
    }
    std::vector<HerdSpot> out;
    for (const glm::vec2 p : spots) {
        if (!worldgen::spot_is_open(layout, p.x, p.y, 3.0f)) continue;
        const float h = worldgen::height_at(layout, p.x, p.y);
        if (h < 1.0f) continue;
        out.push_back({{p.x, h + 0.1f, p.y}, kTau * rng.next_unit(), moose_country(p.x)});
    }
    return out;
}

}  // namespace props

namespace worldgen {

void spawn_moose(eng::Commands& commands, const props::PropAssets& assets, eng::Entity cow) {
    using props::kNoTurn;
    commands.entity(cow).insert(
        eng::Name{"Moose"}, eng::Mesh3d{assets.moose},
        eng::Collider::compound({eng::ColliderPart{{0.0f, 1.5f, -0.2f}, kNoTurn, eng::Collider::cuboid(1.0f, 1.6f, 2.6f)},
                                 eng::ColliderPart{{0.0f, 0.55f, 0.0f}, kNoTurn, eng::Collider::cuboid(0.7f, 1.1f, 1.6f)}}),
        eng::Mass{480.0f}, common::Grabbable{"moose"});
    if (assets.far_moose)
        commands.entity(cow).insert(eng::FarMesh{assets.far_moose, props::kBeastFarFrom, props::kBeastFarMargin});
    else
        commands.entity(cow).remove<eng::FarMesh>();
}

}  // namespace worldgen

namespace props {

void spawn_cows(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Res<PropAssets> assets) {
    if (!layout) return;
    for (const HerdSpot& h : plan_herds(**layout)) {
        const eng::Entity cow = spawn_cow(commands, *assets, h.at, h.yaw).id();
        if (h.moose) worldgen::spawn_moose(commands, *assets, cow);
    }
}

float wrap_angle(float error) {
    // fmod keeps NaN as NaN; a loop would never end on it.
    const float r = std::fmod(error + kPi, kTau);
    return (r < 0.0f ? r + kTau : r) - kPi;
}

CowStep step_cow(Cow& cow, Spooked* spooked, std::uint64_t entity_bits, const glm::quat& rotation, glm::vec3 velocity,
                 glm::vec3 spin, float dt, SplitMix64& draws) {
    CowStep out;
    cow.wander -= dt;
    cow.moo -= dt;
    if (cow.wander <= 0.0f) {
        cow.wander = 3.0f + 6.0f * draws.next_unit();
        cow.heading += 3.0f * draws.next_unit() - 1.5f;
    }
    if (spooked) {
        spooked->remaining -= dt;
        out.calm_again = spooked->remaining <= 0.0f;
        const float k = static_cast<float>(entity_bits % 13);
        cow.heading = std::atan2(-spooked->away.x, -spooked->away.z) + 0.3f * std::sin(k + 1.7f * spooked->remaining);
    }
    if (cow.moo <= 0.0f) {
        cow.moo = spooked ? 1.5f + 2.0f * draws.next_unit() : 8.0f + 17.0f * draws.next_unit();
        out.mooed = true;
        out.moo_pitch = (0.85f + 0.3f * draws.next_unit()) * (spooked ? 1.25f : 1.0f);
    }
    const glm::vec3 up = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::vec3 f = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
    out.velocity = velocity;
    out.spin = spin;
    if (up.y < 0.6f) {
        out.spin.x += -2.0f * dt * f.x;
        out.spin.z += -2.0f * dt * f.z;
        return out;
    }
    const glm::vec2 ahead{std::sin(cow.heading), std::cos(cow.heading)};
    glm::vec2 wanted{0.0f};
    if (spooked) {
        wanted = ahead * -7.5f;
    } else if (std::fmod(cow.wander, 6.0f) > 3.0f) {
        wanted = ahead * -0.8f;
    }
    const float blend = 1.0f - std::exp(-(spooked ? 4.0f : 2.0f) * dt);
    out.velocity.x += (wanted.x - out.velocity.x) * blend;
    out.velocity.z += (wanted.y - out.velocity.z) * blend;
    const float error = wrap_angle(cow.heading - std::atan2(f.x, f.z));
    out.spin.y = error * (spooked ? 4.0f : 1.5f);
    return out;
}

void drive_cows(eng::Res<eng::Time> time, eng::Local<std::uint64_t> runs, eng::Commands commands,
                eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras, FreeCows cows,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events) {
    const float dt = time->delta_secs();
    *runs += 1;
    SplitMix64 draws{*runs ^ kGolden};
    std::optional<glm::vec3> camera;
    if (const eng::GlobalTransform* g = cameras.single()) camera = g->translation();
    cows.each([&](eng::Entity e, Cow& cow, const eng::Transform& t, eng::LinearVelocity& v, eng::AngularVelocity& w,
                  Spooked* spooked) {
        if (camera) {
            const glm::vec3 d = t.translation - *camera;
            if (glm::dot(d, d) > kCowSightSq) return;
        }
        const CowStep step = step_cow(cow, spooked, e.bits(), t.rotation, v.value, w.value, dt, draws);
        if (step.calm_again) commands.entity(e).remove<Spooked>();
        if (step.mooed) {
            sounds.write(common::PlaySfx{t.translation, 1.0f, step.moo_pitch, common::Sfx::Moo});
            events.write(common::event::PropsCue{});
        }
        v.value = step.velocity;
        w.value = step.spin;
    });
}

}  // namespace props
