// The paint shops: the station records and their dressing, the repaint under a canopy out of
// the police's sight, and the attendants' calls.
#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "chase_state/chase_state.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/log.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "police_state/police_state.h"
#include "spray/spray.h"
#include "spray/systems.h"
#include "support/app.h"
#include "vehicles/vehicle.h"
#include "voxel/voxel.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/layout.h"

namespace {

using eng::Entity;

constexpr float kDt = 0.016f;

// A gas station's building as the town build makes it: W × 9 × D, the canopy at layer 6 over
// the front D − 6 rows.
voxel::VoxelGrid station_grid(std::int32_t w, std::int32_t d) {
    voxel::VoxelGrid g = voxel::VoxelGrid::sized(w, 9, d);
    voxel::fill_box(g, 0, 0, 0, w - 1, 0, d - 1, 2);
    voxel::fill_box(g, 0, 6, 0, w - 1, 6, d - 7, 15);
    return g;
}

TEST(PaintStations, SizesRoundAndClamp) {
    struct Case {
        float w, d;
        std::int32_t width, depth;
    };
    for (const Case& c : {Case{15.4f, 21.0f, 16, 20}, Case{16.5f, 12.5f, 17, 13}, Case{NAN, NAN, 16, 12},
                          Case{30.0f, 5.0f, 26, 12}, Case{-20.0f, 19.49f, 16, 19}}) {
        SCOPED_TRACE(::testing::Message() << c.w << " x " << c.d);
        EXPECT_EQ(spray::station_width(c.w), c.width);
        EXPECT_EQ(spray::station_depth(c.d), c.depth);
    }
}

TEST(PaintStations, FrameFrontGroundAndCultureOfAPlot) {
    worldgen::IslandLayout layout;
    worldgen::Town town;
    town.base_height = -2.0f;  // below the ground's 0.3: the town's level
    town.culture = 3;
    layout.towns.push_back(town);
    worldgen::Lot lot;
    lot.centre = {100.0f, -40.0f};
    lot.size = {18.0f, 14.0f};
    lot.town = 0;
    lot.angle = glm::half_pi<float>();
    lot.kind = worldgen::BuildingKind::GasStation;
    const spray::Station s = spray::station_of(layout, lot);
    EXPECT_EQ(s.transform.translation, glm::vec3(100.0f, -2.0f, -40.0f));
    EXPECT_EQ(s.culture, 3);
    // Turned by minus the plot's angle: the front 3 m out along the turned −Z.
    const glm::vec3 out = glm::angleAxis(-lot.angle, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -3);
    EXPECT_NEAR(glm::distance(s.front, s.transform.translation + out), 0.0f, 1e-4f);
    // Out of town: the ground + 0.3 m, culture 0.
    lot.town = 5;
    const spray::Station lone = spray::station_of(layout, lot);
    EXPECT_NEAR(lone.transform.translation.y, 0.3f, 1e-6f);
    EXPECT_EQ(lone.culture, 0);
}

TEST(PaintStations, TheBodyWithinTwoMetresTheFirstOfTwo) {
    eng::World w;
    const Entity a = w.spawn(eng::Transform{}), b = w.spawn(eng::Transform{}), c = w.spawn(eng::Transform{});
    const std::vector<spray::GasBody> bodies{{a, {12.0f, 5.0f, 0.0f}}, {b, {11.0f, 0.0f, 0.5f}}, {c, {10.5f, 0.0f, 0.0f}}};
    // 2.0 m is not within; 1.1 m is, and the earlier of the two that are wins.
    EXPECT_EQ(spray::body_at(std::span(bodies).first(1), {10.0f, 0.0f}), std::nullopt);
    EXPECT_EQ(spray::body_at(bodies, {10.0f, 0.0f}), b);
}

TEST(PaintStations, TheAttendantStandsBesideTheShopFrontFacingTheForecourt) {
    spray::Station s;
    s.width = 20;
    s.depth = 16;
    s.transform.translation = {5.0f, 1.0f, 5.0f};
    const spray::AttendantSpot spot = spray::attendant_spot(s);
    EXPECT_NEAR(glm::distance(spot.home, glm::vec3(5.0f - 8.5f, 1.0f, 5.0f + 1.5f)), 0.0f, 1e-5f);
    EXPECT_NEAR(glm::distance(spot.look_at, spot.home + glm::vec3(1.5f, 0.0f, -5.0f)), 0.0f, 1e-5f);
    // Six lights, two rows of three under the canopy roof.
    const meshgen::MeshBuilder lights = spray::canopy_lights_mesh(20);
    float lo = 1e9f, hi = -1e9f;
    for (const glm::vec3 p : lights.positions) {
        lo = std::min(lo, p.y);
        hi = std::max(hi, p.y);
    }
    EXPECT_NEAR(lo, 4.93f, 1e-5f);
    EXPECT_NEAR(hi, 4.99f, 1e-5f);
}

// ---- the station builder ---------------------------------------------------------------------

struct StationWorld : test::HeadlessApp {
    StationWorld(std::vector<worldgen::Lot> lots, std::vector<glm::vec3> bodies) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        init_resource<eng::Assets<eng::Mesh>>();
        init_resource<eng::Assets<eng::StandardMaterial>>();
        add_plugins(characters::CharactersPlugin{});
        init_resource<voxel::VoxelMaterials>();
        init_resource<spray::Stations>();
        worldgen::IslandLayout layout;
        layout.lots = std::move(lots);
        insert_resource(std::move(layout));
        for (const glm::vec3 at : bodies) {
            voxel::VoxelBody body;
            body.name = "Gas Station";
            body.grid = station_grid(16, 12);
            world().spawn(body, eng::Transform::from_translation(at));
        }
        add_systems(eng::Update, eng::systems<spray::spawn_paint_shops>());
    }
    const spray::Stations& stations() { return *world().resource<spray::Stations>(); }
    std::size_t named(const std::string& name) {
        std::size_t n = 0;
        world().query<const eng::Name&>().each([&](const eng::Name& nm) { n += nm.text == name ? 1 : 0; });
        return n;
    }
};

