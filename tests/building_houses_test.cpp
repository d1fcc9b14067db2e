// The houses the player builds: their boxes, build mode's ghost and refusals, the rise in the
// scaffolding, what the save keeps, and the bed.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "building/building.h"
#include "building/systems.h"
#include "engine/transform.h"
#include "save/text.h"
#include "support/app.h"
#include "support/layout.h"
#include "support/saves.h"

namespace {

using building::HOUSE_DESIGNS;
using eng::Entity;

eng::GlobalTransform placed_at(glm::vec3 at) { return eng::GlobalTransform{glm::translate(glm::mat4(1.0f), at)}; }

template <typename T>
std::size_t count_of(eng::World& w) {
    return w.query<Entity, eng::With<T>>().count();
}

void expect_vec(glm::vec3 got, glm::vec3 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

}  // namespace

// ---- geometry ----

TEST(BuildingGeometry, SevenCollidersInWallOrderForTheCabin) {
    // Cabin: W 3, D 2.5, H 2.6.
    const building::HouseMesh house = building::house_mesh(0);
    ASSERT_EQ(house.colliders.size(), 7u);
    struct Box {
        const char* what;
        glm::vec3 centre, half;
    };
    const float w = (3.0f - 0.75f) / 2.0f;
    const Box want[] = {
        {"back", {0, 1.3f, 2.32f}, {3.0f, 1.3f, 0.18f}},
        {"left", {-2.82f, 1.3f, 0}, {0.18f, 1.3f, 2.5f}},
        {"right", {2.82f, 1.3f, 0}, {0.18f, 1.3f, 2.5f}},
        {"front left", {-(0.75f + w), 1.3f, -2.32f}, {w, 1.3f, 0.18f}},
        {"front right", {0.75f + w, 1.3f, -2.32f}, {w, 1.3f, 0.18f}},
        {"lintel", {0, (2.6f + 2.25f) / 2.0f, -2.32f}, {0.75f, (2.6f - 2.25f) / 2.0f, 0.18f}},
        {"lid", {0, 2.65f, 0}, {3.0f, 0.08f, 2.5f}},
    };
    for (std::size_t i = 0; i < 7; ++i) {
        expect_vec(house.colliders[i].centre, want[i].centre, want[i].what);
        expect_vec(house.colliders[i].half, want[i].half, want[i].what);
    }
    // Every design gets the same seven, and every mesh is whole boxes and triangles.
    for (std::size_t d = 0; d < 5; ++d) {
        const building::HouseMesh m = building::house_mesh(d);
        EXPECT_EQ(m.colliders.size(), 7u) << d;
        EXPECT_EQ(m.mesh.positions.size(), m.mesh.colours.size()) << d;
        EXPECT_FALSE(m.mesh.indices.empty()) << d;
    }
}

TEST(BuildingGeometry, WindowsSkipTheDoorAndTallHousesGetTwoRows) {
    struct Case {
        std::size_t design;
        std::size_t rows;
        std::vector<float> ground_front;
    };
    const Case cases[] = {
        // Bungalow: four columns 2.75 m apart; the middle pair at |x| = 1.375 stays, just
        // outside the door's 1.35.
        {3, 1, {-4.125f, -1.375f, 1.375f, 4.125f}},
        // Kunuku: three columns 2.8 m apart, the middle one dropped.
        {1, 1, {-2.8f, 2.8f}},
        {2, 2, {-1.5f, 1.5f}},
        // Villa: six columns 2.5 m apart, the two at |x| = 1.25 dropped.
        {4, 2, {-6.25f, -3.75f, 3.75f, 6.25f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.design);
        const building::WindowLayout w = building::window_layout(c.design);
        EXPECT_EQ(w.rows.size(), c.rows);
        const std::vector<float> front = building::front_panes_on_ground_floor(c.design);
        ASSERT_EQ(front.size(), c.ground_front.size());
        for (std::size_t i = 0; i < front.size(); ++i) EXPECT_NEAR(front[i], c.ground_front[i], 1e-4f);
    }
    EXPECT_FLOAT_EQ(building::window_layout(2).rows[1], 1.55f + 2.9f);
}

TEST(BuildingGeometry, ScaffoldPlanksStopBelowTheTop) {
    EXPECT_EQ(building::scaffold_levels(0), (std::vector<float>{1.9f}));
    EXPECT_EQ(building::scaffold_levels(2).size(), 4u);
    // The cabin's frame: five poles along each long side (7.8 m wide at 2.5 m a bay gives 4
    // bays), four along each short side, and one plank level on four sides; boxes of 24.
    const meshgen::MeshBuilder cabin = building::scaffold_mesh(0);
    EXPECT_EQ(cabin.positions.size(), 24u * (2 * 5 + 2 * 4 + 4));
}

// ---- build mode's rules ----

TEST(BuildingMode, ReasonsComeInTheirOrder) {
    building::SiteCheck flat;
    flat.heights.fill(3.0f);
    building::SiteCheck sea_and_steep = flat;
    sea_and_steep.heights[4] = 0.9f;
    sea_and_steep.heights[0] = 9.0f;
    building::SiteCheck steep = flat;
    steep.heights[8] = 4.61f;
    building::SiteCheck just_flat = flat;
    just_flat.heights[8] = 4.5f;
    building::SiteCheck road = flat;
    road.on_road = true;
    road.blocked = true;
    building::SiteCheck blocked = flat;
    blocked.blocked = true;

    struct Case {
        const char* what;
        std::size_t design;
        building::SiteCheck site;
        std::int64_t money;
        std::uint32_t wood, stone;
        std::string reason;
    };
    const Case cases[] = {
        {"the sea even if steep and broke", 0, sea_and_steep, -5, 0, 0, "that's the sea"},
        {"steep", 0, steep, 1000, 99, 99, "too steep here"},
        {"1.5 m is not steep", 0, just_flat, 1000, 99, 99, ""},
        {"the road before what's on it", 0, road, 1000, 99, 99, "not on the road"},
        {"in the way", 0, blocked, 1000, 99, 99, "something's in the way"},
        {"money equal is enough", 0, flat, 250, 15, 0, ""},
        {"a dollar short", 0, flat, 249, 15, 0, "$1 short"},
        {"in debt", 0, flat, -100, 15, 0, "$350 short"},
        {"wood", 1, flat, 600, 5, 15, "15 more wood (punch trees)"},
        {"stone", 1, flat, 600, 20, 14, "1 more stone (dig)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(building::build_reason(c.design, c.site, c.money, c.wood, c.stone), c.reason) << c.what;
}

TEST(BuildingMode, GhostStandsAheadOnTheHalfMetreGrid) {
    EXPECT_FLOAT_EQ(building::ghost_distance(4), 17.5f);
    EXPECT_FLOAT_EQ(building::ghost_distance(0), 8.0f);
    // 0.25 rounds away from zero to the half metre on either side.
    const building::GhostSpot s = building::ghost_spot(0, {0.125f, -0.125f}, {0.0f, -1.0f}, 0);
    EXPECT_FLOAT_EQ(s.centre.x, 0.0f);
    EXPECT_FLOAT_EQ(s.centre.z, -8.0f);
    const building::GhostSpot halves = building::ghost_spot(0, {0.25f, -8.25f}, {0.0f, 1.0f}, 0);
    EXPECT_FLOAT_EQ(halves.centre.x, 0.5f);
    EXPECT_FLOAT_EQ(halves.centre.z, -0.5f);
    // Looking along -z, the house's +z points away: yaw pi; a quarter turn adds pi/2.
    EXPECT_NEAR(s.yaw, std::numbers::pi_v<float>, 1e-6f);
    EXPECT_NEAR(building::ghost_spot(0, {0, 0}, {1, 0}, 3).yaw, std::numbers::pi_v<float> * 2.0f, 1e-5f);
    // A camera looking straight down falls back on -z.
    const glm::vec2 down = building::view_direction({0, 10, 0}, {0, 0, 0}, 0.3f);
    EXPECT_EQ(down, glm::vec2(0.0f, -1.0f));
    const glm::vec2 from_yaw = building::view_direction({1, 1, 1}, {1, 1, 1}, std::numbers::pi_v<float> / 2.0f);
    EXPECT_NEAR(from_yaw.x, -1.0f, 1e-6f);
}

TEST(BuildingMode, TheHighestKeyPressedPicksTheDesign) {
    EXPECT_EQ(building::picked_design({true, false, true, false, false}, 4), 2u);
    EXPECT_EQ(building::picked_design({false, false, false, false, false}, 4), 4u);
}

// ---- build mode in a small app ----

namespace {

struct BuildApp {
    test::HeadlessApp app;
    test::TempSaves saves;
    Entity body;

    BuildApp() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<feedback::Stamp>().add_message<npc::Say>().add_message<economy::Earn>().add_message<menu::SaveRequest>();
        app.collect<common::Notify>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.insert_resource(test::flat_layout(40, 40, 3.0f));
        building::BuildAssets assets;
        assets.house_meshes.resize(5);
        assets.scaffold_meshes.resize(5);
        app.insert_resource(std::move(assets));
        app.init_resource<building::BuildMode>().init_resource<building::BuiltHouses>();
        economy::Stats stats;
        stats.money = 1000;
        stats.resources[0] = 40;
        app.insert_resource(std::move(stats));
        const glm::vec2 at = test::cell_position(20, 20);
        body = app.world().spawn(placed_at({at.x, 3.0f, at.y}));
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
        camera::CamRig rig;
        rig.eye = {at.x, 6.0f, at.y + 4.0f};
        rig.look = {at.x, 3.0f, at.y};
        app.insert_resource(std::move(rig));
        common::UiFocus focus;
        focus.mouse_look = true;
        app.insert_resource(focus);
        app.add_message<menu::BuildHouseRequest>();
        app.add_systems(eng::Update, eng::systems<building::build_mode>());
    }
    building::BuildMode& mode() { return *app.world().resource_mut<building::BuildMode>(); }
    void tap(eng::KeyCode k) {
        app.keys().press(k);
        app.update();
        app.keys().release(k);
        app.keys().clear_just_pressed(k);
    }
    std::size_t ghosts() { return count_of<building::HouseGhost>(app.world()); }
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const common::Notify& n : app.collected<common::Notify>()) out.push_back(n.text);
        return out;
    }
};

}  // namespace

TEST(BuildingModeApp, UInAVehicleOnlyTellsAndAMenuSwallowsUButNotDone) {
    BuildApp b;
    b.app.world().resource_mut<player::PlayerState>()->vehicle = b.app.world().spawn(eng::Transform{});
    b.tap(eng::KeyCode::KeyU);
    EXPECT_FALSE(b.mode().active);
    EXPECT_EQ(b.notices(), (std::vector<std::string>{"GET OUT AND WALK: BUILDING IS HANDS-ON"}));
    b.app.world().resource_mut<player::PlayerState>()->vehicle.reset();

    b.app.world().resource_mut<common::UiFocus>()->ui_open = true;
    b.tap(eng::KeyCode::KeyU);
    EXPECT_FALSE(b.mode().active);
    b.mode().done_requested = true;
    b.app.update();
    EXPECT_TRUE(b.mode().active);
    EXPECT_EQ(b.ghosts(), 1u);

    // Getting into a vehicle switches it off without a word.
    const std::size_t before = b.notices().size();
    b.app.world().resource_mut<player::PlayerState>()->vehicle = b.app.world().spawn(eng::Transform{});
    b.app.update();
    EXPECT_FALSE(b.mode().active);
    EXPECT_EQ(b.notices().size(), before);
    EXPECT_EQ(b.ghosts(), 0u);
}

TEST(BuildingModeApp, TheMenusBuildAHouseStartsTheModeAsUDoesAndNeverStopsIt) {
    BuildApp b;
    const auto ask = [&] {
        b.app.world().write_message(menu::BuildHouseRequest{});
        b.app.update();
    };
    // In a vehicle: U's refusal, and nothing starts.
    b.app.world().resource_mut<player::PlayerState>()->vehicle = b.app.world().spawn(eng::Transform{});
    ask();
    EXPECT_FALSE(b.mode().active);
    EXPECT_EQ(b.notices(), (std::vector<std::string>{"GET OUT AND WALK: BUILDING IS HANDS-ON"}));
    b.app.world().resource_mut<player::PlayerState>()->vehicle.reset();

    // On foot, with the menu still closing this frame: the mode starts with its ghost.
    b.app.world().resource_mut<common::UiFocus>()->ui_open = true;
    ask();
    EXPECT_TRUE(b.mode().active);
    b.app.world().resource_mut<common::UiFocus>()->ui_open = false;
    b.app.update();
    EXPECT_EQ(b.ghosts(), 1u);

    // Asked again while building, it stays on (U is the toggle); asked once, it acts once.
    ask();
    b.app.update();
    EXPECT_TRUE(b.mode().active);
    b.tap(eng::KeyCode::KeyU);
    EXPECT_FALSE(b.mode().active);
    b.app.update();
    EXPECT_FALSE(b.mode().active) << "an old request does not start it again";
}

TEST(BuildingModeApp, AClickPaysStartsTheHouseAndTheGhostGoesNextFrame) {
    BuildApp b;
    b.tap(eng::KeyCode::KeyU);
    ASSERT_TRUE(b.mode().active);
    EXPECT_TRUE(b.mode().valid) << b.mode().reason;
    // Looking along -z from 4 m behind: the cabin's ghost 8 m ahead, on the ground.
    const glm::vec2 at = test::cell_position(20, 20);
    EXPECT_FLOAT_EQ(b.mode().ghost_pos.x, at.x);
    EXPECT_FLOAT_EQ(b.mode().ghost_pos.z, at.y - 8.0f);
    EXPECT_FLOAT_EQ(b.mode().ghost_pos.y, 3.05f);
    EXPECT_EQ(b.app.world().resource<player::PlayerState>()->punch_cooldown, 0.4f);

    b.app.mouse().press(eng::MouseButton::Left);
    b.app.update();
    b.app.mouse().release(eng::MouseButton::Left);
    b.app.mouse().clear_just_pressed(eng::MouseButton::Left);
    EXPECT_FALSE(b.mode().active);
    const economy::Stats& stats = *b.app.world().resource<economy::Stats>();
    EXPECT_EQ(stats.money, 750);
    EXPECT_EQ(stats.resources[0], 25u);
    ASSERT_FALSE(b.app.collected<feedback::Stamp>().empty());
    EXPECT_EQ(b.app.collected<feedback::Stamp>().back().text, "BUILDING: TINY CABIN");
    EXPECT_EQ(b.notices().back(), "The builders are on it: Tiny Cabin, about 13 seconds. ($250, 15 wood, 0 stone.)");
    EXPECT_EQ(count_of<building::Construction>(b.app.world()), 1u);
    EXPECT_EQ(b.ghosts(), 1u);
    // Paid for and going up: the save already lists it.
    EXPECT_EQ(save::context().houses.copy().rfind("house 0 ", 0), 0u);
    b.app.update();
    EXPECT_EQ(b.ghosts(), 0u);
}

TEST(BuildingModeApp, ARefusedClickTakesNothing) {
    BuildApp b;
    b.app.world().resource_mut<economy::Stats>()->money = 249;
    b.tap(eng::KeyCode::KeyU);
    b.mode().place_requested = true;
    b.app.update();
    EXPECT_EQ(b.notices().back(), "CAN'T BUILD HERE: $1 SHORT");
    EXPECT_EQ(b.app.world().resource<economy::Stats>()->money, 249);
    EXPECT_TRUE(b.mode().active);
    EXPECT_EQ(b.app.collected<common::PlaySfx>().back().sound, common::Sfx::NoticeChime);
}

TEST(BuildingModeApp, ThePanelShowsWhileOnAndReadsWhatThePlayerHas) {
    BuildApp b;
    b.app.add_systems(eng::Update, eng::systems<building::press_build_buttons, building::update_build_panel>().chain());
    eng::World& w = b.app.world();
    eng::ui::Node hidden;
    hidden.display = eng::ui::Display::None;
    const Entity panel = w.spawn(hidden, building::BuildPanel{});
    {
        eng::CommandQueue queue;
        eng::Commands commands{w, queue};
        building::fill_build_panel(commands, panel);
        queue.apply(w);
    }
    const auto display = [&] { return w.get<eng::ui::Node>(panel)->display; };
    b.app.update();
    EXPECT_EQ(display(), eng::ui::Display::None);
    b.tap(eng::KeyCode::KeyU);
    b.app.update();
    EXPECT_EQ(display(), eng::ui::Display::Flex);
    std::string status;
    w.query<const eng::ui::Text&, eng::With<building::BuildText>>().each([&](const eng::ui::Text& t) { status = t.text; });
    EXPECT_EQ(status, "TINY CABIN: HERE'S GOOD. CLICK TO BUILD.      (you've got $1000, 40 wood, 6 stone)");
    // The villa's stone is short (red), the cabin's "no stone" is not.
    w.query<const building::CardCost&, const eng::ui::TextColor&>().each(
        [&](const building::CardCost& c, const eng::ui::TextColor& colour) {
            if (c.line != 2 || (c.design != 0 && c.design != 4)) return;
            EXPECT_EQ(colour.color.r > colour.color.g, c.design == 4) << c.design;
        });
    b.tap(eng::KeyCode::KeyU);
    b.app.update();
    EXPECT_EQ(display(), eng::ui::Display::None);
}

// ---- construction ----

TEST(BuildingConstruction, RisesAsASmoothstepAndHammersInTurn) {
    struct Case {
        float elapsed, scale;
    };
    for (const Case& c : {Case{0.0f, 0.02f}, Case{6.56f, 0.5f}, Case{13.12f, 1.0f}, Case{20.0f, 1.0f}})
        EXPECT_NEAR(building::rise_scale(c.elapsed, 13.12f), c.scale, 1e-6f) << c.elapsed;
    EXPECT_NEAR(building::build_duration(0), 13.12f, 1e-5f);
    EXPECT_TRUE(building::builder_swings(0, 4.2f));
    EXPECT_FALSE(building::builder_swings(1, 4.2f));
    EXPECT_TRUE(building::builder_swings(1, 5.0f));
    for (const float e : {0.0f, 3.0f, 6.5f}) EXPECT_EQ(building::hammer_sound(e), common::Sfx::Punch) << e;
    for (const float e : {1.0f, 4.9f}) EXPECT_EQ(building::hammer_sound(e), common::Sfx::Thud) << e;
}

namespace {

struct CrewApp {
    test::HeadlessApp app{std::chrono::milliseconds(500)};
    test::TempSaves saves;
    Entity house, scaffold;
    std::vector<Entity> crew;

