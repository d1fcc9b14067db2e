#include "engine/log.h"
#include "engine/os.h"
#include "engine/ui.h"

#include <gtest/gtest.h>

#include "support/allocations.h"

using namespace eng::ui;

namespace {

// The UI font from the Debian package; only tests read it from disk.
std::shared_ptr<Font> mono() {
    static std::shared_ptr<Font> font = [] {
        auto bytes = eng::os::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
        EXPECT_TRUE(bytes.ok());
        auto f = Font::from_bytes(std::vector<std::uint8_t>(bytes->begin(), bytes->end()));
        EXPECT_TRUE(f.ok());
        return f.ok() ? *f : nullptr;
    }();
    return font;
}

std::string line_text(const TextLayout& l, std::size_t i) {
    std::u32string s;
    for (std::size_t g = 0; g < l.lines[i].glyph_count; ++g) s.push_back(l.glyphs[l.lines[i].first_glyph + g].cp);
    std::string out;
    for (char32_t c : s) out.push_back(c < 128 ? char(c) : '?');
    return out;
}

}  // namespace

TEST(UiText, FontFromBytesKnowsItsGlyphsAndMetrics) {
    auto font = mono();
    ASSERT_TRUE(font);
    for (char32_t c : {U'A', U'\u00e9', U'\u2122', U'\u20ac', U'\u00df'}) EXPECT_TRUE(font->has_glyph(c)) << int(c);
    // Monospaced: every advance is the same, about 0.6 em.
    EXPECT_FLOAT_EQ(font->advance(U'M', 20), font->advance(U'i', 20));
    EXPECT_NEAR(font->advance(U'M', 20), 12.04f, 0.05f);
    EXPECT_NEAR(font->ascent(20) + font->descent(20), 23.3f, 0.2f);

    EXPECT_FALSE(Font::from_bytes({1, 2, 3, 4}).ok());
    EXPECT_FALSE(Font::from_bytes({}).ok());

    EXPECT_EQ(decode_utf8("a\xc3\xa9\xe2\x84\xa2\xe2\x82\xac"), U"a\u00e9\u2122\u20ac");
    EXPECT_EQ(decode_utf8("a\xff" "b\xc3"), U"a\uFFFDb\uFFFD");
}

TEST(UiText, WrapsAtWordsNoWrapKeepsLinesAndLongWordsBreak) {
    auto font = mono();
    ASSERT_TRUE(font);
    TextStyle st;
    st.size = 10.0f;
    const float ch = font->advance(U'x', 10.0f);

    struct Case {
        const char* text;
        std::optional<float> max_chars;
        LineBreak mode;
        std::vector<std::string> lines;
    };
    for (const Case& c : {
             Case{"hello world foo", std::nullopt, LineBreak::WordBoundary, {"helloworldfoo"}},
             Case{"hello world foo", 11.0f, LineBreak::WordBoundary, {"helloworld", "foo"}},
             Case{"hello world foo", 10.0f, LineBreak::WordBoundary, {"hello", "worldfoo"}},
             Case{"hello world foo", 8.0f, LineBreak::WordBoundary, {"hello", "world", "foo"}},
             Case{"hello world foo", 5.0f, LineBreak::NoWrap, {"helloworldfoo"}},
             Case{"one\ntwo three", 100.0f, LineBreak::NoWrap, {"one", "twothree"}},
             Case{"a\n\nb", std::nullopt, LineBreak::WordBoundary, {"a", "", "b"}},
             Case{"abcdefghij", 4.0f, LineBreak::WordBoundary, {"abcd", "efgh", "ij"}},
             Case{"ab abcdefgh", 4.0f, LineBreak::WordBoundary, {"ab", "abcd", "efgh"}},
             Case{"", 4.0f, LineBreak::WordBoundary, {""}},
         }) {
        st.line_break = c.mode;
        const std::optional<float> max = c.max_chars ? std::optional<float>(*c.max_chars * ch) : std::nullopt;
        const TextLayout l = layout_text(*font, c.text, st, max);
        std::vector<std::string> got;
        for (std::size_t i = 0; i < l.lines.size(); ++i) got.push_back(line_text(l, i));
        EXPECT_EQ(got, c.lines) << c.text;
        EXPECT_NEAR(l.size.y, 12.0f * float(c.lines.size()), 0.001f) << c.text;
        if (max && c.mode == LineBreak::WordBoundary) {
            EXPECT_LE(l.size.x, *max + 0.01f) << c.text;
        }
    }

    // Trailing spaces do not widen a line; spaces inside it do.
    st.line_break = LineBreak::WordBoundary;
    const TextLayout spaced = layout_text(*font, "ab  cd   ", st);
    EXPECT_NEAR(spaced.size.x, 6 * ch, 0.001f);
    EXPECT_NEAR(spaced.glyphs[2].origin.x, 4 * ch, 0.001f);
    EXPECT_NEAR(min_content_width(*font, "a bbbb cc", st), 4 * ch, 0.001f);
}

