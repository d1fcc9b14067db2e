#pragma once
// The desert's systems and the pieces of them that the tests and benchmarks drive directly.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/common.h"
#include "desert/desert.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "stunts/stunts.h"
#include "wind/wind.h"
#include "worldgen/layout.h"

namespace desert {

// On the roadrunner's root and legs, for its own transform writes.
struct RoadrunnerPart {};

enum class RacePhase : std::uint8_t { Racing = 0, Outrun = 1, Won = 2, GivenUp = 3 };

// The race, kept by its system for the run.
struct RaceState {
    std::optional<eng::Entity> root;  // none while no bird runs
    eng::Entity leg_a;
    eng::Entity leg_b;
    std::size_t road = 0;
    float cooldown = 0.0f;  // exactly 0: never set
    float s = 0.0f;
    float dir = 1.0f;
    float side = 1.0f;
    float speed = 0.0f;
    float stride = 0.0f;
    float race_time = 0.0f;
    float ahead_time = 0.0f;  // the player more than 4 m ahead
    float phase_time = 0.0f;
    float veer = 0.0f;  // out from the road's edge
    float dust_time = 0.0f;
    std::uint8_t toots = 0;
    RacePhase phase = RacePhase::Racing;
    bool explained = false;
    RoadrunnerMeshes meshes;
    std::optional<RoadBoxes> boxes;
};

// The mirage, kept by its system for the run.
struct MirageState {
    std::optional<std::vector<std::uint64_t>> roads;
    RoadBoxes boxes;
    bool real = false;
    glm::vec3 real_pos{0.0f};
    std::optional<eng::Entity> entity;
    std::optional<eng::Handle<eng::StandardMaterial>> material;
    std::uint64_t count = 0;
    float strength = 0.0f;
    float life = 0.0f;
    bool shown = false;
    bool splashed = false;
};

// The desert's country roads: every road without pavement with a point in the band.
std::vector<std::uint64_t> mirage_roads(const worldgen::IslandLayout& layout);
// Of the listed roads, the nearest within its half width + 1 m.
std::optional<RoadHit> mirage_road_under(const worldgen::IslandLayout& layout, std::span<const std::uint64_t> roads,
                                         glm::vec3 point, const RoadBoxes* boxes = nullptr);

struct PlantCounts {
    std::uint32_t rocks = 0;
    std::uint32_t saguaros = 0;
    std::uint32_t plants = 0;
    std::uint32_t chunks = 0;
    std::uint64_t chunk_vertices = 0;
};

// The regions are there: the widened grid and at least one road of theirs.
bool regions_generated(const worldgen::IslandLayout& layout);

// Builds the variant meshes, plans the scatter and spawns it (rocks, saguaros, chunk meshes).
PlantCounts spawn_plan(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes,
                       const eng::Handle<wind::WindMaterial>& material, const worldgen::IslandLayout& layout);

// Builds and spawns the arch and its signs and inserts `ArchSite`; false when there was no room.
bool raise_arch(eng::Commands& commands, eng::Assets<eng::Mesh>& meshes, const props::PropAssets& assets,
                const worldgen::IslandLayout& layout, std::span<const stunts::StuntSite> stunt_sites);

void spawn_desert_plants(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                         eng::Res<props::PropAssets> assets, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                         eng::Local<bool> done);
void spawn_arch(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Res<props::PropAssets> assets, std::optional<eng::Res<stunts::StuntSites>> stunt_sites,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::Local<bool> done);
void arch_sightseeing(std::optional<eng::Res<ArchSite>> site, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings);

void roadrunner_race(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day,
                     eng::Res<sky::SkyTint> tint, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     eng::Res<props::PropAssets> assets, eng::Res<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                     eng::Query<eng::Transform&, eng::With<RoadrunnerPart>> bird,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<economy::Stats> stats,
                     eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<economy::Earn> earnings,
                     eng::Local<RaceState> state);
void run_mirage(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::TimeOfDay> day,
                eng::Res<sky::SkyTint> tint, eng::Res<sky::Weather> weather,
                std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                eng::Query<eng::Transform&, eng::Visibility&, eng::With<Mirage>> sheet,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::SpawnFx> effects,
                eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<MirageState> state);

}  // namespace desert
