#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "common/common.h"
#include "engine/render.h"
#include "sky/sky.h"
#include "support/app.h"
#include "worldgen/layout.h"
#include "support/near.h"

namespace {

using namespace std::chrono_literals;

glm::vec3 linear(float r, float g, float b) {
    return {eng::srgb_to_linear(r), eng::srgb_to_linear(g), eng::srgb_to_linear(b)};
}

using test::expect_near;

// A unit sun direction at elevation e (its y), leaning toward +x and +z.
glm::vec3 sun_at(float e) {
    const float flat = std::sqrt(1.0f - e * e);
    return {0.9f * flat, e, 0.4358899f * flat};
}

sky::SkyColours colours_at(float e, const sky::SkyTint& tint = {}, float rain = 0.0f) {
    glm::vec3 sun = sun_at(e);
    return sky::compute_sky_colours(sun, tint, rain);
}

// The sky in a headless app that is already playing; each frame is `frame` of game time.
struct SkyApp : test::HeadlessApp {
    explicit SkyApp(eng::Duration frame, common::AppState state = common::AppState::Playing) : HeadlessApp(frame) {
        in_state(state);
        // The stores the sky draws into, so that its systems run as in the game.
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<eng::Assets<eng::Image>>();
        init_resource<eng::AmbientLight>();
        init_resource<eng::ClearColor>();
        insert_resource(worldgen::IslandLayout{});
        add_plugins(sky::SkyPlugin{});
    }
    sky::TimeOfDay& clock() { return *world().resource_mut<sky::TimeOfDay>(); }
    sky::Weather& weather() { return *world().resource_mut<sky::Weather>(); }
    sky::SkyTint& tint() { return *world().resource_mut<sky::SkyTint>(); }
};

}  // namespace

