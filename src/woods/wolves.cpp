// Two polite wolves by the loop road of the Old Woods: they face a slow player, trot closer and
// make conversation, walk home when nobody stops, and apologise when knocked over.
#include <algorithm>
#include <cmath>

#include "culture/paint.h"
#include "worldgen/queries.h"
#include "woods/systems.h"

namespace woods {
namespace {

using culture::about_x;
using culture::about_z;
using culture::kNoTurn;
using culture::srgb;

constexpr std::array<float, 2> kSpots{0.33f, 0.7f};
constexpr float kSlow = 4.0f;
constexpr float kNotice = 28.0f;
constexpr float kChat = 9.0f;
constexpr float kCloseEnough = 4.5f;
constexpr float kHomeReach = 3.0f;
constexpr float kSayHeight = 1.6f;
constexpr float kTurnRate = 2.5f;

std::optional<glm::vec2> level_unit(glm::vec2 v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(len > 0.0f) || !std::isfinite(1.0f / len)) return std::nullopt;
    return v / len;
}

}  // namespace

std::optional<std::size_t> wolf_road(const worldgen::IslandLayout& layout) {
    for (std::size_t i = 0; i < layout.roads.size(); ++i) {
        const worldgen::Road& r = layout.roads[i];
        if (r.has_pavement || r.points.size() < 3) continue;
        // Closed means the very same point: the loop is laid back onto its start.
        if (r.points.front() != r.points.back()) continue;
        if (std::all_of(r.points.begin(), r.points.end(), [](const glm::vec3& p) { return p.x > kWoodsLine; }))
            return i;
    }
    return std::nullopt;
}

meshgen::MeshBuilder build_wolf_mesh() {
    const glm::vec4 fur = srgb(0.36f, 0.36f, 0.38f);
    const glm::vec4 light = srgb(0.72f, 0.7f, 0.66f);
    const glm::vec4 black = srgb(0.05f, 0.05f, 0.05f);
    const glm::vec4 dark = srgb(0.18f, 0.18f, 0.2f);
    const glm::vec4 white = srgb(1.0f, 1.0f, 1.0f);
    const glm::vec4 red = srgb(0.85f, 0.08f, 0.08f);
    const glm::vec3 straight{0.0f};
    meshgen::MeshBuilder m;
    auto rounded = [&](glm::vec3 c, glm::vec3 h, glm::quat q, float r, std::uint32_t n, glm::vec4 colour) {
        meshgen::add_rounded_box(m, c, h, q, r, n, colour, 1.0f, straight);
    };
    auto ball = [&](glm::vec3 c, float r, std::uint32_t rings, std::uint32_t segments, glm::vec4 colour) {
        meshgen::add_ellipsoid(m, c, glm::vec3{r}, rings, segments, colour, colour, 0.0f, 0);
    };
    rounded({0.0f, 0.72f, 0.05f}, {0.26f, 0.24f, 0.62f}, kNoTurn, 0.16f, 3, fur);
    rounded({0.0f, 0.62f, 0.0f}, {0.2f, 0.14f, 0.5f}, kNoTurn, 0.1f, 3, light);
    rounded({0.0f, 0.92f, -0.62f}, {0.18f, 0.2f, 0.2f}, about_x(-0.5f), 0.1f, 3, fur);
    rounded({0.0f, 1.05f, -0.82f}, {0.17f, 0.16f, 0.18f}, kNoTurn, 0.08f, 3, fur);
    rounded({0.0f, 0.98f, -1.05f}, {0.08f, 0.07f, 0.14f}, about_x(0.12f), 0.04f, 2, light);
    ball({0.0f, 1.01f, -1.2f}, 0.04f, 3, 5, black);
    for (const float s : {-1.0f, 1.0f}) {
        meshgen::add_cone(m, {0.1f * s, 1.17f, -0.78f}, about_z(-0.2f * s), 0.06f, 0.16f, 4, dark, fur);
        ball({0.08f * s, 1.1f, -0.98f}, 0.05f, 4, 6, white);
        ball({0.09f * s, 1.1f, -1.02f}, 0.022f, 3, 5, black);
    }
    for (const float s : {-1.0f, 1.0f})
        meshgen::add_box(m, {0.07f * s, 0.8f, -0.8f}, {0.06f, 0.045f, 0.02f}, about_z(0.35f * s), red, 1.0f);
    meshgen::add_box(m, {0.0f, 0.8f, -0.81f}, {0.025f, 0.03f, 0.025f}, kNoTurn, red, 1.0f);
    for (const glm::vec2 leg : {glm::vec2{-0.14f, -0.4f}, glm::vec2{0.14f, -0.4f}, glm::vec2{-0.14f, 0.45f},
                                glm::vec2{0.14f, 0.45f}}) {
        rounded({leg.x, 0.3f, leg.y}, {0.06f, 0.3f, 0.06f}, kNoTurn, 0.03f, 2, fur);
        meshgen::add_box(m, {leg.x, 0.03f, leg.y - 0.03f}, {0.06f, 0.03f, 0.08f}, kNoTurn, dark, 1.0f);
    }
    rounded({0.0f, 0.66f, 0.85f}, {0.08f, 0.08f, 0.3f}, about_x(0.7f), 0.07f, 3, fur);
    ball({0.0f, 0.46f, 1.02f}, 0.07f, 3, 5, light);
    return m;
}

