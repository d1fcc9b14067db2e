#pragma once
// The stunt rings: one hangs beyond every stunt ramp and pays once per island when a car flies
// through it the right way.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "feedback/feedback.h"
#include "stunts_state/stunts_state.h"

namespace stunts {

inline constexpr float kLeastAirtime = 0.15f;

struct RingShape {
    float ahead = 0.0f;   // beyond the ramp along its direction
    float height = 0.0f;  // above that point
    float radius = 0.0f;  // outer
    float tube = 0.0f;    // thickness
};
RingShape ring_shape(float size);
glm::vec3 ring_centre(const StuntSite& site);
// The shortest turn taking +y to `axis`.
glm::quat facing(glm::vec3 axis);

// The bit a site's jump owns in the save's set; sites 64 apart share one.
constexpr std::uint64_t jump_bit(std::size_t site) { return 1ull << (site % 64); }

// Where the step from `from` to `to` goes through the ring's disc along its axis, if it does.
std::optional<glm::vec3> crossing(const StuntRing& ring, glm::vec3 from, glm::vec3 to);

struct JumpOutput {
    std::vector<economy::Earn> earnings;
    std::vector<feedback::Stamp> stamps;
    std::vector<common::SpawnFx> effects;
    std::vector<common::PlaySfx> sounds;
    std::vector<common::Notify> notices;
    std::vector<std::size_t> done;  // the sites whose rings turn to ghosts
    void clear();

    // Room for the last jump's haul (the bonus with it), so a jump in play asks only for its texts.
    JumpOutput() {
        earnings.reserve(2);
        stamps.reserve(1);
        effects.reserve(2);
        sounds.reserve(1);
        notices.reserve(1);
        done.reserve(1);
    }
};

// A jump through `ring` counted at `at`: the bit, the pay, the stamp, the bursts; the last of
// the island's jumps also pays the bonus.
void count_jump(economy::Stats& stats, const StuntRing& ring, std::size_t sites, glm::vec3 at, JumpOutput& out);

// "12 stunt jumps (3 done)"
std::string rings_line(std::size_t sites, std::uint64_t done);

struct StuntsPlugin {
    void build(eng::App& app) const;
};

}  // namespace stunts
