// Dispatch: once the player sits in the work vehicle, the next call-out comes after a short
// wait (a casualty, a fare, a speeder, people at a stop, a hot town), posted in the task list;
// after the fourth the shift ends with a bonus. And the one way every call-out ends.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "careers/careers.h"
#include "careers/helpers.h"
#include "characters/look.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "engine/numeric.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

namespace careers {
namespace {

constexpr float kRetry = 2.0f, kAfterCall = 3.0f;
constexpr float kPersonDrop = 1.23f;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

std::size_t draw_index(SplitMix64& rng, std::size_t n) { return static_cast<std::size_t>(rng.next_u64() % n); }

struct Frame {
    eng::Commands& commands;
    const worldgen::IslandLayout& layout;
    const characters::CharacterAssets& assets;
    tasks::Tasks& list;
    SplitMix64& rng;
    Shift& shift;
    glm::vec3 player;
    std::optional<glm::vec3> hospital;
    float m = 1.5f;
    std::uint32_t k = 1;
};

// What a creation found: the call-out, or nothing (with or without the 2 s wait).
struct Created {
    std::optional<CallOut> call;
    bool wait = false;
};

Created pickup(Frame& f, bool taxi) {
    const std::optional<glm::vec3> spot =
        roadside_spot(f.layout, f.rng, f.player.x, f.player.z, 150.0f, taxi ? 500.0f : 600.0f);
    if (!spot) return {};  // tried again next frame
    const float yaw = kTwoPi * f.rng.next_unit();
    const characters::Look look = characters::random_look(f.rng.state);
    const eng::Entity person =
        characters::spawn_character(f.commands, f.assets, *spot + glm::vec3(0.0f, kPersonDrop, 0.0f), yaw, look);
    f.commands.entity(person).insert(Patient{1.0f, taxi, 0});
    std::string title, detail;
    std::int64_t reward = 0;
    if (taxi) {
        title = "Fare #" + std::to_string(f.k) + ": pick them up";
        detail = "Somebody's waving. Stop right next to them.";
        reward = 35;
    } else {
        characters::push_ragdoll(f.commands, person, glm::vec3(0.0f), 100000.0f);
        const float heading = kTwoPi * f.rng.next_unit();
        const glm::quat lying = glm::angleAxis(heading, glm::vec3(0.0f, 1.0f, 0.0f)) *
                                glm::angleAxis(std::numbers::pi_v<float> / 2.0f, glm::vec3(1.0f, 0.0f, 0.0f));
        const glm::vec3 at = *spot + glm::vec3(0.0f, 0.45f, 0.0f);
        f.commands.entity(person).insert(eng::Transform{at, lying}, eng::Position{at}, eng::Rotation{lying},
                                         eng::LinearVelocity{}, eng::AngularVelocity{});
        title = "Call-out #" + std::to_string(f.k) + ": a casualty";
        detail = "Somebody's hurt. Stop right next to them and they'll get in.";
        reward = 45;
    }
    const std::uint32_t id = post_job_task(f.list, f.commands, std::move(title), std::move(detail), reward, *spot, 6.0f, 1.0f);
    f.shift.task_id = id;
    Pickup p;
    p.person = person;
    p.drop_at = f.hospital.value_or(*spot);
    p.trip = glm::distance(f.player, *spot);
    return {CallOut{std::move(p)}};
}

Created pursuit(Frame& f, TrafficQuery& traffic, eng::MessageWriter<npc::Say>& says) {
    std::vector<eng::Entity> candidates;
    for (auto&& [e, v, ai, at] : traffic)
        if (speeder_candidate(v, *ai, glm::distance(at.translation(), f.player))) candidates.push_back(e);
    if (candidates.empty()) return {std::nullopt, true};
    const eng::Entity car = candidates[draw_index(f.rng, candidates.size())];
    auto found = traffic.get(car);
    std::get<2>(*found).write().cruise_speed = 26.0f;
    const glm::vec3 at = std::get<3>(*found).translation();
    f.commands.entity(car).insert(Speeder{});
    says.write(npc::Say{"VROOOOM", car, 2.5f});
    f.shift.task_id = post_job_task(f.list, f.commands, "Speeder #" + std::to_string(f.k),
                                    "Get behind them with the siren on (H) until they pull over.", 0, at, 8.0f, 1.0f);
    Pursuit p;
    p.car = car;
    return {CallOut{p}};
}

Created bus_stop(Frame& f) {
    const std::optional<worldgen::TownDistance> nearest = worldgen::nearest_town(f.layout, f.player.x, f.player.z);
    const std::vector<std::size_t> towns =
        towns_in_reach(f.layout, f.player, nearest ? std::optional(nearest->town) : std::nullopt);
    if (towns.empty()) return {std::nullopt, true};
    const worldgen::Town& town = f.layout.towns[towns[draw_index(f.rng, towns.size())]];
    std::vector<const worldgen::Road*> roads;
    for (const worldgen::Road& road : f.layout.roads) {
        const float length = worldgen::total_length(road);
        if (!road.has_pavement || !(length > 40.0f)) continue;
        const glm::vec3 mid = worldgen::road_point_at(road, length / 2.0f).point;
        if (glm::distance(glm::vec2(mid.x, mid.z), town.centre) <= 0.7f * town.radius) roads.push_back(&road);
    }
    if (roads.empty()) return {std::nullopt, true};
    const worldgen::Road& road = *roads[draw_index(f.rng, roads.size())];
    const float length = worldgen::total_length(road);
    const worldgen::RoadPoint rp = worldgen::road_point_at(road, length * (0.3f + 0.4f * f.rng.next_unit()));
    glm::vec3 n{-rp.direction.z, 0.0f, rp.direction.x};
    const float len = glm::length(n);
    n = len > 0.0f && std::isfinite(len) ? n / len : glm::vec3(0.0f);
    glm::vec3 stop = rp.point + (road.half_width + 1.2f) * n;
    stop.y = std::max(worldgen::height_at(f.layout, stop.x, stop.z), rp.point.y);
    const std::size_t count = 2 + draw_index(f.rng, 3);
    BusStop b;
    b.stop = stop;
    spawn_riders(stop, n, rp.direction, count, f.commands, f.assets, f.rng.state, b.waiting);
    const float d = glm::distance(f.player, stop);
    f.shift.task_id = post_job_task(f.list, f.commands, "Next stop: " + town.name,
                                    std::to_string(b.waiting.size()) + " people waiting in " + town.name +
                                        ". Pull up at the stop.",
                                    whole_dollars(f.m * (30.0f + d / 30.0f)), stop, 9.0f, 1.0f);
    return {CallOut{std::move(b)}};
}

Created ice_cream(Frame& f) {
    const std::vector<worldgen::Town>& all = f.layout.towns;
    if (all.empty()) return {std::nullopt, true};  // nothing to pick: ask again in a moment
    std::vector<std::size_t> towns;
    if (all.size() == 1) {
        towns.push_back(0);
    } else {
        const std::optional<worldgen::TownDistance> nearest = worldgen::nearest_town(f.layout, f.player.x, f.player.z);
        for (std::size_t i = 0; i < all.size(); ++i)
            if (!nearest || nearest->town != i) towns.push_back(i);
    }
    const std::size_t t = towns[draw_index(f.rng, towns.size())];
    const worldgen::Town& town = all[t];
    const std::uint32_t q = static_cast<std::uint32_t>(draw_index(f.rng, 3));
    const std::uint32_t quota = 3 + q;
    f.shift.task_id = post_job_task(f.list, f.commands, "Hot day in " + town.name,
                                    "Sell " + std::to_string(quota) + " ice creams in " + town.name +
                                        ". Park, play the tune (H), stop to serve.",
                                    whole_dollars(f.m * (41.0f + 7.0f * float(q))),
                                    {town.centre.x, town.base_height, town.centre.y}, town.radius / 2.0f,
                                    float(quota));
    IceCream c;
    c.town = t;
    c.quota = quota;
    return {CallOut{c}};
}

std::string town_near(const worldgen::IslandLayout& layout, glm::vec3 at, std::string_view none) {
    const std::optional<worldgen::TownDistance> t = worldgen::nearest_town(layout, at.x, at.z);
    return t ? layout.towns[t->town].name : std::string(none);
}

Created fire(Frame& f, fires::Fires& fires, TreeQuery& trees) {
    std::optional<TreeSpot> tree;
    for (int attempt = 0; attempt < 24 && !tree; ++attempt) {
        const std::optional<glm::vec3> spot = roadside_spot(f.layout, f.rng, f.player.x, f.player.z, 180.0f, 600.0f);
        if (!spot) return {std::nullopt, true};
        tree = tree_near(trees, *spot);
    }
    if (!tree) return {std::nullopt, true};
    const glm::vec3 t = tree->at;
    fires.ignite_at.push_back(t + glm::vec3(0.0f, 2.0f, 0.0f));
    f.shift.task_id = post_job_task(f.list, f.commands, "Fire near " + town_near(f.layout, t, "the woods"),
                                    "A fire's been reported. Hold RMB for the water cannon. Every tree counts.", 0, t,
                                    20.0f, 1.0f);
    FireCall c;
    c.at = t;
    return {CallOut{c}};
}

Created pizza(Frame& f) {
    std::vector<const worldgen::Lot*> lots;
    for (const worldgen::Lot& lot : f.layout.lots) {
        if (lot.kind != worldgen::BuildingKind::House) continue;
        const float d = glm::distance(lot.centre, glm::vec2(f.player.x, f.player.z));
        if (d >= 150.0f && d < 750.0f) lots.push_back(&lot);
    }
    if (lots.empty()) return {std::nullopt, true};
    const worldgen::Lot& lot = *lots[draw_index(f.rng, lots.size())];
    glm::vec3 door{lot.centre.x, worldgen::height_at(f.layout, lot.centre.x, lot.centre.y), lot.centre.y};
    if (const std::optional<NearestRoad> road = nearest_road(f.layout.roads, lot.centre.x, lot.centre.y))
        door = door_spot(lot.centre.x, lot.centre.y, f.layout, f.layout.roads[road->road], road->s);
    const float limit = 30.0f + glm::distance(f.player, door) / 11.0f;
    const std::string town =
        lot.town >= 0 && std::size_t(lot.town) < f.layout.towns.size() ? f.layout.towns[std::size_t(lot.town)].name : "";
    f.shift.task_id = post_job_task(
        f.list, f.commands,
        "Pizza #" + std::to_string(f.k) + " to " + town + ": " + std::to_string(eng::round_to<std::int64_t>(limit)) + " s",
        "One large Dorvele, extra cheese. Stop at the door before it's cold.", whole_dollars(f.m * 25.0f), door, 9.0f,
        1.0f);
    Pizza p;
    p.door = door;
    p.limit = limit;
    return {CallOut{p}};
}

Created harvest(Frame& f) {
    std::vector<std::size_t> villages;
    for (std::size_t i = 0; i < f.layout.towns.size(); ++i)
        if (f.layout.towns[i].kind == worldgen::TownKind::Village) villages.push_back(i);
    for (int attempt = 0; attempt < 400; ++attempt) {
        const std::uint64_t r1 = f.rng.next_u64();
        const float u2 = f.rng.next_unit(), u3 = f.rng.next_unit();
        glm::vec2 p;
        if (!villages.empty()) {
            const worldgen::Town& town = f.layout.towns[villages[r1 % villages.size()]];
            const float angle = kTwoPi * u2, r = town.radius + 15.0f + 55.0f * u3;
            p = town.centre + r * glm::vec2(std::cos(angle), std::sin(angle));
        } else {
            p = {-900.0f + 1800.0f * u2, -900.0f + 1800.0f * u3};
        }
        if (worldgen::ground_kind_at(f.layout, p.x, p.y) != worldgen::GroundKind::Field) continue;
        if (!(glm::distance(p, glm::vec2(f.player.x, f.player.z)) > 60.0f)) continue;
        const glm::vec3 field{p.x, worldgen::height_at(f.layout, p.x, p.y), p.y};
        f.shift.task_id = post_job_task(
            f.list, f.commands, "Harvest #" + std::to_string(f.k) + ": the fields at " + town_near(f.layout, field, "the farm"),
            "Drive the tractor up and down the crops (the stripy ground) until they're done.", whole_dollars(f.m * 45.0f),
            field, 60.0f, 260.0f);
        Harvest h;
        h.field = field;
        return {CallOut{h}};
    }
    return {std::nullopt, true};
}

Created demolish(Frame& f, BodyQuery& buildings) {
    std::vector<DemolitionCandidate> found;
    auto it = buildings.begin();
    const auto end = buildings.end();
    while (auto c = demolition_candidate(it, end, f.player)) found.push_back(std::move(*c));
    if (found.empty()) return {std::nullopt, true};
    DemolitionCandidate& b = found[draw_index(f.rng, found.size())];
    f.shift.task_id = post_job_task(f.list, f.commands, "Demolish: " + b.name + " (" + town_near(f.layout, b.position, "") + ")",
                                    "It has to go. Knock it down to under 60% (the dozer's blade, or anything else "
                                    "you've got).",
                                    whole_dollars(f.m * 60.0f), b.position, 14.0f, 1.0f);
    Demolish d;
    d.building = b.entity;
    d.voxels_at_start = b.cells;
    return {CallOut{d}};
}

Created flight_leg(Frame& f) {
    const auto runway = farthest_runway(f.layout, f.player.x, f.player.z);
    if (!runway) return {std::nullopt, true};
    const worldgen::Footprint& r = runway->second;
    const std::size_t passengers = 4 + draw_index(f.rng, 177);
    f.shift.task_id = post_job_task(
        f.list, f.commands,
        "Flight #" + std::to_string(f.k) + " to " + (runway->first == 0 ? "Dorvel International" : "Dorvel Intercontinental"),
        std::to_string(passengers) + " passengers, one runway. Land on it and stop. (Softer landings, bigger tips.)",
        whole_dollars(f.m * 80.0f), {r.centre.x, r.level, r.centre.y}, r.length / 2.0f, 1.0f);
    FlightLeg leg;
    leg.airport = runway->first;
    return {CallOut{leg}};
}

Created pothole(Frame& f, eng::ResMut<mending::Mending>& mending, const terrain::TerrainEdits& edits,
                eng::MessageWriter<terrain::DeformTerrain>& digs) {
    std::optional<terrain::Crater> hole = find_pothole_job(
        std::span<const terrain::Crater>(edits.craters), f.player,
        [&](const terrain::Crater& c) { return mending::crater_needs_filling(*mending, f.layout, c); });
    const bool old = hole.has_value();
    if (!hole) {
        const std::optional<glm::vec3> at = road_spot_for_hole(f.layout, f.rng, f.player);
        if (!at) return {std::nullopt, true};
        hole = terrain::Crater{*at, 2.6f, 1.0f};
        // The terrain lists it a frame later; the never-seen rule gives it 5 s.
        digs.write(terrain::DeformTerrain{hole->centre, hole->radius, hole->depth});
    }
    mending->claimed = *hole;
    const std::string kind = old ? "A crater" : "A pothole";
    f.shift.task_id = post_job_task(
        f.list, f.commands, "Hole #" + std::to_string(f.k) + ": near " + town_near(f.layout, hole->centre, "the middle of nowhere"),
        kind + " in the road. Park, get out, and stand in it: you'll shovel it full.", whole_dollars(f.m * 50.0f),
        hole->centre, hole->radius + 2.5f, 6.0f);
    Pothole p;
    p.at = hole->centre;
    p.radius = hole->radius;
    p.depth = hole->depth;
    return {CallOut{p}};
}

}  // namespace

std::optional<NearestRoad> nearest_road(std::span<const worldgen::Road> roads, float x, float z) {
    std::optional<NearestRoad> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i < roads.size(); ++i) {
        const worldgen::RoadDistance d = worldgen::road_nearest(roads[i], x, z);
        if (!best || d.d < best_d) {
            best = NearestRoad{i, d.s};
            best_d = d.d;
        }
    }
    return best;
}

