
in vec3 v_world_position;
in vec3 v_world_normal;
in vec4 v_color;
in vec2 v_uv;
flat in vec4 v_emissive_fade;
out vec4 frag_color;

uniform vec4 u_params;  // roughness, metallic, reflectance, alpha cutoff
uniform ivec4 u_flags;  // unlit, alpha mode, fog, double sided
uniform vec2 u_clear_coat;  // strength, perceptual roughness
uniform sampler2DArrayShadow u_shadow_map;
uniform samplerCube u_environment;

struct Surface {
    vec4 base_color;
    vec3 emissive;
    float perceptual_roughness;
    float metallic;
    float reflectance;
    float clear_coat;  // a clear varnish over the base layer, 0 for none
    float clear_coat_roughness;
    vec3 normal;
    vec3 world_position;
    vec2 uv;
    vec3 view_direction;  // from the surface towards the camera
    bool unlit;
    bool fog;
};

const float PI = 3.14159265;

float sun_shadow(vec3 world_position, vec3 normal) {
#ifdef SUN_ALONE
    return 1.0;
#else
    int cascades = int(view.counts.w);
    if (cascades == 0) return 1.0;
    float depth = -(view.view_matrix * vec4(world_position, 1.0)).z;
    int c = cascades;
    for (int i = 0; i < cascades; ++i) {
        if (depth < view.cascade_far[i].x) { c = i; break; }
    }
    if (c >= cascades) return 1.0;
    float texel = view.cascade_far[c].y;
    vec3 p = world_position + normal * view.sun_color.w * texel;
    vec4 ls = view.cascade_matrix[c] * vec4(p, 1.0);
    vec3 uvz = ls.xyz / ls.w * 0.5 + 0.5;
    if (uvz.x <= 0.0 || uvz.x >= 1.0 || uvz.y <= 0.0 || uvz.y >= 1.0 || uvz.z >= 1.0) return 1.0;
    float bias = view.sun_direction.w * 0.001;
    vec2 size = vec2(textureSize(u_shadow_map, 0).xy);
    float sum = 0.0;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y)
            sum += texture(u_shadow_map, vec4(uvz.xy + vec2(x, y) / size, float(c), uvz.z - bias));
    return sum / 9.0;
#endif
}

float d_ggx(float noh, float a) {
    float a2 = a * a;
    float f = (noh * a2 - noh) * noh + 1.0;
    return a2 / (PI * f * f);
}
float v_smith(float nov, float nol, float a) {
    float a2 = a * a;
    float gv = nol * sqrt(nov * nov * (1.0 - a2) + a2);
    float gl = nov * sqrt(nol * nol * (1.0 - a2) + a2);
    return 0.5 / max(gv + gl, 1e-5);
}
vec3 f_schlick(vec3 f0, float voh) {
    return f0 + (1.0 - f0) * pow(1.0 - voh, 5.0);
}

vec3 brdf(Surface s, vec3 l, vec3 radiance) {
    vec3 n = s.normal;
    vec3 v = s.view_direction;
    float nol = clamp(dot(n, l), 0.0, 1.0);
    if (nol <= 0.0) return vec3(0.0);
    vec3 h = normalize(l + v);
    float nov = clamp(dot(n, v), 1e-4, 1.0);
    float noh = clamp(dot(n, h), 0.0, 1.0);
    float voh = clamp(dot(v, h), 0.0, 1.0);
    float roughness = max(s.perceptual_roughness * s.perceptual_roughness, 0.045 * 0.045);
    vec3 f0 = 0.16 * s.reflectance * s.reflectance * (1.0 - s.metallic) + s.base_color.rgb * s.metallic;
    vec3 specular = d_ggx(noh, roughness) * v_smith(nov, nol, roughness) * f_schlick(f0, voh);
    vec3 diffuse = s.base_color.rgb * (1.0 - s.metallic) / PI;
#ifdef UNCOATED
    return (diffuse + specular) * radiance * nol;
#else
    if (s.clear_coat <= 0.0) return (diffuse + specular) * radiance * nol;
    // The coat reflects at 4 % like any varnish; what it reflects the base layer never sees.
    float coat_roughness = max(s.clear_coat_roughness * s.clear_coat_roughness, 0.045 * 0.045);
    float fc = f_schlick(vec3(0.04), voh).x * s.clear_coat;
    float coat = d_ggx(noh, coat_roughness) * v_smith(nov, nol, coat_roughness) * fc;
    return ((diffuse + specular) * (1.0 - fc) + coat) * radiance * nol;
#endif
}

float range_falloff(float d2, float range) {
    float f = d2 / max(range * range, 1e-4);
    float w = clamp(1.0 - f * f, 0.0, 1.0);
    return w * w / max(d2, 1e-4);
}

