#include "audio/audio.h"

namespace audio {

void GameAudioPlugin::build(eng::App& app) const {
    // The bank holds up start-up for its short run, before any system can ask for a sound.
    app.add_systems(eng::Startup, eng::systems<build_sfx_bank>());
}

}  // namespace audio
