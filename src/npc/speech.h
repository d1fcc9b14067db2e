#pragma once
// The speech and bubble systems, for the plugin.
#include <optional>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "npc/npc.h"
#include "sky/sky.h"
#include "worldgen/worldgen.h"

namespace npc {

struct SpokenBubble {
    eng::Entity speaker;
    eng::Entity bubble;
};

void spawn_bubble_layer(eng::Commands commands);

void speak(eng::MessageReader<Say> requests, eng::Query<eng::Entity, eng::With<BubbleLayer>> layers,
           eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
           eng::Query<const eng::GlobalTransform&> places, eng::Query<eng::Entity, const Bubble&> bubbles,
           eng::Res<eng::Time> time, std::optional<eng::Res<sky::TimeOfDay>> clock,
           std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<chatter::ChatterState> chatter_state,
           eng::ResMut<chatter::Overheard> overheard, eng::ResMut<economy::Stats> stats,
           eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
           eng::Commands commands, eng::Local<std::optional<float>> last_voice,
           eng::Local<std::vector<chatter::Catchphrase>> catchphrases);

// layout_bubbles' working lists, kept between frames.
struct BubbleLists {
    std::vector<BubbleCandidate> candidates;
    std::vector<BubblePlacement> placements;
    std::vector<LabelRect> placed;
    eng::QueryFilter sight;  // the sight line's, its speaker left out

    // Room for a chatty street's bubbles from the start.
    BubbleLists() {
        candidates.reserve(64);
        placements.reserve(16);
        placed.reserve(16);
        sight.excluded.reserve(4);
    }
};

void layout_bubbles(
    eng::Res<eng::Time> time,
    eng::Query<const eng::Camera&, const eng::GlobalTransform&, const eng::Perspective&, eng::With<common::MainCamera>>
        cameras,
    std::optional<eng::Res<eng::ui::UiScale>> ui_scale, std::optional<eng::Res<eng::ui::UiTarget>> ui_target,
    std::optional<eng::Res<eng::PhysicsWorld>> physics, eng::Query<const eng::GlobalTransform&> places,
    eng::Query<eng::Entity, Bubble&, eng::Mut<eng::ui::Node>, const eng::ui::ComputedNode&, eng::Mut<eng::Visibility>,
               eng::Mut<eng::ui::UiTransform>, eng::Mut<eng::ui::ZIndex>, const eng::Children*,
               eng::Without<BubbleTail>>
        bubbles,
    eng::Query<eng::Mut<eng::ui::Node>, eng::With<BubbleTail>> tails, eng::Commands commands, eng::Local<BubbleLists> lists);

}  // namespace npc
