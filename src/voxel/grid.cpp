// The grid, its palette, the mesher and the box collider.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "engine/jobs.h"
#include "engine/render.h"
#include "voxel/scratch.h"
#include "voxel/voxel.h"

namespace voxel {
namespace {

struct PaletteEntry {
    glm::vec3 srgb;
    float strength;
    Group group;
};

constexpr Group M = Group::Main;
constexpr Group B = Group::Bright;

// Numbers 1..44; the strength column is also what a punch must reach.
constexpr std::array<PaletteEntry, kMaterials> kPalette{{
    {{0.74f, 0.73f, 0.69f}, 30, M},  // concrete
    {{0.46f, 0.46f, 0.46f}, 30, M},  // grey
    {{0.64f, 0.29f, 0.21f}, 24, M},  // brick red
    {{0.50f, 0.34f, 0.25f}, 24, M},  // brown
    {{0.92f, 0.86f, 0.72f}, 18, M},  // cream
    {{0.55f, 0.70f, 0.84f}, 18, M},  // light blue
    {{0.90f, 0.62f, 0.64f}, 18, M},  // pink
    {{0.64f, 0.84f, 0.72f}, 18, M},  // mint
    {{0.24f, 0.24f, 0.27f}, 18, M},  // dark roofing grey
    {{0.62f, 0.20f, 0.15f}, 18, M},  // red-brown tile
    {{0.56f, 0.38f, 0.22f}, 12, M},  // wood
    {{0.62f, 0.64f, 0.68f}, 30, M},  // light metal grey
    {{0.35f, 0.52f, 0.66f}, 5, Group::Glass},       // darker window glass
    {{0.38f, 0.55f, 0.68f}, 5, Group::NightGlass},  // lighter window glass
    {{1.00f, 0.18f, 0.12f}, 20, B},  // red
    {{1.00f, 0.82f, 0.10f}, 20, B},  // yellow
    {{0.50f, 0.49f, 0.50f}, 28, M},  // stone grey
    {{0.60f, 0.38f, 0.26f}, 34, M},  // terracotta brown
    {{0.92f, 0.74f, 0.20f}, 40, M},  // gold
    {{0.25f, 1.00f, 0.35f}, 30, B},  // signal green
    {{0.20f, 0.17f, 0.16f}, 28, M},  // near black
    {{0.36f, 0.22f, 0.12f}, 12, M},  // dark wood
    {{0.95f, 0.95f, 0.93f}, 12, M},  // white
    {{0.20f, 0.45f, 0.15f}, 12, M},  // leaf green
    {{0.10f, 0.10f, 0.11f}, 20, M},  // black
    {{0.93f, 0.93f, 0.92f}, 20, M},  // white render
    {{0.95f, 0.75f, 0.10f}, 20, M},  // amber
    {{0.26f, 0.37f, 0.56f}, 30, M},  // steel blue
    {{0.55f, 0.30f, 0.16f}, 30, M},  // copper brown
    {{0.20f, 0.50f, 1.00f}, 20, B},  // blue
    {{0.20f, 1.00f, 0.40f}, 20, B},  // bright green
    {{0.97f, 0.84f, 0.36f}, 20, M},  // straw yellow
    {{0.96f, 0.58f, 0.30f}, 20, M},  // orange
    {{0.80f, 0.56f, 0.38f}, 16, M},  // sand
    {{0.64f, 0.41f, 0.27f}, 16, M},  // clay
    {{0.16f, 0.64f, 0.62f}, 12, M},  // teal
    {{0.27f, 0.32f, 0.41f}, 30, M},  // slate
    {{0.92f, 0.22f, 0.10f}, 6, M},   // fuel-tank orange: the gas tank
    {{0.50f, 0.11f, 0.08f}, 12, M},  // dark red
    {{0.83f, 0.60f, 0.24f}, 12, M},  // ochre
    {{0.90f, 0.92f, 0.96f}, 3, M},   // ice white
    {{0.20f, 0.14f, 0.10f}, 12, M},  // dark brown
    {{0.93f, 0.12f, 0.24f}, 3, M},   // crimson
    {{0.30f, 0.60f, 0.50f}, 30, M},  // sea green
}};

bool in_palette(std::uint8_t m) { return m >= 1 && m <= kMaterials; }

// 3 × 5 glyphs: five rows top down, each three pixels left to right as seen from the front.
struct Glyph {
    char c;
    const char* rows;  // "abc def ghi jkl mno"
};
constexpr Glyph kFont[] = {
    {'!', ".#. .#. .#. ... .#."}, {'$', ".## ##. .#. .## ##."}, {'&', ".#. #.# .#. #.# .##"},
    {'\'', ".#. .#. ... ... ..."}, {'-', "... ... ### ... ..."}, {'.', "... ... ... ... .#."},
    {'0', "### #.# #.# #.# ###"}, {'1', ".#. ##. .#. .#. ###"}, {'2', "##. ..# .#. #.. ###"},
    {'3', "##. ..# .#. ..# ##."}, {'4', "#.# #.# ### ..# ..#"}, {'5', "### #.. ##. ..# ##."},
    {'6', ".## #.. ##. #.# .#."}, {'7', "### ..# .#. .#. .#."}, {'8', ".#. #.# .#. #.# .#."},
    {'9', ".#. #.# .## ..# ##."}, {'A', ".#. #.# ### #.# #.#"}, {'B', "##. #.# ##. #.# ##."},
    {'C', ".## #.. #.. #.. .##"}, {'D', "##. #.# #.# #.# ##."}, {'E', "### #.. ##. #.. ###"},
    {'F', "### #.. ##. #.. #.."}, {'G', ".## #.. #.# #.# .##"}, {'H', "#.# #.# ### #.# #.#"},
    {'I', "### .#. .#. .#. ###"}, {'J', "..# ..# ..# #.# .#."}, {'K', "#.# #.# ##. #.# #.#"},
    {'L', "#.. #.. #.. #.. ###"}, {'M', "#.# ### ### #.# #.#"}, {'N', "##. #.# #.# #.# #.#"},
    {'O', ".#. #.# #.# #.# .#."}, {'P', "##. #.# ##. #.. #.."}, {'Q', ".#. #.# #.# ##. .##"},
    {'R', "##. #.# ##. #.# #.#"}, {'S', ".## #.. .#. ..# ##."}, {'T', "### .#. .#. .#. .#."},
    {'U', "#.# #.# #.# #.# ###"}, {'V', "#.# #.# #.# #.# .#."}, {'W', "#.# #.# ### ### #.#"},
    {'X', "#.# #.# .#. #.# #.#"}, {'Y', "#.# #.# .#. .#. .#."}, {'Z', "### ..# .#. #.. ###"},
};

const char* glyph_rows(std::uint32_t c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    for (const Glyph& g : kFont)
        if (std::uint32_t(std::uint8_t(g.c)) == c) return g.rows;
    return nullptr;
}

// The leading bytes of a UTF-8 text: one per character; what they decode to matters only
// for ASCII, the rest leave a blank.
std::vector<std::uint32_t> characters(std::string_view text) {
    std::vector<std::uint32_t> out;
    for (unsigned char b : text)
        if ((b & 0xC0) != 0x80) out.push_back(b < 0x80 ? b : 0xFFFD);
    return out;
}

// One bit per cell of each x-row (rows in grid order, `words` words a row): the mesher
// and the box merge test 64 cells at once and skip the empty air of a hollow tower.
struct RowBits {
    std::vector<std::uint64_t> solid;
    std::vector<std::uint64_t> glass;
    std::size_t words = 0;
};

// Bit k set when byte k of the eight is not zero.
inline std::uint64_t nonzero_bytes(std::uint64_t v) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t high = (((v & kLow7) + kLow7) | v) & ~kLow7;
    return ((high >> 7) * 0x0102040810204080ull) >> 56;
}

std::size_t row_words(const VoxelGrid& g) { return (std::size_t(std::max(g.sx, 0)) + 63) / 64; }

void solid_bits(const VoxelGrid& g, std::vector<std::uint64_t>& out, std::size_t words) {
    const std::size_t rows = std::size_t(g.sy) * std::size_t(g.sz), sx = std::size_t(g.sx);
    out.assign(rows * words, 0);
    for (std::size_t r = 0; r < rows; ++r) {
        const std::uint8_t* c = g.cells.data() + r * sx;
        std::uint64_t* row = out.data() + r * words;
        std::size_t x = 0;
        for (; x + 8 <= sx; x += 8) {
            std::uint64_t v;
            std::memcpy(&v, c + x, 8);
            row[x >> 6] |= nonzero_bytes(v) << (x & 63);
        }
        for (; x < sx; ++x) row[x >> 6] |= std::uint64_t(c[x] != 0) << (x & 63);
    }
}

// Bit k set when byte k of the eight is 13 or 14.
inline std::uint64_t glass_bytes(std::uint64_t v) {
    constexpr std::uint64_t kDark = 0x0101010101010101ull * kDarkGlass, kLight = 0x0101010101010101ull * kLightGlass;
    return ~(nonzero_bytes(v ^ kDark) & nonzero_bytes(v ^ kLight)) & 0xFFu;
}

void row_bits(const VoxelGrid& g, RowBits& b, std::size_t first, std::size_t count) {
    const std::size_t sx = std::size_t(g.sx);
    for (std::size_t r = first; r < first + count; ++r) {
        const std::uint8_t* c = g.cells.data() + r * sx;
        std::uint64_t* solid = b.solid.data() + r * b.words;
        std::uint64_t* glass = b.glass.data() + r * b.words;
        std::size_t x = 0;
        for (; x + 8 <= sx; x += 8) {
            std::uint64_t v;
            std::memcpy(&v, c + x, 8);
            solid[x >> 6] |= nonzero_bytes(v) << (x & 63);
            glass[x >> 6] |= glass_bytes(v) << (x & 63);
        }
        for (; x < sx; ++x) {
            solid[x >> 6] |= std::uint64_t(c[x] != 0) << (x & 63);
            glass[x >> 6] |= std::uint64_t(is_glass(c[x])) << (x & 63);
        }
    }
}

// Word w of the row moved one cell along x: bit x then holds cell x + s.
inline std::uint64_t shifted(const std::uint64_t* row, std::size_t w, std::size_t words, int s) {
    if (s > 0) return (row[w] >> 1) | (w + 1 < words ? row[w + 1] << 63 : 0);
    return (row[w] << 1) | (w > 0 ? row[w - 1] >> 63 : 0);
}

// The bits of word w that the cells x..x + n - 1 cover.
inline std::uint64_t span_bits(std::size_t w, std::size_t x, std::size_t n) {
    const std::size_t lo = std::max(x, w * 64) - w * 64, hi = std::min(x + n, w * 64 + 64) - w * 64;
    if (hi <= lo) return 0;
    const std::uint64_t run = hi - lo == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (hi - lo)) - 1;
    return run << lo;
}

