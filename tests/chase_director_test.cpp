// The pursuit director: sight, fading, giving up, arrest and escape.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <limits>
#include <string>

#include "characters/ragdoll.h"
#include "chase/chase.h"
#include "chatter/chatter.h"
#include "police_state/police_state.h"
#include "support/chase_world.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace {

using vehicles::VehicleKind;

// Frames until the whole level falls below `level`; the seconds it took, or -1 after `limit`.
float seconds_until_below(test::ChaseWorld& app, float level, float limit) {
    for (int i = 1; i <= static_cast<int>(limit / 0.016f); ++i) {
        app.frames(1);
        if (app.wanted().stars < level) return static_cast<float>(i) * 0.016f;
    }
    return -1.0f;
}

}  // namespace

TEST(ChaseDirector, HiddenInATunnelOneStarEscapes) {
    test::DifficultyFor middle(1);
    test::ChaseWorld app;
    app.walk(glm::vec3(0.0f));
    app.slab(glm::vec3(0.0f, 6.0f, 0.0f), glm::vec3(6.0f, 0.5f, 40.0f));  // the tunnel's roof
    const eng::Entity police = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 30.0f));
    app.wanted().stars = 1.0f;

    // Out of sight beyond 16 m, counted 1.6 times as fast: (7 + 2) / 1.6 s.
    EXPECT_NEAR(seconds_until_below(app, 1.0f, 8.0f), 9.0f / 1.6f, 0.04f);
    EXPECT_EQ(app.wanted().stars, 0.0f);
    EXPECT_EQ(app.wanted().grace, 8.0f);
    EXPECT_STREQ(app.wanted().hidden_by, "UNDER COVER");
    ASSERT_EQ(app.collected<economy::Earn>().size(), 1u);
    EXPECT_EQ(app.collected<economy::Earn>()[0].reason, "GOT AWAY (1 STAR)");
    EXPECT_EQ(app.collected<economy::Earn>()[0].amount, 60);
    EXPECT_FALSE(app.collected<economy::Earn>()[0].at);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "ESCAPED!");
    ASSERT_EQ(app.events<common::event::GotAway>().size(), 1u);
    EXPECT_EQ(app.events<common::event::GotAway>()[0].level, 1);
    EXPECT_EQ(app.stats().escapes, 1u);
    EXPECT_EQ(app.stats().hiddenescapes, 1u);
    ASSERT_FALSE(app.collected<npc::Say>().empty());
    EXPECT_EQ(app.collected<npc::Say>().back().text, chatter::say_line_ref(police, 17, 45, 2.3f).text);
    EXPECT_TRUE(app.notices(1).empty()) << "the last star is an escape, not a fade";

    // The next frame nobody is wanted: the car goes back to traffic.
    app.frames(1);
    EXPECT_FALSE(app.chasing(police));
    EXPECT_FALSE(app.world().get<vehicles::Vehicle>(police)->siren_on);
    EXPECT_NE(app.world().get<npc::TrafficAi>(police), nullptr);
}

TEST(ChaseDirector, StarsFadeOutOfSightByLevelAndDifficulty) {
    struct Case {
        std::uint8_t difficulty;
        float stars, after;
    };
    for (const Case& c : {Case{1, 3.0f, 13.0f}, Case{0, 3.7f, 9.5f}, Case{2, 5.99f, 22.5f}}) {
        SCOPED_TRACE(int(c.difficulty));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 300.0f));  // too far to see anything
        app.wanted().stars = c.stars;
        EXPECT_NEAR(seconds_until_below(app, std::floor(c.stars), 30.0f), c.after, 0.04f);
        // The fraction goes with the star.
        EXPECT_EQ(app.wanted().stars, std::floor(c.stars) - 1.0f);
        EXPECT_EQ(app.wanted().unseen, 0.0f);
        EXPECT_EQ(app.notices(1), std::vector<std::string>{"THEY'RE LOSING YOU..."});
        EXPECT_EQ(app.wanted().hidden_by, nullptr);
    }
}

