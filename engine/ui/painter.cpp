#include "engine/ui/painter.h"
#include "engine/log.h"
#include "engine/render/shaders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <glm/gtc/type_ptr.hpp>
#include <string>
#include <unordered_map>
#include <vector>

namespace eng::ui {
namespace {

constexpr int max_gradients = 3;  // two fill gradients and the border's
constexpr int max_stops = 8;      // per gradient

const char* vertex_source = R"(#version 330 core
layout(location = 0) in vec2 a_local;
layout(location = 1) in vec2 a_uv;
uniform mat3 u_transform;
uniform vec2 u_target;
out vec2 v_local;
out vec2 v_uv;
void main() {
    vec3 s = u_transform * vec3(a_local, 1.0);
    v_local = a_local;
    v_uv = a_uv;
    gl_Position = vec4(s.x / u_target.x * 2.0 - 1.0, 1.0 - s.y / u_target.y * 2.0, 0.0, 1.0);
}
)";

// Colours arrive as straight sRGB; layers are combined premultiplied and linear.
const char* fragment_source = R"(#version 330 core
in vec2 v_local;
in vec2 v_uv;
out vec4 o_color;
uniform int u_mode;  // 0 box, 1 shadow, 2 outline, 3 text, 4 image
uniform vec2 u_half;
uniform vec4 u_radii;   // top-left, top-right, bottom-right, bottom-left
uniform vec4 u_border;  // left, top, right, bottom
uniform vec4 u_color;
uniform vec4 u_border_colors[4];
uniform int u_fill_gradients;
uniform int u_border_gradient;
uniform vec2 u_grad_dir[3];
uniform float u_grad_len[3];
uniform int u_grad_stops[3];
uniform vec4 u_stop_color[24];
uniform float u_stop_at[24];
uniform float u_stop_hint[24];
uniform float u_blur;
uniform vec4 u_clip;  // min x, min y, max x, max y on screen
uniform vec2 u_target;
uniform bool u_encode_srgb;
uniform sampler2D u_atlas;
uniform sampler2D u_image;
uniform vec4 u_uv;  // the image's part: min u, min v, max u, max v

vec3 to_linear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}
vec3 to_srgb(vec3 c) {
    return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
// Straight sRGB to premultiplied linear.
vec4 premul(vec4 c) { return vec4(to_linear(c.rgb) * c.a, c.a); }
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

vec4 gradient(int g, vec2 p) {
    float t = dot(p, u_grad_dir[g]) / max(u_grad_len[g], 0.0001) + 0.5;
    int base = g * 8;
    int n = u_grad_stops[g];
    vec4 first = u_stop_color[base];
    if (n <= 1 || t <= u_stop_at[base]) return vec4(first.rgb * first.a, first.a);
    for (int i = 0; i < 7; ++i) {
        if (i + 1 >= n) break;
        float a = u_stop_at[base + i], b = u_stop_at[base + i + 1];
        if (t <= b) {
            float f = b > a ? (t - a) / (b - a) : 1.0;
            float h = clamp(u_stop_hint[base + i], 0.001, 0.999);
            f = pow(f, log(0.5) / log(h));
            vec4 ca = u_stop_color[base + i], cb = u_stop_color[base + i + 1];
            // Premultiplied in sRGB, as CSS mixes.
            return mix(vec4(ca.rgb * ca.a, ca.a), vec4(cb.rgb * cb.a, cb.a), f);
        }
    }
    vec4 last = u_stop_color[base + n - 1];
    return vec4(last.rgb * last.a, last.a);
}
vec4 premul_from_srgb_premul(vec4 c) {
    if (c.a <= 0.0) return vec4(0.0);
    return vec4(to_linear(c.rgb / c.a) * c.a, c.a);
}

void main() {
    vec2 frag = vec2(gl_FragCoord.x, u_target.y - gl_FragCoord.y);
    if (frag.x < u_clip.x || frag.y < u_clip.y || frag.x >= u_clip.z || frag.y >= u_clip.w) discard;
    vec2 p = v_local;
    vec4 c = vec4(0.0);
    if (u_mode == 3) {
        float a = texture(u_atlas, v_uv).a;
        c = premul(vec4(u_color.rgb, u_color.a * a));
    } else if (u_mode == 4) {
        float coverage = clamp(0.5 - round_box(p, u_half, u_radii), 0.0, 1.0);
        vec2 t = clamp(p / max(u_half * 2.0, vec2(0.0001)) + 0.5, 0.0, 1.0);
        vec4 texel = texture(u_image, mix(u_uv.xy, u_uv.zw, t));
        vec4 tint = vec4(to_linear(u_color.rgb), u_color.a);
        float a = texel.a * tint.a * coverage;
        c = vec4(texel.rgb * tint.rgb * a, a);
    } else if (u_mode == 1) {
        float d = round_box(p, u_half, u_radii);
        float a = u_blur > 0.0 ? 0.5 * (1.0 - erf_approx(d / (u_blur * 0.5 * 1.41421356)))
                               : clamp(0.5 - d, 0.0, 1.0);
        c = premul(vec4(u_color.rgb, u_color.a * a));
    } else if (u_mode == 2) {
        float w = u_border.x;
        float outer = clamp(0.5 - round_box(p, u_half, u_radii), 0.0, 1.0);
        float inner = clamp(0.5 + round_box(p, u_half - w, max(u_radii - w, 0.0)), 0.0, 1.0);
        c = premul(vec4(u_color.rgb, u_color.a * outer * inner));
    } else {
        float coverage = clamp(0.5 - round_box(p, u_half, u_radii), 0.0, 1.0);
        vec2 inner_min = -u_half + u_border.xy;
        vec2 inner_max = u_half - u_border.zw;
        vec2 inner_half = max((inner_max - inner_min) * 0.5, 0.0);
        vec2 inner_center = (inner_min + inner_max) * 0.5;
        vec4 inner_r = max(u_radii - vec4(max(u_border.x, u_border.y), max(u_border.z, u_border.y),
                                          max(u_border.z, u_border.w), max(u_border.x, u_border.w)), 0.0);
        float in_border = clamp(0.5 + round_box(p - inner_center, inner_half, inner_r), 0.0, 1.0);
        if (u_border == vec4(0.0)) in_border = 0.0;

        vec4 fill = premul(u_color);
        for (int g = 0; g < 2; ++g)
            if (g < u_fill_gradients) fill = over(premul_from_srgb_premul(gradient(g, p)), fill);

        vec4 edge;
        if (u_border_gradient != 0) {
            edge = premul_from_srgb_premul(gradient(2, p));
        } else {
            // The side whose border the pixel lies deepest in.
            vec4 excess = vec4(inner_min.x - p.x, inner_min.y - p.y, p.x - inner_max.x, p.y - inner_max.y) /
                          max(u_border, vec4(0.0001));
            int side = 0;
            float best = excess.x;
            if (excess.y > best) { best = excess.y; side = 1; }
            if (excess.z > best) { best = excess.z; side = 2; }
            if (excess.w > best) { best = excess.w; side = 3; }
            edge = premul(u_border_colors[side]);
        }
        c = mix(fill, edge, in_border) * coverage;
    }
    if (u_encode_srgb && c.a > 0.0) c = vec4(to_srgb(c.rgb / c.a) * c.a, c.a);
    o_color = c;
}
)";