inline bool row_full(const std::uint64_t* row, std::size_t x, std::size_t n) {
    for (std::size_t w = x / 64; w <= (x + n - 1) / 64; ++w) {
        const std::uint64_t m = span_bits(w, x, n);
        if ((row[w] & m) != m) return false;
    }
    return true;
}

inline void clear_span(std::uint64_t* row, std::size_t x, std::size_t n) {
    for (std::size_t w = x / 64; w <= (x + n - 1) / 64; ++w) row[w] &= ~span_bits(w, x, n);
}

// The palette's linear colours for every byte, made once.
const std::array<glm::vec4, 256>& linear_colours() {
    static const std::array<glm::vec4, 256> table = [] {
        std::array<glm::vec4, 256> t;
        for (std::size_t m = 0; m < t.size(); ++m) t[m] = palette_colour(std::uint8_t(m));
        return t;
    }();
    return table;
}

// The six passes as items for the workers: x's two whole, y's and z's each cut in two by slice.
constexpr std::size_t kMeshItems = 10;

struct Quad {
    std::int32_t c, i, j, w, h;
    std::uint8_t e;
};

// What one (axis, direction) pass finds: its quads in walk order and how many fall in each group.
// A line each: the workers grow their items side by side.
struct alignas(64) PassQuads {
    int d = 0, s = 1;  // the axis and direction
    std::vector<Quad> quads;
    std::array<std::size_t, 4> per_group{};
    std::vector<std::uint64_t> faces;  // one bit per face, slice after slice
    std::vector<std::uint8_t> materials;  // the face's material where its bit is set, else stale
};

