#include "landmarks/landmarks.h"

#include <utf8proc.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <bit>
#include <cmath>

namespace landmarks {
namespace {

// Codes 33 ('!') to 90 ('Z'), seven rows of five cells each, top row first; an
// empty entry is the blank glyph.
constexpr const char* kGlyphs[58] = {
    /* ! */ "..#....#....#....#....#.........#..",
    /* " */ "",
    /* # */ "",
    /* $ */ "..#...#####.#...###...#.#####...#..",
    /* % */ "",
    /* & */ ".##..#..#.#.#...#...#.#.##..#..##.#",
    /* ' */ "..#....#...#.......................",
    /* ( */ "...#...#...#....#....#.....#.....#.",
    /* ) */ ".#.....#.....#....#....#...#...#...",
    /* '*' */ "",
    /* + */ ".......#....#..#####..#....#.......",
    /* , */ ".....................##....#...#...",
    /* - */ "................###................",
    /* . */ "..........................##...##..",
    /*  / */ ".........#...#...#...#...#.........",
    /* 0 */ ".###.#...##..###.#.###..##...#.###.",
    /* 1 */ "..#...##....#....#....#....#...###.",
    /* 2 */ ".###.#...#....#...#...#...#...#####",
    /* 3 */ "####.....#....#.###.....#....#####.",
    /* 4 */ "...#...##..#.#.#..#.#####...#....#.",
    /* 5 */ "######....####.....#....##...#.###.",
    /* 6 */ "..##..#...#....####.#...##...#.###.",
    /* 7 */ "#####....#...#...#...#....#....#...",
    /* 8 */ ".###.#...##...#.###.#...##...#.###.",
    /* 9 */ ".###.#...##...#.####....#...#..##..",
    /* : */ "......##...##........##...##.......",
    /* ; */ "",
    /* < */ "...#...#...#...#.....#.....#.....#.",
    /* = */ "",
    /* > */ ".#.....#.....#.....#...#...#...#...",
    /* ? */ ".###.#...#....#...#...#.........#..",
    /* @ */ "",
    /* A */ ".###.#...##...#######...##...##...#",
    /* B */ "####.#...##...#####.#...##...#####.",
    /* C */ ".###.#...##....#....#....#...#.###.",
    /* D */ "####.#...##...##...##...##...#####.",
    /* E */ "######....#....####.#....#....#####",
    /* F */ "######....#....####.#....#....#....",
    /* G */ ".###.#...##....#.####...##...#.####",
    /* H */ "#...##...##...#######...##...##...#",
    /* I */ ".###...#....#....#....#....#...###.",
    /* J */ "..###...#....#....#....#.#..#..##..",
    /* K */ "#...##..#.#.#..##...#.#..#..#.#...#",
    /* L */ "#....#....#....#....#....#....#####",
    /* M */ "#...###.###.#.##.#.##...##...##...#",
    /* N */ "#...##...###..##.#.##..###...##...#",
    /* O */ ".###.#...##...##...##...##...#.###.",
    /* P */ "####.#...##...#####.#....#....#....",
    /* Q */ ".###.#...##...##...##.#.##..#..##.#",
    /* R */ "####.#...##...#####.#.#..#..#.#...#",
    /* S */ ".#####....#.....###.....#....#####.",
    /* T */ "#####..#....#....#....#....#....#..",
    /* U */ "#...##...##...##...##...##...#.###.",
    /* V */ "#...##...##...##...##...#.#.#...#..",
    /* W */ "#...##...##...##.#.##.#.##.#.#.#.#.",
    /* X */ "#...##...#.#.#...#...#.#.#...##...#",
    /* Y */ "#...##...#.#.#...#....#....#....#..",
    /* Z */ "#####....#...#...#...#...#....#####",
};

constexpr float kLineGap = 2.5f;  // cells of the lower line between two lines

// A stray byte of broken UTF-8 still takes the room of one (blank) character.
std::vector<char32_t> sign_characters(const std::string& text) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        utf8proc_ssize_t used = utf8proc_iterate(p, left, &cp);
        if (used <= 0) {
            used = 1;
            cp = 0xFFFD;
        }
        out.push_back(static_cast<char32_t>(cp));
        p += used;
        left -= used;
    }
    return out;
}

// 7 cells a line and 2.5 cells of the lower line between two.
float sign_block_height(const std::vector<SignLine>& lines) {
    float total = 0.0f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        total += 7.0f * lines[i].cell_size;
        if (i > 0) total += kLineGap * lines[i].cell_size;
    }
    return total;
}

