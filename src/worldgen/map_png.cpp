// A top-down map of a layout for people to look at: heights shaded by ground
// kind, roads, lots, towns and the named places.
#include <stb_image_write.h>

#include "worldgen/geometry.h"
#include "worldgen/worldgen.h"

#include <array>
#include <cmath>

namespace worldgen {
namespace {

using Rgb = std::array<std::uint8_t, 3>;

Rgb mix(Rgb a, Rgb b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    Rgb out{};
    for (int i = 0; i < 3; ++i)
        out[static_cast<std::size_t>(i)] = eng::saturating_cast<std::uint8_t>(
            static_cast<float>(a[static_cast<std::size_t>(i)]) * (1.0f - t) + static_cast<float>(b[static_cast<std::size_t>(i)]) * t);
    return out;
}

Rgb height_colour(float h) {
    if (!std::isfinite(h)) return {255, 0, 255};
    if (h < 0.0f) return mix({40, 110, 190}, {10, 30, 90}, -h / 28.0f);
    if (h < 2.0f) return {225, 210, 150};
    if (h < 40.0f) return mix({90, 160, 70}, {60, 110, 50}, (h - 2.0f) / 38.0f);
    if (h < 120.0f) return mix({120, 110, 80}, {140, 130, 120}, (h - 40.0f) / 80.0f);
    return mix({170, 170, 170}, {255, 255, 255}, (h - 120.0f) / 80.0f);
}

// Ground kinds over land, the sea by depth; the height still shades land a little.
Rgb ground_colour(GroundKind kind, float h) {
    if (!std::isfinite(h)) return {255, 0, 255};
    if (h < 0.0f) return height_colour(h);
    static constexpr Rgb colours[] = {
        {90, 160, 70},    // grass
        {225, 210, 150},  // sand
        {130, 120, 105},  // rock
        {245, 245, 250},  // snow
        {45, 45, 50},     // road
        {185, 175, 165},  // town paint
        {140, 100, 60},   // dirt
        {200, 180, 60},   // field
        {80, 80, 95},     // runway
    };
    const Rgb base = known_kind(kind) ? colours[eng::code_of(kind)] : Rgb{255, 0, 255};
    return mix(base, {0, 0, 0}, std::clamp(h / 400.0f, 0.0f, 0.35f));
}

struct Canvas {
    std::size_t w, h;
    std::vector<std::uint8_t> px;

    void put(float x, float z, Rgb c) {
        const float gx = std::round((x + 1024.0f) * 0.5f);
        const float gz = std::round((z + 1024.0f) * 0.5f);
        if (!(gx >= 0.0f && gz >= 0.0f)) return;  // off the picture, or NaN
        const auto cx = eng::saturating_cast<std::uint64_t>(gx);
        const auto cz = eng::saturating_cast<std::uint64_t>(gz);
        if (cx >= w || cz >= h) return;
        std::uint8_t* p = &px[(cz * w + cx) * 3];
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }

    // A circle of `steps` dots.
    void ring(glm::vec2 centre, float radius, int steps, Rgb c) {
        for (int k = 0; k < steps; ++k) {
            const float theta = static_cast<float>(k) / static_cast<float>(steps) * 6.2831855f;
            put(centre.x + std::cos(theta) * radius, centre.y + std::sin(theta) * radius, c);
        }
    }
};

}  // namespace

bool write_map_png(const IslandLayout& layout, const std::string& path) {
    const std::size_t w = layout.grid_width;
    const std::size_t h = layout.grid_rows;
    if (w == 0 || h == 0 || layout.heights.size() < w * h) return false;
    Canvas canvas{w, h, std::vector<std::uint8_t>(w * h * 3)};
    const bool kinds = layout.ground_kinds.size() >= w * h;
    for (std::size_t i = 0; i < w * h; ++i) {
        const Rgb c = kinds ? ground_colour(layout.ground_kinds[i], layout.heights[i]) : height_colour(layout.heights[i]);
        std::copy(c.begin(), c.end(), canvas.px.begin() + static_cast<std::ptrdiff_t>(i * 3));
    }

    for (const Road& road : layout.roads) {
        const Rgb colour = road.has_pavement ? Rgb{200, 200, 200} : Rgb{30, 30, 30};
        for (std::size_t j = 0; j + 1 < road.points.size(); ++j) {
            const glm::vec3 a = road.points[j];
            const glm::vec3 b = road.points[j + 1];
            const float len = glm::length(glm::vec2{b.x - a.x, b.z - a.z});
            const int steps = std::clamp(eng::saturating_cast<int>(len), 1, 4000);
            for (int s = 0; s <= steps; ++s) {
                const float t = static_cast<float>(s) / static_cast<float>(steps);
                canvas.put(a.x + (b.x - a.x) * t, a.z + (b.z - a.z) * t, colour);
            }
        }
    }

    // Lots as outlines in the colour of their building kind.
    static constexpr Rgb lot_colours[] = {
        {120, 40, 160}, {70, 90, 200}, {200, 110, 40}, {210, 60, 60},  {230, 170, 30}, {30, 150, 160},
        {240, 90, 150}, {100, 100, 100}, {150, 120, 90}, {160, 50, 30}, {250, 250, 90}, {60, 60, 60},
    };
    for (const Lot& lot : layout.lots) {
        const Rgb colour = known_kind(lot.kind) ? lot_colours[eng::code_of(lot.kind)] : Rgb{255, 0, 255};
        const float c = std::cos(lot.angle);
        const float s = std::sin(lot.angle);
        const auto at = [&](float u, float v) {
            canvas.put(lot.centre.x + u * c - v * s, lot.centre.y + u * s + v * c, colour);
        };
        const float hw = lot.size.x / 2.0f;
        const float hd = lot.size.y / 2.0f;
        if (!(hw < 500.0f && hd < 500.0f)) continue;
        for (float u = -hw; u <= hw; u += 1.0f) at(u, -hd), at(u, hd);
        for (float v = -hd; v <= hd; v += 1.0f) at(-hw, v), at(hw, v);
    }

    for (const RoundPlace& rp : layout.round_places)
        canvas.ring({rp.centre.x, rp.centre.z}, rp.radius, 64, {255, 255, 255});

    // Places as a ring and a cross, in a colour per kind.
    static constexpr Rgb place_colours[] = {
        {255, 120, 0}, {90, 60, 40}, {255, 0, 200}, {255, 255, 255}, {0, 255, 255}, {0, 0, 0}, {0, 200, 255},
        {255, 255, 0},
    };
    for (const Place& place : layout.places) {
        const std::uint8_t code = eng::code_of(place.kind);
        const Rgb colour = code < std::size(place_colours) ? place_colours[code] : Rgb{255, 0, 255};
        for (const float r : {14.0f, 16.0f}) canvas.ring(place.position, r, 180, colour);
        for (float d = -10.0f; d <= 10.0f; d += 1.0f) {
            canvas.put(place.position.x + d, place.position.y + d, colour);
            canvas.put(place.position.x + d, place.position.y - d, colour);
        }
    }

    for (const Town& town : layout.towns) {
        canvas.ring(town.centre, town.radius, 720, {220, 40, 40});
        for (float d = -6.0f; d <= 6.0f; d += 1.0f) {
            canvas.put(town.centre.x + d, town.centre.y, {220, 40, 40});
            canvas.put(town.centre.x, town.centre.y + d, {220, 40, 40});
        }
    }

    return stbi_write_png(path.c_str(), static_cast<int>(w), static_cast<int>(h), 3, canvas.px.data(),
                          static_cast<int>(w * 3)) != 0;
}

}  // namespace worldgen
