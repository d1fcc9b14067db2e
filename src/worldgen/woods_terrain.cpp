// The woods' terrain: a valley winding from the tunnel mouth to a broad basin
// of forest floor, mountains on both sides and rim walls at the world's end.
#include "engine/jobs.h"
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/woods.h"

#include <cmath>
#include <limits>
#include <xmmintrin.h>

namespace woods {
namespace {

using worldgen::smooth;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// A sum of noise octaves at the listed frequencies and seed offsets, weights halving.
template <std::size_t N>
struct Octaves {
    float f0;
    float scale[N];
    std::uint32_t offset[N];
};

template <std::size_t N>
float octaves(std::uint32_t seed, float x, float z, const Octaves<N>& o) {
    float sum = 0.0f;
    float weight = 1.0f;
    for (std::size_t k = 0; k < N; ++k) {
        const float f = o.f0 * o.scale[k];
        sum += weight * noise2(x * f, z * f, seed + o.offset[k]);
        weight *= 0.5f;
    }
    return sum;
}

// The same sum along one row: z is fixed there, so each octave's lattice row is set up once.
template <std::size_t N>
class OctaveRow {
public:
    OctaveRow(std::uint32_t seed, float z, const Octaves<N>& o) {
        for (std::size_t k = 0; k < N; ++k) {
            f_[k] = o.f0 * o.scale[k];
            rows_[k] = NoiseRow(z * f_[k], seed + o.offset[k]);
        }
    }
    float at(float x) {
        float sum = 0.0f;
        float weight = 1.0f;
        for (std::size_t k = 0; k < N; ++k) {
            sum += weight * rows_[k].at(x * f_[k]);
            weight *= 0.5f;
        }
        return sum;
    }
    void at4(const float (&x)[4], float (&out)[4]) {
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float weight = 1.0f;
        for (std::size_t k = 0; k < N; ++k) {
            const float xf[4] = {x[0] * f_[k], x[1] * f_[k], x[2] * f_[k], x[3] * f_[k]};
            float n[4];
            rows_[k].at4(xf, n);
            for (int l = 0; l < 4; ++l) sum[l] += weight * n[l];
            weight *= 0.5f;
        }
        for (int l = 0; l < 4; ++l) out[l] = sum[l];
    }

private:
    float f_[N];
    NoiseRow rows_[N];
};

// D's frequency sits outside its octaves' scales, with an offset on x: (0.0062 x + 7) s.
constexpr float d_frequency = 0.0062f;
constexpr Octaves<2> sum_a{0.011f, {1.0f, 2.0f}, {5u, 1018u}};
constexpr Octaves<2> sum_b{0.006f, {1.0f, 2.0f}, {10u, 1023u}};
constexpr Octaves<5> sum_c{0.0024f, {1.0f, 2.05f, 4.2025f, 8.615125f, 17.661005f}, {3u, 1016u, 2029u, 3042u, 4055u}};
constexpr Octaves<3> sum_d{1.0f, {1.0f, 2.1f, 4.41f}, {4u, 1017u, 2030u}};
constexpr Octaves<2> sum_e{0.015f, {1.0f, 2.0f}, {7u, 1020u}};
constexpr Octaves<3> sum_f{0.0045f, {1.0f, 2.0f, 4.0f}, {6u, 1019u, 2032u}};
constexpr Octaves<2> sum_g{0.04f, {1.0f, 2.0f}, {9u, 1022u}};
constexpr Octaves<3> sum_h{0.013f, {1.0f, 2.1f, 4.41f}, {8u, 1021u, 2034u}};

// woods_noise along one row.
class WoodsNoiseRow {
public:
    WoodsNoiseRow(std::uint32_t s, float z)
        : a_(s, z, sum_a), b_(s, z, sum_b), c_(s, z, sum_c), d_(s, d_frequency * z, sum_d), e_(s, z, sum_e),
          f_(s, z, sum_f), g_(s, z, sum_g), h_(s, z, sum_h) {}
    WoodsNoise at(float x) {
        return {a_.at(x), b_.at(x), c_.at(x), d_.at(d_frequency * x + 7.0f),
                e_.at(x), f_.at(x), g_.at(x), h_.at(x)};
    }
    void at4(const float (&x)[4], WoodsNoise (&out)[4]) {
        float a[4], b[4], c[4], d[4], e[4], f[4], g[4], h[4];
        const float xd[4] = {d_frequency * x[0] + 7.0f, d_frequency * x[1] + 7.0f, d_frequency * x[2] + 7.0f,
                             d_frequency * x[3] + 7.0f};
        a_.at4(x, a);
        b_.at4(x, b);
        c_.at4(x, c);
        d_.at4(xd, d);
        e_.at4(x, e);
        f_.at4(x, f);
        g_.at4(x, g);
        h_.at4(x, h);
        for (int l = 0; l < 4; ++l) out[l] = {a[l], b[l], c[l], d[l], e[l], f[l], g[l], h[l]};
    }

private:
    OctaveRow<2> a_, b_;
    OctaveRow<5> c_;
    OctaveRow<3> d_;
    OctaveRow<2> e_;
    OctaveRow<3> f_;
    OctaveRow<2> g_;
    OctaveRow<3> h_;
};

glm::vec2 catmull_rom(glm::vec2 p0, glm::vec2 p1, glm::vec2 p2, glm::vec2 p3, float t) {
    const float t2 = t * t;
    const float t3 = t2 * t;
    return 0.5f * (2.0f * p1 + (p2 - p0) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                   (3.0f * p1 - p0 - 3.0f * p2 + p3) * t3);
}

}  // namespace

north::SharedRecord<std::optional<Campsite>> CAMPSITE;

std::optional<WoodsTunnel> find_woods_tunnel(const worldgen::IslandLayout& layout) {
    const auto lagom = std::find_if(layout.towns.begin(), layout.towns.end(), [](const worldgen::Town& t) {
        return t.name == "Lagom" && t.centre.x > 3072.0f && t.centre.x <= 5120.0f;
    });
    if (lagom == layout.towns.end()) return std::nullopt;
    const float c = std::cos(lagom->angle);
    const float s = std::sin(lagom->angle);
    glm::vec2 dir{c, s};
    for (const glm::vec2 d : {glm::vec2{-c, -s}, glm::vec2{-s, c}, glm::vec2{s, -c}})
        if (d.x > dir.x) dir = d;
    for (float d = lagom->radius + 30.0f; d < 700.0f; d += 4.0f) {
        const glm::vec2 p = lagom->centre + d * dir;
        if (worldgen::height_at(layout, p.x, p.y) > lagom->base_height + 14.0f)
            return WoodsTunnel{{p.x, lagom->base_height + 1.5f, p.y}, {portal_x, lagom->base_height + 9.5f, p.y}};
    }
    return std::nullopt;
}

WoodsValley plan_woods_valley(std::uint64_t world_seed, std::optional<glm::vec3> woods_portal) {
    SplitMix64 stream{world_seed ^ 0x9E3779B97FEA0CE4ull};
    const float pz = woods_portal ? woods_portal->z : 0.0f;
    const float py = woods_portal ? woods_portal->y : 80.0f;
    const float u1 = stream.next_unit();
    const float zc = 120.0f * u1 - 60.0f + std::clamp(-0.35f * pz, -240.0f, 240.0f);
    const float u2 = stream.next_unit();
    const float u3 = stream.next_unit();
    const auto clamped = [](float x, float z) { return glm::vec2{x, std::clamp(z, -720.0f, 720.0f)}; };
    const glm::vec2 p[7] = {clamped(portal_x - 120.0f, pz),
                            clamped(portal_x, pz),
                            clamped(5680.0f, pz + 0.22f * (zc - pz) + 220.0f * u2 - 110.0f),
                            clamped(5980.0f, pz + 0.6f * (zc - pz) + 220.0f * u3 - 110.0f),
                            clamped(6250.0f, pz + 0.92f * (zc - pz)),
                            clamped(6590.0f, zc),
                            clamped(6890.0f, zc)};
    WoodsValley v;
    for (std::size_t i = 1; i <= 4; ++i) {
        const float span = glm::length(p[i + 1] - p[i]);
        const auto count = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(span / 10.0f)));
        for (std::int64_t k = 0; k < count; ++k)
            v.centreline.push_back(catmull_rom(p[i - 1], p[i], p[i + 1], p[i + 2],
                                               static_cast<float>(k) / static_cast<float>(count)));
    }
    v.centreline.push_back({6590.0f, zc});
    v.noise_seed = static_cast<std::uint32_t>(world_seed ^ 0xA070F1ull);
    v.floor_start = py - 0.06f;
    v.floor_end = py - 20.0f;
    v.ellipse = {{6590.0f, zc}, {440.0f, 520.0f}, v.floor_start};
    return v;
}

