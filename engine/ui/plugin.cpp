#include "engine/log.h"
#include "engine/ui/layout_trees.h"
#include "engine/ui/nodes.h"

#include <algorithm>
#include <cmath>
#include <limits>

extern const unsigned char quill_ui_font[];
extern const std::size_t quill_ui_font_size;

namespace eng::ui {
namespace {

// What a text node was last laid out from.
struct TextEntry {
    bool present = false;
    std::string text;
    std::shared_ptr<const Font> font;
    TextStyle style;
    std::optional<float> placed_width;  // the box width its ComputedText was laid out in
};

// The UI pass's own resource: the layout tree kept from frame to frame, so a
// node that did not change is not measured or laid out again. Spawning or
// despawning a node builds the tree anew.
struct Frame {
    LayoutTree tree;
    std::vector<Entity> entities;  // by tree id
    std::vector<NodeId> by_index;  // tree ids by entity index
    std::vector<NodeId> roots;
    std::vector<TextEntry> texts;   // by tree id
    std::uint64_t measures_seen = 0;
    std::vector<Entity> gathered;   // this frame's nodes, before they are compared
    // What the pass reads of each node, fetched with it in one walk of the tables; good
    // until the first component is inserted.
    struct Seen {
        Entity e;
        const Node* node;
        const ChildOf* parent;
        const Children* children;
        const ScrollPosition* scroll;
        const Text* text;
        const TextFont* font;
        const TextLayoutOptions* options;
    };
    std::vector<Seen> seen;
    std::vector<std::uint8_t> scrolls;  // by tree id: has a scroll position
    std::vector<NodeId> kids;
    // This frame's z indices by tree id: sibling z, whether lifted by a global z, and that.
    std::vector<int> z;
    std::vector<std::uint8_t> lifted;
    std::vector<int> global_z;

    // What the last full pass saw, so that a frame where only some trees' own content
    // changed lays out just those trees and keeps the others as they are.
    struct Walked {
        TableId table;
        Entity e;
        bool operator==(const Walked&) const = default;
    };
    bool laid_out = false;
    Tick tick = 0;                    // the tick of the pass's own writes
    glm::vec2 target{0.0f};
    float scale = 0.0f;
    const Font* default_font = nullptr;
    std::vector<Walked> walked, walking;  // every node in the order the tables hold them
    std::vector<std::uint32_t> stack;     // stacking indices by tree id
    std::vector<std::uint8_t> is_root;    // by tree id
    std::vector<std::uint8_t> marked;     // by tree id: 1 a root whose tree is laid out this frame, 2 a changed node
    std::vector<NodeId> dirty;            // those roots, in the order found
    std::vector<NodeId> touched;          // the changed nodes
    std::vector<NodeId> visit;            // a tree's nodes, for one walk
    // Scroll offsets layout kept within the content, written back once the pass's tick is
    // taken: the next pass sees them as changes and lays their trees out again, as it would
    // every tree.
    std::vector<std::pair<Entity, float>> kept_scrolls;