TEST(UiText, JustificationBoldAndWidthMoveTheGlyphs) {
    auto font = mono();
    ASSERT_TRUE(font);
    TextStyle st;
    st.size = 10.0f;
    const float ch = font->advance(U'x', 10.0f);
    struct Case {
        Justify justify;
        float first_x_of_line1;  // "ab" in a box 10 characters wide
        float c_x;               // where "cd" starts on line 0 ("a b cd")
    };
    for (const Case& c : {Case{Justify::Left, 0, 4}, Case{Justify::Center, 4, 4}, Case{Justify::Right, 8, 4},
                          Case{Justify::Justified, 0, 8}}) {
        st.justify = c.justify;
        const TextLayout l = layout_text(*font, "a b cd ab", st, 8 * ch, 10 * ch);
        ASSERT_EQ(l.lines.size(), 2u);
        const float shift = c.justify == Justify::Center ? 2 * ch : c.justify == Justify::Right ? 4 * ch : 0;
        EXPECT_NEAR(l.glyphs[l.lines[0].first_glyph].origin.x, shift, 0.001f) << int(c.justify);
        EXPECT_NEAR(l.glyphs[2].origin.x, c.c_x * ch + shift, 0.001f) << int(c.justify);
        EXPECT_NEAR(l.glyphs[l.lines[1].first_glyph].origin.x, c.first_x_of_line1 * ch, 0.001f) << int(c.justify);
    }
    TextStyle wide = st;
    wide.justify = Justify::Left;
    wide.width = 1.5f;
    EXPECT_NEAR(layout_text(*font, "abcd", wide).size.x, 6 * ch, 0.001f);
    TextStyle bold = wide;
    bold.width = 1.0f;
    bold.bold = true;
    EXPECT_GT(layout_text(*font, "abcd", bold).size.x, 4 * ch);
}

TEST(UiText, TextNodesSizeThemselvesInTheLayout) {
    auto font = mono();
    ASSERT_TRUE(font);
    TextStyle st;
    st.size = 10.0f;
    const float ch = font->advance(U'x', 10.0f);
    LayoutTree t;
    Style col;
    col.width = Val::px(10 * ch + 8);
    col.padding = UiRect::all(Val::px(4));
    col.flex_direction = FlexDirection::Column;
    const NodeId root = t.add(col);
    const NodeId text = t.add();
    t.add_child(root, text);
    t.set_measure(text, text_measure(font, "several words of text", st));
    const NodeId label = t.add();
    t.add_child(root, label);
    t.set_measure(label, text_measure(font, "OK", st));
    t.compute(root, {800, 600});
    EXPECT_NEAR(t.layout(text).size.x, 10 * ch, 0.01f);
    EXPECT_NEAR(t.layout(text).size.y, 36.0f, 0.01f);  // "several" / "words of" / "text"
    EXPECT_NEAR(t.layout(root).size.y, 36.0f + 12.0f + 8.0f, 0.01f);

    // In a row the label keeps its natural width.
    Style row;
    row.align_items = AlignItems::Start;
    const NodeId r2 = t.add(row);
    const NodeId l2 = t.add();
    t.add_child(r2, l2);
    t.set_measure(l2, text_measure(font, "Resume game", st));
    t.compute(r2, {800, 600});
    EXPECT_NEAR(t.layout(l2).size.x, 11 * ch, 0.01f);
    EXPECT_NEAR(t.layout(l2).size.y, 12.0f, 0.01f);
}

