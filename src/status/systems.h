#pragma once
// The six status systems, apart from the plugin so that tests and benchmarks can run them on
// a world of their own.
#include <optional>
#include <string_view>
#include <vector>

#include "chase_state/chase_state.h"
#include "characters/characters.h"
#include "common/common.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feed/feed.h"
#include "feedback/feedback.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "status/status.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace status {

// The counters as they stand now.
CounterReading read_counters(const economy::Stats& stats);

using Walkers = eng::Query<eng::Entity, eng::With<npc::Pedestrian>>;

void track_fame(eng::Res<eng::Time> time, eng::ResMut<economy::Stats> stats, eng::ResMut<Status> status,
                eng::Res<player::PlayerState> player, std::optional<eng::Res<chase::Wanted>> wanted,
                eng::MessageReader<common::Hit> hits, eng::MessageReader<common::Punch> punches,
                eng::MessageReader<common::CarJacked> thefts, Walkers walkers,
                eng::Query<const eng::GlobalTransform&> places, eng::MessageWriter<feed::Post> posts);

// A fan in the making: a pedestrian near enough, by distance.
struct Candidate {
    float distance = 0.0f;
    eng::Entity entity;
};
using FanPedestrians = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::Mut<npc::Pedestrian>>;

void fans_react(eng::Res<eng::Time> time, eng::ResMut<Status> status, eng::Res<economy::Stats> stats,
                eng::Res<player::PlayerState> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                eng::Query<const eng::GlobalTransform&, eng::Without<npc::Pedestrian>> places,
                eng::Query<const eng::LinearVelocity&> velocities, FanPedestrians pedestrians,
                eng::Query<characters::Character&> people, eng::MessageWriter<npc::Say> says,
                eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds,
                eng::MessageWriter<economy::Earn> earnings, eng::Local<std::vector<Candidate>> candidates);

using Photographers =
    eng::Query<eng::Entity, Paparazzo&, npc::Pedestrian&, characters::Character&, const eng::GlobalTransform&>;

void run_photographer(eng::Res<eng::Time> time, eng::ResMut<Status> status, eng::Res<economy::Stats> stats,
                      eng::Res<player::PlayerState> player, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                      std::optional<eng::Res<characters::CharacterAssets>> assets,
                      eng::Query<const eng::GlobalTransform&, eng::Without<Paparazzo>> places,
                      Photographers photographers, eng::Commands commands, eng::MessageWriter<npc::Say> says,
                      eng::MessageWriter<common::SpawnFx> effects, eng::MessageWriter<common::PlaySfx> sounds);

void announce_title_change(eng::Res<economy::Stats> stats, eng::MessageWriter<feedback::Stamp> stamps,
                           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feed::Post> posts,
                           eng::Local<std::optional<std::string_view>> last);

void attach_status_chip(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);

void update_status_chip(eng::Res<economy::Stats> stats,
                        eng::Query<eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>, eng::With<StatusTitle>> titles,
                        eng::Query<eng::Mut<eng::ui::BackgroundColor>, eng::With<StatusDot>> dots,
                        eng::Query<eng::Mut<ui_kit::Calm>, eng::With<StatusChip>> chips,
                        eng::Local<std::string> text);

}  // namespace status
