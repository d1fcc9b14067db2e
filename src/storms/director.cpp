// The storm director and the thunder: storms on their own countdown, the rain pushed up while
// one lasts, and each strike's thunder played once its sound has travelled.
#include <algorithm>
#include <limits>
#include <string>

#include "noise/noise.h"
#include "storms/helpers.h"
#include "storms/storms.h"

namespace storms {
namespace {

constexpr float kRainPush = 0.35f;      // a second, on top of the clock's own easing
constexpr float kHardRain = 0.7f;       // above it the countdown runs three times as fast
constexpr float kFirstBoltSecs = 3.0f;  // into the storm

}  // namespace

float draw_unit(Storm& storm) {
    SplitMix64 rng{storm.rng};
    const float u = rng.next_unit();
    storm.rng = rng.state;
    return u;
}

std::uint64_t draw_u64(Storm& storm) {
    SplitMix64 rng{storm.rng};
    const std::uint64_t n = rng.next_u64();
    storm.rng = rng.state;
    return n;
}

void direct_storms(eng::Res<eng::Time> clock, eng::ResMut<Storm> storm, eng::ResMut<sky::Weather> weather,
                   eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices) {
    const float dt = clock->delta_secs();
    Storm& s = *storm;
    s.clock += dt;
    if (s.active) {
        weather->rain_target = 1.0f;
        weather->rain = std::min(weather->rain + kRainPush * dt, 1.0f);
        const float left = *s.active - dt;
        if (left > 0.0f) {
            s.active = left;
            return;
        }
        // The rest of the step is not carried into the countdown.
        s.active.reset();
        s.next_storm_in = 900.0f + 1500.0f * draw_unit(s);
        weather->rain_target = 0.0f;
        add_one(stats->storms);
        notices.write(common::Notify{std::string(kStormOver), 2});
        s.thunder.clear();
        s.rainbow = RainbowState{glm::vec3(0.0f), glm::vec3(1.0f, 0.0f, 0.0f), 0.0f, -1.0f};
        return;
    }
    const float pace = weather.read().rain > kHardRain ? 3.0f : 1.0f;
    s.next_storm_in -= dt * pace;
    if (s.next_storm_in <= 0.0f) {
        s.active = kStormSecs;
        s.next_bolt_in = kFirstBoltSecs;
        notices.write(common::Notify{std::string(kStormHeadline), 0});
    }
}

void roll_thunder(eng::ResMut<Storm> storm, eng::MessageWriter<common::PlaySfx> sounds) {
    if (storm.read().thunder.empty()) return;
    Storm& s = *storm;
    std::size_t i = 0;
    while (i < s.thunder.size()) {
        if (s.clock < s.thunder[i].due) {
            ++i;
            continue;
        }
        const Thunder heard = s.thunder[i];
        // Swapped out: the queue's order does not matter, and i now names the moved entry.
        s.thunder[i] = s.thunder.back();
        s.thunder.pop_back();
        sounds.write(common::PlaySfx{heard.at, heard.loudness, 0.35f, common::Sfx::Explosion});
        sounds.write(common::PlaySfx{heard.at, 0.8f * heard.loudness, 0.3f, common::Sfx::Thud});
    }
}

}  // namespace storms
