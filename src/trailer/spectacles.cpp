// The spectacles on and near the cow field and in the streets: the cow's portrait, its launch
// and its abduction, the saucer, the giant cow, the human cannon and the rain of cows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events/events.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "trailer/recipes.h"
#include "worldgen/layout.h"

namespace trailer::recipes {

namespace {

constexpr glm::vec3 kSpectacleUp{0.0f, 1.0f, 0.0f};

float spectacle_ground(const eng::World& world, float x, float z) {
    const auto* layout = world.resource<worldgen::IslandLayout>();
    return layout ? worldgen::height_at(*layout, x, z) : 0.0f;
}

glm::vec3 spectacle_flat(glm::vec2 d) { return {d.x, 0.0f, d.y}; }

// The cow field's (x, z): the first place of its kind, else the origin.
glm::vec2 cow_field_at(const eng::World& world) {
    if (const auto* layout = world.resource<worldgen::IslandLayout>())
        for (const worldgen::Place& place : layout->places)
            if (place.kind == worldgen::PlaceKind::CowField) return place.position;
    return glm::vec2(0.0f);
}

// Where the cow stands, the sun's side of it turned a little, and the point the lens holds:
// the subject is lit from the front.
struct CowFieldFrame {
    glm::vec2 base{0.0f};  // (x, z)
    float ground = 0.0f;
    glm::vec2 side{0.0f, 1.0f};  // (x, z), unit
    glm::vec3 subject{0.0f};
};

CowFieldFrame cow_field_frame(eng::World& world) {
    const glm::vec2 sun = sun_direction(world);
    CowFieldFrame f;
    f.base = cow_field_at(world) + 6.0f * sun;
    f.ground = spectacle_ground(world, f.base.x, f.base.y);
    const glm::vec2 turned{sun.x - 0.35f * sun.y, 0.35f * sun.x + sun.y};
    f.side = turned / std::hypot(turned.x, turned.y);
    f.subject = {f.base.x + f.side.x, f.ground + 1.25f, f.base.y + f.side.y};
    return f;
}

// The actor's position while it still exists.
std::optional<glm::vec3> spectacle_actor_at(eng::World& world, const std::optional<eng::Entity>& actor) {
    if (!actor) return std::nullopt;
    if (const auto pose = ground_pose(world, *actor)) return pose->position;
    return std::nullopt;
}

void spectacle_push(eng::World& world, eng::Entity body, glm::vec3 linear, glm::vec3 angular) {
    if (world.alive(body)) world.insert(body, eng::LinearVelocity{linear}, eng::AngularVelocity{angular});
}

}  // namespace

void cow_shot(eng::World& world, Director& director, float t) {
    (void)director;
    const CowFieldFrame f = cow_field_frame(world);
    const float d = 4.6f - ease(t / 3.5f);
    const glm::vec3 look = f.subject;
    const glm::vec3 eye = f.subject + d * spectacle_flat(f.side) + glm::vec3(0.0f, 0.15f, 0.0f);
    aim_camera(world, eye, look, 30.0f);
    set_depth_of_field(world, {true, glm::distance(eye, look), 1.6f});
}

void launch_shot(eng::World& world, Director& director, float t) {
    if (!director.hero) return;
    const eng::Entity cow = *director.hero;
    const CowFieldFrame f = cow_field_frame(world);
    const float d = 3.6f + 1.5f * ease(t - 0.4f);
    const glm::vec3 eye = f.subject + d * spectacle_flat(f.side) + glm::vec3(0.0f, 0.15f, 0.0f);
    // Away from the camera and up, tumbling.
    if (director.frame == 10) spectacle_push(world, cow, {-f.side.x, 30.0f, -f.side.y}, {2.2f, 0.6f, 3.1f});
    director.time_scale = t < 0.35f ? 1.0f : 0.3f + 0.7f * ease((t - 1.45f) / 0.8f);
    const float k = ease((t - 0.35f) / 0.3f);
    const glm::vec3 cow_at = spectacle_actor_at(world, cow).value_or(f.subject);
    const glm::vec3 look = (1.0f - k) * f.subject + k * (cow_at + glm::vec3(0.0f, 0.9f, 0.0f));
    aim_camera(world, eye, look, 30.0f + 16.0f * ease((t - 0.35f) / 1.4f));
    if (t < 0.6f) set_depth_of_field(world, {true, glm::distance(eye, look), 1.8f});
    else set_depth_of_field(world, {});
}

void stinger_shot(eng::World& world, Director& director, float t) {
    if (!director.hero) return;
    const eng::Entity cow = *director.hero;
    const CowFieldFrame f = cow_field_frame(world);
    const glm::vec3 look = f.subject;
    const glm::vec3 eye = f.subject + 4.2f * spectacle_flat(f.side) + glm::vec3(0.0f, 0.1f, 0.0f);
    if (director.frame == 39) {
        const auto* meshes = world.resource<events::EventMeshes>();
        if (!meshes) return;
        // The beam comes down from a saucer the audience never sees.
        const eng::Entity beam = world.spawn(
            eng::Mesh3d{meshes->ufo_beam_mesh}, eng::MeshMaterial3d<eng::StandardMaterial>{meshes->ufo_beam_material},
            eng::Transform::from_xyz(f.base.x, f.ground + 58.0f, f.base.y), eng::Visibility{});
        const eng::Entity glow =
            world.spawn(eng::PointLight{glm::vec3(0.4f, 1.0f, 0.5f), 16'000'000.0f, 30.0f, 0.0f},
                        eng::Transform::from_xyz(f.base.x, f.ground + 6.0f, f.base.y), eng::Visibility{});
        director.spawned.push_back(beam);
        director.spawned.push_back(glow);
    }
    if (t >= 1.9f) spectacle_push(world, cow, {0.0f, 0.4f + 1.6f * (t - 1.9f), 0.0f}, glm::vec3(0.0f));
    aim_camera(world, eye, look, 30.0f);
    set_depth_of_field(world, {true, glm::distance(eye, look), 1.8f});
}

void giant_shot(eng::World& world, Director& director, float t) {
    if (!director.hero) return;
    const eng::Entity giant = *director.hero;
    // Frozen for the warm-up, it walks from the first filmed frame.
    if (director.frame == 0 && world.alive(giant)) world.remove<eng::RigidBodyDisabled>(giant);
    const glm::vec3 at = spectacle_actor_at(world, giant).value_or(director.spot);
    const float a = ease(t / 3.8f);
    const glm::vec3 eye = director.spot + glm::vec3(0.0f, 0.4f * a, 0.0f);
    const glm::vec3 look = at + glm::vec3(0.0f, 7.0f, 0.0f) + 4.0f * director.heading;
    aim_camera_smoothed(world, director, eye, look, 52.0f, 0.3f);
}

void cannon_shot(eng::World& world, Director& director, float t) {
    (void)t;
    const auto* state = world.resource<player::PlayerState>();
    if (!state || !state->body) return;
    const eng::Entity body = *state->body;
    const glm::vec3 at = spectacle_actor_at(world, body).value_or(director.spot);
    if (director.beat == 0 && world.alive(body))
        if (const auto* v = world.get<eng::LinearVelocity>(body); v && glm::length(v->value) > 10.0f)
            director.beat = static_cast<std::uint32_t>(std::max(director.frame, 1));
    const glm::vec3 h = director.heading;
    glm::vec3 eye{0.0f};
    glm::vec3 look{0.0f};
    float weight = 0.5f;
    if (director.beat != 0 && std::int64_t{director.frame} - std::int64_t{director.beat} > 15) {
        // Half a second into the flight: the camera chases the cannonball.
        const glm::vec2 side = flat_perp({h.x, h.z});
        eye = at - 7.0f * h + 4.5f * spectacle_flat(side) + glm::vec3(0.0f, 1.8f, 0.0f);
        look = at;
        director.time_scale = glm::distance(at, director.spot) < 40.0f ? 0.45f : 1.0f;
        weight = 0.12f;
    } else {
        eye = director.spot2;
        look = director.beat != 0 ? at : director.spot + 3.0f * h;
        director.time_scale = 1.0f;
    }
    aim_camera_smoothed(world, director, eye, look, 50.0f, weight);
}

void rain_shot(eng::World& world, Director& director, float t) {
    const glm::vec3 s = director.spot;
    const glm::vec3 h = director.heading;
    if (director.frame == -4) {
        const auto* assets = world.resource<props::PropAssets>();
        if (!assets) return;
        const glm::vec2 side_dir = flat_perp({h.x, h.z});
        ::SplitMix64 rng{0x9E3779B97F4ABCB0ull};
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        std::vector<std::pair<eng::Entity, glm::vec3>> cows;
        for (int i = 0; i < 36; ++i) {
            const float forward = 9.0f + 39.0f * rng.next_unit();
            const float side = (director.road_s + 7.0f) * (2.0f * rng.next_unit() - 1.0f);
            const float jitter = 0.1f * rng.next_unit() - 0.05f;
            const float yaw = 2.0f * std::numbers::pi_v<float> * rng.next_unit();
            glm::vec3 spin{0.0f};
            for (;;) {
                spin.x = 2.0f * rng.next_unit() - 1.0f;
                spin.y = 2.0f * rng.next_unit() - 1.0f;
                spin.z = 2.0f * rng.next_unit() - 1.0f;
                const float len2 = glm::dot(spin, spin);
                if (len2 > 0.0001f && len2 <= 1.0f) break;
            }
            spin = glm::normalize(spin);
            const float px = s.x + forward * h.x + side * side_dir.x;
            const float pz = s.z + forward * h.z + side * side_dir.y;
            // Dropped at 6 m/s from the height that lands it tl seconds in: one after another.
            const float tl = 0.25f + 0.085f * static_cast<float>(i) + jitter;
            const float py = spectacle_ground(world, px, pz) + 1.0f + 6.0f * tl + 4.9f * tl * tl;
            cows.emplace_back(props::spawn_cow(commands, *assets, {px, py, pz}, yaw).id(), 2.5f * spin);
        }
        queue.apply(world);
        for (const auto& [cow, angular] : cows) {
            spectacle_push(world, cow, {0.0f, -6.0f, 0.0f}, angular);
            director.spawned.push_back(cow);
        }
    }
    const float a = ease(t / 3.6f);
    aim_camera(world, s, s + 25.0f * h + glm::vec3(0.0f, 10.0f - 6.0f * a, 0.0f), 64.0f);
}

void ufo_shot(eng::World& world, Director& director, float t) {
    if (!director.hero) return;
    const eng::Entity saucer = *director.hero;
    const glm::vec3 s = director.spot;
    const float x = t + 3.0f;
    const glm::vec3 u =
        s + glm::vec3(0.8f * std::sin(0.7f * x), 0.6f * std::sin(1.3f * x), 0.8f * std::cos(0.5f * x));
    if (world.alive(saucer)) world.insert(saucer, eng::Transform{u, glm::angleAxis(1.5f * x, kSpectacleUp), glm::vec3(1.0f)});
    // Six tiers, the lowest just off the grass: a column of cows waiting their turn.
    constexpr float kTiers[6] = {0.0f, 3.0f, 7.5f, 12.0f, 16.5f, 20.5f};
    for (std::size_t i = 0; i < director.cast.size(); ++i) {
        const CastMember& m = director.cast[i];
        if (!world.alive(m.entity)) continue;
        if (director.frame < -8) {
            const glm::vec3 held{m.a, s.y - 26.0f + 0.1f + kTiers[i % 6], m.b};
            world.insert(m.entity, eng::Position{held}, eng::LinearVelocity{glm::vec3(0.0f)});
            continue;
        }
        const auto* global = world.get<eng::GlobalTransform>(m.entity);
        if (!global) continue;
        const glm::vec3 c = global->translation();
        if (u.y - c.y < 3.5f) {
            world.insert(m.entity, eng::Visibility{eng::Visibility::Hidden});
            continue;
        }
        spectacle_push(world, m.entity, {0.6f * (u.x - c.x), 3.4f, 0.6f * (u.z - c.z)},
                  {0.3f, 0.6f + 0.1f * static_cast<float>(i), 0.25f});
    }
    const float a = ease(t / 3.6f);
    const glm::vec3 eye = director.spot2 + glm::vec3(0.0f, 0.4f * a, 0.0f);
    const glm::vec3 look = u - glm::vec3(0.0f, 13.0f - 4.0f * a, 0.0f);
    aim_camera_smoothed(world, director, eye, look, 58.0f, 0.4f);
}

}  // namespace trailer::recipes