    CrewApp() {
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.add_message<feedback::Stamp>().add_message<npc::Say>();
        app.collect<npc::Say>().collect<feedback::Stamp>().collect<common::PlaySfx>();
        app.init_resource<building::BuiltHouses>().init_resource<economy::Stats>();
        app.add_systems(eng::Update, eng::systems<building::advance_construction>());
        auto& w = app.world();
        for (const float x : {-5.0f, 5.0f}) {
            characters::Character c;
            crew.push_back(w.spawn(npc::Pedestrian{{x, 0}, {x, 0}, 30, 60, 0, 6}, c,
                                   placed_at({x, 1, 0})));
        }
        scaffold = w.spawn(eng::Transform{});
        house = w.spawn(building::Construction{crew, scaffold, 0, 0.0f, 2.0f, 0.0f},
                        eng::Transform{{10, 2, -20}, glm::angleAxis(0.5f, glm::vec3(0, 1, 0)), {1, 0.02f, 1}});
        app.world().resource_mut<building::BuiltHouses>()->going_up.emplace_back(
            house, building::HouseRecord{0, 10, 2, -20, 0.5f});
    }
};

}  // namespace

TEST(BuildingConstruction, FinishesSolidWithABedAndSavesTheHouseOnce) {
    CrewApp c;
    c.app.update();
    // The first blow at 0.5 s: floor 0 is even, so builder 0 swings, builder 1 not.
    EXPECT_EQ(c.app.world().get<characters::Character>(c.crew[0])->punch, 1.0f);
    EXPECT_EQ(c.app.world().get<characters::Character>(c.crew[1])->punch, 0.0f);
    EXPECT_EQ(c.app.world().get<npc::Pedestrian>(c.crew[0])->wander_timer, 6.0f);
    c.app.frames(4);
    auto& w = c.app.world();
    EXPECT_FALSE(w.has<building::Construction>(c.house));
    EXPECT_TRUE(w.has<building::BuiltHouse>(c.house));
    EXPECT_TRUE(w.has<eng::Collider>(c.house));
    EXPECT_FALSE(w.alive(c.scaffold));
    EXPECT_EQ(w.get<eng::Transform>(c.house)->scale, glm::vec3(1.0f));
    EXPECT_EQ(count_of<building::HouseBed>(w), 1u);
    EXPECT_EQ(w.get<npc::Pedestrian>(c.crew[1])->dodge_timer, 2.0f);
    ASSERT_EQ(c.app.collected<npc::Say>().size(), 1u);
    EXPECT_EQ(c.app.collected<feedback::Stamp>().back().text, "HOME SWEET HOME: TINY CABIN");
    const building::BuiltHouses& built = *w.resource<building::BuiltHouses>();
    ASSERT_EQ(built.houses.size(), 1u);
    EXPECT_TRUE(built.going_up.empty());
    EXPECT_NEAR(built.houses[0].yaw, 0.5f, 1e-6f);
    const std::string text = save::context().houses.copy();
    EXPECT_EQ(text.find("house 0 10 2 -20 "), 0u) << text;
    EXPECT_EQ(text.find("house", 1), std::string::npos) << text;
    EXPECT_EQ(w.resource<economy::Stats>()->built, 1u);
}

TEST(BuildingConstruction, AMissingBuilderDoesNotStopTheHouse) {
    CrewApp c;
    c.app.world().despawn(c.crew[0]);
    c.app.frames(6);
    EXPECT_TRUE(c.app.world().has<building::BuiltHouse>(c.house));
    EXPECT_TRUE(c.app.collected<npc::Say>().empty());
}

// ---- the save text ----

TEST(BuildingSave, TheTextReadsBackBitForBit) {
    building::BuiltHouses built;
    built.houses = {{0, -12.5f, 3.0f, 1e-3f, 1e-30f}, {4, 1234567.0f, -0.0f, 0.1f, -3.1415927f}};
    built.going_up = {{eng::Entity::from_bits(7), {2, 7.25f, 8.0f, -9.0f, 0.0f}}};
    built.kept = {{3, {std::numeric_limits<float>::quiet_NaN(), 1.0f, 2.0f, 3.0f}}};
    const std::string text = building::houses_text(built);
    std::vector<std::vector<float>> read;
    std::vector<std::uint32_t> designs;
    std::string_view rest = text;
    std::vector<std::string_view> tokens;
    while (!rest.empty()) {
        save::text::split_tokens(save::text::next_line(rest), tokens);
        ASSERT_EQ(tokens.size(), 6u);
        EXPECT_EQ(tokens[0], "house");
        designs.push_back(*save::text::read_u32(tokens[1]));
        std::vector<float> values;
        for (std::size_t i = 2; i < 6; ++i) values.push_back(*save::text::read_f32(tokens[i]));
        read.push_back(values);
    }
    ASSERT_EQ(read.size(), 4u);
    EXPECT_EQ(designs, (std::vector<std::uint32_t>{0, 4, 2, 3}));
    const building::HouseRecord& first = built.houses[0];
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(read[0][i]),
                  std::bit_cast<std::uint32_t>(std::array{first.x, first.y, first.z, first.yaw}[i]));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read[1][1]), std::bit_cast<std::uint32_t>(-0.0f));
    EXPECT_NE(text.find("house 0 -12.5 3 "), std::string::npos) << text;
    EXPECT_NE(text.find("house 3 NaN 1 2 3\n"), std::string::npos) << text;
}

