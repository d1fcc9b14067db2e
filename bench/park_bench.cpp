// The City's park on seed 1337: laying it out once, and one frame of its five systems with the
// people, the pigeons, the band and forty pedestrians about.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "park/park.h"
#include "park/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "steps.h"
#include "wind/wind.h"
#include "prop_assets.h"

namespace {

using bench::kPhysicsStep;

void BM_ParkLayout(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const props::PropAssets& assets = bench::prop_assets();
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::World w;
        eng::CommandQueue queue;
        eng::Assets<eng::Mesh> meshes;
        eng::Assets<eng::StandardMaterial> materials;
        eng::Commands commands(w, queue);
        benchmark::DoNotOptimize(park::lay_out(commands, layout, assets, meshes, materials));
        queue.apply(w);
        entities = w.query<eng::Entity>().count();
    }
    state.counters["entities"] = double(entities);
    state.SetLabel("seed 1337's park: meshes built, commands queued and applied");
}
BENCHMARK(BM_ParkLayout)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParkFrame(benchmark::State& state) {
    constexpr int kPedestrians = 40;
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const worldgen::ParkFrame frame = *worldgen::city_park(layout);
    const auto ground = [&](glm::vec2 p, float above) {
        return glm::vec3(p.x, worldgen::height_at(layout, p.x, p.y) + above, p.y);
    };

    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kPhysicsStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kPhysicsStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<wind::WindMaterial>>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<common::UiFocus>();
    app.init_resource<economy::Stats>().init_resource<common::StreetMusic>();
    app.add_plugins(eng::TransformPlugin{}, characters::CharactersPlugin{});
    app.insert_resource(worldgen::IslandLayout(layout));
    app.insert_resource(props::PropAssets(bench::prop_assets()));
    app.insert_resource(sky::TimeOfDay{15.0f / 24.0f, 1200.0f, 0.0f, 0});
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<park::lay_out_park>());
    eng::World& w = app.world();

    // The player on foot beside the fountain, passers-by round the band stand.
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_translation(ground(frame.point(0.0f, -8.0f), 0.83f)), player::Player{},
                          eng::LinearVelocity{}, eng::Position{}, characters::Character{});
    w.insert_resource(player);
    SplitMix64 rng{1337};
    for (int i = 0; i < kPedestrians; ++i) {
        const glm::vec2 at = frame.point(7.6f + 30.0f * (rng.next_unit() - 0.5f), 7.6f + 30.0f * (rng.next_unit() - 0.5f));
        w.spawn(eng::Transform::from_translation(ground(at, 0.83f)), npc::Pedestrian{}, characters::Character{},
                eng::LinearVelocity{});
    }
    app.update();  // the park, its people and the band

    eng::Schedule pass("park");
    pass.add(eng::systems<park::run_fountain, park::flock_pigeons, park::run_park_people, park::play_brass_band,
                          park::sit_on_benches>(),
             w);
    pass.build();
    pass.run(w);  // the band arrives
    const auto messages = [&] {
        w.resource_mut<eng::Messages<npc::Say>>()->update();
        w.resource_mut<eng::Messages<common::HoldSfx>>()->update();
        w.resource_mut<eng::Messages<common::SpawnFx>>()->update();
        w.resource_mut<eng::Messages<common::Notify>>()->update();
    };
    for (int i = 0; i < 64; ++i) messages(), pass.run(w);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        messages();
        w.resource_mut<common::StreetMusic>()->level = 0.0f;
        const std::uint64_t before = heap_allocations();
        state.ResumeTiming();
        pass.run(w);
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    state.counters["people"] = double(w.query<const park::Parkgoer&>().count());
    state.counters["band"] = double(w.query<const park::Bandsman&>().count());
    state.counters["pigeons"] = double(w.query<const park::Pigeon&>().count());
    state.SetLabel("seed 1337's park at 15:00: 13 people, 12 pigeons, the band, 40 pedestrians, the player near");
}
BENCHMARK(BM_ParkFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
