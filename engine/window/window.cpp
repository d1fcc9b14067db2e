#include "engine/window.h"

#include "engine/log.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <unordered_map>

namespace eng {

struct NativeWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unordered_map<SDL_JoystickID, SDL_GameController*> pads;
};

namespace {

KeyCode key_from_scancode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::KeyA) + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Digit1) + (s - SDL_SCANCODE_1));
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (s - SDL_SCANCODE_F1));
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::Numpad1) + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_0: return KeyCode::Digit0;
        case SDL_SCANCODE_KP_0: return KeyCode::Numpad0;
        case SDL_SCANCODE_SPACE: return KeyCode::Space;
        case SDL_SCANCODE_RETURN: return KeyCode::Enter;
        case SDL_SCANCODE_ESCAPE: return KeyCode::Escape;
        case SDL_SCANCODE_BACKSPACE: return KeyCode::Backspace;
        case SDL_SCANCODE_TAB: return KeyCode::Tab;
        case SDL_SCANCODE_GRAVE: return KeyCode::Backquote;
        case SDL_SCANCODE_MINUS: return KeyCode::Minus;
        case SDL_SCANCODE_EQUALS: return KeyCode::Equal;
        case SDL_SCANCODE_LEFTBRACKET: return KeyCode::BracketLeft;
        case SDL_SCANCODE_RIGHTBRACKET: return KeyCode::BracketRight;
        case SDL_SCANCODE_BACKSLASH: return KeyCode::Backslash;
        case SDL_SCANCODE_SEMICOLON: return KeyCode::Semicolon;
        case SDL_SCANCODE_APOSTROPHE: return KeyCode::Quote;
        case SDL_SCANCODE_COMMA: return KeyCode::Comma;
        case SDL_SCANCODE_PERIOD: return KeyCode::Period;
        case SDL_SCANCODE_SLASH: return KeyCode::Slash;
        case SDL_SCANCODE_CAPSLOCK: return KeyCode::CapsLock;
        case SDL_SCANCODE_LSHIFT: return KeyCode::ShiftLeft;
        case SDL_SCANCODE_RSHIFT: return KeyCode::ShiftRight;
        case SDL_SCANCODE_LCTRL: return KeyCode::ControlLeft;
        case SDL_SCANCODE_RCTRL: return KeyCode::ControlRight;
        case SDL_SCANCODE_LALT: return KeyCode::AltLeft;
        case SDL_SCANCODE_RALT: return KeyCode::AltRight;
        case SDL_SCANCODE_LGUI: return KeyCode::SuperLeft;
        case SDL_SCANCODE_RGUI: return KeyCode::SuperRight;
        case SDL_SCANCODE_UP: return KeyCode::ArrowUp;
        case SDL_SCANCODE_DOWN: return KeyCode::ArrowDown;
        case SDL_SCANCODE_LEFT: return KeyCode::ArrowLeft;
        case SDL_SCANCODE_RIGHT: return KeyCode::ArrowRight;
        case SDL_SCANCODE_INSERT: return KeyCode::Insert;
        case SDL_SCANCODE_DELETE: return KeyCode::Delete;
        case SDL_SCANCODE_HOME: return KeyCode::Home;
        case SDL_SCANCODE_END: return KeyCode::End;
        case SDL_SCANCODE_PAGEUP: return KeyCode::PageUp;
        case SDL_SCANCODE_PAGEDOWN: return KeyCode::PageDown;
        case SDL_SCANCODE_KP_ENTER: return KeyCode::NumpadEnter;
        case SDL_SCANCODE_KP_PLUS: return KeyCode::NumpadAdd;
        case SDL_SCANCODE_KP_MINUS: return KeyCode::NumpadSubtract;
        case SDL_SCANCODE_KP_MULTIPLY: return KeyCode::NumpadMultiply;
        case SDL_SCANCODE_KP_DIVIDE: return KeyCode::NumpadDivide;
        case SDL_SCANCODE_KP_PERIOD: return KeyCode::NumpadDecimal;
        case SDL_SCANCODE_PRINTSCREEN: return KeyCode::PrintScreen;
        case SDL_SCANCODE_PAUSE: return KeyCode::Pause;
        default: return KeyCode::Unidentified;
    }
}

