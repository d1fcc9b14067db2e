#include "engine/render/shaders.h"

namespace eng::shaders {
namespace {

// Shared by every mesh stage; the layout matches pack_view() in renderer.cpp.
const char* kViewBlock = R"(
#define MAX_POINT_LIGHTS 16
#define MAX_SPOT_LIGHTS 8
#define MAX_CASCADES 4
layout(std140) uniform View {
    mat4 view_proj;
    mat4 view_matrix;
    vec4 camera_position;  // w: time in seconds
    vec4 counts;           // x: exposure, y: point lights, z: spot lights, w: cascades (0: no shadow)
    vec4 sun_direction;    // towards the sun; w: depth bias
    vec4 sun_color;        // already scaled by illuminance and exposure; w: normal bias in texels
    vec4 ambient_sky;
    vec4 ambient_ground;
    vec4 fog_color;
    vec4 fog_sun_color;
    vec4 fog_params;       // x: kind (-1 none, 0 linear, 1 exp, 2 exp2), y: start or density, z: end, w: sun exponent
    vec4 cascade_far[MAX_CASCADES];  // x: far view depth, y: texel size
    mat4 cascade_matrix[MAX_CASCADES];
    vec4 point_position[MAX_POINT_LIGHTS];  // w: range
    vec4 point_color[MAX_POINT_LIGHTS];     // w: radius
    vec4 spot_position[MAX_SPOT_LIGHTS];    // w: range
    vec4 spot_direction[MAX_SPOT_LIGHTS];   // w: cos outer
    vec4 spot_color[MAX_SPOT_LIGHTS];       // w: cos inner
    vec4 environment;                       // x: intensity in exposure, y: blurriest mip, z: 1 when on
} view;
uniform sampler2D material_tex0;
uniform sampler2D material_tex1;
uniform sampler2D material_tex2;
uniform sampler2D material_tex3;
)";

const char* kVertexPrelude = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec2 a_uv;
layout(location = 4) in vec4 i_model0;
layout(location = 5) in vec4 i_model1;
layout(location = 6) in vec4 i_model2;
layout(location = 7) in vec4 i_model3;
layout(location = 8) in float i_fade;

struct Vertex {
    vec3 local_position;
    vec3 world_position;
    vec3 world_normal;
    vec4 color;
    vec2 uv;
    mat4 model;
};
)";

const char* kVertexMain = R"(
Vertex standard_vertex() {
    Vertex v;
    v.model = mat4(i_model0, i_model1, i_model2, i_model3);
    v.local_position = a_position;
    v.world_position = (v.model * vec4(a_position, 1.0)).xyz;
    v.world_normal = normalize(transpose(inverse(mat3(v.model))) * a_normal);
    v.color = a_color;
    v.uv = a_uv;
    return v;
}
)";

const char* kFragmentPrelude = R"(
in vec3 v_world_position;
in vec3 v_world_normal;
in vec4 v_color;
in vec2 v_uv;
flat in float v_fade;
out vec4 frag_color;

uniform vec4 u_base_color;
uniform vec4 u_emissive;
uniform vec4 u_params;  // roughness, metallic, reflectance, alpha cutoff
uniform ivec4 u_flags;  // unlit, alpha mode, fog, double sided
uniform sampler2DArrayShadow u_shadow_map;
uniform samplerCube u_environment;

struct Surface {
    vec4 base_color;
    vec3 emissive;
    float perceptual_roughness;
    float metallic;
    float reflectance;
    vec3 normal;
    vec3 world_position;
    vec2 uv;
    vec3 view_direction;  // from the surface towards the camera
    bool unlit;
    bool fog;
};

const float PI = 3.14159265;

