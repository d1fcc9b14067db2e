#include "terrain/terrain.h"

#include "common/common.h"
#include "landmarks/landmarks.h"
#include "terrain/chunks.h"
#include "terrain/edits.h"
#include "terrain/material.h"
#include "terrain/setup.h"

namespace terrain {

void TerrainPlugin::build(eng::App& app) const {
    app.add_message<DeformTerrain>();
    app.init_resource<TerrainEdits>();
    // The shader store exists even without the renderer, so headless apps register too.
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_plugins(eng::MaterialPlugin<TerrainMaterial>{});
    app.add_systems(eng::PreStartup, eng::systems<register_terrain_shader>());
    // After the landmark plan, whose sites the kerbs keep clear of.
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<setup_terrain>().after<landmarks::plan_landmark_sites>());
    app.add_systems(eng::Update, eng::systems<switch_chunk_lods, apply_deformations, rebuild_dirty_chunks>()
                                     .chain()
                                     .run_if(eng::in_state(common::AppState::Playing)));
}

}  // namespace terrain