worldgen::Lot gas_lot(glm::vec2 at) {
    worldgen::Lot lot;
    lot.centre = at;
    lot.size = {16.0f, 12.0f};
    lot.kind = worldgen::BuildingKind::GasStation;
    return lot;
}

TEST(PaintStations, BuildOnceWithSignsLightsAndAttendants) {
    StationWorld app({gas_lot({0.0f, 0.0f}), gas_lot({100.0f, 0.0f}), gas_lot({300.0f, 0.0f})},
                     {{0.5f, 0.0f, 0.5f}, {102.0f, 0.0f, 0.0f}});
    app.frames(3);
    const spray::Stations& s = app.stations();
    ASSERT_TRUE(s.built);
    ASSERT_EQ(s.list.size(), 3u);
    EXPECT_TRUE(s.list[0].body && s.list[0].attendant);
    EXPECT_FALSE(s.list[1].body || s.list[1].attendant);  // its building stands 2.0 m off
    EXPECT_FALSE(s.list[2].body);
    // As many sign pieces as the lettering's material groups hold geometry.
    const voxel::BodyMeshes parts =
        voxel::mesh_voxel_body(voxel::voxel_text_sign("PAINT", 16, 15), 0.14f, {-1.47f, 0.0f, -0.28f});
    const auto groups = std::count_if(parts.begin(), parts.end(), [](const auto& m) { return !m.positions.empty(); });
    EXPECT_EQ(app.named("Paint sign"), std::size_t(groups));
    EXPECT_EQ(app.named("Canopy lights"), 1u);
    const spray::Attendant& a = *app.world().get<spray::Attendant>(*s.list[0].attendant);
    EXPECT_EQ(a.timer, 2.0f);
    // Built once: later frames add nothing.
    app.frames(200);
    EXPECT_EQ(app.named("Canopy lights"), 1u);
    EXPECT_EQ(app.stations().list.size(), 3u);
}

