// The mainland in the whole game: seed 1337 at midday, the camera 500 m above the strait looking
// east over the coast at the desert, a town's streets and the road across. With QUILL_SHOT_DIR
// set the picture is kept there as worldgen_strait.png.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>

#include "common/common.h"
#include "engine/log.h"
#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "worldgen/layout.h"

namespace {

TEST(WorldgenStraitGameGl, MiddayFromAboveTheStraitShowsTheMainland) {
    ASSERT_TRUE(test::has_gl());
    test::TempSaves saves;  // the default seed's island, whatever another run saved
    eng::LogCapture log;
    test::Game game;
    ASSERT_TRUE(game.playing());
    eng::World& w = game.world();
    const worldgen::IslandLayout& layout = *w.resource<worldgen::IslandLayout>();
    ASSERT_EQ(layout.seed, common::DefaultWorldSeed{}.value);
    for (std::size_t i = layout.island_town_count; i < layout.towns.size(); ++i)
        std::printf("mainland town %s at (%.0f, %.0f), %.0f m across\n", layout.towns[i].name.c_str(),
                    layout.towns[i].centre.x, layout.towns[i].centre.y, 2.0f * layout.towns[i].radius);

    std::size_t told = 0;
    // Its generation's line; the desert's scenery has a line of its own under the same heading.
    for (const eng::LogRecord& r : log.records())
        told += r.text.find("The Mainland: ") != std::string::npos && r.text.find(" towns, ") != std::string::npos;
    EXPECT_EQ(told, 1u) << "the mainland is made once";

    sky::TimeOfDay& clock = *w.resource_mut<sky::TimeOfDay>();
    clock.time = 0.5f;
    clock.speed = 0.0f;
    game.look({900.0f, 500.0f, 0.0f}, {1600.0f, 0.0f, 0.0f});
    game.frames(3);
    const std::optional<eng::Screenshot> shot = game.shot("worldgen_strait");
    ASSERT_TRUE(shot);

    // Below the horizon the land, not only sea: warm sand and ground outweigh blue water.
    std::size_t land = 0, all = 0;
    for (std::uint32_t y = shot->height / 2; y < shot->height; y += 2)
        for (std::uint32_t x = 0; x < shot->width; x += 2, ++all) {
            const std::size_t i = (std::size_t(y) * shot->width + x) * 4;
            land += shot->rgba[i] > shot->rgba[i + 2] + 12;
        }
    std::printf("%.0f %% of the lower half is land\n", 100.0 * double(land) / double(all));
    EXPECT_GT(land, all / 4) << "the mainland fills much of the view";
}

}  // namespace
