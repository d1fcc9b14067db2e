#include "sky/clock.h"

#include <cmath>

#include "noise/noise.h"

namespace sky {
namespace {

// Anything set further back than this is a new day (an event's new morning), not a small
// correction of the same one.
constexpr float kSetBackNewDay = 0.3f;
// A step that ends this far below where it began has wrapped past midnight.
constexpr float kWrapped = 0.5f;

// Per second.
constexpr float kTintRate = 0.4f;
constexpr float kRainRate = 0.15f;
constexpr float kFogRate = 0.12f;

// Eases `field` of a resource, marking the resource changed only when the value moves.
template <typename T>
void ease(eng::ResMut<T>& res, float T::*field, float target, float max_step) {
    const float now = res.read().*field;
    const float next = ease_toward(now, target, max_step);
    if (next != now) (*res).*field = next;
}

}  // namespace

void advance_clock(eng::Res<eng::Time> frame, eng::ResMut<TimeOfDay> clock, eng::ResMut<Weather> weather,
                   eng::ResMut<SkyTint> tint, eng::Local<std::optional<float>> last_seen) {
    const float dt = frame->delta_secs();
    TimeOfDay& c = *clock;
    if (last_seen->has_value() && c.time < **last_seen - kSetBackNewDay) ++c.day;

    const float before = c.time;
    float t = std::fmod(c.time + c.speed * dt / c.day_length, 1.0f);
    if (t < 0.0f) t += 1.0f;
    // A remainder a hair below 0 comes back as exactly 1 in float.
    if (t >= 1.0f) t = 0.0f;
    c.time = t;
    if (c.time < before - kWrapped) ++c.day;
    *last_seen = c.time;

    ease(tint, &SkyTint::strength, tint.read().target, kTintRate * dt);
    ease(weather, &Weather::rain, weather.read().rain_target, kRainRate * dt);
    ease(weather, &Weather::fog, weather.read().fog_target, kFogRate * dt);
}

}  // namespace sky
