#include "camera/camera.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "engine/window.h"
#include "hud/hud.h"
#include "noise/noise.h"
#include "pad/pad.h"
#include "worldgen/queries.h"

namespace camera {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kPitchMin = -1.2f;
constexpr float kPitchMax = 1.45f;
constexpr float kLookHold = 1.6f;
// What stops the camera: the first collision layer (ground, buildings, walls).
constexpr std::uint32_t kSolidLayers = 1;
// The renderer keeps the window's aspect to itself; the lens is sized for an ultra-wide one.
constexpr float kWidestAspect = 21.0f / 9.0f;
constexpr float kLensPadding = 0.05f;

// The player's settings, or their defaults in an app that keeps none.
settings::Settings settings_or_defaults(const std::optional<eng::Res<settings::Settings>>& s) {
    return s ? s->get() : settings::Settings{};
}

float blend(float rate, float dt) { return 1.0f - std::exp(-rate * dt); }

// Islets whose caves lie in the deep band: there the camera may go under the terrain.
struct DeepSquare {
    float x, z, half;
};
constexpr DeepSquare kDeepSquares[] = {{0, 0, 74}, {300, 0, 57}, {-300, 0, 70}, {0, 330, 100}, {0, -350, 120}};

bool in_deep_band(glm::vec3 a) {
    if (a.y <= -480.0f || a.y >= -290.0f) return false;
    for (const DeepSquare& s : kDeepSquares)
        if (std::abs(a.x - s.x) <= s.half && std::abs(a.z - s.z) <= s.half) return true;
    return false;
}

float tunnel_floor(const worldgen::Tunnel& t, glm::vec3 p) {
    const float dx = t.end.x - t.start.x, dz = t.end.z - t.start.z;
    const float u = ((p.x - t.start.x) * dx + (p.z - t.start.z) * dz) / std::max(dx * dx + dz * dz, 0.0001f);
    return t.start.y + (t.end.y - t.start.y) * std::clamp(u, 0.0f, 1.0f);
}

glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) {
    const float len = glm::length(v);
    return len > 0.0f ? v / len : fallback;
}

}  // namespace

glm::quat rig_rotation(float yaw, float pitch) {
    return glm::angleAxis(yaw, glm::vec3(0, 1, 0)) * glm::angleAxis(-pitch, glm::vec3(1, 0, 0));
}

float vehicle_fov(float setting, float speed, bool reduced_motion) {
    const float widen = reduced_motion ? 8.0f : 24.0f;
    return setting - 2.0f + std::clamp((3.6f * speed - 30.0f) / 170.0f, 0.0f, 1.0f) * widen;
}

glm::vec3 pull_in(const eng::PhysicsWorld& physics, glm::vec3 pivot, glm::vec3 eye, float margin, float min_distance,
                  float lens) {
    const glm::vec3 d = eye - pivot;
    const float len = glm::length(d);
    if (!(len > 0.0f)) return eye;
    const glm::vec3 dir = d / len;
    const eng::QueryFilter solids{kSolidLayers, {}};
    float reach = len;
    if (const std::optional<eng::RayHit> hit = physics.raycast(pivot, dir, len, solids, true)) {
        reach = std::max(hit->distance - margin, min_distance);
        // The minimum gives way to the wall: past it the picture is the inside of the wall.
        reach = std::min(reach, std::max(hit->distance - lens, 0.0f));
    }
    if (lens > 0.0f && reach > 0.0f)
        if (const std::optional<eng::ShapeHit> hit = physics.sphere_cast(lens, pivot, dir, reach, solids))
            reach = std::min(reach, hit->distance);
    return pivot + dir * reach;
}

float lens_radius(const eng::Perspective& projection) {
    const float half_height = projection.near * std::tan(0.5f * projection.fov_y);
    const float aspect = std::max(projection.aspect, kWidestAspect);
    return half_height * std::sqrt(1.0f + aspect * aspect) + kLensPadding;
}

glm::vec3 clamp_to_ground(const worldgen::IslandLayout& layout, glm::vec3 eye, glm::vec3 look_at) {
    if (in_deep_band(look_at)) return eye;
    float ground;
    if (look_at.y < -1.2f) {
        ground = worldgen::height_at(layout, eye.x, eye.z);
    } else {
        const worldgen::Tunnel* t = worldgen::tunnel_at(layout, eye);
        const float floor = t ? tunnel_floor(*t, eye) : worldgen::height_at(layout, eye.x, eye.z);
        ground = std::max(0.0f, floor);
    }
    eye.y = std::max(eye.y, ground + 0.7f);
    return eye;
}

