// The northern lights: curtains that swing in and out and heave at the top, green at the
// hem and violet above, with fine drifting rays. Added to the sky, never darkening it.
layout(std140) uniform Material {
    vec4 params;  // x: strength
} aurora;

#ifdef MATERIAL_VERTEX
void material_vertex(inout Vertex v) {
    float t = 0.12 * view.camera_position.w;
    float u = v.uv.x;
    float phase = v.color.x;
    vec3 p = v.local_position;
    float wave = 0.5 * sin(23.0 * u + 1.7 * t + 11.0 * phase) + sin(7.0 * u - 1.1 * t + 5.0 * phase);
    float across = length(p.xz);
    vec3 out_dir = across > 0.0 ? vec3(p.x / across, 0.0, p.z / across) : vec3(0.0);
    p += out_dir * wave * 60.0 + vec3(0.0, sin(5.0 * u + t + 3.0 * phase) * 40.0 * v.uv.y, 0.0);
    v.world_position = (v.model * vec4(p, 1.0)).xyz;
}
#endif

#ifdef MATERIAL_FRAGMENT
// Also as a falling step, with e0 above e1.
float aurora_step(float e0, float e1, float x) {
    float t = clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void material_fragment(inout Surface s) {
    float t = 0.12 * view.camera_position.w;
    float u = s.uv.x;
    float h = s.uv.y;
    float phase = s.base_color.x;
    vec3 col = mix(vec3(0.15, 1.0, 0.45), vec3(0.55, 0.2, 1.0), aurora_step(0.35, 0.95, h));
    float hem = aurora_step(0.0, 0.08, h) * (1.0 - aurora_step(0.35, 1.0, h));
    float rays = 0.55 + 0.45 * sin(180.0 * u + 6.0 * sin(13.0 * u + 2.0 * t) + 20.0 * phase);
    float folds = 0.6 + 0.4 * sin(31.0 * u - 3.0 * t + 7.0 * phase);
    float ends = aurora_step(0.0, 0.12, u) * aurora_step(1.0, 0.88, u);
    float a = hem * rays * folds * ends * aurora.params.x;
    // Added as colour times alpha.
    s.base_color = vec4(col * 2.4, a);
    s.emissive = vec3(0.0);
    s.unlit = true;
}
#endif
