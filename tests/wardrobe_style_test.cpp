// The player's cars: paint written over each car's own material, police resprays, the night's
// glow, and the neon underglow fitted, replaced and taken off.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "delivery_state/delivery_state.h"
#include "meshgen/meshgen.h"
#include "support/wardrobe_world.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
using wardrobe::PaintKind;

glm::vec4 linear(std::uint32_t rgb) {
    return eng::srgb_to_linear(glm::vec4(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                                         (rgb & 0xff) / 255.0f, 1.0f));
}

// A car's own body material, glossy with a clear coat, unlike any paint.
eng::StandardMaterial own_material() {
    eng::StandardMaterial m;
    m.base_color = glm::vec4(0.2f, 0.4f, 0.1f, 1.0f);
    m.perceptual_roughness = 0.33f;
    m.metallic = 0.15f;
    m.clear_coat = 0.7f;
    m.clear_coat_perceptual_roughness = 0.2f;
    return m;
}

bool same(const eng::StandardMaterial& a, const eng::StandardMaterial& b) {
    return a.base_color == b.base_color && a.emissive == b.emissive &&
           a.perceptual_roughness == b.perceptual_roughness && a.metallic == b.metallic &&
           a.clear_coat == b.clear_coat && a.clear_coat_perceptual_roughness == b.clear_coat_perceptual_roughness;
}

struct Garage : test::WardrobeWorld {
    explicit Garage(economy::Stats s = {}) : WardrobeWorld(std::move(s)) {
        insert_resource(vehicles::VehicleModelCache{});
    }
    Entity car(vehicles::VehicleKind kind = vehicles::VehicleKind::PickupTruck) {
        vehicles::Vehicle v;
        v.kind = kind;
        v.paint_material = materials().add(own_material());
        return world().spawn(std::move(v), eng::Transform{});
    }
    const eng::StandardMaterial& body(Entity car) {
        return *materials().get(world().get<vehicles::Vehicle>(car)->paint_material);
    }
    std::vector<const wardrobe::Underglow*> glows_on(Entity car) {
        std::vector<const wardrobe::Underglow*> out;
        for (auto [u, parent] : world().query<const wardrobe::Underglow&, const eng::ChildOf&>())
            if (parent.parent == car) out.push_back(&u);
        return out;
    }
};

}  // namespace

// ---------------------------------------------------------------- paint

TEST(WardrobePaint, EachKindChangesOnlyWhatItNames) {
    const eng::StandardMaterial base = own_material();
    const auto paint = [&](std::uint8_t row, float time = 0.0f, float dark = 0.0f) {
        return wardrobe::paint_material(wardrobe::PAINTS[row].spec, base, time, dark);
    };
    EXPECT_TRUE(same(paint(0), base));
    const eng::StandardMaterial red = paint(1);
    EXPECT_EQ(red.base_color, linear(0xe53935));
    EXPECT_EQ(red.clear_coat, base.clear_coat);
    EXPECT_EQ(red.perceptual_roughness, base.perceptual_roughness);
    const eng::StandardMaterial matte = paint(7);
    EXPECT_EQ(matte.base_color, linear(0x1b1e2b));
    EXPECT_EQ(std::tie(matte.perceptual_roughness, matte.metallic, matte.clear_coat), std::make_tuple(0.85f, 0.0f, 0.0f));
    const eng::StandardMaterial chrome = paint(8);
    EXPECT_EQ(std::tie(chrome.metallic, chrome.perceptual_roughness), std::make_tuple(1.0f, 0.08f));
    EXPECT_EQ(chrome.clear_coat, base.clear_coat);
    EXPECT_EQ(paint(10, 0.0f, 0.0f).emissive, glm::vec4(0.0f));
    EXPECT_EQ(paint(10, 0.0f, 1.0f).emissive, glm::vec4(0.3f, 2.6f, 0.5f, 1.0f));
    EXPECT_EQ(paint(11).emissive, glm::vec4(0.9f, 0.0f, 0.9f, 1.0f));
    // The rainbow goes round every 6 s: red at 0 and 6, green at 2, blue at 4.
    const glm::vec4 at0 = paint(12, 0.0f).base_color, at6 = paint(12, 6.0f).base_color;
    EXPECT_NEAR(glm::distance(at0, at6), 0.0f, 1e-4f);
    EXPECT_GT(at0.r, 4.0f * at0.g);
    const glm::vec4 at2 = paint(12, 2.0f).base_color, at4 = paint(12, 4.0f).base_color;
    EXPECT_GT(at2.g, 4.0f * at2.r);
    EXPECT_GT(at4.b, 4.0f * at4.g);
}

