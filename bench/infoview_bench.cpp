// One refresh of the info view: 120 vehicles and 12 aircraft counted, 96 dots placed on the map.
#include <benchmark/benchmark.h>

#include "airports/airports.h"
#include "app_frames.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "infoview/infoview.h"
#include "seed_world.h"
#include "vehicles/vehicle.h"

namespace {

void BM_InfoViewRefresh(benchmark::State& state) {
    // A frame as long as the refresh interval: every frame refreshes.
    constexpr eng::Duration kStep{160'000'000};
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(kStep));
    app.world().resource_mut<eng::VirtualTime>()->max_delta = kStep;
    app.init_state(common::AppState::Playing);
    hud::HudState hud;
    hud.info_view = true;
    app.insert_resource(hud);
    app.add_plugins(infoview::InfoViewPlugin{});
    eng::World& w = app.world();
    w.spawn(eng::ui::Node{}, hud::Minimap{});
    w.spawn(eng::ui::Node{}, hud::MinimapFrame{});
    for (int i = 0; i < 120; ++i) {
        vehicles::Vehicle v;
        v.kind = i % 10 == 0 ? vehicles::VehicleKind::PoliceCruiser : vehicles::VehicleKind::PickupTruck;
        w.spawn(v, bench::placed({float(i) * 7.0f - 400.0f, 0.0f, float(i % 13) * 30.0f}));
    }
    for (int i = 0; i < 12; ++i) {
        airports::Aircraft a;
        a.runway = i % 4 == 0 ? airports::kNoRunway : std::uint64_t(i % 2);
        w.spawn(a, bench::placed({float(i) * 90.0f - 500.0f, 200.0f, 100.0f}));
    }
    bench::play_frames(state, app, 5);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InfoViewRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace
