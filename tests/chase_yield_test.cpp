// Traffic yielding to sirens: the reach, the scan's rhythm, who is never asked, and who speaks.
#include <gtest/gtest.h>

#include <string>

#include "chase/pursuit.h"
#include "chatter/chatter.h"
#include "common/common.h"
#include "engine/transform.h"
#include "npc/traffic.h"
#include "support/app.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;

struct YieldWorld : test::HeadlessApp {
    YieldWorld() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<npc::Say>();
        collect<npc::Say>();
        add_systems(eng::Update, eng::systems<chase::yield_to_sirens>());
    }
    Entity place(glm::vec3 at) {
        const eng::Transform t = eng::Transform::from_translation(at);
        return world().spawn(t, eng::GlobalTransform{t.matrix()});
    }
    Entity siren(glm::vec3 at, bool on = true) {
        const Entity e = place(at);
        vehicles::Vehicle v;
        v.siren_on = on;
        world().insert(e, v);
        return e;
    }
    Entity traffic(glm::vec3 at) {
        const Entity e = place(at);
        world().insert(e, npc::TrafficAi{}, vehicles::Vehicle{});
        return e;
    }
    npc::TrafficAi& ai(Entity e) { return *world().get_mut<npc::TrafficAi>(e); }
};

TEST(YieldToSirens, CarsWithin40MetresOfASoundingSirenPullOver) {
    struct Case {
        const char* what;
        float distance;
        bool on, wrecked;
        bool yields;
    };
    const Case cases[] = {
        {"39 m", 39.0f, true, false, true},
        {"41 m", 41.0f, true, false, false},
        {"siren off", 10.0f, false, false, false},
        {"a wreck still wailing", 10.0f, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        YieldWorld app;
        const Entity police = app.siren({0, 0, 0}, c.on);
        app.world().get_mut<vehicles::Vehicle>(police)->wrecked = c.wrecked;
        const Entity car = app.traffic({c.distance, 0, 0});
        app.frames(1);
        EXPECT_FLOAT_EQ(app.ai(car).pull_over_timer, c.yields ? 1.5f : 0.0f);
    }
}

TEST(YieldToSirens, ScansFourTimesASecond) {
    YieldWorld app;
    app.siren({0, 0, 0});
    const Entity car = app.traffic({20, 0, 0});
    app.frames(1);
    app.ai(car).pull_over_timer = 1.0f;
    app.frames(15);  // 0.24 s: no scan yet
    EXPECT_FLOAT_EQ(app.ai(car).pull_over_timer, 1.0f);
    app.frames(1);
    EXPECT_FLOAT_EQ(app.ai(car).pull_over_timer, 1.5f);
}

TEST(YieldToSirens, HaltedAbandonedAndChasingCarsAndTheSirenItselfAreNeverAsked) {
    YieldWorld app;
    app.siren({0, 0, 0});
    const Entity halted = app.traffic({5, 0, 0});
    app.ai(halted).halted = true;
    const Entity abandoned = app.traffic({6, 0, 0});
    app.ai(abandoned).abandoned = true;
    const Entity chasing = app.traffic({7, 0, 0});
    app.world().insert(chasing, chase::Chaser::police_car());
    // A patrol car with its own siren on and nobody else about.
    const Entity alone = app.traffic({500, 0, 0});
    app.world().get_mut<vehicles::Vehicle>(alone)->siren_on = true;
    app.frames(1);
    for (Entity e : {halted, abandoned, chasing, alone}) EXPECT_FLOAT_EQ(app.ai(e).pull_over_timer, 0.0f);
    EXPECT_TRUE(app.collected<npc::Say>().empty());
}

TEST(YieldToSirens, TheFirstAndFifthDriverToYieldSpeak) {
    YieldWorld app;
    app.siren({0, 0, 0});
    Entity cars[5];
    for (int i = 0; i < 5; ++i) cars[i] = app.traffic({100.0f + 10.0f * float(i), 0, 0});
    const std::string line = chatter::line_ref_text(chatter::code(chatter::SpeakerKind::Driver),
                                                    chatter::code(chatter::Topic::Yield));
    // One after another they come near; a car still yielding does not count again.
    for (int i = 0; i < 5; ++i) {
        app.world().get_mut<eng::GlobalTransform>(cars[i])->m[3] = glm::vec4(10.0f, 0, 0, 1);
        app.frames(16);
    }
    ASSERT_EQ(app.collected<npc::Say>().size(), 2u);
    EXPECT_EQ(app.collected<npc::Say>()[0].speaker, cars[0]);
    EXPECT_EQ(app.collected<npc::Say>()[1].speaker, cars[4]);
    EXPECT_EQ(app.collected<npc::Say>()[0].text, line);
    EXPECT_FLOAT_EQ(app.collected<npc::Say>()[0].height, 2.4f);
}

}  // namespace
