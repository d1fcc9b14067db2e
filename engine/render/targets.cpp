// What a camera draws its world into: the HDR image, its depth and samples, and the bloom chain.
#include "engine/render/renderer_impl.h"

#include <algorithm>

namespace eng {
using namespace gpu;

void gpu::alloc_texture(GLuint& tex, FormatGl f, std::uint32_t w, std::uint32_t h, GLint filter) {
    if (!tex) glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, f.internal, GLsizei(w), GLsizei(h), 0, f.format, f.type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void gpu::alloc_color_target(GLuint& tex, GLuint& fbo, FormatGl f, std::uint32_t w, std::uint32_t h) {
    alloc_texture(tex, f, w, h, GL_LINEAR);
    if (!fbo) glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
}

void gpu::free_view_targets(ViewTargets& t) {
    glDeleteFramebuffers(1, &t.hdr_fbo);
    glDeleteTextures(1, &t.hdr_tex);
    glDeleteTextures(1, &t.hdr_depth);
    glDeleteFramebuffers(2, t.post_fbo);  // names never made are 0, which GL passes over
    glDeleteTextures(2, t.post_tex);
    if (t.ao_fbo) {
        glDeleteFramebuffers(1, &t.ao_fbo);
        glDeleteFramebuffers(1, &t.ao_blur_fbo);
        glDeleteTextures(1, &t.ao_tex);
        glDeleteTextures(1, &t.ao_blur_tex);
    }
    if (t.msaa_fbo) {
        glDeleteFramebuffers(1, &t.msaa_fbo);
        glDeleteRenderbuffers(1, &t.msaa_color);
        glDeleteRenderbuffers(1, &t.msaa_depth);
    }
    glDeleteTextures(GLsizei(t.bloom_tex.size()), t.bloom_tex.data());
    glDeleteFramebuffers(GLsizei(t.bloom_fbo.size()), t.bloom_fbo.data());
    glDeleteFramebuffers(1, &t.small_fbo);
    glDeleteTextures(1, &t.small_tex);
}

ViewTargets& Renderer::Impl::targets_for(std::uint32_t w, std::uint32_t h, int samples) {
    auto key = std::make_tuple(w, h, samples);
    auto it = view_targets.find(key);
    if (it != view_targets.end()) return it->second;
    // Sizes change with the window; keep few.
    if (view_targets.size() > 4) {
        for (auto& [k, t] : view_targets) free_view_targets(t);
        view_targets.clear();
    }
    ViewTargets& t = view_targets[key];
    t.width = w;
    t.height = h;
    t.samples = samples;
    alloc_texture(t.hdr_depth, {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT}, w, h, GL_NEAREST);
    alloc_color_target(t.hdr_tex, t.hdr_fbo, kHdrFormat, w, h);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, t.hdr_depth, 0);
    if (samples > 1) {
        glGenRenderbuffers(1, &t.msaa_color);
        glBindRenderbuffer(GL_RENDERBUFFER, t.msaa_color);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA16F, GLsizei(w), GLsizei(h));
        glGenRenderbuffers(1, &t.msaa_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t.msaa_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT32F, GLsizei(w), GLsizei(h));
        glGenFramebuffers(1, &t.msaa_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t.msaa_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t.msaa_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, t.msaa_depth);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return t;
}

void Renderer::Impl::ensure_bloom(ViewTargets& t, std::uint32_t max_dim) {
    if (!t.bloom_tex.empty() && t.bloom_max_dim == max_dim) return;
    glDeleteTextures(GLsizei(t.bloom_tex.size()), t.bloom_tex.data());
    glDeleteFramebuffers(GLsizei(t.bloom_fbo.size()), t.bloom_fbo.data());
    t.bloom_tex.clear();
    t.bloom_fbo.clear();
    t.bloom_size.clear();
    t.bloom_max_dim = max_dim;
    float scale = std::min(1.0f, float(std::max(max_dim, 8u)) / float(std::max(t.width, t.height)));
    glm::uvec2 size(std::max(1u, std::uint32_t(float(t.width) * scale)),
                    std::max(1u, std::uint32_t(float(t.height) * scale)));
    for (int level = 0; level < 7 && std::min(size.x, size.y) >= 4; ++level) {
        GLuint tex = 0, fbo = 0;
        alloc_color_target(tex, fbo, kHdrFormat, size.x, size.y);
        t.bloom_tex.push_back(tex);
        t.bloom_fbo.push_back(fbo);
        t.bloom_size.push_back(size);
        size = glm::max(size / 2u, glm::uvec2(1));
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace eng