    NodeId find(Entity e) const {
        if (e.index >= by_index.size()) return no_node;
        const NodeId id = by_index[e.index];
        return id != no_node && entities[id] == e ? id : no_node;
    }
};

void rebuild(Frame& f) {
    f.tree.clear();
    f.entities = f.gathered;
    f.by_index.assign(f.entities.empty() ? 0 : f.entities.back().index + 1, no_node);
    for (Entity e : f.entities) f.by_index[e.index] = f.tree.add();
    f.texts.assign(f.entities.size(), TextEntry{});
    f.measures_seen = f.tree.measure_calls();
}

glm::mat3 local_matrix(glm::vec2 offset, const UiTransform* t, glm::vec2 size, float scale) {
    glm::vec2 scaling{1.0f};
    float angle = 0.0f;
    if (t) {
        auto resolve = [&](Val v, float basis) {
            if (v.unit == Unit::Px) return v.value * scale;
            if (v.unit == Unit::Percent) return v.value / 100.0f * basis;
            return 0.0f;
        };
        offset += glm::vec2(resolve(t->x, size.x), resolve(t->y, size.y));
        scaling = t->scale;
        angle = t->rotation;
    }
    // Most nodes turn by nothing: cos(±0) is 1 and sin(±0) is the zero itself.
    const float c = angle == 0.0f ? 1.0f : std::cos(angle), s = angle == 0.0f ? angle : std::sin(angle);
    glm::mat3 m(1.0f);
    m[0] = glm::vec3(c * scaling.x, s * scaling.x, 0.0f);
    m[1] = glm::vec3(-s * scaling.y, c * scaling.y, 0.0f);
    m[2] = glm::vec3(offset, 1.0f);
    return m;
}

// Roots and lifted nodes by global z, each subtree by sibling z, ties in tree order.
std::vector<NodeId> stacking_order(World& w, Frame& f) {
    struct Entry {
        int z;
        NodeId id;
        std::size_t seq;  // ties keep tree order
        bool operator<(const Entry& o) const { return z != o.z ? z < o.z : seq < o.seq; }
    };
    // Few nodes carry a z index: each is found once from its component, not asked per node.
    f.z.assign(f.entities.size(), 0);
    f.lifted.assign(f.entities.size(), 0);
    f.global_z.assign(f.entities.size(), 0);
    w.query<Entity, const ZIndex&>().each([&](Entity e, const ZIndex& z) {
        if (const NodeId id = f.find(e); id != no_node) f.z[id] = z.value;
    });
    w.query<Entity, const GlobalZIndex&>().each([&](Entity e, const GlobalZIndex& g) {
        if (const NodeId id = f.find(e); id != no_node) f.lifted[id] = 1, f.global_z[id] = g.value;
    });
    std::vector<Entry> global;
    for (NodeId r : f.roots) global.push_back({f.lifted[r] ? f.global_z[r] : f.z[r], r, global.size()});
    for (NodeId id = 0; id < f.entities.size(); ++id) {
        if (f.tree.parent(id) == no_node || !f.lifted[id]) continue;
        global.push_back({f.global_z[id], id, global.size()});
    }
    std::sort(global.begin(), global.end());

    std::vector<NodeId> order;
    order.reserve(f.entities.size());
    // One list for every level: a node sorts its children at the list's end
    // and cuts them off again when its subtree is done.
    std::vector<Entry> kids;
    auto emit = [&](auto&& self, NodeId id) -> void {
        order.push_back(id);
        const std::size_t from = kids.size();
        for (NodeId c : f.tree.children(id)) {
            if (f.lifted[c]) continue;
            kids.push_back({f.z[c], c, kids.size() - from});
        }
        const std::size_t to = kids.size();
        std::sort(kids.begin() + std::ptrdiff_t(from), kids.end());
        for (std::size_t i = from; i < to; ++i) self(self, kids[i].id);
        kids.resize(from);
    };
    for (const Entry& g : global) emit(emit, g.id);
    return order;
}

TextStyle text_style(const TextFont* font, const TextLayoutOptions* options, float scale) {
    TextStyle st;
    const TextFont defaults;
    const TextFont& f = font ? *font : defaults;
    st.size = f.size * scale;
    st.line_height = f.line_height;
    st.bold = f.bold;
    st.width = f.width;
    if (options) {
        st.line_break = options->line_break;
        st.justify = options->justify;
    }
    return st;
}

// Gives a text node a new measure when its text, font or text style changed,
// and takes it away when the node has no text (or no font) any more.
void track_text(Frame& f, NodeId id, const Frame::Seen& n, const std::shared_ptr<const Font>& default_font,
                float scale) {
    TextEntry& te = f.texts[id];
    const Text* text = n.text;
    const TextFont* tf = text ? n.font : nullptr;
    const std::shared_ptr<const Font>& font = tf && tf->font ? tf->font : default_font;
    if (!text || !font) {
        if (te.present) {
            te = TextEntry{};
            f.tree.set_measure(id, nullptr);
        }
        return;
    }
    const TextStyle style = text_style(tf, n.options, scale);
    if (te.present && te.text == text->text && te.font == font && te.style == style) return;
    te = TextEntry{true, text->text, font, style, std::nullopt};
    f.tree.set_measure(id, text_measure(font, text->text, style));
}

// Every node in table order: the same list as last time means no node came or went and
// none gained or lost a component (each would move between tables).
void walk_nodes(World& w, std::vector<Frame::Walked>& out) {
    out.clear();
    w.query<Entity, const Node&>().each([&](Entity e, const Node&) { out.push_back({w.location(e).table, e}); });
}

// Whether a node's `T` changed since the last pass (only the nodes' tables are looked at:
// links and children change all over the world).
template <typename T>
bool any_node_changed(World& w, const Frame& f) {
    bool hit = false;
    w.query<Entity, Changed<T>, With<Node>>(f.tick).each([&](Entity e) { hit = hit || f.find(e) != no_node; });
    return hit;
}

// Marks the tree of each node whose `T` changed since the last pass; false when such a node
// stands in no laid-out tree.
template <typename T>
bool mark_changed(World& w, Frame& f) {
    bool ok = true;
    w.query<Entity, Changed<T>, With<Node>>(f.tick).each([&](Entity e) {
        const NodeId node = f.find(e);
        if (node == no_node || !ok) return;
        if (!(f.marked[node] & 2)) {
            f.marked[node] |= 2;
            f.touched.push_back(node);
        }
        NodeId id = node;
        while (f.tree.parent(id) != no_node) id = f.tree.parent(id);
        if (!f.is_root[id]) ok = false;
        else if (!(f.marked[id] & 1)) {
            f.marked[id] |= 1;
            f.dirty.push_back(id);
        }
    });
    return ok;
}

// Finds the trees to lay out again when the nodes, their links and z indices and the target
// are as the last pass left them; false when anything of those changed (every tree then).
bool find_dirty_trees(World& w, Frame& f, glm::vec2 target, float scale, const Font* default_font) {
    if (!f.laid_out || target != f.target || scale != f.scale || default_font != f.default_font) return false;
    walk_nodes(w, f.walking);
    if (f.walking != f.walked) return false;
    if (any_node_changed<ChildOf>(w, f) || any_node_changed<Children>(w, f)) return false;
    // Z indices written with the values they had leave the stacking as it was.
    bool restacked = false;
    w.query<Entity, const ZIndex&, Changed<ZIndex>>(f.tick).each([&](Entity e, const ZIndex& z) {
        const NodeId id = f.find(e);
        restacked = restacked || (id != no_node && f.z[id] != z.value);
    });
    w.query<Entity, const GlobalZIndex&, Changed<GlobalZIndex>>(f.tick).each([&](Entity e, const GlobalZIndex& g) {
        const NodeId id = f.find(e);
        restacked = restacked || (id != no_node && (!f.lifted[id] || f.global_z[id] != g.value));
    });
    if (restacked) return false;
    return mark_changed<Node>(w, f) && mark_changed<Text>(w, f) && mark_changed<TextFont>(w, f) &&
           mark_changed<TextLayoutOptions>(w, f) && mark_changed<ScrollPosition>(w, f) &&
           mark_changed<UiTransform>(w, f);
}

}  // namespace

bool shown(const World& w, Entity e) {
    // A node without visibility of its own follows the nearest ancestor that has it.
    for (int depth = 0; depth < 256 && w.alive(e); ++depth) {
        if (const InheritedVisibility* v = w.get<InheritedVisibility>(e)) return v->visible;
        const ChildOf* up = w.get<ChildOf>(e);
        if (!up) return true;
        e = up->parent;
    }
    return true;
}

float ui_pixel_scale(const World& w) {
    const UiScale* ui = w.resource<UiScale>();
    const UiTarget* target = w.resource<UiTarget>();
    const float s = ui && ui->value > 0.0f ? ui->value : 1.0f;
    const float f = target && target->scale_factor > 0.0f ? target->scale_factor : 1.0f;
    return s * f;
}

Expected<std::shared_ptr<Font>> builtin_font() {
    return Font::from_bytes(std::vector<std::uint8_t>(quill_ui_font, quill_ui_font + quill_ui_font_size));
}

namespace {

// Gives a node its computed node and keeps its scroll offset.
void write_node(World& w, Frame& f, NodeId id, float scale) {
    const Entity e = f.entities[id];
    const ComputedNode cn{f.tree.layout(id), f.stack[id], 1.0f / scale};
    if (const ComputedNode* c = w.get<ComputedNode>(e)) {
        if (!(*c == cn)) *w.get_mut<ComputedNode>(e) = cn;
    } else if (f.texts[id].present) {
        // A new node gets everything the pass gives it in one move between tables;
        // the text and the transform are filled in below.
        w.insert(e, cn, UiGlobalTransform{}, ComputedText{});
    } else {
        w.insert(e, cn, UiGlobalTransform{});
    }
    if (const ScrollPosition* sp = f.scrolls[id] ? w.get<ScrollPosition>(e) : nullptr) {
        const float kept = cn.layout.scroll_y / scale;
        if (sp->y != kept) f.kept_scrolls.push_back({e, kept});
    }
}

// Lays the node's text out in its content box when that box or the text changed; true when
// it did.
bool place_text(World& w, Frame& f, NodeId id) {
    TextEntry& te = f.texts[id];
    if (!te.present) return false;
    const Entity e = f.entities[id];
    const NodeLayout& l = f.tree.layout(id);
    const float content_w = std::max(0.0f, l.size.x - l.padding.left - l.padding.right - l.border.left -
                                               l.border.right);
    const ComputedText* c = w.get<ComputedText>(e);
    if (c && te.placed_width == content_w) return false;
    ComputedText ct;
    ct.style = te.style;
    ct.layout = layout_text(*te.font, te.text, te.style, content_w, content_w);
    ct.font = te.font;
    te.placed_width = content_w;
    if (c) {
        if (!(*c == ct)) *w.get_mut<ComputedText>(e) = std::move(ct);
    } else {
        w.insert(e, std::move(ct));
    }
    return true;
}

bool moves(const UiTransform* t) {
    return t && (t->x != Zero || t->y != Zero || t->scale != glm::vec2(1.0f) || t->rotation != 0.0f);
}

// The screen bounds of a node's padding box as drawn by `m`, cut down to `clip` on the axes
// the node clips.
std::optional<Rect> drawn_child_clip(const Style& style, const NodeLayout& l, const glm::mat3& m,
                                     const std::optional<Rect>& clip) {
    const glm::vec2 half = l.size * 0.5f;
    const glm::vec2 from = glm::vec2(l.border.left, l.border.top) - half;
    const glm::vec2 to = half - glm::vec2(l.border.right, l.border.bottom);
    constexpr float inf = std::numeric_limits<float>::infinity();
    glm::vec2 lo(inf), hi(-inf);
    for (const glm::vec2 corner : {from, to, glm::vec2(from.x, to.y), glm::vec2(to.x, from.y)}) {
        const glm::vec2 p = glm::vec2(m * glm::vec3(corner, 1.0f));
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    Rect r = clip.value_or(Rect{glm::vec2(-inf), glm::vec2(inf)});
    if (style.overflow.x != OverflowAxis::Visible) {
        r.min.x = std::max(r.min.x, lo.x);
        r.max.x = std::max(r.min.x, std::min(r.max.x, hi.x));
    }
    if (style.overflow.y != OverflowAxis::Visible) {
        r.min.y = std::max(r.min.y, lo.y);
        r.max.y = std::max(r.min.y, std::min(r.max.y, hi.y));
    }
    return r;
}

// What a node hands its children: the transforms above them and, once any of those moves
// anything, the clip as drawn (until then the layout's clip is the drawn one).
struct Placing {
    glm::mat3 matrix{1.0f};
    glm::mat3 resting{1.0f};
    glm::vec2 center{0.0f};
    bool moved = false;
    std::optional<Rect> clip;
};

// Centre-based transforms, each relative to its parent's centre.
void place(World& w, Frame& f, NodeId id, const Placing& parent, float scale) {
    const Entity e = f.entities[id];
    const NodeLayout& l = f.tree.layout(id);
    const UiTransform* t = w.get<UiTransform>(e);
    Placing here;
    here.center = l.position + l.size * 0.5f;
    const glm::vec2 offset = here.center - parent.center;
    here.matrix = parent.matrix * local_matrix(offset, t, l.size, scale);
    here.resting = parent.resting * local_matrix(offset, t && !t->transient ? t : nullptr, l.size, scale);
    const std::optional<Rect> clip = parent.moved ? parent.clip : l.clip;
    here.moved = parent.moved || moves(t);
    if (here.moved) {
        const Style& style = f.tree.style(id);
        const bool clips = style.overflow.x != OverflowAxis::Visible || style.overflow.y != OverflowAxis::Visible;
        here.clip = clips ? drawn_child_clip(style, l, here.matrix, clip) : clip;
    }
    if (const UiGlobalTransform* g = w.get<UiGlobalTransform>(e)) {
        if (g->matrix != here.matrix || g->resting != here.resting || g->clip != clip)
            *w.get_mut<UiGlobalTransform>(e) = UiGlobalTransform{here.matrix, here.resting, clip};
    } else {
        w.insert(e, UiGlobalTransform{here.matrix, here.resting, clip});
    }
    for (NodeId c : f.tree.children(id)) place(w, f, c, here, scale);
}

void count_text_layouts(World& w, std::uint64_t n) {
    if (n > 0) w.init_resource<UiTextLayouts>().count += n;
}

// Every tree from every node: what a pass does when nodes came or went, links or z indices
// changed, or the target did.
void lay_out_all(World& w, Frame& f, glm::vec2 target, float scale, const std::shared_ptr<const Font>& default_font) {
    f.seen.clear();
    w.query<Entity, const Node&, const ChildOf*, const Children*, const ScrollPosition*, const Text*, const TextFont*,
            const TextLayoutOptions*>()
        .each([&](Entity e, const Node& node, const ChildOf* parent, const Children* children,
                  const ScrollPosition* scroll, const Text* text, const TextFont* font,
                  const TextLayoutOptions* options) {
            f.seen.push_back({e, &node, parent, children, scroll, text, font, options});
        });
    // Entity order keeps layout and stacking the same from frame to frame.
    std::sort(f.seen.begin(), f.seen.end(), [](const Frame::Seen& a, const Frame::Seen& b) {
        return a.e.index != b.e.index ? a.e.index < b.e.index : a.e.generation < b.e.generation;
    });
    f.gathered.clear();
    for (const Frame::Seen& n : f.seen) f.gathered.push_back(n.e);
    if (f.gathered != f.entities) rebuild(f);

    f.roots.clear();
    f.scrolls.assign(f.entities.size(), 0);
    for (NodeId id = 0; id < f.entities.size(); ++id) {
        const Frame::Seen& n = f.seen[id];
        f.tree.set_style(id, *n.node);
        if (!n.parent || f.find(n.parent->parent) == no_node) f.roots.push_back(id);
        f.kids.clear();
        if (n.children)
            for (Entity c : *n.children)
                if (const NodeId cid = f.find(c); cid != no_node) f.kids.push_back(cid);
        f.tree.set_children(id, f.kids);
        if (n.scroll) {
            f.scrolls[id] = 1;
            f.tree.set_scroll(id, n.scroll->y * scale);
        }
        track_text(f, id, n, default_font, scale);
    }
    f.seen.clear();  // inserts below move entities between tables: the pointers go stale
    f.tree.compute(f.roots, target, scale);
    std::uint64_t text_layouts = f.tree.measure_calls() - f.measures_seen;
    f.measures_seen = f.tree.measure_calls();

    const std::vector<NodeId> order = stacking_order(w, f);
    f.stack.assign(f.entities.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) f.stack[order[i]] = std::uint32_t(i);

    for (NodeId id = 0; id < f.entities.size(); ++id) write_node(w, f, id, scale);
    for (NodeId id = 0; id < f.entities.size(); ++id)
        if (place_text(w, f, id)) ++text_layouts;
    count_text_layouts(w, text_layouts);
    for (NodeId r : f.roots) place(w, f, r, Placing{}, scale);

    f.is_root.assign(f.entities.size(), 0);
    for (NodeId r : f.roots) f.is_root[r] = 1;
    f.marked.assign(f.entities.size(), 0);
    f.dirty.clear();
    f.touched.clear();
    f.target = target;
    f.scale = scale;
    f.default_font = default_font.get();
    // Every node has its computed components now, so this is the tables' order until
    // something changes.
    walk_nodes(w, f.walked);
    f.laid_out = true;
}

// Only the trees in `f.dirty`, whose nodes' own content changed; the others keep what the
// last pass gave them, which is what laying them out again would give. Nodes that did not
// change hand the layout tree what it holds already, so only the changed ones are read.
void lay_out_dirty(World& w, Frame& f, float scale, const std::shared_ptr<const Font>& default_font) {
    for (NodeId id : f.touched) {
        const Entity e = f.entities[id];
        const Node* node = w.get<Node>(e);
        f.tree.set_style(id, *node);
        const ScrollPosition* scroll = f.scrolls[id] ? w.get<ScrollPosition>(e) : nullptr;
        if (scroll) f.tree.set_scroll(id, scroll->y * scale);
        const Frame::Seen n{e, node, nullptr, nullptr, scroll, w.get<Text>(e), w.get<TextFont>(e),
                            w.get<TextLayoutOptions>(e)};
        track_text(f, id, n, default_font, scale);
    }
    compute_trees(f.tree, f.dirty);
    std::uint64_t text_layouts = f.tree.measure_calls() - f.measures_seen;
    f.measures_seen = f.tree.measure_calls();

    for (NodeId root : f.dirty) {
        f.visit.assign(1, root);
        for (std::size_t i = 0; i < f.visit.size(); ++i) {
            const NodeId id = f.visit[i];
            write_node(w, f, id, scale);
            if (place_text(w, f, id)) ++text_layouts;
            for (NodeId c : f.tree.children(id)) f.visit.push_back(c);
        }
        place(w, f, root, Placing{}, scale);
    }
    count_text_layouts(w, text_layouts);
}

}  // namespace

void layout_ui(World& w) {
    const glm::vec2 target = w.resource<UiTarget>() ? w.resource<UiTarget>()->size : UiTarget{}.size;
    const float scale = ui_pixel_scale(w);
    std::shared_ptr<const Font> default_font = w.resource<UiFonts>() ? w.resource<UiFonts>()->default_font : nullptr;

    Frame& f = w.init_resource<Frame>();
    f.kept_scrolls.clear();
    if (find_dirty_trees(w, f, target, scale, default_font.get())) {
        if (!f.dirty.empty()) lay_out_dirty(w, f, scale, default_font);
    } else {
        lay_out_all(w, f, target, scale, default_font);
    }
    for (NodeId id : f.dirty) f.marked[id] = 0;
    for (NodeId id : f.touched) f.marked[id] = 0;
    f.dirty.clear();
    f.touched.clear();
    // The pass's own writes carry this tick; the next pass looks for changes after it.
    f.tick = w.increment_change_tick();
    for (const auto& [e, kept] : f.kept_scrolls) w.get_mut<ScrollPosition>(e)->y = kept;
}

void UiPlugin::build(App& app) const {
    UiFonts fonts;
    if (auto font = builtin_font()) fonts.default_font = fonts.builtin = *font;
    else log_warn("UI: the built-in font is unusable: {}", font.error());
    app.init_resource<UiScale>().init_resource<UiTarget>().insert_resource(std::move(fonts));
    app.add_systems(PostUpdate, systems<layout_ui>());
}

}  // namespace eng::ui
