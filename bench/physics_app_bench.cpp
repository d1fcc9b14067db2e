// The physics through the ECS, as the game runs it: a town's worth of static box buildings and
// a crowd of turning bodies among them, one 64 Hz frame at a time. Turning bodies read their
// scale back from a rotated matrix; what that costs per frame shows here.
#include <benchmark/benchmark.h>

#include <glm/gtc/quaternion.hpp>

#include <vector>

#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"

namespace {

// A building as voxel bodies make them: a few dozen boxes in one static compound.
eng::Collider building(int seed) {
    std::vector<eng::BoxPart> boxes;
    for (int i = 0; i < 22; ++i) {
        const float x = float((i * 7 + seed) % 9), y = float(i % 6) * 2.0f, z = float((i * 5 + seed * 3) % 8);
        boxes.push_back({{x, y + 1.0f, z}, {2.0f, 2.0f, 1.0f + float(i % 3)}});
    }
    return eng::Collider::boxes(std::move(boxes));
}

void BM_PhysicsFrameTurningBodiesInTown(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(eng::Duration(15'625'000)));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = eng::Duration(15'625'000);
    app.add_plugins(eng::TransformPlugin{}, eng::PhysicsPlugin{});
    app.insert_resource(eng::SubstepCount{4});
    app.world().spawn(eng::Collider::cuboid(400, 2, 400), eng::RigidBody::Static, eng::Transform::from_xyz(0, -1, 0));
    for (int i = 0; i < 400; ++i)
        app.world().spawn(building(i), eng::RigidBody::Static,
                          eng::Transform::from_xyz(float(i % 20) * 18.0f - 180.0f, 0.0f, float(i / 20) * 18.0f - 180.0f));
    // Cars and people: turning about +Y as they go, so none of them sleeps.
    for (int i = 0; i < 120; ++i) {
        const float x = float(i % 12) * 18.0f - 171.0f, z = float(i / 12) * 18.0f - 171.0f;
        app.world().spawn(eng::Collider::cuboid(1.8f, 1.4f, 4.2f), eng::RigidBody::Dynamic,
                          eng::Transform::from_xyz(x, 0.75f, z), eng::AngularVelocity{{0.0f, 1.3f, 0.0f}},
                          eng::LinearVelocity{{2.0f, 0.0f, 0.0f}}, eng::LockedAxes{std::uint8_t(eng::LockedAxes::RotationX | eng::LockedAxes::RotationZ)});
    }
    for (int i = 0; i < 16; ++i) app.update();
    for (auto _ : state) app.update();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("400 box buildings, 120 turning bodies");
}
BENCHMARK(BM_PhysicsFrameTurningBodiesInTown)->Unit(benchmark::kMillisecond);

}  // namespace
