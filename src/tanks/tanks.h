#pragma once
// The big guns: at five stars the army sends tanks up the roads, every tank wears a turret
// that turns towards its target, tanks fire shells that burst on what they strike, near a
// police helicopter or at the end of their flight, and a parked surplus tank stands by the
// hangar for the taking.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "meshgen/meshgen.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "props/props.h"
#include "say/say.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace tanks {

// The army's dispatch book for the run; not saved.
struct Army {
    std::uint64_t spawned = 0;  // dispatch attempts that found the player
    float dispatch_timer = 0.0f;
    bool tip_shown = false;
};

// On every tank the army sent; the surplus tank and a tank the player spawns have none.
struct ArmyTank {};

struct TankAssets {
    eng::Handle<eng::Mesh> turret;
    eng::Handle<eng::Mesh> barrel;
    eng::Handle<eng::Mesh> shell;
    eng::Handle<eng::StandardMaterial> shell_material;
};

// On a tank, its turret; also marks the tank as fitted.
struct HasTurret {
    eng::Entity turret;
};

struct Turret {
    eng::Entity barrel;
    float yaw = 0.0f;    // about the hull's up axis, 0 straight ahead
    float pitch = 0.0f;  // muzzle up is positive
    float reload = 0.0f;
};

struct Barrel {};

struct Shell {
    eng::Entity shooter;
    glm::vec3 velocity{0.0f};
    float time_left = 4.0f;
    bool by_player = false;
};
struct ShellMarker {};

// The gun's system, for modules that order against a tank's shot.
inline constexpr eng::SystemSet TankFire{"TankFire"};

// ---- the army -----------------------------------------------------------------------------

// Where a dispatched tank comes on: a road of no pavement, over 60 m long and under 6 m in half
// width, 140 m to 240 m from the player, from up to 120 draws of the stream W, which is left
// where the draws stopped (the driver's look is drawn from there).
struct TankSite {
    std::size_t road = 0;
    float along = 0.0f;
    glm::vec3 point{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};
};
std::optional<TankSite> find_tank_site(const worldgen::IslandLayout& layout, glm::vec3 player, std::uint64_t& state);

// The travel sign towards the player (+1 when abeam) and the yaw that faces that way.
float travel_sign(glm::vec3 player, const TankSite& site);
float facing_yaw(glm::vec3 direction, float sign);

using ArmyTanks = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<ArmyTank>>;
using NotArmy = eng::Query<const eng::GlobalTransform&, eng::Without<ArmyTank>>;

void dispatch_army(eng::Commands commands, eng::Res<eng::Time> time,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::Res<player::PlayerState> player,
                   eng::Res<chase::Wanted> wanted, eng::ResMut<Army> army,
                   std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                   std::optional<eng::ResMut<eng::Assets<eng::Mesh>>> meshes,
                   std::optional<eng::ResMut<eng::Assets<eng::StandardMaterial>>> materials, ArmyTanks tanks,
                   NotArmy placed, eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::Notify> notices);

// ---- turrets ------------------------------------------------------------------------------

struct TankMeshes {
    meshgen::MeshBuilder turret;
    meshgen::MeshBuilder barrel;
    meshgen::MeshBuilder shell;
};
TankMeshes build_tank_meshes();

void build_tank_assets(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                       eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void fit_turrets(eng::Commands commands, std::optional<eng::Res<TankAssets>> assets,
                 eng::Query<eng::Entity, const vehicles::Vehicle&, eng::Without<HasTurret>> tanks);

// One frame of aiming: the turret turns (1.3 rad/s) and the barrel tilts (0.7 rad/s, within
// −0.1 to 1.05 rad) towards `local`, the aim direction in the hull's own frame.
struct TurretAngles {
    float yaw = 0.0f;
    float pitch = 0.0f;
};
TurretAngles step_turret(TurretAngles now, glm::vec3 local, float dt);

// The camera rig's view direction; its heading when eye and look-at coincide.
glm::vec3 view_direction(const camera::CamRig& rig);

void aim_turrets(eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                 std::optional<eng::Res<camera::CamRig>> rig, eng::Query<const eng::GlobalTransform&> placed,
                 eng::Query<eng::Entity, const HasTurret&, const eng::GlobalTransform&, const vehicles::Vehicle&> tanks,
                 eng::Query<Turret&, eng::Transform&, eng::Without<Barrel>> turrets,
                 eng::Query<eng::Transform&, eng::With<Barrel>, eng::Without<Turret>> barrels);

// ---- the surplus tank ---------------------------------------------------------------------

// Beside the hangar lot: the tank 92 m back along the runway's axis and 24 m out beyond its
// side, the sign 6 m further along and 3.5 m further out.
struct SurplusSite {
    glm::vec2 tank{0.0f};
    glm::vec2 sign{0.0f};
    float tank_yaw = 0.0f;
    float sign_yaw = 0.0f;
};
std::optional<SurplusSite> surplus_site(const worldgen::IslandLayout& layout);

meshgen::MeshBuilder build_surplus_sign();

void place_surplus_tank(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                        std::optional<eng::Res<vehicles::VehicleModelCache>> cache,
                        std::optional<eng::Res<props::PropAssets>> props, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

// ---- the gun and its shells ---------------------------------------------------------------

inline constexpr float kShellGravity = 5.39f;

// Whether an AI tank's barrel at `muzzle_base` looking along `forward` has a shot at `target`:
// nearer than 95 m and within about 10° (cosine above 0.985).
bool ai_has_shot(glm::vec3 muzzle_base, glm::vec3 forward, glm::vec3 target);

// The level after a player's shell burst near a driving police car: 0.8 more, at most the
// difficulty's cap; and the whole-star count to announce, when it went up.
struct TankWarfare {
    float stars = 0.0f;
    std::optional<std::uint8_t> announce;
};
TankWarfare tank_warfare(float stars, std::uint8_t difficulty);

using GunTanks = eng::Query<eng::Entity, const HasTurret&, const eng::GlobalTransform&, eng::LinearVelocity&,
                            const vehicles::Vehicle&, const ArmyTank*>;

void fire_tank_guns(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> player,
                    std::optional<eng::Res<common::UiFocus>> focus,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                    std::optional<eng::Res<TankAssets>> assets, GunTanks tanks, eng::Query<Turret&> turrets,
                    eng::Query<const eng::GlobalTransform&> placed, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds, eng::MessageWriter<common::Shake> shakes,
                    eng::MessageWriter<feed::Post> posts, eng::ResMut<economy::Stats> stats,
                    eng::Local<float> post_cooldown);

struct ShellScratch {
    eng::QueryFilter filter;  // its one exclusion is the shooter of the shell at hand
};

void fly_shells(eng::Commands commands, eng::Res<eng::Time> time, std::optional<eng::Res<eng::PhysicsWorld>> physics,
                eng::Query<eng::Entity, Shell&, eng::Transform&> shells,
                eng::Query<const eng::Transform&, eng::With<police::PoliceHeli>, eng::Without<Shell>> helis,
                eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&> vehicles,
                eng::ResMut<chase::Wanted> wanted, eng::MessageWriter<common::Explosion> explosions,
                eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::SpawnFx> effects,
                eng::Local<ShellScratch> scratch);

struct TanksPlugin {
    void build(eng::App& app) const;
};

}  // namespace tanks
