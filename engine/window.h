#pragma once
// The native window with its OpenGL 3.3 core context, on SDL2.
#include "engine/app.h"
#include "engine/input.h"

#include <glm/vec2.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace eng {

enum class PresentMode : std::uint8_t {
    AutoVsync,    // adaptive vsync where the driver has it, else vsync
    AutoNoVsync,  // no vsync
    Fifo,         // strict vsync
    Immediate,
};

struct WindowSettings {
    std::string title = "App";
    glm::uvec2 resolution{1280, 720};  // logical pixels
    PresentMode present_mode = PresentMode::Fifo;
    bool resizable = true;
    bool visible = true;
    CursorOptions cursor;
};

namespace window_event {
struct Resized {
    glm::uvec2 logical;
    glm::uvec2 physical;
};
struct CloseRequested {};
struct Focused {
    bool focused;
};
}  // namespace window_event

using WindowEvent = std::variant<window_event::Resized, window_event::CloseRequested, window_event::Focused>;

// What one pump of the platform's event queue produced, in arrival order.
struct PlatformEvents {
    std::vector<InputEvent> input;
    std::vector<WindowEvent> window;
};

class NativeWindow {
public:
    // Opens the window and its GL context. On failure (no display, no GL 3.3 core)
    // returns null and puts a readable reason into `error`.
    static std::unique_ptr<NativeWindow> open(const WindowSettings& settings, std::string& error);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void set_title(const std::string& title);
    // Pixels are RGBA8, rows top to bottom. False when the platform refuses.
    bool set_icon(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba);
    void set_present_mode(PresentMode mode);
    void set_size(glm::uvec2 logical);
    void set_cursor(const CursorOptions& cursor);
    CursorOptions cursor() const { return cursor_; }

    glm::uvec2 logical_size() const;
    glm::uvec2 physical_size() const;  // the drawable, in pixels
    float scale_factor() const;

    void make_current();
    void swap_buffers();

    // Drains the platform's queue: key, mouse and gamepad events, resizes and close requests.
    PlatformEvents pump_events();

    // Run, with the GL context current, just before the window and its context go:
    // whoever holds GL objects of this context frees them here.
    void on_close(std::function<void()> fn) { close_hooks_.push_back(std::move(fn)); }

private:
    NativeWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    CursorOptions cursor_;
    std::vector<std::function<void()>> close_hooks_;
};

// A GL 3.3 core context without a visible window, for tests and offscreen work.
// Still needs a display server (Xvfb in CI).
std::unique_ptr<NativeWindow> open_hidden_gl_window(glm::uvec2 size, std::string& error);

// ---- the window in the app -----------------------------------------------------------

// A window as the app sees it; the window plugin opens a native window for it a
// frame after it appears and keeps the native one in step with these fields.
struct Window {
    std::string title = "App";
    glm::uvec2 resolution{1280, 720};  // logical pixels; written back on resize
    PresentMode present_mode = PresentMode::Fifo;
    bool resizable = true;
    CursorOptions cursor_options;
    // Kept by the plugin.
    glm::uvec2 physical_size{0};
    float scale_factor = 1;
    bool focused = false;
};

struct PrimaryWindow {};

struct WindowResized {
    Entity window;
    glm::uvec2 logical, physical;
};
struct WindowCloseRequested {
    Entity window;
};

// The native windows by window entity; empty until the plugin has opened them.
struct NativeWindows {
    // SDL's windows and the GL context belong to the thread that made them.
    using main_thread_only = void;
    std::unordered_map<Entity, std::unique_ptr<NativeWindow>> windows;
    NativeWindow* get(Entity e) const {
        auto it = windows.find(e);
        return it == windows.end() ? nullptr : it->second.get();
    }
};

enum class ExitCondition : std::uint8_t { OnPrimaryClosed, DontExit };

// Window systems run in First (events) and Last (opening and updating windows).
inline constexpr SystemSet WindowSystems{"WindowSystems"};

// A blocking error box with one button, shown before any window or GL context exists (for a
// program that cannot start); false, having shown nothing, where no display can show one.
bool show_error_box(const std::string& title, const std::string& text);

struct WindowPlugin {
    std::optional<Window> primary_window = Window{};
    ExitCondition exit_condition = ExitCondition::OnPrimaryClosed;
    bool close_when_requested = true;
    void build(App& app) const;
};

}  // namespace eng
