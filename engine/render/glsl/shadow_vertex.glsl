
uniform mat4 u_light_view_proj;
void main() {
    Vertex v = standard_vertex();
#ifdef MATERIAL_VERTEX
    material_vertex(v);
#endif
    gl_Position = u_light_view_proj * vec4(v.world_position, 1.0);
}
