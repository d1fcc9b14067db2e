// The road vehicles: the generic car and its variants, the pickups, the vans, the bus, the
// fire truck, the Snow Brick, the snowplough and the car with its caravan. Rows are built in
// the order listed; left before right in every pair.
#include <algorithm>
#include <utility>

#include "vehicle_models/model.h"

namespace vehicle_models {
namespace {

using vehicles::VehicleKind;
using vehicles::VehicleSpec;
using Slot = MaterialSlot;

constexpr float kHalfTurn = 3.1415927f;
const glm::vec3 kNoTaper(0.0f);

void rounded(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, float radius,
             std::uint32_t segments, float bottom_shade = 1.0f, glm::vec3 taper = kNoTaper) {
    meshgen::add_rounded_box(mesh, centre, half_extents, kNoTurn, radius, segments, kWhite, bottom_shade, taper);
}

// A capped cylinder of one radius.
void cylinder(meshgen::MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float radius, float half_height,
              std::uint32_t sides) {
    meshgen::add_cylinder(mesh, centre, rotation, radius, radius, half_height, sides, kWhite, kWhite, true);
}

void glass_box(VehicleModel& model, glm::vec3 centre, glm::vec3 half_extents) {
    meshgen::add_box(model.glass, centre, half_extents, kNoTurn, kWhite, 1.0f);
}

void rounded_part(VehicleModel& model, PartId id, Slot slot, glm::vec3 centre, glm::vec3 half_extents, float radius,
                  std::uint32_t segments) {
    rounded(add_part(model, id, slot, centre, half_extents).mesh, centre, half_extents, radius, segments);
}

void box_part(VehicleModel& model, PartId id, Slot slot, glm::vec3 centre, glm::vec3 half_extents) {
    meshgen::add_box(add_part(model, id, slot, centre, half_extents).mesh, centre, half_extents, kNoTurn, kWhite, 1.0f);
}

// The generic car's cabin: how tall and long, where along the body, and how it narrows.
struct CabinShape {
    float half_height = 0.0f;
    float half_length = 0.0f;
    float centre_z = 0.0f;
    float taper_x = 0.0f;
    float taper_z = 0.0f;
};

CabinShape cabin_of(VehicleKind kind) {
    switch (kind) {
        case VehicleKind::Hatchback: return {0.34f, 1.25f, 0.5f, 0.07f, 0.14f};
        case VehicleKind::Supercar: return {0.24f, 0.85f, 0.25f, 0.1f, 0.42f};
        case VehicleKind::Limo: return {0.3f, 2.9f, 0.2f, 0.07f, 0.1f};
        // The sedan's, which the taxi and the police cruiser share.
        default: return {0.3f, 1.35f, 0.25f, 0.08f, 0.38f};
    }
}

// What sets the taxi, the supercar, the cruiser and the limo apart from the sedan.
void add_car_extras(VehicleModel& model, VehicleKind kind, glm::vec3 body, const CabinShape& cabin) {
    const float h = body.y, l = body.z;
    const float cabin_top = h - 0.08f + 2.0f * cabin.half_height;
    switch (kind) {
        case VehicleKind::NotATaxi:
            add_slot_box(model, Slot::Amber, {0.0f, cabin_top + 0.08f, cabin.centre_z}, {0.3f, 0.08f, 0.12f});
            break;
        case VehicleKind::Supercar:
            rounded_part(model, PartId::Spoiler, Slot::Trim, {0.0f, h + 0.28f, l - 0.25f}, {body.x - 0.1f, 0.03f, 0.18f},
                         0.02f, 3);
            for (const float sign : {-1.0f, 1.0f}) {
                add_slot_box(model, Slot::Trim, {sign * 0.6f, h + 0.12f, l - 0.25f}, {0.03f, 0.14f, 0.08f});
            }
            add_slot_box(model, Slot::Chrome, {0.0f, h - 0.065f, -0.45f * l}, {0.18f, 0.03f, 0.5f * l});
            break;
        case VehicleKind::PoliceCruiser: {
            const float bar_z = cabin.centre_z - 0.1f;
            add_slot_box(model, Slot::Trim, {0.0f, cabin_top + 0.05f, bar_z}, {0.58f, 0.05f, 0.13f});
            add_slot_box(model, Slot::SirenRed, {-0.3f, cabin_top + 0.15f, bar_z}, {0.24f, 0.06f, 0.1f});
            add_slot_box(model, Slot::SirenBlue, {0.3f, cabin_top + 0.15f, bar_z}, {0.24f, 0.06f, 0.1f});
            add_slot_box(model, Slot::Trim, {0.0f, -0.05f, -(l + 0.22f)}, {0.55f, 0.16f, 0.04f});
            break;
        }
        case VehicleKind::Limo:
            add_slot_box(model, Slot::Chrome, {0.0f, 0.02f, -(l + 0.03f)}, {0.42f, 0.13f, 0.02f});
            break;
        default: break;
    }
}

}  // namespace

void build_generic_car(VehicleModel& model, VehicleKind kind, const VehicleSpec& spec) {
    const float w = spec.half_extents.x, h = spec.half_extents.y, l = spec.half_extents.z;
    const CabinShape c = cabin_of(kind);
    rounded(model.body, {0.0f, -0.02f, 0.0f}, {w, h - 0.06f, l}, 0.16f, 6, 0.7f, {0.02f, 0.0f, 0.02f});
    // The cabin rests on the body's top.
    const glm::vec3 cabin_centre(0.0f, h - 0.08f + c.half_height, c.centre_z);
    const glm::vec3 cabin_half(w - 0.08f, c.half_height, c.half_length);
    rounded(model.body, cabin_centre, cabin_half, 0.14f, 5, 1.0f, {c.taper_x, 0.0f, c.taper_z});
    add_cabin_glass(model, cabin_centre, cabin_half, c.taper_x, c.taper_z, 0.14f);

    // The bonnet stops short of the windscreen on short-nosed cabins.
    const float front = 0.13f - l;
    const float back = std::min(1.37f - l, c.centre_z - c.half_length - 0.03f);
    rounded_part(model, PartId::Bonnet, Slot::Paint, {0.0f, h - 0.06f, 0.5f * (front + back)},
                 {w - 0.12f, 0.03f, 0.5f * (back - front)}, 0.03f, 3);
    add_doors(model, w + 0.01f, 0.05f, c.centre_z - 0.05f, h - 0.1f, 0.62f);
    add_mirrors(model, w + 0.08f, h + 0.05f, c.centre_z - c.half_length + 0.2f);
    add_lamps_and_trim(model, w, l, -0.02f);
    add_wheel_arches(model, kind, w, 0.04f - h);
    add_car_extras(model, kind, spec.half_extents, c);
}

void build_pickup(VehicleModel& model, VehicleKind kind, const VehicleSpec& spec) {
    const float w = spec.half_extents.x, l = spec.half_extents.z;
    rounded(model.body, {0.0f, -0.05f, 0.0f}, {w, 0.36f, l}, 0.14f, 6, 0.7f);
    const glm::vec3 cab_centre(0.0f, 0.62f, 0.05f);
    const glm::vec3 cab_half(w - 0.05f, 0.34f, 0.95f);
    rounded(model.body, cab_centre, cab_half, 0.12f, 5, 1.0f, {0.06f, 0.0f, 0.16f});
    add_cabin_glass(model, cab_centre, cab_half, 0.06f, 0.16f, 0.12f);
    for (const float sign : {-1.0f, 1.0f}) {
        rounded(model.body, {sign * (w - 0.06f), 0.42f, 1.7f}, {0.06f, 0.12f, l - 1.7f}, 0.03f, 2);
    }
    add_slot_box(model, Slot::Trim, {0.0f, 0.33f, 1.72f}, {w - 0.12f, 0.02f, l - 1.75f});
    rounded_part(model, PartId::Tailgate, Slot::Paint, {0.0f, 0.42f, l - 0.03f}, {w - 0.02f, 0.12f, 0.04f}, 0.02f, 3);
    rounded_part(model, PartId::Bonnet, Slot::Paint, {0.0f, 0.33f, 0.95f - l}, {w - 0.1f, 0.035f, 0.85f}, 0.03f, 3);
    add_doors(model, w + 0.01f, 0.08f, 0.05f, 0.3f, 0.55f);
    add_mirrors(model, w + 0.1f, 0.45f, -0.8f);
    add_lamps_and_trim(model, w, l, 0.0f);
    add_slot_box(model, Slot::Amber, {0.0f, 0.99f, -0.3f}, {0.55f, 0.05f, 0.08f});
    if (kind == VehicleKind::MonsterTruck) {
        for (const float sign : {-1.0f, 1.0f}) {
            cylinder(slot_mesh(model, Slot::Chrome), {sign * 0.7f, 1.15f, 0.6f}, about_x(kQuarterTurn), 0.05f, 0.6f, 8);
        }
        add_slot_box(model, Slot::Trim, {0.0f, -0.55f, 0.0f}, {0.3f, 0.25f, l - 0.6f});
    } else {
        // The monster truck's giant wheels stand clear of the body: no wells there.
        add_wheel_arches(model, kind, w, -0.41f);
    }
    model.exhaust_at = {0.6f, -0.36f, l + 0.05f};
}

void build_van(VehicleModel& model, VehicleKind kind, const VehicleSpec& spec) {
    const float w = spec.half_extents.x, h = spec.half_extents.y, l = spec.half_extents.z;
    rounded(model.body, {0.0f, 0.15f, 0.25f}, {w, h - 0.1f, l - 0.25f}, 0.18f, 6, 0.7f);
    rounded(model.body, {0.0f, -0.3f, 0.4f - l}, {w - 0.02f, 0.42f, 0.45f}, 0.14f, 4, 0.7f);
    glass_box(model, {0.0f, 0.55f, 0.49f - l}, {0.86f * w, 0.3f, 0.02f});
    for (const float sign : {-1.0f, 1.0f}) glass_box(model, {sign * (w + 0.005f), 0.55f, 1.25f - l}, {0.02f, 0.25f, 0.4f});
    add_doors(model, w + 0.01f, -0.07f, 1.25f - l, 0.34f, 0.42f);
    add_mirrors(model, w + 0.1f, 0.45f, 0.8f - l);
    add_lamps_and_trim(model, w, l, -0.35f);
    rounded_part(model, PartId::Tailgate, Slot::Paint, {0.0f, 0.2f, l + 0.02f}, {w - 0.3f, 0.85f, 0.03f}, 0.02f, 3);
    add_wheel_arches(model, kind, w, 0.25f - h);
    for (const float sign : {-1.0f, 1.0f}) add_slot_box(model, Slot::Amber, {sign * (w + 0.003f), 0.1f, 0.9f}, {0.01f, 0.12f, 1.4f});
    model.engine_at = {0.0f, -0.2f, 0.4f - l};

    if (kind != VehicleKind::IceCreamVan) return;
    // An ice cream on the roof, its tip just inside the roof, and a serving hatch on the right.
    const float t = h + 0.05f;
    meshgen::add_cone(slot_mesh(model, Slot::Bread), {0.0f, t + 0.95f, 0.6f}, about_x(kHalfTurn), 0.42f, 1.0f, 14,
                      kWhite, kWhite);
    meshgen::add_ellipsoid(slot_mesh(model, Slot::Cream), {0.0f, t + 1.2f, 0.6f}, glm::vec3(0.45f), 8, 14, kWhite,
                           kWhite, 0.0f, 0);
    meshgen::add_ellipsoid(model.body, {0.0f, t + 1.62f, 0.6f}, glm::vec3(0.38f), 8, 14, kWhite, kWhite, 0.0f, 0);
    meshgen::add_ellipsoid(slot_mesh(model, Slot::Cherry), {0.0f, t + 2.02f, 0.6f}, glm::vec3(0.1f), 5, 8, kWhite,
                           kWhite, 0.0f, 0);
    glass_box(model, {w + 0.005f, 0.55f, 0.5f}, {0.02f, 0.32f, 0.65f});
    add_slot_box(model, Slot::Cream, {w + 0.2f, 0.95f, 0.5f}, {0.2f, 0.03f, 0.75f});
}

void build_school_bus(VehicleModel& model) {
    rounded(model.body, {0.0f, 0.1f, 0.0f}, {1.3f, 1.25f, 5.2f}, 0.25f, 7, 0.7f);
    glass_box(model, {0.0f, 0.6f, -5.205f}, {0.98f, 0.45f, 0.02f});
    for (const float sign : {-1.0f, 1.0f}) {
        for (int i = 0; i < 7; ++i) {
            glass_box(model, {sign * 1.305f, 0.62f, -3.45f + 1.3f * static_cast<float>(i)}, {0.02f, 0.36f, 0.55f});
        }
    }
    for (const float sign : {-1.0f, 1.0f}) add_slot_box(model, Slot::Trim, {sign * 1.304f, 0.05f, 0.0f}, {0.01f, 0.06f, 4.9f});
    add_lamps_and_trim(model, 1.3f, 5.2f, -0.6f);
    add_doors(model, 1.31f, 0.2f, -4.58f, 0.7f, 0.42f);
    add_slot_box(model, Slot::Amber, {0.0f, 1.22f, -5.1f}, {0.7f, 0.1f, 0.03f});
    add_wheel_arches(model, VehicleKind::SchoolBus, 1.3f, -1.15f);
    // The engine sits at the back.
    model.exhaust_at = {0.8f, -0.8f, 5.25f};
    model.engine_at = {0.0f, -0.3f, 4.2f};
}

void build_fire_truck(VehicleModel& model) {
    rounded(model.body, {0.0f, 0.2f, -2.9f}, {1.25f, 0.95f, 1.1f}, 0.2f, 6, 0.7f);
    rounded(model.body, {0.0f, -0.02f, 1.1f}, {1.23f, 0.73f, 2.9f}, 0.15f, 6, 0.7f);
    glass_box(model, {0.0f, 0.62f, -4.005f}, {0.97f, 0.3f, 0.02f});
    for (const float sign : {-1.0f, 1.0f}) glass_box(model, {sign * 1.255f, 0.62f, -3.2f}, {0.02f, 0.28f, 0.45f});
    add_doors(model, 1.26f, -0.1f, -3.2f, 0.42f, 0.45f);
    add_lamps_and_trim(model, 1.25f, 4.0f, -0.55f);
    add_wheel_arches(model, VehicleKind::FireTruck, 1.25f, -0.75f);

    add_slot_box(model, Slot::Trim, {0.0f, 1.2f, -3.2f}, {0.9f, 0.05f, 0.14f});
    add_slot_box(model, Slot::SirenRed, {-0.45f, 1.3f, -3.2f}, {0.4f, 0.06f, 0.11f});
    add_slot_box(model, Slot::SirenBlue, {0.45f, 1.3f, -3.2f}, {0.4f, 0.06f, 0.11f});

    // The ladder: each rail on its two posts, then the rungs along it.
    for (const float sign : {-1.0f, 1.0f}) {
        add_slot_box(model, Slot::Chrome, {sign * 0.45f, 0.97f, 1.3f}, {0.04f, 0.04f, 2.3f});
        for (const float z : {-0.6f, 3.2f}) add_slot_box(model, Slot::Chrome, {sign * 0.45f, 0.8f, z}, {0.03f, 0.1f, 0.03f});
    }
    const auto rung_z = [](int i) { return -0.8f + 0.45f * static_cast<float>(i); };
    for (int i = 0; rung_z(i) < 3.5f; ++i) add_slot_box(model, Slot::Chrome, {0.0f, 0.97f, rung_z(i)}, {0.41f, 0.02f, 0.025f});
    cylinder(slot_mesh(model, Slot::Chrome), {0.0f, 1.24f, -2.5f}, about_x(kQuarterTurn), 0.07f, 0.35f, 10);
    for (const float sign : {-1.0f, 1.0f}) {
        cylinder(slot_mesh(model, Slot::Trim), {sign * 1.33f, 0.1f, 2.4f}, about_z(kQuarterTurn), 0.35f, 0.08f, 14);
        add_slot_box(model, Slot::Cream, {sign * 1.235f, -0.45f, 1.1f}, {0.01f, 0.07f, 2.7f});
    }
    model.exhaust_at = {1.0f, -0.8f, 4.05f};
    model.engine_at = {0.0f, -0.2f, -3.0f};
}

// Boxy, with lamps, bumpers, plates and exhaust of its own (and no indicators), a spare wheel
// on the tailgate and a roof rack.
void build_snow_brick(VehicleModel& model) {
    rounded(model.body, {0.0f, -0.02f, 0.0f}, {0.84f, 0.42f, 1.85f}, 0.08f, 4, 0.7f);
    const glm::vec3 cabin_centre(0.0f, 0.76f, 0.3f);
    const glm::vec3 cabin_half(0.8f, 0.36f, 1.25f);
    rounded(model.body, cabin_centre, cabin_half, 0.07f, 4, 1.0f, {0.05f, 0.0f, 0.06f});
    add_cabin_glass(model, cabin_centre, cabin_half, 0.05f, 0.06f, 0.07f);
    rounded_part(model, PartId::Bonnet, Slot::Paint, {0.0f, 0.42f, -1.4f}, {0.76f, 0.03f, 0.38f}, 0.02f, 3);
    add_doors(model, 0.85f, 0.05f, -0.15f, 0.4f, 0.55f);
    add_mirrors(model, 0.93f, 0.6f, -0.8f);
    add_slot_box(model, Slot::Trim, {0.0f, 0.08f, -1.86f}, {0.76f, 0.17f, 0.02f});
    for (const float sign : {-1.0f, 1.0f}) {
        cylinder(slot_mesh(model, Slot::Headlamp), {sign * 0.58f, 0.1f, -1.89f}, about_x(kQuarterTurn), 0.13f, 0.03f, 12);
        add_slot_box(model, Slot::TailLamp, {sign * 0.74f, 0.18f, 1.86f}, {0.08f, 0.16f, 0.02f});
    }
    for (const auto& [id, z] : {std::pair{PartId::FrontBumper, -1.93f}, std::pair{PartId::RearBumper, 1.93f}}) {
        rounded_part(model, id, Slot::Trim, {0.0f, -0.3f, z}, {0.88f, 0.1f, 0.09f}, 0.03f, 3);
    }
    box_part(model, PartId::FrontPlate, Slot::Cream, {0.0f, -0.3f, -2.03f}, {0.24f, 0.06f, 0.012f});
    box_part(model, PartId::RearPlate, Slot::Cream, {0.0f, -0.08f, 1.88f}, {0.24f, 0.06f, 0.012f});
    rounded_part(model, PartId::ExhaustPipe, Slot::Chrome, {0.462f, -0.42f, 1.91f}, {0.05f, 0.05f, 0.16f}, 0.02f, 3);
    cylinder(slot_mesh(model, Slot::Rubber), {0.0f, 0.38f, 1.99f}, about_x(kQuarterTurn), 0.36f, 0.11f, 14);
    cylinder(slot_mesh(model, Slot::WheelMetal), {0.0f, 0.38f, 2.11f}, about_x(kQuarterTurn), 0.2f, 0.02f, 10);
    for (const float sign : {-1.0f, 1.0f}) add_slot_box(model, Slot::Trim, {sign * 0.66f, 1.2f, 0.3f}, {0.03f, 0.03f, 1.0625f});
    for (int i = 0; i < 4; ++i) {
        add_slot_box(model, Slot::Trim, {0.0f, 1.22f, -0.6375f + 0.625f * static_cast<float>(i)}, {0.68f, 0.02f, 0.03f});
    }
    add_wheel_arches(model, VehicleKind::SnowBrick, 0.84f, -0.44f);
    model.exhaust_at = {0.462f, -0.42f, 1.95f};
}

void build_snowplough(VehicleModel& model) {
    rounded(model.body, {0.0f, 0.2f, -1.75f}, {1.15f, 0.72f, 0.95f}, 0.16f, 5, 0.7f, {0.03f, 0.0f, 0.05f});
    rounded(model.body, {0.0f, -0.15f, 1.0f}, {1.1f, 0.55f, 1.95f}, 0.1f, 4, 0.7f);
    glass_box(model, {0.0f, 0.58f, -2.705f}, {0.9f, 0.26f, 0.02f});
    for (const float sign : {-1.0f, 1.0f}) glass_box(model, {sign * 1.155f, 0.58f, -1.95f}, {0.02f, 0.24f, 0.42f});
    add_doors(model, 1.16f, -0.05f, -1.95f, 0.42f, 0.45f);
    add_slot_box(model, Slot::Trim, {0.0f, 0.62f, 1.1f}, {0.95f, 0.28f, 1.6f});
    cylinder(slot_mesh(model, Slot::Chrome), {0.0f, -0.55f, 3.1f}, kNoTurn, 0.3f, 0.04f, 10);
    cylinder(slot_mesh(model, Slot::Amber), {0.0f, 1.02f, -1.75f}, kNoTurn, 0.14f, 0.1f, 10);
    for (const float sign : {-1.0f, 1.0f}) add_slot_box(model, Slot::Amber, {sign * 0.6f, 0.97f, -1.75f}, {0.14f, 0.05f, 0.08f});
    add_lamps_and_trim(model, 1.15f, 3.0f, -0.5f);
    add_wheel_arches(model, VehicleKind::Snowplough, 1.15f, -0.7f);

    // One part of four boxes: plate, top lip and the two push arms.
    meshgen::MeshBuilder& blade =
        add_part(model, PartId::Blade, Slot::Trim, {0.0f, -0.45f, -3.75f}, {1.7f, 0.45f, 0.12f}).mesh;
    meshgen::add_box(blade, {0.0f, -0.45f, -3.75f}, {1.7f, 0.42f, 0.06f}, about_x(0.2f), kWhite, 1.0f);
    meshgen::add_box(blade, {0.0f, -0.05f, -3.65f}, {1.7f, 0.07f, 0.1f}, kNoTurn, kWhite, 1.0f);
    for (const float sign : {-1.0f, 1.0f}) {
        meshgen::add_box(blade, {sign * 0.6f, -0.5f, -3.3f}, {0.07f, 0.08f, 0.45f}, kNoTurn, kWhite, 1.0f);
    }
    model.exhaust_at = {0.95f, 1.1f, -0.85f};
}

// An estate car towing a caravan in one body: headlamps on the car's nose, tail lamps on the
// caravan's back.
void build_car_caravan(VehicleModel& model) {
    rounded(model.body, {0.0f, -0.1f, -2.6f}, {0.9f, 0.42f, 1.8f}, 0.16f, 5, 0.7f, {0.02f, 0.0f, 0.02f});
    const glm::vec3 cabin_centre(0.0f, 0.62f, -2.3f);
    const glm::vec3 cabin_half(0.82f, 0.32f, 1.25f);
    rounded(model.body, cabin_centre, cabin_half, 0.14f, 5, 1.0f, {0.07f, 0.0f, 0.1f});
    add_cabin_glass(model, cabin_centre, cabin_half, 0.07f, 0.1f, 0.14f);
    add_doors(model, 0.91f, 0.0f, -2.35f, 0.36f, 0.6f);
    add_mirrors(model, 0.98f, 0.45f, -3.2f);
    for (const float sign : {-1.0f, 1.0f}) add_slot_box(model, Slot::Trim, {sign * 1.25f, 0.5f, -3.2f}, {0.18f, 0.12f, 0.03f});
    add_slot_box(model, Slot::Trim, {0.0f, -0.3f, -0.62f}, {0.06f, 0.06f, 0.2f});

    rounded(model.body, {0.0f, 0.62f, 1.95f}, {1.1f, 1.05f, 2.4f}, 0.28f, 5, 0.95f);
    for (const float sign : {-1.0f, 1.0f}) {
        add_slot_box(model, Slot::Timber, {sign * 1.105f, 0.3f, 1.95f}, {0.012f, 0.1f, 2.3f});
        glass_box(model, {sign * 1.105f, 0.95f, 1.2f}, {0.012f, 0.28f, 0.55f});
        glass_box(model, {sign * 1.105f, 0.95f, 3.2f}, {0.012f, 0.28f, 0.4f});
        add_slot_box(model, Slot::Rubber, {sign * 1.14f, -0.25f, 2.3f}, {0.05f, 0.25f, 0.42f});
    }
    glass_box(model, {0.0f, 0.95f, -0.46f}, {0.85f, 0.25f, 0.012f});
    add_slot_box(model, Slot::Trim, {1.11f, 0.45f, 2.2f}, {0.012f, 0.75f, 0.33f});
    add_slot_box(model, Slot::Chrome, {0.0f, 1.69f, 1.8f}, {0.35f, 0.03f, 0.35f});
    add_lamps_and_trim(model, 1.0f, 4.4f, -0.15f);
    // Under the car's tail, ahead of the tow bar.
    model.exhaust_at = {0.55f, -0.45f, -0.85f};
    model.engine_at = {0.0f, 0.0f, -3.6f};
}

}  // namespace vehicle_models
