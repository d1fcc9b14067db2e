#include "wind/wind.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

extern const unsigned char quill_wind_glsl[];
extern const std::size_t quill_wind_glsl_size;
extern const unsigned char quill_wind_frag_glsl[];
extern const std::size_t quill_wind_frag_glsl_size;

namespace wind {

glm::vec3 sway(glm::vec3 p, float weight, glm::vec3 up, float time, glm::vec4 params) {
    const float w = weight * std::max(glm::normalize(up).y, 0.0f);
    const float gust = 0.5f + 0.5f * std::sin(p.x * 0.045f + p.z * 0.025f - 1.1f * time);
    const float flutter = std::sin(p.x * 0.8f + p.z * 0.6f + time * params.y);
    const float amount = (0.25f + 0.75f * gust * gust + 0.18f * flutter) * params.x * w;
    return {p.x + 0.94f * amount, p.y - 0.15f * std::abs(amount), p.z + 0.34f * amount};
}

const std::string& vertex_source() {
    static const std::string source(reinterpret_cast<const char*>(quill_wind_glsl), quill_wind_glsl_size);
    return source;
}

const std::string& fragment_source() {
    static const std::string source(reinterpret_cast<const char*>(quill_wind_frag_glsl), quill_wind_frag_glsl_size);
    return source;
}

void register_wind_shaders(eng::ResMut<eng::Assets<eng::Shader>> shaders) {
    shaders->insert_pinned(kWindVertexShader, eng::Shader{kWindVertexPath, vertex_source()});
    shaders->insert_pinned(kWindFragmentShader, eng::Shader{kWindFragmentPath, fragment_source()});
}

void WindPlugin::build(eng::App& app) const {
    app.init_resource<eng::Assets<eng::Shader>>();
    app.add_plugins(eng::MaterialPlugin<WindMaterial>{});
    app.add_systems(eng::PreStartup, eng::systems<register_wind_shaders>());
}

}  // namespace wind
