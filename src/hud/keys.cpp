// F2 hides the whole HUD, its pieces outside the tree too; F1 the help panel, F3 the live
// counts, M or N the full-screen map.
#include <algorithm>

#include "hud/map.h"

namespace hud {

void apply_hud_keys(HudState& state, const HudKeys& keys, bool focused) {
    if (keys.hide) state.hidden = !state.hidden;
    if (keys.map && !focused) {
        if (!state.map_open) {
            state.map_zoom = 2.0f;
            state.map_center = state.player_map_pos;
        }
        state.map_open = !state.map_open;
    }
    if (keys.help) state.help_open = !state.help_open;
    if (keys.info) state.info_view = !state.info_view;
}

void toggle_hud_keys(std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                     std::optional<eng::Res<common::UiFocus>> focus, eng::ResMut<HudState> state,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<HudRoot>> roots,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<HelpPanel>> help,
                     eng::Query<const eng::ui::ComputedNode&, eng::With<HudColumn>> columns) {
    const bool focused = focus && (*focus)->ui_open;
    if (keys) {
        const eng::ButtonInput<eng::KeyCode>& k = **keys;
        const HudKeys pressed{k.just_pressed(eng::KeyCode::F2),
                              k.any_just_pressed({eng::KeyCode::KeyM, eng::KeyCode::KeyN}),
                              k.just_pressed(eng::KeyCode::F1), k.just_pressed(eng::KeyCode::F3)};
        if (pressed.hide || pressed.map || pressed.help || pressed.info) apply_hud_keys(*state, pressed, focused);
    }
    const eng::Visibility::Mode root =
        state->hidden || focused ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    roots.each([&](eng::Mut<eng::Visibility> visibility) { visibility.write().mode = root; });
    const eng::ui::Display shown = state->help_open ? eng::ui::Display::Flex : eng::ui::Display::None;
    // Under the status column however many chips it holds now (by last frame's layout).
    float top = kKeyHelpTop;
    columns.each([&](const eng::ui::ComputedNode& c) {
        top = std::max(top, (c.position().y + c.size().y) * c.inverse_scale + kKeyHelpGap);
    });
    help.each([&](eng::Mut<eng::ui::Node> node) {
        if (node->display != shown) node.write().display = shown;
        if (node->top != eng::ui::Val::px(top)) node.write().top = eng::ui::Val::px(top);
    });
}

void hide_hud_pieces(eng::Res<HudState> state,
                     eng::Query<eng::Mut<eng::Visibility>, eng::With<common::HudPiece>> pieces,
                     eng::Query<eng::Entity, eng::With<common::HudPiece>, eng::Without<eng::Visibility>> bare,
                     eng::Commands commands) {
    const eng::Visibility::Mode mode = state->hidden ? eng::Visibility::Hidden : eng::Visibility::Inherited;
    pieces.each([&](eng::Mut<eng::Visibility> visibility) {
        if (visibility->mode != mode) visibility.write().mode = mode;
    });
    bare.each([&](eng::Entity e) { commands.entity(e).insert(eng::Visibility{mode}); });
}

}  // namespace hud
