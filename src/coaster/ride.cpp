// Boarding at the station and the ride: up the chain lift at a steady pace, then coasting on
// the height the train has left, braked back into the station.
#include <cmath>

#include <fmt/format.h>

#include "coaster/systems.h"
#include "common/common.h"
#include "engine/numeric.h"
#include "ride_takeover/ride_takeover.h"

namespace coaster {
namespace {

constexpr float kGravity2 = 19.62f;  // twice g: v² = 2 g h
constexpr float kFriction = 0.25f;   // metres of stored height lost per second
constexpr float kBrake = 9.0f;
constexpr glm::vec4 kCoral = common::palette::kCoral;
constexpr glm::vec4 kGold = common::palette::kGold;

float frac(float x) { return x - std::floor(x); }

bool in_station(const Coaster& c) { return c.distance < 10.0f || c.distance > c.track->length - 3.0f; }

glm::vec3 camera_target(const TrackPose& s) {
    const glm::vec2 flat{s.tangent.x, s.tangent.z};
    const float l = glm::length(flat);
    if (l > 0.0f) {
        const glm::vec2 h = flat / l;
        return {s.position.x - 10.0f * h.x, s.position.y + 4.5f, s.position.z - 10.0f * h.y};
    }
    return s.position - 10.0f * s.tangent + glm::vec3(0.0f, 4.5f, 0.0f);
}

}  // namespace

Boarding try_board(Coaster& c, economy::Stats& stats, float reach) {
    if (!c.track || c.ride_state != 2 || c.board_cooldown > 0.0f || !(reach <= kBoardReach)) return Boarding::Ignored;
    if (stats.money < kFare) return Boarding::Refused;
    stats.money -= kFare;
    c.ride_state = 0;
    c.distance = kStartDistance;
    c.speed = kStartSpeed;
    c.energy_height = 0.0f;
    c.ride_time = 0.0f;
    c.top_speed = 0.0f;
    c.upside_down_shown = false;
    return Boarding::Boarded;
}

RideStep step_ride(Coaster& c, economy::Stats& stats, float frame_dt, bool space, bool rider_here) {
    RideStep out;
    const Track& track = *c.track;
    const float dt = std::min(frame_dt, kStepCap);
    c.ride_time += dt;
    TrackPose s = sample_track(track, c.distance);
    const bool station = in_station(c);
    const float h = s.position.y - track.base_height;
    const bool lift = c.distance >= kLiftFrom && c.distance < kLiftTo;
    if (lift) {
        c.speed = kLiftSpeed;
        c.energy_height = h;
        out.click = frac(3.0f * c.ride_time) < 3.0f * dt;
    } else if (station && c.ride_time > 2.0f && c.distance > 10.0f) {
        c.speed -= kBrake * dt;
    } else {
        c.energy_height -= kFriction * dt;
        c.speed = std::sqrt(std::max(c.energy_height - h, 0.0f) * kGravity2 + 4.0f);
    }
    if (!lift) c.speed = std::max(c.speed, kMinSpeed);
    c.top_speed = std::max(c.top_speed, c.speed);
    if (s.tangent.y < -0.6f && c.speed > 12.0f && frac(2.0f * c.ride_time) < 2.0f * dt)
        out.rush = 0.8f + 0.02f * c.speed;
    if (s.up.y < -0.5f && !c.upside_down_shown) {
        c.upside_down_shown = true;
        out.upside_down = true;
    }
    c.distance += c.speed * dt;
    if (c.distance >= track.length) {
        c.distance = track.length - 0.01f;
        out.complete = true;
    }
    s = sample_track(track, c.distance);
    out.train = s;
    out.seat = s.position + 0.9f * s.up;
    const glm::vec3 target = camera_target(s);
    if (c.ride_state == 1) {
        const float k = std::min(3.0f * dt, 1.0f);
        c.camera_pos = k * target + (1.0f - k) * c.camera_pos;
    } else {
        c.camera_pos = target;
    }
    c.ride_state = 1;
    out.eye = c.camera_pos;
    out.look = s.position + 5.0f * s.tangent + glm::vec3(0.0f, 0.8f, 0.0f);
    if (!out.complete) {
        const bool early = space && station && c.ride_time > kEarlyExitAfter;
        if (!early && rider_here) return out;
    }
    out.ended = true;
    c.ride_state = 2;
    c.board_cooldown = kRideCooldown;
    if (out.complete) {
        stats.coaster_rides += 1;
        out.kmh = eng::saturating_cast<std::uint32_t>(c.top_speed * 3.6f);
        stats.coaster_kmh = std::max(stats.coaster_kmh, out.kmh);
    }
    out.train = sample_track(track, kStartDistance);
    return out;
}

std::string thank_you(std::uint32_t kmh) {
    return fmt::format(
        "Thank you for riding the Zorereduda. Top speed {} km/h. Your hat has been found. It's in a tree.", kmh);
}

void offer_coaster(
    eng::Res<eng::Time> time, eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    eng::Res<Coaster> coaster, common::OfferedPlaces offered) {
    const Coaster& c = *coaster;
    std::optional<glm::vec3> at;
    // The cooldown as the boarding sees it, ticked this frame.
    const bool waiting = std::max(c.board_cooldown - time->delta_secs(), 0.0f) > 0.0f;
    const auto body = player->body ? bodies.get(*player->body) : std::nullopt;
    if (!waiting && c.ride_state == 2 && !focus->ui_open && c.track && !player->vehicle && body &&
        !(glm::distance(std::get<0>(*body).translation(), c.track->boarding_spot) > kBoardReach))
        at = c.track->boarding_spot;
    common::offer_use(offered, kBoardUse.taker, at);
}

void board_coaster(
    eng::Res<eng::Time> time, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
    eng::Res<player::PlayerState> player,
    eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&> bodies,
    common::UsePlaces uses, eng::ResMut<Coaster> coaster, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
    eng::MessageWriter<common::PlaySfx> sounds) {
    Coaster& c = *coaster;
    c.board_cooldown = std::max(c.board_cooldown - time->delta_secs(), 0.0f);
    if (c.board_cooldown > 0.0f) return;
    if (c.ride_state != 2 || !keys->just_pressed(eng::KeyCode::KeyG) || focus->ui_open || !c.track) return;
    const player::PlayerState& me = *player;
    if (!me.body || me.vehicle) return;
    const auto found = bodies.get(*me.body);
    if (!found) return;
    const auto& [at, layers, character] = *found;
    const float reach = glm::distance(at.translation(), c.track->boarding_spot);
    if (reach > kBoardReach || !common::nearest_use(uses, kBoardUse.taker, at.translation(), c.track->boarding_spot))
        return;
    keys->consume(eng::KeyCode::KeyG);
    const eng::CollisionLayers saved = layers;
    const eng::Entity model = character.visual;
    switch (try_board(c, *stats, reach)) {
        case Boarding::Ignored: return;
        case Boarding::Refused:
            notices.write({fmt::format("${} A GO. THE ZOREREDUDA DOESN'T DO FREEBIES. OR REFUNDS.", kFare), 1});
            sounds.write({std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
            return;
        case Boarding::Boarded: break;
    }
    ride_takeover::board(commands, *me.body, model);
    c.rider = *me.body;
    c.rider_layers = saved;
    stamps.write({"KEEP YOUR HAT ON", kCoral});
    notices.write({"The Zorereduda. Please keep your arms, legs and hat inside the car. Space at the station gets "
                   "you off.",
                   2});
    sounds.write({std::nullopt, 1.0f, 1.4f, common::Sfx::Bell});
}

void ride_coaster(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                  eng::Res<player::PlayerState> player, eng::Query<eng::Transform&> transforms,
                  eng::Query<const characters::Character&> characters, eng::ResMut<Coaster> coaster,
                  eng::ResMut<camera::CamRig> rig, eng::ResMut<economy::Stats> stats, eng::Commands commands,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::PlaySfx> sounds) {
    Coaster& c = *coaster;
    if (!c.track || !c.train || c.ride_state == 2 || !c.rider) return;
    const eng::Entity rider = *c.rider;
    const bool here = !ride_takeover::rider_gone(*player, rider);
    const RideStep step = step_ride(c, *stats, time->delta_secs(), keys->just_pressed(eng::KeyCode::Space), here);
    if (step.click) sounds.write({std::nullopt, 0.5f, 0.7f, common::Sfx::Click});
    if (step.rush) sounds.write({std::nullopt, 0.7f, *step.rush, common::Sfx::Whoosh});
    if (step.upside_down) stamps.write({"UPSIDE DOWN!", kGold});
    if (eng::Transform* t = transforms.get(*c.train)) {
        t->translation = step.train.position + 0.1f * step.train.up;
        t->rotation = track_rotation(step.train.tangent, step.train.up);
    }
    const characters::Character* person = characters.get(rider);
    const std::optional<eng::Entity> model = person ? std::make_optional(person->visual) : std::nullopt;
    if (!step.ended) {
        ride_takeover::hold(commands, rider, step.seat);
        ride_takeover::steer_camera(*rig, step.eye, step.look);
        return;
    }
    ride_takeover::release(commands, rider, c.rider_layers, model, c.track->boarding_spot + glm::vec3(0.0f, 1.5f, 0.0f),
                           *rig);
    c.rider.reset();
    if (step.complete) {
        notices.write({thank_you(step.kmh), 2});
        stamps.write({fmt::format("THE ZOREREDUDA: {} KM/H", step.kmh), kCoral});
    }
    sounds.write({std::nullopt, 1.0f, 1.1f, common::Sfx::Pop});
}

void CoasterPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    const auto playing = eng::in_state(common::AppState::Playing);
    app.init_resource<Coaster>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update, eng::systems<ride_coaster>().after(player::PlayerSet).run_if(playing))
        .add_systems(eng::Update, eng::systems<spawn_coaster, mark_coaster_on_map, board_coaster>()
                                      .in_set(common::UseThings)
                                      .run_if(playing))
        .add_systems(eng::Update, eng::systems<offer_coaster>()
                                      .in_set(common::UseOffer)
                                      .run_if(playing)
                                      .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace coaster
