#include "menu/actions.h"

#include <algorithm>

namespace menu {

std::optional<MenuState::Screen> page_opened_by(MenuAction::Kind kind) {
    using K = MenuAction::Kind;
    switch (kind) {
    case K::OpenGarage: return MenuState::Garage;
    case K::OpenKnownIssues: return MenuState::KnownIssues;
    case K::OpenTrophyCase: return MenuState::TrophyCase;
    case K::OpenPostcardAlbum: return MenuState::PostcardAlbum;
    case K::OpenWardrobe: return MenuState::Wardrobe;
    case K::OpenPaintShop: return MenuState::PaintShop;
    case K::OpenSettings: return MenuState::Settings;
    case K::OpenToys: return MenuState::Toys;
    case K::OpenJournal: return MenuState::Journal;
    case K::OpenThingsToDo: return MenuState::ThingsToDo;
    case K::OpenJobs: return MenuState::Jobs;
    case K::OpenChangelog: return MenuState::Changelog;
    default: return std::nullopt;
    }
}

bool apply_menu_only(const MenuAction& action, MenuState& state) {
    using K = MenuAction::Kind;
    if (const std::optional<MenuState::Screen> page = page_opened_by(action.kind)) {
        state.screen = *page;
        state.message.clear();
        return true;
    }
    switch (action.kind) {
    case K::Resume:
    case K::Close:
        state.screen = MenuState::Closed;
        return true;
    case K::Back:
        state.screen = state.from_title ? MenuState::Title : MenuState::Pause;
        state.from_title = false;
        state.message.clear();
        return true;
    case K::StartPlaying:
        state.screen = MenuState::Closed;
        state.from_title = false;
        return true;
    case K::SelectVehicle:
        state.selected_vehicle = action.first;
        return true;
    case K::ChooseDifficulty:
        state.new_world_difficulty = std::min<std::uint8_t>(action.first, 2);
        return true;
    default:
        return false;
    }
}

RadioDial next_station(RadioDial dial) {
    if (!dial.on) return {0, true};
    if (dial.station < 4) return {dial.station + 1, true};
    return {dial.station, false};
}

}  // namespace menu
