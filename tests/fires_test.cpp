// Tree fires: catching, burning, spreading and going out; the fire department's trucks and
// the player's jet; the four lights that follow the nearest fires.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "chatter/chatter.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "fires/fires.h"
#include "fires/systems.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/roads.h"
#include "vehicle_toys/vehicle_toys.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "wind/wind.h"
#include "support/prop_assets.h"

namespace {

eng::GlobalTransform at(glm::vec3 p) { return eng::GlobalTransform{eng::Transform::from_translation(p).matrix()}; }

// The six systems, a road along +x at z = 0, the player on foot at the origin, 0.1 s frames.
struct FireApp : test::HeadlessApp {
    eng::Entity player;
    explicit FireApp(bool with_cars = false) : test::HeadlessApp(std::chrono::milliseconds(100)) {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<economy::Earn>().add_message<npc::Say>();
        collect<economy::Earn>().collect<common::Notify>().collect<npc::Say>().collect<common::GameEvent>();
        worldgen::IslandLayout layout;
        layout.roads.push_back(test::road({{-800.0f, 0.0f, 0.0f}, {800.0f, 0.0f, 0.0f}}));
        insert_resource(std::move(layout));
        init_resource<economy::Stats>().init_resource<sky::Weather>().init_resource<vehicle_toys::WaterJet>();
        init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        init_resource<eng::Assets<wind::WindMaterial>>();
        insert_resource(test::prop_assets());
        if (with_cars) add_systems(eng::Startup, eng::systems<vehicles::build_model_cache>());
        player = world().spawn(at({0, 0, 0}));
        player::PlayerState state;
        state.body = player;
        insert_resource(state);
        add_plugins(fires::FiresPlugin{});
    }
    fires::Fires& fires() { return *world().resource_mut<fires::Fires>(); }
    eng::Entity tree(glm::vec3 p, std::uint8_t species = 0, bool fallen = false) {
        props::Tree t;
        t.species = species;
        t.fallen = fallen;
        return world().spawn(t, at(p), eng::MeshMaterial3d<wind::WindMaterial>{test::prop_assets().tree_material});
    }
    eng::Entity burning_tree(glm::vec3 p, fires::Burning b = {1.0f, 1000.0f, 0.0f, 0.0f, 99.0f}) {
        const eng::Entity e = tree(p);
        world().insert(e, b);
        return e;
    }
    bool burns(eng::Entity e) { return world().has<fires::Burning>(e); }
    std::size_t burning_count() { return world().query<const fires::Burning&>().count(); }
    void seconds(float s) { frames(static_cast<int>(std::lround(s / 0.1f))); }
    std::vector<economy::Earn> earned(std::string_view reason) {
        std::vector<economy::Earn> out;
        for (const economy::Earn& e : collected<economy::Earn>())
            if (e.reason == reason) out.push_back(e);
        return out;
    }
    std::size_t trucks() { return world().query<const fires::FireCrew&>().count(); }
};

TEST(FiresRules, FlammabilityGridAndFuel) {
    EXPECT_FLOAT_EQ(fires::spread_flammability(9), 0.4f);
    EXPECT_FLOAT_EQ(fires::spread_flammability(4), 1.4f);
    EXPECT_FLOAT_EQ(fires::ignition_flammability(9), 0.4f);
    EXPECT_FLOAT_EQ(fires::ignition_flammability(4), 1.0f);
    EXPECT_FLOAT_EQ(fires::fuel_for(0.5f, 0.0f), 16.0f);
    EXPECT_FLOAT_EQ(fires::fuel_for(2.0f, 1.0f), 32.0f * 1.3f);
    EXPECT_EQ(fires::cell_of(-0.5f, 16.0f), (fires::Cell{-1, 1}));
    EXPECT_EQ(fires::cell_of(std::nanf(""), 1e30f), (fires::Cell{0, std::numeric_limits<std::int32_t>::max()}));
    fires::TreeGrid grid;
    grid[{0, 0}] = {eng::Entity{1, 0}};
    grid[{1, 1}] = {eng::Entity{2, 0}};
    grid[{2, 0}] = {eng::Entity{3, 0}};
    EXPECT_EQ(fires::trees_near(grid, 1.0f, 1.0f, 11.0f).size(), 2u) << "3 x 3 cells";
    EXPECT_EQ(fires::trees_near(grid, 1.0f, 1.0f, 26.0f).size(), 3u) << "5 x 5 cells";
    for (std::size_t i = 0; i < 4; ++i)
        for (double t = 0.0; t < 20.0; t += 0.37) {
            const float f = fires::flicker(i, 1e6 + t);
            EXPECT_GE(f, 0.75f);
            EXPECT_LE(f, 1.0f);
        }
    EXPECT_NE(fires::flicker(0, 3.3), fires::flicker(1, 3.3)) << "out of step";
}

TEST(FiresBurning, HeavyRainStopsBlastsAndSpreadingButNotAskedFires) {
    FireApp app;
    const float rain = 1.0f / 1.2f + 1e-4f;
    app.world().resource_mut<sky::Weather>()->rain = rain;
    const eng::Entity a = app.tree({0, 0, 40});
    const eng::Entity b = app.tree({0, 0, 80});
    app.frames(1);
    for (int i = 0; i < 20; ++i) app.world().resource_mut<eng::Messages<common::Explosion>>()->write({{0, 0, 40}, 10.0f});
    app.frames(1);
    EXPECT_FALSE(app.burns(a));
    app.fires().ignite_at.push_back({0, 0, 80});
    app.frames(2);
    EXPECT_TRUE(app.burns(b));
    EXPECT_TRUE(app.fires().ignite_at.empty());

    // At rain 1/1.4 a blazing tree sets none of its close neighbours alight.
    FireApp wet;
    wet.world().resource_mut<sky::Weather>()->rain = 1.0f / 1.4f;
    wet.burning_tree({0, 0, 40});
    for (int i = 0; i < 6; ++i) wet.tree({2.0f * static_cast<float>(i) - 5.0f, 0, 43});
    wet.seconds(8.0f);
    EXPECT_EQ(wet.burning_count(), 1u);
    // Dry, they catch.
    FireApp dry;
    dry.burning_tree({0, 0, 40});
    for (int i = 0; i < 6; ++i) dry.tree({2.0f * static_cast<float>(i) - 5.0f, 0, 43}, 4);
    dry.seconds(8.0f);
    EXPECT_GT(dry.burning_count(), 1u);
}

TEST(FiresBurning, FiveTreesPayOnceAndTheHintShowsOnce) {
    FireApp app;
    for (int i = 0; i < 5; ++i) app.tree({static_cast<float>(i), 0, 30});
    app.frames(1);
    app.fires().ignite_at.push_back({2, 0, 30});
    app.frames(1);
    ASSERT_EQ(app.earned("WILDFIRE (OOPS)").size(), 1u);
    EXPECT_EQ(app.earned("WILDFIRE (OOPS)")[0].amount, 45);
    EXPECT_TRUE(app.earned("WILDFIRE (OOPS)")[0].chaos);
    // Another fire within the second pays nothing; the tree came later, the grid takes it in.
    app.tree({0, 0, 200});
    app.frames(1);
    app.fires().ignite_at.push_back({0, 0, 200});
    app.frames(1);
    EXPECT_EQ(app.earned("WILDFIRE (OOPS)").size(), 1u);
    std::size_t hints = 0;
    for (const common::Notify& n : app.collected<common::Notify>()) hints += n.text == fires::kHint;
    EXPECT_EQ(hints, 1u);
}

// A tree felled for good and another planted in the same frame leave the count as it was; the new
// one still catches fire.
TEST(FiresBurning, ATreePlantedAsAnotherGoesCanBurn) {
    FireApp app;
    const eng::Entity old = app.tree({0, 0, 30});
    app.tree({60, 0, 30});
    app.frames(1);
    app.world().despawn(old);
    const eng::Entity planted = app.tree({-80, 0, 30});
    app.frames(1);
    app.fires().ignite_at.push_back({-80, 0, 30});
    app.frames(1);
    EXPECT_TRUE(app.burns(planted));
}

// The start is announced once, but where the fire is stays known until the last tree is out.
TEST(FiresBurning, TheFirePointLastsWhileTheFireBurns) {
    FireApp app;
    const eng::Entity e = app.tree({5, 0, 30});
    app.frames(1);
    app.fires().ignite_at.push_back({5, 0, 30});
    app.frames(3);
    ASSERT_TRUE(app.burns(e));
    EXPECT_FALSE(app.fires().started_at) << "announced and taken";
    ASSERT_TRUE(app.fires().fire_point);
    EXPECT_EQ(*app.fires().fire_point, glm::vec3(5, 0, 30));
    EXPECT_EQ(app.fires().burning, 1u);
    app.world().get_mut<fires::Burning>(e)->fuel = 0.05f;
    app.frames(3);
    EXPECT_FALSE(app.burns(e));
    EXPECT_EQ(app.fires().burning, 0u);
    EXPECT_FALSE(app.fires().fire_point) << "out, and no updraft left";
}

// A tree lit in the frame the last tree of another fire goes out starts a fire of its own,
// and the point moves to it so the updraft stands over what burns; a tree the fire spread to
// carries the same fire on, and the point stays where it started.
TEST(FiresBurning, ATreeLitAsTheLastOfAFireGoesOutStartsAFireOfItsOwn) {
    FireApp app;
    const eng::Entity old = app.tree({5, 0, 30});
    const eng::Entity fresh = app.tree({5, 0, 200});
    app.frames(1);
    app.fires().ignite_at.push_back({5, 0, 30});
    app.frames(2);
    ASSERT_TRUE(app.burns(old));
    app.world().get_mut<fires::Burning>(old)->fuel = 0.05f;
    app.fires().ignite_at.push_back({5, 0, 200});
    app.frames(1);
    EXPECT_FALSE(app.burns(old));
    ASSERT_TRUE(app.burns(fresh));
    EXPECT_EQ(app.fires().burning, 1u);
    ASSERT_TRUE(app.fires().fire_point);
    EXPECT_EQ(*app.fires().fire_point, glm::vec3(5, 0, 200));
    app.frames(3);
    ASSERT_TRUE(app.fires().fire_point) << "kept while it burns";
    EXPECT_EQ(*app.fires().fire_point, glm::vec3(5, 0, 200));

    // Caught from a neighbour, as spreading sets it alight: the same fire burns on.
    const eng::Entity caught = app.burning_tree({8, 0, 200});
    app.world().get_mut<fires::Burning>(fresh)->fuel = 0.05f;
    app.frames(1);
    EXPECT_FALSE(app.burns(fresh));
    ASSERT_TRUE(app.burns(caught));
    ASSERT_TRUE(app.fires().fire_point);
    EXPECT_EQ(*app.fires().fire_point, glm::vec3(5, 0, 200));
}

TEST(FiresBurning, BurnedDownTreesCharAndFelledOnesNeverTopple) {
    FireApp app;
    const eng::Entity log = app.tree({0, 0, 20}, 0, true);
    app.world().insert(log, fires::Burning{1.0f, 0.2f, 99.0f, 0.0f, 99.0f});
    app.frames(4);
    EXPECT_TRUE(app.world().has<fires::Charred>(log));
    EXPECT_FALSE(app.burns(log));
    EXPECT_FALSE(app.world().has<eng::LinearVelocity>(log));
    EXPECT_EQ(app.world().get<eng::MeshMaterial3d<wind::WindMaterial>>(log)->material,
              app.fires().materials->charred_material);
    EXPECT_TRUE(app.earned("FIRE PUT OUT").empty()) << "burned out, not put out";
    // Charred trees never burn again.
    app.fires().ignite_at.push_back({0, 0, 20});
    app.frames(2);
    EXPECT_FALSE(app.burns(log));
}

TEST(FiresBurning, TheJetPutsOutAFireEarlyAndTheTreeStaysGreen) {
    FireApp app;
    const eng::Entity e = app.burning_tree({0, 0, 10}, {0.1f, 20.0f, 99.0f, 99.0f, 99.0f});
    vehicle_toys::WaterJet& jet = *app.world().resource_mut<vehicle_toys::WaterJet>();
    jet.active = true;
    jet.origin = {0, 3, 0};
    jet.direction = {0, 0, 1};
    app.frames(3);
    EXPECT_FALSE(app.burns(e));
    EXPECT_FALSE(app.world().has<fires::Charred>(e));
    EXPECT_EQ(app.world().get<eng::MeshMaterial3d<wind::WindMaterial>>(e)->material, test::prop_assets().tree_material);
    ASSERT_EQ(app.earned("FIRE PUT OUT").size(), 1u);
    EXPECT_EQ(app.earned("FIRE PUT OUT")[0].amount, 15);
    EXPECT_EQ(app.world().resource<economy::Stats>()->firesout, 1u);
    bool out_event = false;
    for (const common::GameEvent& ev : app.collected<common::GameEvent>())
        out_event |= std::holds_alternative<common::event::FireOut>(ev);
    EXPECT_TRUE(out_event);
}

TEST(FiresBurning, PutOutWithEightSecondsOfFuelLeftTheTreeStaysGreen) {
    struct Case {
        float fuel_left;  // when it goes out
        bool green;
    };
    for (const Case& c : {Case{8.0f, true}, Case{7.99f, false}, Case{12.0f, true}, Case{6.5f, false}}) {
        FireApp app;
        app.frames(1);
        const float dt = app.world().resource<eng::Time>()->delta_secs();
        const eng::Entity e = app.burning_tree({0, 0, 10}, {0.1f, 20.0f, 99.0f, 99.0f, 99.0f});
        vehicle_toys::WaterJet& jet = *app.world().resource_mut<vehicle_toys::WaterJet>();
        jet.active = true;
        jet.origin = {0, 3, 0};
        jet.direction = {0, 0, 1};
        app.frames(1);  // doused below going out; it goes out in the next frame's burn
        ASSERT_TRUE(app.burns(e));
        ASSERT_LE(app.world().get<fires::Burning>(e)->intensity, 0.02f);
        app.world().get_mut<fires::Burning>(e)->fuel = c.fuel_left + dt;
        app.frames(1);
        ASSERT_FALSE(app.burns(e)) << c.fuel_left;
        EXPECT_EQ(app.world().has<fires::Charred>(e), !c.green) << c.fuel_left;
        EXPECT_EQ(app.world().get<eng::MeshMaterial3d<wind::WindMaterial>>(e)->material,
                  c.green ? test::prop_assets().tree_material : app.fires().materials->charred_material)
            << c.fuel_left;
        EXPECT_EQ(app.earned("FIRE PUT OUT").size(), 1u) << "put out either way";
    }
}

TEST(FiresBurning, TheJetReachesFromOneToThirtyMetresAndSixThick) {
    const glm::vec3 o{0, 0, 0}, u{1, 0, 0};
    struct Case {
        glm::vec3 tree;
        bool reaches;
    };
    for (const Case& c : {Case{{0.5f, -3, 0}, false}, Case{{1.5f, -3, 0}, true}, Case{{30, -3, 0}, true},
                          Case{{31, -3, 5.95f}, false}, Case{{36.5f, -3, 0}, false}, Case{{10, -3, 5.9f}, true},
                          Case{{10, -3, 6.1f}, false}})
        EXPECT_EQ(fires::jet_reaches(o, u, c.tree), c.reaches) << c.tree.x << " " << c.tree.z;
}

// ---- the fire department ----

TEST(FiresDepartment, NearestUncoveredFireAndTheRoadStart) {
    const glm::vec3 player{0, 0, 0};
    EXPECT_FALSE(fires::nearest_uncovered_fire({{401, 0, 0}}, {}, player));
    EXPECT_EQ(fires::nearest_uncovered_fire({{300, 0, 0}, {100, 0, 0}}, {}, player), glm::vec3(100, 0, 0));
    EXPECT_EQ(fires::nearest_uncovered_fire({{300, 0, 0}, {100, 0, 0}}, {{130, 0, 0}}, player), glm::vec3(300, 0, 0));
    EXPECT_FALSE(fires::nearest_uncovered_fire({{100, 0, 0}}, {{160, 0, 0}}, player)) << "60 m is covered";
    EXPECT_TRUE(fires::nearest_uncovered_fire({{100, 0, 0}}, {{160.1f, 0, 0}}, player));
    struct Case {
        float fire_s, length, s, dir;
    };
    for (const Case& c : {Case{500, 1000, 280, 1}, Case{221, 1000, 5, 1}, Case{100, 1000, 320, -1},
                          Case{100, 200, 195, -1}})
        EXPECT_EQ(fires::truck_start(c.fire_s, c.length).s, c.s) << c.fire_s;
    std::vector<worldgen::Road> roads{test::road({{0, 0, 50}, {50, 0, 50}}), test::road({{0, 0, 90}, {100, 0, 90}})};
    EXPECT_EQ(fires::nearest_long_road(roads, {10, 0, 40})->road, 1u) << "50 m is too short";
}

TEST(FiresDepartment, ATruckComesAfterFifteenSecondsAndNoThird) {
    FireApp app(true);
    app.burning_tree({100, 0, 20});
    app.frames(1);
    while (app.fires().burn_time < 14.85f) app.frames(1);
    EXPECT_EQ(app.trucks(), 0u);
    app.seconds(0.3f);
    EXPECT_EQ(app.trucks(), 1u);
    std::size_t notices = 0;
    for (const common::Notify& n : app.collected<common::Notify>()) notices += n.text == fires::kTruckComing;
    EXPECT_EQ(notices, 1u);
    // The same fire gets no second truck; a fire 100 m on does; a third never comes.
    app.seconds(4.5f);
    EXPECT_EQ(app.trucks(), 1u);
    app.burning_tree({200, 0, 20});
    app.burning_tree({-200, 0, 20});
    app.seconds(9.0f);
    EXPECT_EQ(app.trucks(), 2u);
    app.world().query<const fires::FireCrew&, const npc::TrafficAi&>().each(
        [&](const fires::FireCrew& crew, const npc::TrafficAi& ai) {
            EXPECT_EQ(ai.cruise_speed, 13.0f);
            EXPECT_EQ(ai.honk_cooldown, 3.0f);
            EXPECT_TRUE(crew.on_road);
        });
}

TEST(FiresDepartment, NoTruckForFarFiresOrOnDuty) {
    for (const bool on_duty : {false, true}) {
        FireApp app(true);
        app.burning_tree(on_duty ? glm::vec3(100, 0, 20) : glm::vec3(0, 0, 410));
        app.fires().player_on_duty = on_duty;
        app.seconds(25.0f);
        EXPECT_EQ(app.trucks(), 0u) << on_duty;
    }
}

TEST(FiresDepartment, TakenTrucksQuitSilentlyAndStuckOnesGiveUp) {
    FireApp app;
    app.burning_tree({100, 0, 20});
    const auto truck = [&](float age) {
        fires::FireCrew crew;
        crew.fire = {100, 0, 20};
        crew.fire_s = 900;
        crew.age = age;
        vehicles::Vehicle v;
        v.controller = vehicles::kNonPlayer;
        v.half_extents = {1.2f, 1.4f, 4.0f};
        return app.world().spawn(crew, npc::TrafficAi{}, vehicles::VehicleInput{}, v, at({500, 1, 0}));
    };
    const eng::Entity taken = truck(0.0f);
    const eng::Entity stuck = truck(149.0f);
    app.world().get_mut<vehicles::Vehicle>(taken)->controller = vehicles::kPlayer;
    app.frames(2);
    EXPECT_FALSE(app.world().has<fires::FireCrew>(taken));
    EXPECT_TRUE(app.world().has<fires::FireCrew>(stuck));
    EXPECT_TRUE(app.world().get<vehicles::Vehicle>(stuck)->siren_on);
    app.seconds(1.2f);
    EXPECT_FALSE(app.world().has<fires::FireCrew>(stuck));
    EXPECT_FALSE(app.world().get<vehicles::Vehicle>(stuck)->siren_on);
    const std::string cant = chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Firefighter),
                                                    chatter::code(chatter::Topic::CantReach));
    std::size_t from_taken = 0, gave_up = 0;
    for (const npc::Say& s : app.collected<npc::Say>()) {
        from_taken += s.speaker == taken;
        gave_up += s.speaker == stuck && s.text == cant;
    }
    EXPECT_EQ(from_taken, 0u);
    EXPECT_EQ(gave_up, 1u);
}

