#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/mesh_probe.h"
#include "vehicle_models/model.h"
#include "support/near.h"

namespace {

using vehicle_models::MaterialSlot;
using vehicle_models::PartId;
using vehicle_models::VehicleModel;
using vehicles::VehicleKind;

using test::expect_near;

std::vector<MaterialSlot> slot_order(const VehicleModel& model) {
    std::vector<MaterialSlot> slots;
    for (const auto& entry : model.slot_meshes) slots.push_back(entry.slot);
    return slots;
}

std::vector<PartId> part_ids(const VehicleModel& model) {
    std::vector<PartId> ids;
    for (const auto& part : model.parts) ids.push_back(part.id);
    return ids;
}

TEST(VehicleAssembly, ASlotIsListedOnceInTheOrderFirstUsed) {
    VehicleModel model;
    vehicle_models::add_slot_box(model, MaterialSlot::Amber, {0, 1, 0}, {0.1f, 0.1f, 0.1f});
    vehicle_models::add_slot_box(model, MaterialSlot::Trim, {0, 2, 0}, {0.1f, 0.1f, 0.1f});
    vehicle_models::add_slot_box(model, MaterialSlot::Amber, {0, 3, 0}, {0.1f, 0.1f, 0.1f});
    EXPECT_EQ(slot_order(model), (std::vector{MaterialSlot::Amber, MaterialSlot::Trim}));
    EXPECT_EQ(model.slot_meshes[0].mesh.positions.size(), 48u);
    // Asking for a slot is enough to list it, empty.
    EXPECT_TRUE(vehicle_models::slot_mesh(model, MaterialSlot::Cherry).indices.empty());
    EXPECT_EQ(model.slot_meshes.size(), 3u);
    for (const glm::vec4& c : model.slot_meshes[0].mesh.colours) EXPECT_EQ(c, glm::vec4(1.0f));
}

// The sedan's cabin: centre (0, 0.64, 0.25), half (0.82, 0.3, 1.35), taper (0.08, 0.38), radius 0.14.
TEST(VehicleAssembly, CabinGlassLiesOnTheTaperedFacesOfTheSedansCabin) {
    VehicleModel model;
    vehicle_models::add_cabin_glass(model, {0.0f, 0.64f, 0.25f}, {0.82f, 0.3f, 1.35f}, 0.08f, 0.38f, 0.14f);
    ASSERT_EQ(model.glass.positions.size(), 4u * 24u);
    EXPECT_TRUE(model.slot_meshes.empty());
    EXPECT_TRUE(model.body.positions.empty());

    struct Pane {
        std::string name;
        glm::vec3 centre, half_extents;
        float turn;  // about X for the screens, about Z for the side windows
    };
    const Pane panes[] = {
        {"windscreen", {0, 0.6644f, -0.8437f}, {0.588f, 0.2013f, 0.01f}, 0.707f},
        {"rear window", {0, 0.6644f, 1.3437f}, {0.538f, 0.2013f, 0.01f}, -0.707f},
        {"left window", {-0.8016f, 0.6557f, 0.25f}, {0.01f, 0.1539f, 0.6273f}, -0.109f},
        {"right window", {0.8016f, 0.6557f, 0.25f}, {0.01f, 0.1539f, 0.6273f}, 0.109f},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        const Pane& want = panes[i];
        const test::BoxProbe box = test::box_at(model.glass, 24 * i);
        expect_near(box.centre, want.centre, 2e-4f, want.name);
        expect_near(box.half_extents, want.half_extents, 2e-4f, want.name);
        // The box's own +Y runs up the face it lies on.
        const float turn = i < 2 ? std::atan2(box.axis_y.z, box.axis_y.y) : std::atan2(-box.axis_y.x, box.axis_y.y);
        EXPECT_NEAR(turn, want.turn, 2e-3f) << want.name;
    }
}

TEST(VehicleAssembly, DoorsAndMirrorsArePaintedPartsInModelSpaceLeftFirst) {
    VehicleModel model;
    vehicle_models::add_doors(model, 0.91f, 0.05f, 0.2f, 0.32f, 0.62f);
    vehicle_models::add_mirrors(model, 0.98f, 0.47f, -0.9f);
    ASSERT_EQ(part_ids(model),
              (std::vector{PartId::LeftDoor, PartId::RightDoor, PartId::LeftMirror, PartId::RightMirror}));
    EXPECT_TRUE(model.slot_meshes.empty());

    for (const auto& part : model.parts) EXPECT_EQ(part.slot, MaterialSlot::Paint);
    const auto& left = model.parts[0];
    expect_near(left.centre, {-0.91f, 0.05f, 0.2f}, 1e-6f, "left door");
    expect_near(left.half_extents, {0.025f, 0.32f, 0.62f}, 1e-6f, "left door");
    // The panel fills its box; the handle stands out on the outside, towards the back.
    const test::Bounds panel = test::bounds_of(left.mesh);
    EXPECT_NEAR(panel.max.x, -0.885f, 1e-5f);
    EXPECT_NEAR(panel.min.y, 0.05f - 0.32f, 1e-3f);  // a thin rounded box barely reaches its corners
    const std::size_t handle_first = left.mesh.positions.size() - 24;
    const test::BoxProbe handle = test::box_at(left.mesh, handle_first);
    expect_near(handle.centre, {-0.94f, 0.05f + 0.112f, 0.2f + 0.341f}, 1e-5f, "handle");
    expect_near(handle.half_extents, {0.02f, 0.025f, 0.08f}, 1e-5f, "handle");
    EXPECT_EQ(left.mesh.colours[handle_first], glm::vec4(0.25f, 0.25f, 0.27f, 1.0f));
    EXPECT_EQ(left.mesh.colours[0], glm::vec4(1.0f));
    EXPECT_GT(test::bounds_of(model.parts[1].mesh).min.x, 0.88f);

    for (const std::size_t i : {2u, 3u}) {
        const float sign = i == 2 ? -1.0f : 1.0f;
        const auto& mirror = model.parts[i];
        expect_near(mirror.centre, {sign * 0.98f, 0.47f, -0.9f}, 1e-6f, "mirror");
        expect_near(test::bounds_of(mirror.mesh).centre(), mirror.centre, 1e-5f, "mirror mesh");
        expect_near(test::bounds_of(mirror.mesh).half_extents(), {0.09f, 0.06f, 0.1f}, 1e-5f, "mirror mesh");
    }
}

TEST(VehicleAssembly, LampsAndTrimComePairwiseThenTheTrimParts) {
    VehicleModel model;
    vehicle_models::add_slot_box(model, MaterialSlot::Amber, {0, 1, 0}, {0.1f, 0.1f, 0.1f});
    vehicle_models::add_lamps_and_trim(model, 0.9f, 2.25f, -0.02f);
    EXPECT_EQ(slot_order(model), (std::vector{MaterialSlot::Amber, MaterialSlot::Headlamp, MaterialSlot::TailLamp,
                                              MaterialSlot::IndicatorLeft, MaterialSlot::IndicatorRight,
                                              MaterialSlot::Trim}));
    EXPECT_EQ(part_ids(model), (std::vector{PartId::FrontBumper, PartId::RearBumper, PartId::FrontPlate,
                                            PartId::RearPlate, PartId::ExhaustPipe}));
    const MaterialSlot part_slots[] = {MaterialSlot::Trim, MaterialSlot::Trim, MaterialSlot::Cream, MaterialSlot::Cream,
                                       MaterialSlot::Chrome};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& part = model.parts[i];
        EXPECT_EQ(part.slot, part_slots[i]) << i;
        // Each record box is its shape's box.
        expect_near(test::bounds_of(part.mesh).centre(), part.centre, 1e-5f, "part " + std::to_string(i));
        expect_near(test::bounds_of(part.mesh).half_extents(), part.half_extents, 1e-5f, "part " + std::to_string(i));
    }
    expect_near(model.parts[0].centre, {0, -0.26f, -2.32f}, 1e-6f, "front bumper");
    expect_near(model.parts[0].half_extents, {0.93f, 0.12f, 0.09f}, 1e-6f, "front bumper");
    expect_near(model.parts[3].centre, {0, -0.26f, 2.422f}, 1e-6f, "rear plate");
    expect_near(model.parts[4].centre, {0.495f, -0.38f, 2.31f}, 1e-6f, "exhaust pipe");

