#include "engine/ui/painter.h"
#include "engine/log.h"
#include "engine/render/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <bit>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::ui {
namespace {

constexpr int max_stops = 8;  // per gradient
constexpr int max_fill_gradients = 2;

// A run of shapes is one draw call: the vertices carry only their place, their place in the
// shape (or the atlas) and their shape's record and mode; the rest of a shape's look is its
// record, texels in a buffer texture that its vertices and fragments read. The fixed part:
//   0 linear colour (a material's corner radii)   1 clip   2 half size
//   3 radii   4 border widths (a shadow's blur)   5-8 border colours (left, top, right, bottom)
//   9 blur, fill gradients, border gradient (the vertices carry the counts)   10 image uv rectangle
// then each gradient (fills first, the border's last): a header (direction, length, stop
// count; a radial one has no direction and its radius for the length) and two texels a stop
// (colour; position and hint). Text keeps only the first two, a material the first three.
constexpr int fixed_texels = 11;
constexpr int text_texels = 2, material_texels = 3;

// The shared vertex stage: vertices arrive placed on the target.
const char* batch_vertex_source = R"(#version 330 core
layout(location = 0) in vec4 a_place;  // on the target, then from the shape's centre (text: in the atlas)
layout(location = 6) in ivec2 a_shape;  // the first texel of its record, its mode and counts
uniform vec2 u_target;
uniform vec2 u_shrink;  // the target's share of the viewport, a power of two
uniform samplerBuffer u_records;
// Few outputs: a software driver sets up and stores each one for every vertex and triangle.
out vec2 v_local_uv;  // from the shape's centre; in the atlas
flat out vec4 v_shape;  // half size, the first texel of its record, its mode and counts
flat out vec4 v_color;  // linear colour, straight alpha
flat out vec4 v_clip;
// What every pixel of a shape reads of its record, read once a vertex.
flat out vec4 v_radii;
flat out vec4 v_border;  // a shadow's blur in the first
void main() {
    vec2 a_screen = a_place.xy;
    v_local_uv = a_place.zw;
    // The shape's one colour, made linear as its record was written.
    v_color = texelFetch(u_records, a_shape.x);
    v_clip = texelFetch(u_records, a_shape.x + 1);
    // Text needs only its colour and clip.
    v_shape = vec4(0.0, 0.0, float(a_shape.x), float(a_shape.y));
    v_radii = vec4(0.0);
    v_border = vec4(0.0);
    if ((a_shape.y & 7) != 3) {
        v_shape.xy = texelFetch(u_records, a_shape.x + 2).xy;
        v_radii = texelFetch(u_records, a_shape.x + 3);
        v_border = texelFetch(u_records, a_shape.x + 4);
    }
    gl_Position = vec4(vec2(a_screen.x / u_target.x * 2.0 - 1.0, 1.0 - a_screen.y / u_target.y * 2.0) * u_shrink, 0.0, 1.0);
}
)";

// Colours arrive as straight sRGB; layers are combined premultiplied and linear. MODES holds a
// bit for each mode (1 << v_mode) that the program draws, and for its boxes: 32 when one has
// gradients, 128 when one has a border, 256 when one has a border of plain colours, 512 when a
// gradient's hint is not midway.
const char* batch_fragment_body = R"(
in vec2 v_local_uv;
// Half size, record, and mode (0 box, 1 shadow, 2 outline, 3 text, 4 image, 6 copied image) with
// a box's fill gradients times 8 and its border gradient times 32.
flat in vec4 v_shape;
flat in vec4 v_color;  // linear rgb, straight alpha
flat in vec4 v_clip;  // min x, min y, max x, max y on screen
flat in vec4 v_radii;
flat in vec4 v_border;  // a shadow's blur in the first
out vec4 o_color;
uniform samplerBuffer u_records;
uniform vec2 u_target;
uniform bool u_encode_srgb;
uniform sampler2D u_atlas;
uniform sampler2D u_image;

vec3 to_linear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// Straight sRGB to premultiplied linear.
vec4 premul(vec4 c) { return vec4(to_linear(c.rgb) * c.a, c.a); }
// The shape's own colour at `alpha`, premultiplied linear.
vec4 own_colour(float alpha) { return vec4(v_color.rgb * alpha, alpha); }
vec4 over(vec4 top, vec4 below) { return top + below * (1.0 - top.a); }

float round_box(vec2 p, vec2 half_size, vec4 r) {
    float radius = p.x > 0.0 ? (p.y > 0.0 ? r.z : r.y) : (p.y > 0.0 ? r.w : r.x);
    vec2 q = abs(p) - half_size + radius;
    return length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
}

float erf_approx(float x) {
    float a = abs(x);
    float t = 1.0 / (1.0 + 0.3275911 * a);
    float y = 1.0 - (((((1.061405429 * t - 1.453152027) * t) + 1.421413741) * t - 0.284496736) * t + 0.254829592) * t * exp(-a * a);
    return sign(x) * y;
}

// The gradient whose header is at `at`, in premultiplied sRGB. The stop pair is found first and
// mixed once: a software GL runs a loop's whole body for every pixel of its block.
vec4 gradient(int at, vec2 p) {
    vec4 head = texelFetch(u_records, at);
    float t = head.xy == vec2(0.0) ? length(p) / max(head.z, 0.0001) : dot(p, head.xy) / max(head.z, 0.0001) + 0.5;
    int n = int(head.w);
    if (n <= 1 || t <= texelFetch(u_records, at + 2).x) {
        vec4 first = texelFetch(u_records, at + 1);
        return vec4(first.rgb * first.a, first.a);
    }
    int pair = -1;
    for (int i = 0; i + 1 < min(n, 8); ++i)
        if (t <= texelFetch(u_records, at + 4 + 2 * i).x) {
            pair = i;
            break;
        }
    if (pair < 0) {
        vec4 last = texelFetch(u_records, at + 1 + 2 * (n - 1));
        return vec4(last.rgb * last.a, last.a);
    }
    vec4 sa = texelFetch(u_records, at + 2 + 2 * pair);
    vec4 sb = texelFetch(u_records, at + 4 + 2 * pair);
    float f = sb.x > sa.x ? (t - sa.x) / (sb.x - sa.x) : 1.0;
#if (MODES & 512) != 0
    float h = clamp(sa.y, 0.001, 0.999);
    // A hint midway bends nothing.
    if (h != 0.5) f = pow(f, log(0.5) / log(h));
#endif
    vec4 ca = texelFetch(u_records, at + 1 + 2 * pair), cb = texelFetch(u_records, at + 3 + 2 * pair);
    // Premultiplied in sRGB, as CSS mixes.
    return mix(vec4(ca.rgb * ca.a, ca.a), vec4(cb.rgb * cb.a, cb.a), f);
}
int next_gradient(int at) { return at + 1 + 2 * int(texelFetch(u_records, at).w); }
vec4 premul_from_srgb_premul(vec4 c) {
    if (c.a <= 0.0) return vec4(0.0);
    return vec4(to_linear(c.rgb / c.a) * c.a, c.a);
}

void main() {
    vec2 frag = vec2(gl_FragCoord.x, u_target.y - gl_FragCoord.y);
    if (frag.x < v_clip.x || frag.y < v_clip.y || frag.x >= v_clip.z || frag.y >= v_clip.w) discard;
    vec2 p = v_local_uv;
    vec2 v_half = v_shape.xy;
    int v_record = int(v_shape.z);
    int mode_counts = int(v_shape.w);
    int v_mode = mode_counts & 7;
    vec4 c = vec4(0.0);
    vec4 radii = v_radii, border = v_border;
    float blur = border.x;
    int fill_gradients = (mode_counts >> 3) & 3;
    int border_gradient = mode_counts >> 5;
#if (MODES & 23) != 0
    // The distance to the shape's rounded box, which boxes, shadows, outlines and images all take:
    // a software GL works out every branch of the modes a program draws, so it is found once.
    float box_d = round_box(p, v_half, radii);
#endif
#if (MODES & 8) != 0
    if (v_mode == 3) {
        float a = texture(u_atlas, v_local_uv).a;
        c = own_colour(v_color.a * a);
    } else
#endif
#if (MODES & 64) != 0
    if (v_mode == 6) {
        // A picture shown pixel for pixel, its sRGB texels read undecoded: they are already what
        // the target stores, and a full-screen picture pays no powers a pixel.
        vec2 t = clamp(p / max(v_half * 2.0, vec2(0.0001)) + 0.5, 0.0, 1.0);
        vec4 uv_rect = texelFetch(u_records, v_record + 10);
        vec4 texel = texture(u_image, mix(uv_rect.xy, uv_rect.zw, t));
        float a = texel.a * v_color.a;
        o_color = vec4(texel.rgb * a, a);
        return;
    }
#endif
#if (MODES & 16) != 0
    if (v_mode == 4) {
        float coverage = clamp(0.5 - box_d, 0.0, 1.0);
        vec2 t = clamp(p / max(v_half * 2.0, vec2(0.0001)) + 0.5, 0.0, 1.0);
        vec4 uv_rect = texelFetch(u_records, v_record + 10);  // the image's part: min u, min v, max u, max v
        vec4 texel = texture(u_image, mix(uv_rect.xy, uv_rect.zw, t));
        vec4 tint = v_color;
        float a = texel.a * tint.a * coverage;
        c = vec4(texel.rgb * tint.rgb * a, a);
    } else
#endif
#if (MODES & 2) != 0
    if (v_mode == 1) {
        float d = box_d;
        float a = blur > 0.0 ? 0.5 * (1.0 - erf_approx(d / (blur * 0.5 * 1.41421356)))
                               : clamp(0.5 - d, 0.0, 1.0);
        c = own_colour(v_color.a * a);
    } else
#endif
#if (MODES & 4) != 0
    if (v_mode == 2) {
        float w = border.x;
        float outer = clamp(0.5 - box_d, 0.0, 1.0);
        float inner = clamp(0.5 + round_box(p, v_half - w, max(radii - w, 0.0)), 0.0, 1.0);
        c = own_colour(v_color.a * outer * inner);
    } else
#endif
    {
#if (MODES & 1) != 0
        float coverage = clamp(0.5 - box_d, 0.0, 1.0);
        if (coverage <= 0.0) discard;
        // A program whose boxes have no borders, or no borders of plain colours, leaves that work out.
        float in_border = 0.0;
#if (MODES & 384) != 0
        vec2 inner_min = -v_half + border.xy;
        vec2 inner_max = v_half - border.zw;
        vec2 inner_half = max((inner_max - inner_min) * 0.5, 0.0);
        vec2 inner_center = (inner_min + inner_max) * 0.5;
        vec4 inner_r = max(radii - vec4(max(border.x, border.y), max(border.z, border.y),
                                          max(border.z, border.w), max(border.x, border.w)), 0.0);
        in_border = clamp(0.5 + round_box(p - inner_center, inner_half, inner_r), 0.0, 1.0);
        if (border == vec4(0.0)) in_border = 0.0;
#endif

        vec4 fill = own_colour(v_color.a);
        vec4 edge = vec4(0.0);
#if (MODES & 256) != 0
        // The side whose border the pixel lies deepest in.
        vec4 excess = vec4(inner_min.x - p.x, inner_min.y - p.y, p.x - inner_max.x, p.y - inner_max.y) /
                      max(border, vec4(0.0001));
        int side = 0;
        float best = excess.x;
        if (excess.y > best) { best = excess.y; side = 1; }
        if (excess.z > best) { best = excess.z; side = 2; }
        if (excess.w > best) { best = excess.w; side = 3; }
#endif
#if (MODES & 32) != 0
        // The fills' gradients and then the border's colour, from its gradient or its side, in one
        // loop of as many turns as the pixel needs: a software GL works out a loop's body once a
        // turn, and a plain box's pixels take none.
        int at = v_record + 11;
        int layers = fill_gradients + (in_border > 0.0 ? 1 : 0);
        for (int g = 0; g < layers; ++g) {
            vec4 straight;  // sRGB, straight alpha
#if (MODES & 256) != 0
            if (g >= fill_gradients && border_gradient == 0) {
                straight = texelFetch(u_records, v_record + 5 + side);
            } else
#endif
            {
                vec4 mixed = gradient(at, p);
                straight = vec4(mixed.rgb / mixed.a, mixed.a);
            }
            vec4 layer = straight.a <= 0.0 ? vec4(0.0) : vec4(to_linear(straight.rgb) * straight.a, straight.a);
            if (g < fill_gradients) fill = over(layer, fill);
            else edge = layer;
            at = next_gradient(at);
        }
#elif (MODES & 256) != 0
        if (in_border > 0.0) edge = premul(texelFetch(u_records, v_record + 5 + side));
#endif
        c = mix(fill, edge, in_border) * coverage;
        // Nothing to blend: a vignette's clear middle, say.
        if (c == vec4(0.0)) discard;
#endif
    }
    if (u_encode_srgb && c.a > 0.0) c = vec4(to_srgb(c.rgb / c.a) * c.a, c.a);
    o_color = c;
}
)";

