// One frame of the HUD's whole tree at 1600 × 900: layout, shapes and the painter's
// submission, against the same frame with no tree, with no text or with five texts
// changing each frame, or with the live panels running while coins fly and popups rise,
// and with the full-screen map open over a 3,000 m route whose 150 dots move every frame.
// The frame clears its target first, as a game frame draws the world,
// and waits for the driver at its end; thirty frames go by untimed first. The target is
// the tiny benchmark window, so the figure is the CPU's and the driver's, not the pixels'.
// `allocs` counts the heap allocations of a frame, the benchmark's own texts included.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "allocations.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/ui/painter.h"
#include "engine/window.h"
#include "gl_window.h"
#include "hud/hud.h"
#include "juice/juice.h"
#include "route/route.h"
#include "sky/sky.h"
#include "worldgen/layout.h"

namespace {

namespace ui = eng::ui;

void spawn_tree(eng::World& w) {
    worldgen::IslandLayout layout;
    for (int i = 0; i < 14; ++i) {
        worldgen::Town t;
        t.name = "Town number " + std::to_string(i);
        t.centre = {float(i * 140 - 980), float((i % 5) * 300 - 600)};
        layout.towns.push_back(t);
    }
    ui::Node full;
    full.position_type = ui::PositionType::Absolute;
    full.width = ui::Val::percent(100.0f);
    full.height = ui::Val::percent(100.0f);
    const eng::Entity root = w.spawn(full, hud::HudRoot{}, eng::Visibility{});
    eng::CommandQueue queue;
    eng::Commands commands{w, queue};
    hud::build_hud_tree(commands, root, {1, 2}, layout);
    queue.apply(w);
}

template <typename Marker>
void set_text(eng::World& w, std::string text) {
    auto q = w.query<ui::Text&, eng::With<Marker>>();
    q.each([&](ui::Text& t) { t.text = text; });
}

// The HUD's systems and the flying coins, playing on a clock of 50 ms a frame, past the
// coins' quiet start.
void start_panels(eng::App& app) {
    app.insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(std::chrono::milliseconds(50)));
    app.init_state(common::AppState::Playing);
    common::add_shared_messages(app);
    app.add_message<common::Shake>().add_message<economy::Earn>();
    app.init_resource<economy::Stats>().init_resource<sky::TimeOfDay>().init_resource<common::UiFocus>();
    app.add_plugins(hud::HudPlugin{}, juice::JuicePlugin{});
    eng::Window win;
    win.physical_size = {1600, 900};
    app.world().spawn(win, eng::PrimaryWindow{});
    for (int i = 0; i < 62; ++i) app.update();
}

// The map open at zoom 2 over a winding 3,000 m road of 400 points.
void open_map_on_route(eng::World& w) {
    hud::HudState& hud = *w.resource_mut<hud::HudState>();
    hud.map_open = true;
    hud.map_zoom = 2.0f;
    hud.map_center = {0.4f, 0.5f};
    nav::Route route;
    glm::vec3 at{-900.0f, 2.0f, -300.0f};
    for (int i = 0; i < 400; ++i) {
        route.points.push_back(at);
        const float heading = 0.4f * std::sin(float(i) * 0.07f);
        at += glm::vec3(std::cos(heading), 0.0f, std::sin(heading)) * (3000.0f / 399.0f);
    }
    route.remaining = 3000.0f;
    w.insert_resource(std::move(route));
}

// Slides the route along so that every dot moves.
void move_route(eng::World& w, long frame) {
    const float step = frame % 40 == 0 ? -9.75f : 0.25f;
    for (glm::vec3& p : w.resource_mut<nav::Route>()->points) p.x += step;
}

// Keeps some fifty coins in the air and four popups rising.
void keep_moving(eng::World& w, long frame) {
    if (w.query<const juice::Coin&>().count() < 50) w.resource_mut<economy::Stats>()->money += 400;
    if (w.query<const hud::Popup&>().count() < 4)
        w.write_message(common::Notify{"+$" + std::to_string(frame % 1000) + " for style", 1});
}

// Args: whether the tree is there, how many texts change each frame (0 or 5), whether
// the live panels run with coins and popups moving, and whether the open map's route dots
// move with them.
void BM_HudFrame(benchmark::State& state) {
    if (!bench_gl_window(state)) return;
    std::unique_ptr<ui::UiPainter> painter = ui::UiPainter::create();
    if (!painter) {
        state.SkipWithError("no OpenGL 3.3 core");
        return;
    }
    eng::App app;
    app.add_plugins(eng::TransformPlugin{}, ui::UiPlugin{});
    eng::World& w = app.world();
    w.insert_resource(ui::UiTarget{{1600.0f, 900.0f}, 1.0f});
    const bool tree = state.range(0) != 0;
    const bool changing = state.range(1) != 0;
    const bool moving = state.range(2) != 0;
    const bool route = state.range(3) != 0;
    if (tree) spawn_tree(w);
    if (moving) start_panels(app);
    if (route) open_map_on_route(w);
    ui::GlyphAtlas atlas;
    std::size_t shapes = 0;
    long frame = 0;
    // Apart from the whole frame: the HUD's own work (systems, layout, shapes) and the painter's
    // calls; the rest is the driver drawing, which on a software GL is most of it.
    double layout_us = 0.0, submit_us = 0.0;
    const auto frame_once = [&] {
        if (changing) {
            ++frame;
            set_text<hud::TopLeftMoney>(w, std::to_string(1000 + frame));
            set_text<hud::TopLeftClock>(w, "Day 3, 12:" + std::to_string(frame % 60));
            set_text<hud::VehSpeed>(w, std::to_string(frame % 200));
            set_text<hud::TopLeftNext>(w, "next: " + std::to_string(frame % 900) + " XP");
            set_text<hud::HotbarInfo>(w, "Frame " + std::to_string(frame));
        }
        if (route) move_route(w, frame);
        if (moving) keep_moving(w, frame++);
        const auto t0 = std::chrono::steady_clock::now();
        app.update();
        const std::vector<ui::UiShape>& list = ui::collect_shapes(w);
        const auto t1 = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT);
        painter->draw(list, atlas, {1600, 900}, true);
        const auto t2 = std::chrono::steady_clock::now();
        glFinish();
        shapes = list.size();
        layout_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
        submit_us += std::chrono::duration<double, std::micro>(t2 - t1).count();
    };
    // Past the first frames, which fill the glyph atlas and lay every text out: the figure is a
    // frame in play.
    for (int i = 0; i < 30; ++i) frame_once();
    layout_us = submit_us = 0.0;
    const std::uint64_t allocations = heap_allocations();
    for (auto _ : state) frame_once();
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["allocs"] = double(heap_allocations() - allocations) / frames;
    state.counters["hud_us"] = layout_us / frames;
    state.counters["paint_us"] = submit_us / frames;
    state.counters["shapes"] = double(shapes);
    state.counters["draw_calls"] = double(painter->draw_calls());
    state.counters["quads"] = double(painter->quads());
    state.counters["pixels"] = painter->pixels();
}
BENCHMARK(BM_HudFrame)
    ->ArgNames({"tree", "texts", "moving", "dots"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({1, 5, 0, 0})
    ->Args({1, 0, 1, 0})
    ->Args({1, 0, 1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
