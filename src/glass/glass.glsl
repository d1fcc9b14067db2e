// Frosted glass over the scene image: blurred, bent at the rim, tinted, capped
// in brightness so text stays readable, then sheen, grain, rim light and glint.
// u_params[0] tint (rgb, mix), [1] blur px, lens px, brightness, grain, [2] x cap.
// u_texture0 is the scene image.

// Every pixel inside the rounded box is written whole: the painter leaves out what lies under it.
#define UI_MATERIAL_OPAQUE

// Sample i of the disc unturned: at angle i * 2.39996323 and radius sqrt((i + 0.5) / 20).
const vec2 GLASS_DISC[20] = vec2[20](
    vec2(0.158113883, 0.000000000),
    vec2(-0.201936784, 0.184990636),
    vec2(0.030909662, -0.352199649),
    vec2(0.254528237, 0.331987013),
    vec2(-0.467090618, -0.082621754),
    vec2(0.442469010, -0.281462565),
    vec2(-0.147997225, 0.550542297),
    vec2(-0.282246756, -0.543448957),
    vec2(0.612362565, 0.223633828),
    vec2(-0.637061211, 0.262969605),
    vec2(0.307105602, -0.656266828),
    vec2(0.226943224, 0.723530768),
    vec2(-0.684009519, -0.396397500),
    vec2(0.802421029, -0.176410009),
    vec2(-0.489705066, 0.696555058),
    vec2(-0.113133205, -0.873041166),
    vec2(0.694526938, 0.585348044),
    vec2(-0.934615554, 0.038649283),
    vec2(0.681730304, -0.678412701),
    vec2(-0.045610403, 0.986366915)
);

vec3 glass_tap(vec2 at, vec2 d, vec2 turn, vec2 reach) {
    vec2 offset = vec2(d.x * turn.x - d.y * turn.y, d.x * turn.y + d.y * turn.x) * reach;
    return textureLod(u_texture0, at + offset, 0.0).rgb;
}

float glass_noise(vec2 p) {
    return fract(52.9829189 * fract(p.x * 0.06711056 + p.y * 0.00583715));
}

float glass_corner_radius(vec2 p, vec4 radii) {
    if (p.x > 0.0 && p.y < 0.0) return radii.y;
    if (p.x > 0.0 && p.y > 0.0) return radii.z;
    if (p.x < 0.0 && p.y > 0.0) return radii.w;
    return radii.x;
}

float glass_distance(vec2 p, vec2 half_size, vec4 radii) {
    float r = glass_corner_radius(p, radii);
    vec2 q = abs(p) - half_size + r;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - r;
}

vec4 ui_material(UiMaterialInput m) {
    vec4 tint = u_params[0];
    vec4 params = u_params[1];
    float cap = u_params[2].x;

    vec2 half_size = m.size * 0.5;
    vec2 p = (m.uv - 0.5) * m.size;
    float d = glass_distance(p, half_size, m.radii);
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    if (coverage <= 0.0) discard;

    const float h = 0.75;
    vec2 g = vec2(glass_distance(p + vec2(h, 0.0), half_size, m.radii) -
                      glass_distance(p - vec2(h, 0.0), half_size, m.radii),
                  glass_distance(p + vec2(0.0, h), half_size, m.radii) -
                      glass_distance(p - vec2(0.0, h), half_size, m.radii)) +
             vec2(0.00001);
    g = normalize(g);

    // Light bends towards the rim as through a thick glass edge.
    float depth = -d;
    float lens = 1.0 - smoothstep(0.0, 1.6 * params.y, depth);
    vec2 bend = g * lens * lens * params.y;
    vec2 viewport_size = max(m.viewport.zw, vec2(1.0));
    vec2 screen_uv = (m.screen - m.viewport.xy + bend) / viewport_size;

    // A noise-rotated golden-angle disc: fine grain instead of banding with few samples. The disc
    // is turned once a pixel, not each sample: forty sines and cosines are a software GL's
    // costliest work here.
    float rho = glass_noise(m.screen) * 6.28318530718;
    vec2 turn = vec2(cos(rho), sin(rho));
    vec2 reach = params.x / viewport_size;
    vec3 colour = vec3(0.0);
    // Written out tap by tap: a loop over the table would be read lane by lane from memory.
    colour += glass_tap(screen_uv, GLASS_DISC[0], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[1], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[2], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[3], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[4], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[5], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[6], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[7], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[8], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[9], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[10], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[11], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[12], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[13], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[14], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[15], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[16], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[17], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[18], turn, reach);
    colour += glass_tap(screen_uv, GLASS_DISC[19], turn, reach);
    colour /= 20.0;

    colour = mix(colour, tint.rgb, tint.a) * params.z;

    // Soft cap on luminance that keeps the hue.
    float l = max(dot(colour, vec3(0.2126, 0.7152, 0.0722)), 0.0001);
    colour = colour * cap * (1.0 - exp(-l / cap)) / l;

    float top_fade = 1.0 - m.uv.y;
    colour += 0.07 * top_fade * top_fade;
    colour += (glass_noise(m.screen * 1.37 + vec2(3.1, 7.7)) - 0.5) * params.w;

    float rim = 1.0 - smoothstep(0.0, 3.5, depth);
    float top = clamp(0.2 - 0.8 * g.y, 0.0, 1.0);
    colour += rim * (0.05 + 0.3 * top);

    float s = fract(0.07 * m.time + 0.0006 * (m.screen.x + m.screen.y));
    // GLSL leaves smoothstep with reversed edges undefined: mirror it instead.
    colour += 0.035 * (1.0 - smoothstep(0.0, 0.02, abs(s - 0.5)));

    return vec4(colour, coverage);
}
