// Drawing batches: instances, material bindings, and runs of pooled meshes in one multi-draw.
#include "engine/render/renderer_impl.h"
#include "engine/render/shaders.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace eng {
using namespace gpu;
namespace {

// A software GL bins a pass's triangles faster than its threads rasterise them, and holds
// the bins of every one not drawn yet: a frame of the world kept a couple of hundred MiB of
// them at once. Every this many triangles sent, the pass waits until the stretch sent
// kStretchesInFlight - 1 before this one is drawn, so that that many stretches' bins are held
// at most and binning and drawing still overlap. A long run is cut at a stretch too: llvmpipe
// keeps a drawn stretch's bins until it bins into the same scene again, so a run that filled
// one to its limit (36 MiB) held that much in each of its idle scenes.
constexpr std::uint64_t kSoftwareTrianglesInFlight = 1u << 16;
constexpr std::size_t kStretchesInFlight = 4;
constexpr GLuint64 kStretchWaitNs = 10'000'000'000;

}  // namespace

void StreamBuffer::create(GLenum target, std::size_t align, std::size_t first_part_bytes, std::uint32_t parts) {
    target_ = target;
    align_ = std::max<std::size_t>(align, 1);
    parts_ = std::max(parts, 1u);
    part_ = (first_part_bytes + align_ - 1) / align_ * align_;
    fences_.assign(parts_, nullptr);
    glGenBuffers(1, &id_);
    glBindBuffer(target_, id_);
    glBufferData(target_, GLsizeiptr(part_ * parts_), nullptr, GL_STREAM_DRAW);
    glBindBuffer(target_, 0);
}

void StreamBuffer::release() {
    for (GLsync& f : fences_)
        if (f) glDeleteSync(f);
    fences_.clear();
    if (id_) glDeleteBuffers(1, &id_);
    id_ = 0;
}

void StreamBuffer::begin_frame(std::uint32_t frame) {
    if (!id_) return;
    current_ = frame % parts_;
    head_ = std::size_t(current_) * part_;
    end_ = head_ + part_;
    // The frame that wrote this part last is long drawn but on a GPU far behind.
    if (GLsync& f = fences_[current_]) {
        glClientWaitSync(f, GL_SYNC_FLUSH_COMMANDS_BIT, 10'000'000'000);
        glDeleteSync(f);
        f = nullptr;
    }
}

void StreamBuffer::end_frame() {
    if (!id_) return;
    GLsync& f = fences_[current_];
    if (f) glDeleteSync(f);
    f = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

std::size_t StreamBuffer::write(const void* data, std::size_t bytes) {
    std::size_t at = 0;
    if (void* to = map(bytes, at)) {
        std::memcpy(to, data, bytes);
        unmap();
    } else if (bytes > 0) {
        put(at, data, bytes);
    }
    return at;
}

void StreamBuffer::unmap() { glUnmapBuffer(target_); }

void StreamBuffer::put(std::size_t at, const void* data, std::size_t bytes) {
    glBufferSubData(target_, GLintptr(at), GLsizeiptr(bytes), data);
}

void* StreamBuffer::map(std::size_t bytes, std::size_t& at) {
    glBindBuffer(target_, id_);
    if (head_ + bytes > end_) {
        // Outgrown: fresh storage for every part, half as big again as this frame needs. The
        // draws made from the old storage keep it until they are done.
        const std::size_t used = head_ - std::size_t(current_) * part_;
        part_ = std::max(part_ + part_ / 2, used + bytes);
        part_ = (part_ + align_ - 1) / align_ * align_;
        glBufferData(target_, GLsizeiptr(part_ * parts_), nullptr, GL_STREAM_DRAW);
        for (GLsync& f : fences_)
            if (f) {
                glDeleteSync(f);
                f = nullptr;
            }
        head_ = std::size_t(current_) * part_;
        end_ = head_ + part_;
    }
    at = head_;
    head_ += (bytes + align_ - 1) / align_ * align_;
    if (bytes == 0) return nullptr;
    // Nothing the GPU may still read lies in the stretch: no need for the driver to wait.
    return glMapBufferRange(target_, GLintptr(at), GLsizeiptr(bytes),
                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
}

void Renderer::Impl::upload_instances(std::span<const GpuInstance> inst) {
    instance_base = std::uint32_t(instance_stream.write(inst.data(), inst.size_bytes()) / sizeof(GpuInstance));
}

void Renderer::Impl::bind_instances(std::uint32_t first) {
    glBindBuffer(GL_ARRAY_BUFFER, instance_stream.id());
    const GLsizei stride = sizeof(GpuInstance);
    const std::size_t base = std::size_t(first) * sizeof(GpuInstance);
    const auto at = [base](std::size_t offset) { return reinterpret_cast<void*>(base + offset); };
    for (GLuint c = 0; c < 4; ++c)
        glVertexAttribPointer(4 + c, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, model) + c * 16));
    glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, fade)));
    glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, base_color)));
    glVertexAttribPointer(10, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(GpuInstance, emissive)));
}

