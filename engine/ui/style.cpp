#include "engine/ui/style.h"
#include "engine/ui/dots.h"
#include "engine/ui/nodes.h"
#include "engine/ui/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

namespace eng::ui {
namespace {

float resolve_len(Val v, float basis, float scale, glm::vec2 viewport) {
    switch (v.unit) {
        case Unit::Auto: return 0.0f;
        case Unit::Px: return v.value * scale;
        case Unit::Percent: return v.value / 100.0f * basis;
        case Unit::Vw: return v.value / 100.0f * viewport.x;
        case Unit::Vh: return v.value / 100.0f * viewport.y;
        case Unit::VMin: return v.value / 100.0f * std::min(viewport.x, viewport.y);
        case Unit::VMax: return v.value / 100.0f * std::max(viewport.x, viewport.y);
    }
    return 0.0f;
}

glm::mat3 translated(const glm::mat3& m, glm::vec2 by) {
    glm::mat3 t(1.0f);
    t[2] = glm::vec3(by, 1.0f);
    return m * t;
}

// Glyph lists let go by nodes whose text went or who left the UI, kept for the next node that
// needs one: a text coming back to a bubble or a popup then takes no memory.
struct SpareLayouts {
    // A text node holds two; bubbles over a crowd show a few at a time.
    static constexpr std::size_t kKept = 64, kFirst = 32, kFree = 16, kLongGlyphs = 96;
    std::vector<std::shared_ptr<TextLayout>> list;

    // Made with the UI, before play, half with room for a bubble's sentence.
    void fill() {
        list.reserve(kKept);
        while (list.size() < kFirst) {
            list.push_back(std::make_shared<TextLayout>());
            keep_text_room(*list.back(), list.size() % 2 ? kLongGlyphs : 0);
        }
    }
    // Made again as nodes come, when memory is spent anyway: the HUD's own texts took the first,
    // and a bubble that came hidden takes its two as it shows.
    void top_up() {
        std::size_t free = 0;
        for (const std::shared_ptr<TextLayout>& l : list) free += l.use_count() == 1;
        for (; free < kFree && list.size() < kKept; ++free) {
            list.push_back(std::make_shared<TextLayout>());
            keep_text_room(*list.back(), kLongGlyphs);
        }
    }
    void give(std::shared_ptr<TextLayout>& layout) {
        if (!layout) return;
        if (list.capacity() < kKept) list.reserve(kKept);
        if (list.size() < kKept) list.push_back(std::move(layout));
        layout.reset();
    }
    // One nothing else holds any more (the shapes and the painter let go a frame later), or a new
    // one: of those, the one with the least room that holds `glyphs`, else the roomiest.
    std::shared_ptr<TextLayout> take(std::size_t glyphs) {
        std::size_t pick = list.size();
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].use_count() != 1) continue;
            if (pick == list.size()) {
                pick = i;
                continue;
            }
            const std::size_t room = list[i]->glyphs.capacity(), best = list[pick]->glyphs.capacity();
            if (best < glyphs ? room > best : room >= glyphs && room < best) pick = i;
        }
        if (pick == list.size()) return std::make_shared<TextLayout>();
        std::shared_ptr<TextLayout> out = std::move(list[pick]);
        list[pick] = std::move(list.back());
        list.pop_back();
        return out;
    }
    // Whether a free one holds `glyphs`.
    bool holds(std::size_t glyphs) const {
        return std::ranges::any_of(list, [&](const std::shared_ptr<TextLayout>& l) {
            return l.use_count() == 1 && l->glyphs.capacity() >= glyphs;
        });
    }
};

// The gradients' lists of boxes that went (a card, a popup), kept with their stops' room for
// the next box with a gradient to show.
struct SpareGradients {
    static constexpr std::size_t kKept = 32, kFirst = 16, kStops = 8;
    std::vector<std::vector<ResolvedGradient>> fills;
    std::vector<ResolvedGradient> borders;

    // Made with the UI, and again as nodes come (when memory is spent anyway).
    void fill() {
        fills.reserve(kKept);
        borders.reserve(kKept);
        while (fills.size() < kFirst) fills.emplace_back().emplace_back().stops.reserve(kStops);
        while (borders.size() < kFirst) borders.emplace_back().stops.reserve(kStops);
    }
    void give(UiShape& s) {
        if (s.fill_gradients.capacity() > 0 && fills.size() < kKept) fills.push_back(std::move(s.fill_gradients));
        if (s.border_gradient && s.border_gradient->stops.capacity() > 0 && borders.size() < kKept) {
            borders.push_back(std::move(*s.border_gradient));
            s.border_gradient.reset();
        }
    }
};

