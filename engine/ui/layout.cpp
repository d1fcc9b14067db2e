#include "engine/ui/layout.h"
#include "engine/ui/layout_trees.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <memory>

namespace eng::ui {

using Opt = std::optional<float>;

namespace {

constexpr float inf = std::numeric_limits<float>::infinity();

struct Dims {
    Opt v[2];
    Opt& operator[](int a) { return v[a]; }
    const Opt& operator[](int a) const { return v[a]; }
};

float start_of(const Edges& e, int axis) { return axis == 0 ? e.left : e.top; }
float end_of(const Edges& e, int axis) { return axis == 0 ? e.right : e.bottom; }
float sum_of(const Edges& e, int axis) { return start_of(e, axis) + end_of(e, axis); }


// Max beats nothing, min beats max (as in CSS).
float clamp_opt(float v, Opt lo, Opt hi) {
    if (hi) v = std::min(v, *hi);
    if (lo) v = std::max(v, *lo);
    return v;
}

Space shrink_space(Space s, float by) {
    if (s.is_definite()) return Space::definite(std::max(0.0f, s.value - by));
    return s;
}

bool is_row(FlexDirection d) { return d == FlexDirection::Row || d == FlexDirection::RowReverse; }
bool is_reverse(FlexDirection d) { return d == FlexDirection::RowReverse || d == FlexDirection::ColumnReverse; }

AlignItems item_align(const Style& parent, const Style& child) {
    switch (child.align_self) {
        case AlignSelf::Auto: return parent.align_items;
        case AlignSelf::Stretch: return AlignItems::Stretch;
        case AlignSelf::Start: return AlignItems::Start;
        case AlignSelf::End: return AlignItems::End;
        case AlignSelf::Center: return AlignItems::Center;
        case AlignSelf::Baseline: return AlignItems::Baseline;
    }
    return AlignItems::Start;
}

// Where the first of `count` items starts and the step between two of them
// (the gap included) when `free` space is left over along the axis.
struct Spread {
    float start, between;
};

Spread spread_of(JustifyContent j, float free, float count, float gap) {
    Spread r{0.0f, gap};
    switch (j) {
        case JustifyContent::Start: break;
        case JustifyContent::End: r.start = free; break;
        case JustifyContent::Center: r.start = free / 2; break;
        case JustifyContent::SpaceBetween:
            if (free > 0 && count > 1) r.between += free / (count - 1);
            break;
        // Without room to share, both fall back to start.
        case JustifyContent::SpaceAround:
            if (free > 0) {
                r.between += free / count;
                r.start = free / count / 2;
            }
            break;
        case JustifyContent::SpaceEvenly:
            if (free > 0) {
                r.between += free / (count + 1);
                r.start = free / (count + 1);
            }
            break;
    }
    return r;
}

// Lines spread like items; Stretch grows the lines instead and starts them at 0.
JustifyContent as_justify(AlignContent a) {
    switch (a) {
        case AlignContent::Stretch:
        case AlignContent::Start: return JustifyContent::Start;
        case AlignContent::End: return JustifyContent::End;
        case AlignContent::Center: return JustifyContent::Center;
        case AlignContent::SpaceBetween: return JustifyContent::SpaceBetween;
        case AlignContent::SpaceAround: return JustifyContent::SpaceAround;
        case AlignContent::SpaceEvenly: return JustifyContent::SpaceEvenly;
    }
    return JustifyContent::Start;
}

}  // namespace

struct Result {
    glm::vec2 size{0.0f};
    float baseline = 0.0f;    // from the border box's top
    glm::vec2 natural{0.0f};  // the size before the node's own min and max
};

// One layout run over the tree. Percentages resolve against the parent's inner
// (content-box) size; margins, padding and borders in percent against its width.
struct FlexSolver {
    LayoutTree& tree;
    glm::vec2 viewport;
    float scale;

    LayoutTree::Node& node(NodeId id) { return tree.nodes_[id]; }

    Opt resolve(Val v, Opt basis) const {
        switch (v.unit) {
            case Unit::Auto: return std::nullopt;
            case Unit::Px: return v.value * scale;
            case Unit::Percent: return basis ? Opt(*basis * v.value / 100.0f) : std::nullopt;
            case Unit::Vw: return viewport.x * v.value / 100.0f;
            case Unit::Vh: return viewport.y * v.value / 100.0f;
            case Unit::VMin: return std::min(viewport.x, viewport.y) * v.value / 100.0f;
            case Unit::VMax: return std::max(viewport.x, viewport.y) * v.value / 100.0f;
        }
        return std::nullopt;
    }
    float resolve0(Val v, Opt basis) const { return resolve(v, basis).value_or(0.0f); }

    Edges edges(const UiRect& r, Opt width) const {
        return {resolve0(r.left, width), resolve0(r.right, width), resolve0(r.top, width), resolve0(r.bottom, width)};
    }
    // Padding and borders cannot be negative; margins can.
    Edges inner_edges(const UiRect& r, Opt width) const {
        const Edges e = edges(r, width);
        return {std::max(e.left, 0.0f), std::max(e.right, 0.0f), std::max(e.top, 0.0f), std::max(e.bottom, 0.0f)};
    }

    bool laid_out(NodeId id) {
        const Style& s = node(id).style;
        return s.display != Display::None && s.position_type != PositionType::Absolute;
    }

    // The sizes the style fixes for a node whose parent's inner size is `parent`,
    // within its min and max unless `clamped` is false.
    Dims style_size(const Style& s, Dims parent, glm::vec2 pb, bool clamped = true) const {
        Dims d{{resolve(s.width, parent[0]), resolve(s.height, parent[1])}};
        if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
            if (d[0] && !d[1]) d[1] = *d[0] / *s.aspect_ratio;
            else if (d[1] && !d[0]) d[0] = *d[1] * *s.aspect_ratio;
        }
        for (int a = 0; a < 2; ++a)
            if (d[a])
                d[a] = std::max(clamped ? clamp_opt(*d[a], min_size(s, parent, a), max_size(s, parent, a)) : *d[a],
                                pb[a]);
        return d;
    }
    Opt min_size(const Style& s, Dims parent, int a) const {
        return resolve(a == 0 ? s.min_width : s.min_height, parent[a]);
    }
    Opt max_size(const Style& s, Dims parent, int a) const {
        return resolve(a == 0 ? s.max_width : s.max_height, parent[a]);
    }

