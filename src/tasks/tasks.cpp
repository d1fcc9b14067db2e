#include "tasks/tasks.h"

#include <algorithm>

#include "common/common.h"
#include "tasks/systems.h"

namespace tasks {
namespace {

constexpr std::size_t kRoomAt = 4;  // a list this long makes room before a post

void tasks_despawn_things(const Task& t, eng::Commands& commands) {
    if (t.crate) commands.entity(*t.crate).despawn();
    if (t.beam) commands.entity(*t.beam).despawn();
}

}  // namespace

bool barely_started(const Task& task) {
    const float share = std::clamp(task.progress / std::max(task.goal, 0.0001f), 0.0f, 1.0f);
    return share < 0.3f;
}

std::uint32_t post_task(Tasks& list, Task task, eng::Commands& commands, Room room) {
    std::vector<Task>& tasks = list.tasks;
    if (tasks.size() >= kRoomAt) {
        const auto spare = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) {
            return !t.done && barely_started(t) && !(room == Room::SparePosted && posted_kind(t.kind));
        });
        if (spare != tasks.end()) {
            tasks_despawn_things(*spare, commands);
            tasks.erase(spare);
        }
    }
    task.id = list.next_id++;
    task.progress = 0.0f;
    task.timer = 0.0f;
    task.done = false;
    task.crate.reset();
    task.beam.reset();
    tasks.push_back(std::move(task));
    return tasks.back().id;
}

bool remove_task(Tasks& list, std::uint32_t id, eng::Commands& commands) {
    std::vector<Task>& tasks = list.tasks;
    const auto it = std::find_if(tasks.begin(), tasks.end(), [&](const Task& t) { return t.id == id && !t.done; });
    if (it == tasks.end()) return false;
    tasks_despawn_things(*it, commands);
    tasks.erase(it);
    return true;
}

void TasksPlugin::build(eng::App& app) const {
    app.init_resource<Tasks>()
        .add_systems(eng::Startup, eng::systems<build_task_meshes>())
        .add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<seed_tasks>())
        .add_systems(eng::Update,
                     eng::systems<read_task_events, track_tasks, finish_tasks, offer_task, skip_task, update_beams>()
                         .chain()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace tasks