// What one call of the mesher works in, kept between calls: on a busy machine a fresh page
// costs more than the work done on it.
struct MeshScratch {
    RowBits bits;
    std::array<PassQuads, kMeshItems> passes;
};

ScratchPool<MeshScratch>& mesh_scratch() {
    static ScratchPool<MeshScratch> pool;
    return pool;
}

// Marks the faces of every slice in one bit each (rows along u, slice after slice) and
// merges each slice greedily; a run takes only cells of one material.
void find_quads(const VoxelGrid& g, const RowBits& bits, int d, int s, std::int32_t c0, std::int32_t c1,
                PassQuads& out) {
    out.d = d;
    out.s = s;
    out.quads.clear();
    out.per_group = {};
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    const std::array<std::int32_t, 3> dims{g.sx, g.sy, g.sz};
    const std::int32_t nu = dims[u], nv = dims[v];
    const std::size_t wu = (std::size_t(std::max(nu, 0)) + 63) / 64;
    std::vector<std::uint64_t>& faces = out.faces;
    faces.assign(std::size_t(c1 - c0) * std::size_t(nv) * wu, 0);
    // Slice after slice, rows along u; only the bits say which entries hold.
    std::vector<std::uint8_t>& materials = out.materials;
    const std::size_t cells_in = std::size_t(c1 - c0) * std::size_t(nu) * std::size_t(nv);
    if (materials.size() < cells_in) materials.resize(cells_in);
    std::array<std::size_t, 3> at{};
    at[std::size_t(d)] = std::size_t(nu) * std::size_t(nv);
    at[std::size_t(u)] = 1;
    at[std::size_t(v)] = std::size_t(nu);
    const std::size_t W = bits.words;
    // Slices c0..c1 - 1 along y or z take only their own rows; along x every row adds to them.
    const std::int32_t y0 = d == 1 ? c0 : 0, y1 = d == 1 ? c1 : g.sy;
    const std::int32_t z0 = d == 2 ? c0 : 0, z1 = d == 2 ? c1 : g.sz;
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t z = z0; z < z1; ++z) {
            const std::size_t r = std::size_t(y) * std::size_t(g.sz) + std::size_t(z);
            const std::uint64_t* as = bits.solid.data() + r * W;
            const std::uint64_t* ag = bits.glass.data() + r * W;
            const std::uint64_t *bs = nullptr, *bg = nullptr;
            if (d == 1 && y + s >= 0 && y + s < g.sy) {
                bs = as + std::ptrdiff_t(s) * std::ptrdiff_t(g.sz) * std::ptrdiff_t(W);
                bg = ag + std::ptrdiff_t(s) * std::ptrdiff_t(g.sz) * std::ptrdiff_t(W);
            } else if (d == 2 && z + s >= 0 && z + s < g.sz) {
                bs = as + std::ptrdiff_t(s) * std::ptrdiff_t(W);
                bg = ag + std::ptrdiff_t(s) * std::ptrdiff_t(W);
            }
            for (std::size_t w = 0; w < W; ++w) {
                if (as[w] == 0) continue;
                std::uint64_t ns = 0, ng = 0;
                if (d == 0) ns = shifted(as, w, W, s), ng = shifted(ag, w, W, s);
                else if (bs) ns = bs[w], ng = bg[w];
                // Toward empty space, or from a solid cell onto glass; never glass onto glass.
                std::uint64_t f = as[w] & (~ns | (ng & ~ag[w]));
                if (f == 0) continue;
                const std::uint8_t* cells = g.cells.data() + r * std::size_t(g.sx);
                const std::size_t base =
                    std::size_t(y) * at[1] + std::size_t(z) * at[2] - std::size_t(c0) * at[std::size_t(d)];
                if (d == 2) {
                    // Slice z, row y, along x: the grid's own row.
                    faces[(std::size_t(z - c0) * std::size_t(nv) + std::size_t(y)) * wu + w] = f;
                    std::memcpy(materials.data() + base + w * 64, cells + w * 64,
                                std::min<std::size_t>(64, std::size_t(g.sx) - w * 64));
                    continue;
                }
                for (; f != 0; f &= f - 1) {
                    const std::size_t x = w * 64 + std::size_t(std::countr_zero(f));
                    const std::array<std::size_t, 3> p{x, std::size_t(y), std::size_t(z)};
                    const std::size_t i = p[std::size_t(u)];
                    faces[((p[std::size_t(d)] - std::size_t(c0)) * std::size_t(nv) + p[std::size_t(v)]) * wu + i / 64] |=
                        std::uint64_t(1) << (i & 63);
                    materials[base + x * at[0]] = cells[x];
                }
            }
        }

    std::vector<Quad>& quads = out.quads;
    for (std::int32_t c = c0; c < c1; ++c) {
        const std::uint8_t* plane = materials.data() + std::size_t(c - c0) * at[std::size_t(d)];
        std::uint64_t* slice = faces.data() + std::size_t(c - c0) * std::size_t(nv) * wu;
        for (std::int32_t j = 0; j < nv; ++j) {
            std::uint64_t* row = slice + std::size_t(j) * wu;
            for (std::size_t word = 0; word < wu; ++word)
                while (row[word] != 0) {
                    const std::size_t i = word * 64 + std::size_t(std::countr_zero(row[word]));
                    const std::uint8_t* cell = plane + std::size_t(j) * std::size_t(nu) + i;
                    const std::uint8_t e = *cell;
                    const auto face_at = [&](const std::uint64_t* rw, std::size_t k) {
                        return (rw[k / 64] >> (k & 63)) & 1u;
                    };
                    std::size_t w = 1;
                    while (i + w < std::size_t(nu) && face_at(row, i + w) && cell[w] == e) ++w;
                    std::int32_t h = 1;
                    for (; j + h < nv; ++h) {
                        if (!row_full(row + std::size_t(h) * wu, i, w)) break;
                        const std::uint8_t* first = cell + std::size_t(h) * std::size_t(nu);
                        bool same = true;
                        for (std::size_t k = 0; k < w && same; ++k) same = first[k] == e;
                        if (!same) break;
                    }
                    for (std::int32_t jj = 0; jj < h; ++jj) clear_span(row + std::size_t(jj) * wu, i, w);
                    quads.push_back(Quad{c, std::int32_t(i), j, std::int32_t(w), h, e});
                }
        }
    }
    for (const Quad& q : quads) ++out.per_group[std::size_t(group_of(q.e))];
}

