// The window entities of the app and their native windows.
#include "engine/log.h"
#include "engine/window.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace eng {
namespace {

struct WindowConfig {
    ExitCondition exit_condition = ExitCondition::OnPrimaryClosed;
    bool close_when_requested = true;
};

// What was last applied to each native window, to find what changed.
struct AppliedWindows {
    std::unordered_map<Entity, Window> applied;
    std::unordered_set<Entity> failed;
    std::unordered_set<Entity> primary;
    std::vector<Entity> alive;  // this frame's window entities, kept for its memory
};

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

void close_window(World& w, Entity e, const WindowConfig& config) {
    bool primary = w.has<PrimaryWindow>(e);
    w.resource_mut<NativeWindows>()->windows.erase(e);
    w.resource_mut<AppliedWindows>()->applied.erase(e);
    w.resource_mut<AppliedWindows>()->primary.erase(e);
    w.despawn(e);
    if (primary && config.exit_condition == ExitCondition::OnPrimaryClosed) w.write_message(AppExit::success());
}

// First: drains the platform's queue once a frame. SDL has one queue for every
// window, so its window events go to the first native window.
void pump_window_events(World& w) {
    PlatformInput& input = *w.resource_mut<PlatformInput>();
    input.events.clear();
    const auto take_injected = [&input] {
        for (InputEvent& ev : input.injected) input.events.push_back(std::move(ev));
        input.injected.clear();
    };
    NativeWindows& natives = *w.resource_mut<NativeWindows>();
    if (natives.windows.empty()) {
        take_injected();
        return;
    }
    auto& [entity, native] = *natives.windows.begin();
    const Entity e = entity;
    PlatformEvents events = native->pump_events();
    input.events = std::move(events.input);
    take_injected();
    bool close = false;
    for (const WindowEvent& ev : events.window) {
        std::visit(Overloaded{
                       [&](const window_event::Resized& r) {
                           if (Window* win = w.get_mut<Window>(e)) {
                               win->resolution = r.logical;
                               win->physical_size = r.physical;
                               win->scale_factor = r.logical.x > 0 ? float(r.physical.x) / float(r.logical.x) : 1;
                               // What we applied is what the platform now has: no resize back.
                               w.resource_mut<AppliedWindows>()->applied[e].resolution = r.logical;
                           }
                           w.write_message(WindowResized{e, r.logical, r.physical});
                       },
                       [&](const window_event::CloseRequested&) {
                           w.write_message(WindowCloseRequested{e});
                           close = true;
                       },
                       [&](const window_event::Focused& f) {
                           if (Window* win = w.get_mut<Window>(e)) win->focused = f.focused;
                       },
                   },
                   ev);
    }
    const WindowConfig& config = *w.resource<WindowConfig>();
    if (close && config.close_when_requested) close_window(w, e, config);
}

WindowSettings settings_of(const Window& win) {
    WindowSettings s;
    s.title = win.title;
    s.resolution = win.resolution;
    s.present_mode = win.present_mode;
    s.resizable = win.resizable;
    s.cursor = win.cursor_options;
    return s;
}

// Last: opens native windows for new window entities (so they exist from the next
// frame on), follows changes of the window fields, and closes despawned ones.
void open_and_update_windows(World& w) {
    NativeWindows& natives = *w.resource_mut<NativeWindows>();
    AppliedWindows& applied = *w.resource_mut<AppliedWindows>();
    auto q = w.query<Entity, Window&>();
    std::vector<Entity>& alive = applied.alive;
    alive.clear();
    bool failed_now = false;
    q.each([&](Entity e, Window& win) {
        alive.push_back(e);
        NativeWindow* native = natives.get(e);
        if (!native) {
            if (applied.failed.count(e)) return;
            std::string error;
            auto opened = NativeWindow::open(settings_of(win), error);
            if (!opened) {
                log_error("{}", error);
                applied.failed.insert(e);
                failed_now = true;
                return;
            }
            win.physical_size = opened->physical_size();
            win.scale_factor = opened->scale_factor();
            applied.applied[e] = win;
            if (w.has<PrimaryWindow>(e)) applied.primary.insert(e);
            natives.windows[e] = std::move(opened);
            return;
        }
        Window& last = applied.applied[e];
        if (win.title != last.title) native->set_title(win.title);
        if (win.present_mode != last.present_mode) native->set_present_mode(win.present_mode);
        if (win.resolution != last.resolution) native->set_size(win.resolution);
        if (!(win.cursor_options == last.cursor_options)) native->set_cursor(win.cursor_options);
        last = win;
    });
    const WindowConfig& config = *w.resource<WindowConfig>();
    for (auto it = natives.windows.begin(); it != natives.windows.end();) {
        if (std::find(alive.begin(), alive.end(), it->first) == alive.end()) {
            applied.applied.erase(it->first);
            // The primary window's entity went away: that too ends the app.
            if (applied.primary.erase(it->first) && config.exit_condition == ExitCondition::OnPrimaryClosed)
                w.write_message(AppExit::success());
            it = natives.windows.erase(it);
        } else {
            ++it;
        }
    }
    // Without a window there is nothing to play: end cleanly with the reason logged.
    if (failed_now) w.write_message(AppExit::error(1));
}

}  // namespace

void WindowPlugin::build(App& app) const {
    app.insert_resource(NativeWindows{})
        .insert_resource(AppliedWindows{})
        .insert_resource(PlatformInput{})
        .insert_resource(WindowConfig{exit_condition, close_when_requested})
        .add_message<WindowResized>()
        .add_message<WindowCloseRequested>();
    if (primary_window) app.world().spawn(Window(*primary_window), PrimaryWindow{});
    app.add_systems(First, system("pump_window_events", pump_window_events).in_set(WindowSystems));
    app.add_systems(Last, system("open_and_update_windows", open_and_update_windows).in_set(WindowSystems));
}

}  // namespace eng
