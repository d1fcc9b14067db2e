#include "hud/hotbar.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include <fmt/format.h>

namespace hud {
namespace {

namespace ui = eng::ui;

struct Item {
    std::string_view name, cost, blurb;
};

// By slot, which is also the item kind; the key is the slot plus one.
constexpr std::array<Item, kHotbarSlots> kItems{{
    {"Block", "1 any material", "A cube. Stack them. Somewhere, a block game is proud."},
    {"Ramp", "3 Wood", "For vehicles with dreams."},
    {"Booster Pad", "2 Iron", "A speed bump, but in the good direction."},
    {"Trampoline", "2 Stuff", "Bouncy. Suspiciously so."},
    {"TNT", "2 Stuff", "Explodes 3 seconds after you place it. Or earlier if poked."},
    {"Fuel Pump", "3 Iron", "Solves the regional fuel crisis. Highly flammable."},
    {"Cow", "1 Alien Goo", "A cow. You made a cow. With goo."},
    {"Auto-Miner", "$1,200 + 3 Iron", "Place near ore. It mines forever. Industrial empire starts here."},
    {"Balloon", "$60", "Tie it to a car, a cow, or the ground (that ties it to you). Three lift anything."},
}};

constexpr glm::vec4 kGoldBorder{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kAmberFill{1.0f, 0.8f, 0.25f, 0.28f};
constexpr glm::vec4 kPlainFill{1.0f, 1.0f, 1.0f, 0.06f};
constexpr float kHoverBorder = 0.45f;
constexpr float kQuietBorder = 0.12f;
constexpr float kEaseRate = 14.0f;
constexpr float kRisePerSwell = -22.0f;  // px up for each unit of swell

}  // namespace

std::optional<std::size_t> held_slot(const std::optional<std::size_t>& hotbar) {
    if (hotbar && *hotbar < kHotbarSlots) return hotbar;
    return std::nullopt;
}

std::optional<std::size_t> click_slot(const std::optional<std::size_t>& held, std::size_t clicked) {
    if (held == clicked) return std::nullopt;
    return clicked;
}

float slot_swell(std::size_t slot, const std::optional<std::size_t>& held) {
    if (!held) return 1.0f;
    const float apart = float(slot > *held ? slot - *held : *held - slot);
    return 1.0f + std::max(0.0f, 0.16f - 0.06f * apart);
}

float ease_swell(float scale, float target, float dt) { return scale + (target - scale) * std::min(kEaseRate * dt, 1.0f); }

std::string hotbar_info(const std::optional<std::size_t>& held) {
    if (!held) return "Empty hands. 1-9 to pick something up.";
    const Item& item = kItems[*held];
    return fmt::format("{}  ({})  -  {}   [RMB place, {} again to put away]", item.name, item.cost, item.blurb,
                       *held + 1);
}

void update_hotbar(eng::Res<eng::RealTime> time, eng::Local<HotbarMemory> memory, std::optional<eng::ResMut<player::PlayerState>> player,
                   std::optional<eng::Res<HudState>> hud,
                   eng::Query<ui_kit::Calm&, eng::With<HotbarInfoPanel>> panels,
                   eng::Query<eng::Mut<eng::Visibility>, eng::With<Hotbar>> bars,
                   eng::Query<const HotbarSlot&, const ui::Interaction&, eng::Changed<ui::Interaction>> clicked,
                   eng::Query<const HotbarSlot&, const ui::Interaction&, ui::BorderColor&, ui::BackgroundColor&,
                              ui::UiTransform&>
                       slots,
                   eng::Query<eng::Mut<ui::Text>, eng::With<HotbarInfo>> infos) {
    if (!player) return;
    player::PlayerState& state = **player;
    std::optional<std::size_t> held = held_slot(state.hotbar);

    // The panel hears of the slot as it was before this frame's click.
    panels.each([&](ui_kit::Calm& calm) {
        calm.always = held.has_value();
        ui_kit::wake(calm, held ? std::uint64_t(*held + 1) : 0u);
    });

    const bool driving = state.vehicle.has_value();
    const bool away = hud && (*hud)->hotbar_away;
    bars.each([&](eng::Mut<eng::Visibility> v) {
        v.write().mode = driving || away ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    });

    // Presses seen while driving are dropped, not kept for later.
    std::optional<std::size_t> pressed;
    clicked.each([&](const HotbarSlot& slot, const ui::Interaction& interaction) {
        if (!pressed && interaction == ui::Interaction::Pressed && slot.index < kHotbarSlots) pressed = slot.index;
    });
    if (!driving && pressed) {
        held = click_slot(held, *pressed);
        state.hotbar = held;
    }

    const float dt = time->delta_secs();
    for (auto [slot, interaction, border, background, transform] : slots) {
        const bool is_held = held == slot.index;
        if (is_held) {
            border = ui::BorderColor::all(kGoldBorder);
            background.color = kAmberFill;
        } else {
            const float alpha = interaction == ui::Interaction::Hovered ? kHoverBorder : kQuietBorder;
            border = ui::BorderColor::all({1.0f, 1.0f, 1.0f, alpha});
            background.color = kPlainFill;
        }
        const float scale = ease_swell(transform.scale.x, slot_swell(slot.index, held), dt);
        transform.scale = glm::vec2(scale);
        transform.x = ui::Val::px(0.0f);
        transform.y = ui::Val::px((scale - 1.0f) * kRisePerSwell);
    }

    // Written again only when the slot in hand changes.
    if (!memory->known || memory->line_for != held) {
        memory->line = hotbar_info(held);
        memory->line_for = held;
        memory->known = true;
    }
    const std::string& text = memory->line;
    infos.each([&](eng::Mut<ui::Text> t) {
        if (t->text != text) t.write().text.assign(text);
    });
}

}  // namespace hud
