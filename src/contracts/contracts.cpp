#include "contracts/contracts.h"

#include <fmt/format.h>

#include "common/common.h"
#include "contracts/systems.h"
#include "engine/ui.h"
#include "menu_widgets/menu_widgets.h"
#include "ui_kit/ui_kit.h"

namespace contracts {
namespace {

namespace ui = eng::ui;
namespace palette = menu::palette;

constexpr glm::vec4 kBadgeInk{0.12f, 0.12f, 0.18f, 1.0f};
constexpr glm::vec4 kBoardYellow{0.98f, 0.78f, 0.25f, 1.0f};

eng::Entity text(eng::Commands& commands, eng::Entity parent, std::string s, float size, glm::vec4 colour,
                 bool shadow = true) {
    eng::EntityCommands spawned = commands.spawn(ui::Node{}, ui::Text{std::move(s)}, ui::TextFont{nullptr, size, 1.0f},
                                                 ui::TextColor{colour}, eng::ChildOf{parent});
    if (shadow) spawned.insert(menu::text_shadow());
    return spawned.id();
}

eng::Entity row(eng::Commands& commands, eng::Entity parent, float gap) {
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Row;
    n.align_items = ui::AlignItems::Center;
    n.column_gap = ui::Val::px(gap);
    return commands.spawn(n, eng::ChildOf{parent}).id();
}

void spawn_offer_card(eng::Commands& commands, eng::Entity parent, const Contract& offer, std::size_t k) {
    const bool open = !offer.taken;
    ui::Node n;
    n.flex_direction = ui::FlexDirection::Column;
    n.width = ui::Val::px(282.0f);
    n.padding = ui::UiRect::all(ui::Val::px(11.0f));
    n.border = ui::UiRect::all(ui::Val::px(2.0f));
    n.row_gap = ui::Val::px(5.0f);
    const glm::vec4 border = open ? glm::vec4(1.0f, 0.85f, 0.35f, 0.45f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.06f);
    const glm::vec4 fill = open ? glm::vec4(1.0f, 1.0f, 1.0f, 0.07f) : glm::vec4(1.0f, 1.0f, 1.0f, 0.02f);
    // The cards pop in one after another.
    const ui_kit::Anim anim{ui_kit::AnimKind::SlideIn, 0.0f, 26.0f, 0.05f + 0.06f * float(k), 0.0f, 0.55f};
    const eng::Entity card = commands
                                 .spawn(n, ui::BorderColor::all(border), ui::BorderRadius::all(ui::Val::px(12.0f)),
                                        ui::BackgroundColor{fill}, anim, ui::UiTransform{}, eng::ChildOf{parent})
                                 .id();

    const eng::Entity first = row(commands, card, 7.0f);
    ui::Node badge;
    badge.padding.left = badge.padding.right = ui::Val::px(6.0f);
    badge.padding.bottom = ui::Val::px(2.0f);
    const eng::Entity badge_node =
        commands
            .spawn(badge, ui::BorderRadius::all(ui::Val::px(5.0f)),
                   ui::BackgroundColor{{0.96f, 0.96f, 0.99f, open ? 1.0f : 0.3f}}, eng::ChildOf{first})
            .id();
    text(commands, badge_node, std::to_string(k + 1), 12.0f, kBadgeInk, false);
    text(commands, first, offer.title, 14.0f, open ? palette::kNearWhite : palette::kMuted);

    text(commands, card, offer.brief, 11.0f, palette::kMuted);
    text(commands, card, reward_line(offer), open ? 16.0f : 15.0f, open ? palette::kMint : palette::kCoral);
}

}  // namespace

std::string reward_line(const Contract& offer) {
    return offer.taken ? std::string("TAKEN") : fmt::format("${}", offer.reward);
}

void fill_board_panel(eng::Commands& commands, eng::Entity panel, std::string_view town_name, const Board& board) {
    const eng::Entity header = row(commands, panel, 12.0f);
    text(commands, header, "CONTRACTS", 26.0f, palette::kGold);
    const eng::Entity tile = commands.spawn(ui::Node{}, eng::ChildOf{header}).id();
    menu::spawn_icon_tile(commands, tile, 18.0f);
    text(commands, header, "pinned up in " + std::string(town_name), 13.0f, palette::kMuted);

    const eng::Entity cards = row(commands, panel, 10.0f);
    for (std::size_t k = 0; k < board.offers.size(); ++k) spawn_offer_card(commands, cards, board.offers[k], k);

    text(commands, panel, std::string(kBoardFooter), 11.0f, palette::kMuted);
}

std::string board_pin_label(std::string_view town_name) { return "Contracts board (" + std::string(town_name) + ")"; }

careers::PinLook board_pin_look() {
    return {13.0f, ui::BorderRadius::all(ui::Val::px(3.0f)), kBoardYellow, {1.0f, 1.0f, 1.0f, 0.85f},
            "C",   careers::dark_shade(kBoardYellow)};
}

void add_board_pins(eng::ResMut<Contracts> contracts, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                    eng::Query<eng::Entity, eng::With<hud::Minimap>> maps, eng::Commands commands) {
    if (!contracts->placed || contracts->pinned || !layout) return;
    if (maps.count() != 1) return;
    const eng::Entity map = *maps.begin();
    contracts->pinned = true;
    for (const Board& board : contracts->boards) {
        // A board of a town the layout lacks keeps its pin, unnamed.
        const std::string_view town = board.town < (*layout)->towns.size()
                                          ? std::string_view((*layout)->towns[board.town].name)
                                          : std::string_view();
        careers::spawn_map_pin(commands, map, board.position, board_pin_look(), board_pin_label(town));
    }
}

void ContractsPlugin::build(eng::App& app) const {
    common::order_use_sets(app);
    app.init_resource<Contracts>();
    app.add_systems(
        eng::Update,
        eng::systems<use_board, place_boards, add_board_pins, refresh_offers, watch_completion, show_board>()
            .in_set(common::UseThings)
            .chain()
            .after(player::PlayerSet)
            .run_if(eng::in_state(common::AppState::Playing)));
    app.add_systems(eng::Update, eng::systems<offer_board>()
                                     .in_set(common::UseOffer)
                                     .after(player::PlayerSet)
                                     .run_if(eng::in_state(common::AppState::Playing))
                                     .run_if(eng::condition<common::use_key_down>()));
}

}  // namespace contracts
