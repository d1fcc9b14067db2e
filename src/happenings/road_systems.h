#pragma once
// The road happenings in the world: their starts, which the director calls with the road it
// found, and the per-frame systems of the convoys and the marathon.
#include <cstddef>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/physics.h"
#include "happenings/party.h"
#include "happenings/roads.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "site_search/site_search.h"
#include "sky/sky.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace happenings {

inline constexpr const char* kWeddingHeadline = "A WEDDING CONVOY IS COMING THROUGH";
inline constexpr const char* kTractorHeadline = "THE ANNUAL TRACTOR PARADE (TRAFFIC WILL BE... SLOW)";
inline constexpr const char* kMarathonHeadline = "THE ISLAND MARATHON IS ON (MIND THE RUNNERS)";
inline constexpr const char* kTractorShout = "PARADE COMING THROUGH! AT 5 KM/H!";

// What a road happening's start needs of the world.
struct RoadStart {
    eng::Commands& commands;
    const vehicles::VehicleModelCache* cars;  // none: no vehicles
    const characters::CharacterAssets* people;  // none: no people
    eng::Assets<eng::Mesh>* meshes;  // none: nothing that needs a mesh
    eng::Assets<eng::StandardMaterial>* materials;
    eng::MessageWriter<common::Notify>& notices;
};

// Spawns one vehicle of a column on its road, driven by the traffic at `speed`.
eng::Entity spawn_convoy_vehicle(RoadStart& w, const worldgen::Road& road, std::size_t road_index,
                                 vehicles::VehicleKind kind, float along, float direction,
                                 std::optional<glm::vec4> paint, float speed, SplitMix64& rng);

void start_wedding(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng);
void start_tractors(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng);
void start_marathon(RoadStart& w, const worldgen::Road& road, std::size_t road_index, float s, SplitMix64& rng);

using ConvoyCars = eng::Query<eng::Entity, Convoy&, vehicles::Vehicle&, const eng::GlobalTransform&, npc::TrafficAi*,
                              vehicles::VehicleInput*>;

void convoy_reactions(eng::Res<eng::Time> time, eng::ResMut<Happenings> h, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> places, ConvoyCars cars,
                      eng::MessageReader<common::GameEvent> events, std::optional<eng::ResMut<economy::Stats>> stats,
                      std::optional<eng::Res<characters::CharacterAssets>> people, eng::Commands commands,
                      eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::SpawnFx> fx,
                      eng::MessageWriter<npc::Say> says, eng::MessageWriter<economy::Earn> earnings);

// The street party: a stage in the town the player is in or nearest to; false when there is no
// town or no room for one.
bool start_party(RoadStart& w, const worldgen::IslandLayout& layout, glm::vec3 player, SplitMix64& rng,
                 const eng::PhysicsWorld* physics, const site_search::Clearance& room);
// An icosahedron of `radius`, each edge cut in `cuts`, every facet shaded on its own.
eng::Mesh facet_mesh(float radius, std::uint32_t cuts);

using Dancers = eng::Query<eng::Entity, const Dancer&, characters::Character&, eng::LinearVelocity&>;

void party_stage(eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> day, eng::ResMut<Happenings> h,
                 eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> places,
                 eng::Query<const eng::GlobalTransform&, eng::With<Stage>> stages, Dancers dancers,
                 eng::Query<const DiscoLight&, eng::Transform&, eng::PointLight&> lights,
                 eng::Query<eng::Transform&, eng::With<MirrorBall>, eng::Without<DiscoLight>> balls, std::optional<eng::ResMut<economy::Stats>> stats,
                 eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::PlaySfx> sounds,
                 eng::MessageWriter<economy::Earn> earnings, eng::Local<Beat> beat);

using Runners = eng::Query<eng::Entity, Runner&, characters::Character&, eng::LinearVelocity&,
                           const eng::GlobalTransform&>;

void run_marathon(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout, Runners runners,
                  eng::MessageWriter<npc::Say> says);

}  // namespace happenings
