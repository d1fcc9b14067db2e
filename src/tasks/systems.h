#pragma once
// The task list's systems, in the order the plugin runs them, and the look of its beams and crates.
// Public for the tests and benchmarks that run them on small apps.
#include <optional>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "tasks/tasks.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace tasks {

using Places = eng::Query<const eng::GlobalTransform&>;

meshgen::MeshBuilder crate_model();
meshgen::MeshBuilder beam_model();
eng::StandardMaterial crate_material();
eng::StandardMaterial beam_material();

// Spawns a delivery's crate dropping from `at`; the looks only when they exist.
eng::Entity spawn_crate(eng::Commands& commands, const TaskMeshes* looks, glm::vec3 at);

void build_task_meshes(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                       std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials);

void seed_tasks(eng::ResMut<Tasks> list, eng::Res<worldgen::IslandLayout> layout,
                std::optional<eng::Res<economy::Stats>> stats);

void read_task_events(eng::MessageReader<common::GameEvent> events, eng::ResMut<Tasks> list,
                      std::optional<eng::Res<player::PlayerState>> player);

void track_tasks(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::ResMut<economy::Stats> stats,
                 std::optional<eng::Res<player::PlayerState>> player,
                 std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Query<const vehicles::Vehicle&> vehicles,
                 Places places);

void finish_tasks(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::ResMut<economy::Stats> stats,
                  std::optional<eng::Res<player::PlayerState>> player, Places places, eng::Commands commands,
                  eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                  eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> effects);

void offer_task(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::Res<economy::Stats> stats,
                std::optional<eng::Res<worldgen::IslandLayout>> layout,
                std::optional<eng::Res<player::PlayerState>> player, std::optional<eng::Res<TaskMeshes>> looks,
                Places places, eng::Commands commands, eng::MessageWriter<common::Notify> notices);

void skip_task(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<Tasks> list,
               eng::ResMut<economy::Stats> stats, eng::Commands commands, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds);

void update_beams(eng::Res<eng::Time> time, eng::ResMut<Tasks> list, eng::Query<const Beam&, eng::Transform&> beams,
                  std::optional<eng::Res<TaskMeshes>> looks, eng::Commands commands);

}  // namespace tasks
