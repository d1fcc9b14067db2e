// The north and the woods in the whole game on seed 1337 at midday, seen from the air:
// from over the north tunnel's exit the snow, the rock and Lagom's paved street bands,
// and from over the woods the forest floor, the grass and Bad Dorvel. With QUILL_SHOT_DIR
// set the pictures are kept there as regions_north.png and regions_woods.png.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "sky/sky.h"
#include "support/game.h"
#include "support/gl.h"
#include "support/saves.h"
#include "worldgen/layout.h"

namespace {

const worldgen::Town* town_named(const worldgen::IslandLayout& l, std::string_view name) {
    const auto it = std::find_if(l.towns.begin(), l.towns.end(), [&](const worldgen::Town& t) { return t.name == name; });
    return it == l.towns.end() ? nullptr : &*it;
}

struct Share {
    float snowy = 0.0f;  // bright and bluish-white
    float grey = 0.0f;   // mid grey: rock
    float warm = 0.0f;   // red over blue: forest floor, paving in the sun
    float green = 0.0f;  // green over red and blue: grass
};

// How the picture's lower two thirds, under the horizon, divide by colour.
Share shares(const eng::Screenshot& shot) {
    Share s;
    std::size_t n = 0;
    for (std::uint32_t y = shot.height / 3; y < shot.height; y += 3)
        for (std::uint32_t x = 0; x < shot.width; x += 3, ++n) {
            const std::size_t i = (std::size_t(y) * shot.width + x) * 4;
            const int r = shot.rgba[i], g = shot.rgba[i + 1], b = shot.rgba[i + 2];
            s.snowy += r > 170 && g > 170 && b > 180 && b >= r;
            s.grey += r > 60 && r < 170 && std::abs(r - g) < 14 && std::abs(g - b) < 20;
            s.warm += r > b + 12 && r > 40;
            s.green += g > r + 4 && g > b + 4;
        }
    const float total = static_cast<float>(std::max<std::size_t>(n, 1));
    return {s.snowy / total, s.grey / total, s.warm / total, s.green / total};
}

class RegionsGameGl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(test::has_gl()); }

    std::optional<eng::Screenshot> from_above(test::Game& game, glm::vec3 eye, glm::vec3 at, const char* name) {
        game.look(eye, at);
        game.frames(12);
        return game.shot(name);
    }

    test::TempSaves saves;
};

TEST_F(RegionsGameGl, TheNorthAndTheWoodsFromTheAirAtMidday) {
    test::Game game;
    ASSERT_TRUE(game.playing());
    auto* clock = game.world().resource_mut<sky::TimeOfDay>();
    clock->time = 0.5f;
    clock->speed = 0.0f;
    const worldgen::IslandLayout& l = *game.world().resource<worldgen::IslandLayout>();
    ASSERT_FALSE(l.tunnels.empty());
    const worldgen::Town* lagom = town_named(l, "Lagom");
    const worldgen::Town* bad = town_named(l, "Bad Dorvel");
    ASSERT_TRUE(lagom && bad);

    // High over the channel below the exit, looking on down to Lagom.
    const glm::vec3 exit = l.tunnels.front().end;
    const glm::vec3 town{lagom->centre.x, lagom->base_height, lagom->centre.y};
    const std::optional<eng::Screenshot> north =
        from_above(game, 0.6f * exit + 0.4f * town + glm::vec3(0.0f, 190.0f, 0.0f), town, "regions_north");
    ASSERT_TRUE(north);
    const Share n = shares(*north);
    EXPECT_GT(n.snowy, 0.25f) << "snow";
    EXPECT_GT(n.grey + n.warm, 0.01f) << "rock and paving";
    EXPECT_LT(n.green, 0.1f) << "no grass in the snow";

    // High behind Bad Dorvel, looking over it on into the forest floor's basin.
    ASSERT_TRUE(l.woods_area);
    const glm::vec3 square{bad->centre.x, bad->base_height, bad->centre.y};
    const glm::vec3 basin{l.woods_area->centre.x, l.woods_area->level - 20.0f, l.woods_area->centre.y};
    const glm::vec3 back = square - 0.3f * (basin - square);
    const std::optional<eng::Screenshot> woods =
        from_above(game, glm::vec3(back.x, square.y + 260.0f, back.z), 0.6f * square + 0.4f * basin, "regions_woods");
    ASSERT_TRUE(woods);
    const Share w = shares(*woods);
    // Pale rock on the slopes, but far less white than the north's snowfield.
    EXPECT_LT(w.snowy, 0.5f * n.snowy) << "the woods are not snowed over";
    EXPECT_GT(w.warm, 0.05f) << "grass and floor in the sun";
    EXPECT_GT(w.green, 0.05f) << "grass";
}

}  // namespace
