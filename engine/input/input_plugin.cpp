// Feeds the input resources from the platform's events once a frame.
#include "engine/input.h"

#include <algorithm>

namespace eng {
namespace {

// Gamepad entities in connection order, the order the first-gamepad readers rely on.
struct GamepadEntities {
    std::vector<std::pair<std::uint32_t, Entity>> order;
    Entity* find(std::uint32_t id) {
        for (auto& [pad, e] : order)
            if (pad == id) return &e;
        return nullptr;
    }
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
    for (const auto& [id, e] : pads.order)
        if (const Gamepad* g = w.get<Gamepad>(e)) st.gamepads.push_back(*g);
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
            auto it = std::find_if(pads.order.begin(), pads.order.end(), [&](const auto& p) { return p.first == c.id; });
            if (it != pads.order.end()) {
                w.despawn(it->second);
                pads.order.erase(it);
            }
        }
    }
    for (Gamepad& g : st.gamepads) {
        Entity* e = pads.find(g.id);
        if (!e) {
            std::uint32_t id = g.id;
            pads.order.emplace_back(id, w.spawn(std::move(g)));
        } else if (Gamepad* cur = w.get_mut<Gamepad>(*e)) {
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
