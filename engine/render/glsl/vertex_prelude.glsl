
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in float i_fade;
// Per instance, so that materials differing only in these share a batch.
layout(location = 9) in vec4 i_base_color;
layout(location = 10) in vec3 i_emissive;
uniform bool u_mesh_colors;

struct Vertex {
    vec3 local_position;
    vec3 world_position;
    vec3 world_normal;
    vec4 color;
    bool has_color;  // false: the mesh has no colours and `color` is white
    vec2 uv;
    mat4 model;
};
