// The airports' small motions: fans and propellers turning, the tower's radar sweeping and the
// windsocks swaying. None of them reads the weather.
#include <cmath>
#include <numbers>

#include "airports/airports.h"
#include "airports/pieces.h"

namespace airports {
using namespace pieces;

namespace {

constexpr double kRadarRate = 1.4;  // rad/s: a turn in about 4.5 s
constexpr float kSockTurn = 0.9f;   // rad away from its mounting
constexpr float kSockDroop = -0.25f;

}  // namespace

glm::quat spun(glm::quat rotation, float rate, float dt) {
    // Renormalised, or a part spun for an hour drifts out of shape.
    return glm::normalize(rotation * about_z(rate * dt));
}

glm::quat radar_rotation(double elapsed) {
    return about_y(static_cast<float>(std::fmod(kRadarRate * elapsed, 2.0 * std::numbers::pi)));
}

glm::quat windsock_rotation(double elapsed, float phase) {
    const double e = elapsed;
    const float s = static_cast<float>(0.25 * std::sin(0.7 * e + phase) + 0.06 * std::sin(2.3 * e + phase));
    return about_y(s + kSockTurn) * about_x(0.4f * s + kSockDroop);
}

void spin_spinners(eng::Res<eng::Time> time, eng::Query<const Spinner&, eng::Transform&> spinners) {
    const float dt = time->delta_secs();
    if (dt == 0.0f) return;
    spinners.each([&](const Spinner& s, eng::Transform& t) {
        if (s.rate != 0.0f) t.rotation = spun(t.rotation, s.rate, dt);
    });
}

void turn_radar(eng::Res<eng::Time> time, eng::Query<eng::Transform&, eng::With<Radar>> radars) {
    const glm::quat r = radar_rotation(time->elapsed_secs_f64());
    radars.each([&](eng::Transform& t) { t.rotation = r; });
}

void swing_windsocks(eng::Res<eng::Time> time, eng::Query<const Windsock&, eng::Transform&> socks) {
    const double e = time->elapsed_secs_f64();
    socks.each([&](const Windsock& w, eng::Transform& t) { t.rotation = windsock_rotation(e, w.phase); });
}

}  // namespace airports
