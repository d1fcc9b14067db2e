#include "status/status.h"

#include "status/systems.h"

namespace status {

void StatusPlugin::build(eng::App& app) const {
    app.init_resource<Status>();
    // Its posts go to the feed, which shows them; an app without the feed still takes them.
    app.add_message<feed::Post>()
        .add_message<npc::Say>()
        .add_message<feedback::Stamp>()
        .add_message<economy::Earn>()
        .add_message<common::Hit>()
        .add_message<common::Punch>()
        .add_message<common::CarJacked>()
        .add_message<common::Notify>()
        .add_message<common::PlaySfx>()
        .add_message<common::SpawnFx>();
    app.add_systems(eng::Update, eng::systems<track_fame, fans_react, run_photographer, announce_title_change,
                                              attach_status_chip, update_status_chip>()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace status
