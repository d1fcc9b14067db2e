#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_depth;
uniform mat4 u_proj;
uniform mat4 u_inv_proj;
uniform int u_reversed;  // depth in [0, 1] clip space, near at 1
uniform int u_samples;
uniform vec3 u_kernel[32];
uniform vec2 u_params;  // radius, thickness

vec3 view_position(vec2 uv) {
    float d = texture(u_depth, uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 p = u_inv_proj * vec4(uv * 2.0 - 1.0, z, 1.0);
    return p.xyz / p.w;
}

float hash(vec2 p) { return fract(52.9829189 * fract(dot(p, vec2(0.06711056, 0.00583715)))); }

void main() {
    float d = texture(u_depth, v_uv).r;
    if ((u_reversed != 0 && d <= 0.0) || (u_reversed == 0 && d >= 1.0)) { frag_color = vec4(1.0); return; }
    vec3 p = view_position(v_uv);
    vec3 n = normalize(cross(dFdx(p), dFdy(p)));
    if (dot(n, p) > 0.0) n = -n;  // towards the camera, whichever way the image runs
    float a = hash(gl_FragCoord.xy) * 6.2831853;
    vec3 rnd = vec3(cos(a), sin(a), 0.0);
    vec3 t = normalize(rnd - n * dot(rnd, n));
    if (any(isnan(t))) t = normalize(cross(n, vec3(0.0, 0.0, 1.0)));
    mat3 tbn = mat3(t, cross(n, t), n);
    float radius = u_params.x, thickness = u_params.y;
    float occluded = 0.0;
    for (int i = 0; i < u_samples; ++i) {
        float spread = float(i + 1) / float(u_samples);
        vec3 s = p + tbn * u_kernel[i] * radius * mix(0.1, 1.0, spread * spread);
        vec4 c = u_proj * vec4(s, 1.0);
        vec2 uv = c.xy / c.w * 0.5 + 0.5;
        if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) continue;
        float scene = view_position(uv).z;
        float in_front = scene - s.z;  // view z grows towards the camera
        if (in_front > 0.02 && in_front < radius + thickness)
            occluded += smoothstep(0.0, 1.0, radius / max(abs(p.z - scene), 1e-4));
    }
    frag_color = vec4(vec3(1.0 - occluded / float(max(u_samples, 1))), 1.0);
}
