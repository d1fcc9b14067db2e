#include "vehicle_models/wheels.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>

#include "vehicle_models/helpers.h"
#include "vehicle_models/model.h"

namespace vehicle_models {
namespace {

const glm::vec4 kSpokeGrey(0.6f, 0.6f, 0.62f, 1.0f);
const glm::vec4 kHubGrey(0.75f, 0.75f, 0.78f, 1.0f);

// Turned so that a cylinder's axis lies along X, its bottom end on the +X side.
const glm::quat kWheelsAlongX = about_z(kQuarterTurn);

// Between the rim and the sidewall rings the tyre stays open on purpose: the gap shows its inside.
constexpr float kRingInner = 0.66f;
constexpr float kRimRadius = 0.62f;

void add_tyre(meshgen::MeshBuilder& tyre, float r, float w, std::uint32_t segments, bool tread_blocks) {
    meshgen::add_cylinder(tyre, glm::vec3(0.0f), kWheelsAlongX, r, r, 0.5f * w, segments, kWhite, kWhite, false);
    // Flat rings closing the two faces of the tread.
    meshgen::add_cylinder(tyre, {0.5f * w, 0.0f, 0.0f}, kWheelsAlongX, kRingInner * r, r, 0.001f, segments, kWhite, kWhite,
                          false);
    meshgen::add_cylinder(tyre, {-0.5f * w, 0.0f, 0.0f}, kWheelsAlongX, r, kRingInner * r, 0.001f, segments, kWhite, kWhite,
                          false);
    if (!tread_blocks) return;
    // Standing half out of the tread.
    for (int i = 0; i < 16; ++i) {
        const float theta = static_cast<float>(i) * kPi / 8.0f;
        meshgen::add_box(tyre, {0.0f, r * std::cos(theta), r * std::sin(theta)}, {0.48f * w, 0.05f, 0.08f},
                         about_x(theta), kWhite, 1.0f);
    }
}

void add_rim(meshgen::MeshBuilder& rim, float r, float w) {
    meshgen::add_cylinder(rim, glm::vec3(0.0f), kWheelsAlongX, kRimRadius * r, kRimRadius * r, 0.42f * w, 12, kWhite, kWhite,
                          true);
    const int spokes = rim.detail == meshgen::Detail::Far ? 0 : 5;
    for (int i = 0; i < spokes; ++i) {
        const float theta = static_cast<float>(i) * 2.0f * kPi / 5.0f;
        meshgen::add_box(rim, {0.44f * w, 0.4f * r * std::cos(theta), 0.4f * r * std::sin(theta)},
                         {0.02f, 0.18f * r, 0.04f}, about_x(theta), kSpokeGrey, 1.0f);
    }
    meshgen::add_cylinder(rim, {0.44f * w + 0.005f, 0.0f, 0.0f}, kWheelsAlongX, 0.2f * r, 0.2f * r, 0.025f, 10, kHubGrey,
                          kHubGrey, true);
}

}  // namespace

WheelMeshes build_wheel_meshes(float radius, float width, vehicles::VehicleKind kind, meshgen::Detail detail) {
    // Big wheels get a rounder tread.
    const std::uint32_t segments = radius > 0.6f ? 24 : 18;
    WheelMeshes wheel{meshgen::builder_of(detail), meshgen::builder_of(detail)};
    add_tyre(wheel.tyre, radius, width, segments, kind == vehicles::VehicleKind::MonsterTruck);
    add_rim(wheel.rim, radius, width);
    return wheel;
}

}  // namespace vehicle_models
