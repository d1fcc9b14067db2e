#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform float u_weight;
uniform vec2 u_scale;
void main() {
    vec2 t = u_scale / vec2(textureSize(u_source, 0));
    vec3 c = texture(u_source, v_uv).rgb * 4.0;
    c += (texture(u_source, v_uv + vec2(t.x, 0)).rgb + texture(u_source, v_uv - vec2(t.x, 0)).rgb +
          texture(u_source, v_uv + vec2(0, t.y)).rgb + texture(u_source, v_uv - vec2(0, t.y)).rgb) * 2.0;
    c += texture(u_source, v_uv + t).rgb + texture(u_source, v_uv - t).rgb +
         texture(u_source, v_uv + vec2(t.x, -t.y)).rgb + texture(u_source, v_uv + vec2(-t.x, t.y)).rgb;
    frag_color = vec4(c / 16.0 * u_weight, u_weight);
}
