// The attendants: each keeps to its spot by the shop, watches the forecourt, waves a wanted
// driver in under the roof in its own language and advertises the paint to everyone else.
#include <glm/geometric.hpp>

#include <array>
#include <cmath>

#include "engine/numeric.h"
#include "spray/systems.h"

namespace spray {
namespace {

constexpr float kWalkHome = 1.4f;  // m/s
constexpr float kHomeWithin = 0.5f;
constexpr float kTurnStep = 12.0f;  // m/s²
constexpr float kWatchWithin = 70.0f;
constexpr float kWaveFrom = 8.0f;
constexpr float kAdvertWithin = 12.0f;
constexpr float kAfterWave = 5.0f;
constexpr float kAfterAdvert = 16.0f;
constexpr float kRetry = 1.0f;
constexpr float kBubble = 2.4f;

using Lines = std::array<std::string_view, 3>;
constexpr Lines kWantedDutch{"KOM MAAR, KOM MAAR!", "SNEL, ONDER HET DAK!", "VERF NODIG? NIKS GEZIEN, NIKS GEHOORD!"};
constexpr Lines kWantedPapiamento{"BIN AKI, LIHÉ!", "PINTURA? UNDER THE ROOF, QUICK!",
                                  "AKI! THE POLICE CAN'T SEE UNDER HERE!"};
constexpr Lines kWantedOther{"IN HERE! QUICK!", "WE DO PAINT! NO QUESTIONS!",
                             "UNDER THE ROOF! THEY CAN'T SEE YOU UNDER HERE!"};
constexpr Lines kAdvert{"FILL HER UP? WE ALSO DO PAINT.", "ANY COLOUR YOU LIKE. WHILE YOU WAIT.",
                        "PAINT'S ON SPECIAL. FOR PEOPLE IN A HURRY."};

}  // namespace

std::string_view attendant_line(std::uint8_t culture, bool wanted_in_car, std::uint64_t entity_bits, float elapsed) {
    const Lines& lines = !wanted_in_car ? kAdvert : culture == 3 ? kWantedDutch : culture == 4 ? kWantedPapiamento
                                                                                               : kWantedOther;
    const std::uint64_t ticks = eng::saturating_cast<std::uint64_t>(std::floor(elapsed * 3.0f));
    return lines[(entity_bits + ticks) % 3];
}

void attendant_calls(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<chase::Wanted> wanted,
                     PlayerPlaces places, Attendants attendants, eng::MessageWriter<npc::Say> says) {
    const float dt = time->delta_secs();
    const float elapsed = time->elapsed_secs();
    const std::optional<eng::Entity> who = player->vehicle ? player->vehicle : player->body;
    const eng::GlobalTransform* g = who ? places.get(*who) : nullptr;
    const std::optional<glm::vec3> target = g ? std::optional<glm::vec3>(g->translation()) : std::nullopt;
    const bool wanted_in_car = player->vehicle && chase::whole_level_byte(wanted->stars) >= 1;

    attendants.each([&](eng::Entity e, Attendant& a, const eng::GlobalTransform& at, eng::LinearVelocity& velocity,
                        characters::Character& body, const characters::Ragdoll* down) {
        const glm::vec3 here = at.translation();
        const float d = target ? glm::distance(here, *target) : 0.0f;
        if (down) {
            a.timer -= dt;
            return;
        }
        const glm::vec2 home{a.home.x - here.x, a.home.z - here.z};
        const float away = glm::length(home);
        const glm::vec2 wish = away > kHomeWithin ? home / away * kWalkHome : glm::vec2(0.0f);
        glm::vec2 change = wish - glm::vec2(velocity.value.x, velocity.value.z);
        const float most = kTurnStep * dt;
        const float length = glm::length(change);
        if (length > most && length > 0.0f) change *= most / length;
        velocity.value.x += change.x;
        velocity.value.z += change.y;

        const glm::vec3 face = target && wanted_in_car && d < kWatchWithin ? *target : a.look_at;
        const glm::vec2 to{face.x - here.x, face.z - here.z};
        const float to_length = glm::length(to);
        if (to_length > 0.1f) body.target_yaw = std::atan2(-to.x / to_length, -to.y / to_length);

        a.timer -= dt;
        if (a.timer > 0.0f) return;
        const bool in_range = target && (wanted_in_car ? d >= kWaveFrom && d < kWatchWithin : d < kAdvertWithin);
        if (!in_range) {
            a.timer = kRetry;
            return;
        }
        a.timer = wanted_in_car ? kAfterWave : kAfterAdvert;
        says.write({std::string(attendant_line(a.culture, wanted_in_car, e.bits(), elapsed)), e, kBubble});
    });
}

}  // namespace spray
