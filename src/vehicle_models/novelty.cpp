// The vehicles that are not cars or trucks: each a fixed list of primitives at absolute
// sizes, with none of the car template's doors, mirrors, lamps or wheel wells.
#include "vehicle_models/model.h"

#include <glm/gtc/constants.hpp>

#include <cmath>
#include <utility>

#include "engine/render.h"
#include "meshgen/meshgen.h"
#include "police_state/helicopter.h"

namespace vehicle_models {
namespace {

using meshgen::MeshBuilder;

// Pairs are built left (-x) first, and front (-z) before back.
constexpr float kSides[] = {-1.0f, 1.0f};
constexpr float kEnds[] = {-1.0f, 1.0f};

glm::quat about_y(float radians) { return glm::angleAxis(radians, glm::vec3(0.0f, 1.0f, 0.0f)); }

// Cylinders stand along +Y; these lay them along Z (the -Y end to the front) or along X.
const glm::quat kAlongZ = about_x(kQuarterTurn);
const glm::quat kAlongX = about_z(kQuarterTurn);
// Cones turned so that their tips point down, or forward.
const glm::quat kTipDown = about_x(glm::pi<float>());
const glm::quat kTipForward = about_x(-kQuarterTurn);

void box(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, glm::quat rotation = kNoTurn) {
    meshgen::add_box(mesh, centre, half_extents, rotation, kWhite, 1.0f);
}

struct Rounding {
    float radius = 0.0f;
    std::uint32_t segments = 0;
    glm::quat rotation = kNoTurn;
    float bottom_shade = 1.0f;
    glm::vec3 taper{0.0f};
};

void novelty_rounded(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 half_extents, const Rounding& r) {
    meshgen::add_rounded_box(mesh, centre, half_extents, r.rotation, r.radius, r.segments, kWhite, r.bottom_shade,
                             r.taper);
}

// A frustum's first radius is at its -Y end before turning.
void novelty_cylinder(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float radius_from, float radius_to,
              float half_height, std::uint32_t sides, bool caps = true) {
    meshgen::add_cylinder(mesh, centre, rotation, radius_from, radius_to, half_height, sides, kWhite, kWhite, caps);
}

void rod(MeshBuilder& mesh, glm::vec3 centre, glm::quat rotation, float radius, float half_height,
         std::uint32_t sides) {
    novelty_cylinder(mesh, centre, rotation, radius, radius, half_height, sides);
}

void cone(MeshBuilder& mesh, glm::vec3 base, glm::quat rotation, float radius, float height, std::uint32_t sides) {
    meshgen::add_cone(mesh, base, rotation, radius, height, sides, kWhite, kWhite);
}

void ellipsoid(MeshBuilder& mesh, glm::vec3 centre, glm::vec3 radii, std::uint32_t rings, std::uint32_t segments) {
    meshgen::add_ellipsoid(mesh, centre, radii, rings, segments, kWhite, kWhite, 0.0f, 0);
}

// A painted part of one rounded box, whose record box is the box itself.
void add_rounded_part(VehicleModel& model, PartId id, glm::vec3 centre, glm::vec3 half_extents, const Rounding& r) {
    novelty_rounded(add_part(model, id, MaterialSlot::Paint, centre, half_extents).mesh, centre, half_extents, r);
}

}  // namespace

void build_shopping_cart(VehicleModel& model) {
    constexpr MaterialSlot kWire = MaterialSlot::Chrome;
    const glm::vec3 upright(0.012f, 0.285f, 0.012f);
    for (int k = 0; k <= 6; ++k) {
        for (const float s : kSides)
            add_slot_box(model, kWire, {s * 0.42f, 0.335f, -0.62f + k * 0.62f / 3.0f}, upright);
    }
    for (int j = 1; j <= 3; ++j) {
        for (const float e : kEnds) add_slot_box(model, kWire, {-0.42f + 0.21f * j, 0.335f, e * 0.62f}, upright);
    }
    for (const float y : {0.05f, 0.335f, 0.62f}) {
        for (const float s : kSides) add_slot_box(model, kWire, {s * 0.42f, y, 0.0f}, {0.015f, 0.015f, 0.62f});
        for (const float e : kEnds) add_slot_box(model, kWire, {0.0f, y, e * 0.62f}, {0.42f, 0.0138f, 0.0138f});
    }
    add_slot_box(model, kWire, {0.0f, 0.05f, 0.0f}, {0.42f, 0.012f, 0.62f});
    add_slot_box(model, kWire, {0.0f, -0.18f, 0.0f}, {0.3f, 0.02f, 0.62f});
    rod(slot_mesh(model, kWire), {0.0f, 0.87f, 0.74f}, kAlongX, 0.022f, 0.42f, 10);
    for (const float s : kSides) add_slot_box(model, kWire, {s * 0.4f, 0.74f, 0.68f}, {0.012f, 0.13f, 0.06f});
    box(model.body, {0.0f, 0.87f, 0.74f}, {0.294f, 0.03f, 0.03f});  // the grip, in the paint
    novelty_cylinder(slot_mesh(model, MaterialSlot::Trim), {0.0f, 0.3f, 1.17f}, kAlongZ, 0.24f, 0.2f, 0.42f, 16);
    rod(slot_mesh(model, MaterialSlot::Amber), {0.0f, 0.3f, 1.6f}, kAlongZ, 0.16f, 0.02f, 14);
    add_rounded_part(model, PartId::Spoiler, {0.0f, 0.62f, 1.17f}, {0.05f, 0.12f, 0.22f},
                     {.radius = 0.02f, .segments = 3});
    model.exhaust_at = {0.0f, 0.3f, 1.67f};
    model.engine_at = {0.0f, 0.3f, 1.17f};
}

void build_sofa(VehicleModel& model) {
    MeshBuilder& upholstery = slot_mesh(model, MaterialSlot::Upholstery);
    novelty_rounded(upholstery, {0.0f, -0.05f, 0.0f}, {1.05f, 0.2f, 0.5f}, {.radius = 0.08f, .segments = 3});
    novelty_rounded(upholstery, {0.0f, 0.45f, 0.38f}, {1.05f, 0.38f, 0.14f},
            {.radius = 0.1f, .segments = 3, .rotation = about_x(-0.12f)});
    for (const float s : kSides)
        novelty_rounded(upholstery, {s * 0.95f, 0.28f, 0.0f}, {0.12f, 0.22f, 0.5f}, {.radius = 0.1f, .segments = 3});
    // The cushions take the sofa's paint colour.
    for (const float s : kSides)
        novelty_rounded(model.body, {s * 0.45f, 0.2f, -0.05f}, {0.42f, 0.08f, 0.4f}, {.radius = 0.07f, .segments = 3});
    rod(slot_mesh(model, MaterialSlot::Timber), {0.95f, 0.9f, 0.35f}, kNoTurn, 0.025f, 0.45f, 8);
    novelty_cylinder(slot_mesh(model, MaterialSlot::Amber), {0.95f, 1.38f, 0.35f}, kNoTurn, 0.2f, 0.12f, 0.12f, 12);
    model.exhaust_at = {0.0f, -0.1f, 0.55f};
    model.engine_at = {0.0f, -0.1f, 0.3f};
}

void build_bulldozer(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, 0.0f, 0.3f}, {1.1f, 0.5f, 1.7f}, {.radius = 0.12f, .segments = 5, .bottom_shade = 0.7f});
    for (const float z : {-0.02f, 1.22f}) {
        for (const float s : kSides)
            add_slot_box(model, MaterialSlot::Trim, {s * 0.62f, 1.05f, z}, {0.05f, 0.55f, 0.05f});
    }
    novelty_rounded(model.body, {0.0f, 1.63f, 0.6f}, {0.72f, 0.06f, 0.72f}, {.radius = 0.04f, .segments = 3});
    for (const float z : {-0.02f, 1.22f}) box(model.glass, {0.0f, 1.1f, z}, {0.58f, 0.45f, 0.02f});
    for (const float s : kSides) {
        novelty_rounded(slot_mesh(model, MaterialSlot::Trim), {s * 1.25f, -0.45f, 0.1f}, {0.22f, 0.4f, 1.95f},
                {.radius = 0.3f, .segments = 4});
    }
    // The tilted plate pokes out of its own thickness, so the record box is a little deeper.
    MeshBuilder& blade =
        add_part(model, PartId::Blade, MaterialSlot::Trim, {0.0f, -0.3f, -2.25f}, {1.6f, 0.6f, 0.1f}).mesh;
    box(blade, {0.0f, -0.3f, -2.25f}, {1.6f, 0.6f, 0.08f}, about_x(0.15f));
    for (const float s : kSides) box(blade, {s * 0.9f, -0.3f, -1.7f}, {0.08f, 0.1f, 0.55f});
    add_slot_box(model, MaterialSlot::Amber, {0.0f, 1.75f, 0.6f}, {0.12f, 0.08f, 0.12f});
    rod(slot_mesh(model, MaterialSlot::Trim), {0.5f, 1.0f, -0.4f}, kNoTurn, 0.07f, 0.5f, 8);
    model.exhaust_at = {0.5f, 1.5f, -0.4f};  // the top of the stack
    model.engine_at = {0.0f, 0.3f, -0.5f};
}

