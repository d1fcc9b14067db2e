// One frame of the HUD's live panels and the flying coins on the whole tree: 60 coins in
// the air, four popups rising, a full log, a running combo and the top-left panel
// rolling its money. The coins fly slowly enough never to land, and the popups and the
// log are kept young, so every frame does the same work.
#include <benchmark/benchmark.h>

#include <chrono>

#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

constexpr int kCoins = 60;
constexpr int kPopups = 4;

void BM_HudPanels(benchmark::State& state) {
    eng::App app;
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<common::Shake>().add_message<economy::Earn>();
    app.init_resource<economy::Stats>().init_resource<sky::TimeOfDay>().init_resource<common::UiFocus>();
    app.add_plugins(hud::HudPlugin{}, juice::JuicePlugin{});
    eng::World& w = app.world();
    eng::Window win;
    win.physical_size = {1600, 900};
    w.spawn(win, eng::PrimaryWindow{});

    const eng::Entity root = w.spawn(ui::Node{}, hud::HudRoot{});
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
    queue.apply(w);
    eng::Entity layer{};
    w.query<eng::Entity, eng::With<hud::PopupLayer>>().each([&](eng::Entity e) { layer = e; });

    for (int i = 0; i < kCoins; ++i) {
        juice::Coin coin{{800.0f, 540.0f}, {420.0f, 200.0f}, 10, 0.0f, 0.0f, 1e9f};
        w.spawn(coin, ui::Node{}, ui::UiTransform{}, eng::ChildOf{root});
    }
    for (int i = 0; i < kPopups; ++i)
        w.spawn(hud::Popup{0.0f, 60.0f}, ui::Node{}, ui::Text{"+$40 Wheel off"}, ui::TextColor{}, ui::TextShadow{},
                eng::ChildOf{layer});
    w.resource_mut<common::CoinsInFlight>()->dollars = 10 * kCoins;
    economy::Stats& stats = *w.resource_mut<economy::Stats>();
    stats.money = 12'500;
    stats.xp = 5'300;
    stats.rank = 4;
    stats.combo = 6;
    stats.combo_bank = 900;
    stats.combo_timer = 2.0f;
    app.update();

    for (auto _ : state) {
        hud::HudState& hud = *w.resource_mut<hud::HudState>();
        hud.log.assign(hud::kMaxLogLines, hud::TimedText{"A cow filed a complaint about your driving.", 9.0f});
        hud.banner = hud::TimedText{"WELCOME TO DORVELTON", 4.0f};
        w.query<hud::Popup&>().each([](hud::Popup& p) { p.age = 0.5f; });
        app.update();
    }
    state.counters["coins"] = double(w.query<const juice::Coin&>().count());
}
BENCHMARK(BM_HudPanels)->Unit(benchmark::kMicrosecond);

}  // namespace
