#pragma once
// Sign lettering: raised block letters of a 5 x 7 pixel font, fitted to a board and
// appended to a mesh under construction. Every board, livery and painted word uses it.
#include "meshgen.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdint>

#include <string>
#include <vector>

namespace landmarks {

// One line of lettering ready to be built; a cell is one font pixel, a character is
// 5 cells wide and 7 tall and advances 6.
struct SignLine {
    std::string text;
    float cell_size = 0.0f;
};

// Each line's cell size so that it fits the width, capped at `max_cell`. Characters are
// counted as Unicode scalar values; a stray byte of broken UTF-8 counts as one.
std::vector<SignLine> sign_line_sizes(const std::vector<std::string>& lines, float width, float max_cell);

// Fits the lines to a board: widths first, then all shrunk together when too tall.
std::vector<SignLine> layout_sign_lines(const std::vector<std::string>& lines, float width, float height,
                                        float max_cell);

// The seven rows of a character's glyph, top first; bit 4 is the leftmost cell.
std::array<std::uint8_t, 7> glyph_rows(char32_t c);

// Appends the lines as boxes (one per run of lit cells) centred on `origin`, reading along
// `right` with `up` up the text, standing `depth` out on the side of right x up. Line j
// takes colours[j mod count]; an empty colour list builds nothing.
void add_block_text(meshgen::MeshBuilder& builder, const std::vector<SignLine>& lines, glm::vec3 origin,
                    glm::vec3 right, glm::vec3 up, float depth, const std::vector<glm::vec4>& colours);

}  // namespace landmarks