WoodsNoise woods_noise(std::uint32_t s, float x, float z) {
    return {octaves(s, x, z, sum_a),
            octaves(s, x, z, sum_b),
            octaves(s, x, z, sum_c),
            octaves(s, d_frequency * x + 7.0f, d_frequency * z, sum_d),
            octaves(s, x, z, sum_e),
            octaves(s, x, z, sum_f),
            octaves(s, x, z, sum_g),
            octaves(s, x, z, sum_h)};
}

namespace {

struct SegmentFit {
    float distance;
    float t;
};

SegmentFit segment_fit(const std::vector<glm::vec2>& line, std::size_t i, glm::vec2 p) {
    const glm::vec2 a = line[i];
    const glm::vec2 ab = line[i + 1] - a;
    const float l2 = ab.x * ab.x + ab.y * ab.y;
    const float t = l2 < 1e-6f ? 0.0f : clamp01(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / l2);
    return {glm::length(p - (a + t * ab)), t};
}

// Squared distance from p to segment i's bounding box: no point of the segment is nearer.
float box_distance2(const std::vector<glm::vec2>& line, std::size_t i, glm::vec2 p) {
    const glm::vec2 a = line[i];
    const glm::vec2 b = line[i + 1];
    const float bx = std::max({std::min(a.x, b.x) - p.x, p.x - std::max(a.x, b.x), 0.0f});
    const float bz = std::max({std::min(a.y, b.y) - p.y, p.y - std::max(a.y, b.y), 0.0f});
    return bx * bx + bz * bz;
}

// The slack over the best distance so far within which a box may still hide an equal.
float slack(float best) { return best + 1e-3f + best * 1e-5f; }

// The running nearest segment: the smallest distance, the earliest of equals.
struct Nearest {
    std::size_t i;
    SegmentFit fit;

