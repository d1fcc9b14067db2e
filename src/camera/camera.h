#pragma once
// The one 3D game camera, the rig every module steers it through, and the look input
// (mouse, gamepad look vector, wheel and screen shake) with the cursor capture.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "common/common.h"
#include "engine/app.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "pad/pad.h"
#include "settings/settings.h"
#include "worldgen/worldgen.h"

namespace hud {
struct HudState;
}

namespace camera {

struct OnFoot {
    std::optional<eng::Entity> target;
};
struct Driving {
    std::optional<eng::Entity> target;
    bool aircraft = false;
    float size = 0.0f;  // the vehicle's size class, 0 for a small car
};
struct Free {};
using CamMode = std::variant<OnFoot, Driving, Free>;

struct CamRig {
    CamMode mode = OnFoot{};
    // Exact eye and look-at point for this frame: a scripted shot.
    std::optional<std::pair<glm::vec3, glm::vec3>> override_pose;
    float yaw = 0.0f;
    float pitch = 0.25f;  // positive looks down
    float distance = 6.0f;
    float look_timer = 0.0f;  // while above 0 the vehicle camera does not turn by itself
    float trauma = 0.0f;
    glm::vec3 eye{0.0f, 80.0f, 0.0f};
    glm::vec3 look{0.0f};
    float fov = 70.0f;  // degrees
    bool snapped = false;
    bool scenic = false;
};

// Euler Y, X, Z with (yaw, -pitch, 0).
glm::quat rig_rotation(float yaw, float pitch);

// The vehicle camera's target field of view in degrees.
float vehicle_fov(float setting, float speed, bool reduced_motion);

// Where the eye goes when a wall stands between pivot and eye: on a hit the eye sits `margin`
// in front of it, and no closer to the pivot than `min_distance` unless the wall itself is
// closer. The lens is a ball of radius `lens` round the eye that stays out of every solid, so a
// wall the ray runs beside or a corner it grazes pulls the eye in too.
glm::vec3 pull_in(const eng::PhysicsWorld& physics, glm::vec3 pivot, glm::vec3 eye, float margin, float min_distance,
                  float lens);

// The radius of the ball round the eye that holds the near plane's corners, and a little more.
float lens_radius(const eng::Perspective& projection);

// Keeps the eye above the ground, the tunnel floor and the sea; leaves it alone in the deep band.
glm::vec3 clamp_to_ground(const worldgen::IslandLayout& layout, glm::vec3 eye, glm::vec3 look_at);

// The screen-shake offset of the eye at game time t.
glm::vec3 shake_offset(float trauma, float t);

// The cursor capture's decision for one frame.
enum class CursorAction : std::uint8_t { Nothing, Capture, Release };
struct CursorInput {
    bool captured = false;
    bool over_ui = false;
    bool blocked = false;
    bool click = false;  // left or right button pressed this frame
    bool alt = false;    // Left Alt pressed this frame
    bool grabbed = false;  // the window's grab mode is other than none
    bool resume = false;   // the open map took the capture, and nothing blocks it now
};
CursorAction cursor_action(const CursorInput& in);

void spawn_camera(eng::Commands commands);
// Whether the open map took the capture away, to give it back when it closes.
struct MapTookCursor {
    bool took = false;
};
void cursor_capture(eng::ResMut<common::UiFocus> focus, std::optional<eng::Res<eng::State<common::AppState>>> state,
                    std::optional<eng::Res<hud::HudState>> hud, eng::Local<MapTookCursor> map,
                    std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> buttons,
                    eng::Query<const eng::ui::Interaction&> nodes,
                    eng::Query<eng::Mut<eng::Window>, eng::With<eng::PrimaryWindow>> windows);
void look_input(eng::Res<eng::Time> time, eng::ResMut<CamRig> rig, eng::Res<common::UiFocus> focus,
                eng::MessageReader<common::Shake> shakes, std::optional<eng::Res<pad::PadLook>> pad_look,
                std::optional<eng::Res<eng::AccumulatedMouseMotion>> motion,
                std::optional<eng::Res<eng::AccumulatedMouseScroll>> scroll,
                std::optional<eng::Res<settings::Settings>> settings);
// Runs after the per-frame update and before transforms propagate, only while playing.
void follow_camera(eng::Res<eng::Time> time, eng::ResMut<CamRig> rig, eng::Res<common::UiFocus> focus,
                   eng::Query<const eng::Transform&, const eng::LinearVelocity*, eng::Without<common::MainCamera>>
                       targets,
                   eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Perspective>, eng::With<common::MainCamera>>
                       cameras,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<eng::PhysicsWorld>> physics,
                   std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                   eng::MessageWriter<common::Notify> notify, std::optional<eng::Res<settings::Settings>> settings);

struct CameraRigPlugin {
    void build(eng::App& app) const;
};

}  // namespace camera