TEST(ChaseDirector, LongChasesLoseInterestEvenInPlainSight) {
    struct Case {
        std::uint8_t difficulty;
        float chase_time;
        bool loses;
    };
    for (const Case& c : {Case{1, 299.0f, true}, Case{2, 400.0f, false}, Case{2, 719.0f, true}}) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " at " + std::to_string(c.chase_time));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 10.0f));
        app.wanted().stars = 3.0f;
        app.wanted().chase_time = c.chase_time;
        const float lost = seconds_until_below(app, 3.0f, 35.0f);
        if (!c.loses) {
            EXPECT_EQ(lost, -1.0f);
            continue;
        }
        // A second to reach the threshold, then 30 s of dwindling interest.
        EXPECT_NEAR(lost, 31.0f, 0.05f);
        EXPECT_EQ(app.wanted().stars, 2.0f);
        EXPECT_EQ(app.notices(1), std::vector<std::string>{"THE POLICE ARE LOSING INTEREST..."});
        EXPECT_EQ(app.wanted().interest_timer, 0.0f);
    }
}

TEST(ChaseDirector, LeavingTheLandOfTheChaseGivesReliefOnce) {
    struct Case {
        std::uint8_t difficulty;
        float stars, after;
    };
    for (const Case& c : {Case{1, 1.8f, 0.5f}, Case{1, 3.0f, 1.5f}, Case{2, 1.8f, 1.8f}}) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " at " + std::to_string(c.stars));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        const eng::Entity me = app.walk(glm::vec3(1000.0f, 0.0f, 0.0f));
        const eng::Entity near = app.chasing_cruiser(glm::vec3(1110.0f, 0.0f, 10.0f));
        const eng::Entity far = app.chasing_cruiser(glm::vec3(1000.0f, 0.0f, 20.0f));
        app.wanted().stars = c.stars;
        app.frames(2);  // the first frame's clock stands still
        EXPECT_EQ(app.wanted().start_land, 0);
        app.move(me, glm::vec3(1100.0f, 0.0f, 0.0f));
        app.frames(1);
        EXPECT_FLOAT_EQ(app.wanted().stars, c.after);
        const bool relief = c.after != c.stars;
        ASSERT_EQ(app.notices(1).size(), relief ? 1u : 0u);
        if (relief) {
            EXPECT_EQ(app.notices(1)[0], "OUT OF THEIR JURISDICTION (MOSTLY)");
        }
        EXPECT_TRUE(app.chasing(near));
        EXPECT_EQ(app.chasing(far), !relief) << "more than 80 m behind goes home";

        // Back again, and out once more: no second relief.
        app.move(me, glm::vec3(1000.0f, 0.0f, 0.0f));
        app.frames(1);
        app.move(me, glm::vec3(1100.0f, 0.0f, 0.0f));
        app.frames(1);
        if (c.after >= 1.0f) {
            EXPECT_FLOAT_EQ(app.wanted().stars, c.after);
        }
        EXPECT_TRUE(app.collected<economy::Earn>().empty()) << "no reward for leaving";
        EXPECT_EQ(app.stats().escapes, 0u);
    }
}

