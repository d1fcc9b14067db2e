#pragma once
// The careers: the eleven jobs with their workplaces, letters and colours, the workplaces as
// placed, the shift under way, the searches the shifts pick their targets with, the waiting
// bus passengers, the workplaces' map pins and the ON SHIFT chip.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/glm.hpp>

#include "camera/camera.h"
#include "chase_state/chase_state.h"
#include "characters/characters.h"
#include "common/common.h"
#include "feedback/feedback.h"
#include "fires/fires.h"
#include "flight/flight.h"
#include "characters/ragdoll.h"
#include "mending/mending.h"
#include "props/props.h"
#include "job_request/job_request.h"
#include "meshgen/meshgen.h"
#include "noise/noise.h"
#include "npc/traffic.h"
#include "player_state/player_state.h"
#include "say/say.h"
#include "tasks/tasks.h"
#include "site_search/site_search.h"
#include "terrain_parts/terrain_parts.h"
#include "vehicles/cache.h"
#include "vehicles/vehicle.h"
#include "economy/economy.h"
#include "engine/app.h"
#include "engine/asset.h"
#include "engine/input.h"
#include "engine/physics.h"
#include "engine/render.h"
#include "engine/transform.h"
#include "engine/ui.h"
#include "hud/hud.h"
#include "terrain/terrain.h"
#include "vehicle_catalogue/vehicle_catalogue.h"
#include "voxel/voxel.h"
#include "wardrobe/wardrobe.h"
#include "worldgen/layout.h"
#include "worldgen/pristine.h"

