#pragma once
// The task list: the short list of small paid jobs on screen, the rules every poster follows, and
// the plugin that offers, counts, pays and skips them, with their beams and crates.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/app.h"
#include "engine/asset.h"
#include "engine/ecs.h"
#include "engine/render.h"

namespace tasks {

// Codes 0..5 are all one kind, mining, with the material as the code; 11 is never offered and mines
// a material that never occurs.
enum class TaskKind : std::uint8_t {
    Mine = 0,
    EnterVehicle = 6,
    SpeedTest = 7,
    Airtime = 8,
    FellTrees = 9,
    Demolition = 10,
    Delivery = 12,
    Visit = 13,
    FuelPump = 14,
    LaunchCow = 15,
    Flip = 16,
    Swim = 17,
    Explosions = 18,
    Place = 19,
    Crash = 20,
    LoseParts = 21,
    TrafficJam = 22,
    Drive = 23,
    Wreck = 24,
    Glitches = 25,
    RagdollFlight = 26,
    Fare = 27,
    Errand = 28,
    Job = 29,
    WantedStars = 30,
};

inline constexpr std::uint8_t code(TaskKind k) { return static_cast<std::uint8_t>(k); }
inline constexpr bool is_mine(std::uint8_t kind) { return kind <= 5 || kind == 11; }
// Fares, errands and career jobs: their posters move their progress.
inline constexpr bool posted_kind(std::uint8_t kind) { return kind >= 27 && kind <= 29; }

struct Task {
    std::string title;                // short name in the list
    std::string description;          // one-line instruction
    std::string label;                // the target place's name; empty when there is none
    std::optional<glm::vec3> target;  // x, z on the map, y the ground there
    std::int64_t reward = 100;        // dollars on completion; 0 once cancelled
    std::optional<eng::Entity> crate;
    std::optional<eng::Entity> beam;
    std::optional<eng::Entity> giver;  // who asked for it, when somebody did
    std::uint32_t id = 0;
    float progress = 0.0f;  // in the kind's unit
    float goal = 1.0f;
    float radius = 12.0f;  // m that count as at the target
    float timer = 0.0f;    // s left on screen once completed
    bool done = false;     // completed or cancelled
    std::uint8_t kind = 0;
};

struct Tasks {
    std::vector<Task> tasks;                // oldest first
    std::optional<std::uint32_t> guided;    // the task the guide arrow points at
    std::optional<std::uint32_t> contract;  // the running contract's task; outside the limit
    std::uint64_t seed = 0;
    std::uint32_t next_id = 0;  // wraps; also counts the offers and posts made
    float offer_timer = 0.0f;   // s; may run negative
    std::uint64_t finished = 0;
    // Tasks the save had completed when play began: the starters go in order, so that many
    // of them were had in earlier runs and are not offered again.
    std::uint32_t done_before = 0;

    // Room for the offered, the finished still shown and a contract's: offers in play ask for
    // memory only for their texts.
    Tasks() { tasks.reserve(8); }
};

// The crate's and the beam's looks, made once at start-up.
struct TaskMeshes {
    eng::Handle<eng::Mesh> crate_mesh;
    eng::Handle<eng::StandardMaterial> crate_material;
    eng::Handle<eng::Mesh> beam_mesh;
    eng::Handle<eng::StandardMaterial> beam_material;
};

// The beam of light over a task's target; the id is its task's.
struct Beam {
    std::uint32_t task = 0;
};

// A delivery's crate.
struct Cargo {};

// Whether a poster's search for room passes over the posted kinds (fares, errands, jobs); the world
// events consider every kind.
enum class Room : std::uint8_t { AnyKind, SparePosted };

// Under 30 % of the way (a NaN share is not).
bool barely_started(const Task& task);

// Posts `task` with the next id and answers the id. A list of four or more first drops its first
// open, barely started task (with its crate and beam); the progress, timer and done state start
// afresh and the crate and beam are the list's to make.
std::uint32_t post_task(Tasks& list, Task task, eng::Commands& commands, Room room = Room::SparePosted);

// Takes an open task off the list by id, with its crate and beam; false when there is none.
bool remove_task(Tasks& list, std::uint32_t id, eng::Commands& commands);

struct TasksPlugin {
    void build(eng::App& app) const;
};

}  // namespace tasks
