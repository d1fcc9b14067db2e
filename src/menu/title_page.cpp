#include "menu/title_page.h"

#include <fmt/format.h>

#include <numbers>
#include <tuple>

#include "daily/daily.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu/releases.h"
#include "noise/noise.h"
#include "ui_kit/ui_kit.h"
#include "updates/updates.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr glm::vec4 kOrange{1.0f, 0.55f, 0.1f, 1.0f};

float degrees(float d) { return d * std::numbers::pi_v<float> / 180.0f; }

ui::UiRect sides(float left, float right, float top, float bottom) {
    return {ui::Val::px(left), ui::Val::px(right), ui::Val::px(top), ui::Val::px(bottom)};
}

template <typename... Extra>
eng::EntityCommands spawn_panel(eng::Commands& commands, ui::Node node, float radius, glm::vec4 srgb,
                                Extra&&... extra) {
    return std::apply(
        [&](auto&&... p) { return commands.spawn(std::move(p)..., std::forward<Extra>(extra)...); },
        ui_kit::panel_node(node, radius, eng::srgb_to_linear(srgb)));
}

template <typename... Extra>
eng::EntityCommands spawn_glass(eng::Commands& commands, ui::Node node, float radius, ui_kit::GlassStyle style,
                                Extra&&... extra) {
    return std::apply(
        [&](auto&&... p) { return commands.spawn(std::move(p)..., std::forward<Extra>(extra)...); },
        ui_kit::glass_panel(node, radius, style));
}

// A tilted badge with dark text.
void title_page_spawn_badge(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour,
                 ui::UiRect padding, float radius, float turn_degrees) {
    ui::Node node;
    node.padding = padding;
    ui::UiTransform turned;
    turned.rotation = degrees(turn_degrees);
    const eng::Entity badge = spawn_panel(commands, node, radius, colour, turned, eng::ChildOf{parent}).id();
    spawn_text(commands, badge, std::move(text), size, badge_text(colour));
}

ui_kit::Anim pop(bool changed, float delay) {
    const Entrance in = entrance(changed, delay, kPop);
    return ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, in.delay, in.elapsed, kPop};
}

ui_kit::Anim slide_from_right(bool changed, float delay) {
    const Entrance in = entrance(changed, delay, kSlide);
    return ui_kit::Anim{ui_kit::AnimKind::SlideIn, 470.0f, 0.0f, in.delay, in.elapsed, kSlide};
}

ui_kit::Anim sway(float amplitude, float phase) {
    return ui_kit::Anim{ui_kit::AnimKind::Sway, amplitude, 0.0f, 0.0f, phase, 1.0f};
}

void build_title_row(eng::Commands& commands, eng::Entity parent) {
    ui::Node row = flex(ui::FlexDirection::Row, 1.0f);
    row.align_items = ui::AlignItems::End;
    const eng::Entity letters = commands.spawn(row, eng::ChildOf{parent}).id();
    for (std::size_t i = 0; i < kTitleWord.size(); ++i) {
        const char c = kTitleWord[i];
        if (c == ' ') {
            ui::Node gap;
            gap.width = ui::Val::px(30.0f);
            commands.spawn(gap, eng::ChildOf{letters});
            continue;
        }
        const eng::Entity holder =
            commands.spawn(ui::Node{}, sway(7.0f, 0.37f * static_cast<float>(i)), ui::UiTransform{},
                           eng::ChildOf{letters})
                .id();
        const eng::Entity letter =
            spawn_text(commands, holder, std::string(1, c), 84.0f, kTitleColours[i % kTitleColours.size()]);
        commands.entity(letter).insert(ui::TextShadow{{0.0f, 5.0f}, {0.05f, 0.0f, 0.12f, 0.6f}});
    }
    spawn_text(commands, letters, "TM", 16.0f, palette::kNearWhite);
}

void build_start_panel(eng::Commands& commands, eng::Entity parent, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 12.0f);
    node.min_width = ui::Val::px(480.0f);
    node.padding = sides(30.0f, 30.0f, 22.0f, 22.0f);
    node.align_items = ui::AlignItems::Center;
    const eng::Entity panel =
        spawn_glass(commands, node, 28.0f, 0, pop(page.screen_changed, 0.3f), ui::UiTransform{}, eng::ChildOf{parent})
            .id();

    const eng::Entity eyes = commands.spawn(flex(ui::FlexDirection::Row, 0.08f * 34.0f), eng::ChildOf{panel}).id();
    spawn_icon_tile(commands, eyes, 34.0f);

    const eng::Entity bob = commands.spawn(ui::Node{}, sway(3.0f, 0.0f), ui::UiTransform{}, eng::ChildOf{panel}).id();
    ui::Node badge;
    badge.width = ui::Val::px(320.0f);
    badge.padding = sides(12.0f, 12.0f, 10.0f, 10.0f);
    badge.justify_content = ui::JustifyContent::Center;
    badge.align_items = ui::AlignItems::Center;
    const eng::Entity start =
        spawn_panel(commands, badge, 24.0f, palette::kMint, ui::Button{}, ui::Interaction::None,
                    MenuAction{K::StartPlaying}, ui_kit::ButtonFeel{}, ui::UiTransform{}, eng::ChildOf{bob})
            .id();
    spawn_text(commands, start, std::string(start_label(page)), 32.0f, badge_text(palette::kMint));

    spawn_button(commands, panel, "WORLDS: NEW / SWITCH / DELETE", pack({K::OpenWorlds}), true, 320.0f);

    ui::Node chips = flex(ui::FlexDirection::Row, 6.0f);
    chips.row_gap = ui::Val::px(6.0f);
    chips.flex_wrap = ui::FlexWrap::Wrap;
    chips.justify_content = ui::JustifyContent::Center;
    chips.max_width = ui::Val::px(560.0f);
    const eng::Entity row = commands.spawn(chips, eng::ChildOf{panel}).id();
    for (Chip& chip : title_chips(page)) spawn_info_row(commands, row, chip.label, std::move(chip.value));

    spawn_text(commands, panel, "SPACE to start.  Everything you see is procedural. Even the cows.", palette::kMuted);
}

