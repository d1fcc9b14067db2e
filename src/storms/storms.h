#pragma once
// Thunderstorms: a director that brings one every 15 to 40 minutes and pushes the rain up,
// lightning that strikes round the player with a flash, a scorch mark, a fire and thunder
// at the speed of sound, and afterwards, with the sun up, a rainbow with a pot of gold.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace storms {

// Thunder waiting to be heard.
struct Thunder {
    float due = 0.0f;  // `Storm::clock` when it is heard
    glm::vec3 at{0.0f};
    float loudness = 0.0f;  // 0.3 to 1.6
};

// A rainbow due (`left` negative) or shown.
struct RainbowState {
    glm::vec3 centre{0.0f};  // the foot of the arc's centre
    glm::vec3 side{1.0f, 0.0f, 0.0f};  // across the arc, toward the pot's first end
    float radius = 0.0f;
    float left = -1.0f;  // s
};

// Everything of the storms; not saved. The photo module reads it.
struct Storm {
    std::vector<Thunder> thunder;
    std::optional<float> active;  // s left of the storm running
    std::optional<eng::Entity> rainbow_entity;
    std::optional<eng::Entity> pot_entity;
    glm::vec3 pot_at{0.0f};
    std::uint64_t rng = 0x9E3779B97F4F0C36ull;  // every draw of the module, in order
    std::optional<RainbowState> rainbow;
    float next_storm_in = 900.0f;
    float next_bolt_in = 5.0f;
    float last_strike = -100.0f;
    float clock = 0.0f;  // game seconds, advanced by the director
};

struct Bolt {
    float age = 0.0f;  // real seconds since the strike
};
// The bolt's light, a child 20 m above the strike point, lit and dark with the bolt.
struct BoltLight {};
struct FlashScreen {
    float age = 0.0f;
};
struct Scorch {};
struct RainbowArc {};
struct Pot {};

inline constexpr float kStormSecs = 150.0f;
inline constexpr float kRainbowSecs = 150.0f;
inline constexpr float kRainbowRadius = 260.0f;
inline constexpr float kBoltLumens = 800'000'000.0f;
inline constexpr float kPotReach = 3.5f;  // m

inline constexpr std::string_view kStormHeadline = "THUNDERSTORM! STAY OFF THE HILLS. AND MAYBE THE TREES.";
inline constexpr std::string_view kStormOver = "The storm's moved on. Look the other way from the sun.";

// One unit draw and one full draw of the storm's generator.
float draw_unit(Storm& storm);
std::uint64_t draw_u64(Storm& storm);

// The thunder of a strike at `at`, `distance` m from the player, heard at `clock` + the delay of sound.
Thunder thunder_for(float clock, glm::vec3 at, float distance);
// Whether a bolt `age` s old is lit: a flash, a dark gap, a second flash.
bool bolt_lit(float age);
// The bolt's 15 points from the sky down to the strike point, drawing 28 from the generator.
std::vector<glm::vec3> bolt_points(Storm& storm, float x, float ground, float z);
// The bolt mesh through those points: one box per segment.
eng::Mesh bolt_mesh(const std::vector<glm::vec3>& points);
// The shortest turn of +Y onto `dir`; a zero-length segment counts as pointing down.
glm::quat segment_rotation(glm::vec3 dir);

using TreeQuery = eng::Query<const eng::GlobalTransform&, eng::With<props::Tree>, eng::Without<fires::Burning>>;
// The standing trees, not burning, at least 40 m and less than 220 m from `p` across the ground.
std::vector<glm::vec3> strike_candidates(glm::vec3 p, TreeQuery& trees);

// The rainbow's alpha factor with `left` s to go: in over 10 s, out over the last 15.
float rainbow_fade(float left);
// The direction across the ground away from the sun `sun`; (0, 1) when it stands straight up.
glm::vec2 away_from_sun(glm::vec3 sun);
eng::Mesh rainbow_mesh();
eng::Mesh pot_mesh();

// The player's vehicle, else the body.
std::optional<eng::Entity> player_target(const player::PlayerState& player);

void direct_storms(eng::Res<eng::Time> clock, eng::ResMut<Storm> storm, eng::ResMut<sky::Weather> weather,
                   eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notices);
void roll_thunder(eng::ResMut<Storm> storm, eng::MessageWriter<common::PlaySfx> sounds);
void strike_lightning(eng::Commands commands, eng::Res<eng::Time> clock, eng::ResMut<Storm> storm,
                      eng::Res<worldgen::IslandLayout> layout, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, TreeQuery trees,
                      eng::ResMut<fires::Fires> fires, eng::ResMut<economy::Stats> stats,
                      eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                      eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                      eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::Shake> shakes);
void flicker_flashes(eng::Commands commands, eng::Res<eng::RealTime> real,
                     eng::Query<eng::Entity, Bolt&, eng::Mut<eng::Visibility>, const eng::Children*> bolts,
                     eng::Query<eng::PointLight&, eng::With<BoltLight>> lights,
                     eng::Query<eng::Entity, FlashScreen&, eng::ui::BackgroundColor&> flashes);
void show_rainbow(eng::Commands commands, eng::Res<eng::Time> clock, eng::ResMut<Storm> storm,
                  eng::Res<sky::TimeOfDay> day, eng::Res<worldgen::IslandLayout> layout,
                  eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> transforms,
                  eng::Query<const eng::MeshMaterial3d<eng::StandardMaterial>&, eng::With<RainbowArc>> arcs,
                  eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<props::PropAssets> props);
void find_pot_of_gold(eng::Commands commands, eng::ResMut<Storm> storm, eng::Res<player::PlayerState> player,
                      eng::Query<const eng::GlobalTransform&> transforms, eng::ResMut<economy::Stats> stats,
                      eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds);

struct StormsPlugin {
    void build(eng::App& app) const;
};

}  // namespace storms
