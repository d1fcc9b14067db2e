#pragma once
// Umbrellas in the rain: about seven in ten pedestrians own one, always the same ones, each
// in its own colours; they open them near the camera when it rains and put them away after.
#include <glm/glm.hpp>

#include <cstdint>
#include <span>
#include <vector>

#include "brawl_state/brawl_state.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "police_state/police_state.h"
#include "props/props.h"
#include "sky/sky.h"

namespace umbrellas {

struct Umbrella {};
// On a pedestrian holding an umbrella.
struct HoldingUmbrella {
    eng::Entity umbrella;
};

inline constexpr std::size_t kPalettes = 8;
inline constexpr float kPutAwayBelow = 0.2f;
inline constexpr float kHandOutAbove = 0.35f;
inline constexpr float kReach = 110.0f;  // m from the camera

// Whether the pedestrian of entity index `index` owns an umbrella, and which of the eight it is.
bool owns_umbrella(std::uint32_t index);
std::size_t palette_of(std::uint32_t index);
// The panel colours of umbrella `k`, linear.
std::vector<glm::vec4> palette(std::size_t k);
eng::Mesh umbrella_mesh(std::span<const glm::vec4> palette);

// Who may carry one: pedestrians, but never officers or people picking a fight.
using Walkers = eng::Query<eng::Entity, const npc::Pedestrian&, eng::Mut<characters::Character>, const eng::GlobalTransform&,
                           const HoldingUmbrella*, eng::Without<brawl::Brawler>, eng::Without<police::Officer>>;
using Limbs = eng::Query<eng::Entity, const characters::Limb&, const eng::ChildOf&>;

struct HandOut {
    float timer = 0.0f;
    std::vector<eng::Handle<eng::Mesh>> meshes;  // one per palette, built on the first rain
};

void hand_out_umbrellas(eng::Commands commands, eng::Res<eng::Time> clock, eng::Res<sky::Weather> weather,
                        eng::Res<props::PropAssets> props, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                        eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                        Walkers walkers, Limbs limbs, eng::Local<HandOut> state);

struct UmbrellaPlugin {
    void build(eng::App& app) const;
};

}  // namespace umbrellas