void Renderer::Impl::set_mesh_colours(const Program& p, int on, int& colours) {
    if (colours == on) return;
    colours = on;
    if (p.set.mesh_colors == on) return;
    p.set.mesh_colors = on;
    glUniform1i(p.mesh_colors, on);
}

void Renderer::Impl::draw_run(const Program& p, const Run& run, int& colours) {
    const MeshPool& pool = pools[std::size_t(run.pool)];
    glBindVertexArray(pool.vao);
    set_mesh_colours(p, int(pool.has_colours), colours);
    if (draws)
        glMultiDrawElementsIndirect(
            GL_TRIANGLES, GL_UNSIGNED_SHORT,
            reinterpret_cast<const void*>(command_base + std::size_t(run.command) * sizeof(DrawCommand)),
            GLsizei(run.end - run.begin), 0);
}

void Renderer::Impl::draw_instanced(const Program& p, const GpuMesh& mesh, int& colours, std::uint32_t first,
                                    std::uint32_t count) {
    glBindVertexArray(mesh.vao);
    set_mesh_colours(p, int(mesh.has_colors), colours);
    first += instance_base;
    if (base_instance) {
        if (draws)
            glDrawElementsInstancedBaseInstance(GL_TRIANGLES, mesh.index_count, mesh.index_type, nullptr,
                                                GLsizei(count), first);
    } else {
        bind_instances(first);
        if (draws) glDrawElementsInstanced(GL_TRIANGLES, mesh.index_count, mesh.index_type, nullptr, GLsizei(count));
    }
}