TEST(PaintStations, NoGasPlotsStillCountsAsBuilt) {
    eng::LogCapture log;
    StationWorld app({}, {{0.0f, 0.0f, 0.0f}});
    app.frames(2);
    EXPECT_TRUE(log.contains(eng::LogLevel::Info, "Gas & Paint: 0 gas stations do paint, 0 attendants"));
    EXPECT_TRUE(app.stations().built);
    EXPECT_TRUE(app.stations().list.empty());
}

TEST(PaintStations, WaitForTheBuildings) {
    StationWorld app({gas_lot({0.0f, 0.0f})}, {});
    app.frames(3);
    EXPECT_FALSE(app.stations().built);
}

// ---- the repaint ---------------------------------------------------------------------------------

TEST(PaintShop, PriceAndCharge) {
    EXPECT_EQ(spray::paint_price(1), 35);
    EXPECT_EQ(spray::paint_price(4), 80);
    EXPECT_EQ(spray::paint_price(9), 95);
    EXPECT_EQ(spray::paint_charge(65, 10), 10);
    EXPECT_EQ(spray::paint_charge(65, 0), 0);
    EXPECT_EQ(spray::paint_charge(65, -40), 0);
    EXPECT_EQ(spray::paint_charge(35, 1000), 35);
}

TEST(PaintShop, ANewColourIsNeverTheOldOne) {
    // Find clock readings that draw index 3 and 7, then hand them a car already in that colour.
    std::optional<float> three, seven;
    for (int ms = 0; ms < 2000 && (!three || !seven); ++ms) {
        const float t = float(ms) / 1000.0f;
        const std::uint8_t i = spray::pick_paint(t, std::nullopt);
        if (i == 3 && !three) three = t;
        if (i == 7 && !seven) seven = t;
    }
    ASSERT_TRUE(three && seven);
    EXPECT_EQ(spray::pick_paint(*three, 3), 4);
    EXPECT_EQ(spray::pick_paint(*three, 5), 3);
    EXPECT_EQ(spray::pick_paint(*seven, 7), 0);
    EXPECT_EQ(spray::pick_paint(-5.0f, std::nullopt), spray::pick_paint(0.0f, std::nullopt));
}

TEST(PaintShop, TheAccountSpeaksTheTownsLanguage) {
    struct Case {
        std::uint8_t culture;
        std::uint64_t count;
        const char* text;
    };
    for (const Case& c : {
             Case{0, 1, "Two and a half seconds and a coat of Alibi Green. \"Never seen this car before in my life,\" "
                        "says the attendant. $35."},
             Case{5, 3, "The attendant does it over in Alibi Green, knocks the dents out and asks no questions. The "
                        "police are now looking for a different car. $35."},
             Case{0, 5, "Alibi Green. It suits you. The police drive right past a car they've never seen before. $35."},
             Case{3, 1, "\"Niks gezien, niks gehoord,\" says the pompbediende, and gives it a nice coat of Alibi Green. "
                        "Nieuw kleurtje! $35."},
             Case{4, 2, "\"Mi no a mira nada,\" says the attendant, and does it over in Alibi Green. (\"I didn't see a "
                        "thing.\") $35."},
         }) {
        SCOPED_TRACE(int(c.culture));
        EXPECT_EQ(spray::paint_account(c.culture, c.count, "Alibi Green", 35), c.text);
    }
    EXPECT_EQ(spray::attendant_thanks(3), "LEKKER KLEURTJE. WIE BEN JIJ?");
    EXPECT_EQ(spray::attendant_thanks(4), "DUSHI! NEVER SEEN YOU BEFORE.");
    EXPECT_EQ(spray::attendant_thanks(1), "LOOKS GREAT. NEVER SEEN YOU BEFORE IN MY LIFE.");
}

