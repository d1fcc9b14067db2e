#pragma once
// A road bridging a channel: land at 2 m either side of 160 m of water 4 m deep, and a
// region road across it along row 30 whose deck stands 7 m up over the water and ramps
// down to the land over 40 m at either end.
#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "support/layout.h"
#include "support/roads.h"
#include "worldgen/layout.h"

namespace test {

inline constexpr std::size_t kChannelFirstCol = 60;
inline constexpr std::size_t kChannelLastCol = 140;
inline constexpr std::size_t kChannelRoadRow = 30;

inline float channel_x(std::size_t col) { return cell_position(col, 0).x; }

inline worldgen::IslandLayout channel_layout() {
    return grid_layout(200, 60, [](std::size_t c, std::size_t) {
        return c >= kChannelFirstCol && c <= kChannelLastCol ? -4.0f : 2.0f;
    });
}

// Points every `spacing` m from column 10 to column 190.
inline worldgen::Road channel_road(float spacing = 4.0f, float half_width = 4.0f) {
    const float west = channel_x(kChannelFirstCol) - 16.0f;
    const float east = channel_x(kChannelLastCol) + 16.0f;
    const float z = cell_position(0, kChannelRoadRow).y;
    std::vector<glm::vec3> points;
    for (float x = channel_x(10); x <= channel_x(190); x += spacing) {
        const float off = std::max({west - x, x - east, 0.0f});
        points.push_back({x, 7.0f - 4.8f * std::min(off / 40.0f, 1.0f), z});
    }
    return road(points, half_width);
}

}  // namespace test