TEST(SkySun, RisesAtOneFifthCulminatesAtNoonAndSetsAtFourFifths) {
    struct Case {
        float time;
        glm::vec3 dir;
    };
    const Case cases[] = {
        {0.5f, {0.0f, 0.922f, 0.387f}},
        {0.2f, {0.906f, 0.0f, 0.423f}},
        {0.8f, {-0.906f, 0.0f, 0.423f}},
        {0.0f, {0.0f, -0.922f, 0.387f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        expect_near(sky::sun_direction(c.time), c.dir, 1e-3f);
    }
    // The path is mirrored about noon and about midnight, and the sun is up only by day.
    for (float x = 0.01f; x < 0.5f; x += 0.0625f) {
        SCOPED_TRACE(x);
        const glm::vec3 am = sky::sun_direction(0.5f - x), pm = sky::sun_direction(0.5f + x);
        expect_near(pm, {-am.x, am.y, am.z});
        EXPECT_NEAR(glm::length(am), 1.0f, 1e-6f);
        EXPECT_EQ(am.y > 0.0f, 0.5f - x > 0.2f);
    }
}

TEST(SkyColours, ClearNoonIsThePureDayGradient) {
    glm::vec3 sun = sky::sun_direction(0.5f);
    const glm::vec3 noon = sun;
    const sky::SkyColours c = sky::compute_sky_colours(sun, {}, 0.0f);
    expect_near(c.zenith, linear(0.22f, 0.45f, 0.85f));
    expect_near(c.horizon, linear(0.7f, 0.83f, 0.96f));
    EXPECT_FLOAT_EQ(c.illuminance, 13000.0f);
    EXPECT_FLOAT_EQ(c.ambient, 740.0f);
    EXPECT_EQ(c.night, 0.0f);
    EXPECT_EQ(c.day, 1.0f);
    expect_near(c.sun_colour, linear(1.0f, 0.97f, 0.92f));
    EXPECT_EQ(sun, noon);  // the sun is the light by day
    EXPECT_EQ(c.light_dir, noon);
}

TEST(SkyColours, DeepNightIsLitByTheMoonOppositeTheSun) {
    glm::vec3 dir = sun_at(-0.5f);
    const glm::vec3 sun = dir;
    const sky::SkyColours c = sky::compute_sky_colours(dir, {}, 0.0f);
    EXPECT_FLOAT_EQ(c.illuminance, 420.0f);
    EXPECT_EQ(c.night, 1.0f);
    EXPECT_FLOAT_EQ(c.ambient, 90.0f);
    expect_near(c.sun_colour, linear(0.62f, 0.72f, 1.0f));
    // The moon is up as high as the sun is down, across the sky from it, and the caller's
    // vector now points at it.
    EXPECT_EQ(dir, c.light_dir);
    EXPECT_NEAR(glm::length(dir), 1.0f, 1e-6f);
    expect_near(dir, glm::normalize(glm::vec3(-sun.x, 0.5f, -sun.z)));
    // Just under the horizon the moon still stands at least a quarter up.
    glm::vec3 dusk = sun_at(-0.05f);
    sky::compute_sky_colours(dusk, {}, 0.0f);
    EXPECT_GT(dusk.y, 0.25f * glm::length(glm::vec3(dusk.x, 0.0f, dusk.z)));
}

TEST(SkyColours, TheSunlightFadesOutWhereTheMoonlightFadesIn) {
    // Sun and moon both give nothing at the switch just under the horizon, so the light never jumps.
    struct Case {
        float e, illuminance, night;
    };
    const Case cases[] = {
        {0.3f, 13000.0f, 0.0f}, {0.0f, 497.4557f, 0.019676f}, {-0.039f, 0.3367f, 0.151589f},
        {-0.04f, 0.0f, 0.15625f}, {-0.12f, 210.0f, 0.623843f}, {-0.2f, 420.0f, 0.980324f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.e);
        const sky::SkyColours s = colours_at(c.e);
        EXPECT_NEAR(s.illuminance, c.illuminance, 0.01f);
        EXPECT_NEAR(s.night, c.night, 1e-5f);
    }
}

TEST(SkyColours, SunriseGlowsOrangeWithAWarmSun) {
    const sky::SkyColours c = colours_at(0.0f);
    // Full twilight: the glow is the warm one, at its strongest, but held to the night's share.
    expect_near(c.glow, linear(1.0f, 0.62f, 0.36f) * 1.12f * 0.15f);
    expect_near(c.sun_colour, linear(1.0f, 0.72f, 0.48f));
    EXPECT_GT(c.horizon.r, c.horizon.b);
    EXPECT_NEAR(c.day, 0.0824344f, 1e-5f);
    // Noon has no twilight left, so its glow is the white one at a fifth of the strength.
    expect_near(colours_at(0.92f).glow, linear(1.0f, 0.93f, 0.8f) * 0.22f);
}

TEST(SkyColours, RainGreysTheSkyDimsTheLightButKeepsTheAmbientColour) {
    const sky::SkyColours clear = colours_at(0.92f);
    const sky::SkyColours wet = colours_at(0.92f, {}, 1.0f);
    expect_near(wet.zenith, 0.2f * linear(0.22f, 0.45f, 0.85f) + 0.8f * linear(0.36f, 0.38f, 0.42f));
    expect_near(wet.horizon, 0.2f * linear(0.7f, 0.83f, 0.96f) + 0.8f * linear(0.5f, 0.52f, 0.55f));
    EXPECT_FLOAT_EQ(wet.illuminance, 13000.0f * 0.35f);
    EXPECT_FLOAT_EQ(wet.ambient, 740.0f * 0.75f);
    expect_near(wet.glow, clear.glow * 0.1f);
    expect_near(wet.ambient_colour, clear.ambient_colour);
    expect_near(clear.ambient_colour, 0.55f * linear(0.22f, 0.45f, 0.85f) + glm::vec3(0.45f));
}

TEST(SkyColours, EachRegionWeightDimsItsOwnShareOfTheLight) {
    struct Case {
        const char* name;
        float sky::SkyTint::*weight;
        float illuminance, ambient;  // as a share of the clear noon's
    };
    const Case cases[] = {
        {"tunnel", &sky::SkyTint::tunnel, 0.1f, 0.15f},
        {"north", &sky::SkyTint::north, 0.65f, 1.45f},
        {"desert", &sky::SkyTint::desert, 0.55f, 0.7f},
        {"sandstorm", &sky::SkyTint::sandstorm, 0.4f, 1.0f},
        {"mainland", &sky::SkyTint::mainland, 1.0f, 1.0f},
        {"woods", &sky::SkyTint::woods, 1.0f, 1.0f},
        {"blizzard", &sky::SkyTint::blizzard, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sky::SkyTint tint;
        tint.*c.weight = 1.0f;
        const sky::SkyColours s = colours_at(0.92f, tint);
        EXPECT_NEAR(s.illuminance, 13000.0f * c.illuminance, 0.01f);
        EXPECT_NEAR(s.ambient, 740.0f * c.ambient, 0.001f);
    }
    // Woods and mainland haze the sun instead of dimming it.
    sky::SkyTint woods;
    woods.woods = 1.0f;
    expect_near(colours_at(0.92f, woods).sun_colour,
                0.55f * linear(1.0f, 0.97f, 0.92f) + 0.45f * linear(1.0f, 0.86f, 0.64f));
}

TEST(SkyColours, ASpecialTintPullsTheSkyTowardItsColour) {
    sky::SkyTint tint;
    tint.colour = {0.5f, 0.0f, 0.5f};
    tint.strength = 1.0f;
    tint.target = 0.0f;  // only the current strength counts
    const sky::SkyColours c = colours_at(0.92f, tint);
    expect_near(c.zenith, 0.2f * linear(0.22f, 0.45f, 0.85f) + 0.8f * 0.6f * tint.colour);
    expect_near(c.horizon, 0.3f * linear(0.7f, 0.83f, 0.96f) + 0.7f * tint.colour);
}

TEST(SkyColours, TheGradientRunsFromZenithToHorizonWithTheSunsGlow) {
    // Each palette colour in a channel of its own, so the weights can be read off.
    const sky::SkyPalette palette{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const glm::vec3 up{0.0f, 1.0f, 0.0f}, down{0.0f, -1.0f, 0.0f}, east{1.0f, 0.0f, 0.0f}, west{-1.0f, 0.0f, 0.0f};
    struct Case {
        const char* name;
        glm::vec3 dir, sun, colour;
    };
    const Case cases[] = {
        {"zenith", up, down, {1.0f, 0.0f, 0.0f}},
        {"horizon", east, west, {0.0195f, 0.9805f, 0.0f}},
        {"straight down", down, up, {0.0f, 0.55f, 0.0f}},
        {"a little down", {0.8660254f, -0.5f, 0.0f}, west, {0.0f, 0.7f, 0.0f}},
        {"at the sun", up, up, {1.0f, 0.0f, 1.75f}},
        {"60 degrees off the sun", east, {0.5f, 0.8660254f, 0.0f}, {0.0195f, 0.9805f, 0.0086f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const glm::vec4 got = sky::sky_colour_toward(c.dir, c.sun, palette);
        expect_near(glm::vec3(got), c.colour, 1e-4f);
        EXPECT_EQ(got.a, 1.0f);
    }
    // A sky's colours paint it as they are: the palette is the record's first three colours.
    const sky::SkyColours noon = colours_at(0.92f);
    expect_near(glm::vec3(sky::sky_colour_toward(up, down, noon.palette())), noon.zenith);
}

TEST(SkyClock, CountsADayAtMidnightAndWhenSetBackFar) {
    struct Case {
        const char* name;
        float start, speed, secs;
        std::optional<float> set_to;  // after the first frame, as an event would
        float time;
        std::uint32_t day;
    };
    const Case cases[] = {
        {"a step over midnight", 0.99f, 1.0f, 24.0f, std::nullopt, 0.01f, 1},
        {"a new morning", 0.9f, 0.0f, 1.0f, 0.23f, 0.23f, 1},
        {"set back a little", 0.5f, 0.0f, 1.0f, 0.3f, 0.3f, 0},
        {"set forward", 0.3f, 0.0f, 1.0f, 0.9f, 0.9f, 0},
        {"stopped", 0.7f, 0.0f, 600.0f, std::nullopt, 0.7f, 0},
        {"running backwards past midnight", 0.01f, -1.0f, 24.0f, std::nullopt, 0.99f, 0},
        {"an hour", 0.34f, 1.0f, 50.0f, std::nullopt, 0.34f + 50.0f / 1200.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkyApp app(std::chrono::duration_cast<eng::Duration>(std::chrono::duration<float>(c.secs)));
        app.clock().time = c.start;
        app.clock().speed = c.speed;
        app.update();
        if (c.set_to) {
            app.clock().time = *c.set_to;
            app.update();
        }
        EXPECT_NEAR(app.clock().time, c.time, 1e-5f);
        EXPECT_EQ(app.clock().day, c.day);
    }
}

TEST(SkyClock, EasesRainFogAndTheSpecialTintTowardTheirTargets) {
    SkyApp app(100ms);
    app.weather().rain_target = 1.0f;
    app.weather().fog_target = 1.0f;
    app.tint().target = 1.0f;
    // Full tint after 2.5 s, full rain after 6.7 s, full fog after 8.3 s, each landing on 1.
    struct Step {
        int frames;  // since the targets were raised
        float rain, fog, strength;
    };
    const Step steps[] = {
        {10, 0.15f, 0.12f, 0.4f},
        {24, 0.36f, 0.288f, 0.96f},
        {26, 0.39f, 0.312f, 1.0f},
        {65, 0.975f, 0.78f, 1.0f},
        {68, 1.0f, 0.816f, 1.0f},
        {82, 1.0f, 0.984f, 1.0f},
        {85, 1.0f, 1.0f, 1.0f},
    };
    // A full value must be exactly 1, not a step short of or past it.
    const auto expect_level = [](float got, float want) {
        if (want == 1.0f) {
            EXPECT_EQ(got, 1.0f);
        } else {
            EXPECT_NEAR(got, want, 1e-4f);
        }
    };
    int done = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.frames);
        app.frames(s.frames - done);
        done = s.frames;
        expect_level(app.weather().rain, s.rain);
        expect_level(app.weather().fog, s.fog);
        expect_level(app.tint().strength, s.strength);
    }
    // Ending the weather eases it back down to exactly nothing.
    app.weather().rain_target = 0.0f;
    app.weather().fog_target = 0.0f;
    app.tint().target = 0.0f;
    app.frames(90);
    EXPECT_EQ(app.weather().rain, 0.0f);
    EXPECT_EQ(app.weather().fog, 0.0f);
    EXPECT_EQ(app.tint().strength, 0.0f);
}

TEST(SkyClock, TheResourcesAreThereWhileLoadingButTheClockWaitsForPlay) {
    SkyApp app(1s, common::AppState::Loading);
    app.weather().rain_target = 1.0f;
    app.frames(3);
    EXPECT_EQ(app.clock().time, 0.34f);  // about ten past eight
    EXPECT_EQ(app.clock().day_length, 1200.0f);
    EXPECT_EQ(app.clock().speed, 1.0f);
    EXPECT_EQ(app.clock().day, 0u);
    EXPECT_EQ(app.weather().rain, 0.0f);
    EXPECT_EQ(app.tint().strength, 0.0f);
    EXPECT_EQ(app.tint().desert, 0.0f);

    app.set_state(common::AppState::Playing);
    app.frames(2);
    EXPECT_GT(app.clock().time, 0.34f);
    EXPECT_GT(app.weather().rain, 0.0f);
}
