// The big wheel's gondolas: when a ride ends, which gondola is boarded, and the ride itself in
// a small app with gondolas whose world places the test sets.
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <chrono>
#include <string_view>
#include <vector>

#include "camera/camera.h"
#include "characters/ragdoll.h"
#include "feedback/feedback.h"
#include "player_state/player_state.h"
#include "rides/rides.h"
#include "support/app.h"
#include "support/placed.h"

namespace {

using test::placed_at;

const landmarks::Boarding kBoarding{{0.0f, 1.0f, 2.6f}, {0.0f, 1.0f, 4.2f}, {0.0f, 0.0f, -1.0f}};

struct Wheel {
    test::HeadlessApp app;
    eng::Entity body, model, base;
    std::vector<eng::Entity> gondolas;

    explicit Wheel(eng::Duration frame = std::chrono::milliseconds(250)) : app(frame) {
        app.in_state(common::AppState::Playing).with_shared_messages().with_key_and_mouse_state();
        app.init_resource<camera::CamRig>();
        app.insert_resource(player::PlayerState{});
        app.add_plugins(rides::RidesPlugin{});
        app.collect<feedback::Stamp>().collect<common::Notify>().collect<common::PlaySfx>();
        eng::World& w = app.world();
        model = w.spawn(eng::Visibility{});
        characters::Character c;
        c.visual = model;
        body = w.spawn(placed_at({10.0f, 1.0f, 10.0f}), eng::CollisionLayers{4u, 0xF0u}, c);
        w.resource_mut<player::PlayerState>()->body = body;
        base = w.spawn(kBoarding);
    }
    eng::World& w() { return app.world(); }
    eng::Entity gondola(glm::vec3 at) {
        gondolas.push_back(w().spawn(landmarks::Gondola{0.0f}, placed_at(at)));
        return gondolas.back();
    }
    void stand_at(glm::vec3 p) { *w().get_mut<eng::GlobalTransform>(body) = placed_at(p); }
    rides::Aboard& aboard() { return *w().resource_mut<rides::Aboard>(); }
    void space() {
        app.keys().press(eng::KeyCode::Space);
        app.frames(1);
        app.keys().release(eng::KeyCode::Space);
        app.keys().clear();
    }
    void frame_of(eng::Duration d) {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(d));
        app.frames(1);
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(250)));
    }
    std::size_t notices_with(std::string_view start) {
        const auto& all = app.collected<common::Notify>();
        return std::size_t(
            std::count_if(all.begin(), all.end(), [&](const common::Notify& n) { return n.text.starts_with(start); }));
    }
};

}  // namespace

TEST(RidesWheel, EndsAfterTheFirstSecondOnSpaceOrAfterOneTurn) {
    struct Case {
        float t;
        bool space, gone, ends;
    };
    for (const Case& c : {Case{1.0f, true, false, false}, Case{1.0001f, true, false, true},
                          Case{62.831856f, false, false, false}, Case{62.83186f, false, false, true},
                          Case{0.1f, false, true, true}, Case{30.0f, false, false, false}})
        EXPECT_EQ(rides::ride_over(c.t, c.space, c.gone), c.ends) << c.t << " space " << c.space << " gone " << c.gone;
}

TEST(RidesWheel, BoardsTheLowestGondolaNotTheNearest) {
    Wheel r;
    r.gondola({0.0f, 3.1f, 0.5f});    // right by the boarding point
    const eng::Entity low = r.gondola({0.0f, 2.9f, -0.5f});
    r.gondola({0.0f, 2.9f, -0.4f});   // as low, met later
    r.gondola({11.0f, 14.5f, 0.0f});
    r.stand_at(kBoarding.at);
    r.app.frames(1);
    ASSERT_TRUE(r.aboard().ride);
    EXPECT_EQ(r.aboard().ride->gondola, low);
    EXPECT_EQ(r.w().get<eng::CollisionLayers>(r.body)->memberships, 0u);
    EXPECT_EQ(r.w().get<eng::Visibility>(r.model)->mode, eng::Visibility::Hidden);
    ASSERT_EQ(r.app.collected<feedback::Stamp>().size(), 1u);
    EXPECT_EQ(r.app.collected<feedback::Stamp>()[0].text, "ENJOY THE VIEW");
    EXPECT_EQ(r.notices_with("The Wheel of Mild Fun. Press SPACE"), 1u);

    // Seated 1.6 m under the gondola's hanging point, the camera looking out along the view.
    r.app.frames(1);
    EXPECT_LT(glm::distance(r.w().get<eng::Position>(r.body)->value, glm::vec3(0.0f, 1.3f, -0.5f)), 1e-5f);
    const auto& pose = r.w().resource<camera::CamRig>()->override_pose;
    ASSERT_TRUE(pose);
    EXPECT_LT(glm::distance(pose->first, glm::vec3(0.0f, 1.6f, -2.4f)), 1e-5f);
    EXPECT_LT(glm::distance(pose->second, glm::vec3(0.0f, -3.4f, -32.4f)), 1e-4f);
    // The gondola moves; the rider goes with it.
    *r.w().get_mut<eng::GlobalTransform>(low) = placed_at({-11.0f, 14.5f, 0.0f});
    r.app.frames(1);
    EXPECT_LT(glm::distance(r.w().get<eng::Position>(r.body)->value, glm::vec3(-11.0f, 12.9f, 0.0f)), 1e-5f);
}

