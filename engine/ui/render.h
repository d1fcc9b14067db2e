#pragma once
// The UI on screen: drawn over a camera that targets the primary window, laid
// out on that window's size, with buttons fed by the mouse.
#include "engine/app.h"

namespace eng::ui {

// Marks the cameras that draw the UI. Without any, the highest-ordered active
// camera that draws into the window does.
struct UiCamera {};

// Needs the window, input and render plugins before it; adds UiPlugin if missing.
struct UiRenderPlugin {
    void build(App& app) const;
};

}  // namespace eng::ui