// Wraps a material's function into a whole fragment shader.
std::string material_fragment(const std::string& body) {
    return std::string(R"(#version 330 core
in vec2 v_local;
in vec2 v_uv;
out vec4 o_color;
uniform vec2 u_half;
uniform vec4 u_radii;
uniform vec4 u_clip;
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
    if (frag.x < u_clip.x || frag.y < u_clip.y || frag.x >= u_clip.z || frag.y >= u_clip.w) discard;
    UiMaterialInput m;
    m.size = u_half * 2.0;
    m.uv = v_local / max(m.size, vec2(0.0001)) + 0.5;
    m.radii = u_radii;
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

struct Vertex {
    glm::vec2 local;
    glm::vec2 uv;
};

// Two triangles over the box from -e to e, in the node's own frame.
std::array<Vertex, 6> quad_around(glm::vec2 e) {
    return {{{{-e.x, -e.y}, {}}, {{e.x, -e.y}, {}}, {{e.x, e.y}, {}},
             {{-e.x, -e.y}, {}}, {{e.x, e.y}, {}},  {{-e.x, e.y}, {}}}};
}

}  // namespace

// The painter's GL objects, and the stages a draw goes through.
struct UiPainter::Gl {
    GLuint program = 0, vao = 0, vbo = 0, atlas = 0;
    std::uint64_t atlas_version = ~0ull;
    glm::uvec2 atlas_size{0};
    std::vector<Vertex> vertices;
    GLint u[32] = {};
    struct MaterialProgram {
        GLuint program = 0;  // 0: did not build (reported once)
        GLint transform, target, half, radii, clip, encode, time, params, textures[4];
    };
    std::unordered_map<std::string, MaterialProgram> materials;

    ~Gl() {
        for (auto& [src, m] : materials)
            if (m.program) glDeleteProgram(m.program);
        if (atlas) glDeleteTextures(1, &atlas);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
        if (program) glDeleteProgram(program);
    }

    void begin(const GlyphAtlas& glyphs, glm::uvec2 target_size, bool encode_srgb);
    void upload_atlas(const GlyphAtlas& glyphs);
    void draw_shape(const UiShape& s, const Rect& clip, GlyphAtlas& glyphs, const UiImageResolver& images);
    bool shape_vertices(const UiShape& s, GlyphAtlas& glyphs);
    bool bind_image(const UiShape& s, const UiImageResolver& images);
    void set_shape_uniforms(const UiShape& s, const Rect& clip);
    void set_gradients(const UiShape& s);
    void draw_material(const UiShape& s, const Rect& clip, glm::uvec2 target_size, bool encode_srgb,
                       const UiImageResolver& images, float time);
    MaterialProgram& material_program(const UiMaterial& material);
    void end();
};

namespace {
enum Uniform {
    U_TRANSFORM, U_TARGET, U_MODE, U_HALF, U_RADII, U_BORDER, U_COLOR, U_BORDER_COLORS, U_FILL_GRADIENTS,
    U_BORDER_GRADIENT, U_GRAD_DIR, U_GRAD_LEN, U_GRAD_STOPS, U_STOP_COLOR, U_STOP_AT, U_STOP_HINT, U_BLUR, U_CLIP,
    U_ENCODE, U_ATLAS, U_IMAGE, U_UV, U_COUNT
};
const char* uniform_names[U_COUNT] = {"u_transform", "u_target", "u_mode", "u_half", "u_radii", "u_border",
                                      "u_color", "u_border_colors", "u_fill_gradients", "u_border_gradient",
                                      "u_grad_dir", "u_grad_len", "u_grad_stops", "u_stop_color", "u_stop_at",
                                      "u_stop_hint", "u_blur", "u_clip", "u_encode_srgb", "u_atlas",
                                      "u_image", "u_uv"};
}  // namespace

std::unique_ptr<UiPainter> UiPainter::create() {
    std::unique_ptr<UiPainter> p(new UiPainter());
    p->gl_ = std::make_unique<Gl>();
    Gl& g = *p->gl_;
    g.program = shaders::link_program(vertex_source, fragment_source, "engine/ui");
    if (!g.program) {
        log_warn("The UI's shaders do not build on this driver");
        return nullptr;
    }
    for (int i = 0; i < U_COUNT; ++i) g.u[i] = glGetUniformLocation(g.program, uniform_names[i]);
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(0));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(sizeof(glm::vec2)));
    glBindVertexArray(0);
    glGenTextures(1, &g.atlas);
    glBindTexture(GL_TEXTURE_2D, g.atlas);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return p;
}

