#include "menu/catalogue_pages.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ui.h"
#include "known_issues/known_issues.h"
#include "menu/helpers.h"
#include "menu_widgets/menu_widgets.h"
#include "menu_widgets/parts.h"
#include "noise/noise.h"
#include "ui_kit/ui_kit.h"

namespace menu {

const std::array<toys::CatalogueEntry, toys::kToyKinds>& TOY_CATALOGUE = toys::catalogue();

namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;
using known_issues::KNOWN_ISSUES;

// A coloured pill with dark text, as the money and the cosiness are shown.
void catalogue_pages_spawn_badge(eng::Commands& commands, eng::Entity parent, std::string text, float size, glm::vec4 colour,
                 float radius, float side) {
    ui::Node node;
    node.padding = ui::UiRect{ui::Val::px(side), ui::Val::px(side), ui::Val::px(3.0f), ui::Val::px(3.0f)};
    node.align_items = ui::AlignItems::Center;
    const eng::Entity pill = parts::spawn_tinted(commands, parent, node, radius, colour).id();
    parts::spawn_parts(commands, text_bundle(std::move(text), size, badge_text(colour)), eng::ChildOf{pill});
}

eng::Entity spawn_catalogue_panel(eng::Commands& commands, eng::Entity column, std::uint32_t style,
                                  const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 10.0f);
    node.width = ui::Val::px(1180.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(22.0f));
    return spawn_page_panel(commands, column, node, 26.0f, style, page);
}

eng::Entity spawn_heading_row(eng::Commands& commands, eng::Entity panel) {
    ui::Node row = centred_flex(ui::FlexDirection::Row, 14.0f);
    row.flex_shrink = 0.0f;
    return commands.spawn(row, eng::ChildOf{panel}).id();
}

eng::Entity spawn_grid(eng::Commands& commands, eng::Entity panel) {
    ui::Node grid = flex(ui::FlexDirection::Row, 8.0f);
    grid.flex_wrap = ui::FlexWrap::Wrap;
    grid.row_gap = ui::Val::px(8.0f);
    grid.flex_shrink = 0.0f;
    return commands.spawn(grid, eng::ChildOf{panel}).id();
}

eng::Entity catalogue_pages_spawn_card(eng::Commands& commands, eng::Entity grid, std::size_t i, float alpha, const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 5.0f);
    node.width = ui::Val::px(276.0f);
    node.padding = ui::UiRect{ui::Val::px(12.0f), ui::Val::px(12.0f), ui::Val::px(9.0f), ui::Val::px(9.0f)};
    const Entrance in = entrance(page.screen_changed, 0.06f + 0.015f * static_cast<float>(i), kCardPop);
    return commands
        .spawn(node, ui::BorderRadius::all(ui::Val::px(14.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, alpha}},
               ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, in.delay, in.elapsed, kCardPop}, ui::UiTransform{},
               eng::ChildOf{grid})
        .id();
}

void spawn_blurb(eng::Commands& commands, eng::Entity card, std::string text) {
    ui::Node box;
    box.width = ui::Val::px(252.0f);
    const eng::Entity holder = commands.spawn(box, eng::ChildOf{card}).id();
    spawn_text(commands, holder, std::move(text), 11.0f, palette::kMuted);
}

void spawn_closing_row(eng::Commands& commands, eng::Entity panel,
                       std::vector<std::pair<std::string, MenuAction>> buttons) {
    ui::Node node = flex(ui::FlexDirection::Row, 12.0f);
    node.justify_content = ui::JustifyContent::Center;
    node.flex_shrink = 0.0f;
    node.margin.top = ui::Val::px(8.0f);
    const eng::Entity row = commands.spawn(node, eng::ChildOf{panel}).id();
    for (auto& [label, action] : buttons) spawn_button(commands, row, std::move(label), pack(action), true, 200.0f);
}

const economy::Stats& stats_of(const PageInputs& page) {
    static const economy::Stats kNone{};
    return page.stats ? *page.stats : kNone;
}

