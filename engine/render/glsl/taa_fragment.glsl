#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_history;
uniform sampler2D u_depth;
uniform int u_reversed;
uniform int u_has_history;
uniform mat4 u_inv_view_proj;
uniform mat4 u_prev_view_proj;
void main() {
    vec4 current = texture(u_scene, v_uv);
    if (u_has_history == 0) { frag_color = current; return; }
    float d = texture(u_depth, v_uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 world = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, z, 1.0);
    world /= world.w;
    vec4 prev = u_prev_view_proj * world;
    vec2 prev_uv = prev.xy / prev.w * 0.5 + 0.5;
    if (prev_uv.x < 0.0 || prev_uv.x > 1.0 || prev_uv.y < 0.0 || prev_uv.y > 1.0) { frag_color = current; return; }
    // Clamp the history to the colours around the pixel now: no ghosts of what moved.
    vec2 px = 1.0 / vec2(textureSize(u_scene, 0));
    vec3 lo = current.rgb, hi = current.rgb;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) {
            vec3 c = texture(u_scene, v_uv + vec2(x, y) * px).rgb;
            lo = min(lo, c);
            hi = max(hi, c);
        }
    vec3 history = clamp(texture(u_history, prev_uv).rgb, lo, hi);
    frag_color = vec4(mix(history, current.rgb, 0.1), current.a);
}
