#version 330 core
uniform vec4 u_rect;  // min x, min y, max x, max y in pixels from the top left
uniform vec4 u_uv;
uniform vec2 u_target_size;
out vec2 v_uv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 corner = corners[gl_VertexID];
    vec2 px = mix(u_rect.xy, u_rect.zw, corner);
    v_uv = mix(u_uv.xy, u_uv.zw, corner);
    vec2 ndc = px / u_target_size * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
