#pragma once
// How many interface nodes a world holds: what a menu page's rebuild spawned.
#include <cstddef>

#include "engine/ecs.h"
#include "engine/ui.h"

namespace bench {

inline std::size_t count_nodes(eng::World& w) {
    std::size_t n = 0;
    w.query<const eng::ui::Node&>().each([&](const eng::ui::Node&) { ++n; });
    return n;
}

}  // namespace bench
