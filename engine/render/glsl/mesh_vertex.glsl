
out vec3 v_world_position;
out vec3 v_world_normal;
out vec4 v_color;  // the vertex's times the instance's base colour
out vec2 v_uv;
flat out vec4 v_emissive_fade;  // the instance's emissive, and its fade in w
void main() {
    Vertex v = standard_vertex();
#ifdef MATERIAL_VERTEX
    material_vertex(v);
#endif
    v_world_position = v.world_position;
    v_world_normal = v.world_normal;
    // The instance's values folded into as few outputs as carry them: a software GL sets up
    // and stores every output of every triangle, flat or not.
    v_color = i_base_color * v.color;
    v_uv = v.uv;
    v_emissive_fade = vec4(i_emissive, i_fade);
    gl_Position = view.view_proj * vec4(v.world_position, 1.0);
}
