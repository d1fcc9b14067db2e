#include "support/app.h"

namespace test {

HeadlessApp::HeadlessApp(eng::Duration frame) {
    insert_resource(eng::TimeUpdateStrategy::fixed_per_frame(frame));
    // The game clock would cap a long test frame; lift the cap to the frame itself.
    world().resource_mut<eng::VirtualTime>()->max_delta = frame;
}

HeadlessApp& HeadlessApp::in_state(common::AppState state) {
    init_state(state);
    return *this;
}

HeadlessApp& HeadlessApp::with_shared_messages() {
    common::add_shared_messages(*this);
    return *this;
}

HeadlessApp& HeadlessApp::with_key_and_mouse_state() {
    init_resource<eng::ButtonInput<eng::KeyCode>>();
    init_resource<eng::ButtonInput<eng::MouseButton>>();
    return *this;
}

void HeadlessApp::frames(int n) {
    for (int i = 0; i < n; ++i) update();
}

void HeadlessApp::set_state(common::AppState state) {
    world().resource_mut<eng::NextState<common::AppState>>()->set(state);
}

eng::ButtonInput<eng::KeyCode>& HeadlessApp::keys() { return *world().resource_mut<eng::ButtonInput<eng::KeyCode>>(); }

eng::ButtonInput<eng::MouseButton>& HeadlessApp::mouse() {
    return *world().resource_mut<eng::ButtonInput<eng::MouseButton>>();
}

}  // namespace test