    void offer(const std::vector<glm::vec2>& line, std::size_t j, glm::vec2 p) {
        const SegmentFit f = segment_fit(line, j, p);
        if (f.distance < fit.distance || (f.distance == fit.distance && j < i)) {
            fit = f;
            i = j;
        }
    }
};

ValleyFit finish_fit(const std::vector<glm::vec2>& line, const Nearest& n, glm::vec2 p) {
    const std::size_t segments = line.size() - 1;
    float distance = n.fit.distance;
    const float along = (static_cast<float>(n.i) + n.fit.t) / static_cast<float>(segments);
    // Behind the tunnel mouth the valley is measured from a point 60 m inside.
    const glm::vec2 dir = worldgen::unit_or(line[1] - line[0], {1.0f, 0.0f});
    const glm::vec2 q = line[0] + 60.0f * dir;
    if (dir.x * (q.x - p.x) + dir.y * (q.y - p.y) > 0.0f) distance = glm::length(p - q);
    return {distance, along};
}

using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));
constexpr std::size_t lanes = 4;

Lanes splat(float v) { return Lanes{v, v, v, v}; }
Lanes lane_max(Lanes a, Lanes b) { return a > b ? a : b; }

// valley_fit along one row of constant z, four segments at a time. Each segment's box
// distance is formed by the same operations as box_distance2, its z half once a row;
// a second bound, the distance to the segment's line, drops the slanted segments
// whose boxes reach near. Both are tested against the slack of the search's first
// fit, the loosest it will have, and the survivors go through the plain scan's test.
class ValleyRow {
public:
    explicit ValleyRow(const std::vector<glm::vec2>& line) : line_(line) {
        const std::size_t segments = line.size() - 1;
        const std::size_t blocks = (segments + lanes - 1) / lanes;
        // Padding lanes lie out of reach.
        xmin_.assign(blocks, splat(1e30f));
        xmax_.assign(blocks, splat(1e30f));
        ymin_.assign(blocks * lanes, 0.0f);
        ymax_.assign(blocks * lanes, 0.0f);
        nx_.assign(blocks, splat(0.0f));
        ny_.assign(blocks * lanes, 0.0f);
        c_.assign(blocks * lanes, 0.0f);
        bz2_.assign(blocks, splat(0.0f));
        k_.assign(blocks, splat(0.0f));
        for (std::size_t i = 0; i < segments; ++i) {
            const glm::vec2 a = line[i];
            const glm::vec2 b = line[i + 1];
            xmin_[i / lanes][i % lanes] = std::min(a.x, b.x);
            xmax_[i / lanes][i % lanes] = std::max(a.x, b.x);
            ymin_[i] = std::min(a.y, b.y);
            ymax_[i] = std::max(a.y, b.y);
            // A segment too short for a normal keeps a line bound of 0, which drops nothing.
            if (const std::optional<glm::vec2> u = worldgen::unit_of(b - a)) {
                nx_[i / lanes][i % lanes] = -u->y;
                ny_[i] = u->x;
                c_[i] = -u->y * a.x + u->x * a.y;
            }
        }
    }