glm::vec3 shake_offset(float trauma, float t) {
    const float s = trauma * trauma;
    return glm::vec3(0.9f * noise2(23.0f * t, 0.0f, 1), 0.7f * noise2(23.0f * t, 5.3f, 2),
                     0.9f * noise2(23.0f * t, 9.1f, 3)) *
           s;
}

CursorAction cursor_action(const CursorInput& in) {
    if (in.blocked) return in.captured ? CursorAction::Release : CursorAction::Nothing;
    if (in.resume && !in.captured) return CursorAction::Capture;
    if (in.click && !in.over_ui) return in.captured && in.grabbed ? CursorAction::Nothing : CursorAction::Capture;
    if (in.alt && in.captured) return CursorAction::Release;
    if (in.captured && !in.grabbed) return CursorAction::Capture;
    return CursorAction::Nothing;
}

void spawn_camera(eng::Commands commands) {
    eng::DistanceFog fog;
    fog.color = eng::srgb_to_linear(glm::vec4(0.7f, 0.8f, 0.95f, 1.0f));
    fog.directional_light_color = eng::srgb_to_linear(glm::vec4(1.0f, 0.8f, 0.6f, 0.5f));
    fog.directional_light_exponent = 24.0f;
    fog.falloff = eng::FogFalloffKind::ExponentialSquared;
    // Leaves 5 % visibility at 2600 m.
    fog.density = 0.0006657f;

    eng::Bloom bloom;
    bloom.intensity = 0.12f;
    bloom.low_frequency_boost = 0.7f;
    bloom.low_frequency_boost_curvature = 0.95f;
    bloom.high_pass_frequency = 1.0f;
    bloom.threshold = 0.0f;
    bloom.energy_conserving = true;
    bloom.max_mip_dimension = 512;
    bloom.scale = glm::vec2(1.0f);

    eng::ColorGrading grading;
    grading.post_saturation = 1.1f;
    grading.midtones_range = glm::vec2(0.2f, 0.7f);
    grading.midtones.saturation = 1.04f;
    grading.midtones.contrast = 1.04f;

    eng::Perspective projection;
    projection.fov_y = 1.2217305f;
    projection.aspect = 1.0f;
    projection.near = 0.1f;
    projection.far = 20000.0f;

    eng::Transform transform = eng::Transform::from_xyz(0.0f, 120.0f, 0.0f);
    transform.rotation = look_rotation(glm::vec3(100.0f, -60.0f, 100.0f));
    commands.spawn(common::MainCamera{}, eng::Name{"MainCamera"}, eng::Camera{}, eng::Camera3d{}, projection, transform,
                   fog, bloom, grading);
}

void cursor_capture(eng::ResMut<common::UiFocus> focus, std::optional<eng::Res<eng::State<common::AppState>>> state,
                    std::optional<eng::Res<hud::HudState>> hud, eng::Local<MapTookCursor> map,
                    std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys,
                    std::optional<eng::Res<eng::ButtonInput<eng::MouseButton>>> buttons,
                    eng::Query<const eng::ui::Interaction&> nodes,
                    eng::Query<eng::Mut<eng::Window>, eng::With<eng::PrimaryWindow>> windows) {
    CursorInput in;
    in.captured = focus->mouse_look;
    if (!in.captured) {
        nodes.each([&](const eng::ui::Interaction& i) {
            if (i != eng::ui::Interaction::None) in.over_ui = true;
        });
    }
    const bool playing = state && (*state)->current == common::AppState::Playing;
    const bool map_open = hud && (*hud)->map_open;
    // The map wants the pointer for its pins and drags.
    in.blocked = focus->ui_open || map_open || !playing;
    if (!playing) map->took = false;
    in.resume = map->took && !in.blocked;
    in.click = buttons && (*buttons)->any_just_pressed({eng::MouseButton::Left, eng::MouseButton::Right});
    in.alt = keys && (*keys)->just_pressed(eng::KeyCode::AltLeft);
    auto window = windows.single();
    in.grabbed = window && window->get().cursor_options.grab_mode != eng::CursorGrabMode::None;

    const CursorAction action = cursor_action(in);
    if (action == CursorAction::Nothing) return;
    const bool capture = action == CursorAction::Capture;
    // Only a release by the map is given back; any other change settles it.
    map->took = !capture && map_open && !focus->ui_open;
    if (window) {
        eng::CursorOptions& cursor = window->write().cursor_options;
        cursor.grab_mode = capture ? eng::CursorGrabMode::Locked : eng::CursorGrabMode::None;
        cursor.visible = !capture;
    }
    focus->mouse_look = capture;
}

