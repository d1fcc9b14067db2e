// The sea: swell and ripples, the sky reflected, the sun's glitter, turquoise over
// the shallows and blue over the deep, foam washing up the beaches, and the same
// distance fog as the rest of the scene. uv = (depth below the surface, signed
// distance to the coast), both in metres.

layout(std140) uniform Material {
    vec4 zenith;     // sky overhead
    vec4 horizon;    // sky at the horizon, and the fog colour
    vec4 sun;        // xyz: towards the sun; w: glint strength
    vec4 sun_color;
    vec4 params;     // x: fog density per metre, y: daylight 0..1, z: rain 0..1
    vec4 glow;       // round the sun, added to reflections and fog
} water;

float hash(vec2 p) {
    vec2 q = fract(p * vec2(123.34, 456.21));
    vec2 r = q + dot(q, q + 45.32);
    return fract(r.x * r.y);
}

float vnoise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    float a = hash(i);
    float b = hash(i + vec2(1.0, 0.0));
    float c = hash(i + vec2(0.0, 1.0));
    float d = hash(i + vec2(1.0, 1.0));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}

// The gradient of five long waves.
vec2 swell(vec2 p, float t) {
    const vec2 dirs[5] = vec2[5](vec2(0.8, 0.6), vec2(-0.4, 0.92), vec2(0.97, -0.26), vec2(-0.7, -0.71),
                                 vec2(0.2, 0.98));
    const float freqs[5] = float[5](0.11, 0.17, 0.29, 0.43, 0.71);
    const float amps[5] = float[5](0.22, 0.14, 0.08, 0.05, 0.025);
    vec2 g = vec2(0.0);
    for (int i = 0; i < 5; ++i) {
        vec2 k = dirs[i] * freqs[i];
        g += amps[i] * cos(dot(k, p) + t * sqrt(9.8 * freqs[i]) * 0.9) * k;
    }
    return g;
}

// Twelve short waves in golden-angle directions, so no lattice shows in reflections.
vec2 ripples(vec2 p, float t) {
    vec2 g = vec2(0.0);
    float freq = 0.9;
    float amp = 0.05;
    for (int i = 0; i < 12; ++i) {
        float a = 2.39996 * float(i) + 0.7;
        vec2 k = vec2(cos(a), sin(a)) * freq;
        float phase = dot(k, p) + t * sqrt(9.8 * freq) + 1.7 * float(i);
        g += amp * cos(phase) * k;
        freq *= 1.18;
        amp *= 0.86;
    }
    return g;
}

void material_fragment(inout Surface s) {
    vec3 wp = s.world_position;
    float depth = s.uv.x;
    float shore = s.uv.y;
    float t = view.camera_position.w;
    vec3 to_eye = view.camera_position.xyz - wp;
    float dist = length(to_eye);
    vec3 v = to_eye / max(dist, 0.001);
    float rain = water.params.z;
    float day = water.params.y;
    vec3 sun_dir = water.sun.xyz;

    // Ripples fade with distance so far water does not shimmer.
    float near = 1.0 - smoothstep(40.0, 700.0, dist);
    vec2 g = swell(wp.xz, t) + ripples(wp.xz, t) * (0.25 + 0.75 * near) * (1.0 + 1.5 * rain);
    g *= 0.45 + 0.55 * near;
    vec3 n = normalize(vec3(-g.x, 1.0, -g.y));

    // n·v may round past 1 looking straight down, and pow of a negative is NaN.
    float fresnel = 0.02 + 0.98 * pow(1.0 - clamp(dot(n, v), 0.0, 1.0), 5.0);
    vec3 r = reflect(-v, n);
    r.y = abs(r.y);
    vec3 sky = mix(water.horizon.rgb, water.zenith.rgb, pow(smoothstep(-0.02, 0.55, r.y), 0.7));
    float sd = max(dot(r, sun_dir), 0.0);
    sky += water.glow.rgb * (0.55 * pow(sd, 6.0) + 1.2 * pow(sd, 64.0));

    vec3 spec = water.sun_color.rgb * (90.0 * pow(sd, 1400.0) + 2.5 * pow(sd, 180.0)) * water.sun.w;

    // The 0.35 at the shore end leaves a lighter lagoon ring along the coast.
    float k = smoothstep(0.0, 14.0, depth) * mix(0.35, 1.0, smoothstep(4.0, 60.0, shore));
    vec3 body = mix(vec3(0.07, 0.36, 0.36), vec3(0.008, 0.05, 0.1), k) * (0.08 + 0.92 * day);
    // Light through the wave crests that face the sun.
    body += vec3(0.02, 0.1, 0.09) * max(dot(n.xz, sun_dir.xz), 0.0) * 3.0 * day * (1.0 - 0.6 * k);

    vec3 col = mix(body, sky, fresnel) + spec;

    float fn1 = vnoise(0.21 * wp.xz + vec2(0.11 * t, 0.07 * t));
    float fn2 = vnoise(0.9 * wp.xz - vec2(0.3 * t, 0.1 * t));
    float wash = 0.5 + 0.5 * sin(0.9 * t + 3.0 * fn1);
    float edge = 1.0 - smoothstep(1.0, 4.0 + 5.0 * wash, shore + 3.0 * (fn1 - 0.5));
    float roll = fract(0.08 * shore + 0.16 * t + 0.35 * fn1);
    float crests = smoothstep(0.8, 0.97, roll) * (1.0 - smoothstep(4.0, 26.0, shore));
    float foam = clamp(max(edge, 0.75 * crests) * smoothstep(0.2, 0.55, fn2 + 0.3 * edge), 0.0, 1.0);
    foam *= 1.0 - smoothstep(180.0, 900.0, dist);
    col = mix(col, vec3(0.92, 0.96, 1.0) * (0.12 + 0.88 * day), 0.9 * foam);

    // Shallow water lets the sea floor show through.
    float alpha = max(mix(0.3, 0.93, smoothstep(0.0, 6.0, depth)), max(fresnel, foam));

    float fd = dist * water.params.x;
    float f = 1.0 - exp(-fd * fd);
    float scatter = 0.6 * pow(max(dot(-v, sun_dir), 0.0), 24.0);
    vec3 fog_color = water.horizon.rgb + 0.8 * scatter * water.glow.rgb;
    col = mix(col, fog_color, f);
    alpha = mix(alpha, 1.0, f);

    s.base_color = vec4(col, alpha);
    s.emissive = vec3(0.0);
    s.unlit = true;  // the colour is final: no lighting
    s.fog = false;   // fogged above, with the sky's colours
}
