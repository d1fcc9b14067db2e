// The park's life around the player: tipping the busker, crumbs for the pigeons, the ice
// cream stand, the dog walker's round, and the greenery along the plain towns' streets.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "economy/economy.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "park/park.h"
#include "park/systems.h"
#include "props/props.h"
#include "sky/sky.h"
#include "support/app.h"
#include "support/character_assets.h"
#include "support/layout.h"
#include "support/park_scene.h"
#include "support/person.h"
#include "support/roads.h"

namespace {

using namespace std::chrono_literals;

using Scene = test::ParkScene;

const glm::vec3 kAway{400.0f, 0.0f, 400.0f};  // far from the park: no park people

}  // namespace

TEST(ParkBusker, FiveDollarsAtTheHatWithinReach) {
    struct Case {
        const char* what;
        std::int64_t money;
        float distance;
        std::int64_t left;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"exactly five", 5, 2.5f, 0, {"-$5: A TIP FOR THE BUSKER"}},
        {"four", 4, 2.5f, 4, {"YOU CAN'T SPARE $5. THE BUSKER UNDERSTANDS."}},
        {"out of reach", 50, 2.6f, 50, {}},
    };
    for (const Case& c : cases) {
        Scene s(kAway, false);
        const eng::Entity busker = test::spawn_person(s.world(), kAway + glm::vec3(0, 1, -3)).root;
        s.world().spawn(park::BuskerHat{busker, 0.0f}, eng::Transform::from_translation(kAway + glm::vec3(c.distance, 0, 0)));
        s.app.update();
        s.stats().money = c.money;
        s.press_g();
        EXPECT_EQ(s.stats().money, c.left) << c.what;
        EXPECT_EQ(s.notices(), c.notices) << c.what;
        EXPECT_EQ(s.stats().tips, c.left == 0 ? 1u : 0u) << c.what;
        // Again within the second: the hat rests.
        s.stats().money = 50;
        s.press_g();
        EXPECT_TRUE(s.notices().empty()) << c.what;
    }
}

TEST(ParkBusker, ATipPostsOnSecondsThatThreeDivides) {
    for (const auto& [t, posts] : {std::pair{9.7f, 1u}, std::pair{10.2f, 0u}}) {
        Scene s(kAway, false, 100ms);
        const eng::Entity busker = test::spawn_person(s.world(), kAway + glm::vec3(0, 1, -3)).root;
        s.world().spawn(park::BuskerHat{busker, 0.0f}, eng::Transform::from_translation(kAway + glm::vec3(1, 0, 0)));
        s.run_until(t);
        s.press_g();
        EXPECT_EQ(s.app.collected<feed::Post>().size(), posts) << t;
    }
}

TEST(ParkBusker, TheGuitarHangsBelowHimAndShowsOnlyWhileHePlays) {
    Scene s(kAway, false);
    const eng::Entity busker = test::spawn_person(s.world(), kAway + glm::vec3(0, 1, -3), 0.7f).root;
    const eng::Entity guitar = s.world().spawn(park::BuskerGuitar{busker}, eng::Transform{});
    for (const auto& [weight, scale] : {std::pair{0.5f, 0.001f}, std::pair{0.51f, 1.0f}}) {
        characters::Character* c = s.world().get_mut<characters::Character>(busker);
        c->pose_weight = weight;
        c->target_yaw = 2.0f;  // his facing, not his body, turns the guitar
        c->yaw = 0.7f;
        s.app.frames(2);
        const eng::Transform* t = s.world().get<eng::Transform>(guitar);
        EXPECT_NEAR(t->scale.x, scale, 1e-6f) << weight;
        EXPECT_NEAR(t->translation.y, 1.0f - 0.83f, 1e-4f);
        const float yaw = 2.0f * std::atan2(t->rotation.y, t->rotation.w);
        EXPECT_NEAR(yaw, s.world().get<characters::Character>(busker)->yaw, 1e-3f);
    }
}