// A front-loader flying forward on a propeller in front of its door.
void build_washing_machine(VehicleModel& model) {
    novelty_rounded(model.body, glm::vec3(0.0f), {0.62f, 0.7f, 0.62f}, {.radius = 0.08f, .segments = 5});
    rod(slot_mesh(model, MaterialSlot::Chrome), {0.0f, -0.05f, -0.63f}, kAlongZ, 0.34f, 0.02f, 24);
    rod(model.glass, {0.0f, -0.05f, -0.655f}, kAlongZ, 0.27f, 0.01f, 24);
    add_slot_box(model, MaterialSlot::Trim, {0.0f, 0.58f, -0.6f}, {0.58f, 0.1f, 0.03f});
    for (int i = 0; i < 3; ++i)
        add_slot_box(model, MaterialSlot::Amber, {-0.35f + 0.2f * i, 0.58f, -0.635f}, {0.04f, 0.04f, 0.01f});
    for (const auto& [id, s] : {std::pair{PartId::LeftWing, -1.0f}, std::pair{PartId::RightWing, 1.0f}})
        add_rounded_part(model, id, {s * 2.3f, 0.1f, 0.05f}, {1.7f, 0.05f, 0.5f}, {.radius = 0.04f, .segments = 3});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, 0.15f, 1.6f}, {0.08f, 0.08f, 1.0f});
    add_rounded_part(model, PartId::Tailplane, {0.0f, 0.2f, 2.5f}, {1.0f, 0.04f, 0.3f},
                     {.radius = 0.03f, .segments = 3});
    box(model.body, {0.0f, 0.55f, 2.5f}, {0.03f, 0.4f, 0.3f});
    // Built about its hub so that it can turn there; the pivot puts it in front of the door.
    SpinnerPart& propeller = model.spinners.emplace_back(SpinnerPart{
        .mesh = model_builder(model), .pivot = {0.0f, -0.05f, -0.82f}, .slot = MaterialSlot::Trim, .axis = {0.0f, 0.0f, 1.0f}});
    box(propeller.mesh, glm::vec3(0.0f), {1.0f, 0.09f, 0.03f});
    box(propeller.mesh, glm::vec3(0.0f), {0.09f, 1.0f, 0.027f});
    rod(propeller.mesh, {0.0f, 0.0f, 0.05f}, kAlongZ, 0.1f, 0.1f, 10);
    rod(slot_mesh(model, MaterialSlot::Chrome), {0.0f, -0.05f, -0.72f}, kAlongZ, 0.05f, 0.1f, 8);
    for (const glm::vec3 leg : {glm::vec3(-0.45f, -0.78f, -0.3f), glm::vec3(0.45f, -0.78f, -0.3f),
                                glm::vec3(0.0f, -0.78f, 1.9f)})
        add_slot_box(model, MaterialSlot::Chrome, leg, {0.03f, 0.12f, 0.03f});
    model.exhaust_at = {0.0f, 0.0f, 0.7f};
    model.engine_at = {0.0f, 0.0f, -0.4f};
}

