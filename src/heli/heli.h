#pragma once
// The helicopter's side of the island: its home helipad by the runway with the helicopter
// parked on it, eight yellow landing pads on the high ground of the four lands that pay on
// the first touchdown each, the first take-off's help, and every turning rotor's sound.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstddef>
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
#include "feedback/feedback.h"
#include "meshgen/meshgen.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

namespace heli {

// A landing pad: its bit in `Stats::heli_pads` and where a helicopter sets down on it.
struct Pad {
    std::uint32_t index = 0;
    glm::vec3 point{0.0f};  // the site, 0.4 m above its ground
};

// The pads the tour counts to, whatever the world managed to place.
inline constexpr std::uint32_t kPadCount = 8;
inline constexpr std::int64_t kPadPay = 150;
inline constexpr float kLandingPadRadius = 6.0f;
inline constexpr float kHomePadRadius = 8.0f;

inline constexpr std::string_view kTouchdown = "TOUCHDOWN!";
inline constexpr std::string_view kEveryPad =
    "EVERY LANDING PAD: THE WHOLE ISLAND'S HIGH GROUND, VISITED BY HELICOPTER";
inline constexpr std::string_view kFirstFlightHelp =
    "Airborne. Shift up, Ctrl down, let go to hover. W/S/A/D lean it, Q/E turn. There are eight yellow landing "
    "pads on the highest ground of the four lands.";

// "LANDING PAD n/8".
std::string pad_reason(std::uint32_t visited);

// A slab with a white ring, a yellow centre and a white H, `radius` across.
meshgen::MeshBuilder build_pad_mesh(float radius);

// A landing pad's site and its ground height.
struct Site {
    glm::vec2 xz{0.0f};
    float ground = 0.0f;
};

// Which of the four lands a point's x lies in: the island, the mainland, the north, the woods.
std::size_t land_of(float x);
// Up to two sites a land, its highest samples that keep 350 m from every site before them and
// stand on no road; land 0 first.
std::vector<Site> helipad_sites(const worldgen::IslandLayout& layout);
// The sites as the world was generated (`pristine`: the cells a save's craters changed), so
// the saved pad numbers keep naming the same pads; each stands on today's ground.
std::vector<Site> kept_helipad_sites(const worldgen::IslandLayout& layout, const worldgen::PristineCells* pristine);

// The home helipad by the runway's footprint: its centre (x, z) and the parked helicopter's yaw.
struct HomePad {
    glm::vec2 xz{0.0f};
    float yaw = 0.0f;
};
HomePad home_helipad(const worldgen::Footprint& footprint);

// The landing pads (`kept_helipad_sites`), the home helipad and the helicopter parked on it;
// logs where it is.
void place_helipads(eng::Commands& commands, const worldgen::IslandLayout& layout,
                    const worldgen::PristineCells* pristine, const props::PropAssets& props,
                    const vehicles::VehicleModelCache& models, eng::Assets<eng::Mesh>& meshes,
                    eng::Assets<eng::StandardMaterial>& materials);

// The hook under the helicopter: what hangs on it and the rope drawn to it.
struct HookState {
    std::optional<eng::Entity> joint;  // none while idle
    eng::Entity load{};
    eng::Entity rope{};
    std::optional<eng::Handle<eng::Mesh>> mesh;  // the rope's, made on first use
};
struct HookRope {};

// The rope's length for a load `distance` from the hook: 3 to 9 m.
float rope_length(float distance);
// A body's mass from its inverse; 0 for one nothing pushes.
float mass_from_inverse(float inverse_mass);
// "TOO HEAVY (6.5 TONNES)" and "HOOKED (5.0 T)".
std::string too_heavy_text(float kg);
std::string hooked_text(float kg);
// Whether a load at `load` hangs in reach of the hook at `hook`.
bool in_hook_window(glm::vec3 hook, glm::vec3 load);
meshgen::MeshBuilder rope_mesh();

// ---- systems --------------------------------------------------------------------------

void spawn_helipads(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout,
                    std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::Res<props::PropAssets> props,
                    eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

void pay_touchdowns(eng::Res<player::PlayerState> player,
                    eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&> vehicles,
                    eng::Query<const Pad&> pads, eng::ResMut<economy::Stats> stats,
                    eng::MessageWriter<economy::Earn> earn, eng::MessageWriter<common::Notify> notify,
                    eng::MessageWriter<feedback::Stamp> stamp);

void count_take_offs(eng::Res<player::PlayerState> player, eng::Query<const vehicles::Vehicle&> vehicles,
                     eng::ResMut<economy::Stats> stats, eng::MessageWriter<common::Notify> notify,
                     eng::Local<bool> airborne_last);

using HookVehicles = eng::Query<eng::Entity, vehicles::Vehicle&, const eng::GlobalTransform&>;
using HookBodies = eng::Query<eng::Entity, const eng::GlobalTransform&, const eng::RigidBody&, const props::Cow*,
                              eng::Without<vehicles::Vehicle>>;
void work_hook(eng::Commands commands, std::optional<eng::ResMut<eng::ButtonInput<eng::KeyCode>>> keys,
               std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
               HookVehicles vehicles, HookBodies bodies, eng::Query<eng::Transform&, eng::With<HookRope>> ropes,
               std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
               std::optional<eng::Res<props::PropAssets>> props, eng::ResMut<economy::Stats> stats,
               eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
               eng::Local<HookState> hook);

void hum_rotors(eng::Query<eng::Entity, const vehicles::Vehicle&> vehicles, eng::MessageWriter<common::HoldSfx> sfx);

struct HeliPlugin {
    void build(eng::App& app) const;
};

}  // namespace heli
