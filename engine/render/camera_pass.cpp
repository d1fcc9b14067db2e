// A camera's pass: its view block, its world drawn opaque then blended, its quads and overlay.
#include "engine/render/renderer_impl.h"
#include "engine/render/sampling.h"
#include "engine/render/shaders.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <array>
#include <cmath>

namespace eng {
using namespace gpu;
namespace {

// Reversed depth (near at 1, far at 0, in [0, 1]): floats keep their precision where
// the distances are large, so a 20 km far plane does not make near surfaces fight.
glm::mat4 reversed_depth(const Perspective& p, float aspect) {
    glm::mat4 m = p.matrix(aspect);
    m[2][2] = p.near / (p.far - p.near);
    m[3][2] = p.near * p.far / (p.far - p.near);
    return m;
}

float exposure_from_ev100(float ev100) { return 1.0f / (1.2f * std::exp2(ev100)); }

// The view block holds vec4s and mat4s alone, which std140 lays back to back: written as a
// Std140Writer writes them, into a buffer the renderer keeps.
struct BlockWriter {
    std::vector<std::uint8_t>& out;
    explicit BlockWriter(std::vector<std::uint8_t>& o) : out(o) { out.clear(); }
    BlockWriter& vec4(glm::vec4 v) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), b, b + sizeof v);
        return *this;
    }
    BlockWriter& mat4(const glm::mat4& m) {
        for (int c = 0; c < 4; ++c) vec4(m[c]);
        return *this;
    }
};
static_assert(sizeof(glm::vec4) == 16);

}  // namespace

const std::vector<std::uint8_t>& Renderer::Impl::pack_view(const FrameData& frame, const CameraView& cam,
                                                           const glm::mat4& proj, const std::vector<Cascade>& cascades) {
    float exposure = exposure_from_ev100(cam.exposure_ev100);
    glm::mat4 view = glm::inverse(cam.world_from_view);
    BlockWriter w{view_block};
    w.mat4(proj * view).mat4(view);
    w.vec4(glm::vec4(glm::vec3(cam.world_from_view[3]), frame.time));
    // With a headlight on every vehicle and a beacon on every works truck, list order would
    // let unlit lamps far away crowd out the ones near the camera.
    std::array<std::uint32_t, shaders::kMaxPointLights> point_at{};
    const int points =
        int(nearest_point_lights(frame.point_lights, glm::vec3(cam.world_from_view[3]), point_at, cam.layers));
    std::array<std::uint32_t, shaders::kMaxSpotLights> spot_at{};
    const int spots =
        int(nearest_spot_lights(frame.spot_lights, glm::vec3(cam.world_from_view[3]), spot_at, cam.layers));
    w.vec4(glm::vec4(exposure, float(points), float(spots), float(cascades.size())));
    sun_alone = points == 0 && spots == 0 && cascades.empty();
    if (const DirectionalLight* sun = directional_light_for(frame.directional_lights, cam.layers)) {
        const DirectionalLight& s = *sun;
        w.vec4(glm::vec4(-glm::normalize(s.direction), s.shadow_depth_bias));
        w.vec4(glm::vec4(s.color * s.illuminance * exposure, s.shadow_normal_bias));
    } else {
        w.vec4(glm::vec4(0, 1, 0, 0)).vec4(glm::vec4(0));
    }
    const AmbientLight& a = frame.ambient;
    glm::vec3 ground = a.ground_color.x < 0 ? a.color : a.ground_color;
    w.vec4(glm::vec4(a.color * a.brightness * exposure, 0));
    w.vec4(glm::vec4(ground * a.brightness * exposure, 0));
    if (cam.fog) {
        const DistanceFog& f = *cam.fog;
        w.vec4(f.color).vec4(f.directional_light_color);
        float kind = float(static_cast<int>(f.falloff));
        float a1 = f.falloff == FogFalloffKind::Linear ? f.start : f.density;
        w.vec4(glm::vec4(kind, a1, f.end, f.directional_light_exponent));
    } else {
        w.vec4(glm::vec4(0)).vec4(glm::vec4(0)).vec4(glm::vec4(-1, 0, 0, 0));
    }
    for (int i = 0; i < shaders::kMaxCascades; ++i)
        w.vec4(i < int(cascades.size()) ? glm::vec4(cascades[std::size_t(i)].far, cascades[std::size_t(i)].texel_size, 0, 0)
                                        : glm::vec4(0));
    for (int i = 0; i < shaders::kMaxCascades; ++i)
        w.mat4(i < int(cascades.size()) ? cascades[std::size_t(i)].light_view_proj : glm::mat4(1));
    // Lumens to candela over the whole sphere.
    const float per_sr = 1.0f / (4.0f * 3.14159265f);
    for (int i = 0; i < shaders::kMaxPointLights; ++i)
        w.vec4(i < points ? glm::vec4(frame.point_lights[point_at[std::size_t(i)]].position,
                                      frame.point_lights[point_at[std::size_t(i)]].range)
                          : glm::vec4(0));
    for (int i = 0; i < shaders::kMaxPointLights; ++i) {
        if (i < points) {
            const PointLight& p = frame.point_lights[point_at[std::size_t(i)]];
            w.vec4(glm::vec4(p.color * p.intensity * per_sr * exposure, p.radius));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(s.position, s.range));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(glm::normalize(s.direction), std::cos(s.outer_angle)));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    for (int i = 0; i < shaders::kMaxSpotLights; ++i) {
        if (i < spots) {
            const SpotLight& s = frame.spot_lights[spot_at[std::size_t(i)]];
            w.vec4(glm::vec4(s.color * s.intensity * per_sr * exposure, std::cos(s.inner_angle)));
        } else {
            w.vec4(glm::vec4(0));
        }
    }
    auto env = images.find(cam.environment_map);
    if (cam.environment_map != 0 && env != images.end() && env->second.cube)
        w.vec4(glm::vec4(cam.environment_intensity * exposure, float(env->second.mip_count - 1), 1, 0));
    else
        w.vec4(glm::vec4(0));
    return view_block;  // 16-byte entries alone: a whole number of std140 rows
}