    Measured measure(const LayoutTree::Node& n, Opt known_w, Opt known_h, Space avail_w, Space avail_h) {
        ++tree.measure_calls_;
        return n.measure(known_w, known_h, avail_w, avail_h);
    }

    // Sizes (and with `perform`, lays out) node `id`. `known` holds border-box
    // sizes its parent already fixed; `avail` is the room around it. With
    // `baseline`, a node of fixed size still looks at its content for it.
    Result compute(NodeId id, Dims known, Dims parent, Space avail_w, Space avail_h, bool perform,
                   bool baseline = false) {
        LayoutTree::Node& n = node(id);
        const auto same_question = [&](const LayoutTree::CacheEntry& c) {
            return c.known[0] == known[0] && c.known[1] == known[1] && c.parent[0] == parent[0] &&
                   c.parent[1] == parent[1] && c.avail[0] == avail_w && c.avail[1] == avail_h;
        };
        if (perform) {
            if (n.performed && same_question(*n.performed))
                return {n.performed->size, n.performed->baseline, n.performed->natural};
        } else {
            for (const auto& c : n.cache)
                if (same_question(c)) return {c.size, c.baseline, c.natural};
        }
        const Dims asked = known;
        const Style& s = n.style;  // the tree does not change while it is laid out
        const Edges pad = inner_edges(s.padding, parent[0]);
        const Edges bor = inner_edges(s.border, parent[0]);
        const glm::vec2 pb{sum_of(pad, 0) + sum_of(bor, 0), sum_of(pad, 1) + sum_of(bor, 1)};
        const Dims fixed = style_size(s, parent, pb);
        for (int a = 0; a < 2; ++a)
            if (!known[a]) known[a] = fixed[a];
        if (s.aspect_ratio && *s.aspect_ratio > 0.0f) {
            if (known[0] && !known[1]) known[1] = *known[0] / *s.aspect_ratio;
            else if (known[1] && !known[0]) known[0] = *known[1] * *s.aspect_ratio;
        }
        // Sizing a node whose size is fixed needs no look inside, unless its
        // baseline is asked for.
        if (!perform && !baseline && known[0] && known[1]) {
            const glm::vec2 size(*known[0], *known[1]);
            return {size, size.y, size};
        }

        bool has_items = false;
        for (NodeId c : n.children) has_items = has_items || node(c).style.display != Display::None;

        Result r;
        if (!has_items) {
            glm::vec2 content{0.0f};
            std::optional<float> base;
            const Opt kh = known[1] ? Opt(std::max(0.0f, *known[1] - pb.y)) : std::nullopt;
            const Space ah = kh ? Space::definite(*kh) : shrink_space(avail_h, pb.y);
            if (n.measure && (baseline || !(known[0] && known[1]))) {
                const Opt kw = known[0] ? Opt(std::max(0.0f, *known[0] - pb.x)) : std::nullopt;
                const Space aw = kw ? Space::definite(*kw) : shrink_space(avail_w, pb.x);
                const Measured m = measure(n, kw, kh, aw, ah);
                content = m.size;
                base = m.baseline;
            }
            for (int a = 0; a < 2; ++a) {
                r.size[a] = known[a] ? *known[a]
                                     : clamp_opt(content[a] + pb[a], min_size(s, parent, a), max_size(s, parent, a));
                r.size[a] = std::max(r.size[a], pb[a]);
                r.natural[a] = known[a] ? *known[a] : std::max(content[a] + pb[a], pb[a]);
            }
            // A width its min or max changed wraps the content anew at that width.
            if (n.measure && !known[0] && r.size.x != std::max(content.x + pb.x, pb.x)) {
                const float w = r.size.x - pb.x;
                const Measured m = measure(n, w, kh, Space::definite(w), ah);
                if (!known[1]) {
                    r.natural.y = std::max(m.size.y + pb.y, pb.y);
                    r.size.y = std::max(clamp_opt(m.size.y + pb.y, min_size(s, parent, 1), max_size(s, parent, 1)), pb.y);
                }
                base = m.baseline;
            }
            if (s.aspect_ratio && *s.aspect_ratio > 0.0f && !known[0] && !known[1] && !n.measure)
                r.natural.y = r.size.y = r.size.x / *s.aspect_ratio;
            r.baseline = base ? *base + pad.top + bor.top : r.size.y;
            // Children all hidden: no flex pass hides them, and they would keep the boxes they
            // had when shown.
            if (perform)
                for (NodeId c : n.children) hide(c);
        } else {
            r = flex(id, s, known, parent, pad, bor, avail_w, avail_h, perform);
        }

        const LayoutTree::CacheEntry entry{
            {asked[0], asked[1]}, {parent[0], parent[1]}, {avail_w, avail_h}, r.size, r.baseline, r.natural};
        if (perform) {
            NodeLayout& l = n.layout;
            l.displayed = true;
            l.size = r.size;
            l.padding = pad;
            l.border = bor;
            n.performed = entry;
            n.fresh = true;
            n.performed_pass = tree.pass_;
        } else {
            if (n.cache.size() >= 8) n.cache.erase(n.cache.begin());
            n.cache.push_back(entry);
        }
        return r;
    }

    struct Item {
        NodeId id;
        Edges margin;
        bool auto_margin[4];  // left, right, top, bottom
        Dims fixed;           // style sizes against the container
        Opt own_main;         // the style's main size before min and max
        Opt min[2], max[2];
        AlignItems align;
        float basis = 0, hyp_main = 0, target_main = 0, min_main = 0, max_main = inf;
        float hyp_cross = 0, target_cross = 0;
        float baseline = 0;
        bool frozen = false;
        float violation = 0;
        glm::vec2 offset{0.0f};  // within the content box, main and cross by axis
    };

    // Working lists of one flex() call, reused by every call at the same depth.
    struct Scratch {
        std::vector<Item> items;
        std::vector<std::pair<std::size_t, std::size_t>> lines;  // [first, last)
        std::vector<float> line_cross, line_base, line_pos;
    };
    std::vector<std::shared_ptr<void>>& pool = tree.solver_lists_.pool;
    std::size_t depth = 0;