float sun_shadow(vec3 world_position, vec3 normal) {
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
    float nov = max(dot(n, v), 1e-4);
    float noh = clamp(dot(n, h), 0.0, 1.0);
    float voh = clamp(dot(v, h), 0.0, 1.0);
    float roughness = max(s.perceptual_roughness * s.perceptual_roughness, 0.045 * 0.045);
    vec3 f0 = 0.16 * s.reflectance * s.reflectance * (1.0 - s.metallic) + s.base_color.rgb * s.metallic;
    vec3 specular = d_ggx(noh, roughness) * v_smith(nov, nol, roughness) * f_schlick(f0, voh);
    vec3 diffuse = s.base_color.rgb * (1.0 - s.metallic) / PI;
    return (diffuse + specular) * radiance * nol;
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
    vec3 ambient = mix(view.ambient_ground.rgb, view.ambient_sky.rgb, s.normal.y * 0.5 + 0.5);
    vec3 f0 = 0.16 * s.reflectance * s.reflectance * (1.0 - s.metallic) + s.base_color.rgb * s.metallic;
    color += ambient * (s.base_color.rgb * (1.0 - s.metallic) + f0 * (1.0 - s.perceptual_roughness) * 0.5);
    if (view.environment.z > 0.0) {
        // Diffuse from the blurriest level, specular from a level picked by roughness.
        float top = view.environment.y;
        vec3 irradiance = textureLod(u_environment, s.normal, top).rgb;
        vec3 r = reflect(-s.view_direction, s.normal);
        vec3 radiance = textureLod(u_environment, r, s.perceptual_roughness * top).rgb;
        float nov = max(dot(s.normal, s.view_direction), 1e-4);
        vec3 f = f0 + (max(vec3(1.0 - s.perceptual_roughness), f0) - f0) * pow(1.0 - nov, 5.0);
        color += (s.base_color.rgb * (1.0 - s.metallic) * irradiance + f * radiance) * view.environment.x;
    }
    return color;
}

vec3 apply_fog(vec3 color, vec3 world_position) {
    int kind = int(view.fog_params.x);
    if (kind < 0) return color;
    vec3 to_frag = world_position - view.camera_position.xyz;
    float dist = length(to_frag);
    float amount;
    if (kind == 0) {
        amount = clamp((dist - view.fog_params.y) / max(view.fog_params.z - view.fog_params.y, 1e-4), 0.0, 1.0);
    } else if (kind == 1) {
        amount = 1.0 - exp(-dist * view.fog_params.y);
    } else {
        float x = dist * view.fog_params.y;
        amount = 1.0 - exp(-x * x);
    }
    vec3 fog = view.fog_color.rgb;
    if (view.fog_sun_color.a > 0.0) {
        float glow = pow(max(dot(to_frag / max(dist, 1e-4), normalize(view.sun_direction.xyz)), 0.0), view.fog_params.w);
        fog += view.fog_sun_color.rgb * glow * view.fog_sun_color.a;
    }
    return mix(color, fog, amount * view.fog_color.a);
}

float bayer4(vec2 p) {
    int x = int(mod(p.x, 4.0)), y = int(mod(p.y, 4.0));
    int m[16] = int[16](0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5);
    return (float(m[y * 4 + x]) + 0.5) / 16.0;
}

Surface standard_surface() {
    Surface s;
    s.base_color = u_base_color * v_color;
    s.emissive = u_emissive.rgb;
    s.perceptual_roughness = clamp(u_params.x, 0.089, 1.0);
    s.metallic = u_params.y;
    s.reflectance = u_params.z;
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
)";

const char* kFragmentMain = R"(
void main() {
    // Fading by visibility range: an ordered dither, so fading things stay opaque.
    if (v_fade < 1.0 && v_fade <= bayer4(gl_FragCoord.xy)) discard;
    Surface s = standard_surface();
#ifdef MATERIAL_FRAGMENT
    material_fragment(s);
#endif
    if (u_flags.y == 1 && s.base_color.a < u_params.w) discard;
    vec3 color = s.unlit ? s.base_color.rgb : pbr_lighting(s);
    color += s.emissive;
    if (s.fog) color = apply_fog(color, s.world_position);
    float alpha = u_flags.y == 2 ? s.base_color.a : 1.0;
    frag_color = vec4(color, alpha);
}
)";

std::string with_hook(const char* define, const std::string& hook) {
    if (hook.empty()) return {};
    return std::string("#define ") + define + "\n#line 1 1\n" + hook + "\n#line 1 0\n";
}

}  // namespace

