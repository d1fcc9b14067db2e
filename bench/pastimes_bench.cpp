// The pastimes' placements on seed 1337 (the gnomes with their rays, the beach survey, the dig
// spots) and one frame of all five pastime plugins with everything going at once.
#include <benchmark/benchmark.h>

#include "app_frames.h"
#include "camera/camera.h"
#include "economy/economy.h"
#include "engine/input.h"
#include "feedback/feedback.h"
#include "gnomes/gnomes.h"
#include "golden/golden.h"
#include "pastimes/pastimes.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "sandcastles/sandcastles.h"
#include "say/say.h"
#include "seed_world.h"
#include "sky/sky.h"
#include "steps.h"
#include "treasure/treasure.h"

namespace {

using bench::kFrameStep;

// range(0): 0 the gnomes' placement with a ray per roofed spot, 1 the beach survey, 2 the dig spots.
void BM_PastimesPlacement(benchmark::State& state) {
    const auto& [world, island] = bench::world_1337();
    eng::PhysicsWorld physics;
    bench::add_lot_buildings(physics, world);
    physics.step(1.0f / 60.0f, 1);
    std::uint64_t tries = 0;
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: {
                const std::vector<gnomes::HiddenSpot> spots = gnomes::place_gnome_spots(island);
                float top = 0.0f;
                for (const gnomes::HiddenSpot& s : spots) {
                    const float h = worldgen::height_at(island, s.x, s.z);
                    if (const auto hit = physics.raycast({s.x, h + 250.0f, s.z}, {0.0f, -1.0f, 0.0f}, 400.0f))
                        top = std::max(top, h + 250.0f - hit->distance);
                }
                benchmark::DoNotOptimize(top);
                break;
            }
            case 1: benchmark::DoNotOptimize(treasure::survey_beaches(world)); break;
            default: benchmark::DoNotOptimize(pastimes::place_dig_spots(island, &tries)); break;
        }
    }
    if (state.range(0) == 2) state.counters["tries"] = double(tries);
}
BENCHMARK(BM_PastimesPlacement)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PastimesFrame(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kFrameStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kFrameStep;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<npc::Say>().add_message<economy::Earn>().add_message<feedback::Stamp>();
    app.init_resource<economy::Stats>()
        .init_resource<eng::ButtonInput<eng::KeyCode>>()
        .init_resource<common::UiFocus>()
        .init_resource<camera::CamRig>()
        .init_resource<sky::TimeOfDay>()
        .init_resource<eng::Assets<eng::Mesh>>()
        .init_resource<eng::Assets<eng::StandardMaterial>>();
    app.insert_resource(props::PropAssets{});
    app.insert_resource(worldgen::IslandLayout(bench::world_1337().first));
    app.add_plugins(gnomes::GnomesPlugin{}, golden::GoldenPlugin{}, treasure::TreasurePlugin{},
                    sandcastles::SandcastlesPlugin{}, pastimes::PastimesPlugin{});
    eng::World& w = app.world();
    const glm::vec3 at{0.0f, 5.0f, 0.0f};
    player::PlayerState ps;
    ps.body = w.spawn(bench::placed(at));
    w.insert_resource(ps);
    w.resource_mut<economy::Stats>()->detector = 1;
    // Fifty hidden gnomes, none within reach.
    for (std::size_t i = 0; i < gnomes::kGnomeCount; ++i) {
        const glm::vec3 g{40.0f + 30.0f * float(i % 10), 5.0f, 40.0f + 30.0f * float(i / 10)};
        w.spawn(gnomes::Gnome{i, 0.0f}, eng::Transform::from_translation(g), bench::placed(g));
    }
    w.resource_mut<gnomes::GnomeSpots>()->spawned = true;
    // A golden gnome 20 m off: it flees all the while.
    const glm::vec3 gold{20.0f, 5.0f, 0.0f};
    golden::GoldenSchedule& sched = *w.resource_mut<golden::GoldenSchedule>();
    sched.active = w.spawn(golden::Golden{1e9f}, eng::Transform::from_translation(gold), bench::placed(gold));
    // A line out with the fish never biting, and the detector on over placed spots.
    pastimes::Pastimes& p = *w.resource_mut<pastimes::Pastimes>();
    p.fishing = pastimes::Tackle{w.spawn(eng::Transform{}), w.spawn(eng::Transform{}), w.spawn(eng::Transform{})};
    p.bobber = {0.0f, 0.2f, -8.0f};
    p.cast_from = at;
    p.bite_in = 1e9f;
    p.detector_on = true;
    p.spots_placed = true;
    p.spots = pastimes::place_dig_spots(bench::world_1337().second);
    bench::play_frames(state, app, 10);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PastimesFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