glm::vec3 door_spot(float x, float z, const worldgen::IslandLayout& layout, const worldgen::Road& road, float s) {
    const glm::vec3 p = worldgen::road_point_at(road, s).point;
    glm::vec2 toward = glm::vec2(x, z) - glm::vec2(p.x, p.z);
    const float len = glm::length(toward);
    toward = len > 0.0f && std::isfinite(len) ? toward / len : glm::vec2(1.0f, 0.0f);
    const glm::vec2 q = glm::vec2(p.x, p.z) + (road.half_width + 2.5f) * toward;
    return {q.x, worldgen::height_at(layout, q.x, q.y), q.y};
}

std::optional<std::pair<std::size_t, worldgen::Footprint>> farthest_runway(const worldgen::IslandLayout& layout,
                                                                          float x, float z) {
    std::optional<std::pair<std::size_t, worldgen::Footprint>> best;
    float best_d = 0.0f;
    for (std::size_t i = 0; i <= layout.footprints.size(); ++i) {
        const worldgen::Footprint& r = i == 0 ? layout.runway : layout.footprints[i - 1];
        const float d = glm::distance(r.centre, glm::vec2(x, z));
        if (!best || d >= best_d) {
            best = std::pair{i, r};
            best_d = d;
        }
    }
    return best;
}

