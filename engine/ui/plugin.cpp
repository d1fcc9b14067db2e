#include "engine/log.h"
#include "engine/ui/layout_trees.h"
#include "engine/ui/nodes.h"
#include "engine/ui/scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

extern const unsigned char quill_ui_font[];
extern const std::size_t quill_ui_font_size;

namespace eng::ui {
namespace {

// The lists every text laid out on its own is worked in: one set for the pass, not one a node.
struct TextScratch {
    TextLayouter layouter;
    TextLayout measured;  // the last layout measured
};

// What a text node was last laid out from. Once its text changes where it stands (a clock, a
// counter) it is laid out in lists of its own rather than through the shared cache, whose every
// new entry costs heap: its words change in memory it already has.
struct TextEntry {
    bool present = false;
    std::string text;
    std::shared_ptr<const Font> font;
    TextStyle style;
    std::optional<float> placed_width;  // the box width its ComputedText was laid out in
    bool own = false;                   // laid out in its own lists
    TextScratch* scratch = nullptr;     // the pass's, for working
    TextLayout placed;                  // the box's, traded with the ComputedText's when it changes
    std::size_t room = 0;               // bytes: the room the node's own string has
    // Layout asks the same question several times a pass; only the wrap width matters.
    struct Memo {
        std::optional<float> wrap_at;
        Measured result;
    };
    std::array<Memo, 4> memo{};
    std::size_t memos = 0;  // answers given since the text changed; the oldest goes first
    std::optional<float> min_width;

    // No text, as a new entry has, with the room its text and layout had kept: the node that
    // takes the slot next (slots go again last given back first) lays its words out in it.
    void reset() {
        std::string kept_text = std::move(text);
        TextLayout kept = std::move(placed);
        *this = TextEntry{};
        text = std::move(kept_text);
        text.clear();
        placed = std::move(kept);
        placed.glyphs.clear();
        placed.lines.clear();
        placed.size = glm::vec2(0.0f);
        placed.first_baseline = 0.0f;
    }
    void changed() {
        placed_width.reset();
        memos = 0;
        min_width.reset();
    }
    // Whether `next` answers every question layout asked of this text since it last changed as
    // this text did: a counter's digits turning over in a monospaced font leave its box, and
    // its tree's layout, as they were. Only a text laid out in its own lists keeps them all.
    bool measures_alike(std::string_view next) {
        if (!own || memos > memo.size()) return false;
        if (min_width && scratch->layouter.min_content_width(*font, next, style) != *min_width) return false;
        for (std::size_t i = 0; i < memos; ++i) {
            TextLayout& measured = scratch->measured;
            scratch->layouter.layout(measured, *font, next, style, memo[i].wrap_at);
            if (measured.size != memo[i].result.size || measured.first_baseline != memo[i].result.baseline)
                return false;
        }
        return true;
    }
    Measured measure(TextCache& cache, std::optional<float> known_w, Space avail_w) {
        std::optional<float> wrap_at;
        if (known_w) wrap_at = *known_w;
        else if (avail_w.is_definite()) wrap_at = avail_w.value;
        else if (avail_w.kind == Space::Kind::MinContent) {
            if (!own) wrap_at = cache.min_content_width(*font, text, style);
            else
                wrap_at = min_width ? *min_width : *(min_width = scratch->layouter.min_content_width(*font, text, style));
        }
        if (!own) {
            const TextLayout& l = cache.layout(*font, text, style, wrap_at);
            return Measured{l.size, l.first_baseline};
        }
        for (std::size_t i = 0; i < std::min(memos, memo.size()); ++i)
            if (memo[i].wrap_at == wrap_at) return memo[i].result;
        TextLayout& measured = scratch->measured;
        scratch->layouter.layout(measured, *font, text, style, wrap_at);
        const Measured result{measured.size, measured.first_baseline};
        memo[memos++ % memo.size()] = Memo{wrap_at, result};
        return result;
    }
};

// A subtree's place in the stacking: its z, and ties in tree order.
struct StackEntry {
    int z;
    NodeId id;
    std::size_t seq;
    bool operator<(const StackEntry& o) const { return z != o.z ? z < o.z : seq < o.seq; }
};

// What a node hands its children: the transforms above them and, once any of those moves
// anything, the clip as drawn (until then the layout's clip is the drawn one).
struct Placing {
    glm::mat3 matrix{1.0f};
    glm::mat3 resting{1.0f};
    glm::vec2 center{0.0f};
    bool moved = false;
    std::optional<Rect> clip;
};

// What a pass has to do for a node, as bits.
enum Work : std::uint8_t {
    Sync = 1,     // hand the layout tree the node's style, children, scroll and text
    Write = 2,    // give it its computed node
    Place = 4,    // its transforms and its subtree's
    Retext = 8,   // lay its text out in its box
    Relayout = 16,  // lay its tree out again
    Restyle = 32,   // hand the layout tree the node's style alone: only that changed
    Restack = 64,   // its z indices changed
};

// The UI pass's own resource: the layout tree kept from frame to frame, with a slot for
// each node entity that stays its own while the entity is a node. A pass hands the tree only
// what changed since the last one, lays out only the trees that holds, and writes only what
// layout moved, so a still interface costs a look at the change ticks.
struct Frame {
    LayoutTree tree;
    std::vector<Entity> entities;  // by tree id; null for a slot given back
    std::vector<TableId> tables;   // by tree id: where the entity stood when last seen
    std::vector<NodeId> by_index;  // tree ids by entity index
    std::vector<NodeId> roots;     // in entity order, which keeps stacking the same from frame to frame
    std::deque<TextEntry> texts;  // by tree id; a deque, as their measures point at them
    std::vector<std::uint8_t> scrolls;  // by tree id: has a scroll position
    std::vector<Placing> placing;       // by tree id: what it handed its children when last placed
    // By tree id: the pass that found a node to place below it.
    std::vector<std::uint32_t> over_work;
    std::uint32_t place_pass = 0;
    std::vector<std::uint32_t> stack;   // stacking indices by tree id
    // The z indices by tree id the stacking was last worked out from: sibling z, whether
    // lifted by a global z, and that.
    std::vector<int> z;
    std::vector<std::uint8_t> lifted;
    std::vector<int> global_z;
    // The stacking kept between passes: each root's and each lifted node's subtree in drawing
    // order (the lifted nodes under it left out, as they stand on their own), by tree id; a
    // pass orders again only the subtrees whose links or z indices changed.
    std::vector<std::vector<NodeId>> subtree;
    std::vector<std::uint8_t> subtree_stale;  // by tree id
    std::vector<NodeId> stale;
    bool regroup = true;  // the roots and lifted nodes are ordered again
    std::shared_ptr<TextCache> text_cache = std::make_shared<TextCache>();
    std::unique_ptr<TextScratch> text_scratch = std::make_unique<TextScratch>();  // where the measures find it
    std::uint64_t measures_seen = 0;