TEST(PaintShop, WhereUnderTheCanopyCounts) {
    spray::Station s;
    s.width = 16;
    s.depth = 16;
    voxel::VoxelGrid grid = station_grid(16, 16);
    // The forecourt runs from local z −8 to 2; the shop fills 2 to 8.
    struct Case {
        const char* what;
        glm::vec3 at;
        bool under;
    };
    for (const Case& c : {Case{"the middle", {0, 0, -3}, true}, Case{"the front edge", {0, 0, -8}, true},
                          Case{"just before the shop", {0, 0, 1.99f}, true}, Case{"in the shop", {0, 0, 2}, false},
                          Case{"beside it", {8, 0, -3}, false}, Case{"4.49 m up", {0, 4.49f, -3}, true},
                          Case{"4.5 m up", {0, 4.5f, -3}, false}, Case{"1.5 m down", {0, -1.5f, -3}, true},
                          Case{"1.51 m down", {0, -1.51f, -3}, false}, Case{"far off", {1e30f, 0, 0}, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spray::under_canopy(s, grid, c.at), c.under);
    }
    // Knock out the roof voxel over the car: no longer under it, and the station stops standing.
    grid.cells[grid.index(8, 6, 5)] = 0;
    EXPECT_FALSE(spray::under_canopy(s, grid, {0.0f, 0.0f, -3.0f}));
    EXPECT_TRUE(spray::under_canopy(s, grid, {1.0f, 0.0f, -3.0f}));
    EXPECT_FALSE(voxel::site_stands(grid, 16, 16));
}

TEST(PaintShop, WhoSpoilsTheStop) {
    const glm::vec3 car{0.0f};
    struct Case {
        const char* what;
        std::vector<spray::Watcher> cars;
        std::vector<glm::vec3> officers;
        bool watched;
    };
    for (const Case& c : {
             Case{"a pursuer at 59 m", {{{59, 0, 0}, true, false}}, {}, true},
             Case{"a pursuer at 60 m", {{{60, 0, 0}, true, false}}, {}, false},
             Case{"an idle cruiser", {{{5, 0, 0}, false, false}}, {}, false},
             Case{"a burnt pursuer", {{{5, 0, 0}, true, true}}, {}, false},
             Case{"an officer at 29 m", {}, {{29, 0, 0}}, true},
             Case{"an officer at 30 m", {}, {{0, 0, 30}}, false},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spray::stop_watched(car, c.cars, c.officers), c.watched);
    }
}

TEST(PaintShop, TheNearestStandingStationTheEarlierOnTies) {
    eng::World w;
    voxel::VoxelBody whole, broken;
    whole.grid = station_grid(16, 12);
    broken.grid = station_grid(16, 12);
    broken.grid.cells[broken.grid.index(8, 6, 3)] = 0;
    const Entity a = w.spawn(whole), b = w.spawn(whole), c = w.spawn(broken);
    const auto body_of = [&](Entity e) { return w.get<voxel::VoxelBody>(e); };
    std::vector<voxel::StandingSite> sites{{std::nullopt, 16, 12, {1, 0, 0}},
                                           {c, 16, 12, {2, 0, 0}},
                                           {a, 16, 12, {10, 0, 0}},
                                           {b, 16, 12, {-10, 0, 0}}};
    EXPECT_EQ(voxel::nearest_standing_site(sites, body_of, glm::vec3(0.0f)), glm::vec3(10, 0, 0));
    EXPECT_EQ(voxel::nearest_standing_site(sites, body_of, glm::vec3(-1, 0, 0)), glm::vec3(-10, 0, 0));
    w.despawn(a);
    w.despawn(b);
    EXPECT_EQ(voxel::nearest_standing_site(sites, body_of, glm::vec3(0.0f)), std::nullopt);
}

struct PaintWorld : test::HeadlessApp {
    Entity car;
    Entity station_body;
    Entity attendant;
    PaintWorld(std::uint8_t culture = 0) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        add_message<feedback::Stamp>();
        add_message<vehicles::RepairVehicle>();
        init_resource<player::PlayerState>();
        init_resource<economy::Stats>();
        init_resource<spray::Escape>();
        chase::Wanted w;
        w.stars = 1.0f;
        w.max_stars = 1;
        insert_resource(w);
        voxel::VoxelBody body;
        body.name = "Gas Station";
        body.grid = station_grid(16, 16);
        station_body = world().spawn(body, eng::Transform::from_xyz(0, 0, 0));
        attendant = world().spawn(eng::Transform::from_xyz(-6.5f, 0, 1.5f));
        spray::Stations stations;
        spray::Station s;
        s.width = 16;
        s.depth = 16;
        s.body = station_body;
        s.attendant = attendant;
        s.front = {0.0f, 0.0f, -3.0f};
        s.culture = culture;
        stations.list.push_back(s);
        stations.built = true;
        insert_resource(std::move(stations));
        vehicles::Vehicle v;
        car = world().spawn(v, eng::Transform::from_xyz(0, 0.5f, -3.0f), eng::LinearVelocity{});
        world().resource_mut<player::PlayerState>()->vehicle = car;
        collect<common::Notify>();
        collect<common::PlaySfx>();
        collect<feedback::Stamp>();
        collect<common::GameEvent>();
        collect<npc::Say>();
        collect<vehicles::RepairVehicle>();
        add_systems(eng::Update, eng::systems<spray::repaint_at_station>());
    }
    chase::Wanted& wanted() { return *world().resource_mut<chase::Wanted>(); }
    economy::Stats& stats() { return *world().resource_mut<economy::Stats>(); }
    std::vector<std::string> notices(std::uint8_t kind) {
        std::vector<std::string> out;
        for (const common::Notify& n : collected<common::Notify>())
            if (n.kind == kind) out.push_back(n.text);
        return out;
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kDt))); }
    void speed(float v) { world().get_mut<eng::LinearVelocity>(car)->value = {v, 0.0f, 0.0f}; }
    void at(glm::vec3 p) { world().get_mut<eng::Transform>(car)->translation = p; }
};