// The standard physically based lighting of a surface, in the camera's exposure.
vec3 pbr_lighting(Surface s) {
    vec3 color = vec3(0.0);
    if (dot(view.sun_color.rgb, view.sun_color.rgb) > 0.0) {
        vec3 l = normalize(view.sun_direction.xyz);
        color += brdf(s, l, view.sun_color.rgb) * sun_shadow(s.world_position, s.normal);
    }
#ifndef SUN_ALONE
    for (int i = 0; i < int(view.counts.y); ++i) {
        vec3 d = view.point_position[i].xyz - s.world_position;
        float d2 = dot(d, d);
        color += brdf(s, normalize(d), view.point_color[i].rgb * range_falloff(d2, view.point_position[i].w));
    }
    for (int i = 0; i < int(view.counts.z); ++i) {
        vec3 d = view.spot_position[i].xyz - s.world_position;
        float d2 = dot(d, d);
        vec3 l = normalize(d);
        float cd = dot(-l, normalize(view.spot_direction[i].xyz));
        float cos_outer = view.spot_direction[i].w, cos_inner = view.spot_color[i].w;
        float cone = clamp((cd - cos_outer) / max(cos_inner - cos_outer, 1e-4), 0.0, 1.0);
        color += brdf(s, l, view.spot_color[i].rgb * range_falloff(d2, view.spot_position[i].w) * cone * cone);
    }
#endif
    vec3 ambient = mix(view.ambient_ground.rgb, view.ambient_sky.rgb, s.normal.y * 0.5 + 0.5);
    vec3 f0 = 0.16 * s.reflectance * s.reflectance * (1.0 - s.metallic) + s.base_color.rgb * s.metallic;
    vec3 direct = color;
    color += ambient * (s.base_color.rgb * (1.0 - s.metallic) + f0 * (1.0 - s.perceptual_roughness) * 0.5);
    // Facing the eye head-on, n·v of two unit vectors can round a hair above 1, and pow of the
    // negative 1 - n·v below is NaN.
    float nov = clamp(dot(s.normal, s.view_direction), 1e-4, 1.0);
    float top = view.environment.y;
    vec3 r = reflect(-s.view_direction, s.normal);
    if (view.environment.z > 0.0) {
        // Diffuse from the blurriest level, specular from a level picked by roughness.
        vec3 irradiance = textureLod(u_environment, s.normal, top).rgb;
        vec3 radiance = textureLod(u_environment, r, s.perceptual_roughness * top).rgb;
        vec3 f = f0 + (max(vec3(1.0 - s.perceptual_roughness), f0) - f0) * pow(1.0 - nov, 5.0);
        color += (s.base_color.rgb * (1.0 - s.metallic) * irradiance + f * radiance) * view.environment.x;
    }
#ifdef UNCOATED
    return color;
#else
    if (s.clear_coat <= 0.0) return color;
    // The coat over the surroundings' light, as the base layer's but with the coat's roughness.
    float fc = f_schlick(vec3(0.04), nov).x * s.clear_coat;
    vec3 coat = ambient * fc * (1.0 - s.clear_coat_roughness) * 0.5;
    if (view.environment.z > 0.0)
        coat += fc * textureLod(u_environment, r, s.clear_coat_roughness * top).rgb * view.environment.x;
    return direct + (color - direct) * (1.0 - fc) + coat;
#endif
}

// How much of the fog lies between the camera and a point, before the fog colour's alpha.
float fog_amount(float dist) {
    int kind = int(view.fog_params.x);
    if (kind == 0)
        return clamp((dist - view.fog_params.y) / max(view.fog_params.z - view.fog_params.y, 1e-4), 0.0, 1.0);
    if (kind == 1) return 1.0 - exp(-dist * view.fog_params.y);
    float x = dist * view.fog_params.y;
    return 1.0 - exp(-x * x);
}

vec3 apply_fog(vec3 color, vec3 world_position) {
    if (int(view.fog_params.x) < 0) return color;
    vec3 to_frag = world_position - view.camera_position.xyz;
    float dist = length(to_frag);
    float amount = fog_amount(dist);
    vec3 fog = view.fog_color.rgb;
    if (view.fog_sun_color.a > 0.0) {
        float glow = pow(max(dot(to_frag / max(dist, 1e-4), normalize(view.sun_direction.xyz)), 0.0), view.fog_params.w);
        fog += view.fog_sun_color.rgb * glow * view.fog_sun_color.a;
    }
    return mix(color, fog, amount * view.fog_color.a);
}

// Added light fades out in fog: what lies behind is fogged already, so fog colour
// added again would glow through it.
vec3 fade_in_fog(vec3 color, vec3 world_position) {
    if (int(view.fog_params.x) < 0) return color;
    return color * (1.0 - fog_amount(length(world_position - view.camera_position.xyz)) * view.fog_color.a);
}

float bayer4(vec2 p) {
    int x = int(mod(p.x, 4.0)), y = int(mod(p.y, 4.0));
    int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
    return (float(m[y * 4 + x]) + 0.5) / 16.0;
}

Surface standard_surface() {
    Surface s;
    s.base_color = v_color;
    s.emissive = v_emissive_fade.xyz;
    s.perceptual_roughness = clamp(u_params.x, 0.089, 1.0);
    s.metallic = u_params.y;
    s.reflectance = u_params.z;
    s.clear_coat = clamp(u_clear_coat.x, 0.0, 1.0);
    s.clear_coat_roughness = clamp(u_clear_coat.y, 0.089, 1.0);
    vec3 n = normalize(v_world_normal);
    if (u_flags.w != 0 && !gl_FrontFacing) n = -n;
    s.normal = n;
    s.world_position = v_world_position;
    s.uv = v_uv;
    s.view_direction = normalize(view.camera_position.xyz - v_world_position);
    s.unlit = u_flags.x != 0;
    s.fog = u_flags.z != 0;
    return s;
}
