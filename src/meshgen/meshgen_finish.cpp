// Turning builders into renderer meshes, welded normals and the overlap diagnostic.
#include "meshgen/meshgen.h"
#include "meshgen/taken.h"

#include "engine/log.h"
#include "engine/numeric.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace meshgen {
namespace {

float dot3(glm::vec3 a, glm::vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

glm::vec3 cross3(glm::vec3 a, glm::vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

glm::vec3 meshgen_finish_normalise_or_zero(glm::vec3 v) {
    const float inv = 1.0f / std::sqrt(dot3(v, v));
    if (inv > 0.0f && std::isfinite(inv)) return v * inv;
    return glm::vec3(0.0f);
}

// ---- welding ----

struct CellKey {
    std::int32_t x, y, z;
    bool operator==(const CellKey&) const = default;
};
struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const {
        std::uint64_t h = static_cast<std::uint32_t>(k.x);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.y);
        h = h * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint32_t>(k.z);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

CellKey weld_cell(glm::vec3 p) {
    return {eng::saturating_cast<std::int32_t>(p.x * 500.0f), eng::saturating_cast<std::int32_t>(p.y * 500.0f),
            eng::saturating_cast<std::int32_t>(p.z * 500.0f)};
}

// ---- overlap diagnostic ----

// Two faces closer than this along the separating axis count as touching, not overlapping.
constexpr float kTouchSlack = 0.0002f;
// Pairs this close in depth and of different colours are the ones that visibly flicker.
constexpr float kSeenSeparation = 0.00005f;

struct Face {
    glm::vec4 colour;
    std::array<glm::vec2, 3> corners;
    glm::vec2 lo, hi;  // 2D bounding box
    glm::vec3 centroid;
    float area;
    glm::vec3 normal;
};

struct OverlapPair {
    glm::vec4 first, second;
    glm::vec3 midpoint;
    float area;
    float separation;
    bool colours_differ;
};

using PlaneKey = std::array<std::int32_t, 4>;

// Floats in the total order (negative NaN < -inf < ... < inf < NaN), so sorting never trips.
std::int32_t total_order_key(float v) {
    auto i = std::bit_cast<std::int32_t>(v);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
}

glm::vec2 drop_axis(glm::vec3 p, int axis) {
    if (axis == 0) return {p.y, p.z};
    if (axis == 1) return {p.x, p.z};
    return {p.x, p.y};
}

bool separated_on_some_axis(const Face& a, const Face& b) {
    for (const Face* f : {&a, &b}) {
        for (int e = 0; e < 3; ++e) {
            const glm::vec2 edge = f->corners[(e + 1) % 3] - f->corners[e];
            const float len2 = edge.x * edge.x + edge.y * edge.y;
            if (len2 < 1e-12f) continue;
            const glm::vec2 axis = glm::vec2(-edge.y, edge.x) / std::sqrt(len2);
            float a_lo = INFINITY, a_hi = -INFINITY, b_lo = INFINITY, b_hi = -INFINITY;
            for (int k = 0; k < 3; ++k) {
                const float pa = a.corners[k].x * axis.x + a.corners[k].y * axis.y;
                const float pb = b.corners[k].x * axis.x + b.corners[k].y * axis.y;
                a_lo = std::min(a_lo, pa);
                a_hi = std::max(a_hi, pa);
                b_lo = std::min(b_lo, pb);
                b_hi = std::max(b_hi, pb);
            }
            if (a_hi <= b_lo + kTouchSlack || b_hi <= a_lo + kTouchSlack) return true;
        }
    }
    return false;
}

bool colours_differ(glm::vec4 a, glm::vec4 b) {
    for (int ch = 0; ch < 4; ++ch)
        if (std::fabs(a[ch] - b[ch]) > 0.02f) return true;
    return false;
}

std::string colour_text(glm::vec4 c) { return fmt::format("{:.2f},{:.2f},{:.2f}", c.r, c.g, c.b); }

std::string example_text(const OverlapPair& p) {
    return fmt::format("({:.2f}, {:.2f}, {:.2f}) ({:.3f} m², {:.1f} mm apart, {} on {})", p.midpoint.x, p.midpoint.y,
                       p.midpoint.z, p.area, p.separation * 1000.0f, colour_text(p.first), colour_text(p.second));
}

}  // namespace

eng::Mesh into_mesh(std::span<const glm::vec3> positions, std::span<const glm::vec3> normals,
                    std::span<const glm::vec4> colours, std::span<const std::uint32_t> indices) {
    eng::Mesh mesh;
    mesh.positions.assign(positions.begin(), positions.end());
    mesh.normals.assign(normals.begin(), normals.end());
    mesh.colors.assign(colours.begin(), colours.end());
    mesh.indices.assign(indices.begin(), indices.end());
    return mesh;
}

eng::Mesh finish_mesh(const MeshBuilder& mesh, std::source_location where) {
    if (clip_check_enabled()) clip_check(mesh, clip_check_label(where));
    return into_mesh(mesh.positions, mesh.normals, mesh.colours, mesh.indices);
}

namespace {

// A list taken as it is, or copied to its own size when more than a quarter of its room is
// spare.
template <typename T>
void take_list(std::vector<T>& to, std::vector<T>& from) {
    if (from.capacity() - from.size() <= from.size() / 4)
        to = std::move(from);
    else
        to.assign(from.begin(), from.end());
}

}  // namespace

eng::Mesh finish_mesh_moved(MeshBuilder&& mesh, std::source_location where) {
    if (clip_check_enabled()) clip_check(mesh, clip_check_label(where));
    eng::Mesh out;
    take_list(out.positions, mesh.positions);
    take_list(out.normals, mesh.normals);
    take_list(out.colors, mesh.colours);
    take_list(out.indices, mesh.indices);
    return out;
}

std::string clip_check_label(const std::source_location& where) {
    return fmt::format("{}:{}:{}", where.file_name(), where.line(), where.column());
}

bool clip_check_enabled() {
#ifdef QUILL_CLIP_CHECK
    static const bool enabled = true;
#else
    static const bool enabled = false;
#endif
    return enabled;
}

std::vector<glm::vec3> smooth_normals_welded(std::span<const glm::vec3> positions,
                                             std::span<const std::uint32_t> indices) {
    std::vector<glm::vec3> sums(positions.size(), glm::vec3(0.0f));
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
        const std::uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        const glm::vec3 n = cross3(positions[b] - positions[a], positions[c] - positions[a]);
        sums[a] += n;
        sums[b] += n;
        sums[c] += n;
    }
    // Each vertex votes with its own direction, not its area: a quad's corners sit on one
    // triangle or two, and area votes would let one face of a box corner outweigh the
    // others enough to pull the corner round.
    std::vector<glm::vec3> own(positions.size());
    std::unordered_map<CellKey, glm::vec3, CellKeyHash> cells;
    cells.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        own[i] = meshgen_finish_normalise_or_zero(sums[i]);
        auto [it, fresh] = cells.try_emplace(weld_cell(positions[i]), glm::vec3(0.0f));
        it->second += own[i];
    }
    std::vector<glm::vec3> normals(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 welded = meshgen_finish_normalise_or_zero(cells.find(weld_cell(positions[i]))->second);
        normals[i] = dot3(own[i], welded) > 0.7f ? welded : own[i];
    }
    return normals;
}

