// The Dorvel Air shuttle: a $40 seat bought at either kiosk, a business jet flown to the other
// airport under a chase camera, and the player set down beside it on arrival.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "airports/airports.h"
#include "airports/pieces.h"
#include "engine/log.h"
#include "flight/flight.h"
#include "player/boarding.h"

namespace airports {
using namespace pieces;

namespace {

constexpr float kStepCap = 0.05f;
constexpr float kKioskReach = kKioskUse.reach;
constexpr float kShortestRunway = 50.0f;
constexpr float kLiftOff = 58.0f;
constexpr float kCruise = 78.0f;
constexpr float kGlide = 0.061f;  // m of height per m to go on the last leg
constexpr float kStayAboard = 8.0f;
constexpr glm::vec4 kBoardingBlue{0.38f, 0.82f, 1.0f, 1.0f};
constexpr glm::vec4 kWelcomeGreen{0.32f, 0.93f, 0.64f, 1.0f};

glm::vec2 xz(glm::vec3 p) { return {p.x, p.z}; }
glm::vec3 flat(glm::vec2 v, float y = 0.0f) { return {v.x, y, v.y}; }
float heading_yaw(glm::vec3 h) { return std::atan2(-h.x, -h.z); }

// Both ends of a flight must be there: the strip at least 50 m long, the terminal runway listed.
bool flyable(const worldgen::IslandLayout& layout, std::uint64_t from, std::uint64_t to) {
    if (!runway_record(layout, from) || !runway_record(layout, to)) return false;
    return layout.runway.length >= kShortestRunway;
}

struct Route {
    glm::vec3 start{0.0f};
    glm::vec2 takeoff{0.0f, 1.0f};
    glm::vec3 touchdown{0.0f};
    glm::vec2 landing{0.0f, 1.0f};
};

// From a terminal runway to the strip's open end, or from the strip to the first terminal.
Route route(const worldgen::IslandLayout& layout, std::uint64_t from, std::uint64_t to) {
    const RunwayEnd end = primary_runway_end(layout);
    Route r;
    if (from != 0) {
        const worldgen::Footprint& s = *runway_record(layout, from);
        const worldgen::Footprint& d = *runway_record(layout, to);
        r.takeoff = glm::dot(d.centre - s.centre, s.axis) < 0.0f ? -s.axis : s.axis;
        r.start = flat(s.centre - r.takeoff * (s.length * 0.5f - 25.0f), s.level);
        r.landing = end.landing;
        r.touchdown = end.at + flat(60.0f * end.landing);
    } else {
        const worldgen::Footprint& d = *runway_record(layout, to);
        r.start = end.at + flat(25.0f * end.landing);
        r.takeoff = end.landing;
        r.landing = glm::dot(d.centre - layout.runway.centre, d.axis) < 0.0f ? -d.axis : d.axis;
        r.touchdown = flat(d.centre - r.landing * (d.length * 0.5f - 60.0f), d.level);
    }
    return r;
}

float destination_level(const worldgen::IslandLayout& layout, std::uint64_t destination) {
    if (destination == 0) return layout.runway.level;
    return layout.footprints.empty() ? 0.0f : layout.footprints[0].level;
}

}  // namespace

RunwayEnd primary_runway_end(const worldgen::IslandLayout& layout) {
    const worldgen::Footprint& r = layout.runway;
    const glm::vec2 u = flight::unit_direction(r);
    return {flat(r.centre - u * (r.length * 0.5f), r.level), u};
}

std::string short_of_fare(std::int64_t money) {
    return fmt::format("A TICKET'S ${}. YOU'VE GOT ${}.", kFare, std::max<std::int64_t>(money, 0));
}

void offer_kiosk(eng::Res<common::UiFocus> focus, std::optional<eng::Res<AirportAssets>> assets, KioskQuery kiosks,
                 PlacedQuery placed, eng::Query<const Charter&> charters, eng::Res<player::PlayerState> player,
                 common::OfferedPlaces offered) {
    std::optional<glm::vec3> at;
    const eng::GlobalTransform* body = player->body ? placed.get(*player->body) : nullptr;
    if (assets && !focus->ui_open && !player->vehicle && body && charters.count() == 0)
        if (const std::optional<KioskFound> kiosk = nearest_kiosk(kiosks, body->translation(), kKioskReach))
            at = kiosk->at.translation();
    common::offer_use(offered, kKioskUse.taker, at);
}

void sell_tickets(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                  eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<AirportAssets>> assets,
                  eng::Res<props::PropAssets> materials, KioskQuery kiosks, PlacedQuery placed, common::UsePlaces uses,
                  eng::Query<const Charter&> charters, eng::ResMut<economy::Stats> stats,
                  eng::ResMut<player::PlayerState> player, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::PlaySfx> sounds) {
    if (!assets || !keys->just_pressed(eng::KeyCode::KeyG) || focus->ui_open) return;
    const player::PlayerState& me = *player;
    if (me.vehicle || !me.body || charters.count() > 0) return;
    const eng::GlobalTransform* body = placed.get(*me.body);
    if (!body) return;
    const std::optional<KioskFound> kiosk = nearest_kiosk(kiosks, body->translation(), kKioskReach);
    if (!kiosk || !common::nearest_use(uses, kKioskUse.taker, body->translation(), kiosk->at.translation())) return;
    keys->consume(eng::KeyCode::KeyG);
    const std::uint64_t from = kiosk->kiosk.airport;
    // Every terminal's kiosk sells seats to the strip, the strip's to the first terminal.
    const std::uint64_t to = from == 0 ? 1 : 0;
    const worldgen::IslandLayout& world = *layout;
    if (!flyable(world, from, to)) return;
    if (stats->money < kFare) {
        notices.write({short_of_fare(stats->money), 1});
        return;
    }
    stats->money -= kFare;

    const Route r = route(world, from, to);
    const glm::vec3 p0 = r.start + flat(900.0f * r.takeoff, 160.0f);
    const glm::vec3 p1 = r.touchdown - flat(1500.0f * r.landing, -92.0f);
    const eng::Entity jet = spawn_aircraft(commands, **assets, *materials, AircraftType::BusinessJet, 0, r.start,
                                           r.takeoff.x, r.takeoff.y);
    Charter c;
    c.path = {p0, p1, r.touchdown};
    c.destination = to;
    c.approach_fix = p1;
    c.touchdown = r.touchdown;
    c.heading = flat(r.takeoff);
    commands.entity(jet).insert(std::move(c));

    player::PlayerState& state = *player;
    commands.entity(*state.body).despawn();
    state.body.reset();
    state.held.reset();
    state.aim.reset();

    stamps.write({"BOARDING: DORVEL AIR SHUTTLE", kBoardingBlue});
    notices.write({fmt::format("Dorvel Air shuttle to {}. Seat 1A. Sit back and enjoy a completely dorvel flight.",
                               from == 0 ? "Dorvel Intercontinental" : "Dorvel International"),
                   2});
    sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::Bell});
    eng::log_info("[shuttle] off from runway {} to runway {}", from, to);
}

