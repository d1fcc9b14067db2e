#include "menu/navigation.h"

#include <algorithm>
#include <utility>

namespace menu {
namespace {

using S = MenuState::Screen;

// B, J, L and O, in the order they are looked at.
S toggled(S screen, S page) { return screen == page ? MenuState::Closed : page; }

}  // namespace

MenuState::Screen back_of(MenuState::Screen screen) {
    switch (screen) {
    case MenuState::Closed:
    case MenuState::KnownIssues:
    case MenuState::TrophyCase:
    case MenuState::PostcardAlbum:
    case MenuState::Wardrobe:
    case MenuState::PaintShop:
    case MenuState::Settings:
    case MenuState::Journal:
    case MenuState::Worlds:
    case MenuState::Changelog:
        return MenuState::Pause;
    case MenuState::Title:
        return MenuState::Title;
    case MenuState::Pause:
    case MenuState::Garage:
    case MenuState::Console:
    case MenuState::Toys:
    case MenuState::Home:
    case MenuState::ThingsToDo:
    case MenuState::Jobs:
    case MenuState::WhatsNew:
        return MenuState::Closed;
    }
    return MenuState::Closed;
}

std::optional<std::size_t> cycle_index(MenuState::Screen screen) {
    const auto* at = std::find(kPageCycle.begin(), kPageCycle.end(), screen);
    if (at == kPageCycle.end()) return std::nullopt;
    return static_cast<std::size_t>(at - kPageCycle.begin());
}

FocusAndClock focus_and_clock(MenuState::Screen start, const MenuState& state, bool phone_open, bool map_open) {
    const bool open = state.current() != MenuState::Closed;
    if (start == MenuState::Title) return {open, true};
    if (state.from_title || phone_open) return {true, true};
    return {open, open || map_open};
}

HotkeyOutcome apply_hotkeys(const HotkeyPresses& keys, const HotkeyWorld& world, MenuState& state) {
    const S start = state.current();
    HotkeyOutcome out;
    bool map_open = world.map_open;
    const auto finish = [&] {
        const FocusAndClock fc = focus_and_clock(start, state, world.phone_open, map_open);
        out.ui_open = fc.ui_open;
        out.paused = fc.paused;
        return out;
    };

    if (start == MenuState::Title) {
        if (keys.space || keys.enter || keys.esc) {
            state.rebuild = true;
            if (world.notice_seen < 100) {
                state.screen = MenuState::WhatsNew;
                state.whats_new_from = world.notice_seen;
                out.notice_seen = 100;
            } else {
                state.screen = MenuState::Closed;
            }
        }
        return finish();
    }
    if (state.from_title) {
        if (keys.esc) {
            state.from_title = false;
            state.screen = MenuState::Title;
            state.rebuild = true;
        }
        return finish();
    }
    if (world.phone_open) return finish();

    S screen = start;
    if (start == MenuState::WhatsNew && (keys.space || keys.enter)) screen = MenuState::Closed;
    if (keys.esc) {
        if (map_open && screen == MenuState::Closed) {
            map_open = false;
            out.close_map = true;
        } else {
            screen = back_of(screen);
        }
    }
    if (keys.tab) {
        if (screen == MenuState::Garage) {
            screen = MenuState::Closed;
        } else if (screen != MenuState::Console) {
            screen = MenuState::Garage;
        }
    }
    const std::pair<bool, S> toggles[] = {
        {keys.b, MenuState::Toys}, {keys.j, MenuState::Journal}, {keys.l, MenuState::Jobs},
        {keys.o, MenuState::ThingsToDo}};
    for (const auto& [pressed, page] : toggles) {
        if (pressed && screen != MenuState::Title && screen != MenuState::Console) screen = toggled(screen, page);
    }
    // Only a page that was already open this frame steps along the tabs.
    if (screen == start && keys.e != keys.q) {
        if (const std::optional<std::size_t> at = cycle_index(screen)) {
            const std::size_t n = kPageCycle.size();
            screen = kPageCycle[keys.e ? (*at + 1) % n : (*at + n - 1) % n];
        }
    }
    if (world.console_key && (keys.enter || keys.backquote) && screen == MenuState::Closed) {
        screen = MenuState::Console;
    }
    if (screen != start) {
        state.screen = screen;
        state.rebuild = true;
        state.message.clear();
    }
    return finish();
}

}  // namespace menu