TEST(ChaseDirector, HoldingIForASecondInACarBustsQuietlyThatFrame) {
    test::DifficultyFor middle(1);
    test::ChaseWorld app;
    const eng::Entity car = app.drive(VehicleKind::BeigeSedan, glm::vec3(0.0f));
    app.state().last_vehicle = car;
    const eng::Entity police = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 10.0f));
    app.wanted().stars = 1.0f;
    app.keys().press(eng::KeyCode::KeyI);
    int frames = 0;
    while (app.wanted().stars > 0.0f && frames < 100) {
        app.frames(1);
        ++frames;
    }
    // 63 frames of 16 ms make the first full second.
    EXPECT_EQ(frames, 63);
    // (25 + 75 + 50) × 0.75, halved.
    EXPECT_EQ(app.notices(0), std::vector<std::string>{"YOU CAME QUIETLY: $56 FINE (HALF)"});
    EXPECT_EQ(app.stats().money, 250 - 56);
    EXPECT_EQ(app.stats().busted, 1u);
    EXPECT_EQ(app.stats().surrenders, 1u);
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "CAME QUIETLY");
    EXPECT_EQ(app.collected<npc::Say>().back().text, chatter::say_line_ref(police, 17, 49, 2.4f).text);
    EXPECT_EQ(app.wanted().grace, 25.0f);
    EXPECT_FALSE(app.wanted().surrendered);
    EXPECT_EQ(app.collected<careers::JobRequest>().size(), 1u);

    // Out of the car, the car stopped and kept.
    EXPECT_FALSE(app.state().vehicle);
    ASSERT_TRUE(app.state().body);
    EXPECT_EQ(app.state().last_vehicle, car);
    EXPECT_EQ(app.world().get<vehicles::Vehicle>(car)->controller, vehicles::kNobody);
    EXPECT_TRUE(app.world().get<vehicles::VehicleInput>(car)->handbrake);
    EXPECT_EQ(app.world().get<police::Impounded>(car), nullptr);
    EXPECT_EQ(app.world().get<characters::Ragdoll>(*app.state().body), nullptr);
}

TEST(ChaseDirector, ABustInACarImpoundsItAndThrowsThePlayerOut) {
    struct Case {
        std::uint8_t difficulty;
        std::uint32_t busted_before;
        std::int64_t fine;
        bool impounded;
        const char* ordinal;
    };
    for (const Case& c : {Case{1, 0, 225, true, "for the first time"}, Case{1, 2, 292, true, "for the third time"},
                          Case{0, 0, 150, false, "for the first time"}}) {
        SCOPED_TRACE(std::to_string(c.difficulty) + " after " + std::to_string(c.busted_before));
        test::DifficultyFor setting(c.difficulty);
        test::ChaseWorld app;
        const eng::Entity car = app.drive(VehicleKind::BeigeSedan, glm::vec3(0.0f));
        app.state().last_vehicle = car;
        app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 10.0f));
        app.stats().money = 1000;
        app.stats().busted = c.busted_before;
        app.wanted().stars = 2.0f;
        app.wanted().arrest = 3.0f;
        app.frames(1);

        EXPECT_EQ(app.stats().money, 1000 - c.fine);
        const std::string name(vehicles::vehicle_spec(VehicleKind::BeigeSedan).name);
        const std::string impound = " Your " + name + " is impounded (the Garage can deliver another).";
        EXPECT_EQ(app.notices(0), std::vector<std::string>{"BUSTED: $" + std::to_string(c.fine) + " FINE" +
                                                           (c.impounded ? ", CAR IMPOUNDED" : "")});
        ASSERT_FALSE(app.notices(2).empty());
        EXPECT_EQ(app.notices(2).back(), "Arrested " + std::string(c.ordinal) +
                                             " for being abdorvel in public: fined $" + std::to_string(c.fine) + "." +
                                             (c.impounded ? impound : "") +
                                             " They remember you: the fine goes up every time.");
        EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "BUSTED!");
        ASSERT_EQ(app.events<common::event::Busted>().size(), 1u);
        EXPECT_EQ(app.events<common::event::Busted>()[0].level, 2);
        EXPECT_EQ(app.world().get<police::Impounded>(car) != nullptr, c.impounded);
        EXPECT_EQ(app.state().last_vehicle == car, !c.impounded);
        ASSERT_TRUE(app.state().body);
        EXPECT_NE(app.world().get<characters::Ragdoll>(*app.state().body), nullptr);
        // Beside the driver's door, on the left.
        const eng::Transform* body = app.world().get<eng::Transform>(*app.state().body);
        ASSERT_NE(body, nullptr);
        EXPECT_NEAR(body->translation.x, -2.1f, 1e-4f);
        EXPECT_EQ(app.wanted().stars, 0.0f);
    }
}

