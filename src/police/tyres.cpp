// Spike strips flatten the player's tyres; a busted player's car is towed to the impound.
#include <glm/geometric.hpp>

#include <cmath>

#include "police/police.h"

namespace police {
namespace {

constexpr float kTestReach = 8.0f;    // m beyond the half length
constexpr float kWheelHeight = 1.4f;  // m above or below the strip
constexpr float kCentreLine = 0.5f;   // m along the road either side

const char* const kSpikeTip = "Ssssss. That's your tyres. A gas station puts them right (and the paint, while they're at it).";

}  // namespace

bool wheel_on_strip(const SpikeStrip& strip, glm::vec3 strip_at, glm::vec3 wheel_at) {
    const glm::vec3 d = wheel_at - strip_at;
    return std::abs(glm::dot(d, strip.axis)) < strip.half_length && std::abs(d.y) < kWheelHeight &&
           std::abs(glm::dot(d, strip.along)) < kCentreLine;
}

void puncture_tyres(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<chase::Wanted> wanted,
                    eng::Res<player::PlayerState> player, Strips strips, TyreVehicles vehicles,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feedback::Stamp> stamps,
                    eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    const bool wanted_now = chase::whole_level_byte(wanted->stars) > 0;
    strips.each([&](eng::Entity e, SpikeStrip& strip, const eng::GlobalTransform& g) {
        strip.life -= dt;
        if (strip.life <= 0.0f || !wanted_now) {
            commands.entity(e).despawn();
            return;
        }
        if (!player->vehicle) return;
        auto found = vehicles.get(*player->vehicle);
        if (!found) return;
        auto& [car_at, car] = *found;
        const glm::vec3 at = g.translation();
        if (glm::distance(car_at.translation(), at) > strip.half_length + kTestReach) return;
        int flattened = 0;
        for (vehicles::WheelState& wheel : car.wheels) {
            if (wheel.tyre_burst || wheel.detached) continue;
            if (!wheel_on_strip(strip, at, car_at.transform_point(wheel.mount))) continue;
            wheel.tyre_burst = true;
            ++flattened;
        }
        if (flattened == 0) return;
        sounds.write({at, 1.0f, 1.0f, common::Sfx::Pop});
        if (strip.hit) return;
        strip.hit = true;
        stamps.write({"SPIKES!", glm::vec4{1.0f, 0.45f, 0.3f, 1.0f}});
        notices.write({kSpikeTip, 2});
    });
}

void impound_car(eng::Commands commands, eng::Res<eng::Time> time, ImpoundedCars cars,
                 eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices) {
    const float dt = time->delta_secs();
    cars.each([&](eng::Entity e, Impounded& tow, const eng::GlobalTransform& g) {
        tow.time_left -= dt;
        if (tow.time_left > 0.0f) return;
        common::SpawnFx puff;
        puff.at = g.translation() + glm::vec3(0.0f, 1.0f, 0.0f);
        puff.count = 20;
        puff.kind = common::FxKind::Smoke;
        effects.write(puff);
        notices.write({"TOWED TO THE IMPOUND", 1});
        commands.entity(e).despawn();
    });
}

}  // namespace police
