#pragma once
// What the whole-game frame benchmarks share: reaching play as a player does (the loading
// screen, then Space past the title), a car held at speed along a road, and the clocks and
// figures they report.
#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <ctime>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "entry/entry.h"
#include "menu_state/menu_state.h"
#include "player/boarding.h"
#include "player_state/player_state.h"
#include "save/save.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "vehicles/cache.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "vehicles/vehicles.h"
#include "worldgen/worldgen.h"

namespace game_drive {

// The loading screen's frames, then the sound bank's wait.
inline constexpr int kLoadFrameLimit = 20000;
inline constexpr float kLookAhead = 10.0f;  // m along the road the car heads for

// The process's CPU time: all its threads (the jobs', the mixer's and the driver's too).
inline double process_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

inline double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(std::ceil(p * double(v.size()))) - 1);
    return v[i];
}

inline double mean(const std::vector<double>& v) {
    double s = 0.0;
    for (double x : v) s += x;
    return v.empty() ? 0.0 : s / double(v.size());
}

inline bool playing(eng::App& app) {
    const auto* s = app.world().resource<eng::State<common::AppState>>();
    return s && s->get() == common::AppState::Playing;
}

// Runs the loading screen until play begins; false if it never does.
inline bool load_until_playing(eng::App& app) {
    for (int i = 0; i < kLoadFrameLimit && !playing(app) && !app.exit_requested(); ++i) app.update();
    return playing(app);
}

inline void press_key(eng::App& app, eng::KeyCode key, eng::ButtonState s) {
    eng::KeyboardInput k;
    k.key_code = key;
    k.state = s;
    app.world().resource_mut<eng::PlatformInput>()->injected.push_back(eng::input_event::Key{k});
}

// Play begins on the title (and what's new after an update): Space leaves them, as it does
// for a player, so the frames measured are of play.
inline void leave_title(eng::App& app) {
    const auto open = [&] {
        const auto* menu = app.world().resource<menu::MenuState>();
        return menu && menu->current() != menu::MenuState::Closed;
    };
    for (int i = 0; i < 4 && open(); ++i) {
        for (const eng::ButtonState s : {eng::ButtonState::Pressed, eng::ButtonState::Released}) {
            press_key(app, eng::KeyCode::Space, s);
            app.update();
        }
    }
}

// Points the game's saves at a folder of the benchmark's own, emptied first, as a player's first
// start finds them: an earlier run's settings would pick another graphics level, and its save
// another world, another hour and another place to start.
inline void fresh_saves(std::string_view name) {
    const std::filesystem::path dir = std::filesystem::path(QUILL_BENCH_SCRATCH) / name;
    std::filesystem::remove_all(dir);
    save::reset_context(dir);
}

// The game as main() builds it from a fresh saves folder, in play past the title, with the
// renderer submitting but not drawing and the clock stepping `frame` a frame; null, with the
// benchmark skipped, when it cannot get there.
inline std::unique_ptr<eng::App> start_game(benchmark::State& state, eng::Duration frame) {
    fresh_saves("game_saves");
    auto app = std::make_unique<eng::App>();
    entry::build_game(*app);
    if (!load_until_playing(*app)) {
        state.SkipWithError("the game never reached play");
        return nullptr;
    }
    leave_title(*app);
    if (!eng::app_renderer(app->world())) {
        state.SkipWithError("no window with OpenGL 3.3: extraction and submission would not run");
        return nullptr;
    }
    app->world().insert_resource(eng::RenderOptions{false});
    app->world().insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    return app;
}

template <typename F>
void with_commands(eng::World& w, F&& write) {
    eng::CommandQueue queue;
    eng::Commands commands(w, queue);
    write(commands);
    queue.apply(w);
}

// A stretch of road: its centre line from where the car starts, far enough for the whole run.
struct Route {
    std::vector<glm::vec3> points;
    float length = 0.0f;
};

// The road nearest `near` with `needed` metres of room ahead, from its nearest point on, in
// whichever direction leaves the longer stretch.
inline std::optional<Route> pick_route(const worldgen::IslandLayout& layout, glm::vec3 near, float needed) {
    std::optional<Route> best;
    float best_d = std::numeric_limits<float>::max();
    for (const worldgen::Road& road : layout.roads) {
        if (road.points.size() < 2 || road.lengths.size() != road.points.size()) continue;
        std::size_t nearest = 0;
        float d = std::numeric_limits<float>::max();
        for (std::size_t i = 0; i < road.points.size(); ++i) {
            const glm::vec2 o(road.points[i].x - near.x, road.points[i].z - near.z);
            if (glm::length(o) < d) {
                d = glm::length(o);
                nearest = i;
            }
        }
        const float ahead = road.lengths.back() - road.lengths[nearest];
        const float behind = road.lengths[nearest];
        if (std::max(ahead, behind) < needed || d >= best_d) continue;
        Route r;
        if (ahead >= behind)
            r.points.assign(road.points.begin() + std::ptrdiff_t(nearest), road.points.end());
        else
            r.points.assign(road.points.rbegin() + std::ptrdiff_t(road.points.size() - 1 - nearest), road.points.rend());
        r.length = std::max(ahead, behind);
        best = std::move(r);
        best_d = d;
    }
    return best;
}

