#include "meshgen/meshgen.h"
#include "meshgen/stamp.h"

#include "engine/numeric.h"
#include "noise/noise.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

namespace meshgen {
namespace {

// Single-precision 2π and π: ring angles must come out bit-identical everywhere.
constexpr float kTau = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Saturating, NaN-as-zero float to int (the lattice coordinates of noise3).
// Written out so the order of the sums never depends on the maths library.
float dot(glm::vec3 a, glm::vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

glm::vec3 cross(glm::vec3 a, glm::vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

glm::vec3 normalise_or(glm::vec3 v, glm::vec3 fallback) {
    const float inv = 1.0f / std::sqrt(dot(v, v));
    if (inv > 0.0f && std::isfinite(inv)) return v * inv;
    return fallback;
}

glm::vec3 normalise_or_zero(glm::vec3 v) { return normalise_or(v, glm::vec3(0.0f)); }

// v' = (w² − |q|²)·v + 2(q·v)·q + 2w·(q × v), in this order, for reproducible results.
glm::vec3 rotate(const glm::quat& q, glm::vec3 v) {
    const glm::vec3 u(q.x, q.y, q.z);
    const float w = q.w;
    return (w * w - dot(u, u)) * v + (2.0f * dot(u, v)) * u + (2.0f * w) * cross(u, v);
}

// Columns of the rotation matrix of a unit quaternion.
glm::mat3 matrix_of(const glm::quat& q) {
    const float x2 = q.x + q.x, y2 = q.y + q.y, z2 = q.z + q.z;
    const float xx = q.x * x2, xy = q.x * y2, xz = q.x * z2;
    const float yy = q.y * y2, yz = q.y * z2, zz = q.z * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return glm::mat3(glm::vec3(1.0f - (yy + zz), xy + wz, xz - wy), glm::vec3(xy - wz, 1.0f - (xx + zz), yz + wx),
                     glm::vec3(xz + wy, yz - wx, 1.0f - (xx + yy)));
}

glm::vec4 shade(glm::vec4 c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

float ring_angle(std::uint32_t i, std::uint32_t n) {
    return static_cast<float>(i) / static_cast<float>(n) * kTau;
}

std::uint32_t vertex_count(const MeshBuilder& mesh) { return static_cast<std::uint32_t>(mesh.positions.size()); }

void push_vertex(MeshBuilder& mesh, glm::vec3 p, glm::vec3 n, glm::vec4 c) {
    mesh.positions.push_back(p);
    mesh.normals.push_back(n);
    mesh.colours.push_back(c);
}

void push_triangle(MeshBuilder& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    mesh.indices.push_back(a);
    mesh.indices.push_back(b);
    mesh.indices.push_back(c);
}

// A disc of n fan triangles around centre + rotate((0, y, 0)), facing +y for y > 0.
void add_cap(MeshBuilder& mesh, glm::vec3 centre, const glm::quat& rotation, float y, float radius,
             std::uint32_t n, glm::vec3 local_normal, glm::vec4 colour) {
    const glm::vec3 normal = rotate(rotation, local_normal);
    const std::uint32_t m = vertex_count(mesh);
    push_vertex(mesh, centre + rotate(rotation, glm::vec3(0.0f, y, 0.0f)), normal, colour);
    for (std::uint32_t j = 0; j <= n; ++j) {
        const float theta = ring_angle(j, n);
        const glm::vec3 local(radius * std::cos(theta), y, radius * std::sin(theta));
        push_vertex(mesh, centre + rotate(rotation, local), normal, colour);
    }
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t k = m + 1 + j;
        if (y > 0.0f) {
            push_triangle(mesh, m, k + 1, k);
        } else {
            push_triangle(mesh, m, k, k + 1);
        }
    }
}

// Pushes grid lines towards the rounded edges; keeps the sign of −0.
float warp(float s) { return std::copysign(1.0f, s) * std::pow(std::fabs(s), 0.75f); }

bool far(const MeshBuilder& mesh) { return mesh.detail == Detail::Far; }

// Below this a rounded edge is narrower than a far pixel: its box is cut square.
constexpr float kFarRoundRadius = 0.05f;
// A far builder also cuts a small curve no finer than keeps its chords within this of the
// true curve (metres): about half a FAST pixel where the far meshes take over.
constexpr float kFarChord = 0.05f;

// The fewest pieces, at least `least`, that cut `turn` radians of a circle of radius r with
// chords straying at most kFarChord from it.
std::uint32_t pieces_within(float r, float turn, std::uint32_t least) {
    if (!(r > kFarChord)) return least;
    const float piece = 2.0f * std::acos(1.0f - kFarChord / r);
    return std::max(least, static_cast<std::uint32_t>(std::ceil(turn / piece)));
}

// A far builder's sides round a circle of radius r: half those asked for (far_sides), fewer
// still where the circle is too small to show them.
std::uint32_t far_sides_of(std::uint32_t sides, float r) {
    return std::min(far_sides(sides), pieces_within(r, 2.0f * kPi, 3));
}


float lattice(std::uint32_t i, std::uint32_t j, std::uint32_t k, std::uint32_t s) {
    const std::uint32_t h = mix32(mix32(mix32(j + s) ^ (i * 668265261u)) ^ (k * 374761393u));
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
}

float fade(float f) { return f * f * f * (f * (6.0f * f - 15.0f) + 10.0f); }

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// recompute_normals from the triangles at `from_index` on. A shape that has just pushed its
// vertices and then its triangles passes its first index: the triangles before cannot touch its
// vertices, and a builder holding a whole region's pieces is not walked again for each piece.
void normals_from(MeshBuilder& mesh, std::uint32_t first, std::size_t from_index) {
    const std::size_t count = mesh.positions.size();
    if (first >= count) return;
    std::vector<glm::vec3> sums(count - first, glm::vec3(0.0f));
    const auto add = [&](std::uint32_t v, glm::vec3 n) {
        if (v >= first) sums[v - first] += n;
    };
    const std::size_t whole = mesh.indices.size() / 3 * 3;
    for (std::size_t i = from_index; i < whole; i += 3) {
        const std::uint32_t a = mesh.indices[i], b = mesh.indices[i + 1], c = mesh.indices[i + 2];
        if (a < first && b < first && c < first) continue;
        assert(a < count && b < count && c < count);
        const glm::vec3 pa = mesh.positions[a];
        const glm::vec3 n = cross(mesh.positions[b] - pa, mesh.positions[c] - pa);
        add(a, n);
        add(b, n);
        add(c, n);
    }
    for (std::size_t v = first; v < count; ++v) {
        const glm::vec3 sum = sums[v - first];
        if (dot(sum, sum) > 1e-12f) mesh.normals[v] = sum * (1.0f / std::sqrt(dot(sum, sum)));
    }
}

}  // namespace

void add_triangle(MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec4 colour) {
    const glm::vec3 n = normalise_or_zero(cross(b - a, c - a));
    const std::uint32_t base = vertex_count(mesh);
    push_vertex(mesh, a, n, colour);
    push_vertex(mesh, b, n, colour);
    push_vertex(mesh, c, n, colour);
    push_triangle(mesh, base, base + 1, base + 2);
}

void add_quad(MeshBuilder& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec4 colour) {
    const glm::vec3 n = normalise_or_zero(cross(b - a, c - a));
    const std::uint32_t base = vertex_count(mesh);
    push_vertex(mesh, a, n, colour);
    push_vertex(mesh, b, n, colour);
    push_vertex(mesh, c, n, colour);
    push_vertex(mesh, d, n, colour);
    push_triangle(mesh, base, base + 1, base + 2);
    push_triangle(mesh, base, base + 2, base + 3);
}

void add_box(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation, glm::vec4 colour,
             float bottom_shade) {
    struct Face {
        glm::vec3 normal;
        glm::vec3 corners[4];
    };
    static constexpr Face kFaces[6] = {
        {{1, 0, 0}, {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}}},
        {{-1, 0, 0}, {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}},
        {{0, 1, 0}, {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}}},
        {{0, -1, 0}, {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}},
        {{0, 0, 1}, {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}},
        {{0, 0, -1}, {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}}},
    };
    const glm::vec4 bottom = shade(colour, bottom_shade);
    for (const Face& face : kFaces) {
        const std::uint32_t base = vertex_count(mesh);
        const glm::vec3 normal = rotate(rotation, face.normal);
        for (const glm::vec3& u : face.corners) {
            const glm::vec3 local(u.x * half_extents.x, u.y * half_extents.y, u.z * half_extents.z);
            push_vertex(mesh, centre + rotate(rotation, local), normal, u.y == -1.0f ? bottom : colour);
        }
        push_triangle(mesh, base, base + 1, base + 2);
        push_triangle(mesh, base, base + 2, base + 3);
    }
}

