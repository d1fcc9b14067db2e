// The HUD as play starts: the player's arrow picture, the map's tooltip and legend, and
// the root that the tree grows from.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/numeric.h"
#include "hud/build.h"

namespace hud {
namespace {

using namespace build;

constexpr std::uint32_t kArrowSide = 64;
constexpr float kArrowPixelsPerUnit = 32.0f;
constexpr float kRimWidth = 0.16f;
constexpr std::array<glm::vec2, 4> kArrowCorners{{{0.0f, 0.94f}, {0.72f, -0.82f}, {0.0f, -0.42f}, {-0.72f, -0.82f}}};
constexpr glm::vec3 kArrowRed{0.95f, 0.24f, 0.2f};
constexpr ui_kit::GlassStyle kFirstStyle = 0;

float distance_to_edge(glm::vec2 p, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float t = std::clamp(glm::dot(p - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f);
    return glm::length(p - (a + ab * t));
}

// Even-odd along the row: count the edges a ray towards +u crosses.
bool inside_arrow(glm::vec2 p) {
    bool inside = false;
    for (std::size_t k = 0; k < kArrowCorners.size(); ++k) {
        const glm::vec2 a = kArrowCorners[k];
        const glm::vec2 b = kArrowCorners[(k + 1) % kArrowCorners.size()];
        if ((a.y > p.y) == (b.y > p.y)) continue;
        const float cross_u = a.x + (p.y - a.y) / (b.y - a.y) * (b.x - a.x);
        if (p.x < cross_u) inside = !inside;
    }
    return inside;
}

// Distance to the outline: negative inside.
float signed_distance(glm::vec2 p) {
    float d = std::numeric_limits<float>::max();
    for (std::size_t k = 0; k < kArrowCorners.size(); ++k)
        d = std::min(d, distance_to_edge(p, kArrowCorners[k], kArrowCorners[(k + 1) % kArrowCorners.size()]));
    return inside_arrow(p) ? -d : d;
}

std::uint8_t srgb_byte(float linear) {
    return eng::saturating_cast<std::uint8_t>(std::clamp(255.0f * std::pow(linear, 1.0f / 2.2f), 0.0f, 255.0f));
}

const std::array<LegendEntry, kMaxLegendRows>& legend_rows() {
    static const std::array<LegendEntry, kMaxLegendRows> rows{{
        {"G", "Gas & Paint: lose the police", kRed, 0},
        {"J", "Stunt jump", kPink, 0},
        {"R", "Time trial", kBlue, 0},
        {"S", "Car Soccer", kGreen, 0},
        {"B", "Cow Bowling", kGold, 0},
        {"C", "The Human Cannon", kGold, 0},
        {"P", "Parking Academy", kGreen, 0},
        {"Z", "Zipline", kBlue, 0},
        {"L", "A sight (lighthouse, windmill...)", kPurple, 0},
        {"T", "A job (its first letter)", kBlue, 1},
        {"H", "A home", glm::vec4(0.6f, 0.62f, 0.66f, 1.0f), 2},
        {"", "Somewhere to go in", kGold, 3},
        {"", "Your way there", glm::vec4(0.75f, 0.55f, 1.0f, 1.0f), 0},
    }};
    return rows;
}

template <typename... C>
eng::Entity spawn_top_glass(eng::Commands& commands, ui::Node node, float radius, C&&... extra) {
    return std::apply([&](auto&&... parts) { return commands.spawn(std::move(parts)..., std::forward<C>(extra)...).id(); },
                      ui_kit::glass_panel(node, radius, kFirstStyle));
}

void spawn_map_tip(eng::Commands& commands) {
    ui::Node n = hidden(absolute());
    n.padding = sides(10, 10, 4, 4);
    const eng::Entity tip = spawn_top_glass(commands, n, 10.0f, MapTip{}, ui::GlobalZIndex{60}, ui::Pickable::ignore());
    spawn_text(commands, tip, "", 13.0f, kTextWhite).insert(MapTipText{});
}

void spawn_map_legend(eng::Commands& commands) {
    ui::Node n = hidden(absolute());
    n.width = px(236.0f);
    n.padding = ui::UiRect::all(px(12.0f));
    n.flex_direction = ui::FlexDirection::Column;
    n.row_gap = px(5.0f);
    const eng::Entity legend =
        spawn_top_glass(commands, n, 16.0f, MapLegend{}, ui::GlobalZIndex{5}, ui::Pickable::ignore());
    fill_map_legend(commands, legend, legend_rows());
}

}  // namespace

eng::Image draw_player_arrow() {
    eng::Image image;
    image.width = image.height = kArrowSide;
    image.format = eng::ImageFormat::Rgba8UnormSrgb;
    image.data.resize(std::size_t(kArrowSide) * kArrowSide * 4);
    for (std::uint32_t row = 0; row < kArrowSide; ++row)
        for (std::uint32_t column = 0; column < kArrowSide; ++column) {
            const glm::vec2 p{2.0f * (float(column) + 0.5f) / float(kArrowSide) - 1.0f,
                              1.0f - 2.0f * (float(row) + 0.5f) / float(kArrowSide)};
            const float d = signed_distance(p);
            const float cover = std::clamp(0.5f - kArrowPixelsPerUnit * d, 0.0f, 1.0f);
            const float rim = std::clamp(kArrowPixelsPerUnit * (d + kRimWidth) + 0.5f, 0.0f, 1.0f);
            // Full colour at the tip's height, darker towards the tail.
            const float shade = 1.0f - 0.12f * std::max(kArrowCorners[0].y - p.y, 0.0f);
            const glm::vec3 body = kArrowRed * shade;
            const glm::vec3 colour = body + (glm::vec3(1.0f) - body) * rim;
            std::uint8_t* out = &image.data[(std::size_t(row) * kArrowSide + column) * 4];
            out[0] = srgb_byte(colour.r);
            out[1] = srgb_byte(colour.g);
            out[2] = srgb_byte(colour.b);
            out[3] = eng::saturating_cast<std::uint8_t>(std::clamp(255.0f * cover, 0.0f, 255.0f));
        }
    return image;
}

void spawn_hud(eng::Commands commands, std::optional<eng::Res<IslandMapImage>> island,
               std::optional<eng::Res<worldgen::IslandLayout>> layout, eng::ResMut<eng::Assets<eng::Image>> images) {
    if (!island || !layout) return;
    eng::Handle<eng::Image> arrow = images->add(draw_player_arrow());
    spawn_map_tip(commands);
    spawn_map_legend(commands);
    ui::Node n = absolute();
    n.width = pct(100.0f);
    n.height = pct(100.0f);
    const TreeImages pictures{(*island)->image.id(), arrow.id()};
    const eng::Entity root =
        commands.spawn(n, HudRoot{}, ui::Pickable::ignore(), eng::Visibility{}, PlayerArrowImage{std::move(arrow)})
            .id();
    build_hud_tree(commands, root, pictures, **layout);
}

}  // namespace hud
