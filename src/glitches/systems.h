#pragma once
// The layer's systems, for its plugin and its tests.
#include <glm/gtc/constants.hpp>

#include <optional>
#include <vector>

#include "camera/camera.h"
#include "characters/animation.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "glitches/console.h"
#include "glitches/glitches.h"
#include "menu_state/menu_state.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicles/vehicle.h"
#include "say/say.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace glitches {

template <typename T>
using Opt = std::optional<eng::Res<T>>;

// ---- hotfixes and the mods they bend
void run_hotfixes(eng::MessageReader<StartHotfix> starts, eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches,
                  Opt<player::PlayerState> player, Opt<worldgen::IslandLayout> layout, Opt<GlitchAssets> assets,
                  Opt<characters::CharacterAssets> people, eng::Query<const eng::GlobalTransform&> placed,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<FeatureSeen> seen, eng::Commands commands);
void apply_character_mods(eng::Res<economy::Stats> stats, eng::Res<Glitches> glitches,
                          eng::ResMut<characters::CharacterMods> mods);

// ---- known issues
void spot_glitched_characters(
    eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<characters::TPose>, eng::With<npc::Pedestrian>,
               eng::Without<SeenT>>
        posed,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const Helicopter&, eng::Without<SeenH>> flying,
    eng::Query<eng::Entity, const eng::GlobalTransform&, const characters::Noodle&, eng::Without<SeenN>> noodles,
    eng::Commands commands, eng::MessageWriter<FeatureSeen> seen, eng::MessageWriter<common::GameEvent> events,
    eng::Local<float> timer);
void record_found_issues(eng::MessageReader<FeatureSeen> seen, eng::ResMut<economy::Stats> stats,
                         eng::ResMut<Glitches> glitches, eng::MessageWriter<economy::Earn> earnings,
                         eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices);
void show_issue_cards(eng::Res<eng::RealTime> real, eng::ResMut<Glitches> glitches,
                      eng::Res<economy::Stats> stats, Opt<menu::MenuState> menu,
                      eng::Query<eng::Mut<eng::Visibility>, eng::Mut<eng::ui::Node>, eng::Mut<eng::ui::BorderColor>,
                                 eng::Mut<eng::ui::UiTransform>, eng::With<ToastRoot>, eng::Without<GlitchBar>>
                          cards,
                      eng::Query<const ToastLine&, eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>> lines,
                      eng::Query<const GlitchBar&, eng::Mut<eng::Visibility>, eng::Mut<eng::ui::Node>,
                                 eng::Mut<eng::ui::BackgroundColor>, eng::Without<ToastRoot>>
                          bars,
                      eng::Local<std::uint32_t> frame);
void spawn_glitch_ui(eng::Commands commands);

// ---- the player's flop and what he hits
using FlopBodies = eng::Query<const eng::LinearVelocity&, const eng::GlobalTransform&, const characters::Ragdoll*,
                              const Helicopter*>;
void tactical_flop(Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus,
                   Opt<player::PlayerState> player, Opt<camera::CamRig> rig, FlopBodies bodies,
                   eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::GameEvent> events,
                   eng::MessageWriter<FeatureSeen> seen);
void measure_flop(eng::Res<eng::Time> time, Opt<player::PlayerState> player, eng::ResMut<Glitches> glitches,
                  eng::Query<const eng::GlobalTransform&, const characters::Ragdoll*> bodies,
                  eng::MessageWriter<common::GameEvent> events);
void make_noodles(eng::Res<economy::Stats> stats, eng::Res<characters::CharacterMods> mods,
                  eng::Query<eng::Entity, const eng::LinearVelocity&, eng::With<characters::Character>,
                             eng::Without<characters::Ragdoll>, eng::Without<characters::Noodle>,
                             eng::Changed<eng::LinearVelocity>>
                      movers,
                  eng::Commands commands);
void duplicate_cows(eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                    eng::ResMut<Glitches> glitches, eng::Res<economy::Stats> stats, Opt<props::PropAssets> assets,
                    eng::Query<const eng::LinearVelocity*, const eng::Transform&, eng::With<props::Cow>> cows,
                    eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<FeatureSeen> seen);

// ---- glitched people
using PosedPedestrians = eng::Query<eng::Entity, characters::TPose*, const Helicopter*, const characters::Ragdoll*,
                                    eng::With<npc::Pedestrian>>;
using PosedPlayers = eng::Query<eng::Entity, characters::TPose&, const characters::Ragdoll*, eng::With<player::Player>,
                                eng::Without<npc::Pedestrian>>;
void tpose_pedestrians(eng::Res<eng::Time> time, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                       PosedPedestrians people, PosedPlayers players, eng::Commands commands,
                       eng::MessageWriter<npc::Say> says);
using Helicopters = eng::Query<eng::Entity, Helicopter&, characters::Character&, eng::LinearVelocity&,
                               const eng::GlobalTransform&, const characters::Ragdoll*>;
void fly_helicopters(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout,
                     Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus, Opt<camera::CamRig> rig,
                     Opt<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                     Helicopters flyers, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::HoldSfx> held,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<economy::Earn> earnings);