LogicalKey logical_from_keycode(SDL_Keycode k) {
    if (k >= SDLK_F1 && k <= SDLK_F12)
        return {static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (k - SDLK_F1)), {}};
    switch (k) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return {NamedKey::Enter, {}};
        case SDLK_ESCAPE: return {NamedKey::Escape, {}};
        case SDLK_BACKSPACE: return {NamedKey::Backspace, {}};
        case SDLK_TAB: return {NamedKey::Tab, {}};
        case SDLK_SPACE: return {NamedKey::Space, {}};
        case SDLK_DELETE: return {NamedKey::Delete, {}};
        case SDLK_INSERT: return {NamedKey::Insert, {}};
        case SDLK_HOME: return {NamedKey::Home, {}};
        case SDLK_END: return {NamedKey::End, {}};
        case SDLK_PAGEUP: return {NamedKey::PageUp, {}};
        case SDLK_PAGEDOWN: return {NamedKey::PageDown, {}};
        case SDLK_UP: return {NamedKey::ArrowUp, {}};
        case SDLK_DOWN: return {NamedKey::ArrowDown, {}};
        case SDLK_LEFT: return {NamedKey::ArrowLeft, {}};
        case SDLK_RIGHT: return {NamedKey::ArrowRight, {}};
        case SDLK_LSHIFT:
        case SDLK_RSHIFT: return {NamedKey::Shift, {}};
        case SDLK_LCTRL:
        case SDLK_RCTRL: return {NamedKey::Control, {}};
        case SDLK_LALT:
        case SDLK_RALT: return {NamedKey::Alt, {}};
        case SDLK_LGUI:
        case SDLK_RGUI: return {NamedKey::Super, {}};
        case SDLK_CAPSLOCK: return {NamedKey::CapsLock, {}};
        default: break;
    }
    // Printable keys are their own code point in SDL.
    if (k > 0 && k < SDLK_SCANCODE_MASK) {
        std::string utf8;
        auto c = static_cast<std::uint32_t>(k);
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        return {NamedKey::None, utf8};
    }
    return {NamedKey::Unidentified, {}};
}

std::optional<GamepadButton> pad_button(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return GamepadButton::South;
        case SDL_CONTROLLER_BUTTON_B: return GamepadButton::East;
        case SDL_CONTROLLER_BUTTON_X: return GamepadButton::West;
        case SDL_CONTROLLER_BUTTON_Y: return GamepadButton::North;
        case SDL_CONTROLLER_BUTTON_BACK: return GamepadButton::Select;
        case SDL_CONTROLLER_BUTTON_GUIDE: return GamepadButton::Mode;
        case SDL_CONTROLLER_BUTTON_START: return GamepadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK: return GamepadButton::LeftThumb;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return GamepadButton::RightThumb;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return GamepadButton::LeftBumper;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return GamepadButton::RightBumper;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return GamepadButton::DPadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return GamepadButton::DPadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return GamepadButton::DPadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return GamepadButton::DPadRight;
        default: return std::nullopt;
    }
}

std::optional<input_event::PadAxis> pad_axis(SDL_JoystickID id, Uint8 axis, Sint16 raw) {
    float v = raw >= 0 ? raw / 32767.0f : raw / 32768.0f;
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: return input_event::PadAxis{Uint32(id), GamepadAxis::LeftStickX, v};
        // SDL counts down as positive; ours is up.
        case SDL_CONTROLLER_AXIS_LEFTY: return input_event::PadAxis{Uint32(id), GamepadAxis::LeftStickY, -v};
        case SDL_CONTROLLER_AXIS_RIGHTX: return input_event::PadAxis{Uint32(id), GamepadAxis::RightStickX, v};
        case SDL_CONTROLLER_AXIS_RIGHTY: return input_event::PadAxis{Uint32(id), GamepadAxis::RightStickY, -v};
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT: return input_event::PadAxis{Uint32(id), GamepadAxis::LeftTrigger, v};
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: return input_event::PadAxis{Uint32(id), GamepadAxis::RightTrigger, v};
        default: return std::nullopt;
    }
}

std::optional<MouseButton> mouse_button(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::Left;
        case SDL_BUTTON_RIGHT: return MouseButton::Right;
        case SDL_BUTTON_MIDDLE: return MouseButton::Middle;
        case SDL_BUTTON_X1: return MouseButton::Back;
        case SDL_BUTTON_X2: return MouseButton::Forward;
        default: return MouseButton::Other;
    }
}