namespace {

// Twelve pigeons round `centre`, 1 to 5 m off, with their homes there too.
void flock(Scene& s, glm::vec3 centre, float off = 3.0f, float crumbs = 0.0f) {
    for (int i = 0; i < 12; ++i) {
        const float a = float(i) * 0.52f;
        const glm::vec3 at = centre + off * glm::vec3(std::cos(a), 0.0f, std::sin(a));
        park::Pigeon p;
        p.home = at;
        p.crumb_time = crumbs;
        s.world().spawn(p, eng::Transform::from_translation(at));
    }
}

std::vector<float> crumb_times(Scene& s) {
    std::vector<float> out;
    for (const park::Pigeon& p : s.world().query<const park::Pigeon&>()) out.push_back(p.crumb_time);
    return out;
}

}  // namespace

TEST(ParkCrumbs, GScattersCrumbsOnlyWhereItMeansNothingElse) {
    enum class Beside { Nothing, Bench, Bin, Interactable, Pedestrian, Hat, FarFlock };
    struct Case {
        Beside beside;
        bool fed;
    };
    for (const Case& c : {Case{Beside::Nothing, true}, Case{Beside::Bench, false}, Case{Beside::Bin, true},
                          Case{Beside::Interactable, false}, Case{Beside::Pedestrian, false}, Case{Beside::Hat, false},
                          Case{Beside::FarFlock, false}}) {
        Scene s(kAway, false);
        flock(s, kAway, c.beside == Beside::FarFlock ? 8.0f : 3.0f);
        const glm::vec3 next = kAway + glm::vec3(0.0f, 0.0f, 2.0f);
        switch (c.beside) {
            case Beside::Bench: s.world().spawn(props::StreetProp{3}, eng::Transform::from_translation(next)); break;
            case Beside::Bin: s.world().spawn(props::StreetProp{4}, eng::Transform::from_translation(next)); break;
            case Beside::Interactable:
                s.world().spawn(common::Interactable{}, eng::Transform::from_translation(next + glm::vec3(0, 0, 0.7f)));
                break;
            case Beside::Pedestrian:
                s.world().spawn(npc::Pedestrian{}, eng::Transform::from_translation(next + glm::vec3(0, 0, 1.1f)));
                break;
            case Beside::Hat:
                s.world().spawn(park::BuskerHat{}, eng::Transform::from_translation(next + glm::vec3(0, 0, 0.5f)));
                break;
            default: break;
        }
        s.app.update();
        s.press_g();
        const std::vector<float> times = crumb_times(s);
        EXPECT_EQ(std::count(times.begin(), times.end(), 20.0f), c.fed ? 12 : 0) << int(c.beside);
        EXPECT_EQ(s.app.collected<common::SpawnFx>().size(), c.fed ? 1u : 0u) << int(c.beside);
    }
}

TEST(ParkCrumbs, TheNoticeCountsEveryPigeonOnceAndCrumbsNeverShorten) {
    Scene s(kAway, false);
    flock(s, kAway, 3.0f, 0.0f);
    // One of them already follows crumbs for longer.
    for (park::Pigeon& p : s.world().query<park::Pigeon&>()) {
        p.crumb_time = 25.0f;
        break;
    }
    s.press_g();
    EXPECT_EQ(s.notices(), std::vector<std::string>{"You scatter some crumbs. 12 pigeons are your best friends now. "
                                                    "For about twenty seconds."});
    const std::vector<float> times = crumb_times(s);
    EXPECT_EQ(std::count(times.begin(), times.end(), 25.0f), 1);
    EXPECT_EQ(s.app.collected<common::PlaySfx>().at(0).sound, common::Sfx::Pop);
    EXPECT_EQ(s.app.collected<common::SpawnFx>().at(0).kind, common::FxKind::Debris);
    s.press_g();
    EXPECT_TRUE(s.notices().empty()) << "the second feeding by hand says nothing";
    EXPECT_EQ(s.app.collected<common::SpawnFx>().size(), 2u);
}

