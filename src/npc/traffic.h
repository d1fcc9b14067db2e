#pragma once
// Traffic: the shared director, the components of every vehicle the traffic driver steers,
// the road-end nodes the driver turns at, and the rules other modules call.
#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "characters/characters.h"
#include "engine/app.h"
#include "engine/ecs.h"
#include "engine/physics.h"
#include "engine/transform.h"
#include "noise/noise.h"
#include "sky/sky.h"
#include "vehicles/spawn.h"
#include "vehicles/vehicle.h"
#include "worldgen/layout.h"

namespace npc {

// Shared by every NPC system for the whole run; not saved. The counters wrap.
struct NpcDirector {
    std::uint64_t traffic_target = 20;  // vehicles wanted at traffic level 1.0
    std::uint64_t ped_cap = 40;
    std::uint64_t spawn_counter = 1;  // +1 before each use: a fresh seed
    float traffic_spawn_timer = 0.0f;
    float ped_spawn_timer = 0.0f;
    float report_timer = 0.0f;
    float event_boost = 0.0f;  // s; while above 0 the roads are busier
    std::uint32_t overtakes = 0;
    std::uint32_t detours_found = 0;
    std::uint32_t chats = 0;
    std::uint32_t traffic_removed = 0;
};

// On every person who walks the streets on their own, whoever spawned them.
struct Pedestrian {
    glm::vec2 home{0.0f};    // centre of the area roamed (x, z)
    glm::vec2 target{0.0f};  // where it walks now (x, z)
    float roam_radius = 0.0f;
    float wander_timer = 0.0f;     // s until a new target
    float dodge_timer = 0.0f;      // s of hurrying or fleeing left; never below 0
    float remark_cooldown = 0.0f;  // s until it may speak to the player again
    float knock_cooldown = 0.0f;   // s during which it is not thrown again
};

// On every vehicle the traffic driver steers.
struct TrafficAi {
    std::uint64_t road = 0;  // index into the layout's roads
    characters::Look driver_look;
    float along = 0.0f;      // m along the road's centre line
    float direction = 1.0f;  // +1 in the road's point order, -1 against it
    float cruise_speed = 0.0f;
    float wait_time = 0.0f;
    float honk_cooldown = 0.0f;
    float reverse_timer = 0.0f;
    float hurry_timer = 0.0f;
    float pull_over_timer = 0.0f;
    bool abandoned = false;  // the driver has left; never cleared
    bool halted = false;     // stopped for good by whoever took the wheel away; the driver leaves it standing
};

// On the traffic's own cars. Far from the camera and out of its sight they drive along
// their lane without a physics body (`KinematicTraffic`), and take one back as they come
// near; cars other modules make or take over always keep theirs.
struct TrafficCar {
    float body_time = 0.0f;  // s since it last took a body
    bool fresh = true;       // spawned this frame: it may start without a body
};

// While a traffic car drives without a body: the collider it takes back, and the motion that
// stands in for the physics'. The driver still writes its controls; these follow them.
struct KinematicTraffic {
    std::optional<eng::Collider> collider;
    float speed = 0.0f;        // m/s along the heading, + forward
    float yaw = 0.0f;          // rad about +Y; 0 faces -Z
    float yaw_rate = 0.0f;     // rad/s
    // Near the body range it looks along the stretch of lane it is about to drive, now and
    // then: what stands in the way there that its driver does not keep track of, and where its
    // root would touch it. It stops short of that point.
    std::optional<eng::Entity> obstacle;
    glm::vec3 stop_at{0.0f};
    float look_timer = 0.0f;  // s until the next look
    // The box around its collision boxes, in its own frame, that the looks sweep; set at the first.
    std::optional<vehicles::CollisionBounds> look_box;
};

// How a car stands on its wheels at rest on level ground: its root's height above the
// ground and its pitch (rad, nose up), the wheels' compressions written into `vehicle`.
struct RestPose {
    float height = 0.0f;
    float pitch = 0.0f;
};
RestPose rest_on_wheels(vehicles::Vehicle& vehicle, float forward_speed);

// What the block is about (`DriveState::block_reason`).
inline constexpr std::uint8_t kBlockNone = 0;
inline constexpr std::uint8_t kBlockVehicle = 1;
inline constexpr std::uint8_t kBlockPerson = 2;
inline constexpr std::uint8_t kBlockObstacle = 3;

// The driver's working state, added the first time it sees a vehicle.
struct DriveState {
    std::optional<std::uint64_t> next_road;
    std::optional<eng::Entity> blocker;
    float lane_offset = 2.3f;  // m right of the centre line, in the direction of travel
    float overtake_timer = 0.0f;
    float queue_timer = 0.0f;
    float turn_timer = 0.0f;
    float stuck_timer = 0.0f;
    float checkpoint = 0.0f;  // `along` at the last progress check
    std::uint8_t block_reason = kBlockNone;
};

// Where the roads meet. Road ends are numbered road × 2 + end (0 the first point, 1 the
// last); ends whose points nearly touch form one node, named by the smallest end number in
// it, so an end alone is a node of its own: a dead end.
struct RoadNodes {
    std::vector<std::uint64_t> node;      // by end number
    std::vector<std::uint64_t> next_end;  // the next end of the same node, ascending, wrapping
};

// Ends within this much in the ground plane and in height share a node.
inline constexpr float kNodeReach = 4.0f;
inline constexpr float kNodeRise = 3.0f;

RoadNodes number_road_ends(const std::vector<worldgen::Road>& roads);
// How many road ends share their node with another end.
std::size_t shared_end_count(const RoadNodes& nodes);
// The node at a road's first (end 0) or last (end 1) point; a road the numbering has not
// seen is its own dead end.
std::uint64_t node_of(const RoadNodes& nodes, std::uint64_t road, std::uint64_t end);

// A road whose first and last points are the same point: it has no ends.
bool is_closed_loop(const worldgen::Road& road);

// How busy the roads are, and what the HUD calls it.
struct TrafficLevel {
    float level = 1.0f;
    std::string_view label;
};

// The day's roll in [0, 1): the same seed and day always give the same day type.
float day_roll(std::uint64_t seed, std::uint32_t day);
// "JAM DAY", "SLEEPY DAY" or nothing; day 0 has no type.
std::string_view day_label(std::uint64_t seed, std::uint32_t day);
TrafficLevel traffic_level(const sky::TimeOfDay& clock, std::uint64_t seed, bool event_active);
// The label of a level: thresholds, not a blend.
std::string_view level_label(float level);

// Below this, an up axis (y of its unit length) lies on its side or on its roof.
inline constexpr float kUprightY = 0.4f;

// Adds to `out` the ids of what is out of action: anything of `placed` (items: entity and
// global transform) lying on its side or roof, and any traffic vehicle of `traffic` (items:
// entity, its `TrafficAi` and `vehicles::Vehicle`) whose driver has left or that is a wreck.
template <typename Placed, typename Traffic>
void collect_disabled_vehicles(std::unordered_set<std::uint64_t>& out, Placed& placed, Traffic& traffic) {
    placed.each([&](eng::Entity e, const eng::GlobalTransform& at) {
        // A squashed transform with no up axis at all counts as upright.
        if (glm::normalize(glm::vec3(at.m[1])).y < kUprightY) out.insert(e.bits());
    });
    traffic.each([&](eng::Entity e, const TrafficAi& ai, const vehicles::Vehicle& v) {
        if (ai.abandoned || v.wrecked) out.insert(e.bits());
    });
}

// A point uniformly in the disc, as (dx, dz); two draws.
glm::vec2 random_in_disc(SplitMix64& generator, float radius);

// Where the camera stands and looks (unit forward).
struct Viewer {
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, -1.0f};
};