TEST(FiresDepartment, CrewsSprayNearTheFireAndLeaveWhenItIsOut) {
    FireApp app;
    const eng::Entity fire = app.burning_tree({100, 0, 20}, {0.5f, 1000.0f, 99.0f, 99.0f, 99.0f});
    fires::FireCrew crew;
    crew.fire = {100, 0, 20};
    crew.fire_s = 900;
    vehicles::Vehicle v;
    v.controller = vehicles::kNonPlayer;
    v.half_extents = {1.2f, 1.4f, 4.0f};
    const eng::Entity truck = app.world().spawn(crew, npc::TrafficAi{}, vehicles::VehicleInput{}, v, at({100, 1, -10}));
    app.frames(1);
    ASSERT_TRUE(app.burns(fire));
    EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(truck)->handbrake);
    const float before = app.world().get<fires::Burning>(fire)->intensity;
    app.seconds(0.5f);
    ASSERT_TRUE(app.burns(fire));
    EXPECT_LT(app.world().get<fires::Burning>(fire)->intensity, before) << "it gains 0.22 a second, loses 0.6";
    app.seconds(20.0f);
    EXPECT_FALSE(app.burns(fire));
    EXPECT_FALSE(app.world().has<fires::FireCrew>(truck));
    EXPECT_TRUE(app.earned("FIRE PUT OUT").empty()) << "the crew's water earns the player nothing";
}

