#pragma once
// The street answers the player's driving: a knocked parked car howls under a blinking
// orange light, and people on the pavement shout at the player's car as it rolls past.
// The systems stand apart from the plugin so that tests can run each one alone.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "brawl_state/brawl_state.h"
#include "chase_state/chase_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/pedestrians.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "vehicles/vehicle.h"

namespace reactions {

// On a vehicle while its alarm sounds. The light is lit while `blinks` is even.
struct CarAlarm {
    eng::Entity light;
    float left = 9.0f;   // s of alarm remaining
    float blink = 0.0f;  // s until the light toggles
    std::uint32_t blinks = 0;
};

// Paces the drive-by comments; lives for the run, not saved.
struct DriveByState {
    std::uint64_t rng = 0x9e3779b921a752b9ull;
    float cooldown = 6.0f;  // s before the next try
};

inline constexpr float kAlarmSeconds = 9.0f;
inline constexpr float kBlinkSeconds = 0.4f;
inline constexpr float kAlarmLumens = 150000.0f;
inline constexpr std::int64_t kAlarmPay = 5;

// Whether a car of this kind has an alarm at all.
bool has_alarm(vehicles::VehicleKind kind);
// What the alarmed car's bubble shouts.
std::string_view siren_text(vehicles::VehicleKind kind);
// What people shout at a car of this kind as it passes.
std::span<const std::string_view> ride_shouts(std::uint8_t kind);

// The drive-by generator's draws: a unit number, and a whole 64-bit one.
float draw_unit(std::uint64_t& rng);
std::uint64_t draw_whole(std::uint64_t& rng);

// The topic of a stored line a passer-by says about the player's car, before the kind's
// shouts and the ride remark: the wanted level, then the siren, then a wreck; none otherwise.
std::optional<std::uint8_t> serious_topic(float wanted_stars, bool siren, float health, float engine_health);

using AlarmCandidates = eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, eng::Without<CarAlarm>>;
using StandingPeople = eng::Query<eng::Entity, const npc::Pedestrian&, const eng::GlobalTransform&,
                                  eng::Without<characters::Ragdoll>>;

void trigger_car_alarms(eng::MessageReader<vehicles::VehicleImpact> impacts, eng::Res<player::PlayerState> player,
                        AlarmCandidates vehicles, eng::Query<const eng::GlobalTransform&> places,
                        StandingPeople pedestrians, eng::ResMut<economy::Stats> stats, eng::MessageWriter<npc::Say> says,
                        eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
                        eng::Commands commands, eng::Local<std::vector<eng::Entity>> handled);

void tick_car_alarms(eng::Res<eng::Time> time, eng::Query<eng::Entity, CarAlarm&, const vehicles::Vehicle&> alarms,
                     eng::Query<eng::PointLight&> lights, eng::MessageWriter<common::HoldSfx> held,
                     eng::Commands commands);

using Passersby = eng::Query<eng::Entity, npc::Pedestrian&, npc::PedNav*, characters::Character&,
                             const eng::GlobalTransform&, eng::Without<characters::Ragdoll>,
                             eng::Without<brawl::Brawler>>;

void drive_by_comments(eng::Res<eng::Time> time, eng::ResMut<DriveByState> state, eng::Res<player::PlayerState> player,
                       std::optional<eng::Res<chase::Wanted>> wanted,
                       eng::Query<const vehicles::Vehicle&, const eng::LinearVelocity&, const eng::GlobalTransform&> vehicles,
                       Passersby pedestrians, eng::MessageWriter<npc::Say> says);

struct ReactionsPlugin {
    void build(eng::App& app) const;
};

}  // namespace reactions
