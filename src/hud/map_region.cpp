// Which region the maps show and where their pins stand, the legend beside the
// full-screen map, and the tooltip naming the pin under the mouse.
#include <algorithm>
#include <cmath>

#include "hud/helpers.h"
#include "hud/hud.h"

namespace hud {
namespace {

namespace ui = eng::ui;

constexpr float kPinSlack = 0.02f;  // map units a pin may stand past the edge and still show
constexpr float kLegendWidth = 236.0f;
constexpr float kLegendGap = 18.0f;
constexpr float kTipPickSlack = 3.0f;  // physical pixels around a pin
constexpr glm::vec2 kTipOffset{16.0f, 12.0f};

float ui_scale(const std::optional<eng::Res<ui::UiScale>>& scale) {
    return std::max(scale ? (*scale)->value : 1.0f, 0.1f);
}

void set_display(eng::Mut<ui::Node>& node, ui::Display display) {
    if (node->display != display) node.write().display = display;
}

std::optional<eng::AssetId> region_picture(std::uint32_t region, const std::optional<eng::Res<IslandMapImage>>& island,
                                           const std::optional<eng::Res<MainlandMapImage>>& mainland,
                                           const std::optional<eng::Res<NorthMapImage>>& north,
                                           const std::optional<eng::Res<WoodsMapImage>>& woods) {
    switch (region) {
        case 0: return island ? std::optional((*island)->image.id()) : std::nullopt;
        case 1: return mainland ? std::optional((*mainland)->image.id()) : std::nullopt;
        case 2: return north ? std::optional((*north)->image.id()) : std::nullopt;
        default: return woods ? std::optional((*woods)->image.id()) : std::nullopt;
    }
}

}  // namespace

std::uint32_t next_map_region(float x, std::uint32_t current) {
    const float first = current == 0 ? 1264.0f : 1144.0f;
    const float second = current <= 1 ? 3132.0f : 3012.0f;
    const float third = current <= 2 ? 5180.0f : 5060.0f;
    return std::uint32_t(x > first) + std::uint32_t(x > second) + std::uint32_t(x > third);
}

glm::vec2 pin_uv(const MapPin& pin, std::uint32_t region) {
    const float west = kSquare * float(region) - kSquare * 0.5f;
    return {pin.du + (pin.x - west) / kSquare, pin.dv + (pin.z + kSquare * 0.5f) / kSquare};
}

bool pin_on_map(glm::vec2 uv) {
    return uv.x >= -kPinSlack && uv.x < 1.0f + kPinSlack && uv.y >= -kPinSlack && uv.y < 1.0f + kPinSlack;
}

std::optional<glm::vec2> legend_spot(glm::vec2 size) {
    const float side = std::min(std::clamp(size.y - 180.0f, 420.0f, 1000.0f), size.x - 40.0f);
    const float left = (size.x - side) / 2.0f - kLegendWidth - kLegendGap;
    const float top = std::max(size.y / 2.0f - 165.0f, (size.y - side) / 2.0f);
    if (!(left > 8.0f)) return std::nullopt;
    return glm::vec2(left, top);
}

void track_map_region(std::optional<eng::Res<player::PlayerState>> player, eng::Query<const eng::Transform&> bodies,
                      eng::Query<ui::ImageNode&, eng::With<Minimap>> maps, eng::Query<const MapPin&, ui::Node&> pins,
                      std::optional<eng::Res<IslandMapImage>> island, std::optional<eng::Res<MainlandMapImage>> mainland,
                      std::optional<eng::Res<NorthMapImage>> north, std::optional<eng::Res<WoodsMapImage>> woods,
                      eng::Local<bool> placed_once) {
    float x = 0.0f;
    if (player) {
        const std::optional<eng::Entity> current = (*player)->vehicle ? (*player)->vehicle : (*player)->body;
        if (current)
            if (const eng::Transform* t = bodies.get(*current)) x = t->translation.x;
    }
    const std::uint32_t shown = MAP_REGION.load(std::memory_order_relaxed);
    const std::uint32_t region = next_map_region(x, shown);
    if (region == shown && *placed_once) return;
    *placed_once = true;
    MAP_REGION.store(region, std::memory_order_relaxed);

    if (const std::optional<eng::AssetId> picture = region_picture(region, island, mainland, north, woods))
        maps.each([&](ui::ImageNode& image) { image.image = *picture; });
    pins.each([&](const MapPin& pin, ui::Node& node) {
        const glm::vec2 uv = pin_uv(pin, region);
        node.left = ui::Val::percent(uv.x * 100.0f);
        node.top = ui::Val::percent(uv.y * 100.0f);
        node.display = pin_on_map(uv) ? ui::Display::Flex : ui::Display::None;
    });
}

void place_map_legend(eng::Res<HudState> state, eng::Query<const eng::Window&> windows,
                      std::optional<eng::Res<ui::UiScale>> scale,
                      eng::Query<eng::Mut<ui::Node>, eng::With<MapLegend>> legends) {
    const eng::Window* window = windows.single();
    const glm::vec2 size = (window ? glm::vec2(window->resolution) : kNoWindow) / ui_scale(scale);
    const std::optional<glm::vec2> spot = legend_spot(size);
    legends.each([&](eng::Mut<ui::Node> node) {
        if (!spot || !state->map_open) {
            set_display(node, ui::Display::None);
            return;
        }
        ui::Node& n = node.write();
        n.display = ui::Display::Flex;
        n.left = ui::Val::px(spot->x);
        n.top = ui::Val::px(spot->y);
    });
}

void update_map_tip(eng::Res<HudState> state, eng::Query<const eng::Window&> windows,
                    std::optional<eng::Res<eng::CursorPosition>> cursor, std::optional<eng::Res<ui::UiScale>> scale,
                    eng::Query<const MapLabel&, const ui::ComputedNode&, const ui::UiGlobalTransform*,
                               const eng::InheritedVisibility*>
                        pins,
                    eng::Query<eng::Mut<ui::Node>, eng::With<MapTip>> tips,
                    eng::Query<eng::Mut<ui::Text>, eng::With<MapTipText>> texts) {
    const MapLabel* found = nullptr;
    glm::vec2 at{0.0f};
    if (state->map_open && cursor && (*cursor)->position) {
        at = *(*cursor)->position;
        const eng::Window* window = windows.single();
        const float factor = window && window->scale_factor > 0.0f ? window->scale_factor : 1.0f;
        const glm::vec2 pointer = at * factor;
        float nearest = 0.0f;
        pins.each([&](const MapLabel& label, const ui::ComputedNode& node, const ui::UiGlobalTransform* placed,
                      const eng::InheritedVisibility* visibility) {
            if (!node.layout.displayed || (visibility && !visibility->visible)) return;
            // The drawn centre, after the pin's own shift off its anchor.
            const glm::vec2 centre = placed ? placed->transform_point(glm::vec2(0.0f)) : node.center();
            const glm::vec2 reach = node.size() * 0.5f + kTipPickSlack * factor;
            const glm::vec2 off = glm::abs(pointer - centre);
            if (off.x > reach.x || off.y > reach.y) return;
            const float d = glm::length(pointer - centre);
            if (!found || d < nearest) {
                found = &label;
                nearest = d;
            }
        });
    }
    const float s = ui_scale(scale);
    tips.each([&](eng::Mut<ui::Node> node) {
        if (!found) {
            set_display(node, ui::Display::None);
            return;
        }
        ui::Node& n = node.write();
        n.display = ui::Display::Flex;
        n.left = ui::Val::px(at.x / s + kTipOffset.x);
        n.top = ui::Val::px(at.y / s + kTipOffset.y);
    });
    if (found)
        texts.each([&](eng::Mut<ui::Text> text) {
            if (text->text != found->name) text.write().text = found->name;
        });
}

}  // namespace hud