void build_lawn_mower(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, -0.05f, 0.1f}, {0.5f, 0.2f, 0.72f}, {.radius = 0.1f, .segments = 3});
    novelty_rounded(model.body, {0.0f, 0.2f, -0.52f}, {0.4f, 0.14f, 0.28f}, {.radius = 0.1f, .segments = 3});
    MeshBuilder& trim = slot_mesh(model, MaterialSlot::Trim);
    box(trim, {0.0f, -0.3f, -0.05f}, {0.62f, 0.05f, 0.48f});
    rod(trim, {0.0f, 0.42f, -0.2f}, about_x(-0.5f), 0.022f, 0.2f, 8);
    rod(trim, {0.0f, 0.6f, -0.3f}, about_x(-0.5f), 0.15f, 0.014f, 16);
    MeshBuilder& seat = slot_mesh(model, MaterialSlot::Upholstery);
    novelty_rounded(seat, {0.0f, 0.24f, 0.35f}, {0.3f, 0.07f, 0.25f}, {.radius = 0.05f, .segments = 2});
    novelty_rounded(seat, {0.0f, 0.52f, 0.6f}, {0.3f, 0.24f, 0.06f},
            {.radius = 0.05f, .segments = 2, .rotation = about_x(-0.15f)});
    for (const float s : kSides)
        ellipsoid(slot_mesh(model, MaterialSlot::Headlamp), {s * 0.22f, 0.24f, -0.81f}, {0.07f, 0.05f, 0.02f}, 4, 8);
    model.exhaust_at = {0.3f, 0.3f, -0.6f};
    model.engine_at = {0.0f, 0.2f, -0.52f};
}