void fly_charter(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                 eng::Res<characters::CharacterAssets> people, eng::ResMut<player::PlayerState> player,
                 eng::ResMut<camera::CamRig> rig, eng::Query<eng::Entity, Charter&, eng::Transform&> charters,
                 eng::ResMut<economy::Stats> stats, eng::Commands commands,
                 eng::MessageWriter<common::HoldSfx> engines, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<feed::Post> posts) {
    const float w = std::min(time->delta_secs(), kStepCap);
    const worldgen::IslandLayout& world = *layout;
    charters.each([&](eng::Entity e, Charter& c, eng::Transform& t) {
        const float ed = destination_level(world, c.destination);
        glm::vec3 p = t.translation;
        c.timer += w;
        const CharterPhase was = c.phase;
        switch (c.phase) {
            case CharterPhase::TakeoffRoll: {
                c.speed += 5.0f * w;
                p += c.heading * (c.speed * w);
                if (c.speed > kLiftOff) c.phase = CharterPhase::Airborne;
                t.translation = p;
                break;
            }
            case CharterPhase::Airborne: {
                c.speed = std::min(kCruise, c.speed + 1.5f * w);
                if (c.path.empty()) break;
                const glm::vec3 target = c.path.front();
                const bool last = c.path.size() == 1;
                const glm::vec2 a0 = xz(c.approach_fix);
                const glm::vec2 line = xz(c.touchdown) - a0;
                const float line_length = glm::length(line);
                const glm::vec2 k = line_length > 0.0f ? line / line_length : xz(c.heading);
                glm::vec2 aim = xz(target);
                if (last) {
                    // Onto the centreline: aim a little ahead along the landing line.
                    const float along = glm::dot(xz(p) - a0, k);
                    aim = a0 + k * std::min(along + 350.0f, line_length + 200.0f);
                }
                const glm::vec2 to = aim - xz(p);
                const float yaw = heading_yaw(c.heading);
                const float want = glm::length(to) > 0.0f ? std::atan2(-to.x, -to.y) : yaw;
                const float turn = wrap_angle(want - yaw);
                const float new_yaw = yaw + std::clamp(turn, -0.3f * w, 0.3f * w);
                c.heading = {-std::sin(new_yaw), 0.0f, -std::cos(new_yaw)};
                const float y0 = p.y;
                p += c.heading * (c.speed * w);
                const float n = glm::length(xz(target) - xz(p));
                if (last) {
                    const float glide = ed + kGlide * std::max(n, 1.0f);
                    p.y = std::max({std::min(glide, y0), y0 - 6.0f * w, ed});
                } else {
                    const float change = std::min(1.0f, c.speed * w / std::max(n, 1.0f)) * (target.y - y0);
                    p.y = y0 + std::clamp(change, -6.0f * w, 8.0f * w);
                }
                const bool behind = glm::dot(xz(target) - xz(p), k) < 0.0f;
                const bool reached = last ? (n < 25.0f || (n < 150.0f && behind)) : n < 160.0f;
                float pitch = std::clamp((p.y - y0) / std::max(w, 0.001f) / std::max(c.speed, 1.0f), -0.15f, 0.2f);
                // Banks into the turn: a left turn drops the left wing.
                float roll = std::clamp(0.8f * turn, -0.4f, 0.4f);
                if (reached) {
                    c.path.erase(c.path.begin());
                    if (c.path.empty()) {
                        const glm::vec2 on = a0 + k * glm::dot(xz(p) - a0, k);
                        p = flat(on, ed);
                        c.heading = flat(k);
                        c.phase = CharterPhase::Rollout;
                        pitch = roll = 0.0f;
                    }
                }
                t.translation = p;
                t.rotation = about_y(heading_yaw(c.heading)) * about_z(roll) * about_x(pitch);
                break;
            }
            case CharterPhase::Rollout: {
                c.speed = std::max(0.0f, c.speed - 6.0f * w);
                p += c.heading * (c.speed * w);
                p.y = ed;
                t.translation = p;
                t.rotation = about_y(heading_yaw(c.heading));
                if (c.speed <= 0.0f) {
                    c.phase = CharterPhase::Arrived;
                    c.timer = 0.0f;
                }
                break;
            }
            case CharterPhase::Arrived: {
                if (!player->body && !player->vehicle) {
                    const float y = heading_yaw(c.heading);
                    const glm::vec3 right{std::cos(y), 0.0f, -std::sin(y)};
                    glm::vec3 spot = p + 4.5f * right + 4.0f * glm::vec3{c.heading.x, 0.0f, c.heading.z};
                    spot.y = std::max(worldgen::height_at(world, spot.x, spot.z), ed) + 1.2f;
                    camera::CamRig& cam = *rig;
                    player::exit_to_foot(commands, *player, cam, *people, spot, std::atan2(right.x, right.z),
                                         glm::vec3{0.0f});
                    cam.override_pose.reset();
                    cam.snapped = false;
                    cam.distance = 6.0f;
                    stamps.write({fmt::format("WELCOME TO {}",
                                              c.destination == 1 ? "DORVEL INTERCONTINENTAL" : "DORVEL INTERNATIONAL"),
                                  kWelcomeGreen});
                    notices.write(
                        {"Thank you for flying Dorvel Air. Please take all your belongings. Especially the cow.", 2});
                    posts.write({"just flew Dorvel Air. the pilot said 'dorvel' fourteen times. five stars"});
                    if (stats->flights < std::numeric_limits<std::uint32_t>::max()) ++stats->flights;
                    eng::log_info("[shuttle] landed at runway {}, off at [{:.1f}, {:.1f}, {:.1f}]", c.destination,
                                  spot.x, spot.y, spot.z);
                }
                if (c.timer > kStayAboard) commands.entity(e).despawn();
                return;
            }
        }
        if (was == CharterPhase::TakeoffRoll && c.phase == CharterPhase::TakeoffRoll)
            t.rotation = about_y(heading_yaw(c.heading));
        if (!player->body && !player->vehicle) {
            const glm::vec3 at = t.translation;
            rig->override_pose = std::pair{at - 32.0f * c.heading + glm::vec3{0.0f, 9.0f, 0.0f}, at + 20.0f * c.heading};
            engines.write({e, 0.9f, 1.2f, common::Sfx::JetEngine});
        }
    });
}

}  // namespace airports