    // What the last pass saw: every node in table order. The same list again means no node
    // came or went and none gained or lost a component (each would move between tables).
    struct Walked {
        TableId table;
        Entity e;
        bool operator==(const Walked&) const = default;
    };
    bool laid_out = false;
    Tick tick = 0;  // the tick of the pass's own writes
    glm::vec2 target{0.0f};
    float scale = 0.0f;
    const Font* default_font = nullptr;
    std::vector<Walked> walked, walking;
    // Every node, with the components a pass reads of it: a changed style, transform or z index
    // has work of its own; any other change syncs the node whole.
    TableScan<QueryState<const Node&>, Node, Children, Text, TextFont, TextLayoutOptions, ScrollPosition, UiTransform,
              ZIndex, GlobalZIndex>
        scan;
    static constexpr std::size_t kStyle = 0, kTransform = 6, kZ = 7, kGlobalZ = 8;
    std::vector<std::pair<Entity, std::uint8_t>> hits;

    // This pass's work: bits of Work by tree id, and a list for each bit.
    std::vector<std::uint8_t> work;
    std::vector<NodeId> to_sync, to_restyle, to_restack, to_write, to_place, to_retext, to_relayout;
    std::vector<NodeId> dirty;  // the roots of the trees to lay out again
    std::vector<std::uint8_t> seen;
    std::vector<NodeId> kids, order, lifted_ids, entries, next_entries;
    std::vector<StackEntry> stack_roots, stack_kids;  // stacking_order's lists
    std::vector<std::uint8_t> is_entry;  // by tree id: in `entries`
    bool inserted = false;  // components were inserted: entities moved between tables
    // Scroll offsets layout kept within the content, written back once the pass's tick is
    // taken: the next pass sees them as changes and lays their trees out again.
    std::vector<std::pair<Entity, float>> kept_scrolls;