TEST(ChaseDirector, TheFineGrowsWithArrestsAndStopsAtTheMoney) {
    struct Case {
        std::uint32_t before;
        std::int64_t money;
        std::uint8_t level, difficulty;
        bool quiet;
        std::int64_t fine;
    };
    for (const Case& c : {Case{0, 1000, 2, 1, false, 225}, Case{2, 1000, 2, 1, false, 292},
                          Case{2, 1000, 2, 1, true, 146}, Case{40, 1000, 2, 2, false, 750},
                          Case{0, 100, 2, 1, false, 100}, Case{0, -50, 5, 2, false, 0},
                          Case{0, 0, 1, 0, false, 0}}) {
        SCOPED_TRACE(std::to_string(c.before) + " " + std::to_string(c.money));
        EXPECT_EQ(chase::arrest_fine(c.before, c.money, c.level, c.difficulty, c.quiet), c.fine);
    }
}

TEST(ChaseDirector, ArrestOrdinals) {
    struct Case {
        std::uint32_t n;
        const char* text;
    };
    for (const Case& c : {Case{1, "for the first time"}, Case{2, "for the second time"}, Case{3, "for the third time"},
                          Case{4, "for the 4th time"}, Case{12, "for the 12th time"}}) {
        EXPECT_EQ(chase::arrest_ordinal(c.n), c.text);
    }
}

TEST(ChaseDirector, ChaseSummaries) {
    struct Case {
        float chase_time, record;
        std::uint8_t max_stars;
        std::uint32_t wrecked;
        bool escaped;
        std::vector<std::string> notices;
    };
    const Case cases[] = {
        {29.0f, 0.0f, 3, 0, true, {}},
        {95.0f, 60.0f, 3, 1, true,
         {"Got away after 1:35 of chase: 3 stars at most, one police car wrecked, 142 km/h at the fastest. Your "
          "longest chase yet!",
          "LONGEST CHASE YET: 1:35"}},
        {65.5f, 100.0f, 1, 4, false,
         {"Busted after 1:05 of chase: 1 star at most, 4 police cars wrecked, 142 km/h at the fastest."}},
        {45.0f, 10.0f, 0, 0, true,
         {"Got away after 0:45 of chase: 1 star at most, no police cars wrecked, 142 km/h at the fastest. Your "
          "longest chase yet!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chase_time);
        chase::Wanted w;
        w.chase_time = c.chase_time;
        w.max_stars = c.max_stars;
        w.cars_wrecked = c.wrecked;
        w.top_speed = 141.6f;
        economy::Stats stats;
        stats.longestchase = c.record;
        eng::Messages<common::Notify> sent;
        eng::MessageWriter<common::Notify> notify(&sent);
        chase::chase_summary(w, stats, c.escaped, notify);
        std::vector<std::string> got;
        for (std::uint64_t id = sent.oldest_held_id(); id < sent.end_id(); ++id) {
            got.push_back(sent.at(id).text);
            EXPECT_EQ(sent.at(id).kind, got.size() == 1 ? 2 : 0);
        }
        EXPECT_EQ(got, c.notices);
        EXPECT_EQ(stats.longestchase, std::max(c.record, c.chase_time >= 30.0f ? c.chase_time : 0.0f));
    }
}

TEST(ChaseDirector, VisibilityByDayNightAndWeather) {
    struct Case {
        float time, fog, dimming, v;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{0.5f, 0.0f, 0.0f, 1.0f}, Case{0.0f, 0.0f, 0.0f, 0.75f}, Case{0.5f, 1.0f, 0.0f, 0.28f},
                          Case{0.0f, 1.0f, 0.0f, 0.21f}, Case{0.0f, 1.0f, 1.0f, 0.2f}, Case{0.5f, 0.0f, 1.0f, 0.6f},
                          Case{0.5f, 3.0f, -1.0f, 0.28f}, Case{1.5f, nan, nan, 1.0f}, Case{nan, 0.0f, 0.0f, 1.0f}}) {
        SCOPED_TRACE(std::to_string(c.time) + " " + std::to_string(c.fog) + " " + std::to_string(c.dimming));
        EXPECT_NEAR(chase::police_visibility(c.time, c.fog, c.dimming), c.v, 1e-4f);
    }
}

TEST(ChaseDirector, FogHidesThePlayerFromAfar) {
    test::DifficultyFor middle(1);
    test::ChaseWorld app;
    app.walk(glm::vec3(0.0f));
    app.insert_resource(sky::Weather{0.0f, 0.0f, 1.0f, 1.0f});
    // 0.28 × 115 m of sight: a car 40 m off no longer sees.
    app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 40.0f));
    app.wanted().stars = 2.0f;
    app.frames(10);
    EXPECT_STREQ(app.wanted().hidden_by, "IN THE FOG");
    EXPECT_GT(app.wanted().unseen, 0.0f);
}