struct Ctx {
    float scale;
    glm::vec2 viewport;
    SpareLayouts* layouts;
    SpareGradients* gradients;
};

glm::vec4 corner_radii(const BorderRadius* r, glm::vec2 size, const Ctx& c) {
    if (!r) return glm::vec4(0.0f);
    const float side = std::min(size.x, size.y);
    glm::vec4 out{resolve_len(r->top_left, side, c.scale, c.viewport), resolve_len(r->top_right, side, c.scale, c.viewport),
                  resolve_len(r->bottom_right, side, c.scale, c.viewport),
                  resolve_len(r->bottom_left, side, c.scale, c.viewport)};
    return glm::clamp(out, glm::vec4(0.0f), glm::vec4(side * 0.5f));
}

// Places `stops` along a line of `r.length` pixels.
void place_stops(ResolvedGradient& r, const std::vector<ColorStop>& stops, float scale, glm::vec2 viewport) {
    const std::size_t n = stops.size();
    // Gradients have a handful of stops: their places are worked out without a heap block.
    constexpr std::size_t kFew = 16;
    std::array<std::optional<float>, kFew> few{};
    std::vector<std::optional<float>> many;
    if (n > kFew) many.resize(n);
    const std::span<std::optional<float>> at = n > kFew ? std::span(many) : std::span(few).first(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Val p = stops[i].point;
        if (p.is_auto()) continue;
        if (p.unit == Unit::Percent) at[i] = p.value / 100.0f;
        else at[i] = r.length > 0.0f ? resolve_len(p, r.length, scale, viewport) / r.length : 0.0f;
    }
    if (n > 0 && !at[0]) at[0] = 0.0f;
    if (n > 1 && !at[n - 1]) at[n - 1] = 1.0f;
    // Never before the stop ahead.
    float last = at.empty() || !at[0] ? 0.0f : *at[0];
    for (auto& a : at)
        if (a) last = *a = std::max(*a, last);
    // Runs of auto stops share the room between their neighbours evenly.
    for (std::size_t i = 0; i < n;) {
        if (at[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < n && !at[j]) ++j;
        const float from = *at[i - 1], to = *at[j];
        for (std::size_t k = i; k < j; ++k) at[k] = from + (to - from) * float(k - i + 1) / float(j - i + 1);
        i = j;
    }
    r.stops.reserve(r.stops.size() + n);
    for (std::size_t i = 0; i < n; ++i) r.stops.push_back({stops[i].color, *at[i], std::clamp(stops[i].hint, 0.0f, 1.0f)});
}

}  // namespace

void resolve_gradient(ResolvedGradient& r, const LinearGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    const float s = std::sin(g.angle), c = std::cos(g.angle);
    r.radial = false;
    r.direction = {s, -c};
    r.length = std::abs(size.x * s) + std::abs(size.y * c);
    r.stops.clear();
    place_stops(r, g.stops, scale, viewport);
}

void resolve_gradient(ResolvedGradient& r, const RadialGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    r.radial = true;
    r.direction = ResolvedGradient{}.direction;
    r.length = 0.5f * glm::length(size);
    r.stops.clear();
    place_stops(r, g.stops, scale, viewport);
}

ResolvedGradient resolve_gradient(const LinearGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    ResolvedGradient r;
    resolve_gradient(r, g, size, scale, viewport);
    return r;
}

ResolvedGradient resolve_gradient(const RadialGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    ResolvedGradient r;
    resolve_gradient(r, g, size, scale, viewport);
    return r;
}

