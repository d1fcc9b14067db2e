// The trophy icon: a cup with handles on a stem and a plinth, all plain nodes so that it
// scales to any size without a picture.
#include <algorithm>

#include "menu_widgets/menu_widgets.h"
#include "menu_widgets/parts.h"

namespace menu {
namespace {

namespace ui = eng::ui;

constexpr glm::vec4 kGoldCup{1.0f, 0.83f, 0.26f, 1.0f};
constexpr glm::vec4 kGoldShade{0.78f, 0.56f, 0.1f, 1.0f};
constexpr glm::vec4 kGoldShine{1.0f, 0.95f, 0.7f, 0.9f};
constexpr glm::vec4 kDimCup{0.42f, 0.43f, 0.48f, 0.85f};
constexpr glm::vec4 kDimShade{0.3f, 0.31f, 0.36f, 0.85f};

using parts::px;

ui::Node placed(float left, float top, float width, float height) {
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = px(left);
    n.top = px(top);
    n.width = px(width);
    n.height = px(height);
    return n;
}

}  // namespace

eng::Entity spawn_trophy_icon(eng::Commands& commands, eng::Entity parent, float size, bool lit) {
    const float a = size;
    const glm::vec4 body = lit ? kGoldCup : kDimCup;
    const glm::vec4 shade = lit ? kGoldShade : kDimShade;
    ui::Node frame;
    frame.width = frame.height = px(a);
    frame.flex_shrink = 0.0f;
    const eng::Entity icon = commands.spawn(frame, eng::ChildOf{parent}).id();

    // One ring behind the cup for both handles: the cup covers its middle, leaving an ear
    // on each side. The fewer nodes, the cheaper a case of two hundred cups.
    const float handle = 0.26f * a, ring = std::max(1.5f, 0.07f * a);
    ui::Node h = placed(0.12f * a, 0.14f * a, 0.76f * a, handle);
    h.border = ui::UiRect::all(px(ring));
    commands.spawn(h, ui::BorderRadius::all(px(handle * 0.5f)), ui::BorderColor::all(body), eng::ChildOf{icon});
    const float cup_w = 0.5f * a, cup_h = 0.42f * a;
    const ui::BorderRadius cup_corners{px(0.06f * a), px(0.06f * a), px(cup_w * 0.5f), px(cup_w * 0.5f)};
    const eng::Entity cup =
        commands.spawn(placed(0.25f * a, 0.08f * a, cup_w, cup_h), cup_corners, ui::BackgroundColor{body},
                       eng::ChildOf{icon})
            .id();
    if (lit)
        commands.spawn(placed(0.1f * cup_w, 0.14f * cup_h, 0.16f * cup_w, 0.5f * cup_h),
                       ui::BorderRadius::all(px(0.08f * cup_w)), ui::BackgroundColor{kGoldShine}, eng::ChildOf{cup});
    commands.spawn(placed(0.44f * a, 0.49f * a, 0.12f * a, 0.2f * a), ui::BackgroundColor{shade}, eng::ChildOf{icon});
    // The base in two tones from one node: a bright top band over the shaded plinth.
    ui::Node base = placed(0.22f * a, 0.68f * a, 0.56f * a, 0.22f * a);
    base.border.top = px(0.08f * a);
    ui::BorderColor band = ui::BorderColor::all(shade);
    band.top = body;
    commands.spawn(base, ui::BorderRadius::all(px(0.04f * a)), ui::BackgroundColor{shade}, band, eng::ChildOf{icon});
    return icon;
}

}  // namespace menu
