// Traffic makes way for sirens: four times a second, every traffic driver near a sounding
// siren is told to pull over for a moment. The driver does the slowing and pulling aside.
#include "chase/pursuit.h"
#include "chatter/chatter.h"

namespace chase {

void yield_to_sirens(eng::Res<eng::Time> time, Sirens sirens, YieldingTraffic traffic,
                     eng::MessageWriter<npc::Say> says, eng::Local<YieldState> state) {
    YieldState& s = *state;
    s.scan_timer -= time->delta_secs();
    if (s.scan_timer > 0.0f) return;
    s.scan_timer = kYieldScan;

    s.sirens.clear();
    sirens.each([&](eng::Entity e, const vehicles::Vehicle& vehicle, const eng::GlobalTransform& at) {
        if (vehicle.siren_on && !vehicle.wrecked) s.sirens.emplace_back(e, at.translation());
    });
    if (s.sirens.empty()) return;

    constexpr float kReach2 = kYieldReach * kYieldReach;
    traffic.each([&](eng::Entity me, npc::TrafficAi& ai, const eng::GlobalTransform& at) {
        // Nobody is at the wheel of a halted or abandoned car to make way.
        if (ai.halted || ai.abandoned) return;
        const glm::vec3 p = at.translation();
        bool near = false;
        for (const auto& [siren, where] : s.sirens) {
            if (siren == me) continue;
            const glm::vec3 d = where - p;
            if (glm::dot(d, d) < kReach2) {
                near = true;
                break;
            }
        }
        if (!near) return;
        if (ai.pull_over_timer <= 0.0f) {
            s.count += 1;
            if (s.count % 4 == 1)
                says.write(chatter::say_line_ref(me, chatter::code(chatter::SpeakerKind::Driver),
                                                 chatter::code(chatter::Topic::Yield), 2.4f));
        }
        ai.pull_over_timer = kYieldHold;
    });
}

}  // namespace chase