namespace {

// What the shapes of one node were built from, and where they stand in the list.
struct NodeShapes {
    Entity e = null_entity;
    TableId table = 0;
    bool drawn = false;  // displayed and shown
    std::uint32_t stack = 0;
    glm::vec2 size{0.0f};
    Edges border, padding;
    std::size_t first = 0, count = 0;           // in the list
    std::size_t listed = 0;                     // how many of them the list holds
    std::size_t built_first = 0;                // in this call's fresh shapes
    std::shared_ptr<TextLayout> text;           // the glyphs its text shapes draw
    // The glyphs before those, written over at the next change once nothing holds them (the
    // shapes drawn with them and the painter let them go a frame later).
    std::shared_ptr<TextLayout> spare_text;
    // A dot mesh's boxes: where they start among the node's shapes, how many (none drawn: the
    // most there can be) and the look they were built with.
    std::size_t dots_first = 0, dots = 0;
    glm::vec2 dot_size{0.0f};
    float dot_radius = 0.0f;
    glm::vec4 dot_color{0.0f};
    std::uint8_t work = 0;
    bool outside = false;     // in ShapeFrame::outside
    bool visible = false;     // shown(), when last asked
    bool own_visibility = false;  // has an inherited visibility of its own
    std::uint32_t seen = 0;   // the call that last walked it
    std::uint32_t born = 0;   // the call that first walked it
    std::uint32_t keyed = 0;  // the call whose drawing order last took it in
};

// Redot: a dot mesh changed, and its boxes may only have moved.
enum ShapeWork : std::uint8_t { Rebuild = 1, Move = 2, Redot = 4 };

// The list collect_shapes hands out and what it was built from. Each shape's shift from its
// node's transform is kept beside it, so a node that only moved gets its shapes moved.
struct ShapeFrame {
    std::vector<UiShape> list, next, built;
    std::vector<glm::vec2> shifts, next_shifts, built_shifts;
    std::vector<NodeShapes> nodes;  // by entity index
    std::vector<std::uint64_t> keys;  // drawn nodes by stack index, then entity index
    std::vector<std::uint64_t> fresh_keys, merged;
    std::vector<std::uint32_t> to_do;
    // The components a node's shapes are built from; the first two only place them.
    TableScan<QueryState<const ComputedNode&, const UiGlobalTransform&>, ComputedNode, UiGlobalTransform,
              ComputedText, BackgroundColor, BorderColor, BorderRadius, BoxShadow, Outline, BackgroundGradient,
              BorderGradient, ImageNode, MaterialNode, TextColor, TextShadow, InheritedVisibility, ChildOf, DotMesh>
        scan;
    static constexpr std::size_t kVisibility = 14, kLink = 15, kDots = 16;
    std::vector<std::pair<Entity, std::uint8_t>> hits;
    std::uint32_t calls = 0;
    struct Walked {
        TableId table;
        Entity e;
        bool operator==(const Walked&) const = default;
    };
    std::vector<Walked> walked, walking;
    // Nodes whose visibility comes from an entity outside the UI: asked every call.
    std::vector<Entity> outside;
    SpareLayouts layouts;
    SpareGradients gradients;
    bool filled = false;
    Tick tick = 0;
    float scale = 0.0f;
    glm::vec2 viewport{0.0f};