    // One container while flex() lays it out: its axes, its inner room and the
    // working lists the stages fill in turn.
    struct Flex {
        const Style& s;
        std::vector<Item>& items;
        std::vector<std::pair<std::size_t, std::size_t>>& lines;
        std::vector<float>& line_cross;
        std::vector<float>& line_base;
        std::vector<float>& line_pos;
        Dims known, parent;
        Edges pad, bor;
        bool row = true, wrap = false;
        int m = 0, c = 1;       // main and cross axis
        glm::vec2 pb{0.0f};     // padding plus border
        Dims inner = {};            // content-box sizes, where known
        Space inner_avail[2] = {};  // the room inside otherwise
        Opt min_inner[2] = {}, max_inner[2] = {};
        float main_gap = 0, cross_gap = 0;
        float inner_main = 0, inner_cross = 0;
        float natural_main = 0, natural_cross = 0;  // before the container's min and max
    };

    bool auto_start(const Item& it, int axis) const { return it.auto_margin[axis == 0 ? 0 : 2]; }
    bool auto_end(const Item& it, int axis) const { return it.auto_margin[axis == 0 ? 1 : 3]; }

    Result flex(NodeId id, const Style& s, Dims known, Dims parent, Edges pad, Edges bor, Space avail_w,
                Space avail_h, bool perform) {
        if (depth == pool.size()) pool.push_back(std::make_shared<Scratch>());
        Scratch& sc = *static_cast<Scratch*>(pool[depth].get());
        ++depth;
        struct Leave {
            std::size_t& d;
            ~Leave() { --d; }
        } leave{depth};
        Flex f{s, sc.items, sc.lines, sc.line_cross, sc.line_base, sc.line_pos, known, parent, pad, bor};
        measure_room(f, avail_w, avail_h);
        collect_items(f, id);
        determine_base_sizes(f);
        collect_lines(f);
        determine_main_size(f);
        for (auto [a, b] : f.lines) resolve_flexible(f.items, a, b, f.m, f.c, f.inner, f.inner_main, f.main_gap);
        determine_hypothetical_cross_sizes(f);
        determine_line_cross_sizes(f);
        place_lines(f);
        align_in_lines(f);
        const Result r = container_result(f);
        if (perform) lay_out_children(id, f, r);
        return r;
    }

    // Inner (content-box) sizes, where known, and the room inside otherwise.
    void measure_room(Flex& f, Space avail_w, Space avail_h) const {
        const Style& s = f.s;
        f.row = is_row(s.flex_direction);
        f.m = f.row ? 0 : 1;
        f.c = 1 - f.m;
        f.wrap = s.flex_wrap != FlexWrap::NoWrap;
        f.pb = {sum_of(f.pad, 0) + sum_of(f.bor, 0), sum_of(f.pad, 1) + sum_of(f.bor, 1)};
        const Space avail[2] = {avail_w, avail_h};
        for (int a = 0; a < 2; ++a) {
            if (f.known[a]) {
                f.inner[a] = std::max(0.0f, *f.known[a] - f.pb[a]);
                f.inner_avail[a] = Space::definite(*f.inner[a]);
            } else {
                f.inner_avail[a] = shrink_space(avail[a], f.pb[a]);
            }
            f.min_inner[a] = sub_opt(min_size(s, f.parent, a), f.pb[a]);
            f.max_inner[a] = sub_opt(max_size(s, f.parent, a), f.pb[a]);
        }
        const float gap_x = resolve0(s.column_gap, f.inner[0]);
        const float gap_y = resolve0(s.row_gap, f.inner[1]);
        f.main_gap = f.row ? gap_x : gap_y;
        f.cross_gap = f.row ? gap_y : gap_x;
    }

    void collect_items(Flex& f, NodeId id) {
        f.items.clear();
        for (NodeId cid : node(id).children) {
            if (!laid_out(cid)) continue;
            const Style& cs = node(cid).style;
            Item it{};
            it.id = cid;
            it.margin = edges(cs.margin, f.inner[0]);
            it.auto_margin[0] = cs.margin.left.is_auto();
            it.auto_margin[1] = cs.margin.right.is_auto();
            it.auto_margin[2] = cs.margin.top.is_auto();
            it.auto_margin[3] = cs.margin.bottom.is_auto();
            const Edges cpad = inner_edges(cs.padding, f.inner[0]), cbor = inner_edges(cs.border, f.inner[0]);
            const glm::vec2 cpb{sum_of(cpad, 0) + sum_of(cbor, 0), sum_of(cpad, 1) + sum_of(cbor, 1)};
            it.fixed = style_size(cs, f.inner, cpb);
            it.own_main = style_size(cs, f.inner, cpb, false)[f.m];
            for (int a = 0; a < 2; ++a) {
                it.min[a] = min_size(cs, f.inner, a);
                it.max[a] = max_size(cs, f.inner, a);
                // Padding and border are a floor for every border-box size.
                it.min[a] = std::max(it.min[a].value_or(0.0f), cpb[a]);
            }
            it.align = item_align(f.s, cs);
            f.items.push_back(it);
        }
    }

    // Flex base sizes, which ignore the item's min and max, and hypothetical
    // main sizes, which keep to them.
    void determine_base_sizes(Flex& f) {
        const int m = f.m, c = f.c;
        for (Item& it : f.items) {
            const Style& cs = node(it.id).style;
            const Opt basis = cs.flex_basis.is_auto() ? std::nullopt : resolve(cs.flex_basis, f.inner[m]);
            if (basis) {
                it.basis = *basis;
            } else if (it.own_main) {
                it.basis = *it.own_main;
            } else {
                Dims k;
                k[c] = stretched_cross(it, f.inner, c, f.wrap);
                Space sp[2];
                sp[m] = f.inner_avail[m].kind == Space::Kind::MinContent ? Space::min_content() : Space::max_content();
                sp[c] = shrink_space(f.inner_avail[c], sum_of(it.margin, c));
                it.basis = compute(it.id, k, f.inner, sp[0], sp[1], false).natural[m];
            }
            it.max_main = it.max[m].value_or(inf);
            it.min_main = it.min[m].value_or(0.0f);
            it.hyp_main = std::max(clamp_opt(it.basis, it.min[m], it.max[m]), 0.0f);
        }
    }

