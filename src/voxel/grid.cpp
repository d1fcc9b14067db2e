// The grid, its palette, the mesher and the box collider.
#include <algorithm>

#include "engine/jobs.h"
#include "engine/render.h"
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

// One (axis, direction) pass of the mesher into four builders of its own.
void mesh_pass(const VoxelGrid& g, int d, int s, float size, glm::vec3 offset, BodyMeshes& out) {
    const int u = (d + 1) % 3, v = (d + 2) % 3;
    const std::array<std::int32_t, 3> dims{g.sx, g.sy, g.sz};
    const std::int32_t nu = dims[u], nv = dims[v];
    std::vector<std::uint8_t> mask(std::size_t(nu) * std::size_t(nv));
    const float rows = float(std::max(1, g.sy));
    const float face = (d == 1 && s < 0) ? 0.72f : 1.0f;
    for (std::int32_t c = 0; c < dims[d]; ++c) {
        for (std::int32_t j = 0; j < nv; ++j)
            for (std::int32_t i = 0; i < nu; ++i) {
                glm::ivec3 p{0};
                p[d] = c;
                p[u] = i;
                p[v] = j;
                const std::uint8_t a = g.at(p.x, p.y, p.z);
                std::uint8_t e = 0;
                if (a != 0) {
                    glm::ivec3 q = p;
                    q[d] += s;
                    const std::uint8_t b = g.at(q.x, q.y, q.z);
                    if (b == 0) e = a;
                    else if (is_glass(b)) e = is_glass(a) ? 0 : a;
                }
                mask[std::size_t(i) + std::size_t(nu) * std::size_t(j)] = e;
            }
        const float plane = float(s > 0 ? c + 1 : c);
        for (std::int32_t j = 0; j < nv; ++j)
            for (std::int32_t i = 0; i < nu;) {
                const std::uint8_t e = mask[std::size_t(i) + std::size_t(nu) * std::size_t(j)];
                if (e == 0) {
                    ++i;
                    continue;
                }
                std::int32_t w = 1;
                while (i + w < nu && mask[std::size_t(i + w) + std::size_t(nu) * std::size_t(j)] == e) ++w;
                std::int32_t h = 1;
                for (; j + h < nv; ++h) {
                    bool row = true;
                    for (std::int32_t k = 0; k < w && row; ++k)
                        row = mask[std::size_t(i + k) + std::size_t(nu) * std::size_t(j + h)] == e;
                    if (!row) break;
                }
                for (std::int32_t jj = 0; jj < h; ++jj)
                    for (std::int32_t k = 0; k < w; ++k) mask[std::size_t(i + k) + std::size_t(nu) * std::size_t(j + jj)] = 0;

                const Group group = group_of(e);
                meshgen::MeshBuilder& mb = out[std::size_t(group)];
                const auto first = std::uint32_t(mb.positions.size());
                glm::vec3 corners[4];
                for (glm::vec3& k : corners) k[d] = plane;
                corners[0][u] = float(i), corners[0][v] = float(j);
                corners[1][u] = float(i + w), corners[1][v] = float(j);
                corners[2][u] = float(i + w), corners[2][v] = float(j + h);
                corners[3][u] = float(i), corners[3][v] = float(j + h);
                glm::vec3 normal{0.0f};
                normal[d] = float(s);
                const glm::vec4 colour = palette_colour(e);
                for (const glm::vec3& k : corners) {
                    float shade = face;
                    if (group == Group::Main) shade *= 0.8f + 0.2f * std::clamp(k.y / rows, 0.0f, 1.0f);
                    mb.positions.push_back(offset + size * k);
                    mb.normals.push_back(normal);
                    mb.colours.push_back(glm::vec4(glm::vec3(colour) * shade, 1.0f));
                }
                static constexpr std::uint32_t kFront[6] = {0, 1, 2, 0, 2, 3};
                static constexpr std::uint32_t kBack[6] = {0, 3, 2, 0, 2, 1};
                for (std::uint32_t k : (s > 0 ? kFront : kBack)) mb.indices.push_back(first + k);
                i += w;
            }
    }
}

void append(meshgen::MeshBuilder& into, const meshgen::MeshBuilder& from) {
    const auto base = std::uint32_t(into.positions.size());
    into.positions.insert(into.positions.end(), from.positions.begin(), from.positions.end());
    into.normals.insert(into.normals.end(), from.normals.begin(), from.normals.end());
    into.colours.insert(into.colours.end(), from.colours.begin(), from.colours.end());
    for (std::uint32_t k : from.indices) into.indices.push_back(base + k);
}

// Below this many cells the six passes cost less than starting their threads.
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
    // The six passes are independent; joined in pass order the mesh is the same either way.
    std::array<BodyMeshes, 6> passes;
    const auto run = [&](std::size_t k) { mesh_pass(grid, int(k / 2), k % 2 == 0 ? -1 : 1, voxel_size, offset, passes[k]); };
    if (grid.cells.size() >= kThreadedMeshCells) {
        eng::for_each_index("voxel mesh", passes.size(), passes.size(), run);
    } else {
        for (std::size_t k = 0; k < passes.size(); ++k) run(k);
    }
    BodyMeshes out = std::move(passes[0]);
    for (std::size_t k = 1; k < passes.size(); ++k)
        for (std::size_t group = 0; group < out.size(); ++group) append(out[group], passes[k][group]);
    return out;
}

std::vector<CellBox> collider_boxes(const VoxelGrid& g) {
    std::vector<std::uint8_t> covered(g.cells.size(), 0);
    const auto open = [&](std::int32_t x, std::int32_t y, std::int32_t z) {
        const std::size_t i = g.index(x, y, z);
        return g.cells[i] != 0 && covered[i] == 0;
    };
    std::vector<CellBox> boxes;
    for (std::int32_t y = 0; y < g.sy; ++y)
        for (std::int32_t z = 0; z < g.sz; ++z)
            for (std::int32_t x = 0; x < g.sx; ++x) {
                if (!open(x, y, z)) continue;
                std::int32_t lx = 1;
                while (x + lx < g.sx && open(x + lx, y, z)) ++lx;
                std::int32_t lz = 1;
                for (; z + lz < g.sz; ++lz) {
                    bool row = true;
                    for (std::int32_t k = 0; k < lx && row; ++k) row = open(x + k, y, z + lz);
                    if (!row) break;
                }
                std::int32_t ly = 1;
                for (; y + ly < g.sy; ++ly) {
                    bool layer = true;
                    for (std::int32_t c = 0; c < lz && layer; ++c)
                        for (std::int32_t k = 0; k < lx && layer; ++k) layer = open(x + k, y + ly, z + c);
                    if (!layer) break;
                }
                for (std::int32_t a = 0; a < ly; ++a)
                    for (std::int32_t c = 0; c < lz; ++c)
                        for (std::int32_t k = 0; k < lx; ++k) covered[g.index(x + k, y + a, z + c)] = 1;
                boxes.push_back(CellBox{x, y, z, lx, ly, lz});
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
