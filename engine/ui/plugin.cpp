#include "engine/log.h"
#include "engine/ui/nodes.h"

#include <algorithm>
#include <cmath>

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
    const float c = std::cos(angle), s = std::sin(angle);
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

void layout_ui(World& w) {
    const glm::vec2 target = w.resource<UiTarget>() ? w.resource<UiTarget>()->size : UiTarget{}.size;
    const float scale = ui_pixel_scale(w);
    std::shared_ptr<const Font> default_font = w.resource<UiFonts>() ? w.resource<UiFonts>()->default_font : nullptr;

    Frame& f = w.init_resource<Frame>();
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
    std::vector<std::uint32_t> stack(f.entities.size(), 0);
    for (std::size_t i = 0; i < order.size(); ++i) stack[order[i]] = std::uint32_t(i);

    for (NodeId id = 0; id < f.entities.size(); ++id) {
        const Entity e = f.entities[id];
        const ComputedNode cn{f.tree.layout(id), stack[id], 1.0f / scale};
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
            if (sp->y != kept) w.get_mut<ScrollPosition>(e)->y = kept;
        }
    }

    for (NodeId id = 0; id < f.entities.size(); ++id) {
        TextEntry& te = f.texts[id];
        if (!te.present) continue;
        const Entity e = f.entities[id];
        const NodeLayout& l = f.tree.layout(id);
        const float content_w = std::max(0.0f, l.size.x - l.padding.left - l.padding.right - l.border.left -
                                                   l.border.right);
        const ComputedText* c = w.get<ComputedText>(e);
        if (c && te.placed_width == content_w) continue;
        ComputedText ct;
        ct.style = te.style;
        ct.layout = layout_text(*te.font, te.text, te.style, content_w, content_w);
        ct.font = te.font;
        te.placed_width = content_w;
        ++text_layouts;
        if (c) {
            if (!(*c == ct)) *w.get_mut<ComputedText>(e) = std::move(ct);
        } else {
            w.insert(e, std::move(ct));
        }
    }
    if (text_layouts > 0) w.init_resource<UiTextLayouts>().count += text_layouts;

    // Centre-based transforms, each relative to its parent's centre.
    auto place = [&](auto&& self, NodeId id, const glm::mat3& parent, glm::vec2 parent_center) -> void {
        const Entity e = f.entities[id];
        const NodeLayout& l = f.tree.layout(id);
        const glm::vec2 center = l.position + l.size * 0.5f;
        const glm::mat3 m = parent * local_matrix(center - parent_center, w.get<UiTransform>(e), l.size, scale);
        if (const UiGlobalTransform* g = w.get<UiGlobalTransform>(e)) {
            if (g->matrix != m) w.get_mut<UiGlobalTransform>(e)->matrix = m;
        } else {
            w.insert(e, UiGlobalTransform{m});
        }
        for (NodeId c : f.tree.children(id)) self(self, c, m, center);
    };
    for (NodeId r : f.roots) place(place, r, glm::mat3(1.0f), glm::vec2(0.0f));
}

void UiPlugin::build(App& app) const {
    UiFonts fonts;
    if (auto font = builtin_font()) fonts.default_font = fonts.builtin = *font;
    else log_warn("UI: the built-in font is unusable: {}", font.error());
    app.init_resource<UiScale>().init_resource<UiTarget>().insert_resource(std::move(fonts));
    app.add_systems(PostUpdate, systems<layout_ui>());
}

}  // namespace eng::ui