float heading_difference(float heading, float yaw) {
    const float d = std::remainder(heading - yaw, 6.2831855f);
    return std::isfinite(d) ? d : 0.0f;
}

void spawn_wolves(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout, eng::Res<props::PropAssets> assets,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> done) {
    if (*done || !layout->woods_area) return;
    // One look for the loop road a run: a world without one gets no wolves.
    *done = true;
    const std::optional<std::size_t> index = wolf_road(*layout);
    if (!index) return;
    const worldgen::Road& road = layout->roads[*index];
    const eng::Handle<eng::Mesh> mesh = meshes->add(meshgen::finish_mesh(build_wolf_mesh()));
    for (const float f : kSpots) {
        const worldgen::RoadPoint at = worldgen::road_point_at(road, f * worldgen::total_length(road));
        const glm::vec2 n = level_unit({-at.direction.z, at.direction.x}).value_or(glm::vec2{0.0f});
        const glm::vec2 home = glm::vec2{at.point.x, at.point.z} + (road.half_width + 5.0f) * n;
        const float ground = worldgen::height_at(*layout, home.x, home.y);
        const float yaw = std::atan2(n.x, n.y);
        commands.spawn(eng::Name{"Wolf"},
                       Wolf{home, static_cast<std::uint64_t>(std::trunc(f * 10.0f)), yaw, 2.0f, false},
                       eng::Mesh3d{mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{assets->prop_material},
                       eng::Transform{{home.x, ground + 0.1f, home.y}, culture::about_y(yaw), glm::vec3{1.0f}},
                       eng::RigidBody::Dynamic,
                       eng::Collider::compound(
                           {eng::ColliderPart{{0.0f, 0.7f, -0.1f}, kNoTurn, eng::Collider::cuboid(0.55f, 0.9f, 1.6f)}}),
                       eng::Mass{60.0f}, eng::Friction{0.8f, eng::CombineRule::Average},
                       eng::CollisionLayers{0x10u, 0xFFFFFFFFu}, eng::LinearVelocity{}, eng::AngularVelocity{},
                       common::Grabbable{"Wolf"});
    }
}

void steer_wolves(eng::Res<eng::Time> clock, eng::Res<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> transforms,
                  eng::Query<const eng::LinearVelocity&, eng::Without<Wolf>> speeds,
                  eng::Query<eng::Entity, Wolf&, const eng::Transform&, eng::LinearVelocity&, eng::AngularVelocity&>
                      wolves,
                  eng::MessageWriter<npc::Say> says) {
    const float dt = clock->delta_secs();
    std::optional<glm::vec2> seen;
    bool slow = true;
    if (const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body) {
        if (const eng::GlobalTransform* at = transforms.get(*who)) {
            seen = glm::vec2{at->translation().x, at->translation().z};
            if (const eng::LinearVelocity* v = speeds.get(*who)) slow = glm::length(v->value) < kSlow;
        }
    }
    const float k = std::exp(-3.0f * dt);
    wolves.each([&](eng::Entity e, Wolf& wolf, const eng::Transform& pose, eng::LinearVelocity& velocity,
                    eng::AngularVelocity& spin) {
        wolf.timer -= dt;
        const glm::vec3 forward = pose.rotation * glm::vec3{0.0f, 0.0f, 1.0f};
        if ((pose.rotation * glm::vec3{0.0f, 1.0f, 0.0f}).y < 0.6f) {
            // Down: roll back onto the feet, and say sorry once a fall.
            spin.value.x -= forward.x * dt * kTurnRate;
            spin.value.z -= forward.z * dt * kTurnRate;
            if (!wolf.fallen) {
                wolf.fallen = true;
                says.write(npc::Say{std::string(kWolfApology), e, kSayHeight});
                wolf.timer = 6.0f;
            }
            return;
        }
        wolf.fallen = false;
        glm::vec2 target{0.0f};
        const glm::vec2 here{pose.translation.x, pose.translation.z};
        if (seen) {
            const float d = glm::distance(here, *seen);
            if (slow && d < kNotice) {
                if (const std::optional<glm::vec2> dir = level_unit(*seen - here)) {
                    wolf.heading = std::atan2(-dir->x, -dir->y);
                    if (d > kCloseEnough) target = 2.2f * *dir;
                }
                if (d < kChat && wolf.timer <= 0.0f) {
                    says.write(npc::Say{std::string(kWolfLines[wolf.line % kWolfLines.size()]), e, kSayHeight});
                    ++wolf.line;
                    wolf.timer = 7.0f;
                }
            } else if (glm::distance(here, wolf.home) > kHomeReach) {
                if (const std::optional<glm::vec2> dir = level_unit(wolf.home - here)) {
                    wolf.heading = std::atan2(-dir->x, -dir->y);
                    target = 1.2f * *dir;
                }
            }
        }
        velocity.value.x += (target.x - velocity.value.x) * (1.0f - k);
        velocity.value.z += (target.y - velocity.value.z) * (1.0f - k);
        spin.value.y = kTurnRate * heading_difference(wolf.heading, std::atan2(forward.x, forward.z));
    });
}

}  // namespace woods