void look_input(eng::Res<eng::Time> time, eng::ResMut<CamRig> rig_res, eng::Res<common::UiFocus> focus,
                eng::MessageReader<common::Shake> shakes, std::optional<eng::Res<pad::PadLook>> pad_look,
                std::optional<eng::Res<eng::AccumulatedMouseMotion>> motion,
                std::optional<eng::Res<eng::AccumulatedMouseScroll>> scroll,
                std::optional<eng::Res<settings::Settings>> settings_res) {
    const settings::Settings settings = settings_or_defaults(settings_res);
    CamRig& rig = *rig_res;
    const float dt = time->delta_secs();

    const float m = settings.reduced_motion ? 0.0f : settings.screen_shake;
    for (const common::Shake& s : shakes.read()) rig.trauma = std::min(rig.trauma + s.strength * m, 1.0f);
    rig.trauma = std::max(rig.trauma - 1.4f * dt, 0.0f);
    rig.look_timer = std::max(rig.look_timer - dt, 0.0f);

    if (pad_look && ((*pad_look)->x != 0.0f || (*pad_look)->y != 0.0f) && !focus->ui_open) {
        const float s = settings.mouse_sensitivity * 2.6f * dt;
        const float y = settings.invert_mouse_y ? -(*pad_look)->y : (*pad_look)->y;
        rig.yaw -= (*pad_look)->x * s;
        rig.pitch = std::clamp(rig.pitch - 0.8f * y * s, kPitchMin, kPitchMax);
        rig.look_timer = kLookHold;
    }

    if (!focus->mouse_look || focus->ui_open) return;
    const glm::vec2 d = motion ? (*motion)->delta : glm::vec2(0.0f);
    if (d.x * d.x + d.y * d.y > 0.0f) {
        const float s = settings.mouse_sensitivity * 0.0026f;
        const float dy = settings.invert_mouse_y ? -d.y : d.y;
        rig.yaw -= d.x * s;
        rig.pitch = std::clamp(rig.pitch + dy * s, kPitchMin, kPitchMax);
        rig.look_timer = kLookHold;
    }
    if (scroll) {
        float w = (*scroll)->delta.y;
        if ((*scroll)->unit == eng::ScrollUnit::Pixel) w /= 40.0f;
        if (w != 0.0f && std::holds_alternative<OnFoot>(rig.mode))
            rig.distance = std::clamp(rig.distance - 0.6f * w, 2.5f, 16.0f);
    }
}

