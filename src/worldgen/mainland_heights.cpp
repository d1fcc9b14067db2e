// The mainland's terrain: the strait falling away from the island's edge, the
// coast, plains, mesas, mountains and the river, on scoped threads.
#include "engine/jobs.h"
#include "noise/noise.h"
#include "worldgen/geometry.h"
#include "worldgen/mainland.h"

#include <cmath>

namespace mainland {
namespace {

using worldgen::smooth;

float lerp(float a, float b, float w) { return a + (b - a) * w; }

// The terms that depend on z alone, worked out once per row.
struct RowLines {
    float coast;
    float river;
};

RowLines row_lines(std::uint32_t seed, float z) { return {coast_line(seed, z), river_line(seed, z)}; }

// The noise sums of one cell: hills, mesa and ridged, each left to right over its octaves.
struct CellNoise {
    float hills, mesa, ridged;
};

CellNoise noise_at(std::uint32_t seed, float x, float z) {
    const auto n = [seed](float a, float b, std::uint32_t k) { return noise2(a, b, seed + k); };
    CellNoise out{0.0f, 0.0f, 0.0f};
    float octave = 1.0f;  // 2^k
    float weight = 1.0f;  // 0.5^k
    for (std::uint32_t k = 0; k < 4; ++k) {
        const float f = 0.004f * octave;
        out.hills += weight * n(f * x, f * z, 3 + 1013 * k);
        out.mesa += weight * n(octave * (0.0032f * x + 11.0f), octave * (0.0032f * z - 4.0f), 4 + 1013 * k);
        octave *= 2.0f;
        weight *= 0.5f;
    }
    float factor = 1.0f;  // 2.1^k, multiplied up in single precision
    weight = 1.0f;
    for (std::uint32_t k = 0; k < 5; ++k) {
        const float f = 0.0026f * factor;
        out.ridged += weight * n(f * x, f * z, 5 + 1013 * k);
        factor *= 2.1f;
        weight *= 0.5f;
    }
    return out;
}

// noise_at along one row: z is fixed, so each octave's lattice row is set up
// once and four columns go side by side. The same bits as noise_at.
class NoiseSumsRow {
public:
    NoiseSumsRow(std::uint32_t seed, float z) {
        float octave = 1.0f;
        for (std::uint32_t k = 0; k < 4; ++k) {
            hill_f_[k] = 0.004f * octave;
            mesa_f_[k] = octave;
            hills_[k] = NoiseRow(hill_f_[k] * z, seed + (3 + 1013 * k));
            mesa_[k] = NoiseRow(octave * (0.0032f * z - 4.0f), seed + (4 + 1013 * k));
            octave *= 2.0f;
        }
        float factor = 1.0f;
        for (std::uint32_t k = 0; k < 5; ++k) {
            ridge_f_[k] = 0.0026f * factor;
            ridged_[k] = NoiseRow(ridge_f_[k] * z, seed + (5 + 1013 * k));
            factor *= 2.1f;
        }
    }

