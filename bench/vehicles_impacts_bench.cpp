// Impact detection over a pile-up: forty vehicles driven into one another, the pass that
// reads their contacts timed alone on the step where they meet.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "steps.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/dents.h"
#include "vehicles/impacts.h"
#include "vehicles/repair.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicles.h"

namespace {

using vehicles::VehicleKind;

using bench::kPhysicsStep;
constexpr float kImpactGround = 10.0f;

constexpr std::array<VehicleKind, 8> kImpactMix{VehicleKind::BeigeSedan, VehicleKind::PickupTruck, VehicleKind::Supercar,
                                          VehicleKind::SchoolBus,  VehicleKind::Hatchback,   VehicleKind::PoliceCruiser,
                                          VehicleKind::GoKart,     VehicleKind::MonsterTruck};

struct PileUp {
    eng::App app;
    std::vector<eng::Entity> crowd;

    explicit PileUp(int count) {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_plugins(eng::TransformPlugin{});
        entry::add_game_physics(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.add_plugins(vehicles::VehiclePlugin{});
        app.world().spawn(eng::Collider::heightfield(std::vector<float>(33 * 33, 0.0f), 33, 33, {300, 1, 300}, {}, true)
                              .value(),
                          eng::RigidBody::Static, eng::Transform::from_xyz(0, kImpactGround, 0));
        app.update();

        // Two rings, one inside the other, every vehicle aimed at the middle at 14 m/s.
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        for (int i = 0; i < count; ++i) {
            const bool inner = i % 2 == 1;
            const float angle = float(i) * 6.2831853f / float(count);
            const float r = inner ? 14.0f : 20.0f;
            const glm::vec3 at{r * std::sin(angle), kImpactGround + 1.6f, r * std::cos(angle)};
            // Forward is -Z: a yaw of `angle` turns it to face the middle.
            crowd.push_back(vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                                    *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                                    *w.resource_mut<eng::Assets<eng::StandardMaterial>>(),
                                                    kImpactMix[std::size_t(i) % kImpactMix.size()], at, angle, std::nullopt,
                                                    vehicles::kNonPlayer, std::uint64_t(i)));
        }
        queue.apply(w);
        for (int i = 0; i < 32; ++i) app.update();  // settled on their springs
        for (std::size_t i = 0; i < crowd.size(); ++i) {
            const glm::vec3 p = w.get<eng::Position>(crowd[i])->value;
            w.get_mut<eng::LinearVelocity>(crowd[i])->value = glm::normalize(glm::vec3(-p.x, 0.0f, -p.z)) * 14.0f;
        }
    }

    // Vehicle pairs and contact points among the crowd's contacts of the last step.
    std::pair<int, int> touching() {
        const eng::PhysicsWorld& pw = *app.world().resource<eng::PhysicsWorld>();
        int pairs = 0, points = 0;
        for (eng::Entity e : crowd)
            for (std::uint32_t at : pw.contacts_of(e)) {
                ++pairs;
                points += int(pw.contacts()[at].points.size());
            }
        return {pairs, points};
    }
};

void BM_VehicleImpacts(benchmark::State& state) {
    constexpr int kVehicles = 40;
    PileUp pile(kVehicles);
    // On into the middle until most of the crowd is in the heap (each pair counts for both).
    int frames = 0;
    while (pile.touching().first < 3 * kVehicles / 2 && frames < 64 * 4) {
        pile.app.update();
        ++frames;
    }
    const auto [pairs, points] = pile.touching();
    eng::World& w = pile.app.world();
    eng::Schedule pass("impacts");
    pass.add(eng::systems<vehicles::detect_impacts>(), w);
    pass.build();
    for (auto _ : state) {
        pass.run(w);
        // What a frame does with the messages, so that they do not pile up.
        w.resource_mut<eng::Messages<common::Hit>>()->update();
        w.resource_mut<eng::Messages<vehicles::VehicleImpact>>()->update();
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
    state.counters["contact_pairs"] = pairs;
    state.counters["contact_points"] = points;
    state.counters["frames"] = frames;
    state.SetLabel("detect_impacts over 40 vehicles meeting in a pile-up, one fixed step");
}
BENCHMARK(BM_VehicleImpacts)->Unit(benchmark::kMicrosecond);

// A frame of ten strength-20 hits, one on each of ten parked vehicles' noses, through the
// damage pass and the dents' mesh rewrite; each vehicle is repaired between frames (untimed),
// so every frame dents fresh bodywork and knocks off fresh parts.
void BM_VehicleImpactFrame(benchmark::State& state) {
    constexpr int kVehicles = 10;
    PileUp pile(kVehicles);
    eng::World& w = pile.app.world();
    eng::Schedule frame("impact frame");
    frame.add(eng::systems<vehicles::apply_impacts, vehicles::upload_crumpled_meshes>().chain(), w);
    frame.build();
    eng::Schedule mend("repair");
    mend.add(eng::systems<vehicles::repair_vehicles>(), w);
    mend.build();
    for (auto _ : state) {
        for (eng::Entity v : pile.crowd)
            w.write_message(vehicles::VehicleImpact{v, {0.0f, 0.0f, -2.0f}, {0.0f, 0.0f, 1.0f}, 20.0f});
        frame.run(w);
        state.PauseTiming();
        for (eng::Entity v : pile.crowd) w.write_message(vehicles::RepairVehicle{v});
        mend.run(w);
        w.resource_mut<eng::Messages<vehicles::VehicleImpact>>()->update();
        w.resource_mut<eng::Messages<vehicles::RepairVehicle>>()->update();
        w.resource_mut<eng::Messages<common::PlaySfx>>()->update();
        w.resource_mut<eng::Messages<common::SpawnFx>>()->update();
        w.resource_mut<eng::Messages<common::GameEvent>>()->update();
        w.resource_mut<eng::Messages<common::Notify>>()->update();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kVehicles);
    state.SetLabel("apply_impacts and the dent upload for ten strength-20 hits in one frame");
}
BENCHMARK(BM_VehicleImpactFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
