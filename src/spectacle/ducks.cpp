// The rubber-duck armada: giant ducks bob on the sea nearest the player, drifting in slow
// circles; whoever comes close bonks one off into the sky.
#include <cmath>
#include <limits>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "spectacle/spectacle.h"

namespace spectacle {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr int kRays = 16;
constexpr int kFirstStep = 10, kLastStep = 199;
constexpr float kStep = 6.0f;
constexpr float kDeep = -3.0f;
constexpr float kAfloat = -1.0f;
constexpr int kAttempts = 28;
constexpr float kArmadaRadius = 70.0f;
constexpr float kDuckHeight = -0.3f;
constexpr float kBonkReach = 4.0f;

}  // namespace

std::optional<glm::vec2> find_open_sea(const worldgen::IslandLayout& layout, glm::vec2 centre) {
    std::optional<glm::vec2> best;
    float best_d2 = std::numeric_limits<float>::infinity();
    for (int j = 0; j < kRays; ++j) {
        const float a = static_cast<float>(j) * 0.0625f * kTau;
        const glm::vec2 dir(std::cos(a), std::sin(a));
        for (int k = kFirstStep; k <= kLastStep; ++k) {
            const glm::vec2 p = centre + kStep * static_cast<float>(k) * dir;
            bool deep = true;
            // Deep here and for 75 m further out: a channel or a pond will not do.
            for (const float ahead : {0.0f, 25.0f, 50.0f, 75.0f}) {
                const glm::vec2 q = p + ahead * dir;
                if (!(worldgen::height_at(layout, q.x, q.y) < kDeep)) {
                    deep = false;
                    break;
                }
            }
            if (!deep) continue;
            const glm::vec2 d = p - centre;
            const float d2 = d.x * d.x + d.y * d.y;
            if (d2 < best_d2) {
                best_d2 = d2;
                best = p;
            }
            break;
        }
    }
    return best;
}

bool spawn_rubber_duck(eng::Commands& commands, const SpectacleAssets& assets, const worldgen::IslandLayout& layout,
                       glm::vec3 centre, ::SplitMix64& rng) {
    const std::optional<glm::vec2> sea = find_open_sea(layout, {centre.x, centre.z});
    if (!sea) return false;
    for (int i = 0; i < kAttempts; ++i) {
        const float angle = rng.next_unit() * kTau;
        const float radius = std::sqrt(rng.next_unit()) * kArmadaRadius;
        const glm::vec2 spot = *sea + radius * glm::vec2(std::cos(angle), std::sin(angle));
        // Aground in the shallows: the attempt is spent.
        if (worldgen::height_at(layout, spot.x, spot.y) > kAfloat) continue;
        const float phase = rng.next_unit() * kTau;
        const float yaw = rng.next_unit() * kTau;
        const glm::vec3 home(spot.x, kDuckHeight, spot.y);
        eng::Transform at{home, glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f))};
        at.scale = glm::vec3(kDuckScale);
        common::Lifetime life;
        life.secs = 240.0f;
        life.shrink = 3.0f;
        life.base_scale = glm::vec3(kDuckScale);
        commands.spawn(eng::Name{"Rubber Duck"}, Duck{home, phase, false}, eng::Mesh3d{assets.duck_mesh},
                       eng::MeshMaterial3d<eng::StandardMaterial>{assets.duck_material}, at, eng::Visibility{}, life);
    }
    return true;
}

void duck_bob(eng::Res<eng::Time> time, Opt<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::Without<Duck>> bodies,
              eng::Query<eng::Entity, Duck&, eng::Transform&> ducks, eng::Commands commands,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
              eng::MessageWriter<common::SpawnFx> effects) {
    const float t = time->elapsed_secs();
    std::optional<glm::vec3> bonker_at;
    glm::vec3 bonker_velocity(0.0f);
    if (player) {
        const std::optional<eng::Entity> body = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (auto found = body ? bodies.get(*body) : std::nullopt) {
            auto& [where, velocity] = *found;
            bonker_at = where.translation();
            if (velocity) bonker_velocity = velocity->value;
        }
    }
    for (auto [e, duck, at] : ducks) {
        if (duck.bonked) continue;
        const float ph = duck.phase;
        const glm::vec3 p(duck.home.x + 2.0f * std::sin(0.2f * t + ph), duck.home.y + 0.25f * std::sin(1.7f * t + ph),
                          duck.home.z + 2.0f * std::cos(0.17f * t + ph));
        at.translation = p;
        at.rotation = glm::angleAxis(0.1f * t + ph, glm::vec3(0.0f, 1.0f, 0.0f)) *
                      glm::angleAxis(0.08f * std::sin(1.3f * t + ph), glm::vec3(0.0f, 0.0f, 1.0f));
        if (!bonker_at || !(glm::distance(*bonker_at, p + glm::vec3(0.0f, 1.5f, 0.0f)) < kBonkReach)) continue;
        duck.bonked = true;
        common::Lifetime flight;
        flight.secs = 15.0f;
        flight.shrink = 1.5f;
        flight.base_scale = glm::vec3(kDuckScale);
        commands.entity(e).insert(eng::RigidBody::Dynamic, eng::Collider::sphere(1.4f), eng::Mass{30.0f},
                                  eng::CollisionLayers{kCollisionDuck, 0xFFFFFFFFu},
                                  eng::LinearVelocity{1.1f * bonker_velocity + glm::vec3(0.0f, 12.0f, 0.0f)},
                                  eng::AngularVelocity{{3.0f, 5.0f, 2.0f}}, flight);
        earnings.write(economy::Earn{std::string(kBonkReason), p, 60, true});
        sounds.write(common::PlaySfx{p, 1.2f, 2.2f, common::Sfx::Boing});
        effects.write(common::SpawnFx{p, {0.0f, 6.0f, 0.0f}, 20, 1.0f, common::FxKind::Splash});
    }
}

}  // namespace spectacle