void add_wedge(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation, glm::vec4 colour) {
    const float hx = half_extents.x, hy = half_extents.y, hz = half_extents.z;
    const auto place = [&](float x, float y, float z) { return centre + rotate(rotation, glm::vec3(x, y, z)); };
    const glm::vec3 a = place(-hx, -hy, -hz), b = place(hx, -hy, -hz), c = place(hx, -hy, hz),
                    d = place(-hx, -hy, hz), e = place(hx, hy, hz), f = place(-hx, hy, hz);
    add_quad(mesh, a, f, e, b, colour);
    add_quad(mesh, d, c, e, f, shade(colour, 0.8f));
    add_quad(mesh, a, b, c, d, shade(colour, 0.55f));
    add_triangle(mesh, b, e, c, shade(colour, 0.75f));
    add_triangle(mesh, a, d, f, shade(colour, 0.75f));
}

std::uint32_t far_box_segments(std::uint32_t segments, float radius) {
    return std::min(segments, radius < kFarRoundRadius ? 1u : 2u);
}

std::uint32_t far_sides(std::uint32_t sides) { return std::min(sides, std::max(5u, (sides + 1) / 2)); }

std::uint32_t far_rings(std::uint32_t rings) { return std::min(rings, std::max(4u, (rings + 1) / 2)); }

