// The dunk game's rules: the start at the line, the aim and the throw, the flight and the dunk,
// the Mayor's cycle and the chip's line.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <string_view>

#include <fmt/format.h>

#include "dunk/dunk.h"

namespace dunk {
namespace {

constexpr float kStartRadius = 3.0f;
constexpr float kFlightSecs = 0.45f;
constexpr float kArc = 1.2f;
constexpr float kHitRadius = 0.32f;
constexpr float kOvershoot = 2.0f;
constexpr std::int64_t kReward = 5;
constexpr float kCycle = 4.0f;

constexpr std::array<std::string_view, 4> kDunkLines{
    "SPLOSH! The Mayor is in the water. An emergency meeting has been called about it.",
    "The Mayor goes in. The top hat floats. The top hat has never looked happier.",
    "Dunked! The Mayor climbs out, waves to the crowd and pretends that was the plan all along.",
    "SPLOSH! The Mayor would like it known that the water was always going to be this cold.",
};

}  // namespace

void DunkOutput::clear() {
    notices.clear();
    stamps.clear();
    sounds.clear();
    earnings.clear();
    effects.clear();
}

std::string dunk_line(std::uint32_t dunks) { return std::string(kDunkLines[dunks % kDunkLines.size()]); }

bool line_starts(const Dunk& dunk, bool ui_open, bool in_vehicle, std::optional<glm::vec3> player) {
    if (ui_open || in_vehicle || dunk.balls || !dunk.pos || !player) return false;
    return !(glm::length(glm::vec2(player->x - dunk.line.x, player->z - dunk.line.z)) > kStartRadius);
}

bool try_start(Dunk& dunk, economy::Stats& stats, bool g_pressed, bool ui_open, bool in_vehicle,
               std::optional<glm::vec3> player, DunkOutput& out) {
    if (!g_pressed || !line_starts(dunk, ui_open, in_vehicle, player)) return false;
    if (stats.money < kPrice) {
        out.notices.push_back(
            {"$" + std::to_string(kPrice) + ". THE MAYOR DOES NOT GET DUNKED FOR FREE. THERE'S A BUDGET.", 1});
        return true;
    }
    stats.money -= kPrice;
    dunk.balls = kBalls;
    dunk.hits = 0;
    out.notices.push_back({"THREE BALLS. AIM AT THE TARGET, CLICK TO THROW. THE MAYOR IS WAITING.", 1});
    out.sounds.push_back({std::nullopt, 1.0f, 1.0f, common::Sfx::Coin});
    return true;
}

Aim aim(glm::vec3 eye, glm::vec3 look, float yaw, glm::vec3 target) {
    Aim a;
    const glm::vec3 along = look - eye;
    const float len = glm::length(along);
    a.view = len > 0.0f && std::isfinite(len) ? along / len : glm::vec3(-std::sin(yaw), 0.0f, -std::cos(yaw));
    const glm::vec3 to = target - eye;
    a.distance = glm::length(to);
    const glm::vec3 unit = a.distance > 0.0f ? to / a.distance : a.view;
    // Clamped: rounding can push the dot of two unit vectors past 1, and acos would give NaN,
    // which misses everything, even a throw dead on the target.
    const float c = std::clamp(glm::dot(a.view, unit), -1.0f, 1.0f);
    const float off = std::acos(c);
    const float allowed = std::atan(kHitRadius / std::max(a.distance, 1.0f));
    a.hit = allowed > off;
    return a;
}

std::optional<DunkBall> make_throw(Dunk& dunk, economy::Stats& stats, bool clicked, bool ui_open,
                                   std::optional<glm::vec3> hand, glm::vec3 eye, glm::vec3 look, float yaw,
                                   DunkOutput& out) {
    // A click on a menu is not a throw: it would cost a ball.
    if (!dunk.balls || !clicked || ui_open || *dunk.balls == 0 || dunk.ball || !hand) return std::nullopt;
    const Aim a = aim(eye, look, yaw, dunk.target_pos);
    DunkBall ball;
    ball.hit = a.hit;
    ball.to = a.hit ? dunk.target_pos : eye + (a.distance + kOvershoot) * a.view;
    ball.from = *hand + glm::vec3(0.0f, 0.6f, 0.0f) + 0.5f * a.view;
    *dunk.balls -= 1;
    stats.dunk_throws += 1;
    out.sounds.push_back({std::nullopt, 0.5f, 1.4f, common::Sfx::Whoosh});
    return ball;
}

glm::vec3 ball_point(const DunkBall& ball, float e) {
    return ball.from * (1.0f - e) + ball.to * e + glm::vec3(0.0f, kArc * e * (1.0f - e), 0.0f);
}

bool advance_ball(Dunk& dunk, economy::Stats& stats, float dt, DunkOutput& out) {
    if (!dunk.ball) {
        if (dunk.balls && *dunk.balls == 0) {
            dunk.balls.reset();
            if (dunk.hits == 0)
                out.notices.push_back({"Three balls, no dunk. The Mayor waves. Graciously. Unbearably.", 2});
        }
        return false;
    }
    DunkBall& ball = *dunk.ball;
    ball.t += dt / kFlightSecs;
    if (ball.t < 1.0f) return false;
    const DunkBall landed = ball;
    dunk.ball.reset();
    if (!landed.hit || dunk.splash) {
        out.sounds.push_back({landed.to, 0.5f, 1.3f, common::Sfx::Thud});
        return true;
    }
    dunk.hits += 1;
    dunk.splash = 0.0f;
    stats.dunks += 1;
    const glm::vec3 s = dunk.pos.value_or(landed.to);
    out.stamps.push_back({"SPLOSH!", attractions::opaque(attractions::kBlue)});
    out.sounds.push_back({s + glm::vec3(0.0f, 1.2f, 0.0f), 1.2f, 1.0f, common::Sfx::Splash});
    out.sounds.push_back({landed.to, 1.0f, 1.4f, common::Sfx::Bell});
    out.effects.push_back({s + glm::vec3(0.0f, 1.3f, 0.0f), {0.0f, 5.0f, 0.0f}, 40, 1.0f, common::FxKind::Splash});
    out.earnings.push_back({"DUNKED THE MAYOR", std::nullopt, kReward, false});
    out.notices.push_back({dunk_line(stats.dunks), 2});
    return true;
}

MayorPose mayor_pose(std::optional<float> splash) {
    if (!splash) return {};
    const float s = *splash;
    if (s > kCycle) return {};
    if (s < 0.35f) {
        const float u = s / 0.35f;
        return {-1.5f * u * u, u};
    }
    if (s < 3.0f) return {-1.5f + 0.05f * std::sin(3.0f * (s - 0.35f)), 1.0f};
    const float swing = 4.0f - s;
    return {-1.5f * swing, swing};
}

bool chip_line(const Dunk& dunk, const economy::Stats& stats, std::string& out) {
    if (!dunk.balls) return false;
    const std::uint32_t n = *dunk.balls;
    out.clear();
    fmt::format_to(std::back_inserter(out),
                   "DUNK THE MAYOR  {} ball{} left   (aim at the target, click)   dunks so far: {}", n,
                   n == 1 ? "" : "s", stats.dunks);
    return true;
}

}  // namespace dunk
