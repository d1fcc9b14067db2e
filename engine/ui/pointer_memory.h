#pragma once
// For the pointer's pass: what its last full pick read, so a frame that changed none of it
// leaves every hover and press as it stands without picking again.
#include "engine/ui/nodes.h"

#include <optional>
#include <vector>

namespace eng::ui {

struct PointerMemory {
    bool valid = false;
    Tick seen = 0;  // the last full pass's own tick: what changed after it is newer
    std::optional<glm::vec2> cursor;
    bool held = false, just_pressed = false;
    struct Kept {
        Entity e;
        bool alive;
        TableId table;  // where it stood: a component it gained or lost moved it
    };
    // The nodes that had the pointer in their box, and every entity their visibility and the
    // picked nodes' buttons were looked up on.
    std::vector<Kept> under, climbed;
};

// update_interactions, unless nothing the last full pass (kept in `memory`) read has changed
// and the pointer and button are as they were: then a pass would write nothing. `tick` is
// this pass's own: what comes after it counts as changed next time. True when it picked.
bool update_interactions_kept(World& w, std::optional<glm::vec2> cursor, bool held, bool just_pressed,
                              PickScratch& scratch, PointerMemory& memory, Tick tick);

}  // namespace eng::ui