void build_bathtub(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, -0.08f, 0.0f}, {0.55f, 0.22f, 1.0f}, {.radius = 0.18f, .segments = 4});
    for (const float s : kSides)
        novelty_rounded(model.body, {s * 0.49f, 0.2f, 0.0f}, {0.075f, 0.1f, 1.0f}, {.radius = 0.05f, .segments = 2});
    for (const float e : kEnds)
        novelty_rounded(model.body, {0.0f, 0.195f, e * 0.93f}, {0.565f, 0.095f, 0.075f}, {.radius = 0.05f, .segments = 2});
    add_slot_box(model, MaterialSlot::Water, {0.0f, 0.17f, 0.0f}, {0.41f, 0.01f, 0.84f});
    struct Heap {
        glm::vec3 centre, radii;
    };
    for (const Heap& foam : {Heap{{-0.2f, 0.19f, -0.4f}, {0.12f, 0.06f, 0.12f}},
                             Heap{{0.15f, 0.19f, -0.2f}, {0.1f, 0.05f, 0.1f}},
                             Heap{{-0.05f, 0.19f, 0.35f}, {0.14f, 0.07f, 0.14f}},
                             Heap{{0.22f, 0.19f, 0.55f}, {0.09f, 0.045f, 0.09f}},
                             Heap{{-0.25f, 0.19f, 0.1f}, {0.08f, 0.04f, 0.08f}}})
        ellipsoid(slot_mesh(model, MaterialSlot::Headlamp), foam.centre, foam.radii, 5, 8);
    MeshBuilder& chrome = slot_mesh(model, MaterialSlot::Chrome);
    for (const float e : kEnds) {
        for (const float s : kSides) cone(chrome, {s * 0.42f, -0.34f, e * 0.62f}, kTipDown, 0.07f, 0.14f, 8);
    }
    rod(chrome, {0.0f, 0.62f, 1.02f}, kNoTurn, 0.03f, 0.42f, 8);
    rod(chrome, {0.0f, 1.04f, 0.85f}, kAlongZ, 0.03f, 0.17f, 8);
    novelty_cylinder(chrome, {0.0f, 0.98f, 0.68f}, kNoTurn, 0.12f, 0.04f, 0.06f, 12);
    MeshBuilder& duck = slot_mesh(model, MaterialSlot::Amber);
    ellipsoid(duck, {0.49f, 0.38f, -0.55f}, {0.09f, 0.075f, 0.12f}, 6, 10);
    ellipsoid(duck, {0.49f, 0.5f, -0.64f}, glm::vec3(0.06f), 6, 10);
    cone(duck, {0.49f, 0.49f, -0.69f}, kTipForward, 0.025f, 0.06f, 6);
    model.exhaust_at = {0.0f, 0.0f, 1.08f};
    model.engine_at = {0.0f, -0.05f, 0.85f};
}