    // Each side's indicators blink on their own slot: left ones wholly left, front and back.
    const auto left = vehicle_models::lamp_centres(model, MaterialSlot::IndicatorLeft);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NEAR(left[0].x, -0.785f, 1e-5f);  // from the front one's outer edge to the rear one's inner
    EXPECT_NEAR(left[0].z, 0.0f, 1e-5f);
}

TEST(VehicleAssembly, LampCentresSplitAtTheMiddleAndCountZeroAsRight) {
    VehicleModel model;
    EXPECT_TRUE(vehicle_models::lamp_centres(model, MaterialSlot::Headlamp).empty());
    // Straddling the middle: each half gets a centre of its own.
    vehicle_models::add_slot_box(model, MaterialSlot::Headlamp, {0.05f, 0.2f, -3.0f}, {0.1f, 0.05f, 0.02f});
    const auto straddling = vehicle_models::lamp_centres(model, MaterialSlot::Headlamp);
    ASSERT_EQ(straddling.size(), 2u);
    expect_near(straddling[0], {-0.05f, 0.2f, -3.0f}, 1e-6f, "left half");
    expect_near(straddling[1], {0.15f, 0.2f, -3.0f}, 1e-6f, "right half");

    // A lamp ending exactly at x = 0 leaves its edge to the right.
    vehicle_models::add_slot_box(model, MaterialSlot::TailLamp, {-0.1f, 0.0f, 2.0f}, {0.1f, 0.05f, 0.02f});
    const auto edge = vehicle_models::lamp_centres(model, MaterialSlot::TailLamp);
    ASSERT_EQ(edge.size(), 2u);
    EXPECT_EQ(edge[0].x, -0.2f);
    EXPECT_EQ(edge[1].x, 0.0f);

    // Wholly right of the middle: one centre.
    vehicle_models::add_slot_box(model, MaterialSlot::Amber, {0.5f, 1.0f, 0.0f}, {0.1f, 0.1f, 0.1f});
    EXPECT_EQ(vehicle_models::lamp_centres(model, MaterialSlot::Amber).size(), 1u);
    EXPECT_TRUE(vehicle_models::lamp_centres(model, MaterialSlot::Cherry).empty());
}

