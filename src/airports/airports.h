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

#include "camera/camera.h"
#include "characters/characters.h"
#include "common/common.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "feedback/feedback.h"
#include "landmarks/landmarks.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "planted/planted.h"
#include "player_state/player_state.h"
#include "props/props.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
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
// A kiosk is a place to use G at, within its selling reach.
inline constexpr common::UsePlace kKioskUse{3.0f, "ticket kiosk"};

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

// What an aircraft type is and how it flies: its name in the log, its seats, its speeds, where
// its door is and how its engines sound; the model's collider and light figures.
struct AircraftKind {
    std::string_view name;
    std::uint64_t passengers;
    float approach_speed;    // m/s
    float rotation_speed;    // m/s: it lifts off at this
    float takeoff_accel;     // m/s2
    float door_forward;      // m ahead of the origin
    float door_left;         // m left of the centreline
    common::Sfx sound;
    float sound_pitch;
    float sound_volume;
    float length;     // the body box's half length
    float half_span;  // the wing box's half span
    glm::vec3 red, green, white;
};

inline constexpr std::array<AircraftKind, kAircraftTypes> kKinds{{
    {"airliner", 9, 68.0f, 66.0f, 5.5f, 11.2f, 5.75f, common::Sfx::JetEngine, 0.9f, 1.2f, 16.0f, 15.0f,
     {-14.7f, 2.9f, 5.3f}, {14.7f, 2.9f, 5.3f}, {0.0f, 3.6f, 16.1f}},
    {"business jet", 3, 58.0f, 56.0f, 5.5f, 5.6f, 4.625f, common::Sfx::JetEngine, 1.25f, 1.2f, 8.0f, 7.5f,
     {-7.7f, 1.8f, 2.7f}, {7.7f, 1.8f, 2.7f}, {0.0f, 5.2f, 8.3f}},
    {"little propeller plane", 1, 36.0f, 30.0f, 3.2f, 2.8f, 4.325f, common::Sfx::HeliRotor, 1.7f, 0.8f, 4.0f, 5.5f,
     {-5.6f, 2.05f, -0.8f}, {5.6f, 2.05f, -0.8f}, {0.0f, 3.0f, 4.6f}},
}};

// The type's row; an unknown tag reads the last one.
const AircraftKind& kind_of(AircraftType type);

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
    eng::FarMesh far_bulb;  // the same lamp from fewer triangles, past a few wingspans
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

// ---- traffic -----------------------------------------------------------------------------

// The runways as one list: 0 the island strip, i the (i-1)-th terminal runway; none past the end.
const worldgen::Footprint* runway_record(const worldgen::IslandLayout& layout, std::uint64_t index);
std::size_t runway_count(const worldgen::IslandLayout& layout);

enum class AircraftPhase : std::uint8_t {
    Approach = 0,
    Rollout = 1,
    TaxiIn = 2,
    AtStand = 3,
    Pushback = 4,
    TaxiOut = 5,
    HoldShort = 6,
    LineUp = 7,
    TakeoffRoll = 8,
    Climb = 9,
    Overflight = 10,
};

// An overflight belongs to no runway.
inline constexpr std::uint64_t kNoRunway = ~std::uint64_t{0};

// A scheduled aircraft or an overflight, on its model's entity.
struct Aircraft {
    std::optional<std::size_t> stand;  // its slot in the tower's list for its runway
    std::vector<glm::vec3> path;       // waypoints still to reach, first next
    std::uint64_t runway = 0;
    glm::vec2 heading{0.0f, 1.0f};  // landing and take-off direction (x, z)
    std::uint64_t deplaning = 0;
    std::uint64_t boarding = 0;
    float speed = 0.0f;
    float timer = 0.0f;
    float yaw = 0.0f;
    float pitch = 0.0f;
    float brake = 3.0f;
    float pax_timer = 0.0f;
    glm::vec3 start{0.0f};
    glm::vec3 touchdown{0.0f};
    AircraftType kind = AircraftType::Airliner;
    AircraftPhase phase = AircraftPhase::Approach;
};

// Someone walking between an aircraft's door and the terminal.
struct Passenger {
    glm::vec3 target{0.0f};
    float life = 60.0f;
};

// The shuttle's flight, on its model.
enum class CharterPhase : std::uint8_t { TakeoffRoll = 0, Airborne = 1, Rollout = 2, Arrived = 3 };

struct Charter {
    std::vector<glm::vec3> path;
    std::uint64_t destination = 0;
    glm::vec3 approach_fix{0.0f};
    glm::vec3 touchdown{0.0f};
    float speed = 9.0f;
    glm::vec3 heading{0.0f, 0.0f, 1.0f};
    float timer = 0.0f;
    CharterPhase phase = CharterPhase::TakeoffRoll;
};

// The seeded draws of one scheduled arrival: timer, type, airline and whether it lands against
// the stored direction. On the strip (runway 0) only propeller planes, never reversed.
struct ArrivalDraw {
    float timer = 0.0f;
    AircraftType kind = AircraftType::Airliner;
    std::size_t airline = 0;
    bool reversed = false;
};
ArrivalDraw draw_arrival(std::uint64_t draws, std::uint64_t world_seed, bool strip);

struct OverflightDraw {
    float timer = 0.0f;
    glm::vec2 course{1.0f, 0.0f};
    float offset = 0.0f;  // toward (-course.y, course.x)
    float altitude = 0.0f;
    std::size_t airline = 0;
};
OverflightDraw draw_overflight(std::uint64_t draws, std::uint64_t world_seed);