// Each program draws only the modes of its runs: a software GL runs every branch of a shader
// for every pixel, so a picture covering the window would pay for gradients and blurs too.
constexpr unsigned all_modes = 1023;
constexpr unsigned gradient_bit = 32, bordered_bit = 128, plain_border_bit = 256, hinted_bit = 512;
constexpr int copy_mode = 6;

std::string batch_fragment(unsigned modes) {
    return "#version 330 core\n#define MODES " + std::to_string(modes) + "\n" + batch_fragment_body;
}

// A material's quads arrive placed like the others; each one's record holds its own corner radii
// (in the colour's place), clip and size, so one draw call takes every quad of a material in a row.
const char* material_vertex_source = R"(#version 330 core
layout(location = 0) in vec4 a_place;
layout(location = 6) in ivec2 a_shape;
uniform vec2 u_target;
uniform vec2 u_shrink;  // the target's share of the viewport, a power of two
uniform samplerBuffer u_records;
out vec2 v_local;
flat out vec2 v_half;
flat out vec4 v_radii;
flat out vec4 v_clip;
void main() {
    vec2 a_screen = a_place.xy;
    v_local = a_place.zw;
    v_radii = texelFetch(u_records, a_shape.x);
    v_clip = texelFetch(u_records, a_shape.x + 1);
    v_half = texelFetch(u_records, a_shape.x + 2).xy;
    gl_Position = vec4(vec2(a_screen.x / u_target.x * 2.0 - 1.0, 1.0 - a_screen.y / u_target.y * 2.0) * u_shrink, 0.0, 1.0);
}
)";

// Wraps a material's function into a whole fragment shader.
std::string material_fragment(const std::string& body) {
    return std::string(R"(#version 330 core
in vec2 v_local;
flat in vec2 v_half;
flat in vec4 v_radii;
flat in vec4 v_clip;
out vec4 o_color;
uniform vec2 u_target;
uniform bool u_encode_srgb;
uniform float u_time;
uniform vec4 u_params[16];
uniform sampler2D u_texture0;
uniform sampler2D u_texture1;
uniform sampler2D u_texture2;
uniform sampler2D u_texture3;
struct UiMaterialInput { vec2 size; vec2 uv; vec4 radii; vec2 screen; vec4 viewport; float time; };
)") + body + R"(
void main() {
    vec2 frag = vec2(gl_FragCoord.x, u_target.y - gl_FragCoord.y);
    if (frag.x < v_clip.x || frag.y < v_clip.y || frag.x >= v_clip.z || frag.y >= v_clip.w) discard;
    UiMaterialInput m;
    m.size = v_half * 2.0;
    m.uv = v_local / max(m.size, vec2(0.0001)) + 0.5;
    m.radii = v_radii;
    m.screen = frag;
    m.viewport = vec4(0.0, 0.0, u_target);
    m.time = u_time;
    vec4 c = ui_material(m);
    c = vec4(c.rgb * c.a, c.a);
    if (u_encode_srgb && c.a > 0.0) {
        vec3 l = c.rgb / c.a;
        c.rgb = mix(l * 12.92, 1.055 * pow(l, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), l)) * c.a;
    }
    o_color = c;
}
)";
}

// Vertices are placed on the screen here; what the vertices of a shape share (colour, clip,
// size) is in its record, read by the vertex stage: a frame writes, compares and sends a third
// of the bytes, and a software driver fetches two attributes a vertex.
struct Vertex {
    glm::vec2 screen;
    glm::vec2 local;  // from the shape's centre, in its own frame; a glyph's place in the atlas
    GLint record;     // the shape's first texel
    GLint mode;
};
static_assert(sizeof(Vertex) == 6 * 4, "vertices are compared byte for byte");

// One quad of a shape: two corners of the shape's frame, their atlas corners, and the four
// corners on the target, clockwise from the top left.
struct QuadSpec {
    glm::vec2 tl, br, uv0, uv1;
    std::array<glm::vec2, 4> screen;
};

// What the vertices of one shape have in common.
struct ShapeVertex {
    const glm::mat3& transform;
    Vertex common;

    // A quad between two corners of the shape's frame; the shared index buffer makes it two
    // triangles. Each corner is transform * (x, y, 1) with the products of each coordinate taken
    // once: the same sums in the same order.
    QuadSpec quad(glm::vec2 tl, glm::vec2 br, glm::vec2 uv0 = {}, glm::vec2 uv1 = {}) const {
        const glm::vec2 c0(transform[0]), c1(transform[1]), c2(transform[2]);
        const glm::vec2 x0 = c0 * tl.x, x1 = c0 * br.x, y0 = c1 * tl.y, y1 = c1 * br.y;
        return {tl, br, uv0, uv1, {x0 + y0 + c2, x1 + y0 + c2, x1 + y1 + c2, x0 + y1 + c2}};
    }
    // Its four vertices, written straight onto the end of the run they are drawn from; a glyph's
    // carry their atlas corners, as text reads nothing else of its place.
    // Each field is written where it lands: a vertex made whole on the stack and copied out is read
    // back before its parts' stores have gone through, which stalls every one.
    void append(std::vector<Vertex>& out, const QuadSpec& q, bool glyph) const {
        const glm::vec2 a = glyph ? q.uv0 : q.tl, b = glyph ? q.uv1 : q.br;
        const std::size_t n = out.size();
        out.resize(n + 4);
        Vertex* v = out.data() + n;
        const glm::vec2 local[4] = {a, {b.x, a.y}, b, {a.x, b.y}};
        for (int k = 0; k < 4; ++k) {
            v[k].screen = q.screen[std::size_t(k)];
            v[k].local = local[k];
            v[k].record = common.record;
            v[k].mode = common.mode;
        }
    }
};


std::size_t gradient_texels(const ResolvedGradient& g) {
    return 1 + 2 * std::min<std::size_t>(g.stops.size(), max_stops);
}

// How many texels a shape's record takes.
std::size_t record_texels(const UiShape& s) {
    if (s.kind == UiShape::Kind::Text) return text_texels;
    if (s.kind == UiShape::Kind::Material) return material_texels;
    std::size_t n = fixed_texels;
    const std::size_t fills = std::min<std::size_t>(s.fill_gradients.size(), max_fill_gradients);
    for (std::size_t i = 0; i < fills; ++i) n += gradient_texels(s.fill_gradients[i]);
    if (s.border_gradient) n += gradient_texels(*s.border_gradient);
    return n;
}

int shape_mode(UiShape::Kind kind) {
    switch (kind) {
        case UiShape::Kind::Box: return 0;
        case UiShape::Kind::Shadow: return 1;
        case UiShape::Kind::Outline: return 2;
        case UiShape::Kind::Image: return 4;
        default: return 3;
    }
}

void push_gradient(std::vector<glm::vec4>& out, const ResolvedGradient& g) {
    const std::size_t n = std::min<std::size_t>(g.stops.size(), max_stops);
    out.emplace_back(g.radial ? glm::vec2(0.0f) : g.direction, g.length, float(n));
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(g.stops[i].color);
        out.emplace_back(g.stops[i].at, g.stops[i].hint, 0.0f, 0.0f);
    }
}

// Straight sRGB to linear, once a shape: a software GL works out the vertex stage on the thread
// that draws, for every vertex of every shape.
glm::vec4 linear_colour(glm::vec4 c) {
    const auto channel = [](float v) { return v >= 0.04045f ? std::pow((v + 0.055f) / 1.055f, 2.4f) : v / 12.92f; };
    return {channel(c.r), channel(c.g), channel(c.b), c.a};
}

void push_record(std::vector<glm::vec4>& out, const UiShape& s, glm::vec4 clip, glm::vec4 uv_rect) {
    const bool material = s.kind == UiShape::Kind::Material;
    out.push_back(material ? s.radii : linear_colour(s.color));
    out.push_back(clip);
    if (s.kind == UiShape::Kind::Text) return;
    out.emplace_back(s.size * 0.5f, 0.0f, 0.0f);
    if (material) return;
    const std::size_t fills = std::min<std::size_t>(s.fill_gradients.size(), max_fill_gradients);
    out.push_back(s.radii);
    out.push_back(s.kind == UiShape::Kind::Shadow ? glm::vec4(s.blur, 0.0f, 0.0f, 0.0f) : s.border);
    for (const glm::vec4& c : s.border_colors) out.push_back(c);
    out.emplace_back(s.blur, float(fills), s.border_gradient ? 1.0f : 0.0f, 0.0f);
    out.push_back(uv_rect);
    for (std::size_t i = 0; i < fills; ++i) push_gradient(out, s.fill_gradients[i]);
    if (s.border_gradient) push_gradient(out, *s.border_gradient);
}

// Where on the target a run of shapes may have drawn, in cells of a coarse grid: a shape
// that touches no cell of the runs drawn after one it could join goes into that run, as the
// two cannot cover a pixel in common and so give the same picture in either order.
class Cells {
public:
    static constexpr int columns = 128, rows = 64;
    struct Span {
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;  // inclusive; empty when x1 < x0
        bool empty() const { return x1 < x0 || y1 < y0; }
    };
    // The cells under screen rectangle [lo, hi) on a target of `size`, a pixel wider all round.
    static Span span(glm::vec2 lo, glm::vec2 hi, glm::vec2 size) {
        lo -= glm::vec2(1.0f);
        hi += glm::vec2(1.0f);
        if (!(lo.x < hi.x && lo.y < hi.y) || hi.x <= 0.0f || hi.y <= 0.0f || lo.x >= size.x || lo.y >= size.y)
            return {};
        const auto cell = [](float v, float extent, int n) {
            return std::clamp(int(std::floor(v / extent * float(n))), 0, n - 1);
        };
        return {cell(lo.x, size.x, columns), cell(hi.x, size.x, columns), cell(lo.y, size.y, rows),
                cell(hi.y, size.y, rows)};
    }
    bool hits(const Span& s) const {
        if (s.empty()) return false;
        const auto [lo, hi] = masks(s);
        for (int y = s.y0; y <= s.y1; ++y)
            if ((bits_[2 * y] & lo) || (bits_[2 * y + 1] & hi)) return true;
        return false;
    }
    void mark(const Span& s) {
        if (s.empty()) return;
        const auto [lo, hi] = masks(s);
        for (int y = s.y0; y <= s.y1; ++y) {
            bits_[2 * y] |= lo;
            bits_[2 * y + 1] |= hi;
        }
    }
    void clear() { bits_.fill(0); }

private:
    static std::pair<std::uint64_t, std::uint64_t> masks(const Span& s) {
        const auto range = [](int from, int to) -> std::uint64_t {  // bits from..to of one word
            if (to < from) return 0;
            const std::uint64_t upto = to >= 63 ? ~0ull : (1ull << (to + 1)) - 1;
            return upto & ~((1ull << from) - 1);
        };
        return {range(s.x0, std::min(s.x1, 63)), range(std::max(s.x0, 64) - 64, s.x1 - 64)};
    }
    std::array<std::uint64_t, 2 * rows> bits_{};
};

