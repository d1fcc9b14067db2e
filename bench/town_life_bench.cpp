// Town life on seed 1337: the street greenery laid out once, and one frame of the street
// musicians and the park's tips, crumbs, ice cream and dog walker.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "music/music.h"
#include "music/systems.h"
#include "park/park.h"
#include "park/systems.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "roadside/roadside.h"
#include "say/say.h"
#include "seed_world.h"
#include "steps.h"
#include "wind/wind.h"
#include "prop_assets.h"

namespace {

using bench::kPhysicsStep;

// place_flower_tubs with its commands applied; the three regional roadside stages' share of
// the dressing pass beside it.
void BM_StreetGreenery(benchmark::State& state) {
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const props::PropAssets& assets = bench::prop_assets();
    std::size_t entities = 0;
    for (auto _ : state) {
        eng::App app;
        app.insert_resource(worldgen::IslandLayout(layout));
        app.insert_resource(props::PropAssets(assets));
        app.init_resource<eng::Assets<eng::Mesh>>();
        eng::Schedule pass("greenery");
        pass.add(eng::systems<park::place_flower_tubs>(), app.world());
        pass.build();
        pass.run(app.world());
        entities = app.world().entity_count();
        benchmark::DoNotOptimize(app.world());
    }
    state.counters["entities"] = double(entities);

    // One dressing pass, timed by its own stage clocks.
    eng::World w;
    eng::CommandQueue queue;
    eng::Assets<eng::Mesh> meshes;
    eng::Assets<eng::StandardMaterial> materials;
    eng::Commands commands(w, queue);
    static const landmarks::LandmarkSites sites{landmarks::plan_sites(bench::world_1337().second, layout)};
    const roadside::Furniture placed = roadside::dress_roads(commands, layout, sites, meshes, materials);
    queue.apply(w);
    double regional = 0.0;
    for (std::size_t i = 3; i <= 5; ++i)
        regional += std::chrono::duration<double, std::milli>(placed.stage_times[i]).count();
    state.counters["ms_regional_stages"] = regional;
    state.counters["hectometer"] = placed.hectometer_posts;
    state.counters["interstate"] = placed.interstate;
    state.counters["bollards"] = placed.amsterdammertjes;
    state.SetLabel("seed 1337: street trees and tubs; hectometer posts, Interstate signs, bollards");
}
BENCHMARK(BM_StreetGreenery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TownLifeFrame(benchmark::State& state) {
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
    app.add_message<npc::Say>().add_message<feed::Post>().add_message<feedback::Stamp>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<eng::Assets<wind::WindMaterial>>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<common::UiFocus>();
    app.init_resource<economy::Stats>().init_resource<common::StreetMusic>();
    app.add_plugins(eng::TransformPlugin{}, characters::CharactersPlugin{});
    app.insert_resource(worldgen::IslandLayout(layout));
    app.insert_resource(props::PropAssets(bench::prop_assets()));
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<park::lay_out_park>());
    eng::World& w = app.world();

    // The player on foot in the park, by the dog's round; the camera listens by the organ.
    player::PlayerState player;
    player.body = w.spawn(eng::Transform::from_translation(ground(frame.point(17.3f, 3.0f), 0.83f)), player::Player{},
                          eng::LinearVelocity{}, eng::Position{}, characters::Character{});
    w.insert_resource(player);
    const eng::Entity camera = w.spawn(eng::Transform{}, common::MainCamera{});
    app.update();

    eng::Schedule pass("town life");
    pass.add(eng::systems<music::spawn_street_musicians, music::play_street_music, music::tip_street_musicians,
                          park::feed_pigeons, park::walk_dogs, park::tip_busker, park::sell_ice_cream>()
                 .chain(),
             w);
    pass.build();
    pass.run(w);  // the musicians and the dog walker
    app.update();
    for (auto [jar, g] : w.query<const music::TipJar&, const eng::GlobalTransform&>()) {
        (void)jar;
        w.get_mut<eng::Transform>(camera)->translation = g.translation() + glm::vec3(0.0f, 1.7f, 6.0f);
        break;
    }
    app.update();
    // Every buffer turns over each frame, as the game's own frames do: one left to fill would grow.
    const auto messages = [&] { w.update_messages(false); };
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
    state.counters["musicians"] = double(w.query<const music::Musician&>().count());
    state.counters["walkers"] = double(w.query<const park::DogWalker&>().count());
    state.SetLabel("seed 1337: the organ heard from 6 m, the dog walking by the player, the park's tips and crumbs");
}
BENCHMARK(BM_TownLifeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
