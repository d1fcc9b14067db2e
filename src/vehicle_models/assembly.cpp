#include "vehicle_models/helpers.h"
#include "vehicle_models/model.h"

#include <algorithm>
#include <cmath>

namespace vehicle_models {
namespace {

using vehicles::VehicleKind;

constexpr float kGravity = 9.81f;

// Panes sit this far outside the cabin's faces, so that they never fight the paint.
constexpr float kPaneLift = 0.016f;
constexpr float kPaneHalfThickness = 0.01f;

const glm::vec4 kHandleGrey(0.25f, 0.25f, 0.27f, 1.0f);

constexpr std::uint32_t kWellTriangles = 14;
constexpr std::uint32_t kFarWellTriangles = 7;

void add_rounded(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, float radius,
                 std::uint32_t segments) {
    meshgen::add_rounded_box(mesh, centre, half_extents, kNoTurn, radius, segments, kWhite, 1.0f, glm::vec3(0.0f));
}

// Where a tapered rounded box's side passes at local height y: its half extent there.
float tapered_extent(float half, float taper, float y, float half_height) {
    const float u = 0.5f + 0.5f * std::clamp(y / half_height, -1.0f, 1.0f);
    return half * (1.0f - taper * u);
}

}  // namespace

meshgen::MeshBuilder& slot_mesh(VehicleModel& model, MaterialSlot slot) {
    for (SlotMesh& entry : model.slot_meshes) {
        if (entry.slot == slot) return entry.mesh;
    }
    return model.slot_meshes.emplace_back(SlotMesh{.mesh = model_builder(model), .slot = slot}).mesh;
}

void add_slot_box(VehicleModel& model, MaterialSlot slot, glm::vec3 centre, glm::vec3 half_extents,
                  glm::quat rotation) {
    meshgen::add_box(slot_mesh(model, slot), centre, half_extents, rotation, kWhite, 1.0f);
}

ModelPart& add_part(VehicleModel& model, PartId id, MaterialSlot slot, glm::vec3 centre, glm::vec3 half_extents) {
    return model.parts.emplace_back(
        ModelPart{.mesh = model_builder(model), .centre = centre, .half_extents = half_extents, .id = id, .slot = slot});
}

void add_cabin_glass(VehicleModel& model, glm::vec3 centre, glm::vec3 half_extents, float taper_x, float taper_z,
                     float radius) {
    const glm::vec3 h = half_extents;
    // The band between the rounded top and bottom edges, where the cabin's faces are flat.
    const float y_b = -h.y + 1.15f * radius;
    const float y_t = h.y - 0.95f * radius;

    // Front face in the (y, z) plane; the rear is its mirror.
    const float z_b = -tapered_extent(h.z, taper_z, y_b, h.y);
    const float z_t = -tapered_extent(h.z, taper_z, y_t, h.y);
    const float dy = y_t - y_b, dz = z_t - z_b;
    const float front_len = std::sqrt(dy * dy + dz * dz);
    const float front_y = 0.5f * (y_b + y_t) + kPaneLift * dz / front_len;
    const float front_z = 0.5f * (z_b + z_t) - kPaneLift * dy / front_len;
    const float front_tilt = std::atan2(dz, dy);
    const float pane_width = (1.0f - taper_x) * (h.x - radius);
    meshgen::add_box(model.glass, centre + glm::vec3(0.0f, front_y, front_z),
                     {0.94f * pane_width, 0.5f * front_len, kPaneHalfThickness}, about_x(front_tilt), kWhite, 1.0f);
    meshgen::add_box(model.glass, centre + glm::vec3(0.0f, front_y, -front_z),
                     {0.86f * pane_width, 0.5f * front_len, kPaneHalfThickness}, about_x(-front_tilt), kWhite, 1.0f);

    // Right face in the (x, y) plane; the left is its mirror.
    const float x_b = tapered_extent(h.x, taper_x, y_b, h.y);
    const float x_t = tapered_extent(h.x, taper_x, y_t, h.y);
    const float dx = x_t - x_b;
    const float side_len = std::sqrt(dx * dx + dy * dy);
    const float side_x = 0.5f * (x_b + x_t) + kPaneLift * dy / side_len;
    const float side_y = 0.5f * (y_b + y_t) - kPaneLift * dx / side_len;
    const float side_tilt = std::atan2(-dx, dy);
    const glm::vec3 side_half(kPaneHalfThickness, 0.5f * side_len, 0.9f * ((1.0f - taper_z) * h.z - radius));
    for (const float sign : {-1.0f, 1.0f}) {
        meshgen::add_box(model.glass, centre + glm::vec3(sign * side_x, side_y, 0.0f), side_half,
                         about_z(sign * side_tilt), kWhite, 1.0f);
    }
}

void add_doors(VehicleModel& model, float x, float y, float z, float half_height, float half_length) {
    const glm::vec3 half(0.025f, half_height, half_length);
    for (const auto& [sign, id] : {std::pair{-1.0f, PartId::LeftDoor}, std::pair{1.0f, PartId::RightDoor}}) {
        const glm::vec3 centre(sign * x, y, z);
        ModelPart& door = add_part(model, id, MaterialSlot::Paint, centre, half);
        add_rounded(door.mesh, centre, half, 0.02f, 3);
        meshgen::add_box(door.mesh, {sign * (x + 0.03f), y + 0.35f * half_height, z + 0.55f * half_length},
                         {0.02f, 0.025f, 0.08f}, kNoTurn, kHandleGrey, 1.0f);
    }
}

void add_mirrors(VehicleModel& model, float x, float y, float z) {
    const glm::vec3 half(0.09f, 0.06f, 0.1f);
    for (const auto& [sign, id] : {std::pair{-1.0f, PartId::LeftMirror}, std::pair{1.0f, PartId::RightMirror}}) {
        const glm::vec3 centre(sign * x, y, z);
        add_rounded(add_part(model, id, MaterialSlot::Paint, centre, half).mesh, centre, half, 0.03f, 3);
    }
}

void add_lamps_and_trim(VehicleModel& model, float half_width, float half_length, float base_y) {
    const float w = half_width, l = half_length, y0 = base_y;
    const float front = -(l + 0.01f), back = l + 0.01f;
    // Pairwise, so the lamp slots first appear in the order headlamp, tail lamp, indicators.
    for (const auto& [sign, indicator] : {std::pair{-1.0f, MaterialSlot::IndicatorLeft},
                                          std::pair{1.0f, MaterialSlot::IndicatorRight}}) {
        add_slot_box(model, MaterialSlot::Headlamp, {sign * (w - 0.28f), y0 + 0.08f, front}, {0.19f, 0.07f, 0.02f});
        add_slot_box(model, MaterialSlot::TailLamp, {sign * (w - 0.14f), y0 + 0.10f, back}, {0.11f, 0.09f, 0.02f});
        add_slot_box(model, indicator, {sign * (w - 0.045f), y0 + 0.08f, front}, {0.035f, 0.05f, 0.02f});
        add_slot_box(model, indicator, {sign * (w - 0.14f), y0 - 0.035f, back}, {0.08f, 0.035f, 0.02f});
    }
    add_slot_box(model, MaterialSlot::Trim, {0.0f, y0 - 0.02f, front}, {0.42f * w, 0.1f, 0.02f});

    const glm::vec3 bumper_half(w + 0.03f, 0.12f, 0.09f);
    for (const auto& [id, z] : {std::pair{PartId::FrontBumper, -(l + 0.07f)}, std::pair{PartId::RearBumper, l + 0.07f}}) {
        const glm::vec3 centre(0.0f, y0 - 0.24f, z);
        add_rounded(add_part(model, id, MaterialSlot::Trim, centre, bumper_half).mesh, centre, bumper_half, 0.05f, 3);
    }
    const glm::vec3 plate_half(0.24f, 0.06f, 0.012f);
    for (const auto& [id, z] : {std::pair{PartId::FrontPlate, -(l + 0.172f)}, std::pair{PartId::RearPlate, l + 0.172f}}) {
        const glm::vec3 centre(0.0f, y0 - 0.24f, z);
        meshgen::add_box(add_part(model, id, MaterialSlot::Cream, centre, plate_half).mesh, centre, plate_half, kNoTurn,
                         kWhite, 1.0f);
    }
    const glm::vec3 pipe_centre(0.55f * w, y0 - 0.36f, l + 0.06f);
    const glm::vec3 pipe_half(0.05f, 0.05f, 0.16f);
    add_rounded(add_part(model, PartId::ExhaustPipe, MaterialSlot::Chrome, pipe_centre, pipe_half).mesh, pipe_centre,
                pipe_half, 0.02f, 3);
}

void add_wheel_arches(VehicleModel& model, VehicleKind kind, float half_width, float y_cut) {
    const vehicles::VehicleSpec spec = vehicles::vehicle_spec(kind);
    const vehicles::Handling& h = spec.handling;
    // Each wheel hangs at its resting depth under its anchor.
    const float wheels = static_cast<float>(std::max<std::size_t>(spec.wheels.size(), 1));
    const float compression =
        std::min(h.mass * kGravity / (h.spring_stiffness * wheels), 0.8f * h.suspension_length);
    const float hang = h.suspension_length - compression;
    const float rho = spec.wheel_radius + 0.07f;

    meshgen::MeshBuilder& wells = slot_mesh(model, MaterialSlot::Trim);
    for (const vehicles::WheelSpec& wheel : spec.wheels) {
        const float y_c = wheel.mount.y - hang;
        const float z_c = wheel.mount.z;
        const float side = wheel.mount.x < 0.0f ? -1.0f : 1.0f;
        const float x_p = side * (half_width + 0.004f);
        // A circle wholly above the cut still gets its full fan, from its lowest point.
        const float a0 = std::asin(std::clamp((y_cut - y_c) / rho, -0.999f, 0.999f));
        const glm::vec3 apex(x_p, std::max(y_cut, y_c - rho), z_c);
        const std::uint32_t fan = model.detail == meshgen::Detail::Far ? kFarWellTriangles : kWellTriangles;
        const float step = (kPi - 2.0f * a0) / static_cast<float>(fan);
        const auto rim = [&](std::uint32_t j) {
            const float a = a0 + static_cast<float>(j) * step;
            return glm::vec3(x_p, y_c + rho * std::sin(a), z_c + rho * std::cos(a));
        };
        for (std::uint32_t j = 0; j < fan; ++j) {
            // Facing outward: towards -x on the left, +x on the right.
            if (side < 0.0f) {
                meshgen::add_triangle(wells, apex, rim(j), rim(j + 1), kWhite);
            } else {
                meshgen::add_triangle(wells, apex, rim(j + 1), rim(j), kWhite);
            }
        }
    }
}

std::vector<glm::vec3> lamp_centres(const VehicleModel& model, MaterialSlot slot) {
    struct Bounds {
        glm::vec3 min{0.0f}, max{0.0f};
        bool any = false;
        void add(glm::vec3 p) {
            min = any ? glm::min(min, p) : p;
            max = any ? glm::max(max, p) : p;
            any = true;
        }
    };
    Bounds left, right;
    for (const SlotMesh& entry : model.slot_meshes) {
        if (entry.slot != slot) continue;
        for (const glm::vec3& p : entry.mesh.positions) (p.x < 0.0f ? left : right).add(p);
    }
    std::vector<glm::vec3> centres;
    for (const Bounds* side : {&left, &right}) {
        if (side->any) centres.push_back(0.5f * (side->min + side->max));
    }
    return centres;
}

}  // namespace vehicle_models
