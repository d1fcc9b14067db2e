#include "desert/desert.h"

#include "common/common.h"
#include "desert/systems.h"
#include "landmark_sites/landmark_sites.h"
#include "props/planting.h"

namespace desert {

void DesertPlugin::build(eng::App& app) const {
    // The plants go round the landmarks, and the arch round the plants' world and 150 m clear of
    // the stunt ramps, which the props' planting lays down.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<spawn_desert_plants>().after(landmarks::LandmarkSet).in_set(DesertSpawnSet));
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<spawn_arch>()
                        .after<spawn_desert_plants>()
                        .after(props::PlantSet)
                        .in_set(DesertSpawnSet));
    app.add_systems(eng::Update, eng::systems<run_mirage, arch_sightseeing, roadrunner_race>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace desert