    NodeId find(Entity e) const {
        if (e.index >= by_index.size()) return no_node;
        const NodeId id = by_index[e.index];
        return id != no_node && entities[id] == e ? id : no_node;
    }
    bool live(NodeId id) const { return !entities[id].is_null(); }

    void add_work(NodeId id, std::uint8_t bits) {
        const std::uint8_t fresh = bits & ~work[id];
        work[id] |= bits;
        if (fresh & Sync) to_sync.push_back(id);
        if (fresh & Write) to_write.push_back(id);
        if (fresh & Place) to_place.push_back(id);
        if (fresh & Retext) to_retext.push_back(id);
        if (fresh & Relayout) to_relayout.push_back(id);
        if (fresh & Restyle) to_restyle.push_back(id);
        if (fresh & Restack) to_restack.push_back(id);
    }
};

bool before(Entity a, Entity b) { return a.index != b.index ? a.index < b.index : a.generation < b.generation; }

NodeId add_node(Frame& f, Entity e, TableId table) {
    const NodeId id = f.tree.add();
    if (id >= f.entities.size()) {
        const std::size_t n = std::size_t(id) + 1;
        f.entities.resize(n, null_entity);
        f.tables.resize(n, 0);
        f.texts.resize(n);
        f.scrolls.resize(n, 0);
        f.placing.resize(n);
        f.stack.resize(n, 0);
        f.z.resize(n, 0);
        f.lifted.resize(n, 0);
        f.global_z.resize(n, 0);
        f.subtree.resize(n);
        f.subtree_stale.resize(n, 0);
        f.is_entry.resize(n, 0);
        f.work.resize(n, 0);
    }
    f.entities[id] = e;
    f.tables[id] = table;
    f.texts[id].reset();
    f.scrolls[id] = 0;
    f.placing[id] = Placing{};
    f.stack[id] = 0;
    f.z[id] = f.lifted[id] = f.global_z[id] = 0;
    f.subtree[id].clear();
    f.regroup = true;
    if (e.index >= f.by_index.size()) f.by_index.resize(std::size_t(e.index) + 1, no_node);
    f.by_index[e.index] = id;
    f.add_work(id, Sync | Write | Place | Relayout);
    return id;
}

// The root or lifted node whose subtree holds `id` in the stacking.
NodeId stacking_entry(const Frame& f, NodeId id) {
    while (f.tree.parent(id) != no_node && !f.lifted[id]) id = f.tree.parent(id);
    return id;
}

// The stacking of the subtree that holds `id` is worked out again.
void restack_at(Frame& f, NodeId id) {
    id = stacking_entry(f, id);
    if (!f.subtree_stale[id]) {
        f.subtree_stale[id] = 1;
        f.stale.push_back(id);
    }
}

// Keeps the node's z indices; the subtrees they order are stacked again when they changed.
void track_z(Frame& f, NodeId id, const ZIndex* zi, const GlobalZIndex* gi) {
    const int z = zi ? zi->value : 0, global = gi ? gi->value : 0;
    const bool lifted = gi != nullptr;
    if (z == f.z[id] && lifted == bool(f.lifted[id]) && global == f.global_z[id]) return;
    const NodeId parent = f.tree.parent(id);
    // A root's z, or a lifted node's, orders it among the others; a child's orders it among
    // its siblings, and being lifted takes it out of its parent's subtree.
    if (parent == no_node || lifted || f.lifted[id]) f.regroup = true;
    if (parent != no_node && (z != f.z[id] || lifted != bool(f.lifted[id]))) restack_at(f, parent);
    if (lifted && !f.lifted[id]) f.subtree[id].clear();
    f.z[id] = z;
    f.lifted[id] = lifted;
    f.global_z[id] = global;
}

// Its parent's tree and its children, roots now, are laid out again.
void remove_node(Frame& f, NodeId id) {
    if (const NodeId parent = f.tree.parent(id); parent != no_node) {
        f.add_work(parent, Relayout);
        restack_at(f, parent);
    }
    if (f.tree.parent(id) == no_node || f.lifted[id] || !f.tree.children(id).empty()) f.regroup = true;
    f.subtree[id].clear();
    for (NodeId c : f.tree.children(id)) f.add_work(c, Relayout);
    f.tree.remove(id);
    // A new entity in the same index may hold the index's slot already.
    if (NodeId& by = f.by_index[f.entities[id].index]; by == id) by = no_node;
    f.entities[id] = null_entity;
    f.texts[id].reset();
}

// Every node in table order, and (after `since`) what changed.
void walk_nodes(World& w, Frame& f, std::vector<Frame::Walked>& out, Tick since) {
    out.clear();
    f.hits.clear();
    f.scan.scan(
        w, since, [&](TableId t, Entity e) { out.push_back({t, e}); },
        [&](Entity e, std::size_t k) { f.hits.push_back({e, std::uint8_t(k)}); });
}

// As walk_nodes into `f.walking`, but listing no node when no node table had a row come or go
// since the last walk, whose list `f.walked` holds: false then.
bool walk_nodes_if_reshaped(World& w, Frame& f, Tick since) {
    f.walking.clear();
    f.hits.clear();
    return f.scan.scan_if_reshaped(
        w, since, [&](TableId t, Entity e) { f.walking.push_back({t, e}); },
        [&](Entity e, std::size_t k) { f.hits.push_back({e, std::uint8_t(k)}); });
}

// Gives new nodes their slots and takes back those of entities that are no longer nodes;
// a node that moved between tables gained or lost a component and is looked at whole.
// True when any of that happened.
bool sync_entities(Frame& f) {
    bool any = false;
    f.seen.assign(f.entities.size(), 0);
    for (const Frame::Walked& n : f.walking) {
        NodeId id = f.find(n.e);
        if (id == no_node) {
            id = add_node(f, n.e, n.table);
            any = true;
        } else if (f.tables[id] != n.table) {
            f.tables[id] = n.table;
            f.add_work(id, Sync | Write | Place | Relayout);
            any = true;
        }
        if (id >= f.seen.size()) f.seen.resize(std::size_t(id) + 1, 0);
        f.seen[id] = 1;
    }
    for (NodeId id = 0; id < f.entities.size(); ++id)
        if (f.live(id) && (id >= f.seen.size() || !f.seen[id])) {
            remove_node(f, id);
            any = true;
        }
    return any;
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

// Gives a text node a new measure when its text, font or text style changed, and takes it
// away when the node has no text (or no font) any more; true when it did either.
bool track_text(Frame& f, NodeId id, const Text* text, const TextFont* tf, const TextLayoutOptions* options,
                const std::shared_ptr<const Font>& default_font, float scale) {
    TextEntry& te = f.texts[id];
    if (!text) tf = nullptr;
    const std::shared_ptr<const Font>& font = tf && tf->font ? tf->font : default_font;
    if (!text || !font) {
        if (!te.present) return false;
        te.reset();
        f.tree.set_measure(id, nullptr);
        return true;
    }
    const TextStyle style = text_style(tf, options, scale);
    if (te.present && te.text == text->text && te.font == font && te.style == style) return false;
    // Its measure stays the node's: the tree keeps its layout and only the text is placed anew.
    const bool alike = te.present && te.font == font && te.style == style && te.measures_alike(text->text);
    te.own = te.own || te.present;
    te.present = true;
    // Room for a longer text than this one, and for a bubble's sentence at least (taken as the
    // node comes): the next words of a changing label fit in it.
    constexpr std::size_t kTextRoom = 128;
    te.room = text->text.capacity() >= kRoomyText ? text->text.capacity() : 0;
    if (const std::size_t n = text->text.size(); te.text.capacity() < std::max(n, kTextRoom))
        te.text.reserve(std::max({n + n / 2, kTextRoom, te.room}));
    te.text = text->text;
    if (alike) {
        te.placed_width.reset();
        return true;
    }
    te.scratch = f.text_scratch.get();
    te.font = font;
    te.style = style;
    te.changed();
    // Two pointers: the function holds them in itself, with no heap.
    f.tree.set_measure(id, [entry = &te, cache = f.text_cache.get()](std::optional<float> known_w,
                                                                      std::optional<float>, Space avail_w, Space) {
        return entry->measure(*cache, known_w, avail_w);
    });
    return true;
}

// Hands the layout tree what the node's components say now; true when its children changed.
bool sync_node(World& w, Frame& f, NodeId id, float scale, const std::shared_ptr<const Font>& default_font) {
    const Entity e = f.entities[id];
    f.tree.set_style(id, *w.get<Node>(e));
    f.kids.clear();
    if (const Children* children = w.get<Children>(e))
        for (Entity c : *children)
            if (const NodeId cid = f.find(c); cid != no_node) f.kids.push_back(cid);
    const bool relinked = !std::ranges::equal(f.tree.children(id), f.kids);
    if (relinked) {
        // Children it let go stand as roots unless another node takes them up; those it takes
        // from another node leave that node's stacking.
        for (NodeId old : f.tree.children(id)) f.add_work(old, Relayout);
        for (NodeId c : f.kids)
            if (const NodeId from = f.tree.parent(c); from != no_node && from != id) restack_at(f, from);
        f.tree.set_children(id, f.kids);
        f.regroup = true;
        restack_at(f, id);
    }
    track_z(f, id, w.get<ZIndex>(e), w.get<GlobalZIndex>(e));
    if (const ScrollPosition* sp = w.get<ScrollPosition>(e)) {
        f.scrolls[id] = 1;
        f.tree.set_scroll(id, sp->y * scale);
    } else if (f.scrolls[id]) {
        f.scrolls[id] = 0;
        f.tree.set_scroll(id, 0.0f);
    }
    if (track_text(f, id, w.get<Text>(e), w.get<TextFont>(e), w.get<TextLayoutOptions>(e), default_font, scale))
        f.add_work(id, Retext);
    f.add_work(id, Relayout | Write);
    return relinked;
}

// Roots and lifted nodes by global z, each subtree by sibling z, ties in entity order (and
// children in their order). Only the stale subtrees are ordered again.
void stacking_order(Frame& f) {
    using Entry = StackEntry;
    if (f.regroup) {
        f.lifted_ids.clear();
        for (NodeId id = 0; id < f.entities.size(); ++id)
            if (f.live(id) && f.lifted[id] && f.tree.parent(id) != no_node) f.lifted_ids.push_back(id);
        std::sort(f.lifted_ids.begin(), f.lifted_ids.end(),
                  [&](NodeId a, NodeId b) { return before(f.entities[a], f.entities[b]); });
        std::vector<Entry>& global = f.stack_roots;
        global.clear();
        for (NodeId r : f.roots) global.push_back({f.lifted[r] ? f.global_z[r] : f.z[r], r, global.size()});
        for (NodeId id : f.lifted_ids) global.push_back({f.global_z[id], id, global.size()});
        std::sort(global.begin(), global.end());
        // A node that stands on its own again has its subtree ordered afresh: what it kept is
        // from before it joined another one.
        f.next_entries.clear();
        for (const Entry& g : global) {
            if (!f.is_entry[g.id]) f.subtree[g.id].clear();
            f.next_entries.push_back(g.id);
        }
        for (NodeId id : f.entries) f.is_entry[id] = 0;
        for (NodeId id : f.next_entries) f.is_entry[id] = 1;
        f.entries.swap(f.next_entries);
        f.regroup = false;
    }

    // One list for every level: a node sorts its children at the list's end
    // and cuts them off again when its subtree is done.
    std::vector<Entry>& kids = f.stack_kids;
    kids.clear();
    auto emit = [&](auto&& self, std::vector<NodeId>& out, NodeId id) -> void {
        out.push_back(id);
        const std::size_t from = kids.size();
        for (NodeId c : f.tree.children(id)) {
            if (f.lifted[c]) continue;
            kids.push_back({f.z[c], c, kids.size() - from});
        }
        const std::size_t to = kids.size();
        std::sort(kids.begin() + std::ptrdiff_t(from), kids.end());
        for (std::size_t i = from; i < to; ++i) self(self, out, kids[i].id);
        kids.resize(from);
    };
    f.order.clear();
    for (NodeId entry : f.entries) {
        std::vector<NodeId>& sub = f.subtree[entry];
        if (f.subtree_stale[entry] || sub.empty()) {
            sub.clear();
            emit(emit, sub, entry);
        }
        f.order.insert(f.order.end(), sub.begin(), sub.end());
    }
    for (NodeId id : f.stale) f.subtree_stale[id] = 0;
    f.stale.clear();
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
        // the text and the transform are filled in below, the text into the room a changing
        // text is laid out in (its layout and the node's trade places as it changes).
        ComputedText text;
        keep_text_room(text.layout, std::max(f.texts[id].text.size(), f.texts[id].room));
        w.insert(e, cn, UiGlobalTransform{}, std::move(text));
        f.inserted = true;
    } else {
        w.insert(e, cn, UiGlobalTransform{});
        f.inserted = true;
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
    if (te.own) {
        keep_text_room(te.placed, te.room);
        f.text_scratch->layouter.layout(te.placed, *te.font, te.text, te.style, content_w, content_w);
    } else {
        keep_text_room(te.placed, std::max(te.text.size(), te.room));
        te.placed = f.text_cache->layout(*te.font, te.text, te.style, content_w, content_w);
    }
    te.placed_width = content_w;
    if (!c) {
        // With the room a changing text is laid out in: the two layouts trade places as it changes.
        ComputedText fresh{te.font, te.style, {}};
        keep_text_room(fresh.layout, std::max(te.text.size(), te.room));
        fresh.layout = te.placed;
        w.insert(e, std::move(fresh));
        f.inserted = true;
    } else if (!(c->font == te.font && c->style == te.style && c->layout == te.placed)) {
        ComputedText& now = *w.get_mut<ComputedText>(e);
        now.font = te.font;
        now.style = te.style;
        std::swap(now.layout, te.placed);  // each keeps its lists for the next change
    }
    return true;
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

bool same_placing(const Placing& a, const Placing& b) {
    return a.matrix == b.matrix && a.resting == b.resting && a.center == b.center && a.moved == b.moved &&
           a.clip == b.clip;
}

// Centre-based transforms, each relative to its parent's centre.
void place(World& w, Frame& f, NodeId id, const Placing& parent, float scale) {
    const Entity e = f.entities[id];
    const NodeLayout& l = f.tree.layout(id);
    const UiTransform* t = w.get<UiTransform>(e);
    Placing here;
    here.center = l.position + l.size * 0.5f;
    const glm::vec2 offset = here.center - parent.center;
    // Where it rests is where it is drawn unless its transform is on the way there.
    const glm::mat3 local = local_matrix(offset, t, l.size, scale);
    here.matrix = parent.matrix * local;
    here.resting = parent.resting * (t && t->transient ? local_matrix(offset, nullptr, l.size, scale) : local);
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
        f.inserted = true;
    }
    // Handed down as last pass, to children that stand where they stood: each of those would
    // work out what it holds already, so only the ones with work of their own, or over some,
    // are walked. A node synced this pass may have taken new children, which are all walked.
    const bool same = !(f.work[id] & Sync) && same_placing(here, f.placing[id]);
    f.placing[id] = here;
    for (NodeId c : f.tree.children(id))
        if (!same || f.work[c] != 0 || f.over_work[c] == f.place_pass) place(w, f, c, here, scale);
}

void count_text_layouts(World& w, std::uint64_t n) {
    if (n > 0) w.init_resource<UiTextLayouts>().count += n;
}

// Whether an ancestor of `id` is placed this pass (and so places `id` with its subtree).
bool placed_above(const Frame& f, NodeId id) {
    for (NodeId p = f.tree.parent(id); p != no_node; p = f.tree.parent(p))
        if (f.work[p] & Place) return true;
    return false;
}

}  // namespace

void layout_ui(World& w) {
    const glm::vec2 target = w.resource<UiTarget>() ? w.resource<UiTarget>()->size : UiTarget{}.size;
    const float scale = ui_pixel_scale(w);
    std::shared_ptr<const Font> default_font = w.resource<UiFonts>() ? w.resource<UiFonts>()->default_font : nullptr;

    Frame& f = w.init_resource<Frame>();
    f.kept_scrolls.clear();
    f.inserted = false;
    // A new target, scale or default font touches every node.
    const bool everything =
        !f.laid_out || target != f.target || scale != f.scale || default_font.get() != f.default_font;

    // The same rows as the last walk mean the same nodes in the same tables.
    const bool listed = walk_nodes_if_reshaped(w, f, f.tick);
    // Nodes came, went or were linked anew: the roots are found again.
    bool relinked = everything;
    if (listed && f.walking != f.walked) relinked = sync_entities(f) || relinked;
    if (everything) {
        for (NodeId id = 0; id < f.entities.size(); ++id)
            if (f.live(id)) f.add_work(id, Sync | Write | Place);
    } else {
        // Moving nodes change their style alone, every frame.
        for (const auto& [e, k] : f.hits) {
            const NodeId id = f.find(e);
            if (id == no_node) continue;
            if (k == Frame::kZ || k == Frame::kGlobalZ) f.add_work(id, Restack);
            else f.add_work(id, k == Frame::kStyle ? Restyle : k == Frame::kTransform ? Place : Sync);
        }
    }
    // Syncing adds no nodes to sync, so the list stands still while it is walked.
    for (std::size_t i = 0; i < f.to_sync.size(); ++i)
        relinked = sync_node(w, f, f.to_sync[i], scale, default_font) || relinked;
    for (NodeId id : f.to_restyle)
        if (!(f.work[id] & Sync)) {
            f.tree.set_style(id, *w.get<Node>(f.entities[id]));
            f.add_work(id, Relayout);
        }
    for (NodeId id : f.to_restack)
        if (!(f.work[id] & Sync)) track_z(f, id, w.get<ZIndex>(f.entities[id]), w.get<GlobalZIndex>(f.entities[id]));
    if (relinked) {
        f.roots.clear();
        for (NodeId id = 0; id < f.entities.size(); ++id)
            if (f.live(id) && f.tree.parent(id) == no_node) f.roots.push_back(id);
        std::sort(f.roots.begin(), f.roots.end(),
                  [&](NodeId a, NodeId b) { return before(f.entities[a], f.entities[b]); });
        f.regroup = true;
    }
    if (everything) {
        // Every subtree is ordered again.
        f.regroup = true;
        for (std::vector<NodeId>& sub : f.subtree) sub.clear();
    }

    // The trees that hold changed nodes.
    f.dirty.clear();
    for (NodeId id : f.to_relayout) {
        if (!f.live(id)) continue;
        NodeId root = id;
        while (f.tree.parent(root) != no_node) root = f.tree.parent(root);
        if (std::ranges::find(f.dirty, root) == f.dirty.end()) f.dirty.push_back(root);
    }
    const bool computed = everything || !f.dirty.empty();
    if (everything) f.tree.compute(f.roots, target, scale);
    else if (computed) compute_trees(f.tree, f.dirty);
    std::uint64_t text_layouts = f.tree.measure_calls() - f.measures_seen;
    f.measures_seen = f.tree.measure_calls();

    if (f.regroup || !f.stale.empty()) {
        stacking_order(f);
        for (std::size_t i = 0; i < f.order.size(); ++i) {
            const NodeId id = f.order[i];
            if (f.stack[id] != std::uint32_t(i)) {
                f.stack[id] = std::uint32_t(i);
                f.add_work(id, Write);
            }
        }
    }
    if (computed)
        for (NodeId id : f.tree.changed())
            if (f.live(id)) f.add_work(id, Write | Place | Retext);

    for (NodeId id : f.to_write) write_node(w, f, id, scale);
    for (NodeId id : f.to_retext)
        if (place_text(w, f, id)) ++text_layouts;
    count_text_layouts(w, text_layouts);
    // The ancestors of every node placed, restyled or synced this pass: a walk that hands down
    // what it did last pass still goes down to them.
    if (++f.place_pass == 0) {
        std::ranges::fill(f.over_work, 0u);
        f.place_pass = 1;
    }
    if (f.over_work.size() < f.entities.size()) f.over_work.resize(f.entities.size(), 0u);
    for (const std::vector<NodeId>* list : {&f.to_place, &f.to_restyle, &f.to_sync})
        for (NodeId id : *list)
            for (NodeId p = f.tree.parent(id); p != no_node && f.over_work[p] != f.place_pass; p = f.tree.parent(p))
                f.over_work[p] = f.place_pass;
    for (NodeId id : f.to_place) {
        if (placed_above(f, id)) continue;
        const NodeId parent = f.tree.parent(id);
        place(w, f, id, parent == no_node ? Placing{} : f.placing[parent], scale);
    }

    for (std::vector<NodeId>* list :
         {&f.to_sync, &f.to_restyle, &f.to_restack, &f.to_write, &f.to_place, &f.to_retext, &f.to_relayout}) {
        for (NodeId id : *list) f.work[id] = 0;
        list->clear();
    }
    // Inserts moved entities between tables: the walk after them is what the next pass compares.
    if (f.inserted) walk_nodes(w, f, f.walked, w.change_tick());
    else if (listed) std::swap(f.walked, f.walking);
    // The next walk lists as many.
    if (f.walking.capacity() < f.walked.capacity()) f.walking.reserve(f.walked.capacity());
    f.laid_out = true;
    f.target = target;
    f.scale = scale;
    f.default_font = default_font.get();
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