void build_office_chair(VehicleModel& model) {
    // Each leg a little above the one before, so that where they cross no faces coincide.
    for (int i = 0; i < 5; ++i) {
        const float theta = glm::two_pi<float>() * static_cast<float>(i) / 5.0f;
        add_slot_box(model, MaterialSlot::Trim, {0.16f * std::cos(theta), -0.27f + 0.004f * i, 0.16f * std::sin(theta)},
                     {0.17f, 0.025f, 0.035f}, about_y(-theta));
    }
    for (const float s : kSides) {
        add_slot_box(model, MaterialSlot::Trim, {s * 0.31f, 0.26f, 0.0f}, {0.03f, 0.02f, 0.17f});
        add_slot_box(model, MaterialSlot::Trim, {s * 0.31f, 0.17f, 0.06f}, {0.02f, 0.08f, 0.02f});
    }
    rod(slot_mesh(model, MaterialSlot::Chrome), {0.0f, -0.105f, 0.0f}, kNoTurn, 0.035f, 0.155f, 10);
    novelty_rounded(model.body, {0.0f, 0.08f, 0.0f}, {0.3f, 0.07f, 0.3f}, {.radius = 0.06f, .segments = 3});
    novelty_rounded(model.body, {0.0f, 0.5f, 0.3f}, {0.28f, 0.34f, 0.05f},
            {.radius = 0.05f, .segments = 3, .rotation = about_x(-0.12f)});
    MeshBuilder& rocket = slot_mesh(model, MaterialSlot::Chrome);
    rod(rocket, {0.0f, 0.42f, 0.52f}, kAlongZ, 0.1f, 0.26f, 12);
    cone(rocket, {0.0f, 0.42f, 0.26f}, kTipForward, 0.1f, 0.2f, 12);
    rod(slot_mesh(model, MaterialSlot::Amber), {0.0f, 0.42f, 0.79f}, kAlongZ, 0.075f, 0.015f, 12);
    model.exhaust_at = {0.0f, 0.42f, 0.84f};
    model.engine_at = {0.0f, 0.42f, 0.52f};
}

// A sausage in a bun.
void build_wiener_mobile(VehicleModel& model) {
    for (const float s : kSides) {
        novelty_rounded(slot_mesh(model, MaterialSlot::Bread), {s * 0.62f, -0.1f, 0.0f}, {0.35f, 0.36f, 2.2f},
                {.radius = 0.3f, .segments = 4});
    }
    novelty_cylinder(model.body, {0.0f, 0.25f, 0.0f}, kAlongZ, 0.42f, 0.42f, 2.0f, 18, false);  // the ends close it
    for (const float e : kEnds) ellipsoid(model.body, {0.0f, 0.25f, e * 2.0f}, glm::vec3(0.42f), 8, 18);
    for (int i = 0; i < 12; ++i) {
        add_slot_box(model, MaterialSlot::Amber, {0.0f, 0.665f, -1.8f + 0.33f * i}, {0.2f, 0.025f, 0.05f},
                     about_y(i % 2 == 0 ? 0.6f : -0.6f));
    }
    for (const float s : kSides)
        ellipsoid(slot_mesh(model, MaterialSlot::Headlamp), {s * 0.62f, 0.05f, -2.22f}, {0.1f, 0.08f, 0.03f}, 4, 8);
    model.exhaust_at = {0.5f, -0.3f, 2.25f};
    model.engine_at = {0.0f, 0.2f, -1.6f};
}