// One of a builder's four arrays.
enum class Part : std::uint8_t { Positions, Normals, Colours, Indices };

// Writes one array of group k's builder from the quads of every pass, in pass order. The
// array grows on its own and moves into the builder at the end: the four arrays of one
// builder sit side by side, and workers bumping their ends there would fight over the line.
void emit_part(const VoxelGrid& g, std::size_t group, Part part, float size, glm::vec3 offset,
               const std::array<PassQuads, kMeshItems>& passes, meshgen::MeshBuilder& mb) {
    std::size_t total = 0;
    for (const PassQuads& p : passes) total += p.per_group[group];
    std::vector<glm::vec3> positions, normals;
    std::vector<glm::vec4> tints;
    std::vector<std::uint32_t> indices;
    switch (part) {
        case Part::Positions: positions.reserve(4 * total); break;
        case Part::Normals: normals.reserve(4 * total); break;
        case Part::Colours: tints.reserve(4 * total); break;
        case Part::Indices: indices.reserve(6 * total); break;
    }
    const std::array<glm::vec4, 256>& colours = linear_colours();
    const float rows = float(std::max(1, g.sy));
    static constexpr std::uint32_t kFront[6] = {0, 1, 2, 0, 2, 3};
    static constexpr std::uint32_t kBack[6] = {0, 3, 2, 0, 2, 1};
    std::size_t n = 0;
    for (std::size_t pass = 0; pass < passes.size(); ++pass) {
        if (passes[pass].per_group[group] == 0) continue;
        const int d = passes[pass].d, s = passes[pass].s;
        const int u = (d + 1) % 3, v = (d + 2) % 3;
        const float face = (d == 1 && s < 0) ? 0.72f : 1.0f;
        glm::vec3 normal{0.0f};
        normal[d] = float(s);
        const std::uint32_t* order = s > 0 ? kFront : kBack;
        for (const Quad& q : passes[pass].quads) {
            if (std::size_t(group_of(q.e)) != group) continue;
            if (part == Part::Normals) {
                for (int c = 0; c < 4; ++c) normals.push_back(normal);
            } else if (part == Part::Indices) {
                for (int k = 0; k < 6; ++k) indices.push_back(std::uint32_t(4 * n) + order[k]);
            } else {
                const float plane = float(s > 0 ? q.c + 1 : q.c);
                glm::vec3 corners[4];
                for (glm::vec3& k : corners) k[d] = plane;
                corners[0][u] = float(q.i), corners[0][v] = float(q.j);
                corners[1][u] = float(q.i + q.w), corners[1][v] = float(q.j);
                corners[2][u] = float(q.i + q.w), corners[2][v] = float(q.j + q.h);
                corners[3][u] = float(q.i), corners[3][v] = float(q.j + q.h);
                if (part == Part::Positions) {
                    for (const glm::vec3& k : corners) positions.push_back(offset + size * k);
                } else {
                    const glm::vec4 colour = colours[q.e];
                    for (const glm::vec3& k : corners) {
                        float shade = face;
                        if (group == std::size_t(Group::Main)) shade *= 0.8f + 0.2f * std::clamp(k.y / rows, 0.0f, 1.0f);
                        tints.push_back(glm::vec4(glm::vec3(colour) * shade, 1.0f));
                    }
                }
            }
            ++n;
        }
    }
    switch (part) {
        case Part::Positions: mb.positions = std::move(positions); break;
        case Part::Normals: mb.normals = std::move(normals); break;
        case Part::Colours: mb.colours = std::move(tints); break;
        case Part::Indices: mb.indices = std::move(indices); break;
    }
}