// Grown as the buffer would grow itself, so that many signs into one mesh stay linear.
template <typename T>
void make_room(std::vector<T>& v, std::size_t more) {
    const std::size_t need = v.size() + more;
    if (need > v.capacity()) v.reserve(std::max(need, 2 * v.capacity()));
}

}  // namespace

std::array<std::uint8_t, 7> glyph_rows(char32_t c) {
    std::array<std::uint8_t, 7> rows{};
    if (c >= U'a' && c <= U'z') c ^= 0x20;
    if (c < 33 || c > 90) return rows;
    const char* glyph = kGlyphs[c - 33];
    if (glyph[0] == '\0') return rows;
    for (std::size_t r = 0; r < 7; ++r)
        for (std::size_t k = 0; k < 5; ++k)
            if (glyph[r * 5 + k] == '#') rows[r] |= static_cast<std::uint8_t>(0x10u >> k);
    return rows;
}

std::vector<SignLine> sign_line_sizes(const std::vector<std::string>& lines, float width, float max_cell) {
    std::vector<SignLine> out;
    out.reserve(lines.size());
    for (const std::string& text : lines) {
        const std::size_t n = std::max<std::size_t>(sign_characters(text).size(), 1);
        const float fit = width / (static_cast<float>(n) * 6.0f - 1.0f);
        out.push_back({text, std::min(fit, max_cell)});
    }
    return out;
}


std::vector<SignLine> layout_sign_lines(const std::vector<std::string>& lines, float width, float height,
                                        float max_cell) {
    std::vector<SignLine> out = sign_line_sizes(lines, width, max_cell);
    const float total = sign_block_height(out);
    if (height < total) {
        const float k = height / total;
        for (SignLine& line : out) line.cell_size *= k;
    }
    return out;
}

namespace {

// Lettering thinner than this stands on a face behind it: far off, only its front shows.
constexpr float kFarFlatDepth = 0.08f;

// The far lettering: the same lit cells, a run carried down through the rows below that
// light the very same run as one piece, and thin lettering as its front faces alone, or with
// `sides` as its fronts and sides.
void add_far_block_text(meshgen::MeshBuilder& builder, const std::vector<SignLine>& lines, glm::vec3 origin,
                        glm::vec3 right, glm::vec3 up, float depth, const std::vector<glm::vec4>& colours,
                        bool sides) {
    const glm::vec3 n = glm::normalize(glm::cross(right, up));
    const glm::quat rotation = glm::quat_cast(glm::mat3(right, up, n));
    const bool thin = depth < kFarFlatDepth;
    float top = sign_block_height(lines) * 0.5f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float s = lines[i].cell_size;
        if (i > 0) top -= kLineGap * s;
        const std::vector<char32_t> chars = sign_characters(lines[i].text);
        const float left = (6.0f * static_cast<float>(chars.size()) - 1.0f) * s * 0.5f;
        const glm::vec4 colour = colours[i % colours.size()];
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const std::array<std::uint8_t, 7> rows = glyph_rows(chars[k]);
            // The cells of a row's run from column c, `run` wide, and nothing lit either side.
            const auto run_mask = [](std::size_t c, std::size_t run) {
                return static_cast<unsigned>(((1u << run) - 1u) << (5u - c - run));
            };
            const auto same_run = [&](std::uint8_t row, std::size_t c, std::size_t run) {
                const unsigned lit = row & 0x1Fu, mask = run_mask(c, run);
                const unsigned beside = ((mask << 1) | (mask >> 1)) & 0x1Fu & ~mask;
                return (lit & mask) == mask && (lit & beside) == 0;
            };
            std::array<unsigned, 7> taken{};
            for (std::size_t r = 0; r < 7; ++r) {
                for (std::size_t c = 0; c < 5;) {
                    if (!(rows[r] & (0x10u >> c)) || (taken[r] & (0x10u >> c))) {
                        ++c;
                        continue;
                    }
                    std::size_t run = 1;
                    while (c + run < 5 && (rows[r] & (0x10u >> (c + run)))) ++run;
                    std::size_t tall = 1;
                    while (r + tall < 7 && same_run(rows[r + tall], c, run)) {
                        taken[r + tall] |= run_mask(c, run);
                        ++tall;
                    }
                    const float h0 = (6.0f * static_cast<float>(k) + static_cast<float>(c)) * s - left;
                    const float h1 = h0 + static_cast<float>(run) * s;
                    const float v0 = top - static_cast<float>(r + tall) * s, v1 = top - static_cast<float>(r) * s;
                    if (thin) {
                        const glm::vec3 face = origin + depth * n;
                        const auto at = [&](float h, float v, const glm::vec3& from) {
                            return from + h * right + v * up;
                        };
                        meshgen::add_quad(builder, at(h0, v0, face), at(h1, v0, face), at(h1, v1, face),
                                          at(h0, v1, face), colour);
                        if (sides) {
                            meshgen::add_quad(builder, at(h1, v0, face), at(h1, v0, origin), at(h1, v1, origin),
                                              at(h1, v1, face), colour);
                            meshgen::add_quad(builder, at(h0, v0, origin), at(h0, v0, face), at(h0, v1, face),
                                              at(h0, v1, origin), colour);
                            meshgen::add_quad(builder, at(h0, v1, face), at(h1, v1, face), at(h1, v1, origin),
                                              at(h0, v1, origin), colour);
                            meshgen::add_quad(builder, at(h0, v0, origin), at(h1, v0, origin), at(h1, v0, face),
                                              at(h0, v0, face), colour);
                        }
                    } else {
                        const glm::vec3 centre = origin + 0.5f * (h0 + h1) * right + 0.5f * (v0 + v1) * up +
                                                 (depth * 0.5f) * n;
                        meshgen::add_box(builder, centre, {0.5f * (h1 - h0), 0.5f * (v1 - v0), depth * 0.5f},
                                         rotation, colour, 1.0f);
                    }
                    c += run;
                }
            }
        }
        top -= 7.0f * s;
    }
}

}  // namespace