// A camera's pass, stage by stage: its world (with its effects and tone mapping) or
// just its clear colour, then its screen quads, then its overlay hook.
void Renderer::Impl::camera_pass(const FrameData& frame, const CameraView& cam, const std::vector<Cascade>& cascades,
                                 bool shadow_camera) {
    const std::optional<PassTarget> target = pass_target(frame, cam);
    if (!target) return;
    const glm::vec4 clear = cam.clear.kind == ClearKind::Custom ? cam.clear.color : frame.clear_color;
    if (cam.draws_world)
        world_pass(frame, cam, *target, clear, shadow_camera ? cascades : std::vector<Cascade>{});
    else if (cam.clear.kind != ClearKind::None)
        clear_pass(*target, clear);
    if (!cam.quads.empty()) quad_pass(cam, *target);
    if (cam.overlay) overlay_pass(cam, *target);
    if (cam.target.kind == RenderTarget::Kind::Window) window_drawn = true;
}

std::optional<PassTarget> Renderer::Impl::pass_target(const FrameData& frame, const CameraView& cam) const {
    PassTarget t;
    if (cam.target.kind == RenderTarget::Kind::Window) {
        t.width = frame.window_size.x;
        t.height = frame.window_size.y;
    } else {
        auto it = images.find(cam.target.image);
        if (it == images.end() || !it->second.fbo) return std::nullopt;
        t.fbo = it->second.fbo;
        t.width = it->second.width;
        t.height = it->second.height;
        t.flip = true;  // image rows run top to bottom like every other image
        t.srgb = it->second.format == ImageFormat::Rgba8UnormSrgb;
        t.encode = it->second.format == ImageFormat::Rgba8Unorm;
    }
    if (t.width == 0 || t.height == 0) return std::nullopt;
    return t;
}