TEST(BuildingSave, SavedRecordsAreCheckedAndClamped) {
    EXPECT_EQ(building::saved_house(7, {1, 2, 3, 0})->design, 4u);
    EXPECT_EQ(building::saved_house(2, {1, 2, 3, 0})->design, 2u);
    for (const float bad : {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()})
        EXPECT_FALSE(building::saved_house(0, {1, bad, 3, 0}).has_value());
    EXPECT_NEAR(building::yaw_of(glm::angleAxis(-2.5f, glm::vec3(0, 1, 0))), -2.5f, 1e-6f);
}

namespace {

struct RebuildApp {
    test::HeadlessApp app;
    test::TempSaves saves;

    explicit RebuildApp(std::uint64_t saved_seed) {
        app.in_state(common::AppState::Playing);
        worldgen::IslandLayout layout = test::flat_layout(4, 4, 2.0f);
        layout.seed = 1337;
        app.insert_resource(std::move(layout));
        building::BuildAssets assets;
        assets.house_meshes.resize(5);
        app.insert_resource(std::move(assets));
        save::LoadedSave loaded;
        loaded.save.seed = saved_seed;
        loaded.save.houses = {{7, {1, 2, 3, 0.5f}}, {0, {4, 5, 6, 0}}, {1, {std::numeric_limits<float>::infinity(), 0, 0, 0}}};
        app.insert_resource(std::move(loaded));
        app.init_resource<building::BuiltHouses>();
        // Left over from another world's run.
        app.world().resource_mut<building::BuiltHouses>()->houses.push_back({});
        app.add_systems(eng::Update, eng::systems<building::rebuild_saved_houses>());
        app.update();
    }
};

}  // namespace

