// Halloween and the fireworks: putting up seed 1337's decor, a season's evening frame with
// cows, costumed walkers and an egg, and the fireworks at a show's peak and in a burst frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "app_frames.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fireworks/fireworks.h"
#include "halloween/halloween.h"
#include "landmark_sites/landmark_sites.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "say/say.h"
#include "seed_world.h"
#include "settings_values/settings_values.h"
#include "sky/sky.h"
#include "steps.h"

namespace {

using namespace std::chrono;
using bench::kFrameStep;

void season_app(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>().add_message<common::Shake>();
    app.init_resource<economy::Stats>().init_resource<common::UiFocus>();
    app.init_resource<eng::ButtonInput<eng::KeyCode>>().init_resource<eng::ButtonInput<eng::MouseButton>>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    app.init_resource<settings::Settings>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(bench::world_1337().first);
}

void BM_HalloweenDecor(benchmark::State& state) {
    std::size_t pumpkins = 0, entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            eng::App app;
            season_app(app);
            app.add_plugins(halloween::HalloweenPlugin{2026y / October / 31d});
            state.ResumeTiming();
            app.update();
            state.PauseTiming();
            pumpkins = app.world().query<eng::Entity, eng::With<halloween::Pumpkin>>().count();
            entities = app.world().entity_count();
        }
        state.ResumeTiming();
    }
    halloween::SEASON_ON = false;
    state.counters["pumpkins"] = double(pumpkins);
    state.counters["entities"] = double(entities);
}
BENCHMARK(BM_HalloweenDecor)->Unit(benchmark::kMillisecond);

