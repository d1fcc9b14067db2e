#pragma once
// Flexbox layout over a tree of nodes: sizes and positions in physical pixels,
// independent of what draws the nodes.
#include <glm/glm.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace eng::ui {

enum class Unit : std::uint8_t { Auto, Px, Percent, Vw, Vh, VMin, VMax };

// A length: pixels (times the UI scale), a percentage of the parent's size, a
// percentage of the viewport's width, height, smaller or larger side, or auto.
struct Val {
    Unit unit = Unit::Auto;
    float value = 0.0f;

    static constexpr Val px(float v) { return {Unit::Px, v}; }
    static constexpr Val percent(float v) { return {Unit::Percent, v}; }
    static constexpr Val vw(float v) { return {Unit::Vw, v}; }
    static constexpr Val vh(float v) { return {Unit::Vh, v}; }
    static constexpr Val vmin(float v) { return {Unit::VMin, v}; }
    static constexpr Val vmax(float v) { return {Unit::VMax, v}; }
    static constexpr Val automatic() { return {Unit::Auto, 0.0f}; }
    constexpr bool is_auto() const { return unit == Unit::Auto; }
    bool operator==(const Val&) const = default;
};

inline constexpr Val Auto = Val::automatic();
inline constexpr Val Zero = Val::px(0.0f);

struct UiRect {
    Val left = Zero, right = Zero, top = Zero, bottom = Zero;

    static constexpr UiRect all(Val v) { return {v, v, v, v}; }
    static constexpr UiRect axes(Val horizontal, Val vertical) {
        return {horizontal, horizontal, vertical, vertical};
    }
    bool operator==(const UiRect&) const = default;
};

enum class Display : std::uint8_t { Flex, None };
enum class PositionType : std::uint8_t { Relative, Absolute };
enum class FlexDirection : std::uint8_t { Row, Column, RowReverse, ColumnReverse };
enum class FlexWrap : std::uint8_t { NoWrap, Wrap, WrapReverse };
enum class JustifyContent : std::uint8_t { Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
enum class AlignItems : std::uint8_t { Stretch, Start, End, Center, Baseline };
enum class AlignSelf : std::uint8_t { Auto, Stretch, Start, End, Center, Baseline };
enum class AlignContent : std::uint8_t { Stretch, Start, End, Center, SpaceBetween, SpaceAround, SpaceEvenly };
// Scroll clips like Clip and shifts the children by the node's scroll offset
// (vertical scrolling only).
enum class OverflowAxis : std::uint8_t { Visible, Clip, Scroll };

struct Overflow {
    OverflowAxis x = OverflowAxis::Visible;
    OverflowAxis y = OverflowAxis::Visible;

    static constexpr Overflow clip() { return {OverflowAxis::Clip, OverflowAxis::Clip}; }
    static constexpr Overflow scroll_y() { return {OverflowAxis::Clip, OverflowAxis::Scroll}; }
    bool operator==(const Overflow&) const = default;
};

// Sizes are border-box sizes: width and height include padding and border.
struct Style {
    Display display = Display::Flex;
    PositionType position_type = PositionType::Relative;
    Overflow overflow;
    FlexDirection flex_direction = FlexDirection::Row;
    FlexWrap flex_wrap = FlexWrap::NoWrap;
    JustifyContent justify_content = JustifyContent::Start;
    AlignItems align_items = AlignItems::Stretch;
    AlignSelf align_self = AlignSelf::Auto;
    AlignContent align_content = AlignContent::Stretch;
    // Insets: absolute nodes against the parent's padding box; relative nodes
    // are moved by them after layout.
    Val left = Auto, right = Auto, top = Auto, bottom = Auto;
    Val width = Auto, height = Auto;
    Val min_width = Auto, min_height = Auto;
    Val max_width = Auto, max_height = Auto;
    std::optional<float> aspect_ratio;  // width / height
    UiRect margin, padding, border;
    float flex_grow = 0.0f;
    float flex_shrink = 1.0f;
    Val flex_basis = Auto;
    Val row_gap = Zero;     // between lines (rows of a row container) and between items of a column
    Val column_gap = Zero;  // between items of a row and between columns
    bool operator==(const Style&) const = default;
};

// How much room a measurement may take along one axis.
struct Space {
    enum class Kind : std::uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float value = 0.0f;