void add_rounded_box(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation,
                     float radius, std::uint32_t segments, glm::vec4 colour, float bottom_shade,
                     glm::vec3 taper) {
    if (far(mesh)) segments = far_box_segments(std::max(segments, 1u), radius);
    struct Face {
        glm::vec3 n, u, v;
    };
    static constexpr Face kFaces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const glm::vec3 h = half_extents;
    // fmin skips a NaN operand, so a NaN radius still yields a box.
    const float r = std::fmax(0.0f, std::fmin(std::fmin(std::fmin(radius, h.x), h.y), h.z));
    const glm::vec3 inner = h - glm::vec3(r);
    const std::uint32_t n = std::max(segments, 1u);
    const float nf = static_cast<float>(n);
    const float taper_height = std::fmax(h.y, 0.001f);

    // The warped grid lines are the same on every face: work them out once for usual counts
    // (on the stack, as adders allocate nothing but the builder's lists).
    constexpr std::uint32_t kCached = 32;
    float cached[kCached + 1];
    const auto grid_line = [&](std::uint32_t i) { return warp(2.0f * static_cast<float>(i) / nf - 1.0f); };
    if (n <= kCached) {
        for (std::uint32_t i = 0; i <= n; ++i) cached[i] = grid_line(i);
    }
    const auto line = [&](std::uint32_t i) { return n <= kCached ? cached[i] : grid_line(i); };

    const std::uint32_t first = vertex_count(mesh);
    const std::size_t first_index = mesh.indices.size();
    for (const Face& face : kFaces) {
        const std::uint32_t base = vertex_count(mesh);
        for (std::uint32_t i = 0; i <= n; ++i) {
            const float s = line(i);
            for (std::uint32_t j = 0; j <= n; ++j) {
                const float t = line(j);
                const glm::vec3 p = (face.n + t * face.u + s * face.v) * h;
                // Clamping with max then min keeps a negative extent from inverting the range.
                const glm::vec3 k(std::fmin(std::fmax(p.x, -inner.x), inner.x),
                                  std::fmin(std::fmax(p.y, -inner.y), inner.y),
                                  std::fmin(std::fmax(p.z, -inner.z), inner.z));
                const glm::vec3 e = normalise_or(p - k, face.n);
                const glm::vec3 l = k + r * e;
                const float g = std::fmin(std::fmax(l.y / taper_height, -1.0f), 1.0f) * 0.5f + 0.5f;
                const glm::vec3 tapered((1.0f - taper.x * g) * l.x, l.y, (1.0f - taper.z * g) * l.z);
                const float shade_k = l.y < 0.0f ? 1.0f + (l.y / h.y) * (1.0f - bottom_shade) : 1.0f;
                push_vertex(mesh, centre + rotate(rotation, tapered), rotate(rotation, e), shade(colour, shade_k));
            }
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::uint32_t a = base + i * (n + 1) + j;
                push_triangle(mesh, a, a + 1, a + n + 2);
                push_triangle(mesh, a, a + n + 2, a + n + 1);
            }
        }
    }
    if (taper.x != 0.0f || taper.y != 0.0f || taper.z != 0.0f) {
        normals_from(mesh, first, first_index);
    }
}

