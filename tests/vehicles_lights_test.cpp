// Headlights by the dark and the camera, tail lamps by the brakes and reverse, indicators by
// the blinker; each written only when what it shows changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "engine/render.h"
#include "engine/transform.h"
#include "nightlights/nightlights.h"
#include "sky/sky.h"
#include "support/app.h"
#include "vehicles/lights.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using eng::Entity;
using vehicle_models::MaterialSlot;
using vehicles::kNobody;
using vehicles::kNonPlayer;
using vehicles::kPlayer;
using vehicles::kTailBright;
using vehicles::kTailPlain;
using vehicles::kTailReversing;

constexpr float kNoon = 0.5f;
constexpr float kMidnight = 0.0f;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

sky::Weather fog(float amount) {
    sky::Weather w;
    w.fog = amount;
    return w;
}

// ---------------------------------------------------------------- the rules alone

TEST(VehiclesLights, DarknessIsTheDarkestOfNightFogWeatherAndPlace) {
    struct Case {
        const char* what;
        float time;
        sky::Weather weather;
        sky::SkyTint tint;
        float expect;
    };
    const auto tint = [](float tunnel, float desert, float sandstorm) {
        sky::SkyTint t;
        t.tunnel = tunnel;
        t.desert = desert;
        t.sandstorm = sandstorm;
        return t;
    };
    sky::Weather rain;
    rain.rain = 1.0f;
    sky::Weather rain_and_fog = fog(0.5f);
    rain_and_fog.rain = 1.0f;
    sky::SkyTint region;
    region.mainland = 1.0f;
    region.north = 1.0f;
    region.woods = 1.0f;
    region.blizzard = 1.0f;
    region.strength = 1.0f;
    const Case cases[] = {
        {"clear noon", kNoon, {}, {}, 0.0f},
        {"midnight", kMidnight, {}, {}, 1.0f},
        {"just before dawn", 0.15f, {}, {}, 1.0f},
        {"thick fog at noon", kNoon, fog(1.0f), {}, 0.8f},
        {"heavy rain at noon", kNoon, rain, {}, 0.6f},
        {"the darkest term, not their sum", kNoon, rain_and_fog, {}, 0.6f},
        {"deep in a tunnel", kNoon, {}, tint(1, 0, 0), 1.0f},
        {"in the desert", kNoon, {}, tint(0, 1, 0), 0.9f},
        {"in a sandstorm", kNoon, {}, tint(0, 0, 1), 0.85f},
        {"regions and tints that only colour the sky", kNoon, {}, region, 0.0f},
        {"fog of no number at noon", kNoon, fog(kNan), {}, 0.0f},
        {"fog of no number at midnight", kMidnight, fog(kNan), {}, 1.0f},
        {"a clock of no number, in fog", kNan, fog(0.5f), {}, 0.4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(vehicles::headlight_darkness(c.time, c.weather, c.tint), c.expect, 1e-5f) << c.what;
}

TEST(VehiclesLights, DuskDarkensSteadilyFromDayToNight) {
    float last = 0.0f;
    for (float t = 0.70f; t <= 0.90f; t += 0.005f) {
        const float d = vehicles::headlight_darkness(t, {}, {});
        EXPECT_GE(d, last) << t;
        last = d;
    }
    EXPECT_EQ(vehicles::headlight_darkness(0.70f, {}, {}), 0.0f) << "late afternoon is still day";
    EXPECT_EQ(last, 1.0f) << "full night soon after sunset";
    const float sunset = vehicles::headlight_darkness(0.8f, {}, {});
    EXPECT_GT(sunset, 0.2f);
    EXPECT_LT(sunset, 0.9f);
}

TEST(VehiclesLights, TailLampsFollowTheBrakesTheHandbrakeAndReverse) {
    struct Case {
        const char* what;
        float throttle, speed;
        bool handbrake;
        std::uint8_t controller;
        bool wrecked;
        std::uint8_t expect;
    };
    const Case cases[] = {
        {"cruising", 1.0f, 10.0f, false, kNonPlayer, false, kTailPlain},
        {"coasting on the handbrake", 0.0f, 10.0f, true, kPlayer, false, kTailBright},
        {"braking at 10 m/s", -1.0f, 10.0f, false, kPlayer, false, kTailBright},
        {"reversing at -2 m/s", -1.0f, -2.0f, false, kPlayer, false, kTailReversing},
        {"reversing with the handbrake held", -1.0f, -2.0f, true, kPlayer, false, kTailReversing},
        {"pressing back nearly stopped", -1.0f, 0.2f, false, kPlayer, false, kTailPlain},
        {"pressing back nearly stopped, handbrake held", -1.0f, 0.2f, true, kPlayer, false, kTailBright},
        {"just at the rolling speed", -1.0f, 0.5f, false, kPlayer, false, kTailPlain},
        {"just at the reversing speed", -1.0f, -0.3f, false, kPlayer, false, kTailPlain},
        {"a light touch back is no brake", -0.1f, 10.0f, false, kPlayer, false, kTailPlain},
        {"parked, whatever its input", -1.0f, 10.0f, true, kNobody, false, kTailPlain},
        {"a wreck", -1.0f, 10.0f, true, kPlayer, true, kTailPlain},
    };
    for (const Case& c : cases) {
        vehicles::Vehicle v;
        v.controller = c.controller;
        v.wrecked = c.wrecked;
        v.forward_speed = c.speed;
        vehicles::VehicleInput in;
        in.throttle = c.throttle;
        in.handbrake = c.handbrake;
        EXPECT_EQ(vehicles::tail_light_state(&v, &in), c.expect) << c.what;
    }
    vehicles::Vehicle v;
    v.controller = kPlayer;
    v.forward_speed = 10.0f;
    EXPECT_EQ(vehicles::tail_light_state(&v, nullptr), kTailPlain) << "no input";
    EXPECT_EQ(vehicles::tail_light_state(nullptr, nullptr), kTailPlain) << "no vehicle";
}

TEST(VehiclesLights, IndicatorsFlashForTheirSideInTheFirstHalfOfEachBeat) {
    struct Case {
        double elapsed;
        std::int8_t blinker;
        std::uint8_t side;  // 0 right, 1 left
        bool expect;
    };
    // A beat lasts 1 / 1.65 s; the lamps are on for its first half.
    const double beat = 1.0 / 1.65;
    const Case cases[] = {
        {0.1, 1, 0, true},          {0.1, 1, 1, false},          {0.1, -1, 1, true},
        {0.1, -1, 0, false},        {0.1, 2, 0, true},           {0.1, 2, 1, true},
        {0.1, 0, 0, false},         {0.1, 0, 1, false},          {0.1, 3, 0, false},
        {0.4, 2, 0, false},         {0.4, 1, 0, false},          {beat + 0.1, 1, 0, true},
        {0.49 * beat, 2, 1, true},  {0.51 * beat, 2, 1, false},  {1000.0 * beat + 0.05, -1, 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vehicles::indicator_lit(c.elapsed, c.blinker, c.side), c.expect)
            << c.elapsed << " s, blinker " << int(c.blinker) << ", side " << int(c.side);
}

// ---------------------------------------------------------------- the systems

// The three light systems in a headless app, over vehicles put together by hand: a root with
// `Vehicle` and `VehicleInput`, and a headlight, a tail lamp and two indicators as children.
struct LightsApp : test::HeadlessApp {
    struct Car {
        Entity root, headlight, tail, right, left;
    };

    explicit LightsApp(float time_of_day) {
        in_state(common::AppState::Playing);
        add_plugins(eng::TransformPlugin{});
        init_resource<eng::Assets<eng::StandardMaterial>>();
        sky::TimeOfDay clock;
        clock.time = time_of_day;
        clock.speed = 0.0f;
        insert_resource(clock);
        insert_resource(sky::Weather{});
        insert_resource(sky::SkyTint{});
        vehicles::VehicleModelCache cache;
        auto& store = *world().resource_mut<eng::Assets<eng::StandardMaterial>>();
        const auto add = [&] { return store.add(eng::StandardMaterial{}); };
        cache.brake_lit = add();
        cache.reverse_lit = add();
        cache.indicator_lit = add();
        for (auto& m : cache.materials) m = add();
        insert_resource(std::move(cache));
        add_systems(eng::Update,
                    eng::systems<vehicles::update_headlights, vehicles::update_tail_lights, vehicles::flash_blinkers>()
                        .run_if(eng::in_state(common::AppState::Playing)));
    }
    const vehicles::VehicleModelCache& cache() { return *world().resource<vehicles::VehicleModelCache>(); }
    eng::Handle<eng::StandardMaterial> slot(MaterialSlot s) { return cache().material(s); }

    Entity camera(glm::vec3 at) {
        return world().spawn(common::MainCamera{}, eng::Transform::from_translation(at), eng::Visibility{});
    }
    Car car(std::uint8_t controller, glm::vec3 at = glm::vec3(0.0f)) {
        vehicles::Vehicle v;
        v.controller = controller;
        Car c;
        c.root = world().spawn(std::move(v), vehicles::VehicleInput{}, eng::Transform::from_translation(at),
                               eng::Visibility{});
        const auto child = [&](auto&&... components) {
            return world().spawn(std::forward<decltype(components)>(components)..., eng::Transform{},
                                 eng::Visibility{}, eng::ChildOf{c.root});
        };
        eng::SpotLight light;
        light.intensity = 0.0f;
        c.headlight = child(vehicles::Headlight{0.0f}, light);
        c.tail = child(vehicles::TailLights{c.root, 0},
                       eng::MeshMaterial3d<eng::StandardMaterial>{slot(MaterialSlot::TailLamp)});
        c.right = child(vehicles::Blinker{c.root, 0, false},
                        eng::MeshMaterial3d<eng::StandardMaterial>{slot(MaterialSlot::IndicatorRight)});
        c.left = child(vehicles::Blinker{c.root, 1, false},
                       eng::MeshMaterial3d<eng::StandardMaterial>{slot(MaterialSlot::IndicatorLeft)});
        return c;
    }
    vehicles::Vehicle& vehicle(const Car& c) { return *world().get_mut<vehicles::Vehicle>(c.root); }
    vehicles::VehicleInput& input(const Car& c) { return *world().get_mut<vehicles::VehicleInput>(c.root); }
    float intensity(const Car& c) { return world().get<eng::SpotLight>(c.headlight)->intensity; }
    eng::Handle<eng::StandardMaterial> material(Entity e) {
        return world().get<eng::MeshMaterial3d<eng::StandardMaterial>>(e)->material;
    }
    bool lit(Entity blinker) { return world().get<vehicles::Blinker>(blinker)->lit; }
    // How many entities had `T` written during the next `n` frames.
    template <typename T>
    std::size_t written_over(int n) {
        const eng::Tick before = world().increment_change_tick();
        frames(n);
        return world().query<eng::Entity, eng::Changed<T>>(before).count();
    }
};

TEST(VehiclesLightsSystems, HeadlightsByTheClockTheFogTheDriverAndTheCamera) {
    struct Case {
        const char* what;
        float time, fog;
        std::uint8_t controller;
        bool wrecked;
        float distance;  // from the camera at the origin
        float expect;
    };
    const Case cases[] = {
        {"the player at noon", kNoon, 0.0f, kPlayer, false, 10.0f, 0.0f},
        {"traffic at noon", kNoon, 0.0f, kNonPlayer, false, 10.0f, 0.0f},
        {"the player at midnight", kMidnight, 0.0f, kPlayer, false, 10.0f, 28'000'000.0f},
        {"traffic at midnight", kMidnight, 0.0f, kNonPlayer, false, 10.0f, 10'500'000.0f},
        {"the player in thick fog at noon", kNoon, 1.0f, kPlayer, false, 10.0f, 0.8f * 28'000'000.0f},
        {"traffic in thick fog at noon", kNoon, 1.0f, kNonPlayer, false, 10.0f, 0.8f * 10'500'000.0f},
        {"traffic 249 m away at midnight", kMidnight, 0.0f, kNonPlayer, false, 249.0f, 10'500'000.0f},
        {"traffic 251 m away at midnight", kMidnight, 0.0f, kNonPlayer, false, 251.0f, 0.0f},
        {"a parked car at midnight", kMidnight, 0.0f, kNobody, false, 10.0f, 0.0f},
        {"a parked car in fog", kNoon, 1.0f, kNobody, false, 10.0f, 0.0f},
        {"the player's wreck at midnight", kMidnight, 0.0f, kPlayer, true, 10.0f, 0.0f},
    };
    for (const Case& c : cases) {
        LightsApp app(c.time);
        app.world().resource_mut<sky::Weather>()->fog = c.fog;
        app.camera(glm::vec3(0.0f));
        const LightsApp::Car car = app.car(c.controller, glm::vec3(0.6f, 0.0f, 0.8f) * c.distance);
        app.vehicle(car).wrecked = c.wrecked;
        app.frames(2);
        EXPECT_NEAR(app.intensity(car), c.expect, 2.0f) << c.what;
    }
}

TEST(VehiclesLightsSystems, DistanceIsFromTheOneGameCameraElseFromTheOrigin) {
    // The car stands 10 m from the origin and 390 m from a camera.
    for (const int cameras : {0, 1, 2}) {
        LightsApp app(kMidnight);
        for (int i = 0; i < cameras; ++i) app.camera({400.0f, 0.0f, 0.0f});
        const LightsApp::Car car = app.car(kNonPlayer, {10.0f, 0.0f, 0.0f});
        app.frames(2);
        EXPECT_EQ(app.intensity(car) > 0.0f, cameras != 1) << cameras << " cameras";
    }
    // Driving out of reach puts them out, and back in lights them again.
    LightsApp app(kMidnight);
    const Entity camera = app.camera(glm::vec3(0.0f));
    const LightsApp::Car car = app.car(kPlayer, {0.0f, 0.0f, -100.0f});
    app.frames(2);
    ASSERT_GT(app.intensity(car), 0.0f);
    app.world().get_mut<eng::Transform>(camera)->translation = {0.0f, 0.0f, 300.0f};
    app.frames(2);
    EXPECT_EQ(app.intensity(car), 0.0f);
    app.world().get_mut<eng::Transform>(camera)->translation = {0.0f, 0.0f, 100.0f};
    app.frames(2);
    EXPECT_NEAR(app.intensity(car), 28'000'000.0f, 2.0f);
}

TEST(VehiclesLightsSystems, ALampWhoseVehicleIsGoneGoesDark) {
    LightsApp app(kMidnight);
    const LightsApp::Car car = app.car(kPlayer);
    app.input(car).throttle = -1.0f;
    app.input(car).blinker = 2;
    app.vehicle(car).forward_speed = 10.0f;
    app.frames(1);
    ASSERT_GT(app.intensity(car), 0.0f);
    ASSERT_EQ(app.material(car.tail), app.cache().brake_lit);
    ASSERT_TRUE(app.lit(car.left));
    app.world().remove<vehicles::Vehicle>(car.root);
    app.world().remove<vehicles::VehicleInput>(car.root);
    app.frames(1);
    EXPECT_EQ(app.intensity(car), 0.0f);
    EXPECT_EQ(app.material(car.tail), app.slot(MaterialSlot::TailLamp));
    EXPECT_FALSE(app.lit(car.left));
    EXPECT_EQ(app.material(car.left), app.slot(MaterialSlot::IndicatorLeft));
}

TEST(VehiclesLightsSystems, TailLampsWearTheMaterialOfTheirState) {
    LightsApp app(kNoon);
    const LightsApp::Car car = app.car(kNonPlayer);
    struct Step {
        const char* what;
        float throttle, speed;
        eng::Handle<eng::StandardMaterial> expect;
        std::uint8_t shown;
    };
    const Step steps[] = {
        {"braking", -1.0f, 10.0f, app.cache().brake_lit, kTailBright},
        {"reversing", -1.0f, -2.0f, app.cache().reverse_lit, kTailReversing},
        {"driving off", 1.0f, 3.0f, app.slot(MaterialSlot::TailLamp), kTailPlain},
        {"reversing straight from driving", -1.0f, -2.0f, app.cache().reverse_lit, kTailReversing},
    };
    for (const Step& s : steps) {
        app.input(car).throttle = s.throttle;
        app.vehicle(car).forward_speed = s.speed;
        app.frames(1);
        EXPECT_EQ(app.material(car.tail), s.expect) << s.what;
        EXPECT_EQ(app.world().get<vehicles::TailLights>(car.tail)->shown, s.shown) << s.what;
    }
}

TEST(VehiclesLightsSystems, HazardsFlashBothSidesInStepAndOffIsAtOnce) {
    LightsApp app(kNoon);
    const LightsApp::Car car = app.car(kPlayer);
    app.input(car).blinker = 2;
    int on = 0, off = 0;
    for (int frame = 0; frame < 80; ++frame) {  // about two beats
        app.frames(1);
        const bool right = app.lit(car.right), left = app.lit(car.left);
        ASSERT_EQ(right, left) << "frame " << frame;
        (right ? on : off)++;
        EXPECT_EQ(app.material(car.right), right ? app.cache().indicator_lit : app.slot(MaterialSlot::IndicatorRight));
        EXPECT_EQ(app.material(car.left), left ? app.cache().indicator_lit : app.slot(MaterialSlot::IndicatorLeft));
    }
    EXPECT_GT(on, 20);
    EXPECT_GT(off, 20);

    // Right only, caught in a lit half, then switched off: dark in the very next frame.
    app.input(car).blinker = 1;
    int frame = 0;
    do app.frames(1);
    while (++frame < 40 && !app.lit(car.right));
    ASSERT_TRUE(app.lit(car.right));
    EXPECT_FALSE(app.lit(car.left));
    app.input(car).blinker = 0;
    app.frames(1);
    EXPECT_FALSE(app.lit(car.right));
    EXPECT_EQ(app.material(car.right), app.slot(MaterialSlot::IndicatorRight));
}

TEST(VehiclesLightsSystems, LightsAndMaterialsAreWrittenOnlyWhenTheyChange) {
    LightsApp app(kMidnight);
    app.camera(glm::vec3(0.0f));
    const LightsApp::Car player = app.car(kPlayer, {0.0f, 0.0f, -20.0f});
    const LightsApp::Car parked = app.car(kNobody, {5.0f, 0.0f, -20.0f});
    app.input(player).throttle = -1.0f;
    app.vehicle(player).forward_speed = 8.0f;
    app.frames(2);
    ASSERT_GT(app.intensity(player), 0.0f);
    ASSERT_EQ(app.intensity(parked), 0.0f);

    // Nothing changes: nothing is written, lit or dark.
    EXPECT_EQ(app.written_over<eng::SpotLight>(5), 0u);
    EXPECT_EQ(app.written_over<eng::MeshMaterial3d<eng::StandardMaterial>>(5), 0u);
    EXPECT_EQ(app.written_over<vehicles::TailLights>(5), 0u);
    EXPECT_EQ(app.written_over<vehicles::Blinker>(5), 0u);

    // A difference of a unit or less is left as it is; more is put right.
    app.world().get_mut<eng::SpotLight>(player.headlight)->intensity += 0.75f;
    const float nudged = app.intensity(player);
    EXPECT_EQ(app.written_over<eng::SpotLight>(2), 0u);
    EXPECT_EQ(app.intensity(player), nudged);
    app.world().get_mut<eng::SpotLight>(player.headlight)->intensity += 5.0f;
    EXPECT_EQ(app.written_over<eng::SpotLight>(2), 1u);
    EXPECT_NEAR(app.intensity(player), 28'000'000.0f, 2.0f);

    // One vehicle letting go of the brake rewrites its own tail lamp and nothing else.
    app.input(player).throttle = 0.5f;
    EXPECT_EQ(app.written_over<eng::MeshMaterial3d<eng::StandardMaterial>>(1), 1u);
    EXPECT_EQ(app.material(player.tail), app.slot(MaterialSlot::TailLamp));
}

// A spawned vehicle's headlight drives its night-light beam: shown while it is driven at
// night, hidden while it is parked or by day.
TEST(VehiclesLightsSystems, SpawnedHeadlightsShowTheirBeamsWhenTheyShine) {
    test::HeadlessApp app;
    app.in_state(common::AppState::Playing);
    app.add_plugins(eng::TransformPlugin{});
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    sky::TimeOfDay clock;
    clock.time = kMidnight;
    clock.speed = 0.0f;
    app.insert_resource(clock).insert_resource(sky::Weather{}).insert_resource(sky::SkyTint{});
    app.add_plugins(vehicles::VehiclePlugin{}, nightlights::NightLightsPlugin{});
    app.frames(1);
    const auto spawn = [&](std::uint8_t controller, float x) {
        eng::CommandQueue queue;
        eng::Commands commands(app.world(), queue);
        const Entity root = vehicles::spawn_vehicle(
            commands, *app.world().resource<vehicles::VehicleModelCache>(),
            *app.world().resource_mut<eng::Assets<eng::Mesh>>(),
            *app.world().resource_mut<eng::Assets<eng::StandardMaterial>>(), vehicles::VehicleKind::BeigeSedan,
            {x, 0.0f, 0.0f}, 0.0f, std::nullopt, controller, 1);
        queue.apply(app.world());
        return root;
    };
    const Entity traffic = spawn(kNonPlayer, 0.0f), parked = spawn(kNobody, 10.0f);
    const auto beam_shown = [&](Entity vehicle) {
        for (auto [light, link] : app.world().query<Entity, const eng::ChildOf&, eng::With<vehicles::Headlight>>()) {
            if (link.parent != vehicle) continue;
            for (Entity beam : app.world().get<eng::Children>(light)->list)
                if (app.world().get<nightlights::Beam>(beam))
                    return app.world().get<eng::Visibility>(beam)->mode == eng::Visibility::Inherited;
        }
        ADD_FAILURE() << "no beam";
        return false;
    };
    app.frames(20);  // the beams are looked at four times a second
    EXPECT_TRUE(beam_shown(traffic));
    EXPECT_FALSE(beam_shown(parked));
    app.world().resource_mut<sky::TimeOfDay>()->time = kNoon;
    app.frames(20);
    EXPECT_FALSE(beam_shown(traffic));
}

}  // namespace
