// Traffic answers the player: the horn, and the jams it gets stuck in.
#include <algorithm>
#include <cmath>
#include <string>
#include <variant>

#include "engine/numeric.h"
#include "npc/reactions.h"

namespace npc {
namespace {

constexpr float kHornNear = 3.0f;   // m ahead of the player's vehicle: too close to care
constexpr float kHornFar = 35.0f;
constexpr float kHornWide = 6.0f;   // m either side of the player's heading
constexpr float kPullOverTime = 3.5f;
constexpr float kSayAbove = 1.8f;   // m over the body's top
// As the horn's rule has always had it: one digit off the usual constant, and kept so.
constexpr std::uint64_t kHornSeedMix = 0x9e3779b97f4a781eull;

constexpr float kReportPeriod = 2.0f;
constexpr float kStuckWait = 2.0f;  // s of waiting that make a car stuck
constexpr float kJamReach = 150.0f;
constexpr std::uint32_t kNoticeFrom = 4;

const common::event::Honk* player_horn(const common::GameEvent& event) {
    const auto* honk = std::get_if<common::event::Honk>(&event);
    return honk && honk->by_player ? honk : nullptr;
}

std::optional<glm::vec3> reference_point(const player::PlayerState& player,
                                         eng::Query<const eng::GlobalTransform&>& places) {
    const std::optional<eng::Entity> tracked = player.vehicle ? player.vehicle : player.body;
    const eng::GlobalTransform* at = tracked ? places.get(*tracked) : nullptr;
    if (!at) return std::nullopt;
    return at->translation();
}

}  // namespace

void answer_horn(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<eng::Entity, TrafficAi&, const eng::GlobalTransform&, const vehicles::Vehicle&> traffic,
                 eng::MessageWriter<Say> says, eng::MessageWriter<common::PlaySfx> sounds) {
    // Up to the first horn of the player's; what follows waits for the next frame.
    std::size_t seen = 0;
    bool honked = false;
    for (const common::GameEvent& event : events.unread()) {
        ++seen;
        if (player_horn(event)) {
            honked = true;
            break;
        }
    }
    events.mark_read(seen);
    if (!honked || !player->vehicle) return;
    const eng::GlobalTransform* car = places.get(*player->vehicle);
    if (!car) return;
    const glm::vec3 c = car->translation();
    const glm::vec3 forward = car->transform_point(glm::vec3(0.0f, 0.0f, -1.0f)) - c;
    glm::vec2 f(forward.x, forward.z);
    const float flat = glm::length(f);
    f = flat > 0.0f && std::isfinite(flat) ? f / flat : glm::vec2(0.0f);

    SplitMix64 generator{eng::saturating_cast<std::uint64_t>(std::floor(time->elapsed_secs() * 3571.0f)) ^ kHornSeedMix};
    traffic.each([&](eng::Entity e, TrafficAi& ai, const eng::GlobalTransform& at, const vehicles::Vehicle& vehicle) {
        if (ai.abandoned || vehicle.controller != vehicles::kNonPlayer || ai.pull_over_timer > 0.0f) return;
        const glm::vec3 p = at.translation();
        const glm::vec2 d(p.x - c.x, p.z - c.z);
        const float a = glm::dot(d, f);
        const float b = std::abs(d.x * f.y - d.y * f.x);
        if (a < kHornNear || a >= kHornFar || b > kHornWide) return;
        const float u1 = generator.next_unit();
        if (u1 >= 0.85f) return;  // ignores it
        const float u2 = generator.next_unit();
        const float height = vehicle.half_extents.y + kSayAbove;
        const auto line = [&](chatter::Topic topic) {
            return chatter::say_line_ref(e, chatter::code(chatter::SpeakerKind::Driver), chatter::code(topic), height);
        };
        if (u1 < 0.7f) {
            ai.pull_over_timer = kPullOverTime;
            if (u2 < 0.35f) says.write(line(chatter::Topic::PullOver));
        } else {
            sounds.write(common::PlaySfx{p, 1.0f, 0.85f + 0.25f * u2, common::Sfx::Honk});
            says.write(line(chatter::Topic::HonkBack));
        }
    });
}

void report_traffic_jams(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                         eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                         eng::Query<const TrafficAi&, const eng::GlobalTransform&> traffic,
                         eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                         eng::Local<std::uint32_t> last_count) {
    const float dt = time->delta_secs();
    NpcDirector& dir = *director;
    dir.report_timer -= dt;
    dir.event_boost = std::max(dir.event_boost - dt, 0.0f);
    if (dir.report_timer > 0.0f) return;
    dir.report_timer = kReportPeriod;
    const std::optional<glm::vec3> p = reference_point(*player, places);
    if (!p) return;
    std::uint32_t n = 0;
    traffic.each([&](const TrafficAi& ai, const eng::GlobalTransform& at) {
        if (!ai.abandoned && ai.wait_time > kStuckWait && glm::distance(at.translation(), *p) < kJamReach) ++n;
    });
    if (n > 1) events.write(common::GameEvent{common::event::TrafficJam{n, *p}});
    if (n >= kNoticeFrom && n > *last_count)
        notices.write(common::Notify{
            "Traffic report: " + std::to_string(n) + " cars are stuck near you. Civilisation is fraying.", 2});
    *last_count = n;
}

}  // namespace npc
