#pragma once
// The task list's rules as plain functions: the starters, the random catalogue, what each happening
// and each frame of driving does to a task. The systems in systems.h apply them.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "common/common.h"
#include "tasks/tasks.h"
#include "worldgen/layout.h"

namespace tasks {

inline constexpr float kFirstOffer = 1.0f;       // s after play begins
inline constexpr float kOfferGap = 1.5f;         // s between offers
inline constexpr float kAfterCompletion = 2.5f;  // s from a completion to the next offer
inline constexpr float kAfterSkip = 0.2f;
inline constexpr float kShownDone = 3.0f;  // s a finished task stays listed
inline constexpr std::size_t kMaxOffered = 3;
inline constexpr std::uint32_t kStarters = 3;
inline constexpr std::int64_t kSkipCost = 25;
inline constexpr std::string_view kCargoLost = "The cargo has left this plane of existence. Task cancelled.";

// The three starter tasks, by offer number 0..2; none past them.
std::optional<Task> starter_task(std::uint32_t n);

// The generator's start: the first draw is the output for this state plus two steps.
std::uint64_t offer_seed(std::uint64_t world_seed, std::uint32_t n, std::uint64_t xp);

struct OfferContext {
    const worldgen::IslandLayout* layout = nullptr;
    std::span<const Task> listed;
    glm::vec3 player{0.0f};
    std::uint64_t seed = 0;
    std::uint64_t xp = 0;
    std::uint64_t rank = 0;
    std::uint32_t n = 0;           // the offer number
    std::uint32_t tasks_done = 0;  // completed ever, from the save
    std::uint32_t done_before = 0;  // of those, completed in earlier runs
};

struct Offer {
    Task task;
    std::optional<glm::vec3> crate_at;  // where a delivery's crate drops from
};

// A task drawn from the catalogue for the context (never a starter).
Offer random_task(const OfferContext& context);
// The offer `context.n` makes: a starter while fewer than three were ever completed, else random.
Offer offer_for(const OfferContext& context);

// One happening's effect on an open task.
void apply_event(Task& task, const common::GameEvent& event, bool in_vehicle);

// What the player's vehicle did this frame.
struct Driving {
    glm::vec3 player{0.0f};  // vehicle or body
    float speed = 0.0f;      // m/s along the heading, signed
    bool in_vehicle = false;
    bool counts_distance = true;  // false for the winged one in the air
};

// A frame's tracking of an open task of one of the tracked kinds (not the crate's).
void track_task(Task& task, const Driving& driving, float dt);

// Horizontal distance.
float flat_distance(glm::vec3 a, glm::vec3 b);

}  // namespace tasks
