#pragma once
// The menu: the title, the pause page and every full-screen page, what their keys do, and
// what an open page does to the rest of the game (input focus, game clock, title camera).
#include <optional>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "menu/cursor.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "settings_values/settings_values.h"
#include "stargazing/stargazing.h"

namespace menu {

// The menu's main systems; other plugins order theirs against it.
inline constexpr eng::SystemSet MenuSet{"Menu"};
// The keyboard focus, before everything of MenuSet, so a key it takes is gone for them.
inline constexpr eng::SystemSet MenuCursorSet{"MenuCursor"};

// Put in by the developer console (the glitches): Enter and Backquote then open it in play.
struct ConsoleKey {};

// Shows the title page; run as play begins.
void open_title(eng::ResMut<MenuState> state, std::optional<eng::ResMut<common::UiFocus>> focus,
                std::optional<eng::ResMut<eng::VirtualTime>> clock);

// The single keys between pages, then the input focus and the game clock.
void handle_hotkeys(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::MessageReader<eng::KeyboardInput> typed,
                    eng::Res<eng::RealTime> real,
                    std::optional<eng::Res<ConsoleKey>> console, std::optional<eng::ResMut<hud::HudState>> hud,
                    std::optional<eng::ResMut<settings::Settings>> settings, eng::ResMut<MenuState> state,
                    eng::ResMut<common::UiFocus> focus, eng::ResMut<eng::VirtualTime> clock,
                    std::optional<eng::Res<stargazing::Telescope>> telescope);

// The page's buttons as the menu's cursor reads and presses them.
using CursorButtons = eng::Query<eng::Entity, const MenuAction&, const eng::ui::ComputedNode&,
                                 eng::Mut<eng::ui::Interaction>>;
using ScrollPanels = eng::Query<eng::Entity, const eng::ui::ComputedNode&, eng::Mut<eng::ui::ScrollPosition>,
                                eng::With<MenuScroll>>;

// The keyboard focus: arrows move it between the page's buttons, Enter presses the focused
// one (and is then gone for the rest of the frame), mouse motion puts the outline away.
void move_cursor(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::MessageReader<eng::MouseMotion> motions,
                 eng::ResMut<MenuState> state, eng::ResMut<MenuCursor> cursor, CursorButtons buttons,
                 eng::Query<const eng::ChildOf&> parents, eng::Query<const eng::InheritedVisibility&> visibility,
                 ScrollPanels panels, eng::Commands commands, eng::Local<std::vector<CursorButton>> scratch,
                 eng::Local<std::vector<eng::MouseMotion>> moves);

// The wheel, the arrows held and the page keys scroll the page's scrolling panel.
void scroll_menu(eng::MessageReader<eng::MouseWheel> wheels, eng::Res<eng::ButtonInput<eng::KeyCode>> keys,
                 eng::Query<const eng::ui::ComputedNode&, eng::Mut<eng::ui::ScrollPosition>, eng::With<MenuScroll>>
                     panels,
                 eng::ResMut<MenuState> state, eng::Local<std::vector<eng::MouseWheel>> turns);

// Whether the title camera circles; it lives with the system.
struct Orbit {
    bool active = false;
};

// On the title (and pages opened from it) the camera circles the player slowly on real time
// with the HUD hidden; leaving hands both back once.
void orbit_title_camera(eng::Res<MenuState> state, eng::Res<eng::RealTime> real,
                        std::optional<eng::Res<player::PlayerState>> player,
                        eng::Query<const eng::Transform&> transforms, std::optional<eng::ResMut<camera::CamRig>> rig,
                        std::optional<eng::ResMut<hud::HudState>> hud, eng::Local<Orbit> orbit);

struct MenuPlugin {
    void build(eng::App& app) const;
};

}  // namespace menu
