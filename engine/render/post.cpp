// The HDR effects after the world is drawn, and tone mapping into the target.
#include "engine/render/renderer_impl.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cmath>

namespace eng {
using namespace gpu;
namespace {

int tonemap_index(Tonemapping t) { return static_cast<int>(t); }

}  // namespace

void Renderer::Impl::ssao_pass(ViewTargets& t, const ScreenSpaceAmbientOcclusion& ao, const glm::mat4& proj) {
    if (!t.ao_fbo) {
        const FormatGl r8{GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        alloc_color_target(t.ao_tex, t.ao_fbo, r8, t.width, t.height);
        alloc_color_target(t.ao_blur_tex, t.ao_blur_fbo, r8, t.width, t.height);
    }
    // Fixed directions in the hemisphere; the shader spreads them out from the centre.
    static const std::vector<glm::vec3> kernel = [] {
        std::vector<glm::vec3> k;
        std::uint32_t seed = 0x9e3779b9u;
        auto rnd = [&] {
            seed = seed * 1664525u + 1013904223u;
            return float(seed >> 8) / float(1u << 24);
        };
        for (int i = 0; i < 32; ++i) {
            glm::vec3 v(rnd() * 2 - 1, rnd() * 2 - 1, rnd() * 0.9f + 0.1f);
            k.push_back(glm::normalize(v) * (0.5f + 0.5f * rnd()));
        }
        return k;
    }();
    const int samples[] = {8, 16, 24, 32};
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty_vao);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glBindFramebuffer(GL_FRAMEBUFFER, t.ao_fbo);
    glUseProgram(ssao.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.hdr_depth);
    glUniform1i(ao_depth, 0);
    glUniformMatrix4fv(ao_proj, 1, GL_FALSE, glm::value_ptr(proj));
    glm::mat4 inv = glm::inverse(proj);
    glUniformMatrix4fv(ao_inv_proj, 1, GL_FALSE, glm::value_ptr(inv));
    glUniform1i(ao_reversed, reversed_z ? 1 : 0);
    glUniform1i(ao_samples, samples[static_cast<int>(ao.quality) & 3]);
    glUniform3fv(ao_kernel, 32, glm::value_ptr(kernel[0]));
    glUniform2f(ao_params, ao.radius, ao.constant_object_thickness);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, t.ao_blur_fbo);
    glUseProgram(ssao_blur.id);
    glBindTexture(GL_TEXTURE_2D, t.ao_tex);
    glUniform1i(glGetUniformLocation(ssao_blur.id, "u_source"), 0);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Binds the next ping-pong target and the program; the current picture and the depth
// sit on units 0 and 1.
GLuint Renderer::Impl::begin_post_pass(ViewTargets& t, const Program& p) {
    int next = t.scene_tex == t.post_tex[0] ? 1 : 0;
    // Each on first use: a camera with bloom alone only ever needs the first.
    if (!t.post_fbo[next]) alloc_color_target(t.post_tex[next], t.post_fbo[next], kHdrFormat, t.width, t.height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glBindFramebuffer(GL_FRAMEBUFFER, t.post_fbo[next]);
    glViewport(0, 0, GLsizei(t.width), GLsizei(t.height));
    glUseProgram(p.id);
    glBindVertexArray(empty_vao);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.scene_tex);
    glUniform1i(glGetUniformLocation(p.id, "u_scene"), 0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, t.hdr_depth);
    glUniform1i(glGetUniformLocation(p.id, "u_depth"), 1);
    glUniform1i(glGetUniformLocation(p.id, "u_reversed"), reversed_z ? 1 : 0);
    return t.post_tex[next];
}

void Renderer::Impl::finite_pass(ViewTargets& t) {
    GLuint out = begin_post_pass(t, finite);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::dof_pass(ViewTargets& t, const DepthOfField& dof, const CameraView& cam, const glm::mat4& proj) {
    GLuint out = begin_post_pass(t, this->dof);
    GLuint id = this->dof.id;
    glm::mat4 inv = glm::inverse(proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    // Thin lens: the focal length follows from the sensor and the field of view.
    float focal_length = dof.sensor_height / (2 * std::tan(cam.projection.fov_y * 0.5f));
    float aperture = focal_length / std::max(dof.aperture_f_stops, 1e-4f);
    float to_pixels = float(t.height) / dof.sensor_height;
    glUniform4f(glGetUniformLocation(id, "u_lens"), std::max(dof.focal_distance, focal_length * 1.01f), focal_length,
                aperture, to_pixels);
    glUniform3f(glGetUniformLocation(id, "u_limits"), dof.max_circle_of_confusion_diameter,
                std::isfinite(dof.max_depth) ? dof.max_depth : 1e30f, dof.mode == DepthOfFieldMode::Bokeh ? 1.0f : 0.0f);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::taa_pass(ViewTargets& t, const CameraView& cam, const glm::mat4& jittered_view_proj,
                              const glm::mat4& view_proj) {
    History& h = taa_history[cam.id];
    if (!h.tex || h.width != t.width || h.height != t.height) {
        alloc_color_target(h.tex, h.fbo, kHdrFormat, t.width, t.height);
        h.width = t.width;
        h.height = t.height;
        h.valid = false;
    }
    if (cam.taa->reset) h.valid = false;
    GLuint out = begin_post_pass(t, taa);
    GLuint id = taa.id;
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, h.tex);
    glUniform1i(glGetUniformLocation(id, "u_history"), 2);
    glUniform1i(glGetUniformLocation(id, "u_has_history"), h.valid ? 1 : 0);
    glm::mat4 inv = glm::inverse(jittered_view_proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniformMatrix4fv(glGetUniformLocation(id, "u_prev_view_proj"), 1, GL_FALSE, glm::value_ptr(h.view_proj));
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
    // The blended picture is the next frame's history.
    int src = out == t.post_tex[0] ? 0 : 1;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, t.post_fbo[src]);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, h.fbo);
    if (draws) glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(t.width), GLint(t.height),
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    h.view_proj = view_proj;
    // A frame left undrawn wrote no history: the next drawn one starts afresh.
    h.valid = draws;
}

void Renderer::Impl::motion_blur_pass(ViewTargets& t, const MotionBlur& mb, const glm::mat4& view_proj,
                                      const glm::mat4& prev) {
    GLuint out = begin_post_pass(t, motion_blur);
    GLuint id = motion_blur.id;
    glm::mat4 inv = glm::inverse(view_proj);
    glUniformMatrix4fv(glGetUniformLocation(id, "u_inv_view_proj"), 1, GL_FALSE, glm::value_ptr(inv));
    glUniformMatrix4fv(glGetUniformLocation(id, "u_prev_view_proj"), 1, GL_FALSE, glm::value_ptr(prev));
    glUniform2f(glGetUniformLocation(id, "u_blur"), mb.shutter_angle, float(std::clamp(mb.samples, 1u, 16u)));
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    t.scene_tex = out;
}

void Renderer::Impl::bloom_pass(ViewTargets& t, const Bloom& bloom) {
    ensure_bloom(t, bloom.max_mip_dimension);
    if (t.bloom_tex.empty()) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(empty_vao);
    glUseProgram(bloom_down.id);
    glUniform1f(glGetUniformLocation(bloom_down.id, "u_softness"), bloom.threshold_softness);
    glUniform2f(glGetUniformLocation(bloom_down.id, "u_scale"), bloom.scale.x, bloom.scale.y);
    glActiveTexture(GL_TEXTURE0);
    GLuint source = t.scene_tex;
    for (std::size_t i = 0; i < t.bloom_tex.size(); ++i) {
        glBindFramebuffer(GL_FRAMEBUFFER, t.bloom_fbo[i]);
        glViewport(0, 0, GLsizei(t.bloom_size[i].x), GLsizei(t.bloom_size[i].y));
        glBindTexture(GL_TEXTURE_2D, source);
        glUniform1f(bd_threshold, i == 0 ? bloom.threshold : 0.0f);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
        source = t.bloom_tex[i];
    }
    // Up the chain, each level mixed into the one above; the low-frequency boost
    // gives the wide levels more say.
    glUseProgram(bloom_up.id);
    glUniform2f(glGetUniformLocation(bloom_up.id, "u_scale"), bloom.scale.x, bloom.scale.y);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    std::size_t n = t.bloom_tex.size();
    for (std::size_t i = n - 1; i > 0; --i) {
        float frac = float(i) / float(n - 1);
        float curve = 1.0f / std::max(1.0f - bloom.low_frequency_boost_curvature, 0.05f);
        float boost = (1.0f - std::pow(1.0f - frac, curve)) * bloom.low_frequency_boost;
        float weight = std::clamp(0.5f * (1.0f + boost) * bloom.high_pass_frequency, 0.0f, 0.95f);
        glBindFramebuffer(GL_FRAMEBUFFER, t.bloom_fbo[i - 1]);
        glViewport(0, 0, GLsizei(t.bloom_size[i - 1].x), GLsizei(t.bloom_size[i - 1].y));
        glBindTexture(GL_TEXTURE_2D, t.bloom_tex[i]);
        glUniform1f(bu_weight, weight);
        if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    glDisable(GL_BLEND);
}

void Renderer::Impl::resolve_samples(ViewTargets& t, const CameraView& cam) {
    if (t.samples > 1) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, t.msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, t.hdr_fbo);
        // Depth only when an effect reads it.
        const bool reads_depth = cam.ssao || cam.depth_of_field || cam.motion_blur || cam.taa;
        if (draws) glBlitFramebuffer(0, 0, GLint(t.width), GLint(t.height), 0, 0, GLint(t.width), GLint(t.height),
                          GL_COLOR_BUFFER_BIT | (reads_depth ? GL_DEPTH_BUFFER_BIT : 0), GL_NEAREST);
    }
    t.scene_tex = t.hdr_tex;
}

// The HDR effects in their order, each reading the picture the last one left.
void Renderer::Impl::post_process(ViewTargets& t, const CameraView& cam, const glm::mat4& proj,
                                  const glm::mat4& unjittered) {
    // One pixel the scene's shaders left NaN or infinite would spread through every blur below;
    // it is cleaned once, before the first of them.
    const bool blurs = cam.taa || cam.depth_of_field || cam.motion_blur || (cam.bloom && cam.bloom->intensity > 0);
    if (blurs) finite_pass(t);
    if (cam.ssao) ssao_pass(t, *cam.ssao, proj);
    const glm::mat4 view = glm::inverse(cam.world_from_view);
    if (cam.taa) taa_pass(t, cam, proj * view, unjittered * view);
    if (cam.depth_of_field) dof_pass(t, *cam.depth_of_field, cam, proj);
    glm::mat4 view_proj = unjittered * view;
    if (cam.motion_blur) {
        auto prev = prev_view_proj.find(cam.id);
        // The first frame has nothing to blur from.
        if (prev != prev_view_proj.end()) motion_blur_pass(t, *cam.motion_blur, view_proj, prev->second);
    }
    prev_view_proj[cam.id] = view_proj;
    if (cam.bloom && cam.bloom->intensity > 0) bloom_pass(t, *cam.bloom);
}

// Tone mapping and grading into the target.
void Renderer::Impl::tonemap_pass(ViewTargets& t, const CameraView& cam, const PassTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, GLsizei(target.width), GLsizei(target.height));
    if (target.srgb) glEnable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    if (cam.clear.kind == ClearKind::None) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    }
    glUseProgram(tonemap.id);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, t.scene_tex);
    glUniform1i(tm_scene, 0);
    glActiveTexture(GL_TEXTURE1);
    bool bloom_on = cam.bloom && cam.bloom->intensity > 0 && !t.bloom_tex.empty();
    glBindTexture(GL_TEXTURE_2D, bloom_on ? t.bloom_tex[0] : white_tex);
    glUniform1i(tm_bloom, 1);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, cam.ssao && t.ao_blur_tex ? t.ao_blur_tex : white_tex);
    glUniform1i(tm_ao, 2);
    glUniform1i(tm_ao_on, cam.ssao && t.ao_blur_tex ? 1 : 0);
    glUniform4f(tm_bloom_params, bloom_on ? cam.bloom->intensity : 0.0f,
                bloom_on && cam.bloom->energy_conserving ? 1.0f : 0.0f, bloom_on ? 1.0f : 0.0f, 0);
    glUniform1i(tm_tonemap, tonemap_index(cam.tonemapping));
    glUniform1i(tm_encode, target.encode ? 1 : 0);
    const ColorGrading& g = cam.grading;
    glUniform4f(tm_global, g.exposure, g.temperature, g.tint, g.hue);
    glUniform4f(tm_range, g.post_saturation, g.midtones_range.x, g.midtones_range.y, 0);
    glm::vec4 sections[6];
    const ColorGradingSection* secs[3] = {&g.shadows, &g.midtones, &g.highlights};
    for (int i = 0; i < 3; ++i) {
        sections[i * 2] = {secs[i]->saturation, secs[i]->contrast, secs[i]->gamma, secs[i]->gain};
        sections[i * 2 + 1] = {secs[i]->lift, 0, 0, 0};
    }
    glUniform4fv(tm_sections, 6, glm::value_ptr(sections[0]));
    glBindVertexArray(empty_vao);
    if (draws) glDrawArrays(GL_TRIANGLES, 0, 3);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
}

}  // namespace eng
