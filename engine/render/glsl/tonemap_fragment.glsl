#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_bloom;
uniform sampler2D u_ao;
uniform int u_ao_on;
uniform vec4 u_bloom_params;  // x: intensity, y: 1 energy conserving, z: 1 when bloom is on
uniform int u_tonemap;
uniform int u_encode_srgb;
uniform vec4 u_grading_global;  // exposure, temperature, tint, hue
uniform vec4 u_grading_range;   // post saturation, midtones low, midtones high
uniform vec4 u_sections[6];     // per section: (saturation, contrast, gamma, gain), (lift, 0, 0, 0)

float luminance(vec3 c) { return dot(c, vec3(0.2126, 0.7152, 0.0722)); }

vec3 grade_section(vec3 c, vec4 a, vec4 b) {
    float l = luminance(c);
    c = mix(vec3(l), c, a.x);
    c = 0.18 * pow(max(c, vec3(0.0)) / 0.18, vec3(a.y));
    c = pow(max(c, vec3(0.0)), vec3(1.0 / max(a.z, 1e-4)));
    return c * a.w + b.x;
}

vec3 rotate_hue(vec3 c, float angle) {
    vec3 k = vec3(0.57735);
    float ca = cos(angle);
    return c * ca + cross(k, c) * sin(angle) + k * dot(k, c) * (1.0 - ca);
}

vec3 aces_fitted(vec3 x) {
    return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
vec3 hable(vec3 x) {
    const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
    return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}

vec3 tonemap(vec3 c) {
    if (u_tonemap == 1) return c / (1.0 + c);
    if (u_tonemap == 2) {
        float l = luminance(c);
        return c * ((l / (1.0 + l)) / max(l, 1e-5));
    }
    if (u_tonemap == 3) return aces_fitted(c);
    if (u_tonemap == 4) return hable(c * 2.0) / hable(vec3(11.2));
    return c;
}

vec3 encode_srgb(vec3 c) {
    c = clamp(c, 0.0, 1.0);
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}

void main() {
    vec4 scene = texture(u_scene, v_uv);
    vec3 c = scene.rgb;
    if (u_ao_on != 0) c *= texture(u_ao, v_uv).r;
    if (u_bloom_params.z > 0.0) {
        vec3 b = texture(u_bloom, v_uv).rgb;
        c = u_bloom_params.y > 0.0 ? mix(c, b, u_bloom_params.x) : c + b * u_bloom_params.x;
    }
    c *= exp2(u_grading_global.x);
    c *= vec3(1.0 + 0.25 * u_grading_global.y, 1.0 - 0.25 * u_grading_global.z, 1.0 - 0.25 * u_grading_global.y);
    float l = luminance(c);
    float ws = 1.0 - smoothstep(u_grading_range.y - 0.1, u_grading_range.y + 0.1, l);
    float wh = smoothstep(u_grading_range.z - 0.1, u_grading_range.z + 0.1, l);
    float wm = max(1.0 - ws - wh, 0.0);
    c = ws * grade_section(c, u_sections[0], u_sections[1]) + wm * grade_section(c, u_sections[2], u_sections[3]) +
        wh * grade_section(c, u_sections[4], u_sections[5]);
    if (u_grading_global.w != 0.0) c = rotate_hue(c, u_grading_global.w);
    c = tonemap(max(c, vec3(0.0)));
    c = mix(vec3(luminance(c)), c, u_grading_range.x);
    if (u_encode_srgb != 0) c = encode_srgb(c);
    // Alpha carries the coverage of what was drawn, for cameras that clear to transparent.
    frag_color = vec4(c, clamp(scene.a, 0.0, 1.0));
}