void BM_HalloweenFrame(benchmark::State& state) {
    eng::App app;
    season_app(app);
    app.add_plugins(halloween::HalloweenPlugin{2026y / October / 31d});
    sky::TimeOfDay evening;
    evening.time = 20.0f / 24.0f;
    evening.speed = 0.0f;
    app.insert_resource(evening);
    app.update();
    eng::World& w = app.world();
    const worldgen::IslandLayout& layout = bench::world_1337().first;
    const glm::vec3 me{layout.spawn_point};
    const eng::Entity body = w.spawn(eng::Transform::from_translation(me), bench::placed(me));
    player::PlayerState player;
    player.body = body;
    w.insert_resource(player);
    const halloween::Halloween& season = *w.resource<halloween::Halloween>();
    // Three cows drifting slowly about the player, far enough not to be caught.
    for (int i = 0; i < 3; ++i)
        w.spawn(halloween::GhostCow{float(i), glm::vec3(0.3f, 0.0f, 0.2f)},
                eng::Transform::from_translation(me + glm::vec3(30.0f + 10.0f * float(i), 0.0f, 40.0f)), halloween::Decor{},
                eng::Mesh3d{season.cow_mesh}, eng::Visibility{});
    // Forty walkers, sixteen of them in costume and done with the player.
    for (int i = 0; i < 40; ++i) {
        const glm::vec3 at = me + glm::vec3(20.0f + float(i), 0.0f, -20.0f);
        const eng::Entity e = w.spawn(eng::Transform::from_translation(at), bench::placed(at), npc::Pedestrian{});
        if (i < 16) w.insert(e, halloween::TrickOrTreater{3, 0.0f, std::uint8_t(i % 3)});
    }
    // An egg that never lands: its flight is reset every frame below.
    const eng::Entity egg = w.spawn(halloween::Egg{me + glm::vec3(5.0f, 1.4f, 0.0f), me, 0.0f}, eng::Transform{});
    std::uint64_t allocations = 0;
    for (int i = 0; i < 20; ++i) app.update();
    for (auto _ : state) {
        w.get_mut<halloween::Egg>(egg)->t = 0.0f;
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
    halloween::SEASON_ON = false;
}
BENCHMARK(BM_HalloweenFrame);

// The fireworks alone at night over a wheel at the origin, watched from 150 m, thirty walkers below.
void show_app(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>();
    app.init_resource<eng::Assets<eng::Mesh>>().init_resource<eng::Assets<eng::StandardMaterial>>();
    sky::TimeOfDay night;
    night.time = 0.95f;
    night.speed = 0.0f;
    app.insert_resource(night);
    landmarks::LandmarkSites sites;
    landmarks::LandmarkSite wheel;
    wheel.kind = landmarks::LandmarkKind::FerrisWheel;
    sites.sites.push_back(wheel);
    app.insert_resource(sites);
    app.add_plugins(fireworks::FireworksPlugin{});
    app.world().spawn(bench::placed({0.0f, 20.0f, 150.0f}), common::MainCamera{});
    for (int i = 0; i < 30; ++i) app.world().spawn(npc::Pedestrian{}, bench::placed({float(i), 0.0f, 20.0f}));
}

std::size_t sparks_in(eng::World& w) { return w.query<eng::Entity, eng::With<fireworks::Spark>>().count(); }

// 0: a show's peak, held still: 400 sparks, three rockets trailing, a flash; 1: a burst frame
// (a rocket bursting into 70 sparks), the last burst cleared away first so that every frame is
// the same burst; 2: the trailer's thirty-rocket show held still at its busiest frame.
void BM_FireworksFrame(benchmark::State& state) {
    const int mode = int(state.range(0));
    eng::App app;
    show_app(app);
    app.update();
    eng::World& w = app.world();
    const fireworks::ShowAssets assets = [&] {
        fireworks::Show& show = *w.resource_mut<fireworks::Show>();
        return fireworks::show_assets(show, *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                      *w.resource_mut<eng::Assets<eng::StandardMaterial>>());
    }();
    // Timers long enough never to run out while it is measured.
    constexpr float kForever = 1e9f;
    std::size_t peak = 0;
    if (mode == 0) {
        w.resource_mut<fireworks::Show>()->cooldown = kForever;
        for (int i = 0; i < 400; ++i)
            w.spawn(eng::Name{"Firework"}, eng::Mesh3d{assets.spark_mesh},
                    eng::MeshMaterial3d<eng::StandardMaterial>{assets.colour_materials[std::size_t(i % 6)]},
                    eng::Transform::from_xyz(float(i % 20), 60.0f + float(i / 20), 0.0f),
                    fireworks::Spark{glm::vec3(0.0f, 1.0f, 0.0f), kForever, 2.3f, 0.9f}, eng::NotShadowCaster{});
        for (int i = 0; i < 3; ++i)
            w.spawn(fireworks::Rocket{std::uint32_t(i), glm::vec3(0.0f, 30.0f, 0.0f), kForever, 0.0f},
                    eng::Transform::from_xyz(float(i) * 5.0f, 10.0f, 0.0f), eng::Mesh3d{assets.spark_mesh});
        w.spawn(eng::PointLight{}, eng::Transform::from_xyz(0.0f, 70.0f, 0.0f),
                fireworks::Spark{glm::vec3(0.0f), kForever, 0.35f, 0.0f});
    } else if (mode == 2) {
        // Find the busiest frame of the trailer's show in a first run started just as this one,
        // then play up to it.
        std::size_t busiest = 0;
        {
            eng::App probe;
            show_app(probe);
            probe.update();
            eng::World& pw = probe.world();
            fireworks::Show& show = *pw.resource_mut<fireworks::Show>();
            (void)fireworks::show_assets(show, *pw.resource_mut<eng::Assets<eng::Mesh>>(),
                                         *pw.resource_mut<eng::Assets<eng::StandardMaterial>>());
            show.cooldown = kForever;
            show.rockets_left = 30;
            show.next_rocket = 0.32f;
            for (std::size_t f = 0; f < 1200; ++f) {
                probe.update();
                if (const std::size_t n = sparks_in(probe.world()); n > peak) peak = n, busiest = f;
            }
        }
        fireworks::Show& show = *w.resource_mut<fireworks::Show>();
        show.cooldown = kForever;
        show.rockets_left = 30;
        show.next_rocket = 0.32f;
        for (std::size_t f = 0; f <= busiest; ++f) app.update();
        // Held there: nothing more launched, bursts or fades away, and no new trails.
        show.next_rocket = kForever;
        w.query<fireworks::Rocket&>().each([&](fireworks::Rocket& r) { r.fuse = r.trail_timer = kForever; });
        w.query<fireworks::Spark&>().each([&](fireworks::Spark& s) {
            s.life *= kForever;
            s.max_life *= kForever;
        });
    }
    std::vector<eng::Entity> spent;
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        if (mode == 1) {
            state.PauseTiming();
            spent.clear();
            w.query<eng::Entity, eng::With<fireworks::Spark>>().each([&](eng::Entity e) { spent.push_back(e); });
            for (const eng::Entity e : spent) w.despawn(e);
            w.spawn(fireworks::Rocket{1, glm::vec3(0.0f), 0.001f, 1.0f}, eng::Transform::from_xyz(0.0f, 80.0f, 0.0f));
            state.ResumeTiming();
        }
        const std::uint64_t before = heap_allocations();
        app.update();
        allocations += heap_allocations() - before;
    }
    state.counters["sparks"] = double(sparks_in(w));
    if (mode == 2) state.counters["peak_sparks"] = double(peak);
    state.counters["allocs_per_frame"] = double(allocations) / double(std::max<std::int64_t>(1, state.iterations()));
}
BENCHMARK(BM_FireworksFrame)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
