#include "events/events.h"

namespace events {

void EventsPlugin::build(eng::App& app) const {
    if (!app.world().resource<EventDirector>()) app.insert_resource(EventDirector{});
    if (!app.world().resource<MysterySchedule>()) app.insert_resource(MysterySchedule{});
    app.add_message<TriggerEvent>()
        .add_message<DropCrate>()
        .add_systems(eng::Startup, eng::systems<build_event_meshes>())
        .add_systems(eng::Update,
                     eng::systems<event_countdown, start_events, meteor_flight, ufo_visit, tornado_drift,
                                  crate_lifecycle, free_crate_countdown, big_ball_upkeep, end_events, event_hotkey,
                                  drop_crates>()
                         .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace events