void buy_toy(std::uint8_t entry, CatalogueContext& ctx) {
    if (entry >= TOY_CATALOGUE.size()) return;
    const toys::CatalogueEntry& toy = TOY_CATALOGUE[entry];
    if (ctx.stats.money < toy.price) {
        ctx.menu.message = fmt::format("{} costs ${}. You have ${}. The catalogue is disappointed in you.", toy.name,
                                       toy.price, ctx.stats.money);
        return;
    }
    ctx.stats.money -= toy.price;
    ctx.toys.write(toys::SpawnToy{entry});
    ctx.menu.screen = MenuState::Closed;
    ctx.menu.message.clear();
}

void buy_furniture(std::uint8_t item, CatalogueContext& ctx) {
    if (item >= homes::FURNITURE.size()) return;
    const homes::Bought bought = homes::buy_furnishing(ctx.stats, item);
    ctx.menu.message =
        bought.ok ? fmt::format("{}: delivered. It looks great. You look great.", homes::FURNITURE[item].name)
                  : bought.text;
}

void toggle_issue(std::uint8_t issue, CatalogueContext& ctx) {
    if (issue >= KNOWN_ISSUES.size()) return;
    std::uint32_t& off = ctx.stats.features[1];
    off ^= 1u << issue;
    ctx.menu.message = known_issues::is_set(off, issue)
                           ? fmt::format("{}: disabled. QA is sad.", KNOWN_ISSUES[issue].name)
                           : fmt::format("{}: re-enabled. As intended.", KNOWN_ISSUES[issue].name);
}

}  // namespace

std::string_view home_heading(const homes::Homes* homes, const economy::Stats& stats) {
    if (!homes) return "Home";
    std::optional<std::uint64_t> best;
    for (const homes::HomeForSale& h : homes->for_sale) {
        if (h.kind >= homes::HOME_KINDS.size() || !((stats.homes >> h.kind) & 1u)) continue;
        if (!best || h.kind >= *best) best = h.kind;
    }
    return best ? homes::HOME_KINDS[*best].name : std::string_view("Home");
}

std::size_t bug_reply_index(float playtime) {
    const float scaled = std::trunc(playtime * 7.0f);
    // Saturating: a negative or unreadable time counts as none, a huge one as the most.
    std::uint64_t n = 0;
    if (scaled >= 18446744073709551615.0f) n = std::numeric_limits<std::uint64_t>::max();
    else if (scaled > 0.0f) n = static_cast<std::uint64_t>(scaled);
    return static_cast<std::size_t>(n % kBugReplies.size());
}

std::string known_issue_title(std::size_t issue, bool found) {
    if (!found || issue >= KNOWN_ISSUES.size()) return fmt::format("#{:03}  ???", issue + 1);
    return fmt::format("#{:03}  {}   [{}]", issue + 1, KNOWN_ISSUES[issue].name, KNOWN_ISSUES[issue].status);
}

void build_toys_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const economy::Stats& stats = stats_of(page);
    const eng::Entity panel = spawn_catalogue_panel(commands, column, 0, page);
    const eng::Entity head = spawn_heading_row(commands, panel);
    spawn_text(commands, head, "THE TOY CATALOGUE", 32.0f, palette::kGold);
    catalogue_pages_spawn_badge(commands, head, "$ " + format_thousands(stats.money), 22.0f, palette::kMint, 16.0f, 14.0f);
    const eng::Entity eyes = commands.spawn(centred_flex(ui::FlexDirection::Row, 1.76f), eng::ChildOf{head}).id();
    spawn_icon_tile(commands, eyes, 22.0f);
    spawn_text(commands, panel,
               "Buy it and it lands right in front of you. No refunds. No questions. Some questions.", 12.0f,
               palette::kMuted);
    if (!page.message.empty()) spawn_text(commands, panel, page.message, 12.0f, palette::kCoral);
    const eng::Entity grid = spawn_grid(commands, panel);
    for (std::size_t i = 0; i < TOY_CATALOGUE.size(); ++i) {
        const toys::CatalogueEntry& toy = TOY_CATALOGUE[i];
        const eng::Entity card = catalogue_pages_spawn_card(commands, grid, i, 0.06f, page);
        spawn_text(commands, card, std::string(toy.name), 14.0f, palette::kNearWhite);
        spawn_blurb(commands, card, std::string(toy.blurb));
        spawn_button(commands, card, fmt::format("BUY  ${}", toy.price),
                     pack({K::BuyToy, static_cast<std::uint8_t>(i), 0}), stats.money >= toy.price, 120.0f);
    }
    spawn_closing_row(commands, panel, {{"CLOSE (B)", {K::Close}}});
}

