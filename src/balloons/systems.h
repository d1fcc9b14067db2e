#pragma once
// The five balloon systems, apart from the plugin so that tests and benchmarks can run them.
#include <optional>
#include <vector>

#include "balloons/balloons.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "worldgen/layout.h"

namespace balloons {

// Built on the first tie, with the count of balloons ever tied.
struct BalloonAssets {
    std::vector<eng::Handle<eng::Mesh>> balloons;  // by palette colour
    std::optional<eng::Handle<eng::Mesh>> string;
    std::optional<eng::Handle<eng::StandardMaterial>> balloon_material, string_material;
    std::uint32_t tied = 0;
    std::vector<eng::OverlapHit> hits;  // kept, not freed
};

struct RemarkClock {
    float countdown = 0.0f;
    std::uint32_t lines = 0;
};

struct AnchorCounts {
    std::vector<std::pair<eng::Entity, std::uint32_t>> counts;  // kept, not freed
};

using BalloonQuery = eng::Query<eng::Entity, Balloon&, eng::Transform&>;
using Strings = eng::Query<eng::Transform&, eng::Without<Balloon>>;

void tie_balloons(eng::MessageReader<items::PlaceItem> placed, eng::Res<player::PlayerState> player,
                  std::optional<eng::Res<eng::PhysicsWorld>> physics,
                  eng::Query<const eng::RigidBody&, const eng::GlobalTransform&> bodies,
                  eng::Query<eng::Entity, const Balloon&> existing, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::Local<BalloonAssets> assets);
void float_balloons(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, Balloon&, eng::Transform&> balloons,
                    eng::Query<const eng::GlobalTransform&> anchors,
                    eng::Query<eng::Transform&, eng::Without<Balloon>> strings, eng::Commands commands,
                    eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds);
void lift_anchors(eng::Res<eng::Time> time, eng::Query<const Balloon&> balloons,
                  eng::Query<eng::LinearVelocity&, const eng::RigidBody&, const eng::GravityScale*> bodies,
                  eng::Local<AnchorCounts> scratch);
void pop_on_click(std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> mouse,
                  std::optional<eng::Res<common::UiFocus>> focus, eng::Res<player::PlayerState> player,
                  eng::Query<eng::Entity, const Balloon&, const eng::Transform&> balloons, eng::Commands commands,
                  eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds);
void remark_on_cows(eng::Res<eng::Time> time, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<const Balloon&> balloons,
                    eng::Query<const eng::GlobalTransform&, eng::With<props::Cow>> cows,
                    eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>> walkers,
                    eng::MessageWriter<npc::Say> says, eng::Local<RemarkClock> clock);

}  // namespace balloons
