// The pad tour, the first take-off's help and the rotors' sound, and the plugin.
#include <bit>
#include <cmath>

#include "common/common.h"
#include "heli/heli.h"

namespace heli {
namespace {

constexpr float kSettledSpeed = 2.0f;   // m/s: slower than this on the skids counts as landed
constexpr float kPadReach = 6.5f;       // horizontally from the pad's point
constexpr float kPadHeadroom = 4.0f;    // vertically
constexpr float kRotorHeard = 0.05f;
constexpr glm::vec4 kPadYellow{0.95f, 0.75f, 0.1f, 1.0f};

bool is_helicopter(const vehicles::Vehicle& v) { return v.kind == vehicles::VehicleKind::Helicopter; }

}  // namespace

void pay_touchdowns(eng::Res<player::PlayerState> player,
                    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                    eng::Query<const Pad&> pads, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<economy::Earn> earn, eng::MessageWriter<common::Notify> notify,
                    eng::MessageWriter<feedback::Stamp> stamp) {
    if (!player->vehicle) return;
    const auto found = vehicles.get(*player->vehicle);
    if (!found) return;
    const auto& [vehicle, at, velocity] = *found;
    if (!is_helicopter(vehicle) || vehicle.grounded_wheels == 0 || !(glm::length(velocity.value) <= kSettledSpeed)) return;
    const glm::vec3 here = at.translation();
    pads.each([&](const Pad& pad) {
        if (pad.index >= 32) return;
        const std::uint32_t bit = 1u << pad.index;
        if ((stats->heli_pads & bit) != 0) return;
        const glm::vec2 off{here.x - pad.point.x, here.z - pad.point.z};
        if (!(glm::length(off) <= kPadReach) || !(std::abs(here.y - pad.point.y) <= kPadHeadroom)) return;
        stats->heli_pads |= bit;
        const auto visited = static_cast<std::uint32_t>(std::popcount(stats->heli_pads));
        stamp.write({std::string{kTouchdown}, kPadYellow});
        earn.write({pad_reason(visited), here, kPadPay, false});
        if (visited == kPadCount) notify.write({std::string{kEveryPad}, 0});
    });
}

void count_take_offs(eng::Res<player::PlayerState> player, eng::Query<const vehicles::Vehicle&> vehicles,
                     eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notify,
                     eng::Local<bool> airborne_last) {
    const vehicles::Vehicle* vehicle = player->vehicle ? vehicles.get(*player->vehicle) : nullptr;
    if (!vehicle) {
        *airborne_last = false;
        return;
    }
    // In another vehicle the flag keeps what the helicopter left it at.
    if (!is_helicopter(*vehicle)) return;
    const bool airborne = vehicle->grounded_wheels == 0;
    if (airborne && !*airborne_last) {
        if (stats->heli_flights == 0) notify.write({std::string{kFirstFlightHelp}, 2});
        ++stats->heli_flights;
    }
    *airborne_last = airborne;
}

void hum_rotors(eng::Query<eng::Entity, const vehicles::Vehicle&> vehicles, eng::MessageWriter<common::HoldSfx> sfx) {
    vehicles.each([&](eng::Entity e, const vehicles::Vehicle& v) {
        if (!is_helicopter(v) || !(v.throttle > kRotorHeard)) return;
        sfx.write({e, 0.35f + 0.65f * v.throttle, 0.55f + 0.55f * v.throttle, common::Sfx::HeliRotor});
    });
}

void HeliPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<spawn_helipads>());
    app.add_systems(eng::Update, eng::systems<pay_touchdowns, count_take_offs, hum_rotors, work_hook>()
                                     .in_set(common::UseBusy)
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace heli