void build_tractor(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, 0.2f, -0.55f}, {0.42f, 0.34f, 0.85f},
            {.radius = 0.12f, .segments = 5, .bottom_shade = 0.75f, .taper = {0.05f, 0.0f, 0.05f}});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, -0.22f, 0.1f}, {0.3f, 0.12f, 1.3f});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, 0.18f, -1.42f}, {0.34f, 0.26f, 0.03f});
    for (const float s : kSides) {
        novelty_rounded(model.body, {s * 0.95f, 0.55f, 0.95f}, {0.26f, 0.07f, 0.62f}, {.radius = 0.05f, .segments = 2});
        add_slot_box(model, MaterialSlot::Headlamp, {s * 0.24f, 0.36f, -1.43f}, {0.08f, 0.06f, 0.02f});
    }
    add_slot_box(model, MaterialSlot::Upholstery, {0.0f, 0.52f, 0.55f}, {0.26f, 0.08f, 0.24f});
    add_slot_box(model, MaterialSlot::Upholstery, {0.0f, 0.8f, 0.8f}, {0.24f, 0.24f, 0.06f});
    MeshBuilder& chrome = slot_mesh(model, MaterialSlot::Chrome);
    rod(chrome, {0.28f, 0.95f, -0.95f}, kNoTurn, 0.05f, 0.42f, 8);
    for (const float s : kSides) rod(chrome, {s * 0.62f, 1.05f, 1.05f}, kNoTurn, 0.04f, 0.55f, 8);
    rod(chrome, {0.0f, 1.6f, 1.05f}, kAlongX, 0.04f, 0.66f, 8);
    rod(slot_mesh(model, MaterialSlot::Trim), {0.0f, 0.85f, 0.2f}, about_x(-0.6f), 0.16f, 0.02f, 12);
    model.exhaust_at = {0.28f, 1.4f, -0.95f};  // the top of the stack
    model.engine_at = {0.0f, 0.25f, -0.6f};
}

void build_go_kart(VehicleModel& model) {
    add_slot_box(model, MaterialSlot::Trim, {0.0f, -0.06f, 0.0f}, {0.46f, 0.035f, 0.9f});
    novelty_rounded(model.body, {0.0f, 0.04f, -0.72f}, {0.34f, 0.08f, 0.22f}, {.radius = 0.06f, .segments = 3});
    for (const float s : kSides)
        novelty_rounded(model.body, {s * 0.47f, 0.03f, 0.08f}, {0.09f, 0.07f, 0.42f}, {.radius = 0.05f, .segments = 2});
    add_slot_box(model, MaterialSlot::Upholstery, {0.0f, 0.07f, 0.2f}, {0.2f, 0.08f, 0.2f});
    add_slot_box(model, MaterialSlot::Upholstery, {0.0f, 0.3f, 0.4f}, {0.18f, 0.18f, 0.05f}, about_x(-0.25f));
    rod(slot_mesh(model, MaterialSlot::Trim), {0.0f, 0.32f, -0.3f}, about_x(-1.0f), 0.14f, 0.02f, 12);
    add_slot_box(model, MaterialSlot::Trim, {0.0f, 0.18f, -0.36f}, {0.02f, 0.14f, 0.02f}, about_x(-0.5f));
    add_slot_box(model, MaterialSlot::Chrome, {0.22f, 0.1f, 0.7f}, {0.12f, 0.1f, 0.12f});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, -0.02f, -0.98f}, {0.4f, 0.04f, 0.03f});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, -0.02f, 0.98f}, {0.46f, 0.04f, 0.03f});
    add_slot_box(model, MaterialSlot::Cream, {0.0f, 0.1f, -0.945f}, {0.13f, 0.07f, 0.01f});
    model.exhaust_at = {0.3f, 0.12f, 0.95f};
    model.engine_at = {0.22f, 0.1f, 0.7f};
}