void add_cylinder(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float bottom_radius, float top_radius,
                  float half_height, std::uint32_t segments, glm::vec4 bottom_colour, glm::vec4 top_colour,
                  bool caps) {
    const float widest = std::fmax(std::fabs(bottom_radius), std::fabs(top_radius));
    const std::uint32_t n = std::max(far(mesh) ? far_sides_of(segments, widest) : segments, 3u);
    const float r0 = bottom_radius, r1 = top_radius, h = half_height;
    const float slope = (r0 - r1) / std::max(2.0f * h, 0.0001f);
    const std::uint32_t base = vertex_count(mesh);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float theta = ring_angle(i, n);
        const float c = std::cos(theta), s = std::sin(theta);
        const float len = std::sqrt(c * c + s * s + slope * slope);
        const glm::vec3 normal = rotate(rotation, glm::vec3(c / len, slope / len, s / len));
        push_vertex(mesh, centre + rotate(rotation, glm::vec3(r0 * c, -h, r0 * s)), normal, bottom_colour);
        push_vertex(mesh, centre + rotate(rotation, glm::vec3(r1 * c, h, r1 * s)), normal, top_colour);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = base + 2 * i;
        push_triangle(mesh, a, a + 1, a + 3);
        push_triangle(mesh, a, a + 3, a + 2);
    }
    if (!caps) return;
    constexpr float kMinCapRadius = 0.0001f;
    if (!(r1 <= kMinCapRadius)) add_cap(mesh, centre, rotation, h, r1, n, glm::vec3(0, 1, 0), top_colour);
    if (!(r0 <= kMinCapRadius)) add_cap(mesh, centre, rotation, -h, r0, n, glm::vec3(0, -1, 0), bottom_colour);
}

void add_cone(MeshBuilder& mesh, glm::vec3 base_centre, glm::quat rotation, float radius, float height,
              std::uint32_t segments, glm::vec4 base_colour, glm::vec4 tip_colour) {
    const std::uint32_t n = std::max(far(mesh) ? far_sides_of(segments, std::fabs(radius)) : segments, 3u);
    const float slope = radius / height;
    const auto side_normal = [&](float phi) {
        // A cone of zero height would get NaN side normals from the formula below (∞/∞); it
        // is a flat disc, so take the formula's limit, and no normal for a cone that is a point.
        if (std::isinf(slope)) return rotate(rotation, glm::vec3(0.0f, std::copysign(1.0f, slope), 0.0f));
        if (std::isnan(slope)) return glm::vec3(0.0f);
        const float c = std::cos(phi), s = std::sin(phi);
        const float len = std::sqrt(c * c + s * s + slope * slope);
        return rotate(rotation, glm::vec3(c / len, slope / len, s / len));
    };
    const glm::vec3 apex = base_centre + rotate(rotation, glm::vec3(0.0f, height, 0.0f));
    const std::uint32_t base = vertex_count(mesh);
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float theta = ring_angle(i, n);
        const float half_way = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * kTau;
        const glm::vec3 rim(radius * std::cos(theta), 0.0f, radius * std::sin(theta));
        push_vertex(mesh, base_centre + rotate(rotation, rim), side_normal(theta), base_colour);
        push_vertex(mesh, apex, side_normal(half_way), tip_colour);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t a = base + 2 * i;
        push_triangle(mesh, a, a + 1, a + 2);
    }

    const glm::vec3 down = rotate(rotation, glm::vec3(0.0f, -1.0f, 0.0f));
    const glm::vec4 disc = shade(base_colour, 0.6f);
    const std::uint32_t m = vertex_count(mesh);
    push_vertex(mesh, base_centre, down, disc);
    for (std::uint32_t j = 0; j <= n; ++j) {
        const float theta = ring_angle(j, n);
        const glm::vec3 rim(radius * std::cos(theta), 0.0f, radius * std::sin(theta));
        push_vertex(mesh, base_centre + rotate(rotation, rim), down, disc);
    }
    for (std::uint32_t j = 0; j < n; ++j) push_triangle(mesh, m, m + 1 + j, m + 2 + j);
}

