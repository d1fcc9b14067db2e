// The homes for sale: their boxes, where they go, which one is the best, the furniture in it,
// G at signs, beds and the catalogue, roofs and the lamp.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/log.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "homes/homes.h"
#include "homes/systems.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/placed.h"
#include "support/roads.h"

namespace {

using eng::Entity;
using homes::HOME_KINDS;

using test::placed_at;

template <typename T>
std::size_t count_of(eng::World& w) {
    return w.query<Entity, eng::With<T>>().count();
}

homes::HomeForSale home_of(std::uint64_t kind, glm::vec3 pos, float yaw = 0.0f) {
    homes::HomeForSale h;
    h.kind = kind;
    h.pos = pos;
    h.yaw = yaw;
    const glm::vec2 half = HOME_KINDS[kind].half_extents;
    h.sign_pos = pos + glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::vec3(0.6f * half.x, 0.0f, half.y + 2.4f);
    return h;
}

}  // namespace

TEST(HomesGeometry, SevenBoxesFloorFirstThenTheWalls) {
    const homes::HouseMeshes shed = homes::build_house_meshes(0);
    ASSERT_EQ(shed.boxes.size(), 7u);
    const float w = (3.4f - 0.9f) / 2.0f;
    const std::pair<glm::vec3, glm::vec3> want[] = {
        {{0, 0.1f, 0}, {3.4f, 0.1f, 2.8f}},          {{0, 1.7f, -2.8f}, {3.4f, 1.5f, 0.12f}},
        {{-3.4f, 1.7f, 0}, {0.12f, 1.5f, 2.8f}},     {{3.4f, 1.7f, 0}, {0.12f, 1.5f, 2.8f}},
        {{-(0.9f + w), 1.7f, 2.8f}, {w, 1.5f, 0.12f}}, {{0.9f + w, 1.7f, 2.8f}, {w, 1.5f, 0.12f}},
        {{0, 2.8f, 2.8f}, {0.9f, 0.4f, 0.12f}},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_NEAR(glm::distance(shed.boxes[i].first, want[i].first), 0.0f, 1e-5f) << i;
        EXPECT_NEAR(glm::distance(shed.boxes[i].second, want[i].second), 0.0f, 1e-5f) << i;
    }
    // The porch is the Mansion's alone; the roof is two slabs and four gable triangles.
    EXPECT_GT(homes::build_house_meshes(2).body.positions.size(), homes::build_house_meshes(1).body.positions.size());
    EXPECT_EQ(shed.roof.positions.size(), 2u * 24 + 4u * 3);
}

TEST(HomesRoofs, HiddenOnlyWhileInsideBelowFourMetres) {
    const homes::HomeForSale h = home_of(0, {10, 2, 20}, 0.7f);
    const glm::quat turn = glm::angleAxis(0.7f, glm::vec3(0, 1, 0));
    const auto at = [&](float x, float y, float z) { return h.pos + turn * glm::vec3(x, y, z); };
    struct Case {
        const char* what;
        glm::vec3 p;
        bool inside;
    };
    for (const Case& c : {Case{"on the floor", at(1, 0.2f, 1), true}, Case{"3.99 m up", at(1, 3.99f, 1), true},
                          Case{"4 m up", at(1, 4.0f, 1), false}, Case{"1 m below", at(1, -1.0f, 1), false},
                          Case{"outside the side wall", at(3.5f, 1, 0), false}})
        EXPECT_EQ(homes::inside_home(h, c.p), c.inside) << c.what;
}

TEST(HomesOwning, TheBestHomeIsTheGreatestOwnedKindThatStands) {
    homes::Homes h;
    h.for_sale = {home_of(0, {0, 0, 0}), home_of(1, {100, 0, 0})};
    economy::Stats s;
    EXPECT_FALSE(homes::best_home(h, s));
    s.homes = 0b101;  // the Mansion found no room this run
    ASSERT_TRUE(homes::best_home(h, s));
    EXPECT_EQ(homes::best_home(h, s)->kind, 0u);
    s.homes = 0b111;
    EXPECT_EQ(homes::best_home(h, s)->kind, 1u);
}

