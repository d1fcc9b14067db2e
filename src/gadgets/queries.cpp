// The small questions every gadget system asks: which machine, booth or passer-by is
// nearest, where the player is, and how long an escape takes at a wanted level.
#include <algorithm>
#include <cmath>

#include "difficulty/difficulty.h"
#include "engine/numeric.h"
#include "gadgets/gadgets.h"

namespace gadgets {
namespace {

constexpr float kRingNearest = 20.0f;
constexpr float kRingFarthest = 170.0f;

// The nearest booth strictly within `radius`; the first visited wins a tie.
std::optional<BoothFound> nearest_booth(Booths& booths, glm::vec3 point, float radius, bool ringing_only) {
    std::optional<BoothFound> best;
    float nearest = radius;
    booths.each([&](eng::Entity e, PhoneBooth& booth, common::Hint& hint, const eng::GlobalTransform& at) {
        if (ringing_only && !(booth.ring > 0.0f)) return;
        const glm::vec3 p = at.translation();
        const float d = glm::distance(p, point);
        if (d < nearest) {
            nearest = d;
            best = BoothFound{e, &booth, &hint, p};
        }
    });
    return best;
}

}  // namespace

std::optional<MachineFound> nearest_vending_machine(Machines& machines, glm::vec3 player) {
    std::optional<MachineFound> best;
    float nearest = kVendingReach;
    machines.each([&](eng::Entity e, Vending& machine, const eng::GlobalTransform& at) {
        const float d = glm::distance(at.translation(), player);
        if (d < nearest) {
            nearest = d;
            best = MachineFound{e, &machine, &at};
        }
    });
    return best;
}

std::optional<BoothFound> nearest_ringing_booth(Booths& booths, glm::vec3 player) {
    return nearest_booth(booths, player, kBoothReach, true);
}

std::optional<BoothFound> nearest_booth_within(Booths& booths, glm::vec3 point) {
    return nearest_booth(booths, point, kBoothReach, false);
}

std::optional<eng::Entity> nearest_witness(Witnesses& candidates, glm::vec3 centre) {
    std::optional<eng::Entity> best;
    float nearest = kWitnessReach;
    candidates.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const float d = glm::distance(at.translation(), centre);
        if (d < nearest) {
            nearest = d;
            best = e;
        }
    });
    return best;
}

std::optional<std::pair<eng::Entity, float>> nearest_ring_candidate(Booths& booths, glm::vec3 player) {
    std::optional<std::pair<eng::Entity, float>> best;
    booths.each([&](eng::Entity e, PhoneBooth&, common::Hint&, const eng::GlobalTransform& at) {
        const float d = glm::distance(at.translation(), player);
        if (!(d >= kRingNearest && d < kRingFarthest)) return;
        if (!best || d < best->second) best = std::pair{e, d};
    });
    return best;
}

std::uint64_t clock_seed(float t, float scale) { return eng::saturating_cast<std::uint64_t>(t * scale); }

float escape_time_for_level(float level) {
    const std::uint8_t stars = chase::whole_level_byte(level);
    const float m = float(std::min<std::uint8_t>(stars, 5));
    switch (difficulty::level()) {
        case 0: return 5.0f + m * 1.5f;
        case 2: return 10.0f + m * 2.5f;
        default: return 7.0f + m * 2.0f;
    }
}

std::optional<glm::vec3> player_position(const std::optional<eng::Res<player::PlayerState>>& player, Bodies& bodies) {
    if (!player) return std::nullopt;
    const std::optional<eng::Entity> who = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
    if (!who) return std::nullopt;
    const eng::GlobalTransform* at = bodies.get(*who);
    if (!at) return std::nullopt;
    return at->translation();
}

}  // namespace gadgets
