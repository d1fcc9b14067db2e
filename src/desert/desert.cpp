#include "desert/desert.h"

#include "common/common.h"
#include "desert/systems.h"
#include "landmark_sites/landmark_sites.h"

namespace desert {

void DesertPlugin::build(eng::App& app) const {
    // The plants go round the landmarks, and the arch round the plants' world.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<spawn_desert_plants, spawn_arch>().chain().after(landmarks::LandmarkSet).in_set(DesertSpawnSet));
    app.add_systems(eng::Update, eng::systems<run_mirage, arch_sightseeing, roadrunner_race>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace desert