// Below this many cells the six passes cost less than handing them to the workers.
constexpr std::size_t kThreadedMeshCells = 16384;

}  // namespace

VoxelGrid VoxelGrid::sized(std::int32_t sx, std::int32_t sy, std::int32_t sz) {
    VoxelGrid g;
    g.sx = std::max(sx, 0);
    g.sy = std::max(sy, 0);
    g.sz = std::max(sz, 0);
    g.cells.assign(std::size_t(g.sx) * std::size_t(g.sy) * std::size_t(g.sz), 0);
    return g;
}

std::size_t VoxelGrid::solid_count() const {
    return std::size_t(std::count_if(cells.begin(), cells.end(), [](std::uint8_t c) { return c != 0; }));
}

void fill_box(VoxelGrid& grid, std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1,
              std::int32_t z1, std::uint8_t material) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), z0 = std::max(z0, 0);
    x1 = std::min(x1, grid.sx - 1), y1 = std::min(y1, grid.sy - 1), z1 = std::min(z1, grid.sz - 1);
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x) grid.cells[grid.index(x, y, z)] = material;
}

void place_window(VoxelGrid& grid, std::uint8_t frame_material, std::int32_t x, std::int32_t z, std::uint64_t& rng) {
    const float u = unit_draw(rng);
    fill_box(grid, x, 2, z, x, 3, z, u < 0.75f ? kLightGlass : kDarkGlass);
    if (x < 0 || x >= grid.sx || z < 0 || z >= grid.sz) return;
    if (grid.sy > 1) grid.cells[grid.index(x, 1, z)] = frame_material;
    if (grid.sy > 4) grid.cells[grid.index(x, 4, z)] = frame_material;
}