    void at4(const float (&x)[4], CellNoise (&out)[4]) {
        float hills[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float mesa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float ridged[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float xm[4] = {0.0032f * x[0] + 11.0f, 0.0032f * x[1] + 11.0f, 0.0032f * x[2] + 11.0f,
                             0.0032f * x[3] + 11.0f};
        float weight = 1.0f;
        for (std::size_t k = 0; k < 4; ++k) {
            add(hills_[k], hill_f_[k], x, weight, hills);
            add(mesa_[k], mesa_f_[k], xm, weight, mesa);
            weight *= 0.5f;
        }
        weight = 1.0f;
        for (std::size_t k = 0; k < 5; ++k) {
            add(ridged_[k], ridge_f_[k], x, weight, ridged);
            weight *= 0.5f;
        }
        for (int l = 0; l < 4; ++l) out[l] = {hills[l], mesa[l], ridged[l]};
    }

private:
    static void add(NoiseRow& row, float f, const float (&x)[4], float weight, float (&sum)[4]) {
        const float xf[4] = {f * x[0], f * x[1], f * x[2], f * x[3]};
        float n[4];
        row.at4(xf, n);
        for (int l = 0; l < 4; ++l) sum[l] += weight * n[l];
    }

    float hill_f_[4], mesa_f_[4], ridge_f_[5];
    NoiseRow hills_[4], mesa_[4], ridged_[5];
};

// Zero where the sea floor alone counts: then the noise is never needed.
float land_weight_at(float x, const RowLines& lines) {
    return smooth((x - 1024.0f - lines.coast + 70.0f) / 120.0f);
}

float height_on_row(float x, float z, float edge, const RowLines& lines, const CellNoise& noise) {
    const float u = x - 1024.0f;
    const float floor = lerp(edge, -24.0f, smooth(u / 220.0f));
    const float land_weight = land_weight_at(x, lines);
    if (land_weight <= 0.0f) return floor;
    const float d = std::max(u - lines.coast, 0.0f);

    const float plains = 3.0f + std::min(0.02f * d, 18.0f);

    const float hills = 7.0f * noise.hills / 1.875f;
    const float q = noise.mesa / 1.875f;
    const float terraces = smooth((d - 40.0f) / 120.0f) *
                           (26.0f * smooth((q - 0.2f) / (0.235f - 0.2f)) + 20.0f * smooth((q - 0.36f) / (0.39f - 0.36f)));

    const float m = std::max(1.0f - 2.0f * std::fabs(noise.ridged / 1.9375f), 0.0f);
    const float mountains =
        smooth((d - 250.0f) / 350.0f) * smooth((std::fabs(z) - 760.0f) / 250.0f) * (60.0f * m + 50.0f) +
        smooth((u - 1480.0f) / 500.0f) * (110.0f * m + 90.0f);

    float land = plains + hills + terraces + mountains;
    const float river_weight = smooth((80.0f - std::fabs(u - lines.river)) / 58.0f);
    land = lerp(land, -3.5f, river_weight);
    return lerp(floor, land, land_weight);
}

}  // namespace

std::uint32_t mainland_noise_seed(std::uint64_t world_seed) {
    return static_cast<std::uint32_t>(world_seed) ^ 0x03A17D05u;
}

float coast_line(std::uint32_t seed, float z) {
    const float a = 0.0021f * z;
    const float sum = noise2(a, 3.7f, seed + 1) + 0.5f * noise2(2.0f * a, 7.4f, seed + 1014) +
                      0.25f * noise2(4.0f * a, 14.8f, seed + 2027);
    return 370.0f + 110.0f * sum / 1.75f;
}

float river_line(std::uint32_t seed, float z) {
    const float b = 0.003f * z;
    const float sum = noise2(b, 8.1f, seed + 2) + 0.5f * noise2(2.0f * b, 16.2f, seed + 1015) +
                      0.25f * noise2(4.0f * b, 32.4f, seed + 2028);
    return 1090.0f + 120.0f * std::sin(0.0041f * z) + 70.0f * sum / 1.75f;
}

float mainland_height(std::uint32_t seed, float x, float z, float edge) {
    const RowLines lines = row_lines(seed, z);
    if (land_weight_at(x, lines) <= 0.0f) return height_on_row(x, z, edge, lines, {});
    return height_on_row(x, z, edge, lines, noise_at(seed, x, z));
}

std::vector<float> island_edge_heights(const worldgen::IslandLayout& island, std::size_t first_row,
                                       std::size_t end_row) {
    std::vector<float> out;
    for (std::size_t r = first_row; r < end_row; ++r) {
        const std::size_t i = r * worldgen::island_cells + (worldgen::island_cells - 1);
        out.push_back(i < island.heights.size() ? island.heights[i] : 0.0f);
    }
    return out;
}

void fill_height_rows(std::span<float> chunk, std::size_t chunk_index, const HeightFill& fill) {
    const std::size_t width = fill.row_width;
    if (width == 0) return;
    for (std::size_t j = 0; j * width < chunk.size(); ++j) {
        const std::span<float> row = chunk.subspan(j * width, std::min(width, chunk.size() - j * width));
        if (row.size() < 1026) continue;
        const std::size_t r = chunk_index * fill.rows_per_chunk + j;
        const float z = worldgen::cell_centre(r);
        const float edge = r < fill.edge_heights.size() ? fill.edge_heights[r] : 0.0f;
        const RowLines lines = row_lines(fill.seed, z);
        const std::size_t end = std::min(fill.last_column + 1, row.size());
        std::size_t c = 1025;
        // The strait: the sea floor alone, up to the first cell with land in it.
        for (; c < end && land_weight_at(worldgen::cell_centre(c), lines) <= 0.0f; ++c)
            row[c] = height_on_row(worldgen::cell_centre(c), z, edge, lines, {});
        NoiseSumsRow sums(fill.seed, z);
        for (; c + 4 <= end; c += 4) {
            const float x[4] = {worldgen::cell_centre(c), worldgen::cell_centre(c + 1), worldgen::cell_centre(c + 2),
                                worldgen::cell_centre(c + 3)};
            CellNoise n[4];
            sums.at4(x, n);
            for (std::size_t l = 0; l < 4; ++l) row[c + l] = height_on_row(x[l], z, edge, lines, n[l]);
        }
        for (; c < end; ++c) {
            const float x = worldgen::cell_centre(c);
            row[c] = height_on_row(x, z, edge, lines, noise_at(fill.seed, x, z));
        }
    }
}

void generate_heights_parallel(std::vector<float>& grid, std::size_t rows_per_chunk, std::size_t row_width,
                               std::uint32_t seed, std::span<const float> edge_heights, std::size_t last_column) {
    if (rows_per_chunk == 0) rows_per_chunk = 1;
    if (row_width == 0) return;
    const HeightFill fill{rows_per_chunk, row_width, seed, edge_heights, last_column};
    const std::size_t rows = (grid.size() + row_width - 1) / row_width;
    eng::for_each_chunk("mainland heights", rows, rows_per_chunk, [&](std::size_t first, std::size_t count) {
        const std::size_t start = first * row_width;
        const std::span<float> chunk(grid.data() + start, std::min(count * row_width, grid.size() - start));
        fill_height_rows(chunk, first / rows_per_chunk, fill);
    });
}

}  // namespace mainland
