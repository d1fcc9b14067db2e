// The flight as the tower sees it: instruments off the aircraft, the take-off and landing
// calls, and every touchdown graded, stamped and, when it was good and on a runway, paid.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "flight/flight.h"

namespace flight {
namespace {

constexpr float kAirborneHeight = 1.5f;     // m above the ground, wheels clear
constexpr float kGradedAfter = 2.5f;        // s aloft: anything shorter is a hop
constexpr float kClearanceAfter = 10.0f;    // s aloft before the tower clears a landing
constexpr float kSinkingForLanding = -0.5f;  // m/s
constexpr float kNearestClearance = 300.0f;  // m from the threshold
constexpr float kFarthestClearance = 3000.0f;
constexpr float kAligned = 0.85f;  // cosine: about 31.8 degrees off the runway's line

constexpr Grade kGrades[] = {
    {"BUTTER!", common::palette::kGold, 150},
    {"SMOOTH", common::palette::kMint, 80},
    {"FIRM", common::palette::kSkyBlue, 30},
    {"HARD", common::palette::kCoral, 0},
    {"A CRASH WITH EXTRA STEPS", common::palette::kCoral, 0},
};

void grade_landing(const worldgen::IslandLayout& layout, glm::vec3 p, std::string_view who, Flight& flight,
                   eng::MessageWriter<feedback::Stamp>& stamps, eng::MessageWriter<common::Notify>& notices,
                   eng::MessageWriter<economy::Earn>& earnings) {
    const Grade g = grade_for(flight.last_vy);
    const float sink = sink_rate(flight.last_vy);
    const std::optional<std::size_t> runway = runway_at(layout, p.x, p.z);
    flight.last_landing = Landing{std::string(g.text), sink, runway.has_value()};
    ++flight.landings;
    stamps.write({fmt::format("LANDING: {}  {:.1f} M/S", g.text, sink), g.colour});
    if (runway && g.pay > 0) earnings.write({"LANDING", std::nullopt, g.pay, false});
    if (runway) {
        const std::string_view airport = *runway > 0 ? "Dorvel Intercontinental" : "Dorvel International";
        notices.write({fmt::format("DORVEL TOWER: Welcome to {}, {}. That was {} ({:.1f} m/s). Taxi to wherever. "
                                   "The duty free sells cheese.",
                                   airport, who, g.text, sink),
                       2});
    } else {
        notices.write({fmt::format("DORVEL TOWER: {}, that wasn't the runway. Landing: {} ({:.1f} m/s).", who,
                                   g.text, sink),
                       2});
    }
    flight.air_time = 0.0f;
    flight.landing_cleared = false;
    flight.takeoff_called = false;
}

}  // namespace

Grade grade_for(float last_vy) {
    const float v = std::min(last_vy, 0.0f);
    if (v > -1.0f) return kGrades[0];
    if (v > -2.0f) return kGrades[1];
    if (v > -3.5f) return kGrades[2];
    if (v > -6.0f) return kGrades[3];
    return kGrades[4];
}

float sink_rate(float last_vy) { return 0.0f - std::min(last_vy, 0.0f); }

std::string_view callsign(vehicles::VehicleKind kind) {
    if (kind == vehicles::VehicleKind::PrivateJet) return "Dorvel Jet One";
    if (kind == vehicles::VehicleKind::WashingMachine) return "Washing Machine One";
    return {};
}

std::optional<Attitude> attitude_of(const glm::mat4& m) {
    const glm::vec3 x(m[0]), y(m[1]), z(m[2]);
    const float lx = glm::length(x), ly = glm::length(y), lz = glm::length(z);
    if (!(lx > 0.0f) || !(ly > 0.0f) || !(lz > 0.0f)) return std::nullopt;
    Attitude a;
    a.pitch = glm::degrees(std::asin(std::clamp(-z.y / lz, -1.0f, 1.0f)));
    a.roll = glm::degrees(std::atan2(-x.y / lx, y.y / ly));
    a.forward = {-z.x / lz, -z.z / lz};
    a.heading = heading_of(a.forward);
    return a;
}

std::optional<std::size_t> landing_end(const worldgen::IslandLayout& layout, glm::vec2 at, glm::vec2 forward) {
    const float len = glm::length(forward);
    if (!(len > 0.0f) || !std::isfinite(len)) return std::nullopt;
    const glm::vec2 f = forward / len;
    const RunwayEnds r = runway_ends(layout.runway);
    const glm::vec2 d = r.direction;
    for (std::size_t i = 0; i < 2; ++i) {
        const glm::vec2 to = glm::vec2(r.end[i].position.x, r.end[i].position.z) - at;
        const float dist = glm::length(to);
        if (!(dist > kNearestClearance && dist < kFarthestClearance)) continue;
        const glm::vec2 o = to / dist;
        // End 0 is landed on along -d, end 1 along +d.
        const float sign = i == 0 ? -1.0f : 1.0f;
        if (sign * glm::dot(f, d) > kAligned && sign * glm::dot(o, d) > kAligned) return i;
    }
    return std::nullopt;
}

void track_flight(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                  eng::Res<player::PlayerState> player,
                  eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                  eng::ResMut<Flight> flight, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings) {
    auto found = player->vehicle ? vehicles.get(*player->vehicle) : std::nullopt;
    if (!found || !vehicles::is_aircraft(std::get<0>(*found).kind)) {
        // Only change it when it differs: the flight is read every frame.
        if (flight.read().flying || flight.read().air_time != 0.0f) {
            flight->flying = false;
            flight->air_time = 0.0f;
        }
        return;
    }
    const auto& [vehicle, global, velocity] = *found;
    const std::optional<Attitude> attitude = attitude_of(global.m);
    if (!attitude) return;  // a squashed transform: the last instruments stand
    Flight& f = *flight;
    const glm::vec3 p = global.translation();
    const glm::vec3 u = velocity.value;
    f.pitch = attitude->pitch;
    f.roll = attitude->roll;
    f.heading = attitude->heading;
    f.speed_kmh = glm::length(u) * 3.6f;
    f.altitude = p.y;
    f.height_agl = p.y - std::max(worldgen::height_at(*layout, p.x, p.z), 0.0f);
    f.vertical_speed = u.y;

    const bool airborne = vehicle.grounded_wheels == 0 && f.height_agl > kAirborneHeight;
    f.flying = airborne || f.air_time > 0.0f;
    const std::string_view who = callsign(vehicle.kind);
    if (airborne) {
        if (f.air_time == 0.0f && !f.takeoff_called && runway_at(*layout, p.x, p.z)) {
            f.takeoff_called = true;
            // Named after the primary runway's end the aircraft heads away over.
            const RunwayEnds r = runway_ends(layout->runway);
            const std::uint32_t number = glm::dot(attitude->forward, r.direction) < 0.0f ? r.end[0].designator
                                                                                         : r.end[1].designator;
            notices.write({fmt::format("DORVEL TOWER: {}, cleared for take-off, runway {:02}. Try not to hit the "
                                       "windmill.",
                                       who, number),
                           2});
        }
        f.air_time += time->delta_secs();
        f.last_vy = f.vertical_speed;
        if (!f.landing_cleared && f.vertical_speed < kSinkingForLanding && f.air_time > kClearanceAfter) {
            const std::optional<std::size_t> end = landing_end(*layout, {p.x, p.z}, attitude->forward);
            if (end) {
                f.landing_cleared = true;
                notices.write({fmt::format("DORVEL TOWER: {}, wind calm, cleared to land runway {:02}. Cows on the "
                                           "runway: probably none. Watch the lights: two red, two white.",
                                           who, runway_ends(layout->runway).end[*end].designator),
                               2});
            }
        }
    } else if (f.air_time > kGradedAfter) {
        grade_landing(*layout, p, who, f, stamps, notices, earnings);
    } else {
        f.air_time = 0.0f;
    }
}

}  // namespace flight