VoxelGrid voxel_text_sign(std::string_view text, std::uint8_t letter_material, std::uint8_t backing_material) {
    const std::vector<std::uint32_t> chars = characters(text);
    const auto n = std::int32_t(chars.size());
    VoxelGrid g = VoxelGrid::sized(4 * n + 1, 7, 2);
    fill_box(g, 0, 0, 1, 4 * n, 6, 1, backing_material);
    for (std::int32_t k = 0; k < n; ++k) {
        const char* rows = glyph_rows(chars[std::size_t(k)]);
        if (!rows) continue;
        for (std::int32_t r = 0; r < 5; ++r)
            for (std::int32_t c = 0; c < 3; ++c)
                if (rows[r * 4 + c] == '#') g.cells[g.index(4 * (n - k) - 1 - c, 5 - r, 0)] = letter_material;
    }
    return g;
}

Group group_of(std::uint8_t material) { return in_palette(material) ? kPalette[material - 1].group : Group::Main; }

float material_strength(std::uint8_t material) { return in_palette(material) ? kPalette[material - 1].strength : 20.0f; }

glm::vec4 palette_colour(std::uint8_t material) {
    const glm::vec3 srgb = in_palette(material) ? kPalette[material - 1].srgb : glm::vec3(1.0f, 0.0f, 1.0f);
    return glm::vec4(glm::vec3(eng::srgb_to_linear(glm::vec4(srgb, 1.0f))), 1.0f);
}