    void start_row(float z) {
        for (std::size_t i = 0; i + 1 < line_.size(); ++i) {
            const float bz = std::max({ymin_[i] - z, z - ymax_[i], 0.0f});
            bz2_[i / lanes][i % lanes] = bz * bz;
            k_[i / lanes][i % lanes] = ny_[i] * z - c_[i];
        }
        hint_ = 0;
    }

    ValleyFit at(glm::vec2 p) {
        const std::size_t first = std::min(hint_, line_.size() - 2);
        Nearest n{first, segment_fit(line_, first, p)};
        const float s0 = slack(n.fit.distance);
        const Lanes s2 = splat(s0 * s0);
        // The line bound is off by a few thousandths at most in these coordinates.
        const Lanes reach = splat(s0 + 0.05f);
        const Lanes x = splat(p.x);
        for (std::size_t j = 0; j < xmin_.size(); ++j) {
            const Lanes bx = lane_max(lane_max(xmin_[j] - x, x - xmax_[j]), splat(0.0f));
            const Lanes b2 = bx * bx + bz2_[j];
            const Lanes across = nx_[j] * x + k_[j];
            const LaneMask near = (b2 <= s2) & (lane_max(across, -across) <= reach);
            const int bits = _mm_movemask_ps(reinterpret_cast<__m128>(near));
            if (bits == 0) continue;
            for (std::size_t l = 0; l < lanes; ++l) {
                if (!(bits & (1 << l))) continue;
                const std::size_t i = j * lanes + l;
                const float s = slack(n.fit.distance);
                if (i != first && !(b2[l] > s * s)) n.offer(line_, i, p);
            }
        }
        hint_ = n.i;
        return finish_fit(line_, n, p);
    }

private:
    const std::vector<glm::vec2>& line_;
    std::vector<Lanes> xmin_, xmax_, nx_, bz2_, k_;
    std::vector<float> ymin_, ymax_, ny_, c_;
    std::size_t hint_ = 0;
};

}  // namespace

ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p, std::size_t& hint) {
    const std::vector<glm::vec2>& line = valley.centreline;
    const std::size_t segments = line.size() - 1;
    // The nearest segment, the earliest of equals, as a plain scan in order finds it:
    // a segment whose box lies farther than the best so far cannot be nearer, and
    // starting from the last cell's winner makes that test bite at once.
    const std::size_t first = std::min(hint, segments - 1);
    Nearest n{first, segment_fit(line, first, p)};
    for (std::size_t i = 0; i < segments; ++i) {
        if (i == first) continue;
        const float s = slack(n.fit.distance);
        if (box_distance2(line, i, p) <= s * s) n.offer(line, i, p);
    }
    hint = n.i;
    return finish_fit(line, n, p);
}

