// The herd's fright scan: 80 vehicles (a few speeding, one wailing), 10 fires and 40 cows, a
// scan every frame, and the stampede check after it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "app_frames.h"
#include "seed_world.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "herd/herd.h"
#include "props/props.h"
#include "vehicles/vehicle.h"

namespace {

using bench::placed;

void BM_HerdScan(benchmark::State& state) {
    const auto frame = std::chrono::milliseconds(500);  // past the 0.4 s between scans
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = frame;
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<feedback::Stamp>().add_message<economy::Earn>().add_message<common::Shake>();
    app.init_resource<herd::Herd>();
    app.init_resource<economy::Stats>();
    app.add_systems(eng::Update, eng::systems<herd::spook_cows, herd::detect_stampede>().chain());
    eng::World& w = app.world();
    for (int i = 0; i < 80; ++i) {
        vehicles::Vehicle v;
        v.siren_on = i == 0;
        const float speed = i % 10 == 0 ? 20.0f : 8.0f;
        w.spawn(placed({float(i) * 12.0f - 480.0f, 0.0f, -200.0f}), v, eng::LinearVelocity{{speed, 0.0f, 0.0f}});
    }
    for (int i = 0; i < 10; ++i) w.spawn(placed({float(i) * 30.0f, 0.0f, -400.0f}), fires::Burning{});
    // The pasture lies beyond every source's reach: the figure is the scan, not the frights.
    for (int i = 0; i < 40; ++i) {
        const glm::vec3 at{float(i % 8) * 4.0f, 0.0f, 200.0f + float(i / 8) * 5.0f};
        w.spawn(placed(at), props::Cow{});
    }
    bench::play_frames(state, app, 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HerdScan)->Unit(benchmark::kMicrosecond);

}  // namespace