BodyMeshes mesh_voxel_body(const VoxelGrid& grid, float voxel_size, glm::vec3 offset) {
    // The six passes are independent, and so are the four groups once the passes are found;
    // each group takes its quads in pass order, so the mesh is the same either way.
    std::unique_ptr<MeshScratch> scratch = mesh_scratch().take();
    RowBits& bits = scratch->bits;
    bits.words = row_words(grid);
    const std::size_t rows = std::size_t(grid.sy) * std::size_t(grid.sz);
    bits.solid.assign(rows * bits.words, 0);
    bits.glass.assign(rows * bits.words, 0);
    const bool threaded = grid.cells.size() >= kThreadedMeshCells;
    // Sixteen bands of rows.
    const std::size_t band = (rows + 15) / 16;
    const auto band_bits = [&](std::size_t k) {
        const std::size_t first = std::min(rows, k * band);
        row_bits(grid, bits, first, std::min(band, rows - first));
    };
    if (threaded) eng::for_each_pooled("voxel mesh", 16, band_bits);
    else row_bits(grid, bits, 0, rows);
    std::array<PassQuads, kMeshItems>& passes = scratch->passes;
    const auto find = [&](std::size_t k) {
        // Items in pass order: x−, x+, then each half of y−, y+, z−, z+.
        const int pass = k < 2 ? int(k) : 2 + int(k - 2) / 2;
        const int d = pass / 2, s = pass % 2 == 0 ? -1 : 1;
        const std::int32_t n = d == 0 ? grid.sx : d == 1 ? grid.sy : grid.sz;
        const bool half = k >= 2, second = half && (k - 2) % 2 == 1;
        const std::int32_t c0 = second ? n / 2 : 0, c1 = half && !second ? n / 2 : n;
        find_quads(grid, scratch->bits, d, s, c0, c1, passes[k]);
    };
    BodyMeshes out;
    // Item k writes array k % 4 of group k / 4: sixteen arrays filled side by side.
    const auto emit = [&](std::size_t k) {
        emit_part(grid, k / 4, Part(k % 4), voxel_size, offset, passes, out[k / 4]);
    };
    if (threaded) {
        eng::for_each_pooled("voxel mesh", passes.size(), find);
        eng::for_each_pooled("voxel mesh", 4 * out.size(), emit);
    } else {
        for (std::size_t k = 0; k < passes.size(); ++k) find(k);
        for (std::size_t k = 0; k < 4 * out.size(); ++k) emit(k);
    }
    mesh_scratch().give(std::move(scratch));
    return out;
}