int swap_interval(PresentMode m) {
    switch (m) {
        case PresentMode::AutoVsync: return -1;
        case PresentMode::Fifo: return 1;
        case PresentMode::AutoNoVsync:
        case PresentMode::Immediate: return 0;
    }
    return 1;
}

}  // namespace

NativeWindow::~NativeWindow() {
    if (!impl_) return;
    if (impl_->context) {
        SDL_GL_MakeCurrent(impl_->window, impl_->context);
        for (auto& hook : close_hooks_) hook();
    }
    for (auto& [id, pad] : impl_->pads) SDL_GameControllerClose(pad);
    if (impl_->context) SDL_GL_DeleteContext(impl_->context);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER);
    // The last one out also shuts SDL's helpers (its D-Bus connection) down.
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

std::unique_ptr<NativeWindow> NativeWindow::open(const WindowSettings& s, std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) {
        error = fmt::format("cannot open a window: no display available ({})", SDL_GetError());
        return nullptr;
    }
    std::unique_ptr<NativeWindow> w(new NativeWindow());
    w->impl_ = std::make_unique<Impl>();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= s.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    w->impl_->window = SDL_CreateWindow(s.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        int(s.resolution.x), int(s.resolution.y), flags);
    if (!w->impl_->window) {
        error = fmt::format("cannot open a window: {}", SDL_GetError());
        return nullptr;
    }
    w->impl_->context = SDL_GL_CreateContext(w->impl_->window);
    if (!w->impl_->context) {
        error = fmt::format("cannot create an OpenGL 3.3 core context, which this program requires: {}",
                            SDL_GetError());
        return nullptr;
    }
    SDL_GL_MakeCurrent(w->impl_->window, w->impl_->context);
    if (epoxy_gl_version() < 33) {
        error = fmt::format("OpenGL 3.3 core is required, the driver offers {}.{}", epoxy_gl_version() / 10,
                            epoxy_gl_version() % 10);
        return nullptr;
    }
    w->set_present_mode(s.present_mode);
    w->set_cursor(s.cursor);
    return w;
}

void NativeWindow::set_title(const std::string& title) { SDL_SetWindowTitle(impl_->window, title.c_str()); }

bool NativeWindow::set_icon(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba) {
    if (width == 0 || height == 0 || rgba.size() < std::size_t(width) * height * 4) return false;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), int(width),
                                                              int(height), 32, int(width * 4), SDL_PIXELFORMAT_RGBA32);
    if (!surface) return false;
    SDL_SetWindowIcon(impl_->window, surface);
    SDL_FreeSurface(surface);
    return true;
}

void NativeWindow::set_present_mode(PresentMode mode) {
    SDL_GL_MakeCurrent(impl_->window, impl_->context);
    // Adaptive vsync is not offered everywhere; plain vsync is the fallback.
    if (SDL_GL_SetSwapInterval(swap_interval(mode)) != 0 && mode == PresentMode::AutoVsync)
        SDL_GL_SetSwapInterval(1);
}

void NativeWindow::set_size(glm::uvec2 logical) { SDL_SetWindowSize(impl_->window, int(logical.x), int(logical.y)); }

void NativeWindow::set_cursor(const CursorOptions& c) {
    cursor_ = c;
    SDL_ShowCursor(c.visible ? SDL_ENABLE : SDL_DISABLE);
    SDL_SetWindowGrab(impl_->window, c.grab_mode != CursorGrabMode::None ? SDL_TRUE : SDL_FALSE);
    SDL_SetRelativeMouseMode(c.grab_mode == CursorGrabMode::Locked ? SDL_TRUE : SDL_FALSE);
}

glm::uvec2 NativeWindow::logical_size() const {
    int x = 0, y = 0;
    SDL_GetWindowSize(impl_->window, &x, &y);
    return {unsigned(std::max(x, 0)), unsigned(std::max(y, 0))};
}

glm::uvec2 NativeWindow::physical_size() const {
    int x = 0, y = 0;
    SDL_GL_GetDrawableSize(impl_->window, &x, &y);
    return {unsigned(std::max(x, 0)), unsigned(std::max(y, 0))};
}

