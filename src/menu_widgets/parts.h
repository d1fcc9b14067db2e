#pragma once
// Shorthands the widget files share; not for other modules.
#include <limits>
#include <tuple>
#include <utility>

#include "engine/app.h"
#include "engine/ui.h"

namespace menu::parts {

inline eng::ui::Val px(float v) { return eng::ui::Val::px(v); }
inline eng::ui::UiRect sides(float left, float right, float top, float bottom) {
    return {px(left), px(right), px(top), px(bottom)};
}
inline eng::ui::BorderRadius corners(float r) { return eng::ui::BorderRadius::all(px(r)); }
// A radius no box reaches: circles and pills.
inline eng::ui::BorderRadius round_corners() { return corners(std::numeric_limits<float>::max()); }

inline eng::ui::Node centred(eng::ui::Node n) {
    n.justify_content = eng::ui::JustifyContent::Center;
    n.align_items = eng::ui::AlignItems::Center;
    return n;
}

// Spawns a bundle of components (a tuple) with more beside it.
template <typename... Parts, typename... Extra>
eng::EntityCommands spawn_parts(eng::Commands& commands, std::tuple<Parts...> bundle, Extra&&... extra) {
    return std::apply(
        [&](auto&... p) { return commands.spawn(std::move(p)..., std::forward<Extra>(extra)...); }, bundle);
}

// The kit's tinted panel in an sRGB colour, under `parent`.
eng::EntityCommands spawn_tinted(eng::Commands& commands, eng::Entity parent, eng::ui::Node node, float radius,
                                 glm::vec4 colour);

}  // namespace menu::parts