    // Items into lines: one line, or as many as wrapping at the break width needs.
    void collect_lines(Flex& f) const {
        const int m = f.m;
        // An auto width wraps at the room it has, an auto height only at its max.
        const Space room = f.inner_avail[m];
        float break_at = inf;
        if (f.inner[m]) break_at = *f.inner[m];
        else if (room.kind == Space::Kind::MinContent) break_at = 0.0f;
        else if (m == 1) break_at = f.max_inner[m].value_or(inf);
        else if (room.is_definite()) break_at = std::min(room.value, f.max_inner[m].value_or(inf));
        f.lines.clear();
        std::size_t first = 0;
        float used = 0.0f;
        for (std::size_t i = 0; i < f.items.size(); ++i) {
            const float outer = f.items[i].hyp_main + sum_of(f.items[i].margin, m);
            const float with_gap = i == first ? outer : used + f.main_gap + outer;
            if (f.wrap && i > first && with_gap > break_at + 0.001f) {
                f.lines.emplace_back(first, i);
                first = i;
                used = outer;
            } else {
                used = with_gap;
            }
        }
        f.lines.emplace_back(first, f.items.size());
    }

    // The container's inner main size.
    void determine_main_size(Flex& f) {
        const int m = f.m;
        if (f.inner[m]) {
            f.natural_main = f.inner_main = *f.inner[m];
            return;
        }
        float longest = 0.0f;
        for (auto [a, b] : f.lines) longest = std::max(longest, line_used(f.items, a, b, m, f.main_gap, false));
        // A height holds all the items in one line (up to the max it wraps at).
        if (m == 1 && f.inner_avail[m].kind != Space::Kind::MinContent)
            longest = line_used(f.items, 0, f.items.size(), m, f.main_gap, false);
        // A width fits the room: a wrapping row up to all its items in one line
        // and down to its widest item.
        if (m == 0 && f.inner_avail[m].is_definite()) {
            const float room = f.inner_avail[m].value;
            const float one_line = line_used(f.items, 0, f.items.size(), m, f.main_gap, false);
            if (!f.wrap) longest = std::min(longest, room);
            else if (one_line <= room) longest = one_line;
            else longest = std::max(widest_min_content(f), room);
        }
        f.natural_main = longest;
        f.inner_main = std::max(0.0f, clamp_opt(longest, f.min_inner[m], f.max_inner[m]));
    }

    // The widest outer min-content contribution of the items along the main axis.
    float widest_min_content(const Flex& f) {
        const int m = f.m, c = f.c;
        float widest = 0.0f;
        for (const Item& it : f.items) {
            float size = 0.0f;
            if (it.fixed[m]) {
                size = *it.fixed[m];
            } else {
                Space sp[2];
                sp[m] = Space::min_content();
                sp[c] = shrink_space(f.inner_avail[c], sum_of(it.margin, c));
                size = compute(it.id, Dims{}, f.inner, sp[0], sp[1], false).size[m];
            }
            widest = std::max(widest, clamp_opt(size, it.min[m], it.max[m]) + sum_of(it.margin, m));
        }
        return widest;
    }

    void determine_hypothetical_cross_sizes(Flex& f) {
        const int m = f.m, c = f.c;
        for (Item& it : f.items) {
            Dims k;
            k[m] = it.target_main;
            Space sp[2];
            sp[m] = Space::definite(it.target_main);
            sp[c] = shrink_space(f.inner_avail[c], sum_of(it.margin, c));
            // Baselines come from the content; only baseline alignment and the
            // container's own baseline (its first item's) need them.
            const bool wants_baseline = (f.row && it.align == AlignItems::Baseline) || &it == &f.items.front();
            if (it.fixed[c]) {
                it.hyp_cross = *it.fixed[c];
                it.baseline = wants_baseline ? compute(it.id, k, f.inner, sp[0], sp[1], false, true).baseline
                                             : (f.row ? it.hyp_cross : it.target_main);
            } else if (const Opt stretched = stretched_cross(it, f.inner, c, f.wrap); stretched && !wants_baseline) {
                // Stretched across the one line of a known size: its own cross size is never used.
                it.hyp_cross = *stretched;
                it.baseline = f.row ? it.hyp_cross : it.target_main;
            } else {
                const Result r = compute(it.id, k, f.inner, sp[0], sp[1], false, wants_baseline);
                it.hyp_cross = std::max(clamp_opt(r.size[c], it.min[c], it.max[c]), 0.0f);
                it.baseline = r.baseline;
            }
        }
    }

    // Each line's cross size (baseline-aligned items share the line's baseline),
    // then the container's inner cross size.
    void determine_line_cross_sizes(Flex& f) const {
        const int c = f.c;
        f.line_cross.assign(f.lines.size(), 0.0f);
        f.line_base.assign(f.lines.size(), 0.0f);
        for (std::size_t li = 0; li < f.lines.size(); ++li) {
            float above = 0.0f, below = 0.0f, biggest = 0.0f;
            for (std::size_t i = f.lines[li].first; i < f.lines[li].second; ++i) {
                const Item& it = f.items[i];
                const float outer = it.hyp_cross + sum_of(it.margin, c);
                if (f.row && it.align == AlignItems::Baseline) {
                    const float b = it.margin.top + it.baseline;
                    above = std::max(above, b);
                    below = std::max(below, outer - b);
                } else {
                    biggest = std::max(biggest, outer);
                }
            }
            f.line_base[li] = above;
            f.line_cross[li] = std::max(biggest, above + below);
        }
        if (f.inner[c]) {
            f.natural_cross = f.inner_cross = *f.inner[c];
        } else {
            float total = 0.0f;
            for (float lc : f.line_cross) total += lc;
            total += f.cross_gap * float(f.lines.size() - 1);
            f.natural_cross = total;
            f.inner_cross = std::max(0.0f, clamp_opt(total, f.min_inner[c], f.max_inner[c]));
        }
        if (!f.wrap) f.line_cross[0] = f.inner_cross;
    }

    // Lines along the cross axis.
    void place_lines(Flex& f) const {
        f.line_pos.assign(f.lines.size(), 0.0f);
        float total = 0.0f;
        for (float lc : f.line_cross) total += lc;
        total += f.cross_gap * float(f.lines.size() - 1);
        const float free = f.inner_cross - total;
        const auto count = float(f.lines.size());
        if (f.wrap && f.s.align_content == AlignContent::Stretch && free > 0)
            for (float& lc : f.line_cross) lc += free / count;
        const auto [start, between] =
            f.wrap ? spread_of(as_justify(f.s.align_content), free, count, f.cross_gap) : Spread{0.0f, f.cross_gap};
        float at = start;
        for (std::size_t li = 0; li < f.lines.size(); ++li) {
            f.line_pos[li] = at;
            at += f.line_cross[li] + between;
        }
    }