TEST(BuildingSave, SavedHousesComeBackWithBedsAndBrokenOnesStayInTheText) {
    RebuildApp r(1337);
    auto& w = r.app.world();
    const building::BuiltHouses& built = *w.resource<building::BuiltHouses>();
    ASSERT_EQ(built.houses.size(), 2u);
    EXPECT_EQ(built.houses[0].design, 4u);
    EXPECT_EQ(count_of<building::BuiltHouse>(w), 2u);
    EXPECT_EQ(count_of<building::HouseBed>(w), 2u);
    EXPECT_EQ(save::context().houses.copy(), "house 4 1 2 3 0.5\nhouse 0 4 5 6 0\nhouse 1 inf 0 0 0\n");
}

TEST(BuildingSave, AnotherWorldsSaveRebuildsNothing) {
    RebuildApp r(42);
    EXPECT_TRUE(r.app.world().resource<building::BuiltHouses>()->houses.empty());
    EXPECT_EQ(count_of<building::BuiltHouse>(r.app.world()), 0u);
    EXPECT_EQ(save::context().houses.copy(), "");
}

// ---- sleeping ----

TEST(BuildingSleep, NapsByDayNightsToSevenAndKeysByHalfDay) {
    const auto at = [](int h, int m) { return static_cast<float>(h * 60 + m) / 1440.0f; };
    struct Case {
        const char* what;
        float time;
        bool night;
        float after;
    };
    const Case cases[] = {
        {"18:59 naps to 19:00 exactly", at(18, 59), false, 19.0f / 24.0f},
        {"19:00 sleeps", 19.0f / 24.0f, true, 7.0f / 24.0f},
        {"05:59 sleeps", at(5, 59), true, 7.0f / 24.0f},
        {"06:00 naps to 07:30", 0.25f, false, 0.3125f},
    };
    for (const Case& c : cases) {
        const building::SleepStep s = building::sleep_step(c.time, 100);
        EXPECT_EQ(s.night, c.night) << c.what;
        EXPECT_EQ(s.time, c.after) << c.what;
    }
    EXPECT_EQ(building::sleep_step(at(23, 0), 100).key, 1000u);
    EXPECT_EQ(building::sleep_step(at(2, 0), 100).key, 1001u);

    std::optional<std::uint64_t> last;
    // Two evenings on one date pay once; 23:00, 02:00, 23:00 pay three times.
    EXPECT_TRUE(building::pays_well_rested(last, 1000));
    EXPECT_FALSE(building::pays_well_rested(last, 1000));
    EXPECT_TRUE(building::pays_well_rested(last, 1001));
    EXPECT_TRUE(building::pays_well_rested(last, 1000));
}

