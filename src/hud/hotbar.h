#pragma once
// The hotbar of nine placeable items and the line naming the one in hand. The rules stand
// apart from the system to be checked alone.
#include <cstddef>
#include <optional>
#include <string>

#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "player_state/player_state.h"
#include "ui_kit/ui_kit.h"

namespace hud {

inline constexpr std::size_t kHotbarSlots = 9;

// The slot in hand; an index past the last slot is empty hands.
std::optional<std::size_t> held_slot(const std::optional<std::size_t>& hotbar);
// A click on slot `clicked`: the held slot again puts it away.
std::optional<std::size_t> click_slot(const std::optional<std::size_t>& held, std::size_t clicked);
// The size slot `slot` swells to: 1.16 held, 0.06 less a slot away, never below 1.
float slot_swell(std::size_t slot, const std::optional<std::size_t>& held);
// One frame of easing towards `target` over `dt` real seconds.
float ease_swell(float scale, float target, float dt);
std::string hotbar_info(const std::optional<std::size_t>& held);

// The info line as last written and the slot it names.
struct HotbarMemory {
    bool known = false;
    std::optional<std::size_t> line_for;
    std::string line;
};

void update_hotbar(eng::Res<eng::RealTime> time, eng::Local<HotbarMemory> memory, std::optional<eng::ResMut<player::PlayerState>> player,
                   std::optional<eng::Res<HudState>> hud,
                   eng::Query<ui_kit::Calm&, eng::With<HotbarInfoPanel>> panels,
                   eng::Query<eng::Mut<eng::Visibility>, eng::With<Hotbar>> bars,
                   eng::Query<const HotbarSlot&, const eng::ui::Interaction&, eng::Changed<eng::ui::Interaction>>
                       clicked,
                   eng::Query<const HotbarSlot&, const eng::ui::Interaction&, eng::ui::BorderColor&,
                              eng::ui::BackgroundColor&, eng::ui::UiTransform&>
                       slots,
                   eng::Query<eng::Mut<eng::ui::Text>, eng::With<HotbarInfo>> infos);

}  // namespace hud
