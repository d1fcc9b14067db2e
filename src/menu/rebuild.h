#pragma once
// The menu's tree, built whole from the state of the moment whenever what it shows may have
// changed: the root, the tab strip, the content column and the open page; and the wobble
// that marks the button just pressed once the new tree stands.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "audio/audio_settings.h"
#include "careers/careers.h"
#include "chatter/chatter.h"
#include "economy/economy.h"
#include "engine/render.h"
#include "explore/explore.h"
#include "engine/ui.h"
#include "engine/app.h"
#include "homes/homes.h"
#include "industry_state/industry_state.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "postcards/postcards.h"
#include "save/save.h"
#include "save_slot/save_slot.h"
#include "settings_values/settings_values.h"
#include "showroom/showroom.h"
#include "stunts_state/stunts_state.h"
#include "updates/updates.h"
#include "vehicles/vehicle.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"
#include "zerorivazi/zerorivazi.h"

namespace menu {

// The vehicle the player drives, else the one driven last, as the garage and paint shop see it.
struct PlayersCar {
    std::uint8_t kind = 0;
    float health = 100.0f;
    float engine_health = 100.0f;
    bool on_fire = false;
};

// The shift being worked, as the jobs board shows it.
struct RunningShift {
    std::uint8_t career = 0;
    std::uint32_t calls = 0;  // done of four
    std::int64_t earned = 0;
};

// What a page is built from; read only.
struct PageInputs {
    MenuState::Screen screen = MenuState::Closed;
    bool screen_changed = false;  // the first build since the page changed: entrances play
    float scroll = 0.0f;          // the scroll offset to restore
    std::string message;
    bool from_title = false;
    std::optional<std::uint32_t> whats_new_from;  // the marker before what's new opened
    std::uint32_t known_issues_found = 0;  // of 11
    std::uint32_t trophies_earned = 0;     // of 197
    std::uint32_t postcards = 0;           // of 17
    const economy::Stats* stats = nullptr;
    const audio::AudioSettings* radio = nullptr;
    std::string world_name;
    std::uint8_t difficulty = 1;
    std::size_t stunt_sites = 0;  // the stunt jumps placed on the island
    bool loaded_save = false;     // this world's save file was read at start
    bool halloween = false;       // the season flag
    std::optional<updates::UpdateOffer> update;  // a newer version not put off
    const settings::Settings* settings = nullptr;
    std::span<const save::SaveSlot> world_slots;
    std::optional<std::uint8_t> armed_delete;
    std::optional<std::uint8_t> new_world_difficulty;
    std::uint64_t now = 0;  // seconds since 1970, for how long ago the worlds were saved
    // The postcards' pictures by slot; none before the album is loaded.
    const std::array<std::optional<eng::Handle<eng::Image>>, postcards::kPostcardCount>* album = nullptr;
    // The garage, the wardrobe and the paint shop.
    std::optional<eng::ui::UiImageId> picture;  // the showroom's turntable, when there is one
    std::uint8_t selected_vehicle = 255;
    std::optional<PlayersCar> car;
    const industry::Industry* works = nullptr;
    std::uint64_t seed = 0;  // the island's, which names the pet cow
    const homes::Homes* homes = nullptr;  // the houses, whose best owned one the home page names
    std::optional<RunningShift> shift;
    const activities::Board* board = nullptr;
    const activities::Waypoint* waypoint = nullptr;
    // The journal's.
    const explore::Discoveries* discoveries = nullptr;
    std::span<const worldgen::Town> towns;
    const chatter::Overheard* overheard = nullptr;
    std::vector<chatter::Catchphrase> catchphrase_lines;  // every running gag there is
    const zerorivazi::Profile* profile = nullptr;  // the photo app's posts
    bool software_renderer = false;  // the window is drawn on the CPU: the settings page says so
};

// Known issues found: bits 0 to 10 of the first features value.
std::uint32_t known_issues_found(const economy::Stats& stats);
std::uint32_t trophies_earned(const economy::Stats& stats);

// Whether a new button of `button` wobbles for a pulse of `pulse`.
bool pulse_matches(const MenuAction& pulse, const MenuAction& button);

// The page animations: playing from the start on a new page, at rest on a rebuild of the same.
struct Entrance {
    float delay = 0.0f;
    float elapsed = 0.0f;
};
Entrance entrance(bool screen_changed, float delay, float duration);

// A row or a column with `gap` px between its children.
eng::ui::Node flex(eng::ui::FlexDirection direction, float gap);
// The same with its children centred across it.
eng::ui::Node centred_flex(eng::ui::FlexDirection direction, float gap);
// A row `width` px wide that wraps, `gap` px between items and lines, centred.
eng::ui::Node wrapping_row(float width, float gap);

// A page's name in gold, `size` px, with the googly eyes beside it; the row, for more after.
eng::Entity spawn_page_heading(eng::Commands& commands, eng::Entity parent, std::string text, float size,
                               float eye_size);

// The root's strip and content column, then the page into the column.
void build_menu_frame(eng::Commands& commands, eng::Entity root, const PageInputs& page);
void build_screen(eng::Commands& commands, eng::Entity column, const PageInputs& page);

// A page's main glass panel: scrolling, restoring its offset, popping in on a new page.
// The column form most pages take: `width` px wide, `gap` px between rows, at most 80 % of
// the screen tall.
eng::Entity spawn_column_page(eng::Commands& commands, eng::Entity parent, float width, float gap,
                              const PageInputs& page);
eng::Entity spawn_page_panel(eng::Commands& commands, eng::Entity parent, eng::ui::Node node, float radius,
                             std::uint32_t style, const PageInputs& page);
// The wide list pages (things to do, jobs): the panel, its heading and a muted paragraph
// under it; the rows go into the returned panel.
eng::Entity spawn_wide_page(eng::Commands& commands, eng::Entity column, const PageInputs& page,
                            std::string_view heading, std::string_view intro);
// The wrapping row of cards under a wide page's paragraph.
eng::Entity spawn_wide_card_grid(eng::Commands& commands, eng::Entity panel);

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
                  std::optional<eng::Res<eng::RendererInfo>> renderer);

// The car the pages show: the one driven, else the last one, while it still is a vehicle.
std::optional<PlayersCar> players_car(const player::PlayerState& player,
                                      eng::Query<const vehicles::Vehicle&>& cars);

// Every frame: what the studio turns for the open page.
void ask_showroom(eng::Res<MenuState> state, std::optional<eng::Res<player::PlayerState>> player,
                  eng::Query<const vehicles::Vehicle&> cars, std::optional<eng::Res<economy::Stats>> stats,
                  std::optional<eng::ResMut<showroom::Subject>> subject);

void pulse_pressed_button(eng::ResMut<MenuState> state,
                          eng::Query<eng::Entity, const MenuAction&, eng::Added<MenuAction>> fresh,
                          eng::Commands commands);

}  // namespace menu