// What of the box code a box needs beyond its fill.
unsigned box_modes(const UiShape& s) {
    unsigned modes = 0;
    const std::size_t fills = std::min<std::size_t>(s.fill_gradients.size(), max_fill_gradients);
    const auto hinted = [](const ResolvedGradient& g) {
        const std::size_t n = std::min<std::size_t>(g.stops.size(), max_stops);
        return std::any_of(g.stops.begin(), g.stops.begin() + std::ptrdiff_t(n),
                           [](const ResolvedGradient::Stop& st) { return std::clamp(st.hint, 0.001f, 0.999f) != 0.5f; });
    };
    if (fills > 0 || s.border_gradient) modes |= gradient_bit;
    if (std::any_of(s.fill_gradients.begin(), s.fill_gradients.begin() + std::ptrdiff_t(fills), hinted) ||
        (s.border_gradient && hinted(*s.border_gradient)))
        modes |= hinted_bit;
    if (s.border != glm::vec4(0.0f)) modes |= s.border_gradient ? bordered_bit : bordered_bit | plain_border_bit;
    return modes;
}

bool same_material(const UiMaterial& a, const UiMaterial& b) {
    return &a == &b || (a.source == b.source && a.params == b.params && a.textures == b.textures);
}

// A transform that neither turns nor mirrors: the shape covers an upright rectangle of the target.
bool upright(const glm::mat3& m) { return m[0].y == 0.0f && m[1].x == 0.0f && m[0].x > 0.0f && m[1].y > 0.0f; }

// The target rectangle under the shape's frame rectangle [lo, hi] (upright transforms only).
Rect on_target(const glm::mat3& m, glm::vec2 lo, glm::vec2 hi) {
    const glm::vec2 scale(m[0].x, m[1].y), at(m[2]);
    return {scale * lo + at, scale * hi + at};
}

bool empty(const Rect& r) { return !(r.min.x < r.max.x && r.min.y < r.max.y); }

Rect meet(const Rect& a, const Rect& b) { return {glm::max(a.min, b.min), glm::min(a.max, b.max)}; }

float area(const Rect& r) { return empty(r) ? 0.0f : (r.max.x - r.min.x) * (r.max.y - r.min.y); }

// The part of a box of `half` size inside its rounded corners by a pixel more than the anti-aliased
// edge: at every pixel there the box's coverage is whole. The corner arc passes a square inset by
// 1 - 1/sqrt(2) of its radius.
Rect inside_corners(glm::vec2 half, glm::vec4 radii, glm::vec4 border) {
    const float r = std::max(std::max(radii.x, radii.y), std::max(radii.z, radii.w));
    const float k = 0.2929f * std::max(r, 0.0f) + 1.5f;
    return {-half + glm::vec2(border.x, border.y) + k, half - glm::vec2(border.z, border.w) - k};
}

// A shape's pixels that draw nothing: a box with no fill shows only its border.
std::optional<Rect> clear_inside(const UiShape& s) {
    if (s.kind != UiShape::Kind::Box || s.color.a > 0.0f || !s.fill_gradients.empty() || !upright(s.transform))
        return std::nullopt;
    const Rect r = inside_corners(s.size * 0.5f, s.radii, s.border);
    return on_target(s.transform, r.min, r.max);
}

bool opaque_gradient(const ResolvedGradient& g) {
    return !g.stops.empty() &&
           std::all_of(g.stops.begin(), g.stops.end(), [](const ResolvedGradient::Stop& st) { return st.color.a >= 1.0f; });
}

// A hole smaller than this is not worth the quads it costs.
constexpr float min_hole = 2048.0f;  // px²

// Cuts an upright shape's one quad down to the pixels `keep` holds, less a hole the shape need not
// fill: a software GL shades every pixel a quad covers, the clip's and the hidden ones too. The
// cuts fall on whole pixels, between pixel centres, so each pixel is drawn as before or not at all.
void cut_quad(const glm::mat3& m, std::vector<QuadSpec>& out, Rect keep, const std::optional<Rect>& hole) {
    const QuadSpec q = out.front();
    const Rect whole{q.screen[0], q.screen[2]};
    keep = meet(whole, {glm::floor(keep.min), glm::ceil(keep.max)});
    std::optional<Rect> gap;
    if (hole)
        if (const Rect h = meet({glm::ceil(hole->min), glm::floor(hole->max)}, keep); area(h) >= min_hole) gap = h;
    if (keep == whole && !gap) return;
    out.clear();
    const glm::vec2 scale(m[0].x, m[1].y), at(m[2]);
    const auto piece = [&](glm::vec2 a, glm::vec2 b) {
        if (a.x < b.x && a.y < b.y) out.push_back({(a - at) / scale, (b - at) / scale, q.uv0, q.uv1, {a, {b.x, a.y}, b, {a.x, b.y}}});
    };
    if (!gap) return piece(keep.min, keep.max);
    const Rect& h = *gap;
    piece(keep.min, {keep.max.x, h.min.y});
    piece({keep.min.x, h.min.y}, {h.min.x, h.max.y});
    piece({h.max.x, h.min.y}, {keep.max.x, h.max.y});
    piece({keep.min.x, h.max.y}, keep.max);
}

bool same_gradient(const ResolvedGradient& a, const ResolvedGradient& b) {
    if (a.radial != b.radial || a.direction != b.direction || a.length != b.length || a.stops.size() != b.stops.size())
        return false;
    for (std::size_t i = 0; i < a.stops.size(); ++i)
        if (a.stops[i].color != b.stops[i].color || a.stops[i].at != b.stops[i].at || a.stops[i].hint != b.stops[i].hint)
            return false;
    return true;
}

// All a shape's quads and record are made from but its gradients, compared byte for byte: it has
// no padding, and every field is written, those of other kinds of shape as zeros. Where the shape
// stands comes first, apart from the rest: a shape that only moved differs from its memo there alone.
struct ShapeKey {
    glm::mat3 transform;
    glm::vec4 hidden;
    std::uint32_t has_hidden;
    glm::vec4 radii, border, color, clip;
    std::array<glm::vec4, 4> border_colors;
    glm::vec2 size, content_offset, target, atlas_size;
    glm::uvec2 image_size;
    float blur, text_size, line_height, text_width;
    std::uint32_t bold, line_break, justify, kind, has_image_rect, flips, texture, encode_srgb, gradients;
    PixelRect image_rect;
    std::uint32_t unused;  // fills what would be padding before the 64-bit fields
    UiImageId image;
    const void* font;
    const TextLayout* text;
    const UiMaterial* material;
    const GlyphAtlas* atlas;
    std::uint64_t atlas_generation;
};
static_assert(sizeof(ShapeKey) == sizeof(glm::mat3) + 5 * sizeof(glm::vec4) + sizeof(std::array<glm::vec4, 4>) +
                                      4 * sizeof(glm::vec2) + sizeof(glm::uvec2) + 4 * sizeof(float) +
                                      11 * sizeof(std::uint32_t) + sizeof(PixelRect) + sizeof(UiImageId) +
                                      4 * sizeof(void*) + sizeof(std::uint64_t),
              "a shape key has no padding: it is compared byte for byte");

bool same_key(const ShapeKey& a, const ShapeKey& b) { return std::memcmp(&a, &b, sizeof(ShapeKey)) == 0; }

// Whether the keys differ in where the shape stands at most.
bool same_look(const ShapeKey& a, const ShapeKey& b) {
    constexpr std::size_t look = offsetof(ShapeKey, radii);
    return std::memcmp(reinterpret_cast<const char*>(&a) + look, reinterpret_cast<const char*>(&b) + look,
                       sizeof(ShapeKey) - look) == 0;
}

// Sends `count` items from `data` to the buffer bound at `target`, from item `at`, where they differ
// from what `held` says it holds: the spans of blocks that differ, joined over short gaps that do
// not, as a driver's call costs more than a few hundred bytes more.
template <typename Held, typename T>
std::size_t send_changes(GLenum target, Held& held, std::size_t at, const T* data, std::size_t count) {
    std::size_t sent = 0;
    constexpr std::size_t block = 32, gap = 4 * block;
    if (held.data.size() < at + count) held.data.resize(at + count);
    T* mine = held.data.data();
    const auto differs = [&](std::size_t from, std::size_t n) {
        return at + from + n > held.valid || std::memcmp(mine + at + from, data + from, n * sizeof(T)) != 0;
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t n = std::min(block, count - i);
        if (!differs(i, n)) {
            i += n;
            continue;
        }
        const std::size_t start = i;
        std::size_t end = i + n, clean = 0;
        for (i = end; i < count && clean < gap; i += n) {
            n = std::min(block, count - i);
            if (differs(i, n)) {
                end = i + n;
                clean = 0;
            } else {
                clean += n;
            }
        }
        glBufferSubData(target, GLintptr((at + start) * sizeof(T)), GLsizeiptr((end - start) * sizeof(T)), data + start);
        std::memcpy(mine + at + start, data + start, (end - start) * sizeof(T));
        sent += (end - start) * sizeof(T);
        i = end;
    }
    held.valid = std::max(held.valid, at + count);
    return sent;
}

}  // namespace

// The painter's GL objects, and the stages a draw goes through.
struct UiPainter::Gl {
    GLuint atlas = 0;
    struct BatchProgram {
        GLuint id = 0;
        bool tried = false;
        GLint records = -1, target = -1, shrink = -1, encode = -1, atlas = -1, image = -1;
        std::uint64_t used = 0;  // the draw that last drew with it
    };
    std::array<BatchProgram, all_modes + 1> programs{};  // by the modes they draw
    // The modes of the programs made besides the one for every mode. A software GL holds a
    // couple of MiB for each program, and a session meets ever other mixes of modes in its
    // runs (a page, the map, a photo's card): one not drawn with for a while is let go, and
    // made again should its mix come back.
    std::vector<unsigned> made_modes;
    static constexpr std::uint64_t kProgramRestDraws = 1800;
    void release_programs();
    GLuint bound_program = 0;
    glm::uvec2 target_size{0};
    // The viewport reaches well past the target on every side: a vertex outside the viewport
    // sends its whole draw call down a software driver's clipping path, and the HUD's edges,
    // shadows and sliding panels put vertices a little past the window's. It is the target
    // grown by a power of two about its centre, so every vertex lands on the very same float
    // window coordinates and the pixels are the same to the bit.
    glm::ivec2 max_viewport{0};
    glm::vec2 shrink{1.0f};  // the target's size over the viewport's
    bool encode_srgb = false;
    // Each batch fills the next of a few buffer sets, so the driver never has to wait for
    // the draws that still read the last one.
    // Each set keeps its storage and is written in place: storage made anew each frame costs a
    // software driver an allocation and fresh pages every time.
    // A set keeps a copy of what its buffers hold, and a batch sends it only the spans that
    // differ: a still interface sends nothing, a moving coin its own quad and record.
    template <typename T>
    struct Held {
        std::vector<T> data;
        std::size_t valid = 0;  // the first `valid` are what the buffer holds
    };
    struct Buffers {
        GLuint vao = 0, vbo = 0, records = 0, records_texture = 0;
        std::size_t vertex_room = 0, record_room = 0;  // in vertices and texels
        Held<Vertex> vertices;
        Held<glm::vec4> texels;
    };
    std::array<Buffers, 3> ring{};
    std::size_t next_buffers = 0;
    GLuint quad_indices = 0;  // 0 1 2 0 2 3 for every quad, shared by the ring's arrays
    GLuint undecoded = 0;     // reads sRGB texels as stored, nearest; 0: the driver cannot
    std::size_t indexed_quads = 0;
    std::size_t max_texels = 65536;
    std::uint64_t atlas_version = ~0ull;
    glm::uvec2 atlas_size{0};
    std::vector<glm::vec4> records;
    std::size_t last_record = ~std::size_t(0), last_record_texels = 0;  // this batch's last record
    std::size_t draw_calls = 0, quads = 0, shapes_made = 0, bytes_sent = 0;
    double pixels = 0.0;  // the target area this draw's quads cover
    bool draws = true;
    struct MaterialProgram {
        GLuint program = 0;  // 0: did not build (reported once)
        GLint target, shrink, encode, time, params, records, textures[4];
        bool opaque = false;  // its source says it covers its rounded box whole
    };
    std::unordered_map<std::string, MaterialProgram> materials;

