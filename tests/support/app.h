#pragma once
// A headless app for the game's tests: its clocks step by a fixed frame, the shared messages
// and the game state are there when a test asks, and sent messages can be collected.
#include <chrono>
#include <string>
#include <vector>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"

namespace test {

inline constexpr eng::Duration kFrame = std::chrono::milliseconds(16);

// Every `T` sent since collecting began, in order.
template <typename T>
struct Collected {
    std::vector<T> items;
};

class HeadlessApp : public eng::App {
public:
    // Each update advances the game clock by exactly `frame`, however long it is.
    explicit HeadlessApp(eng::Duration frame = kFrame);

    HeadlessApp& in_state(common::AppState state);
    // The messages of `common`, registered as the game does.
    HeadlessApp& with_shared_messages();
    // The keyboard and mouse state that the input plugin would own, for tests that press keys themselves.
    HeadlessApp& with_key_and_mouse_state();

    // Keeps every `T` sent from now on, read at the end of each frame.
    template <typename T>
    HeadlessApp& collect() {
        init_resource<Collected<T>>();
        add_systems(eng::Last, eng::system("collect_messages", [](eng::MessageReader<T> sent, eng::ResMut<Collected<T>> kept) {
                        for (const T& m : sent.read()) kept->items.push_back(m);
                    }));
        return *this;
    }
    template <typename T>
    std::vector<T>& collected() {
        return world().resource_mut<Collected<T>>()->items;
    }

    void frames(int n);
    // Asks for the next game state; it takes effect in the next frame's state transition.
    void set_state(common::AppState state);

    eng::ButtonInput<eng::KeyCode>& keys();
    eng::ButtonInput<eng::MouseButton>& mouse();
};

}  // namespace test