TEST(UiText, AtlasRasterizesOnceGrowsAndKeepsGlyphsInPlace) {
    auto font = mono();
    ASSERT_TRUE(font);
    GlyphAtlas atlas(64, 256);
    TextStyle st;
    st.size = 24.0f;
    const AtlasGlyph* a = atlas.glyph(*font, U'A', st);
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->rect.width, 5u);
    EXPECT_GT(a->rect.height, 10u);
    EXPECT_LT(a->offset.y, -10.0f);  // the bitmap's top is above the baseline
    int inked = 0;
    for (std::uint32_t y = 0; y < a->rect.height; ++y)
        for (std::uint32_t x = 0; x < a->rect.width; ++x) inked += atlas.image().pixel(a->rect.x + x, a->rect.y + y)[3] > 128;
    EXPECT_GT(inked, 20);
    const eng::Picture first = atlas.image().sub_rect(a->rect);
    EXPECT_EQ(atlas.glyph(*font, U'A', st), a);  // cached
    const auto v = atlas.version();
    EXPECT_EQ(atlas.glyph(*font, U' ', st)->rect.width, 0u);
    EXPECT_EQ(atlas.version(), v);

    TextStyle bold = st;
    bold.bold = true;
    const AtlasGlyph* b = atlas.glyph(*font, U'A', bold);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(b->rect.width, a->rect.width + 1);

    for (char32_t c = U'a'; c <= U'z'; ++c) ASSERT_NE(atlas.glyph(*font, c, st), nullptr);
    EXPECT_GT(atlas.image().width, 64u);
    EXPECT_EQ(atlas.image().sub_rect(a->rect).pixels, first.pixels);  // unmoved by growing
    EXPECT_NE(atlas.glyph(*font, U'\u20ac', st), nullptr);

    // Past its largest size the atlas refuses new glyphs and says so once.
    eng::LogCapture cap;
    int refused = 0;
    for (int size = 30; size < 90; ++size) {
        TextStyle big = st;
        big.size = float(size);
        refused += atlas.glyph(*font, U'W', big) == nullptr;
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(cap.records().size(), 1u);
    EXPECT_TRUE(cap.contains(eng::LogLevel::Warn, "atlas is full"));
    EXPECT_LE(atlas.image().width, 256u);
}

