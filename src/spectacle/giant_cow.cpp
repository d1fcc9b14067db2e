// The giant cow: nine cows tall, it walks straight on at 3.2 m/s, rocks, moos and stomps, and
// each stomp throws whatever lies loose by its front feet.
#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/gtc/quaternion.hpp>

#include "spectacle/helpers.h"
#include "spectacle/spectacle.h"

namespace spectacle {
namespace {

constexpr float kGiantCowWalkSpeed = 3.2f;
constexpr float kLowestFoot = -1.5f;
constexpr float kMooEvery = 7.0f;
constexpr float kStompEvery = 0.9f;
constexpr float kStompAhead = 8.0f;
constexpr float kStompReach = 9.0f;
constexpr float kStompHeard = 80.0f;
constexpr float kEndOfLife = 1'000'000'000.0f;  // set once, so the shrink starts once

glm::quat about(glm::vec3 axis, float angle) { return glm::angleAxis(angle, axis); }

}  // namespace

std::optional<glm::vec2> horizontal_unit(glm::vec3 from, glm::vec3 to) {
    const glm::vec2 d(to.x - from.x, to.z - from.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    if (!(length > 0.0f) || !std::isfinite(length)) return std::nullopt;
    const glm::vec2 n = d / length;
    if (!std::isfinite(n.x) || !std::isfinite(n.y)) return std::nullopt;
    return n;
}

eng::Entity spawn_giant_cow(eng::Commands& commands, const props::PropAssets& cow, const worldgen::IslandLayout& layout,
                            glm::vec3 position, glm::vec3 direction) {
    const float y = std::max(worldgen::height_at(layout, position.x, position.z), 0.0f);
    eng::Transform at{{position.x, y, position.z}, about({0.0f, 1.0f, 0.0f}, heading_of(direction))};
    at.scale = glm::vec3(kGiantScale);
    GiantCow giant;
    giant.dir = direction;
    return commands
        .spawn(eng::Name{"Giant Cow"}, giant, eng::Mesh3d{cow.cow},
               eng::MeshMaterial3d<eng::StandardMaterial>{cow.prop_material}, at, eng::Visibility{},
               eng::RigidBody::Kinematic,
               eng::Collider::compound({eng::ColliderPart{{0.0f, 0.95f, -0.1f}, glm::quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                          eng::Collider::cuboid(0.9f, 1.3f, 2.1f)}}),
               eng::CollisionLayers{kCollisionGiant, 0xFFFFFFFFu}, eng::LinearVelocity{})
        .id();
}

void giant_cow_walk(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout, Opt<player::PlayerState> player,
                    Opt<eng::PhysicsWorld> physics, GiantCows cows, StompedBodies bodies,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<economy::Earn> earnings,
                    eng::Local<StompScratch> scratch) {
    const float dt = time->delta_secs();
    std::optional<eng::Entity> player_body;
    if (player) player_body = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    for (auto [e, giant, at, velocity] : cows) {
        giant.age += dt;
        giant.life -= dt;
        const glm::vec3 p = at.translation;
        const float ground = std::max(layout ? worldgen::height_at(**layout, p.x, p.z) : 0.0f, kLowestFoot);
        const glm::vec3 walk(kGiantCowWalkSpeed * giant.dir.x, kGiantCowWalkSpeed * giant.dir.y + 2.0f * (ground - p.y),
                             kGiantCowWalkSpeed * giant.dir.z);
        if (velocity) velocity->value = walk;
        at.rotation = about({0.0f, 1.0f, 0.0f}, heading_of(giant.dir)) *
                      about({0.0f, 0.0f, 1.0f}, 0.06f * std::sin(2.2f * giant.age));

        giant.moo_timer -= dt;
        if (giant.moo_timer <= 0.0f) {
            giant.moo_timer = kMooEvery;
            sounds.write(common::PlaySfx{p + glm::vec3(0.0f, 10.0f, 0.0f), 2.5f, 0.35f, common::Sfx::Moo});
        }

        giant.stomp_timer -= dt;
        if (giant.stomp_timer <= 0.0f) {
            giant.stomp_timer = kStompEvery;
            const glm::vec3 s = p + kStompAhead * giant.dir;
            effects.write(common::SpawnFx{s, glm::vec3(0.0f), 14, 3.0f, common::FxKind::Dust});
            // Measured from the player's body as it is now, the car he drives included: the
            // marker on foot alone would leave a driver beside the stomp unshaken.
            const eng::GlobalTransform* seen = player_body ? placed.get(*player_body) : nullptr;
            const glm::vec3 from = seen ? seen->translation() : glm::vec3(0.0f);
            const float d = glm::distance(from, s);
            if (d < kStompHeard) {
                shakes.write(common::Shake{std::max(0.45f - d / 200.0f, 0.05f)});
                sounds.write(common::PlaySfx{s, 1.6f, 0.5f, common::Sfx::Thud});
            }
            if (physics) {
            (*physics)->overlap_sphere(kStompReach, s, eng::QueryFilter{}, scratch->hits);
            scratch->thrown.clear();
            bool paid = false;
            for (const eng::OverlapHit& hit : scratch->hits) {
                const eng::Entity body = hit.body.is_null() ? hit.entity : hit.body;
                // A body of many colliders is thrown once a stomp.
                if (std::find(scratch->thrown.begin(), scratch->thrown.end(), body) != scratch->thrown.end()) continue;
                auto found = bodies.get(body);
                if (!found) continue;
                auto& [linear, where, kind] = *found;
                if (kind != eng::RigidBody::Dynamic) continue;
                scratch->thrown.push_back(body);
                const std::optional<glm::vec2> n = horizontal_unit(s, where.translation());
                const glm::vec3 push = n ? glm::vec3(9.0f * n->x, 11.0f, 9.0f * n->y)
                                         : glm::vec3(9.0f * giant.dir.x, 11.0f + 9.0f * giant.dir.y, 9.0f * giant.dir.z);
                linear.value += push;
                if (!paid && player_body && body == *player_body) {
                    paid = true;
                    earnings.write(economy::Earn{std::string(kStompReason), std::nullopt, 150, true});
                }
            }
            }
        }

        if (giant.life <= 0.0f) {
            giant.life = kEndOfLife;
            common::Lifetime shrink;
            shrink.secs = 3.0f;
            shrink.shrink = 3.0f;
            shrink.base_scale = at.scale;
            shrink.scale_captured = true;
            commands.entity(e).insert(shrink);
        }
    }
}

}  // namespace spectacle
