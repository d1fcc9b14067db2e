#pragma once
// The guide's one choice of the current objective, shared by the HUD, the guide arrow
// and the satnav so that they always agree.
#include <optional>
#include <string_view>

#include <glm/glm.hpp>

namespace guide {

// Reads any task list with `entries`, `pinned` and `pinned_id`, whose entries have
// `name`, an optional `position`, `id`, `done` and `kind`. Returns the pinned entry
// when it is still open, else the nearest open entry of the kinds that ask to be done
// first (fares and the like, 27 and 29), else the nearest open entry; of equally near
// entries the earliest wins. A "Crate" is never chosen by distance.
template <typename Tasks>
auto pick_target(const Tasks& tasks, glm::vec3 from) -> const typename decltype(tasks.entries)::value_type* {
    using Entry = typename decltype(tasks.entries)::value_type;
    if (tasks.pinned)
        for (const Entry& e : tasks.entries)
            if (e.id == tasks.pinned_id && !e.done && e.position) return &e;
    auto open = [](const Entry& e) { return !e.done && e.position && std::string_view(e.name) != "Crate"; };
    auto nearest = [&](auto&& wanted) -> const Entry* {
        const Entry* best = nullptr;
        float best_d = 0.0f;
        for (const Entry& e : tasks.entries) {
            if (!open(e) || !wanted(e)) continue;
            const float d = glm::length(glm::vec3(*e.position) - from);
            if (!best || d < best_d) {
                best = &e;
                best_d = d;
            }
        }
        return best;
    };
    if (const Entry* e = nearest([](const Entry& e) { return e.kind == 27 || e.kind == 29; })) return e;
    return nearest([](const Entry&) { return true; });
}

}  // namespace guide
