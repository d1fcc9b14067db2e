#pragma once
// What the scored attractions share: the status chip in the HUD's column and the way a label
// system writes it, the map pin, and the ground and clearance tests of a placement search.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "ui_kit/ui_kit.h"
#include "worldgen/layout.h"

namespace attractions {

// The stamp colours every attraction speaks in (sRGB).
inline constexpr glm::vec3 kGreen{0.32f, 0.93f, 0.64f};
inline constexpr glm::vec3 kBlue{0.38f, 0.82f, 1.0f};
inline constexpr glm::vec3 kGold{1.0f, 0.83f, 0.26f};
inline constexpr glm::vec3 kPink{1.0f, 0.42f, 0.7f};
inline constexpr glm::vec3 kGrey{0.62f, 0.64f, 0.72f};

inline glm::vec4 opaque(glm::vec3 srgb) { return {srgb, 1.0f}; }

// ---- chips -------------------------------------------------------------------------------

// Room for a chip's line from the start, for a chip whose lines run long: a time trial's gate
// with both towns' names and the best time. A short line needs none.
inline constexpr std::size_t kLongChipLine = 128;

// A very dark tint of the chip's own colour, for its letters (sRGB, opaque).
glm::vec4 chip_ink(glm::vec3 srgb);
// The chip's panel node before its look: hidden, padded, a row.
eng::ui::Node chip_node();

// Appends a hidden, empty chip to `column`: the panel with `Chip`, its text with `Text` and
// `Room` bytes of room for its line.
template <class Chip, class Text, std::size_t Room = 0, class... Extra>
eng::Entity spawn_chip(eng::Commands& commands, eng::Entity column, glm::vec3 srgb, Extra&&... extra) {
    const eng::Entity panel = std::apply(
        [&](auto&&... parts) {
            return commands
                .spawn(std::move(parts)..., Chip{}, std::forward<Extra>(extra)..., eng::ChildOf{column})
                .id();
        },
        ui_kit::panel_node(chip_node(), 12.0f, eng::srgb_to_linear(opaque(srgb))));
    commands.spawn(Text{}, eng::ui::Node{}, eng::ui::Text{eng::ui::text_room(Room)}, eng::ui::TextFont{nullptr, 13.0f},
                   eng::ui::TextColor{chip_ink(srgb)}, eng::ChildOf{panel});
    return panel;
}

// The chip builder of one attraction: every newly added HUD column gets its chip.
template <class Chip, class Text, float R, float G, float B, std::size_t Room = 0>
void build_added_ui(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns) {
    columns.each([&](eng::Entity column) { spawn_chip<Chip, Text, Room>(commands, column, glm::vec3{R, G, B}); });
}

// The label contract: shown when there is a line, hidden when not; the display is written only
// when it flips and the text only when its bytes differ, so a steady line marks nothing changed.
template <class Chip, class Text>
void show_line(std::optional<std::string_view> line,
               eng::Query<eng::Mut<eng::ui::Node>, eng::With<Chip>>& chips,
               eng::Query<eng::Mut<eng::ui::Text>, eng::With<Text>>& texts) {
    const eng::ui::Display want = line ? eng::ui::Display::Flex : eng::ui::Display::None;
    chips.each([&](eng::Mut<eng::ui::Node> node) {
        if (node->display != want) node.write().display = want;
    });
    if (!line) return;
    texts.each([&](eng::Mut<eng::ui::Text> text) {
        if (text->text != *line) text.write().text.assign(line->data(), line->size());
    });
}

// ---- map pins ----------------------------------------------------------------------------

// A pin with its caption on the map image: the HUD's region tracker moves it from then on,
// so it starts where the region shown now puts it.
struct PinLook {
    std::string letter;
    glm::vec3 srgb{1.0f};
    float corner = 7.0f;  // 7 px makes the 13 px pin a disc
};
eng::Entity spawn_map_pin(eng::Commands& commands, eng::Entity minimap, float x, float z, std::string label,
                          const PinLook& look);

// ---- placement ---------------------------------------------------------------------------

// The searches' generator: SplitMix64, a uniform number from the top 24 bits of a draw.
struct SplitMix {
    std::uint64_t state = 0;
    std::uint64_t next();
    float uniform();
};

// Ground kinds as bits, for the kinds a site refuses.
constexpr std::uint32_t kind_bit(worldgen::GroundKind k) { return 1u << static_cast<std::uint32_t>(k); }

struct GroundSpan {
    bool ok = true;  // no sample was built on, too low or of a refused kind
    float lowest = 0.0f;
    float highest = 0.0f;
};

// Samples the ground under world points (x, z): a sample is bad on an occupied cell (a cell
// beyond the occupancy grid is free), below `min_height` or on a refused kind. The lowest and
// highest heights cover every sample, bad ones included.
GroundSpan sample_ground(const worldgen::IslandLayout& layout, std::span<const glm::vec2> points,
                         std::uint32_t refused_kinds, float min_height);

// A placement search asks through this whether a box is clear, so that it stays a pure
// function of the layout, the seed and the answers (`site_search::Clearance` gives them).
using BoxFree = std::function<bool(glm::vec3 half_extents, glm::vec3 centre, glm::quat rotation)>;

}  // namespace attractions
