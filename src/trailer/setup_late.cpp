// The shots' set-ups, "jet" to "karnaval": the jet's runway of road, the giant cow's street, the
// cannon, the rain's street, the saucer over the cows, the stands for the fireworks and the
// aurora, the sunset's town and the parade's street.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "cannon_state/cannon_state.h"
#include "engine/ecs/hierarchy.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events/events.h"
#include "happenings_state/happenings_state.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "spectacle/spectacle.h"
#include "trailer/setup.h"
#include "worldgen/queries.h"

namespace trailer {

namespace setup {

namespace {

constexpr float kLatePi = std::numbers::pi_v<float>;
constexpr glm::vec3 kLateUp{0.0f, 1.0f, 0.0f};

// Shot 10: a stretch of road near the airport's town, the stand on its flatter side.
void stage_jet(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const worldgen::Town* town = first_town(layout, 6);
    const glm::vec2 a = town ? town->centre : glm::vec2(0.0f);
    RoadSpot spot{0, 70.0f};
    if (const auto found = find_road_stretch(world, 220.0f, 40.0f, true, road_near_point(a), closeness_score(a)))
        spot = RoadSpot{found->road, found->s + 30.0f};
    const auto frame = road_frame(layout, spot.road, spot.s);
    if (!frame) return;
    const RoadFrame& f = *frame;
    const float w = f.half_width;
    const float k = w + 14.0f;
    const float right_drop = std::abs(ground_at(layout, flat(f.point) + k * f.r) - f.point.y);
    const float left_drop = std::abs(ground_at(layout, flat(f.point) - k * f.r) - f.point.y);
    const float side = left_drop >= right_drop ? 1.0f : -1.0f;
    d.spot = {f.point.x + side * (w + 12.0f) * f.r.x, f.point.y + 2.0f, f.point.z + side * (w + 12.0f) * f.r.y};
    d.heading = flat3(f.d);
    d.road_dir = side;
    d.road = spot.road;
    d.road_s = spot.s;
    d.spot2 = glm::vec3(jet_start_offset(), 0.0f, 0.0f);
    const glm::vec3 at = shifted(f.point, d.spot2.x * f.d) + glm::vec3(0.0f, 9.0f, 0.0f);
    const eng::Entity jet = spawn_shot_vehicle(world, d, 27, at, -f.d, std::nullopt);
    // Flown by the shot, not by the wind.
    if (world.alive(jet)) world.insert(jet, eng::RigidBody::Kinematic);
    d.hero = jet;
    const glm::vec2 stand = flat(f.point) - 40.0f * f.d;
    teleport_player(world, stand.x, stand.y);
}

// Shot 11: the giant cow in a Dutch street with two cars parked beyond it.
void stage_giant(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    float length = 60.0f;
    auto street = find_town_street(layout, 3, length);
    if (!street) {
        length = 44.0f;
        street = find_town_street(layout, 3, length);
    }
    if (!street) return;
    const RoadFrame f = *road_frame(layout, street->road, street->s);
    const float at = street->s + 0.45f * length;
    const glm::vec3 q = road_point(layout, street->road, at)->point;
    if (const auto* cow = world.resource<props::PropAssets>()) {
        eng::CommandQueue queue;
        eng::Commands commands(world, queue);
        const eng::Entity giant = spectacle::spawn_giant_cow(commands, *cow, layout, q, flat3(f.d));
        queue.apply(world);
        // It stands in the street for its portrait; the stomping is for the world events.
        if (world.alive(giant)) world.insert(giant, eng::RigidBodyDisabled{});
        d.spawned.push_back(giant);
        d.hero = giant;
    }
    struct Parked {
        float along, side;
        std::uint8_t kind;
        glm::vec4 paint;
    };
    for (const Parked& car : {Parked{10.0f, 1.0f, 2, {0.95f, 0.45f, 0.08f, 1.0f}},
                              Parked{23.0f, -1.0f, 1, {0.15f, 0.55f, 0.9f, 1.0f}}}) {
        const glm::vec3 p = road_point(layout, street->road, at + car.along)->point;
        spawn_shot_vehicle(world, d, car.kind, shifted(p, car.side * (f.half_width - 1.3f) * f.r) + kLateUp, f.d,
                           car.paint);
    }
    const glm::vec3 r = road_point(layout, street->road, street->s + length + 4.0f)->point;
    d.spot = shifted(r, 0.45f * f.half_width * f.r) + kLateUp;
    d.heading = flat3(f.d);
    const glm::vec2 stand = flat(d.spot) + 25.0f * f.d;
    teleport_player(world, stand.x, stand.y);
}

// Shot 12: the player on the human cannon's mat, the camera beside the barrel.
void stage_cannon(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    std::optional<cannon::Cannon> found;
    world.query<const cannon::Cannon&>().each([&](const cannon::Cannon& c) {
        if (!found) found = c;
    });
    if (!found) return;
    const glm::vec3 mat = found->mat;
    const glm::vec3 muzzle = found->muzzle;
    d.spot = muzzle;
    d.heading = found->aim;
    const glm::vec2 dir = unit_or(flat(found->aim), {0.0f, 1.0f});
    const glm::vec2 r = right_of(dir);
    std::optional<float> best_cost;
    for (const float side : {1.0f, -1.0f}) {
        const glm::vec2 xz = flat(muzzle) - 4.0f * dir + 10.0f * side * r;
        const float g = ground_at(layout, xz);
        const glm::vec3 stand{xz.x, std::max(muzzle.y + 0.6f, g + 1.8f), xz.y};
        const float cost = g + (line_of_sight_clear(world, stand, muzzle, 6.0f) ? 0.0f : 50.0f);
        if (!best_cost || cost < *best_cost) {
            best_cost = cost;
            d.spot2 = stand;
        }
    }
    const auto* state = world.resource<player::PlayerState>();
    if (state && state->body && world.alive(*state->body)) {
        const glm::vec3 on_mat = mat + glm::vec3(0.0f, 0.9f, 0.0f);
        world.insert(*state->body, eng::Position{on_mat}, eng::LinearVelocity{glm::vec3(0.0f)});
        // The body is the fresh one the shot's reset spawned this frame: the position alone never
        // reached it, and the player stayed where the reset stood him, far from the mat.
        if (auto* t = world.get_mut<eng::Transform>(*state->body)) t->translation = on_mat;
    }
}

// Shot 13: a street of the carnival town, else of the City, for the cows to rain into.
void stage_rain(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    auto street = find_town_street(layout, 4, 40.0f);
    if (!street) street = find_town_street(layout, 0, 40.0f);
    if (!street) return;
    const RoadFrame f = *road_frame(layout, street->road, street->s);
    d.road_s = f.half_width;
    d.heading = flat3(f.d);
    d.spot = shifted(f.point, 0.35f * f.half_width * f.r) + glm::vec3(0.0f, 1.5f, 0.0f);
    const glm::vec2 stand = flat(f.point) - 25.0f * f.d;
    teleport_player(world, stand.x, stand.y);
}

// Shot 14: the saucer 26 m over the cow field, six cows in two rings under it.
void stage_ufo(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const glm::vec2 c = cow_field(layout);
    const float h = ground_at(layout, c);
    const auto* meshes = world.resource<events::EventMeshes>();
    if (!meshes) return;
    const glm::vec3 hover{c.x, h + 26.0f, c.y};
    eng::CommandQueue queue;
    eng::Commands commands(world, queue);
    const eng::Entity ufo =
        commands
            .spawn(eng::Name{"UFO"}, eng::Mesh3d{meshes->ufo_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{meshes->ufo_material},
                   eng::Transform{hover, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), glm::vec3(1.0f)}, eng::Visibility{},
                   eng::NotShadowCaster{}, eng::PointLight{glm::vec3(0.4f, 1.0f, 0.5f), 20'000'000.0f, 90.0f, 0.0f})
            .id();
    commands.spawn(eng::Mesh3d{meshes->ufo_beam_mesh},
                   eng::MeshMaterial3d<eng::StandardMaterial>{meshes->ufo_beam_material}, eng::Transform{},
                   eng::Visibility{}, eng::NotShadowCaster{}, eng::ChildOf{ufo});
    queue.apply(world);
    d.spawned.push_back(ufo);
    d.hero = ufo;
    d.spot = hover;
    for (int m = 0; m < 6; ++m) {
        const float a = 2.4f * static_cast<float>(m);
        const float radius = 1.5f + 1.6f * static_cast<float>(m % 3);
        const glm::vec2 at = c + radius * glm::vec2(std::cos(a), std::sin(a));
        const eng::Entity cow = spawn_shot_cow(world, d, at.x, at.y, {std::sin(a), -std::cos(a)});
        d.cast.push_back({cow, at.x, at.y});
    }
    const glm::vec2 sun = sun_direction(world);
    const glm::vec2 stand = c - 28.0f * sun;
    d.spot2 = {stand.x, ground_at(layout, stand) + 1.6f, stand.y};
    const glm::vec2 player_at = c - 70.0f * sun;
    teleport_player(world, player_at.x, player_at.y);
}

// Shot 15: the big wheel seen from the lowest dry point 80 m round it that sees its top.
void stage_fireworks(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto wheel = find_landmark(world, 3);
    if (!wheel) return;
    const glm::vec3 w = wheel->position;
    d.spot = w;
    const glm::vec3 top = w + glm::vec3(0.0f, 15.0f, 0.0f);
    glm::vec3 stand{w.x + 80.0f, w.y + 2.0f, w.z};
    float best = std::numeric_limits<float>::max();
    for (int i = 0; i < 16; ++i) {
        const float a = static_cast<float>(i) * 0.0625f * 2.0f * kLatePi;
        const glm::vec2 xz{w.x + 80.0f * std::cos(a), w.z + 80.0f * std::sin(a)};
        const float h = ground_at(layout, xz);
        if (!(h > 0.5f) || !(h < best)) continue;
        const glm::vec3 candidate{xz.x, h + 2.0f, xz.y};
        if (!line_of_sight_clear(world, candidate, top, 6.0f)) continue;
        stand = candidate;
        best = h;
    }
    d.spot2 = stand;
    const glm::vec3 out = stand - w;
    const float len = glm::length(out);
    const glm::vec2 back = len > 0.0f && std::isfinite(len) ? 10.0f * flat(out / len) : glm::vec2(10.0f, 0.0f);
    teleport_player(world, stand.x + back.x, stand.z + back.y);
}

// Shot 16: the Nordic town from the highest point of a row 75 m south of it that sees it.
void stage_aurora(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const worldgen::Town* town = first_town(layout, 7);
    if (!town) return;
    const glm::vec2 c = town->centre;
    const float h = ground_at(layout, c);
    d.spot = {c.x, h, c.y};
    const glm::vec3 look{c.x, h + 4.0f, c.y};
    const float row = c.y + 75.0f;
    glm::vec3 stand{c.x, h + 8.0f, row};
    float best = std::numeric_limits<float>::lowest();
    for (int m = -4; m <= 4; ++m) {
        const float x = c.x + 12.0f * static_cast<float>(m);
        const float gm = ground_at(layout, {x, row});
        if (!(gm > best)) continue;
        const glm::vec3 candidate{x, gm + 11.0f, row};
        if (!line_of_sight_clear(world, candidate, look, 6.0f)) continue;
        stand = candidate;
        best = gm;
    }
    d.spot2 = stand;
    teleport_player(world, stand.x, row + 12.0f);
}

// Shot 17: the City's centre, the camera pulling back along a bearing a little off the sun.
void stage_sunset(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const glm::vec2 c = town_centre_or_first(layout, 0);
    d.spot = {c.x, ground_at(layout, c), c.y};
    const glm::vec2 sun = sun_direction(world);
    d.heading = flat3(glm::normalize(glm::vec2(0.95f * sun.x - 0.3f * sun.y, 0.3f * sun.x + 0.95f * sun.y)));
    teleport_player(world, c.x, c.y);
}

// Shot 19: a street of the carnival town, and the parade asked for.
void stage_karnaval(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto street = find_town_street(layout, 4, 40.0f);
    if (!street) return;
    const glm::vec3 p = road_point(layout, street->road, street->s + 20.0f)->point;
    teleport_player(world, p.x, p.z);
    if (auto* happenings = world.resource_mut<happenings::Happenings>()) happenings->forced = happenings::kCarnival;
    d.spot = p;
}

}  // namespace

float jet_start_offset() {
    float x = -60.0f;
    for (int i = 0; i < 101; ++i) {
        const float a = std::clamp((std::abs(x) - 8.0f) / 62.0f, 0.0f, 1.0f);
        x += (0.28f + 0.72f * a * a * (3.0f - 2.0f * a)) * 95.0f / 30.0f;
    }
    return x;
}

void stage_late(eng::World& world, const worldgen::IslandLayout& layout, Director& d, std::uint8_t shot) {
    switch (shot) {
        case 10: stage_jet(world, layout, d); break;
        case 11: stage_giant(world, layout, d); break;
        case 12: stage_cannon(world, layout, d); break;
        case 13: stage_rain(world, layout, d); break;
        case 14: stage_ufo(world, layout, d); break;
        case 15: stage_fireworks(world, layout, d); break;
        case 16: stage_aurora(world, layout, d); break;
        case 17: stage_sunset(world, layout, d); break;
        case 19: stage_karnaval(world, layout, d); break;
        default: break;
    }
}

}  // namespace setup

}  // namespace trailer