namespace {

// How the eye keeps clear of walls round a pivot.
struct Clearance {
    glm::vec3 pivot;
    float margin, min_distance;
};

struct Pose {
    glm::vec3 eye, look;
    float fov;
    bool snap;
    std::optional<Clearance> clear;  // none for the free camera
};

struct Target {
    glm::vec3 translation;
    glm::quat rotation;
    glm::vec3 velocity;
};

Pose on_foot_pose(CamRig& rig, const Target& t, const eng::PhysicsWorld* physics, float lens, Pose pose) {
    const glm::quat q = rig_rotation(rig.yaw, rig.pitch);
    const glm::vec3 forward = q * glm::vec3(0, 0, -1), back = q * glm::vec3(0, 0, 1), right = q * glm::vec3(1, 0, 0);
    const glm::vec3 pivot = t.translation + glm::vec3(0, 1.45f, 0);
    const glm::vec3 shoulder = pivot + 0.55f * right;
    pose.eye = shoulder + rig.distance * back;
    pose.look = shoulder + 2.0f * forward;
    pose.clear = Clearance{pivot, 0.3f, 0.4f};
    if (physics) pose.eye = pull_in(*physics, pivot, pose.eye, 0.3f, 0.4f, lens);
    return pose;
}

Pose driving_pose(CamRig& rig, const Driving& d, const Target& t, const eng::PhysicsWorld* physics, float lens,
                  float dt, const settings::Settings& settings, Pose pose) {
    const glm::vec3 v = t.velocity;
    const float speed = glm::length(v);
    const glm::vec3 b = t.rotation * glm::vec3(0, 0, 1);
    glm::vec2 n(-b.x, -b.z);
    if (!d.aircraft) n = unit_or(n, glm::vec2(0.0f, -1.0f));

    glm::vec2 h = n;
    if (speed > 4.0f) h = glm::vec2(v.x, v.z) / std::sqrt(v.x * v.x + v.z * v.z + (0.3f * v.y) * (0.3f * v.y));
    const bool reversing = -glm::dot(v, b) < -2.0f;
    const glm::vec2 dir = reversing ? n : 0.35f * unit_or(h, n) + 0.65f * n;

    const bool scenic = rig.scenic && !d.aircraft;
    if (rig.look_timer <= 0.0f) {
        float diff = std::atan2(-dir.x, -dir.y) - rig.yaw;
        while (diff > kPi) diff -= 2.0f * kPi;
        while (diff < -kPi) diff += 2.0f * kPi;
        rig.yaw += diff * blend(0.05f * speed + 3.2f, dt);
        const float wanted_pitch = d.aircraft ? 0.12f + 0.4f * b.y : scenic ? 0.1f : 0.2f;
        rig.pitch += (wanted_pitch - rig.pitch) * blend(2.5f, dt);
    }

    const glm::quat q = rig_rotation(rig.yaw, rig.pitch);
    const glm::vec3 back = q * glm::vec3(0, 0, 1), right = q * glm::vec3(1, 0, 0);
    const glm::vec3 pivot = t.translation + glm::vec3(0, 0.9f + 0.25f * d.size, 0);
    float r = std::min(0.035f * speed, 3.0f) + 2.1f * d.size + 3.6f;
    if (scenic) {
        r += 2.8f;
        const float lead = 0.5f * speed + 16.0f;
        pose.eye = pivot + r * back + 1.3f * right;
        pose.look = glm::vec3(pivot.x + n.x * lead, pivot.y + 0.2f, pivot.z + n.y * lead);
    } else {
        pose.eye = pivot + r * back + glm::vec3(0, 0.4f, 0);
        pose.look = pivot + 0.08f * v + glm::vec3(0, 0.3f, 0);
    }
    pose.clear = Clearance{pivot, 0.4f, 1.0f};
    if (physics) pose.eye = pull_in(*physics, pivot, pose.eye, 0.4f, 1.0f, lens);
    pose.fov = vehicle_fov(settings.field_of_view, speed, settings.reduced_motion);
    return pose;
}

Pose free_pose(CamRig& rig, const eng::ButtonInput<eng::KeyCode>* keys, bool ui_open, float dt, Pose pose) {
    const glm::quat q = rig_rotation(rig.yaw, rig.pitch);
    const glm::vec3 forward = q * glm::vec3(0, 0, -1), right = q * glm::vec3(1, 0, 0);
    if (keys && !ui_open) {
        using K = eng::KeyCode;
        glm::vec3 move(0.0f);
        if (keys->pressed(K::KeyW)) move += forward;
        if (keys->pressed(K::KeyS)) move -= forward;
        if (keys->pressed(K::KeyD)) move += right;
        if (keys->pressed(K::KeyA)) move -= right;
        if (keys->pressed(K::KeyE)) move += glm::vec3(0, 1, 0);
        if (keys->pressed(K::KeyQ)) move -= glm::vec3(0, 1, 0);
        const float speed = keys->pressed(K::ShiftLeft) ? 160.0f : 40.0f;
        rig.eye += move * speed * dt;
    }
    pose.eye = rig.eye;
    pose.look = rig.eye + forward;
    pose.snap = true;
    return pose;
}

}  // namespace