void build_snowmobile(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, 0.05f, -0.75f}, {0.46f, 0.22f, 0.62f},
            {.radius = 0.12f, .segments = 4, .rotation = about_x(0.12f), .bottom_shade = 0.8f,
             .taper = {0.2f, 0.0f, 0.25f}});
    novelty_rounded(model.body, {0.0f, -0.08f, 0.35f}, {0.4f, 0.14f, 0.95f},
            {.radius = 0.08f, .segments = 3, .bottom_shade = 0.8f});
    add_slot_box(model, MaterialSlot::Upholstery, {0.0f, 0.14f, 0.45f}, {0.26f, 0.09f, 0.62f});
    box(model.glass, {0.0f, 0.42f, -0.42f}, {0.34f, 0.2f, 0.012f}, about_x(0.55f));
    rod(slot_mesh(model, MaterialSlot::Chrome), {0.0f, 0.36f, -0.2f}, kAlongX, 0.025f, 0.42f, 6);
    rod(slot_mesh(model, MaterialSlot::Chrome), {0.0f, 0.24f, -0.26f}, about_x(0.3f), 0.035f, 0.14f, 6);
    for (const float s : kSides) {
        add_slot_box(model, MaterialSlot::Trim, {s * 0.46f, -0.44f, -0.95f}, {0.07f, 0.025f, 0.55f});
        add_slot_box(model, MaterialSlot::Trim, {s * 0.46f, -0.36f, -1.52f}, {0.07f, 0.025f, 0.12f}, about_x(0.7f));
        // Each strut leans in from its ski towards the cowl.
        add_slot_box(model, MaterialSlot::Chrome, {s * 0.4f, -0.22f, -0.95f}, {0.025f, 0.2f, 0.025f},
                     about_z(-s * 0.3f));
        add_slot_box(model, MaterialSlot::Rubber, {s * 0.44f, 0.36f, -0.2f}, {0.06f, 0.03f, 0.03f});
    }
    MeshBuilder& rubber = slot_mesh(model, MaterialSlot::Rubber);
    box(rubber, {0.0f, -0.3f, 0.55f}, {0.24f, 0.14f, 0.62f});
    for (const float z : {-0.07f, 1.17f}) rod(rubber, {0.0f, -0.3f, z}, kAlongX, 0.14f, 0.24f, 10);
    for (int i = 0; i < 9; ++i) box(rubber, {0.0f, -0.45f, 0.02f + 0.13f * i}, {0.25f, 0.02f, 0.025f});
    add_slot_box(model, MaterialSlot::Headlamp, {0.0f, 0.14f, -1.33f}, {0.16f, 0.05f, 0.02f}, about_x(0.3f));
    add_slot_box(model, MaterialSlot::TailLamp, {0.0f, 0.0f, 1.3f}, {0.14f, 0.04f, 0.02f});
    model.exhaust_at = {0.2f, -0.15f, 1.3f};
    model.engine_at = {0.0f, 0.05f, -0.8f};
}

// Hull and running gear; the turret is not part of the model.
void build_tank(VehicleModel& model) {
    novelty_rounded(model.body, {0.0f, 0.08f, 0.15f}, {1.25f, 0.38f, 2.65f},
            {.radius = 0.08f, .segments = 3, .bottom_shade = 0.8f});
    box(model.body, {0.0f, 0.02f, -2.68f}, {1.25f, 0.26f, 0.42f}, about_x(-0.62f));
    box(model.body, {0.0f, 0.1f, 2.85f}, {1.25f, 0.3f, 0.25f}, about_x(0.35f));
    for (const float s : kSides) box(model.body, {s * 1.47f, 0.44f, 0.0f}, {0.32f, 0.04f, 3.25f});
    for (const float s : kSides) {
        novelty_rounded(slot_mesh(model, MaterialSlot::Rubber), {s * 1.45f, -0.48f, 0.0f}, {0.3f, 0.68f, 3.3f},
                {.radius = 0.4f, .segments = 4});
    }
    MeshBuilder& road_wheels = slot_mesh(model, MaterialSlot::WheelMetal);
    for (const float s : kSides) {
        for (int i = 0; i < 6; ++i) rod(road_wheels, {s * 1.76f, -0.74f, -2.5f + 1.0f * i}, kAlongX, 0.36f, 0.035f, 12);
    }
    add_slot_box(model, MaterialSlot::Trim, {0.75f, 0.62f, 2.75f}, {0.16f, 0.2f, 0.12f});
    add_slot_box(model, MaterialSlot::Trim, {-0.55f, 0.56f, 2.9f}, {0.5f, 0.07f, 0.2f});
    add_slot_box(model, MaterialSlot::Trim, {0.0f, 0.56f, 2.4f}, {0.3f, 0.1f, 0.18f});
    for (const float s : kSides)
        ellipsoid(slot_mesh(model, MaterialSlot::Headlamp), {s * 1.05f, 0.42f, -3.0f}, glm::vec3(0.09f), 4, 6);
    model.exhaust_at = {-0.8f, 0.5f, 3.3f};
    model.engine_at = {0.0f, 0.3f, 2.2f};
}