void clip_check(const MeshBuilder& mesh, const std::string& label) {
    // Ordered by plane, so the pairs and the examples come out the same every run.
    std::map<PlaneKey, std::vector<Face>> planes;
    const auto& pos = mesh.positions;
    for (std::size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        const std::uint32_t ia = mesh.indices[i], ib = mesh.indices[i + 1], ic = mesh.indices[i + 2];
        const glm::vec3 pa = pos[ia], pb = pos[ib], pc = pos[ic];
        const glm::vec3 c = cross3(pb - pa, pc - pa);
        const float len = std::sqrt(dot3(c, c));
        if (!(len >= 1e-7f)) continue;
        const glm::vec3 n = c / len;
        const PlaneKey key{eng::round_to<std::int32_t>(200.0f * n.x), eng::round_to<std::int32_t>(200.0f * n.y),
                           eng::round_to<std::int32_t>(200.0f * n.z),
                           eng::round_to<std::int32_t>(400.0f * dot3(n, pa))};
        const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
        const int drop = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
        Face f;
        f.corners = {drop_axis(pa, drop), drop_axis(pb, drop), drop_axis(pc, drop)};
        f.lo = glm::min(glm::min(f.corners[0], f.corners[1]), f.corners[2]);
        f.hi = glm::max(glm::max(f.corners[0], f.corners[1]), f.corners[2]);
        f.centroid = (pa + pb + pc) / 3.0f;
        f.area = len * 0.5f;
        f.colour = (mesh.colours[ia] + mesh.colours[ib] + mesh.colours[ic]) / 3.0f;
        f.normal = n;
        planes[key].push_back(f);
    }

    std::vector<OverlapPair> pairs;
    for (auto& [key, faces] : planes) {
        if (faces.size() < 2) continue;
        std::stable_sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) {
            return total_order_key(a.lo.x) < total_order_key(b.lo.x);
        });
        for (std::size_t k = 0; k < faces.size(); ++k) {
            const Face& fk = faces[k];
            for (std::size_t l = k + 1; l < faces.size(); ++l) {
                const Face& fl = faces[l];
                if (fl.lo.x >= fk.hi.x) break;
                if (!(fl.lo.y < fk.hi.y && fl.hi.y > fk.lo.y)) continue;
                if (separated_on_some_axis(fk, fl)) continue;
                pairs.push_back({fk.colour, fl.colour, (fk.centroid + fl.centroid) * 0.5f, std::min(fk.area, fl.area),
                                 std::fabs(dot3(fk.normal, fl.centroid - fk.centroid)),
                                 colours_differ(fk.colour, fl.colour)});
            }
        }
    }
    if (pairs.empty()) return;

    float total = 0.0f, seen_area = 0.0f;
    std::vector<const OverlapPair*> order;
    for (const OverlapPair& p : pairs) {
        total += p.area;
        if (p.separation < kSeenSeparation && p.colours_differ) {
            seen_area += p.area;
            order.push_back(&p);
        }
    }
    const std::size_t seen = order.size();
    for (const OverlapPair& p : pairs) order.push_back(&p);
    std::string examples;
    std::string previous;
    for (std::size_t i = 0; i < order.size() && i < 4; ++i) {
        std::string text = example_text(*order[i]);
        if (i > 0 && text == previous) continue;
        if (!examples.empty()) examples += ", ";
        examples += text;
        previous = std::move(text);
    }
    eng::log_warn("CLIPCHECK {}: {} overlapping coplanar face pairs, {:.3f} m² total; seen {} ({:.3f} m²), e.g. {}",
                  label, pairs.size(), total, seen, seen_area, examples);
}

}  // namespace meshgen