std::optional<glm::vec3> road_spot_for_hole(const worldgen::IslandLayout& layout, SplitMix64& rng, glm::vec3 player) {
    if (layout.roads.empty()) return std::nullopt;
    for (int attempt = 0; attempt < 80; ++attempt) {
        const std::size_t index = draw_index(rng, layout.roads.size());
        const worldgen::Road& road = layout.roads[index];
        const float length = worldgen::total_length(road);
        if (!(length >= 40.0f)) continue;
        const float s = 10.0f + rng.next_unit() * (length - 20.0f);
        const glm::vec3 p = worldgen::road_point_at(road, s).point;
        const float d = glm::distance(glm::vec2(p.x, p.z), glm::vec2(player.x, player.z));
        if (!(d >= 150.0f && d < 650.0f) || !(p.y > 0.5f)) continue;
        if (worldgen::tunnel_at(layout, p + glm::vec3(0.0f, 1.0f, 0.0f))) continue;
        if (worldgen::near_tunnel_portal(layout, p.x, p.z)) continue;
        if (islets::is_on_bridge(layout, index, s)) continue;
        return p;
    }
    return std::nullopt;
}

bool speeder_candidate(const vehicles::Vehicle& car, const npc::TrafficAi& ai, float distance) {
    return car.controller == vehicles::kNonPlayer && !car.wrecked &&
           car.kind != vehicles::VehicleKind::PoliceCruiser && !ai.abandoned && distance >= 120.0f &&
           distance < 520.0f;
}

