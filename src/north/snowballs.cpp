// Snow in the hands: E on snow scoops a ball to carry and throw, a ball bursts on the first
// person it meets (who shouts, and pays the thrower for the laugh) or after ten seconds, and
// a hard enough blow bursts a snowman into powder.
#include <algorithm>
#include <array>
#include <cmath>

#include "north/north.h"
#include "north/shared.h"
#include "north/systems.h"
#include "worldgen/queries.h"

namespace north {
namespace {

constexpr float kFirstSnowX = 3462.0f;
constexpr float kBallRadius = 0.13f;
constexpr float kBurstAfter = 10.0f;
constexpr float kCleanRelease = 0.08f;  // out of the hands before a contact counts
constexpr float kPowderCap = 12.0f;

constexpr std::array<std::string_view, 6> kShouts{
    "HEY!", "OH, IT'S ON NOW.", "SNOWBALL FIGHT!", "RIGHT IN THE SCARF.", "THAT'S VERY NOT LAGOM.", "UFF DA!",
};

}  // namespace

bool snow_to_scoop(const worldgen::IslandLayout& layout, glm::vec3 at) {
    return at.x >= kFirstSnowX && worldgen::ground_kind_at(layout, at.x, at.z) == worldgen::GroundKind::Snow &&
           worldgen::tunnel_at(layout, at) == nullptr;
}

std::string_view shout_line(float elapsed) {
    const double row = std::floor(static_cast<double>(elapsed) * 7.0);
    const auto n = static_cast<std::uint64_t>(std::max(row, 0.0));
    return kShouts[n % kShouts.size()];
}

bool snowball_bursts(float age, bool hit_someone) {
    const bool keep = (!hit_someone && age < kBurstAfter) || age < kCleanRelease;
    return !keep;
}

glm::vec3 powder_velocity(float strength, glm::vec3 dir) {
    const float s = std::min(strength, kPowderCap);
    return {0.4f * s * dir.x, 0.4f * s * dir.y + 2.0f, 0.4f * s * dir.z};
}

std::pair<eng::Handle<eng::Mesh>, eng::Handle<eng::StandardMaterial>> snowball_assets(
    SnowballAssets& state, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials) {
    if (!state.pair) {
        eng::StandardMaterial look;
        look.base_color = eng::srgb_to_linear(glm::vec4{0.95f, 0.97f, 1.0f, 1.0f});
        look.perceptual_roughness = 0.9f;
        state.pair.emplace(meshes.add(eng::Mesh::icosphere(kBallRadius, 5)), materials.add(look));
    }
    return *state.pair;
}

void make_snowball(eng::Commands commands, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                   std::optional<eng::Res<common::UiFocus>> focus,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<player::PlayerState> player,
                   eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                   eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Local<SnowballHands> hands) {
    const player::PlayerState& now = player.read();
    const bool held_before = hands->was_holding;
    hands->was_holding = now.held.has_value();
    // The press that dropped something this frame is spent on the drop.
    if (!keys || !(*keys)->just_pressed(eng::KeyCode::KeyE)) return;
    if ((focus && (*focus)->ui_open) || now.vehicle || now.held || held_before || !now.body || !layout) return;
    const auto* body = transforms.get(*now.body);
    if (!body) return;
    const glm::vec3 at = body->translation();
    if (!snow_to_scoop(**layout, at)) return;

    const auto [mesh, material] = snowball_assets(hands->assets, *meshes, *materials);
    glm::vec3 f = glm::vec3(body->m[2]);
    f.y = 0.0f;
    const float len = glm::length(f);
    const glm::vec3 offset = len > 0.0f && std::isfinite(1.0f / len) ? -0.8f * f / len : glm::vec3{0.0f, 0.0f, -0.8f};
    const glm::vec3 spot{at.x + offset.x, at.y + 0.5f, at.z + offset.z};
    const eng::Entity ball =
        commands
            .spawn(eng::Name{"Snowball"}, Snowball{}, eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{material},
                   eng::Transform::from_translation(spot), eng::Position{spot}, eng::RigidBody::Dynamic,
                   eng::Collider::sphere(kBallRadius), eng::Mass{0.35f}, eng::CollidingEntities{},
                   eng::LinearVelocity{}, eng::AngularVelocity{}, common::Grabbable{"snowball"},
                   eng::CollisionLayers{kLooseLayer, kAllLayers})
            .id();
    player->held = ball;
    hands->was_holding = true;
}

void snowball_hits(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                   eng::Query<eng::Entity, Snowball&, const eng::CollidingEntities&, const eng::GlobalTransform&> balls,
                   eng::Query<eng::Entity, eng::With<npc::Pedestrian>> pedestrians,
                   eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<npc::Say> says,
                   eng::MessageWriter<economy::Earn> earnings) {
    const float dt = clock->delta_secs();
    balls.each([&](eng::Entity e, Snowball& ball, const eng::CollidingEntities& touching,
                   const eng::GlobalTransform& where) {
        if (player->held == e) {
            ball.age = 0.0f;
            return;
        }
        ball.age += dt;
        std::optional<eng::Entity> victim;
        for (const eng::Entity other : touching.entities)
            if (pedestrians.contains(other)) {
                victim = other;
                break;
            }
        if (!snowball_bursts(ball.age, victim.has_value())) return;
        const glm::vec3 at = where.translation();
        fx.write(common::SpawnFx{at, glm::vec3{0.0f}, 8, 0.6f, common::FxKind::Snow});
        if (victim) {
            says.write(npc::Say{std::string(shout_line(clock->elapsed_secs())), *victim, 2.3f});
            earnings.write(economy::Earn{"SNOWBALL: DIRECT HIT", at, 5, true});
        }
        commands.entity(e).despawn();
    });
}

void snowman_hits(eng::Commands commands, eng::MessageReader<common::Hit> hits,
                  eng::Query<const eng::GlobalTransform&, eng::With<Snowman>> snowmen,
                  eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<eng::Entity>> handled) {
    handled->clear();
    for (const common::Hit& hit : hits.read()) {
        if (!(hit.strength >= kSnowmanStrength)) continue;
        if (std::find(handled->begin(), handled->end(), hit.target) != handled->end()) continue;
        const auto* where = snowmen.get(hit.target);
        if (!where) continue;
        handled->push_back(hit.target);
        const glm::vec3 at = where->translation() + glm::vec3{0.0f, 0.9f, 0.0f};
        fx.write(common::SpawnFx{at, powder_velocity(hit.strength, hit.dir), 26, 1.6f, common::FxKind::Snow});
        sounds.write(common::PlaySfx{at, 0.8f, 1.4f, common::Sfx::Thud});
        earnings.write(economy::Earn{"SNOWMAN: POWDER", at, 15, true});
        commands.entity(hit.target).despawn();
    }
}

}  // namespace north