void Renderer::Impl::bind_material(const Program& p, const GpuMaterial& gm, BoundState& bound) {
    const StandardMaterial& m = gm.material.standard;
    const glm::vec4 params(m.perceptual_roughness, m.metallic, m.reflectance, m.alpha_cutoff);
    const glm::ivec4 flags(m.unlit ? 1 : 0, int(m.alpha_mode), m.fog_enabled ? 1 : 0, m.double_sided ? 1 : 0);
    const glm::vec2 clear_coat(m.clear_coat, m.clear_coat_perceptual_roughness);
    // Compared by bits, as a NaN set is one too.
    const auto same = [](const auto& a, const auto& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    Program::Set& set = p.set;
    if (!set.known || !same(set.params, params)) glUniform4f(p.params, params.x, params.y, params.z, params.w);
    if (!set.known || !same(set.flags, flags)) glUniform4i(p.flags, flags.x, flags.y, flags.z, flags.w);
    if (!set.known || !same(set.clear_coat, clear_coat)) glUniform2f(p.clear_coat, clear_coat.x, clear_coat.y);
    set.known = true;
    set.params = params;
    set.flags = flags;
    set.clear_coat = clear_coat;
    if (gm.ubo && gm.ubo != bound.block) {
        glBindBufferBase(GL_UNIFORM_BUFFER, shaders::kMaterialBinding, gm.ubo);
        bound.block = gm.ubo;
    }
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

// A batch's key is the nearest reach of its items (an item's distance plus its box's reach).
// Inside what will be one multi-draw (batches of one pool and material side by side) the
// batches go nearest first too, so the ground's chunks fill the depth buffer from the eye out.
std::span<const DrawBatch> Renderer::Impl::order_batches_near_first(std::span<const DrawBatch> batches,
                                                                    glm::vec3 eye, std::span<const float> near) {
    batch_keys.resize(batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) {
        float key = std::numeric_limits<float>::max();
        if (near.size() == batches.size()) {
            key = near[i];
        } else {
            for (std::uint32_t k = 0; k < batches[i].instance_count; ++k) {
                const detail::WorldBox& w = boxes[instance_items[batches[i].first_instance + k]];
                key = std::min(key, glm::length(w.centre - eye) + w.reach);
            }
        }
        batch_keys[i] = {key, std::uint32_t(i)};
    }
    const auto pool_of = [&](std::size_t i) { return item_gpu[batches[i].item].draw.pool; };
    for (std::size_t first = 0, end = 0; first < batches.size(); first = end) {
        end = first + 1;
        if (pool_of(first) < 0) continue;
        while (end < batches.size() && pool_of(end) == pool_of(first) && batches[end].material == batches[first].material)
            ++end;
        // Ties by their place: the stable order, without the buffer std::stable_sort asks for.
        std::sort(batch_keys.begin() + std::ptrdiff_t(first), batch_keys.begin() + std::ptrdiff_t(end));
    }
    near_batches.resize(batches.size());
    for (std::size_t i = 0; i < batches.size(); ++i) near_batches[i] = batches[batch_keys[i].second];
    return near_batches;
}

// The runs by their nearest batch, so the ground and buildings near the eye fill the depth
// buffer first and the fragments of what lies behind them are thrown out before they are
// shaded; the sky dome and the sea floor, reaching kilometres, come last. Each run keeps its
// batches and binding; ties keep their order.
void Renderer::Impl::order_runs_near_first() {
    run_keys.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) {
        float key = std::numeric_limits<float>::max();
        for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) key = std::min(key, batch_keys[i].first);
        run_keys[r] = {key, std::uint32_t(r)};
    }
    // Ties by their place: the stable order, without the buffer std::stable_sort asks for.
    std::sort(run_keys.begin(), run_keys.end());
    sorted_runs.resize(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) sorted_runs[r] = runs[run_keys[r].second];
    runs.swap(sorted_runs);
}

void Renderer::Impl::draw_batches(std::span<const DrawBatch> listed, const glm::vec3* eye,
                                  std::span<const float> near) {
    const std::span<const DrawBatch> batches = eye ? order_batches_near_first(listed, *eye, near) : listed;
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
            return At{item_gpu[b.item].draw, b.first_instance, b.instance_count};
        },
        [&](std::size_t a, std::size_t b) { return batches[a].material == batches[b].material; });
    if (eye) order_runs_near_first();
    GLuint current = 0;
    MaterialId current_mat = ~MaterialId(0);
    int colours = -1;
    BoundState bound;
    std::uint64_t sent = 0;  // triangles since the last fence
    // The fences after the last stretches, the oldest at `oldest`.
    std::array<GLsync, kStretchesInFlight - 1> drawing{};
    std::size_t oldest = 0;
    const auto pace = [&] {
        if (!software || !draws || sent < kSoftwareTrianglesInFlight) return;
        GLsync sent_so_far = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        glFlush();  // to the rasteriser now, as it is
        if (GLsync& f = drawing[oldest]) {
            glClientWaitSync(f, 0, kStretchWaitNs);
            glDeleteSync(f);
        }
        drawing[oldest] = sent_so_far;
        oldest = (oldest + 1) % drawing.size();
        sent = 0;
    };
    for (const Run& run : runs) {
        const DrawBatch& b = batches[run.begin];
        const GpuMaterial& mat = *item_gpu[b.item].material;
        const Program& p = main_program(mat.material.shader, !(mat.material.standard.clear_coat <= 0.0f));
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
    for (GLsync f : drawing)
        if (f) glDeleteSync(f);
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace eng
