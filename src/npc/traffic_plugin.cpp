// What the traffic adds to the NPC plugin.
#include "npc/traffic_systems.h"

namespace npc {

void number_junctions(eng::Res<worldgen::IslandLayout> layout, eng::Commands commands) {
    commands.insert_resource(number_road_ends(layout->roads));
}

void add_traffic(eng::App& app) {
    app.init_resource<NpcDirector>();
    app.add_systems(eng::OnEnter(common::AppState::Playing), eng::systems<number_junctions>());
    app.add_systems(eng::Update, eng::systems<spawn_traffic, drive_traffic, move_kinematic_traffic, settle_traffic_bodies,
                                                  look_along_far_lanes, show_traffic_label>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace npc
