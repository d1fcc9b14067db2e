#include "engine/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>

using namespace eng::ui;

namespace {

struct Box {
    float x, y, w, h;
};

// A tree builder: node 0 is the root; `expect` lists boxes (screen position and
// size) for nodes 0, 1, 2, … in the order they were added.
struct Case {
    std::string name;
    std::function<void(LayoutTree&)> build;
    std::vector<Box> expect;
    glm::vec2 viewport{800.0f, 600.0f};
    float scale = 1.0f;
};

Style sized(Val w, Val h) {
    Style s;
    s.width = w;
    s.height = h;
    return s;
}

Style px(float w, float h) { return sized(Val::px(w), Val::px(h)); }

NodeId child(LayoutTree& t, NodeId parent, Style s) {
    const NodeId id = t.add(s);
    t.add_child(parent, id);
    return id;
}

// A leaf whose content is a fixed-size block of text-like width that wraps:
// `words` words of 10 x 10 px, wrapping at the available width.
MeasureFn words(int count) {
    return [count](std::optional<float> kw, std::optional<float>, Space aw, Space) {
        float max_w = 10.0f * float(count);
        if (kw) max_w = *kw;
        else if (aw.is_definite()) max_w = aw.value;
        else if (aw.kind == Space::Kind::MinContent) max_w = 10.0f;
        const int per_line = std::max(1, int(max_w / 10.0f));
        const int lines = (count + per_line - 1) / per_line;
        return Measured{{10.0f * float(std::min(count, per_line)), 10.0f * float(lines)}, 8.0f};
    };
}

void run(const Case& c) {
    LayoutTree t;
    c.build(t);
    t.compute(NodeId(0), c.viewport, c.scale);
    ASSERT_EQ(c.expect.size(), t.size()) << c.name;
    for (std::size_t i = 0; i < c.expect.size(); ++i) {
        const NodeLayout& l = t.layout(NodeId(i));
        const Box& e = c.expect[i];
        EXPECT_NEAR(l.position.x, e.x, 0.01f) << c.name << " node " << i << " x";
        EXPECT_NEAR(l.position.y, e.y, 0.01f) << c.name << " node " << i << " y";
        EXPECT_NEAR(l.size.x, e.w, 0.01f) << c.name << " node " << i << " w";
        EXPECT_NEAR(l.size.y, e.h, 0.01f) << c.name << " node " << i << " h";
    }
}

}  // namespace