void build_home_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const economy::Stats& stats = stats_of(page);
    const eng::Entity panel = spawn_catalogue_panel(commands, column, 3, page);
    const eng::Entity head = spawn_heading_row(commands, panel);
    spawn_text(commands, head, std::string(home_heading(page.homes, stats)), 30.0f, palette::kGold);
    catalogue_pages_spawn_badge(commands, head, "$ " + format_thousands(stats.money), 22.0f, palette::kMint, 16.0f, 14.0f);
    catalogue_pages_spawn_badge(commands, head, fmt::format("cosiness {}", homes::cosiness(stats)), 16.0f, palette::kGold, 14.0f,
                12.0f);
    spawn_text(commands, panel,
               "The Furniture Catalogue. It's delivered straight to your best home. Cosier homes mean better sleep "
               "(the well rested bonus).",
               12.0f, palette::kMuted);
    if (!page.message.empty()) spawn_text(commands, panel, page.message, 12.0f, palette::kCoral);
    const eng::Entity grid = spawn_grid(commands, panel);
    for (std::size_t i = 0; i < homes::FURNITURE.size(); ++i) {
        const homes::FurnitureItem& item = homes::FURNITURE[i];
        const bool owned = ((stats.furniture >> i) & 1u) != 0;
        const eng::Entity card = catalogue_pages_spawn_card(commands, grid, i, owned ? 0.12f : 0.06f, page);
        spawn_text(commands, card, std::string(item.name), 14.0f, owned ? palette::kGold : palette::kNearWhite);
        spawn_blurb(commands, card, fmt::format("{} (+{} cosy)", item.blurb, item.cosiness));
        if (owned) {
            spawn_text(commands, card, "IN YOUR HOME", 12.0f, palette::kMint);
        } else {
            const bool can = stats.money >= 0 && static_cast<std::uint64_t>(stats.money) >= item.price;
            spawn_button(commands, card, fmt::format("BUY  ${}", item.price),
                         pack({K::BuyFurnishing, static_cast<std::uint8_t>(i), 0}), can, 120.0f);
        }
    }
    spawn_closing_row(commands, panel, {{"CLOSE (ESC)", {K::Close}}});
}

