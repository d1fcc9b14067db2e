#pragma once
// The island's airports: the strip on the island with its kiosk and windsock, and every
// terminal runway of the world (the strait's Dorvel Intercontinental) with its terminal,
// tower, hangar, parked jet, lights, kiosk and windsock; the aircraft models in their
// liveries and the spawner the flights call; the tower's schedule they run on.
//
// Airport index: 0 is the island strip (`IslandLayout::runway`), i + 1 the i-th terminal
// runway (`IslandLayout::footprints`). Runway frame: a point (a, s) lies a metres along the
// runway's direction d from its centre and s metres toward p = (-dz, dx), the terminal side.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "props/props.h"
#include "vehicles/cache.h"
#include "worldgen/layout.h"

namespace airports {

// ---- the tower's schedule ----------------------------------------------------------------

// What the flights run on: per airport its stand slots (an aircraft holds one) and the
// countdown to its next arrival, the draw counter and the overflights' own countdown.
struct Tower {
    std::vector<std::vector<std::optional<eng::Entity>>> stands;
    std::vector<float> timers;
    std::uint64_t draws = 0;
    float overflight_timer = 0.0f;
};

inline constexpr std::size_t kStandsPerTerminal = 6;
inline constexpr float kOverflightStart = 12.0f;

// Sizes the lists for the strip and `terminals` terminal runways: every stand free, the
// first arrivals 6, 15, 24 ... s away.
void reset_tower(Tower& tower, std::size_t terminals);

// ---- the runway frame --------------------------------------------------------------------

struct RunwayFrame {
    glm::vec2 centre{0.0f};
    glm::vec2 d{0.0f, 1.0f};  // as stored
    glm::vec2 p{-1.0f, 0.0f};  // (-dz, dx): the terminal side
    float length = 0.0f;
    float width = 0.0f;
    float elevation = 0.0f;

