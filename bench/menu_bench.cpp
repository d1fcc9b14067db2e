// The menu at 1600 × 900: the pause screen's and the title's rebuilds (the old tree despawned,
// the new one spawned and laid out for the first time), and a frame of the menu's systems with
// the pause screen open and nothing pressed, or with the menu closed, with the allocations a
// frame makes.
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
#include "hud/hud.h"
#include "job_request/job_request.h"
#include "menu/auto_repair.h"
#include "menu/handler.h"
#include "menu/menu.h"
#include "menu/rebuild.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "settings_values/settings_values.h"
#include "ui_nodes.h"
#include "updates/updates.h"
#include "vehicles/vehicle.h"
#include "wardrobe/wardrobe.h"
#include "waypoint/waypoint.h"
#include "menu_state/menu_state.h"

namespace {

namespace ui = eng::ui;

using bench::count_nodes;

// One page rebuilt over and over; the title with an offer, so its prompt is built too.
void rebuild_page(benchmark::State& state, menu::MenuState::Screen screen) {
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, ui::UiPlugin{});
    app.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    app.insert_resource(menu::MenuState{});
    economy::Stats stats;
    stats.money = 1234567;
    stats.tasks = 42;
    app.insert_resource(stats);
    app.insert_resource(audio::AudioSettings{});
    app.insert_resource(settings::Settings{});
    updates::context().set_offer(updates::UpdateOffer{"0.90.1", "https://quillmoor.invalid/get", "Cows now moo."});
    app.add_systems(eng::Update, eng::systems<menu::rebuild_menu>());
    menu::MenuState& menu = *app.world().resource_mut<menu::MenuState>();
    menu.screen = screen;
    menu.rebuild = true;
    app.update();
    for (auto _ : state) {
        app.world().resource_mut<menu::MenuState>()->rebuild = true;
        app.update();
    }
    state.counters["nodes"] = double(count_nodes(app.world()));
    updates::reset_context();
}

void BM_MenuRebuild(benchmark::State& state) { rebuild_page(state, menu::MenuState::Pause); }
BENCHMARK(BM_MenuRebuild)->Unit(benchmark::kMillisecond);

void BM_MenuTitle(benchmark::State& state) { rebuild_page(state, menu::MenuState::Title); }
BENCHMARK(BM_MenuTitle)->Unit(benchmark::kMillisecond);

// The menu plugin over a bare world with `screen` open and its tree built and laid out.
void set_up_menu_app(eng::App& app, std::uint8_t screen) {
    app.add_plugins(eng::TransformPlugin{}, eng::InputPlugin{}, ui::UiPlugin{});
    app.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    common::add_shared_messages(app);
    app.add_message<save::SaveOutcome>()
        .add_message<save::SwitchWorld>()
        .add_message<vehicles::ResetVehicle>()
        .add_message<wardrobe::WardrobeRequest>();
    app.init_resource<economy::Stats>()
        .init_resource<audio::AudioSettings>()
        .init_resource<settings::Settings>()
        .init_resource<activities::Waypoint>()
        .init_resource<player::PlayerState>()
        .init_resource<hud::HudState>()
        .init_resource<common::UiFocus>();
    app.init_state(common::AppState::Playing);
    app.add_plugins(menu::MenuPlugin{});
    app.update();  // entering play opens the title; the page asked for takes its place
    menu::MenuState& menu = *app.world().resource_mut<menu::MenuState>();
    menu.screen = screen;
    menu.rebuild = true;
    for (int i = 0; i < 3; ++i) app.update();
}

// The menu's systems as one pass, in the plugin's order.
void add_menu_systems(eng::Schedule& pass, eng::World& w) {
    pass.add(eng::systems<menu::move_cursor>(), w);
    pass.add(eng::systems<menu::handle_hotkeys, menu::rebuild_menu, menu::scroll_menu, menu::pulse_pressed_button,
                          menu::handle_menu_actions, menu::show_save_outcome, menu::auto_repair,
                          menu::ask_showroom, menu::orbit_title_camera>(),
             w);
    pass.build();
}

// The menu's systems alone, over a world whose tree (a page, or none) the full app built and
// laid out; nothing is pressed, so a frame only looks, with the mouse still or moving a little
// every frame.
void BM_MenuFrame(benchmark::State& state) {
    const bool open = state.range(0) != 0;
    const bool moving = state.range(1) != 0;
    eng::App app;
    set_up_menu_app(app, open ? menu::MenuState::Pause : menu::MenuState::Closed);
    eng::World& w = app.world();
    eng::Schedule pass("menu");
    add_menu_systems(pass, w);
    pass.run(w);
    float step = 3.0f;
    const std::uint64_t allocations_before = heap_allocations();
    std::int64_t frames = 0;
    for (auto _ : state) {
        if (moving) {
            w.update_messages(false);
            w.write_message(eng::MouseMotion{{step, 0.0f}});
            step = -step;
        }
        pass.run(w);
        ++frames;
    }
    state.counters["allocs"] = frames ? double(heap_allocations() - allocations_before) / double(frames) : 0.0;
    state.counters["nodes"] = double(count_nodes(w));
}
BENCHMARK(BM_MenuFrame)
    ->ArgNames({"open", "moving"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

// The changelog's rebuild: every release's card and note, spawned and laid out at 1600 x 900.
void BM_MenuChangelog(benchmark::State& state) { rebuild_page(state, menu::MenuState::Changelog); }
BENCHMARK(BM_MenuChangelog)->Unit(benchmark::kMillisecond);

// A frame of the menu's systems with the changelog open and the wheel turning, one notch a
// frame, up and down; compare with BM_MenuFrame/open:0/moving:0.
void BM_MenuChangelogWheel(benchmark::State& state) {
    eng::App app;
    set_up_menu_app(app, menu::MenuState::Changelog);
    eng::World& w = app.world();
    eng::Schedule pass("menu");
    add_menu_systems(pass, w);
    pass.run(w);
    float notch = -1.0f;
    for (auto _ : state) {
        w.update_messages(false);
        w.write_message(eng::MouseWheel{eng::ScrollUnit::Line, 0.0f, notch});
        notch = -notch;
        pass.run(w);
    }
    state.counters["nodes"] = double(count_nodes(w));
}
BENCHMARK(BM_MenuChangelogWheel)->Unit(benchmark::kMicrosecond);

}  // namespace