TEST(PaintShop, OneStarStoppedUnseenRepaintsForThirtyFive) {
    PaintWorld app;
    app.stats().money = 500;
    app.frames(1);
    EXPECT_EQ(app.world().resource<spray::Escape>()->front, glm::vec3(0.0f, 0.0f, -3.0f));
    app.seconds(2.4f);
    EXPECT_EQ(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
    app.seconds(0.2f);
    ASSERT_NE(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
    EXPECT_EQ(app.stats().money, 465);
    EXPECT_EQ(app.wanted().stars, 0.0f);
    EXPECT_EQ(app.wanted().grace, 20.0f);
    EXPECT_EQ(app.stats().sprays, 1u);
    EXPECT_EQ(app.stats().escapes, 1u);
    const std::vector<std::string> headlines = app.notices(1);
    ASSERT_FALSE(headlines.empty());
    EXPECT_EQ(headlines[0], "HOLD STILL: FRESH PAINT ($35)");
    const std::string paint(wardrobe::RESPRAY_COLOURS[app.world().get<wardrobe::Resprayed>(app.car)->colour].name);
    const std::vector<std::string> tips = app.notices(2);
    EXPECT_NE(std::find(tips.begin(), tips.end(),
                        "Two and a half seconds and a coat of " + paint +
                            ". \"Never seen this car before in my life,\" says the attendant. $35."),
              tips.end());
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "FRESH PAINT!");
    EXPECT_EQ(app.collected<vehicles::RepairVehicle>().size(), 1u);
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].speaker, app.attendant);
    bool got_away = false;
    for (const common::GameEvent& e : app.collected<common::GameEvent>())
        got_away = got_away || std::holds_alternative<common::event::GotAway>(e);
    EXPECT_TRUE(got_away);
    // The stars are gone: the arrows too.
    app.frames(1);
    EXPECT_FALSE(app.world().resource<spray::Escape>()->front);
}