namespace {

std::uint64_t fixed_day() { return 20000; }

struct BedApp {
    test::HeadlessApp app;
    Entity body;

    BedApp() {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<menu::SaveRequest>();
        app.collect<economy::Earn>().collect<menu::SaveRequest>();
        app.init_resource<economy::Stats>();
        sky::TimeOfDay clock;
        clock.time = 20.0f / 24.0f;
        app.insert_resource(clock);
        app.insert_resource(building::Today{fixed_day});
        body = app.world().spawn(placed_at({0, 0, 0}));
        player::PlayerState p;
        p.body = body;
        app.insert_resource(std::move(p));
        app.world().spawn(building::HouseBed{}, placed_at({0, 0.6f, 0}));
        app.add_systems(eng::Update, eng::systems<building::sleep_in_own_bed>());
    }
    void press_g() {
        app.keys().press(eng::KeyCode::KeyG);
        app.update();
        app.keys().release(eng::KeyCode::KeyG);
        app.keys().clear_just_pressed(eng::KeyCode::KeyG);
    }
    float time() { return app.world().resource<sky::TimeOfDay>()->time; }
    void stand_at(float x) {
        *app.world().get_mut<eng::GlobalTransform>(body) = placed_at({x, 0.6f, 0});
    }
};

}  // namespace

