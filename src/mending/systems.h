#pragma once
// The module's per-frame systems, for its plugin and its tests.
#include <optional>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "feedback/feedback.h"
#include "terrain_parts/terrain_parts.h"
#include <functional>
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "loading/loading.h"
#include "mending/mending.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "planted/planted.h"
#include "props/props.h"
#include "save/save.h"
#include "say/say.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "terrain/terrain.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace mending {

void restore_crater_work(eng::ResMut<Mending> mending, std::optional<eng::Res<save::LoadedSave>> loaded,
                         eng::Res<worldgen::IslandLayout> layout, eng::Res<terrain::TerrainEdits> edits,
                         eng::Res<sky::TimeOfDay> clock, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);

void mark_new_road_craters(eng::Res<terrain::TerrainEdits> edits, eng::Res<worldgen::IslandLayout> layout,
                           eng::ResMut<Mending> mending, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands);

void apply_fill_requests(eng::MessageReader<FillCrater> requests, eng::ResMut<Mending> mending,
                         eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                         std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                         eng::ResMut<economy::Stats> stats, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                         eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds);

void run_road_crews(eng::Res<eng::Time> time, eng::MessageReader<common::Hit> hits, eng::ResMut<Mending> mending,
                    eng::ResMut<terrain::TerrainEdits> edits, eng::ResMut<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<loading::PristineGroundKinds>> pristine,
                    eng::Query<characters::Character&, eng::With<Worker>> workers, eng::ResMut<economy::Stats> stats,
                    eng::Res<player::PlayerState> player, std::optional<eng::Res<settings::Settings>> settings,
                    eng::Res<sky::TimeOfDay> clock, eng::Query<const eng::GlobalTransform&> positions,
                    std::optional<eng::Res<vehicles::VehicleModelCache>> cars,
                    std::optional<eng::Res<props::PropAssets>> props,
                    std::optional<eng::Res<characters::CharacterAssets>> people,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices,
                    eng::MessageWriter<common::SpawnFx> fx, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<feed::Post> posts);

void heal_open_ground(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> positions,
                      std::optional<eng::Res<settings::Settings>> settings, eng::Res<sky::TimeOfDay> clock,
                      eng::ResMut<Mending> mending, eng::ResMut<terrain::TerrainEdits> edits,
                      eng::ResMut<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<loading::PristineGroundKinds>> pristine, eng::Local<float> timer);

void drive_off(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player, eng::Res<worldgen::IslandLayout> layout,
               eng::Query<const eng::GlobalTransform&> positions,
               eng::Query<eng::Entity, DriveOff&, vehicles::Vehicle&, const eng::GlobalTransform&> leaving,
               eng::Commands commands);

void blink_beacons(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                   eng::Query<Beacon&, eng::Mut<eng::PointLight>> beacons,
                   eng::Query<eng::Mut<eng::Visibility>> lamps);

// ---- street props ----

// What the player's put-back keeps between frames.
struct HandState {
    std::optional<std::pair<eng::Entity, eng::Entity>> ghost;  // (prop, ghost)
    std::optional<std::pair<eng::Entity, bool>> examined;      // the held entity and whether it is away
    std::optional<eng::Handle<eng::StandardMaterial>> material;
    bool hint_shown = false;
};

struct PumpRecord {
    Home home;
    eng::Entity entity;
    std::optional<double> missing_since;
};

// What the props mender keeps between frames. The timer is a double: it only grows, and a
// float would stall after a few days of play.
struct PropMender {
    double timer = 0.0;
    bool homes_recorded = false;
    std::vector<PumpRecord> pumps;
    std::vector<std::uint8_t> log;
    std::size_t in_dutch_towns = 0;
    double last_post = 0.0;
};

// Nothing but `ignore` (and what `ground` calls ground) stands in the upright cylinder of radius
// 0.6 m from `at` to 3 m above it.
bool spot_is_free(const eng::PhysicsWorld& physics, glm::vec3 at, std::optional<eng::Entity> ignore,
                  const std::function<bool(eng::Entity)>& ground);

void put_it_back(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 eng::Query<const props::StreetProp&, const Home&, const eng::Position&, const eng::Rotation&,
                            const eng::Mesh3d&>
                     props_at,
                 eng::Query<eng::Transform&, eng::With<HomeGhost>> ghosts,
                 eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<economy::Stats> stats,
                 eng::Commands commands, eng::MessageWriter<feedback::Stamp> stamps,
                 eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> fx,
                 eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                 eng::Local<HandState> state);