void add_block_text(meshgen::MeshBuilder& builder, const std::vector<SignLine>& lines, glm::vec3 origin,
                    glm::vec3 right, glm::vec3 up, float depth, const std::vector<glm::vec4>& colours,
                    bool far_sides) {
    if (colours.empty()) return;
    if (builder.detail == meshgen::Detail::Far) {
        add_far_block_text(builder, lines, origin, right, up, depth, colours, far_sides);
        return;
    }
    const glm::vec3 n = glm::normalize(glm::cross(right, up));
    const glm::quat rotation = glm::quat_cast(glm::mat3(right, up, n));
    // A board of a dozen lines is thousands of boxes: room for them all at once rather than
    // the buffers grown and copied again and again.
    std::vector<std::vector<char32_t>> texts;
    texts.reserve(lines.size());
    std::size_t boxes = 0;
    for (const SignLine& line : lines) {
        texts.push_back(sign_characters(line.text));
        for (const char32_t ch : texts.back())
            for (const std::uint8_t row : glyph_rows(ch))
                boxes += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(row & ~(row << 1) & 0x1Fu)));
    }
    make_room(builder.positions, 24 * boxes);
    make_room(builder.normals, 24 * boxes);
    make_room(builder.colours, 24 * boxes);
    make_room(builder.indices, 36 * boxes);
    float top = sign_block_height(lines) * 0.5f;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float s = lines[i].cell_size;
        if (i > 0) top -= kLineGap * s;
        const std::vector<char32_t>& chars = texts[i];
        const float left = (6.0f * static_cast<float>(chars.size()) - 1.0f) * s * 0.5f;
        const glm::vec4 colour = colours[i % colours.size()];
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const std::array<std::uint8_t, 7> rows = glyph_rows(chars[k]);
            for (std::size_t r = 0; r < 7; ++r) {
                const float v = top - (static_cast<float>(r) + 0.5f) * s;
                for (std::size_t c = 0; c < 5;) {
                    if (!(rows[r] & (0x10u >> c))) {
                        ++c;
                        continue;
                    }
                    std::size_t run = 1;
                    while (c + run < 5 && (rows[r] & (0x10u >> (c + run)))) ++run;
                    const float h = (6.0f * static_cast<float>(k) + static_cast<float>(c) +
                                     static_cast<float>(run) * 0.5f) * s - left;
                    const glm::vec3 centre = origin + h * right + v * up + (depth * 0.5f) * n;
                    meshgen::add_box(builder, centre, {static_cast<float>(run) * s * 0.5f, s * 0.5f, depth * 0.5f},
                                     rotation, colour, 1.0f);
                    c += run;
                }
            }
        }
        top -= 7.0f * s;
    }
}

}  // namespace landmarks
