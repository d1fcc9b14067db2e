// Boarding the lowest gondola and riding it round with a fixed camera.
#include "rides/rides.h"

#include <algorithm>
#include <compare>

#include "camera/camera.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "engine/input.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "ride_takeover/ride_takeover.h"

namespace rides {

bool ride_over(float t, bool space, bool rider_gone) {
    return (space && t > kHopOffAfter) || t > kOneTurn || rider_gone;
}

std::optional<eng::Entity> lowest_gondola(Gondolas& gondolas) {
    std::optional<std::pair<eng::Entity, float>> best;
    gondolas.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const float y = at.translation().y;
        if (!best || std::strong_order(y, best->second) == std::strong_ordering::less) best = std::pair{e, y};
    });
    if (!best) return std::nullopt;
    return best->first;
}

void hide_rider_model(eng::Commands& commands, eng::Query<const characters::Character&>& characters,
                      eng::Entity rider) {
    if (const characters::Character* c = characters.get(rider))
        commands.entity(c->visual).insert(eng::Visibility{eng::Visibility::Hidden});
}

namespace {

using Bodies = eng::Query<const eng::GlobalTransform&, const eng::CollisionLayers&, const characters::Character&,
                          const characters::Ragdoll*>;

void ride_big_wheel(eng::Res<eng::Time> time, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                    eng::Res<player::PlayerState> player, Bodies bodies,
                    eng::Query<const characters::Character&> characters,
                    eng::Query<const landmarks::Boarding&> boardings, Gondolas gondolas,
                    eng::ResMut<Aboard> aboard, eng::ResMut<camera::CamRig> rig, eng::Commands commands,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds) {
    const float dt = time->delta_secs();
    Aboard& a = *aboard;
    a.cooldown = std::max(0.0f, a.cooldown - dt);
    const auto model = [&](eng::Entity rider) -> std::optional<eng::Entity> {
        if (const characters::Character* c = characters.get(rider)) return c->visual;
        return std::nullopt;
    };

    if (a.ride) {
        BigWheelRide ride = *a.ride;
        a.ride.reset();
        const auto gondola = gondolas.get(ride.gondola);
        if (!gondola) {
            // The wheel is gone: down where the ride began, quietly, and free to board again.
            ride_takeover::give_back(commands, ride.rider, ride.saved_layers, model(ride.rider));
            commands.entity(ride.rider).insert(eng::Position{ride.getting_off});
            rig->override_pose.reset();
            return;
        }
        const float t = ride.ride_time + dt;
        if (ride_over(t, keys->just_pressed(eng::KeyCode::Space), ride_takeover::rider_gone(*player, ride.rider))) {
            ride_takeover::release(commands, ride.rider, ride.saved_layers, model(ride.rider), ride.getting_off, *rig);
            a.cooldown = kCooldown;
            notices.write({"Thank you for riding the Wheel of Mild Fun. It was fine.", 2});
            sounds.write({std::nullopt, 1.0f, 1.1f, common::Sfx::Pop});
            return;
        }
        const glm::vec3 seat = std::get<1>(*gondola).translation() - glm::vec3(0.0f, kSeatBelow, 0.0f);
        ride_takeover::hold(commands, ride.rider, seat);
        const glm::vec3 eye = seat + glm::vec3(0.0f, 0.3f, 0.0f) + 1.9f * ride.view;
        ride_takeover::steer_camera(*rig, eye, eye + 30.0f * ride.view + glm::vec3(0.0f, -5.0f, 0.0f));
        ride.ride_time = t;
        a.ride = ride;
        return;
    }

    if (a.cooldown > 0.0f) return;
    if (!player->body || player->vehicle) return;
    const eng::Entity body = *player->body;
    const auto found = bodies.get(body);
    if (!found) return;
    const auto& [at, layers, character, knocked] = *found;
    if (knocked) return;
    const glm::vec3 p = at.translation();
    std::optional<landmarks::Boarding> point;
    boardings.each([&](const landmarks::Boarding& b) {
        if (!point && glm::distance(b.at, p) < kBoardReach) point = b;
    });
    if (!point) return;
    const std::optional<eng::Entity> gondola = lowest_gondola(gondolas);
    if (!gondola) return;
    const eng::CollisionLayers saved = layers;
    ride_takeover::board(commands, body, std::nullopt);
    hide_rider_model(commands, characters, body);
    a.ride = BigWheelRide{*gondola, body, saved, point->approach, point->facing, 0.0f};
    stamps.write({"ENJOY THE VIEW", common::palette::kSkyBlue});
    notices.write({"The Wheel of Mild Fun. Press SPACE to hop off. Please keep your arms inside the gondola.", 2});
    sounds.write({std::nullopt, 1.0f, 0.8f, common::Sfx::Pop});
}

}  // namespace

void RidesPlugin::build(eng::App& app) const {
    app.init_resource<Aboard>()
        .add_message<feedback::Stamp>()
        .add_systems(eng::Update, eng::systems<ride_big_wheel>()
                                      .after(player::PlayerSet)
                                      .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace rides
