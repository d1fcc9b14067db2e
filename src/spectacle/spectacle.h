#pragma once
// Spectacles of the world events: a cow nine times the usual size walking across the island,
// an armada of giant rubber ducks, a thunderstorm that ends in a rainbow, a day on which
// everything bounces and a herd crossing a road. Whoever starts an event calls the spawns or
// writes `Storm` and `BouncyDay`; the systems here play it to its end.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace spectacle {

template <typename T>
using Opt = std::optional<eng::Res<T>>;

// ---- resources ----

// The thunderstorm: the director sets `remaining` 70 and `strike_timer` 4.
struct Storm {
    float remaining = 0.0f;     // s
    float strike_timer = 0.0f;  // s to the next bolt
    float flash = 0.0f;         // the screen's flash, 1 at a strike, down by 3 a second
    bool active = false;        // the storm ran; cleared when the rainbow rises
};

// The bouncy day: the director sets (45, 0).
struct BouncyDay {
    float remaining = 0.0f;     // s
    float rescan_timer = 0.0f;  // s to the next pass over the bodies
};

// The shared looks, made once at start-up.
struct SpectacleAssets {
    eng::Handle<eng::Mesh> duck_mesh;
    eng::Handle<eng::StandardMaterial> duck_material;
    eng::Handle<eng::Mesh> bolt_mesh;
    eng::Handle<eng::StandardMaterial> bolt_material;
    eng::Handle<eng::Mesh> rainbow_mesh;
    eng::Handle<eng::StandardMaterial> rainbow_material;
};

// ---- components ----

struct GiantCow {
    float age = 0.0f;
    glm::vec3 dir{0.0f, 0.0f, -1.0f};  // walking direction, horizontal
    float stomp_timer = 1.0f;
    float moo_timer = 2.0f;
    float life = 95.0f;  // s until it shrinks away
};

struct Duck {
    glm::vec3 home{0.0f};  // the drift's centre, at y -0.3
    float phase = 0.0f;
    bool bonked = false;  // then the physics has it
};

struct Bolt {
    float age = 0.0f;
};
struct Rainbow {
    float age = 0.0f;
};
// The full-screen node that flashes at a strike.
struct FlashOverlay {};

// A body made bouncy for the day, with what it bounced like before (none: no restitution).
struct Bouncy {
    std::optional<eng::Restitution> saved_restitution;
};

// A cow of a crossing herd; it is no ordinary `Cow` while it walks.
struct Crossing {
    glm::vec3 dir{1.0f, 0.0f, 0.0f};
    float timer = 0.0f;  // negative while it waits its turn
};

// ---- numbers the tests and the director share ----

inline constexpr float kGiantScale = 9.0f;
inline constexpr float kDuckScale = 2.6f;
inline constexpr std::uint32_t kCollisionGiant = 0x10;
inline constexpr std::uint32_t kCollisionDuck = 0x08;
inline constexpr std::string_view kStompReason = "STOMPED BY A GIANT COW";
inline constexpr std::string_view kBonkReason = "DUCK BONK";
inline constexpr std::string_view kRainbowNotice = "THE STORM HAS PASSED. HERE IS A RAINBOW. YOU'RE WELCOME.";
inline constexpr std::string_view kBouncyOver = "Bouncy Day is over. Everything is solid again. Mostly.";

// ---- meshes and rules ----

meshgen::MeshBuilder duck_builder();
// The bolt's zigzag from (0, 120, 0) down to the ground at y 0, the same every run.
std::vector<glm::vec3> bolt_points();
meshgen::MeshBuilder bolt_builder();
meshgen::MeshBuilder rainbow_builder();
SpectacleAssets make_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