void follow_camera(eng::Res<eng::Time> time, eng::ResMut<CamRig> rig_res, eng::Res<common::UiFocus> focus,
                   eng::Query<const eng::Transform&, const eng::LinearVelocity*, eng::Without<common::MainCamera>>
                       targets,
                   eng::Query<eng::Mut<eng::Transform>, eng::Mut<eng::Perspective>, eng::With<common::MainCamera>>
                       cameras,
                   std::optional<eng::Res<worldgen::IslandLayout>> layout,
                   std::optional<eng::Res<eng::PhysicsWorld>> physics_res,
                   std::optional<eng::Res<eng::ButtonInput<eng::KeyCode>>> keys_res,
                   eng::MessageWriter<common::Notify> notify, std::optional<eng::Res<settings::Settings>> settings_res) {
    auto cam = cameras.single();
    if (!cam) return;
    auto& [transform, projection] = *cam;
    const settings::Settings settings = settings_or_defaults(settings_res);
    CamRig& rig = *rig_res;
    const float dt = std::min(time->delta_secs(), 0.05f);
    const float t = time->elapsed_secs();
    const eng::ButtonInput<eng::KeyCode>* keys = keys_res ? &keys_res->get() : nullptr;
    const eng::PhysicsWorld* physics = physics_res ? &physics_res->get() : nullptr;
    const float lens = lens_radius(*projection);

    if (keys && keys->just_pressed(eng::KeyCode::KeyK) && !focus->ui_open && std::holds_alternative<Driving>(rig.mode)) {
        rig.scenic = !rig.scenic;
        notify.write(common::Notify{rig.scenic ? "SCENIC CAMERA (K)" : "CHASE CAMERA (K)", 1});
    }

    if (rig.override_pose) {
        const auto [e, l] = *rig.override_pose;
        eng::Transform& tr = transform.write();
        tr.translation = e;
        tr.rotation = look_rotation(l - e);
        rig.eye = e;
        rig.look = l;
        return;
    }

    Pose pose{rig.eye, rig.look, settings.field_of_view, !rig.snapped, std::nullopt};
    auto target_of = [&](const std::optional<eng::Entity>& e) -> std::optional<Target> {
        if (!e) return std::nullopt;
        auto found = targets.get(*e);
        if (!found) return std::nullopt;
        const auto& [tr, vel] = *found;
        return Target{tr.translation, tr.rotation, vel ? vel->value : glm::vec3(0.0f)};
    };
    if (const auto* foot = std::get_if<OnFoot>(&rig.mode)) {
        if (auto target = target_of(foot->target)) pose = on_foot_pose(rig, *target, physics, lens, pose);
    } else if (const auto* drive = std::get_if<Driving>(&rig.mode)) {
        if (auto target = target_of(drive->target))
            pose = driving_pose(rig, *drive, *target, physics, lens, dt, settings, pose);
    } else {
        pose = free_pose(rig, keys, focus->ui_open, dt, pose);
    }

    if (layout) pose.eye = clamp_to_ground(layout->get(), pose.eye, pose.look);

    if (pose.snap) {
        rig.eye = pose.eye;
        rig.look = pose.look;
        rig.snapped = true;
    } else {
        const float k = std::holds_alternative<OnFoot>(rig.mode) ? 22.0f : 11.0f;
        rig.eye += (pose.eye - rig.eye) * blend(k, dt);
        rig.look += (pose.look - rig.look) * blend(1.4f * k, dt);
    }
    // The smoothed eye trails its target and would cut through a corner or stay behind a wall
    // that just came between: it answers to the walls as well.
    if (physics && pose.clear) {
        const Clearance& c = *pose.clear;
        rig.eye = pull_in(*physics, c.pivot, rig.eye, c.margin, c.min_distance, lens);
    }
    rig.fov += (pose.fov - rig.fov) * blend(3.0f, dt);

    const float s = rig.trauma * rig.trauma;
    glm::vec3 offset = shake_offset(rig.trauma, t);
    if (physics && pose.clear) offset = pull_in(*physics, rig.eye, rig.eye + offset, 0.0f, 0.0f, lens) - rig.eye;
    eng::Transform& tr = transform.write();
    tr.translation = rig.eye + offset;
    const glm::vec3 look_point = rig.look + 0.5f * offset;
    const glm::vec3 to_look = look_point - tr.translation;
    if (glm::dot(to_look, to_look) > 0.000001f) tr.rotation = look_rotation(to_look);
    const float roll = noise2(17.0f * t, 3.3f, 4) * s * 0.06f;
    tr.rotation = tr.rotation * glm::angleAxis(roll, glm::vec3(0, 0, 1));

    projection.write().fov_y = rig.fov * (kPi / 180.0f);
}

void CameraRigPlugin::build(eng::App& app) const {
    app.insert_resource(CamRig{});
    app.insert_resource(common::UiFocus{});
    app.add_message<common::Shake>(8);
    app.add_systems(eng::Startup, eng::systems<spawn_camera>());
    app.add_systems(eng::Update, eng::systems<cursor_capture, look_input>());
    app.add_systems(eng::PostUpdate, eng::systems<follow_camera>()
                                         .before(eng::TransformPropagate)
                                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace camera