ValleyFit valley_fit(const WoodsValley& valley, glm::vec2 p) {
    std::size_t hint = 0;
    return valley_fit(valley, p, hint);
}

namespace {

float height_with_fit(const WoodsValley& v, float x, float z, float seam, const ValleyFit& fit, const WoodsNoise& n);

}  // namespace

float woods_height_at(const WoodsValley& v, float x, float z, float seam) {
    return height_with_fit(v, x, z, seam, valley_fit(v, {x, z}), woods_noise(v.noise_seed, x, z));
}

namespace {

float height_with_fit(const WoodsValley& v, float x, float z, float seam, const ValleyFit& fit, const WoodsNoise& n) {
    const glm::vec2 p{x, z};
    const float r = fit.along;
    const float floor =
        v.floor_start + smooth(r) * (v.floor_end - v.floor_start) + smooth(r / 0.08f) * (n.a / 1.5f) * 1.6f;
    const float hill_a = v.floor_start + 60.0f + 40.0f * std::fabs(n.b / 1.5f);
    const float hill_b = v.floor_start + 70.0f +
                         190.0f * worldgen::pow_unit(std::max(0.0f, 1.0f - 2.2f * std::fabs(n.c / 1.9375f)), 1.4f) +
                         45.0f * std::max(0.0f, 1.0f - 2.0f * std::fabs(n.d / 1.75f));
    const float j = clamp01((520.0f - glm::length(p - v.centreline.front())) / 360.0f);
    const float mountains = hill_b + 0.85f * smooth(j) * (hill_a - hill_b);
    const float l = smooth((r - 0.05f) / 0.15f);
    const float rr = std::min(1.0f, std::max(0.0f, fit.distance - (50.0f + 25.0f * l)) / (190.0f + 60.0f * l));
    const float h1 = floor + (mountains - floor) * worldgen::pow_unit(rr, 1.45f + 0.55f * l);
    const float h2 = h1 + smooth((rr - 0.08f) / 0.42f) * (30.0f * n.h / 1.75f + 7.0f * n.g / 1.5f);
    const float ex = (x - v.ellipse.centre.x) / 440.0f;
    const float ez = (z - v.ellipse.centre.y) / 520.0f;
    const float e = std::sqrt(ex * ex + ez * ez);
    const float wb = std::min(1.0f, std::max(0.0f, e - 1.0f) * 440.0f / 240.0f);
    const float w = wb * wb;
    const float ground = v.floor_end + 9.0f * n.f / 1.75f + 2.5f * n.e / 1.5f;
    const float basin = ground + w * (mountains - ground);
    const float k = clamp01(0.5f + (basin - h2) / 60.0f);
    const float h3 = basin + k * (h2 - basin) - 30.0f * k * (1.0f - k);
    const float h4 = h3 + 85.0f * std::max(smooth((std::fabs(z) - 830.0f) / 185.0f), smooth((x - 7000.0f) / 160.0f));
    return seam + (h4 - seam) * smooth((x - 5120.0f) / 260.0f);
}

}  // namespace

void fill_woods_rows(std::span<float> grid, std::size_t first_row, std::size_t count, const WoodsFill& fill) {
    const std::size_t w = fill.row_width;
    const WoodsValley& v = *fill.valley;
    ValleyRow valley(v.centreline);
    for (std::size_t r = first_row; r < first_row + count; ++r) {
        if ((r + 1) * w > grid.size()) break;
        const float z = worldgen::cell_centre(r);
        const float seam = r < fill.seam.size() ? fill.seam[r] : 0.0f;
        WoodsNoiseRow noise(v.noise_seed, z);
        valley.start_row(z);
        std::size_t c = first_column;
        for (; c + 4 <= w; c += 4) {
            const float x[4] = {worldgen::cell_centre(c), worldgen::cell_centre(c + 1), worldgen::cell_centre(c + 2),
                                worldgen::cell_centre(c + 3)};
            WoodsNoise n[4];
            noise.at4(x, n);
            for (std::size_t l = 0; l < 4; ++l)
                grid[r * w + c + l] = height_with_fit(v, x[l], z, seam, valley.at({x[l], z}), n[l]);
        }
        for (; c < w; ++c) {
            const float x = worldgen::cell_centre(c);
            grid[r * w + c] = height_with_fit(v, x, z, seam, valley.at({x, z}), noise.at(x));
        }
    }
}