TEST(HomesOwning, TheSignBeatsTheBedWhichBeatsTheCatalogue) {
    homes::Homes h;
    h.for_sale = {home_of(0, {0, 0, 0})};
    economy::Stats s;
    s.homes = 1;
    const glm::vec3 bed = homes::spot_in_home(h.for_sale[0], 0.7f, -0.62f);
    const glm::vec3 catalogue = homes::spot_in_home(h.for_sale[0], -0.7f, 0.8f);
    EXPECT_EQ(homes::home_action(h, s, bed).use, homes::HomeUse::Bed);
    EXPECT_EQ(homes::home_action(h, s, catalogue).use, homes::HomeUse::Catalogue);
    // Put the sign beside the bed: it wins.
    h.for_sale[0].sign_pos = bed + glm::vec3(2.5f, 0, 0);
    EXPECT_EQ(homes::home_action(h, s, bed).use, homes::HomeUse::Sign);
    h.for_sale[0].sign_pos = {100, 0, 100};
    s.homes = 0;
    EXPECT_EQ(homes::home_action(h, s, bed).use, homes::HomeUse::Nothing);
}

TEST(HomesFurniture, BuyingAndCosiness) {
    struct Case {
        const char* what;
        std::int64_t money;
        std::uint32_t owned;
        std::size_t item;
        bool ok;
        std::string text;
        std::int64_t money_after;
    };
    const Case cases[] = {
        {"exact money", 450, 0, 0, true, "A Sofa", 0},
        {"owned", 9000, 1, 0, false, "You already have a sofa. One is plenty.", 9000},
        {"short", 100, 0, 3, false, "A Lamp costs $180. You have $100.", 100},
        {"in debt", -20, 0, 4, false, "A Houseplant costs $120. You have $-20.", -20},
    };
    for (const Case& c : cases) {
        economy::Stats s;
        s.money = c.money;
        s.furniture = c.owned;
        const homes::Bought b = homes::buy_furnishing(s, c.item);
        EXPECT_EQ(b.ok, c.ok) << c.what;
        EXPECT_EQ(b.text, c.text) << c.what;
        EXPECT_EQ(s.money, c.money_after) << c.what;
        EXPECT_EQ(((s.furniture >> c.item) & 1u) != 0, c.ok || c.owned != 0) << c.what;
    }
    economy::Stats s;
    EXPECT_EQ(homes::cosiness(s), 1u);
    EXPECT_EQ(homes::home_bonus(homes::cosiness(s)), 32);
    s.furniture = 0xfff;
    EXPECT_EQ(homes::cosiness(s), 28u);
    EXPECT_EQ(homes::home_bonus(28), 356);
}

TEST(HomesFurniture, ShelvesHoldNoMoreThanTheyHave) {
    struct Case {
        std::size_t item;
        std::uint32_t many, most;
    };
    for (const Case& c : {Case{7, 16, 15}, Case{8, 15, 14}, Case{10, 11, 10}}) {
        EXPECT_EQ(homes::furniture_mesh(c.item, c.many).positions.size(), homes::furniture_mesh(c.item, c.most).positions.size())
            << c.item;
        EXPECT_GT(homes::furniture_mesh(c.item, c.most).positions.size(),
                  homes::furniture_mesh(c.item, c.most - 1).positions.size())
            << c.item;
    }
}

// Each gnome on the shelf has its face on top of its head and its white beard below.
TEST(HomesFurniture, GnomesWearTheirFacesAboveTheirBeards) {
    const meshgen::MeshBuilder shelf = homes::furniture_mesh(8, 14);
    const glm::vec4 face = eng::srgb_to_linear(glm::vec4(1.0f, 0.8f, 0.65f, 1.0f));
    const glm::vec4 beard = eng::srgb_to_linear(glm::vec4(0.95f, 0.95f, 0.95f, 1.0f));
    for (std::uint32_t k = 0; k < 14; ++k) {
        const glm::vec3 head{static_cast<float>(k % 7) * 0.2f - 0.6f, static_cast<float>(k / 7) * 0.5f + 1.03f + 0.14f,
                             0.0f};
        std::optional<std::size_t> top, bottom;
        for (std::size_t i = 0; i < shelf.positions.size(); ++i) {
            if (std::abs(glm::distance(shelf.positions[i], head) - 0.045f) > 1e-4f) continue;
            if (!top || shelf.positions[i].y > shelf.positions[*top].y) top = i;
            if (!bottom || shelf.positions[i].y < shelf.positions[*bottom].y) bottom = i;
        }
        ASSERT_TRUE(top && bottom) << "gnome " << k;
        EXPECT_GT(shelf.positions[*top].y, head.y + 0.04f) << "gnome " << k;
        EXPECT_LT(shelf.positions[*bottom].y, head.y - 0.04f) << "gnome " << k;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(shelf.colours[*top][c], face[c], 1e-4f) << "gnome " << k << " face, channel " << c;
            EXPECT_NEAR(shelf.colours[*bottom][c], beard[c], 1e-4f) << "gnome " << k << " beard, channel " << c;
        }
    }
}

