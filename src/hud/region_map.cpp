// The four region pictures the minimap and the map show: hill-shaded ground coloured by
// kind, the woods' tree pattern, the north's frozen lake, and the roads drawn on top.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/jobs.h"
#include "engine/kind.h"
#include "engine/numeric.h"
#include "hud/helpers.h"
#include "hud/hud.h"
#include "worldgen/north.h"
#include "worldgen/queries.h"

namespace hud {
namespace {

using Rgb = glm::vec3;

constexpr std::uint32_t kSide = kRegionMapSize;
constexpr float kMetresPerPixel = 4.0f;
constexpr float kSlopeStep = 2.0f;  // half a pixel either side
constexpr float kSouthEdge = -1024.0f;
constexpr std::uint8_t kGroundAlpha = 235;
constexpr std::uint8_t kRoadAlpha = 245;
const glm::vec3 kLight{-0.5050762f, 0.808122f, -0.30304575f};

enum class Region { Island, Mainland, North, Woods };

Region region_at(float x0) {
    if (x0 > 5119.0f) return Region::Woods;
    if (x0 > 3071.0f) return Region::North;
    if (x0 > 1023.0f) return Region::Mainland;
    return Region::Island;
}

// Kinds past the table's end are drawn as road.
constexpr std::size_t kKinds = 8;
constexpr std::size_t kRoadKind = 4;
using Palette = std::array<Rgb, kKinds>;
constexpr Palette kIslandKinds{{{0.35f, 0.55f, 0.22f},
                                {0.85f, 0.78f, 0.55f},
                                {0.52f, 0.50f, 0.48f},
                                {0.95f, 0.96f, 0.98f},
                                {0.18f, 0.18f, 0.20f},
                                {0.62f, 0.60f, 0.58f},
                                {0.50f, 0.38f, 0.25f},
                                {0.75f, 0.66f, 0.32f}}};
constexpr Palette kMainlandKinds{{{0.35f, 0.55f, 0.22f},
                                  {0.88f, 0.72f, 0.50f},
                                  {0.66f, 0.36f, 0.22f},
                                  {0.95f, 0.96f, 0.98f},
                                  {0.18f, 0.18f, 0.20f},
                                  {0.62f, 0.60f, 0.58f},
                                  {0.72f, 0.46f, 0.30f},
                                  {0.75f, 0.66f, 0.32f}}};

constexpr Rgb kLake{0.70f, 0.83f, 0.95f};
constexpr Rgb kNorthRock{0.50f, 0.53f, 0.60f};
constexpr Rgb kNorthRoad{0.36f, 0.38f, 0.44f};
constexpr Rgb kNorthPaint{0.78f, 0.74f, 0.72f};
constexpr Rgb kSnow{0.93f, 0.95f, 0.99f};
constexpr Rgb kNorthForest{0.30f, 0.47f, 0.38f};
constexpr float kForestCover = 0.28f;  // cover above this shows as the forest under it

constexpr Rgb kWoodsRock{0.62f, 0.62f, 0.60f};
constexpr Rgb kWoodsRoad{0.93f, 0.93f, 0.90f};
constexpr Rgb kWoodsPaint{0.74f, 0.72f, 0.68f};
constexpr Rgb kTree{0.30f, 0.52f, 0.30f};
constexpr Rgb kUnderTrees{0.15f, 0.30f, 0.17f};
constexpr Rgb kMeadow{0.60f, 0.63f, 0.32f};

constexpr Rgb kRoadOutline{0.13f, 0.14f, 0.17f};
constexpr Rgb kRoadFill{0.98f, 0.97f, 0.93f};
constexpr Rgb kStreetFill{0.84f, 0.84f, 0.82f};

// What a picture needs beyond its pixel: worked out once, before the rows are shared out.
struct Painter {
    const worldgen::IslandLayout& layout;
    float x0;
    Region region;
    const Palette* kinds;
    glm::vec2 lake{0.0f};
    std::optional<worldgen::SnowCover> cover;  // in the north, when the world has one
    std::optional<worldgen::WoodsArea> woods;
    bool whole_grid = false;                // a height for every cell
    std::vector<std::size_t> kind_columns;  // each pixel column's ground-kind cell
};

Rgb water(float height) {
    const float k = std::min(-height / 25.0f, 1.0f);
    return {0.12f - 0.05f * k, 0.35f - 0.12f * k, 0.55f - 0.1f * k};
}

bool in_woods(const worldgen::WoodsArea& woods, float x, float z) {
    const float a = (x - woods.centre.x) / woods.radii.x;
    const float b = (z - woods.centre.y) / woods.radii.y;
    const float d = std::clamp((std::sqrt(a * a + b * b) - 1.06f) / -0.16f, 0.0f, 1.0f);
    return d * d * (3.0f - 2.0f * d) > 0.5f;
}

// A small upward triangle in every 9 × 9 block of pixels.
bool tree_pixel(std::uint32_t column, std::uint32_t row) {
    const int m = int(row % 9);
    const int c = int(column % 9);
    return m >= 1 && m <= 7 && 2 * std::abs(c - 4) < m;
}

// The heights a row of pixels is shaded from. Every sample falls on a grid node 2 m from
// its pixel's centre, so neighbours share them: the row's line every 2 m (pixel centres
// and the edges between them) and the lines 2 m either side, at the centres, of which
// the lower one is the next row's upper one.
struct RowHeights {
    std::vector<float> line = std::vector<float>(2 * kSide + 1);
    std::vector<float> above = std::vector<float>(kSide);
    std::vector<float> below = std::vector<float>(kSide);
};

float pixel_x(const Painter& p, std::uint32_t column) { return p.x0 + (float(column) + 0.5f) * kMetresPerPixel; }
float pixel_z(std::uint32_t row) { return (float(row) + 0.5f) * kMetresPerPixel + kSouthEdge; }

// Heights along z from x = `first_x`, `step` apart. On a node of the grid the ground is
// the node's own height, read straight from the grid; height_at answers the rest (the last
// column and row, which it pulls in a little, and whatever lies off the grid).
// Every x and z asked for here is a whole even number of metres, so `first_x`, `step` and
// `z` land on nodes 2 m apart.
void fill_line(const Painter& p, float z, float first_x, float step, std::vector<float>& out) {
    const worldgen::IslandLayout& layout = p.layout;
    const auto node = [](float v) { return std::int64_t(v + 1024.0f) / 2; };
    const std::int64_t row = node(z);
    const std::int64_t first = node(first_x);
    const std::int64_t stride = std::int64_t(step) / 2;
    const auto last = std::int64_t(layout.grid_width) - 1;
    const bool on_nodes = p.whole_grid && row >= 0 && row < std::int64_t(layout.grid_rows) - 1;
    const float* nodes = on_nodes ? &layout.heights[std::size_t(row) * layout.grid_width] : nullptr;
    for (std::size_t k = 0; k < out.size(); ++k) {
        const std::int64_t c = first + std::int64_t(k) * stride;
        out[k] = nodes && c >= 0 && c < last ? nodes[c]
                                             : worldgen::height_at(layout, first_x + float(k) * step, z);
    }
}

// `first` tells whether the upper line still has to be read (the band's first row).
void read_row(const Painter& p, std::uint32_t row, bool first, RowHeights& heights) {
    const float z = pixel_z(row);
    const float centre = pixel_x(p, 0);
    if (first) fill_line(p, z - kSlopeStep, centre, kMetresPerPixel, heights.above);
    else std::swap(heights.above, heights.below);
    fill_line(p, z + kSlopeStep, centre, kMetresPerPixel, heights.below);
    fill_line(p, z, p.x0, kSlopeStep, heights.line);
}

// ground_kind_at of every pixel of a row, from cells worked out once.
worldgen::GroundKind kind_of(const Painter& p, std::size_t row_cells, std::uint32_t column) {
    const std::size_t i = row_cells + p.kind_columns[column];
    return i < p.layout.ground_kinds.size() ? p.layout.ground_kinds[i] : worldgen::GroundKind::Grass;
}

Rgb ground_colour(const Painter& p, std::uint32_t column, std::uint32_t row, const RowHeights& heights,
                  worldgen::GroundKind ground) {
    const float x = pixel_x(p, column);
    const float z = pixel_z(row);
    const float h = heights.line[2 * column + 1];
    const float a = heights.line[2 * column] - heights.line[2 * column + 2];
    const float b = heights.above[column] - heights.below[column];
    const float e = glm::dot(glm::normalize(glm::vec3(a, 4.0f, b)), kLight);
    const std::uint8_t kind = eng::code_of(ground);

    if (p.region == Region::North) {
        const float s = std::clamp(0.25f * e + 0.8f, 0.62f, 1.08f);
        Rgb c = kSnow;
        if (worldgen::in_frozen_lake(p.lake, x, z)) c = kLake;
        else if (kind == 2) c = kNorthRock;
        else if (kind == 4) c = kNorthRoad;
        else if (kind == 5) c = kNorthPaint;
        else if (p.cover && p.cover->at(x, z, ground, h) > kForestCover) c = kNorthForest;
        return c * s;
    }
    const float s = std::clamp(0.45f * e + 0.55f, 0.3f, 1.2f);
    if (p.woods) {
        Rgb c = kMeadow;
        if (kind == 2) c = kWoodsRock;
        else if (kind == 4) c = kWoodsRoad;
        else if (kind == 5) c = kWoodsPaint;
        else if (in_woods(*p.woods, x, z)) c = tree_pixel(column, row) ? kTree : kUnderTrees;
        return c * s;
    }
    if (h < 0.0f) return water(h);
    return (*p.kinds)[kind < kKinds ? kind : kRoadKind] * s;
}

struct Canvas {
    std::vector<Rgb> colour;
    std::vector<std::uint8_t> alpha;
};

float distance_to_segment(glm::vec2 point, glm::vec2 a, glm::vec2 b) {
    const glm::vec2 ab = b - a;
    const float len2 = glm::dot(ab, ab);
    const float t = len2 > 0.0f ? std::clamp(glm::dot(point - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return glm::length(point - (a + ab * t));
}

struct Rows {
    std::uint32_t first = 0, end = 0;
};

// Only the rows in `rows`, so that every worker draws the roads over its own rows.
void draw_capsule(Canvas& canvas, Rows rows, glm::vec2 a, glm::vec2 b, float radius, Rgb colour, float strength) {
    const glm::vec2 lo = glm::min(a, b) - radius;
    const glm::vec2 hi = glm::max(a, b) + radius;
    const float last = float(kSide - 1);
    // The box clipped to the picture; a box wholly off it draws nothing.
    if (hi.x < 0.0f || hi.y < float(rows.first) || lo.x > last + 1.0f || lo.y >= float(rows.end)) return;
    const auto i0 = std::uint32_t(std::clamp(std::floor(lo.x), 0.0f, last));
    const auto i1 = std::uint32_t(std::clamp(std::floor(hi.x), 0.0f, last));
    const auto j0 = std::max(std::uint32_t(std::clamp(std::floor(lo.y), 0.0f, last)), rows.first);
    const auto j1 = std::min(std::uint32_t(std::clamp(std::floor(hi.y), 0.0f, last)), rows.end - 1);
    for (std::uint32_t j = j0; j <= j1; ++j)
        for (std::uint32_t i = i0; i <= i1; ++i) {
            const float e = distance_to_segment({float(i) + 0.5f, float(j) + 0.5f}, a, b);
            if (e > radius) continue;
            const float cover = std::min(radius - e, 1.0f) * strength;
            const std::size_t k = std::size_t(j) * kSide + i;
            canvas.colour[k] += (colour - canvas.colour[k]) * cover;
            canvas.alpha[k] = kRoadAlpha;
        }
}

bool touches_region(const worldgen::Road& road, float x0) {
    return std::any_of(road.points.begin(), road.points.end(),
                       [&](const glm::vec3& p) { return p.x >= x0 && p.x < x0 + kSquare; });
}

std::vector<const worldgen::Road*> roads_in_region(const Painter& p) {
    std::vector<const worldgen::Road*> roads;
    for (const worldgen::Road& road : p.layout.roads)
        if (touches_region(road, p.x0)) roads.push_back(&road);
    return roads;
}

// Every outline first, then every fill, as if drawn over the whole picture.
void paint_roads(const Painter& p, std::span<const worldgen::Road* const> roads, Canvas& canvas, Rows rows) {
    for (const bool outline : {true, false})
        for (const worldgen::Road* road : roads) {
            float radius = std::max(road->half_width / kMetresPerPixel, 0.8f);
            if (road->has_pavement) radius *= 0.8f;
            if (outline) radius += 1.1f;
            const Rgb colour = outline ? kRoadOutline : road->has_pavement ? kStreetFill : kRoadFill;
            const float strength = outline ? 0.75f : 1.0f;
            const auto to_pixels = [&](const glm::vec3& q) {
                return glm::vec2((q.x - p.x0) / kMetresPerPixel, (q.z - kSouthEdge) / kMetresPerPixel);
            };
            for (std::size_t i = 1; i < road->points.size(); ++i)
                draw_capsule(canvas, rows, to_pixels(road->points[i - 1]), to_pixels(road->points[i]), radius,
                             colour, strength);
        }
}

std::uint8_t channel_byte(float c) { return eng::saturating_cast<std::uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f); }

// One picture being painted: what it shows, its roads, its pixels.
struct Picture {
    Painter painter;
    std::vector<const worldgen::Road*> roads;
    Canvas canvas;
    eng::Image image;
};

Picture start_picture(const worldgen::IslandLayout& layout, float x0) {
    Painter p{layout, x0, region_at(x0), &kIslandKinds, {}, {}, {}, false, {}};
    if (p.region == Region::Mainland) p.kinds = &kMainlandKinds;
    if (p.region == Region::North) {
        p.lake = worldgen::frozen_lake_centre(layout.seed);
        if (layout.grid_width > north::first_column) p.cover.emplace(north::north_noise_seed(layout.seed));
    }
    if (p.region == Region::Woods) p.woods = layout.woods_area;
    p.whole_grid = layout.grid_width >= 2 && layout.grid_rows >= 2 &&
                   layout.heights.size() >= layout.grid_width * layout.grid_rows;
    p.kind_columns.resize(kSide);
    for (std::uint32_t column = 0; column < kSide; ++column)
        p.kind_columns[column] = worldgen::nearest_cell(pixel_x(p, column), layout.grid_width);
    std::vector<const worldgen::Road*> roads = roads_in_region(p);
    const std::size_t pixels = std::size_t(kSide) * kSide;
    Picture picture{std::move(p), std::move(roads),
                    Canvas{std::vector<Rgb>(pixels), std::vector<std::uint8_t>(pixels, kGroundAlpha)}, {}};
    picture.image.width = picture.image.height = kSide;
    picture.image.format = eng::ImageFormat::Rgba8UnormSrgb;
    picture.image.data.resize(pixels * 4);
    return picture;
}

// Every pixel stands on its own, so a band of rows is painted start to finish, roads and
// all, by whichever worker takes it.
constexpr std::uint32_t kBandRows = 16;
constexpr std::uint32_t kBands = kSide / kBandRows;

void paint_band(Picture& picture, std::uint32_t band) {
    const Rows rows{band * kBandRows, (band + 1) * kBandRows};
    Canvas& canvas = picture.canvas;
    RowHeights heights;
    for (std::uint32_t row = rows.first; row < rows.end; ++row) {
        const Painter& p = picture.painter;
        read_row(p, row, row == rows.first, heights);
        const std::size_t row_cells = worldgen::nearest_cell(pixel_z(row), p.layout.grid_rows) * p.layout.grid_width;
        for (std::uint32_t column = 0; column < kSide; ++column)
            canvas.colour[std::size_t(row) * kSide + column] =
                ground_colour(p, column, row, heights, kind_of(p, row_cells, column));
    }
    paint_roads(picture.painter, picture.roads, canvas, rows);
    for (std::size_t k = std::size_t(rows.first) * kSide; k < std::size_t(rows.end) * kSide; ++k) {
        std::uint8_t* out = &picture.image.data[k * 4];
        out[0] = channel_byte(canvas.colour[k].r);
        out[1] = channel_byte(canvas.colour[k].g);
        out[2] = channel_byte(canvas.colour[k].b);
        out[3] = canvas.alpha[k];
    }
}

// The bands of all the pictures as one job, so that no worker idles between pictures.
void paint_pictures(std::span<Picture> pictures) {
    eng::for_each_pooled("region maps", pictures.size() * kBands, [&](std::size_t k) {
        paint_band(pictures[k / kBands], std::uint32_t(k % kBands));
    });
}

constexpr std::array<float, 4> kRegionStarts{-1024.0f, 1024.0f, 3072.0f, 5120.0f};

}  // namespace

eng::Image paint_region_map(const worldgen::IslandLayout& layout, float x0) {
    Picture picture = start_picture(layout, x0);
    paint_pictures({&picture, 1});
    return std::move(picture.image);
}

std::array<eng::Image, 4> paint_region_maps(const worldgen::IslandLayout& layout) {
    std::vector<Picture> pictures;
    pictures.reserve(kRegionStarts.size());
    for (const float x0 : kRegionStarts) pictures.push_back(start_picture(layout, x0));
    paint_pictures(pictures);
    std::array<eng::Image, 4> images;
    for (std::size_t i = 0; i < images.size(); ++i) images[i] = std::move(pictures[i].image);
    return images;
}

void build_region_maps(eng::Commands commands, std::optional<eng::Res<worldgen::IslandLayout>> layout,
                       eng::ResMut<eng::Assets<eng::Image>> images) {
    if (!layout) return;
    std::array<eng::Image, 4> pictures = paint_region_maps(**layout);
    commands.insert_resource(IslandMapImage{images->add(std::move(pictures[0]))});
    commands.insert_resource(MainlandMapImage{images->add(std::move(pictures[1]))});
    commands.insert_resource(NorthMapImage{images->add(std::move(pictures[2]))});
    commands.insert_resource(WoodsMapImage{images->add(std::move(pictures[3]))});
}

}  // namespace hud
