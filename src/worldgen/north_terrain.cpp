// The north's terrain: a long valley walled by ridged mountains, the channel
// that brings the road down from the tunnel, the lake's flat basin and raised
// rims, blended into the mainland's last column; then rock and snow by slope.
#include "engine/jobs.h"
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/north.h"

#include <cmath>

namespace north {
namespace {

using worldgen::smooth;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// The terms that depend on z alone, worked out once per row.
struct RowTerms {
    float edge;
    float floor;
};

struct Channel {
    glm::vec2 a{0.0f};
    glm::vec2 s{0.0f};
    float s2 = 0.0f;
    float floor_start = 0.0f;
    float floor_end = 0.0f;
};

std::optional<Channel> channel_of(const NorthHeightParams& p) {
    if (!p.tunnel_approach) return std::nullopt;
    const glm::vec3 q = *p.tunnel_approach;
    Channel ch;
    const float o = q.z + 160.0f;
    ch.a = {3452.0f, q.z};
    ch.s = glm::vec2{valley_x(p.seed, o), o} - ch.a;
    ch.s2 = ch.s.x * ch.s.x + ch.s.y * ch.s.y;
    ch.floor_start = q.y - 0.3f;
    ch.floor_end = valley_floor(o);
    return ch;
}

// The three fractal sums under the valley's shape at one point.
struct Sums {
    float detail;
    float ridges;
    float mountains;
};

Sums sums_at(std::uint32_t s, float x, float z) {
    return {fbm2(0.011f * x, 0.011f * z, 2, 2.0f, 0.5f, s + 5), fbm2(0.0056f * x + 7.0f, 0.0056f * z, 3, 2.1f, 0.5f, s + 4),
            fbm2(0.0021f * x, 0.0021f * z, 5, 2.05f, 0.5f, s + 3)};
}

// The same sums along one row, each octave's lattice row set up once.
class SumsRow {
public:
    SumsRow(std::uint32_t s, float z)
        : detail_(0.011f * z, 2, 2.0f, 0.5f, s + 5), ridges_(0.0056f * z, 3, 2.1f, 0.5f, s + 4),
          mountains_(0.0021f * z, 5, 2.05f, 0.5f, s + 3) {}
    Sums at(float x) { return {detail_.at(0.011f * x), ridges_.at(0.0056f * x + 7.0f), mountains_.at(0.0021f * x)}; }
    void at4(const float (&x)[4], Sums (&out)[4]) {
        float xd[4], xr[4], xm[4], d[4], r[4], m[4];
        for (int l = 0; l < 4; ++l) {
            xd[l] = 0.011f * x[l];
            xr[l] = 0.0056f * x[l] + 7.0f;
            xm[l] = 0.0021f * x[l];
        }
        detail_.at4(xd, d);
        ridges_.at4(xr, r);
        mountains_.at4(xm, m);
        for (int l = 0; l < 4; ++l) out[l] = {d[l], r[l], m[l]};
    }

private:
    FbmRow detail_, ridges_, mountains_;
};

float height_on_row(const std::optional<Channel>& channel, float lake_x, float x, float z, float seam,
                    const RowTerms& row, const Sums& sums) {
    const float detail = sums.detail;
    const float ridges = std::max(0.0f, 1.0f - 2.0f * std::fabs(sums.ridges));
    const float mountains = worldgen::pow_unit(std::max(0.0f, 1.0f - 2.2f * std::fabs(sums.mountains)), 1.4f);
    const float d = std::fabs(x - 3072.0f - row.edge);
    const float high = 150.0f + 215.0f * mountains + 48.0f * ridges;
    const float low = row.floor + 2.2f * detail;
    const float across = clamp01((d - 70.0f) / 260.0f);
    float k = low + across * across * (high - low);

    if (channel) {
        const glm::vec2 rel = glm::vec2{x, z} - channel->a;
        float t = 0.0f;
        float n = 0.0f;
        if (channel->s2 < 1e-6f) {
            n = glm::length(rel);
        } else {
            t = clamp01((rel.x * channel->s.x + rel.y * channel->s.y) / channel->s2);
            n = glm::length(rel - t * channel->s);
        }
        const float bed = channel->floor_start + t * (channel->floor_end - channel->floor_start);
        const float side = std::max(0.0f, n - 35.0f) / 190.0f;
        const float q = bed + 160.0f * side * side;
        const float w = smooth((x - 3427.0f) / 50.0f) * smooth((250.0f - n) / 140.0f);
        k = k + (std::min(q, k) - k) * w;
    }

    const float ez = (z - lake_z) / 170.0f;
    const float ex = (x - lake_x) / 62.0f;
    const float e = ez * ez + ex * ex;
    if (e < 1.6f) k = std::min(k, basin_floor + (k - basin_floor) * smooth((e - 0.85f) / 0.75f));

    k = k + 85.0f * std::max(smooth((x - 4832.0f) / 275.0f), smooth((std::fabs(z) - 830.0f) / 185.0f));
    return seam + (k - seam) * smooth((x - 3072.0f) / 260.0f);
}

RowTerms row_terms(std::uint32_t seed, float z) { return {valley_edge(seed, z), valley_floor(z)}; }

// sRGB component to linear.
float decode(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
glm::vec3 decode(glm::vec3 c) { return {decode(c.r), decode(c.g), decode(c.b)}; }
glm::vec3 mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }

}  // namespace

std::uint32_t north_noise_seed(std::uint64_t world_seed) {
    return static_cast<std::uint32_t>(world_seed) ^ 0x5A04F12u;
}

std::optional<std::size_t> road_to_north(const worldgen::IslandLayout& layout) {
    for (std::size_t i = layout.island_road_count; i < layout.roads.size(); ++i)
        if (layout.roads[i].to == worldgen::open_end) return i;
    return std::nullopt;
}

NorthHeightParams height_params(const worldgen::IslandLayout& layout) {
    NorthHeightParams p;
    p.seed = north_noise_seed(layout.seed);
    if (const std::optional<std::size_t> i = road_to_north(layout); i && !layout.roads[*i].points.empty()) {
        const glm::vec3 end = layout.roads[*i].points.back();
        p.tunnel_approach = glm::vec3{3452.0f, end.y + 6.0f, end.z};
    }
    return p;
}

float valley_edge(std::uint32_t seed, float z) {
    return 1050.0f + 240.0f * std::sin(0.0021f * z + 0.7f) + 60.0f * fbm2(0.0035f * z, 1.3f, 3, 2.0f, 0.5f, seed + 1);
}

float valley_floor(float z) { return 58.0f + 95.0f * std::pow(smooth((z + 950.0f) / 1930.0f), 1.6f); }

float north_height_at(const NorthHeightParams& params, float x, float z, float seam_height) {
    return height_on_row(channel_of(params), valley_x(params.seed, lake_z), x, z, seam_height,
                         row_terms(params.seed, z), sums_at(params.seed, x, z));
}

std::vector<float> copy_seam_heights(const worldgen::IslandLayout& layout, std::size_t column) {
    std::vector<float> out(layout.grid_rows, 0.0f);
    if (layout.grid_width <= column) return out;
    for (std::size_t r = 0; r < layout.grid_rows; ++r) out[r] = layout.heights[r * layout.grid_width + column];
    return out;
}

void fill_north_rows(std::span<float> grid, std::size_t first_row, std::size_t count, const NorthFill& fill) {
    const std::size_t w = fill.row_width;
    const std::size_t end = std::min(fill.end_column, w);
    const std::optional<Channel> channel = channel_of(fill.params);
    const float lake_x = valley_x(fill.params.seed, lake_z);
    for (std::size_t r = first_row; r < first_row + count; ++r) {
        if ((r + 1) * w > grid.size()) break;
        const float z = worldgen::cell_centre(r);
        const RowTerms row = row_terms(fill.params.seed, z);
        const float seam = r < fill.seam.size() ? fill.seam[r] : 0.0f;
        SumsRow sums(fill.params.seed, z);
        std::size_t c = first_column;
        for (; c + 4 <= end; c += 4) {
            const float x[4] = {worldgen::cell_centre(c), worldgen::cell_centre(c + 1), worldgen::cell_centre(c + 2),
                                worldgen::cell_centre(c + 3)};
            Sums n[4];
            sums.at4(x, n);
            for (std::size_t l = 0; l < 4; ++l)
                grid[r * w + c + l] = height_on_row(channel, lake_x, x[l], z, seam, row, n[l]);
        }
        for (; c < end; ++c) {
            const float x = worldgen::cell_centre(c);
            grid[r * w + c] = height_on_row(channel, lake_x, x, z, seam, row, sums.at(x));
        }
    }
}

void spawn_north_height_threads(std::vector<float>& grid, std::size_t rows_per_chunk, const NorthFill& fill) {
    if (fill.row_width == 0) return;
    const std::size_t rows = grid.size() / fill.row_width;
    eng::for_each_chunk("north heights", rows, std::max<std::size_t>(rows_per_chunk, 1),
                        [&](std::size_t first, std::size_t count) { fill_north_rows(grid, first, count, fill); });
}

namespace {

// north_kind with its noise sample n given.
worldgen::GroundKind kind_with_noise(const worldgen::IslandLayout& layout, std::size_t c, std::size_t r, float n) {
    const std::size_t w = layout.grid_width;
    const std::size_t rows = layout.grid_rows;
    const auto h = [&](std::size_t col, std::size_t row) { return layout.heights[row * w + col]; };
    const float dx = h(std::min(c + 1, w - 1), r) - h(c == 0 ? 0 : c - 1, r);
    const float dz = h(c, std::min(r + 1, rows - 1)) - h(c, r == 0 ? 0 : r - 1);
    const float slope = std::sqrt(dx * dx + dz * dz) * 0.25f;
    return slope > 0.25f * n + 1.1f ? worldgen::GroundKind::Rock : worldgen::GroundKind::Snow;
}

std::uint32_t kind_noise_seed(const worldgen::IslandLayout& layout) { return north_noise_seed(layout.seed) + 77; }

}  // namespace

worldgen::GroundKind north_kind(const worldgen::IslandLayout& layout, std::size_t c, std::size_t r) {
    const float n = noise2(0.03f * worldgen::cell_centre(c), 0.03f * worldgen::cell_centre(r), kind_noise_seed(layout));
    return kind_with_noise(layout, c, r, n);
}

void paint_north_kinds(worldgen::IslandLayout& layout, std::size_t rows_per_chunk) {
    const std::size_t end = std::min(layout.grid_width, end_column);
    const std::size_t rows = rows_per_chunk != 0 ? rows_per_chunk
                                                 : eng::rows_per_chunk(layout.grid_rows, eng::machine_worker_count());
    // Each row reads the finished heights and writes only its own kinds.
    eng::for_each_chunk("north kinds", layout.grid_rows, rows, [&](std::size_t first, std::size_t count) {
        for (std::size_t r = first; r < first + count; ++r) {
            NoiseRow noise(0.03f * worldgen::cell_centre(r), kind_noise_seed(layout));
            for (std::size_t c = first_column; c < end; ++c)
                layout.ground_kinds[r * layout.grid_width + c] =
                    kind_with_noise(layout, c, r, noise.at(0.03f * worldgen::cell_centre(c)));
        }
    });
}

void generate_north_terrain(worldgen::IslandLayout& layout, const worldgen::GenOptions& options) {
    FROZEN_LAKE.replace(std::nullopt);
    SKI_SLOPE.replace(std::nullopt);
    if (layout.grid_width < 2050) return;
    NorthFill fill;
    fill.params = height_params(layout);
    const std::vector<float> seam = copy_seam_heights(layout, 2048);
    fill.seam = seam;
    fill.row_width = layout.grid_width;
    const std::size_t rows = options.rows_per_chunk != 0
                                 ? options.rows_per_chunk
                                 : eng::rows_per_chunk(layout.grid_rows, eng::machine_worker_count());
    spawn_north_height_threads(layout.heights, rows, fill);
    paint_north_kinds(layout, rows);
}

std::optional<glm::vec4> ground_colour(worldgen::GroundKind kind, float h, float na, float nb, float nc) {
    using worldgen::GroundKind;
    glm::vec3 c;
    switch (kind) {
    case GroundKind::Runway:
        return std::nullopt;
    case GroundKind::Rock:
        c = mix(decode({0.38f, 0.40f, 0.45f}), decode({0.26f, 0.28f, 0.33f}),
                (0.5f * std::sin(1.8f * na + 0.4f * h) + 0.5f) * 0.3f + 0.08f * nc);
        break;
    case GroundKind::Snow: {
        const glm::vec3 base = mix(decode({0.80f, 0.83f, 0.88f}), decode({0.70f, 0.75f, 0.84f}),
                                   0.6f * smooth((na + 0.4f) / 1.1f));
        c = mix(base, decode({0.84f, 0.87f, 0.93f}), (0.5f * nb + 0.5f) * 0.3f + 0.03f * nc);
        break;
    }
    case GroundKind::Road:
    case GroundKind::TownPaint:
        c = mix(decode({0.78f, 0.80f, 0.85f}), decode({0.70f, 0.72f, 0.78f}), 0.5f * nb + 0.5f);
        break;
    default:
        c = mix(decode({0.86f, 0.88f, 0.93f}), decode({0.76f, 0.80f, 0.88f}), 0.5f * nb + 0.5f);
        break;
    }
    return glm::vec4{c, 1.0f};
}

}  // namespace north
