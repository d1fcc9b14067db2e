#pragma once
// How people and traffic answer what happens to them: knock-downs, drivers who lose their
// car, answers to the player's horn, jam reports and witnesses of the player's deeds. The
// systems stand apart from the plugin so that tests can run each one alone.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "vehicles/vehicle.h"

namespace npc {

// The people a blow may throw; officers cry out as the police do.
using KnockablePedestrians = eng::Query<Pedestrian&, const eng::GlobalTransform&, const police::Officer*>;
// The player's character on foot, and whether it is tumbling already.
using KnockablePlayer = eng::Query<const characters::Ragdoll*, eng::With<player::Player>>;

// What `knock_down` needs from its caller, for one frame.
struct KnockDown {
    KnockablePedestrians& pedestrians;
    KnockablePlayer& player;
    SplitMix64& generator;
    eng::Commands& commands;
    eng::MessageWriter<Say>& says;
    eng::MessageWriter<common::PlaySfx>& sounds;
    eng::MessageWriter<common::SpawnFx>& effects;
    eng::MessageWriter<common::Notify>& notices;
    // The player's ragdoll arrives with the commands, after every hit of this frame: one
    // crash sends a hit per contact, and the player is thrown once.
    bool player_thrown = false;
};

// Throws `person` the way `direction` (a unit vector) points, as a blow at `speed` m/s would:
// a pedestrian at most once a second, the player only above 7 m/s; anybody else stays put.
void knock_down(KnockDown& context, eng::Entity person, glm::vec3 direction, float speed);

// Vehicle hits above 3.5 m/s and every punch, passed to `knock_down`.
void knock_down_struck(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits,
                       eng::MessageReader<common::Punch> punches, KnockablePedestrians pedestrians,
                       KnockablePlayer player, eng::Commands commands, eng::MessageWriter<Say> says,
                       eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                       eng::MessageWriter<common::Notify> notices);

// The driver of a traffic vehicle somebody took gets out on the right and walks off, complaining.
void eject_jacked_drivers(
    eng::Res<eng::Time> time, eng::MessageReader<common::CarJacked> jacked,
    eng::Query<const TrafficAi&, const eng::GlobalTransform&, const vehicles::Vehicle&> traffic,
    std::optional<eng::Res<characters::CharacterAssets>> assets, eng::Commands commands,
    eng::MessageWriter<Say> says);

// Traffic ahead of the player's vehicle pulls over, honks back or ignores the player's horn.
void answer_horn(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<eng::Entity, TrafficAi&, const eng::GlobalTransform&, const vehicles::Vehicle&> traffic,
                 eng::MessageWriter<Say> says, eng::MessageWriter<common::PlaySfx> sounds);

// Every 2 s: the traffic stuck near the player, as a happening and, when it grows to four
// cars or more, a notice. Also runs the event boost down.
void report_traffic_jams(eng::Res<eng::Time> time, eng::ResMut<NpcDirector> director,
                         eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                         eng::Query<const TrafficAi&, const eng::GlobalTransform&> traffic,
                         eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                         eng::Local<std::uint32_t> last_count);

// The pedestrians a deed of the player's happens near remember it; the nearest may remark on it.
// Police officers are no witnesses, and a brawler has eyes only for the fight.
using Bystanders = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<Pedestrian>, eng::Without<police::Officer>,
                              eng::Without<brawl::Brawler>>;

struct WitnessClock {
    float last_remark = 0.0f;
};

void note_witnesses(eng::Res<eng::Time> time, eng::MessageReader<common::GameEvent> events,
                    eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                    Bystanders bystanders, eng::ResMut<chatter::ChatterState> chatter_state,
                    eng::MessageWriter<Say> says, eng::Local<WitnessClock> clock);

// Registers the reaction systems on the NPC plugin's app.
void add_reactions(eng::App& app);

}  // namespace npc
