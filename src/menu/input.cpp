// The menu's input systems: the page keys with the focus and the clock, the keyboard
// cursor over a page's buttons, the scrolling panel, and the title camera.
#include <algorithm>
#include <cmath>
#include <vector>

#include "menu/cursor.h"
#include "menu/menu.h"
#include "menu/navigation.h"

namespace menu {
namespace {

namespace ui = eng::ui;
using eng::KeyCode;

// How far up from a button its scrolling panel may sit.
constexpr int kPanelSearchDepth = 24;
// Deeper than any tree the menu builds; a cycle of parents must not hang the cursor.
constexpr int kVisibilityDepth = 256;

constexpr float kOutlineWidth = 3.0f;
constexpr float kOutlineOffset = 2.0f;
constexpr glm::vec4 kOutlineColour{1.0f, 0.83f, 0.26f, 1.0f};

constexpr float kOrbitSpeed = 0.06f;  // radians per real second
constexpr float kOrbitRadius = 75.0f;
constexpr float kOrbitHeight = 40.0f;
constexpr float kOrbitLookUp = 8.0f;

// The backquote by what the layout makes of the key: its character wherever it sits, or the
// key under Escape when that one is a dead key there (it types nothing of its own).
bool backquote_pressed(eng::MessageReader<eng::KeyboardInput>& typed) {
    bool pressed = false;
    for (const eng::KeyboardInput& k : typed.read()) {
        if (k.state != eng::ButtonState::Pressed || k.repeat) continue;
        const bool as_typed = k.logical_key.named == eng::NamedKey::None && k.logical_key.character == "`";
        const bool dead = k.key_code == KeyCode::Backquote && k.text.empty() &&
                          (k.logical_key.named != eng::NamedKey::None || k.logical_key.character != "`");
        pressed = pressed || as_typed || dead;
    }
    return pressed;
}

bool enter_pressed(const eng::ButtonInput<KeyCode>& keys) {
    return keys.any_just_pressed({KeyCode::Enter, KeyCode::NumpadEnter});
}

// A node with no visibility of its own follows the nearest ancestor that has one.
bool shown(eng::Entity e, eng::Query<const eng::ChildOf&>& parents,
           eng::Query<const eng::InheritedVisibility&>& visibility) {
    for (int depth = 0; depth < kVisibilityDepth; ++depth) {
        if (const eng::InheritedVisibility* v = visibility.get(e)) return v->visible;
        const eng::ChildOf* up = parents.get(e);
        if (!up) return true;
        e = up->parent;
    }
    return true;
}

Box box_of(const ui::ComputedNode& node) { return Box{node.center(), node.size() * 0.5f}; }

// Brings the button into view in the first scrolling panel above it; the page keeps that
// offset through its next rebuild, so the focus comes back on the button it left.
void scroll_to(eng::Entity button, const ui::ComputedNode& button_node, eng::Query<const eng::ChildOf&>& parents,
               ScrollPanels& panels, MenuState& state) {
    eng::Entity at = button;
    for (int step = 0; step < kPanelSearchDepth; ++step) {
        const eng::ChildOf* up = parents.get(at);
        if (!up) return;
        at = up->parent;
        auto panel = panels.get(at);
        if (!panel) continue;
        auto& [entity, node, position] = *panel;
        const float y = scroll_into_view(position->y, box_of(button_node), box_of(node), node.inverse_scale);
        if (y != position->y) position.write().y = y;
        state.scroll = y;
        return;
    }
}

}  // namespace

void open_title(eng::ResMut<MenuState> state, std::optional<eng::ResMut<common::UiFocus>> focus,
                std::optional<eng::ResMut<eng::VirtualTime>> clock) {
    state->screen = MenuState::Title;
    state->from_title = false;
    state->rebuild = true;
    // The title holds the screen and the clock from play's very first frame, as the page keys
    // will from the next: the HUD is never seen under it.
    if (focus) (*focus)->ui_open = true;
    if (clock) (*clock)->pause();
}

void handle_hotkeys(eng::Res<eng::ButtonInput<KeyCode>> keys, eng::MessageReader<eng::KeyboardInput> typed,
                    eng::Res<eng::RealTime> real,
                    std::optional<eng::Res<ConsoleKey>> console, std::optional<eng::ResMut<hud::HudState>> hud,
                    std::optional<eng::ResMut<settings::Settings>> settings, eng::ResMut<MenuState> state,
                    eng::ResMut<common::UiFocus> focus, eng::ResMut<eng::VirtualTime> clock,
                    std::optional<eng::Res<stargazing::Telescope>> telescope) {
    MenuState& pages = *state;
    // Real time, so a delivery can be ordered again while the game stands still.
    pages.order_cooldown = std::max(pages.order_cooldown - real->delta_secs(), 0.0f);

    const eng::ButtonInput<KeyCode>& k = *keys;
    HotkeyPresses presses;
    // One Escape, one action: at the telescope it only steps back from the eyepiece.
    presses.esc = k.just_pressed(KeyCode::Escape) && !(telescope && (*telescope)->looking);
    presses.tab = k.just_pressed(KeyCode::Tab);
    presses.b = k.just_pressed(KeyCode::KeyB);
    presses.j = k.just_pressed(KeyCode::KeyJ);
    presses.l = k.just_pressed(KeyCode::KeyL);
    presses.o = k.just_pressed(KeyCode::KeyO);
    presses.q = k.just_pressed(KeyCode::KeyQ);
    presses.e = k.just_pressed(KeyCode::KeyE);
    presses.space = k.just_pressed(KeyCode::Space);
    presses.enter = enter_pressed(k);
    presses.backquote = backquote_pressed(typed);

    HotkeyWorld world;
    world.map_open = hud && hud->read().map_open;
    world.notice_seen = settings ? settings->read().notice_seen : world.notice_seen;
    world.console_key = console.has_value();

    const HotkeyOutcome out = apply_hotkeys(presses, world, pages);
    if (out.close_map && hud) (*hud)->map_open = false;
    if (out.notice_seen && settings) (*settings)->notice_seen = *out.notice_seen;
    if (focus.read().ui_open != out.ui_open) focus->ui_open = out.ui_open;
    // Written only on a change, so the clock's change marker stays quiet otherwise.
    if (clock.read().paused != out.paused) {
        if (out.paused)
            clock->pause();
        else
            clock->unpause();
    }
}

void move_cursor(eng::ResMut<eng::ButtonInput<KeyCode>> keys, eng::MessageReader<eng::MouseMotion> motions,
                 eng::ResMut<MenuState> state, eng::ResMut<MenuCursor> cursor, CursorButtons buttons,
                 eng::Query<const eng::ChildOf&> parents, eng::Query<const eng::InheritedVisibility&> visibility,
                 ScrollPanels panels, eng::Commands commands, eng::Local<std::vector<CursorButton>> scratch,
                 eng::Local<std::vector<eng::MouseMotion>> moves) {
    // Kept between frames, as the buttons are: a moving mouse allocates nothing.
    moves->clear();
    for (const eng::MouseMotion& m : motions.read()) moves->push_back(m);

    const eng::ButtonInput<KeyCode>& k = keys.read();
    CursorKeys input;
    input.arrow = first_arrow(k.just_pressed(KeyCode::ArrowUp), k.just_pressed(KeyCode::ArrowDown),
                              k.just_pressed(KeyCode::ArrowLeft), k.just_pressed(KeyCode::ArrowRight));
    input.activate = enter_pressed(k);
    input.mouse_moved = mouse_moved(*moves);

    // Kept between frames: an open page looks at its buttons every frame without allocating.
    std::vector<CursorButton>& page = *scratch;
    page.clear();
    for (auto [e, action, node, interaction] : buttons) {
        (void)action;
        page.push_back(CursorButton{e, node.center(), node.layout.displayed && shown(e, parents, visibility),
                                    *interaction == ui::Interaction::Pressed});
    }

    const CursorPlan plan = step_cursor(*cursor, state.read().current(), page, input);

    if (plan.release) {
        if (auto b = buttons.get(*plan.release)) std::get<3>(*b).write() = ui::Interaction::None;
    }
    if (plan.unoutline) commands.entity(*plan.unoutline).remove<ui::Outline>();
    if (plan.outline) {
        commands.entity(*plan.outline)
            .insert(ui::Outline{ui::Val::px(kOutlineWidth), ui::Val::px(kOutlineOffset), kOutlineColour});
    }
    if (plan.scroll_to) {
        if (auto b = buttons.get(*plan.scroll_to)) scroll_to(*plan.scroll_to, std::get<2>(*b), parents, panels, *state);
    }
    if (plan.press) {
        if (auto b = buttons.get(*plan.press)) std::get<3>(*b).write() = ui::Interaction::Pressed;
        // The press was the button's: nothing after this sees Enter this frame.
        keys->consume(KeyCode::Enter);
        keys->consume(KeyCode::NumpadEnter);
    }
}

void scroll_menu(eng::MessageReader<eng::MouseWheel> wheels, eng::Res<eng::ButtonInput<KeyCode>> keys,
                 eng::Query<const ui::ComputedNode&, eng::Mut<ui::ScrollPosition>, eng::With<MenuScroll>> panels,
                 eng::ResMut<MenuState> state, eng::Local<std::vector<eng::MouseWheel>> turns) {
    turns->clear();
    for (const eng::MouseWheel& w : wheels.read()) turns->push_back(w);
    const eng::ButtonInput<KeyCode>& k = *keys;
    const float step = scroll_step(wheel_pixels(*turns), k.pressed(KeyCode::ArrowDown), k.pressed(KeyCode::ArrowUp),
                                   k.just_pressed(KeyCode::PageDown), k.just_pressed(KeyCode::PageUp));
    if (step == 0.0f) return;
    panels.each([&](const ui::ComputedNode& node, eng::Mut<ui::ScrollPosition> position) {
        const float y = clamp_scroll(position->y, step, node.layout.content_size.y, node.size().y, node.inverse_scale);
        if (y != position->y) position.write().y = y;
        state->scroll = y;
    });
}

void orbit_title_camera(eng::Res<MenuState> state, eng::Res<eng::RealTime> real,
                        std::optional<eng::Res<player::PlayerState>> player,
                        eng::Query<const eng::Transform&> transforms, std::optional<eng::ResMut<camera::CamRig>> rig,
                        std::optional<eng::ResMut<hud::HudState>> hud, eng::Local<Orbit> orbit) {
    if (state->current() != MenuState::Title && !state->from_title) {
        if (!orbit->active) return;
        orbit->active = false;
        if (rig) (*rig)->override_pose.reset();
        if (hud) (*hud)->hidden = false;
        return;
    }
    glm::vec3 target{0.0f};
    if (player) {
        const player::PlayerState& p = **player;
        const std::optional<eng::Entity> followed = p.vehicle ? p.vehicle : p.body;
        if (followed) {
            if (const eng::Transform* t = transforms.get(*followed)) target = t->translation;
        }
    }
    // Real time: the game clock stands still on the title.
    const float angle = kOrbitSpeed * static_cast<float>(real->elapsed_secs_f64());
    const glm::vec3 eye =
        target + glm::vec3(kOrbitRadius * std::cos(angle), kOrbitHeight, kOrbitRadius * std::sin(angle));
    if (rig) (*rig)->override_pose = std::pair{eye, target + glm::vec3(0.0f, kOrbitLookUp, 0.0f)};
    if (hud) (*hud)->hidden = true;
    orbit->active = true;
}

}  // namespace menu
