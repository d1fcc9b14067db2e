// Sign lettering: the pixel font, fitting lines to a board, and the boxes built.
#include "landmarks/landmarks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>
#include <string>

using namespace landmarks;

namespace {

// Centre and half extents of box k as built by add_box (24 vertices each).
struct Box {
    glm::vec3 centre;
    glm::vec3 half;
};

Box box_at(const meshgen::MeshBuilder& m, std::size_t k) {
    glm::vec3 lo{1e9f}, hi{-1e9f};
    for (std::size_t v = 24 * k; v < 24 * (k + 1); ++v) {
        lo = glm::min(lo, m.positions[v]);
        hi = glm::max(hi, m.positions[v]);
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

std::string rows_text(char32_t c) {
    std::string out;
    for (const std::uint8_t row : glyph_rows(c)) {
        for (int k = 0; k < 5; ++k) out += (row & (0x10 >> k)) ? '#' : '.';
        out += '|';
    }
    return out;
}

meshgen::MeshBuilder build(const std::vector<SignLine>& lines, std::vector<glm::vec4> colours = {glm::vec4{1}}) {
    meshgen::MeshBuilder m;
    add_block_text(m, lines, glm::vec3{0.0f}, {1, 0, 0}, {0, 1, 0}, 0.5f, colours);
    return m;
}

}  // namespace

TEST(Landmarks, GlyphsMatchTheFontTable) {
    struct Case {
        char32_t c;
        const char* rows;
    };
    for (const Case& c : {
             Case{U'0', ".###.|#...#|#..##|#.#.#|##..#|#...#|.###.|"},
             Case{U'O', ".###.|#...#|#...#|#...#|#...#|#...#|.###.|"},
             Case{U'S', ".####|#....|#....|.###.|....#|....#|####.|"},
             Case{U'T', "#####|..#..|..#..|..#..|..#..|..#..|..#..|"},
             Case{U'P', "####.|#...#|#...#|####.|#....|#....|#....|"},
             Case{U'&', ".##..|#..#.|#.#..|.#...|#.#.#|#..#.|.##.#|"},
             Case{U'!', "..#..|..#..|..#..|..#..|..#..|.....|..#..|"},
             Case{U'Q', ".###.|#...#|#...#|#...#|#.#.#|#..#.|.##.#|"},
             Case{U'z', "#####|....#|...#.|..#..|.#...|#....|#####|"},
             Case{U'$', "..#..|.####|#.#..|.###.|..#.#|####.|..#..|"},
         })
        EXPECT_EQ(rows_text(c.c), c.rows) << static_cast<std::uint32_t>(c.c);
    // Blank: outside 33..90 (after folding a..z), and seven codes inside it.
    const std::string blank = ".....|.....|.....|.....|.....|.....|.....|";
    for (const char32_t c : {U' ', U'"', U'#', U'%', U'*', U';', U'=', U'@', U'[', U'_', U'~', U'\u00C4', U'\u4E2D'})
        EXPECT_EQ(rows_text(c), blank) << static_cast<std::uint32_t>(c);
    int lit_glyphs = 0;
    for (char32_t c = 33; c <= 90; ++c) lit_glyphs += rows_text(c) != blank;
    EXPECT_EQ(lit_glyphs, 51);
}

TEST(Landmarks, CharactersAreScalarValues) {
    // Width 6n - 1 gives cell 1 exactly when the line counts n characters.
    struct Case {
        const char* text;
        int characters;
    };
    for (const Case& c : {Case{"STOP", 4}, Case{"\xC3\x84pfel", 5}, Case{"\xE4\xB8\xAD", 1},
                          Case{"\xFF" "A", 2}, Case{"", 1}})
        EXPECT_FLOAT_EQ(sign_line_sizes({c.text}, 6.0f * c.characters - 1.0f, 10.0f)[0].cell_size, 1.0f) << c.text;
}

TEST(Landmarks, LinesFitTheWidthThenShrinkTogether) {
    EXPECT_TRUE(layout_sign_lines({}, 10, 10, 1).empty());
    // Widths first, capped by the largest cell.
    std::vector<SignLine> wide = layout_sign_lines({"AB", "ABCDE"}, 10, 100, 2);
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_FLOAT_EQ(wide[0].cell_size, 10.0f / 11.0f);
    EXPECT_FLOAT_EQ(wide[1].cell_size, 10.0f / 29.0f);
    EXPECT_EQ(wide[1].text, "ABCDE");
    // Too tall: both shrink by height / T.
    const float total = 7.0f * 10.0f / 11.0f + 9.5f * 10.0f / 29.0f;
    std::vector<SignLine> low = layout_sign_lines({"AB", "ABCDE"}, 10, 5, 2);
    EXPECT_FLOAT_EQ(low[0].cell_size, 10.0f / 11.0f * (5.0f / total));
    EXPECT_FLOAT_EQ(low[1].cell_size, 10.0f / 29.0f * (5.0f / total));
    // Exactly as tall as needed: unchanged. A short line keeps the cap.
    std::vector<SignLine> exact = layout_sign_lines({"I"}, 100, 7.0f * 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(exact[0].cell_size, 0.5f);
    // An empty line is sized as one character; characters, not bytes, count.
    EXPECT_FLOAT_EQ(sign_line_sizes({""}, 5, 10)[0].cell_size, 1.0f);
    EXPECT_FLOAT_EQ(sign_line_sizes({"\xC3\x84\xC3\x84"}, 11, 10)[0].cell_size, 1.0f);
    // The painted road word.
    std::vector<SignLine> stop = layout_sign_lines({"STOP"}, 2.3f, 1.0f, 0.11f);
    EXPECT_NEAR(stop[0].cell_size, 0.1f, 1e-6f);
    EXPECT_FLOAT_EQ(layout_sign_lines({"STOP"}, 5.0f, 1.0f, 0.11f)[0].cell_size, 0.11f);
}

TEST(Landmarks, CapitalIBuildsSevenRunBoxes) {
    const meshgen::MeshBuilder m = build({{"I", 1.0f}});
    ASSERT_EQ(m.positions.size(), 7u * 24u);
    const float widths[7] = {3, 1, 1, 1, 1, 1, 3};
    for (std::size_t r = 0; r < 7; ++r) {
        const Box b = box_at(m, r);
        EXPECT_NEAR(b.centre.x, 0.0f, 1e-5f) << r;
        EXPECT_NEAR(b.centre.y, 3.0f - static_cast<float>(r), 1e-5f) << r;
        EXPECT_NEAR(b.centre.z, 0.25f, 1e-5f) << r;
        EXPECT_NEAR(b.half.x, widths[r] * 0.5f, 1e-5f) << r;
        EXPECT_NEAR(b.half.y, 0.5f, 1e-5f) << r;
        EXPECT_NEAR(b.half.z, 0.25f, 1e-5f) << r;
    }
}

TEST(Landmarks, LinesStackAndCentreOnTheOrigin) {
    // Cells 1 and 0.5: T = 11.75; top rows centred at 5.375 and -2.625.
    const meshgen::MeshBuilder m = build({{"T", 1.0f}, {"T", 0.5f}});
    ASSERT_EQ(m.positions.size(), 14u * 24u);  // T: one run on top, one stem cell in six rows
    EXPECT_NEAR(box_at(m, 0).centre.y, 5.375f, 1e-5f);
    EXPECT_NEAR(box_at(m, 7).centre.y, -2.625f, 1e-5f);
    // Each line centred on its own: "AB" with cell 1 spans -5.5 .. 5.5.
    const meshgen::MeshBuilder ab = build({{"AB", 1.0f}});
    float lo = 1e9f, hi = -1e9f;
    for (const glm::vec3& p : ab.positions) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    EXPECT_NEAR(lo, -5.5f, 1e-5f);
    EXPECT_NEAR(hi, 5.5f, 1e-5f);
}

TEST(Landmarks, CaseBlanksAndColours) {
    EXPECT_EQ(build({{"Stop here", 0.2f}}).positions, build({{"STOP HERE", 0.2f}}).positions);
    EXPECT_TRUE(build({{"   ", 1.0f}}).positions.empty());
    EXPECT_TRUE(build({}).positions.empty());
    EXPECT_TRUE(build({{"A", 1.0f}}, {}).positions.empty());
    // An accented capital takes one character's room: "\u00C4I" puts the I at +3.
    const meshgen::MeshBuilder m = build({{"\xC3\x84I", 1.0f}});
    ASSERT_EQ(m.positions.size(), 7u * 24u);
    EXPECT_NEAR(box_at(m, 1).centre.x, 3.0f, 1e-5f);
    // Colours alternate line by line.
    const glm::vec4 red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    const meshgen::MeshBuilder c = build({{"-", 1.0f}, {"-", 1.0f}, {"-", 1.0f}}, {red, blue});
    ASSERT_EQ(c.positions.size(), 3u * 24u);
    EXPECT_EQ(c.colours[0], red);
    EXPECT_EQ(c.colours[24], blue);
    EXPECT_EQ(c.colours[48], red);
}

TEST(Landmarks, LettersStandOutTowardTheReader) {
    // Text read along +x with up along -z stands out toward +y (right x up).
    meshgen::MeshBuilder m;
    add_block_text(m, {{"I", 0.1f}}, glm::vec3{0.0f}, {1, 0, 0}, {0, 0, -1}, 0.004f, {glm::vec4{1}});
    ASSERT_FALSE(m.positions.empty());
    float ylo = 1e9f, yhi = -1e9f, ztop = 1e9f;
    for (const glm::vec3& p : m.positions) {
        ylo = std::min(ylo, p.y);
        yhi = std::max(yhi, p.y);
        ztop = std::min(ztop, p.z);
    }
    EXPECT_NEAR(ylo, 0.0f, 1e-6f);
    EXPECT_NEAR(yhi, 0.004f, 1e-6f);
    EXPECT_NEAR(ztop, -0.35f, 1e-6f);  // the top row toward -z
    // The first box's first face is +x of the box frame: its normal is +x in the world.
    EXPECT_NEAR(m.normals[0].x, 1.0f, 1e-5f);
}

// A far builder letters the very cells a near one lights, from fewer pieces: runs carried down
// the rows as one, thin lettering as its front faces alone and thick lettering still as boxes.
TEST(Landmarks, FarLetteringLightsTheSameCellsFromFewerTriangles) {
    const std::vector<SignLine> lines{{"HELLO, DORVEL 42", 1.0f}, {"MOOSE XING", 0.5f}};
    const std::vector<glm::vec4> colours{glm::vec4{1, 0, 0, 1}, glm::vec4{0, 0, 1, 1}};
    // Every piece's rectangle in x/y with its colour, `per` vertices a piece.
    struct Rect {
        glm::vec2 lo, hi;
        glm::vec4 colour;
    };
    const auto rects = [](const meshgen::MeshBuilder& m, std::size_t per) {
        std::vector<Rect> out;
        for (std::size_t v = 0; v + per <= m.positions.size(); v += per) {
            Rect r{glm::vec2{1e9f}, glm::vec2{-1e9f}, m.colours[v]};
            for (std::size_t k = v; k < v + per; ++k) {
                r.lo = glm::min(r.lo, glm::vec2(m.positions[k]));
                r.hi = glm::max(r.hi, glm::vec2(m.positions[k]));
            }
            out.push_back(r);
        }
        return out;
    };
    // The colour lighting the point, or none; no point is lit twice.
    const auto lit = [](const std::vector<Rect>& pieces, glm::vec2 p) {
        std::optional<glm::vec4> colour;
        for (const Rect& r : pieces)
            if (p.x > r.lo.x && p.x < r.hi.x && p.y > r.lo.y && p.y < r.hi.y) {
                EXPECT_FALSE(colour) << "lit twice at " << p.x << ", " << p.y;
                colour = r.colour;
            }
        return colour;
    };
    for (const float depth : {0.004f, 0.5f}) {
        meshgen::MeshBuilder near, far = meshgen::builder_of(meshgen::Detail::Far);
        add_block_text(near, lines, glm::vec3{0.0f}, {1, 0, 0}, {0, 1, 0}, depth, colours);
        add_block_text(far, lines, glm::vec3{0.0f}, {1, 0, 0}, {0, 1, 0}, depth, colours);
        const bool thin = depth < 0.05f;
        ASSERT_LT(far.indices.size() * (thin ? 8 : 2), near.indices.size()) << depth;
        const std::vector<Rect> a = rects(near, 24), b = rects(far, thin ? 4 : 24);
        std::size_t cells = 0;
        for (float y = -12.0f; y < 12.0f; y += 0.25f)
            for (float x = -50.0f; x < 50.0f; x += 0.25f) {
                const glm::vec2 p{x + 0.0625f, y + 0.0625f};
                const std::optional<glm::vec4> want = lit(a, p), got = lit(b, p);
                cells += want.has_value();
                ASSERT_EQ(want, got) << "at " << p.x << ", " << p.y << ", depth " << depth;
            }
        EXPECT_GT(cells, 1000u);
        if (!thin) continue;
        // The fronts face the reader where the boxes' fronts stood.
        for (std::size_t v = 0; v < far.positions.size(); ++v) {
            EXPECT_NEAR(far.positions[v].z, depth, 1e-6f);
            EXPECT_NEAR(far.normals[v].z, 1.0f, 1e-5f);
        }
    }
}
