// Cows that take fright and herds that stampede, the two systems on fixture cows and sources.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "herd/herd.h"
#include "props/props.h"
#include "support/app.h"
#include "support/placed.h"
#include "vehicles/vehicle.h"

namespace {

using eng::Entity;
namespace ev = common::event;

using test::placed_at;

struct Field : test::HeadlessApp {
    Field() {
        in_state(common::AppState::Playing);
        with_shared_messages();
        add_message<feedback::Stamp>();
        add_message<economy::Earn>();
        add_message<common::Shake>();
        init_resource<herd::Herd>();
        init_resource<economy::Stats>();
        collect<feedback::Stamp>();
        collect<economy::Earn>();
        collect<common::Shake>();
        collect<common::PlaySfx>();
        collect<common::GameEvent>();
        add_systems(eng::Update, eng::systems<herd::spook_cows, herd::detect_stampede>().chain());
    }
    Entity cow(glm::vec3 at) { return world().spawn(eng::Transform::from_translation(at), placed_at(at), props::Cow{}); }
    Entity car(glm::vec3 at, glm::vec3 velocity, bool siren = false, bool wrecked = false) {
        vehicles::Vehicle v;
        v.siren_on = siren;
        v.wrecked = wrecked;
        return world().spawn(eng::Transform::from_translation(at), placed_at(at), v, eng::LinearVelocity{velocity});
    }
    void blast(glm::vec3 at) {
        world().resource_mut<eng::Messages<common::Explosion>>()->write(common::Explosion{at, 8.0f, 1.0f, false});
    }
    void happen(common::GameEvent e) { world().resource_mut<eng::Messages<common::GameEvent>>()->write(std::move(e)); }
    const props::Spooked* spooked(Entity e) { return world().get<props::Spooked>(e); }
    herd::Herd& herd() { return *world().resource_mut<herd::Herd>(); }
    std::vector<economy::Earn>& earnings() { return collected<economy::Earn>(); }
    std::size_t stampedes() {
        std::size_t n = 0;
        for (const common::GameEvent& e : collected<common::GameEvent>()) n += std::holds_alternative<ev::Stampede>(e);
        return n;
    }
    void wait(float seconds) { frames(static_cast<int>(std::ceil(seconds / 0.016f))); }
};

TEST(Herd, SpeedersAndSirensFrightenOnAScanAndWrecksOnlyBySpeed) {
    struct Case {
        const char* what;
        glm::vec3 velocity;
        bool siren, wrecked;
        float cow_at;  // m from the car
        bool spooked;
    };
    const Case cases[] = {
        {"13.9 m/s", {13.9f, 0, 0}, false, false, 2.0f, false},
        {"20 m/s within 16 m", {0, 0, 20}, false, false, 15.9f, true},
        {"20 m/s at 16.1 m", {0, 0, 20}, false, false, 16.1f, false},
        {"a standing siren within 28 m", {}, true, false, 27.9f, true},
        {"a standing siren at 28 m", {}, true, false, 28.0f, false},
        {"a wrecked standing siren", {}, true, true, 5.0f, false},
        {"a wrecked siren at 20 m/s", {20, 0, 0}, true, true, 15.9f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field app;
        app.car({0, 0, 0}, c.velocity, c.siren, c.wrecked);
        const Entity cow = app.cow({0, 0, c.cow_at});
        app.frames(1);
        EXPECT_EQ(app.spooked(cow) != nullptr, c.spooked);
        if (!c.spooked) continue;
        EXPECT_EQ(app.spooked(cow)->away, glm::vec3(0, 0, 1));
        EXPECT_FLOAT_EQ(app.spooked(cow)->remaining, herd::kFrightSeconds);
        ASSERT_EQ(app.herd().spooks.size(), 1u);
    }
}

TEST(Herd, BlastsMeteorsAndThePlayersHornFrightenEveryFrameOtherHornsNever) {
    struct Case {
        const char* what;
        std::function<void(Field&)> send;
        float reach;
    };
    const Case cases[] = {
        {"blast", [](Field& f) { f.blast({0, 0, 0}); }, 80.0f},
        {"meteor", [](Field& f) { f.happen(ev::MeteorLanded{{0, 0, 0}}); }, 120.0f},
        {"the player's horn", [](Field& f) { f.happen(ev::Honk{{0, 0, 0}, true}); }, 22.0f},
        {"another driver's horn", [](Field& f) { f.happen(ev::Honk{{0, 0, 0}, false}); }, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Field app;
        const Entity near = app.cow({c.reach - 0.1f, 0, 0});
        const Entity far = app.cow({c.reach + 0.1f, 0, 0});
        app.frames(3);  // the scan has long run; these do not wait for it
        c.send(app);
        app.frames(1);
        EXPECT_EQ(app.spooked(near) != nullptr, c.reach > 0.0f);
        EXPECT_EQ(app.spooked(far), nullptr);
    }
}

TEST(Herd, FiresFrightenWithinTwentyFourMetresOnTheNextScan) {
    Field app;
    const Entity near = app.cow({23.9f, 0, 0});
    const Entity far = app.cow({-24.1f, 0, 0});
    app.frames(2);
    app.world().spawn(eng::Transform{}, placed_at({0, 0, 0}), fires::Burning{});
    app.frames(1);
    EXPECT_EQ(app.spooked(near), nullptr) << "the scan comes every 0.4 s";
    app.wait(0.4f);
    EXPECT_NE(app.spooked(near), nullptr);
    EXPECT_EQ(app.spooked(far), nullptr);
}

TEST(Herd, TheNearerSourceSteersTheFirstOfEqualOnesAndOneSpotRunsAlongX) {
    const std::vector<herd::Fright> frights{{{-10, 0, 0}, 80, 8}, {{10, 0, 0}, 80, 8}, {{0, 0, 9}, 22, 4}};
    EXPECT_EQ(herd::nearest_fright(frights, {0, 0, 0}), &frights[2]);
    EXPECT_EQ(herd::nearest_fright(frights, {0, 0, -20}), &frights[0]) << "equal distances: the first";
    EXPECT_EQ(herd::nearest_fright(frights, {0, 0, -200}), nullptr);
    EXPECT_EQ(herd::flee_direction({3, 0, 4}, {3, 7, 4}), glm::vec3(1, 0, 0));
    EXPECT_EQ(herd::flee_direction({0, 5, 0}, {0, 0, -2}), glm::vec3(0, 0, -1)) << "along the ground";

    Field app;
    const Entity cow = app.cow({0, 0, 0});
    app.frames(3);
    app.blast({0, 0, 0});
    app.frames(1);
    EXPECT_EQ(app.spooked(cow)->away, glm::vec3(1, 0, 0));
}

TEST(Herd, OnlyACowsFirstFrightIsRecordedAndFlyingCowsTakeNone) {
    Field app;
    const Entity cow = app.cow({5, 0, 0});
    const Entity flying = app.cow({-5, 0, 0});
    app.world().insert(flying, props::Launched{});
    app.frames(3);
    app.blast({0, 0, 0});
    app.frames(1);
    app.blast({10, 0, 0});
    app.frames(1);
    EXPECT_EQ(app.herd().spooks.size(), 1u);
    EXPECT_EQ(app.spooked(cow)->away, glm::vec3(-1, 0, 0)) << "a later fright steers it";
    EXPECT_EQ(app.spooked(flying), nullptr);
}

TEST(Herd, FourFrightsTogetherStampedeForSeventyDollars) {
    Field app;
    std::vector<Entity> cows;
    for (int i = 0; i < 3; ++i) cows.push_back(app.cow({5.0f * i, 0, 0}));
    app.cow({0, 0, 65});
    app.frames(3);
    app.blast({0, 0, -20});  // 85 m from the fourth cow: it stays calm
    app.frames(1);
    EXPECT_EQ(app.herd().spooks.size(), 3u);
    EXPECT_EQ(app.stampedes(), 0u);
    app.wait(2.0f);
    app.happen(ev::Honk{{0, 0, 60}, true});
    app.frames(1);
    ASSERT_EQ(app.stampedes(), 1u);
    ASSERT_EQ(app.earnings().size(), 1u);
    const economy::Earn& pay = app.earnings()[0];
    EXPECT_EQ(pay.reason, "STAMPEDE x4");
    EXPECT_EQ(pay.amount, 70);
    EXPECT_TRUE(pay.chaos);
    const glm::vec3 centre(3.75f, 0, 16.25f);
    ASSERT_TRUE(pay.at);
    EXPECT_NEAR(glm::distance(*pay.at, centre), 0.0f, 1e-4f);
    for (const common::GameEvent& e : app.collected<common::GameEvent>())
        if (const auto* s = std::get_if<ev::Stampede>(&e)) {
            EXPECT_EQ(s->count, 4u);
        }
    ASSERT_EQ(app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].text, "STAMPEDE!");
    EXPECT_EQ(app.collected<feedback::Stamp>()[0].color, common::palette::kGold);
    ASSERT_EQ(app.collected<common::PlaySfx>().size(), 1u);
    EXPECT_EQ(app.collected<common::PlaySfx>()[0].sound, common::Sfx::Moo);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].volume, 1.4f);
    EXPECT_FLOAT_EQ(app.collected<common::PlaySfx>()[0].pitch, 0.7f);
    ASSERT_EQ(app.collected<common::Shake>().size(), 1u);
    EXPECT_FLOAT_EQ(app.collected<common::Shake>()[0].strength, 0.25f);
    EXPECT_EQ(app.world().resource<economy::Stats>()->stampedes, 1u);
    EXPECT_TRUE(app.herd().spooks.empty());
}