    // Stretch, then place every item in its line.
    void align_in_lines(Flex& f) {
        const int m = f.m, c = f.c;
        for (std::size_t li = 0; li < f.lines.size(); ++li) {
            const auto [a, b] = f.lines[li];
            for (std::size_t i = a; i < b; ++i) {
                Item& it = f.items[i];
                it.target_cross = it.hyp_cross;
                const bool auto_cross_margin = auto_start(it, c) || auto_end(it, c);
                if (it.align == AlignItems::Stretch && !it.fixed[c] && !auto_cross_margin)
                    it.target_cross = std::max(
                        clamp_opt(f.line_cross[li] - sum_of(it.margin, c), it.min[c], it.max[c]), 0.0f);
            }
            place_main(f.items, a, b, f.s, m, f.inner_main, f.main_gap);
            for (std::size_t i = a; i < b; ++i) {
                Item& it = f.items[i];
                const float outer = it.target_cross + sum_of(it.margin, c);
                it.offset[c] = f.line_pos[li] + cross_offset(f, it, li, f.line_cross[li] - outer);
                if (f.s.flex_wrap == FlexWrap::WrapReverse) it.offset[c] = f.inner_cross - it.offset[c] - outer;
            }
        }
    }

    // Where an item sits in its line across, given the line's `free` room around it.
    float cross_offset(const Flex& f, const Item& it, std::size_t li, float free) const {
        const int c = f.c;
        // Auto margins share only positive room: an item too big for its line
        // starts at the line's start.
        if (auto_start(it, c) || auto_end(it, c)) {
            if (free <= 0.0f || !auto_start(it, c)) return 0.0f;
            return auto_end(it, c) ? free / 2 : free;
        }
        switch (it.align) {
            case AlignItems::Stretch:
            case AlignItems::Start: return 0.0f;
            case AlignItems::End: return free;
            case AlignItems::Center: return free / 2;
            case AlignItems::Baseline: return f.row ? f.line_base[li] - (it.margin.top + it.baseline) : 0.0f;
        }
        return 0.0f;
    }

    // The container's border-box size and baseline.
    Result container_result(const Flex& f) const {
        const int m = f.m, c = f.c;
        Result r;
        r.size[m] = f.known[m] ? *f.known[m] : f.inner_main + f.pb[m];
        r.size[c] = f.known[c] ? *f.known[c] : f.inner_cross + f.pb[c];
        r.natural[m] = f.known[m] ? *f.known[m] : f.natural_main + f.pb[m];
        r.natural[c] = f.known[c] ? *f.known[c] : f.natural_cross + f.pb[c];
        // The baseline of the first line's baseline-aligned items, else of its
        // first item; the bottom edge when there are no items.
        r.baseline = r.size.y;
        if (!f.items.empty()) {
            const auto [a, b] = f.lines[0];
            const Item* from = &f.items[a];
            for (std::size_t i = a; f.row && i < b; ++i)
                if (f.items[i].align == AlignItems::Baseline) {
                    from = &f.items[i];
                    break;
                }
            r.baseline = f.bor.top + f.pad.top + from->offset[1] + from->margin.top + from->baseline;
        }
        return r;
    }

    // Lays out every item at its final size and places it; then the absolute
    // and hidden children.
    void lay_out_children(NodeId id, const Flex& f, const Result& r) {
        const glm::vec2 content_origin{f.bor.left + f.pad.left, f.bor.top + f.pad.top};
        for (const Item& it : f.items) {
            Dims k;
            k[f.m] = it.target_main;
            k[f.c] = it.target_cross;
            compute(it.id, k, f.inner, Space::definite(k[0].value()), Space::definite(k[1].value()), true);
            NodeLayout& cl = node(it.id).layout;
            cl.margin = it.margin;
            cl.location = content_origin + it.offset + glm::vec2(it.margin.left, it.margin.top);
            cl.location += relative_offset(node(it.id).style, f.inner);
        }
        const Dims padding_box{{r.size.x - sum_of(f.bor, 0), r.size.y - sum_of(f.bor, 1)}};
        for (NodeId cid : node(id).children) {
            const Style& cs = node(cid).style;
            if (cs.display == Display::None) hide(cid);
            else if (cs.position_type == PositionType::Absolute) place_absolute(cid, padding_box, f.bor, f.pad, &f.s);
        }
    }

    static Opt sub_opt(Opt v, float by) { return v ? Opt(std::max(0.0f, *v - by)) : std::nullopt; }

    // The cross size an item is stretched to, when that is known before its main size.
    Opt stretched_cross(const Item& it, Dims inner, int c, bool wrap) const {
        if (it.fixed[c]) return it.fixed[c];
        if (wrap || !inner[c] || it.align != AlignItems::Stretch) return std::nullopt;
        if (it.auto_margin[c == 0 ? 0 : 2] || it.auto_margin[c == 0 ? 1 : 3]) return std::nullopt;
        return std::max(clamp_opt(*inner[c] - sum_of(it.margin, c), it.min[c], it.max[c]), 0.0f);
    }

    static float line_used(const std::vector<Item>& items, std::size_t a, std::size_t b, int m, float gap,
                           bool target) {
        float used = 0.0f;
        for (std::size_t i = a; i < b; ++i)
            used += (target ? items[i].target_main : items[i].hyp_main) + sum_of(items[i].margin, m);
        if (b > a) used += gap * float(b - a - 1);
        return used;
    }

    // The automatic minimum main size: an item does not shrink below its
    // content unless it clips (or scrolls) along that axis.
    float auto_min_main(const Item& it, int m, int c, Dims inner) {
        const Style& cs = node(it.id).style;
        const LayoutTree::Node& cn = node(it.id);
        if (!(m == 0 ? cs.min_width : cs.min_height).is_auto()) return it.min_main;
        const OverflowAxis ov = m == 0 ? cs.overflow.x : cs.overflow.y;
        if (ov != OverflowAxis::Visible) return it.min_main;
        if (cn.children.empty() && !cn.measure) return it.min_main;
        Dims k;
        k[c] = it.fixed[c];
        Space sp[2];
        sp[m] = Space::min_content();
        sp[c] = k[c] ? Space::definite(*k[c]) : Space::max_content();
        float content = compute(it.id, k, inner, sp[0], sp[1], false).size[m];
        if (it.fixed[m]) content = std::min(content, *it.fixed[m]);
        content = std::min(content, it.max_main);
        return std::max(it.min_main, content);
    }

