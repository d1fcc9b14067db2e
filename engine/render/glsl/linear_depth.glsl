
uniform sampler2D u_depth;
uniform mat4 u_inv_proj;
uniform int u_reversed;
vec3 view_position(vec2 uv) {
    float d = texture(u_depth, uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 p = u_inv_proj * vec4(uv * 2.0 - 1.0, z, 1.0);
    return p.xyz / p.w;
}
