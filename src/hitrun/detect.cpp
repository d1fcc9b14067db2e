// The detector: a traffic car that runs into the player through its own fault pays up or
// drives off, and a car that drives off gets a witness and, nearby, a police car after it.
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

#include "chatter/chatter.h"
#include "engine/numeric.h"
#include "hitrun/helpers.h"
#include "hitrun/systems.h"
#include "noise/noise.h"

namespace hitrun {
namespace {

using chatter::SpeakerKind;
using chatter::Topic;

constexpr float kCooldown = 15.0f;       // s a judged car stays judged
constexpr float kNearPlayer = 80.0f;     // m: velocities kept for this frame
constexpr float kLeastStrength = 2.5f;
constexpr float kFacing = 0.45f;         // the culprit's nose toward the player
constexpr float kLeastSpeed = 3.0f;      // m/s into the player
constexpr float kPlayerShare = 0.7f;     // the player's own speed against the hit, of the culprit's
constexpr float kRunsOnFoot = 0.4f;
constexpr float kRunsInCar = 0.3f;

npc::Say line(eng::Entity speaker, SpeakerKind kind, Topic topic, float height) {
    return chatter::say_line_ref(speaker, chatter::code(kind), chatter::code(topic), height);
}

// This frame's velocities by entity, sorted; a car missing from them stands still.
struct FrameVelocities {
    const std::vector<std::pair<eng::Entity, glm::vec3>>& sorted;
    mutable eng::LinearVelocity found;
    const eng::LinearVelocity* get(eng::Entity e) const {
        const auto it = std::lower_bound(sorted.begin(), sorted.end(), e,
                                         [](const auto& a, eng::Entity b) { return a.first.bits() < b.bits(); });
        if (it == sorted.end() || it->first != e) return nullptr;
        found.value = it->second;
        return &found;
    }
};

glm::vec3 axis(const eng::GlobalTransform& at, glm::vec3 local) { return glm::vec3(at.m * glm::vec4(local, 0.0f)); }

glm::vec3 flat_unit(glm::vec3 v) {
    const glm::vec3 f{v.x, 0.0f, v.z};
    const float len = glm::length(f);
    return len > 0.0f && std::isfinite(len) ? f / len : glm::vec3(0.0f);
}

}  // namespace

std::int64_t sorry_amount(bool on_foot, float strength) {
    if (on_foot) return 25;
    return eng::saturating_cast<std::int64_t>(std::clamp(1.5f * strength, 8.0f, 30.0f));
}

void start_hit_and_run(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::ResMut<HitRunState> state,
                       eng::MessageReader<common::Hit> hits, eng::Query<const eng::GlobalTransform&> transforms,
                       NearVehicles near, CandidateCulprits culprits,
                       Walkers walkers, FreePoliceCars police, eng::Commands commands,
                       eng::MessageWriter<npc::Say> says, eng::MessageWriter<feed::Post> posts,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                       eng::MessageWriter<economy::Earn> earnings, eng::Local<DetectMemory> memory) {
    const float dt = time->delta_secs();
    HitRunState& s = *state;
    for (auto it = s.recent_hits.begin(); it != s.recent_hits.end();) {
        it->second -= dt;
        it = it->second <= 0.0f ? s.recent_hits.erase(it) : std::next(it);
    }

    // This frame's speeds near the player, and the player's own a frame ago.
    DetectMemory& m = *memory;
    const float previous_speed = m.previous_speed;
    m.velocities.clear();
    std::optional<glm::vec3> centre;
    if (const std::optional<eng::Entity> seen = player->vehicle ? player->vehicle : player->body) {
        if (const eng::GlobalTransform* at = transforms.get(*seen)) centre = at->translation();
    }
    float speed_now = 0.0f;
    near.each([&](eng::Entity e, const eng::GlobalTransform& at, const eng::LinearVelocity& v) {
        if (player->vehicle && e == *player->vehicle) speed_now = glm::length(v.value);
        if (centre && glm::distance(at.translation(), *centre) < kNearPlayer) m.velocities.emplace_back(e, v.value);
    });
    std::sort(m.velocities.begin(), m.velocities.end(),
              [](const auto& a, const auto& b) { return a.first.bits() < b.first.bits(); });
    m.previous_speed = speed_now;
    const FrameVelocities frame{m.velocities, {}};
    const std::unordered_map<eng::Entity, glm::vec3> kept;  // everything is in this frame's table
    const auto velocity_of = [&](eng::Entity e) {
        const eng::LinearVelocity* v = frame.get(e);
        return v ? v->value : glm::vec3(0.0f);
    };

    SplitMix64 rng{eng::saturating_cast<std::uint64_t>(time->elapsed_secs() * 5113.0f) ^ 0x9E3779B97F4A7802ull};
    for (const common::Hit& hit : hits.read()) {
        const bool on_foot = player->body && hit.target == *player->body;
        if (!on_foot && !(player->vehicle && hit.target == *player->vehicle)) continue;
        if (!(hit.strength >= kLeastStrength) || !hit.by) continue;
        const eng::Entity by = *hit.by;
        if (s.recent_hits.contains(by) || (player->vehicle && by == *player->vehicle)) continue;
        auto found = culprits.get(by);
        if (!found) continue;
        auto& [culprit, vehicle, ai, at] = *found;
        if (vehicle.controller != vehicles::kNonPlayer || ai.abandoned || vehicle.wrecked) continue;

        const glm::vec3 n = flat_unit(hit.dir);
        const glm::vec3 forward = flat_unit(axis(at, glm::vec3(0.0f, 0.0f, -1.0f)));
        if (!(glm::dot(forward, n) >= kFacing)) continue;
        const float into = glm::dot(velocity_of(culprit), n);
        if (!(into >= kLeastSpeed)) continue;
        if (!on_foot) {
            if (player_velocity_against(*player, kept, frame, n) > kPlayerShare * into) continue;
            const eng::GlobalTransform* mine = transforms.get(*player->vehicle);
            const bool facing = mine && flat_z_axis_dot(n, *mine) > 0.5f;
            if (facing && previous_speed > into && previous_speed > 4.0f) continue;
        }
        s.recent_hits[culprit] = kCooldown;

        // The decision draw is taken from the stream only by a culprit that runs.
        SplitMix64 peek = rng;
        const float u = peek.next_unit();
        const glm::vec3 p = at.translation();
        const float bubble = vehicle.half_extents.y + kCarSay;
        commands.entity(culprit).remove<Distracted>();
        if (u < (on_foot ? kRunsOnFoot : kRunsInCar)) {
            rng = peek;
            ai.cruise_speed = 25.0f + 5.0f * rng.next_unit();
            ai.pull_over_timer = 0.0f;
            commands.entity(culprit).insert(HitAndRun{});
            says.write(line(culprit, SpeakerKind::HitRun, Topic::Flee, bubble));
            sounds.write(common::PlaySfx{p, 0.6f, 1.0f, common::Sfx::Whoosh});
            notices.write(common::Notify{"HIT AND RUN! CATCH THEM!", 1});
            posts.write(feed::Post{"somebody just did a hit and run. in broad daylight. unbelievable"});
            if (!s.hint_shown) {
                s.hint_shown = true;
                notices.write(common::Notify{
                    "Hit and run! Stay right on their tail (or give them a nudge) and they'll pay up. The red dot on "
                    "the map is them.",
                    2});
            }
            if (const auto witness = nearest_witness(walkers, p, p))
                says.write(line(std::get<0>(*witness), SpeakerKind::Witness, Topic::SawHitRun, 2.3f));
            if (const auto cop = nearest_police_car(police, p, p, culprit)) {
                const eng::Entity car = std::get<0>(*cop);
                commands.entity(car).insert(PursueNpc{culprit});
                says.write(line(car, SpeakerKind::Cop, Topic::Pursue, 2.4f));
            }
        } else {
            ai.pull_over_timer = 4.0f;
            const std::int64_t amount = sorry_amount(on_foot, hit.strength);
            says.write(line(culprit, SpeakerKind::Driver, on_foot ? Topic::SorryWalker : Topic::Sorry, bubble));
            earnings.write(economy::Earn{on_foot ? "SORRY MONEY" : "THEY SAID SORRY", p, amount, false});
        }
    }
}

}  // namespace hitrun
