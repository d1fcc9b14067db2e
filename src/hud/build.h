#pragma once
// What the tree builders share: the HUD palette (sRGB), the HUD text, and shorthands
// for the node shapes they spawn over and over.
#include <limits>
#include <string>
#include <tuple>
#include <utility>

#include "common/common.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "ui_kit/ui_kit.h"

namespace hud::build {

namespace ui = eng::ui;

inline constexpr glm::vec4 kTextWhite{0.97f, 0.97f, 1.0f, 1.0f};
inline constexpr glm::vec4 kTextDim{0.9f, 0.92f, 1.0f, 0.72f};
inline constexpr glm::vec4 kTextFaint{0.9f, 0.92f, 1.0f, 0.45f};
inline constexpr glm::vec4 kGold = common::palette::kGold;
inline constexpr glm::vec4 kRed = common::palette::kCoral;
inline constexpr glm::vec4 kGreen = common::palette::kMint;
inline constexpr glm::vec4 kBlue = common::palette::kSkyBlue;
inline constexpr glm::vec4 kPurple = common::palette::kPurple;
inline constexpr glm::vec4 kPink{1.0f, 0.42f, 0.7f, 1.0f};

// The left column's width: the status column and the key help under it. The middle of the
// screen (the warning, the aim hint) keeps clear of it.
inline constexpr float kColumnLeft = 16.0f;
inline constexpr float kColumnWidest = 420.0f;
// The UI is at least this wide (its scale keeps it so).
inline constexpr float kNarrowestUi = 1600.0f;

// A radius no box can reach: fully rounded ends.
inline constexpr float kPill = std::numeric_limits<float>::max();

inline ui::Val px(float v) { return ui::Val::px(v); }
inline ui::Val pct(float v) { return ui::Val::percent(v); }
inline ui::UiRect sides(float left, float right, float top, float bottom) {
    return {px(left), px(right), px(top), px(bottom)};
}
inline ui::BorderRadius corners(float r) { return ui::BorderRadius::all(px(r)); }

inline ui::Node absolute() {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    return n;
}
inline ui::Node sized(ui::Node n, float w, float h) {
    n.width = px(w);
    n.height = px(h);
    return n;
}
inline ui::Node centred(ui::Node n) {
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    return n;
}
inline ui::Node hidden(ui::Node n) {
    n.display = ui::Display::None;
    return n;
}

// Invisible nodes keep their place in the layout; their systems show them.
inline eng::Visibility invisible() { return {eng::Visibility::Hidden}; }
inline eng::Visibility inherited() { return {eng::Visibility::Inherited}; }

inline ui::TextShadow hud_shadow() { return {{0.0f, 1.5f}, {0.0f, 0.0f, 0.05f, 0.55f}}; }

// A HUD text with its own node and the HUD's shadow; insert markers on what it returns.
inline eng::EntityCommands spawn_text(eng::Commands& commands, eng::Entity parent, std::string text, float size,
                                      glm::vec4 colour, ui::Node node = {}) {
    return commands.spawn(node, ui::Text{std::move(text)}, ui::TextFont{nullptr, size}, ui::TextColor{colour},
                          hud_shadow(), eng::ChildOf{parent});
}
// The same without a shadow.
inline eng::EntityCommands spawn_flat_text(eng::Commands& commands, eng::Entity parent, std::string text, float size,
                                           glm::vec4 colour, ui::Node node = {}) {
    return commands.spawn(node, ui::Text{std::move(text)}, ui::TextFont{nullptr, size}, ui::TextColor{colour},
                          eng::ChildOf{parent});
}

template <typename... C>
eng::EntityCommands spawn_node(eng::Commands& commands, eng::Entity parent, ui::Node node, C&&... extra) {
    return commands.spawn(node, std::forward<C>(extra)..., eng::ChildOf{parent});
}

// A glass panel of the HUD (style 0 unless asked).
template <typename... C>
eng::EntityCommands spawn_glass(eng::Commands& commands, eng::Entity parent, ui::Node node, float radius,
                                ui_kit::GlassStyle style, C&&... extra) {
    return std::apply(
        [&](auto&&... parts) {
            return commands.spawn(std::move(parts)..., std::forward<C>(extra)..., eng::ChildOf{parent});
        },
        ui_kit::glass_panel(node, radius, style));
}

// A small tinted panel; `colour` is the HUD's sRGB.
eng::EntityCommands spawn_tinted(eng::Commands& commands, eng::Entity parent, ui::Node node, float radius,
                                 glm::vec4 colour);

// The root's children, by topic.
void spawn_status_column(eng::Commands& commands, eng::Entity root);
void spawn_clock_panel(eng::Commands& commands, eng::Entity root);
void spawn_task_column(eng::Commands& commands, eng::Entity root);
void spawn_centre(eng::Commands& commands, eng::Entity root);
void spawn_key_help(eng::Commands& commands, eng::Entity root);
void spawn_shortcut_strip(eng::Commands& commands, eng::Entity root);
void spawn_hotbar(eng::Commands& commands, eng::Entity root);
void spawn_vehicle_panel(eng::Commands& commands, eng::Entity root);
void spawn_minimap(eng::Commands& commands, eng::Entity root, const TreeImages& images,
                   const worldgen::IslandLayout& layout);
void spawn_world_markers(eng::Commands& commands, eng::Entity root);

}  // namespace hud::build