TEST(UiLayout, RowsColumnsAndAlignment) {
    const Case cases[] = {
        {"row of fixed boxes",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(300, 100));
             child(t, r, px(50, 20));
             child(t, r, px(60, 30));
         },
         {{0, 0, 300, 100}, {0, 0, 50, 20}, {50, 0, 60, 30}}},
        {"column stretches width by default",
         [](LayoutTree& t) {
             Style s = px(200, 300);
             s.flex_direction = FlexDirection::Column;
             const NodeId r = t.add(s);
             child(t, r, sized(Auto, Val::px(40)));
             child(t, r, sized(Auto, Val::px(60)));
         },
         {{0, 0, 200, 300}, {0, 0, 200, 40}, {0, 40, 200, 60}}},
        {"row stretches height and centers on the main axis",
         [](LayoutTree& t) {
             Style s = px(300, 100);
             s.justify_content = JustifyContent::Center;
             const NodeId r = t.add(s);
             child(t, r, sized(Val::px(100), Auto));
         },
         {{0, 0, 300, 100}, {100, 0, 100, 100}}},
        {"align items center and end",
         [](LayoutTree& t) {
             Style s = px(300, 100);
             s.align_items = AlignItems::Center;
             const NodeId r = t.add(s);
             child(t, r, px(10, 20));
             Style e = px(10, 20);
             e.align_self = AlignSelf::End;
             child(t, r, e);
         },
         {{0, 0, 300, 100}, {0, 40, 10, 20}, {10, 80, 10, 20}}},
        {"space between, around and evenly",
         [](LayoutTree& t) {
             Style col = px(300, 300);
             col.flex_direction = FlexDirection::Column;
             const NodeId r = t.add(col);
             for (JustifyContent j :
                  {JustifyContent::SpaceBetween, JustifyContent::SpaceAround, JustifyContent::SpaceEvenly}) {
                 Style row = px(300, 100);
                 row.justify_content = j;
                 const NodeId line = child(t, r, row);
                 child(t, line, px(50, 10));
                 child(t, line, px(50, 10));
             }
         },
         {{0, 0, 300, 300},
          {0, 0, 300, 100}, {0, 0, 50, 10}, {250, 0, 50, 10},
          {0, 100, 300, 100}, {50, 100, 50, 10}, {200, 100, 50, 10},
          {0, 200, 300, 100}, {66.67f, 200, 50, 10}, {183.33f, 200, 50, 10}}},
        {"row reverse and justify end",
         [](LayoutTree& t) {
             Style s = px(300, 50);
             s.flex_direction = FlexDirection::RowReverse;
             const NodeId r = t.add(s);
             child(t, r, px(50, 10));
             child(t, r, px(60, 10));
         },
         {{0, 0, 300, 50}, {250, 0, 50, 10}, {190, 0, 60, 10}}},
        {"auto margins center one item",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(300, 100));
             Style c = px(100, 20);
             c.margin = UiRect::all(Auto);
             child(t, r, c);
         },
         {{0, 0, 300, 100}, {100, 40, 100, 20}}},
        {"baseline alignment lines up text",
         [](LayoutTree& t) {
             Style s = px(300, 100);
             s.align_items = AlignItems::Baseline;
             const NodeId r = t.add(s);
             Style big;
             big.padding.top = Val::px(12);
             const NodeId a = child(t, r, big);
             t.set_measure(a, words(1));
             const NodeId b = child(t, r, Style{});
             t.set_measure(b, words(1));
         },
         {{0, 0, 300, 100}, {0, 0, 10, 22}, {10, 12, 10, 10}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, BaselinesComeFromTheFirstLineOfContent) {
    // The words leaf's baseline is 8 from its top; padded by 12 on top it is 20.
    auto baseline_row = [](LayoutTree& t) {
        Style s = px(300, 100);
        s.align_items = AlignItems::Baseline;
        return t.add(s);
    };
    auto padded_text = [](LayoutTree& t, NodeId parent, float pad) {
        Style s;
        s.padding.top = Val::px(pad);
        t.set_measure(child(t, parent, s), words(1));
    };
    const Case cases[] = {
        {"a fixed 30 x 40 box's baseline is its text's 8, not its bottom 40: it moves down 20 - 8",
         [=](LayoutTree& t) {
             const NodeId r = baseline_row(t);
             t.set_measure(child(t, child(t, r, px(30, 40)), Style{}), words(1));
             padded_text(t, r, 12);
         },
         {{0, 0, 300, 100}, {0, 12, 30, 40}, {0, 12, 10, 40}, {30, 0, 10, 22}}},
        {"a fixed 20 x 30 text's baseline is its first line's 8, not its bottom 30",
         [=](LayoutTree& t) {
             const NodeId r = baseline_row(t);
             t.set_measure(child(t, r, px(20, 30)), words(1));
             padded_text(t, r, 12);
         },
         {{0, 0, 300, 100}, {0, 12, 20, 30}, {20, 0, 10, 22}}},
        {"a column's baseline is its first item's bottom at 10, not the item's width 50",
         [=](LayoutTree& t) {
             const NodeId r = baseline_row(t);
             Style col;
             col.flex_direction = FlexDirection::Column;
             child(t, child(t, r, col), px(50, 10));
             padded_text(t, r, 12);
         },
         {{0, 0, 300, 100}, {0, 10, 50, 10}, {0, 10, 50, 10}, {50, 0, 10, 22}}},
        {"a row's baseline is its baseline-aligned item's 5 + 8 = 13, not its first item's bottom 30",
         [=](LayoutTree& t) {
             const NodeId r = baseline_row(t);
             Style inner;
             inner.align_items = AlignItems::Start;
             const NodeId x = child(t, r, inner);
             child(t, x, px(10, 30));
             Style aligned;
             aligned.align_self = AlignSelf::Baseline;
             aligned.margin.top = Val::px(5);
             t.set_measure(child(t, x, aligned), words(1));
             padded_text(t, r, 20);  // baseline 28: the row moves down 28 - 13
         },
         {{0, 0, 300, 100}, {0, 15, 20, 30}, {0, 15, 10, 30}, {10, 20, 10, 10}, {20, 0, 10, 30}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, GrowShrinkBasisAndMinMax) {
    const Case cases[] = {
        {"grow shares the free space by factor",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(400, 50));
             Style a = sized(Val::px(100), Auto);
             a.flex_grow = 1;
             child(t, r, a);
             Style b = sized(Val::px(100), Auto);
             b.flex_grow = 3;
             child(t, r, b);
         },
         {{0, 0, 400, 50}, {0, 0, 150, 50}, {150, 0, 250, 50}}},
        {"shrink is weighted by the basis",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(300, 50));
             child(t, r, sized(Val::px(100), Auto));
             child(t, r, sized(Val::px(300), Auto));
         },
         {{0, 0, 300, 50}, {0, 0, 75, 50}, {75, 0, 225, 50}}},
        {"max width freezes a growing item and the rest takes over",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(400, 50));
             Style a;
             a.flex_grow = 1;
             a.max_width = Val::px(50);
             child(t, r, a);
             Style b;
             b.flex_grow = 1;
             child(t, r, b);
         },
         {{0, 0, 400, 50}, {0, 0, 50, 50}, {50, 0, 350, 50}}},
        {"shrinking weighs both boxes by their basis",
         [](LayoutTree& t) {
             Style s = px(100, 100);
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             child(t, r, px(70, 10));
             const NodeId text = child(t, r, Style{});
             t.set_measure(text, words(6));
         },
         {{0, 0, 100, 100}, {0, 0, 53.846f, 10}, {53.846f, 0, 46.154f, 20}}},
        {"min width stops shrinking",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(200, 50));
             Style a = sized(Val::px(200), Auto);
             a.min_width = Val::px(150);
             child(t, r, a);
             child(t, r, sized(Val::px(200), Auto));
         },
         {{0, 0, 200, 50}, {0, 0, 150, 50}, {150, 0, 50, 50}}},
        {"basis beats width, zero shrink overflows",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(100, 50));
             Style a = sized(Val::px(10), Auto);
             a.flex_basis = Val::px(80);
             a.flex_shrink = 0;
             child(t, r, a);
             Style b = sized(Val::px(80), Auto);
             b.flex_shrink = 0;
             child(t, r, b);
         },
         {{0, 0, 100, 50}, {0, 0, 80, 50}, {80, 0, 80, 50}}},
        {"text shrinks to its longest word and wraps taller",
         [](LayoutTree& t) {
             Style s = px(100, 100);
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             Style fixed = px(70, 10);
             fixed.flex_shrink = 0;
             child(t, r, fixed);
             const NodeId text = child(t, r, Style{});
             t.set_measure(text, words(6));
         },
         {{0, 0, 100, 100}, {0, 0, 70, 10}, {70, 0, 30, 20}}},
        {"fit content: an auto root hugs its children",
         [](LayoutTree& t) {
             Style s;
             s.padding = UiRect::all(Val::px(5));
             s.column_gap = Val::px(4);
             const NodeId r = t.add(s);
             child(t, r, px(20, 30));
             child(t, r, px(20, 10));
         },
         {{0, 0, 54, 40}, {5, 5, 20, 30}, {29, 5, 20, 10}}},
        {"min and max on an auto container",
         [](LayoutTree& t) {
             Style s;
             s.min_width = Val::px(100);
             s.max_height = Val::px(15);
             const NodeId r = t.add(s);
             child(t, r, px(20, 30));
         },
         {{0, 0, 100, 15}, {0, 0, 20, 30}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, SpacingFallsBackToStartWhenItemsOverflow) {
    const Case cases[] = {
        {"free space 100 - 140 = -40 < 0: space-evenly falls back to start",
         [](LayoutTree& t) {
             Style s = px(100, 50);
             s.justify_content = JustifyContent::SpaceEvenly;
             const NodeId r = t.add(s);
             for (int i = 0; i < 2; ++i) {
                 Style c = px(70, 10);
                 c.flex_shrink = 0;
                 child(t, r, c);
             }
         },
         {{0, 0, 100, 50}, {0, 0, 70, 10}, {70, 0, 70, 10}}},
        {"free space 100 - 140 = -40 < 0: space-around falls back to start",
         [](LayoutTree& t) {
             Style s = px(100, 50);
             s.justify_content = JustifyContent::SpaceAround;
             const NodeId r = t.add(s);
             for (int i = 0; i < 2; ++i) {
                 Style c = px(70, 10);
                 c.flex_shrink = 0;
                 child(t, r, c);
             }
         },
         {{0, 0, 100, 50}, {0, 0, 70, 10}, {70, 0, 70, 10}}},
        {"two 40 px lines in 50: free -30 < 0, align-content space-around and space-evenly start at 0",
         [](LayoutTree& t) {
             Style col = px(250, 50);
             const NodeId r = t.add(col);
             for (AlignContent a : {AlignContent::SpaceAround, AlignContent::SpaceEvenly}) {
                 Style s = px(100, 50);
                 s.flex_wrap = FlexWrap::Wrap;
                 s.align_content = a;
                 const NodeId w = child(t, r, s);
                 child(t, w, px(80, 40));
                 child(t, w, px(80, 40));
             }
         },
         {{0, 0, 250, 50},
          {0, 0, 100, 50}, {0, 0, 80, 40}, {0, 40, 80, 40},
          {100, 0, 100, 50}, {100, 0, 80, 40}, {100, 40, 80, 40}}},
        {"cross free 20 - 40 = -20 < 0: the auto top margin is 0, the bottom one takes the rest",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(100, 20));
             Style c = px(10, 40);
             c.margin.top = c.margin.bottom = Auto;
             child(t, r, c);
             Style d = px(10, 40);
             d.margin.top = Auto;
             child(t, r, d);
         },
         {{0, 0, 100, 20}, {0, 0, 10, 40}, {10, 0, 10, 40}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, AutoSizedRootsAndAbsoluteBoxesShrinkToFit) {
    const Case cases[] = {
        {"root width min(max-content 60, max(min-content 10, available 30)) = 30: the words wrap 3 a line",
         [](LayoutTree& t) { t.set_measure(t.add(), words(6)); },
         {{0, 0, 30, 20}},
         {30, 100}},
        {"root width min(max-content 60, max(min-content 10, available 5)) = 10: never below min-content",
         [](LayoutTree& t) { t.set_measure(t.add(), words(6)); },
         {{0, 0, 10, 60}},
         {5, 100}},
        {"absolute box: min(max-content 50, max(min-content 50, room 30)) = 50, not the room's 30",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(30, 100));
             Style a;
             a.position_type = PositionType::Absolute;
             child(t, child(t, r, a), px(50, 10));
         },
         {{0, 0, 30, 100}, {0, 0, 50, 10}, {0, 0, 50, 10}}},
        {"auto column height is its content 3 x 300 = 900, not the viewport's 600",
         [](LayoutTree& t) {
             Style s;
             s.flex_direction = FlexDirection::Column;
             const NodeId r = t.add(s);
             for (int i = 0; i < 3; ++i) child(t, r, px(50, 300));
         },
         {{0, 0, 50, 900}, {0, 0, 50, 300}, {0, 300, 50, 300}, {0, 600, 50, 300}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, AnAutoWidthWrappingRowFitsItsRoom) {
    // A wrapping row in a 100 px column that does not stretch it.
    auto wrapping = [](float item_w) {
        return [item_w](LayoutTree& t) {
            Style col = px(100, 100);
            col.flex_direction = FlexDirection::Column;
            col.align_items = AlignItems::Start;
            Style row;
            row.flex_wrap = FlexWrap::Wrap;
            const NodeId r = child(t, t.add(col), row);
            child(t, r, px(item_w, 10));
            child(t, r, px(item_w, 10));
        };
    };
    const Case cases[] = {
        {"min(max-content 120, max(min-content 60, room 100)) = 100, not the longest line's 60",
         wrapping(60),
         {{0, 0, 100, 100}, {0, 0, 100, 20}, {0, 0, 60, 10}, {0, 10, 60, 10}}},
        {"capped by max-content: min(60, max(30, 100)) = 60",
         wrapping(30),
         {{0, 0, 100, 100}, {0, 0, 60, 10}, {0, 0, 30, 10}, {30, 0, 30, 10}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, ATextClampedByMaxWidthWrapsAtThatWidth) {
    // In a column that does not stretch it, so its width comes from the text.
    auto clamped = [](float max_w, float pad) {
        return [=](LayoutTree& t) {
            Style col = px(100, 100);
            col.flex_direction = FlexDirection::Column;
            col.align_items = AlignItems::Start;
            Style s;
            s.max_width = Val::px(max_w);
            s.padding = UiRect::axes(Val::px(pad), Zero);
            t.set_measure(child(t, t.add(col), s), words(6));
        };
    };
    const Case cases[] = {
        {"max-width clamps 60 to 30; at 30 the six words wrap 3 a line: 20 tall",
         clamped(30, 0),
         {{0, 0, 100, 100}, {0, 0, 30, 20}}},
        {"max-width 44 with 2 + 2 padding leaves 40: 4 words a line, 2 lines",
         clamped(44, 2),
         {{0, 0, 100, 100}, {0, 0, 44, 20}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, TheFlexBaseSizeIgnoresTheItemsMinAndMax) {
    const Case cases[] = {
        {"base sizes 200 (max 100 ignored) and 100: free 150 - 300 = -150 shrinks them 2:1 to 100 and 50",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(150, 10));
             Style a = sized(Val::px(200), Auto);
             a.max_width = Val::px(100);
             child(t, r, a);
             child(t, r, sized(Val::px(100), Auto));
         },
         {{0, 0, 150, 10}, {0, 0, 100, 10}, {100, 0, 50, 10}}},
        {"text base 60 (max 30 ignored) and 90: free -50 shrinks the text to 40, over its max, so it freezes at 30 "
         "and the box takes 100 - 30 = 70",
         [](LayoutTree& t) {
             Style s = px(100, 20);
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             Style text;
             text.max_width = Val::px(30);
             t.set_measure(child(t, r, text), words(6));
             child(t, r, px(90, 10));
         },
         {{0, 0, 100, 20}, {0, 0, 30, 20}, {30, 0, 70, 10}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, UnitsPaddingBordersGapsAndScale) {
    const Case cases[] = {
        {"percent of the parent's content box, viewport units",
         [](LayoutTree& t) {
             Style s = px(400, 200);
             s.padding = UiRect::all(Val::px(10));
             s.border = UiRect::all(Val::px(5));
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             child(t, r, sized(Val::percent(50), Val::percent(100)));
             child(t, r, sized(Val::vw(10), Val::vh(10)));
             child(t, r, sized(Val::vmin(5), Val::vmax(5)));
         },
         {{0, 0, 400, 200}, {15, 15, 185, 170}, {200, 15, 80, 60}, {280, 15, 30, 40}}},
        {"per-side padding and margins",
         [](LayoutTree& t) {
             Style s = px(200, 100);
             s.padding = UiRect{Val::px(1), Val::px(2), Val::px(3), Val::px(4)};
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             Style c = px(10, 10);
             c.margin = UiRect{Val::px(5), Val::px(6), Val::px(7), Val::px(8)};
             child(t, r, c);
             child(t, r, px(10, 10));
         },
         {{0, 0, 200, 100}, {6, 10, 10, 10}, {22, 3, 10, 10}}},
        {"separate row and column gaps with wrapping",
         [](LayoutTree& t) {
             Style s = px(100, 200);
             s.flex_wrap = FlexWrap::Wrap;
             s.column_gap = Val::px(10);
             s.row_gap = Val::px(5);
             s.align_content = AlignContent::Start;
             const NodeId r = t.add(s);
             for (int i = 0; i < 5; ++i) child(t, r, px(30, 20));
         },
         {{0, 0, 100, 200}, {0, 0, 30, 20}, {40, 0, 30, 20}, {0, 25, 30, 20}, {40, 25, 30, 20}, {0, 50, 30, 20}}},
        {"wrapped lines share the free cross space equally",
         [](LayoutTree& t) {
             Style s = px(100, 100);
             s.flex_wrap = FlexWrap::Wrap;
             const NodeId r = t.add(s);
             child(t, r, px(60, 20));
             child(t, r, sized(Val::px(60), Auto));
         },
         {{0, 0, 100, 100}, {0, 0, 60, 20}, {0, 60, 60, 40}}},
        {"wrap reverse stacks lines from the bottom",
         [](LayoutTree& t) {
             Style s = px(100, 100);
             s.flex_wrap = FlexWrap::WrapReverse;
             s.align_content = AlignContent::Start;
             const NodeId r = t.add(s);
             child(t, r, px(60, 20));
             child(t, r, px(60, 30));
         },
         {{0, 0, 100, 100}, {0, 80, 60, 20}, {0, 50, 60, 30}}},
        {"UI scale multiplies pixels, not percentages",
         [](LayoutTree& t) {
             Style s = px(100, 50);
             s.padding = UiRect::all(Val::px(5));
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             child(t, r, px(10, 10));
             child(t, r, sized(Val::percent(50), Val::vh(10)));
         },
         {{0, 0, 200, 100}, {10, 10, 20, 20}, {30, 10, 90, 60}},
         {800, 600},
         2.0f},
        {"aspect ratio fills in the missing side",
         [](LayoutTree& t) {
             Style s = px(300, 300);
             s.align_items = AlignItems::Start;
             const NodeId r = t.add(s);
             Style a = sized(Val::px(100), Auto);
             a.aspect_ratio = 2.0f;
             child(t, r, a);
             Style b = sized(Auto, Val::px(30));
             b.aspect_ratio = 0.5f;
             child(t, r, b);
         },
         {{0, 0, 300, 300}, {0, 0, 100, 50}, {100, 0, 15, 30}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, PercentGapsResolveOnlyAgainstADefiniteSize) {
    const Case cases[] = {
        {"row gap 10% of an auto height is 0: 20 + 20 = 40 tall, the second at 20",
         [](LayoutTree& t) {
             Style s = sized(Val::px(100), Auto);
             s.flex_direction = FlexDirection::Column;
             s.row_gap = Val::percent(10);
             const NodeId r = t.add(s);
             child(t, r, px(50, 20));
             child(t, r, px(50, 20));
         },
         {{0, 0, 100, 40}, {0, 0, 50, 20}, {0, 20, 50, 20}}},
        {"column gap 10% of a fixed 200 px width is 20: the second starts at 50 + 20",
         [](LayoutTree& t) {
             Style s = px(200, 50);
             s.column_gap = Val::percent(10);
             const NodeId r = t.add(s);
             child(t, r, px(50, 20));
             child(t, r, px(50, 20));
         },
         {{0, 0, 200, 50}, {0, 0, 50, 20}, {70, 0, 50, 20}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, AColumnWrapSizesItsWidthFromItsLines) {
    auto column_wrap = [](Val max_h) {
        return [max_h](LayoutTree& t) {
            Style s;
            s.flex_direction = FlexDirection::Column;
            s.flex_wrap = FlexWrap::Wrap;
            s.max_height = max_h;
            const NodeId r = t.add(s);
            for (int i = 0; i < 3; ++i) child(t, r, px(20, 300));
        };
    };
    const Case cases[] = {
        {"an auto height does not wrap at the viewport's 600: one line 3 x 300 = 900 tall, 20 wide",
         column_wrap(Auto),
         {{0, 0, 20, 900}, {0, 0, 20, 300}, {0, 300, 20, 300}, {0, 600, 20, 300}}},
        {"max-height 500 wraps each item alone: three 20 px lines, 60 wide; height min(900, 500)",
         column_wrap(Val::px(500)),
         {{0, 0, 60, 500}, {0, 0, 20, 300}, {20, 0, 20, 300}, {40, 0, 20, 300}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, AbsoluteHiddenAndRelativeNodes) {
    const Case cases[] = {
        {"insets against the padding box, out of the flow",
         [](LayoutTree& t) {
             Style s = px(200, 200);
             s.border = UiRect::all(Val::px(5));
             s.padding = UiRect::all(Val::px(10));
             const NodeId r = t.add(s);
             Style a = px(50, 50);
             a.position_type = PositionType::Absolute;
             a.left = Val::px(10);
             a.top = Val::px(20);
             child(t, r, a);
             Style b = px(50, 50);
             b.position_type = PositionType::Absolute;
             b.right = Val::px(10);
             b.bottom = Val::px(10);
             child(t, r, b);
             Style full;
             full.position_type = PositionType::Absolute;
             full.left = full.right = full.top = full.bottom = Val::px(0);
             child(t, r, full);
             Style band = sized(Val::percent(22), Auto);  // a shine band: full height, a fifth wide
             band.position_type = PositionType::Absolute;
             band.top = band.bottom = Val::px(0);
             band.left = Val::percent(-40);
             child(t, r, band);
             child(t, r, px(30, 30));  // in the flow: starts at the content box
         },
         {{0, 0, 200, 200},
          {15, 25, 50, 50},
          {135, 135, 50, 50},
          {5, 5, 190, 190},
          {-71, 5, 41.8f, 190},
          {15, 15, 30, 30}}},
        {"display none takes no room, relative insets move after layout",
         [](LayoutTree& t) {
             const NodeId r = t.add(px(200, 50));
             Style hidden = px(50, 50);
             hidden.display = Display::None;
             const NodeId h = child(t, r, hidden);
             child(t, h, px(10, 10));
             Style moved = px(20, 20);
             moved.left = Val::px(5);
             moved.bottom = Val::px(3);
             child(t, r, moved);
             child(t, r, px(20, 20));
         },
         {{0, 0, 200, 50}, {0, 0, 0, 0}, {0, 0, 0, 0}, {5, -3, 20, 20}, {20, 0, 20, 20}}},
    };
    for (const Case& c : cases) run(c);

    LayoutTree t;
    const NodeId r = t.add(px(200, 50));
    Style hidden = px(50, 50);
    hidden.display = Display::None;
    const NodeId h = child(t, r, hidden);
    t.compute(r, {800, 600});
    EXPECT_TRUE(t.layout(r).displayed);
    EXPECT_FALSE(t.layout(h).displayed);
}

TEST(UiLayout, AnAbsoluteBoxWithoutInsetsSitsWhereItWouldAsTheOnlyItem) {
    // A 200 x 100 box with 10 px padding: a 180 x 80 content box from (10, 10),
    // and a 40 x 20 absolute box in it leaves 140 across and 60 down.
    auto container = [](std::function<void(Style&)> set) {
        return [set](LayoutTree& t) {
            Style s = px(200, 100);
            s.padding = UiRect::all(Val::px(10));
            set(s);
            const NodeId r = t.add(s);
            Style a = px(40, 20);
            a.position_type = PositionType::Absolute;
            child(t, r, a);
            child(t, r, px(30, 30));  // an item in the flow does not move it
        };
    };
    const Case cases[] = {
        {"justify center: 10 + 140 / 2; align end: 10 + 60",
         container([](Style& s) {
             s.justify_content = JustifyContent::Center;
             s.align_items = AlignItems::End;
         }),
         {{0, 0, 200, 100}, {80, 70, 40, 20}, {85, 60, 30, 30}}},
        {"row reverse starts at the right: 10 + 140",
         container([](Style& s) { s.flex_direction = FlexDirection::RowReverse; }),
         {{0, 0, 200, 100}, {150, 10, 40, 20}, {160, 10, 30, 30}}},
        {"wrap reverse starts at the bottom: 10 + 60; space-around centres a sole item: 10 + 70",
         container([](Style& s) {
             s.flex_wrap = FlexWrap::WrapReverse;
             s.justify_content = JustifyContent::SpaceAround;
             s.align_items = AlignItems::Start;
         }),
         {{0, 0, 200, 100}, {80, 70, 40, 20}, {85, 60, 30, 30}}},
        {"column: justify end moves it down 60, align center across 140 / 2",
         container([](Style& s) {
             s.flex_direction = FlexDirection::Column;
             s.justify_content = JustifyContent::End;
             s.align_items = AlignItems::Center;
         }),
         {{0, 0, 200, 100}, {80, 70, 40, 20}, {85, 60, 30, 30}}},
    };
    for (const Case& c : cases) run(c);
}

TEST(UiLayout, ScrollKeepsItsOffsetWithinTheContentAndClipsPerAxis) {
    LayoutTree t;
    Style list = px(100, 100);
    list.flex_direction = FlexDirection::Column;
    list.overflow = Overflow::scroll_y();
    list.border = UiRect::all(Val::px(2));
    const NodeId root = t.add(list);
    std::vector<NodeId> rows;
    for (int i = 0; i < 5; ++i) {
        Style row = sized(Auto, Val::px(40));
        row.flex_shrink = 0;
        rows.push_back(child(t, root, row));
    }
    Style clip_x = px(300, 10);
    clip_x.overflow.x = OverflowAxis::Clip;
    const NodeId inner = child(t, rows[0], clip_x);
    const NodeId deep = child(t, inner, px(500, 10));

    t.set_scroll(root, 50.0f);
    t.compute(root, {800, 600});
    EXPECT_FLOAT_EQ(t.layout(root).content_size.y, 200.0f);
    EXPECT_FLOAT_EQ(t.layout(root).scroll_y, 50.0f);
    EXPECT_FLOAT_EQ(t.layout(rows[0]).position.y, 2.0f - 50.0f);
    EXPECT_FLOAT_EQ(t.layout(rows[2]).position.y, 82.0f - 50.0f);
    EXPECT_FLOAT_EQ(t.layout(rows[2]).location.y, 82.0f);  // layout itself is not scrolled

    ASSERT_TRUE(t.layout(rows[0]).clip.has_value());
    const Rect c = *t.layout(rows[0]).clip;
    EXPECT_FLOAT_EQ(c.min.x, 2.0f);
    EXPECT_FLOAT_EQ(c.max.x, 98.0f);
    EXPECT_FLOAT_EQ(c.min.y, 2.0f);
    EXPECT_FLOAT_EQ(c.max.y, 98.0f);
    EXPECT_FALSE(t.layout(root).clip.has_value());
    // Clipping on x only narrows x; the ancestor's y limits still hold.
    const Rect d = *t.layout(deep).clip;
    EXPECT_FLOAT_EQ(d.min.x, 2.0f);
    EXPECT_FLOAT_EQ(d.max.x, 98.0f);
    EXPECT_FLOAT_EQ(d.max.y, 98.0f);

    t.set_scroll(root, 500.0f);
    t.compute(root, {800, 600});
    EXPECT_FLOAT_EQ(t.layout(root).scroll_y, 104.0f);  // 200 of content in 96 of room
    t.set_scroll(root, -20.0f);
    t.compute(root, {800, 600});
    EXPECT_FLOAT_EQ(t.layout(root).scroll_y, 0.0f);
}

TEST(UiLayout, SeveralRootsShareTheViewportAndNestedAutoSizesSettle) {
    LayoutTree t;
    Style screen = sized(Val::percent(100), Val::percent(100));
    screen.justify_content = JustifyContent::Center;
    screen.align_items = AlignItems::Center;
    const NodeId a = t.add(screen);
    Style panel;
    panel.flex_direction = FlexDirection::Column;
    panel.padding = UiRect::all(Val::px(8));
    panel.row_gap = Val::px(4);
    const NodeId p = child(t, a, panel);
    const NodeId t1 = child(t, p, Style{});
    t.set_measure(t1, words(3));
    const NodeId t2 = child(t, p, Style{});
    t.set_measure(t2, words(5));
    Style corner = px(10, 10);
    corner.left = Val::px(700);
    const NodeId b = t.add(corner);
    const NodeId roots[] = {a, b};
    t.compute(roots, {800, 600});
    EXPECT_FLOAT_EQ(t.layout(a).size.x, 800.0f);
    const NodeLayout& pl = t.layout(p);
    EXPECT_FLOAT_EQ(pl.size.x, 66.0f);  // widest text + padding
    EXPECT_FLOAT_EQ(pl.size.y, 40.0f);  // two lines, a gap and padding
    EXPECT_FLOAT_EQ(pl.position.x, 367.0f);
    EXPECT_FLOAT_EQ(pl.position.y, 280.0f);
    EXPECT_FLOAT_EQ(t.layout(t1).size.x, 50.0f);  // stretched across the column
    EXPECT_FLOAT_EQ(t.layout(t2).position.y, 280.0f + 8 + 10 + 4);
    EXPECT_FLOAT_EQ(t.layout(b).position.x, 700.0f);
}

TEST(UiLayout, RandomTreesGiveFiniteNonNegativeBoxes) {
    // A fixed stream of odd but legal styles: whatever the mix, layout answers
    // finite sizes that are never negative, and hidden subtrees stay hidden.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    auto pick = [&](int n) { return int(next() % std::uint64_t(n)); };
    auto val = [&]() -> Val {
        switch (pick(6)) {
            case 0: return Auto;
            case 1: return Val::px(float(pick(300)) - 20.0f);
            case 2: return Val::percent(float(pick(150)));
            case 3: return Val::vw(float(pick(50)));
            case 4: return Val::vh(float(pick(50)));
            default: return Zero;
        }
    };
    for (int round = 0; round < 150; ++round) {
        LayoutTree t;
        std::vector<NodeId> ids;
        const int count = 2 + pick(25);
        for (int i = 0; i < count; ++i) {
            Style s;
            s.display = pick(10) == 0 ? Display::None : Display::Flex;
            s.position_type = pick(6) == 0 ? PositionType::Absolute : PositionType::Relative;
            s.flex_direction = FlexDirection(pick(4));
            s.flex_wrap = FlexWrap(pick(3));
            s.justify_content = JustifyContent(pick(6));
            s.align_items = AlignItems(pick(5));
            s.align_self = AlignSelf(pick(6));
            s.align_content = AlignContent(pick(7));
            s.width = val();
            s.height = val();
            s.min_width = pick(3) == 0 ? val() : Auto;
            s.max_height = pick(3) == 0 ? val() : Auto;
            s.margin = UiRect::all(pick(3) == 0 ? val() : Zero);
            s.padding = UiRect::all(pick(3) == 0 ? val() : Zero);
            s.border = UiRect::all(pick(4) == 0 ? Val::px(float(pick(5))) : Zero);
            s.flex_grow = float(pick(3));
            s.flex_shrink = float(pick(3));
            s.flex_basis = pick(3) == 0 ? val() : Auto;
            s.row_gap = pick(3) == 0 ? val() : Zero;
            s.column_gap = pick(3) == 0 ? val() : Zero;
            if (pick(8) == 0) s.aspect_ratio = 0.5f + float(pick(4));
            s.overflow = pick(4) == 0 ? Overflow::scroll_y() : Overflow{};
            const NodeId id = t.add(s);
            if (pick(4) == 0) t.set_measure(id, words(1 + pick(12)));
            if (!ids.empty()) t.add_child(ids[std::size_t(pick(int(ids.size())))], id);
            ids.push_back(id);
        }
        t.set_scroll(ids[0], float(pick(200)));
        t.compute(ids[0], {800, 600}, 1.0f + float(pick(3)) * 0.5f);
        for (NodeId id : ids) {
            const NodeLayout& l = t.layout(id);
            ASSERT_TRUE(std::isfinite(l.size.x) && std::isfinite(l.size.y)) << "round " << round;
            ASSERT_TRUE(std::isfinite(l.position.x) && std::isfinite(l.position.y)) << "round " << round;
            ASSERT_GE(l.size.x, 0.0f) << "round " << round;
            ASSERT_GE(l.size.y, 0.0f) << "round " << round;
            if (t.parent(id) != no_node && !t.layout(t.parent(id)).displayed) {
                ASSERT_FALSE(l.displayed) << "round " << round;
            }
        }
    }
}

TEST(UiLayout, AKeptTreeMeasuresOnlyWhatChangedAndMatchesAFreshOne) {
    // Panels of labelled buttons; `changed` widens panel 1's padding and
    // lengthens panel 2's first label.
    auto build = [](LayoutTree& t, bool changed) {
        Style screen = px(400, 300);
        screen.flex_direction = FlexDirection::Column;
        const NodeId root = t.add(screen);
        for (int p = 0; p < 3; ++p) {
            Style panel;
            panel.flex_wrap = FlexWrap::Wrap;
            panel.padding = UiRect::all(Val::px(changed && p == 1 ? 9.0f : 4.0f));
            const NodeId pn = child(t, root, panel);
            for (int b = 0; b < 4; ++b) {
                Style button;
                button.padding = UiRect::all(Val::px(3));
                const NodeId label = child(t, child(t, pn, button), Style{});
                t.set_measure(label, words(changed && p == 2 && b == 0 ? 30 : 2 + b));
            }
        }
    };
    LayoutTree kept;
    build(kept, false);
    kept.compute(NodeId(0), {800, 600});
    const std::uint64_t first = kept.measure_calls();
    kept.compute(NodeId(0), {800, 600});
    EXPECT_EQ(kept.measure_calls(), first);  // nothing changed: nothing measured

    LayoutTree fresh;
    build(fresh, true);
    // The same changes made on the kept tree: panel 1's padding, panel 2's first label.
    const NodeId panel1 = kept.children(NodeId(0))[1];
    Style padded = kept.style(panel1);
    padded.padding = UiRect::all(Val::px(9));
    kept.set_style(panel1, padded);
    kept.set_style(panel1, padded);  // setting an equal style again changes nothing
    const NodeId label = kept.children(kept.children(kept.children(NodeId(0))[2])[0])[0];
    kept.set_measure(label, words(30));
    kept.compute(NodeId(0), {800, 600});
    EXPECT_GT(kept.measure_calls(), first);
    EXPECT_LT(kept.measure_calls() - first, first);  // panel 0's labels are not asked again
    ASSERT_EQ(kept.size(), fresh.size());
    fresh.compute(NodeId(0), {800, 600});
    for (NodeId id = 0; id < kept.size(); ++id) EXPECT_EQ(kept.layout(id), fresh.layout(id)) << "node " << id;

    // A new viewport lays everything out again.
    kept.compute(NodeId(0), {640, 480});
    fresh.compute(NodeId(0), {640, 480});
    for (NodeId id = 0; id < kept.size(); ++id) EXPECT_EQ(kept.layout(id), fresh.layout(id)) << "node " << id;
}

namespace {

// A small screen whose parts the kept-tree cases below change: a padded column with a
// wrapping row of labels, a panel that can be hidden, a scroller holding an absolute dot and
// scrolled past its end (so the dot's place decides how far it scrolls), and a second root.
struct Scene {
    int words = 4;            // the first label's
    bool second_label = true;
    int extra_labels = 0;
    float padding = 4.0f;     // the row's
    bool panel_shown = true;
    float box_width = 50.0f;  // inside the panel
    glm::vec2 dot{10.0f, 10.0f};
    std::optional<float> dot_right;  // with it the dot's width comes from its insets
    float item_height = 60.0f;  // the scroller's first item's
    float scroll = 500.0f;
    glm::vec2 viewport{800.0f, 600.0f};
};

// Node ids by role: root, row, label, second label, panel, box, scroller, two items, the
// dot, the other root; then the extra labels.
enum Role : std::size_t { RootR, RowR, LabelR, Label2R, PanelR, BoxR, ScrollerR, Item1R, Item2R, DotR, BarR, Roles };

Style row_style(float padding) {
    Style s;
    s.flex_wrap = FlexWrap::Wrap;
    s.padding = UiRect::all(Val::px(padding));
    return s;
}
Style panel_style(const Scene& s) {
    Style p;
    p.flex_direction = FlexDirection::Column;
    p.display = s.panel_shown ? Display::Flex : Display::None;
    return p;
}
Style dot_style(const Scene& s) {
    Style d = px(10, 10);
    d.position_type = PositionType::Absolute;
    d.left = Val::px(s.dot.x);
    d.top = Val::px(s.dot.y);
    if (s.dot_right) {
        d.width = Auto;
        d.right = Val::px(*s.dot_right);
    }
    return d;
}

std::vector<NodeId> build_scene(LayoutTree& t, const Scene& s) {
    std::vector<NodeId> ids(Roles, no_node);
    Style screen = px(400, 300);
    screen.flex_direction = FlexDirection::Column;
    screen.padding = UiRect::all(Val::px(4));
    ids[RootR] = t.add(screen);
    ids[RowR] = child(t, ids[RootR], row_style(s.padding));
    ids[LabelR] = child(t, ids[RowR], Style{});
    t.set_measure(ids[LabelR], words(s.words));
    if (s.second_label) {
        ids[Label2R] = child(t, ids[RowR], Style{});
        t.set_measure(ids[Label2R], words(3));
    }
    ids[PanelR] = child(t, ids[RootR], panel_style(s));
    ids[BoxR] = child(t, ids[PanelR], px(s.box_width, 20));
    Style scroller;
    scroller.height = Val::px(100);
    scroller.flex_direction = FlexDirection::Column;
    scroller.overflow = Overflow::scroll_y();
    ids[ScrollerR] = child(t, ids[RootR], scroller);
    t.set_scroll(ids[ScrollerR], s.scroll);
    ids[Item1R] = child(t, ids[ScrollerR], sized(Auto, Val::px(s.item_height)));
    ids[Item2R] = child(t, ids[ScrollerR], sized(Auto, Val::px(60)));
    ids[DotR] = child(t, ids[ScrollerR], dot_style(s));
    Style bar = sized(Val::percent(50), Val::px(10));
    bar.position_type = PositionType::Absolute;
    bar.bottom = Val::px(0);
    ids[BarR] = t.add(bar);
    for (int i = 0; i < s.extra_labels; ++i) {
        ids.push_back(child(t, ids[RowR], Style{}));
        t.set_measure(ids.back(), words(2));
    }
    return ids;
}

void compute_scene(LayoutTree& t, const std::vector<NodeId>& ids, const Scene& s) {
    const NodeId roots[] = {ids[RootR], ids[BarR]};
    t.compute(roots, s.viewport);
}

// One change made to the kept tree, and the scene it leads to.
struct Step {
    std::function<void(Scene&)> scene;
    std::function<void(LayoutTree&, std::vector<NodeId>&, const Scene&)> apply;
};

}  // namespace

TEST(UiLayout, AKeptTreeChangedStepByStepMatchesAFreshOneAndListsWhatMoved) {
    const auto set_style = [](Role r, Style (*style)(const Scene&)) {
        return [r, style](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) { t.set_style(ids[r], style(s)); };
    };
    const std::vector<std::pair<std::string, std::vector<Step>>> cases = {
        {"a label's text grows", {{[](Scene& s) { s.words = 30; },
                                   [](LayoutTree& t, std::vector<NodeId>& ids, const Scene&) {
                                       t.set_measure(ids[LabelR], words(30));
                                   }}}},
        {"a row's padding grows", {{[](Scene& s) { s.padding = 9.0f; },
                                    [](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) {
                                        t.set_style(ids[RowR], row_style(s.padding));
                                    }}}},
        {"a box widens", {{[](Scene& s) { s.box_width = 120.0f; },
                           [](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) {
                               t.set_style(ids[BoxR], px(s.box_width, 20));
                           }}}},
        {"a label is added", {{[](Scene& s) { s.extra_labels = 1; },
                               [](LayoutTree& t, std::vector<NodeId>& ids, const Scene&) {
                                   ids.push_back(child(t, ids[RowR], Style{}));
                                   t.set_measure(ids.back(), words(2));
                               }}}},
        {"a label is removed, then one added in its slot",
         {{[](Scene& s) { s.second_label = false; },
           [](LayoutTree& t, std::vector<NodeId>& ids, const Scene&) {
               t.remove(ids[Label2R]);
               ids[Label2R] = no_node;
           }},
          {[](Scene& s) { s.extra_labels = 1; },
           [](LayoutTree& t, std::vector<NodeId>& ids, const Scene&) {
               ids.push_back(child(t, ids[RowR], Style{}));
               t.set_measure(ids.back(), words(2));
           }}}},
        {"a panel is hidden and shown again",
         {{[](Scene& s) { s.panel_shown = false; }, set_style(PanelR, panel_style)},
          {[](Scene& s) { s.panel_shown = true; }, set_style(PanelR, panel_style)}}},
        {"an absolute dot moves past the scroller's content, twice",
         {{[](Scene& s) { s.dot = {200.0f, 150.0f}; }, set_style(DotR, dot_style)},
          {[](Scene& s) { s.dot = {30.0f, 20.0f}; }, set_style(DotR, dot_style)}}},
        {"an absolute dot takes its width from its insets",
         {{[](Scene& s) { s.dot_right = 40.0f; }, set_style(DotR, dot_style)},
          {[](Scene& s) { s.dot.x = 90.0f; }, set_style(DotR, dot_style)}}},
        {"a dot moves as the scroll is written and put back",
         {{[](Scene& s) { s.dot = {60.0f, 130.0f}; },
           [](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) {
               t.set_style(ids[DotR], dot_style(s));
               t.set_scroll(ids[ScrollerR], 0.0f);
               t.set_scroll(ids[ScrollerR], s.scroll);
           }}}},
        {"a dot moves as its scroller's item grows, so the scroller places it itself",
         {{[](Scene& s) {
               s.dot = {5.0f, 140.0f};
               s.item_height = 90.0f;
           },
           [](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) {
               t.set_style(ids[DotR], dot_style(s));
               t.set_style(ids[Item1R], sized(Auto, Val::px(s.item_height)));
           }}}},
        {"the scroller scrolls back", {{[](Scene& s) { s.scroll = 10.0f; },
                                        [](LayoutTree& t, std::vector<NodeId>& ids, const Scene& s) {
                                            t.set_scroll(ids[ScrollerR], s.scroll);
                                        }}}},
        {"the viewport shrinks", {{[](Scene& s) { s.viewport = {640.0f, 480.0f}; },
                                   [](LayoutTree&, std::vector<NodeId>&, const Scene&) {}}}},
    };
    for (const auto& [name, steps] : cases) {
        Scene scene;
        LayoutTree kept;
        std::vector<NodeId> ids = build_scene(kept, scene);
        compute_scene(kept, ids, scene);
        for (std::size_t step = 0; step < steps.size(); ++step) {
            const std::string where = name + ", step " + std::to_string(step + 1);
            std::vector<NodeLayout> before(kept.size());
            for (NodeId id = 0; id < kept.size(); ++id) before[id] = kept.layout(id);
            steps[step].scene(scene);
            steps[step].apply(kept, ids, scene);
            compute_scene(kept, ids, scene);

            LayoutTree fresh;
            const std::vector<NodeId> fresh_ids = build_scene(fresh, scene);
            compute_scene(fresh, fresh_ids, scene);
            ASSERT_EQ(ids.size(), fresh_ids.size()) << where;
            for (std::size_t r = 0; r < ids.size(); ++r) {
                ASSERT_EQ(ids[r] == no_node, fresh_ids[r] == no_node) << where;
                if (ids[r] != no_node) {
                    EXPECT_EQ(kept.layout(ids[r]), fresh.layout(fresh_ids[r])) << where << ", role " << r;
                }
            }
            // changed() lists every node whose layout moved and no other, each once.
            std::vector<NodeId> listed(kept.changed().begin(), kept.changed().end());
            std::sort(listed.begin(), listed.end());
            EXPECT_EQ(std::adjacent_find(listed.begin(), listed.end()), listed.end()) << where;
            for (NodeId id : ids) {
                if (id == no_node) continue;
                const bool moved = id >= before.size() || !(kept.layout(id) == before[id]);
                EXPECT_EQ(std::binary_search(listed.begin(), listed.end(), id), moved) << where << ", node " << id;
            }
        }
    }
}

TEST(UiLayout, MovingAnAbsoluteNodeMeasuresNothingAndLeavesItsSiblingsBe) {
    Scene scene;
    LayoutTree t;
    const std::vector<NodeId> ids = build_scene(t, scene);
    compute_scene(t, ids, scene);
    const std::uint64_t measured = t.measure_calls();
    scene.dot = {70.0f, 40.0f};
    t.set_style(ids[DotR], dot_style(scene));
    compute_scene(t, ids, scene);
    EXPECT_EQ(t.measure_calls(), measured);
    const std::vector<NodeId> listed(t.changed().begin(), t.changed().end());
    EXPECT_EQ(listed, std::vector<NodeId>{ids[DotR]});  // the scroller's extent and offset stay
}

namespace {

// The status column's shape: a column holding a wrapping row of chips (padding, a dot and a
// label each) and a sibling below it. Chips go away and come back as their counts move.
struct ChipColumn {
    bool shown[2] = {true, true};
    int words[2] = {2, 3};  // each chip's label
};

// Node ids: column, row, sibling, then each chip's box, dot and label.
enum ChipRole : std::size_t { ColumnC, RowC, BelowC, ChipC, DotC = ChipC + 2, LabelC = DotC + 2, ChipRoles = LabelC + 2 };

Style chip_style(bool shown) {
    Style c;
    c.padding = UiRect{Val::px(7), Val::px(10), Val::px(3), Val::px(3)};
    c.column_gap = Val::px(6);
    c.align_items = AlignItems::Center;
    c.display = shown ? Display::Flex : Display::None;
    return c;
}

std::vector<NodeId> build_chips(LayoutTree& t, const ChipColumn& s) {
    std::vector<NodeId> ids(ChipRoles, no_node);
    Style column;
    column.position_type = PositionType::Absolute;
    column.left = Val::px(14);
    column.top = Val::px(14);
    column.flex_direction = FlexDirection::Column;
    column.row_gap = Val::px(8);
    column.align_items = AlignItems::Start;
    column.max_width = Val::px(360);
    ids[ColumnC] = t.add(column);
    Style row;
    row.max_width = Val::px(300);
    row.row_gap = Val::px(5);
    row.column_gap = Val::px(20);
    row.flex_wrap = FlexWrap::Wrap;
    ids[RowC] = child(t, ids[ColumnC], row);
    for (std::size_t i = 0; i < 2; ++i) {
        ids[ChipC + i] = child(t, ids[RowC], chip_style(s.shown[i]));
        ids[DotC + i] = child(t, ids[ChipC + i], px(10, 10));
        ids[LabelC + i] = child(t, ids[ChipC + i], Style{});
        t.set_measure(ids[LabelC + i], words(s.words[i]));
    }
    ids[BelowC] = child(t, ids[ColumnC], chip_style(true));
    t.set_measure(child(t, ids[BelowC], Style{}), words(5));
    return ids;
}

}  // namespace

TEST(UiLayout, ChipsHiddenAndShownAgainLeaveNoStaleBoxes) {
    // Each step changes the kept tree and lays it out again, as the UI pass does frame by frame.
    using Change = std::function<void(ChipColumn&, LayoutTree&, const std::vector<NodeId>&)>;
    const auto show = [](std::size_t i, bool on) {
        return [i, on](ChipColumn& s, LayoutTree& t, const std::vector<NodeId>& ids) {
            s.shown[i] = on;
            t.set_style(ids[ChipC + i], chip_style(on));
        };
    };
    const auto retext = [](std::size_t i, int n) {
        return [i, n](ChipColumn& s, LayoutTree& t, const std::vector<NodeId>& ids) {
            s.words[i] = n;
            t.set_measure(ids[LabelC + i], words(n));
        };
    };
    const std::vector<std::pair<std::string, std::vector<Change>>> cases = {
        {"both hide, then come back", {show(0, false), show(1, false), show(0, true), show(1, true)}},
        {"both hide at once, the texts change while hidden, then both come back",
         {[&](ChipColumn& s, LayoutTree& t, const std::vector<NodeId>& ids) {
              show(0, false)(s, t, ids);
              show(1, false)(s, t, ids);
          },
          retext(0, 9), retext(1, 1), show(1, true), show(0, true), retext(0, 2)}},
        {"one hides and the other follows, twice",
         {show(1, false), show(0, false), show(0, true), show(0, false), show(1, true), show(0, true)}},
    };
    for (const auto& [name, changes] : cases) {
        ChipColumn scene;
        LayoutTree kept;
        const std::vector<NodeId> ids = build_chips(kept, scene);
        kept.compute(ids[ColumnC], {1600, 900});
        for (std::size_t step = 0; step < changes.size(); ++step) {
            const std::string where = name + ", step " + std::to_string(step + 1);
            std::vector<NodeLayout> before(kept.size());
            for (NodeId id = 0; id < kept.size(); ++id) before[id] = kept.layout(id);
            changes[step](scene, kept, ids);
            kept.compute(ids[ColumnC], {1600, 900});
            LayoutTree fresh;
            const std::vector<NodeId> fresh_ids = build_chips(fresh, scene);
            fresh.compute(fresh_ids[ColumnC], {1600, 900});
            // The UI pass hands on only what changed() lists.
            const std::span<const NodeId> listed = kept.changed();
            for (NodeId id = 0; id < kept.size(); ++id) {
                EXPECT_EQ(kept.layout(id), fresh.layout(id)) << where << ", node " << id;
                if (!(kept.layout(id) == before[id])) {
                    EXPECT_NE(std::ranges::find(listed, id), listed.end()) << where << ", node " << id;
                }
            }
            // What stands on screen: no hidden chip nor anything in it, every chip within the
            // row, and the sibling below the row.
            const Rect row = kept.layout(ids[RowC]).rect();
            for (std::size_t i = 0; i < 2; ++i) {
                for (ChipRole r : {ChipC, DotC, LabelC})
                    EXPECT_EQ(kept.layout(ids[r + i]).displayed, scene.shown[i]) << where << ", chip " << i;
                if (!scene.shown[i]) continue;
                const Rect chip = kept.layout(ids[ChipC + i]).rect();
                EXPECT_GE(chip.min.y, row.min.y) << where << ", chip " << i;
                EXPECT_LE(chip.max.y, row.max.y) << where << ", chip " << i;
            }
            EXPECT_GE(kept.layout(ids[BelowC]).rect().min.y, row.max.y) << where;
        }
    }
}
