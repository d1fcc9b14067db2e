#include "menu/rebuild.h"

#include <bit>
#include <tuple>

#include "difficulty/difficulty.h"
#include "engine/ui.h"
#include "halloween_flag/halloween_flag.h"
#include "menu/album_page.h"
#include "menu/catalogue_pages.h"
#include "menu/board_page.h"
#include "menu/changelog.h"
#include "menu/garage.h"
#include "menu/journal_page.h"
#include "menu/garage_page.h"
#include "menu/pause.h"
#include "menu/record_pages.h"
#include "menu/settings_page.h"
#include "menu/style_pages.h"
#include "menu/title_page.h"
#include "menu/update_prompt.h"
#include "menu/whats_new.h"
#include "menu/worlds_page.h"
#include "menu_widgets/menu_widgets.h"
#include "save/save.h"
#include "ui_kit/ui_kit.h"

namespace menu {
namespace {

namespace ui = eng::ui;

constexpr float kPanelPop = 0.45f;
// A page covers the whole screen, so it draws over everything the HUD and the game's moments
// put up (stamps, coins, cards, a photo's flash and polaroid: 55 to 91), under only the
// loading screen.
constexpr int kMenuLayer = 95;

// The island shows through the title; every other page dims it.
glm::vec4 root_background(MenuState::Screen screen) {
    return screen == MenuState::Title ? glm::vec4(0.0f) : glm::vec4(0.02f, 0.02f, 0.06f, 0.4f);
}

bool has_tab_bar(const PageInputs& page) {
    return page.screen != MenuState::Title && page.screen != MenuState::WhatsNew && !page.from_title;
}

}  // namespace

std::uint32_t known_issues_found(const economy::Stats& stats) {
    return static_cast<std::uint32_t>(std::popcount(stats.features[0] & 0x7FFu));
}

std::uint32_t trophies_earned(const economy::Stats& stats) {
    std::uint32_t n = 0;
    for (const unsigned __int128 half : stats.trophies) {
        n += static_cast<std::uint32_t>(std::popcount(static_cast<std::uint64_t>(half)) +
                                        std::popcount(static_cast<std::uint64_t>(half >> 64)));
    }
    return n;
}

bool pulse_matches(const MenuAction& pulse, const MenuAction& button) {
    using K = MenuAction::Kind;
    // The buy button gives way to the delivery button of the same vehicle.
    if (pulse.kind == K::BuyVehicle && button.kind == K::OrderDelivery) return pulse.first == button.first;
    if (pulse.kind != button.kind) return false;
    switch (pulse.kind) {
    case K::BuyVehicle:
    case K::OrderDelivery:
    case K::SelectVehicle:
    case K::ToggleKnownIssue:
    case K::BuyToy:
    case K::BuyFurnishing:
    case K::GoTo:
    case K::TakeJob:
    case K::PlayWorld:
    case K::DeleteWorld:
    case K::ChooseDifficulty: return pulse.first == button.first;
    case K::TuneVehicle:
    case K::AdjustSetting: return pulse.first == button.first && pulse.second == button.second;
    case K::ChangeLook:
        // Most wardrobe slots list one button per choice; the others share one button.
        if (pulse.first != button.first) return false;
        return pulse.first > 17 || pulse.first == 7 || pulse.second == button.second;
    default: return true;
    }
}

ui::Node flex(ui::FlexDirection direction, float gap) {
    ui::Node n;
    n.flex_direction = direction;
    if (direction == ui::FlexDirection::Column) n.row_gap = ui::Val::px(gap);
    else n.column_gap = ui::Val::px(gap);
    return n;
}

ui::Node centred_flex(ui::FlexDirection direction, float gap) {
    ui::Node n = flex(direction, gap);
    n.align_items = ui::AlignItems::Center;
    return n;
}

eng::Entity spawn_page_heading(eng::Commands& commands, eng::Entity parent, std::string text, float size,
                               float eye_size) {
    ui::Node row = centred_flex(ui::FlexDirection::Row, 14.0f);
    row.flex_shrink = 0.0f;  // a page taller than its panel scrolls; its name stays whole
    const eng::Entity head = commands.spawn(row, eng::ChildOf{parent}).id();
    spawn_text(commands, head, std::move(text), size, palette::kGold);
    const eng::Entity eyes =
        commands.spawn(centred_flex(ui::FlexDirection::Row, 0.08f * eye_size), eng::ChildOf{head}).id();
    spawn_icon_tile(commands, eyes, eye_size);
    return head;
}

ui::Node wrapping_row(float width, float gap) {
    ui::Node n = flex(ui::FlexDirection::Row, gap);
    n.width = ui::Val::px(width);
    n.flex_wrap = ui::FlexWrap::Wrap;
    n.row_gap = ui::Val::px(gap);
    n.justify_content = ui::JustifyContent::Center;
    return n;
}

Entrance entrance(bool screen_changed, float delay, float duration) {
    return screen_changed ? Entrance{delay, 0.0f} : Entrance{0.0f, duration};
}

eng::Entity spawn_page_panel(eng::Commands& commands, eng::Entity parent, ui::Node node, float radius,
                             std::uint32_t style, const PageInputs& page) {
    node.overflow = ui::Overflow::scroll_y();
    const Entrance in = entrance(page.screen_changed, 0.04f, kPanelPop);
    return std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., MenuScroll{}, ui::ScrollPosition{page.scroll}, ui::UiTransform{},
                       ui_kit::Anim{ui_kit::AnimKind::PopIn, 0.0f, 0.0f, in.delay, in.elapsed, kPanelPop},
                       eng::ChildOf{parent})
                .id();
        },
        ui_kit::glass_panel(node, radius, style));
}