void build_private_jet(VehicleModel& model) {
    novelty_cylinder(model.body, {0.0f, 0.0f, 0.5f}, kAlongZ, 0.95f, 0.95f, 5.0f, 18, false);  // nose and tail close it
    novelty_cylinder(model.body, {0.0f, -0.08f, -5.8f}, kAlongZ, 0.18f, 0.95f, 1.3f, 18);
    novelty_cylinder(model.body, {0.0f, 0.12f, 6.3f}, kAlongZ, 0.95f, 0.28f, 0.8f, 18);
    box(model.glass, {0.0f, 0.45f, -5.2f}, {0.62f, 0.17f, 0.45f}, about_x(-0.55f));
    for (int i = 0; i < 6; ++i) {
        for (const float s : kSides) box(model.glass, {s * 0.93f, 0.25f, -3.2f + 1.1f * i}, {0.04f, 0.2f, 0.22f});
    }
    for (const float s : kSides)
        add_slot_box(model, MaterialSlot::Trim, {s * 0.955f, -0.12f, 0.2f}, {0.02f, 0.09f, 5.4f});
    for (const float s : kSides) {
        novelty_cylinder(slot_mesh(model, MaterialSlot::Chrome), {s * 1.5f, 0.5f, 4.3f}, kAlongZ, 0.52f, 0.42f, 1.2f, 14);
        add_slot_box(model, MaterialSlot::Chrome, {s * 1.05f, 0.45f, 4.3f}, {0.35f, 0.08f, 0.6f});
    }
    for (const auto& [id, s] : {std::pair{PartId::LeftWing, -1.0f}, std::pair{PartId::RightWing, 1.0f}})
        add_rounded_part(model, id, {s * 4.2f, -0.35f, 1.2f}, {3.3f, 0.09f, 1.1f}, {.radius = 0.03f, .segments = 3});
    box(model.body, {0.0f, 1.55f, 6.35f}, {0.07f, 1.25f, 0.7f}, about_x(0.45f));
    add_rounded_part(model, PartId::Tailplane, {0.0f, 2.75f, 6.85f}, {2.0f, 0.05f, 0.45f},
                     {.radius = 0.02f, .segments = 3});
    for (const glm::vec3 leg : {glm::vec3(-1.215f, -0.85f, 1.0f), glm::vec3(1.215f, -0.85f, 1.0f),
                                glm::vec3(0.0f, -0.85f, -5.0f)})
        add_slot_box(model, MaterialSlot::Chrome, leg, {0.05f, 0.4f, 0.05f});
    ellipsoid(slot_mesh(model, MaterialSlot::Headlamp), {0.0f, -0.55f, -5.9f}, glm::vec3(0.1f), 4, 6);
    model.exhaust_at = {1.5f, 0.5f, 5.5f};  // the right engine's tail
    model.engine_at = {0.0f, 0.3f, 4.0f};
}

// The airframe carries its own colours; the anchors keep their defaults.
void build_helicopter(VehicleModel& model) {
    const glm::vec4 airframe = eng::srgb_to_linear(glm::vec4(0.95f, 0.95f, 0.96f, 1.0f));
    const glm::vec4 red = eng::srgb_to_linear(glm::vec4(0.82f, 0.12f, 0.1f, 1.0f));
    police::HelicopterMeshes meshes = police::build_helicopter_mesh(airframe, red, red, "KESTROVE AIR");
    model.body = std::move(meshes.body);
    model.spinners.push_back(SpinnerPart{.mesh = std::move(meshes.rotor),
                                         .pivot = {0.0f, 1.55f, 0.0f},
                                         .slot = MaterialSlot::Trim,
                                         .axis = {0.0f, 1.0f, 0.0f}});
}

}  // namespace vehicle_models
