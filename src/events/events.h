#pragma once
// World events: every few minutes, or on F5, something happens to the whole island (a meteor,
// raining cows, a saucer, a tornado, gravity at 30 %...), and a free mystery crate parachutes in
// near the player every four minutes. The director picks and starts the events; the meteor, the
// saucer, the tornado and the crates then run systems of their own.
#include <glm/glm.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "events_state/events_state.h"
#include "feedback/feedback.h"
#include "fireworks/fireworks.h"
#include "glitches_state/glitches_state.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "spectacle/spectacle.h"
#include "tasks/tasks.h"
#include "vehicles/cache.h"
#include "voxel/voxel.h"
#include "worldgen/layout.h"

namespace events {

// ---- state ----

struct EventDirector {
    std::uint64_t rolls = 99;  // +1 per scheduled event and per handled request: the seeds
    float countdown = 55.0f;   // s to the next random event
    float gravity_timer = 0.0f;
    float sun_timer = 0.0f;
    float tint_timer = 0.0f;
    float rain_timer = 0.0f;
    float fog_timer = 0.0f;
    std::uint32_t started = 0;  // requests handled
    std::uint8_t last_kind = 255;  // 255: none yet
};

struct MysterySchedule {
    float countdown = 100.0f;  // s to the next free crate
    std::uint32_t opened = 0;  // wraps; feeds the reward seed
};

struct BigBall {
    float age = 0.0f;
};

struct MysteryCrate {
    std::optional<eng::Entity> parachute;
    std::optional<eng::Entity> beam;
    float sparkle = 0.0f;
    bool landed = false;
    bool opened = false;
    // Faster than the rest speed once: a crate hanging still at its spawn has not landed.
    bool moved = false;
};

struct Meteor {
    glm::vec3 velocity{0.0f};
    glm::vec3 target{0.0f};
};

// A meteor's rock out of the physics for its first frames, so the meteor's own blast, read a
// frame later, does not shatter the rock it leaves.
struct FreshRock {
    std::uint8_t frames = 3;
};

struct Ufo {
    float age = 0.0f;
    glm::vec3 centre{0.0f};
    std::uint32_t abducted = 0;
};

struct Tornado {
    float age = 0.0f;
    glm::vec3 velocity{0.0f};
};

struct FunnelPiece {
    float phase = 0.0f;
};

struct EventMeshes {
    eng::Handle<eng::Mesh> meteor_mesh;
    eng::Handle<eng::StandardMaterial> meteor_material;
    eng::Handle<eng::Mesh> ufo_mesh;
    eng::Handle<eng::StandardMaterial> ufo_material;
    eng::Handle<eng::Mesh> ufo_beam_mesh;
    eng::Handle<eng::StandardMaterial> ufo_beam_material;
    eng::Handle<eng::Mesh> funnel_mesh;
    eng::Handle<eng::StandardMaterial> funnel_material;
    eng::Handle<eng::Mesh> crate_mesh;
    eng::Handle<eng::Mesh> parachute_mesh;
    eng::Handle<eng::Mesh> golden_beam_mesh;
    eng::Handle<eng::StandardMaterial> golden_beam_material;
    eng::Handle<eng::Mesh> ball_mesh;
    eng::Handle<eng::StandardMaterial> plain_material;
};

// ---- numbers the tests share ----

inline constexpr std::uint8_t kKinds = 18;
inline constexpr std::uint32_t kRockIdBase = 200000;
inline constexpr std::uint32_t kCrateLayer = 16;
inline constexpr std::uint32_t kBallLayer = 8;
inline constexpr std::string_view kCrateTask = "Free Stuff?";
inline constexpr std::string_view kMeteorTask = "Space Rock Harvest";

// ---- rules ----

// The event generator of a handled request: its seed from the (raised) roll counter and the world seed.
::SplitMix64 event_generator(std::uint64_t rolls, std::uint64_t world_seed);
// The next random event's delay once the countdown has run out, from the raised counter.
float next_countdown(std::uint64_t rolls);
// The kind a request starts: an explicit one as it is, a random one drawn from `rng`; the
// first random request of a game is the meteor (after one discarded draw); a random one
// never repeats `last_kind`.
std::uint8_t choose_kind(std::uint8_t requested, std::uint32_t started, std::uint8_t last_kind, ::SplitMix64& rng);
// Whether (x, z) lies on the height grid with 4 m to spare.
bool on_grid(const worldgen::IslandLayout& layout, float x, float z);
// The meteor's impact point near `centre`, or none in 40 tries.
std::optional<glm::vec3> meteor_site(const worldgen::IslandLayout& layout, glm::vec3 centre, ::SplitMix64& rng);
std::string meteor_headline(glm::vec3 impact, glm::vec3 centre);
// The headline and hint of an animal crossing at x.
std::pair<std::string_view, std::string_view> crossing_texts(float x);
std::string_view shower_headline(float time_of_day);
// The rock a meteor leaves: 7 x 7 x 7 kinds, 0 empty, 20 goo, 21 shell.
std::array<std::uint8_t, 343> rock_cells(std::uint64_t rolls);
voxel::VoxelGrid rock_grid(std::uint64_t rolls);
bool meteor_arrived(glm::vec3 at, glm::vec3 target);

// A crate's reward, rolled from its seed.
struct Reward {
    enum class Row : std::uint8_t { Cash, Materials, Cows, DoubleMoney, Vehicle, PunchPower, Empty, Jackpot };
    Row row = Row::Cash;
    std::string stamp;
    glm::vec3 colour{1.0f};
    std::int64_t dollars = 0;  // Earn for cash, empty and jackpot
    std::string reason;
    std::uint8_t material = 0;  // the `Stats::resources` index
    std::uint32_t amount = 0;
    std::uint8_t vehicle = 0;      // a `VehicleKind`
    glm::vec2 vehicle_dir{1.0f, 0.0f};
    float vehicle_yaw = 0.0f;
    std::uint64_t vehicle_seed = 0;
};
// The reward table's row for a roll in [0, 100).
Reward::Row reward_row(float roll, std::uint32_t punch_power);
std::uint64_t crate_seed(std::uint32_t opened, float elapsed_secs);
Reward roll_reward(std::uint64_t seed, std::uint64_t rank, std::uint32_t punch_power);
// Where the free crate comes down around `centre` (x, z), the generator seeded from the clock.
glm::vec2 free_drop_point(const worldgen::IslandLayout& layout, glm::vec2 centre, float elapsed_secs);

// The beam's and the whirl's wanted velocities of a body `d` from the saucer / offset from the base.
glm::vec3 beam_pull(glm::vec3 d);
glm::vec3 whirl_pull(glm::vec3 offset);

// ---- spawns ----

// A crate falling from 90 m above (x, z), with its "Free Stuff?" task.
eng::Entity spawn_crate(eng::Commands& commands, const EventMeshes& meshes, const worldgen::IslandLayout& layout,
                        float x, float z, tasks::Tasks& tasks);
void post_task(tasks::Tasks& tasks, eng::Commands& commands, std::uint8_t kind, std::string_view title,
               std::string_view description, float goal, std::int64_t reward, std::optional<glm::vec3> target,
               std::string_view label);

// ---- meshes ----

meshgen::MeshBuilder meteor_builder();
meshgen::MeshBuilder ufo_builder();
meshgen::MeshBuilder ufo_beam_builder();
meshgen::MeshBuilder funnel_builder();
meshgen::MeshBuilder crate_builder();
meshgen::MeshBuilder parachute_builder();
meshgen::MeshBuilder golden_beam_builder();
meshgen::MeshBuilder ball_builder();
EventMeshes make_event_meshes(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

// ---- systems ----

template <typename T>
using Opt = std::optional<eng::Res<T>>;
template <typename T>
using OptMut = std::optional<eng::ResMut<T>>;

void event_countdown(eng::Res<eng::Time> time, eng::ResMut<EventDirector> director,
                     eng::MessageWriter<TriggerEvent> requests);
void event_hotkey(Opt<eng::ButtonInput<eng::KeyCode>> keys, Opt<common::UiFocus> focus,
                  eng::MessageWriter<TriggerEvent> requests);

// What the starts write, gathered so a start is a plain function.
struct Stage {
    eng::Commands& commands;
    const worldgen::IslandLayout& layout;
    EventDirector& director;
    const EventMeshes* meshes;
    const props::PropAssets* cows;
    const spectacle::SpectacleAssets* ducks;
    eng::MessageWriter<common::Notify>& notices;
    eng::MessageWriter<common::PlaySfx>& sounds;
    eng::MessageWriter<glitches::StartHotfix>& hotfixes;
    eng::Gravity* gravity;
    sky::SkyTint* tint;
    sky::TimeOfDay* clock;
    sky::Weather* weather;
    npc::NpcDirector* traffic;
    tasks::Tasks* tasks;
    spectacle::Storm* storm;
    spectacle::BouncyDay* bouncy;
    fireworks::Show* show;
};
// Starts event `kind` around `p`; `before` is the generator as it stood before θ and ρ.
void start_event(Stage& w, std::uint8_t kind, glm::vec3 p, float theta, float rho, ::SplitMix64& before);

void start_events(eng::MessageReader<TriggerEvent> requests, eng::ResMut<EventDirector> director,
                  Opt<worldgen::IslandLayout> layout, Opt<player::PlayerState> player,
                  eng::Query<const eng::GlobalTransform&> placed, Opt<EventMeshes> meshes,
                  Opt<props::PropAssets> cows, Opt<spectacle::SpectacleAssets> ducks,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  OptMut<eng::Gravity> gravity, OptMut<sky::SkyTint> tint, OptMut<sky::TimeOfDay> clock,
                  OptMut<sky::Weather> weather, OptMut<npc::NpcDirector> traffic, OptMut<tasks::Tasks> tasks,
                  OptMut<spectacle::Storm> storm, OptMut<spectacle::BouncyDay> bouncy, OptMut<fireworks::Show> show,
                  eng::MessageWriter<glitches::StartHotfix> hotfixes, eng::Commands commands);
void end_events(eng::Res<eng::Time> time, eng::ResMut<EventDirector> director, OptMut<eng::Gravity> gravity,
                OptMut<sky::SkyTint> tint, OptMut<sky::TimeOfDay> clock, OptMut<sky::Weather> weather,
                eng::MessageWriter<common::Notify> notices);
void drop_crates(eng::MessageReader<DropCrate> drops, Opt<EventMeshes> meshes, Opt<worldgen::IslandLayout> layout,
                 OptMut<tasks::Tasks> tasks, eng::Commands commands);
void big_ball_upkeep(eng::Res<eng::Time> time,
                     eng::Query<eng::Entity, BigBall&, const eng::Transform&, const eng::LinearVelocity*,
                                const common::Lifetime*>
                         balls,
                     eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands, eng::Local<float> cooldown);

void free_crate_countdown(eng::Res<eng::Time> time, eng::ResMut<MysterySchedule> schedule,
                          eng::Query<const MysteryCrate&> crates, Opt<player::PlayerState> player,
                          eng::Query<const eng::GlobalTransform&> placed, Opt<EventMeshes> meshes,
                          Opt<worldgen::IslandLayout> layout, OptMut<tasks::Tasks> tasks,
                          eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                          eng::Commands commands);

using Crates = eng::Query<eng::Entity, MysteryCrate&, const eng::GlobalTransform&, const eng::LinearVelocity*>;
using CrateParts = eng::Query<eng::Transform&, eng::Visibility&, eng::Without<MysteryCrate>>;
void crate_lifecycle(eng::Res<eng::Time> time, eng::ResMut<MysterySchedule> schedule, Opt<player::PlayerState> player,
                     eng::Query<const eng::GlobalTransform&, eng::Without<MysteryCrate>> placed, Crates crates,
                     CrateParts parts, OptMut<economy::Stats> stats, OptMut<economy::Buffs> buffs,
                     OptMut<tasks::Tasks> tasks, Opt<vehicles::VehicleModelCache> cache,
                     OptMut<eng::Assets<eng::Mesh>> mesh_store,
                     OptMut<eng::Assets<eng::StandardMaterial>> material_store,
                     eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<common::Notify> notices,
                     eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<TriggerEvent> requests,
                     eng::Commands commands);

void meteor_flight(eng::Res<eng::Time> time, eng::Query<eng::Entity, const Meteor&, eng::Transform&> meteors,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Explosion> explosions,
                   eng::MessageWriter<common::GameEvent> happenings, eng::MessageWriter<common::PlaySfx> sounds,
                   eng::MessageWriter<common::Notify> notices, eng::Res<EventDirector> director,
                   OptMut<eng::Assets<eng::Mesh>> mesh_store, Opt<voxel::VoxelMaterials> voxel_materials,
                   eng::Query<eng::Entity, FreshRock&> fresh, eng::Local<float> whoosh, eng::Commands commands);

// Kept between frames so a steady frame allocates nothing.
struct PullScratch {
    std::vector<eng::OverlapHit> hits;
    std::vector<eng::Entity> taken;
};
using Pulled = eng::Query<const eng::Position&, eng::LinearVelocity&, const eng::RigidBody&, const props::Cow*>;
void ufo_visit(eng::Res<eng::Time> time, eng::Query<eng::Entity, Ufo&, eng::Transform&> saucers,
               Opt<eng::PhysicsWorld> physics, Pulled bodies, eng::MessageWriter<common::Notify> notices,
               eng::MessageWriter<common::PlaySfx> sounds, eng::Commands commands, eng::Local<PullScratch> scratch);

using Whirled = eng::Query<const eng::Position&, eng::LinearVelocity&, eng::AngularVelocity*, const eng::RigidBody&>;
using Flung = eng::Query<props::Tree&, const eng::GlobalTransform&>;
void tornado_drift(eng::Res<eng::Time> time, Opt<worldgen::IslandLayout> layout,
                   eng::Query<eng::Entity, Tornado&, eng::Transform&> tornadoes,
                   eng::Query<const FunnelPiece&, eng::Transform&, eng::Without<Tornado>> pieces,
                   Opt<eng::PhysicsWorld> physics, Whirled bodies, Flung props_near,
                   eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::Notify> notices,
                   eng::Commands commands, eng::Local<PullScratch> scratch);

void build_event_meshes(eng::Commands commands, OptMut<eng::Assets<eng::Mesh>> meshes,
                        OptMut<eng::Assets<eng::StandardMaterial>> materials);

struct EventsPlugin {
    void build(eng::App& app) const;
};

}  // namespace events