// The sedan's front-left well: the wheel rests 0.356 m under its anchor (-0.8, -0.12, -1.4).
TEST(VehicleAssembly, WheelWellsAreFansBehindEachWheelFacingOutward) {
    VehicleModel model;
    vehicle_models::add_wheel_arches(model, VehicleKind::BeigeSedan, 0.9f, -0.38f);
    ASSERT_EQ(slot_order(model), std::vector{MaterialSlot::Trim});
    const meshgen::MeshBuilder& wells = model.slot_meshes[0].mesh;
    ASSERT_EQ(test::triangles(wells), 4u * 14u);
    expect_near(wells.positions[wells.indices[0]], {-0.904f, -0.38f, -1.4f}, 1e-4f, "apex");
    expect_near(wells.positions[wells.indices[1]], {-0.904f, -0.38f, -0.9809f}, 1e-4f, "first rim point");
    expect_near(wells.positions[wells.indices[2]], {-0.904f, -0.3017f, -1.0069f}, 1e-4f, "second rim point");

    // Wheels 0 and 2 are on the left, 1 and 3 on the right.
    for (std::size_t t = 0; t < test::triangles(wells); ++t) {
        const float side = (t / 14) % 2 == 0 ? -1.0f : 1.0f;
        EXPECT_GT(side * test::triangle_facing(wells, t).x, 0.0f) << t;
        EXPECT_NEAR(std::abs(wells.positions[wells.indices[3 * t]].x), 0.904f, 1e-6f) << t;
    }
    // The fan's far end comes back down to the cut on the other side of the wheel.
    expect_near(wells.positions[wells.indices[3 * 13 + 2]], {-0.904f, -0.38f, -1.8191f}, 1e-4f, "last rim point");
}

TEST(VehicleAssembly, AWellWhollyAboveTheCutStillFansNearlyTheWholeDisc) {
    VehicleModel model;
    vehicle_models::add_wheel_arches(model, VehicleKind::BeigeSedan, 0.9f, -5.0f);
    const meshgen::MeshBuilder& wells = model.slot_meshes[0].mesh;
    ASSERT_EQ(test::triangles(wells), 56u);
    // Centre -0.476, radius 0.43: the apex drops to the circle's lowest point.
    const glm::vec3 apex = wells.positions[wells.indices[0]];
    EXPECT_NEAR(apex.y, -0.476f - 0.43f, 1e-4f);
    const test::Bounds fan = test::bounds_of(wells, 0);
    EXPECT_NEAR(fan.max.y, -0.476f + 0.43f, 1e-4f);
    EXPECT_GT(wells.positions[wells.indices[1]].z, -1.4f + 0.01f);  // starts beside the bottom...
    EXPECT_LT(wells.positions[wells.indices[1]].y, -0.476f - 0.42f);  // ...only just above it
}

}  // namespace
