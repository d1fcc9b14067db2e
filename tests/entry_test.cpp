#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "entry/entry.h"
#include "support/app.h"

namespace {

struct SyncApp : test::HeadlessApp {
    SyncApp() {
        init_resource<eng::PhysicsLengthUnit>();
        init_resource<eng::PhysicsStepTick>();
        add_systems(eng::Update, eng::systems<entry::sync_moved_bodies>());
        add_systems(eng::PostUpdate, eng::systems<entry::mark_bodies_for_interpolation>());
    }
    eng::Entity body(glm::vec3 at, glm::quat turn = glm::quat(1, 0, 0, 0)) {
        return world().spawn(eng::GlobalTransform{eng::Transform{at, turn}.matrix()}, eng::Position{at},
                             eng::Rotation{turn});
    }
    void move(eng::Entity e, glm::vec3 at, glm::quat turn) {
        world().get_mut<eng::GlobalTransform>(e)->m = eng::Transform{at, turn}.matrix();
    }
};

}  // namespace

TEST(Entry, MovedTransformsReachBodiesOnlyWhenTheyReallyDiffer) {
    struct Case {
        const char* name;
        glm::vec3 offset;
        float turn_deg;
        bool position_copied, rotation_copied;
    };
    const Case cases[] = {
        {"5 µm away", {0.000005f, 0, 0}, 0, false, false},
        {"20 µm away", {0, 0.00002f, 0}, 0, true, false},
        {"0.05 degree turned", {0, 0, 0}, 0.05f, false, false},
        {"0.2 degree turned", {0, 0, 0}, 0.2f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncApp app;
        const glm::vec3 start(100.0f, 2.0f, -50.0f);
        const eng::Entity e = app.body(start);
        app.update();
        app.world().resource_mut<eng::PhysicsStepTick>()->tick = app.world().change_tick();
        const glm::quat turn = glm::angleAxis(glm::radians(c.turn_deg), glm::vec3(0, 1, 0));
        app.move(e, start + c.offset, turn);
        app.update();
        const glm::vec3 pos = app.world().get<eng::Position>(e)->value;
        EXPECT_EQ(pos, c.position_copied ? start + c.offset : start);
        const glm::quat rot = app.world().get<eng::Rotation>(e)->value;
        EXPECT_EQ(rot == glm::quat(1, 0, 0, 0), !c.rotation_copied);
    }
}

TEST(Entry, AMirroredTransformGivesItsBodyTheTurnWithoutTheMirror) {
    SyncApp app;
    const eng::Entity e = app.body({0, 0, 0});
    app.update();
    app.world().resource_mut<eng::PhysicsStepTick>()->tick = app.world().change_tick();
    const glm::quat turn = glm::angleAxis(glm::radians(30.0f), glm::normalize(glm::vec3(0, 1, 1)));
    eng::Transform mirrored{{2, 0, 0}, turn};
    mirrored.scale = {-1.0f, 2.0f, 1.0f};
    app.world().get_mut<eng::GlobalTransform>(e)->m = mirrored.matrix();
    app.update();
    const glm::quat rot = app.world().get<eng::Rotation>(e)->value;
    EXPECT_NEAR(std::abs(glm::dot(rot, turn)), 1.0f, 1e-5f);
    EXPECT_NEAR(glm::length(rot), 1.0f, 1e-5f);
    EXPECT_EQ(app.world().get<eng::Position>(e)->value, glm::vec3(2, 0, 0));
}

TEST(Entry, APositionWrittenSinceTheStepWinsOverTheTransform) {
    SyncApp app;
    const eng::Entity e = app.body({0, 0, 0});
    app.update();
    app.world().resource_mut<eng::PhysicsStepTick>()->tick = app.world().change_tick();
    app.world().get_mut<eng::Position>(e)->value = {5, 0, 0};
    app.move(e, {1, 0, 0}, glm::quat(1, 0, 0, 0));
    app.update();
    EXPECT_EQ(app.world().get<eng::Position>(e)->value, glm::vec3(5, 0, 0));
}

TEST(Entry, OnlyMovingBodiesAreInterpolated) {
    SyncApp app;
    const eng::Entity ground = app.world().spawn(eng::RigidBody::Static);
    const eng::Entity crate = app.world().spawn(eng::RigidBody::Dynamic);
    const eng::Entity lift = app.world().spawn(eng::RigidBody::Kinematic);
    app.update();
    EXPECT_FALSE(app.world().has<eng::TransformInterpolation>(ground));
    EXPECT_TRUE(app.world().has<eng::TransformInterpolation>(crate));
    EXPECT_TRUE(app.world().has<eng::TransformInterpolation>(lift));
}
