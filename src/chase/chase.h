#pragma once
// The chase: offences raise the wanted level, the pursuit director runs the chase it starts
// (sight, fading, arrest, escape) and sends the police back to traffic once nobody is wanted.
// The level itself and the pursuit mark live in `chase_state`, for the readers that need
// nothing else.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "camera/camera.h"
#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "chatter/say.h"
#include "common/common.h"
#include "crime_state/crime_state.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "job_request/job_request.h"
#include "landmarks/landmarks.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "races/races.h"
#include "sky/sky.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace chase {

// ---- offences ----------------------------------------------------------------------------

// An offence on its way to the police through a witness's phone.
struct PoliceReport {
    float timer = 0.0f;  // until it arrives
    float amount = 0.0f;
    glm::vec3 place{0.0f};
    const char* name = "";
};

// What the offence watch keeps between frames: at most three reports pending, the victims
// that cannot give another offence yet, and when speeding counts again.
struct OffenceWatch {
    static constexpr std::size_t kMaxReports = 3;
    std::array<PoliceReport, kMaxReports> reports{};
    std::size_t pending = 0;
    std::vector<std::pair<eng::Entity, float>> cooldowns;
    float speeding_timer = 0.0f;
};

// Turns the player's misdeeds into stars, at once when a police car sees them, later when a
// witness phones them in, or never.
void detect_offences(
    eng::Res<eng::Time> time, std::optional<eng::Res<player::PlayerState>> player,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::MessageReader<common::Hit> hits,
    eng::MessageReader<common::Punch> punches, eng::MessageReader<common::CarJacked> carjacks,
    eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, const eng::GlobalTransform&, const eng::LinearVelocity*,
               const Chaser*>
        vehicles,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const police::Officer*, const crime::Thief*,
               const brawl::Brawler*, eng::With<npc::Pedestrian>>
        people,
    eng::Query<eng::Entity, eng::With<police::Officer>> officers, eng::ResMut<Wanted> wanted,
    std::optional<eng::Res<races::Races>> trials, eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<npc::Say> say,
    eng::MessageWriter<common::Notify> notify, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<common::PlaySfx> sfx, eng::Local<OffenceWatch> watch);

// ---- the pursuit director --------------------------------------------------------------

// The land of an x coordinate: 0 the island, then the lands beyond it to the east.
std::uint8_t land_of(float x);

// How well the police see, 0.2 to 1: the time of day (a fraction of the day), fog and the
// sky's dimming (both 0 to 1).
float police_visibility(float time_of_day, float fog, float dimming);

// Why the police cannot see the player at `position`: "UNDER WATER", "UNDER COVER", or none.
const char* hide_reason(const eng::PhysicsWorld& physics, glm::vec3 position, bool on_foot);

// Where the police look from and how far they see this frame.
struct PoliceView {
    glm::vec3 eye{0.0f};  // the player's position raised by a metre
    float range = 0.0f;
    float close = 0.0f;   // nearer than this they see through anything
    bool hidden = false;  // the player found a hiding place
    const eng::PhysicsWorld* physics = nullptr;
};

// Whether the police car at `car_position` sees the player.
bool police_can_see(const PoliceView& view, glm::vec3 car_position);

// A car the nearest-pursuer search walks: where it is and whether it may count.
struct Pursuer {
    eng::Entity entity;
    glm::vec3 at{0.0f};
    bool police = false;
    bool wrecked = false;
};

// The rest of the search for the police chaser nearest to `point`, after the caller has
// found the first usable one (`best`): a car replaces it only when strictly nearer.
std::pair<eng::Entity, float> nearest_pursuer(std::span<const Pursuer> rest, glm::vec3 point,
                                              std::pair<eng::Entity, float> best);

// The fine of an arrest, in dollars: grows with the arrests before (`busted_before`), the
// money and the level; halved for coming quietly; never more than the money.
std::int64_t arrest_fine(std::uint32_t busted_before, std::int64_t money, std::uint8_t level,
                         std::uint8_t difficulty, bool surrendered);

// "for the first time", ..., "for the 4th time".
std::string arrest_ordinal(std::uint32_t arrests);

// The closing notices of a chase of 30 s or more, and the longest-chase record.
void chase_summary(const Wanted& wanted, economy::Stats& stats, bool escaped,
                   eng::MessageWriter<common::Notify>& notify);

// What the director keeps for the whole run.
struct DirectorMemory {
    bool help_shown = false;
    std::uint64_t donut_rng = 0;
    std::vector<Pursuer> pursuers;  // this frame's, reused
};

// Runs the chase: sight, fading, giving up, arrest, escape, and the release of the police.
void direct_pursuit(
    eng::Res<eng::Time> time, std::optional<eng::ResMut<player::PlayerState>> player,
    std::optional<eng::Res<sky::TimeOfDay>> clock, std::optional<eng::Res<sky::Weather>> weather,
    std::optional<eng::Res<sky::SkyTint>> tint, std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
    std::optional<eng::Res<common::UiFocus>> focus, std::optional<eng::Res<landmarks::LandmarkSites>> sites,
    std::optional<eng::Res<worldgen::IslandLayout>> layout, std::optional<eng::Res<eng::PhysicsWorld>> physics,
    std::optional<eng::ResMut<camera::CamRig>> rig, std::optional<eng::Res<characters::CharacterAssets>> assets,
    eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>, const eng::GlobalTransform&, const eng::LinearVelocity*,
               vehicles::VehicleInput*, npc::TrafficAi*, const Chaser*>
        vehicles,
    eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::With<player::Player>> bodies,
    eng::ResMut<Wanted> wanted, eng::ResMut<economy::Stats> stats, eng::Commands commands,
    eng::MessageWriter<npc::Say> say, eng::MessageWriter<common::PlaySfx> sfx,
    eng::MessageWriter<common::Notify> notify, eng::MessageWriter<feedback::Stamp> stamp,
    eng::MessageWriter<economy::Earn> earn, eng::MessageWriter<common::GameEvent> events,
    eng::MessageWriter<careers::JobRequest> jobs, eng::Local<DirectorMemory> memory);

struct ChasePlugin {
    void build(eng::App& app) const;
};

}  // namespace chase
