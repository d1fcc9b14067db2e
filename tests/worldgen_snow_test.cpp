// Snow lying in the north: only on snow ground, never round the frozen lake, none above
// the snow line, and patchy between a light dusting and a full cover below it.
#include "support/layout.h"
#include "worldgen/queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr std::uint64_t kWorldSeed = 1337;
const std::uint32_t kNorthSeed = static_cast<std::uint32_t>(kWorldSeed ^ 0x5A04F12u);

// A small grid at one height, snow but for its first column.
worldgen::IslandLayout snowfield(float height) {
    worldgen::IslandLayout l = test::flat_layout(20, 20, height);
    for (std::size_t r = 0; r < l.grid_rows; ++r)
        for (std::size_t c = 1; c < l.grid_width; ++c) l.ground_kinds[r * l.grid_width + c] = worldgen::GroundKind::Snow;
    return l;
}

}  // namespace

TEST(WorldgenSnow, OnlySnowGroundOutsideTheLake) {
    const worldgen::IslandLayout low = snowfield(0.0f);
    const glm::vec2 lake = worldgen::frozen_lake_centre(kWorldSeed);
    struct Case {
        const char* what;
        float x, z;
        bool snow;
    };
    // Far points read the grid's border cells: column 0 (grass) to the west, snow to the east.
    const Case cases[] = {
        {"grass", -5000.0f, 300.0f, false},
        {"snow", 5000.0f, 300.0f, true},
        {"the lake's middle", lake.x, lake.y, false},
        {"the lake's rim, wider than the lake", lake.x, lake.y + 170.0f * 1.13f, false},
        {"past the rim", lake.x, lake.y + 170.0f * 1.16f, true},
    };
    for (const Case& c : cases) {
        const float cover = worldgen::snow_cover_at(kNorthSeed, low, c.x, c.z);
        EXPECT_EQ(cover > 0.0f, c.snow) << c.what << ": " << cover;
    }
}

TEST(WorldgenSnow, PatchesBetweenADustingAndFullCoverBelowTheLine) {
    // The snow line lies between about 120 and 390 m: ground at 0 m is always more than
    // 60 m below it, at 400 m always above.
    const worldgen::IslandLayout low = snowfield(0.0f);
    const worldgen::IslandLayout high = snowfield(400.0f);
    float least = 1.0f;
    float most = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        const float x = 3000.0f + 7.3f * static_cast<float>(i);
        const float z = -800.0f + 0.9f * static_cast<float>(i);
        const float cover = worldgen::snow_cover_at(kNorthSeed, low, x, z);
        least = std::min(least, cover);
        most = std::max(most, cover);
        EXPECT_EQ(worldgen::snow_cover_at(kNorthSeed, high, x, z), 0.0f) << x << " " << z;
    }
    EXPECT_FLOAT_EQ(least, 0.05f) << "no patchiness still leaves a dusting";
    EXPECT_FLOAT_EQ(most, 0.65f) << "full patches";
}

TEST(WorldgenSnow, ThinsOutTowardTheLine) {
    // Climbing from the valley the cover only ever thins, from its full value to none,
    // over the last 60 m below the line.
    const float x = 3500.0f;
    const float z = 400.0f;
    const float full = worldgen::snow_cover_at(kNorthSeed, snowfield(0.0f), x, z);
    ASSERT_GT(full, 0.0f);
    float last = full;
    float first_none = -1.0f;
    float last_full = -1.0f;
    for (float h = 0.0f; h <= 400.0f; h += 0.5f) {
        const float cover = worldgen::snow_cover_at(kNorthSeed, snowfield(h), x, z);
        EXPECT_LE(cover, last) << h;
        if (cover == full) last_full = h;
        if (cover == 0.0f && first_none < 0.0f) first_none = h;
        last = cover;
    }
    ASSERT_GT(first_none, 0.0f);
    EXPECT_NEAR(first_none - last_full, 60.0f, 1.0f);
}
