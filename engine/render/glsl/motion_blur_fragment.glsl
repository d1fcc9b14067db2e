#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform mat4 u_inv_view_proj;
uniform mat4 u_prev_view_proj;
uniform vec2 u_blur;  // shutter angle, samples per side

uniform sampler2D u_depth;
uniform int u_reversed;
void main() {
    float d = texture(u_depth, v_uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 world = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, z, 1.0);
    world /= world.w;
    vec4 prev = u_prev_view_proj * world;
    vec2 prev_uv = prev.xy / prev.w * 0.5 + 0.5;
    vec2 v = (v_uv - prev_uv) * u_blur.x;
    vec4 centre = texture(u_scene, v_uv);
    int n = int(u_blur.y);
    vec3 sum = centre.rgb;
    for (int i = 1; i <= n; ++i) {
        vec2 o = v * (float(i) / float(n)) * 0.5;
        sum += texture(u_scene, v_uv + o).rgb + texture(u_scene, v_uv - o).rgb;
    }
    frag_color = vec4(sum / float(1 + 2 * n), centre.a);
}