void build_known_issues_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const economy::Stats& stats = stats_of(page);
    const std::uint32_t found = stats.features[0];
    const std::uint32_t off = stats.features[1];
    ui::Node node = flex(ui::FlexDirection::Column, 6.0f);
    node.width = ui::Val::px(920.0f);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(24.0f));
    const eng::Entity panel = spawn_page_panel(commands, column, node, 26.0f, 2, page);

    const eng::Entity head = spawn_heading_row(commands, panel);
    spawn_text(commands, head, "KNOWN ISSUES", 32.0f, {1.0f, 0.6f, 1.0f, 1.0f});
    catalogue_pages_spawn_badge(commands, head, fmt::format("{}/{} found", page.known_issues_found, KNOWN_ISSUES.size()), 16.0f,
                palette::kSky, 14.0f, 12.0f);
    const eng::Entity eyes = commands.spawn(centred_flex(ui::FlexDirection::Row, 1.6f), eng::ChildOf{head}).id();
    spawn_icon_tile(commands, eyes, 20.0f);
    spawn_text(commands, panel,
               "It's not a bug, it's a feature. Every issue below was reviewed by QA and closed as intended. Switch "
               "them on or off as you like.",
               12.0f, palette::kMuted);
    if (!page.message.empty()) spawn_text(commands, panel, page.message, 12.0f, palette::kMint);

    for (std::size_t i = 0; i < KNOWN_ISSUES.size(); ++i) {
        const known_issues::KnownIssue& issue = KNOWN_ISSUES[i];
        const bool met = known_issues::is_set(found, i);
        ui::Node line = centred_flex(ui::FlexDirection::Row, 12.0f);
        line.padding = ui::UiRect::axes(ui::Val::px(12.0f), ui::Val::px(5.0f));
        line.flex_shrink = 0.0f;
        const Entrance in = entrance(page.screen_changed, 0.08f + 0.03f * static_cast<float>(i), 0.55f);
        const eng::Entity row =
            commands
                .spawn(line, ui::BorderRadius::all(ui::Val::px(12.0f)),
                       ui::BackgroundColor{{1.0f, 1.0f, 1.0f, met ? 0.07f : 0.03f}},
                       ui_kit::Anim{ui_kit::AnimKind::SlideIn, -40.0f, 0.0f, in.delay, in.elapsed, 0.55f},
                       ui::UiTransform{}, eng::ChildOf{panel})
                .id();
        ui::Node text = flex(ui::FlexDirection::Column, 3.0f);
        text.flex_grow = 1.0f;
        text.min_width = ui::Val::px(0.0f);
        const eng::Entity words = commands.spawn(text, eng::ChildOf{row}).id();
        spawn_text(commands, words, known_issue_title(i, met), 14.0f, met ? palette::kNearWhite : palette::kFaint);
        spawn_text(commands, words, std::string(met ? issue.description : issue.hint), 11.0f,
                   met ? palette::kMuted : glm::vec4{1.0f, 0.68f, 1.0f, 1.0f});
        if (met && issue.switchable) {
            spawn_button(commands, row, known_issues::is_set(off, i) ? "OFF" : "ON",
                         pack({K::ToggleKnownIssue, static_cast<std::uint8_t>(i), 0}), true, 80.0f);
        }
    }
    spawn_closing_row(commands, panel, {{"REPORT A BUG", {K::ReportBug}}, {"BACK (ESC)", {K::Back}}});
}

bool is_catalogue_action(MenuAction::Kind kind) {
    return kind == K::BuyToy || kind == K::BuyFurnishing || kind == K::ToggleKnownIssue || kind == K::ReportBug;
}

void apply_catalogue_action(const MenuAction& action, CatalogueContext& ctx) {
    switch (action.kind) {
    case K::BuyToy: buy_toy(action.first, ctx); break;
    case K::BuyFurnishing: buy_furniture(action.first, ctx); break;
    case K::ToggleKnownIssue: toggle_issue(action.first, ctx); break;
    case K::ReportBug:
        ctx.menu.message = std::string(kBugReplies[bug_reply_index(ctx.stats.playtime)]);
        ctx.sounds.write(common::PlaySfx{std::nullopt, 1.0f, 1.0f, common::Sfx::NoticeChime});
        break;
    default: return;
    }
    ctx.menu.rebuild = true;
}

void handle_catalogue_presses(
    eng::Query<const eng::ui::Interaction&, const MenuAction&, eng::Changed<eng::ui::Interaction>> buttons,
    eng::ResMut<MenuState> menu, std::optional<eng::ResMut<economy::Stats>> stats,
    eng::MessageWriter<toys::SpawnToy> toys, eng::MessageWriter<common::PlaySfx> sounds) {
    std::vector<MenuAction> pressed;
    buttons.each([&](const eng::ui::Interaction& interaction, const MenuAction& action) {
        if (interaction == eng::ui::Interaction::Pressed && is_catalogue_action(action.kind)) pressed.push_back(action);
    });
    if (pressed.empty() || !stats) return;
    CatalogueContext ctx{*menu, **stats, toys, sounds};
    for (const MenuAction& action : pressed) apply_catalogue_action(action, ctx);
}

}  // namespace menu
