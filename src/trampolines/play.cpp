// The trampolines' rules: landings and launches, flips and splats, the mats' springs.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>

#include "attractions/attractions.h"
#include "engine/numeric.h"
#include "trampolines/helpers.h"
#include "trampolines/trampolines.h"

namespace trampolines {
namespace {

constexpr float kFeet = 0.83f;
constexpr float kBoostWindow = 0.3f;
constexpr float kFloor = 7.0f;
constexpr float kSplatLaunch = 4.0f;
constexpr float kTurnRate = 12.5f;
constexpr float kBurstImpact = 14.0f;
const glm::vec4 kSplatRed{1.0f, 0.4f, 0.32f, 1.0f};

float cap(float radius) { return radius <= 2.0f ? 17.0f : 24.0f; }

// Advances the turn; true when a whole turn was crossed.
bool turn(Trampolines& t, float dt) {
    const float before = std::floor(t.spin / kTau);
    t.spin += kTurnRate * dt;
    const float after = std::floor(t.spin / kTau);
    if (after > before) {
        t.flips += 1;
        return true;
    }
    return false;
}

}  // namespace

void BounceOutput::clear() {
    launch.reset();
    stamps.clear();
    sounds.clear();
    notices.clear();
    earnings.clear();
    effects.clear();
}

std::string trick_name(std::uint32_t flips) {
    switch (flips) {
        case 1: return "FLIP!";
        case 2: return "DOUBLE FLIP!";
        case 3: return "TRIPLE FLIP!!";
        case 4: return "QUADRUPLE?!";
        default: return fmt::format("{} FLIPS. ARE YOU OK?", flips);
    }
}

float launch_speed(float impact, bool boost, float radius) {
    const float base = boost ? impact + 2.2f : 0.8f * impact + 0.8f;
    return std::min(cap(radius), std::max(kFloor, base));
}

bool clean_landing(float spin) {
    float r = std::fmod(spin, kTau);
    if (r < 0.0f) r += kTau;
    return std::abs(spin) <= 0.5f || std::min(r, kTau - r) <= 0.7f;
}

void step_bounce(Trampolines& t, economy::Stats& stats, const BounceInput& in, BounceOutput& out) {
    if (!in.has_body || in.in_vehicle) {
        t.bouncing = false;
        return;
    }
    if (!in.position || !in.velocity) return;
    const glm::vec3 p = *in.position;
    const glm::vec3 v = *in.velocity;
    const float feet = p.y - kFeet;
    TrampolinePad* landed = nullptr;
    for (TrampolinePad& pad : t.pads) {
        const float across = glm::length(glm::vec2(p.x - pad.centre.x, p.z - pad.centre.z));
        if (across < 0.93f * pad.radius && feet <= pad.centre.y + 0.08f && feet > pad.centre.y - 0.9f &&
            v.y <= 0.5f) {
            landed = &pad;
            break;
        }
    }
    if (!landed) {
        if (!t.bouncing) return;
        float top = -std::numeric_limits<float>::infinity();
        for (const TrampolinePad& pad : t.pads) top = std::max(top, pad.centre.y);
        t.peak = std::max(t.peak, feet - top);
        if (in.air_time == 0.0f && std::abs(v.y) < 1.0f && !t.flipping) {
            t.bouncing = false;
            t.spin = 0.0f;
            t.combo = 0;
        }
        return;
    }
    const float impact = std::max(0.0f, -v.y);
    const bool boost = in.jump_held || in.now - t.last_jump_press < kBoostWindow;
    float launch = launch_speed(impact, boost, landed->radius);
    if (t.bouncing) {
        if (clean_landing(t.spin)) {
            if (t.flips >= 1) {
                t.combo += 1;
                stats.tramp_flips += t.flips;
                stats.tramp_best_flips = std::max(stats.tramp_best_flips, t.flips);
                std::string text = trick_name(t.flips);
                if (t.combo >= 2) text += fmt::format(" x{}", t.combo);
                out.stamps.push_back({std::move(text), attractions::opaque(attractions::kGold)});
                const auto money = static_cast<std::int64_t>(std::min<std::uint32_t>(t.combo, 5)) *
                                   static_cast<std::int64_t>(t.flips) * static_cast<std::int64_t>(t.flips);
                out.earnings.push_back({"TRAMPOLINE TRICKS", std::nullopt, money, false});
            }
        } else {
            out.stamps.push_back({"SPLAT", kSplatRed});
            out.notices.push_back({"LAND THE FLIP FIRST. THEN LAND.", 1});
            out.sounds.push_back({landed->centre, 1.0f, 0.8f, common::Sfx::Thud});
            t.combo = 0;
            launch = kSplatLaunch;
        }
        const float h = std::max(0.0f, t.peak);
        const auto whole = eng::saturating_cast<std::uint32_t>(h);
        if (h > 5.0f && stats.tramp_best_height < whole) {
            stats.tramp_best_height = whole;
            if (h > 12.0f)
                out.notices.push_back(
                    {fmt::format("Boing! {:.0f} metres. Your highest yet. The birds have noticed.", h), 2});
        }
    }
    t.bouncing = true;
    t.flipping = false;
    t.peak = 0.0f;
    t.flips = 0;
    t.spin = 0.0f;
    stats.tramp_bounces += 1;
    out.launch = launch;
    landed->dip_speed -= 0.15f * impact + 3.0f;
    out.sounds.push_back({landed->centre, 0.6f, std::max(0.6f, 1.3f - 0.025f * launch), common::Sfx::Boing});
    if (impact > kBurstImpact) out.effects.push_back({landed->centre, glm::vec3(0.0f), 10, 1.0f, common::FxKind::Dust});
}

bool step_flip(Trampolines& t, bool q_held, float dt) {
    bool started = false;
    if (q_held) {
        if (!t.flipping) {
            t.flipping = true;
            started = true;
        }
        turn(t, dt);
    } else if (t.flipping && turn(t, dt)) {
        // A released flip finishes its turn and stops on it.
        t.spin = std::floor(t.spin / kTau) * kTau;
        t.flipping = false;
    }
    return started;
}

void step_springs(Trampolines& t, float dt) {
    const float step = std::min(dt, 0.05f);
    for (TrampolinePad& pad : t.pads) {
        pad.dip_speed += (-9.0f * pad.dip_speed - 160.0f * pad.dip) * step;
        pad.dip += pad.dip_speed * step;
    }
}

}  // namespace trampolines