std::uint64_t dispatch_seed(std::uint64_t draws, std::uint64_t world_seed) {
    return (draws * 7919u) ^ world_seed ^ kGolden;
}

std::uint32_t post_job_task(tasks::Tasks& list, eng::Commands& commands, std::string title, std::string detail,
                            std::int64_t reward, glm::vec3 target, float radius, float goal) {
    tasks::Task t;
    t.title = std::move(title);
    t.description = std::move(detail);
    t.label = "Job";
    t.target = target;
    t.reward = reward;
    t.radius = radius;
    t.goal = goal;
    t.kind = tasks::code(tasks::TaskKind::Job);
    return tasks::post_task(list, std::move(t), commands, tasks::Room::SparePosted);
}

std::optional<glm::vec3> roadside_spot(const worldgen::IslandLayout& layout, SplitMix64& rng, float x, float z,
                                       float min, float max) {
    if (layout.roads.empty()) return std::nullopt;
    for (int attempt = 0; attempt < 60; ++attempt) {
        const std::size_t index = draw_index(rng, layout.roads.size());
        const worldgen::Road& road = layout.roads[index];
        if (road.lengths.empty()) continue;
        const float length = road.lengths.back();
        if (!(length >= 20.0f)) continue;
        const float s = 5.0f + rng.next_unit() * (length - 10.0f);
        const worldgen::RoadPoint p = worldgen::road_point_at(road, s);
        const float d = glm::distance(glm::vec2(p.point.x, p.point.z), glm::vec2(x, z));
        if (!(d >= min && d < max)) continue;
        const float side = rng.next_unit() < 0.5f ? 1.0f : -1.0f;
        glm::vec3 across{-p.direction.z, 0.0f, p.direction.x};
        const float len = glm::length(across);
        across = len > 0.0f && std::isfinite(len) ? across / len : glm::vec3(0.0f);
        const glm::vec3 q = p.point + side * (road.half_width + 1.6f) * across;
        const float h = worldgen::height_at(layout, q.x, q.z);
        if (!(h >= 0.5f) || std::abs(h - p.point.y) > 1.5f) continue;
        if (worldgen::tunnel_at(layout, p.point + glm::vec3(0.0f, 1.0f, 0.0f))) continue;
        if (worldgen::near_tunnel_portal(layout, q.x, q.z)) continue;
        if (islets::is_on_bridge(layout, index, s)) continue;
        if (worldgen::other_road_at(layout, q, road, 0.3f)) continue;
        return glm::vec3(q.x, h, q.z);
    }
    return std::nullopt;
}

