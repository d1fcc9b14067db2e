// The minimap's frame with the full-screen map open over a 3,000 m route of 400 points:
// the route shifts a little every frame, so all 150 dots move.
#include <benchmark/benchmark.h>

#include <cmath>

#include "common/common.h"
#include "engine/app.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "hud/map.h"
#include "route/route.h"
#include "waypoint/waypoint.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

// A winding road of 400 points and 3,000 m across the island.
nav::Route long_route() {
    nav::Route route;
    const float step = 3000.0f / 399.0f;
    glm::vec3 at{-900.0f, 2.0f, -300.0f};
    for (int i = 0; i < 400; ++i) {
        route.points.push_back(at);
        const float heading = 0.4f * std::sin(float(i) * 0.07f);
        at += glm::vec3(std::cos(heading), 0.0f, std::sin(heading)) * step;
    }
    route.remaining = 3000.0f;
    route.destination = route.points.back();
    return route;
}

void BM_HudMinimap(benchmark::State& state) {
    eng::App app;
    eng::World& w = app.world();
    hud::HudState open;
    open.map_open = true;
    open.map_zoom = 2.0f;
    open.map_center = {0.4f, 0.5f};
    app.insert_resource(open);
    app.insert_resource(long_route());
    app.insert_resource(activities::Waypoint{"the pin on the map", glm::vec3(1800.0f, 0.0f, 0.0f)});
    eng::Window window;
    window.resolution = {1600, 900};
    w.spawn(window);
    const eng::Entity root = w.spawn(ui::Node{}, hud::HudRoot{});
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    hud::build_hud_tree(commands, root, {1, 2}, worldgen::IslandLayout{});
    queue.apply(w);
    app.add_systems(eng::Update, eng::systems<hud::update_minimap>());
    app.update();
    long frame = 0;
    for (auto _ : state) {
        const float step = ++frame % 40 == 0 ? -9.75f : 0.25f;
        for (glm::vec3& p : w.resource_mut<nav::Route>()->points) p.x += step;
        app.update();
    }
}
BENCHMARK(BM_HudMinimap)->Unit(benchmark::kMicrosecond);

}  // namespace
