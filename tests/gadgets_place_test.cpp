// Putting the gadgets up: how many a town gets, how far apart, which stop when shelters do
// not fit, the seed's draws, the bus sign's language and the wait before anything stands.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/log.h"
#include "gadgets/gadgets.h"
#include "props/props.h"
#include "support/app.h"
#include "support/layout.h"

namespace {

using gadgets::GadgetKind;
using gadgets::GadgetPlan;

// A flat village of `radius` round the origin, its main street along x with pavements.
worldgen::IslandLayout village(float radius, std::uint8_t culture = 3) {
    worldgen::IslandLayout l = test::flat_layout(1025, 1025, 2.0f);
    l.seed = 1337;
    worldgen::Town town;
    town.name = "Dorvelhuizen";
    town.radius = radius;
    town.base_height = 2.0f;
    town.culture = culture;
    l.towns.push_back(town);
    worldgen::Road road;
    for (int i = 0; i <= 50; ++i) {
        road.points.push_back({-100.0f + 4.0f * float(i), 2.0f, 0.0f});
        road.lengths.push_back(4.0f * float(i));
    }
    road.from = 0;
    road.to = 0;
    road.half_width = 3.0f;
    road.has_pavement = 1;
    l.roads.push_back(road);
    return l;
}

const gadgets::BoxBlocked kNothingInTheWay = [](glm::vec3, glm::vec3, glm::quat) { return false; };

std::size_t count(const GadgetPlan& plan, GadgetKind kind) {
    std::size_t n = 0;
    for (const gadgets::PlannedGadget& g : plan.gadgets) n += g.kind == kind;
    return n;
}

float apart(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

}  // namespace

TEST(GadgetsPlace, TownsAbove90MetresGetTheLargerCounts) {
    struct Case {
        float radius;
        std::size_t booths, machines, stops;
    };
    for (const Case& c : {Case{90.0f, 1, 2, 1}, Case{90.5f, 2, 3, 2}}) {
        const GadgetPlan plan = gadgets::plan_street_gadgets(village(c.radius), kNothingInTheWay);
        EXPECT_EQ(plan.booths, c.booths) << c.radius;
        EXPECT_EQ(plan.machines, c.machines) << c.radius;
        EXPECT_EQ(plan.stops, c.stops) << c.radius;
        EXPECT_EQ(count(plan, GadgetKind::Booth), c.booths);
        EXPECT_EQ(count(plan, GadgetKind::Shelter), c.stops) << "shelters fit on an open pavement";
    }
}

TEST(GadgetsPlace, GadgetsStandApartAndFaceTheRoad) {
    // Two streets, so the six machines and booths crowd one village.
    worldgen::IslandLayout l = village(140.0f);
    worldgen::Road cross = l.roads[0];
    for (glm::vec3& p : cross.points) p = {0.0f, 2.0f, p.x};
    l.roads.push_back(cross);
    const GadgetPlan plan = gadgets::plan_street_gadgets(l, kNothingInTheWay);
    ASSERT_EQ(plan.gadgets.size(), 2u + 3u + 2u);
    for (std::size_t i = 0; i < plan.gadgets.size(); ++i) {
        const gadgets::PlannedGadget& g = plan.gadgets[i];
        const bool stop = g.kind == GadgetKind::Shelter || g.kind == GadgetKind::SignStop;
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(apart(g.position, plan.gadgets[j].position), stop ? 6.0f : 2.6f) << i << " " << j;
        if (stop) continue;
        // Its front (local -z) looks back at its street: 4.5 m off one centre line.
        const glm::vec3 front = glm::angleAxis(g.yaw, glm::vec3(0, 1, 0)) * glm::vec3(0, 0, -1);
        const bool by_first = std::abs(std::abs(g.position.z) - 4.5f) < 1e-3f;
        const float towards = by_first ? -g.position.z * front.z : -g.position.x * front.x;
        EXPECT_GT(towards, 0.0f) << i;
    }
}

TEST(GadgetsPlace, ShelterlessStopsComeFromThe61stAttemptAndEachAttemptTakesThreeDraws) {
    // Nothing roomier than a sign fits anywhere: every booth, machine and shelter is refused.
    const gadgets::BoxBlocked roomy = [](glm::vec3 size, glm::vec3, glm::quat) { return size.x > 1.0f; };
    const GadgetPlan plan = gadgets::plan_street_gadgets(village(90.0f), roomy);
    ASSERT_EQ(plan.gadgets.size(), 1u);
    EXPECT_EQ(plan.gadgets[0].kind, GadgetKind::SignStop);
    EXPECT_EQ(plan.draws, 2u * 40u * 3u + 60u * 3u + 3u) << "40 tries of each kind, 60 shelters, then the sign";

    const GadgetPlan free = gadgets::plan_street_gadgets(village(90.0f), kNothingInTheWay);
    ASSERT_EQ(free.gadgets.size(), 4u);
    EXPECT_EQ(free.draws, 3u + 2u * 4u + 3u) << "a machine that stands takes a fourth for its colour";
    EXPECT_EQ(gadgets::plan_street_gadgets(village(90.0f), kNothingInTheWay).gadgets[1].position,
              free.gadgets[1].position)
        << "the same seed puts it in the same place";
}

TEST(GadgetsPlace, StopsProbeThreeDepthsOnTheirRow) {
    std::vector<glm::vec3> points;
    gadgets::shelter_probe_points({}, glm::vec3(0.0f), {1, 0, 0}, {0, 0, 1}, points);
    EXPECT_TRUE(points.empty());
    gadgets::shelter_probe_points(gadgets::kLongRow, {10, 1, 0}, {1, 0, 0}, {0, 0, 1}, points);
    ASSERT_EQ(points.size(), 15u);
    EXPECT_EQ(points[0], glm::vec3(10.0f - 2.6f, 1.0f, -0.1f));
    EXPECT_EQ(points[2], glm::vec3(10.0f - 2.6f, 1.0f, -2.6f));
    EXPECT_EQ(points[7], glm::vec3(10.0f, 1.0f, -1.4f));
    points.clear();
    gadgets::shelter_probe_pairs(gadgets::kShortRow, glm::vec3(0.0f), {1, 0, 0}, {0, 0, 1}, points);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[3], glm::vec3(2.6f, 0.0f, -2.9f));
}