TEST(WardrobePaint, TheNightLightsTheGlow) {
    struct Case {
        float time, dark;
    };
    for (const Case& c : {Case{0.5f, 0.0f}, Case{0.2f, 0.5f}, Case{0.8f, 0.5f}, Case{0.0f, 1.0f}, Case{0.9f, 1.0f},
                          Case{0.3f, 0.0f}})
        EXPECT_NEAR(wardrobe::darkness(c.time), c.dark, 1e-3f) << "time of day " << c.time;
}

TEST(WardrobePaint, ACarShowsItsOwnPaintForAFrameThenTheChoiceAndFactoryBringsItBack) {
    economy::Stats s;
    s.paint = 8;
    Garage app(s);
    const Entity car = app.car();
    app.state().last_vehicle = car;
    app.update();
    EXPECT_TRUE(same(app.body(car), own_material())) << "taken into care, not yet painted";
    app.update();
    EXPECT_EQ(app.body(car).metallic, 1.0f);
    EXPECT_EQ(app.world().get<wardrobe::Painted>(car)->applied, 8);

    app.stats().paint = 0;
    app.update();
    EXPECT_TRUE(same(app.body(car), own_material())) << "Factory Default after Chrome";

    // A car no longer the player's keeps its last paint.
    app.state().last_vehicle.reset();
    app.stats().paint = 1;
    app.update();
    EXPECT_TRUE(same(app.body(car), own_material()));
}

TEST(WardrobePaint, AResprayHoldsUntilAnotherPaintIsChosen) {
    economy::Stats s;
    s.paint = 5;
    Garage app(s);
    const Entity car = app.car();
    app.state().vehicle = car;
    app.world().insert(car, wardrobe::Resprayed{3, 5});
    app.frames(2);
    EXPECT_EQ(app.body(car).base_color, linear(0x2e9e5b));
    EXPECT_EQ(app.world().get<wardrobe::Painted>(car)->applied, 203);
    app.stats().paint = 7;
    app.update();
    EXPECT_EQ(app.world().get<wardrobe::Resprayed>(car), nullptr);
    EXPECT_EQ(app.body(car).base_color, linear(0x1b1e2b));
    EXPECT_EQ(app.body(car).perceptual_roughness, 0.85f);
}

TEST(WardrobePaint, APaintPastTheTableIsTheRainbowAndMovesEveryFrame) {
    economy::Stats s;
    s.paint = 99;
    Garage app(s);
    const Entity car = app.car();
    app.state().vehicle = car;
    app.frames(2);
    const glm::vec4 first = app.body(car).base_color;
    app.update();
    EXPECT_NE(app.body(car).base_color, first);
    EXPECT_EQ(app.world().get<wardrobe::Painted>(car)->applied, 12);
}

// ---------------------------------------------------------------- underglow