TEST(HomesLamp, BrightAtDuskAndDimAtNoon) {
    EXPECT_EQ(homes::lamp_intensity(0.2f), 90000.0f);
    EXPECT_EQ(homes::lamp_intensity(0.5f), 15000.0f);
    EXPECT_EQ(homes::lamp_intensity(0.0f), 90000.0f);
}

TEST(HomesSigns, PricesReadWithThousands) {
    EXPECT_EQ(homes::for_sale_prompt(HOME_KINDS[0]), "FOR SALE: The Shed ($2,400). G to buy");
    homes::HomeForSale shed = home_of(0, {0, 0, 0}), mansion = home_of(2, {50, 0, 0});
    economy::Stats s;
    s.homes = 0b101;
    EXPECT_EQ(homes::sign_prompt(shed, mansion, s),
              "The Shed: yours (your stuff's at the The Mansion (Suspiciously Cheap))");
    EXPECT_EQ(homes::sign_prompt(mansion, mansion, s), "The Mansion (Suspiciously Cheap): HOME SWEET HOME");
    EXPECT_EQ(homes::sign_prompt(home_of(1, {}), mansion, s), "FOR SALE: Semi-Detached Dorvelity ($12,000). G to buy");
}

// ---- placement on a fixture layout ----

namespace {

struct PlaceWorld {
    worldgen::IslandLayout layout;
    worldgen::RoadSegmentIndex index;
    homes::PlaceContext ctx;

    explicit PlaceWorld(float height = 3.0f) { layout = test::flat_layout(200, 200, height); }
    void roads(std::vector<worldgen::Road> roads) {
        layout.roads = std::move(roads);
        index = worldgen::road_segment_index(layout.roads);
        ctx.layout = &layout;
        ctx.roads = &index;
    }
    static worldgen::Road along_x(float z) { return test::road({{-1000, 3, z}, {-650, 3, z}}); }
};

}  // namespace

TEST(HomesPlacing, TheRoadMayBeSeventyMetresAwayAndNoMore) {
    PlaceWorld p;
    p.roads({PlaceWorld::along_x(-700.0f)});
    EXPECT_TRUE(homes::try_spot(0, -824.0f, -770.0f, {}, p.ctx));
    EXPECT_FALSE(homes::try_spot(0, -824.0f, -770.01f, {}, p.ctx));
    // Nor too close: the road's half width and the house's clearance.
    EXPECT_FALSE(homes::try_spot(0, -824.0f, -709.0f, {}, p.ctx));
    // A house placed before keeps its distance.
    const std::vector<glm::vec3> placed{{-824.0f, 3.0f, -755.0f}};
    EXPECT_FALSE(homes::try_spot(0, -824.0f, -770.0f, placed, p.ctx));
}

TEST(HomesPlacing, EqualRoadsGoToTheFirstAndTheDoorFacesIt) {
    PlaceWorld p;
    p.roads({PlaceWorld::along_x(-700.0f), PlaceWorld::along_x(-840.0f)});
    ASSERT_TRUE(homes::try_spot(0, -824.0f, -770.0f, {}, p.ctx));
    EXPECT_EQ(homes::try_spot(0, -824.0f, -770.0f, {}, p.ctx)->road_point.y, -700.0f);
    p.roads({PlaceWorld::along_x(-840.0f), PlaceWorld::along_x(-700.0f)});
    EXPECT_EQ(homes::try_spot(0, -824.0f, -770.0f, {}, p.ctx)->road_point.y, -840.0f);
}