TEST(UiText, AtlasTakesNoMemoryForNewGlyphsAndKeepsThemWhereTheyWere) {
    // A new letter or size in play (a notice, a bigger title) is a glyph the atlas has room
    // for; far past that room it takes more, and what it handed out stays where it was.
    auto font = mono();
    ASSERT_TRUE(font);
    GlyphAtlas atlas(2048, 4096);
    TextStyle st;
    st.size = 12.0f;
    const AtlasGlyph* a = atlas.glyph(*font, U'A', st);
    ASSERT_NE(a, nullptr);
    const AtlasGlyph first = *a;
    const std::uint64_t before = test::heap_allocations();
    for (int size = 13; size < 25; ++size) {
        st.size = float(size);
        for (char32_t c = U'a'; c <= U'z'; ++c) ASSERT_NE(atlas.glyph(*font, c, st), nullptr);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(atlas.image().width, 2048u);  // so no growing image took memory either
    // Thousands more: the table and the glyphs' blocks grow, the first glyph stays put.
    for (int size = 25; size < 60; ++size) {
        st.size = float(size) * 0.25f;
        for (char32_t c = U'!'; c <= U'~'; ++c) (void)atlas.glyph(*font, c, st);
    }
    EXPECT_GT(atlas.glyph_count(), 3000u);
    st.size = 12.0f;
    EXPECT_EQ(atlas.glyph(*font, U'A', st), a);
    EXPECT_EQ(a->rect.x, first.rect.x);
    EXPECT_EQ(a->rect.y, first.rect.y);
    EXPECT_EQ(a->rect.width, first.rect.width);
    EXPECT_EQ(a->offset, first.offset);
}

TEST(UiText, AClearedAtlasStartsAgainAtItsSize) {
    auto font = mono();
    ASSERT_TRUE(font);
    GlyphAtlas atlas(64, 128);
    eng::LogCapture cap;
    TextStyle st;
    for (int size = 20; size < 60 && !atlas.overflowed(); ++size) {
        st.size = float(size);
        (void)atlas.glyph(*font, U'M', st);
    }
    ASSERT_TRUE(atlas.overflowed());
    const auto v = atlas.version();
    atlas.clear();
    EXPECT_FALSE(atlas.overflowed());
    EXPECT_EQ(atlas.glyph_count(), 0u);
    EXPECT_GT(atlas.version(), v);
    EXPECT_EQ(atlas.image().width, 128u);
    EXPECT_NE(atlas.glyph(*font, U'M', st), nullptr);
}

TEST(UiText, ACacheOfLayoutsAnswersWhatLayingOutAnswersEvenAsItForgets) {
    auto font = mono();
    ASSERT_TRUE(font);
    TextStyle bold;
    bold.bold = true;
    bold.size = 20.0f;
    TextStyle centred;
    centred.justify = Justify::Center;
    struct Ask {
        std::string text;
        TextStyle style;
        std::optional<float> max, box;
    };
    const std::vector<Ask> asks = {
        {"Money $120", {}, std::nullopt, std::nullopt},
        {"Money $120", bold, std::nullopt, std::nullopt},          // another style
        {"Money $120", {}, 40.0f, 40.0f},                          // another width
        {"two words here", centred, 60.0f, 90.0f},
        {"two words here", centred, 60.0f, 70.0f},                 // another box only
        {"", {}, 10.0f, std::nullopt},
    };
    // Three entries at most: later asks push the first ones out, and asking again brings them back.
    TextCache cache(3);
    for (int round = 0; round < 2; ++round)
        for (const Ask& a : asks) {
            const std::string copy = a.text;  // the cache keeps its own
            EXPECT_EQ(cache.layout(*font, copy, a.style, a.max, a.box), layout_text(*font, a.text, a.style, a.max, a.box))
                << a.text << ", round " << round;
            EXPECT_LE(cache.size(), 3u);
        }
    EXPECT_EQ(cache.min_content_width(*font, "two words here", centred),
              min_content_width(*font, "two words here", centred));
}

TEST(UiText, ATextThatGrowsLaysOutIntoTheRoomItHad) {
    // A clock or a counter whose text grows by a character at a time, up to a line's length.
    auto font = mono();
    ASSERT_TRUE(font);
    (void)layout_text(*font, "0123456789 ", {});  // the font learns the digits' advances
    TextLayouter layouter;
    TextLayout out;
    std::string text = "1";
    text.reserve(64);
    layouter.layout(out, *font, text, {}, 400.0f);
    const std::uint64_t before = test::heap_allocations();
    for (int i = 0; i < 40; ++i) {
        text.push_back(i % 5 == 4 ? ' ' : char('0' + i % 10));
        layouter.layout(out, *font, text, {}, 400.0f);
    }
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(out, layout_text(*font, text, {}, 400.0f));
}

TEST(UiText, ALongLineThatChangesLaysOutIntoTheRoomItHad) {
    // A hint or a notice past a line's length, wrapped, whose words change to a few more.
    auto font = mono();
    ASSERT_TRUE(font);
    const std::string first(100, 'a'), second = "b " + std::string(60, 'c') + " " + std::string(56, 'd');
    (void)layout_text(*font, first + second, {});  // the font learns the letters' advances
    TextLayouter layouter;
    TextLayout out;
    layouter.layout(out, *font, first, {}, 400.0f);
    const std::uint64_t before = test::heap_allocations();
    layouter.layout(out, *font, second, {}, 400.0f);
    EXPECT_EQ(test::heap_allocations() - before, 0u);
    EXPECT_EQ(out, layout_text(*font, second, {}, 400.0f));
    EXPECT_GT(out.lines.size(), 1u);
}
