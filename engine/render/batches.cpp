// Drawing batches: instances, material bindings, and runs of pooled meshes in one multi-draw.
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace eng {
using namespace gpu;
namespace {

// A software GL bins a pass's triangles faster than its threads rasterise them, and holds
// the bins of every one not drawn yet: a frame of the world kept a couple of hundred MiB of
// them at once. Every this many triangles sent, the pass waits until the stretch before the
// last is drawn, so that two stretches' bins are held at most and binning and drawing still
// overlap. A long run is cut at a stretch too: llvmpipe keeps a drawn stretch's bins until it
// bins into the same scene again, so a run that filled one to its limit (36 MiB) held that much
// in each of its idle scenes.
constexpr std::uint64_t kSoftwareTrianglesInFlight = 1u << 16;
constexpr GLuint64 kStretchWaitNs = 10'000'000'000;

}  // namespace

void Renderer::Impl::upload_instances(std::span<const GpuInstance> inst) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    // Orphaning: the driver hands out fresh storage instead of waiting on the last frame's draws.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(std::max<std::size_t>(inst.size(), 1) * sizeof(GpuInstance)), nullptr,
                 GL_STREAM_DRAW);
    if (!inst.empty())
        glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(inst.size() * sizeof(GpuInstance)), inst.data());
}

void Renderer::Impl::bind_instances(std::uint32_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_vbo);
    const GLsizei stride = sizeof(GpuInstance);
    const std::size_t base = std::size_t(first) * sizeof(GpuInstance);
    const auto at = [base](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, model) + c * 16));
    glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, fade)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, base_color)));
    glVertexAttribPointer(10, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, emissive)));
}

void Renderer::Impl::draw_run(const Program& p, const Run& run, int& colours) {
    const MeshPool& pool = pools[std::size_t(run.pool)];
    glBindVertexArray(pool.vao);
    if (colours != int(pool.has_colours)) {
        colours = int(pool.has_colours);
        glUniform1i(p.mesh_colors, colours);
    }
    if (draws)
        glMultiDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT,
                                    reinterpret_cast<const void*>(std::size_t(run.command) * sizeof(DrawCommand)),
                                    GLsizei(run.end - run.begin), 0);
}

void Renderer::Impl::draw_instanced(const Program& p, const GpuMesh& mesh, int& colours, std::uint32_t first,
                                    std::uint32_t count) {
    glBindVertexArray(mesh.vao);
    if (colours != int(mesh.has_colors)) {
        colours = int(mesh.has_colors);
        glUniform1i(p.mesh_colors, colours);
    }
    if (base_instance) {
        if (draws)
            glDrawElementsInstancedBaseInstance(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr,
                                                GLsizei(count), first);
    } else {
        bind_instances(first);
        if (draws) glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, GL_UNSIGNED_INT, nullptr, GLsizei(count));
    }
}

void Renderer::Impl::bind_material(const Program& p, const GpuMaterial& gm, BoundState& bound) {
    const StandardMaterial& m = gm.material.standard;
    glUniform4f(p.params, m.perceptual_roughness, m.metallic, m.reflectance, m.alpha_cutoff);
    glUniform4i(p.flags, m.unlit ? 1 : 0, int(m.alpha_mode), m.fog_enabled ? 1 : 0, m.double_sided ? 1 : 0);
    glUniform2f(p.clear_coat, m.clear_coat, m.clear_coat_perceptual_roughness);
    if (gm.ubo) glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kMaterialBinding, gm.ubo);
    for (int i = 0; i < 4; ++i) {
        const ImageId image = gm.material.textures[std::size_t(i)];
        GLuint tex = white_tex;
        if (image != 0) {
            auto it = images.find(image);
            if (it != images.end() && !it->second.cube) tex = it->second.texture;
        }
        if (bound.textures[std::size_t(i)] == tex) continue;
        glActiveTexture(GL_TEXTURE0 + GLenum(i));
        glBindTexture(GL_TEXTURE_2D, tex);
        bound.textures[std::size_t(i)] = tex;
    }
    const int cull = m.double_sided ? 0 : 1;
    if (bound.cull != cull) {
        if (cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        bound.cull = cull;
    }
    // Compared by bits: NaN, the state before any, differs from every bias.
    if (std::memcmp(&bound.depth_bias, &m.depth_bias, sizeof(float)) != 0) {
        if (m.depth_bias != 0) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(0, reversed_z ? m.depth_bias : -m.depth_bias);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        bound.depth_bias = m.depth_bias;
    }
}

