#pragma once
// The guide's one choice of the current objective, shared by the HUD, the guide chevrons
// and the satnav so that they always agree. Apart from the chevrons' module so that the
// HUD can read it.
#include <string_view>

#include <glm/glm.hpp>

#include "tasks/tasks.h"

namespace guide {

// The guided task when it is still open, else the nearest open task of the kinds that ask
// to be done first (fares and the like, 27 and 29), else the nearest open task; of equally
// near tasks the earliest wins. Only tasks with a place count, and a "Crate" is never
// chosen by distance.
inline const tasks::Task* pick_target(const tasks::Tasks& list, glm::vec3 from) {
    if (list.guided)
        for (const tasks::Task& t : list.tasks)
            if (t.id == *list.guided && !t.done && t.target) return &t;
    auto open = [](const tasks::Task& t) { return !t.done && t.target && std::string_view(t.title) != "Crate"; };
    auto nearest = [&](auto&& wanted) -> const tasks::Task* {
        const tasks::Task* best = nullptr;
        float best_d = 0.0f;
        for (const tasks::Task& t : list.tasks) {
            if (!open(t) || !wanted(t)) continue;
            const float d = glm::length(*t.target - from);
            if (!best || d < best_d) {
                best = &t;
                best_d = d;
            }
        }
        return best;
    };
    if (const tasks::Task* t = nearest([](const tasks::Task& t) { return t.kind == 27 || t.kind == 29; })) return t;
    return nearest([](const tasks::Task&) { return true; });
}

}  // namespace guide
