// The camera half of the shots' toolbox: the scripted view with its lens, blended or not, and
// where an actor stands.
#include <algorithm>
#include <cmath>
#include <vector>

#include "camera/camera.h"
#include "common/common.h"
#include "engine/transform.h"
#include "events/events.h"
#include "trailer/trailer.h"
#include "worldgen/layout.h"

namespace trailer {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// Half a metre above the highest ground within 0.8 m, so a low eye never sees under the skin.
glm::vec3 above_ground(const worldgen::IslandLayout& layout, glm::vec3 eye) {
    constexpr float kStep = 0.8f;
    float floor = worldgen::height_at(layout, eye.x, eye.z);
    floor = std::max(floor, worldgen::height_at(layout, eye.x + kStep, eye.z));
    floor = std::max(floor, worldgen::height_at(layout, eye.x - kStep, eye.z));
    floor = std::max(floor, worldgen::height_at(layout, eye.x, eye.z + kStep));
    floor = std::max(floor, worldgen::height_at(layout, eye.x, eye.z - kStep));
    floor += 0.5f;
    // A NaN on either side keeps the eye's own height.
    if (eye.y < floor) eye.y = floor;
    return eye;
}

glm::vec3 blend(float w, glm::vec3 next, const std::optional<glm::vec3>& previous) {
    return previous ? w * next + (1.0f - w) * *previous : next;
}

}  // namespace

void aim_camera(eng::World& world, glm::vec3 eye, glm::vec3 look, float fov_degrees) {
    if (const auto* layout = world.resource<worldgen::IslandLayout>()) eye = above_ground(*layout, eye);
    if (auto* rig = world.resource_mut<camera::CamRig>()) rig->override_pose = std::pair{eye, look};
    std::vector<eng::Entity> cameras;
    world.query<eng::Entity, eng::With<common::MainCamera>, eng::With<eng::Perspective>>().each(
        [&](eng::Entity e) { cameras.push_back(e); });
    for (const eng::Entity e : cameras)
        if (auto* lens = world.get_mut<eng::Perspective>(e)) lens->fov_y = fov_degrees * kDegreesToRadians;
}

void aim_camera_smoothed(eng::World& world, Director& director, glm::vec3 eye, glm::vec3 look, float fov_degrees,
                         float weight) {
    eye = blend(weight, eye, director.eye_smooth);
    look = blend(weight, look, director.look_smooth);
    director.eye_smooth = eye;
    director.look_smooth = look;
    aim_camera(world, eye, look, fov_degrees);
}

std::optional<Pose> ground_pose(eng::World& world, eng::Entity entity) {
    if (!world.alive(entity)) return std::nullopt;
    const auto* global = world.get<eng::GlobalTransform>(entity);
    if (!global) return std::nullopt;
    Pose pose;
    pose.position = global->translation();
    const glm::vec3 back = glm::vec3(global->m[2]);
    const float len = std::hypot(back.x, back.z);
    if (len > 0.0f && std::isfinite(len)) pose.forward = glm::vec2(-back.x, -back.z) / len;
    return pose;
}

std::optional<glm::vec3> find_meteor(eng::World& world) {
    // The falling meteor by its marker: the rock an earlier one left carries the same name.
    std::optional<glm::vec3> at;
    world.query<const eng::GlobalTransform&, eng::With<events::Meteor>>().each([&](const eng::GlobalTransform& g) {
        if (!at) at = g.translation();
    });
    return at;
}

}  // namespace trailer
