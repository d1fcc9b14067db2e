// Clocking in and out: G on a workplace's pad or a request from the jobs screen brings the
// work vehicle and seats the player in it the frame after; G on the same pad, or a request to
// clock out, ends the shift.
#include <cmath>

#include "careers/careers.h"
#include "engine/log.h"
#include "mending/mending.h"
#include "vehicles/spawn.h"
#include "player/boarding.h"
#include "worldgen/queries.h"

namespace careers {
namespace {

constexpr float kRoadSearch = 160.0f, kRoadReach = 80.0f, kEndMargin = 4.0f;
constexpr float kFallbackOffset = 3.5f, kDropHeight = 1.3f;
constexpr std::uint64_t kPaintSalt = 0x10B;
constexpr std::string_view kClockedOut = "CLOCKED OUT. SEE YOU TOMORROW. OR NOT.";

struct Start {
    std::uint8_t career = 0;
    VehicleSpot spot;
};

struct Place {
    glm::vec3 at{0.0f};
    glm::vec3 facing{0.0f};  // flat and unit, or zero
};

std::optional<Place> player_place(const player::PlayerState& state,
                                  eng::Query<const eng::GlobalTransform&>& placed) {
    const std::optional<eng::Entity> who = state.vehicle ? state.vehicle : state.body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* at = placed.get(*who);
    if (!at) return std::nullopt;
    const glm::vec3 back(at->m[2]);
    glm::vec3 f{-back.x, 0.0f, -back.z};
    const float len = glm::length(f);
    f = len > 0.0f && std::isfinite(len) ? f / len : glm::vec3(0.0f);
    return Place{at->translation(), f};
}

bool has_road_point_near(const worldgen::Road& road, glm::vec2 p) {
    const std::size_t n = road.points.size();
    const auto near = [&](std::size_t i) {
        return glm::distance(glm::vec2(road.points[i].x, road.points[i].z), p) < kRoadSearch;
    };
    for (std::size_t i = 0; i < n; i += 6)
        if (near(i)) return true;
    return near(n - 1);
}

void ring_bell(eng::MessageWriter<common::PlaySfx>& sounds, float pitch) {
    sounds.write(common::PlaySfx{std::nullopt, 1.0f, pitch, common::Sfx::Bell});
}

}  // namespace

std::optional<std::size_t> pad_in_reach(std::span<const JobSite> sites, glm::vec3 player, bool in_vehicle) {
    const float reach = in_vehicle ? kPadReachInVehicle : kPadReachOnFoot;
    for (std::size_t i = 0; i < sites.size(); ++i)
        if (glm::distance(sites[i].pad, player) < reach) return i;
    return std::nullopt;
}

VehicleSpot request_spot(const worldgen::IslandLayout& layout, glm::vec3 player, glm::vec3 facing,
                         std::uint8_t career, std::span<const JobSite> sites) {
    const glm::vec2 p{player.x, player.z};
    const worldgen::Road* best = nullptr;
    float best_d = 0.0f, best_s = 0.0f;
    for (const worldgen::Road& road : layout.roads) {
        if (road.points.size() < 2 || !has_road_point_near(road, p)) continue;
        const worldgen::RoadDistance near = worldgen::road_nearest(road, player.x, player.z);
        if (near.d <= kRoadReach && (!best || near.d < best_d)) {
            best = &road;
            best_d = near.d;
            best_s = near.s;
        }
    }
    VehicleSpot spot;
    if (best) {
        const float length = worldgen::total_length(*best);
        const float s = std::clamp(best_s, kEndMargin, std::max(length - kEndMargin, kEndMargin));
        const worldgen::RoadPoint q = worldgen::road_point_at(*best, s);
        glm::vec2 n{q.direction.x, q.direction.z};
        const float len = glm::length(n);
        n = len > 0.0f && std::isfinite(len) ? n / len : glm::vec2(0.0f, 1.0f);
        const float lane = best->half_width > 6.0f ? 5.8f : 2.3f;
        spot.at = q.point + lane * glm::vec3(-n.y, 0.0f, n.x);
        spot.yaw = std::atan2(-n.x, -n.y);
    } else if (facing == glm::vec3(0.0f)) {
        spot.at = player + glm::vec3(kFallbackOffset, 0.0f, 0.0f);
    } else {
        spot.at = player + kFallbackOffset * glm::vec3(-facing.z, 0.0f, facing.x);
        spot.yaw = std::atan2(-facing.x, -facing.z);
    }
    if (career == kPilot)
        for (const JobSite& site : sites)
            if (site.career == kPilot) return VehicleSpot{site.vehicle_spot, site.vehicle_yaw};
    return spot;
}

void end_shift(eng::Commands& commands, Careers& careers, fires::Fires& fires,
               eng::MessageWriter<common::Notify>& notices, std::string text,
               const std::function<bool(eng::Entity)>& exists) {
    if (!careers.shift) return;
    const Shift old = std::move(*careers.shift);
    careers.shift.reset();
    if (exists(old.vehicle)) commands.entity(old.vehicle).insert(WorkVehicle{0.0f, true});
    if (old.career == kFirefighter) fires.player_on_duty = false;
    notices.write(common::Notify{std::move(text), 0});
}

void offer_pad(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> state, eng::Res<Careers> careers,
               eng::Query<eng::Entity, eng::With<vehicles::Vehicle>> cars, eng::Query<const eng::GlobalTransform&> placed,
               common::OfferedPlaces offered) {
    const Careers& c = *careers;
    player::PlayerState ps = *state;
    // The work vehicle boarded this frame is what the player is in by the time the pad is asked.
    if (c.shift && !c.shift->boarded && cars.contains(c.shift->vehicle)) ps.vehicle = c.shift->vehicle;
    std::optional<glm::vec3> at;
    if (const std::optional<Place> place = player_place(ps, placed); place && !focus->ui_open && !c.sites.empty())
        if (const std::optional<std::size_t> i = pad_in_reach(c.sites, place->at, ps.vehicle.has_value()))
            at = c.sites[*i].pad;
    common::offer_use(offered, kPadUse.taker, at);
}

void clock_in_out(eng::Commands commands, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys,
                  eng::Res<common::UiFocus> focus, eng::ResMut<player::PlayerState> state,
                  eng::ResMut<camera::CamRig> rig, eng::ResMut<Careers> careers, eng::ResMut<fires::Fires> fires,
                  VehicleQuery cars, eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses,
                  eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<economy::Stats> stats,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageReader<JobRequest> requests,
                  eng::Res<worldgen::IslandLayout> layout) {
    Careers& c = *careers;
    player::PlayerState& ps = *state;
    const auto exists = [&](eng::Entity e) { return cars.contains(e); };

    // Boarding, the frame after the vehicle was spawned. The car the player sat in is let go
    // here, in the same frame as the seat changes, so the driver check never sees two.
    if (c.shift && !c.shift->boarded && cars.contains(c.shift->vehicle)) {
        if (ps.vehicle && *ps.vehicle != c.shift->vehicle)
            if (auto old = cars.get(*ps.vehicle)) std::get<1>(*old).write().controller = vehicles::kNobody;
        if (auto work = cars.get(c.shift->vehicle)) {
            player::enter_vehicle(commands, ps, *rig, c.shift->vehicle, std::get<1>(*work).write());
            c.shift->boarded = true;
        }
    }

    const std::optional<Place> place = player_place(ps, placed);
    std::optional<Start> start;
    for (const JobRequest& r : requests.read()) {
        if (r.career == JobRequest::kEndShift) {
            if (c.shift) {
                end_shift(commands, c, *fires, notices, std::string(kClockedOut), exists);
                ring_bell(sounds, 0.8f);
            }
            continue;
        }
        if (r.career > kLastCareer) {
            eng::log_warn("[careers] job request for career {} ignored: there is no such career", r.career);
            continue;
        }
        if (c.shift) {
            notices.write(common::Notify{"YOU'RE ALREADY ON SHIFT (" + std::string(career_name(c.shift->career)) +
                                             "). END THAT ONE FIRST (L).",
                                         1});
            continue;
        }
        if (!place) continue;
        start = Start{r.career, request_spot(*layout, place->at, place->facing, r.career, c.sites)};
    }

    if (!start && place && keys->just_pressed(eng::KeyCode::KeyG) && !focus->ui_open && !c.sites.empty()) {
        const bool in_vehicle = ps.vehicle.has_value();
        const std::optional<std::size_t> i = pad_in_reach(c.sites, place->at, in_vehicle);
        if (i && common::nearest_use(uses, kPadUse.taker, place->at, c.sites[*i].pad)) {
            keys->consume(eng::KeyCode::KeyG);
            const JobSite& site = c.sites[*i];
            if (c.shift && c.shift->career == site.career) {
                end_shift(commands, c, *fires, notices, std::string(kClockedOut), exists);
                ring_bell(sounds, 0.8f);
            } else if (c.shift) {
                notices.write(common::Notify{"YOU'RE ALREADY ON SHIFT (" + std::string(career_name(c.shift->career)) +
                                                 "). ONE JOB AT A TIME.",
                                             1});
            } else if (in_vehicle) {
                notices.write(
                    common::Notify{"PARK AND WALK IN. PROFESSIONALISM. (OR PICK A JOB FROM THE JOBS SCREEN: L)", 1});
            } else {
                start = Start{site.career, VehicleSpot{site.vehicle_spot, site.vehicle_yaw}};
            }
        }
    }

    if (!start) return;
    const CareerRow& row = CAREERS[start->career];
    ++c.draws;
    const std::optional<glm::vec4> paint =
        row.paint ? std::optional(eng::srgb_to_linear(glm::vec4(*row.paint, 1.0f))) : std::nullopt;
    const glm::vec3 at = start->spot.at + glm::vec3(0.0f, kDropHeight, 0.0f);
    const eng::Entity vehicle = vehicles::spawn_vehicle(commands, *models, *meshes, *materials, row.vehicle, at,
                                                        start->spot.yaw, paint, vehicles::kNobody, c.draws ^ kPaintSalt);
    if (start->career == kRoadCrew) mending::add_beacon_light(commands, *meshes, *materials, vehicle, row.vehicle);
    commands.entity(vehicle).insert(WorkVehicle{});
    const std::string_view title = rank_title(start->career, *stats);
    Shift shift;
    shift.vehicle = vehicle;
    shift.career = start->career;
    c.shift = std::move(shift);
    if (start->career == kFirefighter) fires->player_on_duty = true;
    notices.write(common::Notify{"ON SHIFT: " + std::string(row.name), 0});
    notices.write(common::Notify{std::string(row.workplace) + " (" + std::string(title) + "). " +
                                     std::string(row.briefing),
                                 2});
    stamps.write(feedback::Stamp{"CLOCKED IN: " + std::string(row.name), hex_colour(row.colour)});
    ring_bell(sounds, 1.0f);
}

}  // namespace careers
