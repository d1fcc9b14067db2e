// The sun's shadow map: its cascades, its casters binned once, each layer drawn.
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"

#include <glm/gtc/type_ptr.hpp>

#include <algorithm>

namespace eng {
using namespace gpu;
namespace {

// The sun's cascades, at most as many as the map holds.
std::vector<Cascade> sun_cascades(const CameraView& cam, float aspect, const DirectionalLight& sun,
                                  std::uint32_t size) {
    DirectionalLight clamped = sun;
    clamped.cascades.num_cascades = std::clamp(sun.cascades.num_cascades, 1u, std::uint32_t(shaders::kMaxCascades));
    return compute_cascades(cam, aspect, clamped, size);
}

}  // namespace

// One layer per cascade in use, not the most there can be: at 4096 texels a layer is 32 MiB,
// which a software GL keeps in this process.
void Renderer::Impl::ensure_shadow_map(std::uint32_t size, std::uint32_t layers) {
    layers = std::clamp(layers, 1u, std::uint32_t(shaders::kMaxCascades));
    if (shadow_tex && shadow_size == size && shadow_layers == layers) return;
    if (!shadow_tex) glGenTextures(1, &shadow_tex);
    if (!shadow_fbo) glGenFramebuffers(1, &shadow_fbo);
    shadow_size = size;
    shadow_layers = layers;
    glBindTexture(GL_TEXTURE_2D_ARRAY, shadow_tex);
    // 16 bits hold a cascade's depth range to a few centimetres, finer than its texels and
    // the bias, at half the memory of 32.
    glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_DEPTH_COMPONENT16, GLsizei(size), GLsizei(size), GLsizei(layers), 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
}

// The sun's depth from each cascade's view, for the camera passes to look up.
void Renderer::Impl::shadow_pass(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun,
                                 float aspect, std::vector<Cascade>& cascades) {
    const std::uint32_t size = std::clamp(frame.shadow_map_size, 64u, 8192u);
    cascades = sun_cascades(cam, aspect, sun, size);
    ensure_shadow_map(size, std::uint32_t(cascades.size()));
    // Vertex hooks read the view block (its time above all) here too; without this they
    // would see the last frame's, and swaying shadows would lag their casters.
    upload_view(pack_view(frame, cam, cam.projection.matrix(aspect), {}));
    shadow_casters(frame, cam, sun);
    begin_shadows(size);
    for (std::size_t c = 0; c < cascades.size(); ++c) {
        // Wide enough for the filter's footprint and for leaves that sway past their boxes.
        const float margin = std::max(1.0f, 8.0f * cascades[c].texel_size);
        const float near = c == 0 ? 0.0f : cascades[c].near;
        draw_cascade(frame, cascades[c], detail::shadow_reach(cam, aspect, sun.direction, near, cascades[c].far, margin),
                     c);
    }
    end_shadows();
}

// What casts into the sun's map, in batch order so that batches share shader, material and mesh.
void Renderer::Impl::shadow_casters(const FrameData& frame, const CameraView& cam, const DirectionalLight& sun) {
    const glm::vec3 eye = glm::vec3(cam.world_from_view[3]);
    casters.clear();
    caster_boxes.clear();
    for (const std::uint32_t i : drawable) {
        const DrawItem& it = frame.items[i];
        if (!it.cast_shadows || !it.layers.intersects(sun.layers)) continue;
        const PreparedMesh& m = resolved[i].mesh;
        const MaterialInfo& mi = resolved[i].material;
        if (is_transparent(mi.alpha)) continue;
        if (it.range) {
            glm::vec3 at = it.range->use_aabb ? glm::vec3(it.model * glm::vec4(m.aabb.center(), 1))
                                              : glm::vec3(it.model[3]);
            const glm::vec3 d = at - eye;
            if (detail::fade_at(*it.range, glm::dot(d, d), cam.handover_scale) <= 0) continue;
        }
        // The shadow pass reads no colour or surface value: only the program and, for a hook
        // of our own, the material's block tell casters apart.
        const Program& p = shadow_program(mi.shader);
        const GLuint block = p.id == standard_shadow.id ? 0 : item_gpu[i].material->ubo;
        const std::uint64_t state = std::uint64_t(p.id) << 32 | block;
        casters.push_back({mi.shader, state, it.mesh, i});
        caster_boxes.push_back(boxes[i]);
    }
    caster_grid.build(caster_boxes);
}

void Renderer::Impl::begin_shadows(std::uint32_t size) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadow_fbo);
    glViewport(0, 0, GLsizei(size), GLsizei(size));
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    // Both faces cast: thin and open meshes (leaves, walls) must darken too.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 2.0f);
}

// One cascade's layer of the map: the casters inside its frustum, instanced by mesh and material.
void Renderer::Impl::draw_cascade(const FrameData& frame, const Cascade& cascade, const detail::ShadowReach& reach,
                                  std::size_t layer) {
    glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, shadow_tex, 0, GLint(layer));
    if (draws) glClear(GL_DEPTH_BUFFER_BIT);
    batch_casters(frame, Frustum::from_matrix(cascade.light_view_proj), reach);
    upload_instances(caster_instances);
    struct At {
        MeshDraw mesh;
        std::uint32_t first, count;
    };
    plan_runs(
        caster_batches.size(),
        [&](std::size_t i) {
            const CasterBatch& b = caster_batches[i];
            const Caster& cs = casters[b.caster];
            return At{item_gpu[cs.item].draw, b.first, b.count};
        },
        [&](std::size_t a, std::size_t b) {
            return casters[caster_batches[a].caster].state == casters[caster_batches[b].caster].state;
        });
    GLuint current = 0, block = 0;
    int colours = -1;
    for (const Run& run : runs) {
        const CasterBatch& b = caster_batches[run.begin];
        const Caster& cs = casters[b.caster];
        const GpuMaterial& mat = *item_gpu[cs.item].material;
        const Program& p = shadow_program(mat.material.shader);
        if (p.id != current) {
            glUseProgram(p.id);
            current = p.id;
            colours = -1;
            glUniformMatrix4fv(p.light_view_proj, 1, GL_FALSE, glm::value_ptr(cascade.light_view_proj));
        }
        if (mat.ubo && mat.ubo != block) {
            glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kMaterialBinding, mat.ubo);
            block = mat.ubo;
        }
        if (run.command == kNoCommand)
            draw_instanced(p, *item_gpu[cs.item].mesh, colours, b.first, b.count);
        else
            draw_run(p, run, colours);
        stats.shadow_draw_calls++;
    }
}

// Runs of neighbouring casters with the same mesh and shadow state, their models in the instances.
void Renderer::Impl::batch_casters(const FrameData& frame, const Frustum& frustum, const detail::ShadowReach& reach) {
    caster_instances.clear();
    caster_batches.clear();
    caster_grid.cull(frustum, reach, caster_boxes, caster_kept);
    for (std::size_t k = 0; k < casters.size(); ++k) {
        const Caster& cs = casters[k];
        if (!caster_kept[k]) continue;
        if (caster_batches.empty() || casters[caster_batches.back().caster].mesh != cs.mesh ||
            casters[caster_batches.back().caster].state != cs.state)
            caster_batches.push_back({k, std::uint32_t(caster_instances.size()), 0});
        caster_batches.back().count++;
        caster_instances.push_back({frame.items[cs.item].model, 1, glm::vec3(0), glm::vec4(1)});
    }
}

void Renderer::Impl::end_shadows() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace eng
