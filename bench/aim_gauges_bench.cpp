// A frame of the crosshair's hint on foot and of the vehicle panel at the wheel, with
// nothing changing what they show: the cost of the checks alone.
#include <benchmark/benchmark.h>

#include <chrono>

#include "aim_hint/aim_hint.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/gauges.h"
#include "hud/hud.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"

namespace {

namespace ui = eng::ui;

void run_panel(eng::Res<eng::Time> time, eng::Local<hud::VehiclePanelMemory> memory, std::optional<eng::Res<player::PlayerState>> player,
               std::optional<eng::Res<worldgen::IslandLayout>> layout,
               eng::Query<const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity*> vehicles,
               eng::Query<eng::Mut<eng::Visibility>, eng::With<hud::VehiclePanel>> panels,
               eng::Query<eng::Mut<ui::Text>, eng::With<hud::VehName>> names,
               eng::Query<eng::Mut<ui::Text>, eng::With<hud::VehSpeed>, eng::Without<hud::VehName>> speeds,
               eng::Query<eng::Mut<ui::Text>, eng::Mut<ui::TextColor>, eng::With<hud::VehExtra>,
                          eng::Without<hud::VehName>, eng::Without<hud::VehSpeed>>
                   extras,
               eng::Query<hud::DialNeedle&, ui::UiTransform&> needles,
               eng::Query<const hud::VehBar&, eng::Mut<ui::Node>> bars) {
    hud::update_vehicle_panel(time, memory, player, layout, vehicles, panels, names, speeds, extras, needles, bars);
}

void setup(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(16)));
    app.init_state(common::AppState::Playing);
    eng::World& w = app.world();
    w.spawn(hud::Crosshair{}, eng::Visibility{});
    w.spawn(hud::AimHint{}, eng::Visibility{});
    w.spawn(hud::AimHintText{}, ui::Text{});
    w.spawn(hud::VehiclePanel{}, eng::Visibility{});
    w.spawn(hud::VehName{}, ui::Text{});
    w.spawn(hud::VehSpeed{}, ui::Text{});
    w.spawn(hud::VehExtra{}, ui::Text{}, ui::TextColor{});
    w.spawn(hud::DialNeedle{}, ui::UiTransform{});
    for (std::uint8_t i = 0; i < 3; ++i) w.spawn(hud::VehBar{i}, ui::Node{});
}

void BM_AimAndGauges(benchmark::State& state) {
    eng::App on_foot;
    setup(on_foot);
    on_foot.add_plugins(aim_hint::AimHintPlugin{});
    {
        eng::World& w = on_foot.world();
        const eng::Entity body = w.spawn(eng::GlobalTransform{});
        const eng::Entity person = w.spawn(npc::Pedestrian{}, eng::GlobalTransform{});
        player::PlayerState p;
        p.body = body;
        p.aim = player::Aim{person, {0.0f, 0.0f, 2.0f}};
        on_foot.insert_resource(std::move(p));
    }
    eng::App driving;
    setup(driving);
    driving.add_systems(eng::Update, eng::systems<run_panel>());
    {
        eng::World& w = driving.world();
        vehicles::Vehicle v;
        v.forward_speed = 25.0f;
        v.wheels.resize(4);
        player::PlayerState p;
        p.vehicle = w.spawn(std::move(v), eng::GlobalTransform{});
        driving.insert_resource(std::move(p));
    }
    // The needle settles and the texts are written once before measuring.
    for (int i = 0; i < 600; ++i) {
        on_foot.update();
        driving.update();
    }
    for (auto _ : state) {
        on_foot.update();
        driving.update();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AimAndGauges);

}  // namespace