namespace careers {

// One job of the catalogue; the index in `CAREERS` is the career number.
struct CareerRow {
    std::string_view name;
    std::string_view workplace;
    std::string_view letter;   // on its map pin
    std::uint32_t colour = 0;  // 0xRRGGBB, sRGB
    vehicles::VehicleKind vehicle = vehicles::VehicleKind::PickupTruck;
    std::optional<glm::vec3> paint;  // sRGB; none: the kind's own
    std::string_view briefing;
    std::array<std::string_view, 6> ranks;
    wardrobe::Uniform uniform;
};

inline constexpr std::size_t kCareerCount = 11;
inline constexpr std::uint8_t kParamedic = 0, kIceCream = 1, kTaxi = 2, kFirefighter = 3, kTrafficCop = 4,
                              kBusDriver = 5, kPizza = 6, kFarmer = 7, kDemolitionWorker = 8, kPilot = 9, kRoadCrew = 10;
inline constexpr std::uint32_t kCallsPerShift = 4;

using vehicles::VehicleKind;

inline constexpr std::array<CareerRow, kCareerCount> CAREERS{{
    {"Paramedic", "St. Dorvel's Hospital", "+", 0xE53935, VehicleKind::DeliveryVan, glm::vec3(0.96f, 0.96f, 0.96f),
     "Four call-outs. Stop next to the patient, get them to the hospital, and try not to hit anything on the way. "
     "(Anyone you knocked over yourself counts.)",
     {"Trainee Bandage Holder", "Paramedic", "Senior Paramedic", "Doctor (Honorary)", "Doctor (Probably)",
      "Chief of Medicine"},
     {2, 7, 5, 1, true}},
    {"Ice Cream Vendor", "Mr. Freezy's Ice Cream Depot", "I", 0xF06292, VehicleKind::IceCreamVan, std::nullopt,
     "Four hot towns. Park, play the tune (H), sell your quota. Stop to serve.",
     {"Cone Holder", "Scoop Technician", "Sprinkle Specialist", "Van Captain", "Regional Freeze Manager",
      "Ice Cream Tycoon"},
     {10, 6, 5, 7, false}},
    {"Taxi Driver", "The Taxi Rank", "T", 0xFDD835, VehicleKind::NotATaxi, std::nullopt,
     "Four fares. Stop next to them, take them where they're going. Every crash costs you tip.",
     {"Learner Cabbie", "Cabbie", "Knows A Shortcut", "Meter Wizard", "Night Rider", "Legend of the Rank"},
     {3, 0, 2, 1, false}},
    {"Firefighter", "Fire Station No. 1", "F", 0xFB8C00, VehicleKind::FireTruck, std::nullopt,
     "Four fires. Get there, hold RMB for the water cannon, put it out before the forest does something about it.",
     {"Hose Carrier", "Firefighter", "Ladder Enthusiast", "Lieutenant Splash", "Captain", "Fire Chief"},
     {3, 0, 1, 0, true}},
    {"Traffic Cop", "Dorvel Police Department", "P", 0x1E88E5, VehicleKind::PoliceCruiser, std::nullopt,
     "Four speeders. Get behind them with the siren on (H) until they pull over.",
     {"Cadet", "Officer", "Sergeant", "Detective (Traffic)", "Lieutenant", "Chief of Police"},
     {0, 2, 2, 1, false}},
    {"Bus Driver", "Dorvel Transit Depot", "B", 0x43A047, VehicleKind::SchoolBus, glm::vec3(0.2f, 0.6f, 0.3f),
     "Four stops, four towns. Pull up at the stop and wait for them to get on. Smoothly, please.",
     {"Ticket Puncher", "Bus Driver", "Route Master", "Timetable Whisperer", "Double-Decker Dreamer",
      "Commissioner of Buses"},
     {5, 4, 4, 1, false}},
    {"Pizza Delivery", "Pizza Dorvele", "Z", 0xFF7043, VehicleKind::Hatchback, glm::vec3(0.85f, 0.15f, 0.1f),
     "Four pizzas, four houses, one clock each. The tip is whatever time's left. Cold pizza, half pay.",
     {"Box Folder", "Delivery Driver", "Hot And Fresh", "Thirty Minutes Or Less", "Pizza Knight", "The Big Cheese"},
     {1, 0, 1, 1, false}},
    {"Farmer", "Old McDorvel's Farm", "W", 0x8D6E63, VehicleKind::Tractor, std::nullopt,
     "Four fields to harvest. Drive the tractor up and down the crops until they're done.",
     {"Scarecrow Understudy", "Farmhand", "Tractor Operator", "Harvest Hero", "Crop Whisperer", "Old McDorvel"},
     {1, 2, 0, 10, false}},
    {"Demolition Worker", "Wreck & Build Co.", "D", 0xFFB300, VehicleKind::Bulldozer, std::nullopt,
     "Four buildings that have to go. The dozer's all yours. Knock them down (the crews rebuild them later).",
     {"Cone Placer", "Wrecker", "Wall Puncher", "Demolition Expert", "Controlled Chaos", "Minister of Rubble"},
     {9, 2, 0, 0, true}},
    {"Airline Pilot", "Dorvel Air Crew Room", "A", 0x29B6F6, VehicleKind::WashingMachine,
     glm::vec3(0.95f, 0.96f, 0.98f),
     "Four flights between Dorvel International (the island's little airport) and Dorvel Intercontinental, out in "
     "the strait. Land on the runway and stop: the softer the landing, the bigger the tip.",
     {"Paper Plane Folder", "Co-Pilot (Unpaid)", "First Officer", "Captain", "Senior Captain",
      "Chief Pilot, Dorvel Air"},
     {10, 2, 2, 1, false}},
    {"Road Crew", "Council Roads Depot", "R", 0xFF6D00, VehicleKind::PickupTruck, glm::vec3(1.0f, 0.5f, 0.08f),
     "Four holes in the island's roads. Drive there, get out and stand in the hole: you'll shovel it full. The "
     "council thanks you, and asks no questions about who made them.",
     {"Cone Carrier", "Shovel Operator", "Pothole Whisperer", "Asphalt Artist", "Crater Commissioner",
      "Minister of Holes"},
     {9, 0, 0, 0, true}},
}};

// The row of a career number, or none for a number that is no career (255 is clock-out).
const CareerRow* career_row(std::uint8_t career);
// 0xRRGGBB as sRGB with alpha 1.
glm::vec4 hex_colour(std::uint32_t rgb);
// A label's colour on a coloured element: the same hue, much darker.
glm::vec4 dark_shade(glm::vec4 colour);

// The rank (0..5) a career's count of completed call-outs gives: up on the 4th, 12th, 28th,
// 55th and 100th.
std::uint8_t rank_index(std::uint32_t completed);
// 1.5 × (1 + 0.15 r), in f32 as the pay tables were worked out.
float pay_multiplier(std::uint8_t rank);
// The bonus at the end of a full shift: floor(m × (40 + 15 r)).
std::int64_t shift_bonus(std::uint8_t rank);
// Whole dollars of an f32 sum, floored; NaN pays nothing.
std::int64_t whole_dollars(float amount);
// The career's counter of completed call-outs in the stats; the caller keeps it 0..10.
std::uint32_t& job_counter(economy::Stats& stats, std::uint8_t career);
std::uint32_t job_counter(const economy::Stats& stats, std::uint8_t career);
std::string_view career_name(std::uint8_t career);
std::string_view rank_title(std::uint8_t career, const economy::Stats& stats);

// One workplace as placed.
struct JobSite {
    glm::vec3 pad{0.0f};  // the clock-in pad, on the ground
    glm::vec3 vehicle_spot{0.0f};
    float vehicle_yaw = 0.0f;
    std::uint8_t career = 0;
};

// ---- the call-outs, one kind per career ----

struct Pickup {  // paramedic, taxi
    std::string destination;
    eng::Entity person;
    glm::vec3 drop_at{0.0f};
    std::uint32_t bumps = 0;
    float elapsed = 0.0f;
    float trip = 0.0f;
    bool aboard = false;
};
struct IceCream {
    std::uint64_t town = 0;
    std::uint32_t sold = 0;
    std::uint32_t quota = 3;
    float elapsed = 0.0f;
};
struct FireCall {
    glm::vec3 at{0.0f};
    float elapsed = 0.0f;
    bool seen_burning = false;
};
struct Pursuit {
    eng::Entity car;
    float tailed = 0.0f;
    float elapsed = 0.0f;
    bool protested = false;
};
struct BusStop {
    std::vector<eng::Entity> waiting;
    glm::vec3 stop{0.0f};
    float dwell = 0.0f;
    float elapsed = 0.0f;
};
struct Pizza {
    glm::vec3 door{0.0f};
    float limit = 0.0f;
    float elapsed = 0.0f;
};
struct Harvest {
    glm::vec3 field{0.0f};
    float harvested = 0.0f;
    float elapsed = 0.0f;
};
struct Demolish {
    eng::Entity building;
    std::uint64_t voxels_at_start = 0;
    float elapsed = 0.0f;
};
struct FlightLeg {
    std::uint64_t airport = 0;  // 0 the island strip, n the terminal runway n - 1
    float elapsed = 0.0f;
    std::uint32_t landings = 0;  // the flight's graded landings while still on the ground: older ones are not this leg's
    bool airborne = false;
};
struct Pothole {
    glm::vec3 at{0.0f};
    float radius = 0.0f;
    float depth = 0.0f;
    float elapsed = 0.0f;
    float shovel_timer = 0.0f;
    std::uint32_t shovels = 0;
    bool crater_found = false;
};

using CallOut = std::variant<Pickup, IceCream, FireCall, Pursuit, BusStop, Pizza, Harvest, Demolish, FlightLeg, Pothole>;

// Present exactly while the player is on shift.
struct Shift {
    std::optional<CallOut> call;
    bool task_live = false;  // the call-out has an entry in the task list, `task_id`
    std::uint32_t task_id = 0;
    eng::Entity vehicle;
    std::int64_t earned = 0;
    std::uint32_t calls = 0;  // finished this shift
    float next_call = 1.5f;   // s until the next dispatch
    bool boarded = false;     // the player was put in the work vehicle
    std::uint8_t career = 0;
};

struct Careers {
    std::vector<JobSite> sites;  // in career order; a workplace that found no room is missing
    std::optional<Shift> shift;
    std::uint64_t draws = 0;   // the seeded choices' counter
    float spawn_timer = 0.0f;  // s of play before the workplaces go up
    bool sites_built = false;  // the workplaces stand in the world
    bool sites_mapped = false;  // their map pins are made
};

// On a shift's vehicle; once the shift is over (`left`) it goes when nobody is near.
struct WorkVehicle {
    float idle = 0.0f;
    bool left = false;
};

// A workplace's clock-in pad.
struct Pad {
    std::uint8_t career = 0;
};

// A casualty or a taxi fare waiting by the road.
struct Patient {
    float talk_timer = 1.0f;
    bool fare = false;
    std::uint8_t state = 0;
};

// A traffic car told to speed for a pursuit.
struct Speeder {
    std::uint8_t state = 0;
};

// A passenger waiting at a bus stop.
struct Rider {
    std::uint8_t state = 0;
};

// The ON SHIFT chip and its text.
struct ShiftChip {};
struct ShiftText {};

// ---- map pins, shared by the workplaces, the homes for sale and the contract boards ----

struct PinLook {
    float side = 14.0f;  // px
    eng::ui::BorderRadius corners;
    glm::vec4 background{1.0f};  // sRGB
    glm::vec4 border{1.0f};
    std::string letter;
    glm::vec4 letter_colour{1.0f};
};

// A pin centred on `at` under the map picture `map`, named `label` for the map's tooltip and
// placed for the map region shown now; the map's region tracker moves it from then on.
eng::Entity spawn_map_pin(eng::Commands& commands, eng::Entity map, glm::vec3 at, const PinLook& look,
                          std::string label);

std::string job_pin_label(const CareerRow& row);
PinLook job_pin_look(const CareerRow& row);

// Pins every workplace on the map once, as soon as the workplaces stand and the map exists.
void add_job_pins(eng::ResMut<Careers> careers, eng::Query<eng::Entity, eng::With<hud::Minimap>> maps,
                  eng::Commands commands);

// ---- the shifts' searches ----

// The first crater, in list order, between 120 m (included) and 900 m from the player that
// `needs_filling` accepts. The predicate is asked only about craters in range.
template <typename NeedsFilling>
std::optional<terrain::Crater> find_pothole_job(std::span<const terrain::Crater> craters, glm::vec3 player,
                                                NeedsFilling&& needs_filling) {
    for (const terrain::Crater& crater : craters) {
        const float d = glm::distance(crater.centre, player);
        if (d >= 120.0f && d < 900.0f && needs_filling(crater)) return crater;
    }
    return std::nullopt;
}

// The towns whose centre lies 200 m (included) to 1800 m from the point in the ground plane,
// in increasing index order, without `skip`.
std::vector<std::size_t> towns_in_reach(const worldgen::IslandLayout& layout, glm::vec3 point,
                                        std::optional<std::size_t> skip);

// A building worth knocking down.
struct DemolitionCandidate {
    eng::Entity entity;
    std::uint64_t cells = 0;  // solid ones
    glm::vec3 position{0.0f};
    std::string name;
};

// One voxel body judged: a regular building 150 m (included) to 800 m away with 150 to 39999
// solid cells.
std::optional<DemolitionCandidate> as_demolition_candidate(eng::Entity entity, const voxel::VoxelBody& body,
                                                           const eng::GlobalTransform& at, glm::vec3 player);

// The next candidate from `it` on (items of entity, body and transform, as a query yields
// them), leaving `it` past it; none at the end.
template <typename It, typename End>
std::optional<DemolitionCandidate> demolition_candidate(It& it, const End& end, glm::vec3 player) {
    for (; it != end; ++it) {
        auto&& [entity, body, at] = *it;
        if (auto found = as_demolition_candidate(entity, body, at, player)) {
            ++it;
            return found;
        }
    }
    return std::nullopt;
}

// `count` passengers in a line along the road at a stop, facing the road; their entities are
// appended to `out` in spawn order. `side` points away from the road, `along` is its
// direction (any length).
void spawn_riders(glm::vec3 stop, glm::vec3 side, glm::vec3 along, std::size_t count, eng::Commands& commands,
                  const characters::CharacterAssets& assets, std::uint64_t& rng, std::vector<eng::Entity>& out);

// Builds the ON SHIFT chip, hidden and empty, under the HUD's root `anchor`.
void build_added_ui(eng::Commands& commands, eng::Entity anchor);

// ---- the workplaces ----

// A box centred here (2 × 1.5 × 2 m half sizes) meets something that is not the ground.
using RoomCheck = std::function<bool(glm::vec3 centre)>;

struct PlacedSite {
    JobSite site;
    glm::vec2 out{0.0f, 1.0f};  // from the road (or runway) toward the pad, unit
};

struct SitePlan {
    std::vector<PlacedSite> placed;   // in career order, with gaps
    std::vector<std::uint8_t> missing;  // careers that found no room
    std::array<std::uint32_t, kCareerCount> attempts{};  // road attempts made per career
};

// Where the eleven workplaces go in this world: the same seed, the same spots.
SitePlan plan_job_sites(const worldgen::IslandLayout& layout, const RoomCheck& blocked);
// The signpost: two posts, the board in the career's colour with its stripe and emblem.
meshgen::MeshBuilder sign_mesh(std::uint8_t career);

// Spawns the signs and pads of the plan for this world and lists the workplaces in `careers`.
void put_up_job_sites(eng::Commands& commands, const worldgen::IslandLayout& world, const RoomCheck& blocked,
                      Careers& careers, eng::Assets<eng::Mesh>& meshes, eng::Assets<eng::StandardMaterial>& materials);

void place_job_sites(eng::Commands commands, eng::Res<eng::Time> time,
                     std::optional<eng::Res<worldgen::IslandLayout>> layout,
                     std::optional<eng::Res<worldgen::PristineCells>> pristine, eng::ResMut<Careers> careers,
                     std::optional<eng::Res<eng::PhysicsWorld>> physics, site_search::Ground ground,
                     site_search::Furniture furniture, site_search::Trunks trunks,
                     std::optional<eng::ResMut<site_search::KeptStanding>> kept, site_search::Bodies bodies,
                     eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                     eng::ResMut<eng::Assets<eng::StandardMaterial>> materials);

// ---- clocking in and out ----

inline constexpr float kPadReachOnFoot = 3.0f, kPadReachInVehicle = 7.0f;
// A pad is a place to use G at, within the reach on foot (in a vehicle, from the vehicle).
inline constexpr common::UsePlace kPadUse{kPadReachOnFoot, "clock-in pad"};

// The first site whose pad lies closer than the reach.
std::optional<std::size_t> pad_in_reach(std::span<const JobSite> sites, glm::vec3 player, bool in_vehicle);

struct VehicleSpot {
    glm::vec3 at{0.0f};
    float yaw = 0.0f;
};
// Where a shift asked for from afar brings its vehicle: the nearest road's right-hand lane,
// else the player's right; the pilot's plane always comes out at the crew room.
VehicleSpot request_spot(const worldgen::IslandLayout& layout, glm::vec3 player, glm::vec3 facing,
                         std::uint8_t career, std::span<const JobSite> sites);

// Ends the shift, if any: its vehicle (if `exists` says it is still there) is left for the
// clean-up, the fire brigade goes back on call, and `text` is shown.
void end_shift(eng::Commands& commands, Careers& careers, fires::Fires& fires,
               eng::MessageWriter<common::Notify>& notices, std::string text,
               const std::function<bool(eng::Entity)>& exists);

using VehicleQuery = eng::Query<eng::Entity, eng::Mut<vehicles::Vehicle>>;

// Where G would clock in or out at this press (in `common::UseOffer`), from the car out to the
// reach in a vehicle; a job asked for from the jobs screen in the same frame is not foreseen.
void offer_pad(eng::Res<common::UiFocus> focus, eng::Res<player::PlayerState> state, eng::Res<Careers> careers,
               eng::Query<eng::Entity, eng::With<vehicles::Vehicle>> cars, eng::Query<const eng::GlobalTransform&> placed,
               common::OfferedPlaces offered);
void clock_in_out(eng::Commands commands, eng::ResMut<eng::ButtonInput<eng::KeyCode>> keys,
                  eng::Res<common::UiFocus> focus, eng::ResMut<player::PlayerState> state,
                  eng::ResMut<camera::CamRig> rig, eng::ResMut<Careers> careers, eng::ResMut<fires::Fires> fires,
                  VehicleQuery cars, eng::Query<const eng::GlobalTransform&> placed, common::UsePlaces uses,
                  eng::Res<vehicles::VehicleModelCache> models, eng::ResMut<eng::Assets<eng::Mesh>> meshes,
                  eng::ResMut<eng::Assets<eng::StandardMaterial>> materials, eng::Res<economy::Stats> stats,
                  eng::MessageWriter<common::Notify> notices, eng::MessageWriter<common::PlaySfx> sounds,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::MessageReader<JobRequest> requests,
                  eng::Res<worldgen::IslandLayout> layout);

// ---- dispatch ----

// The careers' seeded stream for one frame.
std::uint64_t dispatch_seed(std::uint64_t draws, std::uint64_t world_seed);

// Posts a call-out as a "Job" entry (the list's one room rule) and answers its id.
std::uint32_t post_job_task(tasks::Tasks& list, eng::Commands& commands, std::string title, std::string detail,
                            std::int64_t reward, glm::vec3 target, float radius, float goal);

// A spot beside a road whose point lies `min` (included) to `max` from (x, z) in the ground
// plane: off bridges, tunnels and their portals, other roads and the sea.
std::optional<glm::vec3> roadside_spot(const worldgen::IslandLayout& layout, SplitMix64& rng, float x, float z,
                                       float min, float max);

// A traffic car a pursuit may pick: driven by traffic, whole, no police car, its driver aboard,
// 120 m (included) to 520 m away.
bool speeder_candidate(const vehicles::Vehicle& car, const npc::TrafficAi& ai, float distance);

using TrafficQuery = eng::Query<eng::Entity, const vehicles::Vehicle&, eng::Mut<npc::TrafficAi>, const eng::GlobalTransform&,
                                eng::Without<Speeder>, eng::Without<chase::Chaser>>;

// ---- the places' call-outs ----

struct TreeSpot {
    eng::Entity tree;
    glm::vec3 at{0.0f};
};
// The standing tree under 30 m (flat) from the spot that is nearest in 3D; the first keeps a tie.
template <typename Trees>
std::optional<TreeSpot> tree_near(Trees& trees, glm::vec3 spot) {
    std::optional<TreeSpot> best;
    float best_d = 0.0f;
    for (auto&& [e, tree, at] : trees) {
        if (tree.fallen) continue;
        const glm::vec3 p = at.translation();
        if (!(glm::distance(glm::vec2(p.x, p.z), glm::vec2(spot.x, spot.z)) < 30.0f)) continue;
        const float d = glm::distance(p, spot);
        if (!best || d < best_d) {
            best = TreeSpot{e, p};
            best_d = d;
        }
    }
    return best;
}

struct NearestRoad {
    std::size_t road = 0;
    float s = 0.0f;
};
// The road nearest to (x, z) in the ground plane, the earlier on a tie, and where along it.
std::optional<NearestRoad> nearest_road(std::span<const worldgen::Road> roads, float x, float z);
// The road's point at s, moved toward (x, z) by its half width + 2.5, on the ground.
glm::vec3 door_spot(float x, float z, const worldgen::IslandLayout& layout, const worldgen::Road& road, float s);
// The runway (the island strip first, then the terminal runways) farthest from (x, z); the
// later wins a tie.
std::optional<std::pair<std::size_t, worldgen::Footprint>> farthest_runway(const worldgen::IslandLayout& layout,
                                                                          float x, float z);
// A point on a road's centre line 150 m (included) to 650 m from the player for a new hole.
std::optional<glm::vec3> road_spot_for_hole(const worldgen::IslandLayout& layout, SplitMix64& rng, glm::vec3 player);

using TreeQuery = eng::Query<eng::Entity, const props::Tree&, const eng::GlobalTransform&>;
using BodyQuery = eng::Query<eng::Entity, const voxel::VoxelBody&, const eng::GlobalTransform&>;

void dispatch_call_out(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                       eng::Res<player::PlayerState> state, eng::Res<characters::CharacterAssets> assets,
                       eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list, eng::ResMut<fires::Fires> fires,
                       eng::ResMut<economy::Stats> stats, eng::Query<const eng::GlobalTransform&> placed,
                       TrafficQuery traffic, eng::Query<const vehicles::Vehicle&> vehicles_alive,
                       eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                       eng::MessageWriter<economy::Earn> earnings, eng::MessageWriter<feedback::Stamp> stamps,
                       TreeQuery trees, BodyQuery buildings, eng::ResMut<mending::Mending> mending,
                       eng::Res<terrain::TerrainEdits> edits, eng::MessageWriter<terrain::DeformTerrain> digs);

// ---- finishing a call-out ----

inline constexpr std::uint8_t kSucceeded = 1;

// Closes the shift's call-out once: a success completes its entry with `pay`, counts toward
// the career's rank and may promote; a failure drops the entry. Either way the call counts.
void finish_call_out(tasks::Tasks& list, eng::Commands& commands, Shift& shift, economy::Stats& stats,
                     std::uint8_t outcome, std::int64_t pay, eng::MessageWriter<feedback::Stamp>& stamps,
                     eng::MessageWriter<common::Notify>& notices);

// ---- following the call-outs ----

enum class Outcome : std::uint8_t { Running, Succeeded, Failed };

struct Step {
    Outcome outcome = Outcome::Running;
    std::int64_t pay = 0;
};

// What following a call-out tells the player and does to the world this frame, kept so that
// the rules stay plain functions; the follower sends it on.
struct FollowOut {
    std::vector<std::string> notices;  // kind 2
    std::vector<std::string> stamps;   // in the career's colour
    std::vector<npc::Say> says;
    std::vector<common::PlaySfx> sounds;
    std::vector<eng::Entity> despawn;
    void clear() {
        notices.clear();
        stamps.clear();
        says.clear();
        sounds.clear();
        despawn.clear();
    }
};

// The frame's facts about the work vehicle, for the five kinds judged by it.
struct VehicleFacts {
    float dt = 0.0f;
    float m = 1.5f;  // the rank's pay multiplier
    bool in_vehicle = false;
    glm::vec3 at{0.0f};
    float speed = 0.0f;
    eng::Entity vehicle;
    float speech = 0.0f;            // the vehicle's speech height
    std::uint64_t voxels_left = 0;  // the building's solid cells now; 0 once it is gone
    std::optional<std::string_view> grade;  // the last landing's
};

// Whole dollars of a pay, truncated; NaN pays nothing.
std::int64_t truncated_pay(float amount);

// One frame of a bus, pizza, harvest, demolition or flight call-out; `entry` is its task-list
// entry while it has one. Other kinds keep running untouched.
Step progress_vehicle_call_out(CallOut& call, const worldgen::IslandLayout& layout, tasks::Task* entry,
                               const VehicleFacts& facts, FollowOut& out);

// The hint of a call-out kind, or none where the kind gives none now.
std::optional<std::string_view> hint_for(const CallOut& call, bool in_work_vehicle, float speed);

// The fire's ending once nothing burns near it: the pay and the stamp, or the barbecue notice.
struct FireEnding {
    std::int64_t pay = 0;
    std::string stamp;   // empty: none
    std::string notice;  // empty: none
};
FireEnding fire_out(bool seen_burning, std::size_t lost, float m);

// Between frames.
struct FollowClock {
    float bump_cooldown = 0.0f;
    float in_zone = 0.0f;
    float hint_cooldown = 0.0f;
    float vehicle_missing = 0.0f;
    std::vector<glm::vec3> sales;  // this frame's ice cream sales
    FollowOut out;
};

using FollowVehicles =
    eng::Query<eng::Entity, const vehicles::Vehicle&, const eng::GlobalTransform&, const eng::LinearVelocity&>;
using FollowPeople = eng::Query<eng::Entity, const eng::GlobalTransform&, eng::With<characters::Ragdoll>,
                                eng::With<characters::Character>, eng::Without<Patient>>;
using FollowPatients =
    eng::Query<eng::Entity, eng::Mut<Patient>, eng::Mut<characters::Character>, const eng::GlobalTransform&>;

void follow_call_out(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<worldgen::IslandLayout> layout,
                     eng::Res<player::PlayerState> state, eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list,
                     eng::ResMut<fires::Fires> fires, eng::ResMut<economy::Stats> stats,
                     eng::MessageReader<economy::Earn> earnings, eng::MessageReader<vehicles::VehicleImpact> impacts,
                     eng::MessageWriter<common::Notify> notices, eng::MessageWriter<npc::Say> says,
                     eng::MessageWriter<feedback::Stamp> stamps, eng::MessageWriter<common::PlaySfx> sounds,
                     FollowVehicles cars, FollowPeople fallen, FollowPatients patients,
                     eng::Query<eng::Mut<npc::TrafficAi>> traffic,
                     eng::Query<const eng::GlobalTransform&, eng::With<fires::Burning>> burning,
                     eng::Query<const eng::GlobalTransform&, eng::With<fires::Charred>> charred,
                     eng::Query<const voxel::VoxelBody&> bodies, eng::Query<const eng::GlobalTransform&> placed,
                     std::optional<eng::Res<flight::Flight>> flight, eng::Local<FollowClock> clock);

// ---- the road crew ----

// Drops a claim that no longer names the shift's pothole; true when it dropped one.
bool keep_claim(std::optional<terrain::Crater>& claimed, const std::optional<Shift>& shift);

// One frame of a pothole: `listed` says the crater is in the list now, `player` is the
// character's position while on foot (none in a vehicle or without a body).
struct PotholeStep {
    Step step;
    bool load = false;  // one more load shovelled: fill a sixth
    std::string stamp;
    std::string notice;
};
PotholeStep advance_pothole(Pothole& hole, float dt, bool listed, std::optional<glm::vec3> player, float m);

void road_crew_shift(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                     eng::ResMut<Careers> careers, eng::ResMut<tasks::Tasks> list, eng::ResMut<economy::Stats> stats,
                     eng::ResMut<mending::Mending> mending, eng::Res<terrain::TerrainEdits> edits,
                     eng::Query<const eng::GlobalTransform&> placed, eng::Query<eng::Mut<characters::Character>> bodies,
                     eng::MessageWriter<mending::FillCrater> fills, eng::MessageWriter<feedback::Stamp> stamps,
                     eng::MessageWriter<common::Notify> notices);

// ---- the shift's looks ----

// "ON SHIFT  Paramedic  call 1/4  $0  (Trainee Bandage Holder)", into `out`.
void chip_text(std::string& out, const Shift& shift, const economy::Stats& stats);

void clear_left_work_vehicles(eng::Commands commands, eng::Res<eng::Time> time, eng::Res<player::PlayerState> state,
                              eng::Query<eng::Entity, WorkVehicle&, const eng::GlobalTransform&> vehicles,
                              eng::Query<const eng::GlobalTransform&> placed,
                              eng::MessageWriter<common::SpawnFx> effects);
void on_hud_column_added(eng::Commands commands, eng::Query<eng::Entity, eng::Added<hud::HudColumn>> columns);
void show_shift_chip(eng::Res<Careers> careers, eng::Res<economy::Stats> stats,
                     eng::Query<eng::Mut<eng::ui::Node>, eng::With<ShiftChip>> chips,
                     eng::Query<eng::Mut<eng::ui::Text>, eng::Mut<eng::ui::TextColor>, eng::With<ShiftText>> texts,
                     eng::Local<std::string> scratch);
void wear_uniform(eng::Res<Careers> careers, eng::Res<economy::Stats> stats,
                  eng::ResMut<characters::CharacterAssets> assets, eng::ResMut<wardrobe::LookDirty> dirty,
                  eng::MessageWriter<feedback::Stamp> stamps, eng::Local<std::optional<std::uint8_t>> last);

struct CareersPlugin {
    void build(eng::App& app) const;
};

}  // namespace careers