UiPainter::~UiPainter() = default;

namespace {

// Text first fills the atlas, so it is uploaded once for the frame. An atlas full of
// older sizes (the UI scale changed) starts again with this frame's.
void rasterize_glyphs(std::span<const UiShape> shapes, GlyphAtlas& atlas) {
    auto fill = [&] {
        for (const UiShape& s : shapes)
            if (s.kind == UiShape::Kind::Text && s.text && s.font)
                for (const PlacedGlyph& pg : s.text->glyphs) (void)atlas.glyph(*s.font, pg.cp, s.text_style);
    };
    fill();
    if (atlas.overflowed()) {
        atlas.clear();
        fill();
    }
}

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

int shape_mode(UiShape::Kind kind) {
    switch (kind) {
        case UiShape::Kind::Box: return 0;
        case UiShape::Kind::Shadow: return 1;
        case UiShape::Kind::Outline: return 2;
        case UiShape::Kind::Image: return 4;
        default: return 3;
    }
}

}  // namespace

void UiPainter::draw(std::span<const UiShape> shapes, GlyphAtlas& atlas, glm::uvec2 target_size, bool encode_srgb,
                     const UiImageResolver& images, float time) {
    if (target_size.x == 0 || target_size.y == 0) return;
    rasterize_glyphs(shapes, atlas);
    Gl& g = *gl_;
    const SavedCaps caps;
    g.begin(atlas, target_size, encode_srgb);
    for (const UiShape& s : shapes) {
        const Rect clip = s.clip.value_or(Rect{glm::vec2(-1e9f), glm::vec2(1e9f)});
        if (s.kind != UiShape::Kind::Material)
            g.draw_shape(s, clip, atlas, images);
        else if (s.material)
            g.draw_material(s, clip, target_size, encode_srgb, images, time);
    }
    g.end();
    caps.restore();
}

