#pragma once
// The task list: the short list of small paid jobs on screen. The list itself and its rules
// come with the tasks module's systems; until then other modules post into these records.
#include <glm/glm.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/ecs.h"

namespace tasks {

struct Task {
    std::string title;        // short name in the list
    std::string description;  // one-line instruction
    std::string label;        // the target place's name; empty when there is none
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
    std::vector<Task> tasks;  // oldest first
    std::optional<std::uint32_t> guided;    // the task the guide arrow points at
    std::optional<std::uint32_t> contract;  // the running contract's task; outside the limit
    std::uint64_t seed = 0;
    std::uint32_t next_id = 0;  // wraps
    float offer_timer = 0.0f;   // s; may run negative
    std::uint64_t finished = 0;
};

}  // namespace tasks
