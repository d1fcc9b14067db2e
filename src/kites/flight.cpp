// The kite in the air: the wind, the line, the loop, the best height, the crash, and the chip.
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string_view>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "engine/render.h"
#include "kites/helpers.h"
#include "kites/kites.h"
#include "worldgen/queries.h"

namespace kites {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr float kLaunchLine = 4.0f;
constexpr float kLaunchLift = 0.6f;
constexpr float kMostLine = 70.0f;
constexpr float kLoopLine = 10.0f;
constexpr float kCrashLine = 8.0f;
constexpr float kCrashHeight = 1.5f;

constexpr std::array<std::string_view, 4> kCrashLines{
    "THE KITE'S DOWN. ON A COW.",
    "THE KITE'S DOWN. IN A TREE. AS IS TRADITION.",
    "THE KITE'S DOWN. SOMEBODY'S WEARING IT NOW.",
    "THE KITE'S DOWN. IT HAD A GOOD RUN.",
};

std::uint32_t plus_one(std::uint32_t n) { return n == std::numeric_limits<std::uint32_t>::max() ? n : n + 1; }

// The shortest turn taking +y to the unit vector `d`.
glm::quat from_up(glm::vec3 d) {
    const glm::vec3 up{0.0f, 1.0f, 0.0f};
    const float c = glm::dot(up, d);
    if (c < -0.999999f) return glm::angleAxis(std::numbers::pi_v<float>, glm::vec3(1.0f, 0.0f, 0.0f));
    const glm::vec3 axis = glm::cross(up, d);
    return glm::normalize(glm::quat(1.0f + c, axis.x, axis.y, axis.z));
}

}  // namespace

void FlyOutput::clear() {
    launch = false;
    take_down.reset();
    kite.reset();
    string.reset();
    messages.clear();
}

Wind wind_at(float t, float storm) {
    Wind w;
    w.direction = 1.3f * std::sin(0.0013f * t) + 0.004f * t;
    w.strength =
        std::clamp(0.4f * storm + 0.45f + 0.35f * std::sin(0.021f * t) + 0.2f * std::sin(0.11f * t), 0.05f, 1.0f);
    w.velocity = 9.0f * w.strength * glm::vec2(std::cos(w.direction), std::sin(w.direction));
    return w;
}

const char* wind_word(float strength) {
    if (strength > 0.75f) return "blustery";
    if (strength > 0.5f) return "breezy";
    if (strength > 0.3f) return "light";
    return "calm (run!)";
}

std::string crash_line(std::uint32_t flights) { return std::string(kCrashLines[flights % kCrashLines.size()]); }

std::optional<std::pair<eng::Entity, eng::Entity>> land(Kite& kite) {
    const auto out = kite.flying;
    kite.flying.reset();
    kite.kite_pos.reset();
    kite.loop_angle.reset();
    return out;
}