// The unit vector across the ground from `from` to `to`; none when it cannot be formed.
std::optional<glm::vec2> horizontal_unit(glm::vec3 from, glm::vec3 to);
// The sea point nearest to `centre` that is deep along 75 m further out, or none.
std::optional<glm::vec2> find_open_sea(const worldgen::IslandLayout& layout, glm::vec2 centre);
// Where the storm's end puts the rainbow's foot, seen from `player` at day fraction `t`, and its yaw.
struct RainbowPlace {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
RainbowPlace rainbow_place(glm::vec3 player, float t);
// The thunder's volume and the shake of a strike `d` m away.
float thunder_volume(float d);
float strike_shake(float d);
// A rainbow's size at `age` s: grows in over 3 s, shrinks away from 82 to 90 s.
float rainbow_scale(float age);

// ---- spawns, for the event director and the trailer ----

eng::Entity spawn_giant_cow(eng::Commands& commands, const props::PropAssets& cow, const worldgen::IslandLayout& layout,
                            glm::vec3 position, glm::vec3 direction);
// Fills the sea nearest `centre` with ducks; false, spawning nothing, without open water.
bool spawn_rubber_duck(eng::Commands& commands, const SpectacleAssets& assets, const worldgen::IslandLayout& layout,
                       glm::vec3 centre, ::SplitMix64& rng);
// Ten cows across the road nearest `point`; false, spawning nothing, without a road within 250 m.
bool spawn_cow_crossing(eng::Commands& commands, const props::PropAssets& cow, const worldgen::IslandLayout& layout,
                        glm::vec3 point);

// ---- systems ----

struct StompScratch {
    std::vector<eng::OverlapHit> hits;
    std::vector<eng::Entity> thrown;
};
using GiantCows = eng::Query<eng::Entity, GiantCow&, eng::Transform&, eng::LinearVelocity*>;
using StompedBodies =
    eng::Query<eng::LinearVelocity&, const eng::GlobalTransform&, const eng::RigidBody&, eng::Without<GiantCow>>;
void giant_cow_walk(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout, Opt<player::PlayerState> player,
                    Opt<eng::PhysicsWorld> physics, GiantCows cows, StompedBodies bodies,
                    eng::Query<const eng::GlobalTransform&> placed, eng::Commands commands,
                    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                    eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<economy::Earn> earnings,
                    eng::Local<StompScratch> scratch);

void duck_bob(eng::Res<eng::Time> time, Opt<player::PlayerState> player,
              eng::Query<const eng::GlobalTransform&, const eng::LinearVelocity*, eng::Without<Duck>> bodies,
              eng::Query<eng::Entity, Duck&, eng::Transform&> ducks, eng::Commands commands,
              eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::PlaySfx> sounds,
              eng::MessageWriter<common::SpawnFx> effects);

using StormCows = eng::Query<const eng::GlobalTransform&, eng::LinearVelocity*, eng::With<props::Cow>>;
void storm_tick(eng::Res<eng::Time> time, Opt<SpectacleAssets> assets, Opt<worldgen::IslandLayout> layout,
                Opt<player::PlayerState> player, Opt<sky::TimeOfDay> clock, eng::ResMut<Storm> storm,
                std::optional<eng::ResMut<sky::Weather>> weather,
                eng::Query<const eng::GlobalTransform&> placed, StormCows cows,
                eng::Query<eng::Entity, Bolt&, eng::Transform&> bolts, eng::Commands commands,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<common::Shake> shakes, eng::MessageWriter<common::Notify> notices,
                eng::Local<std::uint32_t> strikes);
void storm_flash(eng::Res<Storm> storm, Opt<settings::Settings> settings,
                 eng::Query<eng::ui::BackgroundColor&, eng::With<FlashOverlay>> overlays, eng::Commands commands,
                 eng::Local<bool> made);
void rainbow_fade(eng::Res<eng::Time> time, eng::Query<eng::Entity, Rainbow&, eng::Transform&> rainbows,
                  eng::Commands commands);

using Unbounced = eng::Query<eng::Entity, const eng::RigidBody&, const eng::Restitution*, const characters::Character*,
                             eng::Without<Bouncy>>;
void bouncy_day_tick(eng::Res<eng::Time> time, eng::ResMut<BouncyDay> day, Unbounced bodies,
                     eng::Query<eng::Entity, const Bouncy&> bouncy, eng::Commands commands,
                     eng::MessageWriter<common::Notify> notices);

void crossing_walk(eng::Res<eng::Time> time,
                   eng::Query<eng::Entity, Crossing&, const eng::Transform&, eng::LinearVelocity*, eng::AngularVelocity*>
                       herd,
                   eng::Commands commands);

void build_assets(eng::Commands commands, std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                  std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials);

struct SpectaclePlugin {
    void build(eng::App& app) const;
};

}  // namespace spectacle