    void resolve_flexible(std::vector<Item>& items, std::size_t a, std::size_t b, int m, int c, Dims inner,
                          float inner_main, float gap) {
        const float used = line_used(items, a, b, m, gap, false);
        const bool grow = used < inner_main;
        for (std::size_t i = a; i < b; ++i) {
            Item& it = items[i];
            const Style& cs = node(it.id).style;
            it.target_main = it.hyp_main;
            const float factor = grow ? cs.flex_grow : cs.flex_shrink;
            it.frozen = factor <= 0.0f || (grow && it.basis > it.hyp_main) || (!grow && it.basis < it.hyp_main) ||
                        used == inner_main;
            if (!grow && !it.frozen) it.min_main = auto_min_main(it, m, c, inner);
        }
        const float initial_free = inner_main - used;
        for (int round = 0; round < 16; ++round) {
            float fixed_space = gap * float(b > a ? b - a - 1 : 0);
            float factor_sum = 0.0f, scaled_sum = 0.0f;
            bool any = false;
            for (std::size_t i = a; i < b; ++i) {
                const Item& it = items[i];
                fixed_space += sum_of(it.margin, m) + (it.frozen ? it.target_main : it.basis);
                if (it.frozen) continue;
                any = true;
                const Style& cs = node(it.id).style;
                factor_sum += grow ? cs.flex_grow : cs.flex_shrink;
                scaled_sum += cs.flex_shrink * it.basis;
            }
            if (!any) break;
            float free = inner_main - fixed_space;
            // Factors summing below one hand out only that share of the space.
            if (factor_sum < 1.0f) {
                const float part = initial_free * factor_sum;
                if (std::abs(part) < std::abs(free)) free = part;
            }
            float total_violation = 0.0f;
            for (std::size_t i = a; i < b; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                const Style& cs = node(it.id).style;
                float t = it.basis;
                if (grow && factor_sum > 0.0f) t += free * cs.flex_grow / factor_sum;
                if (!grow && scaled_sum > 0.0f) t += free * cs.flex_shrink * it.basis / scaled_sum;
                const float clamped = std::max(std::min(t, it.max_main), it.min_main);
                it.violation = clamped - t;
                total_violation += it.violation;
                it.target_main = clamped;
            }
            for (std::size_t i = a; i < b; ++i) {
                Item& it = items[i];
                if (it.frozen) continue;
                if (std::abs(total_violation) < 1e-4f || (total_violation > 0 && it.violation > 0) ||
                    (total_violation < 0 && it.violation < 0))
                    it.frozen = true;
            }
        }
    }

    void place_main(std::vector<Item>& items, std::size_t a, std::size_t b, const Style& s, int m, float inner_main,
                    float gap) {
        float free = inner_main - line_used(items, a, b, m, gap, true);
        int auto_margins = 0;
        for (std::size_t i = a; i < b; ++i) auto_margins += int(auto_start(items[i], m)) + int(auto_end(items[i], m));
        float per_auto = 0.0f;
        if (auto_margins > 0) {
            per_auto = std::max(free, 0.0f) / float(auto_margins);
            free = 0.0f;
        }
        const auto [start, between] = spread_of(s.justify_content, free, float(b - a), gap);
        const bool reverse = is_reverse(s.flex_direction);
        float at = start;
        for (std::size_t i = a; i < b; ++i) {
            Item& it = items[i];
            const float lead = auto_start(it, m) ? per_auto : 0.0f;
            const float trail = auto_end(it, m) ? per_auto : 0.0f;
            const float outer = it.target_main + sum_of(it.margin, m);
            float pos = at + lead;
            if (reverse) pos = inner_main - pos - outer;
            it.offset[m] = pos;
            at += lead + outer + trail + between;
        }
    }

    glm::vec2 relative_offset(const Style& cs, Dims inner) const {
        glm::vec2 off{0.0f};
        if (const Opt l = resolve(cs.left, inner[0])) off.x = *l;
        else if (const Opt r = resolve(cs.right, inner[0])) off.x = -*r;
        if (const Opt t = resolve(cs.top, inner[1])) off.y = *t;
        else if (const Opt b = resolve(cs.bottom, inner[1])) off.y = -*b;
        return off;
    }

    // Where a box without insets on axis `a` sits: where it would as the only
    // item of `container`, with `free` room left beside it.
    static float static_offset(const Style& container, const Style& cs, int a, float free) {
        float at = 0.0f;
        bool flip = false;
        if ((a == 0) == is_row(container.flex_direction)) {
            switch (container.justify_content) {
                case JustifyContent::Start:
                case JustifyContent::SpaceBetween: break;
                case JustifyContent::End: at = free; break;
                case JustifyContent::Center: at = free / 2; break;
                case JustifyContent::SpaceAround:
                case JustifyContent::SpaceEvenly: at = std::max(free, 0.0f) / 2; break;
            }
            flip = is_reverse(container.flex_direction);
        } else {
            switch (item_align(container, cs)) {
                case AlignItems::Stretch:
                case AlignItems::Start:
                case AlignItems::Baseline: break;
                case AlignItems::End: at = free; break;
                case AlignItems::Center: at = free / 2; break;
            }
            flip = container.flex_wrap == FlexWrap::WrapReverse;
        }
        return flip ? free - at : at;
    }

