#include <gtest/gtest.h>

#include "engine/render.h"
#include "sky/fog.h"
#include "sky/sky.h"
#include "support/near.h"
#include "worldgen/rooms.h"

namespace {

using test::expect_near;

}  // namespace

TEST(SkyFog, DistanceShortensWithRainRegionsAndFog) {
    struct Case {
        const char* what;
        sky::Weather weather;
        sky::SkyTint tint;
        float distance;
    };
    const Case cases[] = {
        {"clear on the island", {}, {}, 2600.0f},
        {"full rain", {.rain = 1.0f}, {}, 800.0f},
        {"full fog", {.fog = 1.0f}, {}, 80.0f},
        {"full fog, whatever else holds",
         {.rain = 0.4f, .fog = 1.0f},
         {.mainland = 1.0f, .north = 1.0f, .blizzard = 0.3f, .woods = 1.0f, .desert = 1.0f, .sandstorm = 0.5f},
         80.0f},
        {"woods", {}, {.woods = 1.0f}, 1970.0f},
        {"the mainland", {}, {.mainland = 1.0f}, 1700.0f},
        {"the rain washes out the woods' and the mainland's haze",
         {.rain = 1.0f},
         {.mainland = 1.0f, .woods = 1.0f},
         800.0f},
        {"desert", {}, {.desert = 1.0f}, 260.0f},
        {"desert in a sandstorm", {}, {.desert = 1.0f, .sandstorm = 1.0f}, 160.0f},
        {"the north in a blizzard", {}, {.north = 1.0f, .blizzard = 1.0f}, 260.0f},
        {"the north", {}, {.north = 1.0f}, 650.0f},
        {"the north comes after the desert", {}, {.north = 1.0f, .desert = 1.0f}, 650.0f},
        {"half way into the north", {}, {.north = 0.5f}, 1625.0f},
    };
    for (const Case& c : cases) EXPECT_NEAR(sky::fog_distance(c.weather, c.tint), c.distance, 1e-3f) << c.what;
}

TEST(SkyFog, TheFogIsNinetyFivePercentThickAtItsDistance) {
    for (const float v : {80.0f, 260.0f, 800.0f, 2600.0f}) {
        SCOPED_TRACE(v);
        eng::DistanceFog fog;
        fog.falloff = eng::FogFalloffKind::ExponentialSquared;
        fog.density = sky::fog_density(v);
        EXPECT_NEAR(fog.amount(v), 0.95f, 1e-5f);
        EXPECT_LT(fog.amount(0.5f * v), 0.6f);
        EXPECT_GT(fog.amount(1.5f * v), 0.99f);
    }
}

TEST(SkyFog, ColourGreysInFogAndBrownsInTheDesert) {
    sky::SkyColours day;
    day.horizon = {0.8f, 0.6f, 0.2f};
    day.glow = {0.5f, 0.25f, 0.1f};
    sky::SkyColours night = day;
    night.night = 1.0f;
    const glm::vec3 grey_by_day{0.62f, 0.66f, 0.7f}, sand_by_day{0.3f, 0.4f, 0.48f};
    struct Case {
        const char* what;
        const sky::SkyColours& colours;
        sky::Weather weather;
        sky::SkyTint tint;
        glm::vec3 colour;
    };
    const Case cases[] = {
        {"clear: the horizon", day, {}, {}, day.horizon},
        {"rain alone leaves it", day, {.rain = 1.0f}, {}, day.horizon},
        {"full fog: 70 % grey", day, {.fog = 1.0f}, {}, glm::mix(day.horizon, grey_by_day, 0.7f)},
        {"a night fog is a dark grey", night, {.fog = 1.0f}, {}, glm::mix(day.horizon, 0.2f * grey_by_day, 0.7f)},
        {"desert: 75 % sand", day, {}, {.desert = 1.0f}, glm::mix(day.horizon, sand_by_day, 0.75f)},
        {"desert by night", night, {}, {.desert = 1.0f}, glm::mix(day.horizon, 0.15f * sand_by_day, 0.75f)},
        {"the desert's sand over the fog's grey",
         day,
         {.fog = 1.0f},
         {.desert = 1.0f},
         glm::mix(glm::mix(day.horizon, grey_by_day, 0.7f), sand_by_day, 0.75f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const glm::vec4 colour = sky::fog_colour(c.colours, c.weather, c.tint);
        expect_near(glm::vec3(colour), c.colour);
        EXPECT_EQ(colour.a, 1.0f);
    }
}

TEST(SkyFog, TheCameraTakesTheSkysFogAndKeepsItsGlowExponent) {
    sky::SkyColours colours;
    colours.horizon = {0.4f, 0.5f, 0.6f};
    colours.glow = {1.0f, 0.5f, 0.25f};
    eng::DistanceFog fog;
    fog.directional_light_exponent = 24.0f;
    sky::apply_sky_fog(fog, colours, {.rain = 1.0f}, {});
    EXPECT_EQ(fog.falloff, eng::FogFalloffKind::ExponentialSquared);
    EXPECT_NEAR(fog.amount(800.0f), 0.95f, 1e-5f) << "the rain's 800 m";
    EXPECT_EQ(fog.color, glm::vec4(0.4f, 0.5f, 0.6f, 1.0f));
    EXPECT_EQ(fog.directional_light_color, glm::vec4(0.8f, 0.4f, 0.2f, 0.6f));
    EXPECT_EQ(fog.directional_light_exponent, 24.0f);
}

TEST(SkyRooms, TheRoomsShowTheirOwnLookButTheMiddleOneKeepsTheSky) {
    // Room 0, under the middle, has none; its neighbours' looks are their own.
    EXPECT_FALSE(sky::room_look(0));
    EXPECT_FALSE(sky::room_look_at({0, -300, 0}));
    EXPECT_FALSE(sky::room_look(worldgen::kRoomCount)) << "past the table";

    const sky::RoomLook* warm = sky::room_look_at({300, -300, 0});
    ASSERT_TRUE(warm);
    EXPECT_EQ(warm, sky::room_look(1));
    expect_near(warm->fog_colour, {0.62f, 0.54f, 0.26f});
    EXPECT_EQ(warm->fog_distance, 80.0f);
    expect_near(warm->ambient_colour, {1.0f, 0.88f, 0.5f});
    EXPECT_EQ(warm->ambient_brightness, 240.0f);

    // The other three have a look of their own too; outside the rooms there is none.
    for (const glm::vec3 p : {glm::vec3(-300, -400, 0), glm::vec3(0, -400, 330), glm::vec3(0, -400, -350)}) {
        EXPECT_TRUE(sky::room_look_at(p)) << p.x << ", " << p.z;
    }
    EXPECT_FALSE(sky::room_look_at({300, 10, 0}));
    EXPECT_FALSE(sky::room_look_at({200, -400, 0}));

    // The camera takes the room's fog with no glow toward the sun.
    eng::DistanceFog fog;
    fog.directional_light_color = {1, 1, 1, 1};
    fog.directional_light_exponent = 24.0f;
    sky::apply_room_fog(fog, *warm);
    EXPECT_EQ(fog.falloff, eng::FogFalloffKind::ExponentialSquared);
    EXPECT_NEAR(fog.amount(80.0f), 0.95f, 1e-5f);
    EXPECT_EQ(fog.color, glm::vec4(warm->fog_colour, 1.0f));
    EXPECT_EQ(fog.directional_light_color, glm::vec4(0.0f));
    EXPECT_EQ(fog.directional_light_exponent, 24.0f);
}
