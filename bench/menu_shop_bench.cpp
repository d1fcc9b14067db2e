// The shop pages at 1600 x 900: the garage's and the wardrobe's rebuilds (the old tree
// despawned, the new one spawned and laid out), with a rich player who owns a few things, and
// a frame of the Auto-Repair perk healing the car driven, with the allocations it makes.
#include <benchmark/benchmark.h>

#include "allocations.h"
#include "audio/audio_settings.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "industry_state/industry_state.h"
#include "menu/auto_repair.h"
#include "menu/rebuild.h"
#include "menu_state/menu_state.h"
#include "player_state/player_state.h"
#include "settings_values/settings_values.h"
#include "ui_nodes.h"
#include "vehicles/vehicle.h"

namespace {

namespace ui = eng::ui;

using bench::count_nodes;

void rebuild_shop(benchmark::State& state, menu::MenuState::Screen screen) {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, ui::UiPlugin{});
    app.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    economy::Stats stats;
    stats.money = 1234567;
    stats.owned = {0, 2, 19};
    stats.tuning[0] = {2, 1, 0, 3};
    stats.upgrades[economy::upgrade::kSuperJump] = 1;
    stats.owned_hats = 0b1100;
    stats.owned_paints = 0b110;
    app.insert_resource(stats);
    app.insert_resource(audio::AudioSettings{});
    app.insert_resource(settings::Settings{});
    app.insert_resource(industry::Industry{});
    vehicles::Vehicle car;
    car.health = 40.0f;
    player::PlayerState player;
    player.last_vehicle = app.world().spawn(car);
    app.insert_resource(player);
    menu::MenuState menu;
    menu.screen = screen;
    menu.selected_vehicle = 0;
    menu.rebuild = true;
    app.insert_resource(menu);
    app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
    app.update();
    for (auto _ : state) {
        app.world().resource_mut<menu::MenuState>()->rebuild = true;
        app.update();
    }
    state.counters["nodes"] = double(count_nodes(app.world()));
}

void BM_MenuGarage(benchmark::State& state) { rebuild_shop(state, menu::MenuState::Garage); }
BENCHMARK(BM_MenuGarage)->Unit(benchmark::kMillisecond);

void BM_MenuWardrobe(benchmark::State& state) { rebuild_shop(state, menu::MenuState::Wardrobe); }
BENCHMARK(BM_MenuWardrobe)->Unit(benchmark::kMillisecond);

// The perk's system alone on the car driven, past the quiet wait: healing, and once whole
// sitting at 100 with the full repairs falling due.
void BM_AutoRepair(benchmark::State& state) {
    eng::App app;
    economy::Stats stats;
    stats.upgrades[economy::upgrade::kAutoRepair] = 1;
    app.insert_resource(stats);
    vehicles::Vehicle car;
    car.health = 0.0f;
    car.engine_health = 0.0f;
    player::PlayerState player;
    player.vehicle = app.world().spawn(car);
    app.insert_resource(player);
    app.add_message<vehicles::RepairVehicle>();
    eng::World& w = app.world();
    w.resource_mut<eng::Time>()->advance(eng::seconds(1.0 / 60.0));
    eng::Schedule pass("auto_repair");
    pass.add(eng::systems<menu::auto_repair>(), w);
    pass.build();
    for (int i = 0; i < 400; ++i) pass.run(w);  // past the quiet wait
    const std::uint64_t allocations_before = heap_allocations();
    std::int64_t frames = 0;
    for (auto _ : state) {
        pass.run(w);
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
}
BENCHMARK(BM_AutoRepair)->Unit(benchmark::kNanosecond);

}  // namespace
