#include "attractions/attractions.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace attractions {
namespace {

namespace ui = eng::ui;

constexpr float kPinSide = 13.0f;

}  // namespace

glm::vec4 chip_ink(glm::vec3 srgb) { return {srgb.r * 0.16f, srgb.g * 0.16f, srgb.b * 0.18f, 1.0f}; }

ui::Node chip_node() {
    ui::Node n;
    n.display = ui::Display::None;
    n.padding = ui::UiRect::axes(ui::Val::px(10.0f), ui::Val::px(4.0f));
    n.flex_direction = ui::FlexDirection::Row;
    return n;
}

eng::Entity spawn_map_pin(eng::Commands& commands, eng::Entity minimap, float x, float z, std::string label,
                          const PinLook& look) {
    const hud::MapPin mark{x, z, 0.0f, 0.0f};
    const glm::vec2 spot = hud::pin_uv(mark, hud::MAP_REGION.load(std::memory_order_relaxed)) * 100.0f;
    ui::Node n;
    n.position_type = ui::PositionType::Absolute;
    n.left = ui::Val::percent(spot.x);
    n.top = ui::Val::percent(spot.y);
    n.width = n.height = ui::Val::px(kPinSide);
    n.border = ui::UiRect::all(ui::Val::px(1.5f));
    n.justify_content = ui::JustifyContent::Center;
    n.align_items = ui::AlignItems::Center;
    const float half = kPinSide / 2.0f;
    const eng::Entity pin =
        commands
            .spawn(n, ui::BorderRadius::all(ui::Val::px(look.corner)), ui::BackgroundColor{opaque(look.srgb)},
                   ui::BorderColor::all(glm::vec4(1.0f, 1.0f, 1.0f, 0.85f)),
                   ui::UiTransform{ui::Val::px(-half), ui::Val::px(-half)}, ui::Pickable{false, false}, mark,
                   hud::MapLabel{std::move(label)}, eng::ChildOf{minimap})
            .id();
    commands.spawn(ui::Node{}, ui::Text{look.letter}, ui::TextFont{nullptr, 9.0f}, ui::TextColor{chip_ink(look.srgb)},
                   ui::Pickable{false, false}, eng::ChildOf{pin});
    return pin;
}

std::uint64_t SplitMix::next() {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float SplitMix::uniform() { return static_cast<float>(next() >> 40) * (1.0f / 16777216.0f); }

GroundSpan sample_ground(const worldgen::IslandLayout& layout, std::span<const glm::vec2> points,
                         std::uint32_t refused_kinds, float min_height) {
    GroundSpan span;
    span.lowest = std::numeric_limits<float>::infinity();
    span.highest = -std::numeric_limits<float>::infinity();
    const std::size_t w = layout.grid_width, rows = layout.grid_rows;
    for (const glm::vec2 p : points) {
        const float h = worldgen::height_at(layout, p.x, p.y);
        span.lowest = std::min(span.lowest, h);
        span.highest = std::max(span.highest, h);
        const std::size_t cell = worldgen::nearest_cell(p.y, rows) * w + worldgen::nearest_cell(p.x, w);
        const bool built = cell < layout.occupancy.size() && layout.occupancy[cell] != 0;
        const bool refused = cell < layout.ground_kinds.size() &&
                             (refused_kinds & kind_bit(layout.ground_kinds[cell])) != 0;
        // Written so that a NaN height is bad too.
        if (built || refused || !(h >= min_height)) span.ok = false;
    }
    return span;
}

}  // namespace attractions
