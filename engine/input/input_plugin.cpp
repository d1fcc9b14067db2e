// Feeds the input resources from the platform's events once a frame.
#include "engine/input.h"
#include "engine/window.h"

#include <unordered_map>

namespace eng {
namespace {

struct GamepadEntities {
    std::unordered_map<std::uint32_t, Entity> by_id;
};

void process_input(World& w) {
    // The held states live in the resources, where game code may also press and
    // release; they pass through InputState for the frame's events.
    InputState st;
    st.keys = std::move(*w.resource_mut<ButtonInput<KeyCode>>());
    st.mouse_buttons = std::move(*w.resource_mut<ButtonInput<MouseButton>>());
    st.scroll.unit = w.resource<AccumulatedMouseScroll>()->unit;
    st.cursor_position = w.resource<CursorPosition>()->position;
    GamepadEntities& pads = *w.resource_mut<GamepadEntities>();
    for (const auto& [id, e] : pads.by_id)
        if (const Gamepad* g = w.get<Gamepad>(e)) st.gamepads.push_back(*g);
    std::sort(st.gamepads.begin(), st.gamepads.end(), [&](const Gamepad& a, const Gamepad& b) {
        return pads.by_id[a.id].index < pads.by_id[b.id].index;
    });
    st.begin_frame();
    if (const PlatformInput* in = w.resource<PlatformInput>())
        for (const InputEvent& e : in->events) st.apply(e);

    *w.resource_mut<ButtonInput<KeyCode>>() = std::move(st.keys);
    *w.resource_mut<ButtonInput<MouseButton>>() = std::move(st.mouse_buttons);
    *w.resource_mut<AccumulatedMouseMotion>() = AccumulatedMouseMotion{st.mouse_motion};
    *w.resource_mut<AccumulatedMouseScroll>() = AccumulatedMouseScroll{st.scroll.unit, {st.scroll.x, st.scroll.y}};
    w.resource_mut<CursorPosition>()->position = st.cursor_position;
    for (KeyboardInput& k : st.keyboard_messages) w.write_message(std::move(k));
    for (const MouseWheel& m : st.wheel_messages) w.write_message(m);
    for (const MouseMotion& m : st.motion_messages) w.write_message(m);
    for (const GamepadConnection& c : st.gamepad_connections) {
        w.write_message(c);
        if (!c.connected) {
            auto it = pads.by_id.find(c.id);
            if (it != pads.by_id.end()) {
                w.despawn(it->second);
                pads.by_id.erase(it);
            }
        }
    }
    for (Gamepad& g : st.gamepads) {
        auto it = pads.by_id.find(g.id);
        if (it == pads.by_id.end() || !w.alive(it->second)) {
            pads.by_id[g.id] = w.spawn(std::move(g));
        } else if (Gamepad* cur = w.get_mut<Gamepad>(it->second)) {
            *cur = std::move(g);
        }
    }
}

}  // namespace

void InputPlugin::build(App& app) const {
    app.init_resource<ButtonInput<KeyCode>>()
        .init_resource<ButtonInput<MouseButton>>()
        .init_resource<AccumulatedMouseMotion>()
        .init_resource<AccumulatedMouseScroll>()
        .init_resource<CursorPosition>()
        .insert_resource(GamepadEntities{})
        .add_message<KeyboardInput>()
        .add_message<MouseWheel>()
        .add_message<MouseMotion>()
        .add_message<GamepadConnection>()
        .add_systems(PreUpdate, system("process_input", process_input).in_set(InputSystems));
}

}  // namespace eng
