// The menu at 1600 × 900: the pause screen's rebuild (the old tree despawned, the new one
// spawned and laid out for the first time), and a frame of the menu's systems with the pause
// screen open and nothing pressed, or with the menu closed, with the allocations a frame makes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "allocations.h"
#include "audio/audio_settings.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"

namespace {

namespace ui = eng::ui;

std::size_t count_nodes(eng::World& w) {
    std::size_t n = 0;
    w.query<const ui::Node&>().each([&](const ui::Node&) { ++n; });
    return n;
}

void BM_MenuRebuild(benchmark::State& state) {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, ui::UiPlugin{});
    app.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    app.insert_resource(menu::MenuState{});
    economy::Stats stats;
    stats.money = 1234567;
    stats.tasks = 42;
    app.insert_resource(stats);
    app.insert_resource(audio::AudioSettings{});
    app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
    menu::MenuState& menu = *app.world().resource_mut<menu::MenuState>();
    menu.screen = menu::MenuState::Pause;
    menu.rebuild = true;
    app.update();
    for (auto _ : state) {
        app.world().resource_mut<menu::MenuState>()->rebuild = true;
        app.update();
    }
    state.counters["nodes"] = double(count_nodes(app.world()));
}
BENCHMARK(BM_MenuRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