TEST(ParkCrumbs, OnABenchTheyComeAtOnceThenEverySixSeconds) {
    Scene s(kAway, false);
    flock(s, kAway, 3.0f, 15.0f);
    const eng::Entity bench = s.world().spawn(props::StreetProp{3}, eng::Transform::from_translation(kAway));
    s.world().insert(s.body, park::Seated{bench, kAway, 0.0f, 0.0f});
    s.app.update();
    EXPECT_EQ(s.app.collected<common::SpawnFx>().size(), 1u);
    std::vector<float> times = crumb_times(s);
    EXPECT_EQ(std::count(times.begin(), times.end(), 15.0f), 12) << "a crumb time of 15 stays above 12";
    s.app.frames(int(5.9f / 0.016f));
    EXPECT_EQ(s.app.collected<common::SpawnFx>().size(), 1u);
    s.app.frames(10);
    EXPECT_EQ(s.app.collected<common::SpawnFx>().size(), 2u);
    EXPECT_TRUE(s.notices().empty());
}

TEST(ParkIceCream, PricesLinesAndRemarks) {
    // The price answers of a vendor who knows the player, as the fame reaction gives them.
    const culture::PriceReaction free = [](std::int64_t, const economy::Stats&, float) {
        return culture::PriceAnswer{0, std::string("\"On the house. For our Local Legend.\"")};
    };
    const culture::PriceReaction doubled = [](std::int64_t p, const economy::Stats&, float) {
        return culture::PriceAnswer{2 * p, std::string("\"For you? Double.\"")};
    };
    struct Case {
        const char* what;
        culture::PriceReaction react;
        std::int64_t money, left;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {"free, with nothing in hand", free, 0, 0,
         {"An ice cream ($0). Vanilla. It's always vanilla. It's already dripping on your shoe.",
          "\"On the house. For our Local Legend.\""}},
        {"free, in debt", free, -10, -10,
         {"An ice cream ($0). Vanilla. It's always vanilla. It's already dripping on your shoe.",
          "\"On the house. For our Local Legend.\""}},
        {"doubled, one short", doubled, 3, 3,
         {"An ice cream is $4. You've got $3. The vendor looks at you like a sad puppy looks at a sausage."}},
        {"in debt", culture::table_price, -10, -10,
         {"An ice cream is $2. You've got $0. The vendor looks at you like a sad puppy looks at a sausage."}},
        {"the table price", culture::table_price, 5, 3,
         {"An ice cream ($2). Vanilla. It's always vanilla. It's already dripping on your shoe."}},
    };
    for (const Case& c : cases) {
        economy::Stats stats;
        stats.money = c.money;
        std::uint64_t sold = 0;
        const park::IceCreamSale sale = park::sell_one_ice_cream(stats, sold, 0.1f, c.react);
        EXPECT_EQ(sale.notices, c.notices) << c.what;
        EXPECT_EQ(stats.money, c.left) << c.what;
        EXPECT_EQ(sold, sale.paid ? 1u : 0u) << c.what;
    }
    // The lines come in turn: the fifth is the first again.
    economy::Stats stats;
    std::uint64_t sold = 0;
    std::vector<std::string> firsts;
    for (int i = 0; i < 5; ++i) firsts.push_back(park::sell_one_ice_cream(stats, sold, 0.1f, culture::table_price).notices[0]);
    EXPECT_EQ(firsts[4], firsts[0]);
    EXPECT_NE(firsts[1], firsts[0]);
    EXPECT_EQ(stats.money, 240);
}

TEST(ParkIceCream, GAtTheStandBuysWithAStampAndNothingFromFarther) {
    for (const auto& [d, bought] : {std::pair{2.79f, true}, std::pair{2.8f, false}}) {
        Scene s({0.0f, 0.0f, 0.0f}, false);
        s.world().spawn(park::IceCreamStand{}, eng::Transform::from_translation({d, 0, 0}));
        s.app.update();
        s.press_g();
        EXPECT_EQ(s.stats().money, bought ? 248 : 250) << d;
        EXPECT_EQ(s.app.collected<feedback::Stamp>().size(), bought ? 1u : 0u) << d;
        if (bought) {
            EXPECT_EQ(s.app.collected<feedback::Stamp>()[0].text, "YUM!");
        }
    }
}

// The playtime whose roll the vendor makes falls below the giveaway chance of 0.35, or not.
float playtime_rolling(bool lucky) {
    for (int i = 1;; ++i)
        if ((park::ice_cream_roll(float(i)) < 0.35f) == lucky) return float(i);
}

