#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/mesh_probe.h"
#include "vehicle_models/model.h"
#include "support/near.h"

namespace {

using vehicle_models::MaterialSlot;
using vehicle_models::ModelPart;
using vehicle_models::PartId;
using vehicle_models::VehicleModel;
using vehicles::VehicleKind;

using test::expect_near;

std::string name_of(VehicleKind kind) { return std::string(vehicles::vehicle_spec(kind).name); }

const ModelPart& part(const VehicleModel& model, PartId id) {
    for (const ModelPart& p : model.parts) {
        if (p.id == id) return p;
    }
    ADD_FAILURE() << "no part " << static_cast<int>(id);
    return model.parts.front();
}

bool has_part(const VehicleModel& model, PartId id) {
    for (const ModelPart& p : model.parts) {
        if (p.id == id) return true;
    }
    return false;
}

const meshgen::MeshBuilder& slot(const VehicleModel& model, MaterialSlot s) {
    for (const auto& entry : model.slot_meshes) {
        if (entry.slot == s) return entry.mesh;
    }
    ADD_FAILURE() << "no slot " << static_cast<int>(s);
    return model.slot_meshes.front().mesh;
}

// The boxes of a mesh made of add_box boxes only (24 vertices each).
std::vector<test::BoxProbe> boxes(const meshgen::MeshBuilder& mesh, std::size_t first = 0, std::size_t end = 0) {
    std::vector<test::BoxProbe> found;
    for (std::size_t v = first; v + 24 <= (end ? end : mesh.positions.size()); v += 24) {
        found.push_back(test::box_at(mesh, v));
    }
    return found;
}

void expect_same(const meshgen::MeshBuilder& a, const meshgen::MeshBuilder& b, const std::string& what) {
    EXPECT_EQ(a.positions, b.positions) << what;
    EXPECT_EQ(a.normals, b.normals) << what;
    EXPECT_EQ(a.colours, b.colours) << what;
    EXPECT_EQ(a.indices, b.indices) << what;
}

// Every kind's model in the order of its slots and parts, what spins, and whether it has
// windows. Left before right, front before back wherever a pair is built.
struct KindCase {
    VehicleKind kind;
    std::vector<MaterialSlot> slots;
    std::vector<PartId> parts;
    std::size_t spinners;
    bool glass;
    glm::vec3 exhaust_at, engine_at;
};

using S = MaterialSlot;
using P = PartId;
const std::vector<S> kCarSlots{S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight, S::Trim};
const std::vector<P> kTrimParts{P::FrontBumper, P::RearBumper, P::FrontPlate, P::RearPlate, P::ExhaustPipe};
const std::vector<P> kCarParts{P::Bonnet,     P::LeftDoor,    P::RightDoor,  P::LeftMirror, P::RightMirror,
                               P::FrontBumper, P::RearBumper, P::FrontPlate, P::RearPlate, P::ExhaustPipe};
const std::vector<P> kPickupParts{P::Tailgate,    P::Bonnet,      P::LeftDoor,   P::RightDoor,
                                  P::LeftMirror,  P::RightMirror, P::FrontBumper, P::RearBumper,
                                  P::FrontPlate, P::RearPlate,   P::ExhaustPipe};
const std::vector<P> kVanParts{P::LeftDoor,    P::RightDoor,  P::LeftMirror, P::RightMirror, P::FrontBumper,
                               P::RearBumper, P::FrontPlate, P::RearPlate,  P::ExhaustPipe, P::Tailgate};

std::vector<P> with(std::vector<P> ids, P last) {
    ids.push_back(last);
    return ids;
}

std::vector<S> with(std::vector<S> slots, std::initializer_list<S> more) {
    slots.insert(slots.end(), more);
    return slots;
}

const std::vector<KindCase>& kind_cases() {
    static const std::vector<KindCase> cases = {
        {VehicleKind::PickupTruck,
         {S::Trim, S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight, S::Amber},
         kPickupParts, 0, true, {0.6f, -0.36f, 2.55f}, {0, 0.1f, -1.75f}},
        {VehicleKind::BeigeSedan, kCarSlots, kCarParts, 0, true, {0.5f, -0.3f, 2.25f}, {0, 0.1f, -1.575f}},
        {VehicleKind::Hatchback, kCarSlots, kCarParts, 0, true, {0.5f, -0.3f, 1.9f}, {0, 0.1f, -1.33f}},
        {VehicleKind::NotATaxi, with(kCarSlots, {S::Amber}), kCarParts, 0, true, {0.5f, -0.3f, 2.25f},
         {0, 0.1f, -1.575f}},
        {VehicleKind::DeliveryVan, with(kCarSlots, {S::Amber}), kVanParts, 0, true, {0.5f, -0.3f, 2.6f},
         {0, -0.2f, -2.2f}},
        {VehicleKind::Supercar, with(kCarSlots, {S::Chrome}), with(kCarParts, P::Spoiler), 0, true,
         {0.5f, -0.3f, 2.3f}, {0, 0.1f, -1.61f}},
        {VehicleKind::SchoolBus,
         {S::Trim, S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight, S::Amber},
         {P::FrontBumper, P::RearBumper, P::FrontPlate, P::RearPlate, P::ExhaustPipe, P::LeftDoor, P::RightDoor}, 0,
         true, {0.8f, -0.8f, 5.25f}, {0, -0.3f, 4.2f}},
        {VehicleKind::MonsterTruck,
         {S::Trim, S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight, S::Amber, S::Chrome},
         kPickupParts, 0, true, {0.6f, -0.36f, 2.55f}, {0, 0.1f, -1.75f}},
        {VehicleKind::PoliceCruiser, with(kCarSlots, {S::SirenRed, S::SirenBlue}), kCarParts, 0, true,
         {0.5f, -0.3f, 2.3f}, {0, 0.1f, -1.61f}},
        {VehicleKind::IceCreamVan, with(kCarSlots, {S::Amber, S::Bread, S::Cream, S::Cherry}), kVanParts, 0, true,
         {0.5f, -0.3f, 2.5f}, {0, -0.2f, -2.1f}},
        {VehicleKind::Limo, with(kCarSlots, {S::Chrome}), kCarParts, 0, true, {0.5f, -0.3f, 3.9f},
         {0, 0.1f, -2.73f}},
        {VehicleKind::FireTruck, with(kCarSlots, {S::SirenRed, S::SirenBlue, S::Chrome, S::Cream}),
         {P::LeftDoor, P::RightDoor, P::FrontBumper, P::RearBumper, P::FrontPlate, P::RearPlate, P::ExhaustPipe}, 0,
         true, {1.0f, -0.8f, 4.05f}, {0, -0.2f, -3.0f}},
        {VehicleKind::SnowBrick, {S::Trim, S::Headlamp, S::TailLamp, S::Rubber, S::WheelMetal}, kCarParts, 0, true,
         {0.462f, -0.42f, 1.95f}, {0, 0.1f, -1.295f}},
        {VehicleKind::Snowplough,
         {S::Trim, S::Chrome, S::Amber, S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight},
         {P::LeftDoor, P::RightDoor, P::FrontBumper, P::RearBumper, P::FrontPlate, P::RearPlate, P::ExhaustPipe,
          P::Blade},
         0, true, {0.95f, 1.1f, -0.85f}, {0, 0.1f, -2.1f}},
        {VehicleKind::CarCaravan,
         {S::Trim, S::Timber, S::Rubber, S::Chrome, S::Headlamp, S::TailLamp, S::IndicatorLeft, S::IndicatorRight},
         {P::LeftDoor, P::RightDoor, P::LeftMirror, P::RightMirror, P::FrontBumper, P::RearBumper, P::FrontPlate,
          P::RearPlate, P::ExhaustPipe},
         0, true, {0.55f, -0.45f, -0.85f}, {0, 0, -3.6f}},
        // The novelty and special vehicles.
        {VehicleKind::ShoppingCart, {S::Chrome, S::Trim, S::Amber}, {P::Spoiler}, 0, false, {0, 0.3f, 1.67f},
         {0, 0.3f, 1.17f}},
        {VehicleKind::Sofa, {S::Upholstery, S::Timber, S::Amber}, {}, 0, false, {0, -0.1f, 0.55f}, {0, -0.1f, 0.3f}},
        {VehicleKind::Bulldozer, {S::Trim, S::Amber}, {P::Blade}, 0, true, {0.5f, 1.5f, -0.4f}, {0, 0.3f, -0.5f}},
        {VehicleKind::WashingMachine, {S::Chrome, S::Trim, S::Amber}, {P::LeftWing, P::RightWing, P::Tailplane}, 1,
         true, {0, 0, 0.7f}, {0, 0, -0.4f}},
        {VehicleKind::LawnMower, {S::Trim, S::Upholstery, S::Headlamp}, {}, 0, false, {0.3f, 0.3f, -0.6f},
         {0, 0.2f, -0.52f}},
        {VehicleKind::Bathtub, {S::Water, S::Headlamp, S::Chrome, S::Amber}, {}, 0, false, {0, 0, 1.08f},
         {0, -0.05f, 0.85f}},
        {VehicleKind::OfficeChair, {S::Trim, S::Chrome, S::Amber}, {}, 0, false, {0, 0.42f, 0.84f}, {0, 0.42f, 0.52f}},
        {VehicleKind::WienerMobile, {S::Bread, S::Amber, S::Headlamp}, {}, 0, false, {0.5f, -0.3f, 2.25f},
         {0, 0.2f, -1.6f}},
        {VehicleKind::Tractor, {S::Trim, S::Headlamp, S::Upholstery, S::Chrome}, {}, 0, false, {0.28f, 1.4f, -0.95f},
         {0, 0.25f, -0.6f}},
        {VehicleKind::GoKart, {S::Trim, S::Upholstery, S::Chrome, S::Cream}, {}, 0, false, {0.3f, 0.12f, 0.95f},
         {0.22f, 0.1f, 0.7f}},
        {VehicleKind::Snowmobile, {S::Upholstery, S::Chrome, S::Trim, S::Rubber, S::Headlamp, S::TailLamp}, {}, 0,
         true, {0.2f, -0.15f, 1.3f}, {0, 0.05f, -0.8f}},
        {VehicleKind::Tank, {S::Rubber, S::WheelMetal, S::Trim, S::Headlamp}, {}, 0, false, {-0.8f, 0.5f, 3.3f},
         {0, 0.3f, 2.2f}},
        {VehicleKind::PrivateJet, {S::Trim, S::Chrome, S::Headlamp}, {P::LeftWing, P::RightWing, P::Tailplane}, 0,
         true, {1.5f, 0.5f, 5.5f}, {0, 0.3f, 4.0f}},
        // Only the airframe and the rotor; the anchors keep the defaults for its half length 1.9.
        {VehicleKind::Helicopter, {}, {}, 1, false, {0.5f, -0.3f, 1.9f}, {0, 0.1f, -1.33f}},
    };
    return cases;
}

TEST(VehicleModels, EveryKindBuildsItsSlotsPartsSpinnersAndAnchorsInOrder) {
    for (const KindCase& c : kind_cases()) {
        const VehicleModel model = vehicle_models::build_vehicle_model(c.kind);
        const std::string what = name_of(c.kind);
        std::vector<S> slots;
        for (const auto& entry : model.slot_meshes) slots.push_back(entry.slot);
        EXPECT_EQ(slots, c.slots) << what;
        std::vector<P> ids;
        for (const auto& p : model.parts) ids.push_back(p.id);
        EXPECT_EQ(ids, c.parts) << what;
        EXPECT_EQ(model.spinners.size(), c.spinners) << what;
        EXPECT_EQ(!model.glass.indices.empty(), c.glass) << what;
        EXPECT_FALSE(model.body.indices.empty()) << what;
        expect_near(model.exhaust_at, c.exhaust_at, 1e-5f, what + " exhaust");
        expect_near(model.engine_at, c.engine_at, 1e-5f, what + " engine");
    }
}

// What the shapes share, kind by kind: white primitives (shaded grey at most) so the slot's
// material colours them, but for the helicopter's airframe, which carries its own colours;
// parts built where they sit on the vehicle, and a fresh equal model on every call.
TEST(VehicleModels, ShapesAreWhitePartsSitInModelSpaceAndBuildsRepeat) {
    const auto greyscale = [](const meshgen::MeshBuilder& mesh) {
        for (const glm::vec4& c : mesh.colours) {
            if (c.r != c.g || c.g != c.b || c.a != 1.0f || c.r > 1.0f) return false;
        }
        return true;
    };
    for (const KindCase& c : kind_cases()) {
        const VehicleModel model = vehicle_models::build_vehicle_model(c.kind);
        const std::string what = name_of(c.kind);
        EXPECT_EQ(greyscale(model.body), c.kind != VehicleKind::Helicopter) << what;
        EXPECT_TRUE(greyscale(model.glass)) << what;
        for (const auto& entry : model.slot_meshes) {
            EXPECT_TRUE(greyscale(entry.mesh)) << what << " slot " << static_cast<int>(entry.slot);
            EXPECT_FALSE(entry.mesh.indices.empty()) << what << " slot " << static_cast<int>(entry.slot);
        }
        for (const ModelPart& p : model.parts) {
            const test::Bounds b = test::bounds_of(p.mesh);
            const std::string part_what = what + " part " + std::to_string(static_cast<int>(p.id));
            EXPECT_TRUE(glm::all(glm::lessThanEqual(b.min, p.centre)) && glm::all(glm::lessThanEqual(p.centre, b.max)))
                << part_what;
            EXPECT_TRUE(glm::all(glm::greaterThan(p.half_extents, glm::vec3(0.0f)))) << part_what;
        }
        const VehicleModel again = vehicle_models::build_vehicle_model(c.kind);
        expect_same(model.body, again.body, what);
        expect_same(model.glass, again.glass, what);
        ASSERT_EQ(model.slot_meshes.size(), again.slot_meshes.size()) << what;
        for (std::size_t i = 0; i < model.slot_meshes.size(); ++i) {
            expect_same(model.slot_meshes[i].mesh, again.slot_meshes[i].mesh, what);
        }
    }
}

TEST(VehicleModels, TheBeigeSedansBodyCabinBonnetDoorsMirrorsAndWells) {
    const VehicleModel sedan = vehicle_models::build_vehicle_model(VehicleKind::BeigeSedan);
    // The body (7 × 7 grids) and then the cabin (6 × 6) in the paint.
    constexpr std::size_t kBody = 6 * 49, kCabin = 6 * 36;
    ASSERT_EQ(sedan.body.positions.size(), kBody + kCabin);
    const test::Bounds body = test::bounds_of(sedan.body, 0, kBody);
    EXPECT_NEAR(body.min.y, -0.38f, 1e-5f);
    EXPECT_NEAR(body.max.y, 0.34f, 1e-5f);
    // The top narrows by 2 %, so the widest point is a little short of the box.
    EXPECT_NEAR(body.max.x, 0.9f, 0.9f * 0.02f);
    EXPECT_LE(body.max.x, 0.9f);
    EXPECT_NEAR(body.max.z, 2.25f, 2.25f * 0.02f);
    const test::Bounds cabin = test::bounds_of(sedan.body, kBody);
    expect_near(cabin.centre(), {0.0f, 0.64f, 0.25f}, 1e-5f, "cabin");
    EXPECT_NEAR(cabin.min.y, body.max.y, 1e-5f);  // resting on the body

    const ModelPart& bonnet = part(sedan, PartId::Bonnet);
    expect_near(bonnet.centre, {0.0f, 0.36f, -1.625f}, 1e-5f, "bonnet");
    expect_near(bonnet.half_extents, {0.78f, 0.03f, 0.495f}, 1e-5f, "bonnet");
    EXPECT_EQ(bonnet.slot, MaterialSlot::Paint);
    for (const auto& [id, sign] : {std::pair{PartId::LeftDoor, -1.0f}, std::pair{PartId::RightDoor, 1.0f}}) {
        const ModelPart& door = part(sedan, id);
        expect_near(door.centre, {sign * 0.91f, 0.05f, 0.2f}, 1e-5f, "door");
        expect_near(door.half_extents, {0.025f, 0.32f, 0.62f}, 1e-5f, "door");
        EXPECT_NEAR(test::bounds_of(door.mesh).centre().x, sign * 0.91f, 0.02f);
    }
    for (const auto& [id, sign] : {std::pair{PartId::LeftMirror, -1.0f}, std::pair{PartId::RightMirror, 1.0f}}) {
        expect_near(part(sedan, id).centre, {sign * 0.98f, 0.47f, -0.9f}, 1e-5f, "mirror");
    }

    // The trim slot holds the grille, then the four wells cut at -0.38.
    const meshgen::MeshBuilder& trim = slot(sedan, MaterialSlot::Trim);
    ASSERT_EQ(trim.positions.size(), 24u + 4u * 14u * 3u);
    expect_near(trim.positions[24], {-0.904f, -0.38f, -1.4f}, 1e-4f, "first well apex");
    expect_near(trim.positions[25], {-0.904f, -0.38f, -0.9809f}, 1e-4f, "first well rim");
    expect_near(trim.positions[26], {-0.904f, -0.3017f, -1.0069f}, 1e-4f, "first well rim");
    EXPECT_NEAR(test::bounds_of(trim, 24).min.y, -0.38f, 1e-5f);

    const auto headlamps = vehicle_models::lamp_centres(sedan, MaterialSlot::Headlamp);
    ASSERT_EQ(headlamps.size(), 2u);
    expect_near(headlamps[0], {-0.62f, 0.06f, -2.26f}, 1e-5f, "left headlamp");
    expect_near(headlamps[1], {0.62f, 0.06f, -2.26f}, 1e-5f, "right headlamp");
    EXPECT_TRUE(vehicle_models::lamp_centres(sedan, MaterialSlot::Cherry).empty());
}

TEST(VehicleModels, TheTaxiIsTheSedanWithARoofSign) {
    const VehicleModel sedan = vehicle_models::build_vehicle_model(VehicleKind::BeigeSedan);
    const VehicleModel taxi = vehicle_models::build_vehicle_model(VehicleKind::NotATaxi);
    expect_same(taxi.body, sedan.body, "body");
    expect_same(taxi.glass, sedan.glass, "glass");
    ASSERT_EQ(taxi.parts.size(), sedan.parts.size());
    for (std::size_t i = 0; i < taxi.parts.size(); ++i) expect_same(taxi.parts[i].mesh, sedan.parts[i].mesh, "part");
    ASSERT_EQ(taxi.slot_meshes.size(), sedan.slot_meshes.size() + 1);
    for (std::size_t i = 0; i < sedan.slot_meshes.size(); ++i) {
        expect_same(taxi.slot_meshes[i].mesh, sedan.slot_meshes[i].mesh, "slot");
    }
    const auto sign = boxes(taxi.slot_meshes.back().mesh);
    ASSERT_EQ(sign.size(), 1u);
    expect_near(sign[0].centre, {0.0f, 1.02f, 0.25f}, 1e-5f, "roof sign");
    expect_near(sign[0].half_extents, {0.3f, 0.08f, 0.12f}, 1e-5f, "roof sign");
}

// The bonnet runs from 0.13 m behind the nose to the nearer of 1.37 m back and the windscreen.
TEST(VehicleModels, TheBonnetStopsAtWhicheverLimitComesFirst) {
    struct Case {
        VehicleKind kind;
        float front, back;
    };
    for (const Case c : {Case{VehicleKind::BeigeSedan, -2.12f, -1.13f}, Case{VehicleKind::Supercar, -2.17f, -0.93f},
                         Case{VehicleKind::Limo, -3.77f, -2.73f}}) {
        const VehicleModel model = vehicle_models::build_vehicle_model(c.kind);
        const ModelPart& bonnet = part(model, PartId::Bonnet);
        EXPECT_NEAR(bonnet.centre.z - bonnet.half_extents.z, c.front, 1e-5f) << name_of(c.kind);
        EXPECT_NEAR(bonnet.centre.z + bonnet.half_extents.z, c.back, 1e-5f) << name_of(c.kind);
        // A panel as thin as its corner radius is rounded all over and ends a little short.
        const test::Bounds mesh = test::bounds_of(bonnet.mesh);
        EXPECT_NEAR(mesh.min.z, c.front, 3e-3f) << name_of(c.kind);
        EXPECT_NEAR(mesh.max.z, c.back, 3e-3f) << name_of(c.kind);
    }
}

TEST(VehicleModels, TheLimosLongSideWindowsAndTheCruisersLightBar) {
    const VehicleModel limo = vehicle_models::build_vehicle_model(VehicleKind::Limo);
    const test::BoxProbe side = test::box_at(limo.glass, 2 * 24);
    EXPECT_NEAR(side.half_extents.z, 2.223f, 1e-4f);

    const VehicleModel cruiser = vehicle_models::build_vehicle_model(VehicleKind::PoliceCruiser);
    const auto red = vehicle_models::lamp_centres(cruiser, MaterialSlot::SirenRed);
    const auto blue = vehicle_models::lamp_centres(cruiser, MaterialSlot::SirenBlue);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(blue.size(), 1u);
    expect_near(red[0], {-0.3f, 1.09f, 0.15f}, 1e-5f, "red lamp");
    expect_near(blue[0], {0.3f, 1.09f, 0.15f}, 1e-5f, "blue lamp");
    // Light-bar base and push bar join the grille and wells in the trim.
    const auto push_bar = boxes(slot(cruiser, MaterialSlot::Trim), slot(cruiser, MaterialSlot::Trim).positions.size() - 24);
    expect_near(push_bar[0].centre, {0.0f, -0.05f, -2.52f}, 1e-5f, "push bar");
}

TEST(VehicleModels, TheMonsterTruckHasRollBarsAndAChassisButNoWells) {
    const VehicleModel monster = vehicle_models::build_vehicle_model(VehicleKind::MonsterTruck);
    const VehicleModel pickup = vehicle_models::build_vehicle_model(VehicleKind::PickupTruck);
    // Bed floor, grille and chassis beam against the pickup's bed floor, grille and 56 wells.
    EXPECT_EQ(test::triangles(slot(monster, MaterialSlot::Trim)), 3u * 12u);
    EXPECT_EQ(test::triangles(slot(pickup, MaterialSlot::Trim)), 2u * 12u + 4u * 14u);
    const auto trim = boxes(slot(monster, MaterialSlot::Trim));
    expect_near(trim.back().centre, {0.0f, -0.55f, 0.0f}, 1e-5f, "chassis beam");
    EXPECT_NEAR(trim.back().half_extents.z, 1.9f, 1e-5f);

    const test::Bounds bars = test::bounds_of(slot(monster, MaterialSlot::Chrome));
    EXPECT_NEAR(bars.max.z - bars.min.z, 1.2f, 1e-4f);
    EXPECT_NEAR(bars.centre().y, 1.15f, 1e-5f);
    EXPECT_NEAR(bars.max.x, 0.75f, 1e-4f);
}

TEST(VehicleModels, TheIceCreamVanCarriesItsIceCreamAndAHatchOnTheRight) {
    const VehicleModel van = vehicle_models::build_vehicle_model(VehicleKind::IceCreamVan);
    // The cone stands on its tip just inside the roof.
    EXPECT_NEAR(test::bounds_of(slot(van, MaterialSlot::Bread)).min.y, 1.0f, 1e-4f);
    EXPECT_NEAR(test::bounds_of(van.body, 0, 6 * 49).max.y, 1.05f, 1e-5f);
    // The second scoop is painted: the body mesh tops out at its crown.
    EXPECT_NEAR(test::bounds_of(van.body).max.y, 2.67f + 0.38f, 1e-4f);
    EXPECT_NEAR(test::bounds_of(slot(van, MaterialSlot::Cherry)).centre().y, 3.07f, 1e-4f);

    const auto panes = boxes(van.glass);
    ASSERT_EQ(panes.size(), 4u);
    expect_near(panes.back().centre, {1.005f, 0.55f, 0.5f}, 1e-5f, "hatch");
    const auto counter = boxes(slot(van, MaterialSlot::Cream), slot(van, MaterialSlot::Cream).positions.size() - 24);
    expect_near(counter[0].centre, {1.2f, 0.95f, 0.5f}, 1e-5f, "counter");
    EXPECT_EQ(vehicle_models::build_vehicle_model(VehicleKind::DeliveryVan).glass.positions.size(), 3u * 24u);
}

TEST(VehicleModels, TheSchoolBusHasSevenWindowsASideAndNoMirrors) {
    const VehicleModel bus = vehicle_models::build_vehicle_model(VehicleKind::SchoolBus);
    const auto panes = boxes(bus.glass);
    ASSERT_EQ(panes.size(), 15u);
    for (std::size_t i = 1; i < panes.size(); ++i) {
        const float sign = i <= 7 ? -1.0f : 1.0f;
        expect_near(panes[i].centre, {sign * 1.305f, 0.62f, -3.45f + 1.3f * static_cast<float>((i - 1) % 7)}, 1e-5f,
                    "window " + std::to_string(i));
    }
    EXPECT_FALSE(has_part(bus, PartId::LeftMirror));
    EXPECT_FALSE(has_part(bus, PartId::RightMirror));
}

TEST(VehicleModels, TheFireTrucksLadderHasTenRungsAndItsLightBarRedOnTheLeft) {
    const VehicleModel truck = vehicle_models::build_vehicle_model(VehicleKind::FireTruck);
    // Rails and posts, then the rungs, then the water cannon.
    const auto chrome = boxes(slot(truck, MaterialSlot::Chrome), 0, 16 * 24);
    ASSERT_EQ(chrome.size(), 16u);
    expect_near(chrome[0].half_extents, {0.04f, 0.04f, 2.3f}, 1e-5f, "left rail");
    EXPECT_LT(chrome[0].centre.x, 0.0f);
    std::vector<float> rungs;
    for (const auto& b : chrome) {
        if (std::abs(b.half_extents.x - 0.41f) < 1e-5f) rungs.push_back(b.centre.z);
    }
    ASSERT_EQ(rungs.size(), 10u);
    EXPECT_NEAR(rungs.front(), -0.8f, 1e-5f);
    EXPECT_NEAR(rungs.back(), 3.25f, 1e-5f);

    const auto red = vehicle_models::lamp_centres(truck, MaterialSlot::SirenRed);
    const auto blue = vehicle_models::lamp_centres(truck, MaterialSlot::SirenBlue);
    ASSERT_EQ(red.size(), 1u);
    ASSERT_EQ(blue.size(), 1u);
    EXPECT_NEAR(red[0].x, -0.45f, 1e-5f);
    EXPECT_NEAR(blue[0].x, 0.45f, 1e-5f);
}

TEST(VehicleModels, TheSnowBrickHasItsOwnRoundLampsAndNoIndicators) {
    const VehicleModel brick = vehicle_models::build_vehicle_model(VehicleKind::SnowBrick);
    const auto headlamps = vehicle_models::lamp_centres(brick, MaterialSlot::Headlamp);
    ASSERT_EQ(headlamps.size(), 2u);
    expect_near(headlamps[0], {-0.58f, 0.1f, -1.89f}, 1e-4f, "left headlamp");
    expect_near(headlamps[1], {0.58f, 0.1f, -1.89f}, 1e-4f, "right headlamp");
    EXPECT_TRUE(vehicle_models::lamp_centres(brick, MaterialSlot::IndicatorLeft).empty());
    EXPECT_TRUE(vehicle_models::lamp_centres(brick, MaterialSlot::IndicatorRight).empty());
    expect_near(part(brick, PartId::RearPlate).centre, {0.0f, -0.08f, 1.88f}, 1e-6f, "plate on the tailgate");
    // Two rails and four cross bars on the roof, after the grille.
    const auto trim = boxes(slot(brick, MaterialSlot::Trim), 0, 7 * 24);
    ASSERT_EQ(trim.size(), 7u);
    EXPECT_NEAR(trim[3].centre.z, -0.6375f, 1e-5f);
    EXPECT_NEAR(trim[6].centre.z, 1.2375f, 1e-5f);
}

TEST(VehicleModels, TheSnowploughsBladeIsOnePartOfFourBoxes) {
    const VehicleModel plough = vehicle_models::build_vehicle_model(VehicleKind::Snowplough);
    const ModelPart& blade = part(plough, PartId::Blade);
    EXPECT_EQ(blade.slot, MaterialSlot::Trim);
    expect_near(blade.centre, {0.0f, -0.45f, -3.75f}, 1e-6f, "blade record");
    expect_near(blade.half_extents, {1.7f, 0.45f, 0.12f}, 1e-6f, "blade record");
    const auto shapes = boxes(blade.mesh);
    ASSERT_EQ(shapes.size(), 4u);
    // The plate leans back by 0.2 rad.
    EXPECT_NEAR(std::atan2(shapes[0].axis_y.z, shapes[0].axis_y.y), 0.2f, 1e-5f);
    EXPECT_NEAR(shapes[2].centre.x, -0.6f, 1e-5f);
}

TEST(VehicleModels, TheCaravansBumpersSpanTheWholeTow) {
    const VehicleModel tow = vehicle_models::build_vehicle_model(VehicleKind::CarCaravan);
    EXPECT_NEAR(part(tow, PartId::FrontBumper).centre.z, -4.47f, 1e-5f);
    EXPECT_NEAR(part(tow, PartId::RearBumper).centre.z, 4.47f, 1e-5f);
    const auto tail = vehicle_models::lamp_centres(tow, MaterialSlot::TailLamp);
    ASSERT_EQ(tail.size(), 2u);
    EXPECT_NEAR(tail[0].z, 4.41f, 1e-5f);  // on the caravan's back
    EXPECT_NEAR(tail[1].z, 4.41f, 1e-5f);
    const auto head = vehicle_models::lamp_centres(tow, MaterialSlot::Headlamp);
    ASSERT_EQ(head.size(), 2u);
    EXPECT_NEAR(head[0].z, -4.41f, 1e-5f);
}

}  // namespace
