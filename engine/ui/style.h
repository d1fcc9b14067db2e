#pragma once
// How UI nodes look: colours, borders, corners, shadows, outlines, gradients and
// text colour, and the list of shapes a frame of UI turns into for drawing.
#include "engine/app.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"

#include <glm/glm.hpp>
#include <glm/mat3x3.hpp>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eng::ui {

// Colours are sRGB with straight alpha, 0 … 1.

struct BackgroundColor {
    glm::vec4 color{0.0f};
};

struct BorderColor {
    glm::vec4 left{0.0f}, right{0.0f}, top{0.0f}, bottom{0.0f};

    static BorderColor all(glm::vec4 c) { return {c, c, c, c}; }
};

struct BorderRadius {
    Val top_left = Zero, top_right = Zero, bottom_right = Zero, bottom_left = Zero;

    static BorderRadius all(Val v) { return {v, v, v, v}; }
};

struct ShadowStyle {
    glm::vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    Val x_offset = Zero, y_offset = Zero;
    Val spread_radius = Zero;
    Val blur_radius = Zero;
};

// Drop shadows under the node, first drawn first.
struct BoxShadow {
    std::vector<ShadowStyle> shadows;
};

// A line around the border box, outside it by `offset`; it takes no room in layout.
struct Outline {
    Val width = Zero;
    Val offset = Zero;
    glm::vec4 color{0.0f};
};

struct ColorStop {
    glm::vec4 color{0.0f};
    Val point = Auto;   // along the gradient line; auto spreads stops evenly
    float hint = 0.5f;  // where, between this stop and the next, the colours meet half way
};

struct LinearGradient {
    float angle = 0.0f;  // radians: 0 points up the screen, pi/2 right, pi down
    std::vector<ColorStop> stops;
};

// A circle about the node's centre whose edge reaches the farthest corner; stop lengths are
// measured along its radius.
struct RadialGradient {
    std::vector<ColorStop> stops;
};

// Painted over the background colour, in order: the linear ones, then the radial ones.
struct BackgroundGradient {
    std::vector<LinearGradient> gradients;
    std::vector<RadialGradient> radial{};
};

// Paints the border instead of BorderColor.
struct BorderGradient {
    std::vector<LinearGradient> gradients;
};

struct TextColor {
    glm::vec4 color{1.0f};
};

struct TextShadow {
    glm::vec2 offset{4.0f, 4.0f};  // logical pixels
    glm::vec4 color{0.0f, 0.0f, 0.0f, 0.75f};
};

// An image of the renderer's image store, by id.
using UiImageId = std::uint64_t;

// Shows an image (or a part of it) stretched over the node, tinted.
struct ImageNode {
    UiImageId image = 0;
    glm::vec4 color{1.0f};            // tint, multiplied in
    std::optional<PixelRect> rect = std::nullopt;  // the part of the image to show, in its pixels
    bool flip_x = false;
    bool flip_y = false;
};

// A fragment shader of the game's own for nodes (the glass panels). The GLSL
// defines
//   vec4 ui_material(UiMaterialInput m)
// returning straight-alpha linear colour, from the struct
//   struct UiMaterialInput { vec2 size; vec2 uv; vec4 radii; vec2 screen; vec4 viewport; float time; };
// (uv 0 … 1 with y down; radii top-left, top-right, bottom-right, bottom-left;
// screen position and viewport in target pixels). It may read
// `uniform vec4 u_params[16]` and `uniform sampler2D u_texture0 … u_texture3`.
struct UiMaterial {
    std::string label;
    std::string source;
    std::vector<glm::vec4> params;           // at most 16
    std::array<UiImageId, 4> textures{};     // 0: none
};

struct MaterialNode {
    std::shared_ptr<const UiMaterial> material;
};

// ---- what a frame draws ----

// A gradient with its stops placed along the line (or the radius), as fractions 0 … 1.
struct ResolvedGradient {
    bool radial = false;
    glm::vec2 direction{0.0f, -1.0f};  // unit, y down; linear only
    float length = 0.0f;               // of the gradient line or the radius, in pixels
    struct Stop {
        glm::vec4 color;
        float at;
        float hint;
    };
    std::vector<Stop> stops;
};

// One shape, in the node's frame: `transform` maps points relative to the
// shape's centre to the screen (physical pixels).
struct UiShape {
    enum class Kind : std::uint8_t { Shadow, Box, Outline, Text, Image, Material };
    Kind kind = Kind::Box;
    Entity entity;
    glm::mat3 transform{1.0f};
    glm::vec2 size{0.0f};
    glm::vec4 radii{0.0f};   // top-left, top-right, bottom-right, bottom-left
    glm::vec4 border{0.0f};  // left, top, right, bottom widths (an outline's width in all four)
    glm::vec4 color{0.0f};   // fill; a shadow's or outline's colour; the text's colour
    std::array<glm::vec4, 4> border_colors{};  // left, top, right, bottom
    std::vector<ResolvedGradient> fill_gradients;
    std::optional<ResolvedGradient> border_gradient;
    float blur = 0.0f;  // shadows
    std::optional<Rect> clip;
    // Text: the glyphs to draw from the atlas, placed from the content box's
    // top-left, which lies `content_offset` from the shape's top-left.
    glm::vec2 content_offset{0.0f};
    std::shared_ptr<const Font> font;
    TextStyle text_style;
    const TextLayout* text = nullptr;
    std::shared_ptr<const TextLayout> text_owner;  // keeps `text` alive with the shape
    // Image: which, and the part of it (flips swap the rectangle's ends).
    UiImageId image = 0;
    std::optional<PixelRect> image_rect;
    bool flip_x = false, flip_y = false;
    std::shared_ptr<const UiMaterial> material;
};

// Stops placed on the line that crosses a box of `size` at `angle`, as CSS does:
// auto stops share the room between their neighbours, and no stop comes before
// the one ahead of it.
ResolvedGradient resolve_gradient(const LinearGradient& g, glm::vec2 size, float scale, glm::vec2 viewport);
// The same placing along a radius from the centre to the farthest corner.
ResolvedGradient resolve_gradient(const RadialGradient& g, glm::vec2 size, float scale, glm::vec2 viewport);
// Both written over `r`, in the memory its stops have.
void resolve_gradient(ResolvedGradient& r, const LinearGradient& g, glm::vec2 size, float scale, glm::vec2 viewport);
void resolve_gradient(ResolvedGradient& r, const RadialGradient& g, glm::vec2 size, float scale, glm::vec2 viewport);

// Every shape of the UI in drawing order, from the last layout. The list is the world's
// own, kept from call to call: only the shapes of nodes that changed since the last call are
// built again, and it stays as it is until the next call.
const std::vector<UiShape>& collect_shapes(World& world);

}  // namespace eng::ui