void tend_street_props(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                       eng::Query<const eng::GlobalTransform&> positions,
                       std::optional<eng::Res<settings::Settings>> settings, eng::Res<Mending> mending,
                       eng::Res<sky::TimeOfDay> clock, eng::Res<worldgen::IslandLayout> layout,
                       eng::Res<terrain::TerrainEdits> edits,
                       eng::Query<eng::Entity, const props::StreetProp&, const eng::Transform&, const Home*,
                                  const Displaced*, const common::Breakable*, const common::Lifetime*,
                                  const eng::ChildOf*>
                           street,
                       std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       eng::Query<eng::Entity, eng::With<terrain::TerrainColliderChunk>> ground,
                       eng::Query<eng::Entity, eng::With<terrain::RoadSurface>> road_surfaces,
                       std::optional<eng::Res<props::PropAssets>> prop_assets, eng::Query<eng::Entity> alive,
                       eng::ResMut<economy::Stats> stats, eng::Commands commands,
                       eng::MessageWriter<feed::Post> posts, eng::Local<PropMender> local);

// ---- tow trucks ----

void dispatch_tow_trucks(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                         std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                         eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&> cars,
                         eng::Query<const eng::GlobalTransform&> positions, eng::Res<worldgen::IslandLayout> layout,
                         eng::ResMut<Mending> mending, eng::ResMut<economy::Stats> stats,
                         std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                         eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                         eng::MessageWriter<common::Notify> notices, eng::Local<float> timer);

void tow_wrecks(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                eng::Query<eng::Entity, Towed&, const vehicles::Vehicle&, eng::Position&, eng::Rotation&,
                           eng::LinearVelocity&, eng::AngularVelocity&, eng::Transform&>
                    wrecks,
                eng::Query<const eng::GlobalTransform&, const vehicles::Vehicle&, npc::TrafficAi*,
                           eng::Without<Towed>>
                    trucks,
                eng::Query<const eng::GlobalTransform&> positions, eng::Commands commands);

// ---- foresters ----

using TreeView = eng::Query<eng::Entity, const props::Tree&, const eng::Transform&, const eng::Mesh3d*,
                            const planted::Planted*>;

// Clears the fallen trees of `jobs` and stands a sapling where each flagged one grew; the
// number of saplings.
std::uint32_t plant_saplings(eng::Commands& commands, TreeView& trees,
                             std::span<const std::pair<eng::Entity, bool>> jobs, const props::PropAssets& assets,
                             props::TreeEdits& edits, const worldgen::IslandLayout& layout, double now,
                             std::uint8_t memory, eng::MessageWriter<common::SpawnFx>& fx);

void send_foresters(eng::Res<eng::Time> time, eng::Res<sky::TimeOfDay> clock,
                    std::optional<eng::Res<settings::Settings>> settings, eng::Res<player::PlayerState> player,
                    eng::Query<const eng::GlobalTransform&> positions, eng::Res<worldgen::IslandLayout> layout,
                    eng::Res<terrain::TerrainEdits> craters, std::optional<eng::Res<props::PropAssets>> prop_assets,
                    eng::ResMut<props::TreeEdits> tree_edits, TreeView trees,
                    eng::Query<characters::Character&, eng::With<Worker>> workers, eng::ResMut<Mending> mending,
                    eng::ResMut<economy::Stats> stats, std::optional<eng::Res<vehicles::VehicleModelCache>> models,
                    std::optional<eng::Res<characters::CharacterAssets>> people,
                    eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                    eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                    eng::MessageWriter<common::SpawnFx> fx, eng::Local<float> timer);

void grow_saplings(eng::Res<sky::TimeOfDay> clock, eng::Query<eng::Entity, const Sapling&, eng::Transform&> saplings,
                   eng::Commands commands, eng::Local<std::uint32_t> frames);

// ---- crater sights ----

struct SightState {
    float tick_timer = 0.0f;
    std::vector<Crater> visited;  // not saved: the counter rises again next game
};

void tend_crater_sights(eng::Commands commands, eng::Res<eng::Time> time, eng::ResMut<Mending> mending,
                        eng::Res<worldgen::IslandLayout> layout, eng::Res<terrain::TerrainEdits> edits,
                        eng::Res<sky::TimeOfDay> clock, eng::Res<player::PlayerState> player,
                        eng::Query<const eng::GlobalTransform&> positions,
                        std::optional<eng::Res<props::PropAssets>> prop_assets,
                        std::optional<eng::Res<characters::CharacterAssets>> people,
                        eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::Query<eng::Entity, Tourist&, const eng::GlobalTransform&> tourists,
                        eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> fx,
                        eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<feed::Post> posts,
                        eng::ResMut<economy::Stats> stats, eng::Local<SightState> local);

// The player's position: the vehicle the player is in, else the character; none without.
std::optional<glm::vec3> player_position(const player::PlayerState& player,
                                         eng::Query<const eng::GlobalTransform&>& positions);

}  // namespace mending