TEST(Herd, TwoGroupsFarApartDoNotStampedeAndTheirFrightsFadeInThreeSeconds) {
    Field app;
    for (int i = 0; i < 3; ++i) {
        app.cow({2.0f * i, 0, 0});
        app.cow({200.0f + 2.0f * i, 0, 0});
    }
    app.frames(3);
    app.happen(ev::Honk{{0, 0, 0}, true});
    app.happen(ev::Honk{{200, 0, 0}, true});
    app.frames(1);
    EXPECT_EQ(app.herd().spooks.size(), 6u);
    EXPECT_EQ(app.stampedes(), 0u);
    app.wait(3.0f);
    EXPECT_TRUE(app.herd().spooks.empty());
}

TEST(Herd, AfterAStampedeNoneForTwentyFiveSecondsAndThenOnlyFromFreshFrights) {
    Field app;
    const auto spook_four = [&](float x) {
        for (int i = 0; i < 4; ++i) app.cow({x + 2.0f * i, 0, 500});
        app.frames(1);
        app.happen(ev::Honk{{x, 0, 500}, true});
        app.frames(1);
    };
    spook_four(0);
    ASSERT_EQ(app.stampedes(), 1u);
    app.wait(20.0f);
    spook_four(100);
    EXPECT_EQ(app.stampedes(), 1u) << "20 s later: still cooling down";
    app.wait(5.5f);
    EXPECT_EQ(app.stampedes(), 1u) << "the frights made while it cooled have faded";
    spook_four(200);
    EXPECT_EQ(app.stampedes(), 2u);
}

}  // namespace