TEST(GadgetsPlace, TheBusSignSpeaksTheTownsLanguage) {
    struct Case {
        std::uint8_t culture;
        std::vector<std::string> lines;
    };
    for (const Case& c : {Case{0, {"BUS", "STOP"}}, Case{1, {"BUS"}}, Case{2, {"FERMATA"}}, Case{3, {"BUSHALTE"}},
                          Case{4, {"PARADA"}}, Case{5, {"BUS", "STOP"}}, Case{6, {"BUS", "STOP"}}, Case{7, {"BUSS"}},
                          Case{8, {"H"}}, Case{9, {"BUS", "STOP"}}})
        EXPECT_EQ(gadgets::bus_sign_lines(c.culture), c.lines) << int(c.culture);
    // The letters make the sign: eight of them outweigh the lone H of a round Alpine sign.
    const std::size_t dutch = gadgets::build_bus_stop_mesh(3, false).positions.size();
    const std::size_t alpine = gadgets::build_bus_stop_mesh(8, false).positions.size();
    EXPECT_GT(dutch, alpine);
    EXPECT_GT(gadgets::build_bus_stop_mesh(3, true).positions.size(), dutch) << "the shelter adds its posts and panes";
}

// Street furniture far from the player keeps its body stowed; the gadgets still see it. Where
// the first booth would stand, a lamp with no body in the physics world sends it elsewhere.
TEST(GadgetsPlace, AStowedLampKeepsItsSpot) {
    const GadgetPlan free = gadgets::plan_street_gadgets(village(90.0f), kNothingInTheWay);
    ASSERT_FALSE(free.gadgets.empty());
    const glm::vec3 spot = free.gadgets[0].position;
    for (const bool lamp : {false, true}) {
        test::HeadlessApp app(std::chrono::milliseconds(100));
        app.in_state(common::AppState::Playing).with_shared_messages();
        app.init_resource<eng::Assets<eng::Mesh>>();
        app.init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<economy::Stats>();
        app.add_message<economy::Earn>().add_message<npc::Say>().add_message<feedback::Stamp>();
        app.add_message<wardrobe::WardrobeRequest>();
        app.insert_resource(village(90.0f));
        app.add_plugins(gadgets::GadgetsPlugin{});
        if (lamp)
            app.world().spawn(props::StreetProp{0}, eng::Transform::from_translation(spot + glm::vec3(0.3f, 0.0f, 0.0f)),
                              props::StreetBody{eng::Collider::cylinder(0.1f, 5.6f), eng::RigidBody::Static});
        app.frames(20);
        bool there = false;
        for (auto [name, t] : app.world().query<const eng::Name&, const eng::Transform&>())
            if (name.text == "Phone Booth" || name.text == "Vending Machine" || name.text == "Bus stop")
                there |= apart(t.translation, spot) < 0.01f;
        EXPECT_EQ(there, !lamp) << (lamp ? "a stowed lamp on the spot" : "nothing in the way");
    }
}

TEST(GadgetsPlace, NothingStandsAndNoSodaSellsBeforeOneAndAHalfSeconds) {
    eng::LogCapture log;
    test::HeadlessApp app(std::chrono::milliseconds(100));
    app.in_state(common::AppState::Playing).with_shared_messages();
    app.init_resource<eng::Assets<eng::Mesh>>();
    app.init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<economy::Stats>();
    app.add_message<economy::Earn>();
    app.add_message<npc::Say>();
    app.add_message<feedback::Stamp>();
    app.add_message<wardrobe::WardrobeRequest>();
    app.insert_resource(village(90.0f));
    app.add_plugins(gadgets::GadgetsPlugin{});
    const auto booths = [&] {
        std::size_t n = 0;
        for (const auto& b : app.world().query<const gadgets::PhoneBooth&>()) n += b.ring == 0.0f;
        return n;
    };
    app.frames(14);
    EXPECT_EQ(booths(), 0u);
    EXPECT_FALSE(app.world().resource<gadgets::GadgetState>()->soda_mesh);
    app.frames(2);
    EXPECT_EQ(booths(), 1u);
    EXPECT_TRUE(app.world().resource<gadgets::GadgetState>()->soda_mesh);
    std::size_t machines = 0, stops = 0;
    for (const auto& n : app.world().query<const eng::Name&>()) {
        machines += n.text == "Vending Machine";
        stops += n.text == "Bus stop";
    }
    EXPECT_EQ(machines, 2u);
    EXPECT_EQ(stops, 1u);
    bool logged = false;
    for (const eng::LogRecord& r : log.records())
        logged |= r.text == "Placed 1 phone booths, 2 vending machines and 1 bus stops";
    EXPECT_TRUE(logged);
    app.frames(20);
    std::size_t again = 0;
    for (const auto& n : app.world().query<const eng::Name&>()) again += n.text == "Phone Booth";
    EXPECT_EQ(again, 1u) << "placed once";
}