void add_ellipsoid(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings,
                   std::uint32_t segments, glm::vec4 top_colour, glm::vec4 bottom_colour, float bump,
                   std::uint32_t seed) {
    const float reach = std::fmax(std::fmax(std::fabs(radii.x), std::fabs(radii.y)), std::fabs(radii.z)) * (1.0f + bump);
    const std::uint32_t r =
        std::max(far(mesh) ? std::min(far_rings(rings), pieces_within(reach, kPi, 3)) : rings, 3u);
    const std::uint32_t n = std::max(far(mesh) ? far_sides_of(segments, reach) : segments, 3u);
    const float offset = 0.37f * static_cast<float>(seed);
    const std::uint32_t base = vertex_count(mesh);
    const std::size_t first_index = mesh.indices.size();
    for (std::uint32_t i = 0; i <= r; ++i) {
        const float phi = static_cast<float>(i) / static_cast<float>(r) * kPi;
        const float sp = std::sin(phi), cp = std::cos(phi);
        const float t = std::clamp(0.5f * cp + 0.5f, 0.0f, 1.0f);
        const glm::vec4 colour = bottom_colour + t * (top_colour - bottom_colour);
        for (std::uint32_t j = 0; j <= n; ++j) {
            const float theta = ring_angle(j, n);
            const glm::vec3 d(std::cos(theta) * sp, cp, std::sin(theta) * sp);
            float f = 1.0f;
            if (bump > 0.0f) f = 1.0f + bump * noise3(1.7f * d + glm::vec3(offset), 3, seed);
            const glm::vec3 position = centre + f * (radii * d);
            const glm::vec3 normal = normalise_or(d / radii, d);
            push_vertex(mesh, position, normal, colour);
        }
    }
    for (std::uint32_t i = 0; i < r; ++i) {
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::uint32_t a = base + i * (n + 1) + j;
            const std::uint32_t b = a + n + 1;
            // A far builder leaves out the triangles with two corners on a pole: they cover nothing.
            if (!far(mesh) || i > 0) push_triangle(mesh, a, a + 1, b + 1);
            if (!far(mesh) || i + 1 < r) push_triangle(mesh, a, b + 1, b);
        }
    }
    if (bump > 0.0f) normals_from(mesh, base, first_index);
}

void add_torus(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius, float tube_radius,
               std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour) {
    add_torus(mesh, centre, rotation, ring_radius, tube_radius, ring_segments, tube_segments, colour,
              [](std::uint32_t, std::uint32_t, glm::vec4 c) { return c; });
}

void add_torus(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float ring_radius, float tube_radius,
               std::uint32_t ring_segments, std::uint32_t tube_segments, glm::vec4 colour, RingColour ring_colour) {
    const float ring_reach = std::fabs(ring_radius) + std::fabs(tube_radius);
    const std::uint32_t n =
        std::max<std::uint32_t>(far(mesh) ? far_sides_of(ring_segments, ring_reach) : ring_segments, 1);
    const std::uint32_t m =
        std::max<std::uint32_t>(far(mesh) ? far_sides_of(tube_segments, std::fabs(tube_radius)) : tube_segments, 1);
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    constexpr float tau = 6.2831855f;
    for (std::uint32_t i = 0; i <= n; ++i) {
        const float theta = static_cast<float>(i) / static_cast<float>(n) * tau;
        const float ct = std::cos(theta), st = std::sin(theta);
        const glm::vec4 ring = ring_colour(i, n, colour);
        for (std::uint32_t j = 0; j <= m; ++j) {
            const float phi = static_cast<float>(j) / static_cast<float>(m) * tau;
            const float cp = std::cos(phi), sp = std::sin(phi);
            const float reach = ring_radius + tube_radius * cp;
            mesh.positions.push_back(centre + rotation * glm::vec3(reach * ct, reach * st, tube_radius * sp));
            mesh.normals.push_back(rotation * glm::vec3(cp * ct, cp * st, sp));
            mesh.colours.push_back(ring);
        }
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        for (std::uint32_t j = 0; j < m; ++j) {
            const std::uint32_t a = base + i * (m + 1) + j;
            const std::uint32_t b = a + 1;
            const std::uint32_t c = a + m + 1;
            const std::uint32_t d = c + 1;
            mesh.indices.insert(mesh.indices.end(), {a, c, d, a, d, b});
        }
    }
}