TEST(ChaseDirector, SightLinesAndHidingPlaces) {
    eng::PhysicsWorld physics;
    eng::BodyDesc wall;
    wall.kind = eng::RigidBody::Static;
    wall.collider = eng::Collider::cuboid(20.0f, 20.0f, 1.0f);
    wall.position = {0.0f, 0.0f, 20.0f};
    eng::World world;
    physics.add_body(world.spawn(eng::Transform{}), wall);
    chase::PoliceView view;
    view.eye = glm::vec3(0.0f, 1.0f, 0.0f);
    view.range = 115.0f;
    view.close = 30.0f;
    view.physics = &physics;
    struct Case {
        glm::vec3 car;
        bool hidden, sees;
    };
    for (const Case& c : {Case{{0.0f, -0.3f, 40.0f}, false, false}, Case{{0.0f, -0.3f, -40.0f}, false, true},
                          Case{{0.0f, -0.3f, 25.0f}, false, true}, Case{{0.0f, -0.3f, -25.0f}, true, false},
                          Case{{0.0f, -0.3f, -120.0f}, false, false}}) {
        SCOPED_TRACE(c.car.z);
        view.hidden = c.hidden;
        if (c.hidden) view.close = 16.0f;
        EXPECT_EQ(chase::police_can_see(view, c.car), c.sees);
    }

    eng::BodyDesc roof = wall;
    roof.collider = eng::Collider::cuboid(10.0f, 1.0f, 10.0f);
    roof.position = {100.0f, 8.0f, 0.0f};
    physics.add_body(world.spawn(eng::Transform{}), roof);
    struct Hide {
        glm::vec3 at;
        bool on_foot;
        const char* reason;
    };
    for (const Hide& h : {Hide{{0.0f, -1.5f, -50.0f}, true, "UNDER WATER"}, Hide{{0.0f, -1.5f, -50.0f}, false, nullptr},
                          Hide{{100.0f, 0.0f, 0.0f}, true, "UNDER COVER"}, Hide{{100.0f, 0.0f, 0.0f}, false, "UNDER COVER"},
                          Hide{{0.0f, 0.0f, -50.0f}, true, nullptr}}) {
        SCOPED_TRACE(h.at.x);
        const char* got = chase::hide_reason(physics, h.at, h.on_foot);
        if (h.reason) {
            EXPECT_STREQ(got, h.reason);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
}

TEST(ChaseDirector, NearestPursuerKeepsTheFirstOfEqualCars) {
    const eng::Entity a = eng::Entity::from_bits(1), b = eng::Entity::from_bits(2), c = eng::Entity::from_bits(3);
    const glm::vec3 here(0.0f);
    struct Case {
        std::vector<chase::Pursuer> rest;
        std::pair<eng::Entity, float> best;
        eng::Entity expect;
    };
    const Case cases[] = {
        {{{b, {0.0f, 0.0f, 10.0f}, true, false}}, {a, 10.0f}, a},                    // a tie: the first stays
        {{{b, {0.0f, 0.0f, 9.0f}, true, false}, {c, {9.0f, 0.0f, 0.0f}, true, false}}, {a, 10.0f}, b},
        {{{b, {0.0f, 0.0f, 1.0f}, false, false}}, {a, 10.0f}, a},                    // a road rager
        {{{b, {0.0f, 0.0f, 1.0f}, true, true}}, {a, 10.0f}, a},                      // wrecked
        {{}, {a, 10.0f}, a},
    };
    for (const Case& k : cases) EXPECT_EQ(chase::nearest_pursuer(k.rest, here, k.best).first, k.expect);
}

TEST(ChaseDirector, TakenOutPoliceCarsCountOnce) {
    enum class How { Wrecked, Tipped, Sunk };
    struct Case {
        How how;
        float distance, stars;
    };
    for (const Case& c : {Case{How::Wrecked, 20.0f, 2.5f}, Case{How::Tipped, 50.0f, 2.0f}, Case{How::Sunk, 10.0f, 2.5f}}) {
        SCOPED_TRACE(int(c.how));
        test::DifficultyFor middle(1);
        test::ChaseWorld app;
        app.walk(glm::vec3(0.0f));
        app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 5.0f));  // keeps the player in sight
        const eng::Entity out = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, c.distance));
        vehicles::Vehicle& v = *app.world().get_mut<vehicles::Vehicle>(out);
        switch (c.how) {
            case How::Wrecked: v.wrecked = true; break;
            case How::Sunk: v.submersion = 0.6f; break;
            case How::Tipped:
                app.world().get_mut<eng::GlobalTransform>(out)->m =
                    glm::rotate(test::ChaseWorld::placed({0.0f, 0.0f, c.distance}).m, 1.4f, glm::vec3(0, 0, 1));
                break;
        }
        app.wanted().stars = 2.0f;
        app.frames(3);
        EXPECT_FLOAT_EQ(app.wanted().stars, c.stars);
        EXPECT_EQ(app.wanted().cars_wrecked, 1u);
        EXPECT_EQ(app.stats().copswrecked, 1u);
        EXPECT_FALSE(app.chasing(out));
        EXPECT_FALSE(app.world().get<vehicles::Vehicle>(out)->siren_on);
    }
}