// The point kLookAhead metres past the car's place along the route (x, z); `segment` follows the car.
inline glm::vec2 steer_point(const Route& r, glm::vec2 at, std::size_t& segment) {
    const auto xz = [&](std::size_t i) { return glm::vec2(r.points[i].x, r.points[i].z); };
    while (segment + 2 < r.points.size()) {
        const glm::vec2 a = xz(segment), b = xz(segment + 1);
        if (glm::dot(at - a, b - a) < glm::dot(b - a, b - a)) break;
        ++segment;
    }
    const glm::vec2 a = xz(segment), b = xz(segment + 1);
    const glm::vec2 ab = b - a;
    const float t = glm::dot(ab, ab) > 0.0f ? std::clamp(glm::dot(at - a, ab) / glm::dot(ab, ab), 0.0f, 1.0f) : 0.0f;
    glm::vec2 p = a + ab * t;
    float left = kLookAhead;
    for (std::size_t i = segment + 1; i < r.points.size(); ++i) {
        const float step = glm::length(xz(i) - p);
        if (step >= left) return p + (xz(i) - p) * (left / step);
        left -= step;
        p = xz(i);
    }
    return p;
}

inline float yaw_towards(glm::vec2 d) { return std::atan2(-d.x, -d.y); }

// Holds the car at `speed` along the route, turned towards the point ahead.
inline void hold_on_route(eng::World& w, eng::Entity car, const Route& route, std::size_t& segment, float speed) {
    const eng::Position* p = w.get<eng::Position>(car);
    const eng::Rotation* r = w.get<eng::Rotation>(car);
    eng::LinearVelocity* v = w.get_mut<eng::LinearVelocity>(car);
    eng::AngularVelocity* spin = w.get_mut<eng::AngularVelocity>(car);
    if (!p || !r || !v || !spin) return;
    const glm::vec2 here(p->value.x, p->value.z);
    const glm::vec2 to = steer_point(route, here, segment) - here;
    if (glm::dot(to, to) < 1e-4f) return;
    const glm::vec2 dir = glm::normalize(to);
    v->value = {dir.x * speed, v->value.y, dir.y * speed};
    const glm::vec3 f = r->value * glm::vec3(0.0f, 0.0f, -1.0f);
    float turn = yaw_towards(dir) - yaw_towards(glm::vec2(f.x, f.z));
    turn = std::remainder(turn, 2.0f * 3.14159265f);
    spin->value.y = std::clamp(4.0f * turn, -3.0f, 3.0f);
}

// Where the player stands (or sits) in the world, or the island's spawn point.
inline glm::vec3 player_place(eng::World& w) {
    const player::PlayerState& player = *w.resource<player::PlayerState>();
    const std::optional<eng::Entity> who = player.vehicle ? player.vehicle : player.body;
    if (who && w.get<eng::GlobalTransform>(*who)) return w.get<eng::GlobalTransform>(*who)->translation();
    return w.resource<worldgen::IslandLayout>()->spawn_point;
}

// A beige sedan on its wheels at the route's start, facing along it, with the player at the
// wheel (one frame between, so the car's body exists when the player climbs in).
inline eng::Entity seat_player_in_car(eng::App& app, const Route& route) {
    eng::World& w = app.world();
    const glm::vec2 heading(route.points[1].x - route.points[0].x, route.points[1].z - route.points[0].z);
    const vehicles::VehicleKind kind = vehicles::VehicleKind::BeigeSedan;
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    float lowest = 0.0f;
    for (const vehicles::WheelSpec& wheel : spec.wheels) lowest = std::min(lowest, wheel.mount.y);
    glm::vec3 at = route.points[0];
    at.y = worldgen::height_at(*w.resource<worldgen::IslandLayout>(), at.x, at.z) + spec.handling.suspension_length +
           spec.wheel_radius - lowest + 0.05f;
    eng::Entity car;
    with_commands(w, [&](eng::Commands& commands) {
        car = vehicles::spawn_vehicle(commands, *w.resource<vehicles::VehicleModelCache>(),
                                      *w.resource_mut<eng::Assets<eng::Mesh>>(),
                                      *w.resource_mut<eng::Assets<eng::StandardMaterial>>(), kind, at,
                                      yaw_towards(heading), std::nullopt, vehicles::kNobody, 7);
    });
    app.update();
    with_commands(w, [&](eng::Commands& commands) {
        player::enter_vehicle(commands, *w.resource_mut<player::PlayerState>(), *w.resource_mut<camera::CamRig>(), car,
                              *w.get_mut<vehicles::Vehicle>(car));
    });
    return car;
}

}  // namespace game_drive