    // What one draw call draws: shapes of the batch program with one image bound, or quads of
    // one material. A shape joins the earliest run it may, past runs it shares no pixel with.
    struct Run {
        GLint first = 0;
        GLsizei count = 0;
        unsigned image = 0;                   // the texture on unit 1 of a run of pictures; 0: no pictures
        bool copied = false;                  // its pictures are shown pixel for pixel, undecoded
        const UiMaterial* material = nullptr;  // drawn with its own program
        unsigned modes = 0;                   // 1 << mode for each mode of its shapes
        std::vector<Vertex> vertices;
        Cells cells;
    };
    std::vector<Run> runs;  // the first `run_count` are this batch's; the rest keep their memory
    std::size_t run_count = 0;
    std::size_t widest_run = 4096;  // in vertices: a HUD in play with the map open, and its peaks
    std::vector<QuadSpec> shape_quads;  // a shape's quads, before they are written into their run

    // What the shape at each place in the list made last time, and what from: most of a HUD's
    // shapes are as they were, and theirs are copied, not made again.
    struct ShapeMemo {
        bool valid = false;
        bool drawn = false;
        ShapeKey key;
        std::vector<ResolvedGradient> fill_gradients;
        std::optional<ResolvedGradient> border_gradient;
        // Held so that what the key points at is not let go and made again at the same address.
        std::shared_ptr<const TextLayout> text_owner;
        std::shared_ptr<const Font> font;
        std::shared_ptr<const UiMaterial> material;
        std::vector<glm::vec4> record;
        std::vector<Vertex> vertices;  // their record as at `record_at`
        GLint record_at = 0;
        Cells::Span cells;
        unsigned modes = 0, texture = 0;
        bool copied = false;
        double pixels = 0.0;
        // A memo let go of keeps its room but nothing of its shape: the room goes on to other shapes,
        // nodes and lists, and a quad of this one left in it would be drawn with theirs.
        void forget() {
            valid = false;
            drawn = false;
            vertices.clear();
            record.clear();
            text_owner.reset();
            font.reset();
            material.reset();
        }
    };
    // The memos by node, each node's in the order its shapes come: a shape keeps its memo when
    // coins and popups come and go ahead of it in the list.
    struct NodeMemos {
        Entity e;
        std::uint64_t listed = 0;  // the draw that last listed it
        std::uint32_t next = 0;    // its shapes listed so far in that draw
        std::vector<ShapeMemo> shapes;
        bool resting = false;  // among `resting`
        void forget_from(std::size_t k) {
            for (; k < shapes.size(); ++k)
                if (shapes[k].valid || shapes[k].text_owner || shapes[k].material || !shapes[k].vertices.empty())
                    shapes[k].forget();
        }
    };
    static constexpr std::uint32_t kLoose = std::numeric_limits<std::uint32_t>::max();  // shapes of no node
    std::vector<NodeMemos> node_memos;  // by entity index
    NodeMemos loose_memos;
    std::vector<std::uint32_t> listed_nodes, last_listed;  // entity indices
    std::vector<std::uint32_t> resting;  // nodes left out of a draw since the last sweep, that hold room
    static constexpr std::uint64_t kRestSweep = 64, kRestDraws = 600;
    std::vector<ShapeMemo> spare_memos;  // let go of by nodes long gone, their room kept
    static constexpr std::size_t kSpareMemos = 256;
    // The lists that held those nodes' memos, empty, their room kept.
    std::vector<std::vector<ShapeMemo>> spare_lists;
    static constexpr std::size_t kSpareLists = 64;
    // Room made as the painter is made, for the first nodes that show in play: memos with room for
    // a box cut about its middle or a short label, a few for a speech bubble's lines, and lists
    // with room for a node's few shapes.
    // A game's HUD takes the first few hundred as it starts.
    static constexpr std::size_t kFirstMemos = 640, kFirstLongMemos = 224, kFirstLongestMemos = 32, kFirstLists = 256,
                                 kListRoom = 4;
    static constexpr std::size_t kMemoVertices = 32, kLongMemoVertices = 256, kLongestMemoVertices = 1024,
                                 kMemoTexels = 32, kMemoStops = 4;
    // A few memos for the longest texts that show in play (a hint card's page, with its shadow).
    static constexpr std::size_t kFirstPageMemos = 4, kPageMemoVertices = 2048;
    // Runs, a batch's records and the buffer sets' copies: room for the HUD at its busiest, with
    // the map open and bubbles over a crowd.
    static constexpr std::size_t kFirstRuns = 24, kFirstRecords = 4096, kFirstVertexRoom = 8192,
                                 kFirstShapes = 1024;
    // Text entries with their quads' room, as many as are kept: a HUD in play draws about ninety
    // texts, and the first texts that show after it take the rest.
    static constexpr std::size_t kFirstTexts = 128;
    void make_room();
    // The spare memo whose room best fits the shape's vertices.
    ShapeMemo take_spare(const UiShape& s);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> shape_memos;  // each shape's node and place in it
    NodeMemos& memos_of(std::uint32_t node) { return node == kLoose ? loose_memos : node_memos[node]; }
    ShapeMemo& memo_at(std::size_t i) {
        return memos_of(shape_memos[i].first).shapes[shape_memos[i].second];
    }
    // Finds each shape's memo, and lets go of those of nodes no longer listed.
    void assign_memos(std::span<const UiShape> shapes);
    void take_list(NodeMemos& n);
    void release_memos();
    // The key of a shape; false when its quads rest on what the key cannot hold (a text that does
    // not keep its layout).
    bool key_of(const UiShape& s, const Rect& clip, const std::optional<Rect>& hidden, const GlyphAtlas& glyphs,
                const std::optional<UiImageSource>& src, glm::vec2 target, ShapeKey& key) const;
    bool memo_holds(const ShapeMemo& m, const UiShape& s, const ShapeKey& key) const;
    // Writes a memo's record and vertices into the batch.
    void emit(ShapeMemo& m);

    // A text's glyphs as the atlas holds them, kept while the text is drawn: a text that did
    // not change is not looked up glyph by glyph again.
    struct TextQuads {
        std::shared_ptr<const TextLayout> owner;  // keeps the address it is found by
        std::uint32_t font = 0;
        TextStyle style;
        const GlyphAtlas* atlas = nullptr;
        std::uint64_t generation = 0;
        glm::uvec2 atlas_size{0};
        struct Quad {
            glm::vec2 origin, offset, size, uv0, uv1;
        };
        std::vector<Quad> quads;
        std::uint64_t used = 0;
    };
    std::unordered_map<const TextLayout*, TextQuads> texts;
    // Entries of texts no longer drawn, kept with their quads' memory for the next new text:
    // a label whose words change draws from a new layout, and costs no heap for it.
    std::vector<decltype(texts)::node_type> spare_texts;
    static constexpr std::size_t kSpareTexts = kFirstTexts;
    static constexpr std::size_t kTextRoom = 64;  // glyphs
    TextQuads& text_entry(const TextLayout* text);
    std::uint64_t draw_count = 0;
    // The kept glyphs of a text shape that holds its layout, when they are still good.
    TextQuads* kept_text(const UiShape& s, const GlyphAtlas& glyphs);
    // The same, looked up again when they are not; null for a shape that does not hold its layout.
    TextQuads* text_quads(const UiShape& s, GlyphAtlas& glyphs);
    // Whether the memo of the shape at `index` holds this text's glyphs as the atlas still has them.
    bool glyphs_kept(std::size_t index, const UiShape& s, const GlyphAtlas& glyphs) {
        const ShapeMemo& m = memo_at(index);
        const ShapeKey& k = m.key;
        return m.valid && k.text == s.text && k.font == s.font.get() && k.atlas == &glyphs &&
               k.atlas_generation == glyphs.generation() && k.text_size == s.text_style.size &&
               k.bold == (s.text_style.bold ? 1u : 0u) && k.text_width == s.text_style.width &&
               k.atlas_size == glm::vec2(float(glyphs.image().width), float(glyphs.image().height));
    }
    // Puts every text's glyphs in the atlas (those kept are there), then uploads it once.
    void rasterize(std::span<const UiShape> shapes, GlyphAtlas& glyphs);

    ~Gl() {
        for (auto& [src, m] : materials)
            if (m.program) glDeleteProgram(m.program);
        for (Buffers& b : ring) {
            if (b.records_texture) glDeleteTextures(1, &b.records_texture);
            if (b.records) glDeleteBuffers(1, &b.records);
            if (b.vbo) glDeleteBuffers(1, &b.vbo);
            if (b.vao) glDeleteVertexArrays(1, &b.vao);
        }
        if (quad_indices) glDeleteBuffers(1, &quad_indices);
        if (undecoded) glDeleteSamplers(1, &undecoded);
        if (atlas) glDeleteTextures(1, &atlas);
        for (const BatchProgram& p : programs)
            if (p.id) glDeleteProgram(p.id);
    }

    // The program that draws `modes`, built on first use; the one for every mode stands in
    // for one that does not build.
    BatchProgram& program_for(unsigned modes);
    // Binds the program for `modes` with this batch's uniforms.
    void use_program(unsigned modes);

    void begin(const GlyphAtlas& glyphs, glm::uvec2 target_size, bool encode_srgb);
    void upload_atlas(const GlyphAtlas& glyphs);
    // Adds a shape's vertices and record to the batch; false when it draws nothing.
    bool add_shape(const UiShape& s, std::size_t index, const Rect& clip, GlyphAtlas& glyphs,
                   const UiImageResolver& images, glm::vec2 target, const std::optional<Rect>& hidden);
    // Makes a shape's memo afresh; false when it draws nothing. With `keep_record` the memo's
    // record is the shape's already: only its place changed.
    bool make_shape(const UiShape& s, ShapeMemo& m, const Rect& clip, GlyphAtlas& glyphs,
                    const std::optional<UiImageSource>& src, glm::vec2 target, const std::optional<Rect>& hidden,
                    bool keep_record = false);
    // Whether the memo was drawn from the shape as it is but for its transform and what of it is
    // hidden, neither of which its record holds: a coin flying, a popup rising.
    bool only_moved(const ShapeMemo& m, const UiShape& s, const ShapeKey& key) const;
    // Whether a material's program built and covers its rounded box whole. Each material is looked
    // up by its source once: hashing a shader's text for every panel would cost more than it saves.
    std::vector<std::pair<std::weak_ptr<const UiMaterial>, bool>> opaque_materials;
    bool opaque_material(const std::shared_ptr<const UiMaterial>& material);
    // Where on the target a shape surely paints opaque, if it does anywhere.
    std::optional<Rect> opaque_inside(const UiShape& s, glm::vec2 target);
    // What of shapes[i] need not be drawn: its own empty middle, or the opaque middle of a shape
    // of the same node drawn just after it (a panel over its shadow).
    std::optional<Rect> hidden_part(std::span<const UiShape> shapes, std::size_t i, glm::vec2 target);
    // The run a shape that draws with `material` (or the batch program and `texture`) and
    // covers `cells` goes into.
    Run& run_for(const UiMaterial* material, unsigned texture, bool copied, const Cells::Span& cells);
    // Whether an image shape shows its sRGB picture pixel for pixel on a target of display values.
    bool copies(const UiShape& s, const UiImageSource& src, glm::vec4 uv_rect) const;
    void flush(glm::uvec2 target_size, bool encode_srgb, const UiImageResolver& images, float time);
    void draw_material(const Run& run, glm::uvec2 target_size, bool encode_srgb, const UiImageResolver& images,
                       float time);
    MaterialProgram& material_program(const UiMaterial& material);
    // Makes the shared index buffer cover `quads` quads.
    void index_quads(std::size_t quads);
    // Draws the quads of `count` vertices from vertex `first`.
    void draw_quads(GLint first, GLsizei count);
    void end();
};