TEST(ParkIceCream, AFamousFaceIsKnownAtTheStand) {
    struct Case {
        const char* who;
        float fame, standing;
        bool lucky;
        std::int64_t paid;
        bool remark;
    };
    for (const Case& c : {Case{"a nobody on a lucky roll", 3.0f, 80.0f, true, 2, false},
                          Case{"a hero on a lucky roll", 30.0f, 50.0f, true, 0, true},
                          Case{"a hero on an ordinary roll", 30.0f, 50.0f, false, 2, false},
                          Case{"a menace", 30.0f, -50.0f, false, 4, true}}) {
        SCOPED_TRACE(c.who);
        Scene s({0.0f, 0.0f, 0.0f}, false);
        s.world().spawn(park::IceCreamStand{}, eng::Transform::from_translation({1.0f, 0, 0}));
        s.app.update();
        s.stats().fame = c.fame;
        s.stats().standing = c.standing;
        s.stats().playtime = playtime_rolling(c.lucky);
        s.notices();
        s.press_g();
        EXPECT_EQ(s.stats().money, 250 - c.paid);
        const std::vector<std::string> said = s.notices();
        ASSERT_EQ(said.size(), c.remark ? 2u : 1u);
        EXPECT_NE(said[0].find(fmt::format("(${})", c.paid)), std::string::npos) << said[0];
    }
}

TEST(ParkDog, TheCircuitGoesRoundTheCornersInOrder) {
    struct Case {
        float q;
        glm::vec2 uv;
    };
    for (const Case& c : {Case{51.9f, {17.3f, 0.0f}}, Case{50.7f, {17.3f, -1.2f}}, Case{-1.0f, {-17.3f, -16.3f}},
                          Case{0.0f, {-17.3f, -17.3f}}, Case{34.6f, {17.3f, -17.3f}}, Case{-34.6f, {-17.3f, 17.3f}},
                          Case{-69.2f, {17.3f, 17.3f}}, Case{138.4f + 51.9f, {17.3f, 0.0f}}}) {
        const glm::vec2 p = park::circuit_point(c.q);
        EXPECT_NEAR(p.x, c.uv.x, 2e-3f) << c.q;
        EXPECT_NEAR(p.y, c.uv.y, 2e-3f) << c.q;
    }
    // Walking down from 51.9, the corners come (17.3, -17.3), (-17.3, -17.3), (-17.3, 17.3), (17.3, 17.3).
    std::vector<glm::vec2> corners;
    for (float q = 51.9f; q > 51.9f - 138.4f; q -= 0.1f) {
        const glm::vec2 p = park::circuit_point(q);
        if (std::fabs(std::fabs(p.x) - 17.3f) < 0.06f && std::fabs(std::fabs(p.y) - 17.3f) < 0.06f &&
            (corners.empty() || glm::distance(corners.back(), p) > 1.0f))
            corners.push_back(glm::round(p * 10.0f) / 10.0f);
    }
    EXPECT_EQ(corners, (std::vector<glm::vec2>{{17.3f, -17.3f}, {-17.3f, -17.3f}, {-17.3f, 17.3f}, {17.3f, 17.3f}}));
}

TEST(ParkDog, StopsComeNineSecondsInThenTenToNineteenApart) {
    park::DogWalker w;
    const float dt = 0.1f;
    std::vector<float> starts;
    bool was = false;
    float stopped_for = 0.0f;
    for (int i = 1; i <= 600; ++i) {
        const float t = float(i) * dt;
        const bool now = park::tick_walker(w, dt, t);
        if (now && !was) starts.push_back(t);
        if (now && starts.size() == 1) stopped_for += dt;
        was = now;
    }
    ASSERT_GE(starts.size(), 3u);
    EXPECT_NEAR(starts[0], 9.0f, 0.11f);
    EXPECT_NEAR(stopped_for, 2.5f, 0.11f);
    for (std::size_t i = 1; i < starts.size(); ++i) {
        EXPECT_GE(starts[i] - starts[i - 1], 10.0f - 0.11f);
        EXPECT_LE(starts[i] - starts[i - 1], 19.0f + 0.11f);
    }
}

