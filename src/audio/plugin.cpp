#include "audio/audio.h"
#include "audio/playback.h"

namespace audio {

void GameAudioPlugin::build(eng::App& app) const {
    app.insert_resource(common::StreetMusic{}).insert_resource(AudioSettings{});
    // The bank is built beside the loading screen; play waits for it.
    app.add_systems(eng::Startup, eng::systems<build_sfx_bank>());
    app.add_systems(eng::PreUpdate, eng::systems<collect_sfx_bank>());
    app.add_systems(eng::Update, eng::systems<play_one_shots, update_held_loops>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace audio
