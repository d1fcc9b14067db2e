// The Very Big Cuckoo Clock keeps the game's time: the hands turn with the day, the pendulum
// swings, and on the hour, with the camera near, the bird pops out once per hour struck.
#include <cmath>

#include <fmt/format.h>

#include "engine/numeric.h"
#include "woods/systems.h"

namespace woods {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTau = 6.2831855f;
constexpr float kBirdReach = 1.4f;
constexpr std::uint8_t kSentence = 2;

float frac(float x) { return x - std::trunc(x); }
glm::quat about_z(float a) { return glm::quat{std::cos(a / 2.0f), 0.0f, 0.0f, std::sin(a / 2.0f)}; }

}  // namespace

std::int32_t clock_hour(float hours) { return eng::saturating_cast<std::int32_t>(std::floor(hours)); }

std::uint32_t strike_count(std::int32_t hour) {
    std::int32_t h = hour % 12;
    if (h < 0) h += 12;
    return h == 0 ? 12u : static_cast<std::uint32_t>(h);
}

std::string strike_notice(std::uint32_t count) {
    std::string calls;
    for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 4); ++i) calls += i == 0 ? "KUCKUCK!" : " KUCKUCK!";
    return fmt::format("The Very Big Cuckoo Clock strikes {}. {}{}", count, calls, count >= 5 ? " (and so on)" : "");
}

void run_cuckoo_clock(eng::Res<eng::Time> clock, std::optional<eng::Res<sky::TimeOfDay>> time,
                      eng::Query<const eng::GlobalTransform&, eng::With<CuckooClock>> clocks,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<const ClockPart&, eng::Transform&> parts, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::Local<ClockMemory> memory) {
    const eng::GlobalTransform* face = clocks.single();
    if (!face || !time) return;
    const glm::vec3 at = face->translation();
    const float hours = (*time)->time * 24.0f;
    const std::int32_t hour = clock_hour(hours);
    const eng::GlobalTransform* camera = cameras.single();
    const bool near = camera && glm::distance(camera->translation(), at) < kHearing;

    ClockMemory& m = *memory;
    if (m.has_hour == 0 || hour != m.last_hour) {
        // The first hour seen, and any hour turned out of earshot, pass without a strike.
        if (near && m.has_hour == 1) {
            const std::uint32_t count = strike_count(hour);
            m.strike_time = static_cast<float>(count) * kPopSeconds;
            notices.write(common::Notify{strike_notice(count), kSentence});
            stamps.write(feedback::Stamp{"KUCKUCK!", {0.95f, 0.75f, 0.3f, 1.0f}});
            if (!(stats.read().woods & kFirstCuckoo)) stats->woods |= kFirstCuckoo;
        }
        m.has_hour = 1;
        m.last_hour = hour;
    }

    const float prev = m.strike_time;
    const float t = std::max(prev - clock->delta_secs(), 0.0f);
    m.strike_time = t;
    const float out = t > 0.0f ? kBirdReach * std::sin(frac(t / kPopSeconds) * kPi) : 0.0f;
    const float before = std::ceil(prev / kPopSeconds), after = std::ceil(t / kPopSeconds);
    // One call each time the strike passes a whole pop, the last as it runs out.
    if (prev > 0.0f && (before != after || std::isnan(before) || std::isnan(after)))
        sounds.write(common::PlaySfx{at + glm::vec3{0.0f, 16.0f, 0.0f}, 1.0f, 0.8f, common::Sfx::Cluck});

    const float swing = 0.3f * std::sin(1.7f * clock->elapsed_secs());
    parts.each([&](const ClockPart& part, eng::Transform& pose) {
        switch (part.kind) {
        case ClockPart::Kind::HourHand: pose.rotation = about_z(hours / -12.0f * kTau); break;
        case ClockPart::Kind::MinuteHand: pose.rotation = about_z(-frac(hours) * kTau); break;
        case ClockPart::Kind::Pendulum: pose.rotation = about_z(swing); break;
        case ClockPart::Kind::Cuckoo: pose.translation = part.rest + glm::vec3{0.0f, 0.0f, out}; break;
        }
    });
}

}  // namespace woods