    static constexpr Space definite(float v) { return {Kind::Definite, v}; }
    static constexpr Space min_content() { return {Kind::MinContent, 0.0f}; }
    static constexpr Space max_content() { return {Kind::MaxContent, 0.0f}; }
    constexpr bool is_definite() const { return kind == Kind::Definite; }
    bool operator==(const Space&) const = default;
};

struct Measured {
    glm::vec2 size{0.0f};
    std::optional<float> baseline;  // from the content's top; text gives its first line's
};

// Sizes a leaf from its content (text). `known_width` / `known_height` are the
// content-box sizes already fixed by layout, if any.
using MeasureFn = std::function<Measured(std::optional<float> known_width, std::optional<float> known_height,
                                         Space available_width, Space available_height)>;

struct Rect {
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
    glm::vec2 size() const { return max - min; }
    bool contains(glm::vec2 p) const { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }
    bool operator==(const Rect&) const = default;
};

struct Edges {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    bool operator==(const Edges&) const = default;
};

// What layout computed for one node, in physical pixels.
struct NodeLayout {
    bool displayed = false;          // false for display none and everything under it
    glm::vec2 location{0.0f};        // top-left of the border box, from the parent's border box
    glm::vec2 position{0.0f};        // the same on screen (after the ancestors' scrolling)
    glm::vec2 size{0.0f};            // border box
    glm::vec2 content_size{0.0f};    // the children's extent plus padding, for scrolling
    Edges border, padding, margin;
    float scroll_y = 0.0f;           // the offset used, kept within the content
    std::optional<Rect> clip;        // where this node may draw, from clipping ancestors

    Rect rect() const { return {position, position + size}; }
    bool operator==(const NodeLayout&) const = default;
};

using NodeId = std::uint32_t;
inline constexpr NodeId no_node = ~NodeId(0);

// Keeps what it computed between calls: a node whose style, measure and
// children did not change (nor any of its descendants') is neither measured nor
// laid out again, as long as the viewport and scale stay. An absolute node whose
// insets alone changed is placed again in its parent without laying the parent out.
class LayoutTree {
public:
    // Takes a slot that remove() gave back, if any.
    NodeId add(Style style = {});
    // Takes the node out of its parent and gives its slot back; its children become roots.
    void remove(NodeId id);
    void set_style(NodeId id, Style style);
    const Style& style(NodeId id) const;
    void add_child(NodeId parent, NodeId child);
    void set_children(NodeId parent, std::span<const NodeId> children);
    std::span<const NodeId> children(NodeId id) const;
    NodeId parent(NodeId id) const;
    // A new measure function: the node's content changed.
    void set_measure(NodeId id, MeasureFn measure);
    // The wanted vertical scroll offset of a Scroll node; layout keeps it within
    // the content and reports the offset used.
    void set_scroll(NodeId id, float scroll_y);
    void clear();
    std::size_t size() const { return nodes_.size(); }

    // Lays out every tree whose root is in `roots` against a viewport of
    // `viewport` physical pixels; px lengths are multiplied by `scale`.
    void compute(std::span<const NodeId> roots, glm::vec2 viewport, float scale = 1.0f);
    void compute(NodeId root, glm::vec2 viewport, float scale = 1.0f) { compute(std::span(&root, 1), viewport, scale); }

    const NodeLayout& layout(NodeId id) const;
    // The nodes whose layout the last compute() or compute_trees() changed, each once.
    std::span<const NodeId> changed() const { return changed_; }
    // How often a measure function was called, over the tree's life.
    std::uint64_t measure_calls() const { return measure_calls_; }

private:
    friend struct FlexSolver;
    struct CacheEntry {
        std::optional<float> known[2];
        std::optional<float> parent[2];
        Space avail[2];
        glm::vec2 size;
        float baseline;
        glm::vec2 natural;
    };
    struct Node {
        Style style;
        std::vector<NodeId> children;
        NodeId parent = no_node;
        MeasureFn measure;
        float scroll_y = 0.0f;
        NodeLayout layout;
        std::vector<CacheEntry> cache;         // sizes asked for without laying out
        std::optional<CacheEntry> performed;  // the last layout, whose results `layout` and the children hold
        NodeLayout reported;                  // what changed() last listed it with
        std::uint64_t performed_pass = 0;     // the pass that last laid it out (not from the cache)
        bool fresh = false;     // laid out, or its scroll moved, since its screen place was last worked out
        bool visit = false;     // something below is fresh: the walk that places nodes on screen goes down
        bool listed = false;    // in changed_ this pass
        bool moved = false;     // in moved_
        bool free = false;      // a slot remove() gave back
    };
    // Forgets what was computed for `id` and its ancestors.
    void invalidate(NodeId id);
    // Lets the walk that places nodes on screen reach `id`.
    void reach(NodeId id);
    std::vector<Node> nodes_;
    std::vector<NodeId> free_;
    std::vector<NodeId> changed_;
    std::vector<NodeId> moved_;  // absolute nodes whose insets alone changed
    std::uint64_t pass_ = 0;
    glm::vec2 viewport_{-1.0f};
    float scale_ = 0.0f;
    std::uint64_t measure_calls_ = 0;
    // The solver's working lists, kept from pass to pass so a settled layout allocates
    // nothing; a copy of the tree starts without them.
    struct SolverLists {
        std::vector<std::shared_ptr<void>> pool;  // one per depth of nested containers
        std::vector<NodeId> parents;
        SolverLists() = default;
        SolverLists(const SolverLists&) {}
        SolverLists& operator=(const SolverLists&) { return *this; }
    };
    SolverLists solver_lists_;
};

}  // namespace eng::ui