void spawn_woods_height_threads(std::vector<float>& grid, std::size_t rows_per_chunk, const WoodsFill& fill) {
    if (fill.row_width == 0 || !fill.valley) return;
    const std::size_t rows = grid.size() / fill.row_width;
    eng::for_each_chunk("woods heights", rows, std::max<std::size_t>(rows_per_chunk, 1),
                        [&](std::size_t first, std::size_t count) { fill_woods_rows(grid, first, count, fill); });
}

namespace {

// woods_kind with its noise sample n given.
worldgen::GroundKind kind_with_noise(const worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t c,
                                     std::size_t r, float n) {
    const std::size_t w = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    const auto h = [&](std::size_t col, std::size_t row) { return layout.heights[row * w + col]; };
    const float dx = h(std::min(c + 1, w - 1), r) - h(c == 0 ? 0 : c - 1, r);
    const float dz = h(c, std::min(r + 1, rows - 1)) - h(c, r == 0 ? 0 : r - 1);
    const float slope = std::sqrt(dx * dx + dz * dz) * 0.25f;
    if (slope > 0.2f * n + 0.85f || (slope > 0.45f && h(c, r) > valley.floor_start + 200.0f + 30.0f * n))
        return worldgen::GroundKind::Rock;
    const float ex = (worldgen::cell_centre(c) - 6590.0f) / 440.0f;
    const float ez = (worldgen::cell_centre(r) - valley.ellipse.centre.y) / 520.0f;
    return smooth((1.06f - std::sqrt(ex * ex + ez * ez)) / 0.16f) > 0.5f ? worldgen::GroundKind::Dirt
                                                                          : worldgen::GroundKind::Grass;
}

std::uint32_t kind_noise_seed(const worldgen::IslandLayout& layout) {
    return static_cast<std::uint32_t>(layout.seed) ^ 0xA070BCu;
}

}  // namespace

worldgen::GroundKind woods_kind(const worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t c,
                                std::size_t r) {
    const float n = noise2(0.03f * worldgen::cell_centre(c), 0.03f * worldgen::cell_centre(r), kind_noise_seed(layout));
    return kind_with_noise(layout, valley, c, r, n);
}

void paint_woods_kinds(worldgen::IslandLayout& layout, const WoodsValley& valley, std::size_t rows_per_chunk) {
    // Each row reads the finished heights and writes only its own kinds.
    eng::for_each_chunk("woods kinds", layout.grid_rows, std::max<std::size_t>(rows_per_chunk, 1),
                        [&](std::size_t first, std::size_t count) {
                            for (std::size_t r = first; r < first + count; ++r) {
                                NoiseRow noise(0.03f * worldgen::cell_centre(r), kind_noise_seed(layout));
                                for (std::size_t c = first_column; c < layout.grid_width; ++c)
                                    layout.ground_kinds[r * layout.grid_width + c] = kind_with_noise(
                                        layout, valley, c, r, noise.at(0.03f * worldgen::cell_centre(c)));
                            }
                        });
}

void generate_woods_terrain(worldgen::IslandLayout& layout, const worldgen::GenOptions& options) {
    CAMPSITE.replace(std::nullopt);
    if (layout.grid_width < 3074) return;
    const std::optional<WoodsTunnel> tunnel = find_woods_tunnel(layout);
    const WoodsValley valley =
        plan_woods_valley(layout.seed, tunnel ? std::optional{tunnel->woods_portal} : std::nullopt);
    layout.woods_area = valley.ellipse;
    const std::vector<float> seam = north::copy_seam_heights(layout, 3072);
    const WoodsFill fill{&valley, seam, layout.grid_width};
    const std::size_t rows = options.rows_per_chunk != 0
                                 ? options.rows_per_chunk
                                 : eng::rows_per_chunk(layout.grid_rows, eng::machine_worker_count());
    spawn_woods_height_threads(layout.heights, rows, fill);
    paint_woods_kinds(layout, valley, rows);
}

}  // namespace woods