// ---- wheels
void build_glitch_assets(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                         std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials);
void release_wheels(eng::Query<eng::Entity, const RunawayWheel&, eng::Added<RunawayWheel>, eng::Without<Sentient>> loose,
                    eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                    Opt<characters::CharacterAssets> people, eng::Commands commands);
using LivingWheels = eng::Query<eng::Entity, Sentient&, const RunawayWheel&, const eng::Position&, eng::Rotation&,
                                eng::LinearVelocity&, eng::AngularVelocity&>;
void run_free_range_wheels(eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches, Opt<player::PlayerState> player,
                           eng::Query<const eng::GlobalTransform&, eng::Without<Sentient>> placed,
                           eng::Query<const characters::Ragdoll*, const Helicopter*> states, LivingWheels wheels,
                           eng::Commands commands, eng::MessageWriter<FeatureSeen> seen,
                           eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<common::Notify> notices,
                           eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds);

// ---- the kraken
struct KrakenCandidate {
    float distance = 0.0f;
    std::uint32_t order = 0;  // as the query found it, for ties
    eng::Entity entity;
};
using KrakenScratch = std::vector<KrakenCandidate>;
using KrakenPrey = eng::Query<eng::Entity, const eng::RigidBody&, const eng::GlobalTransform&, const props::Cow*,
                              const npc::Pedestrian*, const npc::TrafficAi*, const vehicles::Vehicle*,
                              eng::Without<KrakenGrip>>;
void schedule_kraken(eng::Res<eng::Time> time, eng::Res<economy::Stats> stats, Opt<player::PlayerState> player,
                     eng::ResMut<Glitches> glitches, eng::Query<const eng::GlobalTransform&> placed, KrakenPrey prey,
                     eng::Commands commands, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::Local<KrakenScratch> scratch);
using Gripped = eng::Query<eng::Entity, KrakenGrip&, const eng::GlobalTransform&, eng::LinearVelocity*,
                           eng::AngularVelocity*, const props::Cow*, const characters::Character*>;
void run_kraken_grip(eng::Res<eng::Time> time, eng::ResMut<Glitches> glitches, Opt<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&> placed, Gripped gripped, eng::Commands commands,
                     eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects,
                     eng::MessageWriter<common::GameEvent> events, eng::MessageWriter<FeatureSeen> seen);

// ---- the developer console
void console_input(eng::MessageReader<eng::KeyboardInput> keys, std::optional<eng::ResMut<menu::MenuState>> menu,
                   eng::ResMut<Glitches> glitches, eng::ResMut<economy::Stats> stats, Opt<player::PlayerState> player,
                   Opt<worldgen::IslandLayout> layout, Opt<props::PropAssets> props, Opt<GlitchAssets> assets,
                   Opt<characters::CharacterAssets> people, ConsolePlaced placed, ConsolePedestrians pedestrians,
                   ConsoleCows cows, ConsoleRagdolls ragdolls, eng::Commands commands,
                   eng::MessageWriter<FeatureSeen> seen, eng::MessageWriter<common::Notify> notices,
                   eng::MessageWriter<events::TriggerEvent> world_events, eng::MessageWriter<StartHotfix> hotfixes,
                   eng::MessageWriter<EnterDevRoom> trips, eng::Local<bool> was_open);
void draw_console(Opt<menu::MenuState> menu, eng::Res<Glitches> glitches, eng::Res<eng::RealTime> real,
                  eng::Query<eng::Mut<eng::Visibility>, eng::With<ConsoleRoot>> roots,
                  eng::Query<eng::Mut<eng::ui::Text>, eng::With<ConsoleText>> texts, eng::Local<std::string> scratch);

// ---- the noclip trial
// The walking direction: the move keys turned by the camera's yaw, unit length; zero for none.
glm::vec3 noclip_direction(glm::vec2 move, float yaw);
// Whether `point` lies strictly inside the grid box of the voxel body placed at `placed`.
bool strictly_inside(const voxel::VoxelBody& body, const eng::GlobalTransform& placed, glm::vec3 point);
// The first free spot for the player's capsule 1 m to 12 m along `d`, in half-metre steps.
std::optional<glm::vec3> noclip_exit(const eng::PhysicsWorld& physics, glm::vec3 p, glm::vec3 d,
                                     const eng::QueryFilter& filter, std::vector<eng::OverlapHit>& hits);
struct NoclipScratch {
    eng::QueryFilter filter;
    std::vector<eng::OverlapHit> hits;
};
using NoclipBodies =
    eng::Query<const eng::Position&, const eng::LinearVelocity&, const characters::Ragdoll*, const Helicopter*>;
using NoclipWalls = eng::Query<const voxel::VoxelBody&, const eng::GlobalTransform&>;
void run_noclip_trial(eng::Res<eng::Time> time, Opt<player::PlayerState> player, Opt<camera::CamRig> rig,
                      Opt<common::UiFocus> focus, eng::Res<economy::Stats> stats, eng::ResMut<Glitches> glitches,
                      Opt<eng::PhysicsWorld> physics, NoclipBodies bodies, NoclipWalls walls, eng::Commands commands,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<FeatureSeen> seen,
                      eng::MessageWriter<common::GameEvent> events, eng::Local<NoclipScratch> scratch);

}  // namespace glitches