void step_flight(Kite& kite, economy::Stats& stats, const FlyInput& in, FlyOutput& out) {
    if (!in.player) {
        out.take_down = land(kite);
        return;
    }
    const glm::vec3 p = *in.player;
    if (in.k_pressed) {
        if (!kite.flying) {
            if (in.ui_open) return;
            if (stats.kite == 0) {
                out.messages.notices.push_back({"NO KITE. THE STALL BY THE PARK HAS THEM.", 1});
                return;
            }
            out.launch = true;
            kite.line = kLaunchLine;
            kite.lift = kLaunchLift;
            kite.last_player_pos = p;
            stats.kite_flights = plus_one(stats.kite_flights);
            out.messages.sounds.push_back({p, 1.0f, 1.4f, common::Sfx::Whoosh});
            return;
        }
        if (!in.ui_open) {
            out.take_down = land(kite);
            out.messages.sounds.push_back({p, 1.0f, 0.8f, common::Sfx::Whoosh});
            return;
        }
    } else if (!kite.flying) {
        return;
    }

    const float dt = in.dt;
    const float step = std::max(dt, 0.0001f);
    const Wind w = wind_at(in.t, in.storm);
    const glm::vec2 run = (glm::vec2(p.x, p.z) - glm::vec2(kite.last_player_pos.x, kite.last_player_pos.z)) / step;
    kite.last_player_pos = p;
    const float felt = glm::length(w.velocity - run) / 9.0f;
    const float aim = std::clamp(0.9f * felt + 0.25f, 0.1f, 1.25f);
    kite.lift += std::min(0.6f * dt, 1.0f) * (aim - kite.lift);
    if (felt > 0.35f) kite.line = std::min(kite.line + 4.0f * dt * felt, kMostLine);
    if (in.space_pressed && !in.ui_open && !kite.loop_angle && kite.line > kLoopLine) kite.loop_angle = 0.0f;

    const float theta = w.direction;
    glm::vec3 loop{0.0f};
    if (kite.loop_angle) {
        const float phi = *kite.loop_angle + 4.0f * dt;
        kite.loop_angle = phi;
        loop = 3.0f * glm::vec3(-std::sin(theta) * std::sin(phi), 1.0f - std::cos(phi), std::cos(theta) * std::sin(phi));
        if (phi >= kTau) {
            kite.loop_angle.reset();
            stats.kite_tricks = plus_one(stats.kite_tricks);
            out.messages.sounds.push_back({p, 0.6f, 1.6f, common::Sfx::Whoosh});
        }
    }
    const glm::vec3 hand = p + glm::vec3(0.0f, 0.6f, 0.0f);
    const float sway = 0.6f + 0.02f * kite.line;
    const float a = kite.lift;
    const float t = in.t;
    const glm::vec3 k = hand +
                        kite.line * glm::vec3(-std::cos(theta) * std::cos(a), std::sin(a), -std::sin(theta) * std::cos(a)) +
                        sway * glm::vec3(std::sin(1.3f * t), 0.5f * std::sin(2.1f * t), std::cos(0.9f * t)) + loop;
    const float ground = in.layout ? worldgen::height_at(*in.layout, k.x, k.z) : 0.0f;
    kite.height = k.y - std::max(ground, 0.0f);
    kite.kite_pos = k;

    const auto best = eng::saturating_cast<std::uint32_t>(kite.height);
    if (best > stats.kite_best) {
        stats.kite_best = best;
        if (kite.height >= 50.0f && kite.height - 10.0f * dt < 50.0f)
            out.messages.stamps.push_back({"KITE: 50 M UP!", attractions::opaque(attractions::kBlue)});
    }
    kite.second_carry += dt;
    while (kite.second_carry >= 1.0f) {
        kite.second_carry -= 1.0f;
        stats.kite_secs = plus_one(stats.kite_secs);
    }
    if (kite.height < kCrashHeight && kite.line > kCrashLine) {
        out.messages.notices.push_back({crash_line(stats.kite_flights), 1});
        out.take_down = land(kite);
        return;
    }
    const float yaw = std::atan2(-std::cos(theta), -std::sin(theta)) + std::numbers::pi_v<float>;
    Pose body;
    body.translation = k;
    body.rotation = glm::angleAxis(yaw, glm::vec3(0.0f, 1.0f, 0.0f)) *
                    glm::angleAxis(0.25f * std::sin(1.7f * t), glm::vec3(0.0f, 0.0f, 1.0f)) *
                    glm::angleAxis(-0.3f, glm::vec3(1.0f, 0.0f, 0.0f));
    body.scale = glm::vec3(2.2f);
    out.kite = body;
    const glm::vec3 d = k - hand;
    const float len = glm::length(d);
    Pose string;
    string.translation = hand;
    string.rotation = len > 0.0f && std::isfinite(len) ? from_up(d / len) : kNoTurn;
    string.scale = {1.0f, len, 1.0f};
    out.string = string;
}

bool chip_line(const Kite& kite, const economy::Stats& stats, float t, float storm, std::string& out) {
    if (!kite.flying) return false;
    out.clear();
    fmt::format_to(std::back_inserter(out), "KITE  {:.0f} m up   wind: {}   best {} m   (Space: loop, K: reel in)",
                       std::max(kite.height, 0.0f), wind_word(wind_at(t, storm).strength), stats.kite_best);
    return true;
}

meshgen::MeshBuilder kite_mesh() {
    meshgen::MeshBuilder b;
    const glm::vec4 red = linear(1.0f, 0.3f, 0.3f);
    const glm::vec4 yellow = linear(1.0f, 0.85f, 0.2f);
    const glm::vec4 blue = linear(0.3f, 0.75f, 1.0f);
    const glm::vec3 c{0.0f, 0.1f, 0.02f};
    const glm::vec3 top{0.0f, 0.7f, 0.0f}, right{0.45f, 0.1f, 0.0f}, bottom{0.0f, -0.6f, 0.0f},
        left{-0.45f, 0.1f, 0.0f};
    const auto panel = [&](glm::vec3 x, glm::vec3 y, glm::vec4 colour) {
        meshgen::add_triangle(b, c, x, y, colour);
        meshgen::add_triangle(b, c, y, x, colour);
    };
    panel(top, right, red);
    panel(right, bottom, yellow);
    panel(bottom, left, red);
    panel(left, top, yellow);
    const glm::vec4 spar = linear(0.35f, 0.25f, 0.15f);
    meshgen::add_box(b, {0.0f, 0.05f, 0.03f}, {0.012f, 0.65f, 0.012f}, kNoTurn, spar, 1.0f);
    meshgen::add_box(b, {0.0f, 0.1f, 0.03f}, {0.45f, 0.012f, 0.012f}, kNoTurn, spar, 1.0f);
    for (int i = 0; i < 5; ++i) {
        const float f = static_cast<float>(i);
        meshgen::add_box(b, {0.08f * std::sin(1.3f * f), -0.75f - 0.3f * f, 0.0f}, {0.09f, 0.03f, 0.01f},
                         glm::angleAxis((f - 2.0f) * 0.3f, glm::vec3(0.0f, 0.0f, 1.0f)), i % 2 == 0 ? red : blue,
                         1.0f);
    }
    return b;
}

meshgen::MeshBuilder string_mesh() {
    meshgen::MeshBuilder b;
    meshgen::add_box(b, {0.0f, 0.5f, 0.0f}, {0.01f, 0.5f, 0.01f}, kNoTurn, linear(0.95f, 0.95f, 0.95f), 1.0f);
    return b;
}

}  // namespace kites