void Renderer::Impl::world_pass(const FrameData& frame, const CameraView& cam, const PassTarget& target,
                                glm::vec4 clear, const std::vector<Cascade>& cascades) {
    const int samples = cam.msaa_samples > 1 ? 4 : 1;
    const glm::uvec2 world_size = scaled_size({target.width, target.height}, cam.render_scale);
    ViewTargets& t = targets_for(world_size.x, world_size.y, samples);
    const float aspect = float(target.width) / float(target.height);
    const glm::mat4 unjittered = projection(cam, target);
    // The jitter moves by the world's own pixels.
    PassTarget world_target = target;
    world_target.width = t.width;
    world_target.height = t.height;
    const glm::mat4 proj = cam.taa ? jittered(unjittered, world_target) : unjittered;
    upload_view(pack_view(frame, cam, proj, cascades));
    bind_lighting(cam);
    detail::build_draw_lists(frame, cam, aspect, resolved, drawable, lists, &instance_items, boxes, culls,
                             &opaque_near, &instance_fades);
    // Written straight into the stream where the GL maps it, else through a list of our own.
    const std::size_t n = instance_items.size();
    std::size_t at = 0;
    GpuInstance* out = static_cast<GpuInstance*>(instance_stream.map(n * sizeof(GpuInstance), at));
    const bool mapped = out != nullptr;
    if (!mapped) {
        if (instances.capacity() < n) instances.reserve(n * 3 / 2);
        instances.resize(n);
        out = instances.data();
    }
    // A batch's instances mostly share their material: its colours are read once a run of them.
    const GpuMaterial* last = nullptr;
    glm::vec3 emissive{0};
    glm::vec4 base_color{1};
    for (std::size_t i = 0; i < n; ++i) {
        const GpuMaterial* m = item_gpu[instance_items[i]].material;
        if (m != last) {
            last = m;
            emissive = glm::vec3(m->material.standard.emissive);
            base_color = m->material.standard.base_color;
        }
        out[i] = {frame.items[instance_items[i]].model, instance_fades[i], emissive, base_color};
    }
    if (mapped)
        instance_stream.unmap();
    else if (n > 0)
        instance_stream.put(at, instances.data(), n * sizeof(GpuInstance));
    instance_base = std::uint32_t(at / sizeof(GpuInstance));

    begin_scene(t, target, cam.clear.kind == ClearKind::None ? glm::vec4(0) : clear);
    opaque_pass(glm::vec3(cam.world_from_view[3]));
    transparent_pass();
    end_scene();
    resolve_samples(t, cam);

    post_process(t, cam, proj, unjittered);
    // A world in fewer pixels than an sRGB image it fills is graded in its own pixels and then
    // stretched: the grading's many powers a pixel are a software GL's costliest full-screen work.
    // A camera drawn over what is there blends as it grades, so it grades at full size.
    if ((t.width != target.width || t.height != target.height) && target.srgb && cam.clear.kind != ClearKind::None) {
        t.small_used = frame_index;
        if (!t.small_tex) {
            alloc_color_target(t.small_tex, t.small_fbo, kSrgbFormat, t.width, t.height);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        PassTarget small = target;
        small.fbo = t.small_fbo;
        small.width = t.width;
        small.height = t.height;
        tonemap_pass(t, cam, small);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.small_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.fbo);
        glEnable(GL_FRAMEBUFFER_SRGB);  // filtered in linear light, as the grading's input was
        if (draws)
            glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(target.width), GLint(target.height),
                              GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glDisable(GL_FRAMEBUFFER_SRGB);
        glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
        return;
    }
    tonemap_pass(t, cam, target);
}

glm::mat4 Renderer::Impl::projection(const CameraView& cam, const PassTarget& target) const {
    const float aspect = float(target.width) / float(target.height);
    glm::mat4 proj = reversed_z ? reversed_depth(cam.projection, aspect) : cam.projection.matrix(aspect);
    if (target.flip) proj = glm::scale(glm::mat4(1), glm::vec3(1, -1, 1)) * proj;
    return proj;
}

// Halton (2, 3) offsets inside the pixel, eight frames round.
glm::mat4 Renderer::Impl::jittered(glm::mat4 proj, const PassTarget& target) const {
    auto halton = [](std::uint32_t i, std::uint32_t b) {
        float f = 1, r = 0;
        for (; i > 0; i /= b) {
            f /= float(b);
            r += f * float(i % b);
        }
        return r;
    };
    std::uint32_t k = frame_index % 8 + 1;
    proj[2][0] -= (halton(k, 2) - 0.5f) * 2.0f / float(target.width);
    proj[2][1] -= (halton(k, 3) - 0.5f) * 2.0f / float(target.height);
    return proj;
}

void Renderer::Impl::upload_view(const std::vector<std::uint8_t>& block) {
    glBindBuffer(GL_UNIFORM_BUFFER, view_ubo);
    glBufferData(GL_UNIFORM_BUFFER, GLsizeiptr(block.size()), block.data(), GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kViewBinding, view_ubo);
}

