
Vertex standard_vertex() {
    Vertex v;
    v.model = mat4(i_model0, i_model1, i_model2, i_model3);
    v.local_position = a_position;
    v.world_position = (v.model * vec4(a_position, 1.0)).xyz;
    v.world_normal = normalize(transpose(inverse(mat3(v.model))) * a_normal);
    v.color = a_color;
    v.has_color = u_mesh_colors;
    v.uv = a_uv;
    return v;
}