// Premultiplied blending over the target, the shape program and the glyph atlas bound.
void UiPainter::Gl::begin(const GlyphAtlas& glyphs, glm::uvec2 target_size, bool encode_srgb) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glViewport(0, 0, GLsizei(target_size.x), GLsizei(target_size.y));
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    upload_atlas(glyphs);
    glUniform1i(u[U_ATLAS], 0);
    glUniform1i(u[U_IMAGE], 1);
    glUniform2f(u[U_TARGET], float(target_size.x), float(target_size.y));
    glUniform1i(u[U_ENCODE], encode_srgb ? 1 : 0);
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

void UiPainter::Gl::draw_shape(const UiShape& s, const Rect& clip, GlyphAtlas& glyphs,
                               const UiImageResolver& images) {
    if (!shape_vertices(s, glyphs)) return;
    if (s.kind == UiShape::Kind::Image && !bind_image(s, images)) return;
    set_shape_uniforms(s, clip);
    set_gradients(s);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
}

// A quad per glyph for text, one quad around the box otherwise; false when there is nothing to draw.
bool UiPainter::Gl::shape_vertices(const UiShape& s, GlyphAtlas& glyphs) {
    vertices.clear();
    const glm::vec2 half = s.size * 0.5f;
    if (s.kind != UiShape::Kind::Text) {
        // Room beyond the box for the blur and the anti-aliased edge.
        const auto quad = quad_around(half + glm::vec2(s.kind == UiShape::Kind::Shadow ? s.blur * 1.5f + 1.0f : 1.0f));
        vertices.assign(quad.begin(), quad.end());
        return true;
    }
    if (!s.text || !s.font) return false;
    const glm::vec2 size(atlas_size);
    for (const PlacedGlyph& pg : s.text->glyphs) {
        const AtlasGlyph* ag = glyphs.glyph(*s.font, pg.cp, s.text_style);
        if (!ag || ag->rect.width == 0) continue;
        const glm::vec2 tl = s.content_offset + pg.origin + ag->offset - half;
        const glm::vec2 br = tl + glm::vec2(ag->rect.width, ag->rect.height);
        const glm::vec2 uv0 = glm::vec2(ag->rect.x, ag->rect.y) / size;
        const glm::vec2 uv1 = glm::vec2(ag->rect.x + ag->rect.width, ag->rect.y + ag->rect.height) / size;
        const Vertex quad[6] = {{tl, uv0}, {{br.x, tl.y}, {uv1.x, uv0.y}}, {br, uv1},
                                {tl, uv0}, {br, uv1},                 {{tl.x, br.y}, {uv0.x, uv1.y}}};
        vertices.insert(vertices.end(), quad, quad + 6);
    }
    return !vertices.empty();
}