    // `container` is the parent's style; roots have none and start at the viewport's corner.
    void place_absolute(NodeId id, Dims padding_box, Edges bor, Edges pad, const Style* container) {
        const Style& cs = node(id).style;
        const Edges margin = edges(cs.margin, padding_box[0]);
        const Opt inset_start[2] = {resolve(cs.left, padding_box[0]), resolve(cs.top, padding_box[1])};
        const Opt inset_end[2] = {resolve(cs.right, padding_box[0]), resolve(cs.bottom, padding_box[1])};
        const Edges cpad = inner_edges(cs.padding, padding_box[0]), cbor = inner_edges(cs.border, padding_box[0]);
        const glm::vec2 cpb{sum_of(cpad, 0) + sum_of(cbor, 0), sum_of(cpad, 1) + sum_of(cbor, 1)};
        Dims k = style_size(cs, padding_box, cpb);
        for (int a = 0; a < 2; ++a)
            if (!k[a] && inset_start[a] && inset_end[a])
                k[a] = std::max(cpb[a], clamp_opt(*padding_box[a] - *inset_start[a] - *inset_end[a] -
                                                      sum_of(margin, a),
                                                  min_size(cs, padding_box, a), max_size(cs, padding_box, a)));
        if (cs.aspect_ratio && *cs.aspect_ratio > 0.0f) {
            if (k[0] && !k[1]) k[1] = *k[0] / *cs.aspect_ratio;
            else if (k[1] && !k[0]) k[0] = *k[1] * *cs.aspect_ratio;
        }
        const Space sw = k[0] ? Space::definite(*k[0]) : Space::definite(std::max(0.0f, *padding_box[0] - sum_of(margin, 0)));
        const Space sh = k[1] ? Space::definite(*k[1]) : Space::definite(std::max(0.0f, *padding_box[1] - sum_of(margin, 1)));
        // Measure first, then lay out at that size. An auto width shrinks to fit:
        // the max-content width within the room, never below the min-content
        // width; an auto height is the content's at that width.
        if (!k[0]) {
            const float most = compute(id, k, padding_box, Space::max_content(), sh, false).size.x;
            const float least = compute(id, k, padding_box, Space::min_content(), sh, false).size.x;
            k[0] = std::min(most, std::max(least, sw.value));
        }
        // A height from the content stays indefinite while the box is laid out:
        // percentages against it (gaps, the children's heights) do not resolve.
        const bool content_height = !k[1];
        Dims lay = k;
        if (content_height) k[1] = compute(id, k, padding_box, Space::definite(*k[0]), sh, false).size.y;
        const Result r =
            compute(id, lay, padding_box, Space::definite(*k[0]), content_height ? sh : Space::definite(*k[1]), true);
        glm::vec2 loc;
        for (int a = 0; a < 2; ++a) {
            const float ms = a == 0 ? margin.left : margin.top;
            const float me = a == 0 ? margin.right : margin.bottom;
            const float border_start = a == 0 ? bor.left : bor.top;
            if (inset_start[a]) loc[a] = border_start + *inset_start[a] + ms;
            else if (inset_end[a]) loc[a] = border_start + *padding_box[a] - *inset_end[a] - me - r.size[a];
            else {
                const float content = *padding_box[a] - sum_of(pad, a);
                const float free = content - r.size[a] - ms - me;
                loc[a] = border_start + start_of(pad, a) + ms + (container ? static_offset(*container, cs, a, free) : 0.0f);
            }
        }
        NodeLayout& l = node(id).layout;
        l.margin = margin;
        l.location = loc;
    }

    // The trees of `roots` against the viewport and scale of the tree's last compute().
    static void lay_out_again(LayoutTree& t, std::span<const NodeId> roots) {
        FlexSolver solver{t, t.viewport_, t.scale_};
        solver.begin_pass();
        solver.lay_out_roots(roots);
        solver.place_moved();
    }

    void begin_pass() {
        for (NodeId id : tree.changed_) node(id).listed = false;
        tree.changed_.clear();
        ++tree.pass_;
    }

    // Lists the node in changed() when its layout is not what it was last listed with.
    void report(NodeId id) {
        LayoutTree::Node& n = node(id);
        if (n.layout == n.reported) return;
        n.reported = n.layout;
        if (!n.listed) {
            n.listed = true;
            tree.changed_.push_back(id);
        }
    }

    // Absolute nodes whose insets alone changed move within their parent's padding box,
    // which stays as it was unless the parent was laid out this pass (and placed them then).
    void place_moved() {
        std::vector<NodeId>& parents = tree.solver_lists_.parents;
        parents.clear();
        for (NodeId id : tree.moved_) {
            LayoutTree::Node& n = node(id);
            n.moved = false;
            const NodeId parent = n.parent;
            if (parent == no_node || n.style.display == Display::None ||
                n.style.position_type != PositionType::Absolute)
                continue;
            const LayoutTree::Node& p = node(parent);
            if (!p.layout.displayed || !p.performed || p.performed_pass == tree.pass_) continue;
            const NodeLayout& pl = p.layout;
            const Dims padding_box{{pl.size.x - sum_of(pl.border, 0), pl.size.y - sum_of(pl.border, 1)}};
            place_absolute(id, padding_box, pl.border, pl.padding, &p.style);
            if (std::ranges::find(parents, parent) == parents.end()) parents.push_back(parent);
        }
        tree.moved_.clear();
        // The parent's content extent takes in where its children now stand.
        for (NodeId parent : parents) {
            LayoutTree::Node& p = node(parent);
            p.fresh = true;
            finish(parent, p.layout.position - p.layout.location, p.layout.clip);
        }
    }

    // Every root stands in the viewport like an absolute node in a padding box.
    void lay_out_roots(std::span<const NodeId> roots) {
        const Dims view{{viewport.x, viewport.y}};
        for (NodeId root : roots) {
            if (node(root).style.display == Display::None) {
                hide(root);
                continue;
            }
            place_absolute(root, view, Edges{}, Edges{}, nullptr);
            finish(root, glm::vec2(0.0f), std::nullopt);
        }
    }

    void hide(NodeId id) {
        LayoutTree::Node& n = node(id);
        n.layout = NodeLayout{};
        n.performed.reset();
        n.fresh = false;
        report(id);
        for (NodeId c : n.children) hide(c);
    }