// The shadow cascades and the camera's environment map on their own units.
void Renderer::Impl::bind_lighting(const CameraView& cam) {
    glActiveTexture(GL_TEXTURE0 + shaders::kShadowUnit);
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_tex);
    glActiveTexture(GL_TEXTURE0 + shaders::kEnvironmentUnit);
    auto env = images.find(cam.environment_map);
    glBindTexture(GL_TEXTURE_CUBE_MAP, env != images.end() && env->second.cube ? env->second.texture : black_cube);
}

// Clears the camera's HDR image and sets the depth test and winding the world is drawn with.
void Renderer::Impl::begin_scene(ViewTargets& t, const PassTarget& target, glm::vec4 clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, t.samples > 1 ? t.msaa_fbo : t.hdr_fbo);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDepthMask(GL_TRUE);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    if (reversed_z) {
        glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
        glClearDepth(0.0);
    }
    if (draws) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(reversed_z ? GL_GREATER : GL_LESS);
    glFrontFace(target.flip ? GL_CW : GL_CCW);
    glCullFace(GL_BACK);
}

void Renderer::Impl::opaque_pass(glm::vec3 eye) {
    glDisable(GL_BLEND);
    draw_batches(lists.opaque, &eye, opaque_near);
}

// Blended and additive items over what is drawn, back to front in one order, without
// hiding each other in the depth buffer. Each run of one mode sets its own blend, so the
// items after an additive one blend as before.
void Renderer::Impl::transparent_pass() {
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    auto additive = [this](const DrawBatch& b) {
        return item_gpu[b.item].material->material.standard.alpha_mode == AlphaMode::Add;
    };
    const std::span<const DrawBatch> all(lists.transparent);
    for (std::size_t first = 0, end = 0; first < all.size(); first = end) {
        const bool add = additive(all[first]);
        end = first + 1;
        while (end < all.size() && additive(all[end]) == add) ++end;
        if (add)
            // Colour times alpha, not the colour alone, so a material fades its glow with
            // alpha. The target's alpha (coverage for cameras drawn over others) is kept:
            // added light covers nothing.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
        else
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        draw_batches(all.subspan(first, end - first));
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void Renderer::Impl::end_scene() {
    glFrontFace(GL_CCW);
    glBindVertexArray(0);
    if (reversed_z) {
        glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
        glClearDepth(1.0);
        glDepthFunc(GL_LESS);
    }
}

// A camera without a world only clears its target.
void Renderer::Impl::clear_pass(const PassTarget& target, glm::vec4 clear) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    // The clear colour is linear; targets that store display values get it encoded.
    glm::vec4 c = clear;
    if (target.encode) c = glm::vec4(linear_to_srgb(c.r), linear_to_srgb(c.g), linear_to_srgb(c.b), c.a);
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glClearColor(c.r, c.g, c.b, c.a);
    if (draws) glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

void Renderer::Impl::quad_pass(const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(quad.id);
    glBindVertexArray(empty_vao);
    glUniform2f(q_size, float(target.width), float(target.height));
    glUniform1i(q_encode, target.encode ? 1 : 0);
    glUniform1i(glGetUniformLocation(quad.id, "u_image"), 0);
    glActiveTexture(GL_TEXTURE0);
    const float h = float(target.height);
    for (const ScreenQuad& q : cam.quads) {
        glm::vec4 rect(q.min, q.max);
        // Row 0 of an image target is its top; of the window, its bottom.
        if (target.flip) rect = glm::vec4(q.min.x, h - q.min.y, q.max.x, h - q.max.y);
        glUniform4fv(q_rect, 1, glm::value_ptr(rect));
        glUniform4fv(q_uv, 1, glm::value_ptr(q.uv));
        glUniform4fv(q_color, 1, glm::value_ptr(q.color));
        auto it = images.find(q.image);
        bool textured = it != images.end() && !it->second.cube;
        glUniform1i(q_textured, textured ? 1 : 0);
        glBindTexture(GL_TEXTURE_2D, textured ? it->second.texture : white_tex);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 6);
    }
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

void Renderer::Impl::overlay_pass(const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    // Linear writes into an sRGB image are encoded by GL, as for our own passes.
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    cam.overlay(OverlayContext{{target.width, target.height}, target.fbo, target.encode, target.flip, draws});
    // Whatever the hook left set must not leak into the next pass.
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glBindVertexArray(0);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
}

}  // namespace eng
