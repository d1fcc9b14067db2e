#pragma once
// The six bounty systems, apart from the plugin so that tests and benchmarks can run each one
// on a world of their own.
#include <optional>
#include <string>

#include "bounty/bounty.h"
#include "characters/ragdoll.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "ui_kit/ui_kit.h"

namespace bounty {

// The marker's mesh and material, made once.
struct MarkerAssets {
    std::optional<eng::Handle<eng::Mesh>> mesh;
    std::optional<eng::Handle<eng::StandardMaterial>> material;
};

using Candidates = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<npc::Pedestrian>,
                              eng::Without<characters::Ragdoll>>;
using Walkers = eng::Query<eng::Entity, eng::With<npc::Pedestrian>>;
using Targets = eng::Query<const eng::GlobalTransform&, const characters::Ragdoll*, eng::With<npc::Pedestrian>>;

void run_bounty(eng::Res<eng::Time> time, eng::ResMut<Bounty> bounty, eng::Res<player::PlayerState> player,
                eng::Query<const eng::GlobalTransform&> placed, Candidates candidates, Walkers walkers,
                eng::ResMut<eng::Assets<eng::Mesh>> meshes, eng::ResMut<eng::Assets<eng::StandardMaterial>> materials,
                eng::Commands commands, eng::MessageWriter<common::Notify> notices,
                eng::MessageWriter<common::PlaySfx> sounds, eng::Local<MarkerAssets> assets);
void collect_bounty(eng::Res<eng::Time> time, eng::ResMut<Bounty> bounty, Targets targets,
                    eng::ResMut<economy::Stats> stats, eng::Commands commands,
                    eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<economy::Earn> earnings,
                    eng::MessageWriter<npc::Say> says, eng::MessageWriter<common::SpawnFx> effects,
                    eng::MessageWriter<common::PlaySfx> sounds);
void animate_marker(eng::Res<eng::Time> time, eng::Query<Marker&, eng::Transform&> markers);

void build_bounty_hud(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns,
                      eng::Query<eng::Entity, eng::Added<hud::Minimap>> maps);
void update_bounty_chip(eng::Res<player::PlayerState> player, eng::Query<const eng::GlobalTransform&> placed,
                        eng::Res<Bounty> bounty, eng::Query<ui_kit::Calm&, eng::With<BountyChip>> chips,
                        eng::Query<eng::Mut<eng::ui::Text>, eng::With<BountyText>> texts,
                        eng::Local<std::string> line);
void move_bounty_dot(eng::Res<Bounty> bounty, eng::Query<const eng::GlobalTransform&> placed,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<BountyDot>> dots);

}  // namespace bounty
