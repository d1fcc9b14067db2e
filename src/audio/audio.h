#pragma once
// Module `audio`: the game's sounds, all computed at start-up. What other modules use: the
// sound bank resource and the plugin.
#include "audio/bank.h"
#include "engine/app.h"

namespace audio {

// Starts the sound bank's build at start-up and inserts the bank when it is done.
struct GameAudioPlugin {
    void build(eng::App& app) const;
};

}  // namespace audio