eng::Entity spawn_column_page(eng::Commands& commands, eng::Entity parent, float width, float gap,
                              const PageInputs& page) {
    ui::Node node = flex(ui::FlexDirection::Column, gap);
    node.width = ui::Val::px(width);
    node.max_height = ui::Val::vh(80.0f);
    node.padding = ui::UiRect::all(ui::Val::px(24.0f));
    return spawn_page_panel(commands, parent, node, 26.0f, 0, page);
}

void build_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page) {
    switch (page.screen) {
    case MenuState::Title: build_title_screen(commands, column, page); break;
    case MenuState::Pause: build_pause_screen(commands, column, page); break;
    case MenuState::WhatsNew: build_whats_new_screen(commands, column, page); break;
    case MenuState::Changelog: build_changelog_screen(commands, column, page); break;
    case MenuState::Settings: build_settings_screen(commands, column, page); break;
    case MenuState::Worlds: build_worlds_screen(commands, column, page); break;
    case MenuState::PostcardAlbum: build_postcard_album_screen(commands, column, page); break;
    case MenuState::Garage: build_garage_screen(commands, column, page); break;
    case MenuState::Wardrobe: build_wardrobe_screen(commands, column, page); break;
    case MenuState::PaintShop: build_paint_shop_screen(commands, column, page); break;
    case MenuState::Toys: build_toys_screen(commands, column, page); break;
    case MenuState::Home: build_home_screen(commands, column, page); break;
    case MenuState::KnownIssues: build_known_issues_screen(commands, column, page); break;
    case MenuState::Jobs: build_jobs_screen(commands, column, page); break;
    case MenuState::ThingsToDo: build_things_to_do_screen(commands, column, page); break;
    case MenuState::Journal: build_journal_screen(commands, column, page); break;
    case MenuState::TrophyCase: build_trophy_case_screen(commands, column, page); break;
    // Closed and the console build no page: rebuild_menu stops before this for both, and the
    // console draws its own panel.
    default: break;
    }
}

