// The chase on the minimap: a dot for every police car after the player, and a blinking
// circle round the spot where they are looking while they search.
#include <array>
#include <cmath>
#include <limits>

#include "chase/display.h"

namespace chase {
namespace {

namespace ui = eng::ui;

// 170 m of the page's 2048.
constexpr float kZoneSide = 170.0f / 2048.0f * 100.0f;
constexpr float kDotSide = 10.0f;
constexpr glm::vec4 kZoneRed{1.0f, 0.35f, 0.35f, 1.0f};
constexpr glm::vec4 kZoneBlue{0.35f, 0.55f, 1.0f, 1.0f};

ui::BorderRadius round_corners() { return ui::BorderRadius::all(ui::Val::px(std::numeric_limits<float>::max())); }

void show_at(eng::Mut<ui::Node>& node, glm::vec2 at) {
    const ui::Val left = ui::Val::percent(at.x), top = ui::Val::percent(at.y);
    if (node->display == ui::Display::Flex && node->left == left && node->top == top) return;
    ui::Node& n = node.write();
    n.display = ui::Display::Flex;
    n.left = left;
    n.top = top;
}

void hide(eng::Mut<ui::Node>& node) {
    if (node->display != ui::Display::None) node.write().display = ui::Display::None;
}

}  // namespace

glm::vec2 map_percent(float x, float z, std::uint32_t page) { return hud::map_uv(x, z, page) * 100.0f; }

void build_map_overlay(eng::Commands& commands, eng::Entity panel) {
    ui::Node zone;
    zone.display = ui::Display::None;
    zone.position_type = ui::PositionType::Absolute;
    zone.border = ui::UiRect::all(ui::Val::px(2.0f));
    commands.spawn(zone, SearchZone{}, round_corners(), ui::BackgroundColor{{0.35f, 0.55f, 1.0f, 0.18f}},
                   ui::BorderColor::all({0.45f, 0.65f, 1.0f, 0.75f}),
                   ui::UiTransform{ui::Val::percent(-50.0f), ui::Val::percent(-50.0f), glm::vec2(1.0f), 0.0f},
                   ui::GlobalZIndex{4}, ui::Pickable::ignore(), eng::ChildOf{panel});
    for (std::uint32_t i = 0; i < kPoliceDots; ++i) {
        ui::Node dot;
        dot.display = ui::Display::None;
        dot.position_type = ui::PositionType::Absolute;
        dot.width = dot.height = ui::Val::px(kDotSide);
        dot.border = ui::UiRect::all(ui::Val::px(1.5f));
        commands.spawn(dot, PoliceDot{i}, round_corners(), ui::BackgroundColor{{0.38f, 0.82f, 1.0f, 1.0f}},
                       ui::BorderColor::all({0.0f, 0.0f, 0.05f, 0.7f}),
                       ui::UiTransform{ui::Val::px(-kDotSide / 2.0f), ui::Val::px(-kDotSide / 2.0f), glm::vec2(1.0f),
                                       0.0f},
                       ui::GlobalZIndex{5}, ui::Pickable::ignore(), eng::ChildOf{panel});
    }
}

void update_map_search_zone(
    eng::Res<eng::Time> time, eng::Res<Wanted> wanted, eng::Query<const Chaser&, const eng::Transform&> chasers,
    eng::Query<eng::Mut<ui::Node>, eng::Mut<ui::BackgroundColor>, eng::With<SearchZone>, eng::Without<PoliceDot>>
        zones,
    eng::Query<const PoliceDot&, eng::Mut<ui::Node>, eng::Without<SearchZone>> dots) {
    const std::uint32_t page = hud::MAP_REGION.load(std::memory_order_relaxed);
    const bool searching = whole_level_byte(wanted->stars) >= 1 && wanted->unseen > 0.5f;
    const double t = time->elapsed_secs_f64();
    zones.each([&](eng::Mut<ui::Node> node, eng::Mut<ui::BackgroundColor> background) {
        if (!searching) {
            hide(node);
            return;
        }
        const glm::vec2 at = map_percent(wanted->last_seen.x, wanted->last_seen.z, page);
        const ui::Val side = ui::Val::percent(kZoneSide);
        if (node->width != side || node->height != side) {
            ui::Node& n = node.write();
            n.width = n.height = side;
        }
        show_at(node, at);
        // Red and blue in turn, about every 1.4 s, its opacity pulsing twice as fast.
        glm::vec4 colour = std::sin(2.2 * t) > 0.0 ? kZoneRed : kZoneBlue;
        colour.a = 0.16f + 0.06f * float(std::abs(std::sin(4.4 * t)));
        if (background->color != colour) background.write().color = colour;
    });

    // Dots follow the first twelve police chasers in query order; a dot without a car hides.
    std::array<glm::vec3, kPoliceDots> cars{};
    std::uint32_t count = 0;
    chasers.each([&](const Chaser& chaser, const eng::Transform& transform) {
        if (chaser.police && count < kPoliceDots) cars[count++] = transform.translation;
    });
    dots.each([&](const PoliceDot& dot, eng::Mut<ui::Node> node) {
        if (dot.index < count)
            show_at(node, map_percent(cars[dot.index].x, cars[dot.index].z, page));
        else
            hide(node);
    });
}

}  // namespace chase