TEST(ChaseDirector, ACarThePlayerTakesLeavesTheChase) {
    // A police car and a road rager's car: neither may go on counting as a pursuer.
    for (const bool police : {true, false}) {
        SCOPED_TRACE(police ? "a police car" : "a rager's car");
        test::ChaseWorld app;
        const eng::Entity mine =
            app.drive(police ? VehicleKind::PoliceCruiser : VehicleKind::BeigeSedan, glm::vec3(0.0f));
        app.world().insert(mine, police ? chase::Chaser::police_car() : chase::Chaser{});
        const eng::Entity other = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 5.0f));
        app.wanted().stars = 2.0f;
        app.frames(1);
        EXPECT_FALSE(app.chasing(mine));
        EXPECT_TRUE(app.chasing(other)) << "the rest of the chase goes on";
        EXPECT_EQ(app.wanted().cars_wrecked, 0u);
    }
}

TEST(ChaseDirector, NotWantedClearsTheChase) {
    test::ChaseWorld app;
    app.walk(glm::vec3(0.0f));
    const eng::Entity police = app.chasing_cruiser(glm::vec3(0.0f, 0.0f, 5.0f));
    chase::Wanted& w = app.wanted();
    w.stars = 0.9f;
    w.chase_time = 50.0f;
    w.max_stars = 3;
    w.arrest = 1.0f;
    w.grace = 5.0f;
    w.last_seen = glm::vec3(7.0f);
    w.surrendered = true;
    app.frames(1);
    EXPECT_FALSE(app.chasing(police));
    EXPECT_EQ(w.chase_time, 0.0f);
    EXPECT_EQ(w.max_stars, 0);
    EXPECT_EQ(w.arrest, 0.0f);
    EXPECT_FALSE(w.surrendered);
    EXPECT_EQ(w.last_seen, glm::vec3(7.0f)) << "kept for whoever reads it";
    EXPECT_GT(w.grace, 4.9f);
    EXPECT_TRUE(app.collected<common::Notify>().empty());
}