void build_menu_frame(eng::Commands& commands, eng::Entity root, const PageInputs& page) {
    if (has_tab_bar(page)) {
        spawn_tab_bar(commands, root, page.screen,
                      TabCounts{page.known_issues_found, page.trophies_earned, page.postcards}, page.screen_changed);
    }
    ui::Node column;
    column.width = ui::Val::percent(100.0f);
    column.min_height = ui::Val::px(0.0f);
    column.flex_direction = ui::FlexDirection::Column;
    column.flex_grow = 1.0f;
    column.justify_content = ui::JustifyContent::Center;
    column.align_items = ui::AlignItems::Center;
    column.row_gap = ui::Val::px(14.0f);
    const eng::Entity content = commands.spawn(column, eng::ChildOf{root}).id();
    build_screen(commands, content, page);
}

void rebuild_menu(eng::ResMut<MenuState> state, std::optional<eng::Res<economy::Stats>> stats,
                  std::optional<eng::Res<audio::AudioSettings>> radio,
                  std::optional<eng::Res<save::LoadedSave>> loaded,
                  std::optional<eng::Res<settings::Settings>> settings,
                  std::optional<eng::Res<postcards::Album>> album,
                  eng::Query<eng::Entity, eng::With<MenuRoot>> roots, eng::Commands commands,
                  std::optional<eng::Res<showroom::Showroom>> studio,
                  std::optional<eng::Res<player::PlayerState>> player, eng::Query<const vehicles::Vehicle&> cars,
                  std::optional<eng::Res<industry::Industry>> works,
                  std::optional<eng::Res<worldgen::IslandLayout>> layout,
                  std::optional<eng::Res<homes::Homes>> homes,
                  std::optional<eng::Res<careers::Careers>> careers,
                  std::optional<eng::Res<activities::Board>> board,
                  std::optional<eng::Res<activities::Waypoint>> waypoint,
                  std::optional<eng::Res<explore::Discoveries>> discoveries,
                  std::optional<eng::Res<chatter::Overheard>> overheard,
                  std::optional<eng::Res<chatter::ChatterState>> chatter,
                  std::optional<eng::Res<zerorivazi::Profile>> profile,
                  std::optional<eng::Res<stunts::StuntSites>> stunts,
                  std::optional<eng::Res<eng::RendererInfo>> renderer) {
    if (!state.read().rebuild) return;
    MenuState& menu = *state;
    menu.rebuild = false;
    for (const eng::Entity root : roots) commands.entity(root).despawn();

    const MenuState::Screen screen = menu.current();
    const bool changed = menu.screen != menu.built_screen;
    menu.built_screen = menu.screen;
    if (changed) menu.scroll = 0.0f;
    if (screen == MenuState::Closed || screen == MenuState::Console) return;

    PageInputs page;
    page.screen = screen;
    page.screen_changed = changed;
    page.scroll = menu.scroll;
    page.message = menu.message;
    page.from_title = menu.from_title;
    page.whats_new_from = menu.whats_new_from;
    if (stats) {
        page.stats = &**stats;
        page.known_issues_found = known_issues_found(**stats);
        page.trophies_earned = trophies_earned(**stats);
        page.postcards = static_cast<std::uint32_t>(std::popcount((*stats)->postcards));
    }
    if (radio) page.radio = &**radio;
    if (settings) page.settings = &**settings;
    if (album) page.album = &(*album)->pictures;
    page.world_slots = menu.world_slots;
    page.armed_delete = menu.armed_delete;
    page.new_world_difficulty = menu.new_world_difficulty;
    page.now = save::unix_now();
    page.world_name = save::current_world().display_name;
    page.difficulty = difficulty::level();
    // A world made on the worlds page and never played is a new game, not one to continue.
    page.loaded_save = loaded && save::played_before((*loaded)->save);
    page.software_renderer = renderer && (*renderer)->software;
    page.halloween = halloween::SEASON_ON.load(std::memory_order_relaxed);
    if (screen == MenuState::Title && settings) page.update = pending_update(**settings);
    if (studio) page.picture = (*studio)->image.id();
    page.selected_vehicle = menu.selected_vehicle;
    if (player) page.car = players_car(**player, cars);
    if (works) page.works = &**works;
    if (layout) page.seed = (*layout)->seed;
    if (homes) page.homes = &**homes;
    if (board) page.board = &**board;
    if (waypoint) page.waypoint = &**waypoint;
    if (stunts) page.stunt_sites = (*stunts)->sites.size();
    if (screen == MenuState::Journal) {
        if (discoveries) page.discoveries = &**discoveries;
        if (layout) page.towns = (*layout)->towns;
        if (overheard) page.overheard = &**overheard;
        if (chatter) page.catchphrase_lines = chatter::collect_overheard_lines((*chatter)->rows);
        if (profile) page.profile = &**profile;
    }
    if (careers && (*careers)->shift) {
        const careers::Shift& on = *(*careers)->shift;
        page.shift = RunningShift{on.career, on.calls, on.earned};
    }

    ui::Node node;
    node.position_type = ui::PositionType::Absolute;
    node.width = ui::Val::percent(100.0f);
    node.height = ui::Val::percent(100.0f);
    node.flex_direction = ui::FlexDirection::Column;
    node.align_items = ui::AlignItems::Center;
    node.justify_content = ui::JustifyContent::Start;
    node.padding.top = ui::Val::px(10.0f);
    node.padding.bottom = ui::Val::px(10.0f);
    node.row_gap = ui::Val::px(10.0f);
    const eng::Entity root =
        commands.spawn(MenuRoot{}, node, ui::BackgroundColor{root_background(screen)}, ui::GlobalZIndex{kMenuLayer})
            .id();
    build_menu_frame(commands, root, page);
}