TEST(WardrobeUnderglow, TheFootprintFitsBetweenTheWheels) {
    const auto spec = [](std::vector<glm::vec2> wheels_xz, float radius, glm::vec3 half) {
        vehicles::VehicleSpec s;
        for (glm::vec2 w : wheels_xz) s.wheels.push_back(vehicles::WheelSpec{{w.x, 0.0f, w.y}});
        s.wheel_radius = radius;
        s.half_extents = half;
        return s;
    };
    meshgen::MeshBuilder body;
    body.positions = {{0.0f, -0.45f, 0.0f}, {0.0f, 0.8f, 1.0f}};
    struct Case {
        const char* what;
        vehicles::VehicleSpec spec;
        wardrobe::UnderglowFootprint expect;
    };
    const Case cases[] = {
        {"four wheels", spec({{-0.84f, -1.55f}, {0.84f, -1.55f}, {-0.84f, 1.55f}, {0.84f, 1.55f}}, 0.44f, {0.95f, 0.5f, 2.0f}),
         {-0.45f, 0.59f, -1.01f, 1.01f}},
        {"wheels close together", spec({{-0.5f, -0.4f}, {0.5f, 0.4f}}, 0.3f, {0.6f, 0.4f, 0.8f}), {-0.45f, 0.25f, -0.3f, 0.3f}},
        {"no wheels", spec({}, 0.0f, {0.7f, 0.4f, 2.5f}), {-0.45f, 0.7f, -1.5f, 1.5f}},
    };
    for (const Case& c : cases) {
        const wardrobe::UnderglowFootprint f = wardrobe::underglow_footprint(body, c.spec);
        EXPECT_NEAR(f.bottom, c.expect.bottom, 1e-5f) << c.what;
        EXPECT_NEAR(f.half_width, c.expect.half_width, 1e-5f) << c.what;
        EXPECT_NEAR(f.z_min, c.expect.z_min, 1e-5f) << c.what;
        EXPECT_NEAR(f.z_max, c.expect.z_max, 1e-5f) << c.what;
    }
    const vehicles::VehicleSpec deep = spec({}, 0.0f, {0.7f, 0.4f, 2.5f});
    EXPECT_EQ(wardrobe::underglow_footprint(meshgen::MeshBuilder{}, deep).bottom, -0.4f) << "no body points";
}

TEST(WardrobeUnderglow, FittedToThePlayersTwoLatestCarsAndTakenOffWithTheChoice) {
    economy::Stats s;
    s.underglow = 2;
    Garage app(s);
    const Entity first = app.car(), second = app.car(), third = app.car();
    app.state().vehicle = first;
    app.update();
    ASSERT_EQ(app.glows_on(first).size(), 2u) << "the glow and its light";
    app.update();
    EXPECT_EQ(app.glows_on(first).size(), 2u) << "fitted once";

    app.state().last_vehicle = first;
    app.state().vehicle = second;
    app.update();
    EXPECT_EQ(app.glows_on(first).size(), 2u) << "the previous car keeps its glow";
    EXPECT_EQ(app.glows_on(second).size(), 2u);
    app.state().last_vehicle = second;
    app.state().vehicle = third;
    app.update();
    EXPECT_TRUE(app.glows_on(first).empty()) << "a third car drops the first";
    EXPECT_EQ(app.glows_on(third).size(), 2u);

    app.stats().underglow = 3;
    app.update();
    for (const Entity car : {second, third}) {
        const auto glows = app.glows_on(car);
        ASSERT_EQ(glows.size(), 2u);
        EXPECT_TRUE(std::all_of(glows.begin(), glows.end(), [](auto* g) { return g->choice == 3; }));
    }
    app.stats().underglow = 0;
    app.update();
    EXPECT_TRUE(app.glows_on(second).empty() && app.glows_on(third).empty());
}

TEST(WardrobeStyle, CarsOnTheirWayToThePlayerWearThePaintAndTheGlow) {
    economy::Stats s;
    s.paint = 8;
    s.underglow = 2;
    Garage app(s);
    const Entity own = app.car(), coming = app.car(), other = app.car();
    app.state().last_vehicle = own;
    app.world().insert(coming, delivery::Delivering{});
    app.update();
    app.update();
    EXPECT_EQ(app.body(coming).metallic, 1.0f) << "painted while still on the road";
    EXPECT_EQ(app.glows_on(coming).size(), 2u);
    EXPECT_EQ(app.glows_on(own).size(), 2u);
    EXPECT_TRUE(same(app.body(other), own_material())) << "a stranger's car keeps its own paint";
    EXPECT_TRUE(app.glows_on(other).empty());

    // Handed over to someone else's care: the glow comes off, the paint stays.
    app.world().remove<delivery::Delivering>(coming);
    app.update();
    EXPECT_TRUE(app.glows_on(coming).empty());
    EXPECT_EQ(app.body(coming).metallic, 1.0f);
}

