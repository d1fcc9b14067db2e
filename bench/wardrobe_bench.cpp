// The wardrobe in play: a frame of its systems with animated paint and disco underglow, one
// body rebuild, and hats blown off a crowd beside a fast car.
#include <benchmark/benchmark.h>

#include <vector>

#include "characters/assets.h"
#include "characters/characters.h"
#include "characters/ragdoll.h"
#include "characters/spawn.h"
#include "camera/camera.h"
#include "chatter/say.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "hats/hats.h"
#include "juice/juice.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "sky/sky.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"

namespace {

constexpr eng::Duration kFrame = std::chrono::milliseconds(16);

// A game in play with what the wardrobe reads; the player on foot beside three cars of theirs.
struct Dressing {
    eng::App app;
    std::vector<eng::Entity> cars;

    explicit Dressing(economy::Stats stats) {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<camera::CamRig>().init_resource<player::PlayerState>().init_resource<sky::TimeOfDay>();
        app.insert_resource(std::move(stats));
        app.insert_resource(vehicles::VehicleModelCache{});
        app.add_message<juice::Stamp>().add_message<eng::Removal<characters::Ragdoll>>();
        app.add_systems(eng::Startup, eng::systems<characters::build_character_assets>());
        app.add_plugins(eng::TransformPlugin{}, wardrobe::WardrobePlugin{});
        app.update();
        eng::World& w = app.world();
        eng::CommandQueue queue;
        eng::Commands commands(w, queue);
        player::PlayerState& state = *w.resource_mut<player::PlayerState>();
        const characters::CharacterAssets& assets = *w.resource<characters::CharacterAssets>();
        state.body = characters::spawn_character(commands, assets, {0.0f, 1.0f, 0.0f}, 0.0f, assets.player_look);
        queue.apply(w);
        auto& materials = *w.resource_mut<eng::Assets<eng::StandardMaterial>>();
        auto& meshes = *w.resource_mut<eng::Assets<eng::Mesh>>();
        for (int i = 0; i < 3; ++i) {
            vehicles::Vehicle v;
            v.paint_material = materials.add(eng::StandardMaterial{});
            cars.push_back(w.spawn(std::move(v), eng::Transform::from_xyz(4.0f * float(i), 1.0f, 5.0f)));
        }
        state.vehicle = cars[0];
        state.last_vehicle = cars[1];
        // The third car stands in the garage with the showroom's own disco glow.
        struct Showroom {};
        wardrobe::set_underglow(commands, meshes, materials, wardrobe::kDisco, wardrobe::UnderglowFootprint{-0.4f, 0.6f, -1.2f, 1.2f},
                                cars[2], Showroom{});
        queue.apply(w);
        for (int i = 0; i < 3; ++i) app.update();  // taken into care, painted, glowing
    }
    std::size_t assets() {
        return app.world().resource<eng::Assets<eng::Mesh>>()->len() +
               app.world().resource<eng::Assets<eng::StandardMaterial>>()->len();
    }
};

economy::Stats flashy() {
    economy::Stats s;
    s.paint = 12;
    s.underglow = wardrobe::kDisco;
    s.hat = wardrobe::kPropellerBeanie;
    return s;
}

void BM_WardrobeFrame(benchmark::State& state) {
    Dressing d(flashy());
    const std::size_t before = d.assets();
    for (auto _ : state) d.app.update();
    if (d.assets() != before) state.SkipWithError("a frame made meshes or materials");
}
BENCHMARK(BM_WardrobeFrame)->Unit(benchmark::kMicrosecond);

void BM_WardrobeRebuildBody(benchmark::State& state) {
    Dressing d(flashy());
    eng::World& w = d.app.world();
    for (auto _ : state) {
        w.resource_mut<wardrobe::LookDirty>()->dirty = true;
        d.app.update();
    }
    benchmark::DoNotOptimize(w.entity_count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WardrobeRebuildBody)->Unit(benchmark::kMicrosecond);

// 200 people in the band beside a car at 20 m/s; 20 chase hats that lie out of reach. Each frame
// blows hats off a fresh crowd: the lost hats are put back, untimed, before the next.
void BM_HatsBlowOff(benchmark::State& state) {
    constexpr int kPeople = 200, kChasers = 20;
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrame));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.init_resource<player::PlayerState>().add_message<npc::Say>();
    app.add_plugins(eng::TransformPlugin{}, hats::HatsPlugin{});
    eng::World& w = app.world();
    vehicles::Vehicle v;
    v.half_extents = {1.0f, 0.7f, 2.2f};
    const eng::Entity car = w.spawn(std::move(v), eng::Transform{}, eng::LinearVelocity{{20.0f, 0.0f, 0.0f}});
    w.resource_mut<player::PlayerState>()->vehicle = car;
    struct Walker {
        eng::Entity root, head;
    };
    std::vector<Walker> people;
    for (int i = 0; i < kPeople; ++i) {
        const float x = -2.5f + 5.0f * float(i % 20) / 19.0f;
        const float z = (i % 2 ? 1.0f : -1.0f) * (1.5f + 3.5f * float(i / 20) / 9.0f);
        const eng::Entity root = w.spawn(eng::Transform::from_xyz(x, 0.83f, z), npc::Pedestrian{});
        const eng::Entity head = w.spawn(eng::Transform::from_xyz(0.0f, 1.62f, 0.0f), eng::ChildOf{root});
        characters::Character c;
        c.head = head;
        w.insert(root, c);
        people.push_back({root, head});
    }
    const auto wear = [&](const Walker& p) {
        w.spawn(eng::Mesh3d{}, eng::MeshMaterial3d<eng::StandardMaterial>{}, eng::Transform::from_xyz(0.0f, 0.14f, 0.0f),
                eng::ChildOf{p.head}, characters::HatSlot{});
    };
    for (int i = 0; i < kPeople; ++i) {
        if (i < kChasers) {
            const eng::Entity hat = w.spawn(hats::LooseHat{0.0f}, eng::Mesh3d{}, eng::MeshMaterial3d<eng::StandardMaterial>{},
                                            eng::Transform::from_xyz(30.0f, 0.1f, 0.0f), eng::LinearVelocity{});
            w.insert(people[i].root, hats::ChasingHat{eng::Transform{}, hat, 0.0f});
        } else {
            wear(people[i]);
        }
    }
    app.update();
    for (auto _ : state) {
        app.update();
        state.PauseTiming();
        for (int i = kChasers; i < kPeople; ++i) {
            const hats::ChasingHat* chase = w.get<hats::ChasingHat>(people[i].root);
            if (!chase) continue;
            w.despawn(chase->hat);
            w.remove<hats::ChasingHat>(people[i].root);
            wear(people[i]);
        }
        for (int i = 0; i < kChasers; ++i)
            if (hats::ChasingHat* chase = w.get_mut<hats::ChasingHat>(people[i].root)) chase->chase_time = 0.0f;
        w.resource_mut<eng::Messages<npc::Say>>()->clear();
        w.resource_mut<eng::Messages<common::PlaySfx>>()->clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kPeople);
}
BENCHMARK(BM_HatsBlowOff)->Unit(benchmark::kMicrosecond);

}  // namespace