// The image's texture on unit 1 and its part as uv; false when it has no texture yet.
bool UiPainter::Gl::bind_image(const UiShape& s, const UiImageResolver& images) {
    const std::optional<UiImageSource> src = images ? images(s.image) : std::nullopt;
    if (!src || src->texture == 0 || src->size.x == 0 || src->size.y == 0) return false;
    glm::vec4 uv{0.0f, 0.0f, 1.0f, 1.0f};
    if (s.image_rect) {
        const glm::vec2 size(src->size);
        uv = {float(s.image_rect->x) / size.x, float(s.image_rect->y) / size.y,
              float(s.image_rect->x + s.image_rect->width) / size.x,
              float(s.image_rect->y + s.image_rect->height) / size.y};
    }
    if (s.flip_x) std::swap(uv.x, uv.z);
    if (s.flip_y) std::swap(uv.y, uv.w);
    glUniform4fv(u[U_UV], 1, glm::value_ptr(uv));
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, src->texture);
    glActiveTexture(GL_TEXTURE0);
    return true;
}

void UiPainter::Gl::set_shape_uniforms(const UiShape& s, const Rect& clip) {
    const glm::vec2 half = s.size * 0.5f;
    glUniformMatrix3fv(u[U_TRANSFORM], 1, GL_FALSE, glm::value_ptr(s.transform));
    glUniform1i(u[U_MODE], shape_mode(s.kind));
    glUniform2f(u[U_HALF], half.x, half.y);
    glUniform4fv(u[U_RADII], 1, glm::value_ptr(s.radii));
    glUniform4fv(u[U_BORDER], 1, glm::value_ptr(s.border));
    glUniform4fv(u[U_COLOR], 1, glm::value_ptr(s.color));
    glUniform4fv(u[U_BORDER_COLORS], 4, glm::value_ptr(s.border_colors[0]));
    glUniform1f(u[U_BLUR], s.blur);
    glUniform4f(u[U_CLIP], clip.min.x, clip.min.y, clip.max.x, clip.max.y);
}

// Slots 0 and 1 hold the fill's gradients, slot 2 the border's.
void UiPainter::Gl::set_gradients(const UiShape& s) {
    glm::vec2 dirs[max_gradients]{};
    float lens[max_gradients]{};
    int counts[max_gradients]{};
    glm::vec4 colors[max_gradients * max_stops]{};
    float at[max_gradients * max_stops]{};
    float hints[max_gradients * max_stops]{};
    auto put = [&](int slot, const ResolvedGradient& rg) {
        dirs[slot] = rg.direction;
        lens[slot] = rg.length;
        counts[slot] = int(std::min<std::size_t>(rg.stops.size(), max_stops));
        for (int i = 0; i < counts[slot]; ++i) {
            colors[slot * max_stops + i] = rg.stops[std::size_t(i)].color;
            at[slot * max_stops + i] = rg.stops[std::size_t(i)].at;
            hints[slot * max_stops + i] = rg.stops[std::size_t(i)].hint;
        }
    };
    const int fills = int(std::min<std::size_t>(s.fill_gradients.size(), 2));
    for (int i = 0; i < fills; ++i) put(i, s.fill_gradients[std::size_t(i)]);
    if (s.border_gradient) put(2, *s.border_gradient);
    glUniform1i(u[U_FILL_GRADIENTS], fills);
    glUniform1i(u[U_BORDER_GRADIENT], s.border_gradient ? 1 : 0);
    glUniform2fv(u[U_GRAD_DIR], max_gradients, glm::value_ptr(dirs[0]));
    glUniform1fv(u[U_GRAD_LEN], max_gradients, lens);
    glUniform1iv(u[U_GRAD_STOPS], max_gradients, counts);
    glUniform4fv(u[U_STOP_COLOR], max_gradients * max_stops, glm::value_ptr(colors[0]));
    glUniform1fv(u[U_STOP_AT], max_gradients * max_stops, at);
    glUniform1fv(u[U_STOP_HINT], max_gradients * max_stops, hints);
}