TEST(PaintShop, ThePlayerPaysWhatTheyHave) {
    for (const std::int64_t money : {10, 0, -25}) {
        PaintWorld app;
        app.wanted().stars = 3.0f;
        app.stats().money = money;
        app.seconds(2.6f);
        SCOPED_TRACE(money);
        ASSERT_NE(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
        const std::int64_t paid = std::max<std::int64_t>(money, 0);
        EXPECT_EQ(app.stats().money, money - paid);
        const std::vector<std::string> tips = app.notices(2);
        const std::string tail = " $" + std::to_string(paid) + ".";
        EXPECT_TRUE(std::any_of(tips.begin(), tips.end(), [&](const std::string& t) {
            return t.size() > tail.size() && t.compare(t.size() - tail.size(), tail.size(), tail) == 0;
        }));
    }
}

TEST(PaintShop, MovingResetsTheHoldAndAWatchingPursuerWarnsOnceAStop) {
    PaintWorld app;
    app.speed(1.6f);
    app.seconds(3.0f);
    EXPECT_EQ(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
    EXPECT_TRUE(app.notices(1).empty());
    vehicles::Vehicle cruiser;
    cruiser.kind = vehicles::VehicleKind::PoliceCruiser;
    const Entity cop = app.world().spawn(cruiser, chase::Chaser::police_car(), eng::Transform::from_xyz(59, 0.5f, -3));
    app.speed(1.5f);
    app.seconds(1.0f);
    app.speed(0.0f);
    app.at({2.0f, 0.5f, -4.0f});  // back and forth under the roof
    app.seconds(3.0f);
    const std::vector<std::string> headlines = app.notices(1);
    EXPECT_EQ(std::count(headlines.begin(), headlines.end(), "NOT WITH THE POLICE WATCHING"), 1);
    EXPECT_EQ(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
    // Out from under the canopy and back: warned again.
    // (The repaint reads the world transforms, a frame behind a moved car.)
    app.at({0.0f, 0.5f, -30.0f});
    app.frames(2);
    app.at({0.0f, 0.5f, -3.0f});
    app.frames(2);
    const std::vector<std::string> again = app.notices(1);
    EXPECT_EQ(std::count(again.begin(), again.end(), "NOT WITH THE POLICE WATCHING"), 2);
    // Once the cruiser stops pursuing, the paint goes on.
    app.world().get_mut<chase::Chaser>(cop)->police = false;
    app.seconds(2.6f);
    EXPECT_NE(app.world().get<wardrobe::Resprayed>(app.car), nullptr);
}

TEST(PaintShop, OnFootTheArrowsGoButTheTipMayCome) {
    PaintWorld app;
    app.frames(1);
    EXPECT_TRUE(app.world().resource<spray::Escape>()->front);
    app.world().resource_mut<player::PlayerState>()->vehicle.reset();
    app.frames(1);
    EXPECT_FALSE(app.world().resource<spray::Escape>()->front);
    const std::vector<std::string> tips = app.notices(2);
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].rfind("Tip: the police have to see you.", 0), 0u);
}

// ---- the attendants ----------------------------------------------------------------------------

TEST(Attendants, LinesByCultureAndTheClock) {
    EXPECT_EQ(spray::attendant_line(3, true, 0, 0.0f), "KOM MAAR, KOM MAAR!");
    EXPECT_EQ(spray::attendant_line(4, true, 1, 0.0f), "PINTURA? UNDER THE ROOF, QUICK!");
    EXPECT_EQ(spray::attendant_line(9, true, 0, 0.7f), "UNDER THE ROOF! THEY CAN'T SEE YOU UNDER HERE!");
    EXPECT_EQ(spray::attendant_line(9, true, 0, 1.0f), "IN HERE! QUICK!");
    EXPECT_EQ(spray::attendant_line(3, false, 2, 0.0f), "PAINT'S ON SPECIAL. FOR PEOPLE IN A HURRY.");
    // The identifier and the thirds of a second add up, wrapping.
    EXPECT_EQ(spray::attendant_line(0, false, ~std::uint64_t(0), 0.34f), "FILL HER UP? WE ALSO DO PAINT.");
}

struct AttendantWorld : test::HeadlessApp {
    Entity person;
    Entity me;
    AttendantWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_plugins(eng::TransformPlugin{});
        add_message<npc::Say>();
        init_resource<player::PlayerState>();
        init_resource<chase::Wanted>();
        spray::Attendant a;
        a.home = {0.0f, 0.0f, 0.0f};
        a.look_at = {0.0f, 0.0f, -5.0f};
        a.timer = 0.0f;
        person = world().spawn(a, eng::Transform::from_xyz(0, 0, 0), eng::LinearVelocity{}, characters::Character{});
        collect<npc::Say>();
        add_systems(eng::Update, eng::systems<spray::attendant_calls>());
    }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / kDt))); }
    void drive_at(glm::vec3 at, float stars) {
        vehicles::Vehicle v;
        me = world().spawn(v, eng::Transform::from_translation(at));
        world().resource_mut<player::PlayerState>()->vehicle = me;
        world().resource_mut<chase::Wanted>()->stars = stars;
    }
};

