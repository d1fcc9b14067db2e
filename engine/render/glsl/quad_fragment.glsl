#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_image;
uniform int u_textured;
uniform int u_encode_srgb;
uniform vec4 u_color;
vec3 encode_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
    vec4 c = u_color;
    if (u_textured != 0) c *= texture(u_image, v_uv);
    if (u_encode_srgb != 0) c.rgb = encode_srgb(c.rgb);
    frag_color = c;
}
