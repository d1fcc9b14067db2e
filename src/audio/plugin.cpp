#include "audio/audio.h"
#include "audio/mixer.h"
#include "audio/playback.h"
#include "audio/radio.h"

namespace audio {

void GameAudioPlugin::build(eng::App& app) const {
    app.insert_resource(common::StreetMusic{}).insert_resource(AudioSettings{});
    // The bank is built beside the loading screen; play waits for it.
    app.add_systems(eng::Startup, eng::systems<build_sfx_bank>());
    app.add_systems(eng::PreUpdate, eng::systems<collect_sfx_bank>());
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<start_ambient_loops>());
    app.add_systems(eng::Update, eng::systems<play_one_shots, update_held_loops, mix_ambient_loops, switch_radio_station,
                                              tune_radio, show_now_playing, animate_radio_toasts>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace audio
