// Distracted drivers: now and then a car coming up behind the waiting player's car gets a
// driver on the phone, who stops braking for what is ahead of it.
#include <glm/geometric.hpp>

#include <cmath>

#include "chatter/chatter.h"
#include "hitrun/systems.h"

namespace hitrun {
namespace {

constexpr float kMarkFor = 7.0f;
constexpr float kWaitingSpeed = 2.0f;  // m/s: the player's car counts as waiting
constexpr float kRetry = 10.0f;        // s when nobody qualifies
constexpr float kAheadLeast = 18.0f;
constexpr float kAheadMost = 55.0f;
constexpr float kLane = 1.4f;
constexpr float kMoving = 5.0f;
constexpr float kImpact = 2.0f;

}  // namespace

void distract_driver(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<HitRunState> state,
                     eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> player_cars,
                     MarkedCars marked, PhoneCandidates candidates, eng::Commands commands,
                     eng::MessageWriter<npc::Say> says, std::optional<eng::Res<races::Races>> trials) {
    const float dt = time->delta_secs();
    marked.each([&](eng::Entity e, Distracted& mark, const vehicles::Vehicle& vehicle) {
        mark.timer -= dt;
        if (mark.timer <= 0.0f || vehicle.last_impact > kImpact) commands.entity(e).remove<Distracted>();
    });

    // No phone-wielding driver is put in a racer's way.
    const bool racing = trials && (*trials)->run;
    if (!player->vehicle || racing) return;
    const auto mine = player_cars.get(*player->vehicle);
    if (!mine) return;
    const auto& [mine_at, mine_velocity] = *mine;
    if (!(glm::length(mine_velocity.value) <= kWaitingSpeed)) return;

    HitRunState& s = *state;
    s.countdown -= dt;
    if (s.countdown > 0.0f) return;
    s.countdown = kRetry;

    const glm::vec3 p = mine_at.translation();
    std::optional<std::tuple<eng::Entity, float>> picked;
    candidates.each([&](eng::Entity e, const vehicles::Vehicle& vehicle, const npc::TrafficAi& ai,
                        const eng::GlobalTransform& at, const eng::LinearVelocity& velocity) {
        if (picked || vehicle.controller != vehicles::kNonPlayer || ai.abandoned ||
            vehicle.kind == vehicles::VehicleKind::PoliceCruiser)
            return;
        const glm::vec3 c = at.translation();
        const glm::vec3 axis{at.m * glm::vec4(0.0f, 0.0f, -1.0f, 0.0f)};
        const float length = glm::length(axis);
        if (!(length > 0.0f)) return;
        const glm::vec3 f = axis / length;
        const float along = glm::dot(p - c, f);
        if (!(along >= kAheadLeast && along < kAheadMost)) return;
        if (!(glm::distance(p, c + along * f) < kLane)) return;
        if (!(glm::length(velocity.value) > kMoving)) return;
        picked.emplace(e, vehicle.half_extents.y);
    });
    if (!picked) return;
    const auto [car, half_height] = *picked;
    commands.entity(car).insert(Distracted{});
    says.write(chatter::say_line_ref(car, chatter::code(chatter::SpeakerKind::Driver), chatter::code(chatter::Topic::Phone),
                                     half_height + 1.9f));
    // Between 160 and 280 s to the next one.
    s.countdown = 160.0f + std::fmod(time->elapsed_secs() * 13.0f, 120.0f);
}

}  // namespace hitrun