std::optional<PlayersCar> players_car(const player::PlayerState& player,
                                      eng::Query<const vehicles::Vehicle&>& cars) {
    const std::optional<eng::Entity> which = player.vehicle ? player.vehicle : player.last_vehicle;
    if (!which) return std::nullopt;
    const vehicles::Vehicle* car = cars.get(*which);
    if (!car) return std::nullopt;
    return PlayersCar{eng::code_of(car->kind), car->health, car->engine_health, on_fire(*car)};
}

void ask_showroom(eng::Res<MenuState> state, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const vehicles::Vehicle&> cars, std::optional<eng::Res<economy::Stats>> stats,
                  std::optional<eng::ResMut<showroom::Subject>> subject) {
    if (!subject || !stats) return;
    std::optional<vehicles::VehicleKind> car;
    if (player) {
        if (const std::optional<PlayersCar> c = players_car(**player, cars)) car = vehicles::kind_from_byte(c->kind);
    }
    std::optional<showroom::Showcase> wanted =
        showroom::wanted_subject(state->screen, state->selected_vehicle, car, **stats);
    // Written only when it changes, so the studio is not woken for nothing.
    if (subject->read().wanted != wanted) (*subject)->wanted = std::move(wanted);
}

void pulse_pressed_button(eng::ResMut<MenuState> state,
                          eng::Query<eng::Entity, const MenuAction&, eng::Added<MenuAction>> fresh,
                          eng::Commands commands) {
    if (!state.read().pulse) return;
    if (state.read().current() == MenuState::Closed) {
        state->pulse.reset();
        return;
    }
    bool any = false;
    const MenuAction pulse = *state.read().pulse;
    fresh.each([&](eng::Entity button, const MenuAction& action) {
        any = true;
        if (pulse_matches(pulse, action)) {
            commands.entity(button).insert(ui_kit::Anim{ui_kit::AnimKind::Wobble, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f});
        }
    });
    // The new tree may not stand yet; the pulse waits for it.
    if (any) state->pulse.reset();
}

}  // namespace menu