    void add(std::uint32_t index, std::uint8_t w) {
        if (!nodes[index].work) to_do.push_back(index);
        nodes[index].work |= w;
    }
};

// Builds the shapes of node `e`, with each one's shift from the node's transform. `old` are its
// shapes as last listed, which it takes the gradients' lists from: they are replaced anyway.
void build_shapes(World& w, const Ctx& ctx, Entity e, NodeShapes& slot, std::span<UiShape> old,
                  std::vector<UiShape>& out, std::vector<glm::vec2>& shifts) {
    const NodeLayout& l = w.get<ComputedNode>(e)->layout;
    const UiGlobalTransform& global = *w.get<UiGlobalTransform>(e);
    const glm::mat3& m = global.matrix;
    const glm::vec4 radii = corner_radii(w.get<BorderRadius>(e), l.size, ctx);
    UiShape base;
    base.entity = e;
    base.transform = m;
    base.size = l.size;
    base.radii = radii;
    base.clip = global.clip;
    const std::size_t first = out.size();
    const auto push = [&](UiShape&& s, glm::vec2 shift) {
        out.push_back(std::move(s));
        shifts.push_back(shift);
    };

    if (const BoxShadow* bs = w.get<BoxShadow>(e)) {
        for (const ShadowStyle& sh : bs->shadows) {
            UiShape s = base;
            s.kind = UiShape::Kind::Shadow;
            const float spread = resolve_len(sh.spread_radius, l.size.x, ctx.scale, ctx.viewport);
            const glm::vec2 shift{resolve_len(sh.x_offset, l.size.x, ctx.scale, ctx.viewport),
                                  resolve_len(sh.y_offset, l.size.y, ctx.scale, ctx.viewport)};
            s.transform = translated(m, shift);
            s.size = glm::max(l.size + 2.0f * spread, glm::vec2(0.0f));
            s.radii = glm::max(radii + spread, glm::vec4(0.0f));
            s.blur = std::max(0.0f, resolve_len(sh.blur_radius, l.size.x, ctx.scale, ctx.viewport));
            s.color = sh.color;
            if (s.color.a > 0.0f) push(std::move(s), shift);
        }
    }

    UiShape box = base;
    box.kind = UiShape::Kind::Box;
    box.border = {l.border.left, l.border.top, l.border.right, l.border.bottom};
    if (const BackgroundColor* bg = w.get<BackgroundColor>(e)) box.color = bg->color;
    if (const BorderColor* bc = w.get<BorderColor>(e)) box.border_colors = {bc->left, bc->top, bc->right, bc->bottom};
    for (UiShape& was : old)
        if (was.kind == UiShape::Kind::Box) {
            box.fill_gradients = std::move(was.fill_gradients);
            box.border_gradient = std::move(was.border_gradient);
            break;
        }
    const BackgroundGradient* fill_gradient = w.get<BackgroundGradient>(e);
    const BorderGradient* border_gradient = w.get<BorderGradient>(e);
    // A box that first shows with a gradient takes a spare's lists.
    SpareGradients& spare = *ctx.gradients;
    if (fill_gradient && box.fill_gradients.capacity() == 0 && !spare.fills.empty()) {
        box.fill_gradients = std::move(spare.fills.back());
        spare.fills.pop_back();
    }
    if (border_gradient && !border_gradient->gradients.empty() && !box.border_gradient && !spare.borders.empty()) {
        box.border_gradient = std::move(spare.borders.back());
        spare.borders.pop_back();
    }
    std::size_t fills = 0;
    const auto next_fill = [&]() -> ResolvedGradient& {
        if (fills == box.fill_gradients.size()) box.fill_gradients.emplace_back();
        return box.fill_gradients[fills++];
    };
    if (const BackgroundGradient* g = fill_gradient) {
        for (const LinearGradient& lg : g->gradients) resolve_gradient(next_fill(), lg, l.size, ctx.scale, ctx.viewport);
        for (const RadialGradient& rg : g->radial) resolve_gradient(next_fill(), rg, l.size, ctx.scale, ctx.viewport);
    }
    box.fill_gradients.resize(fills);
    if (const BorderGradient* g = border_gradient; g && !g->gradients.empty()) {
        if (!box.border_gradient) box.border_gradient.emplace();
        resolve_gradient(*box.border_gradient, g->gradients.front(), l.size, ctx.scale, ctx.viewport);
    } else {
        box.border_gradient.reset();
    }
    const bool has_border = box.border != glm::vec4(0.0f) &&
                            (box.border_gradient || std::any_of(box.border_colors.begin(), box.border_colors.end(),
                                                                [](glm::vec4 c) { return c.a > 0.0f; }));
    if (box.color.a > 0.0f || !box.fill_gradients.empty() || has_border) push(std::move(box), glm::vec2(0.0f));

    if (const ImageNode* img = w.get<ImageNode>(e); img && img->image != 0) {
        UiShape s = base;
        s.kind = UiShape::Kind::Image;
        s.image = img->image;
        s.image_rect = img->rect;
        s.flip_x = img->flip_x;
        s.flip_y = img->flip_y;
        s.color = img->color;
        push(std::move(s), glm::vec2(0.0f));
    }
    if (const MaterialNode* mat = w.get<MaterialNode>(e); mat && mat->material) {
        UiShape s = base;
        s.kind = UiShape::Kind::Material;
        s.material = mat->material;
        push(std::move(s), glm::vec2(0.0f));
    }

    slot.dots_first = out.size() - first;
    slot.dots = std::numeric_limits<std::size_t>::max();
    if (const DotMesh* mesh = w.get<DotMesh>(e); mesh && mesh->color.a > 0.0f) {
        slot.dots = mesh->points.size();
        slot.dot_size = mesh->size;
        slot.dot_radius = mesh->radius;
        slot.dot_color = mesh->color;
        UiShape dot = base;
        dot.size = glm::max(mesh->size * ctx.scale, glm::vec2(0.0f));
        dot.radii = glm::vec4(std::clamp(mesh->radius * ctx.scale, 0.0f, std::min(dot.size.x, dot.size.y) * 0.5f));
        dot.color = mesh->color;
        // Each box is shifted from the node's centre to its own, as a shadow is.
        const glm::vec2 to_centre = (dot.size - l.size) * 0.5f;
        for (const glm::vec2 p : mesh->points) {
            const glm::vec2 shift = p * ctx.scale + to_centre;
            UiShape s = dot;
            s.transform = translated(m, shift);
            push(std::move(s), shift);
        }
    }

    if (const Outline* o = w.get<Outline>(e)) {
        const float width = resolve_len(o->width, l.size.x, ctx.scale, ctx.viewport);
        const float offset = resolve_len(o->offset, l.size.x, ctx.scale, ctx.viewport);
        if (width > 0.0f && o->color.a > 0.0f) {
            UiShape s = base;
            s.kind = UiShape::Kind::Outline;
            const float grow = width + offset;
            s.size = l.size + 2.0f * grow;
            s.radii = glm::max(radii + grow, glm::vec4(0.0f));
            s.border = glm::vec4(width);
            s.color = o->color;
            push(std::move(s), glm::vec2(0.0f));
        }
    }

    if (const ComputedText* ct = w.get<ComputedText>(e)) {
        // The shapes keep their own copy of the glyphs: the component moves when its table does.
        if (!slot.text || !(*slot.text == ct->layout)) {
            const std::size_t glyphs = ct->layout.glyphs.size();
            std::swap(slot.text, slot.spare_text);
            // One too small for the text grown (a bubble's words coming in) is traded for a spare
            // that holds it, when one does.
            if (!slot.text || slot.text.use_count() != 1 ||
                (slot.text->glyphs.capacity() < glyphs && ctx.layouts->holds(glyphs))) {
                ctx.layouts->give(slot.text);
                slot.text = ctx.layouts->take(glyphs);
            }
            keep_text_room(*slot.text, glyphs);
            keep_room_of(*slot.text, ct->layout);
            if (const std::size_t lines = ct->layout.lines.size(); slot.text->lines.capacity() < lines)
                slot.text->lines.reserve(lines + lines / 2);
            *slot.text = ct->layout;
            // The spare the first change trades for is made with the first copy, when the node
            // comes and memory is spent anyway.
            if (!slot.spare_text) {
                slot.spare_text = ctx.layouts->take(glyphs);
                keep_text_room(*slot.spare_text, ct->layout.glyphs.size());
                keep_room_of(*slot.spare_text, ct->layout);
            }
        }
        UiShape t = base;
        t.kind = UiShape::Kind::Text;
        t.content_offset = {l.border.left + l.padding.left, l.border.top + l.padding.top};
        t.font = ct->font;
        t.text_style = ct->style;
        t.text = slot.text.get();
        t.text_owner = slot.text;
        if (const TextShadow* sh = w.get<TextShadow>(e)) {
            UiShape s = t;
            s.transform = translated(m, sh->offset * ctx.scale);
            s.color = sh->color;
            push(std::move(s), sh->offset * ctx.scale);
        }
        t.color = w.get<TextColor>(e) ? w.get<TextColor>(e)->color : glm::vec4(1.0f);
        push(std::move(t), glm::vec2(0.0f));
    } else {
        ctx.layouts->give(slot.text);
        ctx.layouts->give(slot.spare_text);
    }
    slot.size = l.size;
    slot.border = l.border;
    slot.padding = l.padding;
}

// A dot mesh whose boxes only moved (as many as before, of the same look, over a node of the
// same size) has their shifts from the node written in place; false when it must be built.
bool move_dots(World& w, const Ctx& ctx, const NodeShapes& slot, const NodeLayout& l, std::vector<glm::vec2>& shifts) {
    const DotMesh* mesh = w.get<DotMesh>(slot.e);
    if (!mesh || mesh->points.size() != slot.dots || mesh->size != slot.dot_size || mesh->radius != slot.dot_radius ||
        mesh->color != slot.dot_color)
        return false;
    const glm::vec2 size = glm::max(mesh->size * ctx.scale, glm::vec2(0.0f));
    const glm::vec2 to_centre = (size - l.size) * 0.5f;
    const std::size_t at = slot.first + slot.dots_first;
    for (std::size_t i = 0; i < mesh->points.size(); ++i) shifts[at + i] = mesh->points[i] * ctx.scale + to_centre;
    return true;
}

// Whether shown() would climb out of the UI for this node: past a node without visibility of
// its own to an entity that is no node.
bool seen_from_outside(const World& w, Entity e) {
    for (int depth = 0; depth < 256 && w.alive(e); ++depth) {
        if (w.get<InheritedVisibility>(e)) return false;
        const ChildOf* up = w.get<ChildOf>(e);
        if (!up) return false;
        if (!w.get<ComputedNode>(up->parent)) return true;
        e = up->parent;
    }
    return false;
}

}  // namespace

