
Vertex standard_vertex() {
    Vertex v;
    v.model = mat4(i_model0, i_model1, i_model2, i_model3);
    v.local_position = a_position;
    v.world_position = (v.model * vec4(a_position, 1.0)).xyz;
    // The inverse transpose up to scale is the cofactor matrix: three cross products, no
    // division, and the determinant's sign keeps a mirrored model's normals outward.
    mat3 m = mat3(v.model);
    mat3 cofactor = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    v.world_normal = normalize(cofactor * a_normal) * (dot(m[0], cofactor[0]) < 0.0 ? -1.0 : 1.0);
    v.color = a_color;
    v.has_color = u_mesh_colors;
    v.uv = a_uv;
    return v;
}