TEST(RidesWheel, SpaceInTheFirstSecondIsIgnoredJustAfterItGetsYouOff) {
    Wheel r;
    r.gondola({0.0f, 3.5f, 0.0f});
    r.stand_at(kBoarding.at);
    r.app.frames(4);  // boarding, then three frames aboard
    r.space();
    ASSERT_TRUE(r.aboard().ride) << "Space at 1.0 s";
    EXPECT_FLOAT_EQ(r.aboard().ride->ride_time, 1.0f);
    r.app.keys().press(eng::KeyCode::Space);
    r.frame_of(std::chrono::milliseconds(1));
    ASSERT_FALSE(r.aboard().ride) << "Space at 1.001 s";
    EXPECT_EQ(r.w().get<eng::Position>(r.body)->value, kBoarding.approach);
    EXPECT_EQ(r.w().get<eng::LinearVelocity>(r.body)->value, glm::vec3(0.0f));
    EXPECT_EQ(r.w().get<eng::CollisionLayers>(r.body)->memberships, 4u);
    EXPECT_EQ(r.w().get<eng::CollisionLayers>(r.body)->filters, 0xF0u);
    EXPECT_EQ(r.w().get<eng::Visibility>(r.model)->mode, eng::Visibility::Inherited);
    EXPECT_FALSE(r.w().resource<camera::CamRig>()->override_pose);
    EXPECT_EQ(r.notices_with("Thank you for riding the Wheel of Mild Fun. It was fine."), 1u);
    EXPECT_FLOAT_EQ(r.aboard().cooldown, 3.0f);
}

TEST(RidesWheel, OneTurnEndsTheRideAndTheGettingOffPointIsOutOfReachFor3Seconds) {
    Wheel r(std::chrono::milliseconds(500));
    r.gondola({0.0f, 3.5f, 0.0f});
    r.stand_at(kBoarding.at);
    r.app.frames(1);
    int frames = 0;
    while (r.aboard().ride && frames < 1000) {
        r.app.frames(1);
        ++frames;
    }
    EXPECT_EQ(frames, 126) << "62.5 s still riding, 63 s off";
    // Set down 1.6 m out: the boarding point is out of reach there.
    r.stand_at(kBoarding.approach);
    EXPECT_GT(glm::distance(kBoarding.approach, kBoarding.at), rides::kBoardReach);
    r.app.frames(1);
    EXPECT_FALSE(r.aboard().ride);
    // Back on the point, the wheel waits out its 3 s.
    r.stand_at(kBoarding.at);
    r.app.frames(4);
    EXPECT_FALSE(r.aboard().ride) << "2.5 s after";
    r.app.frames(1);
    EXPECT_TRUE(r.aboard().ride) << "3 s after";
}

TEST(RidesWheel, AKnockedOverPlayerIsNotBoardedUntilUp) {
    Wheel r;
    r.gondola({0.0f, 3.5f, 0.0f});
    r.stand_at(kBoarding.at);
    r.w().insert(r.body, characters::Ragdoll{1.0f});
    r.app.frames(3);
    EXPECT_FALSE(r.aboard().ride);
    r.w().remove<characters::Ragdoll>(r.body);
    r.app.frames(1);
    EXPECT_TRUE(r.aboard().ride);
}

TEST(RidesWheel, AVehicleMidRideGivesTheRegularEndAVanishedGondolaAQuietOne) {
    {
        Wheel r;
        r.gondola({0.0f, 3.5f, 0.0f});
        r.stand_at(kBoarding.at);
        r.app.frames(2);
        r.w().resource_mut<player::PlayerState>()->vehicle = r.w().spawn(eng::Transform{});
        r.app.frames(1);
        EXPECT_FALSE(r.aboard().ride);
        EXPECT_FLOAT_EQ(r.aboard().cooldown, 3.0f);
        EXPECT_EQ(r.notices_with("Thank you for riding"), 1u);
        EXPECT_EQ(r.w().get<eng::LinearVelocity>(r.body)->value, glm::vec3(0.0f));
    }
    Wheel r;
    const eng::Entity g = r.gondola({0.0f, 3.5f, 0.0f});
    r.stand_at(kBoarding.at);
    r.app.frames(2);
    *r.w().get_mut<eng::LinearVelocity>(r.body) = eng::LinearVelocity{{1.0f, 2.0f, 3.0f}};
    const std::size_t sounds = r.app.collected<common::PlaySfx>().size();
    r.w().despawn(g);
    r.app.frames(1);
    EXPECT_FALSE(r.aboard().ride);
    EXPECT_EQ(r.aboard().cooldown, 0.0f) << "free to board at once";
    EXPECT_EQ(r.notices_with("Thank you for riding"), 0u);
    EXPECT_EQ(r.app.collected<common::PlaySfx>().size(), sounds);
    EXPECT_EQ(r.w().get<eng::Position>(r.body)->value, kBoarding.approach);
    EXPECT_EQ(r.w().get<eng::LinearVelocity>(r.body)->value, glm::vec3(1.0f, 2.0f, 3.0f)) << "left alone";
    EXPECT_EQ(r.w().get<eng::CollisionLayers>(r.body)->memberships, 4u);
    EXPECT_EQ(r.w().get<eng::Visibility>(r.model)->mode, eng::Visibility::Inherited);
    EXPECT_FALSE(r.w().resource<camera::CamRig>()->override_pose);
}
