#pragma once
// Street crime: every few minutes without stars a crime happens near the player (a bag snatch,
// a mugging, a car theft or a robbery with a getaway car), and the thieves on foot run from
// the player. The searches read the world and change nothing; the scenes only set things up,
// then the brawls, the culprits' flight and the police pursuit take over.
#include <glm/glm.hpp>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <tuple>

#include "characters/characters.h"
#include "common/common.h"
#include "crime_state/crime_state.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/numeric.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"
#include "worldgen/queries.h"

namespace crime {

// The director of the crimes; not saved, so every run of the program starts afresh.
struct CrimeDirector {
    std::uint64_t crimes = 0;  // attempts so far; seeds the draws and a robbery's cars
    float next_in = 100.0f;    // s to the next attempt
    bool tip_shown = false;
};

// The snatched bag, a child of the thief; a caught thief gives it back.
struct Bag {};

// The draws of one attempt: the same world and attempt replay the same crime.
SplitMix64 attempt_stream(std::uint64_t crimes, std::uint64_t world_seed);

// Dark clothes, sunglasses and a bucket hat: thieves, muggers and getaway drivers; two draws.
characters::Look thief_look(SplitMix64& rng);

// Of `people` (items: entity, global transform; those who may be robbed), the one nearest
// `point` from 12 m to under 110 m.
template <typename People>
std::optional<std::tuple<eng::Entity, glm::vec3>> nearest_victim(People& people, glm::vec3 point) {
    std::optional<std::tuple<eng::Entity, glm::vec3>> best;
    float best_distance = 0.0f;
    people.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        const glm::vec3 p = at.translation();
        const float d = glm::distance(p, point);
        if (!(d >= 12.0f && d < 110.0f)) return;
        if (best && !eng::less_nan_last(d, best_distance)) return;
        best.emplace(e, p);
        best_distance = d;
    });
    return best;
}

// A spot on the pavement 30 m further along the first road within 60 m that lies 12 m to
// under 110 m from `point`.
std::optional<glm::vec3> pavement_spot_near(const worldgen::IslandLayout& layout, glm::vec3 point);

// Whether a parked vehicle of `kind` may be stolen: not the flying washing machine, the tank
// or the jet; the helicopter may.
bool stealable_kind(vehicles::VehicleKind kind);

// Beside some road: nearer its centre line than its half width + 5 m.
bool beside_a_road(const worldgen::IslandLayout& layout, glm::vec3 p);

// Of `cars` (items: entity, vehicle, global transform; neither traffic nor work vehicles),
// the free one nearest `point` from 20 m to under 110 m, beside a road, of a kind that may be
// stolen, and neither of the player's cars.
template <typename Cars>
std::optional<eng::Entity> nearest_stealable_car(Cars& cars, const player::PlayerState& player,
                                                 const worldgen::IslandLayout& layout, glm::vec3 point) {
    std::optional<eng::Entity> best;
    float best_distance = 0.0f;
    cars.each([&](eng::Entity e, const vehicles::Vehicle& v, const eng::GlobalTransform& at) {
        if ((player.vehicle && e == *player.vehicle) || (player.last_vehicle && e == *player.last_vehicle)) return;
        if (v.controller != vehicles::kNobody || v.wrecked || !stealable_kind(v.kind)) return;
        const glm::vec3 p = at.translation();
        const float d = glm::distance(p, point);
        if (!(d >= 20.0f && d < 110.0f)) return;
        if (best && !eng::less_nan_last(d, best_distance)) return;
        if (!beside_a_road(layout, p)) return;
        best = e;
        best_distance = d;
    });
    return best;
}

// The shop or supermarket lot whose centre is nearest (x, z), from 60 m to under 260 m.
std::optional<std::size_t> nearest_shop_plot(const worldgen::IslandLayout& layout, float x, float z);
// The road longer than 60 m nearest the lot's centre within 40 m: its index and the distance
// along it.
std::optional<std::tuple<std::uint64_t, float>> road_near_plot(const worldgen::IslandLayout& layout,
                                                               const worldgen::Lot& lot);

// Everything a crime needs to be set up: the director's commands, stores and writers, its
// draws (which the scene goes on taking), and where the player is.
struct Scene {
    eng::Commands& commands;
    SplitMix64& rng;
    glm::vec3 at;  // the player's car, else body
    std::uint64_t crimes = 0;
    const worldgen::IslandLayout& layout;
    const characters::CharacterAssets& people;
    const vehicles::VehicleModelCache* vehicle_models = nullptr;  // none: no cars to spawn
    eng::Assets<eng::Mesh>& meshes;
    eng::Assets<eng::StandardMaterial>& materials;
    eng::MessageWriter<npc::Say>& says;
    eng::MessageWriter<common::Notify>& notices;
    eng::MessageWriter<common::PlaySfx>& sounds;
};

// A passer-by on the pavement, to be robbed when nobody is about: the person and where it stands.
std::tuple<eng::Entity, glm::vec3> spawn_victim(Scene& scene, glm::vec3 spot);
// The thief 1.2 m beyond the victim, bag in hand, running away from the player.
eng::Entity spawn_bag_snatcher(Scene& scene, eng::Entity victim, glm::vec3 victim_at);
// A mugger 7 m from the player, picking a fight.
eng::Entity spawn_mugger(Scene& scene);
// The thief drives a parked car off as a culprit; `owners` (items: entity, global transform;
// who may complain) gives the owner who shouts after it.
template <typename Owners>
void steal_car(Scene& scene, eng::Entity car, vehicles::Vehicle& vehicle, const eng::GlobalTransform& at,
               Owners& owners);
// A getaway car and two police cruisers behind it on a road longer than 60 m; the three
// vehicles, or none when the road is too short for them.
std::optional<std::array<eng::Entity, 3>> start_robbery(Scene& scene, std::uint64_t road, float s);

namespace detail {

// The car theft but its owner's shout.
glm::vec3 steal_car_unvoiced(Scene& scene, eng::Entity car, vehicles::Vehicle& vehicle, const eng::GlobalTransform& at);
void owner_complains(Scene& scene, eng::Entity owner);

}  // namespace detail

template <typename Owners>
void steal_car(Scene& scene, eng::Entity car, vehicles::Vehicle& vehicle, const eng::GlobalTransform& at,
               Owners& owners) {
    const glm::vec3 p = detail::steal_car_unvoiced(scene, car, vehicle, at);
    std::optional<eng::Entity> owner;
    float best = 0.0f;
    owners.each([&](eng::Entity e, const eng::GlobalTransform& where) {
        const float d = glm::distance(where.translation(), p);
        if (!(d < 40.0f) || (owner && !eng::less_nan_last(d, best))) return;
        owner = e;
        best = d;
    });
    if (owner) detail::owner_complains(scene, *owner);
    scene.notices.write(common::Notify{"CAR THIEF! CATCH THEM", 1});
}

struct CrimePlugin {
    void build(eng::App& app) const;
};

}  // namespace crime
