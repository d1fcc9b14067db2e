// The ground: painted from the ground texture (one texel per square metre), lit
// partly or wholly flat so the low-poly facets read, grained, rippled where the
// desert's sand lies, glittering on snow, and cut away inside the road tunnels.
// material_tex0 is the ground texture; the block holds the two tunnels' tubes.

layout(std140) uniform Material {
    vec4 a;  // first tunnel: start point, half width (w <= 0: no tunnel)
    vec4 b;  // its end point, clear height above the road line
    vec4 c;  // the same for the second tunnel
    vec4 d;
} tunnel;

float terrain_hash2(vec2 q) {
    return fract(sin(dot(q, vec2(127.1, 311.7))) * 43758.5453);
}

float terrain_vnoise(vec2 q) {
    vec2 i = floor(q);
    vec2 f = fract(q);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = terrain_hash2(i);
    float b = terrain_hash2(i + vec2(1.0, 0.0));
    float c = terrain_hash2(i + vec2(0.0, 1.0));
    float d = terrain_hash2(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

bool in_tube(vec3 p, vec4 A, vec4 B) {
    if (A.w <= 0.0) return false;
    vec2 ab = B.xz - A.xz;
    float tt = dot(p.xz - A.xz, ab) / max(dot(ab, ab), 0.0001);
    float tc = clamp(tt, 0.0, 1.0);
    float ry = mix(A.y, B.y, tc);
    return tt > 0.0 && tt < 1.0 && length(p.xz - (A.xz + ab * tc)) < A.w && p.y < ry + B.w && p.y > ry - 4.0;
}

void material_fragment(inout Surface s) {
    vec3 p = s.world_position;
    vec2 xz = p.xz;
    float x = p.x;

    // Everything that needs derivatives or implicit mip selection comes first, while
    // every fragment of the quad still runs.
    vec3 paint = texture(material_tex0, (xz + vec2(1024.0)) / vec2(8192.0, 2048.0)).rgb;
    vec3 flat_n = normalize(cross(dFdy(p), dFdx(p)));
    float fw = length(fwidth(xz));

    vec3 N = s.normal;
    if (dot(flat_n, N) < 0.0) flat_n = -flat_n;
    float facet = mix(0.75, 1.0, smoothstep(1060.0, 1250.0, x));
    vec3 n = normalize(mix(N, flat_n, facet));

    float fine = (terrain_vnoise(1.9 * xz) - 0.5) * 0.10 + (terrain_vnoise(5.3 * xz) - 0.5) * 0.06;
    float near = clamp(1.0 - 1.6 * fw, 0.0, 1.0);
    float broad = (terrain_vnoise(0.021 * xz) - 0.5) * 0.10;
    float grain = 1.0 + fine * near + broad;

    float desert = smoothstep(1100.0, 1300.0, x) * (1.0 - smoothstep(2900.0, 3050.0, x));
    float sandy = desert * smoothstep(0.5, 0.64, paint.r) * smoothstep(0.1, 0.22, paint.r - paint.b) *
                  smoothstep(0.8, 0.93, flat_n.y);
    if (sandy > 0.0) {
        vec2 wind = vec2(0.83, 0.55);
        float phase = dot(xz, wind) * 2.3 + terrain_vnoise(0.045 * xz) * 7.0 + terrain_vnoise(0.21 * xz) * 1.2;
        float fade = sandy * clamp(1.0 - 0.9 * fw, 0.0, 1.0);
        grain = grain * (1.0 + sin(phase) * 0.055 * fade);
        n = normalize(n + vec3(wind.x, 0.0, wind.y) * cos(phase) * 0.18 * fade);
    }
    s.normal = n;

    if (in_tube(p, tunnel.a, tunnel.b) || in_tube(p, tunnel.c, tunnel.d)) discard;

    // White on the ground, 0.7 on the chunk skirts (their vertex colour).
    s.base_color = vec4(s.base_color.rgb * paint * grain, 1.0);

    float snowy = smoothstep(0.62, 0.78, min(paint.r, min(paint.g, paint.b))) * smoothstep(2980.0, 3160.0, x) *
                  (1.0 - smoothstep(5100.0, 5140.0, x));
    if (snowy > 0.0) {
        // Cubes of 1/6 m: only the rare cells with a high hash sparkle, and which of them
        // do changes with the direction of view.
        vec3 cell = floor(6.0 * p);
        float h = fract(sin(dot(cell, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
        vec3 eye = normalize(view.camera_position.xyz - p);
        float tw = fract(h * 91.7 + dot(eye, vec3(3.1, 5.7, 4.3)) * 2.0);
        float spark = step(0.985, h) * smoothstep(0.8, 1.0, tw) * near * snowy;
        s.emissive = vec3(6.0 * spark);
    }
}
