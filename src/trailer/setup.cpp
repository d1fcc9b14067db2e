// The shots' set-ups, "dawn" to "kraken": once, at a shot's first frame, the thing it films is
// found, its actors are put there and the player is moved out of the way.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "camera/camera.h"
#include "engine/log.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "events_state/events_state.h"
#include "npc/traffic.h"
#include "player/boarding.h"
#include "player_state/player_state.h"
#include "stunts_state/stunts_state.h"
#include "trailer/setup.h"
#include "vehicles/vehicle.h"
#include "worldgen/queries.h"

namespace trailer {

namespace setup {

namespace {

constexpr float kSetupPi = std::numbers::pi_v<float>;
constexpr float kLowestFloat = -3.4028235e38f;
constexpr glm::vec3 kUp{0.0f, 1.0f, 0.0f};

glm::vec4 paint(float r, float g, float b) { return {r, g, b, 1.0f}; }

// Shot 0: the lighthouse, with the camera looking out over the open sea nearest the sun.
void stage_dawn(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto lighthouse = find_landmark(world, 0);
    const glm::vec2 w = lighthouse ? flat(lighthouse->position) : glm::vec2(0.0f);
    const glm::vec2 sun = sun_direction(world);
    glm::vec2 best_u = sun;
    float best = kLowestFloat;
    for (int i = 0; i < 48; ++i) {
        const float a = static_cast<float>(i) / 48.0f * 2.0f * kSetupPi;
        const glm::vec2 u{std::cos(a), std::sin(a)};
        bool sea = true;
        for (const float r : {40.0f, 80.0f, 120.0f, 160.0f, 200.0f}) {
            if (!(ground_at(layout, w + r * u) < -1.0f)) {
                sea = false;
                break;
            }
        }
        if (!sea) continue;
        const float score = glm::dot(sun, u);
        if (score > best) {
            best = score;
            best_u = u;
        }
    }
    d.spot = flat3(best_u);
    const glm::vec2 at = w - 40.0f * best_u;
    teleport_player(world, at.x, at.y);
}

// Shot 1: a red sedan on a coastal road, driving the way that keeps the sun behind the camera.
void stage_road(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const glm::vec2 sun = sun_direction(world);
    const RoadSpot found = find_road_stretch(world, 160.0f, 60.0f, false, island_road, sea_view_score)
                               .value_or(RoadSpot{0, 40.0f});
    const auto middle = road_point(layout, found.road, found.s + 80.0f);
    if (!middle) return;
    const glm::vec2 along = unit_or(flat(middle->direction), glm::vec2(0.0f));
    const bool with_road = sun.x * along.y - sun.y * along.x > 0.0f;
    d.road = found.road;
    d.road_dir = with_road ? 1.0f : -1.0f;
    d.road_s = with_road ? found.s : found.s + 160.0f;
    const auto start = road_point(layout, d.road, d.road_s);
    const glm::vec2 f = unit_or(d.road_dir * flat(start->direction), {0.0f, 1.0f});
    const glm::vec3 car = shifted(start->point, 2.2f * right_of(f)) + kUp;
    d.hero = spawn_shot_vehicle(world, d, 1, car, f, paint(0.8f, 0.08f, 0.06f));
    const glm::vec2 at = flat(car) - 30.0f * f + 12.0f * right_of(f);
    teleport_player(world, at.x, at.y);
    d.spot = car;
    d.heading = flat3(f);
}

std::optional<eng::Entity> find_street_organ(eng::World& world, glm::vec3& at, glm::vec3& facing) {
    std::optional<eng::Entity> organ;
    world.query<eng::Entity, const eng::Name&, const eng::GlobalTransform&>().each(
        [&](eng::Entity e, const eng::Name& name, const eng::GlobalTransform& g) {
            if (organ || name.text != "Street organ") return;
            organ = e;
            at = g.translation();
            const glm::vec3 front = -glm::vec3(g.m[2]);
            facing = flat3(unit_or(flat(front), {0.0f, 1.0f}));
        });
    return organ;
}

// Shot 2: the street organ in portrait with the street emptied of traffic, else a street near
// a town centre, seen from its sunny side.
void stage_town(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    glm::vec3 at{0.0f};
    glm::vec3 facing{0.0f, 0.0f, 1.0f};
    if (const auto organ = find_street_organ(world, at, facing)) {
        d.hero = *organ;
        d.spot = at;
        d.heading = facing;
        std::vector<eng::Entity> traffic;
        world.query<eng::Entity, eng::With<npc::TrafficAi>>().each([&](eng::Entity e) { traffic.push_back(e); });
        for (const eng::Entity e : traffic)
            if (world.alive(e)) world.despawn(e);
        // No new cars either, until the next shot asks for its twenty again.
        if (auto* npc = world.resource_mut<npc::NpcDirector>()) npc->traffic_target = 0;
        const glm::vec3 stand = at - 15.0f * facing;
        teleport_player(world, stand.x, stand.z);
        return;
    }
    const glm::vec2 c = town_centre_or_first(layout, 3);
    std::size_t best_road = 0;
    float best_s = 20.0f;
    std::optional<float> best_distance;
    for (std::size_t j = 0; j < layout.roads.size(); ++j) {
        const worldgen::Road& road = layout.roads[j];
        const float len = worldgen::total_length(road);
        if (!road.has_pavement || !(len > 60.0f)) continue;
        const float s = std::clamp(worldgen::road_nearest(road, c.x, c.y).s, 15.0f, len - 45.0f);
        const glm::vec3 p = worldgen::road_point_at(road, s).point;
        const float distance = glm::distance(flat(p), c);
        if (!best_distance || distance < *best_distance) {
            best_road = j;
            best_s = s;
            best_distance = distance;
        }
    }
    const auto p = road_point(layout, best_road, best_s);
    if (!p) return;
    d.road = best_road;
    d.road_s = best_s;
    d.road_dir = 1.0f;
    const glm::vec2 r = flat_perp(flat(p->direction));
    const glm::vec2 sunny = glm::dot(sun_direction(world), r) > 0.0f ? r : -r;
    d.heading = flat3(sunny);
    const glm::vec2 stand = flat(p->point) - 8.0f * flat(p->direction) + 5.0f * sunny;
    teleport_player(world, stand.x, stand.y);
}

// Shots 3, 4 and 18: one cow in the field, turned a little off the sun, the player out of frame.
void stage_cow(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const glm::vec2 field = cow_field(layout);
    const glm::vec2 sun = sun_direction(world);
    const glm::vec2 b = field + 6.0f * sun;
    const glm::vec2 u = glm::normalize(glm::vec2(sun.x - 0.35f * sun.y, 0.35f * sun.x + sun.y));
    d.hero = spawn_shot_cow(world, d, b.x, b.y, u);
    const glm::vec2 at = b + 25.0f * u;
    teleport_player(world, at.x, at.y);
}

// Shot 5: the monster truck 24 m before the big ramp, the player at its wheel.
void stage_ramp(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto* stunt_list = world.resource<stunts::StuntSites>();
    if (!stunt_list || stunt_list->sites.empty()) return;
    const std::vector<stunts::StuntSite> sites = stunt_list->sites;
    const auto fits = [](const stunts::StuntSite& s) { return s.size >= 3.0f && s.position.x <= 1024.0f; };
    const auto it = std::find_if(sites.begin(), sites.end(), fits);
    const stunts::StuntSite& site = it != sites.end() ? *it : sites.front();
    const glm::vec3 ramp = site.position;
    const glm::vec3 up_dir = site.dir;
    eng::log_info("[trailer] ramp at ({:.0f}, {:.0f}, {:.0f}), up towards ({:.2f}, {:.2f}, {:.2f})", ramp.x, ramp.y,
                  ramp.z, up_dir.x, up_dir.y, up_dir.z);
    const glm::vec2 dir = unit_or(flat(up_dir), {0.0f, 1.0f});
    const glm::vec2 start = flat(ramp) - 24.0f * dir;
    const glm::vec3 c{start.x, ground_at(layout, start) + 1.6f, start.y};
    const eng::Entity truck = spawn_shot_vehicle(world, d, 7, c, dir, paint(0.12f, 0.3f, 0.85f));
    auto* state = world.resource_mut<player::PlayerState>();
    auto* rig = world.resource_mut<camera::CamRig>();
    if (world.alive(truck) && state && rig) {
        if (auto* car = world.get_mut<vehicles::Vehicle>(truck)) {
            eng::CommandQueue queue;
            eng::Commands commands(world, queue);
            player::enter_vehicle(commands, *state, *rig, truck, *car);
            queue.apply(world);
        }
    }
    d.hero = truck;
    d.spot = c;
    d.heading = flat3(dir);
    d.cast.push_back({truck, ramp.x, ramp.z});
}

// Shot 6: an orange supercar on a wide road with five cruisers on its tail, lights going.
void stage_chase(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const RoadSpot found =
        find_road_stretch(world, 200.0f, 30.0f, true, wide_road, height_score).value_or(RoadSpot{0, 40.0f});
    const auto start = road_point(layout, found.road, found.s);
    if (!start) return;
    d.road = found.road;
    d.road_dir = 1.0f;
    d.road_s = found.s;
    eng::log_info("[trailer] chase on road {} (half width {:.1f}) from {:.0f} m: ({:.0f}, {:.0f}, {:.0f})", found.road,
                  layout.roads[found.road].half_width, found.s, start->point.x, start->point.y, start->point.z);
    const RoadFrame f = *road_frame(layout, found.road, found.s + 30.0f);
    const glm::vec3 car = shifted(f.point, 2.2f * f.r) + kUp;
    d.hero = spawn_shot_vehicle(world, d, 5, car, f.d, paint(1.0f, 0.45f, 0.02f));
    const glm::vec2 at = flat(f.point) - 60.0f * f.d + 30.0f * f.r;
    teleport_player(world, at.x, at.y);
    struct Pursuer {
        float back, side;
    };
    for (const Pursuer p : {Pursuer{12.0f, 5.0f}, Pursuer{21.0f, 2.2f}, Pursuer{30.0f, 5.0f}, Pursuer{40.0f, 2.2f},
                            Pursuer{51.0f, 5.0f}}) {
        const glm::vec3 q = road_point(layout, found.road, found.s + 30.0f - p.back)->point;
        const eng::Entity cruiser = spawn_shot_vehicle(world, d, 16, shifted(q, p.side * f.r) + kUp, f.d, std::nullopt);
        if (world.alive(cruiser))
            if (auto* car_state = world.get_mut<vehicles::Vehicle>(cruiser)) car_state->siren_on = true;
        d.cast.push_back({cruiser, p.back, p.side});
    }
    d.spot = car;
    d.heading = flat3(f.d);
}

// Shot 7: the tank at the start of a long street, a yellow sedan parked 21 m ahead.
void stage_tank(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto street = find_town_street(layout, 5, 70.0f);
    if (!street) return;
    d.road = street->road;
    d.road_s = street->s;
    const RoadFrame f = *road_frame(layout, street->road, street->s);
    d.spot = shifted(f.point, -1.5f * f.r) + glm::vec3(0.0f, 1.2f, 0.0f);
    d.heading = flat3(f.d);
    d.hero = spawn_shot_vehicle(world, d, 26, d.spot, f.d, std::nullopt);
    const glm::vec3 q = road_point(layout, street->road, street->s + 21.0f)->point;
    const eng::Entity target =
        spawn_shot_vehicle(world, d, 1, shifted(q, (f.half_width - 1.4f) * f.r) + kUp, f.d, paint(0.98f, 0.72f, 0.05f));
    d.cast.assign(1, CastMember{target, 0.0f, 0.0f});
    const glm::vec2 at = flat(q) + (f.half_width + 1.2f) * f.r + 4.0f * f.d;
    teleport_player(world, at.x, at.y);
}

// Shot 8: the player at the cow field and a meteor on its way.
void stage_meteor(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const glm::vec2 field = cow_field(layout);
    teleport_player(world, field.x, field.y);
    if (auto* requests = world.resource_mut<eng::Messages<events::TriggerEvent>>())
        requests->write(events::TriggerEvent{0});
    else
        eng::log_error("[trailer] meteor: no world events to ask for one");
    // No camera stand yet: the direction picks one once the rock is seen falling.
    d.road_s = 0.0f;
    d.spot = glm::vec3(0.0f);
}

// Shot 9: a blue sedan parked in a street for the kraken, the camera on the far pavement.
void stage_kraken(eng::World& world, const worldgen::IslandLayout& layout, Director& d) {
    const auto street = find_town_street(layout, 0, 40.0f);
    if (!street) return;
    const RoadFrame f = *road_frame(layout, street->road, street->s + 20.0f);
    d.hero = spawn_shot_vehicle(world, d, 1, shifted(f.point, (f.half_width - 1.4f) * f.r) + kUp, f.d,
                                paint(0.1f, 0.35f, 0.85f));
    d.heading = flat3(f.d);
    d.spot = shifted(f.point, -(f.half_width + 1.6f) * f.r - 6.0f * f.d) + glm::vec3(0.0f, 1.2f, 0.0f);
    const glm::vec2 at = flat(f.point) - 30.0f * f.d;
    teleport_player(world, at.x, at.y);
}

}  // namespace

glm::vec2 unit_or(glm::vec2 d, glm::vec2 fallback) {
    const float len = std::hypot(d.x, d.y);
    if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
    return d / len;
}

float ground_at(const worldgen::IslandLayout& layout, glm::vec2 xz) { return worldgen::height_at(layout, xz.x, xz.y); }

std::optional<worldgen::RoadPoint> road_point(const worldgen::IslandLayout& layout, std::size_t road, float s) {
    if (road >= layout.roads.size()) {
        eng::log_error("[trailer] the island has no road {}: the game set-up is broken", road);
        return std::nullopt;
    }
    return worldgen::road_point_at(layout.roads[road], s);
}

std::optional<RoadFrame> road_frame(const worldgen::IslandLayout& layout, std::size_t road, float s) {
    const auto p = road_point(layout, road, s);
    if (!p) return std::nullopt;
    RoadFrame f;
    f.point = p->point;
    f.d = unit_or(flat(p->direction), {0.0f, 1.0f});
    f.r = right_of(f.d);
    f.half_width = layout.roads[road].half_width;
    return f;
}

glm::vec2 cow_field(const worldgen::IslandLayout& layout) {
    for (const worldgen::Place& place : layout.places)
        if (place.kind == worldgen::PlaceKind::CowField) return place.position;
    return glm::vec2(0.0f);
}

const worldgen::Town* first_town(const worldgen::IslandLayout& layout, std::uint8_t culture) {
    for (const worldgen::Town& town : layout.towns)
        if (town.culture == culture) return &town;
    return nullptr;
}

glm::vec2 town_centre_or_first(const worldgen::IslandLayout& layout, std::uint8_t culture) {
    if (const worldgen::Town* town = first_town(layout, culture)) return town->centre;
    if (!layout.towns.empty()) return layout.towns.front().centre;
    return glm::vec2(0.0f);
}

void stage_early(eng::World& world, const worldgen::IslandLayout& layout, Director& d, std::uint8_t shot) {
    switch (shot) {
        case 0: stage_dawn(world, layout, d); break;
        case 1: stage_road(world, layout, d); break;
        case 2: stage_town(world, layout, d); break;
        case 3:
        case 4: stage_cow(world, layout, d); break;
        case 5: stage_ramp(world, layout, d); break;
        case 6: stage_chase(world, layout, d); break;
        case 7: stage_tank(world, layout, d); break;
        case 8: stage_meteor(world, layout, d); break;
        case 9: stage_kraken(world, layout, d); break;
        default: break;
    }
}

}  // namespace setup

void stage_shot(eng::World& world, Director& director, std::uint8_t shot) {
    const auto* layout = world.resource<worldgen::IslandLayout>();
    if (!layout) {
        eng::log_error("[trailer] {}: no island to stage it on", shot_name(shot));
        return;
    }
    if (shot == 18) setup::stage_early(world, *layout, director, 3);
    else if (shot < 10) setup::stage_early(world, *layout, director, shot);
    else setup::stage_late(world, *layout, director, shot);
}

}  // namespace trailer