// Where an approach toward +d begins (2000 m out, 122 m up) and aims (50 m in).
struct ApproachPoints {
    glm::vec3 start{0.0f};
    glm::vec3 touchdown{0.0f};
};
ApproachPoints approach_points(const worldgen::Footprint& runway, glm::vec2 d);

// The deceleration that brings a touchdown at `speed` to 9 m/s over `distance`, at least 1.5.
float touchdown_brake(float speed, float distance);

// The per-frame seed of the aircraft's draws from the elapsed game seconds.
std::uint64_t frame_seed(double elapsed);

// An angle wrapped into [-pi, pi).
float wrap_angle(float a);

// The strip's open end: its threshold and the landing direction from it.
struct RunwayEnd {
    glm::vec3 at{0.0f};
    glm::vec2 landing{0.0f, 1.0f};
};
RunwayEnd primary_runway_end(const worldgen::IslandLayout& layout);

// "A TICKET'S $40. YOU'VE GOT $<money, 0 when negative>."
std::string short_of_fare(std::int64_t money);

// The animations' rotations.
glm::quat spun(glm::quat rotation, float rate, float dt);
glm::quat radar_rotation(double elapsed);
glm::quat windsock_rotation(double elapsed, float phase);

using PlacedQuery = eng::Query<const eng::GlobalTransform&>;

void schedule_traffic(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                      std::optional<eng::Res<AirportAssets>> assets, eng::Res<props::PropAssets> materials,
                      eng::Res<player::PlayerState> player, PlacedQuery placed, eng::Query<const Aircraft&> aircraft,
                      eng::ResMut<Tower> tower, eng::Commands commands);

// The runways' state of one frame, kept between frames so that a frame allocates nothing.
struct RunwayFlags {
    std::vector<std::uint8_t> busy;     // landing, rolling out, lining up or taking off there
    std::vector<std::uint8_t> blocked;  // the player or a vehicle stands on it
    std::vector<std::pair<std::uint64_t, eng::Entity>> on_strip;  // aircraft on a runway strip
};

using FlownQuery = eng::Query<eng::Entity, Aircraft&, eng::Transform&>;
using TrafficQuery =
    eng::Query<const eng::GlobalTransform&, eng::With<vehicles::Vehicle>, eng::Without<Aircraft>, eng::Without<Charter>>;

void fly_aircraft(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                  std::optional<eng::Res<AirportAssets>> assets, eng::Res<props::PropAssets> materials,
                  eng::Res<characters::CharacterAssets> people, eng::Res<player::PlayerState> player,
                  PlacedQuery placed, TrafficQuery traffic, FlownQuery flown, eng::ResMut<Tower> tower,
                  eng::Commands commands, eng::MessageWriter<common::HoldSfx> engines,
                  eng::MessageWriter<common::SpawnFx> dust, eng::Local<RunwayFlags> flags);

void walk_passengers(eng::Res<eng::Time> time,
                     eng::Query<eng::Entity, Passenger&, const eng::GlobalTransform&, eng::LinearVelocity&,
                                characters::Character*>
                         walkers,
                     eng::Commands commands);

// Sends one passenger off the aircraft (or to it when `boarding`): a person with a suitcase.
eng::Entity send_passenger(eng::Commands& commands, const AirportAssets& assets, const props::PropAssets& materials,
                           const characters::CharacterAssets& people, const worldgen::Footprint& runway,
                           const Aircraft& aircraft, glm::vec3 at, bool boarding, SplitMix64& rng);

void spin_spinners(eng::Res<eng::Time> time, eng::Query<const Spinner&, eng::Transform&> spinners);
void turn_radar(eng::Res<eng::Time> time, eng::Query<eng::Transform&, eng::With<Radar>> radars);
void swing_windsocks(eng::Res<eng::Time> time, eng::Query<const Windsock&, eng::Transform&> socks);

using KioskQuery = eng::Query<const Kiosk&, const eng::GlobalTransform&>;

// Where G would sell a ticket at this press (in `common::UseOffer`).
void offer_kiosk(eng::Res<common::UiFocus> focus, std::optional<eng::Res<AirportAssets>> assets, KioskQuery kiosks,
                 PlacedQuery placed, eng::Query<const Charter&> charters, eng::Res<player::PlayerState> player,
                 common::OfferedPlaces offered);
void sell_tickets(eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys, eng::Res<common::UiFocus> focus,
                  eng::Res<worldgen::IslandLayout> layout, std::optional<eng::Res<AirportAssets>> assets,
                  eng::Res<props::PropAssets> materials, KioskQuery kiosks, PlacedQuery placed, common::UsePlaces uses,
                  eng::Query<const Charter&> charters, eng::ResMut<economy::Stats> stats,
                  eng::ResMut<player::PlayerState> player, eng::Commands commands,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<feedback::Stamp> stamps,
                  eng::MessageWriter<common::PlaySfx> sounds);

void fly_charter(eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                 eng::Res<characters::CharacterAssets> people, eng::ResMut<player::PlayerState> player,
                 eng::ResMut<camera::CamRig> rig, eng::Query<eng::Entity, Charter&, eng::Transform&> charters,
                 eng::ResMut<economy::Stats> stats, eng::Commands commands,
                 eng::MessageWriter<common::HoldSfx> engines, eng::MessageWriter<common::Notify> notices,
                 eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<feed::Post> posts);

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
