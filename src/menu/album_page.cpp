#include "menu/album_page.h"

#include <array>
#include <bit>
#include <tuple>

#include <fmt/format.h>
#include <glm/trigonometric.hpp>

#include "engine/render.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "postcards/postcards.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;

constexpr std::array<float, 10> kTilts{-2.5f, 1.8f, -1.2f, 2.6f, -0.8f, 1.4f, -2.0f, 0.9f, -1.6f, 2.2f};
constexpr glm::vec4 kPaper{0.98f, 0.97f, 0.94f, 1.0f};
constexpr glm::vec4 kInk{0.16f, 0.16f, 0.22f, 1.0f};
constexpr glm::vec4 kGreyInk{0.42f, 0.42f, 0.5f, 1.0f};
constexpr glm::vec3 kNight{0.1f, 0.11f, 0.16f};

// A text without the menu's shadow, centred in a node 190 px wide.
void spawn_plain_line(eng::Commands& commands, eng::Entity card, std::string text, float size, glm::vec4 colour) {
    ui::Node holder;
    holder.width = ui::Val::px(190.0f);
    holder.justify_content = ui::JustifyContent::Center;
    const eng::Entity box = commands.spawn(holder, eng::ChildOf{card}).id();
    std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., eng::ChildOf{box}); },
               text_bundle(std::move(text), size, colour));
}

void spawn_card(eng::Commands& commands, eng::Entity board, std::uint32_t i, const PageInputs& page) {
    const std::uint32_t bits = page.stats ? page.stats->postcards : 0;
    const bool has_picture = page.album && (*page.album)[i].has_value();
    const AlbumCard state = album_card(i, bits, has_picture);
    const bool collected = state != AlbumCard::Missing;

    ui::Node node = centred_flex(ui::FlexDirection::Column, 4.0f);
    node.width = ui::Val::px(206.0f);
    node.padding = {ui::Val::px(8.0f), ui::Val::px(8.0f), ui::Val::px(8.0f), ui::Val::px(10.0f)};
    ui::BoxShadow shadow;
    shadow.shadows.push_back({{0.0f, 0.0f, 0.05f, 0.35f}, ui::Val::px(0.0f), ui::Val::px(5.0f), ui::Val::px(0.0f),
                              ui::Val::px(12.0f)});
    ui::UiTransform turn;
    turn.rotation = glm::radians(album_tilt(i));
    const Entrance in = entrance(page.screen_changed, 0.06f + 0.03f * float(i), kCardPop);
    const eng::Entity card =
        commands
            .spawn(node, ui::BorderRadius::all(ui::Val::px(5.0f)),
                   ui::BackgroundColor{collected ? kPaper : glm::vec4(1.0f, 1.0f, 1.0f, 0.1f)}, std::move(shadow), turn,
                   ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, in.delay, in.elapsed, kCardPop},
                   eng::ChildOf{board})
            .id();

    ui::Node area;
    area.width = ui::Val::px(190.0f);
    area.height = ui::Val::px(107.0f);
    area.justify_content = ui::JustifyContent::Center;
    area.align_items = ui::AlignItems::Center;
    const ui::BorderRadius corners = ui::BorderRadius::all(ui::Val::px(2.0f));
    if (state == AlbumCard::Collected) {
        commands.spawn(area, corners, ui::ImageNode{(*page.album)[i]->id(), glm::vec4(1.0f)}, eng::ChildOf{card});
    } else {
        const eng::Entity night =
            commands
                .spawn(area, corners, ui::BackgroundColor{glm::vec4(kNight, collected ? 0.9f : 0.5f)},
                       eng::ChildOf{card})
                .id();
        spawn_text(commands, night, collected ? "!" : "?", 40.0f, palette::kFaint);
    }
    const postcards::Postcard& row = postcards::POSTCARDS[i];
    spawn_plain_line(commands, card, std::string(row.title), 13.0f, collected ? kInk : palette::kNearWhite);
    spawn_plain_line(commands, card, std::string(row.hint), 10.0f, collected ? kGreyInk : palette::kFaint);
}

}  // namespace

AlbumCard album_card(std::uint32_t postcard, std::uint32_t collected, bool has_picture) {
    if (postcard >= 32 || !(collected & (1u << postcard))) return AlbumCard::Missing;
    return has_picture ? AlbumCard::Collected : AlbumCard::Unpictured;
}

float album_tilt(std::uint32_t postcard) { return kTilts[postcard % 10]; }

void build_postcard_album_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 12.0f);
    node.width = ui::Val::px(1180.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 3, page);

    ui::Node heading = centred_flex(ui::FlexDirection::Row, 14.0f);
    heading.flex_shrink = 0.0f;
    const eng::Entity head = commands.spawn(heading, eng::ChildOf{panel}).id();
    spawn_text(commands, head, "POSTCARD ALBUM", 32.0f, palette::kGold);
    const std::uint32_t count = page.stats ? static_cast<std::uint32_t>(std::popcount(page.stats->postcards)) : 0;
    ui::Node badge;
    badge.padding = ui::UiRect::axes(ui::Val::px(12.0f), ui::Val::px(3.0f));
    const eng::Entity pill = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{head}).id(); },
        ui_kit::panel_node(badge, 14.0f, eng::srgb_to_linear(palette::kGold)));
    std::apply([&](auto&&... parts) { commands.spawn(std::move(parts)..., eng::ChildOf{pill}); },
               text_bundle(fmt::format("{}/{} collected", count, postcards::kPostcardCount), 16.0f,
                           badge_text(palette::kGold)));
    const eng::Entity eyes = commands.spawn(centred_flex(ui::FlexDirection::Row, 1.76f), eng::ChildOf{head}).id();
    spawn_icon_tile(commands, eyes, 22.0f);

    const eng::Entity intro = spawn_text(commands, panel,
                                         "Press P to take a photo. The right photo of the right thing becomes a "
                                         "postcard: $150, and it goes on the fridge. (This is the fridge.)",
                                         12.0f, palette::kMuted);
    ui::Node unsqueezed;
    unsqueezed.flex_shrink = 0.0f;
    commands.entity(intro).insert(unsqueezed);

    ui::Node board = flex(ui::FlexDirection::Row, 18.0f);
    board.flex_wrap = ui::FlexWrap::Wrap;
    board.row_gap = ui::Val::px(18.0f);
    board.padding.top = ui::Val::px(8.0f);
    board.padding.bottom = ui::Val::px(8.0f);
    board.align_items = ui::AlignItems::Start;
    board.align_content = ui::AlignContent::Start;
    board.justify_content = ui::JustifyContent::Center;
    board.flex_shrink = 0.0f;
    const eng::Entity cards = commands.spawn(board, eng::ChildOf{panel}).id();
    for (std::uint32_t i = 0; i < postcards::kPostcardCount; ++i) spawn_card(commands, cards, i, page);

    ui::Node closing;
    closing.flex_shrink = 0.0f;
    closing.justify_content = ui::JustifyContent::Center;
    const eng::Entity row = commands.spawn(closing, eng::ChildOf{panel}).id();
    spawn_button(commands, row, "BACK (ESC)", pack({MenuAction::Kind::Back}), true, 200.0f);
}

}  // namespace menu
