#pragma once
// The face is tools.h, not debug.h: the standard library includes its own <debug/debug.h>, which
// a header of that name here would hide from every module.
// The developer tools every build keeps: frame-time measurements, F10 free flight, a
// screenshot plan that walks the camera through named viewpoints, and a hook that presses
// Space for one frame when asked.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "camera/camera.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/transform.h"

namespace debug {

struct AutoshotShot {
    glm::vec3 eye{0.0f};
    glm::vec3 look_at{0.0f};
    std::string name;
};

// A walk through viewpoints, one screenshot each; only a test or a tool inserts one.
struct AutoshotPlan {
    std::vector<AutoshotShot> shots;
    std::size_t current = 0;
    std::uint32_t frame = 0;
    std::uint32_t capture_at = 0;
    bool quit_when_done = false;
};

// Raised by any code, on any thread: Space is pressed for one frame at the next chance.
inline std::atomic<bool> SPACE_REQUEST{false};

// "screenshots/07_name.png": the index with at least two digits.
std::string autoshot_path(std::size_t index, const std::string& name);

// A vector as the maths library's debug text: "Vec3(1.0, -2.5, 0.0)".
std::string vec3_text(glm::vec3 v);

void run_autoshot(std::optional<eng::ResMut<AutoshotPlan>> plan, eng::ResMut<camera::CamRig> rig,
                  eng::MessageWriter<eng::AppExit> exits,
                  eng::Query<const eng::GlobalTransform&, eng::With<common::MainCamera>> cameras,
                  eng::Commands commands);

void toggle_fly_camera(eng::Res<eng::ButtonInput<eng::KeyCode>> keys, eng::ResMut<camera::CamRig> rig,
                       eng::Local<std::optional<camera::CamMode>> saved);

void press_space_on_request(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Local<bool> pressed);

struct DebugPlugin {
    void build(eng::App& app) const;
};

}  // namespace debug