TEST(BuildingSleep, OnlyWithinReachOnFoot) {
    struct Case {
        const char* what;
        float x;
        bool in_vehicle;
        bool sleeps;
    };
    for (const Case& c : {Case{"2.5 m", 2.5f, false, false}, Case{"in a car", 1.0f, true, false},
                          Case{"2.4 m is too far", 2.4f, false, false}, Case{"2.39 m", 2.39f, false, true}}) {
        BedApp b;
        b.stand_at(c.x);
        if (c.in_vehicle) b.app.world().resource_mut<player::PlayerState>()->vehicle = b.app.world().spawn(eng::Transform{});
        b.press_g();
        EXPECT_EQ(b.time() == 7.0f / 24.0f, c.sleeps) << c.what;
        EXPECT_EQ(b.app.collected<menu::SaveRequest>().size(), c.sleeps ? 1u : 0u) << c.what;
    }
}

TEST(BuildingSleep, TheBonusPaysOncePerKey) {
    BedApp b;
    b.press_g();
    b.app.world().resource_mut<sky::TimeOfDay>()->time = 21.0f / 24.0f;
    b.press_g();
    ASSERT_EQ(b.app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(b.app.collected<economy::Earn>()[0].amount, 30);
    EXPECT_EQ(b.app.collected<economy::Earn>()[0].reason, "WELL RESTED (YOUR OWN BED)");
    EXPECT_EQ(b.app.world().resource<economy::Stats>()->sleeps, 2u);
}