void UiPainter::Gl::draw_material(const UiShape& s, const Rect& clip, glm::uvec2 target_size, bool encode_srgb,
                                  const UiImageResolver& images, float time) {
    const MaterialProgram& m = material_program(*s.material);
    if (!m.program) return;
    glUseProgram(m.program);
    const glm::vec2 half = s.size * 0.5f;
    glUniformMatrix3fv(m.transform, 1, GL_FALSE, glm::value_ptr(s.transform));
    glUniform2f(m.target, float(target_size.x), float(target_size.y));
    glUniform2f(m.half, half.x, half.y);
    glUniform4fv(m.radii, 1, glm::value_ptr(s.radii));
    glUniform4f(m.clip, clip.min.x, clip.min.y, clip.max.x, clip.max.y);
    glUniform1i(m.encode, encode_srgb ? 1 : 0);
    glUniform1f(m.time, time);
    const auto count = GLsizei(std::min<std::size_t>(s.material->params.size(), 16));
    if (count > 0) glUniform4fv(m.params, count, glm::value_ptr(s.material->params[0]));
    for (int i = 0; i < 4; ++i) {
        glActiveTexture(GLenum(GL_TEXTURE2 + i));
        const UiImageId id = s.material->textures[std::size_t(i)];
        const std::optional<UiImageSource> src = id && images ? images(id) : std::nullopt;
        glBindTexture(GL_TEXTURE_2D, src ? src->texture : 0);
        glUniform1i(m.textures[i], 2 + i);
    }
    glActiveTexture(GL_TEXTURE0);
    const auto quad = quad_around(half + glm::vec2(1.0f));
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quad.size() * sizeof(Vertex)), quad.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glUseProgram(program);
}

// Built on first use, one program per material source.
UiPainter::Gl::MaterialProgram& UiPainter::Gl::material_program(const UiMaterial& material) {
    auto [it, fresh] = materials.try_emplace(material.source);
    MaterialProgram& m = it->second;
    if (!fresh) return m;
    m.program = shaders::link_program(vertex_source, material_fragment(material.source), material.label);
    if (!m.program) {
        log_warn("UI material '{}' does not build: nodes with it are not drawn", material.label);
        return m;
    }
    m.transform = glGetUniformLocation(m.program, "u_transform");
    m.target = glGetUniformLocation(m.program, "u_target");
    m.half = glGetUniformLocation(m.program, "u_half");
    m.radii = glGetUniformLocation(m.program, "u_radii");
    m.clip = glGetUniformLocation(m.program, "u_clip");
    m.encode = glGetUniformLocation(m.program, "u_encode_srgb");
    m.time = glGetUniformLocation(m.program, "u_time");
    m.params = glGetUniformLocation(m.program, "u_params");
    for (int i = 0; i < 4; ++i) m.textures[i] = glGetUniformLocation(m.program, fmt::format("u_texture{}", i).c_str());
    return m;
}

void UiPainter::Gl::end() {
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace eng::ui
