// The island's base heightfield.
#include "engine/jobs.h"
#include "noise/noise.h"
#include "worldgen/generator.h"
#include "worldgen/geometry.h"

#include <algorithm>

namespace worldgen {

std::uint32_t island_noise_seed(std::uint64_t seed) { return static_cast<std::uint32_t>(seed) ^ 0xA5A51234u; }

float base_island_height(const HeightShape& shape, float x, float z) {
    const std::uint32_t ns = shape.noise_seed;
    const auto n = [ns](float u, float v, std::uint32_t k) { return noise2(u, v, ns + k); };

    // Domain warp.
    const float ex = x * 0.0016f;
    const float ez = z * 0.0016f;
    const float ax = 31.7f + ex;
    const float az = -12.3f + ez;
    const float wz =
        ((0.0f + n(ax, az, 2)) + 0.5f * n(2.0f * ax, 2.0f * az, 1015) + 0.25f * n(4.0f * ax, 4.0f * az, 2028)) /
        1.75f * 140.0f;
    const float wx =
        ((0.0f + n(ex, ez, 1)) + 0.5f * n(2.0f * ex, 2.0f * ez, 1014) + 0.25f * n(4.0f * ex, 4.0f * ez, 2027)) /
        1.75f * 140.0f;
    const float px = x + wx;
    const float pz = z + wz;
    const float d = std::sqrt(px * px + pz * pz);

    // Coast tilt: mountains lean to the side the shape direction points to.
    float tilt = 0.0f;
    if (d > 1.0f) {
        const float inv = 1.0f / d;
        tilt = shape.direction.y * (pz * inv) + shape.direction.x * (px * inv);
    }

    // Hills.
    const float qx = px * 0.0042f;
    const float qz = pz * 0.0042f;
    const float hills = (0.0f + n(qx, qz, 3)) + 0.5f * n(2.0f * qx, 2.0f * qz, 1016) +
                        0.25f * n(4.0f * qx, 4.0f * qz, 2029) + 0.125f * n(8.0f * qx, 8.0f * qz, 3042) +
                        0.0625f * n(16.0f * qx, 16.0f * qz, 4055);
    const float base = hills / 1.9375f * 16.0f + 11.0f;

    // Ridges.
    const float rx = px * 0.0031f;
    const float rz = pz * 0.0031f;
    const float e1 = n(rx, rz, 5);
    const float e2 = n(2.03f * rx, 2.03f * rz, 7924);
    const float e3 = n(4.1208997f * rx, 4.1208997f * rz, 15843);
    const float e4 = n(8.365426f * rx, 8.365426f * rz, 23762);
    const float e5 = n(16.981815f * rx, 16.981815f * rz, 31681);
    const auto ridge = [](float e) {
        const float a = 1.0f - std::fabs(e);
        return a * a;
    };
    const float q1 = ridge(e1), q2 = ridge(e2), q3 = ridge(e3), q4 = ridge(e4), q5 = ridge(e5);
    const float r = 0.5f * q1 + 0.25f * q2 * std::min(1.0f, q1) + 0.125f * q3 * std::min(1.0f, q2) +
                    0.0625f * q4 * std::min(1.0f, q3) + 0.03125f * q5 * std::min(1.0f, q4);
    const float mountains = 215.0f * std::pow(r / 0.96875f, 1.5f);

    // Island mask.
    const float rd = d / 952.32f;
    const float s1 = smooth(0.15f, 0.45f, rd);
    const float s2 = smooth(0.78f, 0.95f, rd);
    const float gx = px * 0.002f;
    const float gz = pz * 0.002f;
    const float g = (0.0f + n(gx, gz, 4)) + 0.5f * n(2.0f * gx, 2.0f * gz, 1017);
    const float s3 = smooth(0.05f, 0.75f, g / 1.5f * 0.45f + tilt);
    const float m = s3 * ((1.0f - s2) * s1);

    const float h1 = mountains * m + base;

    // Terraces, weaker where the mountains are strong.
    const float k = (1.0f - m) * 0.18f;
    const float f = std::floor(h1 / 9.0f) * 9.0f;
    const float terraced = f + smooth((h1 - f) / 9.0f) * 9.0f;

    // Fine detail on the unwarped point.
    const float fx = 0.03f * x;
    const float fz = 0.03f * z;
    const float detail = ((0.0f + n(fx, fz, 6)) + 0.5f * n(2.0f * fx, 2.0f * fz, 1019)) / 1.5f * 0.7f;

    const float land = 1.0f - smooth(0.62f, 1.0f, rd);
    return ((terraced * k + (1.0f - k) * h1) + detail) * land + (1.0f - land) * (-28.0f) + land * 1.5f;
}

void fill_height_rows(std::span<float> chunk, std::size_t chunk_index, std::size_t rows_per_chunk,
                      const HeightShape& shape) {
    const std::size_t first_row = chunk_index * rows_per_chunk;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
        const std::size_t row = first_row + i / island_cells;
        const std::size_t col = i % island_cells;
        const auto x = static_cast<float>(2 * static_cast<std::int64_t>(col) - 1024);
        const auto z = static_cast<float>(2 * static_cast<std::int64_t>(row) - 1024);
        chunk[i] = base_island_height(shape, x, z);
    }
}

void generate_heights_parallel(std::vector<float>& grid, std::size_t rows_per_chunk, const HeightShape& shape) {
    if (rows_per_chunk == 0) rows_per_chunk = 1;
    const std::size_t rows = (grid.size() + island_cells - 1) / island_cells;
    eng::for_each_chunk("island heights", rows, rows_per_chunk, [&](std::size_t first, std::size_t count) {
        const std::size_t start = first * island_cells;
        const std::span<float> chunk(grid.data() + start, std::min(count * island_cells, grid.size() - start));
        fill_height_rows(chunk, first / rows_per_chunk, rows_per_chunk, shape);
    });
}

}  // namespace worldgen