float NativeWindow::scale_factor() const {
    glm::uvec2 l = logical_size(), p = physical_size();
    return l.x > 0 ? float(p.x) / float(l.x) : 1.0f;
}

void NativeWindow::make_current() { SDL_GL_MakeCurrent(impl_->window, impl_->context); }
void NativeWindow::swap_buffers() { SDL_GL_SwapWindow(impl_->window); }

PlatformEvents NativeWindow::pump_events() {
    PlatformEvents out;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
            case SDL_QUIT: out.window.push_back(window_event::CloseRequested{}); break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    out.window.push_back(window_event::CloseRequested{});
                } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    out.window.push_back(window_event::Resized{logical_size(), physical_size()});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
                    out.window.push_back(window_event::Focused{true});
                } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                    out.window.push_back(window_event::Focused{false});
                    out.input.push_back(input_event::FocusLost{});
                } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
                    out.input.push_back(input_event::CursorLeft{});
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                KeyboardInput k;
                k.key_code = key_from_scancode(e.key.keysym.scancode);
                k.logical_key = logical_from_keycode(e.key.keysym.sym);
                k.state = e.type == SDL_KEYDOWN ? ButtonState::Pressed : ButtonState::Released;
                k.repeat = e.key.repeat != 0;
                out.input.push_back(input_event::Key{std::move(k)});
                break;
            }
            case SDL_TEXTINPUT: out.input.push_back(input_event::Text{e.text.text}); break;
            case SDL_MOUSEMOTION:
                out.input.push_back(input_event::Motion{glm::vec2(float(e.motion.xrel), float(e.motion.yrel))});
                out.input.push_back(input_event::CursorMoved{glm::vec2(float(e.motion.x), float(e.motion.y))});
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                if (auto b = mouse_button(e.button.button))
                    out.input.push_back(input_event::Button{
                        *b, e.type == SDL_MOUSEBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released});
                break;
            case SDL_MOUSEWHEEL: {
                float flip = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
                out.input.push_back(input_event::Wheel{MouseWheel{ScrollUnit::Line, e.wheel.preciseX * flip,
                                                                  e.wheel.preciseY * flip}});
                break;
            }
            case SDL_CONTROLLERDEVICEADDED: {
                SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which);
                if (!pad) break;
                SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (impl_->pads.count(id)) {
                    SDL_GameControllerClose(pad);
                    break;
                }
                impl_->pads[id] = pad;
                const char* name = SDL_GameControllerName(pad);
                out.input.push_back(input_event::PadConnected{Uint32(id), name ? name : "gamepad"});
                break;
            }
            case SDL_CONTROLLERDEVICEREMOVED: {
                auto it = impl_->pads.find(e.cdevice.which);
                if (it == impl_->pads.end()) break;
                SDL_GameControllerClose(it->second);
                impl_->pads.erase(it);
                out.input.push_back(input_event::PadDisconnected{Uint32(e.cdevice.which)});
                break;
            }
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP:
                if (auto b = pad_button(e.cbutton.button))
                    out.input.push_back(input_event::PadButton{
                        Uint32(e.cbutton.which), *b,
                        e.type == SDL_CONTROLLERBUTTONDOWN ? ButtonState::Pressed : ButtonState::Released});
                break;
            case SDL_CONTROLLERAXISMOTION:
                if (auto a = pad_axis(e.caxis.which, e.caxis.axis, e.caxis.value)) out.input.push_back(*a);
                break;
            default: break;
        }
    }
    return out;
}

std::unique_ptr<NativeWindow> open_hidden_gl_window(glm::uvec2 size, std::string& error) {
    WindowSettings s;
    s.title = "offscreen";
    s.resolution = size;
    s.resizable = false;
    s.visible = false;
    s.present_mode = PresentMode::Immediate;
    return NativeWindow::open(s, error);
}

bool show_error_box(const std::string& title, const std::string& text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), text.c_str(), nullptr) == 0;
}

}  // namespace eng

// Read by the leak checker of sanitizer builds, ignored otherwise. SDL opens a D-Bus
// connection (screensaver inhibition, input methods) that libdbus keeps for the
// process, and Mesa's software rasterizer (the CI's GL) loses a few blocks of its own
// during multi-pass frames; neither is ours to free.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n";
}
