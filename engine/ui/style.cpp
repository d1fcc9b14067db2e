#include "engine/ui/style.h"
#include "engine/ui/nodes.h"

#include <algorithm>
#include <cmath>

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

struct Ctx {
    float scale;
    glm::vec2 viewport;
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
    std::vector<std::optional<float>> at(n);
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
    for (std::size_t i = 0; i < n; ++i) r.stops.push_back({stops[i].color, *at[i], std::clamp(stops[i].hint, 0.0f, 1.0f)});
}

}  // namespace

ResolvedGradient resolve_gradient(const LinearGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    ResolvedGradient r;
    const float s = std::sin(g.angle), c = std::cos(g.angle);
    r.direction = {s, -c};
    r.length = std::abs(size.x * s) + std::abs(size.y * c);
    place_stops(r, g.stops, scale, viewport);
    return r;
}

ResolvedGradient resolve_gradient(const RadialGradient& g, glm::vec2 size, float scale, glm::vec2 viewport) {
    ResolvedGradient r;
    r.radial = true;
    r.length = 0.5f * glm::length(size);
    place_stops(r, g.stops, scale, viewport);
    return r;
}

std::vector<UiShape> collect_shapes(World& w) {
    const Ctx ctx{ui_pixel_scale(w),
                  w.resource<UiTarget>() ? w.resource<UiTarget>()->size : UiTarget{}.size};
    struct Entry {
        std::uint32_t stack;
        Entity e;
    };
    std::vector<Entry> nodes;
    {
        auto q = w.query<Entity, const ComputedNode&, const UiGlobalTransform&>();
        q.each([&](Entity e, const ComputedNode& n, const UiGlobalTransform&) {
            if (n.layout.displayed && shown(w, e)) nodes.push_back({n.stack_index, e});
        });
    }
    std::sort(nodes.begin(), nodes.end(), [](const Entry& a, const Entry& b) { return a.stack < b.stack; });

    std::vector<UiShape> out;
    for (const Entry& entry : nodes) {
        const Entity e = entry.e;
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

        if (const BoxShadow* bs = w.get<BoxShadow>(e)) {
            for (const ShadowStyle& sh : bs->shadows) {
                UiShape s = base;
                s.kind = UiShape::Kind::Shadow;
                const float spread = resolve_len(sh.spread_radius, l.size.x, ctx.scale, ctx.viewport);
                s.transform = translated(m, {resolve_len(sh.x_offset, l.size.x, ctx.scale, ctx.viewport),
                                             resolve_len(sh.y_offset, l.size.y, ctx.scale, ctx.viewport)});
                s.size = glm::max(l.size + 2.0f * spread, glm::vec2(0.0f));
                s.radii = glm::max(radii + spread, glm::vec4(0.0f));
                s.blur = std::max(0.0f, resolve_len(sh.blur_radius, l.size.x, ctx.scale, ctx.viewport));
                s.color = sh.color;
                if (s.color.a > 0.0f) out.push_back(std::move(s));
            }
        }

        UiShape box = base;
        box.kind = UiShape::Kind::Box;
        box.border = {l.border.left, l.border.top, l.border.right, l.border.bottom};
        if (const BackgroundColor* bg = w.get<BackgroundColor>(e)) box.color = bg->color;
        if (const BorderColor* bc = w.get<BorderColor>(e)) box.border_colors = {bc->left, bc->top, bc->right, bc->bottom};
        if (const BackgroundGradient* g = w.get<BackgroundGradient>(e))
        {
            for (const LinearGradient& lg : g->gradients)
                box.fill_gradients.push_back(resolve_gradient(lg, l.size, ctx.scale, ctx.viewport));
            for (const RadialGradient& rg : g->radial)
                box.fill_gradients.push_back(resolve_gradient(rg, l.size, ctx.scale, ctx.viewport));
        }
        if (const BorderGradient* g = w.get<BorderGradient>(e); g && !g->gradients.empty())
            box.border_gradient = resolve_gradient(g->gradients.front(), l.size, ctx.scale, ctx.viewport);
        const bool has_border = box.border != glm::vec4(0.0f) &&
                                (box.border_gradient || std::any_of(box.border_colors.begin(), box.border_colors.end(),
                                                                    [](glm::vec4 c) { return c.a > 0.0f; }));
        if (box.color.a > 0.0f || !box.fill_gradients.empty() || has_border) out.push_back(std::move(box));

        if (const ImageNode* img = w.get<ImageNode>(e); img && img->image != 0) {
            UiShape s = base;
            s.kind = UiShape::Kind::Image;
            s.image = img->image;
            s.image_rect = img->rect;
            s.flip_x = img->flip_x;
            s.flip_y = img->flip_y;
            s.color = img->color;
            out.push_back(std::move(s));
        }
        if (const MaterialNode* mat = w.get<MaterialNode>(e); mat && mat->material) {
            UiShape s = base;
            s.kind = UiShape::Kind::Material;
            s.material = mat->material;
            out.push_back(std::move(s));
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
                out.push_back(std::move(s));
            }
        }

        if (const ComputedText* ct = w.get<ComputedText>(e)) {
            UiShape t = base;
            t.kind = UiShape::Kind::Text;
            t.content_offset = {l.border.left + l.padding.left, l.border.top + l.padding.top};
            t.font = ct->font;
            t.text_style = ct->style;
            t.text = &ct->layout;
            if (const TextShadow* sh = w.get<TextShadow>(e)) {
                UiShape s = t;
                s.transform = translated(m, sh->offset * ctx.scale);
                s.color = sh->color;
                out.push_back(std::move(s));
            }
            t.color = w.get<TextColor>(e) ? w.get<TextColor>(e)->color : glm::vec4(1.0f);
            out.push_back(std::move(t));
        }
    }
    return out;
}

}  // namespace eng::ui