void UiPainter::Gl::index_quads(std::size_t quads) {
    if (quads <= indexed_quads) return;
    const std::size_t n = std::max(quads, indexed_quads * 2);
    std::vector<GLuint> indices;
    indices.reserve(n * 6);
    for (GLuint q = 0; q < GLuint(n); ++q)
        for (GLuint corner : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(4 * q + corner);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
    indexed_quads = n;
}

UiPainter::Gl::BatchProgram& UiPainter::Gl::program_for(unsigned modes) {
    BatchProgram& p = programs[modes & all_modes];
    if (!p.tried) {
        p.tried = true;
        p.id = shaders::link_program(batch_vertex_source, batch_fragment(modes & all_modes), "engine/ui");
        if (p.id && (modes & all_modes) != all_modes) made_modes.push_back(modes & all_modes);
        if (p.id) {
            p.records = glGetUniformLocation(p.id, "u_records");
            p.target = glGetUniformLocation(p.id, "u_target");
            p.shrink = glGetUniformLocation(p.id, "u_shrink");
            p.encode = glGetUniformLocation(p.id, "u_encode_srgb");
            p.atlas = glGetUniformLocation(p.id, "u_atlas");
            p.image = glGetUniformLocation(p.id, "u_image");
        }
    }
    return p.id || modes == all_modes ? p : program_for(all_modes);
}

void UiPainter::Gl::use_program(unsigned modes) {
    BatchProgram& p = program_for(modes);
    p.used = draw_count;
    if (p.id == bound_program) return;
    glUseProgram(p.id);
    bound_program = p.id;
    glUniform1i(p.atlas, 0);
    glUniform1i(p.image, 1);
    glUniform1i(p.records, 6);
    glUniform2f(p.target, float(target_size.x), float(target_size.y));
    glUniform2fv(p.shrink, 1, glm::value_ptr(shrink));
    glUniform1i(p.encode, encode_srgb ? 1 : 0);
}

void UiPainter::Gl::draw_quads(GLint first, GLsizei count) {
    const auto offset = std::size_t(first / 4) * 6 * sizeof(GLuint);
    if (draws) glDrawElements(GL_TRIANGLES, count / 4 * 6, GL_UNSIGNED_INT, reinterpret_cast<void*>(offset));
    ++draw_calls;
    quads += std::size_t(count / 4);
}

std::unique_ptr<UiPainter> UiPainter::create() {
    std::unique_ptr<UiPainter> p(new UiPainter());
    p->gl_ = std::make_unique<Gl>();
    Gl& g = *p->gl_;
    if (!g.program_for(all_modes).id) {
        log_warn("The UI's shaders do not build on this driver");
        return nullptr;
    }
    GLint max_texels = 0;
    glGetIntegerv(GL_MAX_TEXTURE_BUFFER_SIZE, &max_texels);
    GLint dims[2] = {0, 0};
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, dims);
    g.max_viewport = {dims[0], dims[1]};
    g.max_texels = std::size_t(std::max(max_texels, 65536));
    g.make_room();
    glGenBuffers(1, &g.quad_indices);
    for (Gl::Buffers& b : g.ring) {
        glGenVertexArrays(1, &b.vao);
        glGenBuffers(1, &b.vbo);
        glBindVertexArray(b.vao);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        const auto attribute = [](GLuint at, GLint size, std::size_t offset) {
            glEnableVertexAttribArray(at);
            glVertexAttribPointer(at, size, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offset));
        };
        attribute(0, 4, offsetof(Vertex, screen));
        glEnableVertexAttribArray(6);
        glVertexAttribIPointer(6, 2, GL_INT, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, record)));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.quad_indices);
        // Indices for as many quads as the sets' first room holds.
        if (&b == &g.ring.front()) g.index_quads(Gl::kFirstVertexRoom / 4);
        glBindVertexArray(0);
        glGenBuffers(1, &b.records);
        glGenTextures(1, &b.records_texture);
        glBindBuffer(GL_TEXTURE_BUFFER, b.records);
        glBindTexture(GL_TEXTURE_BUFFER, b.records_texture);
        glTexBuffer(GL_TEXTURE_BUFFER, GL_RGBA32F, b.records);
        glBindTexture(GL_TEXTURE_BUFFER, 0);
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
    }
    if (epoxy_has_gl_extension("GL_EXT_texture_sRGB_decode")) {
        glGenSamplers(1, &g.undecoded);
        glSamplerParameteri(g.undecoded, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glSamplerParameteri(g.undecoded, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glSamplerParameteri(g.undecoded, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(g.undecoded, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glSamplerParameteri(g.undecoded, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
        // Found now, while a context is current: the painter may outlive the context it is let go in.
        glDeleteSamplers(0, nullptr);
    }
    glGenTextures(1, &g.atlas);
    glBindTexture(GL_TEXTURE_2D, g.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return p;
}

UiPainter::~UiPainter() = default;

std::size_t UiPainter::draw_calls() const { return gl_->draw_calls; }

std::size_t UiPainter::quads() const { return gl_->quads; }

std::size_t UiPainter::shapes_made() const { return gl_->shapes_made; }

std::size_t UiPainter::bytes_sent() const { return gl_->bytes_sent; }
std::size_t UiPainter::programs_held() const {
    std::size_t n = 0;
    for (const Gl::BatchProgram& p : gl_->programs) n += p.id != 0;
    return n;
}

std::size_t UiPainter::shapes_held() const {
    std::size_t n = gl_->loose_memos.shapes.size();
    for (const Gl::NodeMemos& m : gl_->node_memos) n += m.shapes.size();
    return n;
}

double UiPainter::pixels() const { return gl_->pixels; }

void UiPainter::set_draws(bool on) { gl_->draws = on; }

namespace {


}  // namespace

// Text first fills the atlas, so it is uploaded once for the frame. An atlas full of
// older sizes (the UI scale changed) starts again with this frame's.
void UiPainter::Gl::rasterize(std::span<const UiShape> shapes, GlyphAtlas& atlas) {
    auto fill = [&] {
        for (const UiShape& s : shapes)
            if (s.kind == UiShape::Kind::Text && s.text && s.font && !glyphs_kept(std::size_t(&s - shapes.data()), s, atlas) &&
                !kept_text(s, atlas))
                for (const PlacedGlyph& pg : s.text->glyphs) (void)atlas.glyph(*s.font, pg.cp, s.text_style);
    };
    fill();
    if (atlas.overflowed()) {
        atlas.clear();
        fill();
    }
}

UiPainter::Gl::TextQuads* UiPainter::Gl::kept_text(const UiShape& s, const GlyphAtlas& glyphs) {
    if (!s.text_owner || s.text_owner.get() != s.text) return nullptr;
    const auto it = texts.find(s.text);
    if (it == texts.end()) return nullptr;
    TextQuads& t = it->second;
    const glm::uvec2 size{glyphs.image().width, glyphs.image().height};
    if (t.font != s.font->id() || !(t.style == s.text_style) || t.atlas != &glyphs ||
        t.generation != glyphs.generation() || t.atlas_size != size)
        return nullptr;
    t.used = draw_count;
    return &t;
}

namespace {
// The glyphs a text given room for a long list may grow to; 0 for any other text.
std::size_t roomy_glyphs(const TextLayout& text) {
    return text.glyphs.capacity() >= kRoomyGlyphs ? text.glyphs.capacity() : 0;
}
}  // namespace

UiPainter::Gl::TextQuads* UiPainter::Gl::text_quads(const UiShape& s, GlyphAtlas& glyphs) {
    if (TextQuads* kept = kept_text(s, glyphs)) return kept;
    if (!s.text_owner || s.text_owner.get() != s.text) return nullptr;
    TextQuads& t = text_entry(s.text);
    t.owner = s.text_owner;
    t.font = s.font->id();
    t.style = s.text_style;
    t.atlas = &glyphs;
    t.generation = glyphs.generation();
    t.atlas_size = {glyphs.image().width, glyphs.image().height};
    t.used = draw_count;
    t.quads.clear();
    // Room for a line of some length at once, twice a long one's: the entry goes on to hold other
    // texts, and the next long notice or hint would otherwise grow it again.
    // A roomy text (a list of notices) gets its whole room the first time.
    const std::size_t roomy = roomy_glyphs(*s.text);
    if (t.quads.capacity() < std::max(s.text->glyphs.size(), roomy)) {
        t.quads.reserve(std::max<std::size_t>({2 * s.text->glyphs.size(), roomy, kTextRoom}));
        // Its shapes draw it from two lists in turn as it changes: the other's entry is a spare
        // given the same room now, while memory is spent anyway.
        if (roomy > 0 && !spare_texts.empty()) {
            auto roomiest = std::ranges::max_element(
                spare_texts, {}, [](const auto& n) { return n.mapped().quads.capacity(); });
            if (roomiest->mapped().quads.capacity() < roomy) roomiest->mapped().quads.reserve(roomy);
        }
    }
    const glm::vec2 size(t.atlas_size);
    for (const PlacedGlyph& pg : s.text->glyphs) {
        const AtlasGlyph* ag = glyphs.glyph(*s.font, pg.cp, s.text_style);
        if (!ag || ag->rect.width == 0) continue;
        t.quads.push_back({pg.origin, ag->offset, glm::vec2(ag->rect.width, ag->rect.height),
                           glm::vec2(ag->rect.x, ag->rect.y) / size,
                           glm::vec2(ag->rect.x + ag->rect.width, ag->rect.y + ag->rect.height) / size});
    }
    return &t;
}

UiPainter::Gl::TextQuads& UiPainter::Gl::text_entry(const TextLayout* text) {
    if (const auto it = texts.find(text); it != texts.end()) return it->second;
    if (spare_texts.empty()) return texts[text];
    // The spare with the least room that holds the text's glyphs (a roomy text's whole room),
    // else the roomiest: a long line (a hint, a notice) takes the room the last long one left.
    const std::size_t glyphs = std::max(text->glyphs.size(), roomy_glyphs(*text));
    std::size_t pick = 0;
    for (std::size_t i = 1; i < spare_texts.size(); ++i) {
        const std::size_t room = spare_texts[i].mapped().quads.capacity(), best = spare_texts[pick].mapped().quads.capacity();
        if (best < glyphs ? room > best : room >= glyphs && room < best) pick = i;
    }
    std::swap(spare_texts[pick], spare_texts.back());
    auto node = std::move(spare_texts.back());
    spare_texts.pop_back();
    node.key() = text;
    return texts.insert(std::move(node)).position->second;
}

namespace {

// The switches the painter changes, put back as the caller had them.
struct SavedCaps {
    GLboolean depth = glIsEnabled(GL_DEPTH_TEST), cull = glIsEnabled(GL_CULL_FACE), blend = glIsEnabled(GL_BLEND),
              scissor = glIsEnabled(GL_SCISSOR_TEST);
    void restore() const {
        if (depth) glEnable(GL_DEPTH_TEST);
        if (cull) glEnable(GL_CULL_FACE);
        if (!blend) glDisable(GL_BLEND);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
};

}  // namespace

// Shapes are gathered into runs that share one draw call; a run ends where a material
// shape needs its own program, where a picture or another texture comes (pictures keep to
// runs of their own), or where the records would outgrow the buffer texture.
void UiPainter::draw(std::span<const UiShape> shapes, GlyphAtlas& atlas, glm::uvec2 target_size, bool encode_srgb,
                     const UiImageResolver& images, float time) {
    if (target_size.x == 0 || target_size.y == 0) return;
    Gl& g = *gl_;
    ++g.draw_count;
    g.assign_memos(shapes);
    g.rasterize(shapes, atlas);
    const SavedCaps caps;
    g.begin(atlas, target_size, encode_srgb);
    g.draw_calls = g.quads = g.shapes_made = g.bytes_sent = 0;
    g.pixels = 0.0;
    const glm::vec2 target(target_size);
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const UiShape& s = shapes[i];
        if (g.records.size() + record_texels(s) > g.max_texels) g.flush(target_size, encode_srgb, images, time);
        const Rect clip = s.clip.value_or(Rect{glm::vec2(-1e9f), glm::vec2(1e9f)});
        (void)g.add_shape(s, i, clip, atlas, images, target, g.hidden_part(shapes, i, target));
    }
    g.release_memos();
    g.flush(target_size, encode_srgb, images, time);
    g.end();
    g.release_programs();
    caps.restore();
    // Texts not drawn this time are let go; their entries wait for the next new ones.
    if (g.spare_texts.capacity() < Gl::kSpareTexts) g.spare_texts.reserve(Gl::kSpareTexts);
    for (auto it = g.texts.begin(); it != g.texts.end();) {
        if (it->second.used == g.draw_count) {
            ++it;
            continue;
        }
        auto node = g.texts.extract(it++);
        node.mapped().owner.reset();
        if (g.spare_texts.size() < Gl::kSpareTexts) g.spare_texts.push_back(std::move(node));
    }
}

// Premultiplied blending over the target, the shape program, the glyph atlas and the records bound.
void UiPainter::Gl::begin(const GlyphAtlas& glyphs, glm::uvec2 target_size, bool encode_srgb) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // An odd side cannot grow evenly about its centre and keeps to the target.
    glm::ivec2 size(target_size), grown = size;
    for (int a = 0; a < 2; ++a)
        while (size[a] % 2 == 0 && grown[a] <= max_viewport[a] / 2 && grown[a] < 8 * size[a]) grown[a] *= 2;
    const glm::ivec2 margin = (grown - size) / 2;
    glViewport(-margin.x, -margin.y, grown.x, grown.y);
    shrink = glm::vec2(size) / glm::vec2(grown);
    this->target_size = target_size;
    this->encode_srgb = encode_srgb;
    bound_program = 0;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    upload_atlas(glyphs);
    records.clear();
    last_record = ~std::size_t(0);
    run_count = 0;
}

void UiPainter::Gl::upload_atlas(const GlyphAtlas& glyphs) {
    if (glyphs.version() == atlas_version) return;
    const Picture& img = glyphs.image();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(img.width), GLsizei(img.height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.pixels.data());
    atlas_version = glyphs.version();
    atlas_size = {img.width, img.height};
}

// Untinted, square-cornered, upright, on whole pixels and one texel a pixel: every pixel it covers
// shows one texel whole, and the texel's stored sRGB is the pixel's.
bool UiPainter::Gl::copies(const UiShape& s, const UiImageSource& src, glm::vec4 uv_rect) const {
    if (!undecoded || !encode_srgb || glm::vec3(s.color) != glm::vec3(1.0f) || s.radii != glm::vec4(0.0f) ||
        !upright(s.transform))
        return false;
    const Rect box = on_target(s.transform, -s.size * 0.5f, s.size * 0.5f);
    if (glm::floor(box.min) != box.min || glm::floor(box.max) != box.max) return false;
    const glm::vec2 texels = glm::abs(glm::vec2(uv_rect.z - uv_rect.x, uv_rect.w - uv_rect.y)) * glm::vec2(src.size);
    if (texels != box.max - box.min) return false;
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, src.texture);
    GLint format = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glActiveTexture(GL_TEXTURE0);
    return format == GL_SRGB8_ALPHA8;
}

bool UiPainter::Gl::opaque_material(const std::shared_ptr<const UiMaterial>& material) {
    // A weak pointer keeps its material's place from being taken by another while it is listed.
    for (auto& [known, opaque] : opaque_materials)
        if (!known.owner_before(material) && !material.owner_before(known)) return opaque;
    std::erase_if(opaque_materials, [](const auto& m) { return m.first.expired(); });
    const MaterialProgram& m = material_program(*material);
    opaque_materials.emplace_back(material, m.program && m.opaque);
    return opaque_materials.back().second;
}

std::optional<Rect> UiPainter::Gl::opaque_inside(const UiShape& s, glm::vec2 target) {
    if (!upright(s.transform)) return std::nullopt;
    bool opaque = false;
    glm::vec4 border(0.0f);
    if (s.kind == UiShape::Kind::Box) {
        const std::size_t fills = std::min<std::size_t>(s.fill_gradients.size(), max_fill_gradients);
        opaque = s.color.a >= 1.0f || std::any_of(s.fill_gradients.begin(), s.fill_gradients.begin() + fills, opaque_gradient);
        border = s.border;
    } else if (s.kind == UiShape::Kind::Material && s.material) {
        opaque = opaque_material(s.material);
    }
    if (!opaque) return std::nullopt;
    const Rect r = inside_corners(s.size * 0.5f, s.radii, border);
    const Rect clip = s.clip.value_or(Rect{glm::vec2(-1e9f), glm::vec2(1e9f)});
    return meet(meet(on_target(s.transform, r.min, r.max), clip), Rect{glm::vec2(0.0f), target});
}

std::optional<Rect> UiPainter::Gl::hidden_part(std::span<const UiShape> shapes, std::size_t i, glm::vec2 target) {
    const UiShape& s = shapes[i];
    if ((s.kind != UiShape::Kind::Shadow && s.kind != UiShape::Kind::Box) || s.size.x * s.size.y < min_hole ||
        !upright(s.transform))
        return std::nullopt;
    std::optional<Rect> best = clear_inside(s);
    for (std::size_t j = i + 1; j < shapes.size() && j <= i + 3 && shapes[j].entity == s.entity; ++j)
        if (const std::optional<Rect> r = opaque_inside(shapes[j], target); r && (!best || area(*r) > area(*best)))
            best = r;
    return best;
}

void UiPainter::Gl::assign_memos(std::span<const UiShape> shapes) {
    shape_memos.clear();
    if (shape_memos.capacity() < shapes.size()) shape_memos.reserve(2 * shapes.size());
    for (const UiShape& s : shapes) {
        const std::uint32_t node = s.entity.is_null() ? kLoose : s.entity.index;
        if (node != kLoose && node >= node_memos.size()) node_memos.resize(std::size_t(node) + 1);
        NodeMemos& n = memos_of(node);
        if (n.listed != draw_count) {
            if (n.e != s.entity) n.forget_from(0);
            n.e = s.entity;
            n.listed = draw_count;
            n.next = 0;
            if (node != kLoose) listed_nodes.push_back(node);
        }
        if (n.next == n.shapes.size() && n.shapes.capacity() == 0) take_list(n);
        if (n.next == n.shapes.size()) {
            if (spare_memos.empty()) n.shapes.emplace_back();
            else n.shapes.push_back(take_spare(s));
        }
        shape_memos.emplace_back(node, n.next++);
    }
}

void UiPainter::Gl::make_room() {
    spare_memos.reserve(std::max(kSpareMemos, kFirstMemos + kFirstLongMemos + kFirstLongestMemos));
    spare_lists.reserve(std::max(kSpareLists, kFirstLists));
    resting.reserve(kSpareMemos);
    spare_memos.resize(kFirstMemos + kFirstLongMemos + kFirstLongestMemos);
    for (std::size_t i = 0; i < spare_memos.size(); ++i) {
        ShapeMemo& m = spare_memos[i];
        m.vertices.reserve(i < kFirstPageMemos                           ? kPageMemoVertices
                           : i < kFirstLongestMemos                      ? kLongestMemoVertices
                           : i < kFirstLongestMemos + kFirstLongMemos    ? kLongMemoVertices
                                                                         : kMemoVertices);
        m.record.reserve(kMemoTexels);
        m.fill_gradients.resize(1);
        m.fill_gradients[0].stops.reserve(kMemoStops);
        m.border_gradient.emplace().stops.reserve(kMemoStops);
    }
    spare_lists.resize(kFirstLists);
    for (std::vector<ShapeMemo>& list : spare_lists) list.reserve(kListRoom);
    shape_quads.reserve(kPageMemoVertices / 4);
    shape_memos.reserve(kFirstShapes);
    listed_nodes.reserve(kFirstShapes);
    last_listed.reserve(kFirstShapes);
    records.reserve(kFirstRecords);
    runs.reserve(2 * kFirstRuns);
    runs.resize(kFirstRuns);
    for (Run& r : runs) r.vertices.reserve(widest_run);
    for (Buffers& b : ring) {
        b.vertices.data.reserve(kFirstVertexRoom);
        b.texels.data.reserve(kFirstRecords);
    }
    texts.reserve(2 * kFirstTexts);
    spare_texts.reserve(kSpareTexts);
    for (std::size_t i = 0; i < kFirstTexts; ++i) {
        auto node = texts.extract(texts.try_emplace(nullptr).first);
        node.mapped().quads.reserve(kTextRoom);
        spare_texts.push_back(std::move(node));
    }
}

// A spare list; when none is left (a crowd's bubbles all coming at once), the list of the node
// that has rested longest, with its memos, whose room it would give up at the next sweeps anyway.
void UiPainter::Gl::take_list(NodeMemos& n) {
    if (!spare_lists.empty()) {
        n.shapes = std::move(spare_lists.back());
        spare_lists.pop_back();
        return;
    }
    std::size_t oldest = resting.size();
    for (std::size_t k = 0; k < resting.size(); ++k) {
        const NodeMemos& r = node_memos[resting[k]];
        // Drawn in this draw or the last: not resting any more.
        if (r.shapes.capacity() == 0 || r.listed + 1 >= draw_count) continue;
        if (oldest == resting.size() || r.listed < node_memos[resting[oldest]].listed) oldest = k;
    }
    if (oldest == resting.size()) return;
    NodeMemos& from = node_memos[resting[oldest]];
    n.shapes = std::move(from.shapes);
    from.shapes = {};
    from.resting = false;
    resting[oldest] = resting.back();
    resting.pop_back();
}

UiPainter::Gl::ShapeMemo UiPainter::Gl::take_spare(const UiShape& s) {
    const std::size_t need = s.kind == UiShape::Kind::Text && s.text ? 4 * s.text->glyphs.size() : 4;
    std::size_t pick = spare_memos.size() - 1;
    for (std::size_t i = 0; i < spare_memos.size(); ++i) {
        const std::size_t room = spare_memos[i].vertices.capacity(), best = spare_memos[pick].vertices.capacity();
        if (best < need ? room > best : room >= need && room < best) pick = i;
    }
    std::swap(spare_memos[pick], spare_memos.back());
    ShapeMemo m = std::move(spare_memos.back());
    spare_memos.pop_back();
    return m;
}

void UiPainter::Gl::release_programs() {
    if (draw_count % kRestSweep != 0) return;
    for (std::size_t i = 0; i < made_modes.size();) {
        BatchProgram& p = programs[made_modes[i]];
        if (draw_count - p.used < kProgramRestDraws) {
            ++i;
            continue;
        }
        if (p.id == bound_program) bound_program = 0;
        glDeleteProgram(p.id);
        p = BatchProgram{};
        made_modes[i] = made_modes.back();
        made_modes.pop_back();
    }
}

void UiPainter::Gl::release_memos() {
    for (std::uint32_t node : last_listed)
        if (NodeMemos& n = node_memos[node]; n.listed != draw_count) {
            n.forget_from(0);
            if (!n.resting) resting.push_back(node);
            n.resting = true;
        }
    // A node not drawn for a while lets go of its memos' room: bubbles, cards and popups come as
    // new entities at ever other indices, and the room kept at each would add up over a session.
    // One that blinks keeps it, and asks for no memory as it comes back.
    if (draw_count % kRestSweep == 0) {
        std::size_t kept = 0;
        for (std::uint32_t node : resting) {
            NodeMemos& n = node_memos[node];
            if (n.listed == draw_count) {
                n.resting = false;
            } else if (draw_count - n.listed >= kRestDraws) {
                // Their room goes to the nodes that come next, up to a few hundred shapes' worth.
                for (ShapeMemo& m : n.shapes) {
                    if (spare_memos.size() >= kSpareMemos) break;
                    m.forget();
                    spare_memos.push_back(std::move(m));
                }
                n.shapes.clear();
                if (spare_lists.size() < kSpareLists && n.shapes.capacity() > 0) spare_lists.push_back(std::move(n.shapes));
                n.shapes = {};
                n.resting = false;
            } else {
                resting[kept++] = node;
            }
        }
        resting.resize(kept);
    }
    for (std::uint32_t node : listed_nodes) node_memos[node].forget_from(node_memos[node].next);
    if (loose_memos.listed != draw_count) loose_memos.forget_from(0);
    else loose_memos.forget_from(loose_memos.next);
    std::swap(listed_nodes, last_listed);
    listed_nodes.clear();
}

bool UiPainter::Gl::key_of(const UiShape& s, const Rect& clip, const std::optional<Rect>& hidden,
                           const GlyphAtlas& glyphs, const std::optional<UiImageSource>& src, glm::vec2 target,
                           ShapeKey& k) const {
    if (s.kind == UiShape::Kind::Text && (!s.text_owner || s.text_owner.get() != s.text)) return false;
    // Written field by field rather than zeroed first: a key is made for every shape of every draw.
    k.transform = s.transform;
    k.radii = s.radii;
    k.border = s.border;
    k.color = s.color;
    k.clip = glm::vec4(clip.min, clip.max);
    k.has_hidden = hidden ? 1 : 0;
    k.hidden = hidden ? glm::vec4(hidden->min, hidden->max) : glm::vec4(0.0f);
    k.border_colors = s.border_colors;
    k.size = s.size;
    k.target = target;
    k.blur = s.blur;
    k.kind = std::uint32_t(s.kind);
    k.encode_srgb = encode_srgb ? 1 : 0;
    k.gradients = std::uint32_t(s.fill_gradients.size()) | (s.border_gradient ? 1u << 16 : 0u);
    if (s.kind == UiShape::Kind::Text) {
        k.content_offset = s.content_offset;
        k.text_size = s.text_style.size;
        k.line_height = s.text_style.line_height;
        k.text_width = s.text_style.width;
        k.bold = s.text_style.bold ? 1 : 0;
        k.line_break = std::uint32_t(s.text_style.line_break);
        k.justify = std::uint32_t(s.text_style.justify);
        k.font = s.font.get();
        k.text = s.text;
        k.atlas = &glyphs;
        k.atlas_generation = glyphs.generation();
        k.atlas_size = glm::vec2(float(glyphs.image().width), float(glyphs.image().height));
    } else {
        k.content_offset = glm::vec2(0.0f);
        k.text_size = k.line_height = k.text_width = 0.0f;
        k.bold = k.line_break = k.justify = 0;
        k.font = nullptr;
        k.text = nullptr;
        k.atlas = nullptr;
        k.atlas_generation = 0;
        k.atlas_size = glm::vec2(0.0f);
    }
    const bool image = s.kind == UiShape::Kind::Image;
    k.image = image ? s.image : 0;
    k.has_image_rect = image && s.image_rect ? 1 : 0;
    k.image_rect = image && s.image_rect ? *s.image_rect : PixelRect{};
    k.flips = image ? (s.flip_x ? 1u : 0u) | (s.flip_y ? 2u : 0u) : 0u;
    k.texture = image && src ? src->texture : 0;
    k.image_size = image && src ? src->size : glm::uvec2(0);
    k.unused = 0;
    k.material = s.material.get();
    return true;
}

namespace {

// The key leaves the gradients out but for their count: whether the memo's are the shape's.
bool same_gradients(const UiShape& s, const std::vector<ResolvedGradient>& fills,
                    const std::optional<ResolvedGradient>& border) {
    for (std::size_t i = 0; i < s.fill_gradients.size(); ++i)
        if (!same_gradient(s.fill_gradients[i], fills[i])) return false;
    return !s.border_gradient || same_gradient(*s.border_gradient, *border);
}

}  // namespace

bool UiPainter::Gl::memo_holds(const ShapeMemo& m, const UiShape& s, const ShapeKey& key) const {
    return m.valid && same_key(m.key, key) && same_gradients(s, m.fill_gradients, m.border_gradient);
}

bool UiPainter::Gl::only_moved(const ShapeMemo& m, const UiShape& s, const ShapeKey& key) const {
    // A picture's copying rests on where it stands.
    if (!m.valid || !m.drawn || s.kind == UiShape::Kind::Image) return false;
    return same_look(key, m.key) && same_gradients(s, m.fill_gradients, m.border_gradient);
}

bool UiPainter::Gl::add_shape(const UiShape& s, std::size_t index, const Rect& clip, GlyphAtlas& glyphs,
                              const UiImageResolver& images, glm::vec2 target, const std::optional<Rect>& hidden) {
    std::optional<UiImageSource> src;
    if (s.kind == UiShape::Kind::Image && images) src = images(s.image);
    ShapeMemo& m = memo_at(index);
    ShapeKey key;
    if (!key_of(s, clip, hidden, glyphs, src, target, key)) {
        m.forget();
        m.key.kind = std::uint32_t(s.kind);
        if (!make_shape(s, m, clip, glyphs, src, target, hidden)) return false;
        emit(m);
        return true;
    }
    if (!memo_holds(m, s, key)) {
        const bool moved = only_moved(m, s, key);
        if (moved) {
            // Its gradients, text, font and material are the memo's already.
            m.key.transform = key.transform;
            m.key.hidden = key.hidden;
            m.key.has_hidden = key.has_hidden;
        } else {
            m.key = key;
            // Into the room the memo holds: the key tells how many of its gradients are the shape's.
            const auto copy = [](ResolvedGradient& to, const ResolvedGradient& from) {
                to.radial = from.radial;
                to.direction = from.direction;
                to.length = from.length;
                to.stops.assign(from.stops.begin(), from.stops.end());
            };
            if (m.fill_gradients.size() < s.fill_gradients.size()) m.fill_gradients.resize(s.fill_gradients.size());
            for (std::size_t i = 0; i < s.fill_gradients.size(); ++i) copy(m.fill_gradients[i], s.fill_gradients[i]);
            if (s.border_gradient)
                copy(m.border_gradient ? *m.border_gradient : m.border_gradient.emplace(), *s.border_gradient);
            m.text_owner = s.kind == UiShape::Kind::Text ? s.text_owner : nullptr;
            m.font = s.kind == UiShape::Kind::Text ? s.font : nullptr;
            m.material = s.material;
        }
        m.drawn = make_shape(s, m, clip, glyphs, src, target, hidden, moved);
        m.valid = true;
    }
    if (!m.drawn) return false;
    emit(m);
    return true;
}

bool UiPainter::Gl::make_shape(const UiShape& s, ShapeMemo& m, const Rect& clip, GlyphAtlas& glyphs,
                               const std::optional<UiImageSource>& src, glm::vec2 target,
                               const std::optional<Rect>& hidden, bool keep_record) {
    ++shapes_made;
    const glm::vec2 half = s.size * 0.5f;
    std::vector<QuadSpec>& out = shape_quads;
    out.clear();
    glm::vec4 uv_rect{0.0f, 0.0f, 1.0f, 1.0f};
    unsigned texture = 0;
    bool copied = false;
    const bool material = s.kind == UiShape::Kind::Material;
    // The vertex stage reads a box's counts of gradients from its mode, not from its record.
    const GLint counts = GLint(std::min<std::size_t>(s.fill_gradients.size(), max_fill_gradients)) * 8 +
                         (s.border_gradient ? 32 : 0);
    ShapeVertex shape{s.transform, {{}, {}, 0, shape_mode(s.kind) + (s.kind == UiShape::Kind::Box ? counts : 0)}};

    // Text, shadows and outlines of no alpha leave the target as it is.
    if ((s.kind == UiShape::Kind::Text || s.kind == UiShape::Kind::Shadow || s.kind == UiShape::Kind::Outline) &&
        s.color.a <= 0.0f)
        return false;
    if (material) {
        if (!s.material) return false;
        const glm::vec2 e = half + glm::vec2(1.0f);
        out.push_back(shape.quad(-e, e));
    } else if (s.kind == UiShape::Kind::Text) {
        if (!s.text || !s.font) return false;
        if (const TextQuads* t = text_quads(s, glyphs)) {
            for (const TextQuads::Quad& q : t->quads) {
                const glm::vec2 tl = s.content_offset + q.origin + q.offset - half;
                out.push_back(shape.quad(tl, tl + q.size, q.uv0, q.uv1));
            }
        } else {
            const glm::vec2 size(atlas_size);
            for (const PlacedGlyph& pg : s.text->glyphs) {
                const AtlasGlyph* ag = glyphs.glyph(*s.font, pg.cp, s.text_style);
                if (!ag || ag->rect.width == 0) continue;
                const glm::vec2 tl = s.content_offset + pg.origin + ag->offset - half;
                const glm::vec2 br = tl + glm::vec2(ag->rect.width, ag->rect.height);
                const glm::vec2 uv0 = glm::vec2(ag->rect.x, ag->rect.y) / size;
                const glm::vec2 uv1 = glm::vec2(ag->rect.x + ag->rect.width, ag->rect.y + ag->rect.height) / size;
                out.push_back(shape.quad(tl, br, uv0, uv1));
            }
        }
        if (out.empty()) return false;
    } else {
        if (s.kind == UiShape::Kind::Image) {
            if (!src || src->texture == 0 || src->size.x == 0 || src->size.y == 0) return false;
            if (s.image_rect) {
                const glm::vec2 size(src->size);
                uv_rect = {float(s.image_rect->x) / size.x, float(s.image_rect->y) / size.y,
                           float(s.image_rect->x + s.image_rect->width) / size.x,
                           float(s.image_rect->y + s.image_rect->height) / size.y};
            }
            if (s.flip_x) std::swap(uv_rect.x, uv_rect.z);
            if (s.flip_y) std::swap(uv_rect.y, uv_rect.w);
            texture = src->texture;
            copied = copies(s, *src, uv_rect);
            if (copied) shape.common.mode = copy_mode;
        }
        // Room beyond the box for the blur and the anti-aliased edge; a copied picture has none.
        const glm::vec2 e =
            half + glm::vec2(s.kind == UiShape::Kind::Shadow ? s.blur * 1.5f + 1.0f : copied ? 0.0f : 1.0f);
        out.push_back(shape.quad(-e, e));
    }
    // Quads whose every fragment the clip would throw away, that miss the target, or that hold no
    // pixel centre there (a coin waiting at a thousandth of its size) are left out; the rest tell
    // what the shape may cover. Centres are looked for a little past a quad's edges, where the
    // driver's snapping of vertices to its sub-pixel grid may move them.
    const glm::vec2 keep_min = glm::max(clip.min, glm::vec2(0.0f)), keep_max = glm::min(clip.max, target);
    constexpr float inf = std::numeric_limits<float>::infinity(), snap = 1.0f / 64.0f;
    const auto holds_centre = [](float from, float to) { return std::floor(to - 0.5f) >= std::ceil(from - 0.5f); };
    glm::vec2 lo(inf), hi(-inf);
    std::size_t kept = 0;
    for (const QuadSpec& q : out) {
        const glm::vec2 a = glm::min(glm::min(q.screen[0], q.screen[1]), glm::min(q.screen[2], q.screen[3]));
        const glm::vec2 b = glm::max(glm::max(q.screen[0], q.screen[1]), glm::max(q.screen[2], q.screen[3]));
        if (!(std::max(a.x, keep_min.x) < std::min(b.x, keep_max.x) && std::max(a.y, keep_min.y) < std::min(b.y, keep_max.y)))
            continue;
        const glm::vec2 from = glm::max(a - snap, keep_min), to = glm::min(b + snap, keep_max);
        if (!holds_centre(from.x, to.x) || !holds_centre(from.y, to.y)) continue;
        lo = glm::min(lo, a);
        hi = glm::max(hi, b);
        out[kept++] = q;
    }
    out.resize(kept);
    if (out.empty()) return false;
    if (s.kind != UiShape::Kind::Text && out.size() == 1 && upright(s.transform)) {
        cut_quad(s.transform, out, Rect{keep_min, keep_max}, hidden);
        if (out.empty()) return false;
    }
    // A memo's room is rounded up, so a label whose text grows by a letter asks for none.
    const auto room = [](auto& v, std::size_t need) {
        if (v.capacity() < need) v.reserve(std::bit_ceil(std::max<std::size_t>(need, 8)));
    };
    if (!keep_record) {
        m.record.clear();
        room(m.record, record_texels(s));
        push_record(m.record, s, glm::vec4(clip.min, clip.max), uv_rect);
    }
    m.record_at = 0;
    m.cells = Cells::span(glm::max(lo, clip.min), glm::min(hi, clip.max), target);
    if (!keep_record) {
        unsigned modes = 1u << unsigned(shape_mode(s.kind));
        if (s.kind == UiShape::Kind::Box) modes |= box_modes(s);
        m.modes = copied ? 1u << copy_mode : modes;
        m.texture = texture;
        m.copied = copied;
    }
    m.pixels = 0.0;
    // A text that grows (a bubble's words coming in) trades its room for a spare memo's bigger room.
    if (const std::size_t need = 4 * out.size(); m.vertices.capacity() < need) {
        ShapeMemo* roomiest = nullptr;
        for (ShapeMemo& spare : spare_memos)
            if (spare.vertices.capacity() >= need &&
                (!roomiest || spare.vertices.capacity() < roomiest->vertices.capacity()))
                roomiest = &spare;
        if (roomiest) std::swap(m.vertices, roomiest->vertices);
    }
    // Only this shape's quads, whatever room it took and whoever held the room before.
    m.vertices.clear();
    room(m.vertices, 4 * out.size());
    for (const QuadSpec& q : out) {
        shape.append(m.vertices, q, s.kind == UiShape::Kind::Text);
        const glm::vec2 a = glm::min(glm::min(q.screen[0], q.screen[1]), glm::min(q.screen[2], q.screen[3]));
        const glm::vec2 b = glm::max(glm::max(q.screen[0], q.screen[1]), glm::max(q.screen[2], q.screen[3]));
        m.pixels += double(area(meet({a, b}, {glm::vec2(0.0f), target})));
    }
    return true;
}

void UiPainter::Gl::emit(ShapeMemo& m) {
    // A shape whose record is the last one's again (a route's dots, a line of text) reads that one.
    const std::size_t n = m.record.size();
    GLint record = 0;
    if (last_record != ~std::size_t(0) && last_record_texels == n &&
        std::memcmp(&records[last_record], m.record.data(), n * sizeof(glm::vec4)) == 0) {
        record = GLint(last_record);
    } else {
        last_record = records.size();
        last_record_texels = n;
        records.insert(records.end(), m.record.begin(), m.record.end());
        record = GLint(last_record);
    }
    const bool material = m.key.kind == std::uint32_t(UiShape::Kind::Material);
    Run& run = run_for(material ? m.material.get() : nullptr, m.texture, m.copied, m.cells);
    // Every run's list grows at once to twice the widest any run has needed: the runs' shares of
    // the shapes shift from frame to frame, and a run that takes a bigger share than before finds
    // the room kept for it.
    if (const std::size_t need = run.vertices.size() + m.vertices.size(); need > run.vertices.capacity()) {
        widest_run = std::max(widest_run, 2 * need);
        for (Run& r : runs) r.vertices.reserve(widest_run);
    }
    // Kept as they were sent, a still shape's are copied as they are.
    if (record != m.record_at) {
        for (Vertex& v : m.vertices) v.record = record;
        m.record_at = record;
    }
    run.vertices.insert(run.vertices.end(), m.vertices.begin(), m.vertices.end());
    pixels += m.pixels;
    run.cells.mark(m.cells);
    run.modes |= m.modes;
}

UiPainter::Gl::Run& UiPainter::Gl::run_for(const UiMaterial* material, unsigned texture, bool copied,
                                            const Cells::Span& cells) {
    // A shape looks back a few runs at most: far enough for panels drawn one after another.
    constexpr std::size_t look_back = 16;
    const auto fits = [&](const Run& r) {
        if (material) return r.material && same_material(*r.material, *material);
        // Pictures keep to runs of their own, whose program draws nothing else.
        return !r.material && r.image == texture && r.copied == copied;
    };
    std::size_t best = run_count;
    for (std::size_t k = run_count; k > 0 && run_count - k < look_back; --k) {
        const Run& r = runs[k - 1];
        if (fits(r)) best = k - 1;
        if (r.cells.hits(cells)) break;
    }
    if (best < run_count) return runs[best];
    if (run_count == runs.size()) runs.emplace_back().vertices.reserve(widest_run);
    Run& r = runs[run_count++];
    r.image = texture;
    r.copied = copied;
    r.material = material;
    r.modes = 0;
    r.vertices.clear();
    r.cells.clear();
    return r;
}

// Sends the gathered vertices and records and draws their runs in order.
void UiPainter::Gl::flush(glm::uvec2 target_size, bool encode_srgb, const UiImageResolver& images, float time) {
    if (run_count > 0) {
        std::size_t total = 0;
        for (std::size_t k = 0; k < run_count; ++k) {
            Run& run = runs[k];
            run.first = GLint(total);
            run.count = GLsizei(run.vertices.size());
            total += run.vertices.size();
        }
        Buffers& b = ring[next_buffers++ % ring.size()];
        glBindVertexArray(b.vao);
        glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
        if (total > b.vertex_room) {
            b.vertex_room = std::max({total, b.vertex_room * 2, kFirstVertexRoom});
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(b.vertex_room * sizeof(Vertex)), nullptr, GL_STREAM_DRAW);
            // The other sets' copies grow with it: the next batches are as big.
            for (Buffers& o : ring) o.vertices.data.reserve(b.vertex_room);
            b.vertices.valid = 0;
        }
        // Each run goes straight where it lands in the buffer.
        for (std::size_t k = 0; k < run_count; ++k)
            bytes_sent += send_changes(GL_ARRAY_BUFFER, b.vertices, std::size_t(runs[k].first), runs[k].vertices.data(),
                         runs[k].vertices.size());
        index_quads(total / 4);
        glActiveTexture(GL_TEXTURE6);
        glBindTexture(GL_TEXTURE_BUFFER, b.records_texture);
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_TEXTURE_BUFFER, b.records);
        if (records.size() > b.record_room || b.record_room == 0) {
            b.record_room = std::max<std::size_t>({records.size(), std::min(b.record_room * 2, max_texels),
                                                   std::min(kFirstRecords, max_texels)});
            glBufferData(GL_TEXTURE_BUFFER, GLsizeiptr(b.record_room * sizeof(glm::vec4)), nullptr, GL_STREAM_DRAW);
            for (Buffers& o : ring) o.texels.data.reserve(b.record_room);
            b.texels.valid = 0;
        }
        bytes_sent += send_changes(GL_TEXTURE_BUFFER, b.texels, 0, records.data(), records.size());
        glBindBuffer(GL_TEXTURE_BUFFER, 0);
        for (std::size_t k = 0; k < run_count; ++k) {
            const Run& run = runs[k];
            if (run.material) {
                draw_material(run, target_size, encode_srgb, images, time);
                continue;
            }
            use_program(run.modes);
            if (run.image) {
                glActiveTexture(GL_TEXTURE1);
                glBindTexture(GL_TEXTURE_2D, run.image);
                glActiveTexture(GL_TEXTURE0);
            }
            if (run.copied) glBindSampler(1, undecoded);
            draw_quads(run.first, run.count);
            if (run.copied) glBindSampler(1, 0);
        }
    }
    records.clear();
    last_record = ~std::size_t(0);
    run_count = 0;
}

void UiPainter::Gl::draw_material(const Run& run, glm::uvec2 target_size, bool encode_srgb,
                                  const UiImageResolver& images, float time) {
    const UiMaterial& material = *run.material;
    const MaterialProgram& m = material_program(material);
    if (!m.program) return;
    glUseProgram(m.program);
    glUniform2f(m.target, float(target_size.x), float(target_size.y));
    glUniform2fv(m.shrink, 1, glm::value_ptr(shrink));
    glUniform1i(m.encode, encode_srgb ? 1 : 0);
    glUniform1f(m.time, time);
    glUniform1i(m.records, 6);
    const auto count = GLsizei(std::min<std::size_t>(material.params.size(), 16));
    if (count > 0) glUniform4fv(m.params, count, glm::value_ptr(material.params[0]));
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE2 + i));
        const UiImageId id = material.textures[std::size_t(i)];
        const std::optional<UiImageSource> src = id && images ? images(id) : std::nullopt;
        glBindTexture(GL_TEXTURE_2D, src ? src->texture : 0);
        glUniform1i(m.textures[i], 2 + i);
    }
    glActiveTexture(GL_TEXTURE0);
    draw_quads(run.first, run.count);
    bound_program = m.program;
}