const std::vector<UiShape>& collect_shapes(World& w) {
    ShapeFrame& f = w.init_resource<ShapeFrame>();
    const Ctx ctx{ui_pixel_scale(w), w.resource<UiTarget>() ? w.resource<UiTarget>()->size : UiTarget{}.size,
                  &f.layouts, &f.gradients};
    const auto forget = [&f](NodeShapes& slot) {
        f.layouts.give(slot.text);
        f.layouts.give(slot.spare_text);
        // Its shapes, still listed as the last call left them, leave the list below.
        if (slot.drawn && slot.first + slot.listed <= f.list.size())
            for (std::size_t i = slot.first; i < slot.first + slot.listed; ++i) f.gradients.give(f.list[i]);
        slot = NodeShapes{};
    };
    const bool everything = !f.filled || ctx.scale != f.scale || ctx.viewport != f.viewport;
    if (!f.filled) {
        f.layouts.fill();
        f.gradients.fill();
    }
    bool reorder = everything;

    // Nodes that came, went or gained or lost a component, and what changed.
    ++f.calls;
    f.walking.clear();
    f.hits.clear();
    // The rows are listed only when a table came or had a row come or go: otherwise they are
    // the last walk's.
    const bool listed = f.scan.scan_if_reshaped(
        w, f.tick, [&](TableId t, Entity e) { f.walking.push_back({t, e}); },
        [&](Entity e, std::size_t k) { f.hits.push_back({e, std::uint8_t(k)}); });
    // Visibility: a node follows its own inherited visibility or that of the nearest entity
    // above it that has one. A node that came is asked when it is built; the others again only
    // when some node's visibility or links changed, or an entity outside the UI that decides.
    bool recheck_shown = everything;
    if (listed && f.walking != f.walked) {
        reorder = true;
        bool came = false;
        for (const ShapeFrame::Walked& n : f.walking) {
            if (n.e.index >= f.nodes.size()) f.nodes.resize(std::size_t(n.e.index) + 1);
            NodeShapes& slot = f.nodes[n.e.index];
            if (slot.e != n.e) {
                forget(slot);
                slot.e = n.e;
                slot.table = n.table;
                slot.born = f.calls;
                slot.own_visibility = w.get<InheritedVisibility>(n.e) != nullptr;
                f.add(n.e.index, Rebuild);
                came = true;
            } else if (slot.table != n.table) {
                slot.table = n.table;
                f.add(n.e.index, Rebuild);
                const bool own = w.get<InheritedVisibility>(n.e) != nullptr;
                if (own != slot.own_visibility) recheck_shown = true;
                slot.own_visibility = own;
            }
            slot.seen = f.calls;
        }
        for (const ShapeFrame::Walked& n : f.walked)
            if (NodeShapes& slot = f.nodes[n.e.index]; slot.e == n.e && slot.seen != f.calls) forget(slot);
        std::swap(f.walked, f.walking);
        // The next walk lists as many.
        if (f.walking.capacity() < f.walked.capacity()) f.walking.reserve(f.walked.capacity());
        if (came) {
            f.layouts.top_up();
            f.gradients.fill();
        }
    }
    if (everything) {
        for (const ShapeFrame::Walked& n : f.walked) f.add(n.e.index, Rebuild);
    } else {
        for (const auto& [e, k] : f.hits) {
            if (f.nodes[e.index].e != e) continue;
            // A node that came is asked below; a change to one that was there may reach others.
            if (k == ShapeFrame::kVisibility || k == ShapeFrame::kLink)
                recheck_shown = recheck_shown || f.nodes[e.index].born != f.calls;
            else f.add(e.index, k < 2 ? Move : k == ShapeFrame::kDots ? Redot : Rebuild);
        }
        std::erase_if(f.outside, [&](Entity e) {
            const bool gone = e.index >= f.nodes.size() || f.nodes[e.index].e != e;
            if (!gone && !recheck_shown) recheck_shown = f.nodes[e.index].visible != shown(w, e);
            return gone;
        });
    }
    if (recheck_shown)
        for (const ShapeFrame::Walked& n : f.walked) {
            NodeShapes& slot = f.nodes[n.e.index];
            if (shown(w, n.e) != slot.visible) f.add(n.e.index, Rebuild);
        }

    // The marked nodes' shapes, built afresh or moved.
    f.built.clear();
    f.built_shifts.clear();
    for (std::uint32_t index : f.to_do) {
        NodeShapes& slot = f.nodes[index];
        const ComputedNode& cn = *w.get<ComputedNode>(slot.e);
        // A node that only moved keeps its visibility.
        if (slot.work & Rebuild) {
            slot.visible = shown(w, slot.e);
            if (!slot.outside && seen_from_outside(w, slot.e)) {
                slot.outside = true;
                f.outside.push_back(slot.e);
            }
        }
        const bool drawn = cn.layout.displayed && slot.visible;
        if (cn.stack_index != slot.stack || drawn != slot.drawn) reorder = true;
        slot.stack = cn.stack_index;
        if (!drawn) {
            if (slot.drawn) reorder = true;
            slot.drawn = false;
            slot.count = slot.listed = 0;
            slot.work = 0;
            continue;
        }
        const NodeLayout& l = cn.layout;
        const bool same_box = slot.drawn && l.size == slot.size && l.border == slot.border && l.padding == slot.padding;
        // Dots that only moved take the path of a moved node, their shifts written anew.
        if ((slot.work & Redot) && !(slot.work & Rebuild)) {
            if (same_box && slot.listed == slot.count && move_dots(w, ctx, slot, l, f.shifts)) slot.work = Move;
            else slot.work |= Rebuild;
        }
        if (!(slot.work & Rebuild) && same_box) {
            slot.work = Move;  // the same shapes elsewhere
            continue;
        }
        const std::size_t before = slot.count;
        slot.built_first = f.built.size();
        const std::span<UiShape> old = slot.drawn && slot.first + slot.listed <= f.list.size()
                                           ? std::span(f.list).subspan(slot.first, slot.listed)
                                           : std::span<UiShape>();
        build_shapes(w, ctx, slot.e, slot, old, f.built, f.built_shifts);
        slot.count = f.built.size() - slot.built_first;
        slot.work = Rebuild;
        if (!slot.drawn || slot.count != before) reorder = true;
        slot.drawn = true;
    }
    // A moved node's shapes take its new transform and clip, each shifted as it was.
    for (std::uint32_t index : f.to_do) {
        NodeShapes& slot = f.nodes[index];
        if (slot.work != Move) continue;
        const UiGlobalTransform& g = *w.get<UiGlobalTransform>(slot.e);
        for (std::size_t i = slot.first; i < slot.first + slot.count; ++i) {
            f.list[i].transform = f.shifts[i] == glm::vec2(0.0f) ? g.matrix : translated(g.matrix, f.shifts[i]);
            f.list[i].clip = g.clip;
        }
    }

    if (reorder) {
        // Drawing order by stack index, then entity index. The last order, less the nodes that
        // left it or took another place, is in order still: only the nodes that came or took
        // another place are sorted, and merged in.
        const auto key_of = [&](std::uint32_t index) { return std::uint64_t(f.nodes[index].stack) << 32 | index; };
        std::size_t still = 0;
        for (const std::uint64_t key : f.keys)
            if (NodeShapes& slot = f.nodes[std::uint32_t(key)];
                slot.drawn && slot.keyed != f.calls && key_of(std::uint32_t(key)) == key) {
                slot.keyed = f.calls;
                f.keys[still++] = key;
            }
        f.keys.resize(still);
        f.fresh_keys.clear();
        for (const ShapeFrame::Walked& n : f.walked)
            if (NodeShapes& slot = f.nodes[n.e.index]; slot.drawn && slot.keyed != f.calls) {
                slot.keyed = f.calls;
                f.fresh_keys.push_back(key_of(n.e.index));
            }
        if (!f.fresh_keys.empty()) {
            std::sort(f.fresh_keys.begin(), f.fresh_keys.end());
            f.merged.resize(f.keys.size() + f.fresh_keys.size());
            std::merge(f.keys.begin(), f.keys.end(), f.fresh_keys.begin(), f.fresh_keys.end(), f.merged.begin());
            std::swap(f.keys, f.merged);
        }
        // The shapes ahead of the first node that changed its place or its count stay where they
        // are (new coins and popups come last).
        std::size_t at = 0, kept = 0;
        for (; kept < f.keys.size(); ++kept) {
            NodeShapes& slot = f.nodes[std::uint32_t(f.keys[kept])];
            if (slot.first != at || slot.listed != slot.count) break;
            if (slot.work == Rebuild)
                for (std::size_t i = 0; i < slot.count; ++i) {
                    f.list[at + i] = std::move(f.built[slot.built_first + i]);
                    f.shifts[at + i] = f.built_shifts[slot.built_first + i];
                }
            at += slot.count;
        }
        // The rest move up the list in place when none of them has to move down it (coins that
        // land and leave it); otherwise they are gathered apart and put back.
        std::size_t end = at;
        bool up = true;
        for (std::size_t k = kept; up && k < f.keys.size(); ++k) {
            const NodeShapes& slot = f.nodes[std::uint32_t(f.keys[k])];
            up = slot.work == Rebuild || slot.first >= end;
            end += slot.count;
        }
        if (up) {
            if (f.list.size() < end) {
                f.list.resize(end);
                f.shifts.resize(end);
            }
            for (std::size_t k = kept; k < f.keys.size(); ++k) {
                NodeShapes& slot = f.nodes[std::uint32_t(f.keys[k])];
                if (slot.work == Rebuild) {
                    for (std::size_t i = 0; i < slot.count; ++i) {
                        f.list[at + i] = std::move(f.built[slot.built_first + i]);
                        f.shifts[at + i] = f.built_shifts[slot.built_first + i];
                    }
                } else if (slot.first != at) {
                    for (std::size_t i = 0; i < slot.count; ++i) {
                        f.list[at + i] = std::move(f.list[slot.first + i]);
                        f.shifts[at + i] = f.shifts[slot.first + i];
                    }
                }
                slot.first = at;
                at += slot.count;
            }
            f.list.resize(at);
            f.shifts.resize(at);
            kept = f.keys.size();
        }
        f.next.clear();
        f.next_shifts.clear();
        for (std::size_t k = kept; k < f.keys.size(); ++k) {
            NodeShapes& slot = f.nodes[std::uint32_t(f.keys[k])];
            const bool fresh = slot.work == Rebuild;
            std::vector<UiShape>& from = fresh ? f.built : f.list;
            std::vector<glm::vec2>& from_shifts = fresh ? f.built_shifts : f.shifts;
            const std::size_t first = fresh ? slot.built_first : slot.first;
            slot.first = at + f.next.size();
            for (std::size_t i = first; i < first + slot.count; ++i) {
                f.next.push_back(std::move(from[i]));
                f.next_shifts.push_back(from_shifts[i]);
            }
        }
        if (!up) {
            f.list.resize(at);
            f.shifts.resize(at);
        }
        std::move(f.next.begin(), f.next.end(), std::back_inserter(f.list));
        f.shifts.insert(f.shifts.end(), f.next_shifts.begin(), f.next_shifts.end());
        for (std::uint64_t key : f.keys) f.nodes[std::uint32_t(key)].listed = f.nodes[std::uint32_t(key)].count;
    } else {
        for (std::uint32_t index : f.to_do) {
            NodeShapes& slot = f.nodes[index];
            if (slot.work != Rebuild) continue;
            for (std::size_t i = 0; i < slot.count; ++i) {
                f.list[slot.first + i] = std::move(f.built[slot.built_first + i]);
                f.shifts[slot.first + i] = f.built_shifts[slot.built_first + i];
            }
        }
    }
    for (std::uint32_t index : f.to_do) f.nodes[index].work = 0;
    f.to_do.clear();
    // The shifts keep the room their shapes' lists have, which the HUD's first frames grew.
    for (auto [shapes, shifts] : {std::pair{&f.list, &f.shifts}, std::pair{&f.next, &f.next_shifts},
                                  std::pair{&f.built, &f.built_shifts}})
        if (shifts->capacity() < shapes->capacity()) shifts->reserve(shapes->capacity());
    f.filled = true;
    f.scale = ctx.scale;
    f.viewport = ctx.viewport;
    // Changes after this tick are the next call's.
    f.tick = w.increment_change_tick();
    return f.list;
}

}  // namespace eng::ui
