#pragma once
// The speech request. It stands on its own so that modules below the speech system (chatter,
// npc) can write one; the npc module registers and reads it.
#include <string>

#include "engine/app.h"

namespace npc {

// Asks for a speech bubble over `speaker`; `text` is a sentence or holds line references.
struct Say {
    std::string text;
    eng::Entity speaker;
    float height = 2.2f;  // metres above the speaker's origin
};

}  // namespace npc
