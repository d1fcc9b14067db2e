#pragma once
// Every vehicle kind as a low-poly model: a painted body, one mesh per material slot, the
// glass, the parts that come off in a crash and the parts that spin. Pure functions of the
// kind and the catalogue, safe on any thread; nothing is cached here.
//
// Model space is the catalogue's body frame: metres, +X right, +Y up, -Z forward, the origin
// at the centre of the main body box. Primitives are white, so that the material of their
// slot colours them; the exceptions carry their own colours (door handles, wheel spokes and
// hub caps, the helicopter's airframe).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

#include "meshgen/meshgen.h"
#include "vehicle_catalogue/vehicle_catalogue.h"

namespace vehicle_models {

// The fixed materials a vehicle is drawn with; Paint is the vehicle's own colour.
enum class MaterialSlot : std::uint8_t {
    Paint = 0,
    Trim = 1,
    Chrome = 2,
    Water = 3,
    Headlamp = 4,
    TailLamp = 5,
    Rubber = 6,
    WheelMetal = 7,
    Upholstery = 8,
    Amber = 9,
    Timber = 10,
    Bread = 11,
    SirenRed = 12,
    SirenBlue = 13,
    Cream = 14,
    Cherry = 15,
    IndicatorLeft = 16,  // the indicators blink on their own material
    IndicatorRight = 17,
};

// Which detachable part a ModelPart is.
enum class PartId : std::uint8_t {
    FrontBumper = 0,
    RearBumper = 1,
    Bonnet = 2,
    LeftDoor = 3,
    RightDoor = 4,
    LeftMirror = 5,
    RightMirror = 6,
    Tailgate = 7,
    Spoiler = 8,
    Blade = 9,
    LeftWing = 10,
    RightWing = 11,
    Tailplane = 12,
    FrontPlate = 13,
    RearPlate = 14,
    ExhaustPipe = 15,
};

// A part that can come off. Its mesh sits in model space round its box, which spawning
// hands on to the part's own entity.
struct ModelPart {
    meshgen::MeshBuilder mesh;
    glm::vec3 centre{0.0f};
    glm::vec3 half_extents{0.0f};
    PartId id = PartId::FrontBumper;
    MaterialSlot slot = MaterialSlot::Paint;
};

// A part that turns about an axis (propeller, rotor): built about its own origin, which sits
// at `pivot` in model space.
struct SpinnerPart {
    meshgen::MeshBuilder mesh;
    glm::vec3 pivot{0.0f};
    MaterialSlot slot = MaterialSlot::Trim;
    glm::vec3 axis{0.0f, 1.0f, 0.0f};  // unit, model space
};

struct SlotMesh {
    meshgen::MeshBuilder mesh;
    MaterialSlot slot = MaterialSlot::Trim;
};

struct VehicleModel {
    meshgen::MeshBuilder body;            // drawn in the paint
    std::vector<SlotMesh> slot_meshes;    // at most one per slot, in the order first used
    meshgen::MeshBuilder glass;           // every window; may be empty
    std::vector<ModelPart> parts;         // in the order built
    std::vector<SpinnerPart> spinners;
    glm::vec3 exhaust_at{0.0f};
    glm::vec3 engine_at{0.0f};
    meshgen::Detail detail = meshgen::Detail::Near;  // every mesh of the model is cut so
};

// A fresh model of the kind on every call; at Detail::Far the same model cut coarse for the
// far view (the same parts and slots, fewer segments).
VehicleModel build_vehicle_model(vehicles::VehicleKind kind, meshgen::Detail detail = meshgen::Detail::Near);

// The centres of the slot's geometry left of x = 0 and right of it (a vertex at x = 0 is
// right), left first, each only when that side has any; spawning puts the headlights there.
std::vector<glm::vec3> lamp_centres(const VehicleModel& model, MaterialSlot slot);

// ---- assembly, shared by the kinds' builders; everything adds to the model given ------

// Primitives are white so that their slot's material colours them.
inline const glm::vec4 kWhite(1.0f, 1.0f, 1.0f, 1.0f);
inline const glm::quat kNoTurn(1.0f, 0.0f, 0.0f, 0.0f);
// A quarter turn as the shape tables write it: about X a cylinder lies along Z, about Z along X.
inline constexpr float kQuarterTurn = 1.5708f;

inline glm::quat about_x(float radians) { return glm::angleAxis(radians, glm::vec3(1.0f, 0.0f, 0.0f)); }
inline glm::quat about_z(float radians) { return glm::angleAxis(radians, glm::vec3(0.0f, 0.0f, 1.0f)); }

// An empty builder at the model's detail.
inline meshgen::MeshBuilder model_builder(const VehicleModel& model) { return meshgen::builder_of(model.detail); }

// The slot's mesh, appended empty when the slot is new. The reference holds until the next
// new slot is appended.
meshgen::MeshBuilder& slot_mesh(VehicleModel& model, MaterialSlot slot);

void add_slot_box(VehicleModel& model, MaterialSlot slot, glm::vec3 centre, glm::vec3 half_extents,
                  glm::quat rotation = kNoTurn);

// A new detachable part with the given record box and an empty mesh for the caller to fill;
// the reference holds until the next part is added.
ModelPart& add_part(VehicleModel& model, PartId id, MaterialSlot slot, glm::vec3 centre, glm::vec3 half_extents);

// Windscreen, rear window and the two side windows of a cabin built as a rounded box of the
// same centre, extents, top taper and corner radius, lying just outside its faces.
void add_cabin_glass(VehicleModel& model, glm::vec3 centre, glm::vec3 half_extents, float taper_x, float taper_z,
                     float radius);

// Left and right door parts at x = ∓x, with their handles.
void add_doors(VehicleModel& model, float x, float y, float z, float half_height, float half_length);

// Left and right mirror parts at x = ∓x.
void add_mirrors(VehicleModel& model, float x, float y, float z);

// Lamps, indicators, grille, bumpers, number plates and the exhaust pipe of a body whose
// ends are flat at z = ∓half_length, laid out from the height base_y.
void add_lamps_and_trim(VehicleModel& model, float half_width, float half_length, float base_y);

// A dark half-disc on the body side behind each of the kind's wheels, where it hangs at
// rest, cut off below y_cut.
void add_wheel_arches(VehicleModel& model, vehicles::VehicleKind kind, float half_width, float y_cut);

// ---- the kinds' builders, which build_vehicle_model dispatches to ----------------------
// Each adds its kind's shapes to a model whose anchors hold the defaults, (0.5, -0.3, L) for
// the exhaust and (0, 0.1, -0.7 L) for the engine, and may move them.

// Cars and trucks (cars.cpp).
void build_generic_car(VehicleModel& model, vehicles::VehicleKind kind, const vehicles::VehicleSpec& spec);  // 1 2 3 5 16 20
void build_pickup(VehicleModel& model, vehicles::VehicleKind kind, const vehicles::VehicleSpec& spec);       // 0 7
void build_van(VehicleModel& model, vehicles::VehicleKind kind, const vehicles::VehicleSpec& spec);          // 4 17
void build_school_bus(VehicleModel& model);
void build_fire_truck(VehicleModel& model);
void build_snow_brick(VehicleModel& model);
void build_snowplough(VehicleModel& model);
void build_car_caravan(VehicleModel& model);

// The novelty and special vehicles, one kind each (novelty.cpp).
void build_shopping_cart(VehicleModel& model);
void build_sofa(VehicleModel& model);
void build_bulldozer(VehicleModel& model);
void build_washing_machine(VehicleModel& model);
void build_lawn_mower(VehicleModel& model);
void build_bathtub(VehicleModel& model);
void build_office_chair(VehicleModel& model);
void build_wiener_mobile(VehicleModel& model);
void build_tractor(VehicleModel& model);
void build_go_kart(VehicleModel& model);
void build_snowmobile(VehicleModel& model);
void build_tank(VehicleModel& model);
void build_private_jet(VehicleModel& model);
void build_helicopter(VehicleModel& model);

}  // namespace vehicle_models