// Far away, or outside the view cone; with no camera everything is out of view.
bool out_of_view(glm::vec3 point, const std::optional<Viewer>& viewer);

// Within this of the camera (or the player) a traffic car always has a body; within the
// second in the camera's sight. A car drops its body only beyond the third and well out of
// sight, and not before it has had it for `kBodyHold`.
inline constexpr float kBodyNear = 100.0f;
inline constexpr float kBodyInSight = 170.0f;
inline constexpr float kBodyDrop = 140.0f;
inline constexpr float kBodyHold = 3.0f;  // s
// A car without a body within this looks along its lane for what it would drive into, every
// `kLookPeriod`: so by the time it may come into view it has stopped short of it.
inline constexpr float kLookReach = kBodyInSight + 80.0f;
inline constexpr float kLookPeriod = 0.5f;  // s

// Where a traffic car stands in the camera's eyes: its distance from the nearer of camera
// and player, and whether it lies in (or near) the camera's cone.
struct Sighting {
    float distance = 0.0f;
    bool in_sight = false;   // inside the wide cone that calls for a body
    bool well_hidden = false;  // outside the cone by a margin, so that turning a little keeps it
};
Sighting sighting(glm::vec3 point, const std::optional<Viewer>& viewer, std::optional<glm::vec3> player);
// Whether a car without a body must take one, and whether one with a body may drop it.
bool needs_body(const Sighting& s);
bool may_drop_body(const Sighting& s);

// Hands a vehicle to the traffic driver: onto the nearest road without pavement, facing
// the way the vehicle does. The timers that belong to its old life are cleared either way.
void join_nearest_road(const worldgen::IslandLayout& layout, TrafficAi& ai, const eng::GlobalTransform& transform);

// Registers the traffic resources and systems on the NPC plugin's app.
void add_traffic(eng::App& app);

}  // namespace npc