TEST(ParkDog, TheLeadReachesFromHandToCollar) {
    struct Case {
        glm::vec3 hand, collar;
        float length;
    };
    for (const Case& c : {Case{{0, 1, 0}, {0.3f, 0.4f, 0.2f}, 0.0f}, Case{{0, 1, 0}, {0, 0.2f, 0}, 0.8f},
                          Case{{0, 1, 0}, {0, 1.5f, 0}, 0.5f}, Case{{0, 1, 0}, {0, 1, 0}, 0.05f}}) {
        const park::LeadPose pose = park::lead_pose(c.hand, c.collar);
        const float span = std::max(glm::distance(c.hand, c.collar), 0.05f);
        EXPECT_NEAR(pose.scale.y, span, 1e-5f);
        if (glm::distance(c.hand, c.collar) > 0.0f) {
            const glm::vec3 tip = c.hand + pose.rotation * glm::vec3(0.0f, pose.scale.y, 0.0f);
            EXPECT_NEAR(glm::distance(tip, c.collar), 0.0f, 1e-4f);
        } else {
            EXPECT_NEAR(pose.rotation.w, 1.0f, 1e-6f) << "a lead with no length points up";
        }
    }
}

TEST(ParkDog, ItBarksOncePerNineSecondsAtAPlayerOnFootOnly) {
    // Beside the dog's spawn place at the park point (17.3, 0).
    const glm::vec3 by_dog{22.0f + 17.3f, 1.0f, 22.0f + 1.5f};
    {
        Scene s(by_dog);
        s.app.frames(2);
        ASSERT_EQ(s.world().query<const park::Dog&>().count(), 1u);
        s.app.frames(300);
        EXPECT_EQ(s.said("WOEF!"), 1u);
        s.app.frames(300);
        EXPECT_EQ(s.said("WOEF!"), 2u);
    }
    Scene s(by_dog);
    const eng::Entity car = s.world().spawn(eng::Transform::from_translation(by_dog));
    s.world().resource_mut<player::PlayerState>()->vehicle = car;
    s.app.frames(100);
    EXPECT_EQ(s.world().query<const park::Dog&>().count(), 1u) << "the car brings the walker all the same";
    EXPECT_EQ(s.said("WOEF!"), 0u);
}

TEST(ParkDog, AKnockedDownWalkerStandsStillAndTheDogFollowsHisBody) {
    Scene s({22.0f + 17.3f, 1.0f, 22.0f + 30.0f});
    s.app.frames(3);
    auto walkers = s.world().query<eng::Entity, const park::DogWalker&>();
    ASSERT_EQ(walkers.count(), 1u);
    eng::Entity walker;
    for (auto [e, w] : walkers) walker = e, (void)w;
    s.world().insert(walker, characters::Ragdoll{30.0f}, eng::LinearVelocity{});
    const float route = s.world().get<park::DogWalker>(walker)->route;
    const glm::vec3 fallen = s.world().get<eng::Transform>(walker)->translation + glm::vec3(5.0f, 0.0f, 0.0f);
    s.world().get_mut<eng::Transform>(walker)->translation = fallen;
    s.app.frames(200);
    EXPECT_EQ(s.world().get<park::DogWalker>(walker)->route, route);
    EXPECT_EQ(s.world().get<eng::LinearVelocity>(walker)->value, glm::vec3(0.0f));
    const eng::Entity dog = s.world().get<park::DogWalker>(walker)->dog;
    const glm::vec3 d = s.world().get<eng::Transform>(dog)->translation;
    EXPECT_LT(std::hypot(d.x - fallen.x, d.z - fallen.z), 1.0f);
}