TEST(HomesPlacing, GroundAtOneMetreAndASlopeOfPointNineSixPass) {
    PlaceWorld at_one(1.0f), below(0.99f);
    at_one.roads({PlaceWorld::along_x(-700.0f)});
    below.roads({PlaceWorld::along_x(-700.0f)});
    EXPECT_TRUE(homes::try_spot(0, -824.0f, -760.0f, {}, at_one.ctx));
    EXPECT_FALSE(homes::try_spot(0, -824.0f, -760.0f, {}, below.ctx));
    EXPECT_TRUE(homes::level_enough(0.96f));
    EXPECT_FALSE(homes::level_enough(0.9599f));
    EXPECT_FLOAT_EQ(homes::slope_factor(at_one.layout, -824.0f, -760.0f), 1.0f);
    // The physics has the last word.
    at_one.ctx.box_clear = [](glm::vec3, glm::vec3) { return false; };
    EXPECT_FALSE(homes::try_spot(0, -824.0f, -760.0f, {}, at_one.ctx));
}

TEST(HomesPlacing, KindsLookNearTownOneOfTwoAndTownZeroOfOne) {
    for (const std::size_t towns : {1u, 2u}) {
        SCOPED_TRACE(towns);
        PlaceWorld p;
        worldgen::Town a, b;
        a.name = "Aardvark";
        a.centre = {-900, -900};
        a.radius = 30;
        b.name = "Bolder";
        b.centre = {-750, -750};
        b.radius = 30;
        p.layout.towns = {a, b};
        p.layout.towns.resize(towns);
        p.layout.seed = 1337;
        p.roads({PlaceWorld::along_x(-900.0f + 60.0f), PlaceWorld::along_x(-750.0f + 60.0f)});
        const std::vector<homes::PlacedHome> placed = homes::place_homes(p.ctx);
        ASSERT_EQ(placed.size(), 3u);
        const glm::vec2 town = p.layout.towns[towns - 1].centre;
        for (const homes::PlacedHome& h : placed) {
            EXPECT_LE(glm::distance(glm::vec2(h.pos.x, h.pos.z), town), 1.8f * 30.0f + 1e-3f) << h.kind;
            // Its front (+z) turned straight at one of the roads, which both run along x.
            EXPECT_NEAR(std::abs(std::cos(h.yaw)), 1.0f, 1e-4f) << h.kind;
        }
        EXPECT_EQ(homes::place_homes(p.ctx).front().pos, placed.front().pos) << "the same seed, the same spots";
    }
}

TEST(HomesPlacing, NoRoomIsAWarningAndTheOthersStillGo) {
    PlaceWorld p;
    worldgen::Town t;
    t.name = "Nowhere-on-Sea";
    t.centre = {-824, -824};
    t.radius = 30;
    p.layout.towns = {t};
    p.roads({});
    eng::LogCapture log;
    EXPECT_TRUE(homes::place_homes(p.ctx).empty());
    EXPECT_TRUE(log.contains(eng::LogLevel::Warn, "No room for The Shed near Nowhere-on-Sea"));
}

// ---- in a small app ----

namespace {

std::uint64_t fixed_day() { return 20000; }

struct HomeApp {
    test::HeadlessApp app;
    Entity body;

    HomeApp() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<menu::SaveRequest>();
        app.collect<common::Notify>().collect<economy::Earn>().collect<feedback::Stamp>();
        app.init_resource<economy::Stats>().init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<menu::MenuState>();
        sky::TimeOfDay clock;
        clock.time = 20.0f / 24.0f;
        app.insert_resource(clock);
        app.insert_resource(homes::HomeToday{fixed_day});
        homes::Homes h;
        auto& w = app.world();
        for (std::uint64_t kind : {0u, 2u}) {
            homes::HomeForSale home = home_of(kind, {kind * 50.0f, 0, 0});
            home.sign = w.spawn(common::Hint{homes::for_sale_prompt(HOME_KINDS[kind])});
            home.roof = w.spawn(eng::Visibility{});
            h.for_sale.push_back(home);
        }
        h.placed = true;
        h.pins_added = true;
        app.insert_resource(std::move(h));
        body = w.spawn(placed_at({500, 0, 500}));
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
        app.add_systems(eng::Update, eng::systems<homes::furnish_best_home, homes::use_home, homes::hide_roof_inside,
                                                  homes::light_home_lamps>()
                                         .chain());
    }
    economy::Stats& stats() { return *app.world().resource_mut<economy::Stats>(); }
    homes::Homes& homes() { return *app.world().resource_mut<homes::Homes>(); }
    void stand(glm::vec3 at) { *app.world().get_mut<eng::GlobalTransform>(body) = placed_at(at); }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear_just_pressed(eng::KeyCode::KeyG);
    }
    std::string last_notice() {
        const auto& n = app.collected<common::Notify>();
        return n.empty() ? std::string() : n.back().text;
    }
    std::string sign(std::size_t i) { return app.world().get<common::Hint>(homes().for_sale[i].sign)->text; }
};

}  // namespace