TEST(WardrobeUnderglow, DiscoCyclesEveryFourSecondsOfRealTimeAndLeavesTheShowroomsGlow) {
    economy::Stats s;
    s.underglow = wardrobe::kDisco;
    Garage app(s);
    const Entity car = app.car(), showroom = app.car();
    struct OnShow {};
    app.with_commands([&](eng::Commands& c) {
        auto& meshes = *app.world().resource_mut<eng::Assets<eng::Mesh>>();
        wardrobe::set_underglow(c, meshes, app.materials(), 5, wardrobe::UnderglowFootprint{-0.4f, 0.5f, -1.0f, 1.0f},
                                showroom, OnShow{});
        return 0;
    });
    app.state().vehicle = car;
    app.update();
    const auto light_colour = [&](Entity of) {
        for (auto [light, parent] : app.world().query<const eng::PointLight&, const eng::ChildOf&>())
            if (parent.parent == of) return light.color;
        return glm::vec3(-1.0f);
    };
    app.world().resource_mut<eng::VirtualTime>()->paused = true;
    const glm::vec3 now = light_colour(car);
    app.frames(125);  // 2 s: half way round
    EXPECT_GT(glm::distance(light_colour(car), now), 0.5f);
    app.frames(125);
    EXPECT_NEAR(glm::distance(light_colour(car), now), 0.0f, 0.05f);
    EXPECT_EQ(light_colour(showroom), light_colour(car)) << "the showroom's disco moves too";
    EXPECT_EQ(app.glows_on(showroom).size(), 2u);
    EXPECT_FALSE(app.glows_on(showroom)[0]->live);
}

TEST(WardrobeUnderglow, OnlyTheDiscoRowChangesColour) {
    Garage app;
    struct OnShow {};
    struct Case {
        std::uint8_t choice;
        bool animated;
    };
    const std::vector<Case> cases{{1, false}, {2, false}, {3, false}, {4, false},
                                  {5, true},  {6, false}, {7, false}, {255, false}};
    std::vector<Entity> cars;
    for (const Case& c : cases) {
        cars.push_back(app.car());
        app.with_commands([&](eng::Commands& commands) {
            auto& meshes = *app.world().resource_mut<eng::Assets<eng::Mesh>>();
            wardrobe::set_underglow(commands, meshes, app.materials(), c.choice,
                                    wardrobe::UnderglowFootprint{-0.4f, 0.5f, -1.0f, 1.0f}, cars.back(), OnShow{});
            return 0;
        });
    }
    const auto glow_of = [&](Entity car) {
        glm::vec3 light(-1.0f);
        glm::vec4 emissive(-1.0f);
        for (auto [u, parent, l, material] :
             app.world().query<const wardrobe::Underglow&, const eng::ChildOf&, const eng::PointLight*,
                               const eng::MeshMaterial3d<eng::StandardMaterial>*>()) {
            if (parent.parent != car) continue;
            if (l) light = l->color;
            if (material) emissive = app.materials().get(material->material)->emissive;
        }
        return std::make_pair(light, emissive);
    };
    app.update();
    std::vector<std::pair<glm::vec3, glm::vec4>> before;
    for (const Entity car : cars) before.push_back(glow_of(car));
    app.frames(60);  // a quarter turn of the disco's hues
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto [light, emissive] = glow_of(cars[i]);
        EXPECT_EQ(glm::distance(light, before[i].first) > 0.1f, cases[i].animated) << "choice " << int(cases[i].choice);
        EXPECT_EQ(glm::distance(emissive, before[i].second) > 0.1f, cases[i].animated)
            << "choice " << int(cases[i].choice);
    }
}