void add_ellipsoid_along(MeshBuilder& mesh, glm::vec3 start, glm::vec3 direction, float length, float width,
                         glm::vec4 base_colour, glm::vec4 tip_colour) {
    const glm::vec3 d = normalise_or(direction, glm::vec3(0.0f, 1.0f, 0.0f));
    MeshBuilder scratch = builder_of(mesh.detail);
    add_ellipsoid(scratch, glm::vec3(0.0f), glm::vec3(width, length / 2.0f, 0.3f * width), 5, 8, tip_colour,
                  base_colour, 0.0f, 0);

    // Shortest arc from +y onto d; near either pole the general form divides by almost zero.
    constexpr float kNearlyOne = 0.99999976f;
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    if (d.y < -kNearlyOne) {
        q = glm::quat(0.0f, 0.0f, 0.0f, 1.0f);  // half turn about z
    } else if (d.y <= kNearlyOne) {
        const float x = d.z, y = 0.0f, z = -d.x, w = 1.0f + d.y;
        const float inv = 1.0f / std::sqrt(x * x + y * y + z * z + w * w);
        q = glm::quat(w * inv, x * inv, y * inv, z * inv);
    }
    append_transformed(mesh, scratch, matrix_of(q), start + d * length / 2.0f);
}

void append_transformed(MeshBuilder& mesh, const MeshBuilder& other, const glm::mat3& m, glm::vec3 t) {
    const glm::vec3 m0 = m[0], m1 = m[1], m2 = m[2];
    const float det = dot(m2, cross(m0, m1));
    const glm::vec3 c0 = cross(m1, m2) / det, c1 = cross(m2, m0) / det, c2 = cross(m0, m1) / det;

    // Sizes are read first and elements by position, so appending a builder to itself is safe.
    const std::uint32_t base = vertex_count(mesh);
    const std::size_t vertices = other.positions.size();
    const std::size_t indices = other.indices.size();
    for (std::size_t v = 0; v < vertices; ++v) {
        const glm::vec3 p = other.positions[v];
        const glm::vec3 n = other.normals[v];
        const glm::vec4 c = other.colours[v];
        push_vertex(mesh, m0 * p.x + m1 * p.y + m2 * p.z + t, normalise_or_zero(c0 * n.x + c1 * n.y + c2 * n.z), c);
    }
    for (std::size_t i = 0; i < indices; ++i) mesh.indices.push_back(other.indices[i] + base);
}

void recompute_normals(MeshBuilder& mesh, std::uint32_t first) { normals_from(mesh, first, 0); }

float noise3(glm::vec3 p, std::uint32_t octaves, std::uint32_t seed) {
    std::uint32_t s = seed * 0x9E3779B9u;
    float amplitude = 1.0f, frequency = 1.0f, sum = 0.0f, total = 0.0f;
    for (std::uint32_t o = 0; o < octaves; ++o) {
        const float x = p.x * frequency, y = p.y * frequency, z = p.z * frequency;
        const float flx = std::floor(x), fly = std::floor(y), flz = std::floor(z);
        const auto ix = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(flx));
        const auto iy = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(fly));
        const auto iz = static_cast<std::uint32_t>(eng::saturating_cast<std::int32_t>(flz));
        const float ux = fade(x - flx), uy = fade(y - fly), uz = fade(z - flz);
        const auto at = [&](std::uint32_t di, std::uint32_t dj, std::uint32_t dk) {
            return lattice(ix + di, iy + dj, iz + dk, s);
        };
        const float x00 = lerp(at(0, 0, 0), at(1, 0, 0), ux);
        const float x10 = lerp(at(0, 1, 0), at(1, 1, 0), ux);
        const float x01 = lerp(at(0, 0, 1), at(1, 0, 1), ux);
        const float x11 = lerp(at(0, 1, 1), at(1, 1, 1), ux);
        const float value = lerp(lerp(x00, x10, uy), lerp(x01, x11, uy), uz);
        sum += amplitude * value;
        total += amplitude;
        amplitude *= 0.5f;
        frequency *= 2.0f;
        s += 683130215u;
    }
    return sum / total;
}

void stamp(MeshBuilder& into, const MeshBuilder& unit, glm::vec3 at) {
    const auto base = static_cast<std::uint32_t>(into.positions.size());
    for (const glm::vec3& p : unit.positions) into.positions.push_back(at + p);
    into.normals.insert(into.normals.end(), unit.normals.begin(), unit.normals.end());
    into.colours.insert(into.colours.end(), unit.colours.begin(), unit.colours.end());
    for (const std::uint32_t i : unit.indices) into.indices.push_back(base + i);
}

void make_room_for_stamps(MeshBuilder& into, const MeshBuilder& unit, std::size_t copies) {
    into.positions.reserve(into.positions.size() + copies * unit.positions.size());
    into.normals.reserve(into.normals.size() + copies * unit.normals.size());
    into.colours.reserve(into.colours.size() + copies * unit.colours.size());
    into.indices.reserve(into.indices.size() + copies * unit.indices.size());
}

}  // namespace meshgen
