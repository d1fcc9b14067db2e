#pragma once
// Rare sightings: now and then one of five apparitions shows itself ahead of where the camera
// looks, with a hint; kept in view long enough it counts as seen and pays. They wander off, or
// vanish when the player comes too close; the Rainbow Cow pays out for a punch.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "worldgen/layout.h"

namespace props {
struct PropAssets;
struct Cow;
}
namespace explore {
struct Discoveries;
}
namespace sky {
struct TimeOfDay;
}

namespace sightings {

// The kinds, numbered as everywhere (and as the bits of the seen set).
inline constexpr std::size_t kBigfoot = 0;
inline constexpr std::size_t kGhostCar = 1;
inline constexpr std::size_t kRainbowCow = 2;
inline constexpr std::size_t kSeaSerpent = 3;
inline constexpr std::size_t kAstronaut = 4;
inline constexpr std::size_t kKinds = 5;

struct SightingDef {
    std::string_view name;
    std::string_view description;
};
extern const std::array<SightingDef, kKinds> SIGHTINGS;

struct SightingDirector {
    bool force = false;  // spawn `forced_kind` on the next pass, whatever is out
    std::size_t forced_kind = 0;
    std::optional<std::vector<eng::Handle<eng::Mesh>>> models;  // by kind, built on the first pass
    eng::Handle<eng::StandardMaterial> body_material;
    eng::Handle<eng::StandardMaterial> ghost_material;
    eng::Handle<eng::StandardMaterial> rainbow_material;
    std::optional<eng::Entity> current;  // the apparition out, as the movement last saw it
    float next_check = 200.0f;           // s to the director's next try
    float gaze = 0.0f;                   // s the watched apparition has been in view
};

struct Apparition {
    std::optional<std::size_t> road;  // the Ghost Car's road in the layout
    float road_pos = 0.0f;
    float road_dir = 1.0f;
    bool leaving = false;
    float leave_timer = 0.0f;
    std::size_t kind = 0;
    float lifetime = 0.0f;
    glm::vec3 velocity{0.0f};
    float base_height = 0.0f;
};

// On the Rainbow Cow while its luck is still to be had.
struct RainbowCow {};

// ---- pure rules ----

// The sun below the horizon, by the sky's own formula.
bool is_night(float time_of_day);
// The kinds that may show at this time of day, ascending.
std::vector<std::size_t> kinds_allowed(bool night);
// The director's generator for this pass.
SplitMix64 director_rng(double elapsed);

struct Spot {
    glm::vec3 at{0.0f};
    glm::vec3 velocity{0.0f};
};
// A spot ahead of the camera for kinds 0, 3 and 4, with its start velocity; none after 80 tries.
std::optional<Spot> place_ahead(const worldgen::IslandLayout& layout, std::size_t kind, glm::vec2 camera,
                                glm::vec2 look, SplitMix64& rng);

struct RoadHit {
    std::size_t road = 0;
    float s = 0.0f;
};
// The road over 100 m passing nearest `target`, if one passes within 60 m.
std::optional<RoadHit> nearest_long_road(const worldgen::IslandLayout& layout, glm::vec2 target);
// The cows 100 m to 320 m from the camera, in the order given.
std::vector<glm::vec3> rainbow_cow_candidates(std::span<const glm::vec3> cows, glm::vec3 camera);

// The Sea Serpent's humps: a torus round local Z whose upper half (before the turn) is light green.
void add_two_tone_torus(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float major, float tube,
                        std::uint32_t m, std::uint32_t n, glm::vec4 colour);
// The five models in kind order.
std::array<meshgen::MeshBuilder, kKinds> build_models();

// What a sighting pays: $100 the first time, $15 after.
std::int64_t sighting_reward(bool seen_before);

// How far the player may come before a kind leaves; 0 never.
float flee_distance(std::size_t kind);
float kind_scale(std::size_t kind);

// One frame of an apparition's life, without the world: its lifetime, its departure and its
// movement. `player` is the player's position when known. True when it should go now.
bool step_apparition(Apparition& a, eng::Transform& t, const worldgen::IslandLayout* layout,
                     std::optional<glm::vec3> player, float delta, float elapsed);

// HSL (degrees, 0..1, 0..1) as linear RGB.
glm::vec3 hsl_linear(float hue, float saturation, float lightness);

// ---- systems ----

void direct_sightings(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      std::optional<eng::Res<props::PropAssets>> assets,
                      eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                      eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>, eng::Without<RainbowCow>> cows,
                      eng::ResMut<SightingDirector> director, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageWriter<common::Notify> notices);
void move_apparitions(eng::Commands commands, eng::Res<eng::Time> time,
                      std::optional<eng::Res<player::PlayerState>> player,
                      eng::Query<const eng::GlobalTransform&> bodies,
                      std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      eng::Query<eng::Entity, Apparition&, eng::Transform&> apparitions,
                      eng::ResMut<SightingDirector> director);
void watch_apparitions(eng::Res<eng::Time> time, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                       std::optional<eng::Res<player::PlayerState>> player, eng::ResMut<explore::Discoveries> found,
                       eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                       eng::Query<const Apparition&, const eng::GlobalTransform&> apparitions,
                       eng::ResMut<SightingDirector> director, eng::ResMut<economy::Stats> stats,
                       eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Notify> notices,
                       eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds);
void rainbow_cow_luck(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<SightingDirector> director,
                      std::optional<eng::Res<props::PropAssets>> assets,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageReader<common::Punch> punches,
                      eng::Query<const eng::GlobalTransform&, eng::With<RainbowCow>> rainbow_cows,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::SpawnFx> effects,
                      eng::MessageWriter<feedback::Stamp> stamps);

struct SightingsPlugin {
    void build(eng::App& app) const;
};

}  // namespace sightings