TEST(Attendants, WaveWantedDriversInFromEightMetres) {
    AttendantWorld app;
    app.drive_at({7.9f, 0.0f, 0.0f}, 2.0f);
    app.frames(30);
    EXPECT_TRUE(app.collected<npc::Say>().empty());
    EXPECT_NEAR(app.world().get<spray::Attendant>(app.person)->timer, 1.0f - 29 * kDt, 1e-3f);
    app.world().get_mut<eng::Transform>(app.me)->translation = {8.0f, 0.0f, 0.0f};
    app.frames(60);
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(app.collected<npc::Say>()[0].height, 2.4f);
    // 5 s before the next wave; meanwhile it watches the car.
    EXPECT_GT(app.world().get<spray::Attendant>(app.person)->timer, 3.0f);
    EXPECT_NEAR(app.world().get<characters::Character>(app.person)->target_yaw, std::atan2(-1.0f, 0.0f), 1e-4f);
}

TEST(Attendants, AWantedPlayerOnFootHearsTheAdvertAndIsNotWatched) {
    AttendantWorld app;
    const Entity body = app.world().spawn(eng::Transform::from_xyz(0, 0, 10));
    app.world().resource_mut<player::PlayerState>()->body = body;
    app.world().resource_mut<chase::Wanted>()->stars = 3.0f;
    app.frames(2);
    ASSERT_EQ(app.collected<npc::Say>().size(), 1u);
    const std::string said = app.collected<npc::Say>()[0].text;
    EXPECT_TRUE(said == "FILL HER UP? WE ALSO DO PAINT." || said == "ANY COLOUR YOU LIKE. WHILE YOU WAIT." ||
                said == "PAINT'S ON SPECIAL. FOR PEOPLE IN A HURRY.");
    EXPECT_NEAR(app.world().get<characters::Character>(app.person)->target_yaw, 0.0f, 1e-5f);
    app.seconds(15.0f);
    EXPECT_EQ(app.collected<npc::Say>().size(), 1u);
}

TEST(Attendants, PushedAwayTheyWalkBack) {
    AttendantWorld app;
    app.world().get_mut<spray::Attendant>(app.person)->timer = 100.0f;
    // 0.4 m off: stays; 3 m off: back at 1.4 m/s, reached within about 0.12 s.
    app.world().get_mut<eng::Transform>(app.person)->translation = {0.4f, 0.0f, 0.0f};
    app.frames(2);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(app.person)->value, glm::vec3(0.0f));
    app.world().get_mut<eng::Transform>(app.person)->translation = {3.0f, 0.0f, 0.0f};
    app.frames(2);  // the world transform follows a frame later
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(app.person)->value.x, -12.0f * kDt, 1e-4f);
    app.frames(7);
    EXPECT_NEAR(app.world().get<eng::LinearVelocity>(app.person)->value.x, -1.4f, 1e-4f);
    // Knocked over: neither walks nor speaks, but the timer runs.
    app.world().insert(app.person, characters::Ragdoll{});
    app.world().get_mut<eng::LinearVelocity>(app.person)->value = glm::vec3(0.0f);
    app.frames(3);
    EXPECT_EQ(app.world().get<eng::LinearVelocity>(app.person)->value, glm::vec3(0.0f));
    EXPECT_NEAR(app.world().get<spray::Attendant>(app.person)->timer, 100.0f - 14 * kDt, 1e-3f);
}

}  // namespace
