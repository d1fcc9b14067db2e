// Images on the GPU: uploads (whole, by changed blocks, by patches, cube maps with their levels) and reading targets back.
#include "engine/render/renderer_impl.h"
#include "engine/log.h"
#include "engine/render/sampling.h"

#include <algorithm>
#include <cmath>

namespace eng {
using namespace gpu;
namespace {

// The level below a square RGBA8 face of `side` texels, each texel the mean of four: enough
// for a cube map of the sky, and much cheaper than asking a software GL to make the mips.
void halve_face(const std::uint8_t* src, std::uint32_t side, std::uint8_t* dst) {
    const std::uint32_t half = std::max(side / 2, 1u);
    for (std::uint32_t y = 0; y < half; ++y) {
        const std::uint8_t* top = src + std::size_t{std::min(2 * y, side - 1)} * side * 4;
        const std::uint8_t* bottom = src + std::size_t{std::min(2 * y + 1, side - 1)} * side * 4;
        for (std::uint32_t x = 0; x < half; ++x) {
            const std::size_t a = std::size_t{std::min(2 * x, side - 1)} * 4;
            const std::size_t b = std::size_t{std::min(2 * x + 1, side - 1)} * 4;
            for (std::size_t ch = 0; ch < 4; ++ch)
                dst[(std::size_t{y} * half + x) * 4 + ch] = static_cast<std::uint8_t>(
                    (unsigned{top[a + ch]} + unsigned{top[b + ch]} + unsigned{bottom[a + ch]} +
                     unsigned{bottom[b + ch]} + 2) >> 2);
        }
    }
}

FormatGl gl_format(ImageFormat f) {
    switch (f) {
        case ImageFormat::Rgba8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case ImageFormat::Rgba16Float: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case ImageFormat::Rgba32Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

}  // namespace

void gpu::free_gpu(GpuImage& i) {
    glDeleteTextures(1, &i.texture);
    if (i.fbo) glDeleteFramebuffers(1, &i.fbo);
}

void Renderer::set_image(ImageId id, const Image& img) {
    GpuImage& g = impl_->images[id];
    if (g.texture && g.cube != img.cube) {
        glDeleteTextures(1, &g.texture);
        g.texture = 0;
    }
    if (!g.texture) glGenTextures(1, &g.texture);
    if (img.cube) {
        g.width = std::max(img.width, 1u);
        g.height = g.width;
        g.format = img.format;
        g.cube = true;
        g.render_target = false;
        FormatGl f = gl_format(img.format);
        std::size_t face_size = img.level_size(0);
        bool has_data = img.data.size() >= face_size * 6;
        glBindTexture(GL_TEXTURE_CUBE_MAP, g.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (GLenum face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, f.internal, GLsizei(g.width), GLsizei(g.width), 0,
                         f.format, f.type, has_data ? img.data.data() + face * face_size : nullptr);
        const bool bytes = img.format == ImageFormat::Rgba8UnormSrgb || img.format == ImageFormat::Rgba8Unorm;
        if (has_data && bytes) {
            // Each level from the one above, texel means in the stored encoding.
            std::vector<std::uint8_t>& scratch = impl_->mip_scratch;
            for (GLenum face = 0; face < 6; ++face) {
                const std::uint8_t* above = img.data.data() + face * face_size;
                scratch.resize(face_size / 2 + 16);
                std::uint8_t* level_data = scratch.data();
                for (std::uint32_t side = g.width, level = 1; side > 1; side /= 2, ++level) {
                    std::uint8_t* out = level_data + (level % 2 ? 0 : face_size / 4 + 8);
                    halve_face(above, side, out);
                    const GLsizei half = GLsizei(std::max(side / 2, 1u));
                    glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, GLint(level), f.internal, half, half, 0,
                                 f.format, f.type, out);
                    above = out;
                }
            }
        } else {
            glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        }
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        g.mip_count = 1 + std::uint32_t(std::floor(std::log2(float(g.width))));
        return;
    }
    std::uint32_t levels = std::max(img.mip_levels, 1u);
    bool has_data = img.data.size() >= img.level_offset(levels);
    // A dropped image the GPU holds as it is: its patches are all there is to send.
    if (!has_data && img.cpu_copy == CpuCopy::DropAfterUpload && !g.cube && g.width == std::max(img.width, 1u) &&
        g.height == std::max(img.height, 1u) && g.format == img.format && g.mip_count == levels &&
        g.render_target == img.render_target) {
        const FormatGl f = gl_format(img.format);
        const std::size_t bpp = bytes_per_pixel(img.format);
        glBindTexture(GL_TEXTURE_2D, g.texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (const ImagePatch& patch : img.patches) {
            const ImageRegion& r = patch.region;
            const std::uint32_t lw = std::max(1u, g.width >> patch.level), lh = std::max(1u, g.height >> patch.level);
            if (patch.level >= levels || r.width == 0 || r.height == 0 || r.x + r.width > lw || r.y + r.height > lh ||
                patch.bytes.size() < std::size_t(r.width) * r.height * bpp)
                continue;
            glTexSubImage2D(GL_TEXTURE_2D, GLint(patch.level), GLint(r.x), GLint(r.y), GLsizei(r.width),
                            GLsizei(r.height), f.format, f.type, patch.bytes.data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        return;
    }
    if (!has_data) levels = 1;
    FormatGl f = gl_format(img.format);
    // Same storage as before and a list of changed blocks: send only those (a repainted
    // corner of a large texture need not resend the rest).
    const bool partial = has_data && !img.changed_regions.empty() && !g.cube && g.width == std::max(img.width, 1u) &&
                         g.height == std::max(img.height, 1u) && g.format == img.format && g.mip_count == levels &&
                         g.render_target == img.render_target;
    g.cube = false;
    g.width = std::max(img.width, 1u);
    g.height = std::max(img.height, 1u);
    g.format = img.format;
    g.render_target = img.render_target;
    g.mip_count = levels;
    glBindTexture(GL_TEXTURE_2D, g.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (partial) {
        const std::size_t bpp = bytes_per_pixel(img.format);
        for (std::uint32_t l = 0; l < levels; ++l) {
            const std::uint32_t lw = std::max(1u, g.width >> l);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(lw));
            const std::uint8_t* level = img.data.data() + img.level_offset(l);
            for (const ImageRegion& changed : img.changed_regions) {
                const ImageRegion r = mip_region(changed, l, g.width, g.height);
                if (r.width == 0 || r.height == 0) continue;
                const std::uint8_t* first = level + (std::size_t(r.y) * lw + r.x) * bpp;
                glTexSubImage2D(GL_TEXTURE_2D, GLint(l), GLint(r.x), GLint(r.y), GLsizei(r.width), GLsizei(r.height),
                                f.format, f.type, first);
            }
        }
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (std::uint32_t l = 0; l < levels; ++l) {
            GLsizei w = GLsizei(std::max(1u, g.width >> l)), h = GLsizei(std::max(1u, g.height >> l));
            glTexImage2D(GL_TEXTURE_2D, GLint(l), f.internal, w, h, 0, f.format, f.type,
                         has_data ? img.data.data() + img.level_offset(l) : nullptr);
        }
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels - 1));
    GLint mag = img.sampler.linear ? GL_LINEAR : GL_NEAREST;
    GLint min = levels > 1 ? (img.sampler.linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST) : mag;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    GLint wrap = img.sampler.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    const std::uint8_t anisotropy = sampled_anisotropy(img.sampler.anisotropy, impl_->software);
    if (anisotropy > 1 && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(anisotropy));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (img.render_target && !g.fbo) {
        glGenFramebuffers(1, &g.fbo);
    }
    if (g.fbo) {
        glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            log_warn("Image {} cannot be a render target in this format", id);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
}

void Renderer::remove_image(ImageId id) {
    auto it = impl_->images.find(id);
    if (it == impl_->images.end()) return;
    free_gpu(it->second);
    impl_->images.erase(it);
}

unsigned Renderer::gl_texture(ImageId id) const {
    auto it = impl_->images.find(id);
    return it == impl_->images.end() ? 0 : it->second.texture;
}

glm::uvec2 Renderer::image_size(ImageId id) const {
    auto it = impl_->images.find(id);
    return it == impl_->images.end() ? glm::uvec2(0) : glm::uvec2(it->second.width, it->second.height);
}

std::vector<std::uint8_t> Renderer::read_image(ImageId id) {
    auto it = impl_->images.find(id);
    if (it == impl_->images.end() || !it->second.fbo) return {};
    const GpuImage& g = it->second;
    std::vector<std::uint8_t> out(std::size_t(g.width) * g.height * 4);
    // As for the captures: the copy must not start before the drawing is done.
    glFinish();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, g.fbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, GLsizei(g.width), GLsizei(g.height), GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
}

}  // namespace eng