// Built on first use, one program per material source.
UiPainter::Gl::MaterialProgram& UiPainter::Gl::material_program(const UiMaterial& material) {
    auto [it, fresh] = materials.try_emplace(material.source);
    MaterialProgram& m = it->second;
    if (!fresh) return m;
    m.program = shaders::link_program(material_vertex_source, material_fragment(material.source), material.label);
    if (!m.program) {
        log_warn("UI material '{}' does not build: nodes with it are not drawn", material.label);
        return m;
    }
    m.target = glGetUniformLocation(m.program, "u_target");
    m.shrink = glGetUniformLocation(m.program, "u_shrink");
    m.encode = glGetUniformLocation(m.program, "u_encode_srgb");
    m.time = glGetUniformLocation(m.program, "u_time");
    m.params = glGetUniformLocation(m.program, "u_params");
    m.records = glGetUniformLocation(m.program, "u_records");
    m.opaque = material.source.find("UI_MATERIAL_OPAQUE") != std::string::npos;
    for (int i = 0; i < 4; ++i) m.textures[i] = glGetUniformLocation(m.program, fmt::format("u_texture{}", i).c_str());
    return m;
}

void UiPainter::Gl::end() {
    glActiveTexture(GL_TEXTURE6);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
    glUseProgram(0);
}

}  // namespace eng::ui
