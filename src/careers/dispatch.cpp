// Dispatch: once the player sits in the work vehicle, the next call-out comes after a short
// wait (a casualty, a fare, a speeder, people at a stop, a hot town), posted in the task list;
// after the fourth the shift ends with a bonus. And the one way every call-out ends.
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "careers/careers.h"
#include "characters/look.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "worldgen/bridges.h"
#include "worldgen/queries.h"

namespace careers {
namespace {

constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ull;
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

}  // namespace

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
                       eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps) {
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
    // The places' call-outs are not dispatched yet: their shifts find nothing for now.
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
