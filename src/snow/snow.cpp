#include "snow/snow.h"

#include <cstddef>
#include <string>

#include "engine/ecs.h"

extern const unsigned char quill_snow_glsl[];
extern const std::size_t quill_snow_glsl_size;
extern const unsigned char quill_aurora_glsl[];
extern const std::size_t quill_aurora_glsl_size;

namespace snow {

void register_shaders(eng::ResMut<eng::Assets<eng::Shader>> shaders) {
    shaders->insert_pinned(
        kSnowShader, eng::Shader{kSnowShaderPath, std::string(reinterpret_cast<const char*>(quill_snow_glsl),
                                                              quill_snow_glsl_size)});
    shaders->insert_pinned(
        kAuroraShader, eng::Shader{kAuroraShaderPath, std::string(reinterpret_cast<const char*>(quill_aurora_glsl),
                                                                  quill_aurora_glsl_size)});
}

void SnowPlugin::build(eng::App& app) const {
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_plugins(eng::MaterialPlugin<SnowMaterial>{}, eng::MaterialPlugin<AuroraMaterial>{});
    app.init_resource<Snowfall>();
    app.add_systems(eng::Startup, eng::systems<register_shaders>());
    app.add_systems(eng::OnEnter(common::AppState::Playing),
                    eng::systems<spawn_snow, spawn_northern_lights, spawn_frost>());
    app.add_systems(eng::Update, eng::systems<update_snowfall, update_northern_lights, update_frost>().run_if(
                                     eng::in_state(common::AppState::Playing)));
}

}  // namespace snow
