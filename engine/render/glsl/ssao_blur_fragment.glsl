#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
void main() {
    vec2 t = 1.0 / vec2(textureSize(u_source, 0));
    float sum = 0.0;
    for (int x = -2; x < 2; ++x)
        for (int y = -2; y < 2; ++y) sum += texture(u_source, v_uv + (vec2(x, y) + 0.5) * t).r;
    frag_color = vec4(vec3(sum / 16.0), 1.0);
}