    // Screen positions, scrolling, clip rectangles and content extents, top-down. A subtree
    // that was not laid out again and stands where it stood, under the same clip, is as it was.
    void finish(NodeId id, glm::vec2 origin, std::optional<Rect> clip) {
        LayoutTree::Node& n = node(id);
        NodeLayout& l = n.layout;
        if (!l.displayed) return;
        const glm::vec2 position = origin + l.location;
        if (!n.fresh && !n.visit && position == l.position && clip == l.clip) return;
        n.fresh = n.visit = false;
        l.position = position;
        l.clip = clip;
        glm::vec2 extent{0.0f};
        const glm::vec2 padding_origin{l.border.left, l.border.top};
        for (NodeId cid : n.children) {
            const NodeLayout& cl = node(cid).layout;
            if (!cl.displayed) continue;
            extent = glm::max(extent, cl.location - padding_origin + cl.size +
                                          glm::vec2(cl.margin.right, cl.margin.bottom));
        }
        l.content_size = glm::max(extent + glm::vec2(l.padding.right, l.padding.bottom),
                                  l.size - glm::vec2(sum_of(l.border, 0), sum_of(l.border, 1)));
        const Style& s = n.style;
        l.scroll_y = 0.0f;
        if (s.overflow.y == OverflowAxis::Scroll) {
            const float visible = l.size.y - sum_of(l.border, 1);
            l.scroll_y = std::clamp(n.scroll_y, 0.0f, std::max(0.0f, l.content_size.y - visible));
        }
        std::optional<Rect> child_clip = clip;
        if (s.overflow.x != OverflowAxis::Visible || s.overflow.y != OverflowAxis::Visible) {
            Rect own{l.position + padding_origin, l.position + l.size - glm::vec2(l.border.right, l.border.bottom)};
            Rect r = clip.value_or(Rect{glm::vec2(-inf), glm::vec2(inf)});
            if (s.overflow.x != OverflowAxis::Visible) {
                r.min.x = std::max(r.min.x, own.min.x);
                r.max.x = std::max(r.min.x, std::min(r.max.x, own.max.x));
            }
            if (s.overflow.y != OverflowAxis::Visible) {
                r.min.y = std::max(r.min.y, own.min.y);
                r.max.y = std::max(r.min.y, std::min(r.max.y, own.max.y));
            }
            child_clip = r;
        }
        report(id);
        const glm::vec2 child_origin = l.position - glm::vec2(0.0f, l.scroll_y);
        for (NodeId cid : n.children) finish(cid, child_origin, child_clip);
    }
};

NodeId LayoutTree::add(Style style) {
    NodeId id = NodeId(nodes_.size());
    if (free_.empty()) {
        nodes_.push_back(Node{});
    } else {
        id = free_.back();
        free_.pop_back();
        nodes_[id] = Node{};
    }
    nodes_[id].style = style;
    return id;
}

void LayoutTree::remove(NodeId id) {
    Node& n = nodes_.at(id);
    if (n.free) return;
    if (n.parent != no_node) {
        std::erase(nodes_[n.parent].children, id);
        invalidate(n.parent);
    }
    for (NodeId c : n.children) nodes_[c].parent = no_node;
    if (n.listed) std::erase(changed_, id);
    if (n.moved) std::erase(moved_, id);
    n = Node{};
    n.free = true;
    free_.push_back(id);
}

void LayoutTree::invalidate(NodeId id) {
    for (; id != no_node; id = nodes_[id].parent) {
        nodes_[id].cache.clear();
        nodes_[id].performed.reset();
    }
}

void LayoutTree::reach(NodeId id) {
    for (id = nodes_[id].parent; id != no_node; id = nodes_[id].parent) nodes_[id].visit = true;
}

namespace {

// Whether `a` and `b` differ in their insets and nothing else.
bool only_insets_differ(const Style& a, Style b) {
    b.left = a.left;
    b.right = a.right;
    b.top = a.top;
    b.bottom = a.bottom;
    return a == b;
}

}  // namespace

void LayoutTree::set_style(NodeId id, Style style) {
    Node& n = nodes_.at(id);
    if (n.style == style) return;
    // Insets only place a root or an absolute node; its own layout, and its parent's, do not
    // depend on them. A root is placed anew by every compute that lays its tree out.
    const bool placed_only = only_insets_differ(n.style, style) &&
                             (n.parent == no_node || style.position_type == PositionType::Absolute);
    n.style = style;
    if (!placed_only) {
        invalidate(id);
    } else if (n.parent != no_node && !n.moved) {
        n.moved = true;
        moved_.push_back(id);
    }
}
const Style& LayoutTree::style(NodeId id) const { return nodes_.at(id).style; }

void LayoutTree::add_child(NodeId parent, NodeId child) {
    assert(parent != child);
    Node& c = nodes_.at(child);
    if (c.parent != no_node) {
        std::erase(nodes_[c.parent].children, child);
        invalidate(c.parent);
    }
    c.parent = parent;
    nodes_.at(parent).children.push_back(child);
    invalidate(parent);
}

void LayoutTree::set_children(NodeId parent, std::span<const NodeId> children) {
    if (std::ranges::equal(nodes_.at(parent).children, children)) return;
    for (NodeId old : nodes_[parent].children) nodes_[old].parent = no_node;
    nodes_[parent].children.clear();
    for (NodeId c : children) add_child(parent, c);
    invalidate(parent);
}

std::span<const NodeId> LayoutTree::children(NodeId id) const { return nodes_.at(id).children; }
NodeId LayoutTree::parent(NodeId id) const { return nodes_.at(id).parent; }
void LayoutTree::set_measure(NodeId id, MeasureFn measure) {
    nodes_.at(id).measure = std::move(measure);
    invalidate(id);
}
void LayoutTree::set_scroll(NodeId id, float scroll_y) {
    Node& n = nodes_.at(id);
    if (n.scroll_y == scroll_y) return;
    n.scroll_y = scroll_y;
    n.fresh = true;
    reach(id);
}
void LayoutTree::clear() {
    nodes_.clear();
    free_.clear();
    changed_.clear();
    moved_.clear();
}
const NodeLayout& LayoutTree::layout(NodeId id) const { return nodes_.at(id).layout; }

void LayoutTree::compute(std::span<const NodeId> roots, glm::vec2 viewport, float scale) {
    scale = scale > 0.0f ? scale : 1.0f;
    if (viewport != viewport_ || scale != scale_) {
        for (Node& n : nodes_) {
            n.cache.clear();
            n.performed.reset();
        }
        viewport_ = viewport;
        scale_ = scale;
    }
    FlexSolver solver{*this, viewport, scale};
    solver.begin_pass();
    // A node outside every tree laid out here is not displayed.
    for (NodeId id = 0; id < nodes_.size(); ++id)
        if (nodes_[id].parent == no_node && !nodes_[id].free && std::ranges::find(roots, id) == roots.end())
            solver.hide(id);
    solver.lay_out_roots(roots);
    solver.place_moved();
}

void compute_trees(LayoutTree& tree, std::span<const NodeId> roots) { FlexSolver::lay_out_again(tree, roots); }

}  // namespace eng::ui