    // (x, z) of the runway-frame point (a, s).
    glm::vec2 at(float a, float s) const { return centre + a * d + s * p; }
    // The same at the runway's elevation.
    glm::vec3 point(float a, float s) const {
        const glm::vec2 q = at(a, s);
        return {q.x, elevation, q.y};
    }
    // Turns an object's forward axis (-Z) onto d.
    float runway_heading() const;
    // Turns an object's +X onto d and +Z onto p, so its -Z face looks at the runway.
    float terminal_heading() const;
};

RunwayFrame frame_of(const worldgen::Footprint& runway);

// A stand point and the lead-in point 40 m nearer the runway, both at its elevation.
struct Stand {
    glm::vec3 stand{0.0f};
    glm::vec3 lead_in{0.0f};
};

// Stands k0 .. k1-1, 66 m apart along the runway centred on stand 2.5, at `offset` + 25 m
// toward the terminal; an empty or reversed range gives none.
std::vector<Stand> apron_stands(const worldgen::Footprint& runway, float offset, std::size_t k0, std::size_t k1);

// ---- components --------------------------------------------------------------------------

// The control tower's radar bar (turned by the flights' animations).
struct Radar {};

// A windsock's sock; its swing starts at this phase.
struct Windsock {
    float phase = 0.0f;
};

// A propeller or engine fan of an aircraft, turned by the flights' animations.
struct Spinner {
    float rate = 0.0f;
};

// A ticket kiosk of airport `airport`.
struct Kiosk {
    std::size_t airport = 0;
};

inline constexpr std::int64_t kFare = 40;

// "Tickets: G to fly to <the other airport> ($40)".
std::string kiosk_prompt(std::size_t airport);

// ---- meshes ------------------------------------------------------------------------------

glm::vec4 srgb(float r, float g, float b);

meshgen::MeshBuilder terminal_mesh();
meshgen::MeshBuilder glass_front_mesh();
meshgen::MeshBuilder tower_mesh();
meshgen::MeshBuilder radar_mesh();
meshgen::MeshBuilder hangar_mesh();
meshgen::MeshBuilder kiosk_mesh();
// The terminal's glass: bluish, smooth, a touch of metal.
eng::StandardMaterial glass_material();

// The colliders' parts, in the entities' own frames, full sizes.
std::vector<eng::ColliderPart> terminal_collider();
std::vector<eng::ColliderPart> hangar_collider();

// Edge lights and approach bars of a terminal runway, in world coordinates.
meshgen::MeshBuilder runway_lights_mesh(const worldgen::Footprint& runway);
// The approach bars' posts, down to the ground under each.
meshgen::MeshBuilder approach_posts_mesh(const worldgen::IslandLayout& layout, const worldgen::Footprint& runway);
// Edge lights per side: every 60 m from -L/2 while not past L/2.
std::size_t edge_lights_per_side(float length);
// The approach bars stand at max(elevation, 0.6) + 1.2 m.
float approach_bar_height(float elevation);

meshgen::MeshBuilder windsock_pole_mesh();
meshgen::MeshBuilder windsock_sock_mesh();
// The foot of a runway's windsock: 0.3 L along it, 18 m off its far edge, on the ground.
glm::vec3 windsock_foot(const worldgen::IslandLayout& layout, const worldgen::Footprint& runway);

// Where a kiosk stands and which way its front looks.
struct KioskPlacement {
    std::size_t airport = 0;
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};

// The strip's kiosk beside its start on the first side level enough (none when neither is),
// then one behind each terminal.
std::vector<KioskPlacement> kiosk_placements(const worldgen::IslandLayout& layout);

// The kiosk nearest `at`, closer than `radius` (3D); the first met on equal distances.
struct KioskFound {
    Kiosk kiosk;
    eng::GlobalTransform at;
};
std::optional<KioskFound> nearest_kiosk(eng::Query<const Kiosk&, const eng::GlobalTransform&>& kiosks, glm::vec3 at,
                                        float radius);

// ---- aircraft ----------------------------------------------------------------------------

enum class AircraftType : std::uint8_t { Airliner = 0, BusinessJet = 1, PropellerPlane = 2 };
inline constexpr std::size_t kAircraftTypes = 3;

struct Livery {
    std::string_view airline;
    glm::vec3 body;    // sRGB
    glm::vec3 stripe;  // sRGB
    glm::vec3 tail;    // sRGB
};

inline constexpr std::array<Livery, 5> kLiveries{{
    {"DORVEL AIR", {0.95f, 0.96f, 0.97f}, {0.12f, 0.3f, 0.75f}, {0.12f, 0.3f, 0.75f}},
    {"DUSHI AIR", {0.96f, 0.96f, 0.95f}, {0.05f, 0.62f, 0.62f}, {0.98f, 0.8f, 0.12f}},
    {"HAGELSLAG AIRLINES", {0.96f, 0.95f, 0.93f}, {0.98f, 0.5f, 0.08f}, {0.98f, 0.5f, 0.08f}},
    {"AEROMEH", {0.82f, 0.83f, 0.86f}, {0.55f, 0.35f, 0.8f}, {0.55f, 0.35f, 0.8f}},
    {"BUDGET-ISH", {0.98f, 0.86f, 0.2f}, {0.35f, 0.15f, 0.55f}, {0.35f, 0.15f, 0.55f}},
}};

// The airline's name as lettered along an airliner's side.
std::vector<landmarks::SignLine> airline_lettering(std::string_view airline);

meshgen::MeshBuilder airliner_mesh(const Livery& livery);
meshgen::MeshBuilder business_jet_mesh(const Livery& livery);
meshgen::MeshBuilder propeller_plane_mesh(const Livery& livery);
meshgen::MeshBuilder aircraft_mesh(AircraftType type, const Livery& livery);
meshgen::MeshBuilder propeller_mesh();
meshgen::MeshBuilder fan_mesh();
meshgen::MeshBuilder beam_mesh();
meshgen::MeshBuilder stairs_truck_mesh();
std::vector<meshgen::MeshBuilder> build_suitcase_meshes();

// Every aircraft in every livery and the props of the apron, for the flights.
struct AirportAssets {
    // Livery by livery, and within one airliner, business jet, propeller plane: entry 3l + t.
    std::vector<std::pair<AircraftType, eng::Handle<eng::Mesh>>> aircraft;
    eng::Handle<eng::Mesh> propeller;
    eng::Handle<eng::Mesh> fan;
    eng::Handle<eng::Mesh> beam;
    eng::Handle<eng::Mesh> stairs_truck;
    std::vector<eng::Handle<eng::Mesh>> suitcases;
    eng::Handle<eng::StandardMaterial> beam_material;
    eng::Handle<eng::Mesh> bulb;
    std::array<eng::Handle<eng::StandardMaterial>, 3> lights;  // red, green, white
};

// Builds and stores every mesh and material of the assets.
AirportAssets make_airport_assets(eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

// Which entry of the list an aircraft of `type` in `livery` takes: the livery-th of its type,
// or the list's first when there are not that many.
std::size_t aircraft_entry(const AirportAssets& assets, AircraftType type, std::size_t livery);

// Puts an aircraft with its lights and spinning parts at `position` (its wheels on that
// height), its nose along (dx, dz); the body entity, kinematic, for the flights to move.
eng::Entity spawn_aircraft(eng::Commands& commands, const AirportAssets& assets, const props::PropAssets& materials,
                           AircraftType type, std::size_t livery, glm::vec3 position, float dx, float dz);

// ---- the builds --------------------------------------------------------------------------

// Resets the tower and puts up every airport of the layout: buildings, the parked jets,
// lights, kiosks and windsocks; logs their count.
void put_up_airports(eng::Commands& commands, const worldgen::IslandLayout& layout, const props::PropAssets& props,
                     const vehicles::VehicleModelCache& models, eng::Assets<eng::Mesh>& meshes,
                     eng::Assets<eng::StandardMaterial>& materials, Tower& tower);

void build_airports(eng::Commands commands, eng::Res<worldgen::IslandLayout> layout, eng::Res<props::PropAssets> props,
                    eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                    eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::ResMut<Tower> tower);
void build_aircraft_models(eng::Commands commands, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                           eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

struct AirportsPlugin {
    void build(eng::App& app) const;
};

}  // namespace airports