ui::Node corner_panel(float gap) {
    ui::Node node = flex(ui::FlexDirection::Column, gap);
    node.position_type = ui::PositionType::Absolute;
    node.right = ui::Val::px(24.0f);
    node.width = ui::Val::px(390.0f);
    node.padding = ui::UiRect::all(ui::Val::px(16.0f));
    return node;
}

void build_news_panel(eng::Commands& commands, eng::Entity parent, const PageInputs& page) {
    ui::Node node = corner_panel(5.0f);
    node.bottom = ui::Val::px(24.0f);
    const eng::Entity panel = spawn_glass(commands, node, 20.0f, 1, slide_from_right(page.screen_changed, 0.6f),
                                          ui::UiTransform{}, eng::ChildOf{parent})
                                  .id();
    const eng::Entity head = commands.spawn(centred_flex(ui::FlexDirection::Row, 10.0f), eng::ChildOf{panel}).id();
    title_page_spawn_badge(commands, head, "NEW!", 13.0f, palette::kCoral, sides(8.0f, 8.0f, 2.0f, 2.0f), 10.0f, -7.0f);
    spawn_text(commands, head, fmt::format("IN v{}", updates::kBuiltInVersion), 18.0f, palette::kGold);
    // The newest release's highlights are its news.
    if (!RELEASES.empty())
        for (const std::string_view line : RELEASES.front().highlights)
            spawn_text(commands, panel, std::string(line), palette::kNearWhite);
    spawn_text(commands, panel, "New here? Press O: everything there is to do.", palette::kMuted);
}

void build_update_prompt(eng::Commands& commands, eng::Entity parent, const updates::UpdateOffer& offer,
                         const PageInputs& page) {
    ui::Node node = corner_panel(6.0f);
    node.top = ui::Val::px(24.0f);
    const eng::Entity panel = spawn_glass(commands, node, 20.0f, 3, slide_from_right(page.screen_changed, 0.8f),
                                          ui::UiTransform{}, updates::UpdateCard{}, eng::ChildOf{parent})
                                  .id();
    const eng::Entity head = commands.spawn(centred_flex(ui::FlexDirection::Row, 10.0f), eng::ChildOf{panel}).id();
    title_page_spawn_badge(commands, head, "UPDATE!", 13.0f, palette::kGold, sides(8.0f, 8.0f, 2.0f, 2.0f), 10.0f, -7.0f);
    spawn_text(commands, head, fmt::format("v{} is out", offer.version), 18.0f, palette::kGold);
    if (!offer.notes.empty()) spawn_text(commands, panel, offer.notes, palette::kNearWhite);
    spawn_text(commands, panel,
               fmt::format("You've got v{}. Get the new installer from the website and run it.",
                           updates::kBuiltInVersion),
               palette::kMuted);
    ui::Node buttons = flex(ui::FlexDirection::Row, 8.0f);
    buttons.margin.top = ui::Val::px(4.0f);
    const eng::Entity row = commands.spawn(buttons, eng::ChildOf{panel}).id();
    spawn_button(commands, row, "GET IT", pack({K::OpenDownloadPage}), true, 170.0f);
    spawn_button(commands, row, "LATER", pack({K::SkipUpdate}), true, 150.0f);
}

}  // namespace

std::string_view start_label(const PageInputs& page) { return page.loaded_save ? "CONTINUE" : "PLAY"; }

std::vector<Chip> title_chips(const PageInputs& page) {
    const economy::Stats empty;
    const economy::Stats& s = page.stats ? *page.stats : empty;
    return {
        {"World", page.world_name},
        {"Rank", economy::rank_title(s.rank)},
        {"Money", "$" + format_thousands(s.money)},
        {"Trophies", fmt::format("{}/197", page.trophies_earned)},
        {"Today", daily::challenge_text(s.daily)},
    };
}

void build_title_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 4.0f);
    node.align_items = ui::AlignItems::Center;
    const eng::Entity title =
        commands.spawn(node, pop(page.screen_changed, 0.05f), ui::UiTransform{}, eng::ChildOf{column}).id();

    spawn_text(commands, title, "PROJECT:", 24.0f, palette::kNearWhite);
    build_title_row(commands, title);
    spawn_text(commands, title, "a completely dorvel game about completely dorvel things", 17.0f, palette::kNearWhite);
    if (page.halloween) {
        ui::Node badge;
        badge.padding = sides(14.0f, 14.0f, 4.0f, 4.0f);
        badge.margin.top = ui::Val::px(6.0f);
        ui::UiTransform turned;
        turned.rotation = degrees(2.5f);
        const eng::Entity b = spawn_panel(commands, badge, 14.0f, kOrange, turned, eng::ChildOf{title}).id();
        spawn_text(commands, b, "HAPPY HALLOWEEN: PUMPKINS ON EVERY DOORSTEP", 16.0f, badge_text(kOrange));
    }
    ui::Node spacer;
    spacer.height = ui::Val::px(24.0f);
    commands.spawn(spacer, eng::ChildOf{title});
    build_start_panel(commands, title, page);

    build_news_panel(commands, column, page);
    if (page.update) build_update_prompt(commands, column, *page.update, page);
}

}  // namespace menu
