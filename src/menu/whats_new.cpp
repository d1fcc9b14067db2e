#include "menu/whats_new.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "engine/ui.h"
#include "menu/changelog.h"
#include "menu/helpers.h"
#include "menu/releases.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using K = MenuAction::Kind;

constexpr std::int64_t kNewestMarker = 100;
constexpr std::int64_t kMostListed = 8;
constexpr std::string_view kFeature = "MESSAGES";

eng::Entity spawn_sliding_card(eng::Commands& commands, eng::Entity panel, float pad_y, float alpha, float delay,
                               const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, 2.0f);
    node.padding = ui::UiRect::axes(ui::Val::px(12.0f), ui::Val::px(pad_y));
    const Entrance in = entrance(page.screen_changed, delay, kSlide);
    return commands
        .spawn(node, ui::BorderRadius::all(ui::Val::px(12.0f)), ui::BackgroundColor{{1.0f, 1.0f, 1.0f, alpha}},
               ui_kit::Anim{ui_kit::AnimKind::SlideIn, -30.0f, 0.0f, in.delay, in.elapsed, kSlide},
               ui::UiTransform{}, eng::ChildOf{panel})
        .id();
}

std::string joined(const std::vector<std::string_view>& lines) {
    std::string out;
    for (const std::string_view line : lines) {
        if (!out.empty()) out += ' ';
        out += line;
    }
    return out;
}

std::string_view feature_body(const Release& newest) {
    for (const ReleaseNote& note : newest.notes)
        if (note.heading == kFeature) return note.body;
    return {};
}

}  // namespace

std::size_t whats_new_count(std::optional<std::uint32_t> marker) {
    if (!marker || *marker == 0) return 0;
    // Signed: a marker above 99 must not wrap round to a long list.
    const std::int64_t since = kNewestMarker - 1 - static_cast<std::int64_t>(*marker);
    return static_cast<std::size_t>(std::min(kMostListed, std::max<std::int64_t>(0, since)));
}

void build_whats_new_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    if (RELEASES.empty()) return;
    const Release& newest = RELEASES[0];
    const std::size_t listed = std::min(whats_new_count(page.whats_new_from), RELEASES.size() - 1);

    const eng::Entity panel = spawn_column_page(commands, column, 920.0f, 6.0f, page);

    spawn_release_heading(commands, panel, "WHAT'S NEW", fmt::format("v{}: {}", newest.version, newest.name),
                          palette::kCoral);
    spawn_text(commands, panel, "Everything is still completely dorvel. Just more of it.", 12.0f, palette::kMuted);

    const eng::Entity feature = spawn_sliding_card(commands, panel, 6.0f, 0.05f, 0.06f, page);
    spawn_text(commands, feature, std::string(kFeature), 13.0f, palette::kGold);
    spawn_text(commands, feature, std::string(feature_body(newest)), 13.0f, palette::kNearWhite);

    if (listed > 0) {
        const eng::Entity line =
            spawn_text(commands, panel, fmt::format("ALSO NEW SINCE YOU LAST PLAYED ({} more)", listed), 15.0f,
                       palette::kGold);
        ui::Node spaced;
        spaced.margin.top = ui::Val::px(8.0f);
        commands.entity(line).insert(spaced);
        for (std::size_t i = 0; i < listed; ++i) {
            const Release& release = RELEASES[i + 1];
            const eng::Entity card = spawn_sliding_card(commands, panel, 5.0f, 0.035f,
                                                        0.2f + 0.04f * static_cast<float>(i), page);
            spawn_text(commands, card, fmt::format("v{}: {}", release.version, release.name), 13.0f,
                       palette::kMint);
            spawn_text(commands, card, joined(release.highlights), 12.0f, palette::kMuted);
        }
    }

    ui::Node buttons;
    buttons.flex_direction = ui::FlexDirection::Row;
    buttons.margin.top = ui::Val::px(8.0f);
    buttons.justify_content = ui::JustifyContent::Center;
    buttons.column_gap = ui::Val::px(12.0f);
    const eng::Entity row = commands.spawn(buttons, eng::ChildOf{panel}).id();
    spawn_button(commands, row, "GOT IT (SPACE)", pack({K::Close}), true, 240.0f);
    spawn_button(commands, row, "ALL CHANGES", pack({K::OpenChangelog}), true, 200.0f);
}

}  // namespace menu