void finish_call_out(tasks::Tasks& list, eng::Commands& commands, Shift& shift, economy::Stats& stats,
                     std::uint8_t outcome, std::int64_t pay, eng::MessageWriter<feedback::Stamp>& stamps,
                     eng::MessageWriter<common::Notify>& notices) {
    if (!shift.task_live) return;
    shift.task_live = false;
    const std::uint32_t id = shift.task_id;
    shift.call.reset();
    shift.next_call = kAfterCall;
    ++shift.calls;
    if (outcome != kSucceeded) {
        tasks::remove_task(list, id, commands);
        return;
    }
    for (tasks::Task& t : list.tasks)
        if (t.id == id) {
            t.reward = pay;
            t.progress = t.goal;
            break;
        }
    shift.earned += pay;
    std::uint32_t& counter = job_counter(stats, shift.career);
    const std::uint8_t before = rank_index(counter);
    ++counter;
    const std::uint8_t after = rank_index(counter);
    if (after > before) {
        const std::string title(CAREERS[shift.career].ranks[after]);
        stamps.write(feedback::Stamp{"PROMOTED: " + title, hex_colour(CAREERS[shift.career].colour)});
        notices.write(common::Notify{"PROMOTED TO " + title + " (PAY +15%)", 0});
    }
}

void dispatch_call_out(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                       eng::Res<player::PlayerState> state, eng::Res<characters::CharacterAssets> assets,
                       eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list, eng::ResMut<fires::Fires> fires,
                       eng::ResMut<economy::Stats> stats, eng::Query<const eng::GlobalTransform&> placed,
                       TrafficQuery traffic, eng::Query<const vehicles::Vehicle&> vehicles_alive,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                       eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                       TreeQuery trees, BodyQuery buildings, eng::ResMut<mending::Mending> mending,
                       eng::Res<terrain::TerrainEdits> edits, eng::MessageWriter<terrain::DeformTerrain> digs) {
    const std::optional<eng::Entity> who = state->vehicle ? state->vehicle : state->body;
    if (!who) return;
    const eng::GlobalTransform* at = placed.get(*who);
    if (!at) return;
    Careers& c = *careers;
    std::optional<glm::vec3> hospital;
    for (const JobSite& site : c.sites)
        if (site.career == kParamedic) {
            hospital = site.pad;
            break;
        }
    ++c.draws;
    SplitMix64 rng{dispatch_seed(c.draws, layout->seed)};
    if (!c.shift || c.shift->call || !c.shift->boarded) return;
    Shift& shift = *c.shift;
    shift.next_call -= time->delta_secs();
    if (shift.next_call > 0.0f) return;

    const CareerRow& row = CAREERS[shift.career];
    const std::uint8_t rank = rank_index(job_counter(*stats, shift.career));
    if (shift.calls >= kCallsPerShift) {
        const std::int64_t bonus = shift_bonus(rank);
        const std::int64_t total = shift.earned + bonus;
        ++stats->shifts;
        earnings.write(economy::Earn{"SHIFT BONUS", std::nullopt, bonus, false});
        stamps.write(feedback::Stamp{"SHIFT DONE: $" + std::to_string(total), hex_colour(row.colour)});
        end_shift(commands, c, *fires, notices,
                  "SHIFT OVER: " + std::to_string(kCallsPerShift) + " CALLS, $" + std::to_string(total),
                  [&](eng::Entity e) { return vehicles_alive.contains(e); });
        return;
    }

    Frame f{commands, *layout, *assets, *list, rng, shift, at->translation(), hospital, pay_multiplier(rank),
            shift.calls + 1};
    Created made;
    switch (shift.career) {
    case kParamedic: made = pickup(f, false); break;
    case kTaxi: made = pickup(f, true); break;
    case kTrafficCop: made = pursuit(f, traffic, says); break;
    case kBusDriver: made = bus_stop(f); break;
    case kIceCream: made = ice_cream(f); break;
    case kFirefighter: made = fire(f, *fires, trees); break;
    case kPizza: made = pizza(f); break;
    case kFarmer: made = harvest(f); break;
    case kDemolitionWorker: made = demolish(f, buildings); break;
    case kPilot: made = flight_leg(f); break;
    case kRoadCrew: made = pothole(f, mending, *edits, digs); break;
    default: made.wait = true; break;
    }
    if (!made.call) {
        if (made.wait) shift.next_call = kRetry;
        return;
    }
    shift.call = std::move(made.call);
    shift.task_live = true;
    notices.write(common::Notify{"DISPATCH: " + list->tasks.back().title, 2});
}

}  // namespace careers