std::string mesh_vertex(const std::string& hook) {
    return std::string("#version 330 core\n") + kViewBlock + kVertexPrelude + kVertexMain +
           with_hook("MATERIAL_VERTEX", hook) + R"(
out vec3 v_world_position;
out vec3 v_world_normal;
out vec4 v_color;
out vec2 v_uv;
flat out float v_fade;
void main() {
    Vertex v = standard_vertex();
#ifdef MATERIAL_VERTEX
    material_vertex(v);
#endif
    v_world_position = v.world_position;
    v_world_normal = v.world_normal;
    v_color = v.color;
    v_uv = v.uv;
    v_fade = i_fade;
    gl_Position = view.view_proj * vec4(v.world_position, 1.0);
}
)";
}

std::string mesh_fragment(const std::string& hook) {
    return std::string("#version 330 core\n") + kViewBlock + kFragmentPrelude + with_hook("MATERIAL_FRAGMENT", hook) +
           kFragmentMain;
}

// The shadow pass moves vertices exactly as the main pass does, so swaying things
// cast swaying shadows.
std::string shadow_vertex(const std::string& hook) {
    return std::string("#version 330 core\n") + kViewBlock + kVertexPrelude + kVertexMain +
           with_hook("MATERIAL_VERTEX", hook) + R"(
uniform mat4 u_light_view_proj;
void main() {
    Vertex v = standard_vertex();
#ifdef MATERIAL_VERTEX
    material_vertex(v);
#endif
    gl_Position = u_light_view_proj * vec4(v.world_position, 1.0);
}
)";
}

std::string shadow_fragment() {
    return "#version 330 core\nvoid main() {}\n";
}

std::string fullscreen_vertex() {
    return R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";
}

std::string tonemap_fragment() {
    return R"(#version 330 core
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
)";
}

std::string ssao_fragment() {
    return R"(#version 330 core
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
)";
}

// Linear depth (metres in front of the camera) from the depth buffer.
const char* kLinearDepth = R"(
uniform sampler2D u_depth;
uniform mat4 u_inv_proj;
uniform int u_reversed;
vec3 view_position(vec2 uv) {
    float d = texture(u_depth, uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 p = u_inv_proj * vec4(uv * 2.0 - 1.0, z, 1.0);
    return p.xyz / p.w;
}
)";

std::string dof_fragment() {
    return std::string(R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform vec4 u_lens;  // focal distance, focal length, aperture diameter, sensor metres to pixels
uniform vec3 u_limits;  // max diameter in pixels, max depth, 1 for bokeh
)") + kLinearDepth + R"(
float coc_radius(vec2 uv) {
    float d = min(-view_position(uv).z, u_limits.y);
    float s = u_lens.x, f = u_lens.y, a = u_lens.z;
    float coc = a * f * abs(d - s) / max(d * (s - f), 1e-6);
    return clamp(coc * u_lens.w, 0.0, u_limits.x) * 0.5;
}
void main() {
    float r = coc_radius(v_uv);
    vec4 centre = texture(u_scene, v_uv);
    if (r < 0.5) { frag_color = centre; return; }
    vec2 px = 1.0 / vec2(textureSize(u_scene, 0));
    vec3 sum = centre.rgb;
    float weight = 1.0;
    const int N = 40;
    for (int i = 1; i < N; ++i) {
        // A golden-angle disc; the gaussian mode weighs the middle more.
        float t = sqrt(float(i) / float(N));
        float ang = float(i) * 2.39996323;
        vec2 off = vec2(cos(ang), sin(ang)) * t * r;
        vec2 uv = v_uv + off * px;
        // A sharp sample in front must not smear over a blurred background.
        float sr = coc_radius(uv);
        float w = sr >= t * r - 0.5 || sr >= r ? 1.0 : 0.0;
        if (u_limits.z == 0.0) w *= exp(-2.0 * t * t);
        sum += texture(u_scene, uv).rgb * w;
        weight += w;
    }
    frag_color = vec4(sum / weight, centre.a);
}
)";
}