namespace {

worldgen::Town plain_town(worldgen::TownKind kind = worldgen::TownKind::Town, std::uint8_t culture = 0) {
    worldgen::Town t;
    t.name = "Snorebury";
    t.radius = 120.0f;
    t.kind = kind;
    t.culture = culture;
    return t;
}

worldgen::IslandLayout with_street(float length, worldgen::Town town = plain_town(), float z = 0.0f) {
    worldgen::IslandLayout l = test::flat_layout(16, 16, 0.0f);
    l.seed = 1337;
    l.towns.push_back(town);
    worldgen::Road r = test::road({{-60.0f, 0.0f, z}, {-60.0f + length, 0.0f, z}}, 4.0f, true);
    r.from = 0;
    l.roads.push_back(r);
    return l;
}

}  // namespace

TEST(StreetGreenery, WhichStreetsGetTreesAndTubs) {
    struct Case {
        const char* what;
        worldgen::IslandLayout layout;
        std::size_t variants;
        bool any;
    };
    const Case cases[] = {
        {"26 m: the first spot at 22 m needs 4 m to spare", with_street(26.0f), 1, false},
        {"26.5 m", with_street(26.5f), 1, true},
        {"no kind-1 tree", with_street(100.0f), 0, false},
        {"a Dutch village", with_street(100.0f, plain_town(worldgen::TownKind::Town, 3)), 1, false},
        {"a village", with_street(100.0f, plain_town(worldgen::TownKind::Village)), 1, false},
        {"the city", with_street(100.0f, plain_town(worldgen::TownKind::Capital)), 1, true},
    };
    for (const Case& c : cases) {
        const park::StreetGreenery plan = park::plan_street_greenery(c.layout, c.variants);
        EXPECT_EQ(!plan.spots.empty(), c.any) << c.what;
        EXPECT_EQ(plan.spots.size(), std::size_t(plan.trees + plan.tubs)) << c.what;
    }
}

TEST(StreetGreenery, NoneInsideTheParksSquare) {
    // A city street along z = 22 past the park centre (22, 22).
    const park::StreetGreenery plan =
        park::plan_street_greenery(with_street(160.0f, plain_town(worldgen::TownKind::Capital), 22.0f), 1);
    ASSERT_FALSE(plan.spots.empty());
    for (const park::GreenSpot& s : plan.spots)
        EXPECT_FALSE(std::fabs(s.at.x - 22.0f) < 17.5f && std::fabs(s.at.z - 22.0f) < 17.5f) << s.at.x;
}

TEST(StreetGreenery, TheSameSeedGivesTheSamePlacesAndALotOnOneSideLeavesTheOther) {
    const worldgen::IslandLayout l = with_street(200.0f);
    const park::StreetGreenery a = park::plan_street_greenery(l, 3), b = park::plan_street_greenery(l, 3);
    ASSERT_EQ(a.spots.size(), b.spots.size());
    ASSERT_GE(a.spots.size(), 10u);
    for (std::size_t i = 0; i < a.spots.size(); ++i) {
        EXPECT_EQ(a.spots[i].at, b.spots[i].at);
        EXPECT_EQ(a.spots[i].tub, b.spots[i].tub);
        EXPECT_EQ(a.spots[i].yaw, b.spots[i].yaw);
        EXPECT_EQ(a.spots[i].variant, b.spots[i].variant);
        EXPECT_EQ(a.spots[i].scale, b.spots[i].scale);
    }
    // Street trees number from 2,950,001 in placement order.
    std::uint32_t id = 2'950'001;
    for (const park::GreenSpot& s : a.spots)
        if (!s.tub) {
            EXPECT_EQ(s.id, id++);
        }

    // A lot over the +z side at x = 6 (44 m along) takes that spot only.
    worldgen::IslandLayout blocked = l;
    worldgen::Lot lot;
    lot.centre = {-60.0f + 44.0f, 6.7f};
    lot.size = {4.0f, 4.0f};
    blocked.lots.push_back(lot);
    const park::StreetGreenery c = park::plan_street_greenery(blocked, 3);
    EXPECT_EQ(c.spots.size() + 1, a.spots.size());
    std::vector<glm::vec3> left_a, left_c;
    for (const park::GreenSpot& s : a.spots)
        if (s.at.z < 0.0f) left_a.push_back(s.at);
    for (const park::GreenSpot& s : c.spots)
        if (s.at.z < 0.0f) left_c.push_back(s.at);
    EXPECT_EQ(left_a, left_c);
}
