#pragma once
// Draws the UI's shapes with OpenGL 3.3 into whatever framebuffer is bound:
// rounded boxes with per-side borders, gradients, blurred shadows, outlines,
// clipping, and text from the glyph atlas.
#include "engine/ui/style.h"
#include "engine/ui/text.h"

#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace eng::ui {

// A GL texture for an image id (from the renderer), sampled as linear colour.
struct UiImageSource {
    unsigned texture = 0;
    glm::uvec2 size{0};
};
using UiImageResolver = std::function<std::optional<UiImageSource>(UiImageId)>;

class UiPainter {
public:
    // Needs a current GL 3.3 core context for its whole life; null (and a
    // warning) when the shaders do not build.
    static std::unique_ptr<UiPainter> create();
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    // Draws over what the framebuffer holds. `encode_srgb`: the target stores
    // display (sRGB) values, so colours are written as they are given;
    // otherwise they are written linear. Image and material shapes find their
    // textures through `images` (without it they are skipped); `time` is the
    // seconds materials see. A material whose source defines UI_MATERIAL_OPAQUE writes alpha 1
    // wherever its rounded box covers a pixel whole, so what its node draws beneath it there
    // (its shadow, its border) is left out.
    void draw(std::span<const UiShape> shapes, GlyphAtlas& atlas, glm::uvec2 target_size, bool encode_srgb,
              const UiImageResolver& images = {}, float time = 0.0f);
    // How many draw calls the last draw made.
    std::size_t draw_calls() const;
    // How many quads (a box, a glyph) the last draw's calls drew.
    std::size_t quads() const;
    // The target area the last draw's quads covered, in pixels, overlaps counted each time: a
    // software GL shades each of them. Clipped-off parts, and what a node's opaque middle hides
    // of its shadow and border, are left out of the quads.
    double pixels() const;
    // How many of the last draw's shapes were worked out afresh: the others were as the draw
    // before had them, and their vertices and records were copied.
    std::size_t shapes_made() const;
    // How many bytes of vertices and records the last draw sent the driver: only what differs
    // from what the buffers hold.
    std::size_t bytes_sent() const;
    // How many shapes' vertices and records are held for the next draw: only those of the nodes
    // the last draw listed, so a HUD whose bubbles and cards come and go does not keep them all.
    std::size_t shapes_held() const;
    // How many shape programs are made: one for each mix of modes drawn of late, and the one for
    // every mode.
    std::size_t programs_held() const;
    // Off: every batch is built and uploaded but its draw call left out (the renderer's null draws).
    void set_draws(bool on);

private:
    UiPainter() = default;
    struct Gl;
    std::unique_ptr<Gl> gl_;
};

}  // namespace eng::ui
