// The tab strip over the pages: the Q and E badges and one tab per page of the cycle.
#include <fmt/format.h>

#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "menu_widgets/parts.h"
#include "ui_kit/ui_kit.h"

namespace menu {

namespace ui = eng::ui;
using namespace parts;

namespace {

constexpr float kTabRadius = 17.0f;
constexpr float kBarSlide = 0.55f;

void spawn_key_badge(eng::Commands& commands, eng::Entity bar, std::string_view key) {
    ui::Node badge;
    badge.margin.left = px(4.0f);
    badge.margin.right = px(4.0f);
    badge.align_items = ui::AlignItems::Center;
    badge.column_gap = px(5.0f);
    const eng::Entity row = commands.spawn(badge, eng::ChildOf{bar}).id();
    spawn_label_value_row(commands, row, key, "");
}

ui::Node tab_node() {
    ui::Node n = centred({});
    n.padding = sides(11.0f, 11.0f, 7.0f, 7.0f);
    return n;
}

}  // namespace

std::array<Tab, 12> tabs(const TabCounts& counts) {
    using K = MenuAction::Kind;
    return {{
        {"PAUSED", MenuState::Pause, K::Back},
        {"THINGS TO DO", MenuState::ThingsToDo, K::OpenThingsToDo},
        {"JOBS", MenuState::Jobs, K::OpenJobs},
        {"GARAGE", MenuState::Garage, K::OpenGarage},
        {"WARDROBE", MenuState::Wardrobe, K::OpenWardrobe},
        {"PAINT SHOP", MenuState::PaintShop, K::OpenPaintShop},
        {"TOYS", MenuState::Toys, K::OpenToys},
        {"JOURNAL", MenuState::Journal, K::OpenJournal},
        {fmt::format("TROPHIES {}/{}", counts.trophies, 197), MenuState::TrophyCase, K::OpenTrophyCase},
        {fmt::format("ALBUM {}/{}", counts.postcards, 17), MenuState::PostcardAlbum, K::OpenPostcardAlbum},
        {"SETTINGS", MenuState::Settings, K::OpenSettings},
        {fmt::format("KNOWN ISSUES {}/{}", counts.known_issues, 11), MenuState::KnownIssues, K::OpenKnownIssues},
    }};
}

void build_tab_row(eng::Commands& commands, eng::Entity bar, const TabCounts& counts, std::uint8_t screen) {
    spawn_key_badge(commands, bar, "Q");
    for (Tab& tab : tabs(counts)) {
        if (tab.screen == screen) {
            // The open page: a gold pill, not a button.
            const eng::Entity pill = spawn_tinted(commands, bar, tab_node(), kTabRadius, palette::kGold).id();
            spawn_parts(commands, text_bundle(std::move(tab.label), 14.0f, badge_text(palette::kGold)),
                        eng::ChildOf{pill});
            continue;
        }
        const eng::Entity button =
            commands
                .spawn(tab_node(), corners(kTabRadius), ui::BackgroundColor{glm::vec4(0.0f)}, ui::Button{},
                       ui::Interaction::None, MenuAction{tab.action}, eng::ChildOf{bar})
                .id();
        spawn_text(commands, button, std::move(tab.label), 14.0f, palette::kNearWhite);
    }
    spawn_key_badge(commands, bar, "E");
}

eng::Entity spawn_tab_bar(eng::Commands& commands, eng::Entity parent, std::uint8_t screen, const TabCounts& counts,
                          bool screen_changed) {
    ui::Node node;
    node.padding = ui::UiRect::all(px(5.0f));
    node.column_gap = px(4.0f);
    node.align_items = ui::AlignItems::Center;
    // A rebuild of the same page finds the strip already at rest.
    const ui_kit::Anim slide{ui_kit::AnimKind::SlideIn, 0.0f, -70.0f, 0.0f, screen_changed ? 0.0f : kBarSlide,
                             kBarSlide};
    const eng::Entity bar =
        spawn_parts(commands, ui_kit::glass_panel(node, 22.0f, 4), slide, ui::UiTransform{}, eng::ChildOf{parent})
            .id();
    build_tab_row(commands, bar, counts, screen);
    return bar;
}

}  // namespace menu
