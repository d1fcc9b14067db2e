// The minimap frame with the map image and everything drawn on it, town labels kept
// apart, and the four world markers.
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string_view>

#include "engine/ui/dots.h"
#include "hud/build.h"
#include "worldgen/layout.h"

namespace hud {

using namespace build;

namespace {

constexpr float kRegionSide = 2048.0f;
constexpr std::size_t kRouteDots = 150;  // room kept for them, so the route never grows the mesh
constexpr std::size_t kMapTasks = 4;
constexpr std::size_t kWorldMarkers = 4;
constexpr float kLabelHalfHeight = 1.0f / 35.0f;
constexpr std::array<float, 5> kLabelTries{0.0f, 0.06f, -0.06f, 0.12f, -0.12f};
constexpr std::array<std::string_view, 3> kIsletNames{"Dorvel Speedway", "Suspiciously Dorvel Dunes",
                                                      "Mildly Chilly Isle"};

struct Placed {
    glm::vec2 at;
    float half_width;
    std::uint32_t region;
};

// The HUD's close shadow: a longer one under letters this small reads as a second label.
ui::TextShadow label_shadow() { return hud_shadow(); }

// Centred on the point its offsets name.
ui::UiTransform pulled_back() { return {pct(-50.0f), pct(-50.0f), glm::vec2(1.0f), 0.0f}; }

ui::Node at_map_point(glm::vec2 uv) {
    ui::Node n = absolute();
    n.left = pct(uv.x * 100.0f);
    n.top = pct(uv.y * 100.0f);
    return n;
}

void spawn_map_hint(eng::Commands& commands, eng::Entity frame) {
    ui::Node n = centred(absolute());
    n.left = n.right = n.top = px(0.0f);
    n.padding = sides(14, 14, 8, 8);
    // Drawn above the map image and its markers, though spawned before them.
    const eng::Entity hint = spawn_node(commands, frame, hidden(n), MapHint{},
                                        ui::BackgroundColor{{0.02f, 0.03f, 0.08f, 0.62f}}, ui::GlobalZIndex{6})
                                 .id();
    spawn_text(commands, hint, "WHEEL zoom   DRAG move   CLICK set a waypoint   RIGHT-CLICK clear it   M or ESC close",
               12.0f, kTextWhite);
}

void spawn_map_labels(eng::Commands& commands, eng::Entity map, const worldgen::IslandLayout& layout) {
    const std::vector<std::optional<glm::vec2>> spots = place_town_labels(layout.towns);
    for (std::size_t i = 0; i < layout.towns.size(); ++i) {
        if (!spots[i]) continue;
        const worldgen::Town& town = layout.towns[i];
        const glm::vec2 uv = map_uv(town.centre.x, town.centre.y, map_region_of(town.centre.x));
        const glm::vec2 d = *spots[i] - uv;
        commands.spawn(at_map_point(*spots[i]), ui::Text{town.name}, ui::TextFont{nullptr, 9.0f},
                       ui::TextColor{{1.0f, 1.0f, 1.0f, 0.85f}}, label_shadow(),
                       MapPin{town.centre.x, town.centre.y, d.x, d.y}, pulled_back(), eng::ChildOf{map});
    }
    const std::uint32_t shown = MAP_REGION.load();
    for (const worldgen::Islet& islet : layout.islets) {
        const auto kind = std::min<std::size_t>(std::size_t(islet.kind), kIsletNames.size() - 1);
        commands.spawn(at_map_point(map_uv(islet.centre.x, islet.centre.y, shown)),
                       ui::Text{std::string(kIsletNames[kind])}, ui::TextFont{nullptr, 9.0f},
                       ui::TextColor{{0.75f, 0.95f, 1.0f, 0.9f}}, label_shadow(), MapIsletLabel{},
                       MapPin{islet.centre.x, islet.centre.y, 0.0f, 0.0f}, pulled_back(), invisible(),
                       eng::ChildOf{map});
    }
}

}  // namespace

std::uint32_t map_region_of(float x) {
    if (x > 5120.0f) return 3;
    if (x > 3072.0f) return 2;
    if (x > 1024.0f) return 1;
    return 0;
}

glm::vec2 map_uv(float x, float z, std::uint32_t region) {
    const float west = kRegionSide * float(region) - kRegionSide * 0.5f;
    return {(x - west) / kRegionSide, (z + kRegionSide * 0.5f) / kRegionSide};
}

std::vector<std::optional<glm::vec2>> place_town_labels(std::span<const worldgen::Town> towns) {
    std::vector<std::optional<glm::vec2>> out;
    out.reserve(towns.size());
    std::vector<Placed> placed;
    for (const worldgen::Town& town : towns) {
        const std::uint32_t region = map_region_of(town.centre.x);
        const glm::vec2 uv = map_uv(town.centre.x, town.centre.y, region);
        const float w = float(town.name.size()) * 2.8f / 210.0f;
        const float vc = std::clamp(uv.y, 0.12f, 0.88f);
        // Inside the round minimap's disc at that height, with a small rim.
        const float dy = vc - 0.5f;
        const float k = std::max(std::sqrt(std::max(0.25f - dy * dy, 0.0f)) - 0.03f - w, 0.0f);
        const float uc = std::min(std::max(uv.x - 0.5f, -k), k) + 0.5f;
        std::optional<glm::vec2> spot;
        for (float step : kLabelTries) {
            const float c = vc + step;
            const bool free = std::all_of(placed.begin(), placed.end(), [&](const Placed& p) {
                return p.region != region || std::abs(uc - p.at.x) > p.half_width + w ||
                       std::abs(c - p.at.y) > kLabelHalfHeight + kLabelHalfHeight;
            });
            if (free) {
                spot = glm::vec2(uc, c);
                break;
            }
        }
        if (spot) placed.push_back({*spot, w, region});
        out.push_back(spot);
    }
    return out;
}

void build::spawn_minimap(eng::Commands& commands, eng::Entity root, const TreeImages& images,
                          const worldgen::IslandLayout& layout) {
    ui::Node n = sized(absolute(), 210, 210);
    n.right = n.bottom = px(14.0f);
    n.border = ui::UiRect::all(px(3.0f));
    n.overflow = ui::Overflow::clip();
    ui::BorderGradient rim{{ui::LinearGradient{std::numbers::pi_v<float>,
                                               {{{1.0f, 1.0f, 1.0f, 0.85f}, pct(0.0f), 0.5f},
                                                {{1.0f, 1.0f, 1.0f, 0.15f}, pct(50.0f), 0.5f},
                                                {{0.7f, 0.85f, 1.0f, 0.45f}, pct(100.0f), 0.5f}}}}};
    const eng::Entity frame =
        spawn_node(commands, root, n, MinimapFrame{}, corners(18.0f), ui::BackgroundColor{{0.07f, 0.2f, 0.33f, 1.0f}},
                   std::move(rim),
                   ui::BoxShadow{{ui::ShadowStyle{{0.0f, 0.0f, 0.06f, 0.45f}, px(0.0f), px(6.0f), px(0.0f),
                                                  px(18.0f)}}})
            .id();
    spawn_map_hint(commands, frame);

    const eng::Entity map =
        spawn_node(commands, frame, sized(absolute(), 546, 546), Minimap{}, ui::ImageNode{images.island_map}).id();
    // Every dot of the route in one node of no size at the picture's top-left, their boxes
    // reaching out of it: it stands hidden while no dot is placed.
    ui::DotMesh dots{{}, glm::vec2(5.0f), kPill, {0.75f, 0.55f, 1.0f, 1.0f}};
    dots.points.reserve(kRouteDots);
    spawn_node(commands, map, sized(absolute(), 0, 0), RouteDot{0}, std::move(dots), ui::Pickable::ignore(),
               invisible());
    spawn_map_labels(commands, map, layout);
    for (std::size_t i = 0; i < kMapTasks; ++i) {
        ui::Node dot = sized(absolute(), 9, 9);
        dot.border = ui::UiRect::all(px(1.5f));
        spawn_node(commands, map, dot, MapTask{i}, corners(kPill), ui::BackgroundColor{kGold},
                   ui::BorderColor::all({0.0f, 0.0f, 0.0f, 0.6f}), invisible());
    }
    spawn_node(commands, map, sized(absolute(), 20, 20), MapPlayer{}, ui::ImageNode{images.player_arrow},
               ui::UiTransform{}, ui::GlobalZIndex{4});
}

void build::spawn_world_markers(eng::Commands& commands, eng::Entity root) {
    for (std::size_t i = 0; i < kWorldMarkers; ++i)
        spawn_text(commands, root, "", 13.0f, kGold, absolute()).insert(Marker{i}, invisible());
}

}  // namespace hud
