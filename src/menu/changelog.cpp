#include "menu/changelog.h"

#include <algorithm>
#include <tuple>

#include <fmt/format.h>

#include "engine/render.h"
#include "engine/ui.h"
#include "menu/helpers.h"
#include "menu/releases.h"
#include "menu/web.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"
#include "updates/updates.h"

namespace menu {
namespace {

namespace ui = eng::ui;

constexpr std::size_t kLastStaggeredCard = 6;

void changelog_spawn_card(eng::Commands& commands, eng::Entity panel, const Release& release, std::size_t index,
                const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 4.0f);
    // The cards overflow the panel, which scrolls: squeezed to fit it, their notes would lose
    // all but one line's height.
    node.flex_shrink = 0.0f;
    node.margin.top = ui::Val::px(6.0f);
    node.padding = ui::UiRect::all(ui::Val::px(14.0f));
    const Entrance in = entrance(page.screen_changed, changelog_card_delay(index), kSlide);
    const bool newest = is_newest_card(index);
    const eng::Entity card =
        commands
            .spawn(node, ui::BorderRadius::all(ui::Val::px(16.0f)),
                   ui::BackgroundColor{{1.0f, 1.0f, 1.0f, newest ? 0.08f : 0.04f}},
                   ui_kit::Anim{ui_kit::AnimKind::SlideIn, -30.0f, 0.0f, in.delay, in.elapsed, kSlide},
                   ui::UiTransform{}, eng::ChildOf{panel})
            .id();

    const eng::Entity header = commands.spawn(centred_flex(ui::FlexDirection::Row, 10.0f), eng::ChildOf{card}).id();
    spawn_badge(commands, header, fmt::format("v{}", release.version), newest ? palette::kCoral : palette::kViolet,
                12.0f, 10.0f, 2.0f);
    spawn_text(commands, header, std::string(release.name), 18.0f, palette::kGold);
    spawn_text(commands, header, format_release_date(release.date), 12.0f, palette::kFaint);

    for (const ReleaseNote& note : release.notes) {
        ui::Node holder = flex(ui::FlexDirection::Column, 1.0f);
        holder.padding.left = ui::Val::px(6.0f);
        const eng::Entity box = commands.spawn(holder, eng::ChildOf{card}).id();
        spawn_text(commands, box, std::string(note.heading), 12.5f, palette::kGold);
        spawn_text(commands, box, std::string(note.body), 12.5f, palette::kNearWhite);
    }
}

}  // namespace

eng::Entity spawn_badge(eng::Commands& commands, eng::Entity parent, std::string text, glm::vec4 colour, float radius,
                        float pad_x, float pad_y) {
    ui::Node node;
    node.padding = ui::UiRect::axes(ui::Val::px(pad_x), ui::Val::px(pad_y));
    // The kit's panels take linear colour; the palette is sRGB.
    const eng::Entity badge = std::apply(
        [&](auto&&... parts) { return commands.spawn(std::move(parts)..., eng::ChildOf{parent}).id(); },
        ui_kit::panel_node(node, radius, eng::srgb_to_linear(colour)));
    spawn_text(commands, badge, std::move(text), 14.0f, badge_text(colour));
    return badge;
}

void spawn_release_heading(eng::Commands& commands, eng::Entity panel, std::string title, std::string badge,
                   glm::vec4 badge_colour) {
    const eng::Entity head = spawn_page_heading(commands, panel, std::move(title), 34.0f, 24.0f);
    spawn_badge(commands, head, std::move(badge), badge_colour, 14.0f, 12.0f, 3.0f);
}

bool is_newest_card(std::size_t index) { return index == 0; }

float changelog_card_delay(std::size_t index) {
    return 0.05f + 0.04f * static_cast<float>(std::min(index, kLastStaggeredCard));
}

void build_changelog_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    const eng::Entity panel = spawn_column_page(commands, column, 980.0f, 8.0f, page);

    spawn_release_heading(commands, panel, "CHANGELOG", fmt::format("YOU HAVE v{}", updates::kBuiltInVersion), palette::kMint);
    const eng::Entity intro = spawn_text(commands, panel, "Every release, newest first. It's all still completely dorvel.",
                                         12.0f, palette::kMuted);
    ui::Node unsqueezed;
    unsqueezed.flex_shrink = 0.0f;
    commands.entity(intro).insert(unsqueezed);
    for (std::size_t i = 0; i < RELEASES.size(); ++i) changelog_spawn_card(commands, panel, RELEASES[i], i, page);

    ui::Node closing;
    closing.flex_shrink = 0.0f;
    closing.margin.top = ui::Val::px(8.0f);
    closing.justify_content = ui::JustifyContent::Center;
    const eng::Entity row = commands.spawn(closing, eng::ChildOf{panel}).id();
    spawn_button(commands, row, "BACK (ESC)", pack({MenuAction::Kind::Back}), true, 200.0f);
}

}  // namespace menu