std::vector<CellBox> collider_boxes(const VoxelGrid& g) {
    // A set bit is a solid cell no box covers yet.
    const std::size_t W = row_words(g);
    std::vector<std::uint64_t> open;
    solid_bits(g, open, W);
    const std::size_t sz = std::size_t(g.sz);
    const auto row = [&](std::size_t y, std::size_t z) { return open.data() + (y * sz + z) * W; };
    std::vector<CellBox> boxes;
    for (std::size_t y = 0; y < std::size_t(g.sy); ++y)
        for (std::size_t z = 0; z < sz; ++z) {
            std::uint64_t* here = row(y, z);
            for (std::size_t w = 0; w < W; ++w)
                while (here[w] != 0) {
                    const std::size_t x = w * 64 + std::size_t(std::countr_zero(here[w]));
                    std::size_t lx = 0;
                    for (std::size_t k = x / 64, shift = x & 63; k < W; ++k, shift = 0) {
                        const auto run = std::size_t(std::countr_one(here[k] >> shift));
                        lx += run;
                        if (run < 64 - shift) break;
                    }
                    std::size_t lz = 1;
                    while (z + lz < sz && row_full(row(y, z + lz), x, lx)) ++lz;
                    std::size_t ly = 1;
                    for (; y + ly < std::size_t(g.sy); ++ly) {
                        bool layer = true;
                        for (std::size_t c = 0; c < lz && layer; ++c) layer = row_full(row(y + ly, z + c), x, lx);
                        if (!layer) break;
                    }
                    for (std::size_t a = 0; a < ly; ++a)
                        for (std::size_t c = 0; c < lz; ++c) clear_span(row(y + a, z + c), x, lx);
                    boxes.push_back(CellBox{std::int32_t(x), std::int32_t(y), std::int32_t(z), std::int32_t(lx),
                                            std::int32_t(ly), std::int32_t(lz)});
                }
        }
    return boxes;
}

std::optional<eng::Collider> body_collider(const VoxelGrid& g, float voxel_size, glm::vec3 offset) {
    const std::vector<CellBox> boxes = collider_boxes(g);
    if (boxes.empty()) return std::nullopt;
    // Box compounds share one shape per size: a battered building repeats a few sizes many times.
    std::vector<eng::BoxPart> parts;
    parts.reserve(boxes.size());
    for (const CellBox& b : boxes) {
        const glm::vec3 full = voxel_size * glm::vec3(float(b.lx), float(b.ly), float(b.lz));
        parts.push_back(eng::BoxPart{offset + voxel_size * glm::vec3(float(b.x), float(b.y), float(b.z)) + 0.5f * full,
                                     full});
    }
    return eng::Collider::boxes(std::move(parts));
}

std::uint64_t next_draw(std::uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

float unit_draw(std::uint64_t& state) { return float(next_draw(state) >> 40) / 16777216.0f; }

std::uint64_t clock_seed(float elapsed, float scale, std::uint64_t salt) {
    const double t = double(elapsed) * double(scale);
    std::uint64_t v = 0;
    if (t >= 18446744073709551615.0) v = ~0ull;
    else if (t > 0.0) v = std::uint64_t(t);  // NaN and negatives fail the test and give 0
    return v ^ salt;
}

}  // namespace voxel

namespace voxel {

bool roof_cell_solid(const VoxelGrid& grid, std::int32_t column, std::int32_t row) {
    return grid.sy > 6 && grid.inside(column, 6, row) && grid.at(column, 6, row) != 0;
}

bool site_stands(const VoxelGrid& grid, std::int32_t width, std::int32_t depth) {
    return roof_cell_solid(grid, width / 2, (depth - 6) / 2);
}

}  // namespace voxel