std::string taa_fragment() {
    return R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform sampler2D u_history;
uniform sampler2D u_depth;
uniform int u_reversed;
uniform int u_has_history;
uniform mat4 u_inv_view_proj;
uniform mat4 u_prev_view_proj;
void main() {
    vec4 current = texture(u_scene, v_uv);
    if (u_has_history == 0) { frag_color = current; return; }
    float d = texture(u_depth, v_uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 world = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, z, 1.0);
    world /= world.w;
    vec4 prev = u_prev_view_proj * world;
    vec2 prev_uv = prev.xy / prev.w * 0.5 + 0.5;
    if (prev_uv.x < 0.0 || prev_uv.x > 1.0 || prev_uv.y < 0.0 || prev_uv.y > 1.0) { frag_color = current; return; }
    // Clamp the history to the colours around the pixel now: no ghosts of what moved.
    vec2 px = 1.0 / vec2(textureSize(u_scene, 0));
    vec3 lo = current.rgb, hi = current.rgb;
    for (int x = -1; x <= 1; ++x)
        for (int y = -1; y <= 1; ++y) {
            vec3 c = texture(u_scene, v_uv + vec2(x, y) * px).rgb;
            lo = min(lo, c);
            hi = max(hi, c);
        }
    vec3 history = clamp(texture(u_history, prev_uv).rgb, lo, hi);
    frag_color = vec4(mix(history, current.rgb, 0.1), current.a);
}
)";
}

std::string motion_blur_fragment() {
    return std::string(R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_scene;
uniform mat4 u_inv_view_proj;
uniform mat4 u_prev_view_proj;
uniform vec2 u_blur;  // shutter angle, samples per side
)") + R"(
uniform sampler2D u_depth;
uniform int u_reversed;
void main() {
    float d = texture(u_depth, v_uv).r;
    float z = u_reversed != 0 ? d : d * 2.0 - 1.0;
    vec4 world = u_inv_view_proj * vec4(v_uv * 2.0 - 1.0, z, 1.0);
    world /= world.w;
    vec4 prev = u_prev_view_proj * world;
    vec2 prev_uv = prev.xy / prev.w * 0.5 + 0.5;
    vec2 v = (v_uv - prev_uv) * u_blur.x;
    vec4 centre = texture(u_scene, v_uv);
    int n = int(u_blur.y);
    vec3 sum = centre.rgb;
    for (int i = 1; i <= n; ++i) {
        vec2 o = v * (float(i) / float(n)) * 0.5;
        sum += texture(u_scene, v_uv + o).rgb + texture(u_scene, v_uv - o).rgb;
    }
    frag_color = vec4(sum / float(1 + 2 * n), centre.a);
}
)";
}

std::string ssao_blur_fragment() {
    return R"(#version 330 core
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
)";
}

std::string bloom_down_fragment() {
    return R"(#version 330 core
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
)";
}

std::string bloom_up_fragment() {
    return R"(#version 330 core
in vec2 v_uv;
out vec4 frag_color;
uniform sampler2D u_source;
uniform float u_weight;
uniform vec2 u_scale;
void main() {
    vec2 t = u_scale / vec2(textureSize(u_source, 0));
    vec3 c = texture(u_source, v_uv).rgb * 4.0;
    c += (texture(u_source, v_uv + vec2(t.x, 0)).rgb + texture(u_source, v_uv - vec2(t.x, 0)).rgb +
          texture(u_source, v_uv + vec2(0, t.y)).rgb + texture(u_source, v_uv - vec2(0, t.y)).rgb) * 2.0;
    c += texture(u_source, v_uv + t).rgb + texture(u_source, v_uv - t).rgb +
         texture(u_source, v_uv + vec2(t.x, -t.y)).rgb + texture(u_source, v_uv + vec2(-t.x, t.y)).rgb;
    frag_color = vec4(c / 16.0 * u_weight, u_weight);
}
)";
}

std::string quad_vertex() {
    return R"(#version 330 core
uniform vec4 u_rect;  // min x, min y, max x, max y in pixels from the top left
uniform vec4 u_uv;
uniform vec2 u_target_size;
out vec2 v_uv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 0), vec2(1, 1), vec2(0, 1));
    vec2 corner = corners[gl_VertexID];
    vec2 px = mix(u_rect.xy, u_rect.zw, corner);
    v_uv = mix(u_uv.xy, u_uv.zw, corner);
    vec2 ndc = px / u_target_size * 2.0 - 1.0;
    gl_Position = vec4(ndc.x, -ndc.y, 0.0, 1.0);
}
)";
}

std::string quad_fragment() {
    return R"(#version 330 core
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
)";
}

}  // namespace eng::shaders
