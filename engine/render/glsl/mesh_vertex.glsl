
out vec3 v_world_position;
out vec3 v_world_normal;
out vec4 v_color;
out vec2 v_uv;
flat out float v_fade;
flat out vec4 v_base_color;
flat out vec3 v_emissive;
void main() {
    Vertex v = standard_vertex();
#ifdef MATERIAL_VERTEX
    material_vertex(v);
#endif
    v_world_position = v.world_position;
    v_world_normal = v.world_normal;
    v_color = v.color;
    v_uv = v.uv;
    v_fade = i_fade;
    v_base_color = i_base_color;
    v_emissive = i_emissive;
    gl_Position = view.view_proj * vec4(v.world_position, 1.0);
}
