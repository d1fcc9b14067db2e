#include "thrills/thrills.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/numeric.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/vehicle.h"

namespace thrills {
namespace {

constexpr float kSlowest = 16.5f;         // m/s over the ground: 59.4 km/h
constexpr float kReachSquared = 400.0f;   // within 20 m on the ground plane
constexpr float kHeightBand = 3.0f;       // a bridge over or under is no pass
constexpr std::int64_t kLeastPay = 5;

using Watched = NearMissWatch::Entry;

Watched* find(NearMissWatch& watch, eng::Entity e) {
    const auto it = std::find_if(watch.entries.begin(), watch.entries.end(),
                                 [e](const Watched& w) { return w.vehicle == e; });
    return it == watch.entries.end() ? nullptr : &*it;
}

void forget_everything(NearMissWatch& watch) {
    watch.entries.clear();
    watch.seen.clear();
}

// A vehicle that touched the player's (either way round) pays nothing when it drops behind.
void mark_touched(eng::MessageReader<common::Hit>& hits, eng::Entity mine, NearMissWatch& watch) {
    for (const common::Hit& hit : hits.read()) {
        if (!hit.by) continue;
        eng::Entity other;
        if (*hit.by == mine) other = hit.target;
        else if (hit.target == mine) other = *hit.by;
        else continue;
        if (Watched* w = find(watch, other)) w->touched = true;
    }
}

// Fixed-wing aircraft fly past everything; that is no thrill.
bool qualifies(const vehicles::Vehicle& v) {
    return v.kind != vehicles::VehicleKind::WashingMachine && v.kind != vehicles::VehicleKind::PrivateJet &&
           !v.wrecked;
}

// The player's figures for this frame.
struct Pass {
    glm::vec3 position{0.0f};
    glm::vec2 heading{0.0f};  // unit, over the ground
    float half_width = 0.0f;
    float half_length = 0.0f;
    float kmh = 0.0f;
    float pitch = 1.0f;
};

struct Outbox {
    eng::MessageWriter<economy::Earn>& earnings;
    eng::MessageWriter<common::PlaySfx>& sounds;
    economy::Stats& stats;
};

void pay(const Watched& w, glm::vec3 at, const Pass& pass, Outbox& out) {
    std::string reason = w.closest < kTooNearBelow ? "NEAR MISS (TOO NEAR)" : "NEAR MISS";
    out.earnings.write(economy::Earn{std::move(reason), at + glm::vec3(0.0f, 1.5f, 0.0f),
                                     near_miss_amount(w.closest, pass.kmh), true});
    out.sounds.write(common::PlaySfx{at, 0.55f, pass.pitch, common::Sfx::Whoosh});
    if (out.stats.nearmisses < std::numeric_limits<std::uint32_t>::max()) ++out.stats.nearmisses;
}

// Watches one vehicle near the player's: how close it comes while alongside, and the pay
// once it has dropped behind.
void watch_vehicle(eng::Entity e, glm::vec3 at, const vehicles::Vehicle& v, const Pass& pass, NearMissWatch& watch,
                   Outbox& out) {
    const glm::vec3 d = at - pass.position;
    if (d.x * d.x + d.z * d.z > kReachSquared || std::abs(d.y) > kHeightBand) return;
    watch.seen.push_back(e);
    const glm::vec2 u = pass.heading;
    const float along = u.x * d.x + u.y * d.z;
    const float hw = v.half_extents.x, hl = v.half_extents.z;
    if (along > -(std::max(hw, hl) + pass.half_length + 0.5f)) {
        if (along >= pass.half_length + hl + 1.0f) return;  // still ahead
        const float clearance = std::abs(u.x * d.z - u.y * d.x) - pass.half_width - std::min(hw, hl);
        Watched* w = find(watch, e);
        if (!w) w = &watch.entries.emplace_back(Watched{e, std::numeric_limits<float>::max(), false});
        w->closest = std::fmin(w->closest, clearance);
        return;
    }
    Watched* w = find(watch, e);
    if (!w) return;
    const Watched passed = *w;
    *w = watch.entries.back();
    watch.entries.pop_back();
    if (!passed.touched && passed.closest < kPaysBelow) pay(passed, at, pass, out);
}

void detect_near_misses(
    std::optional<eng::Res<player::PlayerState>> player,
    eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&, const vehicles::Vehicle&> drivers,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const vehicles::Vehicle&> vehicles,
    eng::MessageReader<common::Hit> hits, eng::MessageWriter<economy::Earn> earnings,
    eng::MessageWriter<common::PlaySfx> sounds, eng::ResMut<economy::Stats> stats, eng::Local<NearMissWatch> watch) {
    const std::optional<eng::Entity> mine = player ? (*player)->vehicle : std::nullopt;
    if (!mine) {
        hits.clear();
        forget_everything(*watch);
        return;
    }
    mark_touched(hits, *mine, *watch);

    const auto found = drivers.get(*mine);
    if (!found) {
        forget_everything(*watch);
        return;
    }
    const auto& [at, velocity, car] = *found;
    const glm::vec2 ground(velocity.value.x, velocity.value.z);
    const float speed = glm::length(ground);
    if (!(speed >= kSlowest) || !qualifies(car)) {
        forget_everything(*watch);
        return;
    }
    Pass pass;
    pass.position = at.translation();
    pass.heading = ground / speed;
    pass.half_width = car.half_extents.x;
    pass.half_length = car.half_extents.z;
    pass.kmh = speed * 3.6f;
    pass.pitch = std::min(pass.kmh / 400.0f, 0.5f) + 0.9f;

    Outbox out{earnings, sounds, *stats};
    watch->seen.clear();
    // Room for every car about at once (traffic keeps a few dozen near), taken once.
    if (watch->seen.capacity() < 64) {
        watch->seen.reserve(64);
        watch->entries.reserve(64);
    }
    vehicles.each([&](eng::Entity e, const eng::GlobalTransform& t, const vehicles::Vehicle& v) {
        watch_vehicle(e, t.translation(), v, pass, *watch, out);
    });
    const std::vector<eng::Entity>& seen = watch->seen;
    std::erase_if(watch->entries, [&](const Watched& w) {
        return std::find(seen.begin(), seen.end(), w.vehicle) == seen.end();
    });
}

}  // namespace

std::int64_t near_miss_amount(float closest, float kmh) {
    const float bonus = (kmh - 50.0f) * 0.25f;
    return std::max(eng::round_to<std::int64_t>((kPaysBelow - std::max(closest, 0.0f)) * 30.0f + bonus), kLeastPay);
}

void ThrillsPlugin::build(eng::App& app) const {
    app.add_systems(eng::Update,
                    eng::systems<detect_near_misses>().run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace thrills
