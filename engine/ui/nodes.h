#pragma once
// UI nodes on entities: the components systems set, and what layout computes
// for them each frame in PostUpdate.
#include "engine/app.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/transform.h"

#include <glm/mat3x3.hpp>

#include <memory>
#include <optional>
#include <string>

namespace eng::ui {

// A layout node: an entity with it (and its children with it) is laid out.
using Node = Style;

// What layout found, in physical pixels; written only when it changes, so
// Changed<ComputedNode> means the node moved or was resized.
struct ComputedNode {
    NodeLayout layout;
    std::uint32_t stack_index = 0;  // drawing order: higher is drawn later, on top
    float inverse_scale = 1.0f;     // physical to logical pixels

    glm::vec2 size() const { return layout.size; }
    glm::vec2 position() const { return layout.position; }
    glm::vec2 center() const { return layout.position + layout.size * 0.5f; }
    bool operator==(const ComputedNode&) const = default;
};

// A scrolling node's offset in logical pixels. Layout keeps it within the
// content and writes the offset it used back.
struct ScrollPosition {
    float y = 0.0f;
};

// Order among siblings (higher on top).
struct ZIndex {
    int value = 0;
};

// Lifts a node and its subtree out of its parent into the global order.
struct GlobalZIndex {
    int value = 0;
};

// Moves a node after layout without moving its siblings: translation in px or
// percent of the node's own size, then rotation and scale about its centre.
struct UiTransform {
    Val x = Zero;
    Val y = Zero;
    glm::vec2 scale{1.0f};
    float rotation = 0.0f;  // radians, clockwise on screen
    // A move on the way to rest (an entrance sliding or popping in): the node is drawn where
    // it passes but picked where it will rest, so a press lands on what the player aimed at.
    bool transient = false;
};

// The node's centre-based transform to the screen, parents' transforms included.
struct UiGlobalTransform {
    glm::mat3 matrix{1.0f};
    // The same with transient transforms left out: where the pointer finds the node.
    glm::mat3 resting{1.0f};
    // Where the node may draw on screen: its clipping ancestors' boxes as they are drawn, so
    // a panel that pops in larger does not cut off its own content; none when nothing clips.
    std::optional<Rect> clip;

    glm::vec2 transform_point(glm::vec2 local_from_center) const {
        const glm::vec3 p = matrix * glm::vec3(local_from_center, 1.0f);
        return {p.x, p.y};
    }
};

// The string's room is the room its layouts are given as the node is made: a text that grows
// in play to a known length (a list of notices) reserves that length once, and grows into it.
struct Text {
    std::string text;
};

// An empty string with room for `bytes`, for a Text whose words are written in play.
inline std::string text_room(std::size_t bytes) {
    std::string s;
    s.reserve(bytes);
    return s;
}

// The face and size of a text node (logical pixels; times the UI scale on screen).
struct TextFont {
    std::shared_ptr<const Font> font = nullptr;  // none: the default UI font
    float size = 16.0f;
    float line_height = 1.2f;
    bool bold = false;
    float width = 1.0f;
};

struct TextLayoutOptions {
    LineBreak line_break = LineBreak::WordBoundary;
    Justify justify = Justify::Left;
};

// The text's glyphs placed in the node's content box, for drawing.
struct ComputedText {
    std::shared_ptr<const Font> font;
    TextStyle style;
    TextLayout layout;
    bool operator==(const ComputedText&) const = default;
};

// The pointer state of a node that reacts to it (buttons).
enum class Interaction : std::uint8_t { None, Hovered, Pressed };

// Marks a button; it needs an `Interaction` beside it to report to.
struct Button {};

// How a node takes part in pointer picking. Without this a node is hoverable
// and hides what lies under it.
struct Pickable {
    bool should_block_lower = true;
    bool is_hoverable = true;

    static constexpr Pickable ignore() { return {false, false}; }
};

// Whether a node is drawn and picked: hidden nodes (Visibility, inherited down the
// tree) keep their place in the layout but show nothing.
bool shown(const World& world, Entity e);

// ---- resources ----

// Multiplies every px length (and text size) of the UI, on top of the window's
// scale factor.
struct UiScale {
    float value = 1.0f;
};

// The surface the UI is laid out on, in physical pixels, and its pixels per
// logical pixel; the window layer keeps both at the window's.
struct UiTarget {
    glm::vec2 size{1600.0f, 900.0f};
    float scale_factor = 1.0f;
};

// Physical pixels per px length: the UI scale times the surface's scale factor.
float ui_pixel_scale(const World& world);

// How many times the UI pass measured or laid out a text; it stands still on
// frames where no text, font, text size or text box width changed.
struct UiTextLayouts {
    std::uint64_t count = 0;
};

struct UiFonts {
    // A font fills its advance cache and asks FreeType's face even when read through const.
    using shared_reads_unsafe = void;
    std::shared_ptr<const Font> default_font;
    // The font compiled into the engine, read once by UiPlugin: share this one
    // rather than reading it again.
    std::shared_ptr<const Font> builtin;
};

// Reads the font compiled into the engine (Fira Code Medium).
Expected<std::shared_ptr<Font>> builtin_font();

// Lays out every UI tree in PostUpdate: ComputedNode, ComputedText,
// UiGlobalTransform and the stacking order; installs the built-in font as the default.
struct UiPlugin {
    void build(App& app) const;
};

void layout_ui(World& world);

// The nodes under a point (physical pixels), topmost first, up to and including
// the first that blocks; hidden, clipped-away and unhoverable nodes are skipped.
std::vector<Entity> pick_nodes(World& world, glm::vec2 point);

// Moves every `Interaction` on from the pointer: `cursor` in physical pixels
// (none when it is outside the window), the primary button held and just
// pressed. A pressed node stays pressed until the button is released; only
// real changes are written, so change detection sees them.
void update_interactions(World& world, std::optional<glm::vec2> cursor, bool held, bool just_pressed);

// The pointer's working lists, kept by whoever updates the interactions every frame.
struct PickScratch {
    struct Candidate {
        std::uint32_t stack;
        Entity e;
    };
    std::vector<Candidate> hits;
    std::vector<Entity> picked, hovered, nodes;
};
// pick_nodes into `out`, with its lists kept in `scratch`.
void pick_nodes(World& world, glm::vec2 point, PickScratch& scratch, std::vector<Entity>& out);
void update_interactions(World& world, std::optional<glm::vec2> cursor, bool held, bool just_pressed,
                         PickScratch& scratch);

}  // namespace eng::ui
