#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform float u_threshold;
uniform float u_softness;
uniform vec2 u_scale;
void main() {
    vec2 t = u_scale / vec2(textureSize(u_source, 0));
    vec3 c = texture(u_source, v_uv + vec2(-t.x, -t.y)).rgb + texture(u_source, v_uv + vec2(t.x, -t.y)).rgb +
             texture(u_source, v_uv + vec2(-t.x, t.y)).rgb + texture(u_source, v_uv + vec2(t.x, t.y)).rgb;
    c *= 0.25;
    if (u_threshold > 0.0) {
        // A soft knee around the threshold.
        float l = max(c.r, max(c.g, c.b));
        float knee = u_threshold * u_softness;
        float soft = clamp(l - u_threshold + knee, 0.0, 2.0 * knee);
        soft = soft * soft / (4.0 * knee + 1e-4);
        c *= max(soft, l - u_threshold) / max(l, 1e-4);
    }
    frag_color = vec4(c, 1.0);
}
