// The weather's share of a frame and of entering play: the ten per-frame systems of snow,
// storms and umbrellas over a small world (with and without a strike in the frame), the
// meshes and image built on entering play, and one run of the umbrellas among pedestrians.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "allocations.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sky/sky.h"
#include "snow/snow.h"
#include "storms/storms.h"
#include "umbrellas/umbrellas.h"
#include "worldgen/layout.h"

namespace {

using namespace std::chrono_literals;

worldgen::IslandLayout flat_ground() {
    worldgen::IslandLayout l;
    l.grid_width = 8;
    l.grid_rows = 8;
    l.heights.assign(64, 2.0f);
    l.ground_kinds.assign(64, worldgen::GroundKind::Grass);
    return l;
}

// A playing app with the weather's resources and entities, snowing in the north at night; with
// `all_systems` false only the umbrellas run.
struct WeatherWorld {
    eng::App app;
    WeatherWorld(eng::Duration frame, bool all_systems) {
        app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
        app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
        app.init_state(common::AppState::Playing);
        common::add_shared_messages(app);
        app.add_message<feedback::Stamp>().add_message<common::Shake>().add_message<economy::Earn>();
        app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
        app.init_resource<eng::Assets<snow::SnowMaterial>>().init_resource<eng::Assets<snow::AuroraMaterial>>();
        app.init_resource<sky::TimeOfDay>().init_resource<sky::Weather>().init_resource<sky::SkyTint>();
        app.init_resource<snow::Snowfall>().init_resource<storms::Storm>().init_resource<fires::Fires>();
        app.init_resource<economy::Stats>();
        app.insert_resource(flat_ground());
        eng::World& w = app.world();
        props::PropAssets shared;
        shared.prop_material = w.resource_mut<eng::Assets<eng::StandardMaterial>>()->add({});
        app.insert_resource(std::move(shared));
        w.resource_mut<sky::TimeOfDay>()->time = 0.0f;
        w.resource_mut<sky::SkyTint>()->north = 1.0f;
        const auto snow_material = w.resource_mut<eng::Assets<snow::SnowMaterial>>()->add({});
        w.spawn(snow::Flakes{}, eng::Visibility{}, eng::MeshMaterial3d<snow::SnowMaterial>{snow_material});
        const auto aurora_material = w.resource_mut<eng::Assets<snow::AuroraMaterial>>()->add({});
        w.spawn(snow::Aurora{}, eng::Transform{}, eng::Visibility{},
                eng::MeshMaterial3d<snow::AuroraMaterial>{aurora_material});
        w.spawn(snow::Frost{}, eng::ui::ImageNode{}, eng::Visibility{});
        w.spawn(common::MainCamera{}, eng::GlobalTransform{});
        const eng::Entity body = w.spawn(eng::GlobalTransform{});
        player::PlayerState state;
        state.body = body;
        app.insert_resource(state);
        if (!all_systems) {
            app.add_systems(eng::Update, eng::systems<umbrellas::hand_out_umbrellas>());
            return;
        }
        app.add_systems(eng::Update,
                        eng::systems<snow::update_snowfall, snow::update_northern_lights, snow::update_frost,
                                     storms::direct_storms, storms::roll_thunder, storms::strike_lightning,
                                     storms::flicker_flashes, storms::show_rainbow, storms::find_pot_of_gold,
                                     umbrellas::hand_out_umbrellas>());
        for (int i = 0; i < 300; ++i) app.update();  // settled: frost grown, shaders' first writes done
    }
};

void BM_WeatherFrame(benchmark::State& state) {
    const bool strike = state.range(0) != 0;
    WeatherWorld world(16ms, true);
    storms::Storm& storm = *world.app.world().resource_mut<storms::Storm>();
    storm.active = 1e9f;
    storm.next_bolt_in = strike ? 0.0f : 1e9f;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (strike) world.app.world().resource_mut<storms::Storm>()->next_bolt_in = 0.0f;
        const std::uint64_t before = heap_allocations();
        world.app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WeatherFrame)->Arg(0)->Arg(1)->ArgName("strike")->Unit(benchmark::kMicrosecond);

void BM_WeatherSetup(benchmark::State& state) {
    for (auto _ : state) {
        eng::Mesh flakes = snow::build_flake_mesh();
        eng::Image frost = snow::build_frost_image();
        eng::Mesh curtains = snow::build_curtain_mesh();
        benchmark::DoNotOptimize(flakes.positions.data());
        benchmark::DoNotOptimize(frost.data.data());
        benchmark::DoNotOptimize(curtains.positions.data());
    }
}
BENCHMARK(BM_WeatherSetup)->Unit(benchmark::kMillisecond)->UseRealTime();

// Forty pedestrians, all owners, round the camera in the rain; a run hands out eight.
void BM_Umbrellas(benchmark::State& state) {
    WeatherWorld world(400ms, false);
    eng::World& w = world.app.world();
    w.resource_mut<sky::Weather>()->rain = 1.0f;
    std::size_t people = 0;
    while (people < 40) {
        const eng::Entity visual = w.spawn(eng::Transform{});
        w.spawn(characters::Limb{3}, eng::ChildOf{visual});
        characters::Character c;
        c.visual = visual;
        const eng::Entity e = w.spawn(npc::Pedestrian{}, c,
                                      eng::GlobalTransform{eng::Transform::from_translation(
                                          {float(people), 0.0f, 5.0f}).matrix()});
        if (umbrellas::owns_umbrella(e.index)) {
            ++people;
        } else {
            w.despawn(e);
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        // All put away, off the clock, so each run hands out eight again.
        std::vector<std::pair<eng::Entity, eng::Entity>> held;
        for (auto [e, h] : w.query<eng::Entity, const umbrellas::HoldingUmbrella&>()) held.push_back({e, h.umbrella});
        for (const auto& [e, u] : held) {
            w.despawn(u);
            w.remove<umbrellas::HoldingUmbrella>(e);
        }
        state.ResumeTiming();
        world.app.update();
    }
    state.counters["handed_out"] = double(w.query<const umbrellas::HoldingUmbrella&>().count());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Umbrellas)->Unit(benchmark::kMicrosecond);

}  // namespace