TEST(HomesInPlay, ExactMoneyBuysAndTheBedPaysThirtyTwo) {
    HomeApp h;
    h.stats().money = 2399;
    h.stand(h.homes().for_sale[0].sign_pos);
    h.press_g();
    EXPECT_EQ(h.last_notice(), "THE SHED COSTS $2,400. THE BANK LAUGHED.");
    h.stats().money = 2400;
    h.press_g();
    EXPECT_EQ(h.stats().money, 0);
    EXPECT_EQ(h.stats().homes, 1u);
    EXPECT_EQ(h.app.collected<feedback::Stamp>().back().text, "HOMEOWNER!");
    h.app.update();
    // The bed, the catalogue stand: the furnishing of an empty home.
    EXPECT_EQ(count_of<homes::Furniture>(h.app.world()), 2u);
    EXPECT_EQ(h.sign(0), "The Shed: HOME SWEET HOME");
    h.press_g();
    EXPECT_EQ(h.last_notice(), "THE SHED IS ALREADY YOURS. WELCOME HOME.");

    h.stand(homes::spot_in_home(h.homes().for_sale[0], 0.7f, -0.62f));
    h.press_g();
    ASSERT_EQ(h.app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(h.app.collected<economy::Earn>()[0].amount, 32);
    EXPECT_EQ(h.app.world().resource<sky::TimeOfDay>()->time, 0.29166666f);
    // Inside the house, the roof lifts.
    EXPECT_EQ(h.app.world().get<eng::Visibility>(h.homes().for_sale[0].roof)->mode, eng::Visibility::Hidden);

    h.stand(homes::spot_in_home(h.homes().for_sale[0], -0.7f, 0.8f));
    h.press_g();
    EXPECT_EQ(h.app.world().resource<menu::MenuState>()->current(), menu::MenuState::Home);
}

TEST(HomesInPlay, TheFurnishingFollowsItsSignatureNotTheFish) {
    HomeApp h;
    h.stats().homes = 1;
    h.stats().furniture = 1u << 3;  // the lamp
    h.app.update();
    EXPECT_EQ(count_of<homes::Furniture>(h.app.world()), 4u);  // bed, stand, lamp and its light
    h.app.update();
    EXPECT_EQ(count_of<homes::HomeLamp>(h.app.world()), 1u);
    h.app.world().query<const eng::PointLight&, eng::With<homes::HomeLamp>>().each(
        [](const eng::PointLight& l) { EXPECT_EQ(l.intensity, 90000.0f); });

    struct Step {
        const char* what;
        void (*change)(economy::Stats&);
        bool rebuilds;
    };
    const Step steps[] = {
        {"a fish alone", [](economy::Stats& s) { s.fishcaught += 1; }, false},
        {"a piece bought", [](economy::Stats& s) { s.furniture |= 1u; }, true},
        {"a trophy", [](economy::Stats& s) { s.trophies[1] |= 1; }, true},
        {"a gnome", [](economy::Stats& s) { s.gnomes |= 4; }, true},
        {"a better house", [](economy::Stats& s) { s.homes |= 4; }, true},
    };
    for (const Step& s : steps) {
        const auto before = h.homes().furnished;
        s.change(h.stats());
        h.app.update();
        EXPECT_EQ(before != h.homes().furnished, s.rebuilds) << s.what;
    }
    EXPECT_EQ(h.homes().furnished->home, 2u);
    EXPECT_EQ(h.homes().furnished->trophies, 1u);
    EXPECT_EQ(h.sign(0), "The Shed: yours (your stuff's at the The Mansion (Suspiciously Cheap))");
    // Everything moved over: bed, stand, lamp, light and sofa, nothing left behind.
    EXPECT_EQ(count_of<homes::Furniture>(h.app.world()), 5u);
}
