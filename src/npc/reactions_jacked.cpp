// Drivers whose car is taken from them: out by the right door, into the town on foot.
#include <cmath>

#include "characters/spawn.h"
#include "engine/numeric.h"
#include "npc/helpers.h"
#include "npc/reactions.h"

namespace npc {
namespace {

constexpr float kDoorGap = 1.3f;   // m beyond the body's right side
constexpr float kWalkOff = 20.0f;  // m: the farthest first target
constexpr float kSayHeight = 2.2f;

Pedestrian jacked_walker(glm::vec3 at, SplitMix64& generator) {
    Pedestrian p;
    p.home = {at.x, at.z};
    p.target = p.home + random_in_disc(generator, kWalkOff);
    p.roam_radius = 80.0f;
    p.wander_timer = 5.0f;
    p.remark_cooldown = 5.0f;
    return p;
}

}  // namespace

void eject_jacked_drivers(
    eng::Res<eng::Time> time, eng::MessageReader<common::CarJacked> jacked,
    eng::Query<const TrafficAi&, const eng::GlobalTransform&, const vehicles::Vehicle&> traffic,
    std::optional<eng::Res<characters::CharacterAssets>> assets, eng::Commands commands,
    eng::MessageWriter<Say> says) {
    for (const common::CarJacked& taken : jacked.read()) {
        const auto found = traffic.get(taken.vehicle);
        if (!found) continue;
        const auto& [ai, at, vehicle] = *found;
        glm::vec3 right = at.transform_point(glm::vec3(1.0f, 0.0f, 0.0f)) - at.translation();
        if (glm::length(right) > 0.0f) right = glm::normalize(right);
        const glm::vec3 exit = at.translation() + (vehicle.half_extents.x + kDoorGap) * right + glm::vec3(0.0f, 1.0f, 0.0f);
        if (assets) {
            const eng::Entity driver = characters::spawn_character(commands, **assets, exit, 0.0f, ai.driver_look);
            // Cars taken in the same frame send their drivers the same way.
            SplitMix64 generator{
                eng::saturating_cast<std::uint64_t>(std::floor(time->elapsed_secs() * 1000.0f)) ^ kGoldenGamma};
            commands.entity(driver).insert(jacked_walker(exit, generator));
            // A cruiser's driver is an officer, who goes after the player on foot.
            const bool cruiser = vehicle.kind == vehicles::VehicleKind::PoliceCruiser;
            if (cruiser) {
                police::Officer officer;
                officer.car = taken.vehicle;
                officer.shout_timer = 1.0f;
                commands.entity(driver).insert(officer);
            }
            says.write(cruiser ? chatter::say_line_ref(driver, chatter::code(chatter::SpeakerKind::Cop),
                                                       chatter::code(chatter::Topic::CarStolen), kSayHeight)
                               : chatter::say_line_ref(driver, chatter::code(chatter::SpeakerKind::Driver),
                                                       chatter::code(chatter::Topic::Jacked), kSayHeight));
        }
        commands.entity(taken.vehicle).remove<TrafficAi>();
    }
}

}  // namespace npc