// The runs by the nearest reach of their items (an item's distance plus its box's reach), so
// the ground and buildings near the eye fill the depth buffer first and the fragments of what
// lies behind them are thrown out before they are shaded; the sky dome and the sea floor,
// reaching kilometres, come last. Each run keeps its batches and binding; ties keep their order.
void Renderer::Impl::order_runs_near_first(std::span<const DrawBatch> batches, glm::vec3 eye) {
    run_keys.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        float key = std::numeric_limits<float>::max();
        for (std::size_t i = runs[r].begin; i < runs[r].end; ++i)
            for (std::uint32_t k = 0; k < batches[i].instance_count; ++k) {
                const detail::WorldBox& w = boxes[instance_items[batches[i].first_instance + k]];
                key = std::min(key, glm::length(w.centre - eye) + w.reach);
            }
        run_keys[r] = {key, std::uint32_t(r)};
    }
    std::stable_sort(run_keys.begin(), run_keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    sorted_runs.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) sorted_runs[r] = runs[run_keys[r].second];
    runs.swap(sorted_runs);
}

void Renderer::Impl::draw_batches(std::span<const DrawBatch> batches, const glm::vec3* eye) {
    struct At {
        MeshDraw mesh;
        std::uint32_t first, count;
    };
    // Batches come sorted by shader and material group: a run shares both, so one binding.
    // A group is the material's bytes but for its colours, the shader's id among them.
    plan_runs(
        batches.size(),
        [&](std::size_t i) {
            const DrawBatch& b = batches[i];
            return At{mesh_draw(b.mesh, *item_gpu[b.item].mesh), b.first_instance, b.instance_count};
        },
        [&](std::size_t a, std::size_t b) { return batches[a].material == batches[b].material; });
    if (eye) order_runs_near_first(batches, *eye);
    GLuint current = 0;
    MaterialId current_mat = ~MaterialId(0);
    int colours = -1;
    BoundState bound;
    std::uint64_t sent = 0;  // triangles since the last fence
    GLsync drawing = nullptr;  // the fence after the stretch before the last
    const auto pace = [&] {
        if (!software || !draws || sent < kSoftwareTrianglesInFlight) return;
        GLsync sent_so_far = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();  // to the rasteriser now, as it is
        if (drawing) {
            glClientWaitSync(drawing, 0, kStretchWaitNs);
            glDeleteSync(drawing);
        }
        drawing = sent_so_far;
        sent = 0;
    };
    for (const Run& run : runs) {
        const DrawBatch& b = batches[run.begin];
        const GpuMaterial& mat = *item_gpu[b.item].material;
        const Program& p = main_program(mat.material.shader);
        if (p.id != current) {
            glUseProgram(p.id);
            current = p.id;
            current_mat = ~MaterialId(0);
            colours = -1;
        }
        if (b.material != current_mat) {
            bind_material(p, mat, bound);
            current_mat = b.material;
        }
        if (run.command == kNoCommand) {
            draw_instanced(p, *item_gpu[b.item].mesh, colours, b.first_instance, b.instance_count);
            stats.draw_calls++;
            stats.instances += b.instance_count;
            const std::uint64_t triangles = std::uint64_t(item_gpu[b.item].mesh->index_count / 3) * b.instance_count;
            stats.triangles += triangles;
            sent += triangles;
            pace();
            continue;
        }
        // On a software GL, a run of more than a stretch goes in a call for each stretch.
        std::size_t from = run.begin;
        for (std::size_t i = run.begin; i < run.end; ++i) {
            stats.instances += batches[i].instance_count;
            const std::uint64_t triangles =
                std::uint64_t(commands[run.command + (i - run.begin)].count / 3) * batches[i].instance_count;
            stats.triangles += triangles;
            sent += triangles;
            const bool stretch = software && draws && sent >= kSoftwareTrianglesInFlight;
            if (i + 1 < run.end && !stretch) continue;
            draw_run(p, Run{from, i + 1, run.command + std::uint32_t(from - run.begin), run.pool}, colours);
            stats.draw_calls++;
            from = i + 1;
            pace();
        }
    }
    if (drawing) glDeleteSync(drawing);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace eng