// ---- lights ----

TEST(FiresLights, FourLightsFollowTheNearestFiresWithinOneHundredSixtyMetres) {
    FireApp app;
    app.world().spawn(common::MainCamera{}, at({0, 0, 0}));
    std::vector<glm::vec3> spots{{10, 0, 0}, {20, 0, 0}, {30, 0, 0}, {40, 0, 0}, {50, 0, 0}};
    for (const glm::vec3& p : spots) app.burning_tree(p);
    app.frames(3);
    std::vector<glm::vec3> lit;
    app.world().query<const fires::FireLight&, const eng::PointLight&, const eng::Transform&>().each(
        [&](const fires::FireLight&, const eng::PointLight& l, const eng::Transform& t) {
            EXPECT_GT(l.intensity, 0.75f * 900000.0f - 1.0f);
            lit.push_back(t.translation - glm::vec3(0, 4, 0));
        });
    ASSERT_EQ(lit.size(), 4u);
    for (const glm::vec3& p : lit) EXPECT_NE(p, spots[4]) << "the farthest stays dark";

    FireApp far;
    far.world().spawn(common::MainCamera{}, at({0, 0, 0}));
    far.burning_tree({161, 0, 0});
    far.frames(3);
    far.world().query<const fires::FireLight&, const eng::PointLight&>().each(
        [&](const fires::FireLight&, const eng::PointLight& l) { EXPECT_EQ(l.intensity, 0.0f); });
}

}  // namespace
